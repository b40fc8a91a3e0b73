/*
 * Checks how the painter chooses colours and wave points, by calling plain functions and comparing
 * what they return; nothing is drawn. The tests keep no state in common: each one that needs a
 * colour set or line styles builds its own. Most tests walk a table of cases, so a new rule is
 * usually one more row. The numbers 0 to 3 join two tests: the range test expects them as column
 * kinds, and the run background test turns them into colours.
 */
#include "editor/view/easypainter.h"

#include "editor/view/easyeditsettings.h"

#include <gtest/gtest.h>

namespace {
// The four colours differ from each other, so a swapped text and background, or a run colour taken
// for a line colour, shows as a failure.
constexpr TEasyColor Red = EasyRgb(255, 0, 0);
constexpr TEasyColor Green = EasyRgb(0, 128, 0);
constexpr TEasyColor Yellow = EasyRgb(255, 255, 0);
constexpr TEasyColor Grey = EasyRgb(128, 128, 128);
} // namespace

TEST(EasyPainterColours, PiecePrecedence) {
    TEasyEditorColors colors(nullptr);
    // Expected selection colours are read from the same object the function gets, so the cases
    // hold whatever the default palette is.
    const TEasyColor selText = colors.SelColor();
    const TEasyColor selBack = colors.SelBackColor();
    struct Case {
        const char* Name;
        // A row names just the inputs it is about; the others keep the defaults of the struct. The
        // inverted row expects each channel taken from 255: red text (255, 0, 0) becomes (0, 255,
        // 255), and the yellow background becomes (0, 0, 255).
        TEasyPieceColorInput In;
        TEasyPieceColors Want;
    } cases[] = {
        {"plain syntax run", {.NewFontColor = Red, .NewColor = Yellow}, {Red, Yellow}},
        {"line style wins over the run",
         {.NewFontColor = Red, .NewColor = Yellow, .AColor = Green, .ABkColor = Grey},
         {Green, Grey}},
        {"line background only",
         {.NewFontColor = Red, .NewColor = Yellow, .ABkColor = Grey},
         {Red, Grey}},
        {"selected", {.NewFontColor = Red, .NewColor = Yellow, .InSel = true}, {selText, selBack}},
        {"selected, colour selection keeps syntax",
         {.NewFontColor = Red, .NewColor = Yellow, .InSel = true, .ColorSelection = true},
         {Red, selBack}},
        {"selected on a styled line: line colours swapped",
         {.NewFontColor = Red,
          .NewColor = Yellow,
          .AColor = Green,
          .ABkColor = Grey,
          .InSel = true},
         {Grey, Green}},
        {"search match inside a selection",
         {.NewFontColor = Red, .NewColor = Yellow, .InSel = true, .InSearchRect = true},
         {colors.SearchMatchColor(), colors.SearchMatchBackColor()}},
        {"selected, unfocused",
         {.NewFontColor = Red, .NewColor = Yellow, .InSel = true, .Focused = false},
         {colors.InActiveSelColor(), colors.InActiveSelBackColor()}},
        {"inverted selection colours",
         {.NewFontColor = Red, .NewColor = Yellow, .InSel = true, .InvertSelectionColors = true},
         {EasyRgb(0, 255, 255), EasyRgb(0, 0, 255)}},
        {"blank with marks", {.InFmtMark = true}, {colors.FmtMarkColor(), EasyNoColor}},
        {"nothing at all", {}, {EasyNoColor, EasyNoColor}},
    };
    for (const Case& c : cases) {
        const TEasyPieceColors got = EasyPieceColors(c.In, colors);
        EXPECT_EQ(got.Text, c.Want.Text) << c.Name;
        EXPECT_EQ(got.Back, c.Want.Back) << c.Name;
    }
}

TEST(EasyPainterColours, RunBackgroundAndStyleCodes) {
    TEasyEditorColors colors(nullptr);
    // With no bracket and kind 0 the run keeps its own background; any other kind, or a bracket
    // alone, replaces it.
    EXPECT_EQ(EasyRunBackground(Red, false, 0, colors), Red);
    EXPECT_EQ(EasyRunBackground(Red, true, 0, colors), colors.BracketMatchColor());
    EXPECT_EQ(EasyRunBackground(Red, false, 1, colors), colors.BlockMatchColor());
    EXPECT_EQ(EasyRunBackground(Red, false, 2, colors), colors.BlockMatchErrorColor());
    // A bracket inside a find-word range takes the find-word colour.
    EXPECT_EQ(EasyRunBackground(Red, true, 3, colors), colors.SelectedMatchColor());

    // One flag serves all four calls, so the last check also proves that a plain style clears a
    // flag left true by the call before.
    bool misspelt = false;
    EXPECT_EQ(EasyDecodeStyle(5, misspelt), 5);
    EXPECT_FALSE(misspelt);
    // A misspelt run carries its style raised by 32767: 32772 decodes to style 5 with the flag
    // set.
    EXPECT_EQ(EasyDecodeStyle(32767 + 5, misspelt), 5);
    EXPECT_TRUE(misspelt);
    // 65534 is the exception to the subtraction, which would give 32767: it is the misspelt form
    // of 65535, the value that decodes to itself two lines below.
    EXPECT_EQ(EasyDecodeStyle(65534, misspelt), 65535);
    EXPECT_TRUE(misspelt);
    EXPECT_EQ(EasyDecodeStyle(65535, misspelt), 65535);
    EXPECT_FALSE(misspelt);
}

TEST(EasyPainterColours, LineColours) {
    TEasyLineStyles styles(nullptr);
    TEasyLineStyle& s = styles.Add();
    s.Color = Red;
    s.BackColor = Grey;
    // The first style is filled in before this second Add, so nothing here relies on the earlier
    // reference outliving a growing list.
    TEasyLineStyle& ignore = styles.Add();
    ignore.IgnoreColors = true;
    // The two options are tested together against none: without them style 0 loses its text colour
    // but keeps its background, and a read-only line gets no background.
    const TEasyEditorOptions invert{eoInvertLineStyle, eoUseReadOnlyColor};
    const TEasyEditorOptions plain;
    struct Case {
        int Style;
        bool ReadOnly;
        TEasyEditorOptions Options;
        TEasyColor A, Bk;
    } cases[] = {
        {-1, false, invert, EasyNoColor, EasyNoColor},
        {-1, true, invert, EasyNoColor, Yellow}, // a read-only line
        {-1, true, plain, EasyNoColor, EasyNoColor},
        {0, false, invert, Red, Grey},
        {0, false, plain, EasyNoColor, Grey},
        {1, false, invert, EasyNoColor, EasyNoColor},
        {7, false, invert, EasyNoColor, EasyNoColor}, // a style that is not there
    };
    for (const Case& c : cases) {
        // Yellow is passed as the read-only background, a colour neither style uses, so it can't
        // be mistaken for a style's own.
        const TEasyLineColors lc = EasyLineColors(c.Style, styles, c.ReadOnly, c.Options, Yellow);
        EXPECT_EQ(lc.AColor, c.A) << c.Style;
        EXPECT_EQ(lc.ABkColor, c.Bk) << c.Style;
    }
}

TEST(EasyPainterColours, RangeKindsOfBlockWordsAndFindWords) {
    using R = std::vector<TEasyColumnRange>;
    struct Case {
        const char* Name;
        // Char is the number of characters before the stretch and ranges count columns from 1 with
        // the end left out. Entry i of the result is therefore column Char + 1 + i: with Char 10
        // and range {12, 13} only entry 1 is marked.
        int Char, Len;
        R K;
        // Indexes into K of the words of the matched pair, -1 for none. Words of K named here get
        // kind 1, the others kind 2.
        int PairA, PairB;
        R W;
        // Where ranges overlap, the one that starts first keeps its columns, whichever list it
        // comes from.
        std::vector<int> Kinds;
    } cases[] = {
        {"matched pair and another block word",
         0,
         12,
         R{{3, 6}, {10, 12}},
         0,
         -1,
         R{},
         {0, 0, 1, 1, 1, 0, 0, 0, 0, 2, 2, 0}},
        {"a find word started first covers the block word inside it",
         0,
         9,
         R{{5, 7}},
         0,
         -1,
         R{{4, 8}},
         {0, 0, 0, 3, 3, 3, 3, 0, 0}},
        {"a block word started first covers the find word inside it",
         0,
         9,
         R{{2, 9}},
         -1,
         -1,
         R{{4, 6}},
         {0, 2, 2, 2, 2, 2, 2, 2, 0}},
        {"the columns are those of the row's stretch", 10, 3, R{}, -1, -1, R{{12, 13}}, {0, 3, 0}},
        {"back to back ranges", 0, 6, R{{3, 5}}, 0, -1, R{{1, 3}, {5, 6}}, {3, 3, 1, 1, 3, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EasyRangeKinds(c.Char, c.Len, c.K, c.PairA, c.PairB, c.W), c.Kinds) << c.Name;
}

TEST(EasyPainterColours, SpellWavePointsStartOnASixPixelGridAroundTheRowAboveTheBottom) {
    struct Case {
        QRect R;
        int FirstX, LastX;
    } cases[] = {
        {QRect(0, 0, 12, 10), 0, 12},
        {QRect(7, 0, 10, 10), 6, 18},  // 7 rounds down to 6; the right edge 17 up to 18
        {QRect(12, 5, 1, 10), 12, 18}, // a one-pixel piece still gets one whole segment
    };
    for (const Case& c : cases) {
        const std::vector<QPoint> pts = EasySpellWavePoints(c.R);
        // Must hold before front() and back() are read; four points are one whole segment.
        ASSERT_GE(pts.size(), 4u);
        // Each segment adds three points to the first one, so a remainder would mean a segment cut
        // short.
        EXPECT_EQ((pts.size() - 1) % 3, 0u) << c.R.left();
        EXPECT_EQ(pts.front().x(), c.FirstX);
        EXPECT_EQ(pts.back().x(), c.LastX) << c.R.left();
        // QRect::bottom() is top + height - 1, so a rectangle of height 10 at 0 has its wave
        // centred on 8.
        const int y = c.R.bottom() - 1;
        // Up, on, down, repeating every 6 pixels from the grid's start.
        for (size_t k = 0; k < pts.size() && pts[k].x() < c.LastX; ++k) {
            // Points stand 2 pixels apart: offsets 0, 2 and 4 give phases 0, 1 and 2, hence
            // heights y - 2, y and y + 2. The loop stops before the closing point, whose height is
            // not checked.
            const int phase = (pts[k].x() - c.FirstX) / 2 % 3;
            EXPECT_EQ(pts[k].y(), y + (phase - 1) * 2) << c.R.left() << " " << k;
        }
    }
}
