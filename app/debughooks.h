#pragma once
// The PHP debugger joined to the program: the main window makes the debugger client when
// debugging first starts, the debug panel is the form of the Debug Tools panel and shows what
// the debugger's handlers pass on, and the Debug menu's settings command opens the Debugger
// Settings dialog.
class TLarkwell;

// Before the commands are connected (the settings command connects only with its dialog).
void InstallDebugHooks(TLarkwell& Window);
