/*
 * Serves the program's document commands by passing each one to the tool, dialog or online check
 * that does the work. The CSS and JavaScript commands carry a reply route that names the document
 * they were run on, so a result can find its way back there even if another document is in front
 * by then. The script tools run in the browser behind TExecuterToolPage. The PHP formatter keeps
 * state between calls: its background run sits in a static pointer, and the text revision taken at
 * the start decides whether the output may still be applied.
 */
#include "tools/documenttools.h"

#include "commands/commandediting.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "tools/charmap.h"
#include "tools/cssvalidator.h"
#include "tools/jslibrarydialog.h"
#include "tools/jslint.h"
#include "tools/newdocwizard.h"
#include "tools/phpbeautydialog.h"
#include "tools/phpformatter.h"
#include "tools/phpsyntaxcheck.h"
#include "tools/phptools.h"
#include "tools/smalldialogs.h"
#include "tools/spellcheckdialog.h"
#include "tools/tidy.h"
#include "tools/tidydialogs.h"
#include "tools/w3validator.h"

#include "commands/userprompts.h"
#include "shell/statustexts.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

namespace {

// Looks the runner up anew on each call instead of keeping a pointer, so the page can be made
// before the runner exists and each method copes with there being none.
class TExecuterToolPage : public TJsToolPage {
public:
    QString ScriptsFolder() const override {
        const TChromiumJsExecuter* runner = GetJsExecuter();
        return runner ? runner->ScriptsFolder() : TJsToolPage::ScriptsFolder();
    }
    bool Available() const override {
        const TChromiumJsExecuter* runner = GetJsExecuter();
        // The file name is appended without a separator, so the runner's folder has to end with
        // one. Without a browser or without this script, Provides refuses the code formatter
        // features.
        return runner && runner->HasBrowser() &&
               QFileInfo::exists(runner->ScriptsFolder() + QStringLiteral("handler.js"));
    }
    void RegisterEvent(const QString& ChannelName, TJSExecuterResponseEvent Event,
                       TJsExtra ExtraData) override {
        if (TChromiumJsExecuter* runner = GetJsExecuter())
            runner->RegisterEvent(ChannelName, std::move(Event), std::move(ExtraData));
    }
    QString ActiveFileName() const override {
        const TChromiumJsExecuter* runner = GetJsExecuter();
        // OnActiveFileName is a std::function and calling an empty one throws, so it is tested
        // first; the caller then gets an empty name.
        return runner && runner->OnActiveFileName ? runner->OnActiveFileName() : QString();
    }
    // Returns true once the run was handed to the runner, which says nothing about the tool's
    // outcome. False means that there was no runner or no browser and nothing was started.
    bool Exec(const TJsToolRun& Run) override {
        TChromiumJsExecuter* runner = GetJsExecuter();
        if (!runner || !runner->HasBrowser())
            return false;
        // A run that waited behind another goes with the file name of its own document, not
        // with that of the document in front now.
        std::function<QString()> active = runner->OnActiveFileName;
        runner->OnActiveFileName = [name = Run.FileName] { return name; };
        // The guard puts the former callback back on every way out. The borrowed name therefore
        // holds only until Exec returns, and a tool call has to ask for it before then. active is
        // declared before the guard, so it is still alive when the guard moves from it.
        const auto restore =
            qScopeGuard([runner, &active] { runner->OnActiveFileName = std::move(active); });
        switch (Run.Tool) {
        case TJsTool::CSSComb:
            runner->ExecCSSComb(Run.Script, Run.Options, Run.Lines, Run.Channel);
            break;
        // Both values end in the same call; style sheets and scripts differ only in what the run
        // carries.
        case TJsTool::CSSPrettier:
        case TJsTool::Prettier:
            runner->ExecPrettier(Run.Script, Run.Options, Run.Lines, Run.Channel);
            break;
        case TJsTool::CSSO:
            runner->ExecCSSO(Run.Script, Run.Lines, Run.Channel);
            break;
        case TJsTool::HTMLBeautify:
            runner->ExecHTMLBeautify(Run.Script, Run.Options, Run.Lines);
            break;
        case TJsTool::Terser:
            runner->ExecTerser(Run.Script, Run.Lines);
            break;
        case TJsTool::JSHint:
            runner->ExecJsLint(Run.Script, Run.Options, Run.Lines, Run.MaxErr);
            break;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<TJsToolPage> MakeExecuterToolPage() {
    return std::make_unique<TExecuterToolPage>();
}

// The answer can change while the program runs: tidy, the feed address and the tool page are asked
// again on each call. Features not named here are refused.
bool TCodeDocumentTools::Provides(TServiceFeature Feature) const {
    switch (Feature) {
    case TServiceFeature::PhpTools:
    case TServiceFeature::W3Validators:
    case TServiceFeature::CssValidator:
    case TServiceFeature::Spelling:
    case TServiceFeature::PageWizards:
    case TServiceFeature::CharacterMap:
    case TServiceFeature::MetaViewport:
    case TServiceFeature::PhpVariables:
    case TServiceFeature::JsLibraries:
        return true;
    case TServiceFeature::Tidy:
        return TidyFound();
    case TServiceFeature::UpdateAddress:
        return !UpdateFeedAddress().isEmpty();
    case TServiceFeature::CodeFormatters:
    case TServiceFeature::HtmlFormatter: {
        // The tools are scripts beside the program: without them the commands say what they
        // need.
        const TJsToolPage* page = JsToolPage();
        return page && page->Available();
    }
    default:
        return false;
    }
}

void TCodeDocumentTools::FormatHtml(const QStringList& Lines) {
    // The command runs on the active document: its reply goes back to that one.
    TChildForm* form = ActiveDocumentForm();
    if (!form)
        return;
    ::FormatHTMLWithJsBeautify(1,
                               ToolReplyHandler(std::make_shared<const TToolReplyRoute>(
                                   TToolReplyApplier::HTMLBeautify, form)),
                               Lines);
}

// The leading :: matters here and in the methods like it: inside the class the plain name would
// find the method itself and not the free function that does the work.
void TCodeDocumentTools::FormatCSSWithPrettier(int Mode, TToolReply Reply, const QStringList& Lines,
                                               const QString& Language, bool Embedded) {
    ::FormatCSSWithPrettier(Mode, ToolReplyHandler(std::move(Reply)), Lines, Language, Embedded);
}

void TCodeDocumentTools::FormatCSSWithCSScomb(int Mode, TToolReply Reply, const QStringList& Lines,
                                              bool Embedded) {
    ::FormatCSSWithCSScomb(Mode, ToolReplyHandler(std::move(Reply)), Lines, Embedded);
}

void TCodeDocumentTools::MinifyCSSWithCSSO(TToolReply Reply, const QStringList& Lines,
                                           bool Embedded) {
    ::MinifyCSSWithCSSO(ToolReplyHandler(std::move(Reply)), Lines, Embedded);
}

void TCodeDocumentTools::FormatJSWithPrettier(int Mode, TToolReply Reply, const QStringList& Lines,
                                              bool Embedded) {
    // The command layer's format mode is the options dialog's mode of this tool.
    ::FormatJSWithPrettier(Mode == tmFormatWithOptions ? 1 : Mode,
                           ToolReplyHandler(std::move(Reply)), Lines, Embedded);
}

bool TCodeDocumentTools::MinifyJSWithTerser(TToolReply Reply, const QStringList& Lines,
                                            bool Embedded) {
    // Form and selection are read before Reply is moved into the handler; afterwards Reply could
    // no longer be asked. Without an editor the selection goes as 0, 0.
    TChildForm* form = Reply ? Reply->Form() : nullptr;
    const TCustomEasyEdit* edit = form ? form->Editor() : nullptr;
    bool started = false;
    ::MinifyJSWithTerser(ToolReplyHandler(std::move(Reply)), Lines, Embedded,
                         edit ? edit->SelStart() : 0, edit ? edit->SelLength() : 0, started);
    return started;
}

// The mode is ignored, and of Reply only the form is used: the messages go to ShowJSHintResults
// and not through the reply's own route. The result tells whether the check was started.
bool TCodeDocumentTools::LintJavaScriptWithJSHint(int, TToolReply Reply, int DocType) {
    bool started = false;
    ::LintJavaScriptWithJSHint(
        Reply ? Reply->Form() : nullptr, false,
        [](const TJsReplyMessage& Msg, const TJsExtra&) { ::ShowJSHintResults(Msg); }, DocType,
        started);
    return started;
}

void TCodeDocumentTools::CheckPhpSyntax() {
    int checker = -1;
    int tag = 0;
    CheckSyntaxExternal(ActiveDocumentForm(), false, checker, tag, 1);
}

namespace {

// The formatting command's run in progress: one at a time, a new command replacing it.
std::unique_ptr<TPhpFormatRun>& PhpFormatCommandRun() {
    // Null means that no run is pending. The reference lets callers replace, drop or release the
    // run in place.
    static std::unique_ptr<TPhpFormatRun> run;
    return run;
}

} // namespace

bool PhpFormatCommandRunning() {
    return bool(PhpFormatCommandRun());
}

void TCodeDocumentTools::FormatActivePhpDocument() {
    TChildForm* form = ActiveDocumentForm();
    if (!form || !form->Editor())
        return;
    if (AskForPhpExe())
        return;
    {
        TfmPHPBeauty dialog(QApplication::activeWindow());
        if (ExecModal(dialog) != QDialog::Accepted)
            return;
    }
    const QString options = PhpFmtOptionFile();
    if (!QFileInfo::exists(options))
        return;
    // The run goes on in the background under the busy cursor; its result goes to the
    // document it was asked for, and only while that text is still the one it was given.
    if (PhpFormatCommandRun()) {
        // Override cursors form a stack, so each set needs one restore. The restore for the
        // dropped run is done here, in place of the one in its handler, before the new cursor is
        // set.
        PhpFormatCommandRun().reset();
        QApplication::restoreOverrideCursor();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The handler may run long after this method returned, so it gets a QPointer, which turns null
    // when the form is deleted, and the revision number by value. If the text was at revision 12
    // and is at 13 when the answer comes, the output is dropped.
    const QPointer<TChildForm> target(form);
    const quint64 revision = form->Editor()->Lines().Revision();
    const QStringList lines = form->Editor()->Lines().ToStringList();
    PhpFormatCommandRun() = FormatPHPWithPHPFmt(
        options, &lines,
        [target, revision](bool Success, const QString& Output, const QString& ErrorText) {
            // Done first so that the busy cursor goes whatever becomes of the result.
            QApplication::restoreOverrideCursor();
            // Released after this handler: the run is still inside its own answer.
            PhpFormatCommandRun().release()->deleteLater();
            TChildForm* f = target.data();
            // A form can be flagged closed while its object still exists, so the pointer test
            // alone is not enough.
            if (!f || f->FlagClosed || !f->Editor() ||
                f->Editor()->Lines().Revision() != revision) {
                SetStatusText(QStringLiteral("The formatter's result was not applied: ") +
                                  (f ? QStringLiteral("the document changed meanwhile.")
                                     : QStringLiteral("the document was closed meanwhile.")),
                              true);
                return;
            }
            if (Success) {
                ReplaceDocumentText(*f, Output);
                return;
            }
            f->Editor()->SetSelStart(0);
            ShowToolError(f, ErrorText, 0, false);
        });
}

void TCodeDocumentTools::ShowHtmlValidator(QString& TempFile) {
    ShowW3Validator(w3HTML, TempFile);
}

void TCodeDocumentTools::ShowCssW3Validator(QString& TempFile) {
    ShowW3Validator(w3CSS, TempFile);
}

QList<TCssCheckResult> TCodeDocumentTools::ValidateCss(const QString& Text, const QString& Spec,
                                                       bool Markup, const QString& DataFolder,
                                                       bool& NothingToCheck) {
    TCSSVldtnRslts results;
    ::ValidateCss(Text, Spec, Markup, NothingToCheck, DataFolder, results);
    QList<TCssCheckResult> out;
    // Only the selector and the messages are passed on. Message starts move from 1-based to
    // 0-based, so 1 becomes 0 and 25 becomes 24; max keeps a start of 0 from becoming -1.
    for (const TCSSVldtnRslt& r : std::as_const(results)) {
        TCssCheckResult result;
        result.Selector = r.Selector;
        for (const TVldtnMsg& m : r.Messages)
            result.Messages.append({std::max(0, m.Start - 1), m.MsgType, m.MsgToShow});
        out.append(result);
    }
    return out;
}

void TCodeDocumentTools::ConfigureTidy() {
    ExecTidyConfiguration(QApplication::activeWindow());
}

QString TCodeDocumentTools::DefaultTidyProfile() {
    return GetDefaultTidyProfile();
}

QStringList TCodeDocumentTools::TidyTasks() {
    return LoadTidyProfileNames();
}

void TCodeDocumentTools::RunTidy(const QString& Profile) {
    RunTidyTask(Profile);
}

void TCodeDocumentTools::CheckSpelling(TCustomEasyEdit& Edit) {
    CheckEditorSpelling(Edit);
}

bool TCodeDocumentTools::ExecNewHTMLDocument(QString& Page) {
    return ::ExecNewHTMLDocument(Page);
}

bool TCodeDocumentTools::ExecNewCSSDocument(QString& Text) {
    return ::ExecNewCSSDocument(Text);
}

void TCodeDocumentTools::ShowSpecialCharacters() {
    ShowSpecialCharactersWindow();
}

bool TCodeDocumentTools::InsertJsLibrary(QString& Snippet) {
    TfmInsertJSLibrary dialog(QApplication::activeWindow());
    // Snippet is written only on success, so after a false return the caller's string is as it
    // was.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.Snippet.isEmpty())
        return false;
    Snippet = dialog.Snippet;
    return true;
}

bool TCodeDocumentTools::PickServerVariable(const QString& Caption, QString& Name) {
    return PickVariable(Caption, QStringLiteral("phpvar.ini"), Name);
}

bool TCodeDocumentTools::ExecMetaViewport(QString& Tag, bool Xhtml) {
    return ExecMetaViewportDialog(Tag, Xhtml);
}
