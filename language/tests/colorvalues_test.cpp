// The colour values and colour texts of the authoring tools: hex texts, the functional forms
// with their alpha, the names of data/colors.ini (the program's own file, laid beside the test
// program by the build), the result types of the colour picker, and the RGB, HSL and HSV
// conversions, the last checked against Python's colorsys over a grid
// (fixtures/color_oracle.txt, written by oracle/colorsys_fixture.py).
#include "language/authoringdefs.h"
#include "language/cssreaders.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

QString L1(const char* Text) {
    return QString::fromLatin1(Text);
}

TEST(ColorValues, HexTexts) {
    struct Case {
        const char* Text;
        TColorValue Color;
    };
    const Case cases[] = {
        {"#abc", 0xCCBBAA},    {"abc", 0xCCBBAA},       {"#ABCDEF", 0xEFCDAB},
        {"abcdef", 0xEFCDAB},  {"#11223344", 0x332211}, // alpha pair ignored
        {"1122334", 0x332211}, {"#12", ColorNone},      // "#" + two digits is no short form
        {"#12345", ColorNone}, {"12345z", ColorNone},   {"", ColorNone},
        {"#", ColorNone},      {"##abc", ColorNone},    {"+12345", ColorNone},
        {"0x1234", ColorNone}, {"#abz", ColorNone},     {"ab", ColorNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlToColor(L1(c.Text)), c.Color) << c.Text;

    EXPECT_EQ(ColorToHtml(0x0000FF), L1("#FF0000")); // red is the low byte
    EXPECT_EQ(ColorToHtml(0xEFCDAB), L1("#ABCDEF"));
    EXPECT_EQ(ColorToHtml(0), L1("#000000"));
    EXPECT_EQ(ColorToHtml(ColorNone), QString());

    struct HexCase {
        const char* Text;
        bool Hex;
    };
    const HexCase hexCases[] = {
        {"#abc", true},   {"abc", true},      {"#AbCdEf", true}, {"12345678", true},
        {"12345", false}, {"1234567", false}, {"#ab", false},    {"##abc", false},
        {"#abcg", false}, {"", false},        {"#", false},      {"123456789", false},
    };
    for (const HexCase& c : hexCases)
        EXPECT_EQ(IsHexColor(L1(c.Text)), c.Hex) << c.Text;
}

TEST(ColorValues, ChannelHelpers) {
    EXPECT_EQ(SwapRedBlue(0x112233), 0x332211u);
    EXPECT_EQ(SwapRedBlue(0xFF112233), 0x332211u); // the top byte is cleared
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0xABCDEF)), 0xABCDEFu);
    EXPECT_EQ(RgbToColor(0x11, 0x22, 0x33), 0x332211u);
    EXPECT_EQ(RgbToColor(256, 0, 0), 0x100u); // not masked: carries into green
    int r, g, b;
    ColorToRgb(0x332211, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x11, 0x22, 0x33}));
    EXPECT_EQ(SwapHexRgb(L1("112233")), L1("332211"));
    EXPECT_EQ(SwapHexRgb(L1("11223344")), L1("332211"));
    EXPECT_EQ(SwapHexRgb(L1("12345")), L1("12345"));
    EXPECT_EQ(MakeRgbTriple(0x11, 0x22, 0x33), 0x112233u);
    EXPECT_EQ(MakeRgbTriple(300, -5, 255), 0xFF00FFu);
}

// The function forms, their alpha and the names, as the picker and the Inspector read them.
TEST(ColorValues, CssTexts) {
    struct Case {
        const char* Text;
        const char* HexAlpha; // CssColorToHexAlpha
        const char* Alpha;
        const char* Normal; // NormalizeCssColor
    };
    const Case cases[] = {
        {"rgba(0,0,0,0.5)", "#000000", "0.5", "000000"},
        {"RGBA(10,20,30,0.5)", "#0A141E", "0.5", "0A141E"},
        {"rgb(50%, 0, 0)", "#7F0000", "1", "7F0000"}, // 50% of 255 truncates to 127
        {"rgb(100%,100%,100%)", "#FFFFFF", "1", "FFFFFF"},
        {"hsl(0, 100%, 50%)", "#FF0000", "1", "FF0000"},
        {"hsla(120, 100%, 25%, .25)", "#008000", "0.25", "008000"},
        {"hsl(0, 150%, 50%)", "#FF0000", "1", "FF0000"}, // saturation clamped
        {"  RGB(255, 0, 0)  ", "#FF0000", "1", "FF0000"},
        {"rgb(1,2,3,)", "#010203", "1", "010203"}, // empty part after the last comma
        {"rgb(1, 2, 3, 1e0)", "#010203", "1", "010203"},
        {"rgba(1, 2, 3, half)", "#010203", "0", "010203"}, // no number: alpha 0
        {"rgba(1, 2, 3, 50%)", "#010203", "0", "010203"},
        {"rgb(1, 2, 3, 0.125, 9)", "#010203", "0.125", "010203"},
        {"rgb(x, 2, 3)", "#000203", "1", "000203"}, // a part that is no number reads 0
        {"rgb(1,2)", "rgb(1,2)", "1", ""},
        {"rgb (1,2,3)", "rgb (1,2,3)", "1", ""},
        // An rgb() component outside 0-255 is no colour; without the range check 4096 would
        // give the eight digits "10000000" and pass for #100000.
        {"rgb(4096, 0, 0)", "rgb(4096, 0, 0)", "1", ""},
        {"rgb(300, 0, 0)", "rgb(300, 0, 0)", "1", ""},
        {"rgb(-1, 0, 0)", "rgb(-1, 0, 0)", "1", ""},
        {"#abc", "#abc", "1", "abc"},
        {"#A1B2C3D4", "#A1B2C3D4", "1", "A1B2C3D4"},
        {"SteelBlue", "SteelBlue", "1", "4682B4"},
        {"#red", "#red", "1", "FF0000"}, // one "#" is dropped before the lookup
        {"nonsense", "nonsense", "1", ""},
        {"", "", "1", ""},
    };
    for (const Case& c : cases) {
        QString alpha = L1("stale");
        EXPECT_EQ(CssColorToHexAlpha(L1(c.Text), alpha), L1(c.HexAlpha)) << c.Text;
        EXPECT_EQ(alpha, L1(c.Alpha)) << c.Text;
        alpha = L1("stale");
        EXPECT_EQ(NormalizeCssColor(L1(c.Text), alpha), L1(c.Normal)) << c.Text;
        EXPECT_EQ(alpha, L1(c.Alpha)) << c.Text;
        EXPECT_EQ(CssColorToHtml(L1(c.Text)), L1(c.Normal)) << c.Text;
    }

    struct ValueCase {
        const char* Text;
        bool Value;
    };
    const ValueCase values[] = {
        {"#abc", true},
        {"abcdef", true},
        {"rgb(1,2,3)", true},
        {"rgba(1,2,3,1)", true},
        {"hsl(1,2%,3%)", true},
        {"hsla(", false},
        {"rgb(1,2,3", false},
        {"RGB(1,2,3)", false},
        {"red", false},
        {" rgb(1,2,3)", false},
        {"", false},
    };
    for (const ValueCase& c : values)
        EXPECT_EQ(IsCssColorValue(L1(c.Text)), c.Value) << c.Text;
}

// Both sections of data/colors.ini: every name maps to a hex colour, every hex colour of the
// other section to one of the names that share it.
TEST(ColorValues, NamesOfTheColourTable) {
    struct Case {
        const char* Name;
        const char* Hex;
    };
    const Case cases[] = {{"red", "FF0000"},  {"White", "FFFFFF"},        {"STEELBLUE", "4682B4"},
                          {"gray", "808080"}, {"grey", "808080"},         {"aqua", "00FFFF"},
                          {"cyan", "00FFFF"}, {"rebeccapurple", "663399"}};
    for (const Case& c : cases)
        EXPECT_EQ(NameToColor(L1(c.Name)), L1(c.Hex)) << c.Name;
    EXPECT_EQ(NameToColor(L1("#abcdef")), L1("abcdef"));
    EXPECT_EQ(NameToColor(L1("nosuchname")), L1("nosuchname"));

    EXPECT_EQ(ColorToName(L1("#FF0000")), L1("red"));
    EXPECT_EQ(ColorToName(L1("ff0000")), L1("red"));
    EXPECT_EQ(ColorToName(L1("4682b4")), L1("steelblue"));
    EXPECT_EQ(ColorToName(L1("123456")), QString());
    EXPECT_EQ(ColorToName(QString()), QString());
    // Colours with two names get one of them, and that name leads back to the colour.
    for (const char* hex : {"00FFFF", "FF00FF", "808080", "A9A9A9", "2F4F4F"}) {
        const QString name = ColorToName(L1(hex));
        EXPECT_FALSE(name.isEmpty()) << hex;
        EXPECT_EQ(NameToColor(name), L1(hex)) << hex;
    }
}

// The names come from the colour file as it is now: a changed file is read again, a missing
// one leaves every colour without a name.
TEST(ColorValues, NamesFollowTheColourFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* Text) {
        QFile file(dir.filePath(QStringLiteral("colors.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Text);
    };
    write("[NameToColor]\nleaf=228B22\n[ColorToName]\n228B22=leaf\n");
    SetDefinitionsDataFolder(dir.path());
    EXPECT_EQ(ColorToName(L1("#228b22")), L1("leaf"));
    EXPECT_EQ(CssColorToHtml(L1("Leaf")), L1("228B22"));
    EXPECT_EQ(CssColorToHtml(L1("red")), QString());
    write("[NameToColor]\nmoss=8A9A5B\n[ColorToName]\n  8A9A5B =  moss  \n");
    EXPECT_EQ(ColorToName(L1("8A9A5B")), L1("moss"));
    EXPECT_EQ(ColorToName(L1("228B22")), QString());
    EXPECT_EQ(NameToColor(L1("leaf")), L1("leaf"));
    QFile::remove(dir.filePath(QStringLiteral("colors.ini")));
    EXPECT_EQ(ColorToName(L1("8A9A5B")), QString());
    EXPECT_EQ(NameToColor(L1("moss")), L1("moss"));
    SetDefinitionsDataFolder(QString());
    EXPECT_EQ(ColorToName(L1("FF0000")), L1("red"));
}

TEST(ColorValues, ResultTypes) {
    struct Case {
        TColorValue Color;
        int Type;
        const char* Alpha;
        const char* Text;
    };
    const Case cases[] = {
        {0x0000FF, 0, "1", "#FF0000"},
        {0x0000FF, 1, "1", "#FF0000"},
        {0x1E140A, 2, "0.5", "rgb(10, 20, 30)"},
        {0x1E140A, 3, "0.5", "rgba(10, 20, 30, 0.5)"},
        {0x0000FF, 3, "", "rgba(255, 0, 0, )"}, // the alpha text goes in as given
        {0x0000FF, 4, "1", "hsl(0, 100%, 50%)"},
        {0x800000, 5, "0.25", "hsla(240, 100%, 25%, 0.25)"},
        {0x808080, 4, "1", "hsl(0, 0%, 50%)"},
        {0x0000FF, 6, "1", ""},
        {0x0000FF, -1, "1", ""},
        {ColorNone, 2, "1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCssColor(c.Color, c.Type, L1(c.Alpha)), L1(c.Text)) << c.Type;
}

TEST(ColorValues, HslEdges) {
    EXPECT_EQ(HslToColor(0, 150, 50), 0x0000FFu);  // saturation clamped to 100
    EXPECT_EQ(HslToColor(120, 0, 50), 0x808080u);  // 127.5 rounds to the even 128
    EXPECT_EQ(HslToColor(0, 100, 150), 0xFFFFFFu); // lightness clamped
    EXPECT_EQ(HslToColor(360, 100, 50), 0x0000FFu);
    EXPECT_EQ(HslToColor(480, 100, 50), HslToColor(120, 100, 50)); // hue is not clamped
    EXPECT_EQ(HslToColor(-240, 100, 50), HslToColor(120, 100, 50));
    int h, s, l;
    ColorToHsl(0x000000, h, s, l);
    EXPECT_EQ((std::vector<int>{h, s, l}), (std::vector<int>{0, 0, 0}));
    ColorToHsl(0xFF00FF, h, s, l); // magenta: the hue formula wraps below 0
    EXPECT_EQ((std::vector<int>{h, s, l}), (std::vector<int>{300, 100, 50}));
}

TEST(ColorValues, HsvEdges) {
    EXPECT_EQ(HsvToRgbTriple(360, 255, 255), HsvToRgbTriple(0, 255, 255));
    EXPECT_EQ(HsvToRgbTriple(0, 255, 255), 0xFF0000u);
    EXPECT_EQ(HsvToRgbTriple(400, 255, 255), 0u); // sector 6: black
    EXPECT_EQ(HsvToRgbTriple(-30, 255, 255), 0u);
    EXPECT_EQ(HsvToRgbTriple(77, 0, 200), 0xC8C8C8u); // no saturation: grey of the value
    int h, s, v;
    RgbToHsv(0, h, s, v);
    EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{0, 0, 0}));
    RgbToHsv(0xFF00FF, h, s, v); // blue below red: a negative hue gets 360 added
    EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{300, 255, 255}));
    RgbToHsv(0xFF0080, h, s, v); // -30.118 rounds to -30
    EXPECT_EQ(h, 330);
    // The picker's round trip: a wheel colour read back as a colour value.
    EXPECT_EQ(SwapRedBlue(HsvToRgbTriple(240, 255, 255)), 0xFF0000u);
}

struct TOracle {
    std::map<QString, std::vector<std::vector<double>>> Sections;
};

TOracle ReadOracle() {
    TOracle oracle;
    QFile file(QStringLiteral(CORVEL_TEST_DATA "/color_oracle.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return oracle;
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            section = line.mid(1, line.size() - 2);
        } else if (!line.isEmpty()) {
            std::vector<double> row;
            for (const QString& word : line.split(u' '))
                row.push_back(word.toDouble());
            oracle.Sections[section].push_back(row);
        }
    }
    return oracle;
}

QString Row(const std::vector<double>& R) {
    QStringList words;
    for (double v : R)
        words << QString::number(v);
    return words.join(u' ');
}

// HSL both ways equal colorsys rounded half to even. HSV works in whole numbers with
// truncating division (the wheel's arithmetic), so each byte lies within one step above
// colorsys' exact value; the way back rounds each result, so it lies within a half of it.
TEST(ColorValues, ConversionsMatchColorsys) {
    const TOracle oracle = ReadOracle();
    ASSERT_EQ(oracle.Sections.size(), 4u) << "fixtures/color_oracle.txt";
    for (const auto& r : oracle.Sections.at(QStringLiteral("hsl2rgb"))) {
        const TColorValue c = HslToColor(int(r[0]), int(r[1]), int(r[2]));
        EXPECT_EQ(c, RgbToColor(int(r[3]), int(r[4]), int(r[5]))) << Row(r).toStdString();
    }
    for (const auto& r : oracle.Sections.at(QStringLiteral("rgb2hsl"))) {
        int h, s, l;
        ColorToHsl(RgbToColor(int(r[0]), int(r[1]), int(r[2])), h, s, l);
        // colorsys keeps a hue just below 360 as 360 after rounding; the two agree modulo 360.
        EXPECT_EQ(h % 360, int(r[3]) % 360) << Row(r).toStdString();
        EXPECT_EQ(s, int(r[4])) << Row(r).toStdString();
        EXPECT_EQ(l, int(r[5])) << Row(r).toStdString();
    }
    constexpr double eps = 1e-4;
    for (const auto& r : oracle.Sections.at(QStringLiteral("hsv2rgb"))) {
        const TRgbTriple t = HsvToRgbTriple(int(r[0]), int(r[1]), int(r[2]));
        const double got[3] = {double((t >> 16) & 0xFF), double((t >> 8) & 0xFF), double(t & 0xFF)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(got[i], r[3 + i] - eps) << Row(r).toStdString();
            EXPECT_LT(got[i], r[3 + i] + 1) << Row(r).toStdString();
        }
    }
    for (const auto& r : oracle.Sections.at(QStringLiteral("rgb2hsv"))) {
        int h, s, v;
        RgbToHsv(MakeRgbTriple(int(r[0]), int(r[1]), int(r[2])), h, s, v);
        double dh = std::abs(h - r[3]);
        dh = std::min(dh, 360 - dh);
        EXPECT_LE(dh, 0.5 + eps) << Row(r).toStdString();
        EXPECT_LE(std::abs(s - r[4]), 0.5 + eps) << Row(r).toStdString();
        EXPECT_EQ(v, int(std::lround(r[5]))) << Row(r).toStdString();
    }
}

} // namespace
