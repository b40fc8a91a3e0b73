#pragma once
// Terminal panels joined to the program: every program running in a terminal panel ends when the
// main window closes.
class TLarkwell;

void InstallTerminalHooks(TLarkwell& Window);

// At the program's end: any terminal still open is ended (a window that never closed), and the
// agent log takes no more lines.
void FinishTerminals();
