#pragma once
// The Codex agent started in a terminal panel ("codex1" ... "codex20"), each session with its own
// MCP server (agents/codexmcp.h) passed on the command line and its token in the child's
// environment.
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
