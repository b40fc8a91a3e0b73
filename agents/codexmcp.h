#pragma once
// The MCP server of one Codex session: HTTP on 127.0.0.1 (the built server's framing), its own
// port and token, the session's calls run one at a time on the main thread by a 100 ms timer
// through the session's TIDEAgentBridge. It watches the session's terminal panel and revokes its
// access when the session ends or never starts; a revoked server finishes its pending calls and
// is freed.
#include <QString>

// Revokes the servers of PanelId, frees those that can go, makes and starts a new one. False
// when it could not start.
bool StartCodexServer(const QString& PanelId, const QString& WorkDir, const QString& Request,
                      QString& Url, QString& Token);
bool HasLiveCodexServer(const QString& PanelId);
void RevokeCodexServer(const QString& PanelId);
void RevokeAllCodexServers();
void DisposeRevokedCodexServers();
// Revokes and frees every server (the program's shut-down).
void ShutdownCodexServers();
