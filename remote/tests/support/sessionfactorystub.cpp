// Built into the test program only while the library has no real sessions: the worker's tests
// always give it their own factory, and the default one makes nothing.
#include "remote/remotesession.h"

std::unique_ptr<TRemoteSession> MakeRemoteSession(TFtpServerType, const TRemoteSessionHooks&) {
    return nullptr;
}
