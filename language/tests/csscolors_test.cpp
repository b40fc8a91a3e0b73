#include "language/csscolors.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <climits>

namespace {

QStringList L(std::initializer_list<const char*> Items) {
    QStringList list;
    for (const char* i : Items)
        list << QString::fromLatin1(i);
    return list;
}

TEST(CssColors, DocumentColoursInTextOrder) {
    const struct {
        const char* Text;
        QStringList Expected;
    } cases[] = {
        {"a{color:#fff}", L({"#FFFFFF"})},
        {"p { border-color : #abc }", L({"#AABBCC"})},
        {"a{colors:red}", L({})},
        {".color:hover{x:y}", L({})},
        {"A{COLOR:RED}", L({"#FF0000"})},
        // Every value, duplicates included, in text order; what is no colour is passed over.
        {"a{color:red;background-color: rgb(0, 0, 255) ; color: var(--x); color:red}",
         L({"#FF0000", "#0000FF", "#FF0000"})},
        {"<p style=\"color: red\">x</p><style>b { color: #123456 }</style>", L({"#123456"})},
        {"<style><!-- b { color: #111 } --></style>", L({"#111111"})},
        {"<style>/*<![CDATA[*/ b { color: #222 } /*]]>*/</style>", L({"#222222"})},
        {"<style>a{color:#111}</style><p><style>b{color:#222}</style>", L({"#111111", "#222222"})},
        // An empty first style element: the whole text is read, and the later ones again.
        {"<style></style><style>b{color:#222}</style>", L({"#222222", "#222222"})},
        // Without a closing tag the whole text is read.
        {"<style>a{color:#333}", L({"#333333"})},
        {"color:", L({})},
        {"", L({})},
    };
    for (const auto& c : cases) {
        QStringList colors{QStringLiteral("old")};
        GetDocumentCssColors(QString::fromLatin1(c.Text), colors);
        EXPECT_EQ(colors, c.Expected) << c.Text;
    }
}

TEST(CssColors, ColourUnderTheCaret) {
    const struct {
        const char* Line;
        int Pos;
        const char* Color;
    } cases[] = {
        {"color: #abc;", 10, "#AABBCC"},
        {"color: #abc;", 8, "#AABBCC"},
        {"color: #abcd;", 9, ""},
        {"color: red;", 8, ""},
        {"color: rgb(10, 20, 30) 5px", 10, "#0A141E"}, // on the "g"
        {"color: rgb(10, 20, 30) 5px", 16, "#0A141E"}, // on the "2" of "20"
        {"color: rgb(10, 20, 30) 5px", 23, "#0A141E"}, // the blank after ")"
        {"color: rgb(10, 20, 30) 5px", 24, ""},        // on "5px"
        {"color: hsl(0 100% 50%)", 15, "#FF0000"},
        {"color: #abc;", 13, ""},
        {"color: #abc;", 0, ""},
    };
    for (const auto& c : cases) {
        QString color = QStringLiteral("old");
        ParseCssColorAt(QString::fromLatin1(c.Line), c.Pos, color);
        EXPECT_EQ(color, QString::fromLatin1(c.Color)) << c.Line << " at " << c.Pos;
    }
}

// The reader is handed a view of the rest of the text: a long sheet full of values that are no
// colours costs in proportion to its length.
TEST(CssColors, DocumentScanIsLinear) {
    const QString unit = QStringLiteral("a { color: var(--c); border-color: #abc }\n");
    const auto scan = [&](int Copies) {
        const QString text = unit.repeated(Copies);
        QStringList colors;
        QElapsedTimer timer;
        timer.start();
        GetDocumentCssColors(text, colors);
        EXPECT_EQ(colors.size(), Copies);
        return timer.nsecsElapsed();
    };
    scan(2000);
    qint64 small = LLONG_MAX, large = LLONG_MAX;
    for (int i = 0; i < 3; ++i) {
        small = std::min(small, scan(5000));
        large = std::min(large, scan(40000));
    }
    // Eight times the text; a quadratic scan would take 64 times as long.
    EXPECT_LT(large, small * 24) << small << " ns, then " << large << " ns";
}

} // namespace
