#include "agents/claudelauncher.h"

void LaunchClaudeCode(const QString&) {}
void OpenClaudeCodeSession() { LaunchClaudeCode(QString()); }
bool IsClaudeCodeEngineSelected() { return false; }
QString DefaultSelectionPrompt(const QString& Prompt, int) { return Prompt.trimmed(); }
void UpdateAgentEngines() {}
QString BuildLaunchContext(const QString&) { return QString(); }
QString FindClaudeCli() { return QString(); }
QString EscapeAgentPrompt(const QString& Prompt, bool) { return Prompt.trimmed(); }
