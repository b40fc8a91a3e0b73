#include "app/navigationhooks.h"

#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "language/codeindexproject.h"
#include "language/extlibraries.h"
#include "navigation/codeexplorer.h"
#include "navigation/languagebrowser.h"
#include "preview/childformpreview.h"
#include "shell/appfolders.h"
#include "shell/filetypes.h"
#include "shell/larkwell.h"
#include "shell/shelldialogs.h"
#include "shell/toolpanels.h"

namespace {

// The code libraries the browser lists, when nothing has read their definitions yet: the
// program's and the user's data folders, the document types' group names and the Frameworks
// switches.
void EnsureLibraryDefinitions() {
    if (!ExternalLibraries().empty())
        return;
    TCodeIndexSettings settings = CodeIndexSettings();
    if (settings.ProgramFolder.isEmpty()) {
        settings.ProgramFolder = ProgramFolder();
        settings.UserDataFolder = UserDataFolder();
        SetCodeIndexSettings(settings);
    }
    TExtLibraryHooks hooks;
    hooks.IsFrameworkEnabled = [](const QString& Name) {
        return TfmFrameworks::FrameworkSelected(Name);
    };
    hooks.DocTypeName = GetDocTypeName;
    hooks.DocTypeByName = GetDocTypeByName;
    SetExtLibraryHooks(hooks);
    LoadExternalLibraries();
}

bool ExplorerShown() {
    const TpnExplorer* explorer = TpnExplorer::Instance();
    return explorer && explorer->isVisible();
}

} // namespace

void InstallNavigationPanels(TLarkwell& Window, TDataActions& Actions) {
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelCodeExplorer"), [] {
        auto* explorer = new TpnExplorer;
        explorer->OnMarkdownCaret = [](TChildForm* Form) {
            if (auto* preview = dynamic_cast<TChildFormPreview*>(Form->Preview()))
                preview->ScrollMarkdownPreviewToCursor();
        };
        return explorer;
    });
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelLanguageBrowser"), [] {
        EnsureLibraryDefinitions();
        return new TpnObjects;
    });

    // The feature refresh.
    Actions.CodeExplorerLanguage = [] {
        const TpnExplorer* explorer = TpnExplorer::Instance();
        return explorer ? explorer->CurrentLang : -1;
    };
    Actions.OnCodeExplorerSwitch = [](int Language) {
        TpnExplorer* explorer = TpnExplorer::Instance();
        return explorer && explorer->SetCurrentLang(Language);
    };
    Actions.OnCodeExplorerParse = [](bool ClearCache) {
        if (TpnExplorer* explorer = TpnExplorer::Instance())
            explorer->ExecuteExplorer(ClearCache);
    };
    Actions.OnLanguageBrowserSelect = [](const QString& Tag) {
        if (TpnObjects* browser = TpnObjects::Instance())
            browser->LoadMarkupTag(Tag);
    };
    Window.OnResetCodeExplorer = [] {
        if (ExplorerShown())
            TpnExplorer::Instance()->ResetExplorer();
    };

    // Every document: the explorer follows its caret, the browser its specification.
    const auto created = OnDocumentWindowCreated;
    OnDocumentWindowCreated = [created](TChildForm* Form) {
        if (created)
            created(Form);
        const auto activated = Form->OnActivated;
        Form->OnActivated = [activated](TChildForm* F) {
            if (TpnObjects* browser = TpnObjects::Instance())
                browser->ReloadMarkupData(-1);
            if (activated)
                activated(F);
        };
        TEasyEdit* edit = Form->Editor();
        const auto changed = edit->OnSourceChanged;
        edit->OnSourceChanged = [changed, Form](TCustomEasyEdit* Sender,
                                                TEasyEditSourceStates State) {
            if (changed)
                changed(Sender, State);
            if (State.Contains(csPositionChanged) && ExplorerShown() &&
                ChildFormManager->ActiveChild() == Form)
                TpnExplorer::Instance()->SyncCodeExplorer(Sender->SelStart(), Form->DocType);
        };
    };
}
