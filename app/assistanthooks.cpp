#include "app/assistanthooks.h"

#include "assistant/account.h"
#include "assistant/aiengines.h"
#include "assistant/aisettingsdialog.h"
#include "commands/featureservices.h"
#include "commands/preferenceservices.h"
#include "commands/servicefeatures.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QPointer>

namespace {

// What this program's assistant serves so far: the AI Settings dialog. The chat panel and the
// prompt and history dialogs come with their own parts and turn their commands on then.
class TProgramAssistants : public TAssistants {
public:
    explicit TProgramAssistants(TLarkwell& Window) : FWindow(&Window) {}

    bool Provides(TServiceFeature Feature) const override {
        return Feature == TServiceFeature::AiSettings;
    }
    void ShowAISettings() override { ShowAISettingsDialog(FWindow); }
    bool IsCodexEngineSelected() override {
        return AppSettings.AIEngine == QLatin1String("OpenAI Codex");
    }
    bool IsClaudeCodeEngineSelected() override {
        return AppSettings.AIEngine == QLatin1String("Claude Code");
    }

private:
    QPointer<TLarkwell> FWindow;
};

} // namespace

std::unique_ptr<TAssistants> MakeProgramAssistants(TLarkwell& Window) {
    return std::make_unique<TProgramAssistants>(Window);
}

void InstallAssistantHooks(TLarkwell& Window) {
    SetAssistants(MakeProgramAssistants(Window));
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
    // A token stored or cleared is written to the settings soon, not only at the end of the
    // run: a token the user logged out of does not outlive a crash.
    Account::AccountHooks().OnTokenChanged = [w = QPointer<TLarkwell>(&Window)] {
        if (w)
            w->NoteSettingsChanged();
    };
    // Account::AccountHooks().UpdateAgentEngines is the coding agents' to set: their engines
    // are offered to a signed-in user.
}

void StartAssistantSession() {
    StartAccountSession(AppTitle);
}
