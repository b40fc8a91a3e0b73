#pragma once
// Terminal panels joined to the program: every program running in a terminal panel ends when the
// main window closes, and the coding agents' servers stop with them.
class TLarkwell;

void InstallTerminalHooks(TLarkwell& Window);

// At the program's end: any terminal still open is ended (a window that never closed), the
// agents' servers are freed, and the agent log takes no more lines.
void FinishTerminals();
