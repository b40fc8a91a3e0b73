// The editor control's drawing around the text: fold buttons and lines, gutter images and
// their hit test, line numbers, the draw-state events around each element, the margin line,
// the ruler indent bands and the minimap's shaded viewport; and reference pictures of the
// gutter with fold buttons, a folded block with its fold text and the minimap.
#include "editor/view/tests/foldtesting.h"
#include "editor/view/tests/referenceimages.h"

#include "editor/view/easypages.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const char* const kFoldPage = "<?php\n"
                              "function f() {\n"
                              "    if ($a) {\n"
                              "        b();\n"
                              "    }\n"
                              "    c();\n"
                              "}\n"
                              "function g() {\n"
                              "    d();\n"
                              "}\n";

// One call of OnCustomDraw.
struct TDrawCall {
    TEasyDrawStates States;
    int Line;
    int Char;
    QRect R;
};

// Logs the control's draw-state events (the text's own are left out).
struct TDrawLog {
    std::vector<TDrawCall> Calls;
    explicit TDrawLog(TEasyEdit& E) {
        E.OnCustomDraw = [this](TCustomEasyEdit*, QPainter&, const QRect& R, int Line, int Char,
                                QStringView, TEasyDrawStates States, bool&) {
            if (!States.Contains(csdText) && !States.Contains(csdAfterText) &&
                !States.Contains(csdBeforeEditorPaint) && !States.Contains(csdAfterEditorPaint))
                Calls.push_back({States, Line, Char, R});
        };
    }
    std::vector<TDrawCall> Of(TEasyDrawState Element, bool Before, int Line) const {
        std::vector<TDrawCall> out;
        for (const TDrawCall& c : Calls)
            if (c.States.Contains(Element) &&
                c.States.Contains(Before ? csdBeforePaint : csdAfterPaint) && c.Line == Line)
                out.push_back(c);
        return out;
    }
};

// The folds of kFoldPage with the first function open: buttons on lines 1 (open), 2 (open,
// inside it) and 7 (closed).
void OpenFirstFunction(TFoldEditor& F) {
    F.CollapseBraces();
    F.Edit.DoGutterClick(1, TEasyGutterImages::CollapsedButton, 0);
    ASSERT_EQ(FoldsOf(F.Edit.Lines()), "1-:6 2-:4 7+:9");
}

int RowMiddle(TEasyEdit& E, int Row) {
    const int lh = E.Painter().GetDefaultLineHeight();
    return E.GetTextTop() + Row * lh + lh / 2;
}

const QColor kRed(255, 0, 0);

} // namespace

TEST(EasyGutter, FoldButtonsAndFoldLinesFollowTheBlocks) {
    TFoldEditor f(QString::fromLatin1(kFoldPage));
    TEasyEdit& e = f.Edit;
    e.Colors().SetCollapseLineColor(EasyRgb(255, 0, 0));
    OpenFirstFunction(f);
    TDrawLog log(e);
    const QImage img = e.viewport()->grab().toImage();
    const int lh = e.Painter().GetDefaultLineHeight();
    const int s = e.CollapseButtonSize();
    // A button is a square with a minus, and a plus when its block is closed.
    for (const int line : {1, 2, 7}) {
        const auto before = log.Of(csdCollapsedLine, true, line);
        ASSERT_EQ(before.size(), 1u) << line;
        const QRect sq = before[0].R;
        EXPECT_EQ(sq.size(), QSize(s, s)) << line;
        EXPECT_EQ(log.Of(csdCollapsedLine, false, line).size(), 1u) << line;
        const int midX = sq.left() + s / 2;
        const int midY = sq.top() + s / 2;
        EXPECT_EQ(img.pixelColor(sq.left(), sq.top()), kRed) << line;
        EXPECT_EQ(img.pixelColor(sq.left() + 2, midY), kRed) << line;
        EXPECT_EQ(img.pixelColor(midX, sq.top() + 2) == kRed, line == 7) << line;
    }
    // The rows inside the open blocks have their fold line; the last row of a block ends it
    // with a tick to the right.
    for (const int line : {3, 4, 5, 6}) {
        const auto rows = log.Of(csdCollapsedLine, true, line);
        ASSERT_EQ(rows.size(), 1u) << line;
        const QRect cell = rows[0].R;
        EXPECT_EQ(cell.height(), lh) << line;
        EXPECT_EQ(img.pixelColor(cell.left() + cell.width() / 2, cell.top() + 1), kRed) << line;
        const bool tick = line == 4 || line == 6;
        EXPECT_EQ(img.pixelColor(cell.right(), cell.bottom()) == kRed, tick) << line;
    }
    // The outer block's line runs on through the inner button; an open block's line leaves its
    // button downwards; a closed block has none.
    auto connectors = [&](int Line) { return log.Of(csdCollapsedButton, true, Line).size(); };
    EXPECT_EQ(connectors(1), 1u);
    EXPECT_EQ(connectors(2), 2u);
    EXPECT_EQ(connectors(7), 0u);
    // No fold line where a line is in no open block.
    for (const int line : {0, 8, 9})
        EXPECT_TRUE(log.Of(csdCollapsedLine, true, line).empty()) << line;
}

TEST(EasyGutter, EveryElementIsOfferedToTheApplicationBeforeAndAfterIt) {
    TFoldEditor f(QString::fromLatin1(kFoldPage));
    TEasyEdit& e = f.Edit;
    OpenFirstFunction(f);
    e.EditSource()->SetBookMark(3, QPoint(0, 0));
    const QColor brush = EasyToQColor(e.Gutter().Brush().Color, &e.palette());
    struct TCase {
        const char* Name;
        TEasyDrawState Element;
        int Line;   // the line parameter of the element's calls
        int Char;   // the char parameter
        bool After; // reported again after it was drawn
    } cases[] = {
        {"gutter", csdGutter, -1, -1, true},
        {"gutter edge", csdGutterLine, -1, -1, true},
        {"bookmark image", csdGutterImage, 3, -1, true},
        {"fold line", csdCollapsedLine, 3, -1, true},
        {"connecting line", csdCollapsedButton, 2, -1, true},
        // The room for an image of the application's own: the last image drawn on the row.
        {"custom image", csdCustomGutterImage, 0, 3, false},
    };
    for (const TCase& c : cases) {
        bool handle = false;
        int before = 0, after = 0;
        e.OnCustomDraw = [&](TCustomEasyEdit*, QPainter& P, const QRect& R, int Line, int Char,
                             QStringView, TEasyDrawStates States, bool& Handled) {
            if (!States.Contains(c.Element) || Line != c.Line)
                return;
            EXPECT_EQ(Char, c.Char) << c.Name;
            if (States.Contains(csdBeforePaint)) {
                ++before;
                if (handle) {
                    P.fillRect(R, Qt::magenta);
                    Handled = true;
                }
            } else {
                EXPECT_TRUE(States.Contains(csdAfterPaint)) << c.Name;
                ++after;
            }
        };
        (void)e.viewport()->grab();
        EXPECT_GE(before, 1) << c.Name;
        EXPECT_EQ(after, c.After ? before : 0) << c.Name;
        // Handled: the application drew it, the control draws nothing and tells nothing after.
        handle = true;
        before = after = 0;
        (void)e.viewport()->grab();
        EXPECT_GE(before, 1) << c.Name;
        EXPECT_EQ(after, 0) << c.Name;
    }
    // A handled bookmark leaves the gutter's own colour where the image would be.
    e.OnCustomDraw = [](TCustomEasyEdit*, QPainter&, const QRect&, int, int, QStringView,
                        TEasyDrawStates States, bool& Handled) {
        Handled = States.Contains(csdGutterImage) && States.Contains(csdBeforePaint);
    };
    const QImage img = e.viewport()->grab().toImage();
    const int y0 = e.GetTextTop();
    const int lh = e.Painter().GetDefaultLineHeight();
    for (int y = y0; y < y0 + lh; ++y)
        for (int x = 2; x < 18; ++x)
            ASSERT_EQ(img.pixelColor(x, y), brush) << x << "," << y;
}

TEST(EasyGutter, ImagesTakeTheirCellsFromTheLeftAndOnlyWhereTheyFit) {
    struct TCase {
        const char* Name;
        bool ButtonOnGutter;
        int GutterWidth;
        // What the hit test finds on line 1 (a fold start with a line style and a bookmark) at
        // x = 4, 20 and 36 from the gutter's left (the fold column follows the gutter), and
        // whether the fold column's cell holds the button.
        int At4, At20, At36;
        bool ButtonInColumn;
    } cases[] = {
        {"buttons in their column", false, 32, 11, -1, 13, true},
        {"wide gutter", false, 56, 11, 5, -1, true},
        // The button takes the first cell; the line style's image moves right by one.
        {"button on the gutter", true, 56, 13, 11, 5, false},
        {"button on a narrow gutter", true, 32, 13, -1, -1, false},
        // Narrower than an image: nothing shows and nothing is found there.
        {"narrow gutter", false, 12, -1, 13, -1, true},
    };
    for (const TCase& c : cases) {
        TFoldEditor f(QString::fromLatin1(kFoldPage));
        TEasyEdit& e = f.Edit;
        TEasyLineStyle& style = e.LineStyles().Add();
        style.Name = QStringLiteral("Execution");
        style.ImageIndex = 11;
        e.EditSource()->SetLineStyle(1, 0);
        e.EditSource()->SetBookMark(5, QPoint(2, 1));
        TEasyCollapseOptions co = e.CollapseOptions();
        co.Set(coCollapseButtonOnGutter, c.ButtonOnGutter);
        e.SetCollapseOptions(co);
        e.Gutter().SetWidth(c.GutterWidth);
        OpenFirstFunction(f);
        const int left = e.GetRulerLeft();
        const int y = RowMiddle(e, 1);
        int line = -1;
        EXPECT_EQ(e.GutterImageAt(QPoint(left + 4, y), line), c.At4) << c.Name;
        if (c.At4 >= 0) {
            EXPECT_EQ(line, 1) << c.Name;
        }
        EXPECT_EQ(e.GutterImageAt(QPoint(left + 20, y), line), c.At20) << c.Name;
        EXPECT_EQ(e.GutterImageAt(QPoint(left + 36, y), line), c.At36) << c.Name;
        // The fold column's cell follows the gutter (and its indent).
        const int column = left + e.Gutter().GetWidth() + e.Gutter().Indent() + 4;
        const int inColumn = e.GutterImageAt(QPoint(column, y), line);
        EXPECT_EQ(inColumn == TEasyGutterImages::ExpandedButton, c.ButtonInColumn) << c.Name;
        // Drawn are exactly the images found.
        TDrawLog log(e);
        (void)e.viewport()->grab();
        std::vector<int> drawn;
        for (const TDrawCall& call : log.Calls)
            if (call.States.Contains(csdGutterImage) && call.States.Contains(csdBeforePaint) &&
                std::abs(call.R.center().y() - y) < e.Painter().GetDefaultLineHeight() / 2)
                drawn.push_back(call.Line);
        std::vector<int> expected;
        for (int i : {c.At4, c.At20, c.At36})
            if (i >= 0 && i != TEasyGutterImages::ExpandedButton)
                expected.push_back(i);
        EXPECT_EQ(drawn, expected) << c.Name;
    }
}

TEST(EasyGutter, WrappedLinesShowTheWrapMarkAndTheirBookmarkOnItsRow) {
    // Line 1 takes rows 1 to 3.
    TFoldEditor f(QStringLiteral("short\n") + QStringLiteral("word ").repeated(14) +
                      QStringLiteral("\nend"),
                  QSize(300, 200));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions o = e.Options();
    o.Include(eoPaintWrapBookmark);
    e.SetOptions(o);
    e.Gutter().SetWidth(50);
    e.SetWordWrap(true);
    (void)e.viewport()->grab(); // the window takes its size: the rows wrap at its width
    const QPoint second = e.PixelToTextPoint(QPoint(e.GetTextLeft() + 1, RowMiddle(e, 2)));
    ASSERT_EQ(second.y(), 1);
    ASSERT_GT(second.x(), 0);
    ASSERT_EQ(e.PixelToTextPoint(QPoint(e.GetTextLeft() + 1, RowMiddle(e, 3))).y(), 1);
    // A bookmark shows on the row that holds its column.
    e.EditSource()->SetBookMark(2, QPoint(second.x() + 3, 1));
    const int left = e.GetRulerLeft();
    int line = -1;
    EXPECT_EQ(e.GutterImageAt(QPoint(left + 4, RowMiddle(e, 1)), line), -1);
    EXPECT_EQ(e.GutterImageAt(QPoint(left + 4, RowMiddle(e, 2)), line), 2);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(e.GutterImageAt(QPoint(left + 20, RowMiddle(e, 2)), line),
              TEasyGutterImages::WrapMark);
    EXPECT_EQ(e.GutterImageAt(QPoint(left + 4, RowMiddle(e, 3)), line),
              TEasyGutterImages::WrapMark);
    EXPECT_EQ(e.GutterImageAt(QPoint(left + 4, RowMiddle(e, 4)), line), -1);
    // Without the option no wrap mark.
    o.Exclude(eoPaintWrapBookmark);
    e.SetOptions(o);
    EXPECT_EQ(e.GutterImageAt(QPoint(left + 4, RowMiddle(e, 3)), line), -1);
}

namespace {

// The three digit cells of a row's line number: '#' a cell with ink, '.' a blank one.
std::string NumberCells(TEasyEdit& E, int Row) {
    const QImage img = E.viewport()->grab().toImage();
    const int cw = E.Painter().GetDefaultCharWidth();
    const int lh = E.Painter().GetDefaultLineHeight();
    const bool own = !E.LineNumbers().Options().Contains(lnPaintOnGutter);
    const int x0 =
        E.GetRulerLeft() + (own ? E.Gutter().GetWidth() : 0) + E.LineNumbers().LeftIndent() + 5;
    const int y0 = E.GetTextTop() + Row * lh;
    std::string cells;
    for (int k = 0; k < 3; ++k) {
        bool ink = false;
        for (int y = y0; y < y0 + lh && !ink; ++y)
            for (int x = x0 + k * cw; x < x0 + (k + 1) * cw && !ink; ++x)
                ink = img.pixelColor(x, y).lightness() < 100;
        cells += ink ? '#' : '.';
    }
    return cells;
}

void ShowNumbers(TEasyEdit& E, TEasyLineNumbersAlign Align, TEasyLineNumbersOptions Options) {
    E.LineNumbers().SetVisible(true);
    E.LineNumbers().SetStartFrom(1);
    E.LineNumbers().SetOptions(Options);
    E.LineNumbers().SetAlignment(Align);
    E.LineNumbers().SetColor(EasyRgb(0, 0, 0));
}

} // namespace

TEST(EasyGutter, LineNumbersArePaddedToTheWidestNumber) {
    QStringList text;
    for (int i = 0; i < 150; ++i)
        text << QStringLiteral("line");
    struct TCase {
        const char* Name;
        TEasyLineNumbersAlign Align;
        TEasyLineNumbersOptions Options;
        int Row;
        const char* Digits;
    } cases[] = {
        {"right", lnRight, {lnPaintOnGutter}, 8, "..#"},
        {"left", lnLeft, {lnPaintOnGutter}, 8, "#.."},
        {"right, own column", lnRight, {}, 8, "..#"},
        {"two digits", lnRight, {lnPaintOnGutter}, 12, ".##"},
    };
    for (const TCase& c : cases) {
        TFoldEditor f(text.join(u'\n'));
        ShowNumbers(f.Edit, c.Align, c.Options);
        EXPECT_EQ(NumberCells(f.Edit, c.Row), std::string(c.Digits)) << c.Name;
    }
}

// An empty document shows the number of the line its caret stands on, and none below it.
TEST(EasyGutter, AnEmptyDocumentShowsItsFirstLineNumber) {
    TFoldEditor f{QString()};
    ShowNumbers(f.Edit, lnLeft, {lnPaintOnGutter});
    EXPECT_EQ(NumberCells(f.Edit, 0), "#..");
    EXPECT_EQ(NumberCells(f.Edit, 1), "...");
}

TEST(EasyGutter, TheMarginLineStandsAtItsColumnAndOnThePage) {
    TFoldEditor f(QStringLiteral("<?php\necho 1;\n"), QSize(520, 300));
    TEasyEdit& e = f.Edit;
    e.Margin().SetPosition(20);
    e.Margin().SetPen({EasyRgb(255, 0, 0), 1, Qt::SolidLine});
    const int cw = e.Painter().GetDefaultCharWidth();
    QImage img = e.viewport()->grab().toImage();
    const int x = e.GetTextLeft() + 20 * cw;
    EXPECT_EQ(img.pixelColor(x, 150), kRed);
    EXPECT_NE(img.pixelColor(x + 1, 150), kRed);
    // Scrolled sideways it moves with the text.
    e.SetWindowChar(5);
    img = e.viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(x - 5 * cw, 150), kRed);
    // On the page in the page-layout view, and nowhere beyond the page.
    e.SetWindowChar(0);
    e.Margin().SetPosition(10);
    e.SetPageType(ptPageLayout);
    (void)e.viewport()->grab();
    ASSERT_FALSE(e.PageRecords().empty());
    const TSimplePainterRecord r = e.PageRecords().front();
    img = e.viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(r.PageLeft + 10 * cw, r.PageRect.top() + 5), kRed);
    EXPECT_NE(img.pixelColor(r.PageLeft + 10 * cw, r.PageRect.top() - 3), kRed);
    e.Margin().SetPosition(400);
    img = e.viewport()->grab().toImage();
    for (int px = 0; px < img.width(); ++px)
        ASSERT_NE(img.pixelColor(px, r.PageRect.top() + 5), kRed) << px;
}

TEST(EasyGutter, RulerIndentBandsTakeTheirNeighboursColours) {
    TFoldEditor f(QStringLiteral("text"), QSize(300, 200));
    TEasyEdit& e = f.Edit;
    e.Gutter().SetBrush({EasyRgb(0, 0, 255), false});
    e.SetColor(EasyRgb(0, 255, 0));
    e.Ruler().SetLeftIndent(6);
    e.Ruler().SetTopIndent(5);
    QImage img = e.viewport()->grab().toImage();
    // Left of the gutter the gutter's colour; above the text the text's, above the gutter the
    // gutter's.
    EXPECT_EQ(img.pixelColor(2, 100), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(200, 2), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(6 + 10, 2), QColor(0, 0, 255));
    // Without a gutter the left band is the text's colour too.
    TEasyEditorOptions o = e.Options();
    o.Exclude(eoPaintGutter);
    e.SetOptions(o);
    img = e.viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(2, 100), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(8, 2), QColor(0, 255, 0));
}

TEST(EasyGutter, AClickOnAFoldButtonsPixelsFoldsAndUnfolds) {
    struct TCase {
        const char* Name;
        bool OnGutter;
        TEasyPageType PageType;
    } cases[] = {
        {"fold column", false, ptNormal},
        {"on the gutter", true, ptNormal},
        {"on a page", false, ptPageLayout},
    };
    for (const TCase& c : cases) {
        TFoldEditor f(QString::fromLatin1(kFoldPage), QSize(520, 400));
        TEasyEdit& e = f.Edit;
        TEasyCollapseOptions co = e.CollapseOptions();
        co.Set(coCollapseButtonOnGutter, c.OnGutter);
        e.SetCollapseOptions(co);
        e.SetPageType(c.PageType);
        OpenFirstFunction(f);
        TDrawLog log(e);
        (void)e.viewport()->grab();
        const auto button = log.Of(csdCollapsedLine, true, 7);
        ASSERT_EQ(button.size(), 1u);
        const QPoint at = button[0].R.center();
        // A click is a press and a release on the same button.
        auto click = [&](QPoint P) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(P), e.viewport()->mapToGlobal(P),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e.viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(P),
                                e.viewport()->mapToGlobal(P), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(e.viewport(), &release);
        };
        TEasyStrings& s = e.Lines();
        click(at);
        EXPECT_TRUE(s.GetExpanded(7)) << c.Name;
        EXPECT_EQ(ShownOf(s), "##########") << c.Name;
        click(at);
        EXPECT_TRUE(s.GetCollapsed(7)) << c.Name;
        // The same row in the text, and the same column on a line without a button: nothing.
        const int lh = e.Painter().GetDefaultLineHeight();
        click(QPoint(at.x() + 100, at.y()));
        click(QPoint(at.x(), at.y() - 2 * lh));
        EXPECT_EQ(FoldsOf(s), "1-:6 2-:4 7+:9") << c.Name;
    }
}

TEST(EasyGutter, TheMinimapShadesTheRowsTheWindowShows) {
    QStringList text;
    for (int i = 0; i < 300; ++i)
        text << QStringLiteral("line %1 of the text").arg(i);
    TFoldEditor f(text.join(u'\n'), QSize(500, 300));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions2 o = e.Options2();
    o.Include(eoMinimap);
    e.SetOptions2(o);
    e.SetWindowLine(100);
    QImage img = e.viewport()->grab().toImage();
    const int w = e.MiniMap().GetWidth();
    const int pad = e.MiniMap().PaddingWidth();
    const int x = e.viewport()->width() - w - pad; // the viewport's padding column
    const int top = (e.WindowLine() - e.MiniMap().TopLine()) * 2;
    const int rows = e.GetPageSize().height() * 2 + 2;
    const double f0 = e.PageLightness();
    EXPECT_DOUBLE_EQ(f0, 0.95);
    // A light background is darkened inside the window's rows only.
    const int shaded = int(std::lround(255 * f0));
    ASSERT_GT(top, 2);
    EXPECT_EQ(img.pixelColor(x, top + 1), QColor(shaded, shaded, shaded));
    EXPECT_EQ(img.pixelColor(x, top + rows - 1), QColor(shaded, shaded, shaded));
    EXPECT_EQ(img.pixelColor(x, top - 2), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(x, top + rows + 1), QColor(255, 255, 255));
    // Held by the mouse: darker; on a dark background the rows are lightened instead.
    e.SetMinimapHover(true, true, 1000);
    img = e.viewport()->grab().toImage();
    EXPECT_DOUBLE_EQ(e.PageLightness(), 0.7);
    EXPECT_EQ(img.pixelColor(x, top + 1), QColor(179, 179, 179));
    e.SetColor(EasyRgb(20, 20, 20));
    img = e.viewport()->grab().toImage();
    const int lighter = int(std::lround(20 + 235 * 0.3));
    EXPECT_EQ(img.pixelColor(x, top + 1), QColor(lighter, lighter, lighter));
    // A document shorter than half the minimap's rows never moves the minimap.
    TFoldEditor s(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr"),
                  QSize(500, 120));
    s.Edit.SetOptions2(o);
    s.Edit.SetWindowLine(10);
    (void)s.Edit.viewport()->grab();
    EXPECT_EQ(s.Edit.MiniMap().TopLine(), 0);
}

TEST(EasyGutter, TheMinimapsShadingFadesAsTheMouseComesAndGoes) {
    TFoldEditor f(QStringLiteral("text"));
    TEasyEdit& e = f.Edit;
    struct TStep {
        bool Over, OnPage;
        qint64 At;  // when the mouse moved (-1: no move, only a look at the time)
        qint64 Now; // when the lightness is asked
        double Expected;
    } steps[] = {
        {false, false, -1, 5000, 0.95},
        // Coming: from 0.95 to 0.8 in 100 ms.
        {true, false, 10000, 10000, 0.95},
        {true, false, -1, 10050, 0.875},
        {true, false, -1, 10100, 0.8},
        {true, false, -1, 20000, 0.8},
        // Holding the viewport.
        {true, true, 20000, 20000, 0.7},
        {true, false, 20010, 20010, 0.8},
        // Going: back to 0.95.
        {false, false, 30000, 30000, 0.8},
        {false, false, -1, 30025, 0.8375},
        {false, false, -1, 30200, 0.95},
    };
    for (const TStep& s : steps) {
        if (s.At >= 0)
            e.SetMinimapHover(s.Over, s.OnPage, s.At);
        EXPECT_NEAR(e.GetMinimapLightness(s.Now), s.Expected, 1e-9) << s.Now;
    }
}

// ---- reference pictures -------------------------------------------------------------------------

TEST(EasyGutterReference, GutterWithFoldButtonsBookmarksAndALineStyle) {
    TFoldEditor f(QString::fromLatin1(kFoldPage));
    TEasyEdit& e = f.Edit;
    SetReferenceLook(e, f.Parser);
    TEasyLineStyle& style = e.LineStyles().Add();
    style.Name = QStringLiteral("Execution");
    style.ImageIndex = 11;
    style.Color = EasyRgb(0, 0, 0);
    style.BackColor = EasyRgb(0xFF, 0xF0, 0xA0);
    e.EditSource()->SetLineStyle(5, 0);
    e.EditSource()->SetBookMark(1, QPoint(4, 3));
    OpenFirstFunction(f);
    ExpectLooksLike(e, "gutter-fold-buttons");
}

TEST(EasyGutterReference, AFoldedBlockShowsItsFoldText) {
    TFoldEditor f(QString::fromLatin1(kFoldPage));
    TEasyEdit& e = f.Edit;
    SetReferenceLook(e, f.Parser);
    const int symbol = f.Kind("tphpsymbol");
    e.CollapseCode({"{"}, {"}"}, {QString()}, {symbol}, true, false, false, false);
    e.DoGutterClick(1, TEasyGutterImages::CollapsedButton, 0);
    e.DoGutterClick(2, TEasyGutterImages::ExpandedButton, 0);
    // Closed: the inner block of the first function ("...") and the second function.
    ASSERT_EQ(FoldsOf(e.Lines()), "1-:6 2+:4 7+:9");
    ExpectLooksLike(e, "fold-hint-line");
}

TEST(EasyGutterReference, MinimapWithTheWindowsRowsShaded) {
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QString::fromLatin1(kFoldPage).replace(QStringLiteral("<?php\n"), QString());
    TFoldEditor f(QStringLiteral("<?php\n") + text, QSize(420, 250));
    TEasyEdit& e = f.Edit;
    SetReferenceLook(e, f.Parser);
    f.CollapseBraces();
    // Every function open but the third.
    for (int i = 0; i < e.LineCount(); ++i)
        if (e.Lines().GetCollapsed(i))
            e.DoGutterClick(i, TEasyGutterImages::CollapsedButton, 0);
    e.DoGutterClick(7, TEasyGutterImages::ExpandedButton, 0);
    TEasyEditorOptions2 o = e.Options2();
    o.Include(eoMinimap);
    e.SetOptions2(o);
    e.SetWindowLine(20);
    e.SetMinimapHover(true, true, 1000); // held: the shading does not depend on the time
    ExpectLooksLike(e, "minimap-viewport");
}
