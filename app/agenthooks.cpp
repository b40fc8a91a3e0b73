#include "app/agenthooks.h"

#include "agents/claudecodemcp.h"
#include "agents/claudelauncher.h"
#include "agents/codexlauncher.h"
#include "agents/codexmcp.h"
#include "assistant/account.h"
#include "assistant/aichathooks.h"
#include "documents/childform.h"
#include "shell/larkwell.h"
#include "terminal/terminalpanel.h"

void InstallAgentHooks(TLarkwell& Window) {
    // A request for the AI while an agent is the engine becomes that agent's session.
    TAIChatHooks& chat = AIChatHooks();
    chat.LaunchCodexSession = [](const QString& Prompt, const QStringList& Files) {
        LaunchCodexSession(Prompt, Files);
    };
    chat.LaunchClaudeCode = [](const QString& Prompt) { LaunchClaudeCode(Prompt); };
    chat.DefaultSelectionPrompt = [](const QString& Prompt, int Action) {
        return DefaultSelectionPrompt(Prompt, Action);
    };
    // A sign-in, sign-out or token check may bring a new engine list: ours go back on it.
    Account::AccountHooks().UpdateAgentEngines = [] { UpdateAgentEngines(); };
    // The agent follows the editor: every selection change and every switch of the active
    // document pings the WebSocket server, which sends one "selection_changed" per burst.
    TChildFormHooks& forms = ChildFormHooks();
    const auto selectionUpdated = forms.SelectionUpdated;
    forms.SelectionUpdated = [selectionUpdated](TChildForm* Form) {
        if (selectionUpdated)
            selectionUpdated(Form);
        NotifyAgentSelectionChanged();
    };
    const auto activeChanged = forms.ActiveDocumentChanged;
    forms.ActiveDocumentChanged = [activeChanged](TChildForm* Form) {
        if (activeChanged)
            activeChanged(Form);
        NotifyAgentSelectionChanged();
    };
    TerminalRestartHook() = [](const QString& Id, const QString& WorkDir) {
        return RestartCodexSession(Id, WorkDir);
    };
    const auto closing = Window.OnClosing;
    Window.OnClosing = [closing] {
        // The Codex sessions' servers go first; the terminals and the WebSocket server and HTTP
        // endpoint then end with the window (app/terminalhooks).
        ShutdownCodexServers();
        if (closing)
            closing();
    };
}

void AgentsFirstShown() {
    UpdateAgentEngines();
}
