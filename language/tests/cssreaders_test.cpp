// The CSS value readers: numbers with units, colours, and colours normalised to "#RRGGBB".
#include "language/cssreaders.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

QString L1(const char* Text) {
    return QString::fromLatin1(Text);
}

// Positions are 1-based, and EndPos is the character after the value and the blanks that follow
// it: "12px;" gives 5, the ";", and "12 , 3" gives 4, the ",". A value that runs to the end of the
// text gives one past it, so "0" gives 2.
TEST(CssReaders, Numbers) {
    const char* const lengthUnits = "px|em|rem|%";
    const struct {
        const char* Text;
        const char* Kind;
        // Alternatives are parted by "|". An empty one, as in "px||em", lets a bare number
        // through; with the plain length list "12" fails, while "0" needs no unit.
        const char* Units;
        bool IntegerOnly;
        bool Ok;
        // The number without its unit, in the form the reader hands back: ".5em" gives "0.5" and
        // "+5khz" keeps its sign. In rows with Ok false, neither this nor EndPos is compared.
        const char* Number;
        int EndPos;
    } cases[] = {
        {"0", "<length>", lengthUnits, false, true, "0", 2},
        {"0px", "<length>", lengthUnits, false, true, "0", 2},
        {"12px;", "<length>", lengthUnits, false, true, "12", 5},
        {"12 px", "<length>", lengthUnits, false, false, "12", 0}, // the unit must touch
        {"12", "<length>", lengthUnits, false, false, "12", 0},
        {"12", "<length>", "px||em", false, true, "12", 3},  // an empty unit listed
        {"px", "<length>", lengthUnits, false, true, "", 3}, // a unit alone passes
        {"pz", "<length>", lengthUnits, false, false, "", 0},
        {".5em", "<length>", lengthUnits, false, true, "0.5", 5},
        {"-.5em", "<length>", lengthUnits, false, true, "-0.5", 6},
        {"1.", "<number>", "", false, false, "", 0},
        {"1.e", "<number>", "", false, false, "", 0},
        {"1.5", "<number>", "", true, false, "", 0},             // integers only
        {"-5khz", "<frequency>", "hz|khz", false, false, "", 0}, // "-" not among the signs
        {"+5khz", "<frequency>", "hz|khz", false, true, "+5", 6},
        {"12 ;", "<number>", "", false, true, "12", 4},
        {"12 , 3", "<number>", "", false, true, "12", 4},
        {"12x", "<number>", "", false, false, "12", 0},
        {"50% ,", "<percentage>", "", false, true, "50", 5},
        {"50", "<percentage>", "", false, false, "50", 0},
    };
    for (const auto& c : cases) {
        QString number;
        int end = 0;
        // The second character of Kind tells "<frequency>" from the other kinds here, so those
        // rows are read with "+" as the sole permitted sign. A new kind that starts with "f" would
        // fall under the same choice.
        const bool ok = CheckCssNumber(L1(c.Text), c.Kind[1] == 'f' ? u"+" : u"+-", number,
                                       L1(c.Kind), L1(c.Units), c.IntegerOnly, false, end);
        EXPECT_EQ(ok, c.Ok) << c.Text << " " << c.Kind;
        if (ok) {
            EXPECT_EQ(number, L1(c.Number)) << c.Text;
            EXPECT_EQ(end, c.EndPos) << c.Text;
        }
    }
    // EndPos only grows.
    QString number;
    // Already past the 4 that "1px" would give, so the call has to leave it alone.
    int end = 9;
    EXPECT_TRUE(CheckCssNumber(u"1px", u"", number, u"<length>", u"px", false, false, end));
    EXPECT_EQ(end, 9);
    // The validator's blank set makes the end of the text a blank.
    end = 0;
    // With the default blanks "12" is refused because nothing follows the number; "12 ;" in the
    // table passes. The next call differs only in its blank set.
    EXPECT_FALSE(CheckCssNumber(u"12", u"", number, u"<number>", u"", false, false, end));
    EXPECT_TRUE(CheckCssNumber(u"12", u"", number, u"<number>", u"", false, false, end,
                               CssValidatorBlanks));
}

TEST(CssReaders, Colours) {
    const struct {
        const char* Text;
        bool Ok;
        int EndPos;
        // Each range is a component outside its limits, which is reported but does not make the
        // colour invalid. Start counts on from the 10 passed in: in "rgb(300, 0, -1)" the 300
        // stands 4 characters into the text and the -1 stands 12 in, hence 14 and 22. EndPos has
        // no such offset and is 16.
        std::vector<std::pair<int, int>> Ranges; // start, length (Start passed: 10)
    } cases[] = {
        {"#fff", true, 5, {}},
        {"#ffffff;", false, 0, {}}, // the token runs to a blank or ","
        {"#ffffff", true, 8, {}},
        {"#ffffff80 x", true, 10, {}},
        {"#ffff", false, 0, {}},
        {"#ggg", false, 0, {}},
        {"#FFF", false, 0, {}}, // the readers are handed lower-case text
        {"red", true, 4, {}},
        {"rebeccapurple, x", true, 14, {}},
        {"reddish", false, 0, {}},
        {"rgb(1, 2, 3) x", true, 13, {}},
        {"rgb( 1 ,2 , 3 )", true, 16, {}},
        {"rgb(300, 0, -1)", true, 16, {{14, 3}, {22, 2}}},
        {"rgb(10%, 20%, 100%)", true, 20, {}},
        {"rgb(10%, 0, 0)", false, 0, {}}, // mixed kinds
        {"rgb(1, 2)", false, 0, {}},
        {"rgb(1 2 3)", false, 0, {}},
        {"rgb(1.5, 2, 3)", false, 0, {}},
        {"rgba(1, 2, 3, .5)", true, 18, {}},
        {"rgba(1, 2, 3, 1.5)", true, 19, {{24, 3}}},
        {"rgba(1, 2, 3)", false, 0, {}},
        {"hsl(120, 50%, 50%)", true, 19, {}},
        {"hsl(120deg, 50%, 50%)", false, 0, {}},
        {"hsl(400, 50%, 50%)", true, 19, {{14, 3}}},
        {"hsla(120, 50%, 50%, 0.25)", true, 26, {}},
        {"transparent", false, 0, {}},
        {"", false, 0, {}},
    };
    for (const auto& c : cases) {
        int end = 0;
        TVldtnMsgs messages;
        messages.append(TVldtnMsg()); // cleared first
        const bool ok = CheckCssColor(10, L1(c.Text), end, messages);
        EXPECT_EQ(ok, c.Ok) << c.Text;
        if (!ok)
            continue;
        EXPECT_EQ(end, c.EndPos) << c.Text;
        std::vector<std::pair<int, int>> ranges;
        for (const TVldtnMsg& m : messages)
            ranges.emplace_back(m.Start, m.Length);
        EXPECT_EQ(ranges, c.Ranges) << c.Text;
    }
}

TEST(CssReaders, ColoursToHex) {
    const struct {
        const char* Text;
        // Percentages scale to 255 and round: 12.5% is 31.875, so 32 or 20 in hex, where a reading
        // cut to 12% would give 30.6 and so 1F.
        const char* Hex; // nullptr: no colour
        // Not the length of the colour in the text: "rgb(255, 0, 0)" has 14 characters and gives
        // 8, and "red" gives 7. Where no colour is found it is 0.
        int Len;
        const char* Opaque = nullptr; // without the alpha pair, where it differs from Hex
    } cases[] = {
        {"rgb(255, 0, 0)", "#FF0000", 8},
        {"rgb(255 0 0)", "#FF0000", 8},
        {"rgb(255 0 0 / 50%)", "#FF0000", 8},
        {"rgba(255, 0, 0, 0.5); color: x", "#FF0000", 8},
        {"rgb(100%, 50%, 0%)", "#FF8000", 8},
        {"rgb(12.5%, 0, 0)", "#200000", 8}, // decimals are read, not taken as 0
        {"rgb(300, -5, 0)", "#FF0000", 8},  // components outside 0-255 clamp
        {"hsl(0 100% 50%)", "#FF0000", 8},
        {"hsl(120, 100%, 50%)", "#00FF00", 8},
        {"hsla(0.5turn, 100%, 50%, .3)", "#00FFFF", 8},
        {"hsl(240deg 100% 50%)", "#0000FF", 8},
        {"#abc", "#AABBCC", 5},
        {"#abc;", "#AABBCC", 5},
        {"#ABC", "#AABBCC", 4},
        {"#aabbcc80 }", "#AABBCC80", 10, "#AABBCC"},
        {"#ffffff80", "#FFFFFF80", 10, "#FFFFFF"},
        {"#abcd", nullptr, 0},
        {"red", "#FF0000", 7},
        {"Red;", "#FF0000", 7},
        {"abc", "#AABBCC", 4}, // bare hex digits
        {"123456", "#123456", 7},
        {"var(--x)", nullptr, 0},
        {"inherit", nullptr, 0},
        {"transparent", nullptr, 0},
        {"rgb(1, 2)", nullptr, 0},
        {"rgb(1, 2, 3, 4, 5)", nullptr, 0},
        {"rgb(1 2 3 4)", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        QString hex = L1("old");
        // Starts at 5 so that the rows without a colour prove it is reset to 0; hex is not looked
        // at in those rows.
        int len = 5;
        const bool ok = CssColorToHex(L1(c.Text), hex, len);
        EXPECT_EQ(ok, c.Hex != nullptr) << c.Text;
        EXPECT_EQ(len, c.Len) << c.Text;
        // Hex is tested too because a failed expectation above does not end the row: an unexpected
        // success would go on to compare with a null pointer.
        if (ok && c.Hex) {
            EXPECT_EQ(hex, L1(c.Hex)) << c.Text;
        }
        // "#RRGGBB" without the alpha: the same colour and skip, the pair dropped.
        QString opaque = L1("old");
        int opaqueLen = 5;
        EXPECT_EQ(CssColorToHex(L1(c.Text), opaque, opaqueLen, false), ok) << c.Text;
        EXPECT_EQ(opaqueLen, len) << c.Text;
        if (ok && c.Hex) {
            EXPECT_EQ(opaque, L1(c.Opaque ? c.Opaque : c.Hex)) << c.Text;
        }
    }
}

TEST(CssReaders, ColourTexts) {
    EXPECT_EQ(CssColorToHtml(L1("RGB(255, 0, 0)")), L1("FF0000"));
    // 127.5 is cut to 127 here, whereas CssColorToHex gives 80 for the same 50%.
    EXPECT_EQ(CssColorToHtml(L1("rgb(50%, 0, 0)")), L1("7F0000"));
    EXPECT_EQ(CssColorToHtml(L1("hsl(0, 100%, 50%)")), L1("FF0000"));
    EXPECT_EQ(CssColorToHtml(L1("rgba(0,0,0,0.5)")), L1("000000"));
    EXPECT_EQ(CssColorToHtml(L1("rgb(1,2)")), QString());
    EXPECT_EQ(CssColorToHtml(L1("SteelBlue")), L1("4682B4"));
    // Hex input only loses its "#": the three digits are neither doubled nor put in capitals.
    EXPECT_EQ(CssColorToHtml(L1("#abc")), L1("abc"));
    EXPECT_EQ(CssColorToHtml(L1("nonsense")), QString());
    EXPECT_TRUE(IsHexColor(L1("#abc")));
    EXPECT_FALSE(IsHexColor(L1("12345")));
    EXPECT_FALSE(IsHexColor(L1("1234567")));
    // Colour numbers hold red in the lowest byte and blue in the third, so 0x0000FF is red and the
    // HTML text has the bytes the other way round.
    EXPECT_EQ(ColorToHtml(0x0000FF), L1("#FF0000"));
    EXPECT_EQ(ColorToHtml(ColorNone), QString());
    EXPECT_EQ(HslToColor(0, 150, 50), 0x0000FFu);   // saturation clamped
    EXPECT_EQ(HslToColor(120, 0, 50), 0x808080u);   // 127.5 rounds to even 128
    EXPECT_EQ(HslToColor(240, 100, 25), 0x800000u); // dark blue
    int r, g, b;
    ColorToRgb(0x332211, r, g, b);
    EXPECT_EQ(r, 0x11);
    EXPECT_EQ(g, 0x22);
    EXPECT_EQ(b, 0x33);
}

// The readers keep nothing between calls: threads reading at once get what one thread gets.
TEST(CssReaders, ThreadsReadAtOnce) {
    const QStringList texts{L1("red"), L1("rgb(1, 2, 3)"), L1("hsl(120 50% 50%)"), L1("#abc"),
                            L1("rgb(300, 0, 0)")};
    QStringList expected;
    for (const QString& t : texts) {
        QString hex;
        int len = 0;
        CssColorToHex(t, hex, len);
        expected << hex + u':' + QString::number(len);
    }
    // Sized before the threads start and not resized after, so the reference each thread holds to
    // its own element stays valid and no two threads write the same one.
    std::vector<QStringList> got(4);
    std::vector<std::unique_ptr<QThread>> threads;
    for (auto& list : got) {
        threads.emplace_back(QThread::create([&texts, &list] {
            for (int round = 0; round < 500; ++round) {
                QStringList once;
                for (const QString& t : texts) {
                    QString hex;
                    int len = 0;
                    CssColorToHex(t, hex, len);
                    once << hex + u':' + QString::number(len);
                }
                // The first round becomes the reference for the rest. Once a round differs, the
                // list turns into "differs", which no later round can equal, so the mismatch lasts
                // until the final comparison.
                if (round == 0)
                    list = once;
                else if (once != list)
                    list = QStringList{L1("differs")};
            }
        }));
        threads.back()->start();
    }
    // The lists may be read, and the QThread objects destroyed, only after the threads have
    // finished; destroying a running QThread ends the program.
    for (auto& t : threads)
        t->wait();
    for (const auto& list : got)
        EXPECT_EQ(list, expected);
}

} // namespace
