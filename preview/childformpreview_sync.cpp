// The caret and the preview following each other, and the style sheet preview that follows the
// rule at the caret.
#include "preview/childformpreview.h"

#include "documents/childform.h"
#include "documents/editprocs.h"
#include "foundation/myunicode.h"
#include "language/stylesheet.h"
#include "preview/previewrules.h"
#include "preview/webpreview.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/larkwellservices.h"

#include <QAction>
#include <QComboBox>
#include <QScopedValueRollback>
#include <QTabBar>

namespace {
// The script is read from disk on each call, so a changed data/xray.js takes effect at the next
// sync.
QString XRayScript() {
    return SafeLoadTextFile(ProgramFolder() + QStringLiteral("data/xray.js"));
}
} // namespace

// Types 1, 22 and 23 follow the caret here. Type 3 is not among them: it goes through
// SyncCssPreviewToSelector, which does not ask for the synchronize action.
bool TChildFormPreview::PreviewSyncActive() const {
    const int tab = FForm.TabSet()->currentIndex();
    const int type = FForm.DocType;
    return FForm.ActSynchronize()->isChecked() &&
           (tab == tabHSplitPreview || tab == tabVSplitPreview) &&
           (type == 1 || type == 22 || type == 23);
}

// Type 23 is matched by source line and gives the focus back to the editor when the form asks for
// it. Other types are matched by element, and Init false leaves the page untouched when the caret
// is on none.
void TChildFormPreview::SyncPreviewToCursor() {
    if (FForm.DocType == 23) {
        SyncMarkdownPreviewToCursor(true);
        if (FForm.NeedFocusToEditor())
            if (TLarkwell* main = TLarkwell::MainForm())
                main->SetEditorFocus();
        return;
    }
    SyncWebkitPreviewToCursor(false);
}

void TChildFormPreview::SyncWebkitPreviewToCursor(bool Init) {
    if (!FEngine->View())
        return;
    // The element is named to the page by tag and ordinal, since the page knows nothing of text
    // offsets in the editor.
    QString tag;
    int ordinal = 0;
    if (PreviewElementAtCaret(FForm.Editor()->Lines().Text(), FForm.Editor()->SelStart(), tag,
                              ordinal))
        ExecutePreviewScript(BuildElementSyncScript(XRayScript(), tag, ordinal));
    else if (Init)
        ExecutePreviewScript(BuildXRayInitScript(XRayScript()));
}

void TChildFormPreview::SyncMarkdownPreviewToCursor(bool Explicit) {
    if (!FEngine->View())
        return;
    const int line =
        MarkdownSyncLine(FForm.Editor()->CurrentPosition().y(), MarkdownYAMLFrontMatterLines);
    ExecutePreviewScript(BuildMarkdownSyncCall(line, Explicit));
}

// Unlike PreviewSyncActive this also covers the plain preview tab. The range test relies on
// tabPreview, the two split tabs and whatever lies between them being in sequence.
void TChildFormPreview::ScrollMarkdownPreviewToCursor() {
    const int tab = FForm.TabSet()->currentIndex();
    if (FForm.DocType != 23 || tab < tabPreview || tab > tabVSplitPreview || !FEngine->View())
        return;
    const int line =
        MarkdownSyncLine(FForm.Editor()->CurrentPosition().y(), MarkdownYAMLFrontMatterLines);
    ExecutePreviewScript(MarkdownScrollScript(line));
}

// The main window's current editor is preferred, with the form's own as fallback. Centring comes
// last, once the jump and the change of focus are done.
void TChildFormPreview::DoCursorSync(int aTextPos) {
    TLarkwell* main = TLarkwell::MainForm();
    TCustomEasyEdit* editor = main ? main->GetEditor() : nullptr;
    if (!editor)
        editor = FForm.Editor();
    JumpToTextPoint(*editor, editor->PosToTextPoint(aTextPos), true);
    if (main)
        main->SetEditorFocus();
    else
        editor->setFocus();
    editor->CenterCurrentLine(false);
}

void TChildFormPreview::ActSynchronizeExecute() {
    FForm.ActSynchronize()->trigger();
}

void TChildFormPreview::MarkdownMessage(const QString& Message) {
    const int line =
        MarkdownMessageLine(Message, MarkdownYAMLFrontMatterLines, FForm.Editor()->LineCount());
    // A negative line means there is nowhere to jump; the focus step at the end runs all the same.
    if (line >= 0) {
        {
            // The caret-move handler must not send the line back to the page meanwhile.
            const QScopedValueRollback<bool> inProgress(MarkdownPreviewSyncInProgress, true);
            // The scope closes right after this, so the flag has its former value again before the
            // mark is moved.
            FForm.Editor()->SetCurrentPosition(QPoint(0, line));
        }
        // The mark goes to the clicked block: left alone, it would stay on the one the caret
        // was in before.
        if (PreviewSyncActive())
            SyncMarkdownPreviewToCursor(false);
    }
    if (FForm.NeedFocusToEditor())
        if (TLarkwell* main = TLarkwell::MainForm())
            main->SetEditorFocus();
}

void TChildFormPreview::ElementMessage(const QString& Message) {
    const int position = ElementMessagePosition(Message, FForm.Editor()->Lines().Text());
    if (position < 0)
        return;
    DoCursorSync(position);
    // The caret is now just behind the clicked element's start tag: marking the element at the
    // caret moves the mark to the clicked one, where it would otherwise stay on the element
    // marked before.
    if (PreviewSyncActive())
        SyncWebkitPreviewToCursor(false);
}

void TChildFormPreview::SyncCssPreviewToSelector() {
    const int tab = FForm.TabSet()->currentIndex();
    if (FForm.DocType != 3 || (tab != tabHSplitPreview && tab != tabVSplitPreview) ||
        FForm.cbxFileLocation()->currentIndex() != 0)
        return;
    TStyleSelectors rules;
    // Parsed with the same arguments as in BuildStylesheetSamplePage, which numbers its anchors by
    // rule index. The two must stay alike or the anchor would name another rule.
    ParseStyleSheet(FForm.Editor()->Lines().Text(), true, rules);
    const int caret = FForm.Editor()->SelStart();
    const TStyleSelector* rule = RuleAtOffset(rules, caret);
    if (!rule)
        return;
    // The index comes from pointer distance, so rule must point into rules and rules must not
    // change in between. A caret in the third rule gives 2, and the address ends in "#2".
    const int target = int(rule - rules.data());
    QString address = FForm.PName;
    // Mapping is applied to the bare path, before the anchor is added, so the "#" never takes part
    // in it.
    if (AppSettings.UseMappings)
        address = ApplyFolderMappings(address, Environment().FolderMappings);
    FlagReloadWebBrowser = false;
    WebBrowserNavigate(address + u'#' + QString::number(target), false);
}
