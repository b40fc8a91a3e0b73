// The window side of the editor control: scroll codes, scroll bars, the wheel, moving the window
// contents, the caret and the focus.
#include "editor/view/easyeditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// An editor with Lines lines of Width characters each ("12 xxxx..."), both scroll bars.
struct TScrollFixture {
    TEasyEdit Edit;
    explicit TScrollFixture(int Lines = 200, int Width = 100, QSize Size = QSize(400, 300)) {
        Edit.resize(Size);
        QStringList l;
        for (int i = 0; i < Lines; ++i)
            l << QStringLiteral("%1 ").arg(i).leftJustified(Width, u'x');
        Edit.Lines().SetText(l.join(u'\n'));
        Edit.SetScrollBars(ssBoth);
    }
    int Rows() { return Edit.GetPageSize().height(); }
    int Cols() { return Edit.GetPageSize().width(); }
    int Cw() { return Edit.Painter().GetDefaultCharWidth(); }
    int Lh() { return Edit.Painter().GetDefaultLineHeight(); }
};

// The editor shown, its window active and the focus in it.
void Focus(TEasyEdit& E) {
    // The order matters to Qt: a widget gets the keyboard focus once its window is visible and
    // active. The events are processed at the end so that the focus has arrived, and the first
    // paint is done, before the caller checks anything.
    E.show();
    E.activateWindow();
    E.setFocus();
    QApplication::processEvents();
}

// Records the regions the viewport is asked to paint.
class TPaintRegions : public QObject {
public:
    // One entry for each paint event, in order of arrival.
    std::vector<QRegion> Regions;
    // The union of the recorded regions. It is empty when nothing was painted, so its bounding
    // rectangle is empty then too.
    QRegion All() const {
        QRegion r;
        for (const QRegion& x : Regions)
            r += x;
        return r;
    }

protected:
    // The event type is checked before the cast, since the cast itself checks nothing. The base
    // class's answer lets the event go on to the viewport, so watching does not keep anything from
    // being painted.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            Regions.push_back(static_cast<QPaintEvent*>(Event)->region());
        return QObject::eventFilter(Watched, Event);
    }
};

// Sends one wheel event to the middle of the viewport. Angle is in Qt's eighths of a degree, 120
// to a usual notch, with x for a tilt and y for the turning. The pixel delta is left empty, so the
// angle alone says how far to go. sendEvent delivers at once, so the caller can check the window
// right after the call.
void SendWheel(TEasyEdit& E, QPoint Angle, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    const QPointF at(E.viewport()->width() / 2.0, E.viewport()->height() / 2.0);
    QWheelEvent ev(at, E.viewport()->mapToGlobal(at), QPoint(), Angle, Qt::NoButton, Modifiers,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(E.viewport(), &ev);
}

} // namespace

// ---- scroll codes -------------------------------------------------------------------------------

TEST(EasyEditScrollCodes, EachCodeMovesTheWindowAsItsTableSays) {
    // The measures the expected positions are built from. They depend on the font and the window,
    // so they are taken from the live control for each case and not written as numbers.
    struct TDims {
        int Rows, Cols, MaxLine, MaxScroll;
    };
    using TWant = std::function<int(const TDims&)>;
    // Wraps a fixed position as a function that ignores the measures, so that fixed and computed
    // positions share one table.
    auto at = [](int V) { return TWant([V](const TDims&) { return V; }); };
    const TWant maxLine = [](const TDims& D) { return D.MaxLine; };
    // Start and Want are functions because the page size and the ranges are known only after the
    // control is built and the case's options are set. Track carries the thumb's place for codes 4
    // and 5; the other cases pass 0. The three flags at the end default to bars kept, no wrapping
    // and no thumb tracking.
    struct Case {
        const char* Name;
        bool Vertical;
        int Code;
        int Track;
        TWant Start; // the window's position before
        TWant Want;  // and after
        bool Wrap = false;
        bool Hide = false;
        bool Tracking = false;
    } cases[] = {
        {"line up", true, 0, 0, at(5), at(4)},
        {"line up at the top", true, 0, 0, at(0), at(0)},
        {"line down", true, 1, 0, at(5), at(6)},
        {"line down stops at the last row", true, 1, 0, maxLine, maxLine},
        {"page up", true, 2, 0, at(50), [](const TDims& D) { return 50 - D.Rows; }},
        {"page up near the top", true, 2, 0, at(3), at(0)},
        {"page down", true, 3, 0, at(5), [](const TDims& D) { return 5 + D.Rows; }},
        {"page down near the end", true, 3, 0, [](const TDims& D) { return D.MaxLine - 2; },
         maxLine},
        {"thumb position", true, 4, 77, at(5), at(77)},
        {"thumb dragged without tracking", true, 5, 77, at(5), at(5)},
        {"thumb dragged with tracking", true, 5, 77, at(5), at(77), false, false, true},
        {"top", true, 6, 0, at(50), at(0)},
        {"bottom", true, 7, 0, at(5), maxLine},
        {"end of scroll", true, 8, 0, at(50), at(50)},
        {"bottom without bars keeps the last row at the bottom", true, 7, 0, at(5),
         [](const TDims& D) { return D.MaxLine + 1 - D.Rows; }, false, true},
        {"line down without bars at the bottom", true, 1, 0,
         [](const TDims& D) { return D.MaxLine + 1 - D.Rows; },
         [](const TDims& D) { return D.MaxLine + 1 - D.Rows; }, false, true},
        {"wrapped rows scroll one by one", true, 1, 0, at(5), at(6), true},
        {"column left", false, 0, 0, at(3), at(2)},
        {"column left at the edge", false, 0, 0, at(0), at(0)},
        {"column right", false, 1, 0, at(3), at(4)},
        {"column right goes past the range", false, 1, 0,
         [](const TDims& D) { return D.MaxScroll; },
         [](const TDims& D) { return D.MaxScroll + 1; }},
        {"page left", false, 2, 0, at(200), [](const TDims& D) { return 200 - D.Cols; }},
        {"page left near the edge", false, 2, 0, at(3), at(0)},
        {"page right", false, 3, 0, at(3), [](const TDims& D) { return 3 + D.Cols; }},
        {"thumb position sideways", false, 4, 30, at(3), at(30)},
        {"thumb dragged sideways without tracking", false, 5, 30, at(3), at(3)},
        {"left edge", false, 6, 0, at(40), at(0)},
        {"right end: the last page of the range", false, 7, 0, at(0),
         [](const TDims& D) { return D.MaxScroll - D.Cols + 1; }},
        {"wrapped text does not scroll sideways", false, 1, 0, at(0), at(0), true},
        {"nor to a thumb position", false, 4, 30, at(0), at(0), true},
    };
    for (const Case& c : cases) {
        // A new control for each case, so that no position or option is carried over from the one
        // before.
        TScrollFixture f;
        TEasyEdit& e = f.Edit;
        e.SetHideScrollBars(c.Hide);
        if (c.Wrap)
            e.SetWordWrap(true);
        if (c.Tracking) {
            TEasyEditorOptions o = e.Options();
            o.Include(eoThumbTracking);
            e.SetOptions(o);
        }
        // Measured after hiding the bars, wrapping and tracking are set, so that the expected
        // positions speak of the same layout the scroll will work on.
        const TDims d{f.Rows(), f.Cols(), e.MaxVisibleLine(), e.MaxScrollPos()};
        // The cases near an edge need a page longer than their distance to it: a page up from row
        // 3 has to reach 0, and a page down from two rows before the last has to reach the last.
        // With very few rows they would stop short.
        ASSERT_GT(d.Rows, 5);
        // The window is placed before the handlers are attached, so the moves of the setup are not
        // counted as events.
        if (c.Vertical)
            e.SetWindowLine(c.Start(d));
        else
            e.SetWindowChar(c.Start(d));
        std::vector<std::tuple<bool, int, int>> before;
        std::vector<std::pair<bool, int>> after;
        // Both handlers write to vectors, so a missing event and a doubled one show up as a wrong
        // size.
        e.OnBeforeScroll = [&](TCustomEasyEdit*, bool V, int Code, int Value) {
            before.emplace_back(V, Code, Value);
        };
        e.OnScroll = [&](TCustomEasyEdit*, bool V, int Code) { after.emplace_back(V, Code); };
        e.ScrollByCode(c.Vertical, c.Code, c.Track);
        EXPECT_EQ(c.Vertical ? e.WindowLine() : e.WindowChar(), c.Want(d)) << c.Name;
        // The other direction stays; one event before and one after, in the bar's terms.
        if (!c.Vertical) {
            EXPECT_EQ(e.WindowLine(), 0) << c.Name;
        }
        // Holds for codes that move nothing as well, such as a line up at the top or the end of
        // scroll. The size is asserted, not just expected, because the next check reads element 0.
        ASSERT_EQ(before.size(), 1u) << c.Name;
        // The value reported is the one passed to ScrollByCode, not the position reached: a page
        // down from row 5 reports 0.
        EXPECT_EQ(before[0], std::make_tuple(c.Vertical, c.Code, c.Track)) << c.Name;
        ASSERT_EQ(after.size(), 1u) << c.Name;
        EXPECT_EQ(after[0], std::make_pair(c.Vertical, c.Code)) << c.Name;
    }
}

TEST(EasyEditScrollCodes, TheBarsActionsAndTheDraggedThumbBecomeCodes) {
    TScrollFixture f;
    TEasyEdit& e = f.Edit;
    // The hint has to be switched on for the dragged thumb further down. Thumb tracking is not
    // switched on here, and the checks after the drag depend on that.
    TEasyEditorOptions o = e.Options();
    o.Include(eoShowScrollHint);
    e.SetOptions(o);
    std::vector<int> codes;
    // Only codes of the vertical bar are collected; the horizontal one would mix in its own.
    e.OnScroll = [&](TCustomEasyEdit*, bool V, int Code) {
        if (V)
            codes.push_back(Code);
    };
    QScrollBar* bar = e.verticalScrollBar();
    // The cases run in this order on one control, so Line is the running position: 0, then 1, 2,
    // back to 1, a page on, back to 1, the last row and the top. Moving or dropping a case changes
    // what the later ones expect, and the drag below needs the window to end at 0.
    struct Case {
        QAbstractSlider::SliderAction Action;
        int Code;
        int Line;
    } cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, 1, 1},
        {QAbstractSlider::SliderSingleStepAdd, 1, 2},
        {QAbstractSlider::SliderSingleStepSub, 0, 1},
        {QAbstractSlider::SliderPageStepAdd, 3, 1 + f.Rows()},
        {QAbstractSlider::SliderPageStepSub, 2, 1},
        {QAbstractSlider::SliderToMaximum, 7, e.MaxVisibleLine()},
        {QAbstractSlider::SliderToMinimum, 6, 0},
    };
    for (const Case& c : cases) {
        codes.clear();
        bar->triggerAction(c.Action);
        EXPECT_EQ(codes, std::vector<int>{c.Code}) << c.Code;
        EXPECT_EQ(e.WindowLine(), c.Line) << c.Code;
        // The bar shows the window's place, as far as its range goes.
        EXPECT_EQ(bar->value(), std::min(c.Line, bar->maximum())) << c.Code;
    }
    // A dragged thumb: the hint follows it, the window waits for the release, which scrolls to
    // the thumb and ends the scroll, once.
    codes.clear();
    // No line has this number, so the check below fails if the hint is never asked for.
    int hintLine = -1;
    // The text comes by reference with the default wording already in it, and the handler adds to
    // its end.
    e.OnScrollHint = [&](TCustomEasyEdit*, int Line, int Page, QString& S) {
        hintLine = Line;
        EXPECT_EQ(Page, 0);
        S += QStringLiteral("!");
    };
    bar->setSliderDown(true);
    bar->setSliderPosition(40);
    // The window is still where the last case left it, while the hint already names the dragged
    // place.
    EXPECT_EQ(e.WindowLine(), 0);
    EXPECT_EQ(hintLine, 40);
    EXPECT_EQ(e.ScrollHintText(), QStringLiteral("\\rtf\\b Line : \\b0 41 !"));
    bar->setSliderDown(false);
    EXPECT_EQ(codes, (std::vector<int>{5, 4, 8}));
    EXPECT_EQ(e.WindowLine(), 40);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_TRUE(e.ScrollHintText().isEmpty());
    // A value set from outside the bar's actions is a thumb position.
    codes.clear();
    // No action and no pressed slider here, just the value changing, as when other code moves the
    // bar.
    bar->setValue(12);
    EXPECT_EQ(codes, std::vector<int>{4});
    EXPECT_EQ(e.WindowLine(), 12);
}

TEST(EasyEditScrollBars, WhichBarsShowAndTheirRanges) {
    struct Case {
        const char* Name;
        TScrollStyle Bars;
        bool Hide;
        int Lines;
        int Width;
        bool Vertical, Horizontal;
    } cases[] = {
        {"no bars", ssNone, false, 200, 100, false, false},
        {"both, always", ssBoth, false, 3, 10, true, true},
        {"vertical only", ssVertical, false, 200, 100, true, false},
        {"horizontal only", ssHorizontal, false, 200, 100, false, true},
        {"hidden while it all fits", ssBoth, true, 3, 10, false, false},
        {"shown for what does not fit", ssBoth, true, 200, 100, true, true},
        {"rows that do not fit, lines that do", ssBoth, true, 200, 10, true, false},
    };
    for (const Case& c : cases) {
        TScrollFixture f(c.Lines, c.Width);
        TEasyEdit& e = f.Edit;
        // Replaces the ssBoth that the fixture has set.
        e.SetScrollBars(c.Bars);
        e.SetHideScrollBars(c.Hide);
        // The control is never shown in this test, so its bars would not count as visible in any
        // case. The policies tell what the control decided.
        EXPECT_EQ(e.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.Vertical) << c.Name;
        EXPECT_EQ(e.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.Horizontal) << c.Name;
        // With three lines there is nothing to scroll and so no range to check. Otherwise 200 rows
        // on a page of 15, say, give a maximum of 185: rows 185 to 199 fill the window.
        if (c.Vertical && c.Lines > f.Rows()) {
            // The thumb reaches the position that shows the last row at the bottom.
            EXPECT_EQ(e.verticalScrollBar()->maximum(), e.VisibleLineCount() - f.Rows()) << c.Name;
            EXPECT_EQ(e.verticalScrollBar()->pageStep(), f.Rows()) << c.Name;
        }
    }
}

TEST(EasyEditScrollBars, AHiddenHorizontalBarMeasuresOnlyTheLinesThatChanged) {
    // The longest number here has four digits, so all 5000 lines are padded to the same 10
    // characters and any one of them can become the widest.
    TScrollFixture f(5000, 10);
    TEasyEdit& e = f.Edit;
    e.SetHideScrollBars(true);
    EXPECT_EQ(e.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(e.MaxLineWidth(), 10);
    // One line grows past the window: only that line is measured, and the bar comes.
    TCustomEasyEditSource* doc = e.EditSource();
    // The counter is set to zero after the first full measuring, so it holds just what the
    // insertion costs.
    e.LinesMeasured = 0;
    e.SetCurrentPosition(QPoint(0, 2500));
    doc->InsertString(QString(300, u'w'));
    // The 10 characters of the line and the 300 inserted ones.
    EXPECT_EQ(e.MaxLineWidth(), 310);
    EXPECT_EQ(e.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_LE(e.LinesMeasured, 2);
    // The widest line shrinks: everything is measured again, and the bar goes.
    e.LinesMeasured = 0;
    // Back to the start of the line, where the inserted letters begin. They go one at a time, so
    // the line passes through 300 widths on its way from 310 to 10.
    e.SetCurrentPosition(QPoint(0, 2500));
    for (int i = 0; i < 300; ++i)
        doc->DeleteString(1);
    EXPECT_EQ(e.MaxLineWidth(), 10);
    // The line that shrank was the widest, and its own new width does not tell which line is
    // widest now, so all lines have to be looked at. The check is a lower bound because the full
    // measuring may happen more than once.
    EXPECT_GE(e.LinesMeasured, 5000);
    EXPECT_EQ(e.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // A kept tab counts the columns it stands for.
    TEasyEdit t;
    TEasySourceOptions so = t.EditSource()->Options();
    so.Include(srLeaveTabs);
    t.EditSource()->SetOptions(so);
    t.Lines().SetText(QStringLiteral("\t\tx\nabc"));
    // The raw line is three characters, two tabs and an x. A longer display text proves that the
    // tabs were expanded, and makes this line wider than "abc"; without that the next check would
    // prove little.
    ASSERT_GT(t.GetDisplayText(0).size(), 3);
    EXPECT_EQ(t.MaxLineWidth(), int(t.GetDisplayText(0).size()));
}

// ---- the wheel ----------------------------------------------------------------------------------

TEST(EasyEditWheel, NotchesAddUpBeforeTheWindowMoves) {
    // The rows for a notch are a setting of the platform, so the expected lines are computed from
    // it and not written as numbers.
    const int lines = QApplication::wheelScrollLines();
    // A notch is 120. Parts are kept until they fill one: 40 moves nothing and leaves 40, and a
    // further 80 makes 120 and moves. 300 is two whole notches, and 60 stays for the next turn.
    // With Shift a notch is one column whatever the platform's setting, so 120 twice goes from 10
    // to 8.
    struct Case {
        const char* Name;
        std::vector<int> Deltas;
        Qt::KeyboardModifiers Modifiers;
        bool Wrap;
        int Line, Char; // the window after, from (50, 10)
        int Left;       // the rotation still to be used
    } cases[] = {
        {"a third of a notch", {40}, Qt::NoModifier, false, 50, 10, 40},
        {"two parts make a notch", {40, 80}, Qt::NoModifier, false, 50 - lines, 10, 0},
        {"towards the user", {-60, -60}, Qt::NoModifier, false, 50 + lines, 10, 0},
        {"two notches and a half", {300}, Qt::NoModifier, false, 50 - 2 * lines, 10, 60},
        {"Shift scrolls sideways", {120, 120}, Qt::ShiftModifier, false, 50, 8, 0},
        {"Shift towards the user", {-240}, Qt::ShiftModifier, false, 50, 12, 0},
        {"Shift with Ctrl is no sideways scroll",
         {120},
         Qt::ShiftModifier | Qt::ControlModifier,
         false,
         50 - lines,
         10,
         0},
        {"wrapped text stays at the left", {120}, Qt::ShiftModifier, true, 50, 0, 0},
    };
    for (const Case& c : cases) {
        TScrollFixture f;
        TEasyEdit& e = f.Edit;
        if (c.Wrap)
            e.SetWordWrap(true);
        // Set after wrapping, as the wrapped case must end at column 0 although column 10 is asked
        // for here.
        e.SetWindowLine(50);
        e.SetWindowChar(10);
        for (const int d : c.Deltas)
            SendWheel(e, QPoint(0, d), c.Modifiers);
        EXPECT_EQ(e.WindowLine(), c.Line) << c.Name;
        EXPECT_EQ(e.WindowChar(), c.Char) << c.Name;
        // A notch counts as used even where it moves nothing: with Shift over wrapped text the
        // window stays and nothing is left over.
        EXPECT_EQ(e.WheelDelta(), c.Left) << c.Name;
    }
}

TEST(EasyEditWheel, ATiltedWheelScrollsSideways) {
    TScrollFixture f;
    TEasyEdit& e = f.Edit;
    // A wheel tilted to the right: two columns a notch; to the left back.
    e.SetWindowChar(10);
    SendWheel(e, QPoint(-120, 0));
    EXPECT_EQ(e.WindowChar(), 12);
    // Half a notch is enough for one column here, from 12 to 11; unlike the turned wheel, the tilt
    // does not wait for a full 120.
    SendWheel(e, QPoint(60, 0));
    EXPECT_EQ(e.WindowChar(), 11);
    // The wheel stops at the last row.
    SendWheel(e, QPoint(0, -120 * 1000));
    // The thousand notches sent at once go far past the fixture's 200 lines.
    EXPECT_EQ(e.WindowLine(), e.MaxVisibleLine());
}

// ---- moving the window contents -----------------------------------------------------------------

TEST(EasyEditScrollContent, SmallMovesPaintOnlyTheUncoveredStrip) {
    // The counts in the last two cases are meant to pass half of a 400 by 300 window. They depend
    // on that size and on the font, so another window size needs other counts.
    struct Case {
        const char* Name;
        bool Vertical;
        int By;           // rows or columns
        bool WholeWindow; // or a strip of |By| rows or columns
    } cases[] = {
        {"one row down", true, 1, false},
        {"three rows up", true, -3, false},
        {"one column right", false, 1, false},
        {"two columns left", false, -2, false},
        {"more than half the window's rows", true, 12, true},
        {"more than half its columns", false, 30, true},
    };
    for (const Case& c : cases) {
        TScrollFixture f(200, 100, QSize(400, 300));
        TEasyEdit& e = f.Edit;
        e.show();
        // Away from the edges, so that the moves in both directions have room and are not cut
        // short by a limit.
        e.SetWindowLine(50);
        e.SetWindowChar(40);
        // The first full paint has to be over before the filter is installed, or it would be
        // recorded and hide the size of the strip.
        QApplication::processEvents();
        TPaintRegions paints;
        e.viewport()->installEventFilter(&paints);
        if (c.Vertical)
            e.SetWindowLine(50 + c.By);
        else
            e.SetWindowChar(40 + c.By);
        // Repaints wait in the event queue, so they have to run while the filter is still
        // installed.
        QApplication::processEvents();
        e.viewport()->removeEventFilter(&paints);
        const QRect painted = paints.All().boundingRect();
        if (c.WholeWindow) {
            EXPECT_EQ(painted, e.viewport()->rect()) << c.Name;
            continue;
        }
        const int step = c.Vertical ? f.Lh() : f.Cw();
        const int extent = c.Vertical ? painted.height() : painted.width();
        // With a line height of 15, three rows may paint 44 or 45 pixels. Sideways one pixel more
        // is let through: two columns of 8 may paint 15 to 17.
        EXPECT_LE(extent, std::abs(c.By) * step + (c.Vertical ? 0 : 1)) << c.Name;
        EXPECT_GE(extent, std::abs(c.By) * step - 1) << c.Name;
    }
}

// ---- the caret ----------------------------------------------------------------------------------

TEST(EasyEditCaret, StandsAtTheCaretsPixelOrOutOfSight) {
    TScrollFixture f(100, 60);
    TEasyEdit& e = f.Edit;
    // The line numbers take room to the left of the text; the case with the caret scrolled into
    // the gutter needs it.
    e.LineNumbers().SetVisible(true);
    Focus(e);
    ASSERT_TRUE(e.hasFocus());
    ASSERT_TRUE(e.CaretCreated());
    const int lh = f.Lh();
    // Caret is a column and a line; WindowLine and WindowChar are the first row and column in
    // view. In the gutter case the caret's row is in view and only its column is not: 3 lies
    // before 10.
    struct Case {
        const char* Name;
        QPoint Caret;
        int WindowLine, WindowChar;
        bool Visible;
    } cases[] = {
        {"in the window", {3, 2}, 0, 0, true},
        {"at a line's start", {0, 5}, 0, 0, true},
        {"scrolled into the gutter", {3, 10}, 0, 10, false},
        {"at the window's first column", {10, 10}, 0, 10, true},
        {"scrolled above the window", {0, 2}, 10, 0, false},
        {"below the window", {0, 90}, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The caret goes first and the window after it, so whatever place the caret's move leaves
        // the window at is replaced by the case's own.
        e.SetCurrentPosition(c.Caret);
        e.SetWindowLine(c.WindowLine);
        e.SetWindowChar(c.WindowChar);
        const QRect r = e.CaretRect();
        if (c.Visible) {
            EXPECT_EQ(r.topLeft(), e.TextToPixelPoint(c.Caret)) << c.Name;
            EXPECT_EQ(r.size(), QSize(2, lh)) << c.Name;
        } else {
            // A caret out of sight has its rectangle wholly above or below the viewport. This
            // holds in the gutter case as well, so the caret is not drawn over the line numbers
            // although its row is in view.
            EXPECT_TRUE(r.bottom() < 0 || r.top() >= e.viewport()->height()) << c.Name;
            EXPECT_FALSE(r.intersects(QRect(e.GetTextLeft(), 0, e.GetTextRight(), lh * 100)) &&
                         r.top() >= 0 && r.top() < e.viewport()->height())
                << c.Name;
        }
    }
    // A viewer has no caret; shown again, it has.
    e.SetHideCaret(true);
    EXPECT_FALSE(e.CaretCreated());
    EXPECT_EQ(e.GetCaretSize(), QSize(0, 0));
    e.SetHideCaret(false);
    EXPECT_TRUE(e.CaretCreated());
}

TEST(EasyEditCaret, InsertAndOverwriteShapes) {
    TEasyEdit e;
    e.resize(400, 200);
    // The character in the middle takes two UTF-16 units. Columns count units, so it stands at
    // columns 2 and 3, and c is at column 4.
    e.Lines().SetText(QString::fromUtf16(u"ab\U0001F600cd"));
    Focus(e);
    const int cw = e.Painter().GetDefaultCharWidth();
    const int lh = e.Painter().GetDefaultLineHeight();
    // The block needs both the overwrite mode and the option; with either missing the caret is the
    // two-pixel bar. Over a surrogate pair the block is two cells wide, so that it covers the
    // whole character.
    struct Case {
        const char* Name;
        bool Overwrite;
        bool OverwriteCaret;
        int Column;
        int Width;
    } cases[] = {
        {"insert", false, false, 0, 2},
        {"insert, block caret allowed", false, true, 0, 2},
        {"overwrite without the block caret", true, false, 0, 2},
        {"overwrite", true, true, 0, cw},
        {"overwrite over a pair of surrogates: both cells", true, true, 2, 2 * cw},
        {"overwrite after the pair", true, true, 4, cw},
    };
    for (const Case& c : cases) {
        // The option is set or cleared in each case, since all of them share one control.
        TEasyEditorOptions o = e.Options();
        if (c.OverwriteCaret)
            o.Include(eoOverwriteCaret);
        else
            o.Exclude(eoOverwriteCaret);
        e.SetOptions(o);
        TCustomEasyEdit::SetOverwrite(c.Overwrite);
        e.SetCurrentPosition(QPoint(c.Column, 0));
        EXPECT_EQ(e.CaretRect().size(), QSize(c.Width, lh)) << c.Name;
    }
    // The mode is static and outlives this test's control, so it is put back for the tests that
    // follow.
    TCustomEasyEdit::SetOverwrite(false);
}

TEST(EasyEditCaret, OverwriteIsOneModeForEveryControlAndEachDocumentHearsOfIt) {
    // Declared before its views, so it is destroyed after them.
    TEasyEditSource shared;
    TEasyEdit a, b, c;
    a.SetEditSource(&shared);
    b.SetEditSource(&shared);
    // A control that hears nothing has no entry, and reading it gives 0, so the checks below fail
    // plainly.
    std::map<TCustomEasyEdit*, int> heard;
    for (TEasyEdit* e : {&a, &b, &c})
        e->OnSourceChanged = [&](TCustomEasyEdit* S, TEasyEditSourceStates St) {
            if (St.Contains(csInsModeChanged))
                ++heard[S];
        };
    TEasyEditorOptions o = c.Options();
    o.Include(eoOverwriteCaret);
    c.SetOptions(o);
    c.resize(300, 100);
    // The caret's size is compared below, and a control has its caret while it has the focus. The
    // notices do not need it: a and b are never shown.
    Focus(c);
    const QSize insert = c.CaretRect().size();
    TCustomEasyEdit::SetOverwrite(true);
    EXPECT_TRUE(TCustomEasyEdit::Overwrite());
    // The shared document tells both its views once; the other document its view.
    EXPECT_EQ(heard[&a], 1);
    EXPECT_EQ(heard[&b], 1);
    EXPECT_EQ(heard[&c], 1);
    EXPECT_EQ(c.CaretRect().width(), c.Painter().GetDefaultCharWidth());
    EXPECT_NE(c.CaretRect().size(), insert);
    TCustomEasyEdit::SetOverwrite(true); // no change, no notice
    EXPECT_EQ(heard[&c], 1);
    TCustomEasyEdit::SetOverwrite(false);
    EXPECT_EQ(c.CaretRect().size(), insert);
}

TEST(EasyEditCaret, BlinksAndShowsAtOnceAfterAMove) {
    // The blink time belongs to the whole application, so the old one is kept here and put back at
    // the end.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The time is that of a full cycle, shown and hidden, so a hidden phase should come within
    // some tens of milliseconds.
    QGuiApplication::styleHints()->setCursorFlashTime(60);
    TScrollFixture f(20, 20);
    TEasyEdit& e = f.Edit;
    Focus(e);
    ASSERT_TRUE(e.CaretShown());
    // Sooner or later the caret is in its hidden phase.
    QElapsedTimer t;
    t.start();
    // Stops as soon as the caret is hidden. The five seconds are only a limit that keeps the test
    // from hanging if it never blinks.
    while (e.CaretShown() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The next step shows something only if it starts from a hidden caret.
    ASSERT_FALSE(e.CaretShown());
    e.SetCurrentPosition(QPoint(1, 1));
    EXPECT_TRUE(e.CaretShown());
    // Without blinking it stays.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    e.SetCurrentPosition(QPoint(2, 1));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(e.CaretShown());
    QGuiApplication::styleHints()->setCursorFlashTime(flash);
}

TEST(EasyEditCaret, IsDrawnInTheInverseOfWhatLiesUnderIt) {
    // Without blinking the caret cannot fall into its hidden phase while the picture is taken.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    TEasyEdit e;
    e.resize(400, 200);
    e.Lines().SetText(QString::fromUtf8("plain line\nselected text here\n"
                                        "current \xE6\xBC\xA2\xE5\xAD\x97 line"));
    // Gives the caret's line a background of its own, so the inversion is tried on more than the
    // plain one.
    e.LineDivider().SetOptions({ldHighlightCurrentLine});
    e.LineDivider().SetBrush({EasyRgb(0xE8, 0xF2, 0xFE), false});
    TEasyEditorOptions o = e.Options();
    o.Include(eoOverwriteCaret);
    e.SetOptions(o);
    Focus(e);
    struct Case {
        const char* Name;
        QPoint Caret;
        bool Overwrite;
    } cases[] = {
        {"on plain text", {2, 0}, false},           {"on the selection", {4, 1}, false},
        {"on the current line", {2, 2}, false},     {"a block on a wide character", {8, 2}, true},
        {"a block on the selection", {3, 1}, true},
    };
    for (const Case& c : cases) {
        TCustomEasyEdit::SetOverwrite(c.Overwrite);
        e.SetCurrentPosition(c.Caret);
        // Set after the caret is placed, in every case, so that both pictures hold the same
        // selection and differ in the caret alone.
        e.SetSelection(QRect(QPoint(0, 1), QPoint(10, 1)), slStream);
        // Read while the caret exists, because hiding it takes its size away.
        const QRect r = e.CaretRect();
        e.SetHideCaret(true);
        const QImage without = e.viewport()->grab().toImage();
        e.SetHideCaret(false);
        const QImage with = e.viewport()->grab().toImage();
        // The picture is in device pixels and the caret's rectangle in logical ones. Dividing by
        // the ratio maps a pixel back; at a ratio of 2, a caret of 2 by 15 covers 2 * 15 * 4 = 120
        // pixels.
        const qreal dpr = with.devicePixelRatio();
        int inverted = 0, other = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                const QRgb a = without.pixel(x, y), b = with.pixel(x, y);
                const bool inside = r.contains(QPoint(int(x / dpr), int(y / dpr)));
                // The inverse is taken channel by channel: 232 becomes 23, and 255 becomes 0.
                if (inside && qRed(b) == 255 - qRed(a) && qGreen(b) == 255 - qGreen(a) &&
                    qBlue(b) == 255 - qBlue(a))
                    ++inverted;
                else if (a != b)
                    ++other;
            }
        // Each pixel of the caret has to be inverted, and with the count of other differences at 0
        // nothing else in the picture may depend on the caret.
        EXPECT_EQ(inverted, int(r.width() * r.height() * dpr * dpr)) << c.Name;
        EXPECT_EQ(other, 0) << c.Name;
    }
    TCustomEasyEdit::SetOverwrite(false);
}

// ---- focus --------------------------------------------------------------------------------------

TEST(EasyEditFocus, WhatGainingAndLosingTheFocusRepaints) {
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    struct Case {
        const char* Name;
        bool CurrentLine;
        bool Selection;
        bool WholeWindow; // else only the caret and the selection's rows
    } cases[] = {
        {"nothing to show", false, false, false},
        {"a selection changes colour", false, true, false},
        {"the current line", true, false, true},
    };
    for (const Case& c : cases) {
        TScrollFixture f(40, 30);
        TEasyEdit& e = f.Edit;
        // A second window for the focus to go to.
        TEasyEdit other;
        other.resize(100, 100);
        if (c.CurrentLine)
            e.LineDivider().SetOptions({ldHighlightCurrentLine});
        Focus(e);
        if (c.Selection)
            e.SetSelection(QRect(QPoint(2, 3), QPoint(5, 4)), slStream);
        e.SetCurrentPosition(QPoint(2, 6));
        // Paints left over from the setup would otherwise be recorded as caused by the focus.
        QApplication::processEvents();
        // The control has the focus at this point, so losing it comes first and gaining it back
        // second.
        for (const bool gain : {false, true}) {
            TPaintRegions paints;
            e.viewport()->installEventFilter(&paints);
            if (gain)
                Focus(e);
            else
                Focus(other);
            QApplication::processEvents();
            e.viewport()->removeEventFilter(&paints);
            EXPECT_EQ(e.hasFocus(), gain) << c.Name;
            EXPECT_EQ(e.CaretCreated(), gain) << c.Name;
            // The document keeps its own note of the focus, which has to agree with the control
            // and the caret.
            EXPECT_EQ(e.EditSource()->Focused(), gain) << c.Name;
            const QRegion all = paints.All();
            if (c.WholeWindow) {
                EXPECT_EQ(all.boundingRect(), e.viewport()->rect()) << c.Name;
                continue;
            }
            // The caret's cell, and the selection's rows when there is one.
            QRegion want = e.CaretRect();
            if (c.Selection)
                want += QRect(0, 3 * f.Lh(), e.viewport()->width(), 2 * f.Lh());
            // Nothing outside the wanted area may be painted. Painting less than all of it is
            // accepted, and the next check rules out painting nothing.
            EXPECT_TRUE((all - want).isEmpty()) << c.Name << " gain " << gain;
            EXPECT_FALSE(all.isEmpty()) << c.Name;
        }
    }
}

// ---- a document another view shrank -------------------------------------------------------------

TEST(EasyEditShrunkDocument, CaretAndWindowPastTheEndAreClamped) {
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // The bar's setting decides how far down the window may stand, so both are tried.
    for (const bool hide : {false, true}) {
        // Declared before both views, so it is destroyed after them.
        TEasyEditSource doc;
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("line %1").arg(i);
        doc.Strings().SetText(lines.join(u'\n'));
        TEasyEdit a, b;
        a.resize(300, 200);
        b.resize(300, 200);
        a.SetEditSource(&doc);
        b.SetEditSource(&doc);
        b.SetScrollBars(ssBoth);
        b.SetHideScrollBars(hide);
        Focus(b);
        // Caret and window both stand far past the twenty lines that will be left.
        b.SetCurrentPosition(QPoint(3, 280));
        b.SetWindowLine(270);
        // View a deletes all but twenty lines.
        doc.SetActiveEdit(&a);
        // The 280 deletions and the mark of what changed form one update, and view b is checked
        // after it has ended.
        doc.BeginSourceUpdate(oprDelete);
        while (doc.Strings().Count() > 20)
            doc.Strings().Delete(doc.Strings().Count() - 1);
        doc.MarkChanged(0, EasyLineEnd, 20, EasyLineEnd, true);
        doc.EndSourceUpdate();
        // Twenty lines are left, so the last one has index 19.
        EXPECT_LE(b.CurrentPosition().y(), 19) << hide;
        EXPECT_LE(b.WindowLine(), b.MaxVisibleLine()) << hide;
        if (hide) { // without a bar the last row stays at the bottom
            // With a page of 13 rows, say, the last row 19 gives 19 + 1 - 13 = 7, so rows 7 to 19
            // fill the window. When all twenty fit the difference is negative and the window
            // starts at 0.
            EXPECT_EQ(b.WindowLine(),
                      std::max(0, b.MaxVisibleLine() + 1 - b.GetPageSize().height()));
        }
        EXPECT_LE(b.verticalScrollBar()->value(), b.verticalScrollBar()->maximum()) << hide;
        // Scrolling and painting go on over what is left.
        b.ScrollByCode(true, 1);
        // After the line down a page down: together they ask for more than is left, and must stop
        // at the last row.
        b.ScrollByCode(true, 3);
        EXPECT_LE(b.WindowLine(), b.MaxVisibleLine()) << hide;
        (void)b.grab();
    }
}

// ---- the minimap --------------------------------------------------------------------------------

TEST(EasyEditMinimapScroll, TheTopLineFollowsTheWindowAndOnlyNewRowsArePainted) {
    // Both controls are built here, so that their pictures can be compared at the end.
    auto make = [](TEasyEdit& E) {
        E.resize(500, 300);
        QStringList l;
        // The lines have 0 to 36 letters in turn, so neighbouring rows look different and a strip
        // moved to the wrong place would show in the picture.
        for (int i = 0; i < 2000; ++i)
            l << QStringLiteral("%1 %2").arg(i).arg(QString(i % 37, u'm'));
        E.Lines().SetText(l.join(u'\n'));
        TEasyEditorOptions2 o = E.Options2();
        o.Include(eoMinimap);
        E.SetOptions2(o);
    };
    TEasyEdit e;
    make(e);
    e.show();
    QApplication::processEvents();
    const int rows = e.GetPageSize().height();
    // A row of the minimap is two pixels high: a viewport of 300 pixels would show 150 rows.
    const int minimapRows = e.viewport()->height() / 2;
    const int r = e.VisibleLineCount();
    e.SetWindowLine(998); // a jump: everything is painted
    QApplication::processEvents();
    // Small steps forward and one back, with 999 at the end because the fresh control below is
    // placed there.
    for (const int line : {999, 1000, 1001, 1005, 999}) {
        // Set to zero before the move, so that it counts the lines painted for this step, those of
        // the text and of the minimap together.
        e.Painter().PaintedLines = 0;
        e.SetWindowLine(line);
        QApplication::processEvents();
        // In proportion: the window's place among the rows below a window is the minimap's
        // among the rows below a minimap.
        const int want = int(std::llround(double(line) / (r - rows) * (r - minimapRows)));
        EXPECT_EQ(e.MiniMap().TopLine(), want) << line;
        // A step of a few rows paints the rows that come into view, not the minimap's height.
        EXPECT_LE(e.Painter().PaintedLines, 20) << line;
    }
    // What the minimap holds after the steps is what a control painting it whole holds.
    TEasyEdit fresh;
    make(fresh);
    // Goes to the line in one jump, with no steps before it, so its minimap has no moved rows in
    // it.
    fresh.SetWindowLine(999);
    (void)fresh.viewport()->grab();
    const int w = e.MiniMap().GetWidth();
    const int h = e.viewport()->height();
    // GetBitmap reports here whether it had to make a new bitmap. It must not: a new one would not
    // hold what the steps above have painted, and comparing it would prove nothing.
    bool created = false;
    // Cut to the same width and height as the other picture, since images of different sizes are
    // never equal.
    const QImage a = e.MiniMap().GetBitmap(w, h, created).copy(0, 0, w, h);
    ASSERT_FALSE(created);
    const QImage b = fresh.MiniMap().GetBitmap(w, h, created).copy(0, 0, w, h);
    ASSERT_FALSE(created);
    EXPECT_EQ(a, b);
}
