/*
 * Ties one editor view to a document: it follows the document's notices, keeps its own caret,
 * selection, scroll position and wrap map in step, converts between text points and pixels, and
 * paints the invalid part of the viewport. A notice enters at SourceNotify, which brings the
 * display rows up to date first, then the positions and the areas to repaint, and runs the
 * handlers last. FWindowLine and FWindowChar hold the scroll position, as rows and columns in the
 * normal layout but as pixels in page layout. Painting runs from paintEvent to Paint or
 * PaintPages, which take their rows from DisplayRow and GetPaintText.
 */
#include "editor/view/easyeditor.h"

#include "editor/model/easysettings.h"
#include "editor/view/easyfontman.h"
#include "editor/view/easypages.h"
#include "editor/view/easyviewutils.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {
// One insert/overwrite mode for every control of the program.
bool GOverwrite = false;
// Every control alive, in the order they were made.
std::vector<TCustomEasyEdit*>& LiveControls() {
    // A function-local static is made on first use, so a control built during the start-up of
    // another unit finds the list ready.
    static std::vector<TCustomEasyEdit*> list;
    return list;
}
} // namespace

const std::vector<TCustomEasyEdit*>& TCustomEasyEdit::Controls() {
    return LiveControls();
}

bool TCustomEasyEdit::Overwrite() {
    return GOverwrite;
}

void TCustomEasyEdit::SetOverwrite(bool Value) {
    if (Value == GOverwrite)
        return;
    // Stored before anyone is told: a handler that asks Overwrite() gets the new mode, and one
    // that sets the same mode again returns at once.
    GOverwrite = Value;
    // Each document hears of it once (its status shows the mode), each caret takes its shape.
    // (A handler may make or free controls meanwhile: the list is taken first.)
    const std::vector<TCustomEasyEdit*> controls = LiveControls();
    // The documents already told. With two views on one document and a third view on another, two
    // updates are sent, not three.
    std::vector<TCustomEasyEditSource*> told;
    for (TCustomEasyEdit* e : controls) {
        TCustomEasyEditSource* doc = e->EditSource();
        if (std::find(told.begin(), told.end(), doc) != told.end())
            continue;
        told.push_back(doc);
        doc->BeginSourceUpdate(oprOther);
        doc->IncludeState(csInsModeChanged);
        doc->EndSourceUpdate();
    }
    for (TCustomEasyEdit* e : LiveControls())
        if (e->FOptions.Contains(eoOverwriteCaret))
            e->UpdateCaretShape();
}

// Builds the parts first, then sets the font, attaches the internal document and connects the
// bars. The order matters: the font change and the first notices already run through handlers that
// use the painter, the page list and the wrap list.
TCustomEasyEdit::TCustomEasyEdit(QWidget* AParent) : QAbstractScrollArea(AParent) {
    const int dpi = logicalDpiX();
    FGutter = std::make_unique<TEasyEditorGutter>(this, dpi);
    // Only a callback is stored here. FLineNumbers is made a few lines further down, so the gutter
    // must not ask before then.
    FGutter->SetLineNumbersOnGutter([this] {
        return FLineNumbers->Visible() && FLineNumbers->Options().Contains(lnPaintOnGutter);
    });
    FMargin = std::make_unique<TEasyEditorMargin>(this);
    FMiniMap = std::make_unique<TEasyEditorMinimap>(this, dpi);
    FLineNumbers = std::make_unique<TEasyLineNumbers>(this);
    FLineStyles = std::make_unique<TEasyLineStyles>(this);
    FColors = std::make_unique<TEasyEditorColors>(this);
    // The parser is looked up at each change, so the colours go to the document shown at that
    // time; a document without a parser gets nothing.
    FColors->OnChange = [this] {
        if (Parser())
            Parser()->ExchangeColors(FColors.get(), true);
    };
    FInternalEditSource = std::make_unique<TEasyEditSource>();
    FRuler = std::make_unique<TEasyEditorRuler>(this);
    FLineDivider = std::make_unique<TEasyLineDivider>(this);
    FPageList = std::make_unique<TEasyPages>(this, dpi); // pages and rulers
    FPopupWindow = std::make_unique<TEasyPopupWindow>();
    FPainter = std::make_unique<TEasyPainter>(this);
    FIndentPainter = std::make_unique<TIndentPainter>(this);
    // Lines without display rows are wrapped when the map is first asked about them.
    FWrapList = std::make_unique<TEasyWrapList>();
    FWrapList->OnWrap = [this](TEasyWrapList*, int FirstLine, int LastLine) {
        WrapListNeedsLines(FirstLine, LastLine);
    };
    InitFont();
    // The control starts on its own document while FEditSource stays null, which EditSource()
    // reads as "use the internal one".
    Attach(FInternalEditSource.get());
    setFocusPolicy(Qt::StrongFocus);
    // Composed characters (dead keys) and input methods reach the control as committed text.
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true); // the cursor changes over the gutter and the selection
    viewport()->setAcceptDrops(true);   // text and files dropped on the text
    // With no automatic fill and an opaque paint event, Qt clears nothing before a paint. Paint
    // must therefore cover the whole area it is given, which is why it also fills the space below
    // the last row and the strip right of the text.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    FAutoCorrectDelims = QStringLiteral(" .,;:\t");
    // The bars report their actions as scroll codes; their value follows the window, never the
    // other way round while a thumb is dragged.
    for (const bool vertical : {false, true}) {
        QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
        // Without tracking the bar keeps its value while the thumb is dragged. The drag is
        // followed through sliderMoved and its end through sliderReleased instead.
        bar->setTracking(false);
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, vertical](int Action) { ScrollBarAction(vertical, Action); });
        connect(bar, &QAbstractSlider::sliderMoved, this,
                [this, vertical](int) { ScrollBarAction(vertical, QAbstractSlider::SliderMove); });
        connect(bar, &QAbstractSlider::sliderReleased, this,
                [this, vertical] { ScrollBarReleased(vertical); });
    }
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(EasyScaleToScreen(185, dpi), EasyScaleToScreen(89, dpi));
    // Entered in the list only when the parts exist, because SetOverwrite and users of Controls()
    // reach into every control they find there.
    LiveControls().push_back(this);
    CalcLineNumberWidth();
    UpdateScrollBars();
}

// Undoes the constructor while the members still exist: popups go first, then the control leaves
// the list of live controls, the caret timer stops and the document forgets this view.
TCustomEasyEdit::~TCustomEasyEdit() {
    ReleasePopups();
    std::erase(LiveControls(), this);
    FCaretTimer.stop();
    Detach(EditSource());
    // Cut by hand because QObject would drop the connection only after the members are gone, and
    // the connected lambda uses them.
    if (FEditSource)
        disconnect(FEditSourceDestroyed);
}

void TCustomEasyEdit::InitFont() {
    QFont f = font();
    SetDefaultEditorFont(f);
    setFont(f); // the control's own font from now on, not its parent's
}

// Replaces the whole text of this view's document, also when just the selection of Source is
// taken. A null Source leaves the text as it is.
void TCustomEasyEdit::AssignLinesFrom(TCustomEasyEdit* Source, bool SelectionOnly) {
    if (!Source)
        return;
    if (SelectionOnly)
        Lines().Assign(Source->SelectedLines()); // a copy first: Source may show this document
    else
        Lines().Assign(Source->Lines());
}

// ---- the document
// ---------------------------------------------------------------------------------

TCustomEasyEditSource* TCustomEasyEdit::EditSource() const {
    // Never null once the constructor has made the internal document, so callers use the result
    // without a test.
    return FEditSource ? FEditSource : FInternalEditSource.get();
}

// Makes this view a listener of Source, under its own address as the key that Detach uses later.
// Attaching does not refresh anything by itself: SetEditSource follows it with EditSourceChanged.
void TCustomEasyEdit::Attach(TCustomEasyEditSource* Source) {
    Source->AddNotifier([this](TCustomEasyEditSource* Sender,
                               TEasyNotice& Notice) { SourceNotify(Sender, Notice); },
                        this);
    // The document has one such setting for all its views, so attaching overwrites what an earlier
    // view put there. The collapsing marks below work the same way.
    Source->SetUsePages(PageType() != ptNormal);
    // The first view becomes the active one. A later view of the same document leaves that role
    // alone and keeps its own caret in FCaret.
    if (!Source->ActiveEdit())
        Source->SetActiveEdit(this);
    // A played macro's view operations go to the view that edits the document then.
    if (!Source->OnExecuteMacroOperation)
        Source->OnExecuteMacroOperation = [Source](TEasyMacroViewOperation ID, int Code,
                                                   const TEasyUndoPayload* Data) {
            // The handler captures the document and not this view, so it stays usable after the
            // view that installed it has gone. With no active view, or one of another class, the
            // cast gives null and the operation is dropped.
            if (auto* view = dynamic_cast<TCustomEasyEdit*>(Source->ActiveEdit()))
                view->ExecuteMacroOperation(ID, Code, Data);
        };
    Source->SetUseCollapsingMarks(FCollapseOptions.Contains(coPaintCollapsedButtons));
}

// The active role is given up only if this view holds it, so another view that is being edited
// keeps it. No other view is made active in its place.
void TCustomEasyEdit::Detach(TCustomEasyEditSource* Source) {
    Source->RemoveNotifier(this);
    if (Source->ActiveEdit() == this)
        Source->SetActiveEdit(nullptr);
}

void TCustomEasyEdit::SetEditSource(TCustomEasyEditSource* Value) {
    if (Value == FEditSource)
        return;
    // Must run before FEditSource changes, since EditSource() still names the old document here.
    Detach(EditSource());
    if (FEditSource)
        disconnect(FEditSourceDestroyed);
    FEditSource = Value;
    if (FEditSource) {
        // A document freed while shown detaches itself; the control falls back to its own.
        FEditSourceDestroyed = connect(FEditSource, &QObject::destroyed, this, [this] {
            // Set to null first, so that EditSource() already answers with the internal document
            // when the next two calls ask. The document itself is not touched: at this signal only
            // its QObject part is left.
            FEditSource = nullptr;
            Attach(FInternalEditSource.get());
            EditSourceChanged();
        });
    }
    Attach(EditSource());
    EditSourceChanged();
}

// Drops everything measured or remembered from the old text and starts again on the new one. The
// wrap map is cleared and rebuilt before the caret and the bars, because their rows come from it.
void TCustomEasyEdit::EditSourceChanged() {
    ClearBlockMatch();
    FWrapList->ClearList();
    FWrapLine = -1;
    if (FWordWrap)
        UpdateWordWrap(0, INT_MAX, true);
    CalcLineNumberWidth();
    // Starts at the document's own position, also when another view is the active one. The clamp
    // covers a position that lies past the end of the text.
    FCaret = ClampPoint(EditSource()->CurrentPosition());
    FSelType = slNone;
    FSelRect = QRect();
    FSearchRect = QRect();
    FPainter->FontChanged();
    if (FOptions.Contains(eoHighlightBrackets))
        EditSource()->SetNeedBrackets(true);
    FPageList->TextChanged(0);
    if (FOptions2.Contains(eoHighlightSpecialWords) ||
        FOptions2.Contains(eoCodeCollapseSpecialWords) || FOptions.Contains(eoHighlightBrackets))
        EditSource()->SetNeedSpecialWords(true);
    // The scroll position survives where the new text is long enough. With the window at row 500
    // and a highest top row of 80, it becomes 80.
    FWindowLine = std::min(FWindowLine, MaxTopLine());
    FMaxLineIdx = -1; // another text: its widest line is measured when asked for
    FStoredPositions.clear();
    UpdateScrollBars();
    EnsureCaretVisible();
    UpdateCaretPos();
    InvalidateMinimap(0, EasyLineEnd);
    viewport()->update();
}

// Brings the line into the text and the column to 0 or more. Columns past the end of a line stay,
// since the caret may stand there. In a text of 10 lines (-3, 25) becomes (0, 9) and (200, 4) is
// unchanged; in an empty text the line is 0.
QPoint TCustomEasyEdit::ClampPoint(QPoint P) const {
    const int count = LineCount();
    P.setY(std::clamp(P.y(), 0, std::max(count - 1, 0)));
    P.setX(std::max(P.x(), 0));
    return P;
}

// The active view reads the document's position; every other view answers with its own FCaret,
// which ShiftPositions moves along with edits made elsewhere.
QPoint TCustomEasyEdit::CurrentPosition() const {
    // A caret left past the end of a document another view shrank is never used as it is.
    return ClampPoint(EditSource()->ActiveEdit() == this ? EditSource()->CurrentPosition()
                                                         : FCaret);
}

// Makes this view active first, so that the notice of the move finds it active and updates its
// caret. FCaret is then read back instead of copied from Value, to hold what the document settled
// on.
void TCustomEasyEdit::SetCurrentPosition(QPoint Value) {
    TCustomEasyEditSource* doc = EditSource();
    doc->SetActiveEdit(this);
    doc->SetCurrentPosition(Value);
    FCaret = doc->CurrentPosition();
}

// ---- notices
// --------------------------------------------------------------------------------------

void TCustomEasyEdit::SourceNotify(TCustomEasyEditSource* Sender, TEasyNotice& Notice) {
    // These two calls see every notice, before the branches below that return early for one kind.
    PagesNotice(Notice);
    SelectionSourceNotify(Sender, Notice);
    if (auto* shift = std::get_if<TEasyShiftNotice>(&Notice)) {
        ShiftPositions(*shift);
        return;
    }
    if (auto* lines = std::get_if<TEasyLinesNotice>(&Notice)) {
        FIndentPainter->EditorSourceChanged();
        if (!lines->Range.IsEmpty()) {
            NoteChangedLines(lines->Range.FirstLine,
                             lines->Range.LineDelta() != 0 ? EasyLineEnd : lines->Range.LastLine);
            const bool moved = WrapChangedLines(lines->Range);
            const int last =
                lines->Range.LineDelta() != 0 || moved ? EasyLineEnd : lines->Range.LastLine;
            InvalidateTextRange(0, EasyLineEnd, lines->Range.FirstLine, last);
        }
        UpdateScrollBars();
        return;
    }
    // Only the active view answers, since the move goes through its wrapped rows. Without word
    // wrap the move stays as the document sent it.
    if (auto* move = std::get_if<TEasyCaretMoveNotice>(&Notice)) {
        if (FWordWrap && Sender->ActiveEdit() == this)
            AdjustWrapNavigate(move->From, move->DeltaX, move->DeltaY);
        return;
    }
    if (std::get_if<TEasyCollapseNotice>(&Notice)) {
        // Only a wrapped view keeps rows of its own that must be matched to the folds. Otherwise
        // LineToDisplayLine and DisplayLineToLine ask the text itself.
        if (FWordWrap) {
            SynchronizeWrapList();
            RowsMovedFrom(0);
        }
        UpdateScrollBars();
        viewport()->update();
        return;
    }
    auto* change = std::get_if<TEasyChangeNotice>(&Notice);
    if (!change)
        return;
    const TEasyEditSourceStates st = change->States;
    // Kept because TextRangeToRect reads it: after a bookmark or line style change the repainted
    // rectangle has to take in the gutter.
    FLastChangeStates = st;
    const bool active = Sender->ActiveEdit() == this;
    // The display rows follow the text first: everything below measures with them.
    bool moved = false;
    if (!change->Range.IsEmpty() &&
        (st.Contains(csEdit) || st.Contains(csParagraphChanged) || st.Contains(csCountChanged)))
        moved = WrapChangedLines(change->Range);
    if (!change->Range.IsEmpty() && (st.Contains(csEdit) || st.Contains(csParagraphChanged)))
        NoteChangedLines(change->Range.FirstLine,
                         change->Range.LineDelta() != 0 ? EasyLineEnd : change->Range.LastLine);
    if (st.Contains(csVisibleChanged) && FWordWrap) {
        SynchronizeWrapList();
        RowsMovedFrom(change->Range.IsEmpty() ? 0 : change->Range.FirstLine);
    }
    if (st.Contains(csCountChanged) || change->Range.LineDelta() != 0) {
        // Lines came or went: a scroll position below the end is pulled back (without a bar,
        // so far that the last row stays at the bottom).
        const int oldLine = FWindowLine;
        SetTopLine(std::min(FWindowLine, MaxTopLine()));
        if (FWindowLine != oldLine)
            viewport()->update();
        FCaret = ClampPoint(FCaret);
        if (FSelType != slNone) {
            const QPoint a = ClampPoint(FSelRect.topLeft());
            const QPoint b = ClampPoint(QPoint(FSelRect.right(), FSelRect.bottom()));
            FSelRect = QRect(a, b);
        }
    }
    if (st.Contains(csEdit) || st.Contains(csParagraphChanged) || st.Contains(csVisibleChanged)) {
        const TEasyChangedRange r = change->Range;
        // A known range repaints its own rows. An empty range says nothing about where the change
        // was, so the whole viewport is repainted.
        if (!r.IsEmpty()) {
            const int last = r.LineDelta() != 0 || moved ? EasyLineEnd : r.LastLine;
            InvalidateTextRange(0, EasyLineEnd, r.FirstLine, last);
        } else {
            viewport()->update();
        }
    } else if (st.Contains(csBookMarkChanged) || st.Contains(csLineStyleChanged)) {
        viewport()->update();
    }
    // Undo drops the selection; a played macro (which runs through the same records) keeps
    // the selections its steps make.
    // A played selection step ends inside the record's update: its notice keeps the selection.
    const bool keepPlayed = FKeepPlayedSelection && Sender->MacroState() == csPlayingMacro;
    // The flag counts for one change notice; keepPlayed carries its value to the test further
    // down.
    FKeepPlayedSelection = false;
    if (st.Contains(csUndo) && FSelType != slNone && Sender->MacroState() != csPlayingMacro) {
        FSelType = slNone;
        viewport()->update();
    }
    // A plain caret move concerns the active view alone, but an edit concerns every view of the
    // document. A second view can thus lose its selection through typing in the first, yet not
    // through the first one's arrow keys.
    if ((st.Contains(csPositionChanged) && active) || st.Contains(csEdit)) {
        if (FLineDivider->Options().Contains(ldHighlightCurrentLine) &&
            Sender->OldPosition().y() != Sender->CurrentPosition().y()) {
            InvalidateTextRange(0, EasyLineEnd, Sender->OldPosition().y(),
                                Sender->OldPosition().y());
            InvalidateTextRange(0, EasyLineEnd, Sender->CurrentPosition().y(),
                                Sender->CurrentPosition().y());
        }
        // Code that moves the caret itself raises a counter to keep what a move normally drops:
        // one each for the selection, the search range and the end-of-line state. Each is reset
        // here only while its counter is zero.
        if (FSelUpdateCount == 0 && !keepPlayed && !FOptions.Contains(eoPersistentBlocks) &&
            FSelType != slNone) {
            FSelType = slNone;
            viewport()->update();
        }
        if (FSearchUpdateCount == 0)
            SetSearchRect(QRect());
        if (FEndOfLineUpdateCount == 0)
            FLineEnd.FPos = false;
        if (active) {
            // Taken over only by the active view. In the others the caret has been shifted with
            // the text and stays where their user left it.
            FCaret = Sender->CurrentPosition();
            // A waiting completion belongs to the place it was asked at: a caret that left it
            // (a key, a click, a command) drops the request, so no list opens over text the
            // person has moved on from.
            if (FAutoCompleteTimer.isActive() && FCaret != FAutoCompletePos)
                StopAutoCompleteTimer();
            if (Sender->JumpToBookMark() && FOptions.Contains(eoCenterOnBookmark))
                CenterCurrentLine(true);
            else
                EnsureCaretVisible();
            // The caret moves by itself; only what it leaves and reaches is painted.
            if (FCaretCreated && GetCaretSize() != FCaretSize)
                UpdateCaretShape();
            else
                UpdateCaretPos();
        }
        // The number of lines may have gained or lost a digit, which moves the left edge of the
        // text. The bars are therefore updated after it.
        UpdateLineNumberWidth();
        UpdateScrollBars();
    }
    if (st.Contains(csEdit))
        FIndentPainter->EditorSourceChanged();
    if (st.Contains(csReadOnlyChanged) && FOptions.Contains(eoUseReadOnlyColor))
        viewport()->update();
    if (st.Contains(csParserChanged)) {
        FPainter->FontChanged();
        viewport()->update();
    }
    if (st.Contains(csVisibleChanged)) {
        UpdateScrollBars();
        viewport()->update();
    }
    const bool selectionChanged = st.Contains(csPositionChanged) || st.Contains(csEdit);
    // Block words went or came without a caret move (another highlighter, other words).
    if (!selectionChanged && BlockMatchActive() && BlockMatchOutdated())
        UpdateBlockMatch();
    IncrementalSearchNotice(st);
    // The handlers run at the end, when rows, caret, selection and bars agree with the document
    // again, so they can ask the view anything.
    DoSourceChanged(st);
    if (selectionChanged)
        DoSelectionChanged();
}

// Moves the positions this view remembers with an insertion or deletion at Shift.At, so that they
// stay on the same characters. DeltaY is the number of lines gained or lost, DeltaX the change of
// column on the line that was split or joined.
void TCustomEasyEdit::ShiftPositions(const TEasyShiftNotice& Shift) {
    const int X = Shift.At.x();
    const int Y = Shift.At.y();
    const int dX = Shift.DeltaX;
    const int dY = Shift.DeltaY;
    auto move = [&](QPoint& p) {
        if (dY != 0) {
            if (p.y() < Y || (p.y() == Y && p.x() < X))
                return;
            if ((dY > 0 && p.y() == Y) || (dY < 0 && p.y() == Y - dY)) {
                if (p.x() != INT_MAX)
                    p.setX(std::max(0, p.x() + dX));
            }
            if (p.y() != INT_MAX)
                p.setY(std::max(0, p.y() + dY));
        } else if (p.y() == Y && p.x() != INT_MAX) {
            // Within one line, text inserted exactly at a point pushes the point to the right,
            // while a deletion starting there leaves it. For a change at column 4, an insertion of
            // 3 turns column 4 into 7; a deletion of 2 leaves 4 and turns 9 into 7.
            if ((p.x() >= X && dX >= 0) || (p.x() > X && dX < 0))
                p.setX(std::max(0, p.x() + dX));
        }
    };
    // The active view takes its caret from the document with the change notice; moving it here as
    // well would count the edit twice.
    if (EditSource()->ActiveEdit() != this)
        move(FCaret);
    for (QPoint& p : FStoredPositions)
        move(p);
    // Only a stream selection hangs on characters. A block selection keeps its columns and lines.
    if (FSelType == slStream) {
        QPoint a = FSelRect.topLeft();
        QPoint b(FSelRect.right(), FSelRect.bottom());
        move(a);
        move(b);
        FSelRect.setCoords(a.x(), a.y(), b.x(), b.y());
    }
}

void TCustomEasyEdit::DoGetDrawStyle(int Line, int Char, quint16& Style) {
    if (OnGetDrawStyle)
        OnGetDrawStyle(this, Line, Char, Style);
}

void TCustomEasyEdit::DoSourceChanged(TEasyEditSourceStates State) {
    if (OnSourceChanged)
        OnSourceChanged(this, State);
}

// Runs after every caret move or edit that SourceNotify handles, once the view is consistent. The
// user's handler comes last and so finds the highlighted words and brackets of the new position.
void TCustomEasyEdit::DoSelectionChanged() {
    UpdateRulers();
    FSelectionStored = false;
    // The block keywords first: their intervals confine the bracket pair of this caret.
    if (BlockMatchActive())
        UpdateBlockMatch();
    if (FOptions.Contains(eoHighlightBrackets))
        HighlightBrackets();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// ---- selection
// ------------------------------------------------------------------------------------

bool TCustomEasyEdit::SelectionBeyondRow(int Line, int RowEnd, bool LastRow, int& From,
                                         int& To) const {
    // Finds which columns to the right of a row's text are to be painted as selected: from From up
    // to, but not including, To. The two values count only when the answer is true.
    const int t = FSelRect.top(), b = FSelRect.bottom();
    if (FSelType == slNone || Line < t || Line > b)
        return false;
    if (FSelType == slBlock) {
        // The block's columns past the line's end; a wrapped row's further columns are on the
        // next row.
        if (!LastRow)
            return false;
        // The block may have been drawn leftwards, hence the min and max. For columns 5 to 12 and
        // a row ending at 8 the result is 8 to 13, or 8 to 12 with eoReduceBlockSel. A row ending
        // at 20 gives an empty range and false.
        From = std::max(RowEnd, std::min(FSelRect.left(), FSelRect.right()));
        To = std::max(FSelRect.left(), FSelRect.right()) +
             (FOptions.Contains(eoReduceBlockSel) ? 0 : 1);
        return From < To;
    }
    if (!InsideBlock(RowEnd, Line))
        return false;
    // INT_MAX selects without a limit to the right, for lines whose line break lies inside the
    // selection as well as for a wrapped row that continues below.
    From = RowEnd;
    // On its last line the selection may end past the text: it stops there.
    To = LastRow && Line == b ? FSelRect.right() : INT_MAX;
    return From < To;
}

void TCustomEasyEdit::SetBackgroundPicture(const QImage& Picture) {
    // Nothing is rebuilt here. Paint compares the picture's cacheKey with the one its cached
    // bitmap was made from and renews the bitmap when they differ.
    FBackgroundPicture = Picture;
    viewport()->update();
}

void TCustomEasyEdit::SetSearchRect(QRect Value) {
    if (Value == FSearchRect)
        return;
    FSearchRect = Value;
    viewport()->update();
}

bool TCustomEasyEdit::InsideSearchRect(int Char, int Line) const {
    if (FSearchRect.isNull())
        return false;
    const int t = FSearchRect.top(), b = FSearchRect.bottom();
    if (Line < t || Line > b)
        return false;
    if (Line == t && Char < FSearchRect.left())
        return false;
    if (Line == b && Char >= FSearchRect.right())
        return false;
    return true;
}

// ---- options ------------------------------------------------------------------------------------

void TCustomEasyEdit::SetOptions(TEasyEditorOptions Value) {
    if (Value == FOptions)
        return;
    // Compared before FOptions is overwritten, so the caret is reshaped only when this one option
    // changed.
    const bool caretShape = Value.Contains(eoOverwriteCaret) != FOptions.Contains(eoOverwriteCaret);
    FOptions = Value;
    // Switched on but not off again: a view that clears the option leaves the brackets in the
    // document, where another view may still use them.
    if (FOptions.Contains(eoHighlightBrackets))
        EditSource()->SetNeedBrackets(true);
    // Options can change what stands left of the text, so the number column is measured first,
    // then the wrap width that depends on it, then the bars that count the wrapped rows.
    CalcLineNumberWidth();
    UpdateWrapWidth();
    UpdateScrollBars();
    if (caretShape)
        UpdateCaretShape();
    viewport()->update();
}

void TCustomEasyEdit::SetOptions2(TEasyEditorOptions2 Value) {
    if (Value == FOptions2)
        return;
    const bool minimap = Value.Contains(eoMinimap) != FOptions2.Contains(eoMinimap);
    FOptions2 = Value;
    if (FOptions2.Contains(eoHighlightSpecialWords) ||
        FOptions2.Contains(eoCodeCollapseSpecialWords) || FOptions.Contains(eoHighlightBrackets))
        EditSource()->SetNeedSpecialWords(true);
    if (minimap) {
        // The text area ends at the minimap: its width changed; the minimap shows all anew.
        FMiniMap->InvalidateLines(0, EasyLineEnd);
        UpdateWrapWidth();
        UpdateScrollBars();
    }
    viewport()->update();
}

void TCustomEasyEdit::SetCollapseOptions(TEasyCollapseOptions Value) {
    if (Value == FCollapseOptions)
        return;
    FCollapseOptions = Value;
    EditSource()->SetUseCollapsingMarks(FCollapseOptions.Contains(coPaintCollapsedButtons));
    viewport()->update();
}

void TCustomEasyEdit::SetColor(TEasyColor Value) {
    if (Value == FColor)
        return;
    FColor = Value;
    if (Parser())
        Parser()->ColorChanged(Value);
    viewport()->update();
}

// The read-only colour wins over the disabled one when both apply; without either the control's
// own colour is used.
TEasyColor TCustomEasyEdit::CurrentBackColor() const {
    if (FOptions.Contains(eoUseReadOnlyColor) && EditSource()->ReadOnly())
        return FColors->ReadOnlyColor();
    if (FOptions.Contains(eoUseDisabledColor) && !isEnabled())
        return FColors->DisabledColor();
    return FColor;
}

void TCustomEasyEdit::SetHideSelection(bool Value) {
    if (Value == FHideSelection)
        return;
    FHideSelection = Value;
    viewport()->update();
}

// SourceOption is the numeric value of a TEasySourceOption and is cast without a check, so only
// values of that enumeration may be passed.
bool TCustomEasyEdit::SettingsSourceOption(int SourceOption) const {
    return EditSource()->Options().Contains(TEasySourceOption(SourceOption));
}

int TCustomEasyEdit::SettingsClientWidth() const {
    return viewport()->width();
}
int TCustomEasyEdit::SettingsDefaultCharWidth() const {
    return FPainter->GetDefaultCharWidth();
}
void TCustomEasyEdit::SettingsRepaint() {
    viewport()->update();
}
void TCustomEasyEdit::SettingsRepaintSelection() {
    viewport()->update();
}
void TCustomEasyEdit::SettingsRepaintSearchRect() {
    viewport()->update();
}
// A wider gutter narrows the text area. The wrap width is renewed before the bars, which count the
// rows it produces.
void TCustomEasyEdit::SettingsGutterResized() {
    UpdateWrapWidth();
    UpdateScrollBars();
    viewport()->update();
}

// ---- geometry
// ------------------------------------------------------------------------------------

int TCustomEasyEdit::GutterWidth(bool WithButtons) const {
    // Adds up what stands left of the text: the gutter, the number column unless the numbers are
    // painted on the gutter, the indent, and on request the fold buttons. With 30, 25, 2 and 12
    // pixels that makes 69 with the buttons and 57 without.
    int w = FGutter->GetWidth();
    if (FLineNumbers->Visible() && !FLineNumbers->Options().Contains(lnPaintOnGutter))
        w += FLineNumberWidth;
    w += FGutter->Indent();
    if (WithButtons && HiddenLinesAllowed() && !FCollapseOptions.Contains(coCollapseButtonOnGutter))
        w += CollapseButtonsWidth();
    return w;
}

int TCustomEasyEdit::CollapseButtonsWidth() const {
    int w = FGutter->ImagesWidth();
    if (!(FCollapseOptions.Contains(coCollapseButtonOnGutter) && FOptions.Contains(eoPaintGutter)))
        w += FGutter->ButtonsIndent();
    return w;
}

int TCustomEasyEdit::GetRulerLeft() const {
    return FRuler->VertRulerWidth() + FRuler->LeftIndent();
}

int TCustomEasyEdit::GetRulerTop() const {
    return FRuler->HorzRulerHeight() + FRuler->TopIndent();
}

int TCustomEasyEdit::GetTextTop() const {
    // In page layout the page rectangles carry the vertical position themselves, so the ruler must
    // not be added a second time. GetTextLeft leaves out the ruler for the same layout but still
    // counts the gutter.
    return PageType() == ptPageLayout ? 0 : GetRulerTop();
}

int TCustomEasyEdit::GetTextLeft() const {
    return GutterWidth(true) + (PageType() == ptPageLayout ? 0 : GetRulerLeft());
}

int TCustomEasyEdit::GetTextRight() const {
    // The text ends where the minimap begins. The lower bound keeps a control narrower than its
    // minimap from getting a negative edge.
    return std::max(0, viewport()->width() - FMiniMap->GetFullWidth());
}

QSize TCustomEasyEdit::GetPageSize() const {
    const QRect r(QPoint(GetTextLeft(), GetRulerTop()),
                  QPoint(viewport()->width() - FMiniMap->GetWidth() - 1, viewport()->height() - 1));
    return FPainter->ScrollPageSize(r);
}

int TCustomEasyEdit::LineNumberDigits() const {
    // Takes the highest number that can be shown and returns the count of its digits. With 120
    // lines starting from 1 the number is 120, hence 3 digits.
    int n = LineCount() + FLineNumbers->StartFrom() - 1;
    if (FLineNumbers->Options().Contains(lnPaintBeyondEof)) {
        n = LineCount() + FLineNumbers->StartFrom();
        // Pages run on to their ends: the last page's last number counts.
        if (!FInLengthUpdate && !FInWordWrapUpdate && FPageType == ptPageLayout)
            n = std::max(n, FPages.back().EndLine + FLineNumbers->StartFrom());
        // Numbers run on below the text, one line a row, down to the window's bottom. The
        // look-up measures nothing again (no nested width update).
        if (!FInLengthUpdate && !FInWordWrapUpdate) {
            QScopedValueRollback<bool> guard(FInLengthUpdate, true);
            TEasyBeyondEofScope beyond(*FPainter);
            const int line = PixelToTextPoint(QPoint(0, viewport()->height())).y();
            n = int(std::max<qint64>(n, qint64(line) + FLineNumbers->StartFrom()));
        }
    }
    // An empty text starting from 1 gives 0 and so still one digit. The lower bound also keeps a
    // minus sign from being counted when the numbering starts below zero.
    return int(QString::number(std::max(n, 0)).size());
}

void TCustomEasyEdit::CalcLineNumberWidth() {
    FLineNumberLength = LineNumberDigits();
    // With characters 8 pixels wide, 3 digits and indents of 2 and 4 pixels, the column is 24 + 2
    // + 4 + 5 = 35 pixels wide.
    FLineNumberWidth = FPainter->GetDefaultCharWidth() * FLineNumberLength +
                       FLineNumbers->Indent() + FLineNumbers->LeftIndent() + 5;
}

// Measures the number column again and, when its width changed, moves everything that depends on
// it. Force does that work even at an unchanged width, but the result still tells only whether the
// width changed. Hidden line numbers take no room, so nothing happens for them.
bool TCustomEasyEdit::UpdateLineNumberWidth(bool Force) {
    if (!FLineNumbers->Visible())
        return false;
    const int old = FLineNumberWidth;
    CalcLineNumberWidth();
    const bool changed = old != FLineNumberWidth;
    if (!changed && !Force)
        return false;
    // The text area moved: the rows are wrapped again to its width.
    if (Force && FWordWrap)
        RewrapAll();
    UpdateWrapWidth();
    UpdateScrollBars();
    viewport()->update();
    UpdateCaretPos();
    return changed;
}

void TCustomEasyEdit::SetPageLayout(TEasyPageType AType, std::vector<TEasyPageArea> APages) {
    // A page layout without pages has nothing to measure from: it shows the normal layout.
    if (AType == ptPageLayout && APages.empty())
        AType = ptNormal;
    // True when the switch goes into or out of page layout, the one layout that scrolls by pixels.
    // Going between the normal layout and page breaks keeps the scroll position.
    const bool pixels = (AType == ptPageLayout) != (FPageType == ptPageLayout);
    FPageType = AType;
    FPagesFromList = false;
    FPages.assign(APages.begin(), APages.end());
    EditSource()->SetUsePages(FPageType != ptNormal);
    if (pixels) { // rows and pixels do not convert: start at the top-left
        FWindowLine = 0;
        FWindowChar = 0;
    }
    UpdateScrollBars();
    viewport()->update();
}

const TEasyPageArea* TCustomEasyEdit::PageAt(QPoint Pt) const {
    if (PagesFromList()) { // laid out as far as the point
        const int i = FPageList->GetPageIndexAt(Pt, true);
        return &FPages[size_t(std::clamp(i, 0, int(FPages.size()) - 1))];
    }
    if (FPages.empty())
        return nullptr;
    for (const TEasyPageArea& page : FPages)
        if (Pt.y() <= page.EndLine)
            return &page;
    return &FPages.back();
}

// Takes a pixel of the whole page area, with the scroll position already added, and looks at its
// height alone. A gap between two pages belongs to the lower one: if one page covers 10 to 109 and
// the next starts at 120, pixel 115 gives the second.
const TEasyPageArea* TCustomEasyEdit::PageAtPixel(QPoint Pt) const {
    if (PagesFromList()) {
        const int i = FPageList->GetPageIndexAt(Pt, false);
        return &FPages[size_t(std::clamp(i, 0, int(FPages.size()) - 1))];
    }
    if (FPages.empty())
        return nullptr;
    for (const TEasyPageArea& page : FPages)
        if (Pt.y() < page.Rect.y() + page.Rect.height())
            return &page;
    return &FPages.back();
}

QPoint TCustomEasyEdit::TextToPixelPoint(QPoint APoint, bool LineEnd) const {
    // Gives viewport pixels. In page layout the painter counts from the start of the page's text,
    // and page position, indents and scroll offset are added here: 48 pixels into the text of a
    // page at 20 with a top indent of 30, scrolled by 60, lies at 38.
    if (FPageType == ptPageLayout) {
        const TEasyPageArea* page = PageAt(APoint);
        QPoint p = FPainter->TextToPixelPoint(APoint, QPoint(page->StartChar, page->StartLine),
                                              false, LineEnd);
        if (p.x() != INT_MAX)
            p.setX(p.x() + GetTextLeft() + page->TextLeft + page->LeftIndent - FWindowChar);
        if (p.y() != INT_MAX)
            p.setY(p.y() + page->Rect.y() + page->TopIndent - FWindowLine + GetTextTop());
        return p;
    }
    // Here the painter starts at the first row in view, so only the horizontal scroll is left to
    // subtract. A column at 160 pixels, with the text starting at 40 and 10 columns of 8 pixels
    // scrolled away, lands at 120. A coordinate of INT_MAX is passed on untouched, and callers
    // test for it before they calculate.
    QPoint p = FPainter->TextToPixelPoint(APoint, QPoint(0, FWindowLine), true, LineEnd);
    if (p.x() != INT_MAX)
        p.setX(p.x() + GetTextLeft() - FPainter->GetOffsetFromChar(FWindowChar));
    if (p.y() != INT_MAX)
        p.setY(p.y() + GetTextTop());
    return p;
}

QPoint TCustomEasyEdit::PixelToTextPoint(QPoint APoint, bool LineEnd) const {
    return PixelToTextPointEx(APoint, LineEnd, true);
}

QPoint TCustomEasyEdit::PixelToTextPointEx(QPoint APoint, bool LineEnd, bool Exact) const {
    APoint.setY(APoint.y() - GetTextTop());
    QPoint p;
    if (FPageType == ptPageLayout) {
        // The page under the pixel; a pixel past its bottom or right edge names its last row
        // or column, one above the first page the first row.
        const TEasyPageArea* page = PageAtPixel(APoint + QPoint(FWindowChar, FWindowLine));
        // The first pixel below the page's text, counted in the page area. For a page at 0, 1000
        // high with a bottom indent of 50, it is 950; with the window scrolled by 300 a pixel is
        // then held at 649 or above.
        const int bottom = page->Rect.y() + page->Rect.height() - page->BottomIndent;
        APoint.setY(std::min(APoint.y(), bottom - 1 - FWindowLine));
        if (APoint.x() != INT_MAX) {
            APoint.setX(
                std::min(APoint.x(), page->Rect.x() + page->Rect.width() - 1 - FWindowChar));
            APoint.setX(APoint.x() + FWindowChar - GetTextLeft() - page->TextLeft -
                        page->LeftIndent);
        }
        // Turns the viewport pixel into a distance from the top of the page's text. Scrolled by
        // 300 on a page at 0 with a top indent of 40, pixel 100 becomes 360. A pixel above the
        // text would come out negative and is taken as the first row.
        const int e = FWindowLine - page->Rect.y() - page->TopIndent;
        APoint.setY(std::max(0, e + APoint.y()));
        p = FPainter->PixelToTextPoint(APoint, QPoint(page->StartChar, page->StartLine),
                                       std::max(0, bottom - page->Rect.y() - page->TopIndent),
                                       false, FWordWrap, LineEnd, Exact);
    } else {
        // INT_MAX stands for a point past any text and must not be shifted, since the addition
        // would overflow.
        if (APoint.x() != INT_MAX)
            APoint.setX(APoint.x() + FPainter->GetOffsetFromChar(FWindowChar) - GetTextLeft());
        // A pixel right of a wrapped row's text names the row's end, not the next row's text.
        p = FPainter->PixelToTextPoint(APoint, QPoint(0, FWindowLine), INT_MAX, true, FWordWrap,
                                       LineEnd, Exact);
    }
    // A column between the two halves of a surrogate pair names no character: it goes to the
    // pair's start (or past the pair when the click rounds up).
    if (p.x() != INT_MAX && p.y() >= 0 && p.y() < LineCount()) {
        const QString s = GetDisplayText(p.y());
        // A pair at columns 3 and 4 turns column 4 into 3 with Exact and into 5 without it. The
        // caret therefore never lands between the halves, where typing or deleting would break the
        // character.
        if (p.x() > 0 && p.x() < s.size() && s[p.x()].isLowSurrogate() &&
            s[p.x() - 1].isHighSurrogate())
            p.setX(Exact ? p.x() - 1 : p.x() + 1);
    }
    return p;
}

// Scrolls no further than needed to bring the point into view, apart from some spare columns
// sideways. It sets the scroll position but neither the caret nor the selection.
void TCustomEasyEdit::EnsureVisible(QPoint Pt) {
    if (FPageType == ptPageLayout) {
        // The window scrolls by pixels over the pages.
        const QPoint p = TextToPixelPoint(ClampPoint(Pt), FLineEnd.FPos);
        const int ch = FPainter->GetCaretSize().height();
        int line = FWindowLine;
        int wchar = FWindowChar;
        // The caret's full height has to fit. In a viewport 400 high with a caret of 16, a point
        // at 390 is past 384 and scrolls the window by 6 pixels. An INT_MAX coordinate gives no
        // scroll in its direction.
        if (p.y() != INT_MAX) {
            if (p.y() < GetRulerTop())
                line -= GetRulerTop() - p.y();
            else if (p.y() > viewport()->height() - ch)
                line += p.y() - (viewport()->height() - ch);
        }
        if (p.x() != INT_MAX) {
            if (p.x() < 0)
                wchar += p.x();
            else if (p.x() > GetTextRight() - 2)
                wchar += p.x() - GetTextRight() + 2;
        }
        SetWindowLine(std::max(line, 0));
        SetWindowChar(std::max(wchar, 0));
        return;
    }
    const QSize page = GetPageSize();
    const int rows = std::max(page.height(), 1);
    // The display row of the point and its column within that row.
    QPoint d(Pt.x(), LineToDisplayLine(ClampPoint(Pt).y()));
    if (FWordWrap)
        d = FWrapList->PointToWrapPoint(QPoint(Pt.x(), ClampPoint(Pt).y()), FLineEnd.FPos);
    const int r = d.y();
    // With the window at row 10 and 20 rows high, rows 10 to 29 are in view: row 35 moves the top
    // to 16, the least that shows it, and row 4 moves the top to 4.
    int line = FWindowLine;
    if (r < line)
        line = r;
    if (r > line + rows - 1)
        line = r - rows + 1;
    line = std::clamp(line, 0, MaxVisibleLine());
    int wchar = FWindowChar;
    const int w = FPainter->GetDefaultCharWidth();
    // While a selection exists or is being made, the window scrolls just as far as the point and
    // rounds up to whole columns, so that it does not run ahead of the mouse. Otherwise it keeps a
    // margin of one character and goes 5 columns further, so that typing does not scroll at every
    // key.
    const bool selecting = SelAvail() || FSelState == seSel || FSelUpdateCount > 0;
    const int m = selecting ? 0 : w;
    const int x = GetTextLeft() + FPainter->GetOffsetFromChar(d.x()) -
                  FPainter->GetOffsetFromChar(FWindowChar);
    // A point folded away has no column on the screen to scroll to.
    const bool folded = HiddenLinesAllowed() && !Lines().GetLineVisible(ClampPoint(Pt).y());
    if (d.x() != INT_MAX && !FWordWrap && !folded) {
        if (x - m < GetTextLeft()) {
            // With characters of 8 pixels and the text starting at 40, a point at 16 lacks 24
            // pixels and scrolls 3 + 5 = 8 columns. While selecting, a point at 20 lacks 20
            // pixels, which is 2 columns and a rest, so 3.
            const int d = GetTextLeft() - x;
            int n = d / w;
            if (selecting && d % w)
                ++n;
            if (!selecting)
                n += 5;
            wchar -= n;
        } else if (x > GetTextRight() - 2) {
            // The same on the right side: with the text ending at 600, a point at 620 is 22 pixels
            // too far and scrolls 2 + 5 = 7 columns when nothing is selected.
            const int d = x - GetTextRight() + 2;
            int n = d / w;
            if (selecting && d % w)
                ++n;
            if (!selecting)
                n += 5;
            wchar += n;
        }
    }
    // A long line scrolls as far as the point, beyond the bar's range if need be.
    SetWindowLine(line);
    SetWindowChar(FWordWrap ? 0 : std::max(wchar, 0));
}

bool TCustomEasyEdit::CaretLineVisible() const {
    if (FPageType == ptPageLayout) {
        const int y = TextToPixelPoint(CurrentPosition(), FLineEnd.FPos).y();
        return y >= 0 && y <= viewport()->height() - FPainter->GetCaretSize().height();
    }
    const int r = FWordWrap ? FWrapList->PointToWrapPoint(CurrentPosition(), FLineEnd.FPos).y()
                            : LineToDisplayLine(CurrentPosition().y());
    return r >= FWindowLine && r <= WindowLastLine();
}

void TCustomEasyEdit::CenterCurrentLine(bool CheckVisible) {
    // Asked before the next line scrolls; afterwards the caret's line would be in view in any case
    // and the window would never be centred.
    const bool v = !CheckVisible || CaretLineVisible();
    EnsureCaretVisible();
    if (CheckVisible && v)
        return;
    if (FPageType == ptPageLayout) {
        const int y = TextToPixelPoint(CurrentPosition(), FLineEnd.FPos).y();
        if (y == INT_MAX)
            return;
        // The pixel is relative to the viewport, so the scroll offset is added to get the place in
        // the page area before half the free height is taken off.
        SetWindowLine(std::max(
            0, y + FWindowLine - (viewport()->height() - FPainter->GetCaretSize().height()) / 2));
        return;
    }
    const int rows = std::max(GetPageSize().height(), 1);
    const int r = FWordWrap ? FWrapList->PointToWrapPoint(CurrentPosition(), FLineEnd.FPos).y()
                            : LineToDisplayLine(CurrentPosition().y());
    // With 21 rows in view, row 100 puts the top at 90, with 10 rows on each side. Near the start
    // of the text the top stops at 0.
    SetWindowLine(std::max(0, r - (rows - 1) / 2));
}

// The last row that fits fully. A viewport lower than one row still counts as showing one, so the
// result is never before FWindowLine.
int TCustomEasyEdit::WindowLastLine() const {
    return FWindowLine + std::max(GetPageSize().height(), 1) - 1;
}

bool TCustomEasyEdit::HiddenLinesAllowed() const {
    return EditSource()->Options().Contains(srAllowHiddenLines);
}

int TCustomEasyEdit::VisibleLineCount() const {
    const TEasyStrings& lines = Lines();
    int n;
    if (FWordWrap) {         // lines not wrapped yet count one row each unless folded away
        n = WrapLineCount(); // first: it may wrap further
        // Takes off the folded rows of both sorts: those in the wrap map and the folded lines not
        // wrapped yet. With 120 rows in all, 10 hidden ones in the map and 50 unwrapped lines of
        // which 42 are not folded, 120 - 10 - 50 + 42 = 102 rows remain.
        n -= FWrapList->GetHiddenCount() + UnwrappedLineCount(false) - UnwrappedLineCount(true);
    } else {
        // the buffer keeps the count of hidden lines: no walk over the document
        n = HiddenLinesAllowed() ? lines.Count() - lines.HiddenLineCount() : lines.Count();
    }
    // The end-of-file mark takes a row of its own below the last line.
    if (EofMarkRow())
        ++n;
    return n;
}

bool TCustomEasyEdit::EofMarkRow() const {
    if (!FOptions.Contains(eoPaintFormattingMarks))
        return false;
    // The mark may be asked from a handler: the question changes nothing in the view.
    auto* self = const_cast<TCustomEasyEdit*>(this);
    // The default mark is a visible character, so the row exists unless a handler of
    // OnGetFormattingMark answers with character 0.
    return !self->GetFormattingMark(LineCount(), fmEof).isNull();
}

int TCustomEasyEdit::PixelXToChar(int& Row, int X, bool CheckLineEnd, bool EndOfLine,
                                  bool Exact) const {
    // Turns the viewport pixel into a distance from the start of the row's text by undoing the
    // scroll and the left edge, then leaves the search to the painter. INT_MAX goes through
    // unshifted as the far right end.
    if (X != INT_MAX) {
        if (FPageType == ptPageLayout) {
            const TEasyPageArea* page = PageAt(QPoint(0, DisplayLineToLine(Row)));
            X += FWindowChar - page->TextLeft - page->LeftIndent - GetTextLeft();
        } else {
            X += FPainter->GetOffsetFromChar(FWindowChar) - GetTextLeft();
        }
    }
    return FPainter->PixelToTextChar(Row, X, CheckLineEnd, EndOfLine, Exact);
}

int TCustomEasyEdit::LineToDisplayLine(int Line) const {
    if (FWordWrap)
        return FWrapList->PointToWrapPoint(QPoint(0, Line), true).y();
    if (!HiddenLinesAllowed())
        return Line;
    return Lines().LineToVisibleLine(Line);
}

int TCustomEasyEdit::DisplayLineToLine(int Row) const {
    if (FWordWrap)
        return FWrapList->WrapPointToPoint(QPoint(0, Row)).y();
    if (!HiddenLinesAllowed())
        return Row;
    return Lines().VisibleLineToLine(Row);
}

// Tells which line and which of its columns a display row shows. Without wrap that is the whole
// line, 0 to INT_MAX. False means there is no text in the row, and the painting loops end on it.
bool TCustomEasyEdit::DisplayRow(int Row, int& Line, int& StartChar, int& EndChar) const {
    if (Row < 0)
        return false;
    if (!FWordWrap) {
        Line = DisplayLineToLine(Row);
        StartChar = 0;
        EndChar = INT_MAX;
        return Line >= 0 && Line < LineCount();
    }
    const int index = FWrapList->IndexFromWrapPoint(QPoint(0, Row));
    // Past the last row the map answers with its last entry: no row there.
    if (index < 0 || Row >= FWrapList->Count() - FWrapList->GetHiddenCount())
        return false;
    const TEasyWrapItem& e = (*FWrapList)[index];
    Line = e.Line;
    StartChar = e.StartChar;
    EndChar = e.EndChar;
    return Line < LineCount();
}

QRect TCustomEasyEdit::TextRangeToRect(int StartChar, int EndChar, int StartLine,
                                       int EndLine) const {
    // Pages not laid out yet lie below the window: nothing of them shows.
    if (FPageType == ptPageLayout && PagesFromList() && FPageList->ChangedPageIndex() > 0 &&
        !FPageList->LaidOutToEnd() && StartLine > FPages.back().EndLine &&
        FPages.back().Rect.bottom() >= FWindowLine + viewport()->height())
        return QRect();
    const QPoint tl = TextToPixelPoint(QPoint(StartChar, StartLine), FLineEnd.FTopLeft);
    // The gutter repaints with the text where it shows something of these lines: bookmarks
    // and line styles just changed, fold buttons, wrap bookmarks or numbers on the gutter.
    const bool gutter =
        FOptions.Contains(eoPaintGutter) &&
        (FLastChangeStates.Contains(csBookMarkChanged) ||
         FLastChangeStates.Contains(csLineStyleChanged) || HiddenLinesAllowed() ||
         (FOptions.Contains(eoPaintWrapBookmark) && FWordWrap) ||
         (FLineNumbers->Visible() && FLineNumbers->Options().Contains(lnPaintOnGutter)));
    const TEasyPageArea* page = FPageType == ptPageLayout ? PageAt(QPoint(0, StartLine)) : nullptr;
    int left = page ? page->Rect.x() - FWindowChar : GetTextLeft();
    // The right edge of the page the range ends on ("to the end" asks no page).
    const int pageRight = page && EndLine != EasyLineEnd
                              ? PageAt(QPoint(0, EndLine))->Rect.right() + 1 - FWindowChar
                              : INT_MAX;
    if (gutter)
        left = page ? page->TextLeft - FWindowChar : 0;
    else if (FLineNumbers->Visible() && !FLineNumbers->Options().Contains(lnPaintOnGutter))
        left -= FLineNumberWidth;
    // A start without a pixel position is taken as the top of the viewport, which repaints too
    // much rather than too little.
    int top = tl.y() == INT_MAX ? 0 : tl.y();
    int right, bottom;
    if (EndLine == EasyLineEnd) {
        right = GetTextRight();
        bottom = viewport()->height();
    } else {
        const QPoint br = TextToPixelPoint(QPoint(EndChar, EndLine), FLineEnd.FBottomRight);
        right = br.x() == INT_MAX ? GetTextRight() : std::min(br.x(), GetTextRight());
        right = std::min(right, pageRight);
        // The point is the top of the last row, so one line height is added. A row at 96 with a
        // height of 16 gives 112, the first pixel no longer painted.
        bottom = br.y() == INT_MAX
                     ? viewport()->height()
                     : std::min(br.y() + FPainter->GetLineHeight(), viewport()->height());
    }
    // right and bottom are the first pixels past the range.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(viewport()->rect());
}

void TCustomEasyEdit::InvalidateTextRange(int StartChar, int EndChar, int StartLine, int EndLine) {
    // Whole rows: characters of one row may be repainted by the caret and the current line.
    Q_UNUSED(StartChar);
    Q_UNUSED(EndChar);
    QRect r = TextRangeToRect(0, EasyLineEnd, StartLine, EndLine);
    r.setRight(viewport()->width());
    if (!r.isEmpty())
        viewport()->update(r);
    // Called even when none of these lines is in the window, because the minimap has its own range
    // of lines.
    InvalidateMinimap(StartLine, EndLine);
}

void TCustomEasyEdit::InvalidateMinimap(int FromLine, int ToLine) {
    if (!FOptions2.Contains(eoMinimap) || FMiniMap->GetWidth() <= 0)
        return;
    FMiniMap->InvalidateLines(FromLine, ToLine);
    const int w = FMiniMap->GetFullWidth();
    viewport()->update(QRect(viewport()->width() - w, 0, w, viewport()->height()));
}

// The text as its columns are counted on the screen, with tabs turned into blanks where the
// document asks for it. With stops every 4 columns, "a", a tab and "b" put the "b" in column 4 and
// not 2, so an index into this string is not an index into the stored line.
QString TCustomEasyEdit::GetDisplayText(int Line) const {
    TCustomEasyEditSource* doc = EditSource();
    const QString s = doc->Strings().Get(Line);
    if (doc->NeedTabs() && s.contains(QLatin1Char('\t')))
        return doc->TabStopList().GetRealString(s);
    return s;
}

void TCustomEasyEdit::SetDrawLineBookmarks(bool Value) {
    if (Value == FDrawLineBookmarks)
        return;
    FDrawLineBookmarks = Value;
    viewport()->update();
}

QChar TCustomEasyEdit::GetFormattingMark(int Line, TEasyFormattingMark Mark) {
    // Indexed by TEasyFormattingMark, so the order of the entries has to follow that enumeration.
    // The handler may replace the character, and character 0 means no mark.
    static const char16_t marks[] = {u'\u00B7', u'\u00BB', u'\u00B6', u'_'};
    QChar c(marks[Mark]);
    if (OnGetFormattingMark)
        OnGetFormattingMark(this, Line, Mark, c);
    return c;
}

// Prepares two strings for one line: S, the text, and FmtS, the same text with visible marks. They
// must stay equally long, as column n means the same cell in both; so whatever is appended to FmtS
// adds as many blanks to S. FmtS stays empty when the line has nothing to mark.
void TCustomEasyEdit::GetPaintText(int Line, QString& S, QString& FmtS) {
    S = GetDisplayText(Line);
    FmtS.clear();
    TCustomEasyEditSource* doc = EditSource();
    const bool marks = FOptions.Contains(eoPaintFormattingMarks);
    const bool folded = HiddenLinesAllowed() &&
                        FCollapseOptions.Contains(coPaintCollapsedButtons) &&
                        doc->Strings().GetCollapsed(Line);
    if (!marks && !folded)
        return;
    // A mark of character 0 shows as a blank.
    auto mark = [&](TEasyFormattingMark M) {
        const QChar c = GetFormattingMark(Line, M);
        return c.isNull() ? QChar(u' ') : c;
    };
    if (marks) {
        const QChar space = mark(fmSpace);
        const QString raw = doc->Strings().GetStr(Line);
        FmtS.reserve(S.size() + 4);
        if (doc->NeedTabs()) {
            // A tab is its blanks up to the next stop with the tab mark near their middle.
            const QChar tab = mark(fmTab);
            for (const QChar c : raw) {
                if (c != u'\t') {
                    FmtS += c == u' ' ? space : c;
                    continue;
                }
                // For a tab at column 2 with the next stop at 8, n is 6 and at is 2, so the mark
                // stands in the third of the six cells. A tab always fills at least one cell, and
                // with n of 1 the mark takes it.
                const int col = int(FmtS.size());
                const int n = std::max(1, doc->TabStopList().Get(col) - col);
                const int at = std::max(n / 2 - 1, 0);
                for (int k = 0; k < n; ++k)
                    FmtS += k == at ? tab : space;
            }
        } else {
            for (const QChar c : S)
                FmtS += c == u' ' ? space : c;
        }
        if (FmtS.size() != S.size())
            FmtS = S; // a stop the expansion disagrees with: no marks rather than wrong ones
    } else {
        FmtS = S;
    }
    if (folded) {
        QString fold = doc->Strings().GetHiddenMark(Line);
        if (fold.isEmpty())
            fold = QStringLiteral("...");
        FmtS += fold;
        S += QString(fold.size(), u' ');
    }
    if (marks) {
        // Character 0 adds no cell at all here, unlike the space and tab marks, whose cells exist
        // in the text and turn blank instead.
        const QChar eol = GetFormattingMark(Line, fmEol);
        if (!eol.isNull()) {
            FmtS += eol;
            S += u' ';
        }
    }
}

bool TCustomEasyEdit::IsBracketMatch(int Char, int Line) const {
    if (!FOptions.Contains(eoHighlightBrackets) || Char < 0 || Line < 0)
        return false;
    const QPoint p(Char, Line);
    return p == FOpenBracket || p == FCloseBracket;
}

// ---- painting
// ------------------------------------------------------------------------------------

void TCustomEasyEdit::paintEvent(QPaintEvent* Event) {
    // The request is dropped and not kept for later, since Qt regards the region as painted.
    // Whoever ends the lock has to ask for an update.
    if (FUpdateCount > 0 || FCanvasLock > 0)
        return;
    QPainter p(viewport());
    const QRegion& region = Event->region();
    // A paint of the whole window may follow any change: the minimap is drawn anew as well
    // (this paint draws it: no further update is asked for).
    if (region.rectCount() == 1 && region.boundingRect().contains(viewport()->rect()) &&
        FOptions2.Contains(eoMinimap))
        FMiniMap->InvalidateLines(0, EasyLineEnd);
    // A handler that reports the paint as done replaces all of it, including the caret and the
    // call after the painting.
    if (DoCustomDraw(p, region.boundingRect(), {csdBeforeEditorPaint}, -1, -1, QStringView()))
        return;
    // The strip right of the text (the minimap) is painted once on its own: its pieces must
    // not make a paint of a few rows (a scroll's new row and the caret, say) one of the whole
    // window.
    const int textRight = GetTextRight();
    const QRect side(textRight, 0, viewport()->width() - textRight, viewport()->height());
    const QRegion rowsPart = FPageType == ptPageLayout ? region : region.subtracted(side);
    const QRegion sidePart = FPageType == ptPageLayout ? QRegion() : region.intersected(side);
    int rows = 0;
    // A few separate strips are painted each alone.
    if (rowsPart.rectCount() <= 4) {
        // Paint sets LastPaintRows anew each time, so the strips are added up here. With more than
        // four strips a single paint of their common rectangle takes their place.
        for (const QRect& r : rowsPart) {
            Paint(p, r);
            rows += LastPaintRows;
        }
    } else {
        Paint(p, rowsPart.boundingRect());
        rows = LastPaintRows;
    }
    if (!sidePart.isEmpty())
        Paint(p, sidePart.boundingRect());
    // The paint of the minimap strip above has overwritten the count, so the sum of the text rows
    // is put back.
    LastPaintRows = rows;
    // The text being composed lies over the rows and under the caret, hence its place between the
    // two.
    PaintPreedit(p, region);
    // The caret over whatever lies under it, its colours inverted.
    if (FCaretCreated && FCaretShown) {
        // The caret is cut to the text area, so that scrolled sideways it does not show on the
        // gutter, the ruler or the minimap.
        const int left = FPageType == ptPageLayout ? GetRulerLeft() : GetTextLeft();
        const QRect area(QPoint(left, GetRulerTop()),
                         QPoint(GetTextRight() - 1, viewport()->height() - 1));
        const QRect r = FCaretRect.intersected(area);
        if (!r.isEmpty()) {
            p.save();
            p.setClipRegion(region);
            // The difference to white inverts a colour: a channel of 0x20 becomes 0xDF. This works
            // because the rows below were just repainted. The clip keeps the fill off pixels that
            // were not, as these would be inverted a second time and lose the caret.
            p.setCompositionMode(QPainter::CompositionMode_Difference);
            p.fillRect(r, Qt::white);
            p.restore();
        }
    }
    DoCustomDraw(p, region.boundingRect(), {csdAfterEditorPaint}, -1, -1, QStringView());
}

// Lets the program draw instead of the editor. The painter is saved round the call, so a pen, clip
// or mode left by the handler does not reach the painting that follows. Without a handler the
// answer is false and the editor paints as usual.
bool TCustomEasyEdit::DoCustomDraw(QPainter& P, const QRect& R, TEasyDrawStates States, int Line,
                                   int Char, QStringView S) {
    if (!OnCustomDraw)
        return false;
    bool handled = false;
    P.save();
    OnCustomDraw(this, P, R, Line, Char, S, States, handled);
    P.restore();
    return handled;
}

bool TCustomEasyEdit::DoSplitDraw(int Line, int Char) {
    bool split = false;
    if (OnSplitDraw)
        OnSplitDraw(this, Line, Char, split);
    return split;
}

// Page layout: one layout record per page in the paint, each page's rows painted from the
// text it starts with and clipped to the page.
void TCustomEasyEdit::PaintPages(QPainter& P, const QRect& Rect) {
    const int lh = FPainter->GetDefaultLineHeight();
    const int textLeft = GetTextLeft();
    PaintPageBackground(P, Rect);
    PaintRulerIndents(P);
    // All records are collected before the first page is painted: SetRecord is given a pointer
    // into this list, and adding a record later could move the others in memory.
    FPageRecords.clear();
    for (int i = 0; i < int(FPages.size()); ++i) {
        const TEasyPageArea& page = FPages[size_t(i)];
        const QRect outer = page.Rect.translated(-FWindowChar, -FWindowLine);
        TSimplePainterRecord r;
        r.PageLeft = textLeft + page.TextLeft + page.LeftIndent - FWindowChar;
        r.PageRect =
            QRect(QPoint(r.PageLeft, outer.top() + page.TopIndent),
                  QPoint(outer.right() - page.RightIndent, outer.bottom() - page.BottomIndent));
        r.PaintRect = Rect.intersected(r.PageRect);
        if (r.PaintRect.isEmpty())
            continue;
        r.LinesRect = r.PageRect;
        r.PageStartLine = page.StartLine;
        r.PageStartChar = page.StartChar;
        r.PageIndex = i;
        FPainter->InitPainterRecord(r);
        FPageRecords.push_back(r);
    }
    TCustomEasyEditSource* doc = EditSource();
    if (doc->Parser() && !FPageRecords.empty()) {
        // The records are in page order, so highlighting is needed from the start of the first
        // page in view to the end of the last one, and no further than the text.
        const int lastLine =
            std::min(FPages[size_t(FPageRecords.back().PageIndex)].EndLine, LineCount() - 1);
        if (lastLine >= 0)
            doc->ParseShownLines(FPages[size_t(FPageRecords.front().PageIndex)].StartLine,
                                 lastLine);
        StartBackgroundParse();
    }
    LastPaintRows = 0;
    for (const TSimplePainterRecord& r : FPageRecords) {
        const TEasyPageArea& page = FPages[size_t(r.PageIndex)];
        FPainter->SetRecord(&r);
        P.save();
        P.setClipRect(r.PaintRect);
        const int first =
            FWordWrap
                ? FWrapList->PointToWrapPoint(QPoint(page.StartChar, page.StartLine), false).y()
                : LineToDisplayLine(page.StartLine);
        // Skips the rows above the area to paint. With the page's text at 100, the area starting
        // at 148 and rows of 16 pixels, painting starts 3 rows into the page, at pixel 148.
        int row = first + (r.PaintRect.top() - r.PageRect.top()) / lh;
        int y = r.PageRect.top() + (row - first) * lh;
        while (y <= r.PaintRect.bottom()) {
            // A page ends with its last line or, when a wrapped line runs on to the next page, at
            // the first row starting behind EndChar; those rows are painted with the next page.
            int line, startChar, endChar;
            if (!DisplayRow(row, line, startChar, endChar) || line > page.EndLine ||
                (line == page.EndLine && page.EndChar != INT_MAX && startChar > page.EndChar))
                break;
            QString text, fmt;
            GetPaintText(line, text, fmt);
            const int h = FPainter->PaintLine(
                P, startChar, line, text, fmt,
                QRect(r.PageRect.left(), y, r.PageRect.right() + 1 - r.PageRect.left(), lh), true);
            // PaintLine may paint several rows of a wrapped line at once and returns their height,
            // by which row and y move on. A height of 0 would repeat the same row forever, so the
            // loop ends.
            if (h <= 0)
                break;
            LastPaintRows += h / lh;
            row += h / lh;
            y += h;
        }
        PaintMarginLine(P, r.PageRect.top(), r.PageRect.bottom(), r.PageIndex);
        P.restore();
        // The page's gutter beside its rows, inside the sheet's frame.
        if (textLeft > 0) {
            const QRect gutter(page.TextLeft - FWindowChar, r.PageRect.top(), textLeft,
                               r.PageRect.height());
            const QRect inside =
                page.Rect.translated(-FWindowChar, -FWindowLine).adjusted(1, 1, -1, -1);
            P.save();
            P.setClipRect(gutter.intersected(Rect).intersected(inside));
            PaintGutterBackground(P, gutter);
            PaintGutterLines(P, gutter, r.PageIndex, page.StartLine, page.StartChar, 0);
            P.restore();
        }
    }
    FPainter->SetRecord(nullptr);
}

void TCustomEasyEdit::Paint(QPainter& P, const QRect& Rect) {
    if (FPageType == ptPageLayout) {
        PaintPages(P, Rect);
        return;
    }
    TCustomEasyEditSource* doc = EditSource();
    PaintRulerIndents(P);
    const int lh = FPainter->GetDefaultLineHeight();
    const int top = GetTextTop();
    const int textLeft = GetTextLeft();
    const int textRight = GetTextRight();
    const int count = VisibleLineCount();
    // With the text starting at 20 and rows of 16 pixels, a paint from pixel 70 starts 3 rows
    // below the top row. The last row is bounded by the text, so it is -1 when there is no row at
    // all.
    const int firstRow = FWindowLine + std::max(0, (Rect.top() - top) / lh);
    const int lastRow = std::min(FWindowLine + std::max(0, (Rect.bottom() - top) / lh), count - 1);
    // A paint of the gutter or the minimap alone paints no text.
    const bool textShown = Rect.right() >= textLeft && Rect.left() < textRight;
    // Highlighting (and the marks of web addresses and misspelt words) runs only as far as the
    // window shows.
    FPainter->SetNeedSpell(doc->LiveSpellActive());
    FPainter->SetNeedUrls(doc->UrlHighlightActive());
    if (lastRow >= 0 && textShown) {
        // The area may lie wholly below the last row; firstRow is then greater than lastRow, and
        // the smaller of the two keeps the request inside the text.
        const int lastLine = DisplayLineToLine(lastRow);
        doc->ParseShownLines(DisplayLineToLine(std::min(firstRow, lastRow)), lastLine);
        StartBackgroundParse();
    }
    const QPalette& pal = palette();
    FRecord = TSimplePainterRecord();
    // The left edge is where column 0 would be, so it lies left of the window once the view is
    // scrolled sideways. A quarter of INT_MAX serves as an unlimited size that still leaves room
    // for additions.
    FRecord.PageRect =
        QRect(textLeft - FPainter->GetOffsetFromChar(FWindowChar), top, INT_MAX / 4, INT_MAX / 4);
    FRecord.PaintRect =
        QRect(std::max(Rect.left(), textLeft), Rect.top(),
              std::max(0, std::min(Rect.right(), textRight) + 1 - std::max(Rect.left(), textLeft)),
              Rect.height());
    FRecord.LinesRect =
        QRect(textLeft, top, std::max(0, textRight - textLeft), viewport()->height() - top);
    FRecord.PageStartLine = FWindowLine;
    FPainter->InitPainterRecord(FRecord);
    FPainter->SetRecord(&FRecord);
    const QRect clip = QRect(textLeft, 0, std::max(0, textRight - textLeft), viewport()->height())
                           .intersected(Rect);
    P.save();
    P.setClipRect(clip);
    // Over a background picture the rows are painted off screen, each on its part of the
    // picture, and copied to the control when done.
    const bool offscreen = HasBackgroundPicture();
    std::optional<QPainter> drawCanvas;
    if (offscreen) {
        const qreal dpr = viewport()->devicePixelRatioF();
        const QSize px = viewport()->size() * dpr;
        const QPoint origin(textLeft, top);
        // The picture is spread over a bitmap of the viewport once and reused until the size, the
        // screen's scale, the corner of the text or the picture itself changes.
        if (FBackgroundBitmap.size() != px || FBackgroundBitmap.devicePixelRatio() != dpr ||
            FBackgroundOrigin != origin || FBackgroundKey != FBackgroundPicture.cacheKey()) {
            FBackgroundBitmap = QImage(px, QImage::Format_ARGB32_Premultiplied);
            FBackgroundBitmap.setDevicePixelRatio(dpr);
            QPainter bp(&FBackgroundBitmap);
            // Repeats the picture from the corner of the text, so that a gutter of another width
            // moves the pattern along with the text.
            bp.setBrushOrigin(origin);
            bp.fillRect(QRect(QPoint(0, 0), viewport()->size()), QBrush(FBackgroundPicture));
            FBackgroundOrigin = origin;
            FBackgroundKey = FBackgroundPicture.cacheKey();
        }
        if (FDrawBitmap.size() != px || FDrawBitmap.devicePixelRatio() != dpr) {
            FDrawBitmap = QImage(px, QImage::Format_ARGB32_Premultiplied);
            FDrawBitmap.setDevicePixelRatio(dpr);
        }
        drawCanvas.emplace(&FDrawBitmap);
        drawCanvas->setClipRect(clip);
        FPainter->SetOffscreen(&FBackgroundBitmap, &P);
        FPainter->SetPaintBackground(true);
    }
    QPainter& canvas = offscreen ? *drawCanvas : P;
    // The picture where no row paints.
    auto pictureAt = [&](const QRect& R) {
        // The source rectangle is counted in the bitmap's own pixels and the target in logical
        // ones. At a scale of 2, the area at (10, 20) of size 100 by 16 is read from (20, 40) with
        // size 200 by 32.
        const qreal dpr = FBackgroundBitmap.devicePixelRatio();
        P.drawImage(QRectF(R), FBackgroundBitmap,
                    QRectF(R.x() * dpr, R.y() * dpr, R.width() * dpr, R.height() * dpr));
    };
    LastPaintRows = 0;
    // The top of the first row, which may lie above the area to paint: rows are drawn whole and
    // the clip cuts them.
    int y = top + (firstRow - FWindowLine) * lh;
    // An empty document still has the caret's line: it gets the current line's colour.
    if (textShown && firstRow == 0 && LineCount() == 0 &&
        FLineDivider->Options().Contains(ldHighlightCurrentLine) && !FLineDivider->Brush().Clear) {
        const QRect r(FRecord.PageRect.left(), y, textRight - FRecord.PageRect.left(), lh);
        if (offscreen)
            pictureAt(r.intersected(clip));
        P.fillRect(r, EasyToQColor(FLineDivider->Brush().Color, &pal));
        ++LastPaintRows;
        y += lh;
    }
    // Line by line: the painter paints the rows of a line from the first one in view.
    for (int row = firstRow; textShown && row <= lastRow;) {
        int line, startChar, endChar;
        if (!DisplayRow(row, line, startChar, endChar)) {
            // The row below the last line shows the end-of-file mark.
            if (row == count - 1 && EofMarkRow()) {
                const QRect r(FRecord.PageRect.left(), y, textRight - FRecord.PageRect.left(), lh);
                if (offscreen)
                    pictureAt(r.intersected(clip));
                FPainter->PaintEofMark(P, GetFormattingMark(LineCount(), fmEof), r);
                ++LastPaintRows;
                y += lh;
            }
            break;
        }
        QString text, fmt;
        GetPaintText(line, text, fmt);
        const int h = FPainter->PaintLine(
            canvas, startChar, line, text, fmt,
            QRect(FRecord.PageRect.left(), y, textRight - FRecord.PageRect.left(), lh), true);
        if (h <= 0)
            break;
        LastPaintRows += h / lh;
        row += h / lh;
        y += h;
    }
    if (offscreen) {
        FPainter->SetOffscreen(nullptr, nullptr);
        FPainter->SetPaintBackground(false);
        drawCanvas.reset();
    }
    // Below the text.
    if (y < Rect.bottom() + 1) {
        const QRect below(textLeft, y, textRight - textLeft, Rect.bottom() + 1 - y);
        if (offscreen)
            pictureAt(below);
        else
            P.fillRect(below, EasyToQColor(CurrentBackColor(), &pal));
    }
    PaintMarginLine(P, Rect.top(), Rect.bottom());
    // Lifts the clip to the text area; the gutter, the strip on the right and the minimap painted
    // next lie outside it.
    P.restore();
    FPainter->SetRecord(nullptr);
    if (Rect.left() < textLeft)
        PaintGutter(P, Rect, firstRow, lastRow);
    if (textRight < viewport()->width())
        P.fillRect(QRect(textRight, Rect.top(), viewport()->width() - textRight, Rect.height()),
                   EasyToQColor(CurrentBackColor(), &pal));
    if (FPageType == ptPageBreaks)
        PaintPageBreaks(P, Rect);
    if (FOptions2.Contains(eoMinimap) && FMiniMap->GetWidth() > 0 && Rect.right() >= textRight)
        PaintMinimap(P);
}

void TCustomEasyEdit::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        // The painter takes the new font first, since the number column, the wrap width, the bars
        // and the caret below are all measured with its cells.
        FPainter->FontChanged();
        CalcLineNumberWidth();
        // Rows are counted in cells: they change only when the wrap width in cells does.
        if (FWordWrap)
            UpdateWrapWidth();
        UpdateScrollBars();
        // New cells: the caret takes their size.
        UpdateCaretShape();
        UpdateCaretPos();
        viewport()->update();
    } else if (Event->type() == QEvent::EnabledChange) {
        if (FOptions.Contains(eoUseDisabledColor))
            viewport()->update();
        // The selection is dropped both when the control is disabled and when it is enabled again.
        // The caret is only taken away here; enabling does not bring it back by itself.
        if (FSelType != slNone) {
            FSelType = slNone;
            viewport()->update();
        }
        if (!isEnabled())
            DestroyCaret();
    }
}

// ---- properties and events of the control -------------------------------------------------------

void TCustomEasyEdit::SetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    setFrameStyle(Value == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

void TCustomEasyEdit::SetDisableColorPrint(bool Value) {
    if (Value == FDisableColorPrint)
        return;
    FDisableColorPrint = Value;
    viewport()->update();
}

// Passed on to the internal document only, because a document set from outside has its own
// setting. Switching on applies the global settings at once; switching off leaves the values they
// brought.
void TCustomEasyEdit::SetUseGlobalSettings(bool Value) {
    if (Value == FUseGlobalSettings)
        return;
    FUseGlobalSettings = Value;
    if (!FEditSource)
        FInternalEditSource->SetUseGlobalSettings(Value);
    if (Value)
        if (TEasySettings* settings = FindGlobalSettings(this))
            settings->ApplySettings(this);
}

// Takes back the position stored last. The stored ones were moved by ShiftPositions meanwhile, so
// they still fit the text after edits. With nothing stored the answer is (0, 0), which looks the
// same as a stored start of the text.
QPoint TCustomEasyEdit::PopPosition() {
    if (FStoredPositions.empty())
        return QPoint(0, 0);
    const QPoint p = FStoredPositions.back();
    FStoredPositions.pop_back();
    return p;
}

void TCustomEasyEdit::DoBeforePaste(TEasyStrings& Strings) {
    if (OnBeforePaste)
        OnBeforePaste(this, Strings);
}

// UpdatePos is an output: it is set to 0 first, so whatever the caller had in it is lost and
// without a handler it stays 0.
void TCustomEasyEdit::DoBeforeInsertPopup(QString& S, int& UpdatePos) {
    UpdatePos = 0;
    if (OnBeforeInsertPopup)
        OnBeforeInsertPopup(this, S, UpdatePos);
}

void TCustomEasyEdit::DoAfterInsertPopup() {
    if (OnAfterInsertPopup)
        OnAfterInsertPopup(this);
}

void TCustomEasyEdit::DoGetHintPos(QPoint& HintPos) {
    if (OnGetHintPos)
        OnGetHintPos(this, HintPos);
}

// The handler gets the editor's own answer and may overturn it. Key is passed by reference, so the
// handler can also exchange the character.
bool TCustomEasyEdit::IsCodeParamChar(QChar& Key) {
    bool result = FCodeParamChars.contains(Key);
    if (OnCodeParamChar)
        OnCodeParamChar(this, Key, result);
    return result;
}

bool TCustomEasyEdit::IsCodeParamShortCut(quint16 Key, int Shift) {
    // A stored key of 0 means that there is no shortcut. The shift state has to match exactly, so
    // a shortcut set with Ctrl does not answer to Ctrl and Shift together.
    bool result =
        FCodeParamShortCut != 0 && Key == FCodeParamShortCut && Shift == FCodeParamShortCutShift;
    if (OnCodeParamShortCut)
        OnCodeParamShortCut(this, Key, Shift, result);
    return result;
}

void TCustomEasyEdit::DoPopupDropped() {
    if (OnPopupDropped)
        OnPopupDropped(this);
}

void TCustomEasyEdit::DoPopupClosed() {
    if (OnPopupClosed)
        OnPopupClosed(this);
}

bool TCustomEasyEdit::IsPopupChar(QChar Key) {
    // Control characters such as Backspace (8) and Enter (13) do not count as text for the list,
    // while a blank (32) does; the handler has the last word.
    bool result = Key.unicode() >= 32;
    if (OnQueryPopupChar)
        OnQueryPopupChar(this, Key, result);
    return result;
}

// The answer tells whether the handler did the search. On false the caller has to look S up by
// itself, and on true Index is what the handler left in it.
bool TCustomEasyEdit::DoFindStringInPopup(const QStringList& Strings, const QString& S,
                                          int& Index) {
    bool handled = false;
    if (OnFindStringInPopup)
        OnFindStringInPopup(this, Strings, S, Index, handled);
    return handled;
}
