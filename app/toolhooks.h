#pragma once
// The code formatters, validators and outside tools joined to the program: the hidden tool page
// owned by the main window, the document tools that run in it, the live JavaScript check of the
// document windows and the lint's rows in the Output panel.
class TLarkwell;

// Before the command table's handlers are connected.
void InstallToolHooks(TLarkwell& Window);
