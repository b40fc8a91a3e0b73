// The program's default token styles against the rule files it ships.
#include "editor/model/tools/schemedump.h"
#include "shell/filetypes.h"
#include "shell/highlighterstyles.h"

#include <gtest/gtest.h>

namespace {

QString RuleFile(const char* Name) {
    return QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/") + QString::fromLatin1(Name) +
           QStringLiteral(".dat");
}

const TEasyParserStyle* StyleOf(const TEasyEditorParser& P, const char* Name) {
    const int k = P.Styles().IndexOfName(QString::fromLatin1(Name));
    return k < 0 ? nullptr : P.Styles().Items(k);
}

TEST(HighlighterStyles, FileNamesPickTheirHighlighter) {
    InitFileTypeGroups();
    const struct {
        const char* File;
        const char* Name;
    } cases[] = {
        {"index.php", "PHPParser"},  {"A.PHTML", "HTMLParser"},
        {"logo.svg", "SVGParser"},   {".htaccess", "ApacheParser"},
        {"tool.py", "PythonParser"}, {"page.htm", "HTMLParser"},
        {"site.css", "CSSParser"},   {"app.mjs", "JSParser"},
        {"x.scss", "SassParser"},    {"README", ""},
        {"archive.tar.gz", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HighlighterForFile(QString::fromLatin1(c.File)), QString::fromLatin1(c.Name))
            << c.File;
}

// Every token kind of a PHP page gets its own look instead of the preset's plain black, and
// the entries match the token names the rule file really declares.
TEST(HighlighterStyles, PhpTokensGetDistinctColours) {
    TEasyEditorParser p;
    ASSERT_TRUE(SchemeDumpLoad(p, RuleFile("PHPParser")));
    const int set = ApplyDefaultHighlighterStyles(p, QStringLiteral("PHPParser"));
    // 3 common + 12 HTML + 10 PHP + 14 CSS + 8 JavaScript + Inactive Selection.
    EXPECT_EQ(set, 48);
    const struct {
        const char* Token;
        quint32 Font;
        TEasyFontStyles Style;
    } cases[] = {
        {"tresword", 0x0000FF, 0},         {"tident", 0x000080, 0},
        {"tstring", 0x008080, 0},          {"tcomment", 0x808080, fsItalic},
        {"tphpresword", 0x000080, fsBold}, {"tphpvar", 0xFF0000, 0},
        {"tphpstring", 0x008000, 0},       {"tphpcomment", 0x808080, fsItalic},
        {"tjsresword", 0x000080, fsBold},  {"tcssselector", 0x800000, fsBold},
    };
    for (const auto& c : cases) {
        const TEasyParserStyle* s = StyleOf(p, c.Token);
        ASSERT_NE(s, nullptr) << c.Token;
        TEasyColor font = EasyNoColor;
        TEasyFontStyles style = 0;
        p.GetFont(p.Styles().IndexOfName(QString::fromLatin1(c.Token)), font, style);
        EXPECT_EQ(font, EasyRgbHex(c.Font)) << c.Token;
        EXPECT_EQ(style, c.Style) << c.Token;
        EXPECT_EQ(s->Color(), EasyRgbHex(0xFFFFFF)) << c.Token;
    }
    EXPECT_EQ(StyleOf(p, "thtmlasp")->Color(), EasyRgbHex(0xFFFF00));
    EXPECT_EQ(StyleOf(p, "Inactive Selection")->Color(), EasyColorHighlight);
}

// A later entry for the same token wins: the JavaScript highlighter's integers are not bold.
TEST(HighlighterStyles, OwnHighlighterEntriesWin) {
    TEasyEditorParser js;
    ASSERT_TRUE(SchemeDumpLoad(js, RuleFile("JSParser")));
    ApplyDefaultHighlighterStyles(js, QStringLiteral("JSParser"));
    ASSERT_NE(StyleOf(js, "tjsinteger"), nullptr);
    EXPECT_EQ(StyleOf(js, "tjsinteger")->FontStyle(), 0);
    EXPECT_EQ(StyleOf(js, "tjsinteger")->Description(), QStringLiteral("Integer"));

    TEasyEditorParser css;
    ASSERT_TRUE(SchemeDumpLoad(css, RuleFile("CSSParser")));
    ApplyDefaultHighlighterStyles(css, QStringLiteral("CSSParser"));
    ASSERT_NE(StyleOf(css, "tcsssymbol"), nullptr);
    EXPECT_EQ(StyleOf(css, "tcsssymbol")->FontColor(), EasyRgbHex(0x808080));
}

TEST(HighlighterStyles, UnknownHighlighterIsLeftAlone) {
    TEasyEditorParser p;
    ASSERT_TRUE(SchemeDumpLoad(p, RuleFile("PythonParser")));
    EXPECT_EQ(ApplyDefaultHighlighterStyles(p, QStringLiteral("PythonParser")), 0);
}

} // namespace
