#include "editor/model/easyregexpr.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct TMatchCase {
    const char16_t* Pattern;
    bool CaseSensitive;
    const char16_t* Subject;
    int Length; // -1: no match
    bool LineStart = true;
};

// The look-ahead of the script rules that tells a regular-expression literal from a division:
// escapes and bracketed runs inside, and a closing slash on the line.
const char16_t kSlashLiteral[] = u"/{?={{\\\\.}|{\\[{{\\\\.}|[^\\]\\\\]}*\\]}|[^/\\\\\\[]}+/}";

// Every construct of the dialect with subjects that match and subjects that do not.
const TMatchCase kMatchCases[] = {
    // literals, case and character codes
    {u"abc", false, u"ABCD", 3},
    {u"abc", true, u"ABCD", -1},
    {u"abc", true, u"abd", -1},
    {u"a#32b", true, u"a b", 3},
    {u"#9", true, u"\t", 1},
    {u"\\.", true, u".", 1},
    {u"\\.", true, u"x", -1},
    {u"\\!", true, u"!", 1},
    {u"a.", true, u"ab", 2},
    {u"a.", true, u"a", 1},   // "." matches the end of the text once without consuming
    {u"a..", true, u"a", -1}, // but not twice
    // classes
    {u"[a-z]", false, u"Q", 1},
    {u"[a-z]", true, u"Q", -1},
    {u"[é]", false, u"é", 1}, // members and text fold the same way when case is ignored
    {u"[é]", false, u"É", 1},
    {u"[#224-#255]", false, u"\u00ff", 1},                  // "ÿ": its upper case lies above 255
    {u"\\$[a-z#L]+", false, u"$caf\u00e9\u65e5\u672c1", 7}, // "#L": letters above ASCII
    {u"[a-z#L]+", true, u"ab\u0301\u0663x", 5},             // marks and digits too
    {u"[#L]", true, u"\u2026", -1},                         // but no punctuation
    {u"[#L]", true, u"\u00a0", -1},                         // nor a no-break space
    {u"[#L]", true, u"e", -1},                              // nor ASCII
    {u"[^#L]", true, u"\u00e9", -1},
    {u"[#48-#57]+", true, u"2024x", 4},
    {u"[^a]", true, u"b", 1},
    {u"[^a]", true, u"a", -1},
    {u"[^a]", true, u"\u0101", 1}, // codes above 255 are never members
    {u"[a]", true, u"\u0161", -1},
    {u"[a\\-z]", true, u"-", 1},
    {u"[a\\-z]", true, u"b", -1},
    {u"[a-c-e]", true, u"d", 1}, // the range start stays the previous member: a..c, a..e
    {u"[\\q]", true, u"\\", 1},  // before other characters the backslash is itself a member
    {u"x[^a]", true, u"x", 1},   // a negated class admits the end of the text
    // repeats
    {u"a+", true, u"aaab", 3},
    {u"a+", true, u"b", -1},
    {u"a*b", true, u"aaab", 4},
    {u"a*b", true, u"b", 1},
    {u"[a-z]*x", true, u"abcx", 4},
    {u"[a-z]*x", true, u"x", 1},
    {u"{ab}*abc", true, u"ababc", 5}, // repetitions are given back one at a time
    {u"{ab}+", true, u"ababa", 4},
    {u"{a[0-9]*}+", true, u"a12a3b", 5},
    {u"a*", true, u"", 1}, // a zero-width match reports one character
    // alternation: an operand followed by "|" means the operand, or else the rest
    {u"{ab}|cd", true, u"abzz", 2},
    {u"{ab}|cd", true, u"cdzz", 2},
    {u"{ab}|cd", true, u"acd", -1},
    {u"a|b", true, u"b", 1},
    {u"a|b", true, u"c", -1},
    // inside a group the operand, or else the rest, ends that group only: matching goes on
    // after it, and a later failure comes back to try the rest
    {u"{a|b}*X", true, u"abab", -1},
    {u"{a|b}*X", true, u"ababX", 5},
    {u"{a|b}*X", true, u"X", 1},
    {u"{a|b}*X", true, u"abcX", -1},
    {u"{a|b}*b", true, u"abab", 4},
    {u"{a|b}+X", true, u"baX", 3},
    {u"{a|b}+X", true, u"ba", -1},
    {u"x{a|b}y", true, u"xa", -1},
    {u"x{a|b}y", true, u"xay", 3},
    {u"x{a|b}y", true, u"xby", 3},
    {u"{a|b|c}*X", true, u"cabX", 4},
    {u"{a|b|c}*X", true, u"cab", -1},
    {u"{?=a|b}x", true, u"ax", -1}, // the look-ahead still gives its characters back
    {u"{?=a|b}b", true, u"b", 1},
    // nested groups
    {u"{{a|b}c}*X", true, u"acbcX", 5},
    {u"{{a|b}c}*X", true, u"aX", -1},
    {u"{{a|b}c}*X", true, u"acb", -1},
    {u"{x{a|b}*y}*Z", true, u"xabyxbyZ", 8},
    {u"{x{a|b}*y}*Z", true, u"xabyxb", -1},
    {u"{xa*b}*c", true, u"xabbc", -1}, // a repetition resumed halfway does not repeat its tail
    {u"{xa*b}*c", true, u"xabxbc", 6},
    // alternatives of different lengths: a shorter one is tried when the longer one leaves
    // nothing for the rest
    {u"{{abc}|a}*c", true, u"abcac", 5},
    {u"{{abc}|a}*c", true, u"abcab", -1},
    {u"{{ab}|a}*b", true, u"ab", 2},
    {u"{{ab}|a}*b", true, u"aab", 3},
    {u"{{abc}|a}X", true, u"abcX", 4},
    {u"{{abc}|a}X", true, u"aX", 2},
    {u"{{abc}|a}X", true, u"abX", -1},
    // a literal's look-ahead fails without a closing slash, whatever the literal holds
    {kSlashLiteral, true, u"/a\\/b/", 1},
    {kSlashLiteral, true, u"/[/]x/", 1},
    {kSlashLiteral, true, u"/a\\.b", -1},
    {kSlashLiteral, true, u"/[a] b", -1},
    {kSlashLiteral, true, u"/x[a", -1},
    // anchors
    {u"^a", true, u"a", 1},
    {u"^a", true, u"a", -1, false},
    {u"a$", true, u"a", 1},
    {u"a$", true, u"ab", -1},
    {u"^$", true, u"", 1},
    // look-ahead
    {u"a{?=b}", true, u"ab", 1},
    {u"a{?=b}", true, u"ac", -1},
    {u"a{?!b}", true, u"ac", 1},
    {u"a{?!b}", true, u"ab", -1},
    {u"a{?!b}", true, u"a", 1},
    {u"^[#9#32]*EOT{?![a-z_A-Z0-9]}", true, u"\tEOT", 4},
    {u"^[#9#32]*EOT{?![a-z_A-Z0-9]}", true, u"EOTX", -1},
    {u"^[#9#32]*EOT{?![a-z_A-Z0-9]}", true, u"EOT", 3},
    {u"^[#9#32]*EOT{?![a-z_A-Z0-9]}", true, u"  EOT;", 5},
    // negation levels: at the top level "!" negates everything after it, the end included
    {u"!a", true, u"b", 1},
    {u"!a", true, u"a", -1},
    {u"ab!c", true, u"abc", -1},
    {u"ab!c", true, u"abd", 1},
    // inside a group it negates one item: a failing negated item ends the match at once
    {u"{!a}b", true, u"ab", 2},
    {u"{!a}b", true, u"xb", 1},
    // "!{" negates the group's items and the first item after it
    {u"!{ab}c", true, u"abc", 3},
    {u"!{ab}c", true, u"abx", 1},
    {u"!{ab}c", true, u"x", 1},
    // an escaped character is one element for "!"
    {u"{!\\.}x", true, u".x", 2},
    {u"{!\\.}x", true, u"yx", 1},
};

void PrintTo(const TMatchCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.Pattern).toStdString() << " on \""
        << QString::fromUtf16(c.Subject).toStdString() << "\"";
}

class PatternMatch : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(PatternMatch, MatchesAsSpecified) {
    const TMatchCase& c = GetParam();
    TEasyRegExpr re(QString::fromUtf16(c.Pattern), c.CaseSensitive);
    bool lineEnd = false;
    int len = 0;
    bool ok = re.StringMatch(QString::fromUtf16(c.Subject), 0, c.LineStart, lineEnd, len);
    if (c.Length < 0) {
        EXPECT_FALSE(ok) << "length " << len;
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(len, c.Length);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialect, PatternMatch, ::testing::ValuesIn(kMatchCases));

struct TErrorCase {
    const char16_t* Pattern;
    int Position;
};

const TErrorCase kErrorCases[] = {
    {u"[]", 2},                     // empty class: at its "]"
    {u"a[\u0161]", 4},              // only members above 255: empty
    {u"[ab", 1},                    // unclosed class: at its "["
    {u"a{b", 2},                    // unclosed brace
    {u"ab}", 3},                    // unopened brace
    {u"*a", 1},                     // operator at the start
    {u"^*", 2},                     // after a caret
    {u"a$+", 3},                    // after a dollar
    {u"a**", 3},                    // after another operator
    {u"{*}", 2},                    // nothing to repeat
    {u"a#", 2},                     // a number sign without digits
    {u"#x", 1},        {u"a\\", 2}, // a backslash at the end
    {u"a!", 2},                     // "!" at the end
    {u"!*", 2},                     // "!" before an operator
    {u"[-a]", 2},                   // a range without a start
    {u"{?x}", 3},                   // "{?" not followed by "=" or "!"
    {u"#99999", 1},                 // not a character code
    {u"[a-#L]", 5},                 // "#L" cannot end a range
    {u"[#L-z]", 4},                 // nor start one
};

void PrintTo(const TErrorCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.Pattern).toStdString();
}

class PatternError : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(PatternError, RaisesInvalidMaskWithPosition) {
    const TErrorCase& c = GetParam();
    const QString pattern = QString::fromUtf16(c.Pattern);
    try {
        TEasyRegExpr re(pattern, true);
        FAIL() << "compiled: " << pattern.toStdString();
    } catch (const EEasyRegExprError& e) {
        EXPECT_EQ(e.Position(), c.Position) << pattern.toStdString();
        EXPECT_EQ(e.Message(),
                  QStringLiteral("%1 is invalid mask at (%2)").arg(pattern).arg(c.Position));
    }
}

INSTANTIATE_TEST_SUITE_P(Dialect, PatternError, ::testing::ValuesIn(kErrorCases));

TEST(EasyRegExpr, NestingDeeperThanTheLimitIsASyntaxError) {
    // Each nested repeated group is one more level of recursion when matching: a hostile
    // scheme nested a hundred thousand deep crashed the highlighter.
    auto nested = [](int Depth) {
        return QString(Depth, u'{') + QStringLiteral("a") + QStringLiteral("}*").repeated(Depth);
    };
    const int limit = TEasyRegExpr::MaxGroupDepth;
    TEasyRegExpr deepest(nested(limit), true);
    bool lineEnd = false;
    int len = 0;
    EXPECT_TRUE(deepest.StringMatch(u"aaa", 0, true, lineEnd, len));
    EXPECT_EQ(len, 3);
    for (const int depth : {limit + 1, 100000}) {
        try {
            TEasyRegExpr re(nested(depth), true);
            FAIL() << "compiled at depth " << depth;
        } catch (const EEasyRegExprError& e) {
            EXPECT_EQ(e.Position(), limit + 1);
        }
    }
}

TEST(EasyRegExpr, ReportsLineEndAndCaptures) {
    TEasyRegExpr re(QStringLiteral("<<<#32*{[A-Z_]+}x|$"), true);
    re.MustCaptureGroups = true;
    bool lineEnd = false;
    int len = 0;
    ASSERT_TRUE(re.StringMatch(u"<<< EOT", 0, true, lineEnd, len));
    EXPECT_EQ(len, 7);
    EXPECT_TRUE(lineEnd);
    ASSERT_EQ(re.CaptureGroups.size(), 1);
    EXPECT_EQ(re.CaptureGroups[0], QStringLiteral("EOT"));
}

TEST(EasyRegExpr, CapturesAreUndoneWhenBacktracking) {
    // The group first swallows "ABC", then gives "C" back so that the last item can match.
    TEasyRegExpr re(QStringLiteral("{[A-Z]*}C"), true);
    re.MustCaptureGroups = true;
    bool lineEnd = false;
    int len = 0;
    ASSERT_TRUE(re.StringMatch(u"ABC", 0, true, lineEnd, len));
    EXPECT_EQ(len, 3);
    ASSERT_FALSE(re.CaptureGroups.isEmpty());
    EXPECT_EQ(re.CaptureGroups[0], QStringLiteral("AB"));
}

TEST(EasyRegExpr, RepeatedCapturingGroupsStayLinear) {
    // Every repetition enters the group again: each backtrack point used to save a copy of all
    // captures so far, quadratic in the repetitions.
    TEasyRegExpr re(QStringLiteral("{[a-z]}*{y}x"), true);
    re.MustCaptureGroups = true;
    const QString subject = QString(100000, u'q') + QStringLiteral("yx");
    bool lineEnd = false;
    int len = 0;
    ASSERT_TRUE(re.StringMatch(subject, 0, true, lineEnd, len));
    EXPECT_EQ(len, subject.size());
    // The work is counted: steps and saved capture events grow with the subject, not with the
    // square of the repetitions (each backtrack point keeps a chain head, never a copy).
    TEasyRegExprContext ctx;
    TEasyRegExprMatch m;
    ASSERT_TRUE(re.Match(ctx, subject, 0, true, m));
    EXPECT_LE(ctx.Steps, 8 * qint64(subject.size()));
    EXPECT_LE(qint64(ctx.Nodes.size()), 4 * qint64(subject.size()));
    // The repetition gave back "y" to the second group: its capture went with it.
    ASSERT_EQ(re.CaptureGroups.size(), 100001);
    EXPECT_EQ(re.CaptureGroups[99999], QStringLiteral("q"));
    EXPECT_EQ(re.CaptureGroups.last(), QStringLiteral("y"));
}

TEST(EasyRegExpr, AlternativesInRepeatedGroupsStayLinear) {
    // Each repetition leaves a backtrack point for the rest of its group and one for ending the
    // repetition there. A point that only leads where matching goes on anyway (the operand
    // failed, or the repetition did) must not be resumed: such copies multiply with every
    // repetition, and a line with a slash and no closing one took the whole step limit.
    struct TCase {
        const char16_t* Pattern;
        QString Subject;
        int Length; // -1: no match
    };
    const int n = 10000;
    const QString letters = QStringLiteral("ab").repeated(n / 2);
    const TCase cases[] = {
        {u"{a|b}*X", letters, -1},
        {u"{a|b}*X", letters + u'X', n + 1},
        {u"{{ab}|a}*b", letters, n},
        {u"{x{a|b}*y}*Z", QStringLiteral("xaby").repeated(n / 4), -1},
        {kSlashLiteral, u'/' + QStringLiteral("a\\.[b]c d").repeated(n / 10), -1},
        {kSlashLiteral, u'/' + QStringLiteral("a\\.[b]c d").repeated(n / 10) + u'/', 1},
        {kSlashLiteral, u'/' + QStringLiteral("[a\\]b").repeated(n / 7), -1},
    };
    for (const TCase& c : cases) {
        TEasyRegExpr re(QString::fromUtf16(c.Pattern), true);
        TEasyRegExprContext ctx;
        TEasyRegExprMatch m;
        const bool ok = re.Match(ctx, c.Subject, 0, true, m);
        const std::string name = QString::fromUtf16(c.Pattern).toStdString();
        EXPECT_FALSE(ctx.Capped) << name;
        EXPECT_EQ(ok ? m.Length : -1, c.Length) << name;
        EXPECT_LE(ctx.Steps, 12 * qint64(c.Subject.size())) << name;
    }
}

TEST(EasyRegExpr, MatchesAtAPositionOnlyWithLineStartForCaret) {
    TEasyRegExpr re(QStringLiteral("^b"), true);
    bool lineEnd = false;
    int len = 0;
    EXPECT_FALSE(re.StringMatch(u"ab", 1, false, lineEnd, len));
    EXPECT_TRUE(re.StringMatch(u"ab", 1, true, lineEnd, len));
}

TEST(EasyRegExpr, FindForwardsAndBackwards) {
    TEasyRegExpr re(QStringLiteral("b+"), true);
    int pos = 0, len = 0;
    ASSERT_TRUE(re.Find(u"abbcb", true, len, pos));
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(len, 2);
    pos = 4;
    ASSERT_TRUE(re.Find(u"abbcb", false, len, pos));
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(len, 1);
    pos = 0;
    EXPECT_FALSE(re.Find(u"xyz", true, len, pos));
    EXPECT_EQ(pos, -1);

    TEasyRegExpr dollar(QStringLiteral("$"), true);
    pos = 0;
    ASSERT_TRUE(dollar.Find(u"abc", true, len, pos));
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(len, 0);

    TEasyRegExpr caret(QStringLiteral("^a"), true);
    pos = 1;
    EXPECT_FALSE(caret.Find(u"aa", true, len, pos)); // "^" only matches at column 0
    TEasyRegExpr empty(QStringLiteral("^$"), true);
    pos = 0;
    EXPECT_TRUE(empty.Find(u"", true, len, pos));
}

TEST(EasyRegExpr, FirstItemAndEmptyLine) {
    EXPECT_TRUE(TEasyRegExpr(QStringLiteral("^$"), true).EmptyLine());
    EXPECT_FALSE(TEasyRegExpr(QStringLiteral("^a"), true).EmptyLine());
    TEasyRegExpr a(QStringLiteral("^[#9#32]*x"), true);
    ASSERT_NE(a.FirstItem(), nullptr);
    EXPECT_EQ(a.FirstItem()->Kind, rikZeroOrMore);
    TEasyRegExpr b(QStringLiteral("{x}y"), false);
    EXPECT_EQ(b.FirstItem()->Kind, rikChar);
    EXPECT_EQ(b.FirstItem()->Char, u'X');
    TEasyRegExpr c(QStringLiteral("^$"), true);
    EXPECT_EQ(c.FirstItem()->Kind, rikEnd);
}

TEST(EasyRegExpr, FirstBucketsCoverEveryPossibleStart) {
    auto buckets = [](const char16_t* p, bool cs, bool* front = nullptr) {
        TEasyRegExpr re(QString::fromUtf16(p), cs);
        std::bitset<257> b;
        bool f = false;
        re.FirstBuckets(b, f);
        if (front)
            *front = f;
        return b;
    };
    auto b = buckets(u"{ab}|cd", true); // both alternatives
    EXPECT_TRUE(b.test('a'));
    EXPECT_TRUE(b.test('c'));
    EXPECT_EQ(b.count(), 2u);
    b = buckets(u"[ab]*x", true); // a leading optional repeat
    EXPECT_TRUE(b.test('a') && b.test('b') && b.test('x'));
    EXPECT_EQ(b.count(), 3u);
    b = buckets(u"abc", false); // upper-cased when case is ignored
    EXPECT_TRUE(b.test('A'));
    EXPECT_EQ(b.count(), 1u);
    b = buckets(u"^$", true);
    EXPECT_TRUE(b.test(0));
    EXPECT_EQ(b.count(), 1u);
    b = buckets(u"^[#9#32]*", true); // may match nothing after a caret: every bucket
    EXPECT_TRUE(b.all());
    bool front = false;
    b = buckets(u"!a", true, &front);
    EXPECT_TRUE(b.all());
    EXPECT_TRUE(front);
    b = buckets(u"[^a]", true);
    EXPECT_FALSE(b.test('a'));
    EXPECT_TRUE(b.test(256));
    b = buckets(u"\u0101x", true);
    EXPECT_TRUE(b.test(256));
    b = buckets(u"[#L]", false); // letters above 255 and the Latin-1 ones, folded
    EXPECT_TRUE(b.test(256));
    EXPECT_TRUE(b.test(0xC9));
    EXPECT_FALSE(b.test('A'));
    EXPECT_FALSE(b.test(0xA0));
}

TEST(EasyRegExpr, PathologicalPatternGivesUp) {
    // Nested repeats over a text without the final character take polynomial time; the match
    // gives up at its step limit instead.
    TEasyRegExpr re(QStringLiteral(".*.*.*.*.*b"), true);
    TEasyRegExprContext ctx;
    TEasyRegExprMatch m;
    const QString subject(200, u'a');
    EXPECT_FALSE(re.Match(ctx, subject, 0, true, m));
    EXPECT_TRUE(ctx.Capped);
    EXPECT_LE(ctx.Steps, TEasyRegExpr::DefaultStepLimit(200) + 1);
}

TEST(EasyRegExpr, SearchOverALongLineIsBounded) {
    // Every start position scans to the line end and fails: quadratic in the line length, so
    // the search has one budget for all its candidates and says when it used it up.
    const QString line(100000, u'a');
    struct TCase {
        const char16_t* Pattern;
        bool Forward;
    };
    for (const TCase& c : {TCase{u"a*b", true}, TCase{u"a*b", false}, TCase{u".*.*b", true}}) {
        TEasyRegExpr re(QString::fromUtf16(c.Pattern), true);
        int pos = c.Forward ? 0 : int(line.size()) - 1;
        int len = 0;
        EXPECT_FALSE(re.Find(line, c.Forward, len, pos));
        // The step that crosses the budget is the last one counted.
        EXPECT_LE(re.FindSteps(), TEasyRegExpr::FindStepBudget(int(line.size())) + 1)
            << QString::fromUtf16(c.Pattern).toStdString();
        EXPECT_TRUE(re.FindCapped());
        EXPECT_EQ(pos, -1);
    }
    // Searches that need no giving up say so, found or not.
    TEasyRegExpr plain(QStringLiteral("ab"), true);
    int pos = 0;
    int len = 0;
    EXPECT_FALSE(plain.Find(line, true, len, pos));
    EXPECT_FALSE(plain.FindCapped());
    const QString tail = line + QStringLiteral("ab");
    pos = 0;
    EXPECT_TRUE(plain.Find(tail, true, len, pos));
    EXPECT_EQ(pos, line.size());
    EXPECT_FALSE(plain.FindCapped());
}

// Find takes the first place from Pos on (forwards or backwards) where a match succeeds, and
// passes over the places no match can start at untried. Both give the answer that trying every
// place gives, for every construct of the dialect, with letters whose case maps across the
// Latin-1 boundary (ÿ, µ, dotless i, long s, the Kelvin sign) and tabs.
TEST(EasyRegExpr, FindSkipsOnlyPlacesNoMatchCanStartAt) {
    std::vector<QString> patterns;
    for (const TMatchCase& c : kMatchCases)
        patterns.push_back(QString::fromUtf16(c.Pattern));
    for (const char16_t* p :
         {u"ne+dl[a-e]", u"\u00ff", u"[\u00ff]", u"\u00b5", u"\u0131", u"\u017f", u"\u212a",
          u"stra\u00dfe", u"[#L]+x", u"{?=ab}a", u"{?!ab}a", u"[k]", u"s"})
        patterns.push_back(QString::fromUtf16(p));
    const QStringList texts = {
        QStringLiteral("abcd ABCD ab aaab cdzz acd needle neeedla"),
        QStringLiteral("xa. b\\ .x!q-z 2024x a12a3b"),
        QString::fromUtf16(u"\u00ff\u0178 \u00b5\u039c \u0131I \u017fS \u212ak "
                           u"STRASSE stra\u00dfe caf\u00e9\u65e5x"),
        QStringLiteral("\tEOT;  EOTX EOT ab"),
    };
    for (const QString& pattern : patterns)
        for (bool cs : {true, false}) {
            TEasyRegExpr re(pattern, cs);
            TEasyRegExprContext ctx;
            TEasyRegExprMatch m;
            for (const QString& text : texts)
                for (bool forward : {true, false})
                    for (int start = 0; start < text.size(); ++start) {
                        int want = -1;
                        int wantLen = 0;
                        for (int k = start; k >= 0 && k < text.size(); k += forward ? 1 : -1)
                            if (re.Match(ctx, text, k, 0, true, m)) {
                                want = k;
                                wantLen = m.NegatedEnd ? 1 : std::max(0, m.End - k);
                                break;
                            }
                        int pos = start;
                        int len = 0;
                        const bool found = re.Find(text, forward, len, pos);
                        EXPECT_EQ(found ? pos : -1, want)
                            << pattern.toStdString() << (cs ? "" : " (any case)") << " in "
                            << text.toStdString() << (forward ? " from " : " back from ") << start;
                        if (found && want >= 0) {
                            EXPECT_EQ(len, wantLen) << pattern.toStdString() << " at " << pos;
                        }
                    }
        }
    // The places passed over cost no steps: a long line without a place to start at is
    // searched in none.
    TEasyRegExpr needle(QStringLiteral("ne+dl[a-e]"), false);
    const QString line = QString(100000, u'x') + QStringLiteral("NEEDLE");
    int pos = 0;
    int len = 0;
    ASSERT_TRUE(needle.Find(line, true, len, pos));
    EXPECT_EQ(pos, 100000);
    EXPECT_LE(needle.FindSteps(), 20);
}

TEST(EasyRegExpr, EscapeMakesAnyTextLiteral) {
    const QString id = QStringLiteral("a{b}*[c]!#1|$^.\\");
    TEasyRegExpr re(TEasyRegExpr::Escape(id), true);
    bool lineEnd = false;
    int len = 0;
    ASSERT_TRUE(re.StringMatch(id, 0, true, lineEnd, len));
    EXPECT_EQ(len, id.size());
}

} // namespace
