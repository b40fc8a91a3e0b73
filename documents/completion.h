#pragma once
// Completion and parameter hints of a document window. The editor owns the list and the hint
// window and decides when they open (after a typed key and the completion delay, or at once on
// request); the window decides what they hold: this object, one per window, answers the
// editor's completion events. By the code type at the caret (TChildForm::GetCodeData) it builds
// the markup and Smarty lists (markup definitions "data/mldefs/<doctype>.ini",
// "data/smarty.ini"), the CSS property and value lists with their value picks
// ("data/cssdefs/<spec>.ini"), the JavaScript and PHP lists (the language library's contexts,
// "data/phpfunc*.ini", "data/phpvar.ini", "data/phpobj.ini"), the words of the text and the
// code templates; it rewrites the chosen item for insertion (quotes, "=", ": ", "()", ">",
// the value dialogs of the picks, snippet prompts), and builds the parameter hint of the call
// at the caret with the argument there in bold, following the caret while it is shown.
//
// The list's texts are small RTF fragments: a grey first column ("{\rtf\cf0 kind | }"), a bold
// name and grey details; every name or description put in is escaped for the reader
// (ListField). The code strings carry the markers "#bool#", "#noex#" (attribute names),
// "#HINTSTART#...#HINTEND#" (the hint of a PHP function) and "#DOCSTART#...#DOCEND#".
//
// Text positions (ACWordStart) are 1-based over the editor's text with the document's own line
// breaks, as the language library's contexts give them. User-interface thread.
#include "language/jsitems.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TChildForm;
class TDocumentInsight;
class TEditorText;
class TMemDataFile;
class TPhpCaretSource;

// The list being built: display strings, code strings and picture indexes, index by index.
struct TCompletionItems {
    QStringList Display;
    QStringList Codes;
    std::vector<int> Images;

    void Add(const QString& Show, const QString& Code, int Image);
    void Insert(int Index, const QString& Show, const QString& Code, int Image);
    void RemoveAt(int Index);
    void Clear();
    int Count() const { return int(Display.size()); }
};

// A name or description as the list's reader wants it: "\" doubled, "{" and "}" escaped, "|"
// (the column mark) shown as the box-drawing bar.
QString ListField(const QString& Text);
// The list caption of a style-sheet selector: the name in bold, then its file's name in grey.
QString CssItemCaption(const QString& Name, const QString& FilePath);
// The picture of each completion item kind by index (0 CSS properties and globals, 1 locals and
// Smarty items, 2 events, 3 to 9 attribute value kinds, 10 functions, 11 properties, 12
// classes, 13 built-in classes, 14 strings and page elements, 15 source words, 16 keywords, 17
// constants), drawn once per device pixel ratio (16 pixels, sharp at twice the density).
const QList<QPixmap>& AcAndInspectorImages();

// A program data file ("data/..." beside the program), read once and kept while the file does
// not change; an empty one when it is missing or cannot be read.
const TMemDataFile& CompletionDataFile(const QString& RelativeName);
// The same for a file named in full.
const TMemDataFile& CompletionDataFileAt(const QString& Path);
// The lines of a section that lists names (one per line, "=" and a value allowed), names only.
void SectionNames(const TMemDataFile& File, const QString& Section, QStringList& Names);
// The markup definitions a document of DocType completes from (SVG: "HTML 5").
QString CompletionMarkupDefinitions(int DocType);

// The dialogs of the value picks ("Length...", "Choose Color..." ...). Each returns true on OK
// with the value replaced; an empty hook behaves as a cancelled dialog, so the text at the caret
// stays. The HTML and CSS tools set them; tests set fakes.
struct TValuePickDialogs {
    // Kind 0 a plain number, 1 a number with a unit of Units ("|" between them), 2 a
    // percentage.
    std::function<bool(QString& Value, int Kind, const QString& Units, bool Css)> EditNumValue;
    std::function<bool(QString& Value, const QString& DocumentColors, const QString& ProjectColors)>
        PickCssColor;
    std::function<bool(QString& Value)> SelectCssFont;
    std::function<bool(QString& Value, const QString& ElementStyle)> EditTextShadow;
    std::function<bool(QString& Value)> EditBoxShadow;
    std::function<bool(QString& Value)> EditGradient;
    // The open dialogs of "Choose Image..." (Pictures) and "Choose URL...": the chosen file, or
    // empty when cancelled. Unset: QFileDialog.
    std::function<QString(bool Pictures, const QString& StartFolder)> OpenFile;
    // The colours used in the active document and those kept for the project (one per line).
    std::function<QString(int Scope)> LoadCssColors;
    // The CSS fonts of the main window's font list.
    std::function<QStringList()> CssFonts;
};
TValuePickDialogs& ValuePickDialogs();
// Whether the lists offer the pick Text ("Length...", "Choose Color..." ...): only a pick whose
// dialog exists, so that choosing one never ends in nothing. The file picks always have theirs.
bool ValuePickOffered(const QString& Text);
// The folder the file picks start in, and where a chosen file's folder is remembered.
QString& AssetsBrowseDir();

// What the rest of the program does after an insertion (the command table's feature refresh).
struct TCompletionHooks {
    std::function<void(TChildForm* Form)> AfterInsert;
};
TCompletionHooks& CompletionHooks();

// The completion of one document window.
class TDocumentCompletion : public QObject {
    Q_OBJECT
public:
    explicit TDocumentCompletion(TChildForm& Form);
    ~TDocumentCompletion() override;
    // The window's completion, null before InstallDocumentCompletion.
    static TDocumentCompletion* Of(const TChildForm* Form);

    TChildForm& Form() const { return FForm; }
    // What the window's document declares as a whole, read off this thread for a long document
    // (the one of the document the window shows now).
    TDocumentInsight& Insight();

    // ---- the editor's events ---------------------------------------------------------------
    // Fills Strings (display) and the popup's code strings and pictures for AKey (U+0000: the
    // word before the caret for the code templates).
    void EditorAutoComplete(QStringList& Strings, QChar AKey, bool& AllowPopup,
                            bool& FilterStrings);
    void EditorFindStringInPopup(const QStringList& Strings, const QString& S, int& Index,
                                 bool& Handled);
    void EditorCodeParamChar(QChar& Key, bool& IsStopChar);
    void EditorBeforeInsertPopup(QString& S);
    void EditorAfterInsertPopup();
    void EditorDisplayHint(QString& S, QChar AKey, bool& AllowPopup);
    // The user's "complete" command: the list at once, whatever the key.
    void InsReplTxtWithAC();
    // The hint shown follows the caret: the bold argument moves, another call shows its own
    // signature, outside every call the hint goes.
    void RefreshActiveParamHint();

    // ---- the builders (the list goes to Items) -------------------------------------------------
    bool TakeWordAtCaret(QStringList* Strings, bool& AllowPopup);
    void PrepareTemplateList(QStringList& Strings, bool& AllowPopup);
    void CompleteSourceText(bool& AllowPopup, bool& UseImages);
    void CompleteMarkup(QChar AKey, bool& AllowPopup, bool& UseImages, bool& FilterStrings);
    void CompleteSmarty(QChar AKey, bool& AllowPopup, bool& UseImages);
    void CompleteCss(QChar AKey, bool InMarkup, bool& AllowPopup, bool& UseImages);
    void CompleteJavaScript(QChar AKey, bool& AllowPopup, bool& UseImages);
    void CompletePhp(QChar AKey, bool& AllowPopup, bool& FilterStrings, bool& UseImages);

    void FillAttributeList(const QString& TagName, bool Quoted, const TMemDataFile& Defs);
    // DocumentStyle: the classes and ids of the document's own style count too.
    void FillAttributeValueList(bool DocumentStyle, const QString& TagName, bool& FilterStrings,
                                bool Quoted, const TMemDataFile& Defs, bool& AllowPopup,
                                const QString& AttrName);
    void FillAttrValueTypeList(const TMemDataFile& Defs, const QString& Quote,
                               const QString& ValueType);
    bool FillCssPropertyList();
    bool FillCssPropertyValues(const QString& PropName, bool InScript);
    bool FillDocumentCssItems();
    void FillJsItemList(TPArrJsItems& JsItems);
    // A chosen pick item's dialog (Mode 1 CSS values, 2 markup values); any other text stays.
    // False when the dialog was cancelled: the text is then to stay as it was.
    bool EditValuePick(QString& S, int Mode);

    // ---- parameter hints ---------------------------------------------------------------------
    // UseCache (a refresh of the shown hint): while the caret stays in the call the hint was
    // made for, its kept signature is shown again with the argument at the caret bold, without
    // analysing the page's scripts once more.
    void JsParamHint(QString& S, QChar AKey, bool& AllowPopup, bool UseCache = false);
    void SmartyModifierHint(QString& S, QChar AKey, bool& AllowPopup);
    void PhpParamHint(QString& S, QChar AKey, bool UseCache, bool& AllowPopup);

    TCompletionItems Items;
    // Where the last hint was asked for (set by RefreshActiveParamHint for the hint window).
    QPoint LastHintPoint;

private:
    // The PHP a request at the caret reads: the text read (whole for a small document), with the
    // insight's declarations of a long one.
    TPhpCaretSource PhpSource(const TEditorText& Text);
    void FillCssValueList(const TMemDataFile& Defs, bool& Mixed, const QString& PropName);
    void AddCssDefinition(const TMemDataFile& Defs, const QString& Definition, int& PickAt);
    void PlainWordList(const QString& S, const QString& Word);
    void PlaceCaretAfterInsert();
    // The insertion of a pick whose dialog was cancelled: nothing replaced, nothing follows.
    void KeepTextAfterCancelledPick(QString& S);
    // The hint's signature and grey lines as the hint window shows them, the argument Param
    // (from 0) or the named one bold.
    static QString HintRtf(const QString& Hint, int Param, const QString& Named);

    TChildForm& FForm;
    // The last script hint made afresh: the call's name and place, its signature.
    struct TJsHintKept {
        QString Name;
        int Start = -1;
        QString Signature;
    } FJsHint;
    // The caret's text position when the list was built: what is typed while it is open is
    // replaced too.
    int FRequestPos = 0;
    std::shared_ptr<TDocumentInsight> FInsight;
};

// Connects the window's editor to its completion (the editor's completion, hint and insertion
// events) and makes the ChildFormHooks' completion entries reach it.
void InstallDocumentCompletion(TChildForm& Form);

// The program-wide plain-word list of PHP (built-in functions and constants) as the first
// request built it: display lines and code lines. Empty before that.
const QStringList& PhpWordCacheDisplay();
const QStringList& PhpWordCacheCodes();
// Forgets the PHP caches (the plain-word list and the function table), for tests.
void ResetPhpCompletionCaches();
// The list text of a script item that is not a library item: the name (bold when Formatting
// holds "#BOLD#"), its parameters and Tag in grey.
QString FormatJsItemCaption(const QString& Name, const QString& Formatting, const QString& Tag);

// The PHP function table ("data/phpfunc.ini": name=signature, names lower-cased, sorted).
const QStringList& PhpFunctionTable();
