#include "agents/codexlauncher.h"

void LaunchCodexSession(const QString&, const QStringList&) {}
void OpenCodexSession() { LaunchCodexSession(QString(), QStringList()); }
bool IsCodexEngineSelected() { return false; }
void UpdateCodexEngine() {}
bool RestartCodexSession(const QString&, const QString&) { return false; }
QString FindCodexExecutable() { return QString(); }
QString JsonQuote(const QString& Text) { return Text; }
