#include "agents/codexmcp.h"

bool StartCodexServer(const QString&, const QString&, const QString&, QString&, QString&) {
    return false;
}
bool HasLiveCodexServer(const QString&) { return false; }
void RevokeCodexServer(const QString&) {}
void RevokeAllCodexServers() {}
void DisposeRevokedCodexServers() {}
void ShutdownCodexServers() {}
