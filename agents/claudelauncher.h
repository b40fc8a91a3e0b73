#pragma once
// The Claude Code agent started in a terminal panel ("claude", "claude2" ... "claude20") with the
// files that join it to the program: the launch context, the MCP configuration of the HTTP
// endpoint, the settings with the two hook scripts.
//
// What both launchers share is here too: where the agents' programs are looked for, how the
// panels are asked about and opened, the console fallback (x-terminal-emulator) and the questions
// they ask, all behind TAgentLaunchHooks so that tests can watch them.
#include "terminal/terminalpanel.h"

#include <QString>
#include <QStringList>

#include <functional>

void LaunchClaudeCode(const QString& Prompt);
void OpenClaudeCodeSession();
bool IsClaudeCodeEngineSelected();
// The trimmed prompt, or the canned prompt of AI action 3-6 when it is empty.
QString DefaultSelectionPrompt(const QString& Prompt, int Action);
// Puts "OpenAI Codex" and "Claude Code" into the AI engine list and shows their commands.
void UpdateAgentEngines();
QString BuildLaunchContext(const QString& AgentName);
QString FindClaudeCli();
QString EscapeAgentPrompt(const QString& Prompt, bool KeepLineBreaks);

// The agent files, written into the user data folder; each gives its path, or empty when it
// could not be written (or, for the MCP configuration, when the HTTP endpoint does not run).
QString WriteLaunchContextFile();
QString WriteAgentSettings();
QString WriteAgentMcpConfig();
// The text Claude Code gets with "--append-system-prompt"; ContextFile (when not empty) is named
// as the file to read first.
QString AgentSystemPrompt(const QString& ContextFile);
// The folder a Claude Code session starts in: the selected project's root, else the active local
// document's folder, else the home folder.
QString ClaudeWorkDir();
// The text of the two hook scripts ("claudecode_hook.sh", "claudecode_posthook.sh"); NoteFile is
// the edit note the second hands over.
QString PreToolUseHookScript();
QString PostToolUseHookScript(const QString& NoteFile);
// The key of our server in the agents' MCP configuration: "corvelphp-ide".
QString AgentMcpServerKey();
void OfferClaudeInstall();

// ---- shared by both launchers

// The program Name as an executable file: in ~/.local/bin, in the folders of PATH, then in npm's
// global bin folders ($NPM_CONFIG_PREFIX/bin, ~/.npm-global/bin, /usr/local/bin). Empty when
// none is there.
QString FindAgentProgram(const QString& Name);
// Path is a file this user may run.
bool IsAgentProgramFile(const QString& Path);

// A panel as the launchers see it.
struct TAgentPanelState {
    bool Exists = false;
    bool Busy = false;
    TTerminalProfile Profile;
};

// What the launchers reach outside themselves; an unset hook is the program's own behaviour.
struct TAgentLaunchHooks {
    // Terminal panels work (unset: IsTerminalAvailable).
    std::function<bool()> TerminalAvailable;
    // The panel of an Id (unset: FindTerminalPanel).
    std::function<TAgentPanelState(const QString& Id)> PanelState;
    // Shows (and unless KeepBusy finds it busy, runs) a profile's panel (unset:
    // OpenTerminalPanel).
    std::function<void(const TTerminalProfile& Profile, bool KeepBusy)> OpenPanel;
    // A Yes/No question with the application title as caption (unset: a message box).
    std::function<bool(const QString& Question)> AskYesNo;
    // An error box with the application title as caption (unset: a message box).
    std::function<void(const QString& Text)> ShowError;
    // Opens a web address (unset: OpenLinkAddress).
    std::function<bool(const QString& Address)> OpenAddress;
    // The Codex session's server (unset: StartCodexServer of agents/codexmcp.h).
    std::function<bool(const QString& PanelId, const QString& WorkDir, const QString& Request,
                       QString& Url, QString& Token)>
        StartCodexServer;
    // A live server of that Codex panel (unset: HasLiveCodexServer).
    std::function<bool(const QString& PanelId)> HasLiveCodexServer;
};
TAgentLaunchHooks& AgentLaunchHooks();

// The hooks, with their defaults where unset.
bool AgentTerminalAvailable();
TAgentPanelState AgentPanelState(const QString& Id);
void OpenAgentPanel(const TTerminalProfile& Profile, bool KeepBusy);
bool AskAgentQuestion(const QString& Question);
void ShowAgentError(const QString& Text);
bool OpenAgentAddress(const QString& Address);

// Where the install offers put an agent: ~/.local, the program landing in its bin folder.
QString AgentInstallPrefix();
// The terminal profile that installs an agent's npm Package with the npm program Npm for this
// user (into AgentInstallPrefix) and then says where its Program went, naming it AgentName.
TTerminalProfile AgentInstallProfile(const QString& Id, const QString& Title, const QString& Npm,
                                     const char* Package, const QString& Program,
                                     const QString& AgentName);

// Runs a profile outside the program, in a window of the desktop's terminal emulator
// (x-terminal-emulator -T title -e argv...) in the profile's folder; the profile's variables go
// to that program only. False with Error when it could not start.
bool RunExternalConsole(const TTerminalProfile& Profile, QString& Error);
