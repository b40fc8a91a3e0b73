/*
 * Checks the bracket index, the bracket search over plain text, and the special-word table and
 * lists against fixed inputs. Lines go through a helper that fills four lists, one per bracket
 * kind, and the results are compared as strings, so a failure shows the whole list. The text
 * search runs from a table of cases and reads lines and comment ranges through callbacks, without
 * an index. The last test drives the index and a simple sorted vector with the same random edits
 * and expects equal counts, lookups and contents. Points are (column, line) throughout, while
 * several functions take the line first.
 */
#include "editor/model/easybrackets.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

// Owns one list per bracket kind. Refs() hands out pointers to the members, so they are good only
// while the TLists object lives, and their order must stay curly, round, square, angle.
struct TLists {
    TEasyBracketsList Curly, Round, Square, Angle;
    TEasyBracketLists Refs() { return {&Curly, &Round, &Square, &Angle}; }
};

void IndexLines(TLists& L, const QStringList& Lines, const TEasyCharSet& Supported) {
    for (int i = 0; i < Lines.size(); ++i)
        EasyIndexLineBrackets(L.Refs(), i, Lines[i], Supported);
}

std::string Points(const TEasyBracketsList& List) {
    std::string s;
    for (const TEasyBracketItem& b : List.Items())
        s += (b.FOpen ? "+" : "-") + std::to_string(b.FPoint.x()) + "," +
             std::to_string(b.FPoint.y()) + " ";
    return s;
}

TEasyBracketScanSource Source(const QStringList& Lines,
                              std::function<bool(int, int)> InComment = {}) {
    TEasyBracketScanSource s;
    s.LineCount = int(Lines.size());
    // The lambda holds its own copy of the lines, so the source does not depend on the caller's
    // list. QStringList::value gives an empty string for a line outside the list instead of
    // failing.
    s.LineText = [Lines](int Line) { return Lines.value(Line); };
    s.InComment = std::move(InComment);
    return s;
}

} // namespace

TEST(EasyBrackets, IndexesALineByKind) {
    TLists l;
    const QStringList php{QStringLiteral("<?php if ($a[1] > f(2)) {"),
                          QStringLiteral("    echo '}'; // a < b"), QStringLiteral("}")};
    IndexLines(l, php, EasyDefaultBrackets());
    EXPECT_EQ(Points(l.Round), "+9,0 +19,0 -21,0 -22,0 ");
    EXPECT_EQ(Points(l.Square), "+12,0 -14,0 ");
    // Brackets in strings and comments are indexed too: the views decide which ones count.
    EXPECT_EQ(Points(l.Curly), "+24,0 -10,1 -0,2 ");
    EXPECT_EQ(l.Angle.Count(), 0) << "a less-than sign is no bracket by default";

    // Re-indexing a line replaces its entries and leaves the others alone.
    EasyIndexLineBrackets(l.Refs(), 1, u"echo 1;", EasyDefaultBrackets());
    EXPECT_EQ(Points(l.Curly), "+24,0 -0,2 ");

    TLists tags;
    TEasyCharSet withAngles = EasyDefaultBrackets();
    // Angle brackets take part only when the caller adds them to the supported set. The tag line
    // then gives eight entries, four opening and four closing, alternating from column 0.
    withAngles |= EasyCharSet(u"<>");
    IndexLines(tags, {QStringLiteral("<div><b>x</b></div>")}, withAngles);
    EXPECT_EQ(tags.Angle.Count(), 8);
    EXPECT_TRUE(tags.Angle[0].FOpen);
    EXPECT_FALSE(tags.Angle[1].FOpen);
}

TEST(EasyBrackets, ListMatchesAcrossLines) {
    TLists l;
    const QStringList lines{QStringLiteral("f(a, (b),"), QStringLiteral("  g(c)) + (d)")};
    // The round list now holds, by index: 0 (1,0) open, 1 (5,0) open, 2 (7,0) close, 3 (3,1) open,
    // 4 (5,1) close, 5 (6,1) close, 6 (10,1) open, 7 (12,1) close. The indices and points expected
    // below refer to this order.
    IndexLines(l, lines, EasyDefaultBrackets());
    // The caller passes the place right after the opening bracket.
    QPoint p(2, 0);
    ASSERT_TRUE(l.Round.FindCloseBracket(p));
    EXPECT_EQ(p, QPoint(6, 1));
    p = QPoint(6, 1);
    ASSERT_TRUE(l.Round.FindOpenBracket(p));
    EXPECT_EQ(p, QPoint(1, 0));
    p = QPoint(12, 1);
    ASSERT_TRUE(l.Round.FindOpenBracket(p));
    EXPECT_EQ(p, QPoint(10, 1));
    p = QPoint(11, 1);
    ASSERT_TRUE(l.Round.FindCloseBracket(p));
    EXPECT_EQ(p, QPoint(12, 1));
    p = QPoint(13, 1);
    EXPECT_FALSE(l.Round.FindCloseBracket(p)) << "nothing after the last bracket";
    TEasyBracketsList empty;
    p = QPoint(0, 0);
    EXPECT_FALSE(empty.FindOpenBracket(p));
    EXPECT_FALSE(empty.FindCloseBracket(p));

    // With the last argument false, a point past all entries gives Count(), which is no valid
    // index; with true the result is held at the last entry. An entry exactly at the point is
    // accepted, so (5,0) gives 1.
    EXPECT_EQ(l.Round.FindFirstGreater(QPoint(0, 9), false), l.Round.Count());
    EXPECT_EQ(l.Round.FindFirstGreater(QPoint(0, 9), true), l.Round.Count() - 1);
    EXPECT_EQ(l.Round.FindFirstGreater(QPoint(5, 0), false), 1);
    // There is nothing before (0,0), yet the answer is 0, so a caller must still compare the entry
    // with its point. For (5,1) the entry at that very point is passed over and index 3 is
    // returned.
    EXPECT_EQ(l.Round.FindFirstSmaller(QPoint(0, 0)), 0);
    EXPECT_EQ(l.Round.FindFirstSmaller(QPoint(5, 1)), 3);
    EXPECT_TRUE(TEasyBracketsList::PosIsLess(QPoint(9, 0), QPoint(0, 1), false));
    EXPECT_FALSE(TEasyBracketsList::PosIsLess(QPoint(3, 1), QPoint(3, 1), false));
    EXPECT_TRUE(TEasyBracketsList::PosIsLess(QPoint(3, 1), QPoint(3, 1), true));
    EXPECT_TRUE(TEasyBracketsList::PosIsGreater(QPoint(3, 1), QPoint(3, 1)));

    // Taken from the largest column of a line, the walk starts at the line's last bracket.
    QPoint end(INT_MAX, 1);
    ASSERT_TRUE(l.Round.FindOpenBracket(end));
    EXPECT_EQ(end, QPoint(10, 1));
}

// One search over plain text. From is the place of the bracket itself, not the place after it as
// for the list's forward search, and To is compared only when Found is true.
struct TScanCase {
    const char* Name;
    QStringList Lines;
    QChar Ch;
    QPoint From;
    bool Forward;
    bool Found;
    QPoint To;
};

class EasyBracketScan : public testing::TestWithParam<TScanCase> {};

TEST_P(EasyBracketScan, FindsThePartner) {
    const TScanCase& c = GetParam();
    // "#" starts a comment up to the end of the line.
    auto source = Source(c.Lines, [&c](int Line, int Char) {
        // The "#" itself is outside the comment because only larger columns count. In "f(a # )"
        // the sign is at column 4, so the bracket at column 6 is skipped. A line without the sign
        // gives -1 and has no comment.
        const qsizetype hash = c.Lines.value(Line).indexOf(u'#');
        return hash >= 0 && Char > hash;
    });
    QPoint p = c.From;
    const bool found =
        c.Forward ? EasyScanCloseBracket(source, c.Ch, p) : EasyScanOpenBracket(source, c.Ch, p);
    EXPECT_EQ(found, c.Found);
    if (c.Found) {
        EXPECT_EQ(p, c.To);
    }
}

// A nested bracket of the same kind must be closed before the partner counts: in "f(a(b)c)d" the
// search from column 1 passes the pair at 3 and 5 and stops at 7. "a[b[c]" opens twice and closes
// once, so nothing is found. The cases at INT_MAX and INT_MIN need a step to the next column that
// does not overflow.
INSTANTIATE_TEST_SUITE_P(
    Text, EasyBracketScan,
    testing::Values(
        TScanCase{"Nested", {QStringLiteral("f(a(b)c)d")}, u'(', {1, 0}, true, true, {7, 0}},
        TScanCase{"NestedBack", {QStringLiteral("f(a(b)c)d")}, u')', {7, 0}, false, true, {1, 0}},
        TScanCase{"CommentSkipped",
                  {QStringLiteral("f(a # )"), QStringLiteral("  b)")},
                  u'(',
                  {1, 0},
                  true,
                  true,
                  {3, 1}},
        TScanCase{"CommentSkippedBack",
                  {QStringLiteral("x{ # {"), QStringLiteral("}")},
                  u'}',
                  {0, 1},
                  false,
                  true,
                  {1, 0}},
        TScanCase{"AcrossEmptyLines",
                  {QStringLiteral("if (x) {"), QString(), QStringLiteral("  [1, 2];"),
                   QStringLiteral("}")},
                  u'{',
                  {7, 0},
                  true,
                  true,
                  {0, 3}},
        TScanCase{"Unbalanced", {QStringLiteral("a[b[c]")}, u'[', {1, 0}, true, false, {}},
        TScanCase{"UnbalancedBack", {QStringLiteral("a]b]")}, u']', {3, 0}, false, false, {}},
        TScanCase{"NotABracket", {QStringLiteral("a(b)")}, u'a', {0, 0}, true, false, {}},
        TScanCase{"Angles", {QStringLiteral("<a <b> c>")}, u'<', {0, 0}, true, true, {8, 0}},
        // Nothing lies after the largest column or before the smallest one.
        TScanCase{
            "FromTheLargestColumn", {QStringLiteral("a)")}, u'(', {INT_MAX, 0}, true, false, {}},
        TScanCase{"BackFromTheSmallestColumn",
                  {QStringLiteral("(a")},
                  u')',
                  {INT_MIN, 0},
                  false,
                  false,
                  {}}),
    [](const testing::TestParamInfo<TScanCase>& Info) { return std::string(Info.param.Name); });

TEST(EasySpecialWordHash, LooksUpWithoutRegardToCase) {
    TEasySpecialWordHash hash;
    EXPECT_EQ(hash.Insert(u"12div"), -1) << "not allocated yet";
    hash.Allocate();
    // The key is the number followed by the word, here "12div", so the same word under another
    // number is a different entry; "13div" is not found.
    const int slot = hash.Insert(EasySpecialWordKey(12, u"div"));
    ASSERT_GE(slot, 0);
    hash.SetPosition(slot, 7);
    EXPECT_EQ(hash.Keys()[slot], QStringLiteral("12div"));
    EXPECT_EQ(hash.IndexOf(u"12DIV"), slot);
    EXPECT_EQ(hash.Position(hash.IndexOf(u"12Div")), 7);
    EXPECT_EQ(hash.IndexOf(u"13div"), -1);
    // Two keys with the same hash take neighbouring slots.
    const int h = TEasySpecialWordHash::HashOf(u"1ab");
    EXPECT_EQ(TEasySpecialWordHash::HashOf(u"1ba"), h);
    const int a = hash.Insert(u"1ab");
    // Lookup and insertion both ignore case, so "1BA" has the hash of "1ab" but is a different key
    // and moves on to the next slot. The remainder covers the case where the first key sits in the
    // last slot, 255, and the next one is 0.
    const int b = hash.Insert(u"1BA");
    EXPECT_EQ(b, (a + 1) % 256);
    EXPECT_EQ(hash.IndexOf(u"1ba"), b);
}

TEST(EasySpecialWordHash, RefusesAKeyWhenFull) {
    TEasySpecialWordHash hash;
    hash.Allocate();
    // The number in front makes the keys differ, so each insertion uses up one slot. Once the
    // table is full no free slot is left to end a search, and the lookup of an absent key has to
    // stop on its own.
    for (int i = 0; i < TEasySpecialWordHash::Size; ++i)
        ASSERT_GE(hash.Insert(EasySpecialWordKey(i, u"w")), 0) << i;
    EXPECT_EQ(hash.Insert(u"999extra"), -1);
    EXPECT_EQ(hash.IndexOf(u"999extra"), -1) << "a full table still answers absent";
    EXPECT_GE(hash.IndexOf(u"255W"), 0);
}

TEST(EasySpecialWords, DefinitionsMakeOccurrences) {
    TEasySpecialWordSearchItem open;
    open.SelfTokID = 4;
    open.MatchingTokID = 5;
    open.IsOpening = true;
    open.Dimension = 3;
    TEasySpecialWordSearchItem close;
    close.SelfTokID = 5;
    close.IsClosing = true;
    TEasySpecialWordSearchItem both;
    both.SelfTokID = 6;
    both.MatchingTokID = 6;
    both.IsOpening = true;
    both.IsClosing = true;
    both.IsHTMLToken = true;

    const TEasySpecialWordItem o = EasyMakeSpecialWord(open, 2, 4, 2, u"    if (x)");
    EXPECT_EQ(o.FPoint, QPoint(4, 2));
    EXPECT_EQ(o.FLength, 2);
    EXPECT_TRUE(o.FOpen);
    EXPECT_EQ(o.FStartType, 4);
    EXPECT_EQ(o.FEndtype, 5);
    EXPECT_EQ(o.FDimension, 3);
    // A closing word belongs to the block it closes: its start type is the opening word's
    // end type. Without a matching word it names itself.
    close.MatchingTokID = 4;
    const TEasySpecialWordItem c = EasyMakeSpecialWord(close, 3, 0, 5, u"endif;");
    EXPECT_FALSE(c.FOpen);
    EXPECT_EQ(c.FStartType, 4);
    EXPECT_EQ(c.FEndtype, 5);
    close.MatchingTokID = EasyNoMatchingWord;
    EXPECT_EQ(EasyMakeSpecialWord(close, 3, 0, 5, u"endif;").FStartType, 5);

    // A tag name after "</" closes, even with an opening definition.
    EXPECT_TRUE(EasyMakeSpecialWord(both, 0, 1, 3, u"<div>").FOpen);
    EXPECT_FALSE(EasyMakeSpecialWord(both, 0, 2, 3, u"</div>").FOpen);
    EXPECT_TRUE(EasyMakeSpecialWord(both, 0, 2, 3, u"</a?b").FOpen) << "second character \"?\"";
    // The character before the word matters for HTML tokens only. With the flag off, the same
    // "</div>" gives an opening word, since the definition is both opening and closing.
    both.IsHTMLToken = false;
    EXPECT_TRUE(EasyMakeSpecialWord(both, 0, 2, 3, u"</div>").FOpen);
}

TEST(EasySpecialWords, OccurrencesGoWhereTheirDefinitionSays) {
    TEasySpecialWordsList words, collapse;
    TEasySpecialWordSearchItem d;
    d.IsOpening = true;
    d.UsedInHighlighting = true;
    d.UsedInCollapse = true;
    EasyStoreSpecialWord(d, EasyMakeSpecialWord(d, 1, 0, 2, u"if"), &words, &collapse);
    d.UsedInCollapse = false;
    EasyStoreSpecialWord(d, EasyMakeSpecialWord(d, 0, 3, 2, u"   if"), &words, &collapse);
    d.UsedInHighlighting = false;
    // Both flags are off here, and the word is still expected in the collapse list, at (0, 2). The
    // highlighting list takes only the first two words, the collapse list the first and this one.
    EasyStoreSpecialWord(d, EasyMakeSpecialWord(d, 2, 0, 2, u"if"), &words, &collapse);
    ASSERT_EQ(words.Count(), 2);
    EXPECT_EQ(words[0].FPoint, QPoint(3, 0));
    ASSERT_EQ(collapse.Count(), 2);
    EXPECT_EQ(collapse[1].FPoint, QPoint(0, 2));

    // Lookups by position: a point inside a word finds that word.
    EXPECT_EQ(words.FindFirstGreater(QPoint(4, 0), false), 0);
    EXPECT_EQ(words.FindFirstGreater(QPoint(5, 0), false), 1);
    EXPECT_EQ(words.FindFirstGreater(QPoint(9, 5), false), 2);
    EXPECT_EQ(words.FindFirstGreater(QPoint(9, 5), true), 1);
    EXPECT_TRUE(TEasySpecialWordsList::PosIsGreater(words[0], QPoint(4, 0), false));
    EXPECT_FALSE(TEasySpecialWordsList::PosIsGreater(words[0], QPoint(5, 0), false));
    // The last argument makes the column right after the word count as part of it: 3 + 2 = 5 is
    // accepted with true and refused with false.
    EXPECT_TRUE(TEasySpecialWordsList::PosIsGreater(words[0], QPoint(5, 0), true));
    EXPECT_FALSE(TEasySpecialWordsList::PosIsGreater(words[0], QPoint(0, 1), true));

    // The result tells whether the line had any entry, so the second call returns false.
    EXPECT_TRUE(words.RemoveLine(0));
    EXPECT_FALSE(words.RemoveLine(0));
    EXPECT_EQ(words.Count(), 1);
}

TEST(EasySpecialWords, HighlightingListIsBounded) {
    TEasySpecialWordsList words, collapse;
    TEasySpecialWordSearchItem d;
    d.UsedInHighlighting = true;
    d.UsedInCollapse = true;
    for (int i = 0; i < EasyMaxSpecialWords + 5; ++i)
        EasyStoreSpecialWord(d, EasyMakeSpecialWord(d, i, 0, 1, u"x"), &words, &collapse);
    EXPECT_EQ(words.Count(), EasyMaxSpecialWords);
    EXPECT_EQ(collapse.Count(), EasyMaxSpecialWords) << "a dropped word is dropped from both";
}

TEST(EasySpecialWords, DefinitionNamesAreUnique) {
    TEasySpecialWordSearchList defs;
    TEasySpecialWordSearchItem d;
    d.SpWName = QStringLiteral("12div");
    EXPECT_EQ(defs.AddDefinition(d), 0);
    d.SpWName = QStringLiteral("12span");
    EXPECT_EQ(defs.AddDefinition(d), 1) << "kept in the order of definition";
    d.SpWName = QStringLiteral("12DIV");
    EXPECT_THROW(defs.AddDefinition(d), EEasyListError);
    EXPECT_EQ(defs.Count(), 2);
}

namespace {

// The plain model of an index: a sorted vector rewritten in full at every change.
struct TNaiveIndex {
    std::vector<TEasyBracketItem> Items;

    // Drops lines From to To, both included, then appends the new entries and sorts. New may be
    // empty, which simply clears the lines.
    void Replace(int From, int To, const std::vector<TEasyBracketItem>& New) {
        std::erase_if(Items, [&](const TEasyBracketItem& B) {
            return B.FPoint.y() >= From && B.FPoint.y() <= To;
        });
        Items.insert(Items.end(), New.begin(), New.end());
        Sort();
    }
    void Shift(int Line, int Delta) {
        if (Delta < 0)
            std::erase_if(Items, [&](const TEasyBracketItem& B) {
                return B.FPoint.y() > Line && B.FPoint.y() <= Line - Delta;
            });
        for (TEasyBracketItem& b : Items)
            if (b.FPoint.y() > Line)
                b.FPoint.ry() += Delta;
    }
    void RemoveFrom(int Line) {
        std::erase_if(Items, [&](const TEasyBracketItem& B) { return B.FPoint.y() >= Line; });
    }
    void Sort() {
        std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) {
            return A.FPoint.y() != B.FPoint.y() ? A.FPoint.y() < B.FPoint.y()
                                                : A.FPoint.x() < B.FPoint.x();
        });
    }
};

// Writes positions only, without the opening flag that Points shows.
std::string Dump(const std::vector<TEasyBracketItem>& Items) {
    std::string s;
    for (const TEasyBracketItem& b : Items)
        s += std::to_string(b.FPoint.x()) + "," + std::to_string(b.FPoint.y()) + " ";
    return s;
}

} // namespace

// The index keeps its entries in a gap buffer whose later half counts lines from a shared
// offset: whatever the order of line replacements, line shifts and cuts, reading it gives what
// a plainly rewritten sorted list gives, and lookups land where they would there.
TEST(EasyBrackets, IndexEqualsAPlainSortedList) {
    // The seeds are fixed and std::mt19937 gives the same numbers everywhere, so a failing step
    // can be repeated from the seed in the trace.
    for (const quint32 seed : {1u, 2u, 3u, 20261213u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        TEasyBracketsList list;
        TNaiveIndex naive;
        int lines = 50;
        for (int step = 0; step < 3000; ++step) {
            // Can lie up to four lines past the assumed end, so edits and lookups beyond the last
            // entry are tried as well.
            const int line = int(random() % unsigned(lines + 5));
            switch (random() % 5) {
            case 0:
            case 1: {
                const int to = line + int(random() % 3);
                std::vector<TEasyBracketItem> items;
                // Column x * 2 plus 0 or 1 grows with x, giving 0 or 1, then 2 or 3, then 4 or 5.
                // The entries are thus already in order and no two share a position, which leaves
                // only one correct result.
                for (int y = line; y <= to; ++y)
                    for (int x = 0, n = int(random() % 4); x < n; ++x)
                        items.push_back({QPoint(x * 2 + int(random() % 2), y), x % 2 == 0});
                list.ReplaceLines(line, to, items);
                naive.Replace(line, to, items);
                break;
            }
            case 2: {
                const int delta = int(random() % 7) - 3;
                list.ShiftLines(line, delta);
                naive.Shift(line, delta);
                // Only steers which lines are picked next. The lower limit of 1 keeps the divisor
                // above positive.
                lines = std::max(1, lines + delta);
                break;
            }
            case 3:
                // Cuts happen in about one step of forty, so the lists have time to grow between
                // them.
                if (random() % 8 == 0) {
                    list.RemoveFromLine(line);
                    naive.RemoveFrom(line);
                }
                break;
            default: {
                const QPoint p(int(random() % 6), line);
                // Gives the first entry not before the point, or the end when there is none, which
                // is the contract of FindFirstGreater with false.
                const auto expected = std::lower_bound(
                    naive.Items.begin(), naive.Items.end(), p, [](const auto& B, QPoint P) {
                        return B.FPoint.y() != P.y() ? B.FPoint.y() < P.y() : B.FPoint.x() < P.x();
                    });
                ASSERT_EQ(list.FindFirstGreater(p, false), int(expected - naive.Items.begin()))
                    << "step " << step;
                break;
            }
            }
            ASSERT_EQ(list.Count(), int(naive.Items.size())) << "step " << step;
            // Counts are compared after each step, full contents only at every 50th step and in
            // the last nine, 2991 to 2999.
            if (step % 50 == 0 || step > 2990) {
                ASSERT_EQ(Dump(list.Items()), Dump(naive.Items)) << "step " << step;
            }
        }
    }
}
