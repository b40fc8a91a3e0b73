#pragma once
// The Claude Code agent started in a terminal panel ("claude", "claude2" ... "claude20") with the
// files that join it to the program: the launch context, the MCP configuration of the HTTP
// endpoint, the settings with the two hook scripts.
#include <QString>

void LaunchClaudeCode(const QString& Prompt);
void OpenClaudeCodeSession();
bool IsClaudeCodeEngineSelected();
// The trimmed prompt, or the canned prompt of AI action 3-6 when it is empty.
QString DefaultSelectionPrompt(const QString& Prompt, int Action);
// Puts "OpenAI Codex" and "Claude Code" into the AI engine list.
void UpdateAgentEngines();
QString BuildLaunchContext(const QString& AgentName);
QString FindClaudeCli();
QString EscapeAgentPrompt(const QString& Prompt, bool KeepLineBreaks);
