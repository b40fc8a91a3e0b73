// The editor control's mouse handling: the caret placed by a click, stream and column selection
// by dragging with the window scrolling when the mouse leaves it, word, line and triple-click
// selection, moving or copying the selected text by dragging it, clicks on the gutter and on
// highlighted addresses, the minimap as a scroll bar, the fold mark's hint, and text and files
// dropped on the control.
//
// The press, move and release steps are plain methods (MouseDown, MouseMove, MouseUp, DblClick)
// that the Qt events call, so that a test or a macro can run them with the shift state it
// wants.
#include "editor/view/easyeditor.h"

#include "editor/view/easygutterimages.h"
#include "editor/view/easyviewutils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyleHints>
#include <QUrl>

#include <algorithm>

namespace {

// The selection auto-scroll step and the minimap fade run every 30 ms.
constexpr int KSelectionTimerInterval = 30;

int MouseShiftOf(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
    int shift = 0;
    if (Mods & Qt::ShiftModifier)
        shift |= ssShiftFlag;
    if (Mods & Qt::AltModifier)
        shift |= ssAltFlag;
    if (Mods & Qt::ControlModifier)
        shift |= ssCtrlFlag;
    if (Buttons & Qt::LeftButton)
        shift |= ssLeftFlag;
    if (Buttons & Qt::RightButton)
        shift |= ssRightFlag;
    if (Buttons & Qt::MiddleButton)
        shift |= ssMiddleFlag;
    return shift;
}

int ButtonFlag(Qt::MouseButton Button) {
    switch (Button) {
    case Qt::LeftButton:
        return ssLeftFlag;
    case Qt::RightButton:
        return ssRightFlag;
    case Qt::MiddleButton:
        return ssMiddleFlag;
    default:
        return 0;
    }
}

bool PointBefore(QPoint A, QPoint B) {
    return A.y() < B.y() || (A.y() == B.y() && A.x() < B.x());
}

// Mouse actions are not recorded in a macro: while one is being recorded, what the mouse does
// leaves no records (the document's own recording goes on afterwards).
auto PauseMacroRecording(TCustomEasyEditSource* Doc) {
    const bool recording = Doc->MacroState() == csRecordingMacro;
    if (recording)
        Doc->SetMacroState(csRecordingMacroBlockingState);
    return qScopeGuard([Doc, recording] {
        if (recording)
            Doc->SetMacroState(csRecordingMacro);
    });
}

} // namespace

// ---- where the mouse is
// ---------------------------------------------------------------------------

bool TCustomEasyEdit::CursorOnGutter() const {
    return PointOnGutter(viewport()->mapFromGlobal(QCursor::pos()));
}

bool TCustomEasyEdit::PointOnGutter(QPoint P) const {
    if (FPageType == ptPageLayout) {
        const TEasyPageArea* page =
            PageAtPixel(P + QPoint(FWindowChar, FWindowLine - GetTextTop()));
        if (!page)
            return false;
        const int left = page->TextLeft - FWindowChar;
        return P.x() >= left && P.x() < left + GetTextLeft();
    }
    return P.x() >= 0 && P.x() < GetTextLeft();
}

bool TCustomEasyEdit::PointOnMinimap(QPoint P) const {
    const int w = FMiniMap->GetFullWidth();
    return w > 0 && P.x() >= viewport()->width() - w && P.x() < viewport()->width() && P.y() >= 0 &&
           P.y() < viewport()->height();
}

bool TCustomEasyEdit::PointOnMinimapPage(QPoint P) const {
    if (!PointOnMinimap(P))
        return false;
    // Two pixel rows a display row.
    const qint64 top = (qint64(FWindowLine) - FMiniMap->TopLine()) * 2;
    const qint64 bottom = top + (qint64(GetPageSize().height()) + 1) * 2;
    return P.y() >= top && P.y() < bottom;
}

int TCustomEasyEdit::StyleAtPoint(QPoint P) const {
    const QPoint t = PixelToTextPoint(P, FLineEnd.FPos);
    if (t.y() < 0 || t.y() >= LineCount() || t.x() < 0)
        return -1;
    const TCustomEasyEditSource* doc = EditSource();
    const int i = doc->GetRealChar(t.y(), t.x());
    if (i < 0 || i >= Lines().GetLength(t.y()))
        return -1;
    const int style = Lines().GetData(t.y(), i + 1);
    return style == EasyNoStyle ? -1 : style;
}

bool TCustomEasyEdit::IsUrlAt(QPoint P) const {
    const int url = EditSource()->GetUrlStyle();
    return url >= 0 && url == StyleAtPoint(P);
}

bool TCustomEasyEdit::FoldMarkAtPoint(QPoint P) const {
    if (!HiddenLinesAllowed() || !FCollapseOptions.Contains(coPaintCollapsedButtons))
        return false;
    const QPoint t = PixelToTextPoint(P, false);
    if (t.y() < 0 || t.y() >= LineCount() || !Lines().GetCollapsed(t.y()))
        return false;
    int offset = 0, len = 0;
    return EditSource()->GetFoldMarkSpan(t.x(), t.y(), offset, len, true);
}

bool TCustomEasyEdit::IsCollapsedMarkAt(QPoint P) {
    if (!FCollapseOptions.Contains(coShowCollapsedHints) || !FoldMarkAtPoint(P))
        return false;
    FCollapseHintPos = PixelToTextPoint(P, false);
    return true;
}

// ---- selection state --------------------------------------------------------------------------

void TCustomEasyEdit::StartSelectionScrollTimer() {
    FSelectionTimer.start(KSelectionTimerInterval, this);
}

void TCustomEasyEdit::StartTripleClickTimer(QPoint P) {
    FTripleClickSelection = true;
    FTripleClickPos = P;
    FTripleClickTimer.start(QApplication::doubleClickInterval(), this);
}

void TCustomEasyEdit::StopTripleClickTimer() {
    FTripleClickTimer.stop();
    FTripleClickSelection = false;
}

void TCustomEasyEdit::EndMouseSelection() {
    if (FSelState == seSel || FSelState == seDrag || FSelState == seWord) {
        FSelectionTimer.stop();
        FSelState = seNone;
        UpdateMouseCursor(FMousePos);
    }
    FSelectionUpdated = false;
    FStartDrag = false;
}

bool TCustomEasyEdit::MouseTimerEvent(QTimerEvent* Event) {
    if (Event->timerId() == FSelectionTimer.timerId()) {
        // Alt may go down or up while the mouse rests.
        if (IsAltDown())
            FMouseShift |= ssAltFlag;
        SelectionTimerTick();
        return true;
    }
    if (Event->timerId() == FTripleClickTimer.timerId()) {
        StopTripleClickTimer();
        return true;
    }
    return false;
}

QPoint TCustomEasyEdit::WordStepTarget(QPoint P, bool Forward, bool& Widened) const {
    Widened = false;
    int b = 0, e = 0;
    EditSource()->GetWord(P, b, e, wsWord);
    if (b <= 0)
        return P;
    // The word's edge counts on the side the selection grows to.
    const int start = b - 1;
    const bool inWord = Forward ? P.x() >= start && P.x() < e : P.x() > start && P.x() <= e;
    if (!inWord)
        return P;
    const bool anchorOutside = FSelStart.y() != P.y() || FSelStart.x() < start || FSelStart.x() > e;
    const bool growsAway = Forward == PointBefore(FSelStart, P);
    if (FSelState != seWord && !(anchorOutside && growsAway))
        return P;
    Widened = true;
    return QPoint(Forward ? e : start, P.y());
}

void TCustomEasyEdit::SelectionTimerTick() {
    if (FSelState != seSel && FSelState != seDrag && FSelState != seWord)
        return;
    const bool rowEnd = RowEndAtPixel(FMousePos.x(), FMousePos.y());
    const QPoint p = PixelToTextPoint(FMousePos, rowEnd);
    if (p == FSelEnd)
        return;
    FLineEnd.FPos = rowEnd;
    if (FSelState == seDrag) {
        // The caret shows where the text will go.
        FSelEnd = p;
        QScopedValueRollback<int> keepSel(FSelUpdateCount, FSelUpdateCount + 1);
        QScopedValueRollback<int> keepEnd(FEndOfLineUpdateCount, FEndOfLineUpdateCount + 1);
        SetCurrentPosition(p);
        EnsureCaretVisible();
        return;
    }
    if (FSelState != seSel)
        return;
    TCustomEasyEditSource* doc = EditSource();
    // The counts stay up until the update has told the views: its notice must not drop the
    // selection the step makes.
    QScopedValueRollback<int> keepSel(FSelUpdateCount, FSelUpdateCount + 1);
    QScopedValueRollback<int> keepEnd(FEndOfLineUpdateCount, FEndOfLineUpdateCount + 1);
    TEasySourceUpdate update(*doc, oprOther);
    // The direction compares whole text points: a move to the next line at a smaller column
    // still grows the selection towards the end.
    const bool forward = PointBefore(FSelEnd, p) || (FSelEnd == p);
    FSelDirection = forward;
    FSelEnd = p;
    const bool column = (FMouseShift & ssAltFlag) != 0;
    const TEasySelType kind = column ? slBlock : slStream;
    const bool wordWise = FOptions.Contains(eoWordSelection) && !column;
    bool widened = false;
    const QPoint target = wordWise ? WordStepTarget(p, forward, widened) : p;
    SelectByNavigation(
        slNone, kind, FLineEnd.FPos,
        [this, target] {
            SetCurrentPosition(target);
            EnsureCaretVisible();
        },
        0, FSelStart);
    if (widened && !FSelectionUpdated && FSelType == slStream) {
        // The word the selection started in is taken whole, once.
        FSelectionUpdated = true;
        int b = 0, e = 0;
        doc->GetWord(FSelStart, b, e, wsWord);
        if (b > 0 && FSelStart.x() > b - 1 && FSelStart.x() < e) {
            QRect r = FSelRect;
            if (forward) {
                r.setLeft(b - 1);
                FSelStart.setX(b - 1);
            } else {
                r.setRight(e);
                FSelStart.setX(e);
            }
            SetSelection(r, slStream);
        }
    }
}

// ---- the mouse events ---------------------------------------------------------------------------

void TCustomEasyEdit::mousePressEvent(QMouseEvent* Event) {
    QAbstractScrollArea::mousePressEvent(Event);
    const QPoint p = Event->position().toPoint();
    MouseDown(Event->button(), MouseShiftOf(Event->modifiers(), Event->buttons()), p);
    Event->accept();
}

void TCustomEasyEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    // The second press of a double click comes as this event instead of a press.
    const QPoint p = Event->position().toPoint();
    MouseDown(Event->button(), MouseShiftOf(Event->modifiers(), Event->buttons()) | ssDoubleFlag,
              p);
    if (Event->button() == Qt::LeftButton)
        DblClick(p);
    Event->accept();
}

void TCustomEasyEdit::mouseMoveEvent(QMouseEvent* Event) {
    QAbstractScrollArea::mouseMoveEvent(Event);
    MouseMove(MouseShiftOf(Event->modifiers(), Event->buttons()), Event->position().toPoint());
}

void TCustomEasyEdit::mouseReleaseEvent(QMouseEvent* Event) {
    QAbstractScrollArea::mouseReleaseEvent(Event);
    MouseUp(Event->button(), MouseShiftOf(Event->modifiers(), Event->buttons()),
            Event->position().toPoint());
    Event->accept();
}

void TCustomEasyEdit::MouseDown(Qt::MouseButton Button, int Shift, QPoint P) {
    TCustomEasyEditSource* doc = EditSource();
    // What was recorded before the click no longer fits where the mouse puts the caret.
    if (doc->MacroState() == csRecordingMacro)
        doc->MacroList().Clear();
    const auto macro = PauseMacroRecording(doc);
    FMousePos = P;
    FMouseShift = Shift;
    FMouseOnMinimap = PointOnMinimap(P);
    const bool onMinimapPage = FMouseOnMinimap && PointOnMinimapPage(P);
    if (FMouseOnMinimap) {
        if (Button != Qt::LeftButton) {
            FMouseOnMinimap = false;
            return;
        }
        if (onMinimapPage) {
            FMinimapDragging = true;
            FMinimapDragLine = FWindowLine;
            FMinimapDragY = P.y();
            SetMinimapHover(true, true, -1);
        } else {
            if (focusPolicy() != Qt::NoFocus)
                setFocus(Qt::MouseFocusReason);
            const int line = FMiniMap->PixelYToLine(P.y());
            SetWindowLine(std::max(0, line - GetPageSize().height() / 2));
        }
        return;
    }
    if (!isEnabled() || focusPolicy() == Qt::NoFocus)
        return;
    const QPoint textPoint = PixelToTextPoint(P, FLineEnd.FPos);
    const QPoint oldCaret = CurrentPosition();
    const QPoint oldAnchor = FSelStart;
    const bool oldStream = FSelType == slStream;
    if (Button == Qt::LeftButton)
        doc->PlaceNavigateBackMark(textPoint.y(), textPoint.x(), oldCaret, false);
    setFocus(Qt::MouseFocusReason);
    ActivateForEdit();
    if (Button != Qt::RightButton) {
        SetPosByMouse(P.x(), P.y());
    } else if (FOptions.Contains(eoMoveOnRightClick) &&
               !InsideBlock(textPoint.x(), textPoint.y())) {
        SetPosByMouse(P.x(), P.y());
        SetSelType(slNone);
    }
    if (FTripleClickSelection && Button == Qt::LeftButton && P == FTripleClickPos) {
        StopTripleClickTimer();
        MarkLine();
    }
    const bool onGutter = PointOnGutter(P);
    if (Button == Qt::LeftButton && FOptions.Contains(eoEnableSelection)) {
        if ((Shift & ssDoubleFlag) && !onGutter) {
            if (FoldMarkAtPoint(P)) {
                const int line = PixelToTextPoint(P, false).y();
                Lines().SetExpanded(line, true);
                if (FWordWrap)
                    doc->LinesCollapseChanged();
            } else {
                MarkLineOrWord();
                EndMouseSelection();
                if (!FOptions.Contains(eoDblClickLine)) {
                    FSelState = seSel;
                    if (FOptions.Contains(eoTripleClickLine))
                        StartTripleClickTimer(P);
                } else {
                    FSelState = seWord;
                }
                FSelEnd = CurrentPosition();
                doc->ViewHook(63);
            }
        } else if (FSelState == seNone) {
            const QPoint caret = CurrentPosition();
            if (InsideBlock(caret.x(), caret.y()) && FOptions.Contains(eoEnableDragging) &&
                !doc->ReadOnly()) {
                if (Shift & ssShiftFlag) {
                    // The platform's drag runs a loop of its own until the drop: it starts
                    // once this press is handled, and not at all when the control is gone.
                    FDragFlag = true;
                    QMetaObject::invokeMethod(
                        this, [this] { DragSelectedText(); }, Qt::QueuedConnection);
                } else {
                    FSelState = seDrag;
                    FSelEnd = caret;
                    StartSelectionScrollTimer();
                }
            } else {
                FSelState = seSel;
                if (Shift & ssShiftFlag) {
                    const QPoint anchor = oldStream && SelAvail() ? oldAnchor : oldCaret;
                    SetSelType(slNone);
                    FSelStart = anchor;
                    FSelEnd = anchor;
                    SelectionTimerTick();
                } else {
                    SetSelType(slNone);
                    FSelStart = caret;
                    FSelEnd = caret;
                    StartSelectionScrollTimer();
                }
            }
            FSelectionUpdated = false;
        }
    } else if (Button == Qt::RightButton && FSelState != seNone) {
        EndMouseSelection();
    } else if (Button == Qt::MiddleButton && !onGutter && FSelState == seNone) {
        // The desktop's habit: the middle button pastes the primary selection where it clicks.
        PastePrimarySelection();
    }
    FUrlUnderCursor = IsUrlAt(P);
    FMouseOnGutter = onGutter;
}

void TCustomEasyEdit::MouseMove(int Shift, QPoint P) {
    const auto macro = PauseMacroRecording(EditSource());
    FMousePos = P;
    FMouseShift = Shift;
    const bool overMinimap = PointOnMinimap(P);
    if (overMinimap != MouseOverMinimap())
        SetMinimapHover(overMinimap, FMinimapDragging, -1);
    if (FMinimapDragging) {
        SetWindowLine(TEasyEditorMinimap::DragPageTopLine(
            P.y(), FMinimapDragY, FMinimapDragLine, VisibleLineCount(), GetPageSize().height(),
            viewport()->height(), FWindowLine));
        return;
    }
    // A release that never reached the control (a window that took the mouse away) ends the
    // selection at the next move; the timer would otherwise go on extending it.
    if ((FSelState == seSel || FSelState == seDrag || FSelState == seWord) && !(Shift & ssLeftFlag))
        EndMouseSelection();
    FStartDrag = FSelState == seDrag;
    if (FSelState == seNone && IsCollapsedMarkAt(P)) {
        FCollapsedHint = true;
        DoCollapsedMarkHover(true);
    } else {
        if (FCollapsedHint) {
            FCollapsedHint = false;
            DoCollapsedMarkHover(false);
        }
        SelectionTimerTick();
    }
    UpdateMouseCursor(P);
    UpdateUrlCursor(P);
}

void TCustomEasyEdit::UpdateUrlCursor(QPoint P) {
    if (FSelState == seDrag) {
        viewport()->setCursor((FMouseShift & ssCtrlFlag) ? Qt::DragCopyCursor : Qt::DragMoveCursor);
        return;
    }
    if (FSelState == seNone && !PointOnGutter(P) && !PointOnMinimap(P) && IsUrlAt(P))
        viewport()->setCursor(Qt::PointingHandCursor);
}

void TCustomEasyEdit::MouseUp(Qt::MouseButton Button, int Shift, QPoint P) {
    const auto macro = PauseMacroRecording(EditSource());
    FMousePos = P;
    FMouseShift = Shift;
    if (Button == Qt::LeftButton) {
        switch (FSelState) {
        case seSel: {
            EndMouseSelection();
            const QPoint c = CurrentPosition();
            if (!SelAvail() || !IsSelectionEdge(c.x(), c.y()))
                SetSelType(slNone);
            break;
        }
        case seDrag: {
            EndMouseSelection();
            if (!MoveBlockToCaret(!(Shift & ssCtrlFlag)))
                SetSelType(slNone);
            break;
        }
        case seWord:
            FSelState = seNone;
            break;
        case seNone:
            if (!FDragFlag && !FMouseOnGutter && !FMouseOnMinimap)
                SetSelType(slNone);
            break;
        }
        FDragFlag = false;
        // A press on an address that became a selection opens nothing.
        if (FUrlUnderCursor && FSelState == seNone && !SelAvail() && IsUrlAt(P))
            JumpToUrl(PixelToTextPoint(P, FLineEnd.FPos));
    }
    if (FMouseOnGutter && PointOnGutter(P)) {
        // The image of the row under the mouse: with word wrap a line's further rows have
        // their own (the wrap mark).
        int line = -1;
        const int index = GutterImageAt(P, line);
        if (line < 0)
            line = PixelToTextPoint(P, false).y();
        if (line >= 0 && line < LineCount())
            DoGutterClick(line, index,
                          (Shift & ~(ssLeftFlag | ssRightFlag | ssMiddleFlag)) |
                              ButtonFlag(Button));
    }
    FMouseOnGutter = false;
    FMouseOnMinimap = false;
    if (FMinimapDragging) {
        FMinimapDragging = false;
        SetMinimapHover(PointOnMinimap(P), false, -1);
    }
    FUrlUnderCursor = false;
    UpdateMouseCursor(P);
    UpdateUrlCursor(P);
}

void TCustomEasyEdit::DblClick(QPoint P) {
    const auto macro = PauseMacroRecording(EditSource());
    if (!PointOnGutter(P))
        return;
    int line = -1;
    const int index = GutterImageAt(P, line);
    if (line < 0)
        line = PixelToTextPoint(P, false).y();
    if (line >= 0 && line < LineCount())
        DoGutterDblClick(line, index);
}

void TCustomEasyEdit::MouseLeft() {
    if (MouseOverMinimap() && !FMinimapDragging)
        SetMinimapHover(false, false, -1);
    if (FCollapsedHint) {
        FCollapsedHint = false;
        DoCollapsedMarkHover(false);
    }
}

// ---- gutter and addresses -----------------------------------------------------------------------

void TCustomEasyEdit::DoGutterDblClick(int Line, int Index) {
    // The caret line, selected as a stream from its start to the next line's start.
    const QPoint c = CurrentPosition();
    {
        QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
        SetCurrentPosition(QPoint(0, c.y()));
    }
    const int y = CurrentPosition().y();
    const QPoint end = y + 1 < LineCount() ? QPoint(0, y + 1) : QPoint(Lines().GetLength(y), y);
    SetSelection(QRect(QPoint(0, y), end), slStream);
    FSelStart = QPoint(0, y);
    if (OnGutterDblClick)
        OnGutterDblClick(this, Line, Index, ssLeftFlag);
}

void TCustomEasyEdit::JumpToUrl(QPoint P) {
    if (P.y() < 0 || P.y() >= LineCount())
        return;
    const TEasyStrings& lines = Lines();
    const int i = EditSource()->GetRealChar(P.y(), P.x());
    const int len = lines.GetLength(P.y());
    if (i < 0 || i >= len)
        return;
    const int style = lines.GetData(P.y(), i + 1);
    int from = i, to = i + 1;
    while (from > 0 && lines.GetData(P.y(), from) == style)
        --from;
    while (to < len && lines.GetData(P.y(), to + 1) == style)
        ++to;
    const QString text = lines.GetStr(P.y()).mid(from, to - from);
    if (!text.isEmpty())
        DoUrlJump(text);
}

void TCustomEasyEdit::DoUrlJump(const QString& Url) {
    QString url = Url;
    if (IsMailAddress(url) && !url.contains(QLatin1String("MAILTO:"), Qt::CaseInsensitive))
        url.prepend(QLatin1String("mailto:"));
    bool handled = false;
    if (OnUrlJump)
        OnUrlJump(this, url, handled);
    if (handled)
        return;
    if (UrlOpensDirectly(url)) {
        OpenUrl(url);
        return;
    }
    // A file, a program's own scheme or an FTP site may do more than show a page: the user
    // says yes first.
    if (DoConfirmUrl(url))
        OpenUrlConfirmed(url);
}

bool TCustomEasyEdit::DoConfirmUrl(const QString& Url) {
    bool allow = false;
    if (OnConfirmUrl)
        OnConfirmUrl(this, Url, allow);
    return allow;
}

void TCustomEasyEdit::DoCollapsedMarkHover(bool OnMark) {
    if (OnCollapsedMarkHover)
        OnCollapsedMarkHover(this, OnMark);
    // The hint of the folded text comes after the hint pause, and goes when the mouse leaves.
    if (OnMark) {
        StartHintTimer();
    } else {
        StopHintTimer();
        HidePopupHint();
    }
}

// ---- dragging text ------------------------------------------------------------------------------

void TCustomEasyEdit::DragSelectedText() {
    if (!SelAvail())
        return;
    auto* data = new QMimeData;
    data->setText(SelectedLines().join(QLatin1Char('\n')));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Another program may take the text; ours stays where it is unless it is dropped here.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

QStringList TCustomEasyEdit::DroppedFiles(const QMimeData* Data) {
    QStringList files;
    if (!Data || !Data->hasUrls())
        return files;
    for (const QUrl& u : Data->urls())
        if (u.isLocalFile())
            files << u.toLocalFile();
    return files;
}

QPoint TCustomEasyEdit::DropPoint(QPoint P) {
    FMousePos = P;
    const QPoint t = PixelToTextPoint(P, false);
    QScopedValueRollback<int> keepSel(FSelUpdateCount, FSelUpdateCount + 1);
    if (t != CurrentPosition())
        SetCurrentPosition(t);
    EnsureCaretVisible();
    return CurrentPosition();
}

void TCustomEasyEdit::dragEnterEvent(QDragEnterEvent* Event) {
    const QMimeData* data = Event->mimeData();
    const bool files = !DroppedFiles(data).isEmpty();
    if ((files && OnDropFiles) || (!files && data->hasText() && !ReadOnly())) {
        FDropCaret = true;
        Event->acceptProposedAction();
    } else {
        Event->ignore();
    }
}

void TCustomEasyEdit::dragMoveEvent(QDragMoveEvent* Event) {
    if (!FDropCaret) {
        Event->ignore();
        return;
    }
    const QPoint at = DropPoint(Event->position().toPoint());
    // Text dropped on the selection it came from goes nowhere.
    if (Event->source() == this && InsideBlock(at.x(), at.y()))
        Event->ignore();
    else
        Event->acceptProposedAction();
}

void TCustomEasyEdit::dragLeaveEvent(QDragLeaveEvent* Event) {
    FDropCaret = false;
    Event->accept();
}

void TCustomEasyEdit::dropEvent(QDropEvent* Event) {
    FDropCaret = false;
    const QMimeData* data = Event->mimeData();
    const QPoint at = DropPoint(Event->position().toPoint());
    const QStringList files = DroppedFiles(data);
    if (!files.isEmpty()) {
        // File names never become text: the program opens the files.
        if (!OnDropFiles) {
            Event->ignore();
            return;
        }
        DoDropFiles(files, at);
        Event->acceptProposedAction();
        return;
    }
    if (!data->hasText() || ReadOnly()) {
        Event->ignore();
        return;
    }
    const bool copy = Event->modifiers() & Qt::ControlModifier;
    if (Event->source() == this && SelAvail()) {
        // Our own selection: moved (or copied with Ctrl) as the block it is.
        if (MoveBlockToCaret(!copy)) {
            Event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
            Event->accept();
        } else {
            SetSelType(slNone);
            Event->ignore();
        }
        return;
    }
    SetSelType(slNone);
    PasteStrings(SplitAtLineBreaks(data->text()), slStream);
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    setFocus(Qt::MouseFocusReason);
}

void TCustomEasyEdit::DoDropFiles(const QStringList& Files, QPoint At) {
    if (OnDropFiles)
        OnDropFiles(this, Files, At);
}
