#pragma once
// Terminal panels joined to the program: every program running in a terminal panel ends when the
// main window closes.
class TLarkwell;

void InstallTerminalHooks(TLarkwell& Window);
