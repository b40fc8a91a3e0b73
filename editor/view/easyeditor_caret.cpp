// The window side of the editor control: the scroll position and the scroll bars, scrolling by
// scroll-bar codes and by the wheel, moving the window contents, the caret the control paints
// itself, and what focus, size and enabled-state changes do to them.
#include "editor/view/easyeditor.h"

#include "editor/view/easypages.h"
#include "editor/view/easyviewutils.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
QScrollBar* Bar(TCustomEasyEdit* E, bool Vertical) {
    return Vertical ? E->verticalScrollBar() : E->horizontalScrollBar();
}
bool HasBar(TScrollStyle S, bool Vertical) {
    return S == ssBoth || S == (Vertical ? ssVertical : ssHorizontal);
}
} // namespace

// ---- scroll position ----------------------------------------------------------------------------

int TCustomEasyEdit::PagesHeight() const {
    if (PagesFromList())
        return FPageList->ScrollHeight();
    if (FPages.empty())
        return 0;
    const TEasyPageArea& last = FPages.back();
    const qint64 bottom = qint64(last.Rect.y()) + last.Rect.height();
    // Pages still to be laid out: the height so far, scaled by the lines still to come.
    const int count = LineCount();
    if (last.EndLine >= 0 && last.EndLine < count - 1)
        return int(std::min<qint64>(bottom * count / (qint64(last.EndLine) + 1), INT_MAX / 2));
    return int(std::min<qint64>(bottom, INT_MAX / 2));
}

int TCustomEasyEdit::PagesWidth() const {
    if (PagesFromList())
        return FPageList->ScrollWidth();
    int w = 0;
    for (const TEasyPageArea& page : FPages)
        w = std::max(w, page.Rect.width() + 2 * page.Rect.x());
    return w;
}

int TCustomEasyEdit::MaxTopLine() const {
    if (FPageType == ptPageLayout)
        return std::max(0, PagesHeight() - viewport()->height());
    return MaxVisibleLine();
}

void TCustomEasyEdit::SetTopLine(int Value) {
    int v = std::max(Value, 0);
    // Without a bar to show it, nothing lies below the last row: it stays at the bottom.
    if (FHideScrollBars && FPageType != ptPageLayout) {
        const int limit = MaxVisibleLine() + 1 - std::max(GetPageSize().height(), 1);
        if (v >= limit)
            v = std::max(limit, 0);
    }
    // Rows end at the last one; pages (pixels) are limited by the scrolling that asks.
    FWindowLine = FPageType == ptPageLayout ? v : std::min(v, MaxVisibleLine());
}

void TCustomEasyEdit::SetWindowLine(int Value) {
    Value = std::max(Value, 0);
    if (Value == FWindowLine)
        return;
    const int oldLine = FWindowLine;
    SetTopLine(Value);
    if (FWindowLine == oldLine)
        return;
    InvalidateMinimap(-1, -1);
    ScrollContent(FWindowChar, oldLine);
    UpdateRulers();
    if (FWordWrap)
        UpdateScrollBars();
    UpdateScrollPos();
}

void TCustomEasyEdit::SetWindowChar(int Value) {
    Value = FWordWrap ? 0 : std::max(Value, 0);
    if (Value == FWindowChar)
        return;
    const int oldChar = FWindowChar;
    FWindowChar = Value;
    ScrollContent(oldChar, FWindowLine);
    UpdateScrollPos();
    UpdateRulers();
}

void TCustomEasyEdit::SetMaxScrollPos(int Value) {
    Value = std::max(Value, 0);
    if (Value == FMaxScrollPos)
        return;
    FMaxScrollPos = Value;
    UpdateScrollBars();
    UpdateScrollPos();
}

void TCustomEasyEdit::ScrollContent(int OldChar, int OldLine) {
    if (FDisableUpdate || (OldChar == FWindowChar && OldLine == FWindowLine))
        return;
    QWidget* vp = viewport();
    const bool vertical = OldLine != FWindowLine;
    const bool horizontal = OldChar != FWindowChar;
    // A picture under the text does not move with it; neither does anything in a diagonal move.
    if (!vp->isVisible() || HasBackgroundPicture() || (vertical && horizontal)) {
        vp->update();
        return;
    }
    const bool pixels = FPageType == ptPageLayout;
    qint64 dx = 0, dy = 0;
    if (vertical)
        dy = pixels ? qint64(OldLine) - FWindowLine
                    : (qint64(OldLine) - FWindowLine) * FPainter->GetDefaultLineHeight();
    else
        dx = pixels ? qint64(OldChar) - FWindowChar
                    : (qint64(OldChar) - FWindowChar) * FPainter->GetDefaultCharWidth();
    const int w = vp->width();
    const int h = vp->height();
    if (std::abs(dx) >= w / 2 || std::abs(dy) >= h / 2) {
        vp->update();
        return;
    }
    // The band that moves: the rows with the gutter beside them, or the text area alone for a
    // sideways move; the strip it uncovers is painted.
    QRect band;
    if (vertical)
        // A vertical ruler is a window of its own beside the rows: it never moves with them.
        band = QRect(QPoint(GetRulerLeft(), GetRulerTop()), QPoint(GetTextRight() - 1, h - 1));
    else
        band = QRect(QPoint(pixels ? GetRulerLeft() : GetTextLeft(), 0),
                     QPoint(GetTextRight() - 1, h - 1));
    vp->scroll(int(dx), int(dy), band);
    // The caret's pixels moved with the text: they are painted over where they went.
    if (FCaretCreated)
        vp->update(FCaretRect.translated(int(dx), int(dy)).intersected(band));
    InvalidateMinimap(-1, -1);
    if (!pixels && FGutter->GetWidth() > 0 && FGutter->Brush().Clear)
        vp->update(QRect(0, 0, FGutter->GetWidth(), h + 1));
}

// ---- scroll bars --------------------------------------------------------------------------------

void TCustomEasyEdit::SetScrollBars(TScrollStyle Value) {
    if (Value == FScrollBars)
        return;
    FScrollBars = Value;
    UpdateScrollBars();
    UpdateScrollPos();
}

void TCustomEasyEdit::SetHideScrollBars(bool Value) {
    if (Value == FHideScrollBars)
        return;
    FHideScrollBars = Value;
    UpdateScrollBars();
    UpdateScrollPos();
}

void TCustomEasyEdit::SetScrollRange(int Max, int Page, bool Vertical) {
    QScrollBar* bar = Bar(this, Vertical);
    const bool show = Page >= 0 && Max >= 0;
    {
        QScopedValueRollback<bool> guard(FInScrollUpdate, true);
        if (show) {
            // Range 0..Max of which a page shows: the thumb goes as far as the last page.
            const int page = std::max(Page, 1);
            bar->setRange(0, std::max(0, Max - page + 1));
            bar->setPageStep(page);
            bar->setSingleStep(FPageType == ptPageLayout
                                   ? (Vertical ? FPainter->GetDefaultLineHeight()
                                               : FPainter->GetDefaultCharWidth())
                                   : 1);
        }
        FBarPos[Vertical] = bar->value();
    }
    const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (Vertical && verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    else if (!Vertical && horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
}

void TCustomEasyEdit::NoteChangedLines(int First, int Last) {
    if (First < 0)
        return;
    FFirstScrollLine = FFirstScrollLine < 0 ? First : std::min(FFirstScrollLine, First);
    FLastScrollLine = FLastScrollLine < 0 ? Last : std::max(FLastScrollLine, Last);
}

int TCustomEasyEdit::MaxLineWidth() {
    TCustomEasyEditSource* doc = EditSource();
    const TEasyStrings& lines = doc->Strings();
    const int count = lines.Count();
    auto width = [&](int I) {
        ++LinesMeasured;
        const int n = lines.GetLength(I);
        if (!doc->NeedTabs())
            return n;
        const QString s = lines.GetStr(I);
        return s.contains(u'\t') ? doc->TabStopList().RealPosToPos(s, n) : n;
    };
    bool full = FMaxLineIdx < 0 || FMaxLineIdx >= count;
    if (!full && FFirstScrollLine >= 0) {
        const int last = std::min(FLastScrollLine, count - 1);
        // One changed line can only have grown past the widest; anything else is measured again.
        if (FFirstScrollLine != FLastScrollLine ||
            (FMaxLineIdx >= FFirstScrollLine && FMaxLineIdx <= FLastScrollLine)) {
            full = true;
        } else if (FFirstScrollLine <= last) {
            const int w = width(FFirstScrollLine);
            if (w > FMaxLineWidth) {
                FMaxLineWidth = w;
                FMaxLineIdx = FFirstScrollLine;
            }
        }
    }
    if (full) {
        FMaxLineWidth = 0;
        FMaxLineIdx = count > 0 ? 0 : -1;
        // Of lines equally wide the last one counts.
        for (int i = 0; i < count; ++i) {
            const int w = width(i);
            if (w >= FMaxLineWidth) {
                FMaxLineWidth = w;
                FMaxLineIdx = i;
            }
        }
    }
    FFirstScrollLine = FLastScrollLine = -1;
    return FMaxLineWidth;
}

void TCustomEasyEdit::UpdateScrollBars() {
    if (FInScrollBarsUpdate)
        return;
    QScopedValueRollback<bool> guard(FInScrollBarsUpdate, true);
    const int oldWidth = viewport()->width();
    const QSize page = GetPageSize();
    const int rows = std::max(page.height(), 0);
    const int cols = std::max(page.width(), 0);
    const bool pixels = FPageType == ptPageLayout;
    if (HasBar(FScrollBars, true)) {
        // Ranges are inclusive: the last pixel row of the pages, the last display row.
        const int m = pixels ? PagesHeight() - 1 : MaxVisibleLine();
        const int p = pixels ? viewport()->height() : rows;
        if (FHideScrollBars && m < p)
            SetScrollRange(m, -1, true);
        else
            SetScrollRange(std::max(m, p), p, true);
    } else {
        SetScrollRange(-1, -1, true);
    }
    if (HasBar(FScrollBars, false)) {
        int m = pixels ? PagesWidth() - 1 : FMaxScrollPos;
        int p = pixels ? viewport()->width() : cols;
        if (FHideScrollBars && !pixels) {
            if (FWordWrap) {
                // Wrapped text scrolls sideways only to a margin beyond the window's edge.
                const int marginX = FMargin->Position() * FPainter->GetDefaultCharWidth();
                if (FOptions.Contains(eoBreakWordsAtMargin) && marginX > viewport()->width()) {
                    p = viewport()->width();
                    m = marginX;
                } else {
                    p = -1;
                    m = 0;
                }
            } else {
                const QRect text(QPoint(GetTextLeft(), 0),
                                 QPoint(GetTextRight() - 3, std::max(viewport()->height() - 1, 0)));
                m = std::max(FPainter->ScrollPageSize(text).width() + FWindowChar - 1,
                             MaxLineWidth());
                if (m < p)
                    p = -1;
            }
        }
        FCachedPageSize = p;
        SetScrollRange(p < 0 ? m : std::max(m, p), p, false);
    } else {
        FCachedPageSize = -1;
        SetScrollRange(-1, -1, false);
    }
    // A bar that came or went changed the width the text wraps in.
    if (FWordWrap && viewport()->width() != oldWidth)
        UpdateWrapWidth();
    SyncScrollBars();
}

// The bars' positions without moving the caret.
void TCustomEasyEdit::SyncScrollBars() {
    QScopedValueRollback<bool> guard(FInScrollUpdate, true);
    for (const bool vertical : {false, true}) {
        QScrollBar* bar = Bar(this, vertical);
        // A thumb the mouse holds stays under the mouse.
        if (bar->isSliderDown())
            continue;
        bar->setValue(vertical ? FWindowLine : FWindowChar);
        FBarPos[vertical] = bar->value();
    }
}

void TCustomEasyEdit::UpdateScrollPos() {
    SyncScrollBars();
    if (!FInWordWrapUpdate)
        UpdateCaretPos();
}

// ---- scrolling by code --------------------------------------------------------------------------

namespace {
// Where scroll code Code (0 line back, 1 line on, 2 page back, 3 page on, 4 thumb position,
// 5 thumb track, 6 start, 7 end) takes the position V; steps forward stop at Max when
// LimitForward. False when the code moves nothing (5 without thumb tracking, any other code).
bool ScrollCodeTarget(int Code, qint64& V, qint64 Step, qint64 PageStep, qint64 Max,
                      bool LimitForward, bool Tracking, int TrackPos) {
    switch (Code) {
    case 0:
    case 2:
        V = std::max<qint64>(V - (Code == 0 ? Step : PageStep), 0);
        return true;
    case 1:
    case 3:
        V += Code == 1 ? Step : PageStep;
        if (LimitForward)
            V = std::min(V, Max);
        return true;
    case 5:
        if (!Tracking)
            return false;
        [[fallthrough]];
    case 4:
        V = TrackPos;
        return true;
    case 6:
        V = 0;
        return true;
    case 7:
        V = std::max<qint64>(Max, 0);
        return true;
    default:
        return false;
    }
}
} // namespace

void TCustomEasyEdit::ScrollByCode(bool Vertical, int Code, int TrackPos) {
    if (FInScrollUpdate)
        return;
    DoBeforeScroll(Vertical, Code, TrackPos);
    const int oldLine = FWindowLine;
    const int oldChar = FWindowChar;
    const bool pixels = FPageType == ptPageLayout;
    const bool tracking = FOptions.Contains(eoThumbTracking);
    const QSize page = GetPageSize();
    if (Vertical) {
        // The end is known only once every line is wrapped (in the page-layout view, every
        // page laid out): to the bottom, or the thumb at the end of a range that is still an
        // estimate, does that first; the thumb then stands for the real end.
        auto thumbEnd = [&] {
            return pixels ? MaxTopLine()
                          : std::max(0, MaxVisibleLine() + 1 - std::max(page.height(), 1));
        };
        if (Code == 7) {
            ReachTheEnd();
        } else if ((Code == 4 || (Code == 5 && tracking)) && TrackPos >= thumbEnd()) {
            ReachTheEnd();
            TrackPos = thumbEnd();
        }
        const int maxLine = MaxTopLine();
        const int step = pixels ? FPainter->GetTopLineHeight() : 1;
        const int pageStep = pixels ? viewport()->height() : std::max(page.height(), 1);
        qint64 v = FWindowLine;
        bool move = false;
        if (Code == 8) {
            if (FWordWrap) {
                UpdateScrollBars();
                viewport()->update();
            }
        } else {
            move = ScrollCodeTarget(Code, v, step, pageStep, maxLine, true, tracking, TrackPos);
        }
        if (move) {
            SetTopLine(int(std::clamp<qint64>(v, 0, INT_MAX)));
            // The rows that came into view are wrapped by now: the range follows them.
            if (FWordWrap && FWindowLine != oldLine)
                UpdateScrollBars();
        }
    } else {
        const int cw = FPainter->GetDefaultCharWidth();
        const int step = pixels ? cw : 1;
        const int pageStep = pixels ? viewport()->width() : std::max(page.width(), 1);
        // In page layout the window goes no further right than the widest page.
        const int maxChar = pixels ? std::max(0, PagesWidth() - viewport()->width())
                                   : std::max(0, FMaxScrollPos - std::max(page.width(), 1) + 1);
        qint64 v = FWindowChar;
        // Outside page layout the window may go right of the longest line.
        const bool move =
            ScrollCodeTarget(Code, v, step, pageStep, maxChar, pixels, tracking, TrackPos);
        if (move)
            FWindowChar = FWordWrap ? 0 : int(std::clamp<qint64>(v, 0, INT_MAX - 1));
    }
    if (FWindowLine != oldLine)
        InvalidateMinimap(-1, -1);
    ScrollContent(oldChar, oldLine);
    UpdateScrollPos();
    DoScroll(Vertical, Code);
}

void TCustomEasyEdit::ScrollBarAction(bool Vertical, int Action) {
    if (FInScrollUpdate)
        return;
    QScrollBar* bar = Bar(this, Vertical);
    int code;
    switch (Action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = 0;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = 2;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = 3;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = 6;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = 7;
        break;
    case QAbstractSlider::SliderMove:
        // The thumb let go was handled at its release.
        if (!bar->isSliderDown() && FSkipReleaseMove[Vertical]) {
            FSkipReleaseMove[Vertical] = false;
            return;
        }
        code = bar->isSliderDown() ? 5 : 4;
        break;
    default:
        return;
    }
    ScrollByCode(Vertical, code, bar->sliderPosition());
    if (Vertical)
        DoScrollHint(code);
    if (code == 5 && !FOptions.Contains(eoThumbTracking))
        return; // the thumb follows the mouse, the window waits for its release
    // The thumb shows where the window went (the bar then takes that as its value).
    QScopedValueRollback<bool> guard(FInScrollUpdate, true);
    bar->setSliderPosition(Vertical ? FWindowLine : FWindowChar);
    FBarPos[Vertical] = bar->sliderPosition();
}

void TCustomEasyEdit::ScrollBarReleased(bool Vertical) {
    QScrollBar* bar = Bar(this, Vertical);
    // The thumb's last position, then the end of the scroll.
    ScrollByCode(Vertical, 4, bar->sliderPosition());
    {
        QScopedValueRollback<bool> guard(FInScrollUpdate, true);
        bar->setSliderPosition(Vertical ? FWindowLine : FWindowChar);
        FBarPos[Vertical] = bar->sliderPosition();
    }
    // The bar moves its value to the thumb next and says so once more: that is not a new
    // scroll.
    FSkipReleaseMove[Vertical] = bar->sliderPosition() != bar->value();
    ScrollByCode(Vertical, 8, bar->sliderPosition());
    if (Vertical)
        DoScrollHint(8);
}

void TCustomEasyEdit::scrollContentsBy(int Dx, int Dy) {
    Q_UNUSED(Dx);
    Q_UNUSED(Dy);
    if (FInScrollUpdate)
        return;
    // A bar moved by something else than its actions: to the thumb's position.
    for (const bool vertical : {true, false}) {
        const int v = Bar(this, vertical)->value();
        if (v != FBarPos[vertical]) {
            FBarPos[vertical] = v;
            ScrollByCode(vertical, 4, v);
        }
    }
}

void TCustomEasyEdit::DoScrollHint(int Code) {
    if (!FOptions.Contains(eoShowScrollHint))
        return;
    if (Code == 8) {
        FScrollHintText.clear();
        return;
    }
    if (Code != 5)
        return;
    const int top =
        FOptions.Contains(eoThumbTracking) ? FWindowLine : verticalScrollBar()->sliderPosition();
    int line;
    int page = 0;
    if (FPageType == ptPageLayout) {
        // The line at the window's top-left pixel were the window to start there.
        QScopedValueRollback<int> at(FWindowLine, top);
        line = PixelToTextPoint(QPoint(GetTextLeft(), GetTextTop())).y();
    } else {
        line = DisplayLineToLine(top);
    }
    line = std::clamp(line, 0, std::max(LineCount() - 1, 0));
    QString s;
    if (FPageType != ptNormal && !FPages.empty()) {
        if (const TEasyPageArea* p = PageAt(QPoint(0, line)))
            for (size_t i = 0; i < FPages.size(); ++i)
                if (&FPages[i] == p) {
                    page = int(i);
                    break;
                }
        s = QStringLiteral("\\rtf\\b Page : \\b0 %1, \\b Line : \\b0 %2 ")
                .arg(page + 1)
                .arg(line + 1);
    } else {
        s = QStringLiteral("\\rtf\\b Line : \\b0 %1 ").arg(line + 1);
    }
    DoScrollHintText(line, page, s);
    FScrollHintText = s;
}

// ---- the wheel ----------------------------------------------------------------------------------

void TCustomEasyEdit::wheelEvent(QWheelEvent* Event) {
    Event->accept();
    const QPoint a = Event->angleDelta();
    if (a.y() != 0)
        MouseWheel(a.y(),
                   Event->modifiers() == Qt::ShiftModifier && Event->buttons() == Qt::NoButton);
    else if (a.x() != 0)
        MouseHWheel(a.x());
}

void TCustomEasyEdit::MouseWheel(int Delta, bool ExactlyShift) {
    // Small steps of a fine wheel add up to a notch before anything moves.
    FWheelDelta = qint16(std::clamp(int(FWheelDelta) + Delta, -32768, 32767));
    const int d = FWheelDelta / 120;
    if (d == 0)
        return;
    if (ExactlyShift) {
        for (int i = 0; i < std::abs(d); ++i)
            ScrollByCode(false, d > 0 ? 0 : 1);
    } else {
        int lines = QApplication::wheelScrollLines();
        if (lines == -1) // a page a notch
            lines = WindowLastLine() - FWindowLine + 1;
        const qint64 n = std::max(lines, 1);
        const qint64 step = FPageType == ptPageLayout ? n * FPainter->GetDefaultLineHeight() : n;
        const int target =
            int(std::clamp<qint64>(FWindowLine - d * step, INT_MIN / 2, MaxTopLine()));
        DoBeforeScroll(true, 4, target);
        SetWindowLine(target);
        DoScroll(true, 4);
    }
    FWheelDelta = qint16(FWheelDelta - d * 120);
}

void TCustomEasyEdit::MouseHWheel(int Delta) {
    // Qt counts a tilt to the left as positive.
    const int n = -Delta / 60;
    for (int i = 0; i < std::abs(n); ++i)
        ScrollByCode(false, n < 0 ? 0 : 1);
}

// ---- the caret ----------------------------------------------------------------------------------

QSize TCustomEasyEdit::GetCaretSize() const {
    return FHideCaret ? QSize(0, 0) : FPainter->GetCaretSize();
}

void TCustomEasyEdit::SetHideCaret(bool Value) {
    if (Value == FHideCaret)
        return;
    FHideCaret = Value;
    if (Value) {
        DestroyCaret();
    } else if (hasFocus()) {
        CreateCaret();
        UpdateCaretPos();
    }
}

void TCustomEasyEdit::CreateCaret() {
    if (FCaretCreated)
        viewport()->update(FCaretRect);
    FCaretSize = GetCaretSize();
    FCaretCreated = true;
    FCaretShown = true;
    FCaretRect.setSize(QSize(FCaretSize.width() * FCaretCells, FCaretSize.height()));
    viewport()->update(FCaretRect);
    RestartCaretBlink();
}

void TCustomEasyEdit::DestroyCaret() {
    if (!FCaretCreated)
        return;
    viewport()->update(FCaretRect);
    FCaretCreated = false;
    FCaretShown = false;
    FCaretTimer.stop();
}

void TCustomEasyEdit::UpdateCaretShape() {
    if (FHideCaret || !isEnabled() || !hasFocus())
        return;
    if (GetCaretSize() != FCaretSize) {
        DestroyCaret();
        CreateCaret();
        UpdateCaretPos();
    }
}

void TCustomEasyEdit::RestartCaretBlink() {
    if (!FCaretCreated) {
        FCaretTimer.stop();
        return;
    }
    if (!FCaretShown) {
        FCaretShown = true;
        viewport()->update(FCaretRect);
    }
    // Half the flash time visible, half hidden; no blinking when the desktop says so.
    const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (half > 0)
        FCaretTimer.start(half, this);
    else
        FCaretTimer.stop();
}

void TCustomEasyEdit::UpdateCaretPos() {
    if (FHideCaret || (!hasFocus() && !FPopupFlag))
        return;
    const QPoint c = CurrentPosition();
    // The block caret of overwrite mode covers the whole character, both cells of a pair.
    FCaretCells = 1;
    if (Overwrite() && FOptions.Contains(eoOverwriteCaret)) {
        const QString s = GetDisplayText(c.y());
        if (c.x() + 1 < s.size() && s[c.x()].isHighSurrogate() && s[c.x() + 1].isLowSurrogate())
            FCaretCells = 2;
    }
    const QPoint p = TextToPixelPoint(c, FLineEnd.FPos);
    PlaceCaret(p.x(), p.y());
}

void TCustomEasyEdit::PlaceCaret(int X, int Y) {
    const int left = FPageType == ptPageLayout ? GetRulerLeft() : GetTextLeft();
    if (X == INT_MAX || Y == INT_MAX || Y < GetRulerTop() || X < left || X > GetTextRight() ||
        Y > viewport()->height()) {
        // Out of sight, as far above the window as two rows.
        X = Y = -2 * FPainter->GetTopLineHeight();
    }
    const QRect r(X, Y, FCaretSize.width() * FCaretCells, FCaretSize.height());
    if (r != FCaretRect) {
        viewport()->update(FCaretRect);
        FCaretRect = r;
        viewport()->update(r);
    }
    // Visible at once after a move: the blinking starts over.
    RestartCaretBlink();
}

void TCustomEasyEdit::ReFocus() {
    DestroyCaret();
    if (!FHideCaret && hasFocus()) {
        CreateCaret();
        UpdateCaretPos();
    }
}

QPoint TCustomEasyEdit::CaretPos() const {
    const QPoint c = CurrentPosition();
    if (!FWordWrap)
        return c;
    return FWrapList->PointToWrapPoint(c, FLineEnd.FPos);
}

void TCustomEasyEdit::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() == FCaretTimer.timerId()) {
        FCaretShown = !FCaretShown;
        viewport()->update(FCaretRect);
        return;
    }
    if (Event->timerId() == FMinimapTimer.timerId()) {
        MinimapTimerTick(-1);
        return;
    }
    if (Event->timerId() == FBackgroundParseTimer.timerId()) {
        BackgroundParseTick();
        return;
    }
    if (MouseTimerEvent(Event) || PopupTimerEvent(Event))
        return;
    QAbstractScrollArea::timerEvent(Event);
}

// ---- focus, size and state ----------------------------------------------------------------------

void TCustomEasyEdit::RepaintForFocus() {
    if (FLineDivider->Options().Contains(ldHighlightCurrentLine)) {
        viewport()->update();
        return;
    }
    // The selection changes colour with the focus (or shows only with it).
    const TEasyEditorColors& c = *FColors;
    if (SelAvail() && (FHideSelection || c.SelColor() != c.InActiveSelColor() ||
                       c.SelBackColor() != c.InActiveSelBackColor()))
        InvalidateTextRange(0, EasyLineEnd, FSelRect.top(), FSelRect.bottom());
}

void TCustomEasyEdit::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    // The view that last got the focus is the one the document edits through.
    TCustomEasyEditSource* doc = EditSource();
    if (doc->ActiveEdit() != this) {
        if (auto* other = dynamic_cast<TCustomEasyEdit*>(doc->ActiveEdit()))
            other->FCaret = doc->CurrentPosition();
        doc->SetActiveEdit(this);
        QScopedValueRollback<int> keep(FSelUpdateCount, FSelUpdateCount + 1);
        doc->JumpTo(FCaret.x(), FCaret.y());
    }
    FPopupFlag = false;
    if (!FHideCaret) {
        CreateCaret();
        UpdateCaretPos();
    }
    doc->SetFocused(true);
    RepaintForFocus();
}

void TCustomEasyEdit::focusOutEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusOutEvent(Event);
    // The person went elsewhere: no list opens behind their back. A window of ours that never
    // takes the focus (a smart tag shown beside the text) is not elsewhere, even where the
    // platform makes it the active window as it shows.
    const QWidget* active = QApplication::activeWindow();
    if (!active || !active->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        StopAutoCompleteTimer();
    if (!FPopupFlag)
        DestroyCaret();
    EditSource()->SetFocused(false);
    RepaintForFocus();
}

void TCustomEasyEdit::UpdateMouseCursor(QPoint ClientPoint) {
    bool arrow = false;
    if (FPageType == ptPageLayout) {
        // Beside a page's text.
        if (const TEasyPageArea* page =
                PageAtPixel(ClientPoint + QPoint(FWindowChar, FWindowLine - GetTextTop())))
            arrow = ClientPoint.x() < GetTextLeft() + page->TextLeft - FWindowChar ||
                    ClientPoint.x() > page->Rect.right() - FWindowChar;
    } else {
        arrow = ClientPoint.x() < GetTextLeft() ||
                (FOptions2.Contains(eoMinimap) && FMiniMap->GetWidth() > 0 &&
                 ClientPoint.x() >= viewport()->width() - FMiniMap->GetFullWidth());
    }
    if (!arrow && SelAvail()) {
        // Over the selection, where text can be dragged from.
        const QPoint p = PixelToTextPoint(ClientPoint, FLineEnd.FPos);
        arrow = InsideBlock(p.x(), p.y()) &&
                (EditSource()->Options().Contains(srBeyondEol) || p.y() < LineCount());
    }
    viewport()->setCursor(arrow ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void TCustomEasyEdit::leaveEvent(QEvent* Event) {
    QAbstractScrollArea::leaveEvent(Event);
    MouseLeft();
    DoMouseLeave();
}

void TCustomEasyEdit::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    const QSize now = viewport()->size();
    if (now == FClientSize)
        return;
    const QSize old = FClientSize;
    FClientSize = now;
    UpdateWrapWidth(); // a new width wraps again, keeping the line at the top
    UpdateScrollBars();
    SetTopLine(FWindowLine);
    // Without a bar to scroll it, the widest line's end stays at the window's right edge.
    if (FHideScrollBars && FPageType != ptPageLayout && !FWordWrap) {
        const int limit = MaxLineWidth() - std::max(GetPageSize().width() + 1, 1);
        if (FWindowChar >= limit)
            FWindowChar = std::max(limit, 0);
    }
    if (now.height() != old.height())
        UpdateLineNumberWidth();
    if (FOptions2.Contains(eoMinimap)) {
        InvalidateMinimap(0, EasyLineEnd);
        viewport()->update();
    }
    UpdateScrollPos();
}

// ---- events -------------------------------------------------------------------------------------

void TCustomEasyEdit::DoBeforeScroll(bool IsVertical, int Code, int Value) {
    if (OnBeforeScroll)
        OnBeforeScroll(this, IsVertical, Code, Value);
}

void TCustomEasyEdit::DoScroll(bool Vertical, int Code) {
    if (OnScroll)
        OnScroll(this, Vertical, Code);
}

void TCustomEasyEdit::DoScrollHintText(int Line, int Page, QString& S) {
    if (OnScrollHint)
        OnScrollHint(this, Line, Page, S);
}

void TCustomEasyEdit::DoMouseLeave() {
    if (OnMouseLeave)
        OnMouseLeave(this);
}
