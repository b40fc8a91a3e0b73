#pragma once
// The coding agents joined to the program: their engines offered once the window shows and after
// every account change, the AI requests and the AI Chat handed to them when one is the engine, a
// Codex panel's Restart starting a new session, the editor's selection and active document
// followed by the connected agent, and the Codex sessions' servers ended with the window.
class TLarkwell;

void InstallAgentHooks(TLarkwell& Window);

// The main window was first shown: the agents' engines and commands are offered.
void AgentsFirstShown();
