#pragma once
// The Codex agent started in a terminal panel ("codex1" ... "codex20"), each session with its own
// MCP server (agents/codexmcp.h) passed on the command line and its token in the child's
// environment.
#include "terminal/terminalpanel.h"

#include <QString>
#include <QStringList>

void LaunchCodexSession(const QString& Prompt, const QStringList& Files);
void OpenCodexSession();
bool IsCodexEngineSelected();
void UpdateCodexEngine();
// A terminal panel's "Restart": true when Id is a Codex session, relaunched with a new server.
bool RestartCodexSession(const QString& Id, const QString& WorkDir);
QString FindCodexExecutable();
// Text as a JSON string literal.
QString JsonQuote(const QString& Text);
// The folder a Codex session starts in: the selected project's root, else the active local
// document's folder, else the home folder; a full path.
QString CodexWorkDir();
// The agent's instructions ("You are running inside ...").
QString CodexInstructions();
// The "-c" option naming the session's server at Url.
QString CodexServerOption(const QString& Url);
// Starts a session under Id (a new server, the panel or console); the error text, empty when it
// started.
QString LaunchCodex(const QString& Exe, const QString& Id, const QString& WorkDir,
                    const QStringList& Files, const QString& Prompt);
void OfferCodexInstall();
