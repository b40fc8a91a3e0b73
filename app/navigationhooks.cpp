/*
 * Registers the makers of two navigation panels and routes requests from the commands, the main
 * window and the documents to them. A panel may not exist yet, so its instance is looked up at
 * each call and a request without one does nothing. Document handlers are chained: those set
 * earlier are kept and still called.
 */
#include "app/navigationhooks.h"

#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "navigation/codeexplorer.h"
#include "navigation/languagebrowser.h"
#include "preview/childformpreview.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

namespace {

// True also guarantees that Instance() is not null, which the callers below rely on when they use
// it untested.
bool ExplorerShown() {
    const TpnExplorer* explorer = TpnExplorer::Instance();
    return explorer && explorer->isVisible();
}

} // namespace

void InstallNavigationPanels(TLarkwell& Window, TDataActions& Actions) {
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelCodeExplorer"), [] {
        auto* explorer = new TpnExplorer;
        explorer->OnMarkdownCaret = [](TChildForm* Form) {
            // The cast gives null both for a document without a preview and for a preview of
            // another class; Form itself must not be null.
            if (auto* preview = dynamic_cast<TChildFormPreview*>(Form->Preview()))
                preview->ScrollMarkdownPreviewToCursor();
        };
        return explorer;
    });
    // The code libraries it lists were read once, as the code index started
    // (StartProgramCodeIndex).
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelLanguageBrowser"),
                                   [] { return new TpnObjects; });

    // The feature refresh.
    Actions.CodeExplorerLanguage = [] {
        // -1 tells the caller that there is no explorer.
        const TpnExplorer* explorer = TpnExplorer::Instance();
        return explorer ? explorer->CurrentLang : -1;
    };
    Actions.OnCodeExplorerSwitch = [](int Language) {
        TpnExplorer* explorer = TpnExplorer::Instance();
        // False means either no explorer or a language that SetCurrentLang did not take.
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
        // The earlier hook runs first, so the handlers it gives the form are the ones picked up
        // and chained below. Run afterwards, it could overwrite the new ones.
        if (created)
            created(Form);
        const auto activated = Form->OnActivated;
        Form->OnActivated = [activated](TChildForm* F) {
            // The browser reloads before the earlier activation handler runs.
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
            // The tree is synchronised only for a caret move, in a visible explorer, in the active
            // document. A caret moved by code in a background document therefore leaves the tree
            // alone.
            if (State.Contains(csPositionChanged) && ExplorerShown() &&
                ChildFormManager->ActiveChild() == Form)
                TpnExplorer::Instance()->SyncCodeExplorer(Sender->SelStart(), Form->DocType);
        };
    };
}
