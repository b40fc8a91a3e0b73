#include "language/jsxparser.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;

void PrintTo(const TJsxTagMarker& M, std::ostream* Out) {
    *Out << "(" << M.Start << ", " << M.Length << ")";
}

namespace {

std::string Shown(const QString& Text) {
    QString s = Text.left(60);
    s.replace(u'\n', QStringLiteral("\\n")).replace(QChar(0), QStringLiteral("\\0"));
    return s.toStdString() + (Text.size() > 60 ? "..." : "");
}

// What the checks answer at Pos (1-based) of Text; the End fields are the APos the string
// forms move to (0 where they answer false).
struct TCheckCase {
    const char* Why;
    QString Text;
    int Pos;
    bool Opening;
    bool SelfClosing;
    int OpeningEnd;
    bool Full;
    int FullEnd;
    bool Closing;
};

TEST(JsxParser, ChecksAtAPosition) {
    const QString longName = QString(501, u'a');
    const TCheckCase cases[] = {
        {"element with an attribute", u"<div className=\"a\">x</div>"_s, 1, true, false, 20, true,
         27, false},
        {"self-closing after a braced value", u"<Foo bar={1} />"_s, 1, true, true, 16, true, 16,
         false},
        {"self-closing, no blank", u"<Foo/>"_s, 1, true, true, 7, true, 7, false},
        {"'/' must be followed by '>'", u"<Foo / >"_s, 1, false, false, 0, false, 0, false},
        {"script", u"<script>x</script>"_s, 1, false, false, 0, false, 0, false},
        {"SCRIPT", u"<SCRIPT/>"_s, 1, false, false, 0, false, 0, false},
        {"closing ScRiPt", u"</ScRiPt>"_s, 1, false, false, 0, false, 0, false},
        {"only the name script", u"<scripts/>"_s, 1, true, true, 11, true, 11, false},
        {"closing tag", u"</div>"_s, 1, false, false, 0, false, 0, true},
        {"nothing inside a closing tag", u"</ div>"_s, 1, false, false, 0, false, 0, false},
        {"comparison", u"a < b"_s, 3, false, false, 0, false, 0, false},
        {"fragment", u"<>text</>"_s, 1, false, false, 0, false, 0, false},
        {"fragment's end", u"</>"_s, 1, false, false, 0, false, 0, false},
        {"closing names not matched", u"<a><b></c></a>"_s, 1, true, false, 4, true, 15, false},
        {"dotted name", u"<Foo.Bar />"_s, 1, false, false, 0, false, 0, false},
        {"blanks around '='", u"<a b = \"c\">"_s, 1, false, false, 0, false, 0, false},
        {"'>' inside a quoted value", u"<a b=\"x>y\">"_s, 1, true, false, 12, false, 0, false},
        {"element as a value", u"<a b=<c/>/>"_s, 1, true, true, 12, true, 12, false},
        {"spread", u"<a {...props} b>x</a>"_s, 1, true, false, 17, true, 22, false},
        {"'}' in a string of a value", u"<a b={\"}\"}>"_s, 1, true, false, 12, false, 0, false},
        {"'}' in a comment of a value", u"<a b={x /* } */}>"_s, 1, true, false, 18, false, 0,
         false},
        {"no regular expression right after '{'", u"<a b={/}/}/>"_s, 1, false, false, 0, false, 0,
         false},
        {"regular expression after '('", u"<a b={(/}/)}/>"_s, 1, true, true, 15, true, 15, false},
        {"escaped quote", u"<a b='it\\'s'/>"_s, 1, true, true, 15, true, 15, false},
        {"no backquoted value", u"<a b=`x`/>"_s, 1, false, false, 0, false, 0, false},
        {"closing tag missing", u"<a>x"_s, 1, true, false, 4, false, 0, false},
        {"closing tag in a string of a child", u"<a>{\"</a>\"}</a>"_s, 1, true, false, 4, true, 16,
         false},
        {"children", u"<a>x<b>y</b>z</a>"_s, 1, true, false, 4, true, 18, false},
        {"lines inside the tag", u"<a\r\nb=\"1\"\n/>"_s, 1, true, true, 13, true, 13, false},
        {"from a later position", u"x=<a/>"_s, 3, true, true, 7, true, 7, false},
        {"a NUL ends the text", u"<a>\0</a>"_s, 1, true, false, 4, false, 0, false},
        {"name of 501 characters", "<" + longName + "/>", 1, true, true, 505, true, 505, false},
        {"name of 502 characters", "<" + longName + "a/>", 1, false, false, 0, false, 0, false},
    };
    for (const TCheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.Why) + ": " + Shown(c.Text));
        const QStringView rest = QStringView(c.Text).sliced(c.Pos - 1);
        int pos = c.Pos;
        bool selfClosing = !c.SelfClosing;
        EXPECT_EQ(TJsxParser::CheckJsxOpeningTagString(c.Text, pos, selfClosing), c.Opening);
        EXPECT_EQ(pos, c.Opening ? c.OpeningEnd : c.Pos);
        EXPECT_EQ(selfClosing, c.Opening ? c.SelfClosing : !c.SelfClosing);
        selfClosing = !c.SelfClosing;
        EXPECT_EQ(TJsxParser::CheckJsxOpeningTag(rest, selfClosing), c.Opening);
        EXPECT_EQ(selfClosing, c.Opening ? c.SelfClosing : !c.SelfClosing);
        pos = c.Pos;
        EXPECT_EQ(TJsxParser::CheckJsxFullTagString(c.Text, pos), c.Full);
        EXPECT_EQ(pos, c.Full ? c.FullEnd : c.Pos);
        EXPECT_EQ(TJsxParser::CheckJsxFullTag(rest), c.Full);
        EXPECT_EQ(TJsxParser::CheckJsxClosingTag(rest), c.Closing);
    }
}

// An empty text or a position outside 1 .. size + 1: false, nothing changed.
// A tag the text ends inside (the line the highlighter hands over ends before its ">"): a tag
// name, then what reads as attributes up to the end, values and braced expressions unfinished
// included. Anything that is no tag before the end, or no tag at all, is not one.
TEST(JsxParser, OpeningTagOpenAtTheTextsEnd) {
    const struct {
        const char16_t* Text;
        bool OpenAtEnd;
    } cases[] = {
        {u"<Button", true},
        {u"<Button  ", true},
        {u"<a b=\"1\" c", true},
        {u"<a b={1", true},
        {u"<a onClick={() => {", true},
        {u"<a b=\"x", true},
        {u"<a /", true},
        {u"<a>", false},      // a whole tag
        {u"<a b=1 c", false}, // no attribute value of a tag
        {u"<b ? 1 : 2", false},
        {u"<b && c", false},
        {u"< b", false},
        {u"<", false},
        {u"<script", false},
        {u"<Foo.Bar", false},
        {u"x", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        SCOPED_TRACE(text.toStdString());
        bool selfClosing = false, openAtEnd = !c.OpenAtEnd;
        EXPECT_EQ(TJsxParser::CheckJsxOpeningTag(text, selfClosing, openAtEnd), text == u"<a>");
        EXPECT_EQ(openAtEnd, c.OpenAtEnd);
    }
    // A tag past the share of characters is no tag, open or not.
    const QString endless = u"<a b={"_s + QString(TJsxParser::MaxTagReads + 10, u'x');
    bool selfClosing = false, openAtEnd = true;
    EXPECT_FALSE(TJsxParser::CheckJsxOpeningTag(endless, selfClosing, openAtEnd));
    EXPECT_FALSE(openAtEnd);
}

TEST(JsxParser, RejectsEmptyTextsAndPositionsOutside) {
    const struct {
        QString Text;
        int Pos;
    } cases[] = {{QString(), 1}, {u"<a/>"_s, 0}, {u"<a/>"_s, 6}, {u"<a/>"_s, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.Text) + " @" + std::to_string(c.Pos));
        int pos = c.Pos;
        bool selfClosing = true;
        const TJsxTagMarkers before = {{7, 7}};
        TJsxTagMarkers markers = before;
        EXPECT_FALSE(TJsxParser::CheckJsxFullTagString(c.Text, pos));
        EXPECT_FALSE(TJsxParser::CheckJsxOpeningTagString(c.Text, pos, selfClosing));
        EXPECT_FALSE(TJsxParser::ListJsxTags(c.Text, pos, markers));
        EXPECT_EQ(pos, c.Pos);
        EXPECT_TRUE(selfClosing);
        EXPECT_EQ(markers, before);
    }
    EXPECT_FALSE(TJsxParser::CheckJsxFullTag(QStringView()));
    EXPECT_FALSE(TJsxParser::CheckJsxClosingTag(QStringView()));
    // Just past the end: a text with nothing left to scan.
    int pos = 5;
    TJsxTagMarkers markers = {{1, 1}};
    EXPECT_TRUE(TJsxParser::ListJsxTags(u"<a/>", pos, markers));
    EXPECT_TRUE(markers.isEmpty());
    EXPECT_EQ(pos, 5);
}

TEST(JsxParser, ListsTheElementsOfCode) {
    const struct {
        const char* Why;
        QString Text;
        int Pos;
        TJsxTagMarkers Markers;
        int PosAfter;
    } cases[] = {
        {"inner before outer", u"x = <a><b/></a>;"_s, 1, {{8, 4}, {5, 11}}, 17},
        {"starts counted from APos", u"ab; <a/>"_s, 4, {{2, 4}}, 9},
        {"regular expression after '('", u"f(/<a>/)"_s, 1, {}, 9},
        {"regular expression after '= '", u"re = /<b>/; s = \"</b>\";"_s, 1, {}, 24},
        {"division after a blank", u"h = w / 2, s = \"/\", t = \"<b/>\";"_s, 1, {}, 32},
        {"strings, template strings and comments",
         u"s = \"<a/>\"; t = `<b/>`; u = '<c/>' // <d/>\n/* <e/> */"_s,
         1,
         {},
         54},
        {"comparisons", u"if (a < b && c > d) x = a<b;"_s, 1, {}, 29},
        {"fragment", u"<>text</>"_s, 1, {}, 10},
        {"fragment's children", u"<><a/><b>x</b></>"_s, 1, {{3, 4}, {7, 8}}, 18},
        {"closing tag missing: the scan goes on after its '<'", u"<a><b/>"_s, 1, {{4, 4}}, 8},
        {"listed once though met again", u"<x><a><b/></a>"_s, 1, {{7, 4}, {4, 11}}, 15},
        {"element in a child expression", u"<a>{<b/>}</a>"_s, 1, {{5, 4}, {1, 13}}, 14},
        {"element in an attribute", u"<a b={<c/>}/>"_s, 1, {{7, 4}, {1, 13}}, 14},
        {"an unclosed quote is one character", u"'x = <a/>"_s, 1, {{6, 4}}, 10},
        // A "<" where an operand ends compares, though an element could be read there.
        {"comparison after a name", u"x = a <b>c</b>;"_s, 1, {}, 16},
        {"comparison after ')'", u"if (f(n) <p> 0) { go(); } // </p>"_s, 1, {}, 34},
        {"comparison after ']' and a line break", u"x = a[0]\n<b>c</b>"_s, 1, {}, 18},
        {"comparison after a number", u"1 <b>c</b>"_s, 1, {}, 11},
        {"comparison after a string", u"'s' <b>c</b>"_s, 1, {}, 13},
        {"'<<' is one operator", u"x = y <<b>c</b>"_s, 1, {}, 16},
        {"a keyword as a property name", u"x.return <b>c</b>"_s, 1, {}, 18},
        {"after return", u"return <b/>;"_s, 1, {{8, 4}}, 13},
        {"after a comment that follows '='", u"x = /* c */ <b/>"_s, 1, {{13, 4}}, 17},
        {"after a line comment that follows '('", u"f( // c\n<b/>)"_s, 1, {{9, 4}}, 14},
        {"after '=>' and a line break", u"() =>\n  <b/>"_s, 1, {{9, 4}}, 13},
        {"fragment's text children", u"<>Total: <b>1</b></>"_s, 1, {{10, 8}}, 21},
        {"a NUL ends the scan", u"<a/>\0<b/>"_s, 1, {{1, 4}}, 5},
        {"10,001 unmatched '}' end the scan", QString(10001, u'}') + "<a/>", 1, {}, 10002},
        {"10,000 do not", QString(10000, u'}') + "<a/>", 1, {{10001, 4}}, 10005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Why) + ": " + Shown(c.Text));
        int pos = c.Pos;
        TJsxTagMarkers markers;
        ASSERT_TRUE(TJsxParser::ListJsxTags(c.Text, pos, markers));
        EXPECT_EQ(markers, c.Markers);
        EXPECT_EQ(pos, c.PosAfter);
    }
}

// Where a "<" may open an element, from the code before it: where an expression may start,
// not where "<" is the less-than operator; on one line and with the code before it on earlier
// lines.
TEST(JsxParser, ElementsStartWhereAnExpressionMay) {
    const struct {
        const char16_t* Before;
        bool May;
    } cases[] = {
        {u"", true},
        {u"x = ", true},
        {u"x=", true},
        {u"return ", true},
        {u"f(", true},
        {u"[", true},
        {u"a ? ", true},
        {u"a ? b : ", true},
        {u"a && ", true},
        {u"a || ", true},
        {u"() => ", true},
        {u"{", true},
        {u"}\n", true},
        {u"x, ", true},
        {u"!", true},
        {u"a + ", true},
        {u"a; ", true},
        {u"case ", true},
        {u"else ", true},
        {u"yield ", true},
        {u"await ", true},
        {u"typeof ", true},
        {u"x = /* c */ ", true},
        {u"const e = (\n  ", true},
        {u"return (\r\n\t", true},
        {u"if (a\n    && ", true},
        {u"a ", false},
        {u"if (a ", false},
        {u"if (a", false},
        {u"x.length ", false},
        {u"f(a) ", false},
        {u"a[0] ", false},
        {u"1 ", false},
        {u"1.5 ", false},
        {u"this ", false},
        {u"this.#x ", false},
        {u"'s' ", false},
        {u"\"s\" ", false},
        {u"`s` ", false},
        {u"a++ ", false},
        {u"i-- ", false},
        {u"x <", false},
        {u"x.return ", false},
        {u"a /* c */ ", false},
        {u"caf\u00e9 ", false},
        {u"if (a\n  ", false},
        {u"while (i\r\n", false},
    };
    for (const auto& c : cases) {
        const QString before = QString::fromUtf16(c.Before);
        EXPECT_EQ(TJsxParser::ElementMayStartAfter(before), c.May) << Shown(before);
    }
    // Only the end of a long text is looked at: a comment whose start lies further back is
    // not passed over, and its "/" reads as a division.
    const QString blanks(TJsxParser::LookBack, u' ');
    EXPECT_FALSE(TJsxParser::ElementMayStartAfter("a /*" + blanks.left(100) + "*/ "));
    EXPECT_TRUE(TJsxParser::ElementMayStartAfter("a /*" + blanks + "*/ "));
}

// ---- The bounds ---------------------------------------------------------------------------

// The characters one call reads.
qint64 ReadsOf(const std::function<void()>& Call) {
    const qint64 before = TJsxParser::ThreadReads();
    Call();
    return TJsxParser::ThreadReads() - before;
}

// What the highlighter asks at every "<" of Text, the view running to the end of the text.
int LookaheadAtEveryLessThan(const QString& Text) {
    int tags = 0;
    for (qsizetype i = Text.indexOf(u'<'); i >= 0; i = Text.indexOf(u'<', i + 1)) {
        const QStringView rest = QStringView(Text).sliced(i);
        bool selfClosing = false;
        if (TJsxParser::CheckJsxClosingTag(rest) ||
            TJsxParser::CheckJsxOpeningTag(rest, selfClosing))
            ++tags;
    }
    return tags;
}

// Element tags nested in one another N times: the one deep enough to hit the nesting bound is
// no element, and nothing outside it; the listing finds the innermost MaxNesting elements.
TEST(JsxParser, NestingIsBounded) {
    for (const int n : {TJsxParser::MaxNesting, TJsxParser::MaxNesting + 1}) {
        SCOPED_TRACE(n);
        const QString text = (u"<a>"_s).repeated(n) + (u"</a>"_s).repeated(n);
        int pos = 1;
        EXPECT_EQ(TJsxParser::CheckJsxFullTagString(text, pos), n <= TJsxParser::MaxNesting);
        pos = 1;
        TJsxTagMarkers markers;
        ASSERT_TRUE(TJsxParser::ListJsxTags(text, pos, markers));
        ASSERT_EQ(markers.size(), TJsxParser::MaxNesting);
        // The outermost element listed begins at the (n - MaxNesting + 1)th "<".
        EXPECT_EQ(markers.last().Start, 3 * (n - TJsxParser::MaxNesting) + 1);
        EXPECT_EQ(markers.last().Length, 7 * TJsxParser::MaxNesting);
    }
    // Through attribute values and child expressions alike.
    const int deep = TJsxParser::MaxNesting + 1;
    const QString viaAttributes = (u"<a b={"_s).repeated(deep) + (u"}/>"_s).repeated(deep);
    const QString viaChildren = (u"<a>{"_s).repeated(deep) + (u"}</a>"_s).repeated(deep);
    for (const QString& text : {viaAttributes, viaChildren}) {
        EXPECT_FALSE(TJsxParser::CheckJsxFullTag(text)) << Shown(text);
        EXPECT_TRUE(TJsxParser::CheckJsxFullTag(QStringView(text).sliced(text.indexOf(u'<', 1))))
            << Shown(text);
    }
}

// An opening tag check reads at most its share, wherever the "<" is and however long the text
// after it: a brace that never closes, or a comment that never ends.
TEST(JsxParser, ATagCheckReadsItsShareAtMost) {
    const QString unclosed = u"<a b={"_s + QString(1000000, u'x');
    bool selfClosing = false;
    const qint64 reads =
        ReadsOf([&] { EXPECT_FALSE(TJsxParser::CheckJsxOpeningTag(unclosed, selfClosing)); });
    EXPECT_LE(reads, TJsxParser::MaxTagReads + 1);
    // Within its share the same check succeeds.
    const QString closed = u"<a b={"_s + QString(1000, u'x') + u"}>"_s;
    EXPECT_TRUE(TJsxParser::CheckJsxOpeningTag(closed, selfClosing));
    // Every "<" opens a comment that the rest of the text never ends: each check stops at its
    // share instead of reading to the end.
    const QString comments = (u"<a b={/*"_s + QString(200, u'x')).repeated(400);
    const qint64 all = ReadsOf([&] { EXPECT_EQ(LookaheadAtEveryLessThan(comments), 0); });
    EXPECT_LE(all, 400 * (TJsxParser::MaxTagReads + 16));
    // A whole element reads more, but also only its share.
    const QString big = u"<a>{"_s + QString(6000000, u'x');
    EXPECT_LE(ReadsOf([&] { EXPECT_FALSE(TJsxParser::CheckJsxFullTag(big)); }),
              TJsxParser::MaxElementReads + 1);
}

// Unclosed elements each holding the next, with text between them: every level's children
// come back to the same "<" once more, and without remembering its answer that doubled the
// work per level.
TEST(JsxParser, UnclosedElementsAreReadOnce) {
    const QString text = (u"<a> "_s).repeated(60);
    int pos = 1;
    TJsxTagMarkers markers;
    const qint64 reads = ReadsOf([&] {
        EXPECT_FALSE(TJsxParser::CheckJsxFullTag(text));
        EXPECT_TRUE(TJsxParser::ListJsxTags(text, pos, markers));
    });
    EXPECT_TRUE(markers.isEmpty());
    EXPECT_LE(reads, 100 * text.size());
}

// 100,000 nested elements, braces and their unclosed forms: no crash, and the work of the
// listing, of a whole-element check and of the look-ahead at every "<" grows with the text
// (half the size, about half the reads).
TEST(JsxParser, DeepTextsInLinearWork) {
    const struct {
        const char* Why;
        const char16_t* Open;
        const char16_t* Middle;
        const char16_t* Close;
        int Markers; // listed at 100,000
    } shapes[] = {
        {"nested elements", u"<a>", u"", u"</a>", TJsxParser::MaxNesting},
        {"braces in code", u"{", u"<b/>", u"}", 1},
        {"braces in a child expression", u"{", u"", u"}", 1},
        {"elements in child expressions", u"<a>{", u"", u"}</a>", TJsxParser::MaxNesting},
        {"elements as attribute values", u"<a b=", u"<c/>", u"/>", TJsxParser::MaxNesting},
        {"braces in an attribute value", u"{", u"", u"}", 1},
        {"unclosed elements", u"<a>", u"", u"", 0},
        {"unclosed elements in child expressions", u"<a>{", u"", u"", 0},
        {"unclosed braces", u"{", u"<b/>", u"", 1},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.Why);
        const std::string why = s.Why;
        const auto make = [&](int N) {
            QString inner = QString::fromUtf16(s.Open).repeated(N) + QString::fromUtf16(s.Middle) +
                            QString::fromUtf16(s.Close).repeated(N);
            if (why == "braces in a child expression")
                return u"<a>"_s + inner + u"</a>"_s;
            if (why == "braces in an attribute value")
                return u"<a b="_s + inner + u"/>"_s;
            return inner;
        };
        qint64 reads[2] = {0, 0};
        int markersAt[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const QString text = make(k == 0 ? 50000 : 100000);
            reads[k] = ReadsOf([&] {
                int pos = 1;
                TJsxTagMarkers markers;
                ASSERT_TRUE(TJsxParser::ListJsxTags(text, pos, markers));
                EXPECT_EQ(pos, text.size() + 1);
                markersAt[k] = int(markers.size());
                pos = 1;
                TJsxParser::CheckJsxFullTagString(text, pos);
                LookaheadAtEveryLessThan(text);
            });
            // At most a nesting bound's worth of element starts per character.
            EXPECT_LE(reads[k], qint64(text.size()) * 16 * (TJsxParser::MaxNesting + 2));
        }
        EXPECT_EQ(markersAt[1], s.Markers);
        EXPECT_LE(double(reads[1]) / double(reads[0]), 2.1)
            << reads[0] << " reads at 50,000, " << reads[1] << " at 100,000";
    }
}

} // namespace
