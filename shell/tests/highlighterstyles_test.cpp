// The program's default token styles against the rule files it ships.
#include "editor/model/tools/schemedump.h"
#include "shell/filetypes.h"
#include "shell/highlighterstyles.h"

#include <gtest/gtest.h>

namespace {

// Loads the shipped rule files from the source tree, applies the program's default styles to the
// loaded parser and reads the resulting token looks back. The path of a test is RuleFile for the
// file name, SchemeDumpLoad, then ApplyDefaultHighlighterStyles, then StyleOf to find the token by
// name; the styles have to be loaded before defaults can be put on them. Expected colours are
// written as hex numbers and go through EasyRgbHex before they are compared. The file name test
// stands apart: it checks only which highlighter name a file name leads to.
QString RuleFile(const char* Name) {
    return QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/") + QString::fromLatin1(Name) +
           QStringLiteral(".dat");
}

// Gives null for a name the parser does not have, so a test can stop on the missing token instead
// of indexing the list with a negative number.
const TEasyParserStyle* StyleOf(const TEasyEditorParser& P, const char* Name) {
    const int k = P.Styles().IndexOfName(QString::fromLatin1(Name));
    return k < 0 ? nullptr : P.Styles().Items(k);
}

// The rows cover a name in capitals, a name that is all extension (".htaccess"), and names without
// a known extension, such as "README" and "archive.tar.gz", which give an empty string.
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
        // Starts as EasyNoColor so that a GetFont call that fills in nothing fails the colour
        // comparison below.
        TEasyColor font = EasyNoColor;
        TEasyFontStyles style = 0;
        p.GetFont(p.Styles().IndexOfName(QString::fromLatin1(c.Token)), font, style);
        EXPECT_EQ(font, EasyRgbHex(c.Font)) << c.Token;
        EXPECT_EQ(style, c.Style) << c.Token;
        EXPECT_EQ(s->Color(), EasyRgbHex(0xFFFFFF)) << c.Token;
    }
    EXPECT_EQ(StyleOf(p, "thtmlasp")->Color(), EasyRgbHex(0xFFFF00));
    // The selection entry uses the EasyColorHighlight constant, so it is compared directly and not
    // as a hex number.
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

    // A second parser keeps the JavaScript styles set above out of the CSS result.
    TEasyEditorParser css;
    ASSERT_TRUE(SchemeDumpLoad(css, RuleFile("CSSParser")));
    ApplyDefaultHighlighterStyles(css, QStringLiteral("CSSParser"));
    ASSERT_NE(StyleOf(css, "tcsssymbol"), nullptr);
    EXPECT_EQ(StyleOf(css, "tcsssymbol")->FontColor(), EasyRgbHex(0x808080));
}

// Each highlighter's own entries in both modes: the font colour, the font style and the
// background of the mode.
TEST(HighlighterStyles, EveryHighlighterInBothModes) {
    // The look depends on the highlighter as well as the token and mode: "tcomment" is italic for
    // HTMLParser but has no font style for SmartyParser. The yellow background of "thtmlasp"
    // exists in light mode only; in dark mode the token has 0x202020 like the other dark rows.
    const struct {
        const char* Highlighter;
        const char* Token;
        // Passed as the third argument of ApplyDefaultHighlighterStyles. Leaving it out gives the
        // light colours, which is why the PHP test above expects white backgrounds.
        bool Dark;
        quint32 Font;
        TEasyFontStyles Style;
        quint32 Back;
    } cases[] = {
        {"PHPParser", "tphpvar", true, 0xAC4142, 0, 0x202020},
        {"PHPParser", "thtmlasp", false, 0x000000, 0, 0xFFFF00},
        {"PHPParser", "thtmlasp", true, 0x75B5AA, 0, 0x202020},
        {"HTMLParser", "tcomment", true, 0x505050, fsItalic, 0x202020},
        {"SmartyParser", "tcomment", false, 0x808000, 0, 0xFFFFFF},
        {"SmartyParser", "tcssOneLineRule", false, 0x008080, fsItalic, 0xFFFFFF},
        {"SmartyParser", "tsmresword4", true, 0xD28445, fsItalic, 0x202020},
        {"TwigParser", "ttwbrackets", false, 0x808000, fsBold, 0xFFFFFF},
        {"TwigParser", "tcssvariable", false, 0x808000, 0, 0xFFFFFF},
        {"ApacheParser", "tapdirective", false, 0x000080, fsBold, 0xFFFFFF},
        {"ApacheParser", "tapflags", true, 0xF4BF75, 0, 0x202020},
        {"MarkdownParser", "theader", false, 0x000080, fsBold, 0xFFFFFF},
        {"MarkdownParser", "tstrikethrough", true, 0xD0D0D0, fsStrikeOut, 0x202020},
        {"CSSParser", "tcssembedrules", false, 0x008080, fsBold | fsItalic, 0xFFFFFF},
        {"JSParser", "tjsinteger", true, 0xAA759F, 0, 0x202020},
        {"XMLParser", "tXMLcdata", true, 0xF4BF75, fsItalic, 0x202020},
        {"SqlParser", "tsqlresword", true, 0x6A9FB5, fsBold, 0x202020},
        {"TxtParser", "turl", true, 0x6A9FB5, fsUnderline, 0x202020},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Highlighter);
        SCOPED_TRACE(c.Token);
        // Loaded anew for each row, so light and dark rows of one highlighter cannot leave styles
        // behind for each other.
        TEasyEditorParser p;
        ASSERT_TRUE(SchemeDumpLoad(p, RuleFile(c.Highlighter)));
        // A result of 0 would mean the highlighter has no entries, as PythonParser shows below.
        EXPECT_GT(ApplyDefaultHighlighterStyles(p, QString::fromLatin1(c.Highlighter), c.Dark), 0);
        const TEasyParserStyle* s = StyleOf(p, c.Token);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->FontColor(), EasyRgbHex(c.Font));
        EXPECT_EQ(s->FontStyle(), c.Style);
        EXPECT_EQ(s->Color(), EasyRgbHex(c.Back));
    }
}

// Python files do have a highlighter name and a rule file that loads, but no default entries, so
// nothing is set and the count is 0.
TEST(HighlighterStyles, UnknownHighlighterIsLeftAlone) {
    TEasyEditorParser p;
    ASSERT_TRUE(SchemeDumpLoad(p, RuleFile("PythonParser")));
    EXPECT_EQ(ApplyDefaultHighlighterStyles(p, QStringLiteral("PythonParser")), 0);
}

} // namespace
