#pragma once
// The code-editor control: a scroll area whose viewport shows one document
// (TCustomEasyEditSource) through the control's painter. The text, the highlighting, undo and
// bookmarks live in the document; the control keeps what belongs to one view of it: scroll
// position, caret, selection, gutter, margin and colours. Several controls may show one
// document (a split view): each registers with the document's notifier list and repaints from
// the notices it sends. A control given no document works on one of its own.
#include "editor/model/easyeditsource.h"
#include "editor/model/easywrap.h"
#include "editor/view/easyeditsettings.h"
#include "editor/view/easyedittypes.h"
#include "editor/view/easylineoffsets.h"
#include "editor/view/easypainter.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// One page of a page layout, in pixels of the laid-out pages (the origin is the top-left of
// the first page; the window shows them from (WindowChar, WindowLine)).
struct TEasyPageArea {
    QRect Rect;         // the page's outer rectangle
    int TextLeft = 0;   // left edge of the page's text area
    int LeftIndent = 0; // blank space left of the text within the text area
    int TopIndent = 0;  // blank space between the page's top and its first text row
    int StartLine = 0;  // the text shown first on the page
    int StartChar = 0;
    int EndLine = 0; // the last line on the page
};

// One marked occurrence of a found word: 1-based column, line and length.
struct TEasyMarkedWord {
    int Char = 0;
    int Line = 0;
    int Length = 0;
};

// The record a selection step leaves in a recorded macro (16 bytes, as stored in macro files):
// the selection kinds before and after, the anchor, the navigation code and the line-end flag.
struct TEasySelectBlockRecord {
    quint8 OldSelType = 0;
    quint8 NewSelType = 0;
    qint32 AnchorChar = 0;
    qint32 AnchorLine = 0;
    quint8 Code = 0;
    bool LineEnd = false;
    QByteArray ToBytes() const;
    // False when Bytes is too short to hold a record.
    static bool FromBytes(const QByteArray& Bytes, TEasySelectBlockRecord& R);
};

class TCustomEasyEdit : public QAbstractScrollArea,
                        public TEasyEditSourceView,
                        public TEasyEditSettingsOwner {
    Q_OBJECT
public:
    explicit TCustomEasyEdit(QWidget* AParent = nullptr);
    ~TCustomEasyEdit() override;

    // ---- the document ------------------------------------------------------------------------
    // The attached document, else the control's own.
    TCustomEasyEditSource* EditSource() const;
    // Attaching a document the control already shows changes nothing; null goes back to the
    // control's own document, which still holds its earlier text.
    void SetEditSource(TCustomEasyEditSource* Value);
    TCustomEasyEditSource* InternalEditSource() const { return FInternalEditSource.get(); }
    TEasyStrings& Lines() const { return EditSource()->Strings(); }
    TCustomEasyParser* Parser() const { return EditSource()->Parser(); }
    void SetParser(TCustomEasyParser* Value) { EditSource()->SetParser(Value); }
    bool ReadOnly() const { return EditSource()->ReadOnly(); }
    void SetReadOnly(bool Value) { EditSource()->SetReadOnly(Value); }

    // ---- caret and selection (this view's own) --------------------------------------------------
    // The caret of this view; the document's caret while this view is the active one.
    QPoint CurrentPosition() const;
    void SetCurrentPosition(QPoint Value);
    QRect SelRect() const { return FSelRect; }
    TEasySelType SelType() const { return FSelType; }
    // The one way a selection is set. A stream runs from (Left, Top) to (Right, Bottom), end
    // exclusive; a column block covers lines Top..Bottom and columns Left..Right as shown, Right
    // included unless eoReduceBlockSel. The kind goes through AdjustSelType; an empty rectangle
    // leaves no selection. The caret does not move.
    void SetSelection(QRect Rect, TEasySelType Type);
    // The columns [From, To) the selection covers past the text of a display row ending at
    // column RowEnd (LastRow: the line's last row); To is INT_MAX when it runs on to the window's
    // edge. False when it covers none there.
    bool SelectionBeyondRow(int Line, int RowEnd, bool LastRow, int& From, int& To) const;
    virtual bool InsideBlock(int Char, int Line) const;
    QRect SearchRect() const { return FSearchRect; }
    void SetSearchRect(QRect Value);
    bool InsideSearchRect(int Char, int Line) const;
    // TEasyEditSourceView
    bool SelAvail() const override;
    void SetSelType(TEasySelType Value) override;
    void SetSelLength(int Value) override;

    // ---- options and settings ----------------------------------------------------------------
    TEasyEditorOptions Options() const { return FOptions; }
    void SetOptions(TEasyEditorOptions Value);
    TEasyEditorOptions2 Options2() const { return FOptions2; }
    void SetOptions2(TEasyEditorOptions2 Value);
    TEasyCollapseOptions CollapseOptions() const { return FCollapseOptions; }
    void SetCollapseOptions(TEasyCollapseOptions Value);
    TEasyEditorGutter& Gutter() { return *FGutter; }
    TEasyEditorMargin& Margin() { return *FMargin; }
    TEasyLineNumbers& LineNumbers() { return *FLineNumbers; }
    TEasyEditorMinimap& MiniMap() { return *FMiniMap; }
    TEasyLineStyles& LineStyles() { return *FLineStyles; }
    TEasyEditorColors& Colors() { return *FColors; }
    TEasyLineDivider& LineDivider() { return *FLineDivider; }
    TEasyEditorRuler& Ruler() { return *FRuler; }
    TEasyPopupWindow& PopupWindow() { return *FPopupWindow; }
    TEasyPainter& Painter() { return *FPainter; }
    TIndentPainter& IndentPainter() { return *FIndentPainter; }
    // Bookmarks are also marked on the text: a small triangle under the marked column.
    bool DrawLineBookmarks() const { return FDrawLineBookmarks; }
    void SetDrawLineBookmarks(bool Value);
    // The character shown for a formatting mark; OnGetFormattingMark may change it, and a mark
    // of character 0 is not drawn.
    virtual QChar GetFormattingMark(int Line, TEasyFormattingMark Mark);
    std::function<void(TCustomEasyEdit* Sender, int Line, TEasyFormattingMark Mark, QChar& FmtChar)>
        OnGetFormattingMark;
    // The text a line is painted with (S) and, with formatting marks or a fold mark to show,
    // the characters drawn at its blanks (FmtS, as long as S; empty otherwise): blanks and
    // tabs as their marks, a folded line's fold mark and the end-of-line mark after the text,
    // S getting a blank for each.
    void GetPaintText(int Line, QString& S, QString& FmtS);
    // The highlighted bracket pair (-1, -1 when none).
    QPoint OpenBracket() const { return FOpenBracket; }
    QPoint CloseBracket() const { return FCloseBracket; }
    // The column is one of the highlighted brackets.
    bool IsBracketMatch(int Char, int Line) const;
    // The marked block words and find-word occurrences that reach into columns [From, To) of
    // a line, as sorted [From, To) stretches of 1-based columns. PairA and PairB are the
    // stretches of the matched block-word pair at the caret (-1 when not on this line).
    virtual void GetBlockWordRanges(int Line, int From, int To,
                                    std::vector<TEasyColumnRange>& Ranges, int& PairA,
                                    int& PairB) const;
    virtual void GetFindWordRanges(int Line, int From, int To,
                                   std::vector<TEasyColumnRange>& Ranges) const;
    // The background colour of the text (Color of the control).
    TEasyColor Color() const { return FColor; }
    void SetColor(TEasyColor Value);
    // ReadOnlyColor for a read-only document with eoUseReadOnlyColor, DisabledColor for a
    // disabled control with eoUseDisabledColor, else Color.
    TEasyColor CurrentBackColor() const;
    // A picture tiled under the text: cells and fills without a colour of their own leave it
    // showing. A null image paints none.
    void SetBackgroundPicture(const QImage& Picture);
    bool HasBackgroundPicture() const { return !FBackgroundPicture.isNull(); }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    // Selected text keeps its own colours inverted; false here.
    virtual bool InvertSelectionColors() const { return false; }
    // Word wrap: long lines continue on further display rows. Switching keeps the line at the
    // top of the window and moves the window to the left edge.
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // The view's map of display rows (filled only with word wrap on).
    TEasyWrapList& WrapList() const { return *FWrapList; }
    TEasyPageType PageType() const { return FPageType; }
    // The pages of a page layout, laid out by whoever splits the document into pages, in
    // order. In page layout WindowLine and WindowChar are pixel offsets into the pages.
    void SetPageLayout(TEasyPageType AType, std::vector<TEasyPageArea> APages);
    const std::vector<TEasyPageArea>& Pages() const { return FPages; }
    // The layout records of the last paint: one for each page it reached.
    const std::vector<TSimplePainterRecord>& PageRecords() const { return FPageRecords; }
    // The page that holds a text point (the last page for a point below all of them).
    const TEasyPageArea* PageAt(QPoint Pt) const;
    // The page under a pixel of the laid-out pages: above the first page the first, between
    // two pages the lower one, below the last page the last.
    const TEasyPageArea* PageAtPixel(QPoint Pt) const;
    int BlockIndent() const { return FBlockIndent; }
    static bool Overwrite();
    static void SetOverwrite(bool Value);
    // Raised by DoGetDrawStyle for every painted column: may change the style code.
    std::function<void(TCustomEasyEdit* Sender, int Line, int Char, quint16& Style)> OnGetDrawStyle;
    // Called before (csdBeforePaint) and after (csdAfterPaint) every piece of text (csdText) and
    // the rest of every row (csdAfterText); Handled before the drawing skips it. The painter's
    // state is restored after each call.
    std::function<void(TCustomEasyEdit* Sender, QPainter& P, const QRect& R, int Line, int Char,
                       QStringView S, TEasyDrawStates States, bool& Handled)>
        OnCustomDraw;
    // Asked for every column after a run's first (0-based Char): true starts a new run there.
    std::function<void(TCustomEasyEdit* Sender, int Line, int Char, bool& Split)> OnSplitDraw;
    std::function<void(TCustomEasyEdit* Sender, TEasyEditSourceStates State)> OnSourceChanged;
    std::function<void(TCustomEasyEdit* Sender)> OnSelectionChanged;
    virtual void DoGetDrawStyle(int Line, int Char, quint16& Style);
    virtual void DoSourceChanged(TEasyEditSourceStates State);
    virtual void DoSelectionChanged();

    // ---- scroll position -----------------------------------------------------------------------
    int WindowLine() const { return FWindowLine; }
    void SetWindowLine(int Value);
    int WindowChar() const { return FWindowChar; }
    void SetWindowChar(int Value);
    int MaxScrollPos() const { return FMaxScrollPos; }
    void SetMaxScrollPos(int Value);

    // ---- geometry: client pixels of the viewport ------------------------------------------------
    int GutterWidth(bool WithButtons = true) const;
    int CollapseButtonsWidth() const;
    int GetRulerLeft() const;
    int GetRulerTop() const;
    int GetTextTop() const;
    int GetTextLeft() const;
    int GetTextRight() const;
    // Columns and rows that fit into the text area.
    QSize GetPageSize() const;
    int LineNumberDigits() const;
    int LineNumberWidth() const { return FLineNumberWidth; }
    void CalcLineNumberWidth();
    // Measures the line-number column again; true (and a repaint) when it changed.
    bool UpdateLineNumberWidth();
    QPoint TextToPixelPoint(QPoint APoint, bool LineEnd = false) const;
    QPoint PixelToTextPoint(QPoint APoint, bool LineEnd = false) const;
    QPoint PixelToTextPointEx(QPoint APoint, bool LineEnd, bool Exact) const;
    void EnsureVisible(QPoint Pt);
    void EnsureCaretVisible() { EnsureVisible(CurrentPosition()); }
    void CenterCurrentLine(bool CheckVisible);
    bool CaretLineVisible() const;
    int LineCount() const { return Lines().Count(); }
    int WindowLastLine() const;
    int VisibleLineCount() const;
    int MaxVisibleLine() const { return std::max(VisibleLineCount() - 1, 0); }
    // With formatting marks, the end-of-file mark has a row of its own below the last line.
    bool EofMarkRow() const;
    // The column under client pixel X on display row Row, which becomes its document line.
    int PixelXToChar(int& Row, int X, bool CheckLineEnd, bool EndOfLine, bool Exact) const;
    // Display rows before folded ones are left out: the line count without word wrap.
    int WrapLineCount() const;
    // With word wrap, a caret sent past the right edge of the text area goes to the start of
    // the next line instead (on the last line it keeps its column).
    void AdjustWrapNavigate(QPoint Caret, int& DeltaX, int& DeltaY);
    // The wrap entries of folded lines are marked hidden.
    void SynchronizeWrapList();
    // Rebuilds the display rows of lines FromLine..ToLine (INT_MAX: to the end, as far as the
    // window needs); true when the layout changed. With Update the view follows.
    bool UpdateWordWrap(int FromLine, int ToLine, bool Update);
    // The start (1-based) of the row of S after the row that starts at I; INT_MAX when the
    // rest fits.
    void NextWrapPos(int Line, const QString& S, int& I) const;
    bool HiddenLinesAllowed() const;
    int LineToDisplayLine(int Line) const;
    int DisplayLineToLine(int Row) const;
    void InvalidateTextRange(int StartChar, int EndChar, int StartLine, int EndLine);
    QRect TextRangeToRect(int StartChar, int EndChar, int StartLine, int EndLine) const;
    void InvalidateMinimap(int FromLine, int ToLine);
    void UpdateScrollBars();
    // The displayed text of a line: tabs expanded when the document keeps tab characters.
    QString GetDisplayText(int Line) const;

    // Work counters for the tests: rows painted by the last paint, display-row conversions.
    int LastPaintRows = 0;

    // ---- key handlers ---------------------------------------------------------------------------
    // Methods the key list binds keys to; each takes the one-byte command code of its entry.
    // Caret movement and typing (easyeditor_keys.cpp).
    virtual void Navigate(quint8 Code);
    virtual void DeleteStr(quint8 Code);
    virtual void InsertStr(quint8 Code);
    virtual void ProcessKey(quint8 Code);
    void UndoOrRedo(quint8 Code);
    // Selection and block commands (easyeditor_blocks.cpp).
    virtual void ProcessBlock(quint8 Code);
    void SelectStreamBlock(quint8 Code);
    void SelectSquareBlock(quint8 Code);
    void ToggleSelectionVisible(quint8 Code);
    void Toggle(quint8 Code);
    void FindBracket(quint8 Code);
    // Dialogs, find, incremental search and code templates: nothing in this class yet.
    virtual void ExecuteDialog(quint8 Code) {}
    virtual void FindNext(quint8 Code) {}
    virtual void InitIncrementalSearch(quint8 Code) {}
    virtual void ShowCodeTemplates(quint8 Code) {}

    // ---- selection and blocks -----------------------------------------------------------------
    // Which selection kinds the view allows (bsBoth by default); a change passes the current
    // selection through AdjustSelType again.
    TEasyBlockSelMode BlockSelMode() const { return FBlockSelMode; }
    void SetBlockSelMode(TEasyBlockSelMode Value);
    // The kind a request for Value gives under BlockSelMode; slNone stays slNone.
    virtual void AdjustSelType(TEasySelType& Value) const;
    // Column blocks need whole lines on screen: not with word wrap.
    virtual bool CanSelectBlock() const { return !FWordWrap; }
    // Without eoEnableSelection every request ends with no selection.
    virtual bool CanSelect() const { return FOptions.Contains(eoEnableSelection); }
    void SetSelRect(QRect Value) { SetSelection(Value, FSelType); }
    // Extends the selection by a caret move: Callback moves the caret, or without one
    // Navigate(Code). With OldSelType slNone, or when Anchor is not a corner of the selection,
    // a new selection starts at Anchor.
    virtual void SelectByNavigation(TEasySelType OldSelType, TEasySelType NewSelType, bool LineEnd,
                                    const std::function<void()>& Callback, quint8 Code,
                                    QPoint Anchor);
    // The selected part of display row Row of Line: columns [StartX, EndX) (EndX INT_MAX: to
    // the row's end), or with InPixels client pixels. False when the row holds none of it.
    bool GetSelectionOnLine(int Row, int Line, int& StartX, int& EndX, bool InPixels) const;
    // The point is the start or end of a stream, or a corner of a block.
    virtual bool IsSelectionEdge(int Char, int Line) const;
    virtual void InvalidateSelection(QRect Rect, TEasySelType Type);
    // The selected text as lines: a stream's lines as they stand (tabs kept), a block's
    // columns as shown (a tab it cuts through as its blanks), each padded to the block's width.
    QStringList SelectedLines() const;
    // The same for any rectangle and kind.
    QStringList LinesOfRange(QRect Rect, TEasySelType Type) const;
    void SelectLine();
    void SelectWrapLine();
    void SelectAll();
    void CutLine();
    void CopyBriefBlock();
    // Typing replaces the selection.
    bool NeedDeleteBlock() const;
    bool CanCopy() const { return SelAvail(); }
    // The clipboard offers plain text.
    bool CanPaste() const;
    virtual void DeleteBlock();
    virtual void CopyBlock();
    virtual void CutBlock();
    virtual void PasteBlock();
    // Moves (or copies) the selected text to the caret; false when the caret is inside it.
    virtual bool MoveBlockToCaret(bool Move);
    // Inserts lines at the caret as a stream or a column block and selects them. One undo
    // step; navigating back returns to where the insertion began.
    void PasteStrings(const QStringList& AStrings, TEasySelType ASelType);
    void MarkWord();
    void MarkLine();
    void MarkLineOrWord();
    // The caret to the text point under client pixel (X, Y), the selection kept.
    void SetPosByMouse(int X, int Y);
    TEasySelState SelState() const { return FSelState; }
    void SetSelState(TEasySelState Value) { FSelState = Value; }
    // Whether the text this program last put on the clipboard was a stream or a column block;
    // one value for every control of the program.
    static TEasySelType ClipboardSelType();
    std::function<void(TCustomEasyEdit* Sender, TEasyStrings& Strings)> OnBeforePaste;
    // Replays a recorded selection step (a TEasySelectBlockRecord): the anchor is the corner of
    // the selection away from the caret, or the caret without a selection.
    void ReplaySelectBlock(const QByteArray& Record);

    // The occurrences of a found word marked in the text (Char is 1-based); repainted when
    // they are set and when they go.
    const std::vector<TEasyMarkedWord>& WordsToHilight() const { return FWordsToHilight; }
    void SetWordsToHilight(std::vector<TEasyMarkedWord> Words);
    void InvalidateHighlightedWords();
    void FreeHighlightedWords();
    // The block keywords round the visible text: Invalid indexes the unmatched ones (in text
    // order), Start and End the matched pair at the caret (-1 when none).
    void SetSpecialWordsDisplayed(std::vector<TEasySpecialWordItem> Words, std::vector<int> Invalid,
                                  int Start, int End);

    // ---- clipboard, undo, offsets ------------------------------------------------------------
    void CopyToClipboard() { CopyBlock(); }
    void CutToClipboard() { CutBlock(); }
    void PasteFromClipboard() { PasteBlock(); }
    void ClearSelection() { DeleteBlock(); }
    // All text removed.
    void Clear();
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    bool Modified() const { return EditSource()->Modified(); }
    void SetModified(bool Value) { EditSource()->SetModified(Value); }
    // Empties the document's undo and redo lists.
    void ClearUndo();
    // Character offsets count every line break as two characters, whatever the document's
    // break style; TextPointToPos and PosToTextPoint convert (column, line) points, columns as
    // shown (tabs expanded). An offset past the end names a line past the last one.
    int TextPointToPos(QPoint APoint) const;
    QPoint PosToTextPoint(int Pos) const;
    // The length of the whole text in offsets.
    int GetTextLen() const;
    // Offset of the selection's start, or of the caret; setting it removes the selection and
    // moves the caret there.
    int SelStart() const;
    void SetSelStart(int Value);
    int SelLength() const;
    // The selected text, line breaks as CR LF (two characters, as the offsets count them).
    // Setting it replaces the selection (a block column-wise) as one undo step.
    QString SelText() const;
    void SetSelText(const QString& Value);
    // The anchor and moving end of a keyboard or mouse selection.
    void GetSelectionPoints(QPoint& PSelStart, QPoint& PSelEnd) const;
    // A point with column -1 is left as it is.
    void SetSelPoints(QPoint Val1, QPoint Val2);
    // Shows line Index in the line style of that name until the next change.
    void TempHighlightLineWithStyle(int Index, const QString& StyleName);
    void TriggerSelectionChanged() { DoSelectionChanged(); }
    // The innermost bracket pair round the caret (at most 31 opening brackets of a kind are
    // tried), shown until the next caret move.
    virtual void HighlightBrackets();
    virtual void UnhighlightBrackets();
    // Ranges of the text in which brackets count: start column, start line, end column, end
    // line per range; empty: everywhere.
    void SetBracketIntervals(std::vector<int> Value) { FBracketIntervals = std::move(Value); }
    // Line starts measured by the offset conversions since the last reset (work counter).
    qint64 OffsetLinesMeasured() const;
    void ResetOffsetLinesMeasured();

    // ---- edit-control methods: the selection and the text by offsets ---------------------------
    // The selection's start and end offsets (0 and 0 without one).
    void GetSel(int& Start, int& End) const;
    // Start 0 and End -1 select everything; otherwise a stream from Start to End. The length of
    // the selected text.
    int SetSel(int Start, int End);
    // Scrolls by Lines rows and Chars columns (pixels of default rows and columns in page
    // layout).
    void LineScroll(int Chars, int Lines);
    // The offset of the start of Line (-1: the caret line).
    int LineIndex(int Line) const;
    // Line's text, at most MaxChars characters.
    QString GetLine(int Line, int MaxChars = INT_MAX) const;
    // The line holding an offset.
    int LineFromChar(int Pos) const;
    // Whether there was something to undo; then undoes it.
    bool UndoIfAvailable();
    void EmptyUndoBuffer() { ClearUndo(); }
    // The text line at the window's top-left pixel.
    int GetFirstVisibleLine() const;
    // The client pixel of a text point.
    QPoint PosFromChar(QPoint APoint) const { return TextToPixelPoint(APoint); }
    // The selected text with line breaks as CR LF; empty without a selection.
    QString GetSelText() const { return SelAvail() ? SelText() : QString(); }
    // The text between two offsets (0 and -1: all of it), the selection untouched.
    QString GetTextRange(int Start, int End) const;

    // ---- TEasyEditSettingsOwner
    // ------------------------------------------------------------------
    TEasyEditorOptions SettingsEditorOptions() const override { return FOptions; }
    TEasyEditorOptions2 SettingsEditorOptions2() const override { return FOptions2; }
    bool SettingsSourceOption(int SourceOption) const override;
    TEasyPageType SettingsPageType() const override { return PageType(); }
    int SettingsClientWidth() const override;
    int SettingsDefaultCharWidth() const override;
    int SettingsLineNumberWidth() const override { return FLineNumberWidth; }
    bool SettingsHasSelection() const override { return SelAvail(); }
    bool SettingsHasSearchRect() const override { return !FSearchRect.isNull(); }
    void SettingsRepaint() override;
    void SettingsRepaintSelection() override;
    void SettingsRepaintSearchRect() override;
    void SettingsGutterResized() override;
    void SettingsUpdateLineNumberWidth() override { UpdateLineNumberWidth(); }
    void SettingsPageChanged() override {}
    void SettingsInvalidateMinimap(int FromLine, int ToLine) override {
        InvalidateMinimap(FromLine, ToLine);
    }

protected:
    virtual void SourceNotify(TCustomEasyEditSource* Sender, TEasyNotice& Notice);
    virtual void EditSourceChanged();
    void ShiftPositions(const TEasyShiftNotice& Shift);
    virtual void Paint(QPainter& P, const QRect& Rect);
    void PaintGutter(QPainter& P, const QRect& Rect, int FirstRow, int LastRow);
    void PaintPages(QPainter& P, const QRect& Rect);
    void PaintMinimap(QPainter& P);

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void changeEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

    // ---- selection and blocks -----------------------------------------------------------------
    // Deletes Count characters at (Char, Line); for a stream, Count INT_MAX also joins the next
    // line.
    virtual void DeleteTextRange(int Line, int Char, TEasySelType SelType, int Count);
    // The lines about to be pasted from the clipboard; OnBeforePaste may change them.
    virtual void DoBeforePaste(TEasyStrings& Strings);
    // After a double click a stream selection grows to whole words at both ends.
    virtual void AdjustWordSelection(QRect& Rect, TEasySelType Type);
    // The caret to the start of its line, the line selected and made the anchor.
    virtual void SelectCaretLine();

private:
    void ScrollRowsBy(int Rows);
    // The document line and columns [StartChar, EndChar) of display row Row; false below the
    // last row.
    bool DisplayRow(int Row, int& Line, int& StartChar, int& EndChar) const;
    // The wrap width follows the text area (or the margin); a change re-wraps every line.
    void UpdateWrapWidth();
    void RewrapAll();
    // Re-wraps the lines a change touched; true when rows below them moved.
    bool WrapChangedLines(const TEasyChangedRange& Range);
    void WordWrapUpdated(bool Full);
    void Attach(TCustomEasyEditSource* Source);
    void Detach(TCustomEasyEditSource* Source);
    QPoint ClampPoint(QPoint P) const;
    void SyncScrollBars();

    std::unique_ptr<TCustomEasyEditSource> FInternalEditSource;
    TCustomEasyEditSource* FEditSource = nullptr;
    QMetaObject::Connection FEditSourceDestroyed;
    std::unique_ptr<TEasyPainter> FPainter;
    std::unique_ptr<TIndentPainter> FIndentPainter;
    std::unique_ptr<TEasyEditorGutter> FGutter;
    std::unique_ptr<TEasyEditorMargin> FMargin;
    std::unique_ptr<TEasyLineNumbers> FLineNumbers;
    std::unique_ptr<TEasyEditorMinimap> FMiniMap;
    std::unique_ptr<TEasyLineStyles> FLineStyles;
    std::unique_ptr<TEasyEditorColors> FColors;
    std::unique_ptr<TEasyLineDivider> FLineDivider;
    std::unique_ptr<TEasyEditorRuler> FRuler;
    std::unique_ptr<TEasyPopupWindow> FPopupWindow;
    TEasyEditorOptions FOptions = EasyDefaultEditorOptions();
    TEasyEditorOptions2 FOptions2;
    TEasyCollapseOptions FCollapseOptions = EasyDefaultCollapseOptions();
    TEasyColor FColor = EasyColorWindow;
    int FWindowLine = 0;
    int FWindowChar = 0;
    int FMaxScrollPos = 255;
    int FLineNumberLength = 0;
    int FLineNumberWidth = 0;
    int FBlockIndent = 2;
    bool FHideSelection = false;
    bool FInScrollUpdate = false;
    mutable bool FInLengthUpdate = false; // the line-number width is being measured
    QPoint FCaret{0, 0};
    QRect FSelRect;
    TEasySelType FSelType = slNone;
    QRect FSearchRect;
    int FSelUpdateCount = 0;
    // The change flags of the document's last change notice.
    TEasyEditSourceStates FLastChangeStates;
    TEasySelState FSelState = seNone;
    TEasyLineEnd FLineEnd;
    TSimplePainterRecord FRecord;
    TEasyPageType FPageType = ptNormal;
    QImage FBackgroundPicture;
    std::vector<TEasyPageArea> FPages;
    std::vector<TSimplePainterRecord> FPageRecords; // the last paint's, one a page in view
    std::unique_ptr<TEasyWrapList> FWrapList;
    bool FWordWrap = false;
    int FWrapLine = -1; // the last line that has display rows
    bool FInWordWrapUpdate = false;
    bool FDrawLineBookmarks = false;
    QPoint FOpenBracket{-1, -1};
    QPoint FCloseBracket{-1, -1};
    QPoint FOpenBracket2{-1, -1};
    QPoint FCloseBracket2{-1, -1};

    // ---- selection and blocks -----------------------------------------------------------------
    // The notices as the selection code and the offset cache need them.
    void SelectionSourceNotify(TCustomEasyEditSource* Sender, const TEasyNotice& Notice);
    bool SelectionEmpty(QRect R, TEasySelType T) const;
    // The selected lines passed through F and put back, selected again, when any changed.
    void TransformSelectedLines(const std::function<QString(const QString&)>& F, bool KeepCaret);
    // Selects the word at the caret, runs block command Code on it and puts the caret back.
    void ProcessWordAtCaret(quint8 Code);
    void MarkBlockBound(bool Begin);
    // The text a block indent puts in front of a line.
    QString BlockIndentText() const;
    // The selected text offered as the desktop's primary selection where there is one.
    void OfferPrimarySelection();
    void RepaintBracket(QPoint P);
    bool BracketCounts(QPoint P) const;
    // A column block's columns on one line as character indexes of its displayed text, a
    // surrogate pair never cut in two; false when the line holds none of them.
    bool BlockSpanOnLine(const QString& Shown, QRect R, int& From, int& To) const;
    // Without a selection the anchor is the caret; a selection a command made gets the corner
    // away from the caret.
    void KeepSelectionAnchor();
    // The view becomes the one the document edits through, its caret the document's.
    void ActivateForEdit();
    // The caret to a column as it stands, past a line's end or below the last line included.
    void JumpToColumn(QPoint P);
    // The lines folded under Line when the columns [From, To) of it reach into its fold mark.
    void DeleteFoldedBody(int Line, int From, int To);
    // Columns [From, To) of a line as shown.
    void DeleteColumns(int Line, int From, int To);
    void CopySelectionToClipboard();
    // Points kept through the edits of a command, moved as the text moves.
    void ShiftTrackedPoints(const TEasyShiftNotice& Shift);

    TEasyBlockSelMode FBlockSelMode = bsBoth;
    QPoint FSelStart{0, 0};
    QPoint FSelEnd{0, 0};
    bool FSelDirection = false;
    QPoint FBlockStart{-1, -1};
    int FEndOfLineUpdateCount = 0;
    bool FSelectionStored = false;
    QRect FStoredSelRect;
    TEasySelType FStoredSelType = slNone;
    std::vector<int> FBracketIntervals;
    mutable TEasyLineOffsets FLineOffsets;
    std::vector<QPoint> FTrackedPoints;
    std::vector<TEasyMarkedWord> FWordsToHilight;
    std::vector<TEasySpecialWordItem> FSpecialWordsDisplayed;
    std::vector<int> FSpecialWordsInvalid;
    int FSpecialWordStart = -1;
    int FSpecialWordEnd = -1;
};

// The control as the program places it.
class TEasyEdit : public TCustomEasyEdit {
    Q_OBJECT
public:
    explicit TEasyEdit(QWidget* AParent = nullptr) : TCustomEasyEdit(AParent) {}
};
