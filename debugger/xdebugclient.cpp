#include "debugger/xdebugclient.h"

std::unique_ptr<TXDebugServer> CreateXDebugClient() {
    return nullptr;
}
