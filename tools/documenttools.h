#pragma once
// The document tools of the code formatters: the CSS and JavaScript formatters, minifiers and
// the checker, and the HTML formatter, run in the hidden tool page and applied to the document
// each command was run on.
#include "commands/authoring.h"
#include "tools/codeformatters.h"

class TChromiumJsExecuter;

class TCodeDocumentTools : public TDocumentTools {
public:
    // CodeFormatters and HtmlFormatter, while the tool page can run the tools; PhpTools,
    // W3Validators and CssValidator always (the interpreter is asked for when a command runs,
    // the service answers or not when asked); the dialogs' features (Spelling, PageWizards,
    // CharacterMap, MetaViewport, PhpVariables, JsLibraries) always; Tidy while tidy is on PATH.
    bool Provides(TServiceFeature Feature) const override;
    void FormatHtml(const QStringList& Lines) override;
    void FormatCSSWithPrettier(int Mode, TToolReply Reply, const QStringList& Lines,
                               const QString& Language, bool Embedded) override;
    void FormatCSSWithCSScomb(int Mode, TToolReply Reply, const QStringList& Lines,
                              bool Embedded) override;
    void MinifyCSSWithCSSO(TToolReply Reply, const QStringList& Lines, bool Embedded) override;
    void FormatJSWithPrettier(int Mode, TToolReply Reply, const QStringList& Lines,
                              bool Embedded) override;
    bool MinifyJSWithTerser(TToolReply Reply, const QStringList& Lines, bool Embedded) override;
    bool LintJavaScriptWithJSHint(int Mode, TToolReply Reply, int DocType) override;
    // php in lint mode on the active document, its answer in a message box.
    void CheckPhpSyntax() override;
    // The PHP formatter's options dialog, then the formatter on the active document: its
    // result replaces the text as one undo step while the document is as it was when the run
    // started; its error is shown with the caret at the start.
    void FormatActivePhpDocument() override;
    // The online W3C checks of the active document (W3Validators, always provided).
    void ShowHtmlValidator(QString& TempFile) override;
    void ShowCssW3Validator(QString& TempFile) override;
    // The program's own CSS checker (CssValidator, always served) over a sheet or the style
    // elements of a page; message starts become 0-based offsets into Text.
    QList<TCssCheckResult> ValidateCss(const QString& Text, const QString& Spec, bool Markup,
                                       const QString& DataFolder, bool& NothingToCheck) override;
    // Tidy: the configuration dialog, the default task, the task names (in file order) and one
    // task run on the active document.
    void ConfigureTidy() override;
    QString DefaultTidyProfile() override;
    QStringList TidyTasks() override;
    void RunTidy(const QString& Profile) override;
    // The spelling dialog over Edit's selection, else the whole document (Spelling, always
    // served: without a dictionary the command says what is missing).
    void CheckSpelling(TCustomEasyEdit& Edit) override;
    // The page and style-sheet wizards (PageWizards) and the Special Characters window
    // (CharacterMap), always served.
    bool ExecNewHTMLDocument(QString& Page) override;
    bool ExecNewCSSDocument(QString& Text) override;
    void ShowSpecialCharacters() override;
    // The hosted-library dialog (JsLibraries, always served): on OK with a library chosen, its
    // snippet with CR LF line breaks; false on Cancel and when none was chosen.
    bool InsertJsLibrary(QString& Snippet) override;
    // The variables picker on "phpvar.ini" (PhpVariables, always provided).
    bool PickServerVariable(const QString& Caption, QString& Name) override;
    // The meta viewport dialog on Tag (MetaViewport, always provided).
    bool ExecMetaViewport(QString& Tag, bool Xhtml) override;
};

// Whether Format PHP Code's run is still to answer (it runs in the background).
bool PhpFormatCommandRunning();

// The tool page over the program's runner (GetJsExecuter()): nothing runs before it is made.
std::unique_ptr<TJsToolPage> MakeExecuterToolPage();
