// The ruler control: its parts, its ticks in every unit, dragging margins and sliders with the
// mouse (snapping, linked sliders, limits, fixed margins, the guide line and the cursor), and
// the editor's rulers following the current page and moving its margin.
#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyruler.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace {

// Checks the ruler by sending it synthetic mouse events and reading back the state it exposes.
// Most drag and cursor tests build a TRulerFixture, whose Drag() sends a press, one move and a
// release through SendMouse() while OnChange collects the items reported. The last test instead
// lets an editor create its rulers and drags one of those, to see the change reach the page and
// the text. Events are delivered synchronously, so each result can be read on the next line
// without running an event loop.
void SendMouse(QWidget& W, QEvent::Type Type, QPoint At, Qt::MouseButton Button,
               Qt::MouseButtons Buttons) {
    QMouseEvent e(Type, QPointF(At), QPointF(W.mapToGlobal(At)), Button, Buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&W, &e);
}

// A ruler at 96 dots per inch in a window, its page from x 20 to 420, the margins 36 wide:
// the text (the sliders' origin) starts at 56 and ends at 384. Every change is recorded.
struct TRulerFixture {
    QWidget Parent;
    TEasyRuler* Ruler;
    // Holds pointers to the ruler's own items, used to tell which item was reported and not to
    // keep it alive.
    std::vector<TEasyRulerItem*> Changes;
    explicit TRulerFixture(TEasyRulerOrientation Orientation = roHorizontal) {
        Parent.resize(600, 500);
        Ruler = new TEasyRuler(&Parent, 96); // the window owns it
        Ruler->SetOrientation(Orientation);
        // The offset of 10 makes the window's x differ from the ruler's, so a guide position given
        // in the wrong coordinates shows up.
        Ruler->move(10, 0);
        Ruler->SetPageStart(20);
        Ruler->SetPageEnd(420);
        Ruler->OnChange = [this](TEasyRuler* Sender, TEasyRulerItem* Item) {
            EXPECT_EQ(Sender, Ruler);
            Changes.push_back(Item);
        };
    }
    // Returns null when the ruler has no such slider, as on a vertical ruler, which has none.
    TEasyRulerSlider* Slider(TEasyRulerSliderType Type) {
        for (int i = 0; i < Ruler->Sliders().Count(); ++i)
            if (Ruler->Sliders().Items(i)->SliderType() == Type)
                return Ruler->Sliders().Items(i);
        return nullptr;
    }
    // Press at From, move to (X, From.y()) along the ruler, and release there.
    void Drag(QPoint From, int To, std::optional<int>* GuideWhileDragging = nullptr) {
        // On a vertical ruler To is a y coordinate and the x of From is kept.
        const bool horz = Ruler->Orientation() == roHorizontal;
        const QPoint end = horz ? QPoint(To, From.y()) : QPoint(From.x(), To);
        // Button names the button that changed and Buttons those held afterwards: the move passes
        // none and left, the release left and none.
        SendMouse(*Ruler, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
        SendMouse(*Ruler, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        // Read before the release, because MoveLinePos() is -1 again once the drag is over.
        if (GuideWhileDragging)
            *GuideWhileDragging = Ruler->MoveLinePos();
        // This also requires Changes to be empty on entry, so a second Drag() on the same fixture
        // needs the list cleared first.
        EXPECT_TRUE(Changes.empty()) << "a change is reported only when the drag ends";
        SendMouse(*Ruler, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    }
};

} // namespace

TEST(EasyRuler, HorizontalWithMarginsAndSlidersVerticalWithMarginsOnly) {
    TEasyRuler h(nullptr, 96);
    EXPECT_EQ(h.size(), QSize(400, 25));
    EXPECT_EQ(h.PageStart(), 0);
    EXPECT_EQ(h.PageEnd(), 400);
    ASSERT_EQ(h.Indentations().Count(), 2);
    EXPECT_EQ(h.Indentations().Items(0)->IndentOrientation(), ioLeft);
    EXPECT_EQ(h.Indentations().Items(1)->IndentOrientation(), ioRight);
    EXPECT_EQ(h.LeftPageIndent(), 36);
    EXPECT_EQ(h.RightPageIndent(), 36);
    // The table is in index order: row i describes Sliders().Items(i). The tops are 7 apart and
    // the boxes 8 high, so neighbouring boxes share one row, such as row 10 for the first two.
    const struct {
        TEasyRulerSliderType Type;
        TEasySliderOrientation Points;
        TEasyIndentOrientation From;
        int Top;
    } sliders[] = {
        {rtFirst, toDown, ioLeft, 3},
        {rtLeft, toUp, ioLeft, 10},
        {rtBottom, toUp, ioLeft, 17},
        {rtRight, toDown, ioRight, 10},
    };
    // Stops the test on a wrong count, so that the loop does not index past the list.
    ASSERT_EQ(h.Sliders().Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TEasyRulerSlider& s = *h.Sliders().Items(i);
        EXPECT_EQ(s.SliderType(), sliders[i].Type) << i;
        EXPECT_EQ(s.Orientation(), sliders[i].Points) << i;
        EXPECT_EQ(s.IndentOrientation(), sliders[i].From) << i;
        EXPECT_EQ(s.Top(), sliders[i].Top) << i;
        EXPECT_EQ(s.Indent(), 0) << i;
        EXPECT_EQ(h.SliderRect(s).size(), QSize(10, 8)) << i;
    }
    // Added after the loop because it makes a fifth slider. It has to vanish with the other four
    // when roShowSliders is excluded below.
    EXPECT_EQ(h.Sliders().AddSlider(rtTable, toDown, &h)->MarkerWidth(), 16);
    TEasyRulerOptions o = h.Options();
    o.Exclude(roShowSliders);
    h.SetOptions(o);
    EXPECT_EQ(h.Sliders().Count(), 0);
    // A spacing of 0 is raised to 1, so marks can't all fall on one pixel.
    h.SetPixelsPerMark(0);
    EXPECT_EQ(h.PixelsPerMark(), 1);

    TEasyRuler v(nullptr, 96);
    v.SetOrientation(roVertical);
    EXPECT_EQ(v.size(), QSize(25, 400));
    EXPECT_EQ(v.Sliders().Count(), 0);
    EXPECT_EQ(v.Indentations().Count(), 2);
}

TEST(EasyRuler, TicksAndLabelsInEveryUnit) {
    TEasyRuler r(nullptr, 96);
    const QString dot(QChar(0x00B7));
    // Offsets are rounded after multiplying, so the error does not add up: 2.5 mm at 96 dots per
    // inch is 9.449 pixels, mark 3 lands on 28.3, giving 28, and mark 8 on 75.6, giving 76, not 8
    // * 9 = 72. In millimetres and inches the PixelsPerMark of 8 has no influence.
    const struct {
        TEasyRulerUnits Units;
        int PixelsPerMark;
        int Mark;
        int Offset;
        // Outside characters every fourth mark carries Mark / 4 and the mark halfway between a
        // bar. Characters show the mark's own number.
        QString Text;
    } cases[] = {
        // Millimetres: a tick every 2.5 mm, centimetres numbered.
        {erMilimeters, 8, 1, 9, dot},
        {erMilimeters, 8, 2, 19, QStringLiteral("|")},
        {erMilimeters, 8, 3, 28, dot},
        {erMilimeters, 8, 4, 38, QStringLiteral("1")},
        {erMilimeters, 8, 8, 76, QStringLiteral("2")},
        // Inches: quarter inches.
        {erInches, 8, 1, 24, dot},
        {erInches, 8, 4, 96, QStringLiteral("1")},
        // Pixels and characters: PixelsPerMark apart, no dots; characters count every tick.
        {erPixels, 8, 1, 8, QString()},
        {erPixels, 8, 2, 16, QStringLiteral("|")},
        {erPixels, 8, 4, 32, QStringLiteral("1")},
        {erCharacters, 7, 4, 28, QStringLiteral("4")},
        {erCharacters, 7, 8, 56, QStringLiteral("8")},
    };
    for (const auto& c : cases) {
        // One ruler serves all the cases, so each sets both the unit and the spacing and nothing
        // is left over from the case before.
        r.SetUnits(c.Units);
        r.SetPixelsPerMark(c.PixelsPerMark);
        EXPECT_EQ(r.MarkOffset(c.Mark), c.Offset) << c.Units << " " << c.Mark;
        EXPECT_EQ(r.MarkText(c.Mark), c.Text) << c.Units << " " << c.Mark;
    }
}

TEST(EasyRuler, DraggingMovesMarginsAndSlidersAndReportsWhenDone) {
    // Sliders stand at x 56 (left-measured) and 384 (the right one); their boxes are rows
    // 3-10 (first line), 10-17 (left) and 17-24 (bottom). The margins' grips are reached on
    // row 1, above the sliders.
    enum TItem { First, Left, Bottom, Right, LeftMargin, RightMargin };
    // Sliders snap to ticks counted from the text start at 56, the right one too: dragged to 354
    // it is 298 along, which snaps to 12 quarter inches or 288, so it stands at 344 and its indent
    // is 384 - 344 = 40. Margins snap by their distance from their own page edge: the right one
    // dragged to 300 is 120 from 420, or 12.7 ticks of 2.5 mm, and goes to 13 ticks, 123.
    const struct {
        const char* Name;
        TEasyRulerUnits Units;
        // Without snapping the pixel distance is kept: 97 - 56 = 41, where ticks of 2.5 mm would
        // give 38.
        bool Discrete;
        bool Fixed;
        TItem Dragged;
        // The y chooses the item, since the three left-measured sliders and the left margin all
        // stand at x 56. Rows 5, 13 and 21 each lie in one slider's box only.
        QPoint From;
        // May lie beyond what the item can reach. The right margin dragged to 30 is first held 40
        // from the left one, at 96, an indent of 324, and then snapped to 34 ticks, 321.
        int To;
        // Indents afterwards: first, left, bottom, right slider; left, right margin.
        std::array<int, 6> Indents;
    } cases[] = {
        {"left slider, quarter inches",
         erInches,
         true,
         false,
         Left,
         {56, 13},
         106,
         {0, 48, 48, 0, 36, 36}},
        {"left slider, 2.5 mm ticks",
         erMilimeters,
         true,
         false,
         Left,
         {56, 13},
         96,
         {0, 38, 38, 0, 36, 36}},
        {"left slider, exact",
         erMilimeters,
         false,
         false,
         Left,
         {56, 13},
         97,
         {0, 41, 41, 0, 36, 36}},
        {"left slider, pixels round down",
         erPixels,
         true,
         false,
         Left,
         {56, 13},
         106,
         {0, 48, 48, 0, 36, 36}},
        {"bottom slider takes the left and first-line sliders along",
         erInches,
         true,
         false,
         Bottom,
         {56, 21},
         80,
         {24, 24, 24, 0, 36, 36}},
        {"first-line slider alone",
         erInches,
         true,
         false,
         First,
         {56, 5},
         104,
         {48, 0, 0, 0, 36, 36}},
        {"left slider stops 40 pixels before the right one",
         erInches,
         true,
         false,
         Left,
         {56, 13},
         500,
         {0, 288, 288, 0, 36, 36}},
        {"right slider, measured from the right",
         erInches,
         true,
         false,
         Right,
         {384, 13},
         354,
         {0, 0, 0, 40, 36, 36}},
        {"left margin", erMilimeters, true, false, LeftMargin, {56, 1}, 80, {0, 0, 0, 0, 57, 36}},
        {"left margin past the page's edge",
         erMilimeters,
         true,
         false,
         LeftMargin,
         {56, 1},
         0,
         {0, 0, 0, 0, 0, 36}},
        {"right margin",
         erMilimeters,
         true,
         false,
         RightMargin,
         {384, 1},
         300,
         {0, 0, 0, 0, 36, 123}},
        {"right margin stops 40 pixels from the left one",
         erMilimeters,
         true,
         false,
         RightMargin,
         {384, 1},
         30,
         {0, 0, 0, 0, 36, 321}},
        {"fixed margins do not move, and still report",
         erMilimeters,
         true,
         true,
         LeftMargin,
         {56, 1},
         150,
         {0, 0, 0, 0, 36, 36}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new fixture for each case, so indents and recorded changes start afresh.
        TRulerFixture f;
        TEasyRuler& r = *f.Ruler;
        r.SetUnits(c.Units);
        TEasyRulerOptions o = r.Options();
        if (!c.Discrete)
            o.Exclude(roDiscrete);
        if (c.Fixed)
            o.Include(roFixedIndents);
        r.SetOptions(o);
        // In the order of TItem and of Indents, which index this array. Looked up after
        // SetOptions(), since options can change the list of sliders.
        TEasyRulerItem* items[] = {f.Slider(rtFirst),         f.Slider(rtLeft),
                                   f.Slider(rtBottom),        f.Slider(rtRight),
                                   r.Indentations().Items(0), r.Indentations().Items(1)};
        std::optional<int> guide;
        f.Drag(c.From, c.To, &guide);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(items[i]->Indent(), c.Indents[size_t(i)]) << "item " << i;
        // One report for each drag, even when the bottom slider takes two others along; it names
        // the item that was grabbed.
        ASSERT_EQ(f.Changes.size(), 1u);
        EXPECT_EQ(f.Changes[0], items[c.Dragged]);
        EXPECT_FALSE(items[c.Dragged]->Dragging());
        // The guide line stood at the dragged item in the window's coordinates, and is gone.
        if (!c.Fixed) {
            ASSERT_TRUE(guide.has_value());
            // The casts rely on TItem listing both margins after all the sliders. The position is
            // read after the release, which came at the same point as the last move, so it matches
            // the guide seen during the drag.
            const int at =
                c.Dragged >= LeftMargin
                    ? r.IndentationPos(*static_cast<TEasyRulerIndentation*>(items[c.Dragged]))
                    : r.SliderPos(*static_cast<TEasyRulerSlider*>(items[c.Dragged]));
            // The ruler's x in the window is added: a left slider at indent 48 stands at 104 in
            // the ruler and its guide at 114.
            EXPECT_EQ(*guide, 10 + at);
        }
        EXPECT_EQ(r.MoveLinePos(), -1);
    }
}

TEST(EasyRuler, VerticalMarginDragsAlongY) {
    TRulerFixture f(roVertical);
    TEasyRuler& r = *f.Ruler;
    r.SetUnits(erPixels);
    r.SetPixelsPerMark(10);
    // The top margin's edge at y 56; dragged to 103 it is 83 from the page start: 80.
    f.Drag(QPoint(12, 56), 103);
    EXPECT_EQ(r.Indentations().Items(0)->Indent(), 80);
    ASSERT_EQ(f.Changes.size(), 1u);
    EXPECT_EQ(f.Changes[0], r.Indentations().Items(0));
}

TEST(EasyRuler, CursorShowsWhereAMarginCanBeDragged) {
    for (TEasyRulerOrientation o : {roHorizontal, roVertical}) {
        TRulerFixture f(o);
        TEasyRuler& r = *f.Ruler;
        // Two pixels past the edge at 56: the grip is wider than the edge itself.
        const QPoint grip = o == roHorizontal ? QPoint(58, 1) : QPoint(1, 58);
        const QPoint away = o == roHorizontal ? QPoint(200, 1) : QPoint(1, 200);
        // No button is held, so this is hovering and starts no drag.
        SendMouse(r, QEvent::MouseMove, grip, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(r.cursor().shape(), o == roHorizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        SendMouse(r, QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(r.cursor().shape(), Qt::ArrowCursor);
        TEasyRulerOptions opt = r.Options();
        opt.Include(roFixedIndents);
        r.SetOptions(opt);
        // The cursor is already an arrow from the move away; with fixed margins the grip must
        // leave it so.
        SendMouse(r, QEvent::MouseMove, grip, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(r.cursor().shape(), Qt::ArrowCursor);
    }
}

TEST(EasyRulerInEditor, RulersFollowThePageAndMoveItsMargin) {
    TEasyEdit e;
    e.resize(700, 500);
    e.Lines().SetText(QStringLiteral("a\nb\nc"));
    TEasyEditorRulerOptions ro;
    ro.Include(roHorzRuler);
    ro.Include(roVertRuler);
    e.Ruler().SetOptions(ro);
    TEasyRuler* horz = e.Ruler().HorzRuler();
    TEasyRuler* vert = e.Ruler().VertRuler();
    // The pointers are used from here on, so a missing ruler has to end the test.
    ASSERT_NE(horz, nullptr);
    ASSERT_NE(vert, nullptr);
    // Along the top of the window, and down its left side below the top one.
    EXPECT_EQ(horz->parentWidget(), e.viewport());
    EXPECT_EQ(horz->geometry(), QRect(0, 0, e.viewport()->width(), 25));
    EXPECT_EQ(vert->geometry(), QRect(0, 25, 25, e.viewport()->height() - 25));
    EXPECT_EQ(e.GetRulerTop(), 25);
    EXPECT_EQ(e.GetRulerLeft(), 25);

    e.SetPageType(ptPageLayout);
    TEasyPage* page = e.DefaultPage();
    ASSERT_EQ(e.CurrentPage(), page);
    // The first sheet stands below the ruler and right of the vertical one.
    const QRect sheet = page->ScreenRect();
    // The ruler's thickness of 25 is added to the sheet's usual distance from the window's edge,
    // 24 above and 64 on the left.
    EXPECT_EQ(sheet.top(), 24 + 25);
    EXPECT_EQ(sheet.left(), 64 + 25);
    EXPECT_EQ(horz->PageStart(), sheet.left());
    // QRect::right() is the last pixel inside the sheet, while PageEnd() is the first one after
    // it.
    EXPECT_EQ(horz->PageEnd(), sheet.right() + 1);
    // The ruler's margin covers the gutter as well as the page's own indent of 24, so the two
    // numbers differ by the gutter's width.
    EXPECT_EQ(horz->LeftPageIndent(), e.GutterWidth(true) + 24);
    EXPECT_FALSE(horz->Options().Contains(roFixedIndents));
    // The vertical ruler starts 25 below the window's top and measures from there. The horizontal
    // one starts at x 0 and needs no such shift.
    EXPECT_EQ(vert->PageStart(), sheet.top() - 25);

    // Dragging the left margin 30 pixels right moves the page's text.
    horz->SetUnits(erPixels);
    // With a mark on each pixel snapping can't alter the 30 pixels dragged.
    horz->SetPixelsPerMark(1);
    // The edge and the text's x are both taken before the drag, which moves them.
    const int edge = horz->IndentationPos(*horz->Indentations().Items(0));
    const int textX = e.TextToPixelPoint(QPoint(0, 1)).x();
    SendMouse(*horz, QEvent::MouseButtonPress, QPoint(edge, 1), Qt::LeftButton, Qt::LeftButton);
    SendMouse(*horz, QEvent::MouseMove, QPoint(edge + 30, 1), Qt::NoButton, Qt::LeftButton);
    SendMouse(*horz, QEvent::MouseButtonRelease, QPoint(edge + 30, 1), Qt::LeftButton,
              Qt::NoButton);
    // The gutter is taken off again on the way back to the page: its indent grows from 24 to 54
    // and does not include the gutter.
    EXPECT_EQ(page->LeftIndent(), 24 + 30);
    EXPECT_EQ(e.TextToPixelPoint(QPoint(0, 1)).x(), textX + 30);
    EXPECT_EQ(horz->LeftPageIndent(), e.GutterWidth(true) + 54);

    // Back to the normal view: the rulers show the text area, their margins fixed at 0.
    e.SetPageType(ptNormal);
    EXPECT_TRUE(horz->Options().Contains(roFixedIndents));
    EXPECT_EQ(horz->LeftPageIndent(), 0);
    EXPECT_EQ(horz->PageEnd(), e.viewport()->width());
    // No rulers: nothing above or left of the text.
    e.Ruler().SetOptions({});
    EXPECT_EQ(e.Ruler().HorzRuler(), nullptr);
    EXPECT_EQ(e.GetRulerTop(), 0);
    EXPECT_EQ(e.GetRulerLeft(), 0);
}
