#include "language/markuptags.h"

#include <gtest/gtest.h>

namespace {

// The 1-based position of the first occurrence of Sub in Text.
int At(const QString& Text, const char* Sub) {
    return int(Text.indexOf(QLatin1String(Sub))) + 1;
}

TEST(MarkupTags, TagStartAtTheCaret) {
    struct Case {
        const char* Text;
        const char* Caret; // the caret stands after the first occurrence of this
        const char* Tag;   // the expected tag start, nullptr for none
        bool SkipQuotes;
    };
    const Case cases[] = {
        {"x <a href=", "href=", "<a", false},
        {"<b>x", "x", nullptr, false},
        {"<a href='<?php echo $u ?>' title=", "title=", "<a", false},
        {"<?php $a ?>", "?>", nullptr, false},
        // A ">" inside a quoted value ends the tag for the plain look-back only.
        {"<a title='a>b' href=", "href=", nullptr, false},
        {"<a title='a>b' href=", "href=", "<a", true},
        {"<p title=\"x>y\" data='1>2' id=", "id=", "<p", true},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        const int pos = At(text, c.Caret) + int(qstrlen(c.Caret)) - 1;
        const int expected = c.Tag ? At(text, c.Tag) : 0;
        EXPECT_EQ(c.SkipQuotes ? GetTagStartAtSkipQuotes(text, pos) : GetTagStartAt(text, pos),
                  expected)
            << c.Text;
    }
}

TEST(MarkupTags, QuoteSkippingGivesUpFarBack) {
    // An unbalanced quote pair chain longer than the look-back falls back to the plain answer.
    QString text = QStringLiteral("<a x=");
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("'>'");
    EXPECT_EQ(GetTagStartAtSkipQuotes(text, int(text.size())), 0);
    EXPECT_EQ(GetTagStartAtSkipQuotes(QStringLiteral("<a x='>'"), 8), 1);
}

TEST(MarkupTags, ParseTagData) {
    QStringList params;
    TTagData d;
    d.Params = &params;
    const QString img = QStringLiteral("<img src='a b.png' alt=x>");
    d.TagStart = 1;
    EXPECT_TRUE(ParseTagData(img, d));
    EXPECT_EQ(d.TagName, QStringLiteral("img"));
    EXPECT_EQ(params, QStringList({QStringLiteral("src=a b.png"), QStringLiteral("alt=x")}));
    EXPECT_EQ(d.TagEnd, int(img.size()));

    EXPECT_TRUE(ParseTagData(QStringLiteral("<br/>"), d));
    EXPECT_EQ(d.TagName, QStringLiteral("br"));
    EXPECT_TRUE(params.isEmpty());

    ParseTagData(QStringLiteral("<my-el a=1>"), d);
    EXPECT_EQ(d.TagName, QStringLiteral("my"));

    const QString broken = QStringLiteral("<a href=x <b>");
    EXPECT_FALSE(ParseTagData(broken, d));
    EXPECT_EQ(d.TagEnd, At(broken, "<b"));

    // A closing tag has a name only when the leading "/" is passed over.
    EXPECT_FALSE(ParseTagData(QStringLiteral("</div>"), d));
    EXPECT_TRUE(ParseTagDataEx(QStringLiteral("</div>"), true, d));
    EXPECT_EQ(d.TagName, QStringLiteral("div"));

    const QString a = QStringLiteral("<a  href='u'>");
    d.SearchParam = QStringLiteral("HREF");
    d.Params = nullptr;
    EXPECT_TRUE(ParseTagData(a, d));
    EXPECT_EQ(d.SearchValue, QStringLiteral("u"));
    EXPECT_EQ(d.SearchValueLength, 3);
    EXPECT_EQ(d.SearchValueStart, At(a, "'"));
    EXPECT_EQ(d.SearchParamStart, 3); // the first blank after the name

    // An unterminated quote runs to the end of the text and the tag stays open.
    EXPECT_FALSE(ParseTagData(QStringLiteral("<a href='x"), d));
}

TEST(MarkupTags, FindNextTag) {
    TMarkupTag t;
    EXPECT_FALSE(FindNextTag(QStringLiteral("<DIV>"), 1, QStringLiteral("div"), t, false));

    const QString doc = QStringLiteral("<!DOCTYPE html><p>");
    ASSERT_TRUE(FindNextTag(doc, 1, QString(), t, true));
    EXPECT_EQ(t.Name, QStringLiteral("!DOCTYPE"));
    ASSERT_TRUE(FindNextTag(doc, 1, QString(), t, false));
    EXPECT_EQ(t.Name, QStringLiteral("p"));

    const QString islands = QStringLiteral("<?php if ($a<$b) ?><!-- <b> --><i class=x>");
    ASSERT_TRUE(FindNextTag(islands, 1, QString(), t, false));
    EXPECT_EQ(t.Name, QStringLiteral("i"));
    EXPECT_EQ(t.Position, At(islands, "<i"));
    EXPECT_EQ(t.Contents, QStringLiteral("i class=x"));
    EXPECT_EQ(t.Length, 11);

    const QString open = QStringLiteral("<p><div class=x");
    ASSERT_TRUE(FindNextTag(open, 1, QStringLiteral("div"), t, false));
    EXPECT_EQ(t.Position, 4);
    EXPECT_EQ(t.Length, 0);
}

TEST(MarkupTags, FindPrevTagPassesOverIslandsAndComments) {
    TMarkupTag t;
    const QString text = QStringLiteral("<b x><i -><!-- <u> --><?= $x ?>|");
    ASSERT_TRUE(FindPrevTag(text, int(text.size()), QString(), t));
    EXPECT_EQ(t.Name, QStringLiteral("b"));
    EXPECT_EQ(t.Position, 1);
    EXPECT_EQ(t.Length, 5);
    EXPECT_FALSE(FindPrevTag(QStringLiteral("div>"), 4, QString(), t));
}

TEST(MarkupTags, MatchingTagsCountNesting) {
    struct Case {
        const char* Text;
        const char* Name;
        bool Close;   // look for the closing tag, else for the opening one
        int From;     // where the search starts
        int Expected; // the matching tag's "<", 0 when none
    };
    //                 1234567890123456789012
    const Case cases[] = {
        {"<div><div></div></div>", "div", true, 6, 17},
        {"<div><div></div></div>", "div", false, 17, 1},
        {"<div><div></div></div>", "div", false, 11, 6},
        {"<div><span></div>", "div", true, 6, 12},
        {"<div><div></div>", "div", true, 6, 0},      // the outer one is never closed
        {"<div><div", "div", true, 6, 0},             // an open tag at the end ends the search
        {"<a><?php '</a>' ?></a>", "a", true, 4, 19}, // a closing tag inside code is passed over
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        TMarkupTag t;
        const QString name = QString::fromLatin1(c.Name);
        const bool found = c.Close ? FindMatchingCloseTag(text, c.From, name, t)
                                   : FindMatchingOpenTag(text, c.From, name, t);
        EXPECT_EQ(found, c.Expected != 0) << c.Text;
        if (found) {
            EXPECT_EQ(t.Position, c.Expected) << c.Text;
        }
    }
}

} // namespace
