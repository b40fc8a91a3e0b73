#include "agents/agenttools.h"

QString AgentWorkspaceRoot() { return QString(); }
QString ResolveAgentPath(const QString& Text) { return Text; }
QString FileUrl(const QString& Path) { return Path; }
QString FileUrlToPath(const QString& Uri) { return Uri; }
QString LanguageIdForFile(const QString&) { return QStringLiteral("plaintext"); }
void WriteAgentEditNote(const QString&) {}
QString AgentEditNoteFileName() { return QString(); }
TAgentToolHooks& AgentToolHooks() {
    static TAgentToolHooks hooks;
    return hooks;
}
