#include "editor/view/easyfontman.h"

#include "editor/view/easyeditsettings.h"
#include "foundation/programerror.h"

#include <gtest/gtest.h>

namespace {
QFont Mono() {
    QFont f;
    SetDefaultEditorFont(f);
    return f;
}
} // namespace

TEST(EasyFontManager, EmptyTextMeasuresNothingAndLeavesInfo) {
    PEasyFontInfo info = nullptr;
    const QString s = QStringLiteral("abc");
    EXPECT_EQ(GetTextWidthWithInfo(Mono(), s.constData(), 0, info), 0);
    EXPECT_EQ(info, nullptr);
    const int w = GetTextWidthWithInfo(Mono(), s.constData(), 3, info);
    ASSERT_NE(info, nullptr);
    EXPECT_GT(info->AveCharWidth, 0);
    EXPECT_EQ(w, 3 * info->AveCharWidth); // a fixed-pitch face: three cells
}

TEST(EasyFontManager, CharsInWidthRoundsAtTheMiddleOnlyWhenNotExact) {
    const QFont f = Mono();
    const int cw = GetFontInfo(f)->AveCharWidth;
    const QString s = QStringLiteral("abcd");
    struct Case {
        int Width;
        bool Exact;
        int Chars;
        int Real;
    } cases[] = {
        {cw / 2 - 1, false, 0, 0},    // before the middle of the first character
        {cw / 2 + 1, false, 1, cw},   // just past its middle
        {cw / 2 + 1, true, 0, 0},     // exact: only whole characters
        {2 * cw, true, 2, 2 * cw},    // exactly two
        {100 * cw, false, 4, 4 * cw}, // all of them
    };
    for (const Case& c : cases) {
        int real = -1;
        EXPECT_EQ(EasyFontManager().GetCharsInWidth(f, s.constData(), 4, c.Width, c.Exact, real),
                  c.Chars)
            << c.Width << " " << c.Exact;
        EXPECT_EQ(real, c.Real) << c.Width;
    }
}

TEST(EasyFontManager, WideCharacterIsMeasuredOncePerFont) {
    QFont f = Mono();
    f.setPointSize(13); // a font no other test uses
    TEasyFontItem& item = EasyFontManager().Item(f);
    const int before = item.MeasuredCount();
    const QChar han(0x4E2D);
    const int w = item.GetCharWidth(han);
    EXPECT_GT(w, 0);
    EXPECT_EQ(item.GetCharWidth(han), w);
    EXPECT_EQ(item.MeasuredCount(), before + 1);
    // The same font asked again is answered from the remembered item without a search.
    const int searches = EasyFontManager().Searches();
    EasyFontManager().Item(f);
    EXPECT_EQ(EasyFontManager().Searches(), searches);
    // Liberation Mono has Latin letters and no Han characters.
    EXPECT_FALSE(item.IsMissing(U'a'));
    EXPECT_TRUE(item.IsMissing(U'\x4E2D'));
}

// A line's runs take turns among the styles' fonts: each is found again by comparing fonts,
// without making its key text and searching the list by it.
TEST(EasyFontManager, FontsTakingTurnsAreFoundWithoutASearch) {
    QFont plain = Mono();
    plain.setPointSize(15); // fonts no other test uses
    QFont bold = plain;
    bold.setBold(true);
    QFont italic = plain;
    italic.setItalic(true);
    const QFont fonts[] = {plain, bold, italic};
    TEasyFontItem* items[3] = {};
    for (int i = 0; i < 3; ++i)
        items[i] = &EasyFontManager().Item(fonts[i]);
    EXPECT_NE(items[0], items[1]);
    EXPECT_NE(items[1], items[2]);
    const int searches = EasyFontManager().Searches();
    for (int round = 0; round < 10; ++round)
        for (int i = 0; i < 3; ++i) {
            // A copy made apart compares equal too.
            QFont copy = Mono();
            copy.setPointSize(15);
            copy.setBold(i == 1);
            copy.setItalic(i == 2);
            EXPECT_EQ(&EasyFontManager().Item(round % 2 ? copy : fonts[i]), items[i]);
        }
    EXPECT_EQ(EasyFontManager().Searches(), searches);
}

TEST(EasyFontManager, HashChainsAndMissingKey) {
    TWordToIntHash h(4);
    for (int k = 256; k < 300; ++k)
        h.SetTable(quint16(k), k * 2);
    h.SetTable(260, 7); // overwrite, no new entry
    EXPECT_EQ(h.Count(), 44);
    EXPECT_EQ(h.GetTable(260), 7);
    EXPECT_EQ(h.GetTable(299), 598);
    EXPECT_FALSE(h.Exists(300));
    EXPECT_THROW(h.GetTable(300), EProgramError);
}
