#pragma once
// The code-editor control: a scroll area whose viewport shows one document
// (TCustomEasyEditSource) through the control's painter. The text, the highlighting, undo and
// bookmarks live in the document; the control keeps what belongs to one view of it: scroll
// position, caret, selection, gutter, margin and colours. Several controls may show one
// document (a split view): each registers with the document's notifier list and repaints from
// the notices it sends. A control given no document works on one of its own.
#include "editor/model/easyeditsource.h"
#include "editor/model/easyrtfexport.h"
#include "editor/model/easysettings.h"
#include "editor/model/easytextaccess.h"
#include "editor/model/easywrap.h"
#include "editor/view/easyblockmatch.h"
#include "editor/view/easycodetemplates.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditsettings.h"
#include "editor/view/easyedittypes.h"
#include "editor/view/easykeys.h"
#include "editor/view/easylineoffsets.h"
#include "editor/view/easypainter.h"
#include "editor/view/easyselstrings.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QIODevice>
#include <QImage>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <QVariant>

#include <climits>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class TEasyPage;
class TEasyPages;
class TEasyRuler;
class TEasyRulerItem;
class TEasyRulerIndentation;

// One page of a page layout, in pixels of the laid-out pages (the origin is the top-left of
// the first page; the window shows them from (WindowChar, WindowLine)).
struct TEasyPageArea {
    QRect Rect;         // the page's outer rectangle
    int TextLeft = 0;   // left edge of the page's text area
    int LeftIndent = 0; // blank space left of the text within the text area
    int TopIndent = 0;  // blank space between the page's top and its first text row
    int StartLine = 0;  // the text shown first on the page
    int StartChar = 0;
    int EndLine = 0;       // the last line on the page
    int EndChar = INT_MAX; // its last character there; INT_MAX: the line ends on the page
    int RightIndent = 0;   // blank space between the text and the page's right edge
    int BottomIndent = 0;  // blank space between the last whole text row and the page's bottom
};

// Word wrap in the page-layout view: the rows from FirstRow on (shown rows, counted from the
// first page) hold at most Cells cells, the text width of the pages they land on.
struct TEasyWrapRun {
    int FirstRow = 0;
    int Cells = 1;
    bool operator==(const TEasyWrapRun&) const = default;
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

// The fold state a line had before CollapseCode computed the folds anew: its item states and
// its line.
struct TCollapsedInfo {
    TEasyItemStates State;
    qint32 Line = 0;
};

// The fold states CollapseCode keeps over a new computation, sorted by line and found by
// binary search on the line.
class TCollapsedList : public TEasySortedList<TCollapsedInfo, int> {
public:
    void AddItem(int Line, TEasyItemStates State);

protected:
    int CompareByKey(const TCollapsedInfo& Item, const int& Key) const override;
    int Compare(const TCollapsedInfo& Item1, const TCollapsedInfo& Item2) const override;
};

class TCustomEasyEdit : public QAbstractScrollArea,
                        public TEasyEditSourceView,
                        public TEasyEditSettingsOwner,
                        public TEasyTextAccess {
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
    // What the language analysis reads: the document, the caret and the selection.
    TCustomEasyEditSource* AccessSource() const override { return EditSource(); }
    // In the document's own line breaks, as TEasyTextAccess counts (SelStart counts two each).
    int AccessSelStart() const override;
    int AccessSelLength() const override { return SelLength(); }
    QPoint AccessCaret() const override { return CurrentPosition(); }
    QPoint AccessSelStartPlace() const override;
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
    // Pages stay where they are while later ones are added (a lookup may lay out more).
    const std::deque<TEasyPageArea>& Pages() const { return FPages; }
    // The layout records of the last paint: one for each page it reached.
    const std::vector<TSimplePainterRecord>& PageRecords() const { return FPageRecords; }
    // The page that holds a text point (the last page for a point below all of them).
    const TEasyPageArea* PageAt(QPoint Pt) const;
    // The page under a pixel of the laid-out pages: above the first page the first, between
    // two pages the lower one, below the last page the last.
    const TEasyPageArea* PageAtPixel(QPoint Pt) const;
    int BlockIndent() const { return FBlockIndent; }
    // Insert or overwrite: one mode for every control. Changing it tells every control's document
    // (csInsModeChanged) and gives the carets their new shape.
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

    // ---- caret and scrolling ------------------------------------------------------------------
    // The scroll bars the control has (none after construction). With HideScrollBars a bar is
    // hidden while what it scrolls fits into the window.
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    bool HideScrollBars() const { return FHideScrollBars; }
    void SetHideScrollBars(bool Value);
    // Writes a bar's range 0..Max and page (the rows or columns the window shows); a page below
    // 0 hides the bar.
    void SetScrollRange(int Max, int Page, bool Vertical);
    // The bars' positions follow WindowLine and WindowChar; the caret moves with them.
    void UpdateScrollPos();
    // Scrolls by a scroll-bar code: 0 a line up (left), 1 a line down (right), 2 a page up
    // (left), 3 a page down (right), 4 to the thumb's position TrackPos, 5 with the dragged
    // thumb (only with eoThumbTracking), 6 to the top (left edge), 7 to the bottom (right end),
    // 8 the end of a scroll. Raises OnBeforeScroll first and OnScroll last.
    void ScrollByCode(bool Vertical, int Code, int TrackPos = 0);
    // Wheel rotation (120 a notch) not yet turned into scrolling.
    int WheelDelta() const { return FWheelDelta; }
    // While set, scrolling moves nothing on the screen (the caller repaints).
    bool DisableUpdate() const { return FDisableUpdate; }
    void SetDisableUpdate(bool Value) { FDisableUpdate = Value; }
    // The widest line in columns, measured again only for the lines that changed; what a hidden
    // horizontal bar is measured against.
    int MaxLineWidth();
    // Lines measured for MaxLineWidth since construction (a work counter for the tests).
    qint64 LinesMeasured = 0;
    // The text of the position hint shown beside the vertical bar while its thumb is dragged
    // (with eoShowScrollHint); empty while none is shown.
    const QString& ScrollHintText() const { return FScrollHintText; }
    // The control paints its own caret at the caret's pixel point while it has the focus:
    // 2 pixels wide, or one cell in overwrite mode with eoOverwriteCaret, blinking. A viewer
    // (HideCaret) has none.
    bool HideCaret() const { return FHideCaret; }
    void SetHideCaret(bool Value);
    // (0, 0) with HideCaret, else the painter's caret size.
    QSize GetCaretSize() const;
    virtual void UpdateCaretPos();
    // Puts the caret at client pixel (X, Y); out of sight when that is above the text rows,
    // left of the text area or right of it.
    void PlaceCaret(int X, int Y);
    // The caret exists (the control has the focus and no HideCaret), stands at CaretRect and
    // shows in this phase of its blinking.
    bool CaretCreated() const { return FCaretCreated; }
    QRect CaretRect() const { return FCaretRect; }
    bool CaretShown() const { return FCaretShown; }
    // The focus left and came back: the caret is made anew.
    void ReFocus();
    // The caret in display terms: (column in its row, display row) with word wrap, else the
    // caret itself.
    QPoint CaretPos() const;
    // The caret with its column counted with tabs expanded.
    QPoint CharacterPos() const { return EditSource()->CharacterPos(); }
    // The line-number column measured again (only while numbers are shown); with a new width, or
    // with Force, the lines are wrapped again and the caret moves. True when the width changed.
    bool UpdateLineNumberWidth(bool Force);

    // ---- properties and events of the control ------------------------------------------------
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    // The colour around the pages in page layout.
    TEasyColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TEasyColor Value);
    void SetBlockIndent(int Value) { FBlockIndent = Value; }
    // Tab and Enter are editor keys (not focus moves, not the dialog's default button).
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    // Delays of the completion and hint timers, in milliseconds.
    int AutoCompletePause() const { return FAutoCompletePause; }
    void SetAutoCompletePause(int Value) { FAutoCompletePause = Value; }
    int HintPause() const { return FHintPause; }
    void SetHintPause(int Value) { FHintPause = Value; }
    // Characters after which the word before the caret is auto-corrected.
    const QString& AutoCorrectDelims() const { return FAutoCorrectDelims; }
    void SetAutoCorrectDelims(const QString& Value) { FAutoCorrectDelims = Value; }
    // Characters that open a parameter hint.
    const QString& CodeParamChars() const { return FCodeParamChars; }
    void SetCodeParamChars(const QString& Value) { FCodeParamChars = Value; }
    // Typing does not close the hint.
    bool KeepHint() const { return FKeepHint; }
    // A popup of the control holds the focus: losing it leaves the caret in place.
    bool PopupWindowVisible() const { return FPopupFlag; }
    // Printing in black on white: syntax colours are left out.
    bool DisableColorPrint() const { return FDisableColorPrint; }
    void SetDisableColorPrint(bool Value);
    // The document's options, line break and spelling event, read and written through.
    TEasySourceOptions SourceOptions() const { return EditSource()->Options(); }
    void SetSourceOptions(TEasySourceOptions Value) { EditSource()->SetOptions(Value); }
    TEasyLineBreak LineBreak() const { return Lines().LineBreak(); }
    void SetLineBreak(TEasyLineBreak Value) { Lines().SetLineBreak(Value); }
    TWordSpellEvent OnWordSpell() const { return EditSource()->OnWordSpell; }
    void SetOnWordSpell(TWordSpellEvent Value) { EditSource()->OnWordSpell = std::move(Value); }
    // The control follows the global editor settings registered for it; the setting goes to
    // the control's own document while no other is attached.
    bool UseGlobalSettings() const { return FUseGlobalSettings; }
    void SetUseGlobalSettings(bool Value);
    // A stack of text points that follow the insertions and deletions made while they are kept;
    // popping an empty stack gives (0, 0).
    void PushPosition(QPoint P) { FStoredPositions.push_back(P); }
    QPoint PopPosition();
    int StoredPositionCount() const { return int(FStoredPositions.size()); }
    // The controls alive now, in the order they were made.
    static const std::vector<TCustomEasyEdit*>& Controls();

    // Events, each raised by the virtual Do... method of its name (the completion, hint, dialog,
    // mouse and export events by the parts of the control that raise them).
    std::function<void(TCustomEasyEdit* Sender, quint8 Code, QWidget* Form)> OnAfterCreateDialog;
    std::function<void(TCustomEasyEdit* Sender, quint8 Code, QWidget*& Form, QObject*& FormOwner,
                       bool& Modal, bool& Handled)>
        OnBeforeCreateDialog;
    std::function<void(TCustomEasyEdit* Sender, QString& S, int& UpdatePos)> OnBeforeInsertPopup;
    std::function<void(TCustomEasyEdit* Sender)> OnAfterInsertPopup;
    std::function<void(TCustomEasyEdit* Sender, QPoint& HintPos)> OnGetHintPos;
    std::function<void(TCustomEasyEdit* Sender, QChar& Key, bool& IsStopChar)> OnCodeParamChar;
    // Shift: the model's shift-state bits (ssShiftFlag, ssAltFlag, ssCtrlFlag).
    std::function<void(TCustomEasyEdit* Sender, quint16 Key, int Shift,
                       bool& IsCodeParameterShortCut)>
        OnCodeParamShortCut;
    std::function<void(TCustomEasyEdit* Sender)> OnPopupListChanged;
    std::function<void(TCustomEasyEdit* Sender)> OnPopupDropped;
    std::function<void(TCustomEasyEdit* Sender)> OnPopupClosed;
    std::function<void(TCustomEasyEdit* Sender, QChar Key, bool& IsPopupKey)> OnQueryPopupChar;
    std::function<void(TCustomEasyEdit* Sender, quint16& Key, int Shift)> OnPopupKeyDown;
    std::function<void(TCustomEasyEdit* Sender, TEasyStrings& Strings)> OnBeforePaste;
    // The host sees every key before the control (not the keys an open completion list or an
    // incremental search takes): OnKeyDown with the key in its stored form and the shift bits
    // (set Key to 0 to take the key over, or change it), OnKeyPress with the character a key
    // types (set it to U+0000 to take it over, or change it), OnKeyUp when a key goes up.
    // CurrentKeyEvent is the Qt event meanwhile.
    std::function<void(TCustomEasyEdit* Sender, quint16& Key, int Shift)> OnKeyDown;
    std::function<void(TCustomEasyEdit* Sender, QChar& Key)> OnKeyPress;
    std::function<void(TCustomEasyEdit* Sender, quint16& Key, int Shift)> OnKeyUp;
    std::function<void(TCustomEasyEdit* Sender, int Line, int Index, int Shift)> OnGutterClick;
    std::function<void(TCustomEasyEdit* Sender, int Line, int Index, int Shift)> OnGutterDblClick;
    std::function<void(TCustomEasyEdit* Sender)> OnMouseLeave;
    // Line and Page count from 0 (page 0 without pages); S may be changed.
    std::function<void(TCustomEasyEdit* Sender, int Line, int Page, QString& S)> OnScrollHint;
    std::function<void(TCustomEasyEdit* Sender, bool Vertical, int Code)> OnScroll;
    std::function<void(TCustomEasyEdit* Sender, bool IsVertical, int Code, int Value)>
        OnBeforeScroll;
    std::function<void(TCustomEasyEdit* Sender, const QString& Url, bool& Handled)> OnUrlJump;
    std::function<void(TCustomEasyEdit* Sender, const QString& Word, QString& CorrectWord,
                       bool& HasCorrection)>
        OnWordAutoCorrect;
    std::function<void(TCustomEasyEdit* Sender, QStringList& Strings, QChar AKey, bool& AllowPopup,
                       bool& FilterStrings)>
        OnAutoComplete;
    std::function<void(TCustomEasyEdit* Sender, QString& S, QChar AKey, bool& AllowPopup)>
        OnDisplayHint;
    std::function<void(TCustomEasyEdit* Sender, int Pos, int Size)> OnFileLoad;
    std::function<void(TCustomEasyEdit* Sender, int Pos, int Size)> OnFileSave;
    std::function<void(TCustomEasyEdit* Sender, const QStringList& Strings, const QString& S,
                       int& Index, bool& Handled)>
        OnFindStringInPopup;
    std::function<void(TCustomEasyEdit* Sender)> OnExporterCreated;
    std::function<void(TCustomEasyEdit* Sender)> OnFmtStreamSaved;
    std::function<void(TCustomEasyEdit* Sender, QString& S)> OnGetACWord;

    virtual void DoScrollHint(int Code);
    virtual void DoBeforeScroll(bool IsVertical, int Code, int Value);
    virtual void DoScroll(bool Vertical, int Code);
    virtual void DoScrollHintText(int Line, int Page, QString& S);
    virtual void DoBeforePaste(TEasyStrings& Strings);
    virtual void DoBeforeInsertPopup(QString& S, int& UpdatePos);
    virtual void DoAfterInsertPopup();
    // A click on a fold button (Index 12 collapsed, 13 expanded) opens or closes the fold.
    virtual void DoGutterClick(int Line, int Index, int Shift);
    // Selects the caret line as a stream, then raises OnGutterDblClick (Shift: the left
    // button).
    virtual void DoGutterDblClick(int Line, int Index);
    // A mail address gets "mailto:" in front; OnUrlJump may take the address, else the desktop
    // opens web and mail addresses, and anything else only after DoConfirmUrl agreed.
    virtual void DoUrlJump(const QString& Url);
    virtual void DoGetHintPos(QPoint& HintPos);
    // Key is one of CodeParamChars, as OnCodeParamChar may decide otherwise.
    virtual bool IsCodeParamChar(QChar& Key);
    virtual bool IsCodeParamShortCut(quint16 Key, int Shift);
    virtual void DoPopupDropped();
    virtual void DoPopupClosed();
    // A printable character (code 32 or above) may open the completion, as OnQueryPopupChar
    // decides.
    virtual bool IsPopupChar(QChar Key);
    // False when unassigned.
    virtual bool DoFindStringInPopup(const QStringList& Strings, const QString& S, int& Index);
    virtual void DoMouseLeave();
    // Raises OnCustomDraw, the painter's state kept; true when the application drew the element
    // itself.
    virtual bool DoCustomDraw(QPainter& P, const QRect& R, TEasyDrawStates States, int Line,
                              int Char, QStringView S);
    // Raises OnSplitDraw: true starts a new run at column Char.
    virtual bool DoSplitDraw(int Line, int Char);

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
    bool UpdateLineNumberWidth() { return UpdateLineNumberWidth(false); }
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
    // the next line instead (on the last line it keeps its column); not while SkipNavigate.
    void AdjustWrapNavigate(QPoint Caret, int& DeltaX, int& DeltaY);
    bool SkipNavigate() const { return FSkipNavigate; }
    void SetSkipNavigate(bool Value) { FSkipNavigate = Value; }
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
    // Dialogs, find and incremental search (easyeditor_find.cpp, easyeditor_findwords.cpp).
    virtual void ExecuteDialog(quint8 Code);
    virtual void FindNext(quint8 Code);
    virtual void InitIncrementalSearch(quint8 Code);
    // The code templates for the word at the caret: a list, or the one template that matches
    // inserted at once (easyeditor_popup.cpp).
    virtual void ShowCodeTemplates(quint8 Code);

    // ---- pages and rulers ------------------------------------------------------------------
    // The pages' paper, margins, header and footer, and the layout that splits the document
    // into them as far as the view needs (easyeditor_pages.cpp, easypages.h). The first page
    // is the default page; the layout adds pages that copy it.
    TEasyPages& PageList() const { return *FPageList; }
    TEasyPage* DefaultPage() const;
    // The first page takes the paper, margins, header and footer of Value.
    void SetDefaultPage(const TEasyPage& Value);
    // The page that holds the caret.
    TEasyPage* CurrentPage() const;
    // ptPageBreaks and ptPageLayout show the text on the pages of PageList.
    void SetPageType(TEasyPageType Value);
    // A page's geometry changed: the layout from it on is redone when next needed.
    virtual void PageChanged(TEasyPage* Page);
    // A ruler margin was dragged: the pages of the selection (or the caret's) take it.
    virtual void RulerIndentChanged(TEasyRuler* Ruler, TEasyRulerIndentation* Indentation);
    // The rulers show the current page and its margins.
    void UpdateRulers();
    QWidget* SettingsRulerParent() override { return viewport(); }
    void SettingsRulerChanged(TEasyRuler* Ruler, TEasyRulerItem* Item) override;
    int SettingsDefaultLineHeight() const override;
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
    // With word wrap, client pixel (X, Y) lies past the text of a row that continues on the
    // next one: the point stands at the row's end (the caret's line-end flag otherwise).
    bool RowEndAtPixel(int X, int Y) const;
    TEasySelState SelState() const { return FSelState; }
    void SetSelState(TEasySelState Value) { FSelState = Value; }
    // Whether the text this program last put on the clipboard was a stream or a column block;
    // one value for every control of the program.
    static TEasySelType ClipboardSelType();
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
    // line per range (character indexes, both ends included), in text order and not
    // overlapping; empty, or more than TEasyBlockMatch::MaxIntervalInts numbers: everywhere.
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
    void SettingsPageChanged() override;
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
    // ---- caret and scrolling
    void wheelEvent(QWheelEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    // The mouse cursor for a client point: an arrow left of the text, over the minimap and over
    // the selection, else the control's cursor (an I-beam).
    void UpdateMouseCursor(QPoint ClientPoint);
    // Moves the window contents from the old scroll position to the new one: a small move
    // shifts the pixels and repaints the strip that comes into view, anything else repaints.
    void ScrollContent(int OldChar, int OldLine);

    // ---- selection and blocks -----------------------------------------------------------------
    // Deletes Count characters at (Char, Line); for a stream, Count INT_MAX also joins the next
    // line.
    virtual void DeleteTextRange(int Line, int Char, TEasySelType SelType, int Count);
    // After a double click a stream selection grows to whole words at both ends.
    virtual void AdjustWordSelection(QRect& Rect, TEasySelType Type);
    // The caret to the start of its line, the line selected and made the anchor.
    virtual void SelectCaretLine();

private:
    // ---- caret and scrolling
    // The top row (pixel offset in page layout), pulled back under HideScrollBars and never
    // below the last row.
    void SetTopLine(int Value);
    // The largest WindowLine: the last row, or in page layout the pages' height less the window.
    int MaxTopLine() const;
    // Page layout: the height of all pages and the width of the widest with its offsets.
    int PagesHeight() const;
    int PagesWidth() const;
    void ScrollBarAction(bool Vertical, int Action);
    void ScrollBarReleased(bool Vertical);
    void MouseWheel(int Delta, bool ExactlyShift);
    void MouseHWheel(int Delta);
    void CreateCaret();
    void DestroyCaret();
    void UpdateCaretShape();
    void RestartCaretBlink();
    void RepaintForFocus();
    void NoteChangedLines(int First, int Last);
    void UpdateMinimapTop(int Height);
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
    // ---- caret and scrolling
    TScrollStyle FScrollBars = ssNone;
    bool FHideScrollBars = false;
    bool FInScrollBarsUpdate = false;
    int FCachedPageSize = -1;
    int FBarPos[2] = {0, 0}; // the positions written into the bars (horizontal, vertical)
    bool FSkipReleaseMove[2] = {false, false};
    qint16 FWheelDelta = 0;
    bool FDisableUpdate = false;
    QSize FClientSize;
    int FFirstScrollLine = -1; // lines changed since the widest line was measured
    int FLastScrollLine = -1;
    int FMaxLineWidth = 0;
    int FMaxLineIdx = -1;
    QString FScrollHintText;
    bool FHideCaret = false;
    bool FCaretCreated = false;
    bool FCaretShown = false;
    QSize FCaretSize;
    int FCaretCells = 1; // cells the overwrite caret covers (two for a surrogate pair)
    QRect FCaretRect;
    QBasicTimer FCaretTimer;
    QBasicTimer FBackgroundParseTimer;
    bool FBracketsPending = false; // the bracket pair waits for the background pass
    void BackgroundParseTick();
    bool FPopupFlag = false;
    int FUpdateCount = 0; // painting is skipped while above 0
    TBorderStyle FBorderStyle = bsSingle;
    TEasyColor FBorderColor = EasyColorBtnShadow;
    bool FWantTabs = false;
    bool FWantReturns = true;
    int FAutoCompletePause = 500;
    int FHintPause = 500;
    QString FAutoCorrectDelims;
    QString FCodeParamChars = QStringLiteral(".");
    bool FKeepHint = false;
    bool FDisableColorPrint = false;
    bool FUseGlobalSettings = false;
    std::vector<QPoint> FStoredPositions;
    QImage FDrawBitmap;       // the off-screen target while a background picture shows
    QImage FBackgroundBitmap; // the background picture tiled over the client area
    QPoint FBackgroundOrigin; // where the picture's tiling starts in FBackgroundBitmap
    qint64 FBackgroundKey = 0;
    QColor FMinimapBack;                  // the background the minimap's rows were painted on
    bool FSkipNavigate = false;           // caret moves are not corrected at a wrapped row's end
    int FSearchUpdateCount = 0;           // while above 0 a caret move keeps the search match
    int FEndOfLineUpdateCount = 0;        // while above 0 a caret move keeps FLineEnd.FPos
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
    std::deque<TEasyPageArea> FPages;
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

    // ---- pages and rulers ------------------------------------------------------------------
    friend class TEasyPages;
    // The page list lays the pages out (not pages handed in by SetPageLayout).
    bool PagesFromList() const { return FPagesFromList && FPageType != ptNormal; }
    void SetPageArea(int Index, const TEasyPageArea& Area);
    void TruncatePageAreas(int Count);
    // Scroll bars follow the laid-out pages (once per turn of the event loop).
    void PageLayoutReport();
    // The largest scroll offsets: rows, or pixels in the page-layout view.
    // Notices that move text rows make the pages from the changed one on stale.
    void PagesNotice(const TEasyNotice& Notice);
    // The border, the sheets with their headers and footers, under the text of a paint.
    void PaintPageBackground(QPainter& P, const QRect& Rect);
    // The dotted line where a page ends in the page-breaks view.
    void PaintPageBreaks(QPainter& P, const QRect& Rect);
    std::unique_ptr<TEasyPages> FPageList;
    bool FPagesFromList = false;
    bool FPageReportQueued = false;

    // ---- word wrap ------------------------------------------------------------------------------
public:
    // The wrap list's callback for lines without display rows: wraps lines FromLine..ToLine
    // (further on past folded lines, which take no row). The number of rows added.
    int WrapListNeedsLines(int FromLine, int ToLine);
    // The last line that has display rows (-1: none); the lines after it are wrapped when
    // the map is first asked about them.
    int LastWrappedLine() const { return FWrapLine; }
    // Lines run through the wrap rule since construction (a work counter for the tests).
    qint64 LinesWrapped = 0;
    // A page added to PageList (a copy of the default page).
    TEasyPage* AddPage();
    // The page views were switched on or off, or from one to the other: the pages are laid
    // out again, the rows follow the page's text width and the window goes to the caret.
    virtual void PageTypeChanged();
    // The control's font becomes the editor's default face and size.
    virtual void InitFont();
    // The document's lines become Source's: all of them, or with SelectionOnly its selected
    // lines.
    virtual void AssignLinesFrom(TCustomEasyEdit* Source, bool SelectionOnly);

protected:
    // Adds a display row of Line to the wrap list: it starts at StartChar (0-based) and the
    // next row at EndChar (1-based, as NextWrapPos gives it; INT_MAX for the line's last row).
    // Row counts the line's rows from 0.
    virtual void AddWrapItem(const QString& S, int Line, int StartChar, int Row, int EndChar);
    // Called before a line is wrapped.
    virtual void BeforeWrapLine(int Line) { Q_UNUSED(Line); }

private:
    // The display row below the window's last one (rows, also in the page-layout view).
    int WindowBottomRow() const;
    // The lines after the last wrapped one (only those shown, with VisibleOnly).
    int UnwrappedLineCount(bool VisibleOnly) const;
    // Every line gets its rows, and in the page-layout view every page its place: scrolling
    // to the end needs the last row.
    void ReachTheEnd();
    // The scroll bars follow rows wrapped on demand (once per turn of the event loop).
    void WrapReport();
    // The cells shown row Row may hold: the wrap length, or in the page-layout view the text
    // width of the page the row lands on.
    int WrapCellsAtRow(qint64 Row) const;
    // The rows of pages of different widths: rows after Line may now land on other pages, so
    // they go and are wrapped again when asked for.
    void RowsMovedFrom(int Line);
    // NextWrapPos with N cells to the row.
    void NextWrapPos(const QString& S, int& I, int N) const;
    bool FWrapReportQueued = false;
    // The page widths the rows were wrapped at (page-layout view; empty elsewhere and while
    // every page has the default page's width).
    std::vector<TEasyWrapRun> FWrapRuns;

    // ---- keys -----------------------------------------------------------------------------------
public:
    // The key map the key list was filled with; another one refills it (kmOther empties it).
    TEasyKeyMapping KeyMapping() const { return FKeyMapping; }
    void SetKeyMapping(TEasyKeyMapping Value);
    TEasyKeyList& Keys() { return *FKeys; }
    const TEasyKeyList& Keys() const { return *FKeys; }
    // The prefix state of a two-key command: 0 when none is pending.
    int KeyState() const { return FKeyState; }
    // Asked before the window's short-cuts: with a two-key command pending, whether Key (with
    // Shift) completes it, so that the editor takes it first. A key that does not ends the
    // pending command, as the key-down step would.
    bool TakesSecondKey(quint16 Key, int Shift);
    // The last key went to a command of the key list.
    bool KeyProcessed() const { return FKeyProcessed; }
    // The key event being handled; null outside the key handlers.
    const QKeyEvent* CurrentKeyEvent() const { return FCurrentKeyEvent; }
    // The key-down step: looks the key up in the key list in the current prefix state and runs
    // the command found. True when a command took the key.
    bool KeyDown(quint16 Key, int Shift);
    // Types one character as typed text is typed (no completion, hints or incremental search).
    void KeyPressChar(QChar Key);
    // Inserts text as typed at the caret: it replaces the selection where typing does and, in
    // overwrite mode, as many characters as it has; the caret moves behind it. One undo step.
    void InsertTypedText(const QString& Text);
    void ToggleBookMark(quint8 N);
    // Goes to bookmark N, keeping at least a quarter page between the caret and the window's
    // edge it came in from.
    void GoToBookMark(quint8 N);
    // Indent or unindent the selected lines, or the caret line.
    void EnTabBlock();
    void DeTabBlock();
    void EnTabLine();
    void DeTabLine();
    // Replays one recorded operation of a macro (the document's playback calls it).
    void ExecuteMacroOperation(TEasyMacroViewOperation ID, int Code, const TEasyUndoPayload* Data);
    // The indent text of the block indent and unindent commands while they run; empty otherwise.
    const QString& IndentStr() const { return FIndentStr; }
    // The column Enter (ForTab false) or Tab (true) takes the caret to.
    int GetIndentColumn(bool ForTab);
    // What an input method asks: the caret's rectangle (its candidate window opens there), the
    // caret line's text and the caret's place in it.
    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    void JumpCaret(int Char, int Line);
    void Deselect();
    void MoveCaret(int DeltaX, int DeltaY);
    bool MovePage(bool Up);
    void LineStart();
    void LineEnd(bool WithBlanks);
    void WordLeft();
    void WordRight();
    void NextWordEnd();
    void WindowEdge(bool Bottom);
    void InsertTab();
    // Deletes the text between the caret and where navigation command Code takes it.
    void DeleteToNavigation(quint8 Code);
    // Deletes the text from From to To (text points, From before To).
    void DeleteRange(QPoint From, QPoint To);

    std::unique_ptr<TEasyKeyList> FKeys = EasyCreateKeyList(kmDefault);
    TEasyKeyMapping FKeyMapping = kmDefault;
    int FKeyState = 0;
    bool FKeyProcessed = false;
    const QKeyEvent* FCurrentKeyEvent = nullptr;
    // Consecutive vertical moves keep the pixel column FVertNavigateX, measured with the
    // window scrolled to column FVertNavigateChar.
    bool FVertNavigateFlag = false;
    int FVertNavigateX = 0;
    int FVertNavigateChar = 0;
    // A series of page moves keeps the caret's pixel position of the first one; valid while the
    // caret stays where the last page move put it.
    bool FStorePageFlag = false;
    QPoint FStorePosition;
    QPoint FStorePageCaret;
    QString FIndentStr;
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
    // The desktop's primary selection (the text last selected in any program) inserted at the
    // caret, as the middle button does; nothing in a read-only document or where the desktop
    // has no primary selection.
    void PastePrimarySelection();
    void RepaintBracket(QPoint P);
    // Brackets at P count for the bracket pair (P lies in one of the bracket intervals); when
    // not, Before receives the end of the last interval before P ((-1, -1) when none).
    bool BracketCounts(QPoint P, QPoint* Before = nullptr) const;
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

    TEasyBlockSelMode FBlockSelMode = bsBoth;
    QPoint FSelStart{0, 0};
    QPoint FSelEnd{0, 0};
    bool FSelDirection = false;
    QPoint FBlockStart{-1, -1};
    // A played macro's selection step: the notice that ends its record keeps the selection.
    bool FKeepPlayedSelection = false;
    // A paste of the primary selection is under way: the text it selects is not offered as a
    // new primary selection (that stays what was pasted).
    bool FPastingPrimary = false;
    bool FSelectionStored = false;
    QRect FStoredSelRect;
    TEasySelType FStoredSelType = slNone;
    std::vector<int> FBracketIntervals;
    mutable TEasyLineOffsets FLineOffsets;
    std::vector<TEasyMarkedWord> FWordsToHilight;
    std::vector<TEasySpecialWordItem> FSpecialWordsDisplayed;
    std::vector<int> FSpecialWordsInvalid;
    int FSpecialWordStart = -1;
    int FSpecialWordEnd = -1;

    // ---- block keywords -------------------------------------------------------------------------
public:
    // Documents of more lines get no block-keyword highlight.
    static constexpr int BlockMatchMaxLines = 300000;
    // Lines not yet highlighted that a block match highlights itself before it leaves the
    // rest to the background pass; and the length of one slice of that pass.
    static constexpr int BlockMatchParseBudget = 2000;
    static constexpr int BackgroundParseSliceMs = 4;
    // Matches the block keywords round the caret again: the innermost pair that encloses it is
    // shown in BlockMatchColor, the words without a partner in BlockMatchErrorColor, and the
    // pair's level of the text becomes the intervals bracket matching keeps to. Runs (with
    // eoHighlightSpecialWords or eoHighlightBrackets) on every caret move, before the bracket
    // pair is looked for, and when the document's keyword index changed. The whole text is
    // highlighted first so that the index is complete (a few lines after an edit; a text not
    // yet highlighted that far is left to the background pass, which matches again when it
    // is done); the words are paired again only when the index changed.
    void UpdateBlockMatch();
    // Highlights the text below the part shown, in slices of a few milliseconds between the
    // events, until the whole text is current: the block keywords, folding and a jump far
    // down then find it done. Started by painting and by the block match.
    void StartBackgroundParse();
    bool BackgroundParseRunning() const { return FBackgroundParseTimer.isActive(); }
    // Told once the background pass has made the whole text current.
    std::function<void(TCustomEasyEdit* Sender)> OnBackgroundParseDone;
    // No block keywords shown, no bracket intervals.
    void ClearBlockMatch();
    const TEasyBlockMatch& BlockMatch() const { return FBlockMatch; }
    // The words shown: the unmatched ones and the matched pair, as copies of the index entries.
    const std::vector<TEasySpecialWordItem>& SpecialWordsDisplayed() const {
        return FSpecialWordsDisplayed;
    }
    // Indexes into SpecialWordsDisplayed: the unmatched words in text order, the matched pair.
    const std::vector<int>& SpecialWordsInvalid() const { return FSpecialWordsInvalid; }
    int SpecialWordStart() const { return FSpecialWordStart; }
    int SpecialWordEnd() const { return FSpecialWordEnd; }
    const std::vector<int>& BracketIntervals() const { return FBracketIntervals; }
    // The bracket pair round the caret that a markup block crosses (shown when the bracket
    // indexes find none): where its words start, (-1, -1) when there is none.
    QPoint OpenBracket2() const { return FOpenBracket2; }
    QPoint CloseBracket2() const { return FCloseBracket2; }

private:
    bool BlockMatchActive() const;
    // The keyword index changed since its words were paired.
    bool BlockMatchStale() const;
    // What is shown may no longer fit the index: words were deleted, or the index changed
    // since it was matched.
    bool BlockMatchOutdated() const;
    void RepaintSpecialWord(const TEasySpecialWordItem& W);
    // Repaints the rows (and minimap rows) of the words whose colouring differs between two
    // displays.
    void RepaintChangedSpecialWords(const std::vector<TEasySpecialWordItem>& OldWords,
                                    const std::vector<int>& OldInvalid, int OldStart, int OldEnd);

    TEasyBlockMatch FBlockMatch;
    const TEasySpecialWordsList* FBlockMatchList = nullptr;
    qint64 FBlockMatchRevision = -1;
    // The shown words are this code's: the unmatched ones first, then the pair's closing and
    // opening word; made for these two switches of the match result.
    bool FBlockWordsOwn = false;
    bool FShownInvalid = false;
    bool FShownLastDropped = false;
    int FShownInvalidCount = 0;
    int FShownOpen = -1;
    int FShownClose = -1;

    // ---- keys (2) -------------------------------------------------------------------------------
public:
    // The key-up step: when the last key typed Tab, Enter or one of AutoCorrectDelims and the
    // document has srAutoCorrect, the word that ends where that character went in is
    // auto-corrected. The last key no longer counts as processed.
    void KeyUp();
    // Raises OnWordAutoCorrect with CorrectWord preset to Word; true when it gave a correction.
    virtual bool DoWordAutoCorrect(const QString& Word, QString& CorrectWord);
    // The text an input method is composing: shown at the caret, underlined, over the text
    // there; it is not in the document. Empty while nothing is being composed.
    const QString& PreeditText() const { return FPreeditText; }
    // Where it shows, in client pixels (empty while there is none).
    QRect PreeditRect() const;

protected:
    void keyReleaseEvent(QKeyEvent* Event) override;
    // Draws the text being composed over what a paint of Region drew.
    void PaintPreedit(QPainter& P, const QRegion& Region);

private:
    // The word that ends at At is replaced by the correction OnWordAutoCorrect gives, unless
    // the document's spelling check accepts it. One undo step; the caret stays on its text.
    void AutoCorrectWord(QPoint At);

    QChar FLastKey;    // the character the last key typed (Tab and Enter as such), null if none
    QPoint FLastKeyAt; // where that character went in
    QString FPreeditText;

    // ---- folding and gutter ---------------------------------------------------------------------
public:
    // Computes every fold of the document anew from its text: one pass of the highlighter over
    // all lines, whose runs are matched against StartTokens and EndTokens. Entry i of Tokens is
    // the token kind start token i and end token i must have (a token beyond Tokens never
    // matches); TokenMarks[i] is the fold text of a block opened by start token i. An outermost
    // block starts collapsed, a nested one expanded, unless KeepCollapsing keeps the state the
    // line had. UsePrevLine opens a block on the line before its start token; UpdateCaret
    // unfolds what hides the caret and scrolls to it. Nothing without a highlighter. One
    // document update: the views hear of it once.
    void CollapseCode(const QStringList& StartTokens, const QStringList& EndTokens,
                      const QStringList& TokenMarks, const std::vector<int>& Tokens,
                      bool CaseSensitive, bool UpdateCaret, bool KeepCollapsing, bool UsePrevLine);
    // Clears the fold flags and levels of every line and shows every line; the fold texts stay.
    void UnCollapseCode();
    // Work counters for the tests: lines the last CollapseCode highlighted, token texts it
    // compared with the token lists, and lines whose fold flags its closing blocks wrote.
    qint64 CollapseLinesHighlighted = 0;
    qint64 CollapseTokenTests = 0;
    qint64 CollapseLinesMarked = 0;

    // The bands of the ruler settings' left and top indents.
    void PaintRulerIndents(QPainter& P);
    // The gutter strip, the line-number column, the gutter indent and the fold-button column
    // inside Rect, whose left edge is the gutter's.
    void PaintGutterBackground(QPainter& P, const QRect& Rect);
    // Line numbers, fold lines and buttons and the gutter images of the display rows from the
    // one that shows (StartChar, StartLine), the first at Rect's top, down to Rect's bottom.
    // PageIndex is the page in the page-layout view (its rows end with the page), PageLeft the
    // page's offset in the other views.
    void PaintGutterLines(QPainter& P, const QRect& Rect, int PageIndex, int StartLine,
                          int StartChar, int PageLeft);
    // The images of one display row of Line (columns [StartChar, EndChar)) placed from x = X
    // on: the fold button, the line style's image, a bookmark and the wrap mark. Drawn with P;
    // with TestOnly nothing is drawn (P may be null) and the result is the image whose cell
    // holds client x MouseX (-1 none); otherwise the last image drawn (-1 none). The mouse
    // finds a clicked fold button or bookmark with it.
    int PaintGutterImages(QPainter* P, int StartChar, int EndChar, int MouseX, bool TestOnly,
                          const QRect& RowRect, int LineStyle, int X, int Line);
    // The gutter image under a client point and the line of its row; -1 when none.
    int GutterImageAt(QPoint ClientPoint, int& Line);
    // The number of Line in Rect (none on a continuation row).
    void PaintLineNumber(QPainter& P, const QRect& Rect, bool ContinuationRow, int Line);
    // The right margin's line from Top to Bottom; in the page-layout view that of page
    // PageIndex, drawn only where the margin falls on the page.
    void PaintMarginLine(QPainter& P, int Top, int Bottom, int PageIndex = -1);
    // The rows the window shows, copied from the minimap's picture and shaded by the minimap's
    // lightness (darker on a light background, lighter on a dark one).
    void PaintMinimapViewport(QPainter& P);
    // The shading factor of the minimap's viewport: 0.7 while the mouse holds it, 0.8 while the
    // mouse is over the minimap, 0.95 otherwise; it fades from one to the other over 100 ms
    // after the mouse came or went. NowMs is a steady clock in milliseconds.
    double GetMinimapLightness(qint64 NowMs);
    double GetMinimapLightness();
    // Where the mouse is, for the minimap's shading: over the minimap, and holding its
    // viewport. The mouse handling tells it; a change starts the minimap's timer.
    void SetMinimapHover(bool OverMinimap, bool OnPage, qint64 NowMs);
    bool MouseOverMinimap() const { return FMouseOverMinimap; }
    // The shading factor the viewport was last painted with.
    double PageLightness() const { return FPageLightness; }
    // The minimap timer's tick: the strip is painted again when the shading changed.
    void MinimapTimerTick(qint64 NowMs);
    // The size of a drawn fold button: 9 pixels at 96 dots per inch.
    int CollapseButtonSize() const;

private:
    // The left edge of the fold-button cells (in the fold column, or on the gutter) for a
    // gutter starting at x = GutterLeft, and whether a button fits there.
    int FoldCellLeft(int GutterLeft, bool& Fits) const;
    // The fold line of a row inside a fold and the connecting lines of a fold button.
    void PaintFoldLine(QPainter& P, const QRect& Cell, int Line, bool LastRowOfLine);
    void PaintFoldButton(QPainter& P, const QRect& Cell, int Index, int Line, bool Image);
    // The nearest displayed line above (Step -1) or below (Step 1) Line; -1 when none.
    int NearestDisplayedLine(int Line, int Step) const;

    bool FMouseOverMinimap = false;
    bool FMouseOnMinimapPage = false;
    qint64 FMouseOverMinimapTime = 0; // when the mouse came or went; 0 once the fade is over
    double FPageLightness = 0.95;
    QBasicTimer FMinimapTimer;

    // ---- mouse ----------------------------------------------------------------------------------
public:
    // The mouse cursor stands on the gutter.
    bool CursorOnGutter() const;
    // Selected text is being dragged with the left button.
    bool TextIsDragging() const { return FSelState == seDrag; }
    // Client points: the band left of the text (in page layout the gutter of the page under
    // the point), the minimap strip at the right edge, and the frame of the rows the window
    // shows on it.
    bool PointOnGutter(QPoint P) const;
    bool PointOnMinimap(QPoint P) const;
    bool PointOnMinimapPage(QPoint P) const;
    // The style index of the character under a client point; -1 past the line's text.
    int StyleAtPoint(QPoint P) const;
    // The character under a client point is highlighted as a web or mail address.
    virtual bool IsUrlAt(QPoint P) const;
    // Opens the address whose characters (the run of one style) hold text point P.
    virtual void JumpToUrl(QPoint P);
    // The point lies on the fold mark drawn after a folded line's text, with fold buttons
    // painted (FoldMarkAtPoint) and with hints of folded text (IsCollapsedMarkAt, which keeps
    // the mark's text point in CollapseHintPos).
    bool FoldMarkAtPoint(QPoint P) const;
    virtual bool IsCollapsedMarkAt(QPoint P);
    QPoint CollapseHintPos() const { return FCollapseHintPos; }
    // The mouse rests on a folded block's mark (the hint of its text is wanted).
    bool CollapsedHint() const { return FCollapsedHint; }
    // One step of a mouse selection or text drag: the selection follows the mouse, or the
    // caret shows the drop point; the window scrolls when the mouse is beyond its edge. Timer
    // 11 runs it every 30 ms while the button is held.
    void SelectionTimerTick();
    bool SelectionTimerActive() const { return FSelectionTimer.isActive(); }
    // A double click opened a chance for a third click at the same pixel (timer 14).
    bool TripleClickPending() const { return FTripleClickSelection; }
    // The mouse selection ends: the timer stops and the state goes back to seNone.
    void EndMouseSelection();
    // The mouse handling's steps, as the mouse events run them. Shift holds the ss...Flag
    // bits; P is in client pixels.
    void MouseDown(Qt::MouseButton Button, int Shift, QPoint P);
    void MouseMove(int Shift, QPoint P);
    void MouseUp(Qt::MouseButton Button, int Shift, QPoint P);
    void DblClick(QPoint P);

    // The address of a clicked link that the desktop does not open directly (a file, an FTP
    // site): true lets the desktop open it. Without a handler it stays closed.
    std::function<void(TCustomEasyEdit* Sender, const QString& Url, bool& Allow)> OnConfirmUrl;
    // Files dropped on the control (local paths), and the text point they fell on. Without a
    // handler the drop is refused: file names never become text.
    std::function<void(TCustomEasyEdit* Sender, const QStringList& Files, QPoint At)> OnDropFiles;
    // The mouse came to rest on a folded block's mark (OnMark, its text point in
    // CollapseHintPos) or left it: the hint window shows or hides the folded text.
    std::function<void(TCustomEasyEdit* Sender, bool OnMark)> OnCollapsedMarkHover;
    virtual bool DoConfirmUrl(const QString& Url);
    virtual void DoDropFiles(const QStringList& Files, QPoint At);
    virtual void DoCollapsedMarkHover(bool OnMark);
    // Drags the selected text out of the control (Shift+press inside the selection).
    virtual void DragSelectedText();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    // Timers 11 and 14; false for the others.
    bool MouseTimerEvent(QTimerEvent* Event);
    // The mouse left the control: no hover over the minimap or a fold mark.
    void MouseLeft();

private:
    void StartSelectionScrollTimer();
    void StartTripleClickTimer(QPoint P);
    void StopTripleClickTimer();
    // The caret where a mouse selection step puts it (the word step), given the point under
    // the mouse.
    QPoint WordStepTarget(QPoint P, bool Forward, bool& Widened) const;
    // The cursor over the text: the hand over an address, the drag cursor while dragging.
    void UpdateUrlCursor(QPoint P);
    // The text point a drop at client point P falls on, the caret shown there.
    QPoint DropPoint(QPoint P);
    // Local files among the dropped data.
    static QStringList DroppedFiles(const QMimeData* Data);

    QBasicTimer FSelectionTimer;
    QBasicTimer FTripleClickTimer;
    QPoint FMousePos;    // the last mouse position (client pixels)
    int FMouseShift = 0; // its shift state
    bool FSelectionUpdated = false;
    bool FStartDrag = false;
    bool FDragFlag = false; // a press started a platform drag of the selection
    bool FTripleClickSelection = false;
    QPoint FTripleClickPos;
    bool FMouseOnGutter = false;
    bool FMouseOnMinimap = false;
    bool FMinimapDragging = false; // a press on the minimap's page frame drags it
    int FMinimapDragLine = 0;
    int FMinimapDragY = 0;
    bool FUrlUnderCursor = false;
    bool FCollapsedHint = false;
    QPoint FCollapseHintPos{-1, -1};
    bool FDropCaret = false; // a drag from outside shows the drop point with the caret

    // ---- printing -------------------------------------------------------------------------------
public:
    // What the control's pages are being painted for: the screen, a print preview or a printer.
    // On paper the sheets go without their frames and shadows.
    enum TEasyPrintMode { pmNone, pmPreview, pmPrinter };
    TEasyPrintMode PrintMode() const { return FPrintMode; }
    void SetPrintMode(TEasyPrintMode Value) { FPrintMode = Value; }
    // While the canvas is locked the control paints nothing on the screen: its pages are being
    // painted elsewhere. Locks nest.
    void LockCanvas() { ++FCanvasLock; }
    void UnlockCanvas() { FCanvasLock = std::max(FCanvasLock - 1, 0); }
    bool CanvasLocked() const { return FCanvasLock > 0; }
    // The page PaintPrintedPage paints.
    int PrintedPage() const { return FPrintedPage; }
    void SetPrintedPage(int Value) { FPrintedPage = std::max(Value, 0); }
    // Paints page PrintedPage of the page-layout view with its top-left corner at P's origin,
    // whatever the control's scroll position (which it keeps); nothing outside the page. False
    // when there is no such page.
    bool PaintPrintedPage(QPainter& P);
    // A hidden control of this class for printing a copy of this one's text.
    virtual std::unique_ptr<TCustomEasyEdit> CreatePrintCopy(QWidget* Parent) const;

private:
    TEasyPrintMode FPrintMode = pmNone;
    int FCanvasLock = 0;
    int FPrintedPage = 0;

    // ---- selection text and formatted export ----------------------------------------------------
public:
    // The selection as a read-only list of lines (printing copies it, find searches it).
    TEasySelStrings& SelStrings() const { return *FSelStrings; }
    // Display column (tabs expanded) -> character index of the line's text, and back, when the
    // document keeps tabs; otherwise, and for EasyLineEnd, the value itself. The third form
    // takes the line's text instead of its number.
    int GetRealChar(int Line, int Char) const;
    int GetRelativeChar(int Line, int Char) const;
    int GetRealChar(const QString& S, int Char) const;
    // The line that MaxLineWidth found widest (-1 before it was measured or for no lines); of
    // lines equally wide the last one.
    int MaxLineIdx() const { return FMaxLineIdx; }
    // Writes the whole document, or with Selection a stream selection (a column block writes
    // nothing), with its highlighting through a new exporter made by ExporterClass. The
    // exporter writes to Stream only when it is flushed at the end; it is freed on every path.
    // False when the stream did not take what was written.
    bool SaveToFmtStream(QIODevice& Stream, bool Selection,
                         const TEasyExporterClass& ExporterClass);
    // Creates or replaces the file, makes it the document's file name and writes the whole
    // document into it. False, with Error, when the file could not be written; what was there
    // before stays then.
    bool SaveToFmtFile(const QString& FileName, const TEasyExporterClass& ExporterClass,
                       QString* Error = nullptr);
    // The exporter of the export under way (null otherwise).
    TCustomEasyExporter* Exporter() const { return FExporter; }
    // The clipboard data of a copy with highlighting: the selection's plain text beside its RTF
    // and HTML. Null without a stream selection (a column block has only its plain copy).
    std::unique_ptr<QMimeData> CreateHighlightedMimeData();
    // Puts the stream selection on the clipboard as plain text, RTF and HTML; a column block
    // (or no selection) is copied as a plain copy is.
    void CopyWithHighlighting();
    virtual void DoExporterCreated();
    virtual void DoFmtStreamSaved();

protected:
    // The exporter of an export (OnExporterCreated is raised once it is made).
    virtual std::unique_ptr<TCustomEasyExporter>
    CreateExporter(const TEasyExporterClass& ExporterClass, QIODevice& Stream,
                   const TEasyFont& Font);
    // Writes one run of text in the colours and font style the painter gives Style.
    virtual void SetExportAttributes(TCustomEasyExporter& AExporter, const QString& Text,
                                     int Style);
    // Starts an output line for Line; a break before it unless it is the first line exported.
    virtual void ExportLineBreak(TCustomEasyExporter& AExporter, int Line, bool First);
    // The object character of Style reached the export: nothing in this class.
    virtual void ExportHook(TCustomEasyExporter& AExporter, int Style) {
        Q_UNUSED(AExporter);
        Q_UNUSED(Style);
    }

private:
    friend class TEasySelStrings;
    // Exports the characters of Line between the 1-based display columns First and Last (Last
    // excluded; EasyLineEnd: to the line's end). FirstLine is true for the first line exported
    // and false afterwards.
    void ExportLine(TCustomEasyExporter& AExporter, int Line, int First, int Last, bool& FirstLine);

    std::unique_ptr<TEasySelStrings> FSelStrings = std::make_unique<TEasySelStrings>(this);
    TCustomEasyExporter* FExporter = nullptr;
    std::unique_ptr<TCustomEasyEditorAttributes> FAttributes;
    // ---- find, replace and go-to (easyeditor_find.cpp) ------------------------------------------
public:
    // Every search and replacement uses the options all editors share (GetEasySearchSettings),
    // so that find-next in one editor goes on with a search begun in another.
    // One search from the caret (or inside the selection), no wrap; a failure is reported.
    bool Find() { return FindEx(false); }
    // Silent: nothing is reported (neither failures nor pattern errors).
    bool FindEx(bool Silent);
    // The next match, the next replacement (after a replace, or with Code 27) or the next
    // incremental match; nothing until a dialog search has started a series. ARepeat lets the
    // search wrap round the end of the text.
    void FindNextEx(quint8 Code, bool ARepeat);
    bool Replace();
    // Count receives the replacements made. A read-only document replaces nothing.
    bool ReplaceEx(int& Count);
    // The matches from the caret on; the caret stays where it is.
    int OccurrenceCount();
    // The caret to line GotoLineNumber (1-based), with a navigate-back mark there.
    void GotoLine();
    // Obtains the dialog of command Code: OnBeforeCreateDialog, else the registered dialog of
    // its kind. Modal tells how it runs. False when there is none.
    virtual bool DoCreateDialog(quint8& Code, QWidget*& Form, bool& Modal);
    // Run by the hook codes 68, 69 and 71; nothing here.
    virtual void ExecuteFindHook() {}
    virtual void ExecuteReplaceHook() {}
    // The dialogs a program registers for every editor: an instance, else a factory for one
    // (given the owner). None are registered by default.
    enum TEasyDialogKind { dkFind, dkReplace, dkGotoLine };
    struct TEasyRegisteredDialog {
        QPointer<QWidget> Instance;
        std::function<QWidget*(QWidget* Owner)> Create;
    };
    static TEasyRegisteredDialog& RegisteredDialog(TEasyDialogKind Kind);
    // The answers to the replace prompt.
    enum TEasyReplaceAnswer { raYes, raNo, raCancel, raAll };
    // Work counters for the tests: lines the one-pass replace-all looked at, matches it
    // replaced, and its writes to the document (one a line; one a match on a line whose tabs
    // the document keeps).
    qint64 ReplaceLinesScanned = 0;
    qint64 ReplaceMatches = 0;
    qint64 ReplaceEdits = 0;

protected:
    // "Replace this occurence of '%s'?" with Yes, No, Cancel and All, its top-left corner at
    // ScreenPos (below the match).
    virtual TEasyReplaceAnswer AskReplace(const QString& Text, QPoint ScreenPos);
    // A message of the search commands: information, or an error box (incremental search).
    virtual void ShowSearchMessage(const QString& Text, bool Error = false);

private:
    bool DoSearch(int& Len, bool Silent, bool WrapAround);
    void ShowFoundText(TEasySearchScope Scope, TEasySearchDirection Direction, bool ToEnd, int Len,
                       QPoint Point);
    bool DoReplace(int& Count, bool WrapAround);
    // One search and replacement. An All answer opens an update in AllUpdate for the rest.
    bool ReplaceOnce(int& Count, bool WrapAround, std::optional<TEasySourceUpdate>& AllUpdate);
    bool ReplaceAllLoop(int& Count, bool WrapAround);
    // Replace-all without prompt searching forwards: one pass over the scope, each line
    // written once, in the update bracket the caller holds.
    bool ReplaceAllForward(int& Count, bool WrapAround);
    // The text of the matched characters as the replacement puts them in (PreserveCase).
    QString ReplacementFor(const QString& Matched) const;
    // Puts text in at the document's caret, line breaks included; the caret ends behind it.
    void InsertReplacement(const QString& Text);
    void TakeSearchText();
    QPoint PointToSelectionRelative(QPoint P) const;
    QPoint SelectionRelativeToPoint(QPoint P) const;
    // The lines of the selection as the search sees them (tabs expanded).
    QStringList SelectionSearchLines() const;
    bool FInReplaceAll = false;     // replace-all without prompt: no match is shown
    bool FReplaceCancelled = false; // the replace prompt was answered with Cancel

    // ---- find-word highlighting and incremental search (easyeditor_findwords.cpp) ---------------
public:
    // Marks every whole-word occurrence of StrToHighlight (SelectedMatchColor); true when there
    // is one. The marks are not moved by later edits.
    bool HighlightFindWords(const QString& StrToHighlight, bool CaseSensitive);
    void UnHighlightFindWords();
    // Selects the next (or previous) marked occurrence from the caret, wrapping round; without
    // marks and without a selection, the word at the caret.
    void SelectHilightedNext(bool MoveDownwards);
    void DoneIncrementalSearch();
    bool InIncrementalSearch() const { return FInIncrementalSearch; }
    const QString& IncrSearchString() const { return FIncrSearchString; }
    // One step of the incremental search: Text appended, or with Shorten the last character
    // taken off; the caret and selection go to the match. False when there is none.
    bool IncrementalSearch(const QString& Text, bool Shorten);
    // Rectangles the find-word marks invalidated (a work counter for the tests).
    qint64 FindWordRepaints = 0;

private:
    // The keys of an incremental search: typed text, Backspace and Escape. True when taken.
    bool IncrementalSearchKey(quint16 Key, int Shift, const QString& Text);
    // A caret move or an edit the control did not make itself ends the incremental search.
    void IncrementalSearchNotice(TEasyEditSourceStates States);
    // Repaints the marks of occurrences on lines First..Last.
    void InvalidateFindWords(int First, int Last);

    std::unique_ptr<TEasySearchSettings> FIncrementalSettings;
    QString FIncrSearchString;
    bool FIncrSearchFlag = false;
    bool FInIncrementalSearch = false;
    // ---- completion list, hints and code templates (easyeditor_popup.cpp) -----------------------
public:
    // The completion list, made on first use: hidden, as large as PopupWindow says, the
    // control's child until the popup borrows it.
    TEasyListBox* PopupListBox();
    // The hint window, made on first use.
    TEasyHint* PopupHint();
    // The window that shows the chosen item's description beside the open list; null before
    // the first description was shown.
    TEasyHintWindow* PopupDocHint() const { return FPopupDocHint.get(); }
    // Shows a completion list of AStrings with the keys routed to it: UseCurrentPos anchors it
    // at the caret (else at AutoCompletePos); a filtered list narrows to the items whose code
    // string begins with the typed word as the user types.
    void ShowPopupListBox(const QStringList& AStrings, bool UseCurrentPos, bool FilterStrings);
    // Closes the open list, not accepted.
    void HidePopupListBox();
    // The list of this control is open.
    bool PopupListVisible() const;
    void ShowPopupHint(const QString& S, QPoint Point, bool AutoHide);
    void ShowPopupHintEx(const QString& S, QPoint Point, bool AutoHide, bool KeepActive);
    void ShowPopupColorHint(const QColor& C, QPoint Point, bool AutoHide);
    void ShowPopupColorHintEx(const QColor& C, QPoint Point, bool AutoHide, bool KeepActive);
    // The hint one line above text point HintPos.
    void DisplayHintAbove(const QString& S, bool AutoHide, QPoint HintPos);
    void DisplayColorHintAbove(const QColor& C, bool AutoHide, QPoint HintPos);
    void HidePopupHint();
    bool PopupHintVisible() const;
    // Requests a completion at the caret after AutoCompletePause, or at once.
    void ExecAutoComplete(QChar Key);
    void ExecAutoCompleteNow(QChar Key);
    // Sorts CodeTemplates by name (case-insensitive; equal names keep their order).
    void TemplatesCustomSort();
    // The word of an unmatched block keyword near the caret: WType 1 the first unmatched
    // closing word that reaches the caret, 2 the last unmatched opening word before the first
    // one that does. Empty when none qualifies.
    QString GetMissingWordForInvalide(int WType);
    // Made on first use, freed with the control.
    TEasyCodeTemplates& CodeTemplates();
    QPoint AutoCompletePos() const { return FAutoCompletePos; }
    void SetAutoCompletePos(QPoint Value) { FAutoCompletePos = Value; }
    QPoint AutoCompletePosEnd() const { return FAutoCompletePosEnd; }
    // The end of the text the chosen item replaces (on the anchor's line); OnBeforeInsertPopup
    // may move both ends.
    void SetAutoCompletePosEnd(QPoint Value) { FAutoCompletePosEnd = Value; }
    // The key and shift bits that request a completion (0: none).
    quint16 CodeParamShortCut() const { return FCodeParamShortCut; }
    void SetCodeParamShortCut(quint16 Key, int Shift) {
        FCodeParamShortCut = Key;
        FCodeParamShortCutShift = Shift;
    }
    bool InTemplateCallBack() const { return FInTemplateCallBack; }
    // The completion timer (12) or the hint timer (13) is waiting.
    bool AutoCompleteTimerActive() const { return FAutoCompleteTimer.isActive(); }
    bool HintTimerActive() const { return FHintTimer.isActive(); }
    // What the timers run when they expire (the tests call them directly).
    bool RunAutoComplete();
    // The completion delay runs out now, as when timer 12 expires: false when no request
    // waits. The scenario tests drive the delay by this instead of waiting for it.
    bool ExpireAutoCompleteTimer();
    void ShowCollapsedHint();
    // The list closed: the chosen item or template goes into the text.
    void PopupListClosed(bool Accepted);
    // Inserts template Index at AutoCompletePos as one undo step.
    void InsertCodeTemplate(int Index);
    // Narrows (or preselects in) the open list for the typed word.
    void FilterPopupList();
    // Keys while the list is open; true when the key was handled.
    bool PopupListKeyDown(quint16& Key, int Shift);
    void PopupListKeyPress(QChar Key);
    // A pending completion request is dropped (the document lost the focus).
    void StopAutoCompleteTimer();

protected:
    void DoShowPopupList(const QStringList& Strings, bool RouteKeys, bool FilterStrings,
                         bool UseCurrentPos);
    int FindPopupItem(const QStringList& Strings, const QString& Word);
    void SizePopupList();
    // The description of the chosen item shown beside the list, or hidden when it has none.
    void UpdatePopupDocHint();
    void SelectTemplateWord();
    void StartAutoCompleteTimer();
    void StartHintTimer();
    void StopHintTimer();
    bool HasFocusOrPopup() const;
    // The key path's side of the popups: a key for the open list, the completion short-cut;
    // true when the key was taken.
    bool PopupKeyPress(QKeyEvent* Event);
    // A typed character may request a completion.
    void AfterTypedChar(QChar Key);
    // Timers 12 and 13; true when the event was one of theirs.
    bool PopupTimerEvent(QTimerEvent* Event);

private:
    // The list goes back to the control and the timers stop: the control is going.
    void ReleasePopups();
    QPoint GlobalCaretPoint(QPoint TextPoint, int DeltaY) const;
    TEasyListBox* FPopupListBox = nullptr;
    std::unique_ptr<TEasyHint> FPopupHint;
    std::unique_ptr<TEasyCodeTemplates> FCodeTemplates;
    // The parsed items of the last filtered list and the strings they were made from.
    std::vector<TEasyRtfItem> FAcItemsRtfCopy1;
    QStringList FAcItemsRtfSource;
    bool FAcItemsRtfValid = false;
    // The item each row of a filtered list shows (the rows are ranked, not in item order).
    std::vector<int> FPopupRowItems;
    // The description of the chosen item beside the open list ("#DOCSTART#...#DOCEND#" of its
    // code string), created on first use.
    std::unique_ptr<TEasyHintWindow> FPopupDocHint;
    QPoint FAutoCompletePos{0, 0};
    QPoint FAutoCompletePosEnd{0, 0};
    QChar FAutoCompleteChar;
    bool FInTemplateCallBack = false;
    bool FRouteKeys = false;
    quint16 FCodeParamShortCut = 0;
    int FCodeParamShortCutShift = 0;
    QList<int> FTemplateIndexes; // the template of each line of a template list
    QBasicTimer FAutoCompleteTimer;
    QBasicTimer FHintTimer;
};

// ---- mouse: the mouse-button bits the shift states carry beside Shift, Alt and Ctrl ------------
enum { ssLeftFlag = 8, ssRightFlag = 16, ssMiddleFlag = 32, ssDoubleFlag = 64 };

// The intersection of two rectangles in Result (a null rectangle when they do not meet); true
// when they meet.
bool IntersectRects(QRect& Result, const QRect& A, const QRect& B);

// The control as the program places it.
class TEasyEdit : public TCustomEasyEdit {
    Q_OBJECT
public:
    explicit TEasyEdit(QWidget* AParent = nullptr) : TCustomEasyEdit(AParent) {}
};
