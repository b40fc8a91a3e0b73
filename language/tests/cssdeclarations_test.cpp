#include "language/cssdeclarations.h"

#include <gtest/gtest.h>

namespace {

TEST(CssDeclarations, BlockStartAroundAPosition) {
    const QString text = QStringLiteral("a{color:red}b{x");
    // At the end: inside the second block.
    EXPECT_EQ(GetCssBlockStart(text, int(text.size())), 14);
    // Right after the first "}": outside every block.
    EXPECT_EQ(GetCssBlockStart(text, 12), 0);
    EXPECT_EQ(GetCssBlockStart(text, 8), 2);
    EXPECT_EQ(GetCssBlockStart(text, 0), 0);
    EXPECT_EQ(GetCssBlockStart(text, 500), 14);
    EXPECT_EQ(GetCssBlockStart(QString(), 3), 0);

    // Braces in strings, comments, addresses and code islands open and close nothing; in a
    // page only the style element counts.
    const struct {
        const char* Text; // "|" at the position, "^" before the "{" expected (none: 0)
    } cases[] = {
        {"a ^{ content: \"a;b}c\"; color: #abc| }"},
        {"a ^{ /* } */ color: red| }"},
        {"a ^{ background: url(x}.png); color: red| }"},
        {"<p>Don't { </p><style>.brand ^{ color: <?= $color| ?>; }</style>"},
        {"<style>a { }</style><p>x|</p>"},
        {".card ^{ color: red; &:hover { color: blue; } margin: 0| }"},
        {"a { content: '}' } b ^{ x: '|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        QString text = QString::fromUtf8(c.Text);
        const int expected = int(text.indexOf(u'^')) + 1;
        text.remove(u'^');
        const int at = int(text.indexOf(u'|'));
        text.remove(u'|');
        EXPECT_EQ(GetCssBlockStart(text, at), expected);
    }
}

TEST(CssDeclarations, DeclarationsAsNameValueLines) {
    struct Case {
        const char* Text;
        bool Closed;
        const char* Params; // the lines joined with "|"
        bool EndSemiColon;
    };
    const Case cases[] = {
        {"{ Color : Red ; font-weight:bold}", true, "color=Red|font-weight=bold", false},
        {"{color:red;}", true, "color=red", true},
        {"{}", true, "", true},
        // A comment between declarations is passed over.
        {"{a:1; /* b:2; */ c:3}", true, "a=1|c=3", false},
        // A nested block (a rule inside a grouping rule) gives no lines of its own.
        {"{a:1; p { b:2 } }", true, "a=1", true},
        // No closing brace: what was read is kept, the parse fails.
        {"{a:1; b:2", false, "a=1|b=2", false},
        {"{a:1; /* open", false, "a=1", true},
        // Strings, addresses and code islands are wholes: their ";" and braces end nothing.
        {"{content: \"a;b}c\"; color: #abc}", true, "content=\"a;b}c\"|color=#abc", false},
        {"{background: url(\"data:image/svg+xml;charset=utf-8,%3Csvg%3E\") no-repeat; a:1}", true,
         "background=url(\"data:image/svg+xml;charset=utf-8,%3Csvg%3E\") no-repeat|a=1", false},
        {"{background: url(data:image/png;base64,iVBO) 0 0; a:1;}", true,
         "background=url(data:image/png;base64,iVBO) 0 0|a=1", true},
        {"{color: <?= $on ? 'a;}' : \"b\" ?>; a:1}", true, "color=<?= $on ? 'a;}' : \"b\" ?>|a=1",
         false},
        {"{a:1 /* ; } */; b:2}", true, "a=1 /* ; } */|b=2", false},
        {"{&[title=\"}\"] { b:2 } c:3}", true, "c=3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        QStringList params;
        TStyleData data;
        data.StyleStart = 1;
        data.Params = &params;
        EXPECT_EQ(ParseStyleData(QString::fromUtf8(c.Text), data, -1), c.Closed);
        EXPECT_EQ(params.join(u'|').toStdString(), c.Params);
        if (c.Closed) {
            EXPECT_EQ(data.EndSemiColon, c.EndSemiColon);
        }
    }
}

TEST(CssDeclarations, SearchAndCaretMode) {
    const QString text = QStringLiteral("p {\r\n  color: red;\r\n  margin: 0 }");
    TStyleData data;
    data.StyleStart = 3;
    data.SearchParam = QStringLiteral("margin");
    ASSERT_TRUE(ParseStyleData(text, data, -1));
    EXPECT_EQ(data.SearchValue, QStringLiteral("0"));
    EXPECT_EQ(text.mid(data.SearchValueStart - 1, data.SearchValueLength), QStringLiteral("0"));
    EXPECT_EQ(data.StyleEnd, int(text.size()));
    EXPECT_TRUE(data.Multiline);
    EXPECT_EQ(data.Style, text.mid(3, text.size() - 4));

    // The caret on "red" names its declaration; on the name itself the value stays empty.
    TStyleData atValue;
    atValue.StyleStart = 3;
    ASSERT_TRUE(ParseStyleData(text, atValue, int(text.indexOf(u"red")) + 1));
    EXPECT_EQ(atValue.SearchParam, QStringLiteral("color"));
    EXPECT_EQ(atValue.SearchValue, QStringLiteral("red"));
    TStyleData atName;
    atName.StyleStart = 3;
    ASSERT_TRUE(ParseStyleData(text, atName, int(text.indexOf(u"margin")) + 1));
    EXPECT_EQ(atName.SearchParam, QStringLiteral("margin"));
    EXPECT_TRUE(atName.SearchValue.isEmpty());

    // A value prefix narrows the match: the later "bold" declaration is passed over.
    TStyleData prefixed;
    prefixed.StyleStart = 1;
    prefixed.SearchParam = QStringLiteral("font");
    prefixed.SearchValueMatch = {QStringLiteral("12px")};
    ASSERT_TRUE(ParseStyleData(QStringLiteral("{font: 12px serif; font: bold}"), prefixed, -1));
    EXPECT_EQ(prefixed.SearchValue, QStringLiteral("12px serif"));
}

TEST(CssDeclarations, StyleAttributeProperty) {
    const QString style = QStringLiteral("font-weight: bold; Text-Align:center");
    EXPECT_EQ(GetStyleProperty(style, QStringLiteral("text-align")), QStringLiteral("center"));
    EXPECT_EQ(GetStyleProperty(style, QStringLiteral("font-weight")), QStringLiteral("bold"));
    EXPECT_TRUE(GetStyleProperty(style, QStringLiteral("color")).isEmpty());
    EXPECT_TRUE(GetStyleProperty(QString(), QStringLiteral("color")).isEmpty());
}

} // namespace
