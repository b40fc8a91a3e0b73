#pragma once
// The document behind one or more editor views: the line buffer, the highlighter reference, the
// undo, redo and macro lists, the caret and the options. Every change runs inside an update
// bracket (BeginSourceUpdate / EndSourceUpdate) that collects change flags and a changed range;
// closing the outermost bracket tells every registered view once (TEasyChangeNotice). The
// document holds one caret, the active view's; each view keeps its own caret and selection and
// moves them by the notices (see docs/architecture.md).
//
// Highlighting is lazy and incremental. The buffer keeps, per line, the highlighter's complete
// state at the line's end as one TEasyLineState (state, save state, save-state stack and the
// directive parameters of an open heredoc or JSX tag), so a document never shares highlighting
// state with the highlighter or with other documents. Lines go through the highlighter's const
// line function (HighlightLine), and the styles, block words and brackets come from the runs
// it returns, so the one highlighter of a language also serves other documents and worker
// threads. An edit re-highlights its own line at once; the rest is re-highlighted only when a
// view asks for it (ParseToLine), and a line whose start state did not change is skipped.
//
//     TEasyEditSource doc;
//     doc.AddNotifier([](TCustomEasyEditSource* d, TEasyNotice& n) { ... }, this);
//     doc.SetParser(&highlighter);
//     doc.Strings().SetText(text);      // a load: fresh history, unmodified
//     doc.JumpTo(3, 10);
//     doc.InsertString("x");             // one bracket, one undo record, one notice
//     doc.ParseToLine(lastVisibleLine + 100);
#include "editor/model/easybookmarks.h"
#include "editor/model/easybrackets.h"
#include "editor/model/easyclasses.h"
#include "editor/model/easystrings.h"
#include "editor/model/easytab.h"
#include "editor/model/easyundo.h"
#include "editor/model/easyutils.h"

#include <QIODevice>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <climits>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class TCustomEasyParser;
class TCustomEasyEditSource;
struct TEasyParserLineState;

// Change flags collected by an update bracket.
enum TEasyEditSourceState {
    csParagraphChanged,
    csPositionChanged,
    csParserChanged,
    csEdit,
    csCountChanged,
    csUndo,
    csBookMarkChanged,
    csLineStyleChanged,
    csReadOnlyChanged,
    csBlockChanged,
    csVisibleChanged,
    csIncrementalSearchChanged,
    csInsModeChanged,
    csModifiedChanged,
    csLineTrimmed,
};
using TEasyEditSourceStates = TEasySet<TEasyEditSourceState>;

enum TEasySourceOption {
    srAutoIndent,
    srBackUnindents,
    srUseTab,
    srCursorThroughTabs,
    srAlwaysOnTabs,
    srOptimalFill,
    srSmartTab,
    srAllowUndo,
    srGroupUndo,
    srBeyondEof,
    srBeyondEol,
    srMoveUpAtLineBegin,
    srLeaveTrailSpaces,
    srLiveSpell,
    srMoveDownAtLineEnd,
    srAllowHiddenLines,
    srHighlightUrls,
    srUndoOnlyChanges,
    srAutoCorrect,
    srUndoAfterSave,
    srLeaveTabs,
    srPrevIndent,
    srTabIndent,
};
using TEasySourceOptions = TEasySet<TEasySourceOption>;
// srAutoIndent, srBackUnindents, srAllowUndo, srGroupUndo, srBeyondEol, srHighlightUrls.
constexpr quint32 EasyDefaultSourceOptions = 0x10583;

// A view's selection kind; the word extent asked of GetWord.
enum TEasySelType { slNone, slStream, slBlock };
enum TEasyWordSelType { wsWord, wsWordAndSpace, wsToNextWord };

// Style codes the document writes beside the highlighter's own style indexes.
constexpr quint16 EasyUrlStyleNoParser = 8;      // URL style of a document without highlighter
constexpr quint16 EasyUrlStyleDefault = 32759;   // URL style when the scheme has no "turl"
constexpr quint16 EasyMisspelledOffset = 32767;  // added to a misspelled word's style
constexpr quint16 EasyMisspelledNoStyle = 65534; // misspelled word without style

// The column that stands for the end of a line.
constexpr int EasyLineEnd = INT_MAX;

// Spelling test of one word: Correct comes in true.
using TWordSpellEvent = std::function<void(QObject* Sender, const QString& S, bool& Correct)>;
// The view-level macro records a played macro hands back to the view.
enum class TEasyMacroViewOperation {
    CaretMove = 1,    // a caret move the view recorded
    SelectBlock = 2,  // payload: the view's selection record
    ProcessBlock = 3, // a block command
    Delete = 4,
    Key = 5,
    SetSelection = 6,
    TypedText = 7, // payload: the typed text and the caret
};
// Replays a view-level macro record: Code is the record's value; AData its payload (see the
// kinds), else null.
using TOnExecuteMacroEvent =
    std::function<void(TEasyMacroViewOperation ID, int Code, const TEasyUndoPayload* AData)>;
using TOnDocNavItemAddEvent = std::function<void(QObject* Sender, quint32& Idx)>;

// The edits the hooks CanEdit, BeforeLineEdit and AfterLineEdit are asked about.
enum class TEasyLineEditKind {
    Insert = 1, // text into a line (Text, Len)
    Delete = 2, // characters of a line (Count, Len)
    Join = 3,   // the line with the next one
    Break = 4,  // the line in two
};

// The lines a change touched, as the views need them to repaint: FirstLine to LastLine in the
// numbering after the change (LastLine EasyLineEnd: to the end of the text), and how many lines
// came and went on the way. With LineDelta() != 0 every line below moved.
struct TEasyChangedRange {
    int FirstLine = -1; // -1: no line changed
    int LastLine = -1;
    int LinesInserted = 0;
    int LinesDeleted = 0;

    bool IsEmpty() const { return FirstLine < 0; }
    int LineDelta() const { return LinesInserted - LinesDeleted; }
    bool operator==(const TEasyChangedRange&) const = default;
};

// The notices a document sends to its views, one struct per kind.
//
// The outermost update bracket closed with something to tell: its flags, its kind and what
// changed (characters: FirstChar to LastChar, -1 when none).
struct TEasyChangeNotice {
    TEasyEditSourceStates States;
    TEasyOperation Operation = oprNavigate;
    TEasyChangedRange Range;
    int FirstChar = -1;
    int LastChar = -1;
    // The lines whose text the bracket wrote, numbered as they stand now (to the end after a
    // load or a change of several lines at once), with the lines it inserted and deleted;
    // empty when no text was written (marks, line styles, folds). Range also holds the lines
    // that were only repainted.
    TEasyChangedRange Text;
};
// Lines changed outside any bracket (a block update closed, the buffer written directly).
struct TEasyLinesNotice {
    TEasyChangedRange Range;
};
// Folds were opened or closed: the rows the lines stand on changed.
struct TEasyCollapseNotice {};
// An edit at the document's caret At moved the text after it by DeltaX columns on At's line
// and DeltaY lines below: every view moves its own caret, selection and marks that way.
struct TEasyShiftNotice {
    QPoint At;
    int DeltaX = 0;
    int DeltaY = 0;
};
// The caret is to move by (DeltaX, DeltaY) from From to a column beyond its line's end. A view
// that keeps such a caret answers with the move it allows by writing the deltas.
struct TEasyCaretMoveNotice {
    QPoint From;
    int DeltaX = 0;
    int DeltaY = 0;
};
using TEasyNotice = std::variant<TEasyChangeNotice, TEasyLinesNotice, TEasyCollapseNotice,
                                 TEasyShiftNotice, TEasyCaretMoveNotice>;
// A view's handler: it tells the kinds apart with std::get_if or std::visit.
using TEasySourceNotifyEvent =
    std::function<void(TCustomEasyEditSource* Sender, TEasyNotice& Notice)>;

// What the document needs of its active view: undo selects re-inserted text through it, and a
// deletion asks whether the view has a selection. The editor control implements it.
class TEasyEditSourceView {
public:
    virtual ~TEasyEditSourceView() = default;
    virtual bool SelAvail() const = 0;
    virtual void SetSelType(TEasySelType Value) = 0;
    virtual void SetSelLength(int Value) = 0;
};

class TCustomEasyEditSource : public QObject {
    Q_OBJECT
public:
    explicit TCustomEasyEditSource(QObject* AOwner = nullptr);
    ~TCustomEasyEditSource() override;

    // ---- views and update brackets ----------------------------------------------------------
    // One registration per View; the handler gets (this document, null or a record).
    void AddNotifier(TEasySourceNotifyEvent Proc, const void* View);
    void RemoveNotifier(const void* View);
    int NotifierCount() const { return int(FNotifierList.size()); }

    virtual void BeginSourceUpdate(TEasyOperation Operation);
    virtual void EndSourceUpdate();
    int UpdateCount() const { return FUpdateCount; }
    TEasyOperation CurOperation() const { return FCurOperation; }
    virtual void BeginBlockUpdate();
    virtual void EndBlockUpdate();
    int BlockUpdateCount() const { return FBlockUpdateCount; }

    // The flags of the current (or last closed) bracket, for the views.
    TEasyEditSourceStates State() const { return FChangedState; }
    // For the flags raised by others (csParagraphChanged, csBlockChanged, the views' flags).
    void IncludeState(TEasyEditSourceState Value) { FChangedState.Include(Value); }
    void ExcludeState(TEasyEditSourceState Value) { FChangedState.Exclude(Value); }
    int FirstChangedLine() const { return FFirstChangedLine; }
    int LastChangedLine() const { return FLastChangedLine; }
    // The changed lines of the current (or last closed) bracket with the lines it inserted and
    // deleted, as its notice carries them.
    TEasyChangedRange ChangedRange() const;
    int FirstChangedChar() const { return FFirstChangedChar; }
    int LastChangedChar() const { return FLastChangedChar; }
    // Widens the changed ranges; with Edit the text changed (csEdit, csLineTrimmed removed).
    void MarkChanged(int FirstChar, int LastChar, int FirstLine, int LastLine, bool Edit);
    // Set when a bracket closes with a real change; its readers clear it.
    bool SourceHasChanged = false;
    // Forces csPositionChanged at the next close.
    void SetPosFlag(bool Value) { FPosFlag = Value; }

    // ---- text -------------------------------------------------------------------------------
    TEasyStrings& Strings() { return *FStrings; }
    const TEasyStrings& Strings() const { return *FStrings; }
    void SetStrings(const QStringList& Value);
    void LoadFromStream(QIODevice& Stream);
    // Writes the text; without srUndoAfterSave a successful write also starts a fresh history.
    // False when the stream could not be written (nothing else changes then).
    bool SaveToStream(QIODevice& Stream);
    // Reads the file through foundation's reader and decoder; the strings keep its encoding and
    // line breaks (see TEasyStrings::LoadFromBytes). Throws EEasyError when the file cannot be
    // read, is not a regular file or is larger than SizeLimit (0: MaxFileLoadSize(); ProbeFile
    // tells beforehand); the document is then untouched.
    void LoadFromFile(const QString& FileName, qint64 SizeLimit = 0);
    // Set when the file could not be kept in the page asked for and was read in one that keeps
    // its bytes; empty otherwise.
    const QString& LoadWarning() const { return FStrings->LoadWarning(); }
    // Atomic: a failed write throws EEasyError and leaves the old file, Modified and the
    // history as they were.
    void SaveToFile(const QString& FileName);
    // Writes the text and nothing else (no file name, no save point); false on failure.
    bool SafeSaveToFile(const QString& FileName);
    void SetJustSaved();
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }

    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    // The saved text is gone (its file was deleted): the document is modified, and no undo
    // makes it unmodified again until the next save.
    void LoseSavePoint();
    bool GetReadOnly() const { return FReadOnly; }
    bool ReadOnly() const { return GetReadOnly(); }
    void SetReadOnly(bool Value);
    bool SkipModifyFlag() const { return FSkipModifyFlag; }
    void SetSkipModifyFlag(bool Value) { FSkipModifyFlag = Value; }

    TEasySourceOptions Options() const { return FOptions; }
    void SetOptions(TEasySourceOptions Value);
    bool NeedTabs() const;
    QString TabStops() const { return FTabStopList.TabStops(); }
    void SetTabStops(const QString& Value);
    const TTabStopList& TabStopList() const { return FTabStopList; }
    const TEasyCharSet& Delimiters() const { return FDelimiters; }
    void SetDelimiters(const TEasyCharSet& Value) { FDelimiters = Value; }
    // The module's default delimiters: codes 0 and 2 to 32 (code 1 marks an embedded object).
    static const TEasyCharSet& DefaultDelimiters();

    // ---- caret ------------------------------------------------------------------------------
    QPoint CurrentPosition() const { return FCurrentPosition; }
    void SetCurrentPosition(QPoint Value) { JumpTo(Value.x(), Value.y()); }
    // The caret with its column turned into a character index of the caret line.
    QPoint CharacterPos() const;
    QPoint OldPosition() const { return FOldPosition; }

    // ---- editing primitives (they open their own brackets) -----------------------------------
    virtual void InsertStringWithData(const QString& S, const QString& Data,
                                      bool DisableSpellingCheck = false);
    virtual void InsertString(const QString& S, bool DisableSpellingCheck = false);
    virtual void AddString(int Index, const QString& S);
    virtual void DeleteString(int Len);
    virtual void JoinStrings();
    virtual void BreakString();
    virtual void Clear();

    void Navigate(int DeltaX, int DeltaY);
    void JumpTo(int Char, int Line);
    void JumpToLine(int Line) { JumpTo(FCurrentPosition.x(), Line); }
    void JumpToChar(int Char) { JumpTo(Char, FCurrentPosition.y()); }
    void MoveLeft();
    void MoveRight() { StepRight(false); }
    void StepRight(bool Force);
    void DeleteLeft();
    void InsertIndent(bool Flag, int Width);
    // Removes the caret line's trailing blanks; true when there were any. With Flag the trim
    // is an edit like any other; without it the document tidies the line on its own: undone
    // and redone with its step, but the document does not become modified by it. Blanks that
    // lie inside a string (a string, heredoc or nowdoc going on past the line's end) are text,
    // not layout: they stay, as they do on a line whose highlighting is not current yet.
    bool TrimLineEnd(bool Flag);

    // ---- words and columns --------------------------------------------------------------------
    // ABegin and AEnd: 1-based character positions in the displayed line; 0 when none.
    void GetWord(QPoint APoint, int& ABegin, int& AEnd, TEasyWordSelType AType) const;
    QString GetTextAt(QPoint Pt, bool CheckWord) const;
    QString GetTextAtCursor() const { return GetTextAt(FCurrentPosition, true); }
    QString TextAtCursor() const { return GetTextAtCursor(); }
    // s[Index] (1-based) is a delimiter.
    bool IsDelimiter(const QString& S, int Index) const;
    bool GetFoldMarkSpan(int Col, int Line, int& Offset, int& MarkLen, bool CheckEnd) const;
    int GetRealChar(int Line, int Char) const;
    int GetRelativeChar(int Line, int Char) const;
    int GetRelativeCharCache(int Line, int Char, int LenS, int& CacheRes, int& CacheLen,
                             int& CacheP) const;
    int LineEndCol(int Line) const;
    // Every line's text replaced by its tab-expanded form.
    void ExpandAllTabs();

    // ---- highlighting -----------------------------------------------------------------------
    TCustomEasyParser* Parser() const { return FParser; }
    void SetParser(TCustomEasyParser* Value);
    // The highlighter, the options or the token lists changed: everything is re-highlighted.
    virtual void ParserChanged();
    // Lines FromLine..ToLine changed: they are highlighted again when a view next asks. ToLine
    // at or beyond the last line (a load, lines moved by an edit the indexes could not follow)
    // also gives up the bracket index from FromLine on.
    void InvalidateLines(int FromLine, int ToLine);
    // Highlights lines FromIndex..ToIndex (and the lines above them not yet current). Without
    // KeepStyles a line gets its end state, block words and brackets but no styles: what a
    // pass far from any view needs, at a fraction of the memory; a view that shows such a
    // line has it styled again (its state is current, so nothing below changes).
    void ParseStrings(int FromIndex, int ToIndex, bool NeedParse, bool KeepStyles = true);
    // Highlights from the first line not yet visited up to Line, and indexes the brackets that
    // far.
    void ParseToLine(int Line);
    // Highlights what a view shows, lines FromLine..ToLine. With a highlighter whose lines all
    // start in its initial state (LinesIndependent) those lines alone, wherever they lie: a jump
    // to the end of a long text costs the rows painted there. Any other highlighter needs the
    // lines above first: ParseToLine(ToLine).
    void ParseLines(int FromLine, int ToLine);
    // ParseLines for a view whose rows may lie far below the highlighted part: when more than
    // ProvisionalGap lines lie between, the rows are styled at once from the last known state
    // (so a jump to the end of a long file costs the rows it shows) and stay not current; the
    // background pass reaches them later and the view paints them again.
    void ParseShownLines(int FromLine, int ToLine);
    static constexpr int ProvisionalGap = 20000;
    void ParseProvisional(int FromLine, int ToLine);
    // Makes the document current down to Line, highlighting (without styles) at most
    // MaxLines lines that are not current yet. True when it got there: the indexes then hold
    // every line down to Line.
    bool ParseToLineWithin(int Line, int MaxLines);
    // Every line is highlighted and current (the indexes hold the whole text).
    bool FullyParsed() const;
    // The bracket index made current down to Line. The brackets come from the text alone, so
    // this reads the lines not indexed yet without highlighting them.
    void IndexBracketsToLine(int Line);
    // First line the bracket index does not hold for certain (lines above it are current).
    int BracketStr() const { return FBracketStr; }
    void ParseLine(int Index, bool NeedParse) { ParseStrings(Index, Index, NeedParse); }
    // Re-highlights the line now; true when its end state changed.
    bool ReparseLine(int Index);
    void SpellCheckLine(int Line);
    // First line the highlighting pass has not visited (lines above it are current).
    int ParserStr() const { return FParserStr; }
    // Lines actually run through the highlighter since the counter was last reset.
    qint64 HighlightedLineCount() const { return FHighlightedLines; }
    void ResetHighlightedLineCount() { FHighlightedLines = 0; }
    // The complete highlighter state at a line's end (for line -1 the initial state).
    TEasyParserLineState LineEndState(int Index) const;

    virtual bool CanHighlight() const { return true; }
    bool LiveSpellActive() const;
    bool UrlHighlightActive() const;
    int GetUrlStyle() const;
    bool IsSpellToken(int Line, int CharPos) const;
    bool IsStringToken(int Line, int CharPos, bool Default) const;
    virtual bool CheckWordSpelling(const QString& Word);
    const QStringList& SpellTokens() const { return FSpellTokens; }
    void SetSpellTokens(const QStringList& Value);
    const QStringList& StringTokens() const { return FStringTokens; }
    void SetStringTokens(const QStringList& Value);
    virtual void SpellTokensChanged();
    virtual void StringTokensChanged();
    void LinesCollapseChanged();

    // ---- undo, redo, macros -------------------------------------------------------------------
    // The list that receives new records (the redo list while an undo runs) and the other one.
    TEasyUndoList& UndoList() { return FInUndo ? *FRedoList : *FUndoList; }
    TEasyUndoList& RedoList() { return FInUndo ? *FUndoList : *FRedoList; }
    TEasyUndoList& MacroList() { return *FMacroList; }
    bool InUndo() const { return FInUndo; }
    bool UndoAvailable() const;
    bool RedoAvailable() const;
    void Undo();
    void Redo();
    void LockUndo();
    void UnlockUndo();
    // Empties the undo and redo lists. A modified document stays modified for good: its saved
    // text can no longer be reached.
    void ClearUndoRedo();
    int LockUndoCount() const { return FLockUndoCount; }
    void AddUndoRecord(TEasyOperation AOperation, TEasyUndoDataKind Kind, int Value1, int Value2,
                       quint8 AMultiCharUndo);
    void AddUndoRecord(TEasyOperation AOperation, TEasyUndoPayload AData, quint8 AMultiCharUndo);
    void AddUndoRecordEx(TEasyOperation AOperation, int ALen, quint8 AMultiCharUndo);
    // The same for an edit made elsewhere than at the caret (At is where undo must do it).
    void AddUndoRecordEx(TEasyOperation AOperation, int ALen, quint8 AMultiCharUndo, QPoint At);
    void AddMacroRecord(TEasyOperation AOperation, TEasyUndoDataKind Kind, int Value1, int Value2,
                        quint8 AMultiCharUndo);
    void AddMacroRecord(TEasyOperation AOperation, TEasyUndoPayload AData, quint8 AMultiCharUndo);
    void AddMacroRecordEx2(TEasyOperation AOperation, int ALen, quint8 AMultiCharUndo);
    void StartRecordingMacro();
    void StopRecordingMacro();
    void PlayMacro();
    TEasyEditSourceMacroState MacroState() const { return FMacroState; }
    void SetMacroState(TEasyEditSourceMacroState Value) { FMacroState = Value; }
    TOnExecuteMacroEvent OnExecuteMacroOperation;
    // The bound on the undo and redo lists (records); 0 means none.
    int MaxUndoRecords() const { return FMaxUndoRecords; }
    void SetMaxUndoRecords(int Value);
    // The undo count at the last save; -1 never saved.
    int SaveModifiedIdx() const { return FSaveModifiedIdx; }

    // ---- marks and indexes kept by the document (bookmarks, line styles, brackets, block
    // words): the views and the edits reach them through these ---------------------------------
    // Moves the views' positions, bookmarks, line styles and the syntax check's error lines
    // after an edit at the caret.
    virtual bool ShiftMarks(int DeltaX, int DeltaY);
    virtual void TempHighlightLine(int Index, int StyleIndex);
    virtual void TempUnhighlightLine();
    bool NeedBrackets() const { return FNeedBrackets; }
    void SetNeedBrackets(bool Value);
    bool NeedSpecialWords() const { return FNeedSpecialWords; }
    void SetNeedSpecialWords(bool Value);
    const TEasyCharSet& SupportedBrackets() const { return FSupportedBrackets; }
    void SetSupportedBrackets(const TEasyCharSet& Value);
    bool SpecDeleted() const { return FSpecDeleted; }
    void SetSpecDeleted(bool Value) { FSpecDeleted = Value; }

    // Bookmarks: numbers >= 0, at most one mark per number, moving with the text. The setters
    // work inside their own bracket and mark the mark's line changed (csBookMarkChanged).
    int GetLineBookMark(int Index) const;
    void SetLineBookMark(int Index, int Value);
    void SetBookMark(int Number, QPoint APoint);
    void ClearBookmark(int Number);
    void ToggleBookMark(int Number, QPoint Point);
    void GoToBookmark(int Number);
    // (-1, -1) and false when there is no such bookmark.
    bool FindBookMark(int Number, QPoint& APoint) const;
    int MaxBookMarkNumber() const;
    void ClearAllBookmarks();
    // True while GoToBookmark moves the caret (a view may centre the line).
    bool JumpToBookMark() const { return FJumpToBookMark; }
    const TEasyBookMarkList& BookMarks() const { return FBookMarks; }
    // Line styles: one style number per line (-1 none), painted by the views
    // (csLineStyleChanged). TempHighlightLine shows a line in a style until the next bracket.
    int GetLineStyle(int Index) const;
    void SetLineStyle(int Index, int Value);
    void ToggleLineStyle(int Index, int Value);
    const TEasyBookMarkList& LineStyles() const { return FLineStyles; }
    // The temporarily highlighted line, -1 when none.
    int TempHighlightStr() const { return FTempHighlightStr; }
    // Navigate-back marks of the buffer.
    void PlaceNavigateBackMark(int Line, int Char, QPoint OldPos, bool Forced);
    void NavigateBack(bool MoveUp, int& Line, int& Char);
    void ResetNavigateBackMarks();

    // Block keywords, defined per token style (TokenType names the style). WordType: 1 opens,
    // 2 closes, 3 opens and closes, 4 opens and is not highlighted while unmatched. The new
    // definition's position, or -1 when the style is unknown, the kind is not one of these or
    // the document already holds 256 definitions.
    int AddSpecialSearchWord(const QString& SpecWord, const QString& TokenType, quint16 WordType,
                             quint16 WordTypeMatch, quint16 Dimension, bool IsHTMLToken,
                             bool IsHighlighted, bool IsUsedInCollapse);
    void ClearSpecialSearchWords();
    // The hash slot of a key (style in decimal followed by the word), -1 when absent.
    int GetSpcSrchWrdsHashIdx(const QString& aStr) const;
    // Stores a key; its slot, or -1 when the table is full.
    int DoSpcSrchWrdsHash(const QString& aStr);
    // The partner of the bracket ch at APoint (a displayed column and line), scanning the text
    // and skipping brackets in comments.
    bool FindCloseBracket(QChar ch, QPoint& APoint) const;
    bool FindOpenBracket(QChar ch, QPoint& APoint) const;
    // The indexes; null until switched on (or, for the keyword lists, until the first
    // definition).
    TEasyBracketsList* CurlyBrackets() const { return FCurlyBrackets.get(); }
    TEasyBracketsList* RoundBrackets() const { return FRoundBrackets.get(); }
    TEasyBracketsList* SquareBrackets() const { return FSquareBrackets.get(); }
    TEasyBracketsList* AngleBrackets() const { return FAngleBrackets.get(); }
    TEasySpecialWordsList* SpecialWords() const { return FSpecialWords.get(); }
    TEasySpecialWordsList* SpecialCollapseWords() const { return FSpecialCollapseWords.get(); }
    TEasySpecialWordSearchList* SpecialSearchWords() const { return FSpecialSearchWords.get(); }
    const std::vector<int>& SupportedSpecialWordIDs() const { return FSupportedSpecialWordIDs; }

    // ---- hooks --------------------------------------------------------------------------------
    virtual void BeforeLineEdit(int Col, int Line, const QString& Data, int Len,
                                TEasyLineEditKind Kind);
    virtual void AfterLineEdit(int Col, int Line, TEasyLineEditKind Kind);
    virtual void ViewHook(int Value);
    // Text for an insertion, Count for a deletion.
    virtual bool CanEdit(TEasyLineEditKind Kind, const QString& Text, int Count);

    // ---- view-facing state --------------------------------------------------------------------
    bool Focused() const { return FFocused; }
    virtual void SetFocused(bool Value) { FFocused = Value; }
    TEasyEditSourceView* ActiveEdit() const { return FActiveEdit; }
    void SetActiveEdit(TEasyEditSourceView* Value) { FActiveEdit = Value; }
    bool UsePages() const { return FUsePages; }
    void SetUsePages(bool Value);
    bool UseCollapsingMarks() const { return FUseCollapsingMarks; }
    void SetUseCollapsingMarks(bool Value) { FUseCollapsingMarks = Value; }
    bool TemplateInsFlag() const { return FTemplateInsFlag; }
    void SetTemplateInsFlag(bool Value) { FTemplateInsFlag = Value; }
    bool DoNotExpandLinesAutomatically() const { return FDoNotExpandLinesAutomatically; }
    void SetDoNotExpandLinesAutomatically(bool Value) { FDoNotExpandLinesAutomatically = Value; }
    bool JumpFlag() const { return FJumpFlag; }
    // The line a syntax check marked as holding an error, and the previous one; -1 none. Both
    // move with inserted and deleted lines as the line styles do; deleting the line clears it.
    int InvalidSyntaxLine() const { return FInvalidSyntaxLine; }
    void SetInvalidSyntaxLine(int Value) { FInvalidSyntaxLine = Value; }
    int OldInvalidSyntaxLine() const { return FOldInvalidSyntaxLine; }
    void SetOldInvalidSyntaxLine(int Value) { FOldInvalidSyntaxLine = Value; }
    bool UseGlobalSettings() const { return FUseGlobalSettings; }
    void SetUseGlobalSettings(bool Value);
    // Where the global editor settings hook in: called when UseGlobalSettings becomes true.
    static std::function<void(TCustomEasyEditSource*)> GlobalSettingsHook;

    TWordSpellEvent OnWordSpell;
    TOnDocNavItemAddEvent OnBeforeNavItemAdded;

protected:
    virtual void ExecuteUndoRecord(const TEasyUndoList& List, const TEasyUndoRecord& Record);
    void SendNotification(TEasyNotice& Notice);

private:
    // Encodes the text and writes it atomically; false with Error set on any failure.
    bool WriteToFile(const QString& FileName, QString& Error) const;

    struct TNotifier {
        const void* View;
        TEasySourceNotifyEvent Proc;
    };

    // Bracket helpers.
    void StringsChanged(TEasyStrings* Sender);
    // Adds the lines the buffer inserted and deleted since its range was reset to the open
    // block update's counts, else to the bracket's.
    void CountBufferLines(const TEasyStrings* Sender);
    void SendLinesNotice(int First, int Last, int Inserted, int Deleted);
    void ExpandTabsForPaste(TEasyStrings* Sender, QString& S, bool ChangeTabs);
    // Clears the undo, redo and macro lists. With KeepSavePoint false the current text becomes
    // the reference (a load); else a modified document stays modified for good.
    void ClearHistory(bool KeepSavePoint);
    void UpdateModifiedFromHistory();
    void RedoClearedByEdit();
    void AfterRecordAdded(TEasyUndoList& List);
    void KeepRedoInPlace(int DeltaX, int DeltaY);
    void KeepListInPlace(TEasyUndoList& List, int DeltaX, int DeltaY);
    // The text an undo step put back (to be selected when the step ends) follows the later
    // edits of the same step; edits that take it away again leave nothing to select.
    void FollowRestoredText(QPoint At, int DeltaX, int DeltaY);
    bool AdjoinsRestoredText(QPoint At) const;
    void UpdateDelimiters();
    void UpdateTokenStyles();

    // Highlighting helpers.
    void HighlightUrls(const QString& S, QString& Data) const;
    void MarkMisspelledWords(int Line, const QString& S, QString& Data);

    // Editing helpers.
    bool LineReadOnly(int Line) const;
    int PosToRealPos(const QString& S, int Col, int& Dif) const;
    int ColumnWidth(const QString& S, int FromChar, int Count) const;
    int PreviousIndent(int Line, int Col) const;
    void EnsureLine(int Line);
    void NoteLineEdited(int Line);
    bool BlanksInString(int Line, int From) const;

    // Seams of the mark and index layer (easyeditsourcemarks.cpp).
    void ClearAllMarks();
    bool SpecialWordsDefined() const;
    void BeginLineSpecialWords(int Line);
    void OfferSpecialWord(int Line, int Start, int Len, int Style);
    void EndLineSpecialWords(int Line);
    void RebuildLineBrackets(int Line);
    void IndexBracketLines(int FromLine, int ToLine);
    void BookMarkLineChanged(int Line);
    void ShiftIndexLines(int Line, int DeltaLines);
    void ShiftSyntaxLines(QPoint At, int DeltaX, int DeltaY);
    void CreateSpecialWordLists();
    TEasyBracketScanSource BracketScanSource() const;

    TEasyEditSourceStates FChangedState;
    int FUpdateCount = 0;
    std::vector<TNotifier> FNotifierList;
    std::unique_ptr<TEasyStrings> FStrings;
    QPoint FOldPosition;
    QPoint FCurrentPosition;
    TEasyCharSet FDelimiters;
    bool FUseGlobalSettings = false;
    TEasyEditSourceMacroState FMacroState = csNoAction;
    int FInvalidSyntaxLine = -1;
    int FOldInvalidSyntaxLine = -1;
    int FFirstChangedLine = -1;
    int FLastChangedLine = -1;
    int FFirstChangedChar = -1;
    int FLastChangedChar = -1;
    int FLinesCount = 0;
    QString FFileName;
    bool FInUndo = false;
    bool FJumpFlag = false;
    std::unique_ptr<TEasyUndoList> FUndoList;
    std::unique_ptr<TEasyUndoList> FRedoList;
    std::unique_ptr<TEasyUndoList> FMacroList;
    TEasyOperation FCurOperation = oprNavigate;
    int FLockUndoCount = 0;
    bool FSingleOperation = false;
    TEasySourceOptions FOptions = TEasySourceOptions::FromBits(EasyDefaultSourceOptions);
    bool FModified = false;
    bool FSkipModifyFlag = false;
    int FStringUpateCount = 0;
    int FBlockUpdateCount = 0;
    int FParserStr = 0;
    TTabStopList FTabStopList;
    bool FReadOnly = false;
    bool FJumpToBookMark = false;
    bool FUsePages = false;
    int FUrlStyle = -1;
    QStringList FSpellTokens;
    std::vector<int> FSpellTokenStyles; // style index of each SpellTokens entry, -1 none
    QStringList FStringTokens;
    std::vector<bool> FStringTokensArray;
    bool FFocused = false;
    TEasyEditSourceView* FActiveEdit = nullptr;
    bool FDisableSpellChange = false;
    TEasyCharSet FSpellDelims;
    bool FNeedBrackets = false;
    int FBracketStr = 0;
    TEasyCharSet FSupportedBrackets;
    bool FNeedSpecialWords = false;
    bool FSpecDeleted = false;
    // Marks and indexes (easyeditsourcemarks.cpp).
    TEasyBookMarkList FBookMarks;
    TEasyBookMarkList FLineStyles;
    std::unique_ptr<TEasyBracketsList> FCurlyBrackets;
    std::unique_ptr<TEasyBracketsList> FRoundBrackets;
    std::unique_ptr<TEasyBracketsList> FSquareBrackets;
    std::unique_ptr<TEasyBracketsList> FAngleBrackets;
    std::unique_ptr<TEasySpecialWordsList> FSpecialWords;
    std::unique_ptr<TEasySpecialWordsList> FSpecialCollapseWords;
    std::unique_ptr<TEasySpecialWordSearchList> FSpecialSearchWords;
    std::vector<int> FSupportedSpecialWordIDs;
    TEasySpecialWordHash FSpcSrchWrdsHash;
    // The block words of the line being highlighted, put into the lists at its end.
    std::vector<TEasySpecialWordItem> FLineWords;
    std::vector<TEasySpecialWordItem> FLineCollapseWords;
    int FLineWordsHeld = 0;
    int FLineCacheRes = -1; // GetRelativeCharCache of the line being highlighted
    int FLineCacheLen = -1;
    int FLineCacheP = -1;
    bool FUseCollapsingMarks = false;
    int FTempHighlightStr = -1;
    int FTempHighlightIdx = -1;
    int FTempUnHighlightIdx = -1;
    int FSaveModifiedIdx = -1;
    // The saved text can no longer be reached by undo: the records that led away from it were
    // dropped to keep the history within its bound.
    bool FSavePointLost = false;
    int FMaxUndoRecords = 1000000;
    bool FDelUndoFixFlag = false;
    bool FDelUndoFixIsMultiline = false;
    int FDelUndoFixLen = 0;
    int FDelUndoFixNlLen = 0;
    QPoint FDelUndoFixPos;
    // The step gave text back at places apart from each other: nothing is selected after it.
    bool FDelUndoFixApart = false;
    bool FPosFlag = false;
    bool FTemplateInsFlag = false;
    bool FDoNotExpandLinesAutomatically = false;
    bool FInTempUnhighlight = false;
    TCustomEasyParser* FParser = nullptr;
    qint64 FHighlightedLines = 0;
    bool FLastParseEndChanged = false;
    int FUndoCountAtOpen = 0; // undo records when the outermost bracket opened
    int FExecutingUndo = 0;   // depth of Undo (also while redoing or playing a macro)
    // The undo depth at which an empty document got its first line, which has no record of its
    // own (-1: none): undoing back to that depth leaves the document empty again.
    int FFirstLineUndoDepth = -1;
    int FSilentEdit = 0; // records written now are silent (see TEasyUndoRecord::Silent)
    int FTrimming = 0;   // a line's trailing blanks are being trimmed (records say Trim)
    // The caret line once an edit changed it since the caret came onto it, -1 when none:
    // leaving it tidies it; a line the caret merely passes keeps its bytes.
    int FEditedLine = -1;
    int FBlockFirstLine = -1; // lines changed inside the open block update
    int FBlockLastLine = -1;
    int FBlockInserted = 0; // lines inserted and deleted inside the open block update
    int FBlockDeleted = 0;
    int FLinesInserted = 0; // lines inserted and deleted inside the bracket
    int FLinesDeleted = 0;
    // The lines whose text an edit inside the bracket wrote (in today's numbering): the
    // indexes of the other lines moved with the buffer's inserts and deletes, so only these
    // are indexed again.
    int FTouchedFirst = -1;
    int FTouchedLast = -1;
    bool FWideChange = false;   // lines moved in a way that was not followed line by line
    int FWrittenFirst = -1;     // the first line any write inside the bracket reached
    bool FWrittenToEnd = false; // the text was loaded or written from outside the operations

    // Notes a change of the buffer's text (one operation: a line written, inserted or deleted;
    // or a wider one) and invalidates what it touched.
    void NoteTextChange(const TEasyStrings* Sender);
    // At the end of the outermost bracket: the written lines' brackets are indexed again, or,
    // when the moves were not followed, the index is given up from the first changed line.
    void FinishTextChanges();
};

// Keeps an update bracket open for a scope: closed also when an exception leaves it.
class TEasySourceUpdate {
public:
    TEasySourceUpdate(TCustomEasyEditSource& Source, TEasyOperation Operation) : FSource(Source) {
        FSource.BeginSourceUpdate(Operation);
    }
    ~TEasySourceUpdate() {
        try {
            FSource.EndSourceUpdate();
        } catch (...) {
        }
    }
    TEasySourceUpdate(const TEasySourceUpdate&) = delete;
    TEasySourceUpdate& operator=(const TEasySourceUpdate&) = delete;

private:
    TCustomEasyEditSource& FSource;
};

// The document as the program places it: the same class with its settings as properties.
class TEasyEditSource : public TCustomEasyEditSource {
    Q_OBJECT
    Q_PROPERTY(int Options READ OptionBits WRITE SetOptionBits)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString TabStops READ TabStops WRITE SetTabStops)
    Q_PROPERTY(bool UseGlobalSettings READ UseGlobalSettings WRITE SetUseGlobalSettings)
public:
    explicit TEasyEditSource(QObject* AOwner = nullptr) : TCustomEasyEditSource(AOwner) {}
    int OptionBits() const { return int(Options().Bits()); }
    void SetOptionBits(int Value) { SetOptions(TEasySourceOptions::FromBits(quint32(Value))); }
};
