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
