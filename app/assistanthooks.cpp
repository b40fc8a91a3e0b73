#include "app/assistanthooks.h"

#include "agents/claudelauncher.h"
#include "agents/codexlauncher.h"

#include "assistant/account.h"
#include "assistant/aiaddfile.h"
#include "assistant/aichatpanel.h"
#include "assistant/aicodepreview.h"
#include "assistant/aidiffedit.h"
#include "assistant/aiengines.h"
#include "assistant/aifiletools.h"
#include "assistant/aihistory.h"
#include "assistant/aiidetools.h"
#include "assistant/aiprompt.h"
#include "assistant/aisettingsdialog.h"
#include "assistant/aitoolpaths.h"
#include "commands/featureservices.h"
#include "commands/preferenceservices.h"
#include "commands/servicefeatures.h"
#include "commands/workspacecommands.h"
#include "documents/childform.h"
#include "documents/documentservice.h"
#include "search/projectfolder.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QPointer>

namespace {

// What this program's assistant serves: the AI Settings dialog, the AI Chat panel, the AI prompt
// and history dialogs, and the coding agents.
class TProgramAssistants : public TAssistants {
public:
    explicit TProgramAssistants(TLarkwell& Window) : FWindow(&Window) {}

    bool Provides(TServiceFeature Feature) const override {
        return Feature == TServiceFeature::AiSettings || Feature == TServiceFeature::AiChat ||
               Feature == TServiceFeature::AiDialogs || Feature == TServiceFeature::CodingAgents;
    }
    // Ask Anything, Write Code, Modify and the chat's Followup open the prompt dialog; check,
    // explain, simplify and comments send the selection at once.
    void ShowAIPromptDialog(int Kind) override { ::ShowAIPromptDialog(Kind); }
    void ShowAISettings() override { ShowAISettingsDialog(FWindow); }
    bool IsCodexEngineSelected() override { return ::IsCodexEngineSelected(); }
    bool IsClaudeCodeEngineSelected() override { return ::IsClaudeCodeEngineSelected(); }
    void OpenCodexSession() override { ::OpenCodexSession(); }
    void OpenClaudeCodeSession() override { ::OpenClaudeCodeSession(); }

private:
    QPointer<TLarkwell> FWindow;
};

// The AI tools' back ends joined to the program: changes reviewed in the AI Code Preview, a file
// open in the program reachable by them wherever it lies, edits of an open document made in its
// window.
void InstallAIToolHooks() {
    OnReviewFileChange = [](const QString& DisplayName, const QString& Current,
                            const QString& Proposed, bool IsNew) {
        return PreviewFileChange(DisplayName, Current, Proposed, IsNew, false, nullptr);
    };
    OnToolPathOpenInProgram = [](const QString& FullPath) {
        return FindDocumentByFileName(FullPath) != nullptr;
    };
    TDiffEditHooks& diff = DiffEditHooks();
    diff.WritePermission = [] { return AppSettings.AIToolsWritePermission; };
    diff.FindDocumentText = [](const QString& FullPath, QString& Text, int& CaretLine,
                               int& TopLine) {
        TChildForm* form = FindDocumentByFileName(FullPath);
        if (!form)
            return false;
        auto& lines = form->Editor()->Lines();
        Text = lines.ToStringList().join(QStringLiteral("\r\n"));
        if (lines.FinalLineBreak() && lines.Count() > 0)
            Text += QStringLiteral("\r\n");
        CaretLine = form->Editor()->CurrentPosition().y();
        TopLine = form->Editor()->WindowLine();
        return true;
    };
    // The ranges and the top line count from 0, the editor's lines from 1.
    diff.ApplyTextToFile = [](const QString& FullPath, const QString& Text,
                              const TDiffRangeArray& Ranges, int TopLine, int TargetLine,
                              bool UserModified) {
        QList<int> starts;
        for (const TDiffRange& r : Ranges)
            starts << r.StartLine + 1;
        const QString base = GetToolBaseFolder();
        const QString display =
            !base.isEmpty() && FullPath.startsWith(base) ? FullPath.mid(base.size()) : FullPath;
        return ApplyTextToEditorFile(Text, starts, TopLine >= 0 ? TopLine + 1 : TopLine, TargetLine,
                                     UserModified, FullPath, display)
            .Summary;
    };
    diff.WriteEntireFile = [](const QString& Name, const QString& Content, QString& Result,
                              QString& Summary) {
        const TToolWriteResult written = WriteEntireFile(Name, Content);
        Result = written.Text;
        Summary = written.Summary;
    };
    IdeToolsHooks().ProjectRoot = [] {
        TSearchProject project;
        return LoadCurrentProject(project) ? project.RootFolder : QString();
    };
}

} // namespace

std::unique_ptr<TAssistants> MakeProgramAssistants(TLarkwell& Window) {
    return std::make_unique<TProgramAssistants>(Window);
}

void InstallAssistantHooks(TLarkwell& Window) {
    SetAssistants(MakeProgramAssistants(Window));
    InstallAIToolHooks();
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelAIChat"),
                                   [] { return new TpnAIChat(); });
    ChildFormHooks().SelectionUpdated = [](TChildForm*) {
        if (auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel))
            panel->SelectionUpdated();
    };
    InstallAIPromptHooks();
    // The chat's page opens the prompt dialog for a follow-up, and Add Files; a question is edited
    // in the page itself.
    TAIChatPanelHooks& chat = AIChatPanelHooks();
    chat.ShowPromptDialog = [](int Kind) { ::ShowAIPromptDialog(Kind); };
    chat.AddFiles = [](const QStringList& Suggested) { AddFilesToAIChat(Suggested); };
    TPreferencesServices& preferences = PreferencesServices();
    preferences.OnLogin = [](const QString& Email, const QString& Password) {
        LoginRequest(Email, Password, AppTitle, false);
    };
    preferences.OnRegister = [](const QString& Email, const QString& Password) {
        RegisterRequest(Email, Password, AppTitle);
    };
    preferences.OnLogout = [] { LogoutRequest(); };
    preferences.OnRequestRemainingCredits =
        [](std::function<void(int Status, const QByteArray& Body)> Completion) {
            RequestRemainingCredits([Completion](const THttpRequestResult& Result) {
                if (Completion)
                    Completion(Result.Code, Result.Content.toUtf8());
            });
        };
    preferences.OnListEndpointModels =
        [](const QString& Address, const QString& Key,
           std::function<void(const QStringList&, const QString&)> Completion) {
            TCompatibleEndpoint endpoint;
            endpoint.Address = Address;
            endpoint.Key = Key;
            ListEndpointModels(endpoint, std::move(Completion));
        };
    preferences.OnTestEndpoint = [](const QString& Address, const QString& Key,
                                    const QString& Model,
                                    std::function<void(bool, const QString&)> Completion) {
        TCompatibleEndpoint endpoint;
        endpoint.Address = Address;
        endpoint.Key = Key;
        endpoint.Model = Model;
        TestEndpointConnection(endpoint, std::move(Completion));
    };
    // A token stored or cleared is written to the settings soon, not only at the end of the
    // run: a token the user logged out of does not outlive a crash.
    Account::AccountHooks().OnTokenChanged = [w = QPointer<TLarkwell>(&Window)] {
        if (w)
            w->NoteSettingsChanged();
    };
    // AI Chat History: a conversation loaded from it becomes current and the chat replays it.
    WorkspaceCommandHooks().OnAIChatHistory = [w = QPointer<TLarkwell>(&Window)] {
        return ShowAIHistoryDialog(w);
    };
}

void StartAssistantSession() {
    StartAccountSession(AppTitle);
}
