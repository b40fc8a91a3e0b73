// What the control hands its painter: the current line and a background picture under the rows,
// black-and-white printing, web addresses without a highlighter, the style cache of tabbed lines
// and the advance array.
#include "editor/view/easyeditor.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The three colours differ clearly from one another and from white, so one pixel is enough to tell
// which layer was painted last.
const QColor kBrush(0x80, 0xC0, 0xFF);
const QColor kGreen(0, 255, 0);
const QColor kPicture(255, 0, 255);

// A control with the PHP highlighter whose columns holding "G" are a run of their own with a
// green background; other runs keep the scheme's colours.
struct TPaintFixture {
    // The parser is declared before the control and therefore outlives it, since members are
    // destroyed in reverse order.
    TEasyEditorParser Parser;
    TEasyEdit Edit;
    explicit TPaintFixture(const QString& Text) {
        Edit.resize(400, 160);
        Edit.Lines().SetText(Text);
        // The fatal ASSERT form cannot be used in a constructor, so a scheme that fails to load is
        // reported and the construction goes on.
        EXPECT_TRUE(SchemeDumpLoad(
            Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")));
        Edit.SetParser(&Parser);
        // Char counts from 1. In "aaGGaa" columns 3 and 4 get style 1 and the others 0, which
        // splits the line into the runs "aa", "GG" and "aa". Columns past the end of the text get
        // 0 and are never used as an index.
        Edit.OnGetDrawStyle = [this](TCustomEasyEdit*, int Line, int Char, quint16& Style) {
            const QString s = Edit.Lines().Get(Line);
            Style = Char >= 1 && Char <= s.size() && s[Char - 1] == u'G' ? 1 : 0;
        };
        // The background is chosen by how the run's text begins, so this relies on the handler
        // above having split the line: an unsplit "aaGGaa" starts with "a" and would get no green.
        Parser.CustomStyleFunction = [](TCustomEasyParser*, QObject*, int, int, int, int,
                                        const QString&, int, const QString& Run, const QString&,
                                        TEasyColor& Back, TEasyColor&, TEasyFontStyles&) {
            if (Run.startsWith(u'G'))
                Back = EasyRgb(0, 255, 0);
        };
    }
    // The control is detached while both objects are still whole, so it holds no pointer to the
    // parser during destruction.
    ~TPaintFixture() { Edit.SetParser(nullptr); }
    // The colour of a cell's top-left pixel (column Col of display row Row).
    QColor Cell(const QImage& Img, int Col, int Row) {
        const int cw = Edit.Painter().GetDefaultCharWidth();
        const int lh = Edit.Painter().GetDefaultLineHeight();
        // With cells 10 wide and 20 high, column 2 of row 1 is read 20 pixels right of the text's
        // left edge, at y = 21. The corner is used so that the background is met rather than the
        // strokes of a letter.
        return Img.pixelColor(Edit.GetTextLeft() + Col * cw, Row * lh + 1);
    }
};

} // namespace

TEST(EasyEditPainting, TheCurrentLineLiesUnderTheRowAndRunsOfTheirOwnColourCoverIt) {
    struct Case {
        const char* Name;
        bool CurrentLine;
        bool ClearBrush;
        bool Picture;
        bool Selected;
        QColor Plain, Green, PastText, OtherLine;
    };
    const QColor white = EasyToQColor(EasyColorWindow);
    // The expected colours are put together before any fixture exists, so a separate control
    // supplies the selection colour and the palette to resolve it with.
    TEasyEdit probe;
    const QColor sel = EasyToQColor(probe.Colors().GetSelBackColor(false), &probe.palette());
    const Case cases[] = {
        {"not the current line", false, false, false, false, white, kGreen, white, white},
        {"the current line", true, false, false, false, kBrush, kGreen, kBrush, white},
        {"a current line without a colour", true, true, false, false, white, kGreen, white, white},
        {"the current line over a picture", true, false, true, false, kBrush, kGreen, kBrush,
         kPicture},
        {"a picture without a current line", false, false, true, false, kPicture, kGreen, kPicture,
         kPicture},
        {"the selection on the current line", true, false, false, true, sel, kGreen, kBrush, white},
    };
    // A new fixture for each case keeps the brush, picture and selection of one case out of the
    // next.
    for (const Case& c : cases) {
        TPaintFixture f(QStringLiteral("aaGGaa\naaGGaa"));
        TEasyEdit& e = f.Edit;
        if (c.CurrentLine) {
            e.LineDivider().SetOptions({ldHighlightCurrentLine});
            // The second member of the brush marks it as clear. When it is true the colour is
            // ignored and the row keeps the window colour, even though highlighting is on.
            e.LineDivider().SetBrush({EasyFromQColor(kBrush), c.ClearBrush});
        }
        if (c.Picture) {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(kPicture);
            e.SetBackgroundPicture(picture);
        }
        // The caret makes row 0 the current line, while row 1 serves as the ordinary line to
        // compare with.
        e.SetCurrentPosition(QPoint(0, 0));
        // The end column is exclusive, so just the first "a" is selected. Column 0 then shows the
        // selection, and the rest of the row still shows what lies under it.
        if (c.Selected)
            e.SetSelection(QRect(QPoint(0, 0), QPoint(1, 0)), slStream);
        const QImage img = e.viewport()->grab().toImage();
        // Column 0 holds a plain letter, column 2 the first "G", and column 10 lies beyond the six
        // characters, where only the row's own background can show.
        EXPECT_EQ(f.Cell(img, 0, 0), c.Plain) << c.Name;
        EXPECT_EQ(f.Cell(img, 2, 0), c.Green) << c.Name;
        EXPECT_EQ(f.Cell(img, 10, 0), c.PastText) << c.Name;
        EXPECT_EQ(f.Cell(img, 0, 1), c.OtherLine) << c.Name;
        // A run with its own background covers whatever is below it, so this cell is green in
        // every case, also over the picture.
        EXPECT_EQ(f.Cell(img, 2, 1), kGreen) << c.Name;
    }
}

TEST(EasyEditPainting, ColourlessPrintingPaintsBlackOnWhite) {
    TPaintFixture f(QStringLiteral("<?php $name = 'GGG'; // note"));
    TEasyEdit& e = f.Edit;
    const int k = f.Parser.Styles().IndexOfName(QStringLiteral("tphpvar"));
    ASSERT_GE(k, 0);
    // The variable's style gets a red font on yellow, so the page is certain to contain colour
    // before printing without colour is switched on.
    f.Parser.Styles().Items(k)->SetFontColor(EasyRgb(255, 0, 0));
    f.Parser.Styles().Items(k)->SetColor(EasyRgb(255, 255, 0));
    // The fixture's handlers would give "GGG" a green background, so they are removed and the
    // colours come from the scheme's styles.
    e.OnGetDrawStyle = nullptr;
    f.Parser.CustomStyleFunction = nullptr;
    // Counts the pixels of the first row whose red, green and blue differ. Black, white and the
    // grey of smoothed letter edges have equal parts and are not counted.
    auto coloured = [&](const QImage& Img) {
        int n = 0;
        const int lh = e.Painter().GetDefaultLineHeight();
        for (int y = 0; y < lh; ++y)
            for (int x = e.GetTextLeft(); x < e.GetTextRight(); ++x) {
                const QColor c = Img.pixelColor(x, y);
                if (c.red() != c.green() || c.green() != c.blue())
                    ++n;
            }
        return n;
    };
    // This shows that the counter does find colour. Without it, the zero expected below would
    // prove nothing.
    EXPECT_GT(coloured(e.viewport()->grab().toImage()), 0);
    e.SetDisableColorPrint(true);
    EXPECT_EQ(coloured(e.viewport()->grab().toImage()), 0);
}

TEST(EasyEditPainting, WebAddressesArePaintedWithoutAHighlighter) {
    for (const bool urls : {false, true}) {
        TEasyEdit e;
        e.resize(500, 100);
        TEasySourceOptions o = e.EditSource()->Options();
        if (urls)
            o.Include(srHighlightUrls);
        else
            o.Exclude(srHighlightUrls);
        e.EditSource()->SetOptions(o);
        e.Lines().SetText(QStringLiteral("see http://example.com/x here"));
        const QImage img = e.viewport()->grab().toImage();
        const QColor link = EasyToQColor(e.Colors().HyperStringColor(), &e.palette());
        const int cw = e.Painter().GetDefaultCharWidth();
        const int lh = e.Painter().GetDefaultLineHeight();
        // Counts the pixels in exactly the link colour from FromCol up to, but not including,
        // ToCol. The address has 20 characters in columns 4 to 23, so an underline one pixel thick
        // gives about 20 * cw of them. The limit of 10 * cw is half of that, which leaves room for
        // blended edges.
        auto linkPixels = [&](int FromCol, int ToCol) {
            int n = 0;
            for (int y = 0; y < lh; ++y)
                for (int x = e.GetTextLeft() + FromCol * cw; x < e.GetTextLeft() + ToCol * cw; ++x)
                    if (img.pixelColor(x, y) == link)
                        ++n;
            return n;
        };
        // The address is in the link colour, underlined; the words around it are not.
        EXPECT_EQ(linkPixels(4, 24) >= 10 * cw, urls) << urls;
        EXPECT_EQ(linkPixels(0, 3), 0) << urls;
        EXPECT_EQ(linkPixels(25, 29), 0) << urls;
    }
}

TEST(EasyEditPainting, TheStyleCacheOfATabbedLineAgreesWithTheStyleOfEachColumn) {
    TPaintFixture f(QStringLiteral("<?php\n\t$a\t= 'x\ty';\t// c\t\td\n$b = 1;\n\t\t\t"));
    TEasyEdit& e = f.Edit;
    e.OnGetDrawStyle = nullptr;
    TEasySourceOptions o = e.EditSource()->Options();
    o.Include(srLeaveTabs);
    e.EditSource()->SetOptions(o);
    // The fixture loaded this text before tabs were to be kept, so it is set again now that the
    // option is on.
    e.Lines().SetText(QStringLiteral("<?php\n\t$a\t= 'x\ty';\t// c\t\td\n$b = 1;\n\t\t\t"));
    // The styles of all lines are compared below, so the parser must have reached the last line
    // first.
    e.EditSource()->ParseToLine(e.LineCount() - 1);
    ASSERT_TRUE(e.EditSource()->NeedTabs());
    TEasyPainter& p = e.Painter();
    const TTabStopList& tabs = e.EditSource()->TabStopList();
    for (int line = 0; line < e.LineCount(); ++line) {
        // Each character's column shows the character's own style.
        const QString raw = e.Lines().GetStr(line);
        // RealPosToPos turns the character's index into a display column counted from 0, and the
        // painter counts from 1, hence the + 1. If a tab at index 0 fills eight columns, the "$"
        // at index 1 is at display column 8 and is asked for as 9.
        for (int k = 0; k < raw.size(); ++k)
            EXPECT_EQ(p.GetSyntaxData(line, tabs.RealPosToPos(raw, k) + 1),
                      e.Lines().GetData(line, k + 1))
                << line << ":" << k;
        const int n = int(e.GetDisplayText(line).size());
        // These three carry the cached run from one call to the next. They start at -1 for each
        // line, so that a run found on the line before is not taken for one of this line.
        int nextP = -1, len = -1, at = -1;
        // The loop goes two columns past the end, so the cached and the direct answer are also
        // compared where there is no text.
        for (int col = 1; col <= n + 2; ++col)
            EXPECT_EQ(p.GetSyntaxDataCache(line, col, nextP, len, at), p.GetSyntaxData(line, col))
                << line << ":" << col;
    }
}

TEST(EasyEditPainting, TheAdvanceArrayFollowsTheFont) {
    TEasyEdit e;
    TEasyPainter& p = e.Painter();
    // A small request still yields 512 entries, each the advance of one character.
    const std::vector<int>& a = p.GetDxBuffer(10);
    EXPECT_EQ(a.size(), 512u);
    EXPECT_EQ(a[0], p.GetDefaultCharWidth());
    // A longer piece makes it grow.
    EXPECT_EQ(p.GetDxBuffer(1000).size(), 1000u);
    QFont big = e.font();
    big.setPointSize(big.pointSize() * 3);
    e.setFont(big);
    const int w = p.GetDefaultCharWidth();
    // The changed font makes the array start afresh: it is back at 512 entries after having grown
    // to 1000, and every entry holds the new width. An array kept from the old font would space
    // the text wrongly.
    const std::vector<int>& b = p.GetDxBuffer(1);
    EXPECT_EQ(b.size(), 512u);
    EXPECT_EQ(std::count(b.begin(), b.end(), w), 512);
}

TEST(EasyEditPainting, TheApplicationMayPaintTheWholeControlBeforeOrAfterIt) {
    TEasyEdit e;
    e.resize(300, 100);
    e.Lines().SetText(QStringLiteral("some text"));
    std::vector<TEasyDrawStates> calls;
    bool takeOver = true;
    e.OnCustomDraw = [&](TCustomEasyEdit*, QPainter& P, const QRect& R, int Line, int Char,
                         QStringView, TEasyDrawStates States, bool& Handled) {
        // Line -1 marks calls that concern no particular line, and those for the text itself are
        // passed over.
        if (Line != -1)
            return;
        EXPECT_EQ(Char, -1);
        // The control-wide calls (the gutter's background and edge come with line -1 too,
        // while the control paints itself).
        if (!States.Contains(csdBeforeEditorPaint) && !States.Contains(csdAfterEditorPaint)) {
            EXPECT_FALSE(takeOver) << "an element drawn after the application took over";
            return;
        }
        calls.push_back(States);
        if (States.Contains(csdBeforeEditorPaint) && takeOver) {
            // Setting Handled tells the control that the application has done the painting, so it
            // must draw nothing itself.
            P.fillRect(R, Qt::red);
            Handled = true;
        }
        if (States.Contains(csdAfterEditorPaint))
            P.fillRect(QRect(0, 0, 4, 4), Qt::blue);
    };
    QImage img = e.viewport()->grab().toImage();
    // Taken over: nothing of the control's own is drawn, and nothing after.
    EXPECT_EQ(calls, std::vector<TEasyDrawStates>{{csdBeforeEditorPaint}});
    EXPECT_EQ(img.pixelColor(e.GetTextLeft() + 2, 5), QColor(Qt::red));
    calls.clear();
    takeOver = false;
    img = e.viewport()->grab().toImage();
    EXPECT_EQ(calls, (std::vector<TEasyDrawStates>{{csdBeforeEditorPaint}, {csdAfterEditorPaint}}));
    // The blue corner was painted in the call made after the control's own drawing, so it must lie
    // on top of it.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_NE(img.pixelColor(e.GetTextLeft() + 2, 50), QColor(Qt::red));
}

// The font dialog hands back a font that names its face ("Regular", "Book"); a bold or italic
// style must still be drawn in the bold or slanted face, in the control and in the style preview.
TEST(EasyEditPainting, BoldAndItalicStylesShowWithAFontThatNamesItsFace) {
    QFont named(QStringLiteral("Liberation Mono"));
    named.setPixelSize(16);
    // The name is taken from the face that was really found, so the test does not depend on
    // whether the system calls it "Regular" or "Book".
    named.setStyleName(QFontInfo(named).styleName());
    ASSERT_FALSE(named.styleName().isEmpty());
    TPaintFixture f(QStringLiteral("<?php $abcdefgh;"));
    TEasyEdit& e = f.Edit;
    e.OnGetDrawStyle = nullptr;
    f.Parser.CustomStyleFunction = nullptr;
    e.setFont(named);
    e.InitFont();
    const int k = f.Parser.Styles().IndexOfName(QStringLiteral("tphpvar"));
    ASSERT_GE(k, 0);
    // The dark pixels and the leaning of the variable's cells.
    auto ink = [&] {
        const QImage img = e.viewport()->grab().toImage();
        const int cw = e.Painter().GetDefaultCharWidth();
        const int lh = e.Painter().GetDefaultLineHeight();
        // "<?php " takes up six columns, and the variable with its "$" the next nine.
        const int left = e.GetTextLeft() + 6 * cw;
        int n = 0;
        for (int y = 0; y < lh; ++y)
            for (int x = left; x < left + 9 * cw; ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    ++n;
        return n;
    };
    struct TCase {
        TEasyFontStyles Style;
        const char* What;
    };
    // The plain style is measured first as the baseline. It must leave some ink, since with a
    // baseline of 0 a single dark pixel would pass as bold.
    f.Parser.Styles().Items(k)->SetFontStyle(0);
    const int plain = ink();
    ASSERT_GT(plain, 0);
    for (const TCase& c : {TCase{fsBold, "bold"}, TCase{fsBold | fsItalic, "bold italic"}}) {
        f.Parser.Styles().Items(k)->SetFontStyle(c.Style);
        // Bold must add more than a fifth: with 500 dark pixels when plain, over 600 are needed.
        // Slight differences in smoothing do not reach that.
        EXPECT_GT(ink(), plain * 6 / 5) << c.What;
    }
    // The helper itself: a plain style keeps the named face, a bold one is matched by weight.
    EXPECT_EQ(EasyStyledFont(named, 0).styleName(), named.styleName());
    // In Qt a font's style name takes precedence over its weight and slant, so the name has to be
    // cleared for italic to have an effect.
    EXPECT_TRUE(EasyStyledFont(named, fsItalic).styleName().isEmpty());
    // QFontInfo reports the face that was matched, not the one requested, so this fails if a bold
    // request ends in the regular face.
    EXPECT_TRUE(QFontInfo(EasyStyledFont(named, fsBold)).styleName().contains(u"Bold"));
}
