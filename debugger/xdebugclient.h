#pragma once
// The DBGp client: listens for the PHP engine (Xdebug), serves one debugging session at a time,
// sends the session's commands and turns the engine's replies into the events of
// TXDebugServer, all on the UI thread.
#include "shell/xdebugserver.h"

#include <memory>

// The program's debugger client, made on the first debugging command.
std::unique_ptr<TXDebugServer> CreateXDebugClient();
