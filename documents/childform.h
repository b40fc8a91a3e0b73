#pragma once
// The window of one open document: its editor, the preview strip below it (toolbar, file box
// and the area the preview engines draw into), the tab bar at the bottom that switches between
// the code and the preview modes, and the timers that defer work after typing and activation.
// Each document tab holds one TChildForm. Several windows may show one editor document (a
// second view of the same text); the document then lives as long as its last window.
//
// The window lists itself in the document list (ChildFormManager) when it is made and leaves it
// when it is destroyed. The document service makes, fills and docks it; the code-insight,
// preview and syntax-check handlers that later join it are members of this class too.
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "language/cssdeclarations.h"
#include "language/markuptags.h"
#include "shell/constants.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMimeData;
class QPainter;
class QKeyEvent;
class QComboBox;
class QSplitter;
class QTabBar;
class QToolBar;
class TDockPanel;
class TDocumentPreview;
struct TRecoveryJournalState;

// What a window's documentation lookup is about; not the document type.
enum TDocuType { dcmNone, dcmRuby, dcmRubyHint, dcmPHP, dcmPHPHint };
// What the window does after a completion was inserted.
enum TACAction { acaReject, acaNoRestriction, acaDisplayAC, acaAddClosing, acaHint };

// What a window knows of the code at its caret: the language there (a code type: 0 none, 1 HTML
// and other markup, 2 XML, 3 CSS, 4 JavaScript, 5 WML, 6 PHP, 8 Ruby, 9 Smarty, 10 C#; 7 is kept
// for ASP script), the word it names (a tag name, a CSS keyword or function, a PHP name), the
// token names before and after the caret, the enclosing tag and the CSS block around the caret.
// Positions are 1-based over the text with every line break counted as two characters, as the
// editor's offsets count them. Params of both records point at the window's own list.
struct TCodeStatusData {
    bool Valid = false;
    int LanguageType = 0;
    QString CodeWord;
    QString TokenPrev;
    QString TokenNext;
    TTagData HtmlTagData;
    TStyleData CssData;
};

class TChildForm;

// What parts of the program built on the document windows do for a window's keys: completion
// lists and parameter hints, the idle hover, the syntax-error mark, the Code Explorer and the
// CSS toolbar. Each does nothing until that part sets it.
struct TChildFormHooks {
    // The completion list (or the parameter hint) for Key; Now: without the delay.
    std::function<void(TChildForm* Form, QChar Key, bool Now)> AutoComplete;
    std::function<void(TChildForm* Form)> RefreshActiveParamHint;
    std::function<void(TChildForm* Form)> SyncCodeExplorerWithCode;
    std::function<void(TChildForm* Form)> RefreshCSSToolbar;
    // The command table's breakpoint toggle on the active document's caret line.
    std::function<void()> ToggleBreakpoint;
    // The Inspector's open cell editor posts its value before the caret moves or another
    // document becomes the active one.
    std::function<void()> PostInspectorEdit;
    // The AI chat panel and the coding agents hear of a selection change.
    std::function<void(TChildForm* Form)> SelectionUpdated;
    // Another document became the active one (its selection is now the one the coding agents
    // follow).
    std::function<void(TChildForm* Form)> ActiveDocumentChanged;
    // A plug-in signal of a document ("document_open", "document_before_save",
    // "document_after_save", "document_close", "document_focus", "document_blur", "click",
    // "double_click", "modified", "cursor_move") and the gutter picture signal with its cell.
    std::function<void(TChildForm* Form, const QString& Signal)> DocumentSignal;
    std::function<void(TChildForm* Form, int Line, int Char, const QRect& R, QPainter& Canvas)>
        GutterImageSignal;
};
TChildFormHooks& ChildFormHooks();

// Items dragged from the tool panels onto a document: the MIME type's data is the panel's name,
// a line break and the item. The panels register their drop side by name: Drop false asks
// whether the item is taken, Drop true inserts it at the caret (which the drag moved).
inline constexpr char PanelDragMimeType[] = "application/x-corvel-panel-item";
using TPanelDropHandler = std::function<bool(TChildForm* Form, const QString& Item, bool Drop)>;
QHash<QString, TPanelDropHandler>& PanelDropHandlers();
// The drag data of a panel's item.
QMimeData* MakePanelDragData(const QString& Panel, const QString& Item);

// The markup definitions ("data/mldefs/<name>.ini" of the program folder) the tags of a
// document of DocType follow: "HTML 5" for SVG, else GetDocumentDoctype()'s, or "HTML 5" when
// there is no file of that name.
QString MarkupDefinitionsFile(int DocType);
// The "%endtag" value of a tag (lower-cased name) in those definitions; false when they give
// none. The file last asked for is kept (UI thread only).
bool MarkupEndTag(const QString& DefinitionsFile, const QString& TagName, int& Value);

// The preview modes of the bottom tab bar.
enum TChildFormTab {
    tabCodeEditor = 0,
    tabPreview = 1,
    tabHSplitPreview = 2,
    tabVSplitPreview = 3
};

// Raised while a dialog that owns the keyboard (Go to Anything) is shown: no window pulls the
// focus back into its editor meanwhile.
extern int EditorFocusLock;

// The legacy word navigation: set only by plug-in scripts, off at start, never stored.
extern bool LegacyWordNavigation;
// Line ends among the formatting marks: likewise set only by plug-in scripts, off at start.
extern bool ShowNewlinesAsHiddenCharacters;

// Whether a gutter click (press at Start, release at End, viewport pixels) toggles a
// breakpoint: it started on the gutter, moved less than 7 pixels either way, and both ends lie
// inside the click band, 0 to 17 pixels at 96 dots per inch, or 17 to 30 on a fold's first line
// (whose fold button takes the left band), scaled to Dpi as the gutter is drawn.
bool GutterClickTogglesBreakpoint(QPoint Start, QPoint End, bool StartedOnGutter,
                                  bool LineStartsFold, int Dpi);
// A word the live spelling passes without asking the dictionary: two characters or fewer, or
// with a digit or "_".
bool WordSpellCountsCorrect(const QString& Word);

// Longest-line limits: beyond them a window drops its dynamic highlighting, and word wrap.
inline constexpr int HugeLineDynamicHighlighting = 30000;
inline constexpr int HugeLineWordWrap = 1000000;
// Texts longer than this get their status updated a moment after the typing stops.
inline constexpr int DeferredStatusLength = 20480;
// Texts of this length or more keep their highlighter when their type is set again.
inline constexpr int KeepHighlighterLength = 0x100000;

// The length of the text in characters, line breaks counted.
qint64 DocumentTextLength(const TEasyStrings& Lines);
// The size of the file the text saves to in Encoding (none: the "DefaultEncoding" setting's):
// its byte-order mark, the characters in that encoding's bytes and the line breaks.
qint64 DocumentByteSize(const TEasyStrings& Lines, const TEncodingPtr& Encoding);

class TChildForm : public QWidget {
    Q_OBJECT
public:
    // Makes a hidden window with an empty document of its own; Share makes it a second view of
    // another window's document instead, and Source gives it a document loaded beforehand.
    explicit TChildForm(QWidget* AParent = nullptr, TChildForm* Share = nullptr,
                        std::shared_ptr<TEasyEditSource> Source = nullptr);
    ~TChildForm() override;

    TEasyEdit* Editor() const { return FEditor.get(); }
    TEasyEditSource* EditSource() const { return FEditSource.get(); }
    // Every window showing this window's editor document, this one included, in list order.
    QList<TChildForm*> DocumentViews() const;
    // True when another window shows this window's editor document.
    bool SharesDocument() const { return DocumentViews().size() > 1; }
    // Switches this window's editor to Other's document (one text, two views).
    void ShareDocumentOf(TChildForm& Other);
    QTabBar* TabSet() const { return FTabSet; }
    QSplitter* Splitter() const { return FSplitter; }
    QWidget* Spacer() const { return FSpacer; }
    QComboBox* cbxFileLocation() const { return FFileLocation; }
    // The preview pane below (or beside) the editor, its toolbar and the area the preview
    // engine draws into.
    QWidget* LowerPane() const { return FLowerPane; }
    QToolBar* TBXToolbar() const { return FToolbar; }
    QWidget* BrowserArea() const { return FBrowserArea; }
    // The window's live preview, null without one; SetPreview hands one to the window, which
    // makes the preview tabs usable.
    TDocumentPreview* Preview() const { return FPreview.get(); }
    void SetPreview(std::unique_ptr<TDocumentPreview> Value);
    QAction* ActShowRulers() const { return FActShowRulers; }
    QAction* ActSynchronize() const { return FActSynchronize; }
    QTimer& PauseTimer() { return FPauseTimer; }
    QTimer& RefreshTimer() { return FRefreshTimer; }
    QTimer& GiveMyCaretBackTimer() { return FGiveMyCaretBackTimer; }

    // The tab caption (the display name of the document).
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }
    // The dock panel the window sits in, or null.
    TDockPanel* DockPanel() const;

    // ---- life ---------------------------------------------------------------------------------
    void FormActivate();
    void FormDeactivate();
    void FormShow();
    // Asks whether the window may close (saving comes with the document service's close);
    // false keeps it open.
    bool FormCloseQuery();
    // Closes the window: through its dock panel unless the close came from the tab.
    void CloseForm();
    void FormResize();
    // Raises the window's scale to NewPPI dots per inch; a lower density than any before is
    // ignored (the window never shrinks back).
    void ScaleForPPI(int NewPPI);
    int PreviousPPI() const { return FPreviousPPI; }

    // ---- document type, highlighter and editor settings ----------------------------------------
    void InitDocType(bool ResetParser);
    void RefreshEditor(bool InitDType);
    // Registers the block words of the document type on the editor document.
    void CreateSpecialWords(bool& Created);
    // What the window remembers of its file (caret, top line, bookmarks, folds, preview
    // file: the per-file memory) applied after a load, then the file's breakpoint marks.
    void LoadSettings();

    // ---- saving and closing ---------------------------------------------------------------------
    // Writes the document to FileName; true when it was written. A document that was not
    // written (a failure, or a save the user stopped) keeps its modified mark.
    bool SaveFile(const QString& FileName, bool WillCloseAfterSave);
    // Asks for a name and an encoding, then saves; true when the document was written.
    bool SaveFileAs(bool NoChDir);
    // A moment after activation: the file changed by another program is offered for reload.
    void OnActivateTimer();
    // The age of the file on disk now; 0 when there is no file of that name (nothing, or a
    // folder or another thing that is not a file).
    static qint64 FileAgeOf(const QString& FileName);

    // ---- status, focus and commands -----------------------------------------------------------
    void RefreshStatus();
    bool NeedFocusToEditor() const;
    // Enables the commands that fit the document and the code at the caret.
    void ManageActns(bool FullCheck);
    // The language at the caret: 0 none, 1 HTML, 2 XML, 3 CSS, 4 JavaScript, 5 WML, 6 PHP,
    // 8 Ruby, 9 Smarty, 10 C#.
    void TabSetChange(int Index);
    // Shows tab 0 and puts the caret at (column, line) a moment later.
    void DelayedJump(int Column, int Line);

    // ---- code context at the caret (childform_codedata.cpp) -----------------------------------
    // The code type at the caret (see TCodeStatusData), with Data set to the word it names. The
    // answer is kept until ResetCodeDataCache: later calls return it without looking at the
    // text, wherever the caret went meanwhile. AdvancedTagStartSearchRequired makes the first
    // call look for the start of a tag past quoted values (slower, and right where a value
    // holds ">"). A document without highlighter gives 0 and keeps nothing.
    int GetCodeData(QString& Data, bool AdvancedTagStartSearchRequired);
    int GetCodeData();
    // Forgets the kept answer; the editor's text, caret, mouse and key events call it.
    void ResetCodeDataCache();
    // The token name of the character before (column, line), a caret's place; GetCurrent makes
    // that character decide even when it is blank or unstyled, instead of the nearest styled
    // one before it.
    QString GetTokenByPos(int Column, int Line, bool GetCurrent) const;
    // The token name of the character before the caret (Before), or of the one after it (on
    // the next line that has text when the caret ends its line). AcceptNone: that character
    // decides even when it is blank or unstyled.
    QString GetCurrentToken(bool AcceptNone, bool Before) const;
    // The document text with every line followed by CR LF, the form the offsets and the code
    // context count in; kept until the text changes. It costs the whole document: commands a
    // person runs take it, what runs after every key reads CaretText.
    const QString& CrLfText() const;
    // The text round the caret in CrLfText's form: whole lines from some way above the caret
    // line to some way below it (at most CaretTextReach characters on each side), and where
    // they start in CrLfText. A tag, a rule or a statement at the caret lies in it; kept until
    // the text or the caret line changes.
    struct TCaretText {
        QString Text;
        int Offset = 0;    // CrLfText position of Text's first character
        int FirstLine = 0; // the line Text starts with
        int LastLine = -1; // the line Text ends with
        bool WholeText = false;
        // A CrLfText position (an editor SelStart) in Text, and back.
        int ToText(int Pos) const { return Pos - Offset; }
        int FromText(int Pos) const { return Pos + Offset; }
    };
    static constexpr int CaretTextReach = 64 * 1024;
    const TCaretText& CaretText() const;

    // ---- tag operations and the selected word (childform_tags.cpp) ----------------------------
    // Upper or lower case for the tag names (and attribute names unless OnlyNames) of the
    // selected markup; only in markup documents.
    void UpperTags(bool Upper, bool OnlyNames);
    // Selects the tag the caret stands in (or right after).
    void SelectTag();
    // Removes the tag the caret stands in.
    void DelTag();
    // Selects the contents of the element whose opening or closing tag the caret is in.
    void SelectTextBetweenTags();
    // Selects that element with both tags.
    void FindClosingTag();
    // Marks every occurrence of the selected text (no case), unless it begins or ends with
    // white space; FlagSelectionHighlighted tells whether anything was marked.
    void DoHighlightSelectedWord();
    void DoUnHighlightSelectedWords();

    // ---- public fields ------------------------------------------------------------------------
    bool FlagNotYetActuallyVisible = true;
    bool FlagIsDirty = false;
    // The text revision the last recovery copy was taken at: a pass after caret moves alone
    // writes no copy again. ~0: none (or the last one failed).
    quint64 RecoveryRevision = ~quint64(0);
    // Recovery passes that go by before this document's next copy (see SaveRecoveryFiles).
    int RecoveryPassesToSkip = 0;
    // The journal of the document's recovery copy, shared by all its views (see recovery.cpp).
    std::shared_ptr<TRecoveryJournalState> RecoveryJournal;
    bool FlagModifiedAfterTransfer = false;
    int DocType = 0;
    // The file's age stamp when loaded or saved, or the one the person last answered about; 0:
    // there was no file when the program last looked (a file that comes there is a change).
    qint64 FAge = 0;
    // The file name, a remote name ("FTP::..."), or "*" and a mask for an untitled document.
    QString FName = QStringLiteral("*.htm");
    QString PName;
    bool NeedActivate = false;
    bool TemplatesLoaded = false;
    bool FlagClosed = false;
    bool FlagTabClosing = false;
    TEncodingPtr TextEncoding;
    bool FlagRefreshCollapseNeeded = false;
    bool ShouldCloseAfterFtpSave = false;
    bool HugeDisableDynamicHighlighting = false;
    bool HugeDisableWordWrap = false;
    // Files of this window that go when it does.
    QStringList TempFiles;
    bool TemporarilyDisableDynamicHighlighting = false;
    TPreviewBrowser FormPreviewBrowser = pbWebkit;
    TACAction ActionAfterAC = acaNoRestriction;
    int FCustomPreviewSizeWidth = 0;
    int FCustomPreviewSizeHeight = 0;
    bool BlockEditorAutoFocus = false;
    bool NeedRefresh = false;
    int FileBoxExtraWidth = 160;
    int LegacyFileBoxExtraWidth = 160;
    int LastEditedLineForSyntaxCheck = -1;
    int HintPos = 0;
    QString HintCache;
    QString ListItemAtCursorAC;
    bool FlagSelectionHighlighted = false;
    TDocuType DocumentationType = dcmNone;
    int ACType = 0;
    int ACType0 = -1;
    // The completion session (completion.h): the item type of the chosen item, the text the
    // item replaces (1-based, the document's own line breaks), the columns the caret stood
    // beyond its line's end, the user's explicit request, the word the templates were asked
    // for, the class of the documentation context, the caret placement due after an insertion,
    // a hover hint shown, and the unit lists of the last CSS value list.
    QString ACItemType;
    int ACWordStart = 0;
    int ACWordLength = 0;
    int ACLineOffset = 0;
    bool UserForcedAC = false;
    QString CurrentTemplateString;
    QString DocuClass;
    bool ACSetCaretFlag = false;
    bool WeakHint = false;
    QStringList CSSNumberUnits;
    TCodeStatusData CodeDataCache;
    QStringList CodeDataCacheStrings;
    int TempJumpX = 0;
    int TempJumpY = 0;

    // ---- editor events, background syntax check and hover (childform_events.cpp,
    // childform_syntax.cpp, childform_hover.cpp) --------------------------------------------
    bool FlagDblClick = false;
    bool FlagAlreadySentFocus = false;
    bool NeedRefreshForSync = false;
    QPoint FMouseStartPos;
    bool FMouseStartedOnGutter = false;
    // Where the last mouse button went up, in the viewport's pixels.
    QPoint FMouseEndPos;
    bool MustResetInvalidSyntaxLine = false;
    bool PostResetInvalidSyntaxLineInProgress = false;
    // The running check's tag, its checker (9 PHP, 4 JavaScript, 12 Ruby, -1 none) and the last
    // message shown as a hint.
    int SilentComadID = 0;
    int gIntSilentValidator = -1;
    QString SilentSyntaxCheckHint;
    // The hover: the tick of the last restart and the text point of the last hint.
    qint64 MouseIdleCounter = 0;
    QPoint LastHintPos{-1, -1};

    // Tests and the shell watch these.
    std::function<void(TChildForm*)> OnActivated;
    std::function<void(TChildForm*)> OnClosed;

protected:
    // The editor taking the focus makes this the active document. The folding follows the
    // text: rebuilt when the mouse next moves over the editor after an edit, and selection
    // folds made and dropped as keys and buttons are released.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

public:
    // ---- editor events (childform_keys.cpp for the keys) ---------------------------------------
    // The text changed: the code context is read again.
    void EditorSourceChanged(TEasyEditSourceStates State);
    // The caret or the selection moved: the code context is read again, and a closing
    // character typed next no longer types over an automatic pair.
    void EditorSelectionChanged();
    // Text is about to be pasted: with "ReindentOnPaste" its lines take the document's
    // indentation, and the Smart Tag offers the text as it was.
    void EditorBeforePaste(TEasyStrings& Lines);
    // The editor's keys before the editor handles them (childform_keys.cpp): the code context
    // and the Smart Tag go, then the typing aids, Smart Home, Tab as indent, blanks for a tab,
    // typing over an automatic closing character, auto-replace, the clipboard keys and the
    // plug-in signals. Setting Key to 0 (U+0000) takes the key over. While a macro is recorded
    // or played the editor handles every key itself.
    void EditorKeyDown(quint16& Key, int Shift);
    void EditorKeyPress(QChar& Key);
    void EditorKeyUp(quint16& Key, int Shift);
    // The key event types Ch: its text is Ch, typed without Ctrl or Alt (AltGr aside).
    static bool KeyProducesChar(QChar Ch, const QKeyEvent* Event);

    // ---- work of later parts, reached through the window (ChildFormHooks) -------------------
    // The completion list (or the parameter hint) for Key, after the delay or Now.
    void ExecAutoComplete(QChar Key);
    void ExecAutoCompleteNow(QChar Key);
    void RefreshActiveParamHint();
    void SyncCodeExplorerWithCode();

    // ---- editor events (childform_events.cpp) -------------------------------------------------
    // Shift: the model's shift bits; points in the viewport's pixels.
    void EditorScroll(bool Vertical, int Code);
    void EditorMouseDown(Qt::MouseButton Button, int Shift, QPoint P);
    void EditorMouseMove(Qt::MouseButtons Buttons, QPoint P);
    void EditorMouseUp(Qt::MouseButton Button, QPoint P);
    void EditorClick();
    void EditorDblClick();
    void EditorExit();
    // Only the first file opens.
    void EditorDropFiles(const QStringList& Files);
    // Items dragged from the tool panels carry PanelDragMimeType with the panel's name; Accept
    // tells whether the window takes them.
    void EditorDragOver(const QMimeData* Data, QPoint P, bool& Accept);
    void EditorDragDrop(const QMimeData* Data, QPoint P);
    // Index: the gutter picture clicked (a fold button refuses the breakpoint).
    void EditorGutterClick(int Line, int Index);
    void EditorGetFormattingMark(int Line, TEasyFormattingMark Mark, QChar& FmtChar);
    void EditorCustomDraw(QPainter& Canvas, const QRect& R, int Line, int Char,
                          TEasyDrawStates States, bool& Handled);
    void EditorWordSpell(const QString& Word, bool& Correct);
    void EditorPopupClosed();
    void EditorGetACWord(QString& Word);
    void EditSourceBeforeNavItemAdded(quint32& Index);
    // The selected-word marks for the selection as it stands.
    void UpdateSelectedWordHighlight();
    // The posted removal of the error mark (Escape, an edit of the error line).
    void PostResetInvalidSyntaxLine();
    // Posts that removal when it was asked for (MustResetInvalidSyntaxLine) and none is pending.
    void FlushInvalidSyntaxLineReset();

    // ---- background syntax check (childform_syntax.cpp) ---------------------------------------
    // A check SyntaxCheckDelay() from now when one applies to the document and the code at the
    // caret; each edit before it starts puts it off by as much again.
    void StartSyntaxCheckCounter();
    // The pause in the typing a check waits for: 600 ms, and 100 ms more per million characters
    // of text (at most 800 ms: longer texts are not checked while the user types). A check
    // copies and reads the whole text, so in a large document it waits for a real pause instead
    // of running after every key typed a second apart.
    int SyntaxCheckDelay() const;
    // The longest text the check runs on while the user types, in characters. A check copies
    // the whole text and the checker reads all of it: in a text longer than this one check
    // costs more processor time than the typing of a line, so the text is checked on demand
    // only, and the status bar says so.
    static constexpr qint64 LiveSyntaxCheckMaxLength = 2000000;
    // Shows the error state in the status bar and drops the pending or running check; with
    // Force the console command stops too when it is still this window's.
    void StopSyntaxCheck(bool Force);
    void OnSilentSyntaxCheckTimer1();
    // The console check ended.
    void OnSilentSyntaxCheckTimer2();
    // The JavaScript checker's reply (its JSON "errors" list).
    void ProcessJsHintResults(const QString& Message);
    // Line: 1-based, 0 for none.
    void LoadSyntaxCheckRes(bool SyntaxOk, const QString& ErrorMessage, int CallResult, int Line);
    // Type 0 normal, 1 error.
    void ReadSyntaxError(int& StatusType, QString& Text) const;
    void ChangeInvalidSyntaxLine(int Line);
    QString SyntaxCheckErrorHint() const { return SilentSyntaxCheckHint; }
    // A check is scheduled or running.
    bool SyntaxCheckPending() const { return FSyntaxCheckPending; }
    QTimer& SilentSyntaxCheckTimer() { return FSilentSyntaxCheckTimer; }

    // ---- hover hints (childform_hover.cpp) ----------------------------------------------------
    void StartCountingIdle();
    void StopCountingIdle();
    void OnIdle();
    QTimer* IdleTimer() const { return FIdleTimer.get(); }
    // The hover's clock (milliseconds); tests set it.
    static std::function<qint64()> IdleClock;
    // A completion list was just closed (the next Enter opens none).
    bool FlagAfterPopup = false;

private:
    // ---- typing aids (childform_typing.cpp); each true when it changed the text --------------
    // ">" after an opening tag: its closing tag (or " />" for an empty element in XHTML).
    bool AutoCloseTag(bool KeepCaret);
    // "{" in a style sheet: the closing brace, the rule laid out as CSS\RuleFormat says.
    bool CompleteCssBraces();
    // An opening bracket or quote with its partner (98 "{}", 97 "[]", 96 "()", 95 '', 94 "").
    bool InsertClosingPair(int PairCode);
    // The caret stands in markup (not in a string, a comment or a script document's JSX) where
    // the tag layout aids apply.
    bool CaretInMarkupForTagAids();
    // "</" typed: the line takes the indentation of the element it closes.
    bool AlignClosingTagIndent();
    // Enter between "{" and "}", or after "{": an indented line between.
    bool SplitBracesOnEnter();
    // Enter after an opening tag: an indented line, the closing tag on a line of its own.
    bool SplitTagOnEnter();
    // Inserts Text at the caret as one edit; the caret goes behind it (Move) or stays.
    void InsertAtCaret(const QString& Text, bool Move);
    // The keys' own aids (childform_keys.cpp).
    bool DoSmartHome(int Shift);
    bool TabAsIndent(bool Unindent);
    void BlanksForTab();
    bool AutoReplace(quint16 Key);
    // The editor's menu at the start of the line below the caret.
    void ShowEditorMenuBelowCaret();

    // The token of the character before Point (the language's lookup reads the one at it).
    QString TokenBefore(QPoint Point, bool Exact) const;
    void FormCreate(bool SharedView);
    void PauseTimerEvent();
    void ApplySharedDocumentRule();
    void SetTabVisibility();
    bool DynamicHighlightingOff() const;

    // The document is declared before the editor so that the editor, which refers to it, goes
    // first; a shared document lives on in its other windows.
    std::shared_ptr<TEasyEditSource> FEditSource;
    std::unique_ptr<TEasyEdit> FEditor;
    QSplitter* FSplitter = nullptr;
    QWidget* FLowerPane = nullptr;
    QWidget* FSpacer = nullptr;
    QComboBox* FFileLocation = nullptr;
    QWidget* FBrowserArea = nullptr;
    QToolBar* FToolbar = nullptr;
    QTabBar* FTabSet = nullptr;
    QAction* FActShowRulers = nullptr;
    QAction* FActSynchronize = nullptr;
    QTimer FRefreshTimer;
    QTimer FPauseTimer;
    QTimer FGiveMyCaretBackTimer;
    std::unique_ptr<QTimer> FTempTimer;
    std::unique_ptr<QTimer> FIdleTimer;
    static constexpr int SyntaxCheckDelayMs = 600;
    QTimer FSilentSyntaxCheckTimer;
    bool FSyntaxCheckPending = false;
    bool FWaitingForConsole = false;
    bool FSelectedWordPending = false;
    int FPauseTag = 0;
    bool FSaveWriteFailed = false;
    // SaveFileAs runs: a save that cannot use the chosen name goes back to its dialog.
    bool FSavingAs = false;
    // One save the person asked for runs (an untitled document's save becomes Save As, a
    // failed write asks for another name), and whether it told the plug-ins it begins.
    bool FSaveRunning = false;
    bool FBeforeSaveSignalled = false;
    static QPointer<TChildForm>& FocusSignalled();
    int FPreviousPPI = 0;
    // The desktop asked for the editor's menu from the keyboard: the context-menu key that
    // comes with it opens it no second time.
    bool FMenuKeyShowedMenu = false;
    // CrLfText's copy and the text revision it was taken at.
    mutable QString FCrLfText;
    mutable quint64 FCrLfRevision = 0;
    mutable const void* FCrLfLines = nullptr;
    // CaretText's window, the revision and caret line it was taken at.
    mutable TCaretText FCaretText;
    mutable quint64 FCaretTextRevision = 0;
    mutable int FCaretTextLine = -1;
    mutable const void* FCaretTextLines = nullptr;
    // Declared last: it goes first, while the editor and the panes it works on still exist.
    std::unique_ptr<TDocumentPreview> FPreview;
};
