#include "app/terminalhooks.h"

#include "shell/larkwell.h"
#include "terminal/agentlog.h"
#include "terminal/terminalpanel.h"

void InstallTerminalHooks(TLarkwell& Window) {
    const auto closing = Window.OnClosing;
    Window.OnClosing = [closing] {
        if (closing)
            closing();
        // The programs in terminal panels (and any pty child still running) end with the window,
        // before anything they might talk to is freed.
        ShutdownTerminals();
    };
}

void FinishTerminals() {
    ShutdownTerminals();
    ShutdownAgentLog();
}
