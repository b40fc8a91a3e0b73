#include "language/csscolors.h"

#include <gtest/gtest.h>

namespace {

QStringList L(std::initializer_list<const char*> Items) {
    QStringList list;
    for (const char* i : Items)
        list << QString::fromLatin1(i);
    return list;
}

TEST(CssColors, ValuesOfAStyleSheet) {
    const struct {
        const char* Css;
        QStringList Expected;
    } cases[] = {
        {"a { color: #FFF; background: #00ff00 }", L({"#00ff00", "#fff"})},
        // Ids and colour words in selectors are not values; nested at-rule blocks are read.
        {"#add, .red > a:hover { color: blue } @media screen { #fed { border: 1px solid red } }",
         L({"blue", "red"})},
        // Only 3, 4, 6 and 8 hex digits; a word that merely starts like one is not a colour.
        {"p { a: #12; b: #1234; c: #12345; d: #11223344; e: #abcdeg }", L({"#11223344", "#1234"})},
        {"p { color: rgb( 255 ,0,0 ); x: RGBA(1, 2, 3, .5); y: hsl(120, 50%, 50%); }",
         L({"hsl(120, 50%, 50%)", "rgb(255, 0, 0)", "rgba(1, 2, 3, .5)"})},
        // Colours inside other functions count; url(), strings and comments do not.
        {"p { background: linear-gradient(red, #000) url(blue.png); content: 'green' }"
         "/* color: navy */",
         L({"#000", "red"})},
        // Names are whole words: parts of longer words, units and keywords are not colours.
        {"p { font-family: red-hat, tan-serif; margin: 10em; color: red !important }", L({"red"})},
        // An unclosed function takes nothing and ends the value.
        {"p { color: rgb(1, 2, calc(3) }", L({})},
        // Duplicates in other letter cases go.
        {"p { color: Red } q { color: RED; border-color: #ABC } r { color: #abc }",
         L({"#abc", "red"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDocumentCssColors(QString::fromLatin1(c.Css), true), c.Expected) << c.Css;
}

TEST(CssColors, StyleBlocksAndAttributesOfMarkup) {
    const QString page =
        QStringLiteral("<html><head><style type=\"text/css\">\n"
                       "  body { color: #333 } #fff { }\n"
                       "</style></head>\n"
                       "<body class=\"red\" style=\"background: white; border: 1px solid #C00\">\n"
                       "<p title='color: blue' STYLE='color:rgba(0,0,0,.1)'>red text, #fff</p>\n"
                       "<!-- <div style=\"color: navy\"> -->\n"
                       "<?php echo '<b style=\"color: olive\">'; ?>\n"
                       "<script>var s = '<i style=\"color: teal\">';</script>\n"
                       "<span style=color:lime>x</span>\n"
                       "</body></html>");
    EXPECT_EQ(GetDocumentCssColors(page, false),
              L({"#333", "#c00", "lime", "rgba(0, 0, 0, .1)", "white"}));
    // Markup outside style blocks is not CSS; an unclosed style block runs to the end.
    EXPECT_TRUE(GetDocumentCssColors(QStringLiteral("p { color: red"), false).isEmpty());
    EXPECT_EQ(GetDocumentCssColors(QStringLiteral("<style>p { color: red"), false), L({"red"}));
}

} // namespace
