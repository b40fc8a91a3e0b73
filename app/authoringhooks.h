#pragma once
// The HTML and CSS authoring tools joined to the program: the markup and CSS commands work
// through them, and the Inspector is the form of its panel, loaded by the command table's
// feature refresh and cleared by the main window.
class TLarkwell;

// Before the commands are connected.
void InstallAuthoringHooks(TLarkwell& Window);
