#pragma once
// What the markup, CSS and text commands ask of the HTML and CSS authoring tools and of the
// document tools: the tag dialogs and the records they exchange, the markup insertions, the
// edits of the tag and the CSS rule at the caret, the CSS value dialogs, and the HTML formatter,
// validator, special-character window and page wizards.
//
// Both are interfaces that the authoring tools and the document tools fill by deriving from
// them and installing their object (SetMarkupAuthoring, SetDocumentTools). Until then the
// program's objects are these bases: markup is inserted and wrapped through the active-editor
// helpers (tag case applied), selected lines become a list, the selection a styled span, an
// attribute or a style property of the tag at the caret is set, added or removed, and every
// dialog answers as cancelled and every other operation does nothing (false for the
// ones that report), except that a word added to the dictionary goes to the program's spell
// checker. The bases provide no feature (TServiceFeature), so the commands that need one are
// greyed until its subsystem installs its object. Tests install recording fakes.
//
// Every operation works on the active document's editor, the caret and the selection there.
#include "commands/servicefeatures.h"
#include "language/syntaxcheck.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

// The record a tag dialog is handed: the editor's text and selection, the document, and the
// configuration ("name=value;" pairs, see AppendConfigPair).
struct TGetAppData {
    QString EditorSelText;
    QString EditorText;
    int EditorSelStart = 0;
    int EditorSelLength = 0;
    QString DocFileName;
    int DocType = 0; // not filled by the commands
    bool DocIsXHTML = false;
    QString CodeIndent;
    QString ConfigString;
    int iData = 0; // the mode
    QString sData; // the text: the tag's attribute lines when it edits one
    int V1 = 0;    // the program's major and minor version
    int V2 = 0;
    QString Language;
    QString BrowsePath;
};

// What a tag dialog answers with besides its result code.
struct TSetAppData {
    QString TextBuffA;
    QString TextBuffB;
    QString TextBuffC;
    bool CodeA = false;
    bool CodeB = false;
    // A folder the user browsed to; the assets browse folder becomes it when not empty.
    QString BrowseDir;
};

// The answer as the commands read it.
struct TReceivedData {
    QString TextA;
    QString TextB;
    QString TextC;
    bool CodeA = false;
    bool CodeB = false;
};

// The result codes of a tag dialog.
enum TTagDialogResult : int {
    tdrCancel = 0,
    tdrInsert = 2,         // TextA at the caret
    tdrSurround = 3,       // TextA and TextB round the selection
    tdrNewDocument = 4,    // an untitled document: mask TextA, text TextB, modified CodeA
    tdrReplaceText = 5,    // TextA replaces the whole text
    tdrEditTag = 6,        // the tag at the caret takes the attributes of TextA, loses TextB's
    tdrEditTagContent = 7, // the same, and the element's content becomes TextC
};

// The flags of TMarkupAuthoring::SetTagAttribute.
enum TTagAttributeFlag : int {
    tafKeepEmpty = 1, // an empty value is written as an empty value instead of removing
    tafRenameTag = 2, // the value becomes the tag's name
    tafBoolean = 4,   // a Boolean attribute switched on: one already there, in whatever form,
                      // stays as written; a new one is written as its name alone, or as
                      // name="name" in an XHTML document
};

// The tag dialogs.
enum class TTagDialog {
    Link,
    Image,
    FormImage,
    Line,
    List,
    Table,
    Cell,
    Form,
    TextBox,
    TextArea,
    CheckBox,
    RadioButton,
    ListBox,
    Button,
    Hidden,
    Frameset,
    Frame,
    Base,
    Iframe,
    UserMeta,
    SystemMeta,
    MetaRefresh,
};
// The dialog's name ("Link", "FormImage" ...), for logs and tests.
QString TagDialogName(TTagDialog Dialog);

// A CSS rule that applies to the tag at the caret: its selector and the style sheet it comes
// from (empty for the document's own style blocks).
struct TRelatedStyle {
    QString Selector;
    QString FileName;
};

class TMarkupAuthoring {
public:
    virtual ~TMarkupAuthoring();
    // Which of TagDialogs, MarkupTools, CssRules, CssDialogs and CssColorPicker the object
    // serves; the base serves none (what it does itself, the markup at the caret and the tag's
    // attributes, needs no feature).
    virtual bool Provides(TServiceFeature Feature) const;

    // ---- the tag dialogs
    // Shows the dialog on Data; the result code (TTagDialogResult) with the texts in Result.
    // The configuration holding "DoingReplace=true" makes a dialog edit (answer 6).
    virtual int ShowTagDialog(TTagDialog Dialog, const TGetAppData& Data, TSetAppData& Result);

    // ---- markup at the caret, tag case applied
    virtual void InsertMarkup(const QString& Text);
    // Open and Close round the selection (or the caret).
    virtual void SurroundWithMarkup(const QString& Open, const QString& Close);
    // Before "</head>" (indented like that line) unless the caret is inside the head, else at
    // the caret; After goes after it.
    virtual void InsertIntoHead(const QString& Before, const QString& After);
    // The selected lines become items (ItemOpen + line + ItemClose, indented one step) between
    // ListOpen and ListClose; an empty list without a selection; with only ItemOpen (Markdown)
    // each line is prefixed with it.
    virtual void WrapLinesInList(const QString& ListOpen, const QString& ItemOpen,
                                 const QString& ItemClose, const QString& ListClose);
    // The selection wrapped in a span whose style sets Property to Value.
    virtual void WrapInStyledSpan(const QString& Property, const QString& Value);

    // ---- the tag at the caret
    // The attributes of TagText set on the tag at the caret, those named in RemoveNames
    // (name lines) removed; one undo step, the caret kept inside.
    virtual void ApplyTagAttributes(const QString& TagText, const QString& RemoveNames,
                                    bool KeepCaret);
    // The same, then the element's content up to its closing tag replaced by Content.
    virtual void ApplyTagAttributesAndContent(const QString& TagText, const QString& RemoveNames,
                                              const QString& Content);
    // Sets, adds or (empty value, unless tafKeepEmpty) removes one attribute of the tag at the
    // caret, or renames the tag (tafRenameTag); the new value is selected afterwards. False
    // when the caret is in no tag or the tag does not parse; true also when nothing changed.
    virtual bool SetTagAttribute(const QString& Name, const QString& Value, int Flags);
    // Sets one property in the style attribute of the tag at the caret; false without a tag.
    virtual bool SetTagStyleProperty(const QString& Name, const QString& Value);

    // ---- CSS rules
    // Sets, adds or (empty value) removes a property of the rule or style block at the caret;
    // false when there is none.
    virtual bool SetCssProperty(const QString& Name, const QString& Value, bool ReplacePrefixes);
    // A rule (an empty one without Selector) at the caret, or after the current rule.
    virtual void InsertCssRules(const QString& Selector, const QString& Rule, bool AfterCurrent,
                                bool AsOneRule);
    virtual void CreateCssRule();
    virtual void DuplicateCssRule();
    virtual void DeleteCssRule();
    // A web-font @import rule as a <link> tag (" />" with Xhtml).
    virtual QString FontImportToLink(const QString& Import, bool Xhtml);
    // The rules matching the tag name, id and class of the HTML tag at the caret, in the
    // document and the style sheets it links or imports; false when no tag was there. The list
    // is kept for OpenRelatedStyle, which jumps to one of them by its index.
    virtual bool FindRelatedStyles(QList<TRelatedStyle>& Rules);
    virtual void OpenRelatedStyle(int Index);

    // ---- the page's declarations
    // Replaces or inserts the DOCTYPE declaration, or the page's encoding declaration.
    virtual void SetDoctype(const QString& Declaration);
    virtual void SetCharset(const QString& Charset);

    // ---- the CSS value dialogs: false on cancel
    virtual bool EditParagraphCss(QStringList& Declarations);
    virtual bool PickCssColor(QString& Color, const QStringList& DocumentColors,
                              const QStringList& ProjectColors);
    virtual bool SelectCssFontWithImport(QString& Fonts, QString& ImportCode);
    virtual bool EditTextShadow(QString& Value, const QString& ElementStyle);
    virtual bool EditGradient(QString& Value);
    virtual bool EditBoxProperties(QStringList& Declarations);
    virtual bool EditMediaQuery(QString& Query);
    virtual bool EditNumValue(QString& Value, const QString& Units);
    // The same dialog in Mode 0 (a plain number), 1 (a number with one of the "|"-separated
    // Units) or 2 (a percentage: the number followed by "%").
    virtual bool EditNumValueMode(QString& Value, int Mode, const QString& Units);
    // The font family list alone (no web-font import), and one box-shadow value: the
    // Inspector's buttons.
    virtual bool SelectCssFont(QString& Fonts);
    virtual bool EditBoxShadow(QString& Value);
};

// The object the commands use; SetMarkupAuthoring(nullptr) puts the base back.
TMarkupAuthoring& MarkupAuthoring();
void SetMarkupAuthoring(std::unique_ptr<TMarkupAuthoring> Value);

class TChildForm;
class TCustomEasyEdit;

// The modes the JavaScript tools run in: minify; check on demand; the options dialog, then
// format.
enum TToolMode : int { tmMinify = 0, tmOnDemand = 1, tmFormatWithOptions = 2 };

// The JavaScript tools' result appliers: which one a tool's reply is handed to.
enum class TToolReplyApplier { Prettier, CSSComb, CSSO, Terser, JSHint, HTMLBeautify };

// The route of one tool run's reply back to the document: each formatting or checking command
// makes one and hands a reference to the tool runner, which keeps it until the reply arrives on
// the user-interface thread and calls Reply. The command's own reference ends with its handler,
// so several commands may wait at once, each with its own route. A route names the document
// window the run was asked for and that document's text revision at that moment: a reply is
// applied to that document only (never to whichever is active by then), and only while its
// text is still the one the tool was given.
class TToolReplyRoute {
public:
    explicit TToolReplyRoute(TToolReplyApplier Applier, TChildForm* Form = nullptr);
    TToolReplyApplier Applier() const { return FApplier; }
    // The document window of the run; null once it was closed (or when the run had none).
    TChildForm* Form() const;
    // Its text revision when the run was asked for.
    quint64 Revision() const { return FRevision; }
    // The document window when it is still open and its text unchanged since the run was asked
    // for; null otherwise.
    TChildForm* Target() const;
    // Hands the reply and its context to the applier of this route (DocumentTools()).
    void Reply(const QString& Text, const QString& Context) const;

private:
    TToolReplyApplier FApplier;
    QPointer<TChildForm> FForm;
    quint64 FRevision = 0;
};
using TToolReply = std::shared_ptr<const TToolReplyRoute>;

// One rule's findings of the built-in CSS check: the rule's selector and its messages, each with
// its type, its text and its start as a 0-based offset into the checked text.
struct TCssCheckMessage {
    int Start = 0;
    TMsgTYPE Type = msgError;
    QString Text;
};
struct TCssCheckResult {
    QString Selector;
    QList<TCssCheckMessage> Messages;
};

class TDocumentTools {
public:
    virtual ~TDocumentTools();
    // Which of PageWizards, CharacterMap, MetaViewport, JsLibraries, HtmlFormatter, PhpTools,
    // PhpVariables, Tidy, Spelling, CodeFormatters, CssValidator, W3Validators and UpdateAddress
    // serves; the base serves none (a word added to the dictionary needs no feature).
    virtual bool Provides(TServiceFeature Feature) const;
    // The HTML formatter over the lines, its options dialog first; the reply replaces the whole
    // document later, on the user-interface thread, or its error is shown.
    virtual void FormatHtml(const QStringList& Lines);
    // The W3C validator in HTML mode, modal; TempFile the file it leaves behind, if any.
    virtual void ShowHtmlValidator(QString& TempFile);
    // The special-characters window (made on first use and kept), not modal.
    virtual void ShowSpecialCharacters();
    // The new-page wizard in HTML and in style-sheet mode; false on cancel.
    virtual bool ExecNewHTMLDocument(QString& Page);
    virtual bool ExecNewCSSDocument(QString& Text);
    // The meta viewport dialog on Tag; false on cancel.
    virtual bool ExecMetaViewport(QString& Tag, bool Xhtml);

    // ---- PHP, pickers, Tidy and spelling
    // The PHP syntax check of the active document now, its results shown.
    virtual void CheckPhpSyntax();
    // Formats the active PHP document.
    virtual void FormatActivePhpDocument();
    // The variables picker on "phpvar.ini" under Caption, modal: false on cancel; on OK Name is
    // the chosen variable, empty when none was selected.
    virtual bool PickServerVariable(const QString& Caption, QString& Name);
    // The hosted-library dialog, modal: on OK its snippet text.
    virtual bool InsertJsLibrary(QString& Snippet);
    // The HTML Tidy configuration, modal; the default task (empty when none); one task run on
    // the active document; the main window's "Tidy Tasks" list filled again.
    virtual void ConfigureTidy();
    virtual QString DefaultTidyProfile();
    // The Tidy tasks' names (the "Tidy Tasks" list asks when it opens).
    virtual QStringList TidyTasks();
    virtual void RunTidy(const QString& Profile);
    virtual void RefreshTidyTasksList();
    // The spelling dialog over Edit's text: its stream selection, else the whole document.
    virtual void CheckSpelling(TCustomEasyEdit& Edit);
    // Adds Word to the user's word list of the program's spell checker, known at once and kept
    // for later runs; false when the word is refused or the list could not be written.
    virtual bool AddWordToDictionary(const QString& Word);

    // ---- the JavaScript tools in the hidden browser. Embedded: Lines are a markup document
    // whose <style> or <script> blocks (the one at the caret for scripts) are processed. The
    // reply comes later through Reply; the two that report false found nothing to process and
    // send no reply.
    virtual void FormatCSSWithPrettier(int Mode, TToolReply Reply, const QStringList& Lines,
                                       const QString& Language, bool Embedded);
    // Mode 0 minifies, 2 shows the options dialog and formats.
    virtual void FormatCSSWithCSScomb(int Mode, TToolReply Reply, const QStringList& Lines,
                                      bool Embedded);
    virtual void MinifyCSSWithCSSO(TToolReply Reply, const QStringList& Lines, bool Embedded);
    virtual void FormatJSWithPrettier(int Mode, TToolReply Reply, const QStringList& Lines,
                                      bool Embedded);
    virtual bool MinifyJSWithTerser(TToolReply Reply, const QStringList& Lines, bool Embedded);
    virtual bool LintJavaScriptWithJSHint(int Mode, TToolReply Reply, int DocType);
    // The result appliers: a tool's reply applied to the editor, or its error reported; the
    // JSHint messages listed in the Output panel.
    virtual void ProcessPrettierResults(const QString& Reply, const QString& Context);
    virtual void ProcessCSSCombResults(const QString& Reply, const QString& Context);
    virtual void ProcessCSSOResults(const QString& Reply, const QString& Context);
    virtual void ProcessTerserResults(const QString& Reply, const QString& Context);
    virtual void ShowJSHintResults(const QString& Reply);

    // ---- validators
    // The rule-driven CSS check of Text against the specification Spec (Markup: Text is a page
    // whose style blocks and attributes are checked), with the definitions of DataFolder.
    // NothingToCheck is set when there was no CSS in it.
    virtual QList<TCssCheckResult> ValidateCss(const QString& Text, const QString& Spec,
                                               bool Markup, const QString& DataFolder,
                                               bool& NothingToCheck);
    // The online W3C check in its CSS kind, modal; TempFile the file it leaves, if any.
    virtual void ShowCssW3Validator(QString& TempFile);
};

TDocumentTools& DocumentTools();
void SetDocumentTools(std::unique_ptr<TDocumentTools> Value);
