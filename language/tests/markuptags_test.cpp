#include "language/markuptags.h"
#include "language/textscan.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easytextaccess.h"
#include "foundation/stringsu.h"

#include "language/tests/seededrandom.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A text written with a "|" where the caret stands: the text without it and the number of
// characters before the caret. Forward searches start at Caret + 1 (the first character after
// the caret); backward searches and the tag-start look-back take Caret (the last one before).
struct TMarked {
    QString Text;
    int Caret = 0;
};

TMarked Marked(const char* Source) {
    TMarked m;
    m.Text = QString::fromUtf8(Source);
    const qsizetype bar = m.Text.indexOf(u'|');
    if (bar >= 0) {
        m.Caret = int(bar);
        m.Text.remove(bar, 1);
    }
    return m;
}

// The 1-based position of the first occurrence of Sub in Text; 0 for none or a null Sub.
int At(const QString& Text, const char* Sub) {
    return Sub ? int(Text.indexOf(QLatin1String(Sub))) + 1 : 0;
}

QString Fixture(const char* Name) {
    return QStringLiteral(CORVEL_TEST_DATA "/markupdefs/") + QLatin1String(Name);
}

TEST(MarkupTags, TagStartAtTheCaret) {
    struct Case {
        const char* Text;
        const char* Tag; // the expected tag start, nullptr for none
        bool SkipQuotes;
    };
    const Case cases[] = {
        {"x <a href=|", "<a", false},
        {"<b>x|", nullptr, false},
        {"<a href='<?php echo $u ?>' title=|", "<a", false},
        {"<?php $a ?>|", nullptr, false},
        {"<?php $x = '<a' ?>|", nullptr, false},
        {"|<a>", nullptr, false},
        {"<a|>", "<a", false},
        {"<a>|", nullptr, false},
        {"", nullptr, false},
        // A ">" inside a quoted value ends the tag for the plain look-back only.
        {"<a title='a>b' href=|", nullptr, false},
        {"<a title='a>b' href=|", "<a", true},
        {"<p title=\"x>y\" data='1>2' id=|", "<p", true},
        {"<a x=\"it's\" y=|", "<a", true},
        {"<a href=\"<?= $u ?>\" |", "<a", true},
        {"<p>'quoted' text|", nullptr, true},
        {"'<b>' x|", nullptr, true},
    };
    for (const Case& c : cases) {
        const TMarked m = Marked(c.Text);
        EXPECT_EQ(c.SkipQuotes ? GetTagStartAtSkipQuotes(m.Text, m.Caret)
                               : GetTagStartAt(m.Text, m.Caret),
                  At(m.Text, c.Tag))
            << c.Text;
    }
}

TEST(MarkupTags, QuoteSkippingGivesUpFarBack) {
    // A chain of quoted strings longer than the look-back falls back to the plain answer.
    QString text = QStringLiteral("<a x=");
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("'>'");
    EXPECT_EQ(GetTagStartAtSkipQuotes(text, int(text.size())), 0);
    EXPECT_EQ(GetTagStartAtSkipQuotes(QStringLiteral("<a x='>'"), 8), 1);
}

// The quote-skipping look-back searched again from each new position, the plain way.
int QuoteSkippingByFreshSearches(const QString& Text, int Pos) {
    int r = Pos;
    for (;;) {
        const int m = std::max(LastPosBefore(Text, QStringLiteral("<"), r),
                               LastPosBefore(Text, QStringLiteral(">"), r));
        const int d = LastPosBefore(Text, QStringLiteral("\""), r);
        const int s = LastPosBefore(Text, QStringLiteral("'"), r);
        int closing = 0;
        if (d > 1 && d > m)
            closing = d;
        else if (s > 1 && s > m)
            closing = s;
        else
            break;
        const int opening = LastPosBefore(Text, Text.mid(closing - 1, 1), closing - 1);
        if (opening - 1 <= 0)
            break;
        r = opening - 1;
        if (Pos - r > 5000)
            return GetTagStartAt(Text, Pos);
    }
    // The brackets last looked at are those before R: what the plain look-back from R uses.
    return GetTagStartAt(Text, r);
}

TEST(MarkupTags, QuoteSkippingEqualsFreshSearches) {
    TSeededRandom next(4711);
    const QString shortAlphabet = QStringLiteral("<>\"'?a =");
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = next(30); i > 0; --i)
            text += shortAlphabet[next(int(shortAlphabet.size()))];
        for (int pos = 0; pos <= text.size() + 1; ++pos)
            ASSERT_EQ(GetTagStartAtSkipQuotes(text, pos), QuoteSkippingByFreshSearches(text, pos))
                << text.toStdString() << " @" << pos;
    }
    // Long runs of quoted strings around the 5000-character limit.
    const QString quotes = QStringLiteral("'\"a=");
    for (int round = 0; round < 20; ++round) {
        QString text = QStringLiteral("<a ");
        for (int i = 4900 + next(400); i > 0; --i)
            text += quotes[next(int(quotes.size()))];
        const int pos = int(text.size());
        ASSERT_EQ(GetTagStartAtSkipQuotes(text, pos), QuoteSkippingByFreshSearches(text, pos))
            << "round " << round;
    }
}

TEST(MarkupTags, ParseTagData) {
    struct Case {
        const char* Text; // the tag starts at 1
        bool SkipLeading;
        bool Closed;
        const char* Name;
        QStringList Params;
        int TagEnd;
    };
    const Case cases[] = {
        {"<img src='a b.png' alt=x>", false, true, "img", {"src=a b.png", "alt=x"}, 25},
        {"<br/>", false, true, "br", {}, 5},
        {"<my-el a=1>", false, true, "my", {"a=1"}, 11}, // no hyphen in names here
        {"<1a>", false, true, "1a", {}, 4},
        {"<a href=x <b>", false, false, "a", {"href=x"}, 11}, // stops at the next "<"
        {"</div>", false, false, "", {}, 1},
        {"</div>", true, true, "div", {}, 6},
        {"< a>", false, false, "", {}, 1},
        {"<a href='x", false, false, "a", {"href=x"}, 1}, // the quote runs to the end
        {"<a b=c", false, false, "a", {"b=c"}, 1},
        {"", false, false, "", {}, 1},
        // A name without "=" is listed as it stands; quotes are respected by the parser.
        {"<input disabled value=\"\" name=q>",
         false,
         true,
         "input",
         {"disabled", "value=", "name=q"},
         32},
        {"<input name=q required\r\nhidden/>",
         false,
         true,
         "input",
         {"name=q", "required", "hidden"},
         32},
        {"<x {{y}} 'z' -w>", false, true, "x", {}, 16},
        {"<a title='x>y'>", false, true, "a", {"title=x>y"}, 15},
        {"<a\nhref = \"u\"\r\n>", false, true, "a", {"href=u"}, 16},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        QStringList params{QStringLiteral("stale=1")};
        TTagData d;
        d.TagStart = 1;
        d.Params = &params;
        EXPECT_EQ(ParseTagDataEx(text, c.SkipLeading, d), c.Closed) << c.Text;
        EXPECT_EQ(d.TagName, QString::fromUtf8(c.Name)) << c.Text;
        EXPECT_EQ(params, c.Params) << c.Text;
        EXPECT_EQ(d.TagEnd, c.TagEnd) << c.Text;
    }
}

TEST(MarkupTags, ParseTagDataLocatesOneAttribute) {
    struct Case {
        const char* Text;
        const char* Search;
        const char* Value;
        int ParamStart; // the first character after what precedes the attribute
        int ValueStart; // the opening quote when quoted
        int ValueLength;
    };
    const Case cases[] = {
        {"<a  href='u'>", "HREF", "u", 3, 10, 3},
        {"<a HREF=\"x y\">", "href", "x y", 3, 9, 5},
        {"<a href=u title=v>", "title", "v", 10, 17, 1},
        {"<a href=u>", "title", "", 0, 0, 0},
        // A name without "=": located, its value empty and standing after the name.
        {"<a title>", "title", "", 3, 9, 0},
        {"<a x title=\"t\" title>", "title", "", 15, 21, 0},
        {"<a title/>", "title", "", 3, 9, 0},
    };
    for (const Case& c : cases) {
        TTagData d;
        d.TagStart = 1;
        d.SearchParam = QString::fromLatin1(c.Search);
        ParseTagData(QString::fromLatin1(c.Text), d);
        EXPECT_EQ(d.SearchValue, QString::fromLatin1(c.Value)) << c.Text;
        EXPECT_EQ(d.SearchParamStart, c.ParamStart) << c.Text;
        EXPECT_EQ(d.SearchValueStart, c.ValueStart) << c.Text;
        EXPECT_EQ(d.SearchValueLength, c.ValueLength) << c.Text;
    }
}

TEST(MarkupTags, GetTagParam) {
    struct Case {
        QStringList Params;
        const char* Name;
        const char* Value;
    };
    const Case cases[] = {
        {{"src=a.png", "alt=x"}, "alt", "x"},
        {{"ALT=x"}, "alt", "x"}, // the line's name is lower-cased
        {{"alt=1", "alt=2"}, "alt", "1"},
        {{"data=a=b"}, "data", "a=b"},
        {{"alt"}, "alt", ""},
        {{}, "alt", ""},
    };
    for (const Case& c : cases) {
        QStringList params = c.Params;
        TTagData d;
        d.Params = &params;
        EXPECT_EQ(GetTagParam(d, QString::fromLatin1(c.Name)), QString::fromLatin1(c.Value))
            << c.Params.join(u',').toStdString();
    }
    EXPECT_EQ(GetTagParam(TTagData(), QStringLiteral("alt")), QString());
}

TEST(MarkupTags, TagAtTheCaretOfAnEditor) {
    struct Case {
        const char* Text; // lines; the caret at "|"
        bool Found;
        const char* Name;
        const char* ParamsText;
    };
    const Case cases[] = {
        {"<p>\n<a href='x.html'\n   title=|\"t\">", true, "a", "href=x.html\ntitle=t\n"},
        {"<p>\n<br|>", true, "br", ""},
        {"<p>x|</p>", false, "", ""},
        {"<b x=1>y|", false, "", ""}, // outside a tag: nothing parsed from the old TagStart
        {"<img src=a.png|", false, "img", ""},
        {"|", false, "", ""},
    };
    for (const TEasyLineBreak lineBreak : {lbLF, lbCRLF}) {
        for (const Case& c : cases) {
            const TMarked m = Marked(c.Text);
            TEasyEditSource doc;
            doc.Strings().SetText(m.Text);
            doc.Strings().SetLineBreak(lineBreak);
            TEasySourceTextAccess editor(doc);
            const QString before = m.Text.left(m.Caret);
            const int line = int(before.count(u'\n'));
            editor.SetCaret(QPoint(m.Caret - int(before.lastIndexOf(u'\n')) - 1, line));

            TTagData d;
            d.TagStart = 1;
            QString paramsText = QStringLiteral("stale");
            EXPECT_EQ(GetTagAtCaret(&editor, d, paramsText), c.Found) << c.Text;
            EXPECT_EQ(d.TagName, QString::fromLatin1(c.Name)) << c.Text;
            EXPECT_EQ(paramsText, QString::fromLatin1(c.ParamsText)) << c.Text;
            EXPECT_EQ(d.Params, nullptr) << c.Text; // the list of the call is gone again
        }
    }

    // The caller's own list receives the lines and stays the caller's.
    TEasyEditSource doc;
    doc.Strings().SetText(QStringLiteral("<a href=u>"));
    TEasySourceTextAccess editor(doc);
    editor.SetCaret(QPoint(4, 0));
    QStringList params;
    TTagData d;
    d.Params = &params;
    QString paramsText;
    EXPECT_TRUE(GetTagAtCaret(&editor, d, paramsText));
    EXPECT_EQ(d.Params, &params);
    EXPECT_EQ(params, QStringList{QStringLiteral("href=u")});
    EXPECT_EQ(GetTagParam(d, QStringLiteral("href")), QStringLiteral("u"));

    EXPECT_FALSE(GetTagAtCaret(nullptr, d, paramsText));
    EXPECT_TRUE(paramsText.isEmpty());
}

TEST(MarkupTags, FindNextTag) {
    struct Case {
        const char* Text; // the search starts after "|"
        const char* Name;
        bool AllowBang;
        const char* Found; // the expected name, nullptr for none
        const char* Tag;   // where it starts
        int Length;
        const char* Contents;
    };
    const Case cases[] = {
        {"|<DIV>", "div", false, nullptr, nullptr, 0, ""}, // names compare case-sensitively
        {"|<!DOCTYPE html><p>", "", true, "!DOCTYPE", "<!", 15, "!DOCTYPE html"},
        {"|<!DOCTYPE html><p>", "", false, "p", "<p", 3, "p"},
        {"|<?php if ($a<$b) ?><!-- <b> --><i class=x>", "", false, "i", "<i", 11, "i class=x"},
        {"|<% if a<c %><b>", "", false, "b", "<b", 3, "b"},
        {"|<!->x<b>", "", false, "b", "<b", 3, "b"}, // one "-" starts no comment
        {"|a < b > <c>", "", false, "c", "<c", 3, "c"},
        {"|<<p>", "", false, "p", "<p", 3, "p"},
        {"<p>|</p>", "", false, "/p", "</", 4, "/p"},
        {"|<my-el a=1>", "", false, "my-el", "<m", 11, "my-el a=1"},
        {"|<p title='a>b'>", "", false, "p", "<p", 12, "p title='a"}, // quotes not respected
        {"|<a\nhref = x\n>", "", false, "a", "<a", 13, "a\nhref = x\n"},
        // A tag left open at the end: its name and position, no length.
        {"|<p><div class=x", "div", false, "div", "<d", 0, ""},
        {"|<p><div class=x", "", false, "p", "<p", 3, "p"},
        {"|<p><div class=x", "b", false, nullptr, nullptr, 0, ""},
        {"|<?php echo 1;", "", false, nullptr, nullptr, 0, ""},
        {"|<!-- open comment <b>", "", false, nullptr, nullptr, 0, ""},
        {"<b>|", "", false, nullptr, nullptr, 0, ""},
        {"|", "", false, nullptr, nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        const TMarked m = Marked(c.Text);
        TMarkupTag t;
        t.Name = QStringLiteral("stale");
        const bool found =
            FindNextTag(m.Text, m.Caret + 1, QString::fromLatin1(c.Name), t, c.AllowBang);
        EXPECT_EQ(found, c.Found != nullptr) << c.Text;
        if (!c.Found)
            continue;
        EXPECT_EQ(t.Name, QString::fromLatin1(c.Found)) << c.Text;
        EXPECT_EQ(t.Position, At(m.Text, c.Tag)) << c.Text;
        EXPECT_EQ(t.Length, c.Length) << c.Text;
        EXPECT_EQ(t.Contents, QString::fromLatin1(c.Contents)) << c.Text;
    }
}

TEST(MarkupTags, FindPrevTag) {
    struct Case {
        const char* Text; // the tag's ">" lies before "|"
        const char* Name;
        const char* Found; // nullptr for none
        const char* Tag;
        int Length;
    };
    const Case cases[] = {
        // A ">" right after a single "-", comments and code islands are passed over.
        {"<b x><i -><!-- <u> --><?= $x ?>|", "", "b", "<b", 5},
        {"<a><% if a>b %>|", "", "a", "<a", 3},
        {"<p>a</p>|", "", "/p", "</", 4},
        {"<p>a</p>|", "p", "p", "<p", 3},
        {"<p>a</p>|", "P", nullptr, nullptr, 0},
        {"<p>|a", "", "p", "<p", 3},
        {"<p|>", "", nullptr, nullptr, 0}, // its ">" after the start
        {"<!DOCTYPE html>|", "", nullptr, nullptr, 0},
        // A ">" with no "<" before it: no tag ends there, none before (not one at 0).
        {"div>|", "", nullptr, nullptr, 0},
        {"x>y>|", "", nullptr, nullptr, 0},
        {"|", "", nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        const TMarked m = Marked(c.Text);
        TMarkupTag t;
        const bool found = FindPrevTag(m.Text, m.Caret, QString::fromLatin1(c.Name), t);
        EXPECT_EQ(found, c.Found != nullptr) << c.Text;
        if (!c.Found)
            continue;
        EXPECT_EQ(t.Name, QString::fromLatin1(c.Found)) << c.Text;
        EXPECT_EQ(t.Position, At(m.Text, c.Tag)) << c.Text;
        EXPECT_EQ(t.Length, c.Length) << c.Text;
    }
}

TEST(MarkupTags, MatchingTagsCountNesting) {
    struct Case {
        const char* Text; // the closing tag is looked for after "|", the opening one before it
        const char* Name;
        bool Close;
        int Expected; // the matching tag's "<", 0 when none
    };
    const Case cases[] = {
        {"<div>|<div></div></div>", "div", true, 17},
        {"<div><div></div>|</div>", "div", false, 1},
        {"<div><div>|</div></div>", "div", false, 6},
        {"<div>|<span></div>", "div", true, 12},
        {"<div>|<DIV></DIV></div>", "div", true, 17},
        {"<div>|<div></div>", "div", true, 0}, // the outer one is never closed
        {"<a>|<?php '</a>' ?></a>", "a", true, 19},
        // A tag left open at the end of the text ends the search; so does a closing one.
        {"<div>|<div", "div", true, 0},
        {"<div>|</div", "div", true, 0},
        {"<div>|<p class=x", "div", true, 0},
        // A tag written self-closed opens nothing.
        {"<div>|<div/></div>", "div", true, 12},
        {"<div><div/>|</div>", "div", false, 1},
        // Odd text before the closing tag.
        {"div></div>|", "div", false, 0},
        {">>>>|", "div", false, 0},
        {"|", "div", false, 0},
    };
    for (const Case& c : cases) {
        const TMarked m = Marked(c.Text);
        TMarkupTag t;
        const QString name = QString::fromLatin1(c.Name);
        const bool found = c.Close ? FindMatchingCloseTag(m.Text, m.Caret + 1, name, t)
                                   : FindMatchingOpenTag(m.Text, m.Caret, name, t);
        EXPECT_EQ(found, c.Expected != 0) << c.Text;
        if (found) {
            EXPECT_EQ(t.Position, c.Expected) << c.Text;
        }
    }
}

TEST(MarkupTags, GetEnclosingTag) {
    const QString html = Fixture("html-mini.ini");
    const QString noEndTagKeys = Fixture("no-endtag-keys.ini");
    const QString unreadable = QStringLiteral(CORVEL_TEST_DATA "/markupdefs"); // a folder
    struct Case {
        const char* Text;
        QString Definitions;
        const char* Found; // the name, nullptr for none
        const char* Tag;
    };
    // The rows alternate between files: the kept file is swapped when the name changes.
    const Case cases[] = {
        {"<p>a<br>b|", html, "p", "<p"},
        {"<p>a<br>b|", noEndTagKeys, "br", "<br"},
        {"<p>a<br>b|", html, "p", "<p"},
        {"<p>a<br>b|", QString(), "br", "<br"},
        {"<p>a<br>b|", unreadable, "br", "<br"},
        {"<p>a<img src=x>b|", html, "p", "<p"}, // section names compare without case
        {"<p>a<hr>b|", html, "hr", "<hr"},      // a section without "%endtag"
        {"<p>a<br/>b|", QString(), "p", "<p"},  // written self-closed
        {"<div><p>a</p>b|", html, "div", "<div"},
        {"<div><p>a</p><ul><li>x</li></ul>|", html, "div", "<div"},
        {"<ul><li>a</li><li>b|</li></ul>", html, "li", "<li>b"},
        {"<section><div><span>a</div>|", html, "section", "<section"}, // span left open
        {"<div><span>a</div>|", html, nullptr, nullptr},
        {"<p><?php if ($a<$b) ?>x|", html, "p", "<p"},
        {"<p><!-- <b> -->x|", html, "p", "<p"},
        {"<p>a|<b>x</b>", html, "p", "<p"},
        {"<p><b>x|", html, "b", "<b"},
        {"a|", html, nullptr, nullptr},
        {"|", html, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const TMarked m = Marked(c.Text);
        TMarkupTag t;
        const bool found = GetEnclosingTag(m.Text, m.Caret, t, c.Definitions);
        EXPECT_EQ(found, c.Found != nullptr) << c.Text << " " << c.Definitions.toStdString();
        if (!c.Found)
            continue;
        EXPECT_EQ(t.Name, QString::fromLatin1(c.Found)) << c.Text;
        EXPECT_EQ(t.Position, At(m.Text, c.Tag)) << c.Text;
    }
}

TEST(MarkupTags, TagBlocks) {
    struct Case {
        const char* Text;
        bool Enclosing; // GetEnclosingTagBlock from the caret, else GetTagBlock after it
        const char* Name;
        bool Found;
        const char* Contents;
        int TagStart;
        int Position;
        int TagEnd;
    };
    const Case cases[] = {
        {"|<div><div>a</div></div>x", false, "div", true, "<div>a</div>", 1, 6, 24},
        {"x|<p>a</p><div>b</div>", false, "div", true, "b", 10, 15, 22},
        {"|<DIV>a</DIV><div>b</div>", false, "div", true, "b", 13, 18, 25},
        {"|<a><?php echo '</a>' ?></a>", false, "a", true, "<?php echo '</a>' ?>", 1, 4, 28},
        {"|<div>a<div/>b</div>", false, "div", true, "a<div/>b", 1, 6, 20},
        {"|<item/><item>x</item>", false, "item", true, "", 1, 8, 8}, // an empty element
        {"|<p>a</p>", false, "div", false, "", 0, 0, 0},
        {"|<div>a", false, "div", false, "", 1, 6, 0},
        // Tags left open at the end of the text end the search.
        {"|<div class=x", false, "div", false, "", 1, 1, 0},
        {"|<div>a<div", false, "div", false, "", 1, 6, 0},
        {"|<div>a</div", false, "div", false, "", 1, 6, 0},
        // Both ends counted from the caret: an inner element of the same name is not paired
        // with the outer one.
        {"<div>a|<div>b</div>c</div>", true, "div", true, "a<div>b</div>c", 1, 6, 26},
        {"<div>a<div>b|</div>c</div>", true, "div", true, "b", 7, 12, 19},
        {"<div>a</div>|<div>b</div>", true, "div", false, "", 0, 0, 0},
        {"<div>a|", true, "div", false, "", 0, 0, 0},
        {"<div>a|</div", true, "div", false, "", 0, 0, 0},
        {"<span>x|</span>", true, "div", false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TMarked m = Marked(c.Text);
        TMarkupBlock b;
        b.Contents = QStringLiteral("stale");
        const QString name = QString::fromLatin1(c.Name);
        const bool found = c.Enclosing ? GetEnclosingTagBlock(m.Text, m.Caret, name, b)
                                       : GetTagBlock(m.Text, m.Caret + 1, name, b);
        EXPECT_EQ(found, c.Found) << c.Text;
        EXPECT_EQ(b.Contents, QString::fromLatin1(c.Contents)) << c.Text;
        EXPECT_EQ(b.TagStart, c.TagStart) << c.Text;
        EXPECT_EQ(b.Position, c.Position) << c.Text;
        EXPECT_EQ(b.TagEnd, c.TagEnd) << c.Text;
    }
}

// Small pages with what the scanners pass over: islands, comments, attributes over lines, a
// tag left open at the end.
const char* const Pages[] = {
    "<!DOCTYPE html>\n<html>\n<head>\n  <title>T</title>\n  <!-- <b>not a tag</b>\n  -->\n"
    "</head>\n<body class=\"main\"\n      id=x>\n<?php if ($a < $b) { ?>\n  <p>a<br>\n  b</p>\n"
    "<?php } ?>\n<div\n  title='x'>\n</div>\n</body>\n</html>\n",
    "<ul>\n<li><%= item %>\n<li><img\nsrc\n=\n'a.png'\n>\n</ul>\n<p title='a>b'\n",
    "<?xml version=\"1.0\"?>\n<list>\n  <item a=\"1\" />\n  <item>\n    text\n  </item>\n"
    "</list>\n<a href=\n",
};

// Position I of the LF text in the CR LF copy; I may be 0 or Length + 1.
int InCrLf(const QString& Lf, int I) {
    return I + int(Lf.left(std::max(I - 1, 0)).count(u'\n'));
}

QString WithoutCr(QString Text) {
    return Text.remove(u'\r');
}

TEST(MarkupTags, CrLfFindsWhatLfFinds) {
    for (const char* page : Pages) {
        const QString lf = QString::fromLatin1(page);
        QString crlf = lf;
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        const int n = int(lf.size());
        for (int k = 0; k <= n + 1; ++k) {
            const int kc = InCrLf(lf, k);
            for (const bool bang : {false, true}) {
                TMarkupTag a, b;
                const bool found = FindNextTag(lf, k, QString(), a, bang);
                ASSERT_EQ(FindNextTag(crlf, kc, QString(), b, bang), found) << page << k;
                EXPECT_EQ(b.Name, a.Name) << k;
                EXPECT_EQ(b.Position, InCrLf(lf, a.Position)) << k;
                EXPECT_EQ(b.Length == 0, a.Length == 0) << k;
                if (a.Length > 0) {
                    EXPECT_EQ(b.Position + b.Length, InCrLf(lf, a.Position + a.Length)) << k;
                }
                EXPECT_EQ(WithoutCr(b.Contents), a.Contents) << k;
            }
            TMarkupTag a, b;
            const bool found = FindPrevTag(lf, k, QString(), a);
            ASSERT_EQ(FindPrevTag(crlf, kc, QString(), b), found) << page << k;
            EXPECT_EQ(b.Name, a.Name) << k;
            EXPECT_EQ(b.Position, InCrLf(lf, a.Position)) << k;
            EXPECT_EQ(b.Position + b.Length, InCrLf(lf, a.Position + a.Length)) << k;
        }
        // The look-backs take the number of characters before the caret.
        for (int caret = 0; caret <= n; ++caret) {
            const int caretCrLf = InCrLf(lf, caret + 1) - 1;
            EXPECT_EQ(GetTagStartAt(crlf, caretCrLf), InCrLf(lf, GetTagStartAt(lf, caret)))
                << caret;
            EXPECT_EQ(GetTagStartAtSkipQuotes(crlf, caretCrLf),
                      InCrLf(lf, GetTagStartAtSkipQuotes(lf, caret)))
                << caret;
        }
    }
}

TEST(MarkupTags, EveryScanEndsOnArbitraryText) {
    // Seeded texts of the characters the scanners react to: every scan must end, and what
    // it finds must lie in the text where it says.
    TSeededRandom next(99);
    const QString alphabet = QStringLiteral("<>/?%!-ab ='\"\n");
    const QString a = QStringLiteral("a");
    const auto isTag = [](const QString& Text, const TMarkupTag& T) {
        if (T.Position < 1 || CharAt(Text, T.Position) != u'<')
            return false;
        return T.Length == 0 || CharAt(Text, T.Position + T.Length - 1) == u'>';
    };
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = next(24); i > 0; --i)
            text += alphabet[next(int(alphabet.size()))];
        const std::string shown = text.toStdString();
        for (int k = 0; k <= text.size() + 1; ++k) {
            const int start = GetTagStartAt(text, k);
            ASSERT_TRUE(start == 0 || (start <= k && CharAt(text, start) == u'<')) << shown;
            const int quoted = GetTagStartAtSkipQuotes(text, k);
            ASSERT_TRUE(quoted == 0 || (quoted <= k && CharAt(text, quoted) == u'<')) << shown;

            TTagData d;
            d.TagStart = k;
            ParseTagDataEx(text, true, d);
            ASSERT_TRUE(d.TagEnd >= k && d.TagEnd <= std::max<int>(k, int(text.size()))) << shown;

            TMarkupTag t;
            for (const QString& name : {QString(), a}) {
                if (FindNextTag(text, k, name, t, true)) {
                    ASSERT_TRUE(isTag(text, t) && t.Position >= k) << shown << " @" << k;
                }
                if (FindPrevTag(text, k, name, t)) {
                    ASSERT_TRUE(isTag(text, t) && t.Length > 0 && t.Position + t.Length - 1 <= k)
                        << shown << " @" << k;
                }
            }
            if (FindMatchingCloseTag(text, k, a, t)) {
                ASSERT_TRUE(isTag(text, t) && t.Name == QStringLiteral("/a") && t.Position >= k)
                    << shown;
            }
            if (FindMatchingOpenTag(text, k, a, t)) {
                ASSERT_TRUE(isTag(text, t) && t.Name == a && t.Position < k) << shown;
            }
            if (GetEnclosingTag(text, k, t, QString())) {
                ASSERT_TRUE(isTag(text, t) && t.Position < k) << shown;
            }
            TMarkupBlock b;
            for (const bool enclosing : {false, true}) {
                const bool found =
                    enclosing ? GetEnclosingTagBlock(text, k, a, b) : GetTagBlock(text, k, a, b);
                if (found) {
                    ASSERT_TRUE(b.TagStart >= 1 && b.TagStart < b.Position &&
                                b.Position <= b.TagEnd && b.TagEnd <= text.size() + 1 &&
                                text.mid(b.Position - 1).startsWith(b.Contents))
                        << shown << " @" << k;
                }
            }
        }
    }
}

} // namespace
