/*
 * Checks the plain and regular expression search, the replace functions and the case and
 * line-break helpers against positions and texts worked out by hand. The search functions return
 * one flat integer array, four numbers to a match, which ToMatches turns into structs that can be
 * compared and printed. Tests either call the plain and regular expression functions directly or
 * go through SearchInText by way of FindAll, FindFrom and ReplaceAll. Positions, lines and columns
 * in these results are 1-based and count UTF-16 units, so a character outside the BMP takes two.
 * One test installs a message handler for the whole process and has to take it out again before it
 * ends.
 */
#include "foundation/searchutils.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// One match as the search functions report it, in the order the numbers have in the flat array.
// Pos, Line and Col start at 1; Len is in UTF-16 units and is 0 for an empty match.
struct TMatch {
    int Pos, Len, Line, Col;
    bool operator==(const TMatch& O) const {
        return Pos == O.Pos && Len == O.Len && Line == O.Line && Col == O.Col;
    }
};

// Lets GoogleTest print a match as numbers when a comparison fails. It must stay in the namespace
// of TMatch, because argument-dependent lookup finds it there.
std::ostream& operator<<(std::ostream& S, const TMatch& M) {
    return S << "{" << M.Pos << "," << M.Len << "," << M.Line << "," << M.Col << "}";
}

std::vector<TMatch> ToMatches(const TIntegerArray& A) {
    std::vector<TMatch> Out;
    // The index is signed and the test looks three ahead, so an empty array gives no matches and
    // an incomplete group at the end is never read past.
    for (qsizetype I = 0; I + 3 < A.size(); I += 4)
        Out.push_back({A[I], A[I + 1], A[I + 2], A[I + 3]});
    return Out;
}

// SearchInText in find mode over the whole text.
std::vector<TMatch> FindAll(const QString& Text, const QString& Search, bool RegEx,
                            bool CaseSensitive = true, bool WholeWord = false) {
    int Count = 0;
    TIntegerArray Matches;
    QString Result;
    // The null window comes first; the 0 after Count selects find mode and the 1 before Count is
    // the start position. Count and Result have to be passed, but a find is judged by Matches
    // alone.
    SearchInText(nullptr, Search, QString(), Text, QString(), true, true, true, CaseSensitive,
                 RegEx, false, WholeWord, 0, 1, Count, 0, Matches, false, Result);
    return ToMatches(Matches);
}

// SearchInText in find mode from the 1-based position From.
std::vector<TMatch> FindFrom(const QString& Text, const QString& Search, bool RegEx, int From,
                             bool Forward, bool FirstOnly) {
    int Count = 0;
    TIntegerArray Matches;
    QString Result;
    // Differs from FindAll in the third flag after the empty selection, which is false so that
    // From counts. Forward takes matches that start at From or later, backward those before it,
    // nearest first. Case always matters here and whole words are off.
    SearchInText(nullptr, Search, QString(), Text, QString(), Forward, true, false, true, RegEx,
                 false, false, 0, From, Count, 0, Matches, FirstOnly, Result);
    return ToMatches(Matches);
}

QString ReplaceAll(const QString& Text, const QString& Search, const QString& Replace, bool RegEx,
                   int* CountOut = nullptr) {
    int Count = 0;
    TIntegerArray Matches;
    QString Result;
    // The same call as in FindAll with 1 instead of 0 after Count, which selects replacing. The
    // new text comes back in Result, and the search is case-sensitive without whole words.
    SearchInText(nullptr, Search, Replace, Text, QString(), true, true, true, true, RegEx, false,
                 false, 0, 1, Count, 1, Matches, false, Result);
    if (CountOut)
        *CountOut = Count;
    return Result;
}

} // namespace

TEST(Search, NormalizeLineBreaks) {
    struct Case {
        QString Text;
        QString Expected;
    };
    // A lone LF and a lone CR each become CR LF, while an existing CR LF stays one break. The
    // order matters: "\n\r" is two breaks, not a reversed pair, and so becomes "\r\n\r\n".
    const QList<Case> Cases = {
        {QStringLiteral("a\nb\n"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\rb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\r\nb\nc\rd\r"), QStringLiteral("a\r\nb\r\nc\r\nd\r\n")},
        {QStringLiteral("\n\r"), QStringLiteral("\r\n\r\n")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QString(), QString()},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(NormalizeLineBreaks(C.Text), C.Expected) << C.Text.toStdString();
}

TEST(Search, WordCharacters) {
    struct Case {
        QChar Ch;
        bool Expected;
    };
    // A word character is a letter with distinct upper and lower case forms, in whatever script,
    // or an ASCII digit. That leaves out the underscore, the Chinese character, which has no case,
    // and the Arabic-Indic digit three. Whole-word search rests on this definition.
    const QList<Case> Cases = {
        {u'a', true}, {u'Z', true}, {u'7', true},   {u'_', false}, {u' ', false},
        {u'ж', true}, {u'Ω', true}, {u'中', false}, {u'-', false}, {u'٣', false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(IsWordChar(C.Ch), C.Expected) << int(C.Ch.unicode());
    EXPECT_EQ(CountChar(u'a', QStringLiteral("banana")), 3);
}

TEST(Search, PlainWholeWordAndCaseFolding) {
    struct Case {
        const char* Name;
        QString Text;
        QString Search;
        bool WholeWord;
        bool IgnoreCase;
        QList<int> Positions;
    };
    // In "foo foo_ foo1 Foo" the candidates start at 1, 5, 10 and 15. With whole words, 5 stays
    // because "_" bounds a word, 10 falls because a digit follows, and 15 differs in case. In "xaa
    // aa" the candidate at 2 is rejected for the "x" before it, and the search resumes one unit
    // later, reaching 5. Each emoji takes two units, which puts the two "x" at 3 and 6.
    const QList<Case> Cases = {
        {"underscore is no word char",
         QStringLiteral("foo foo_ foo1 Foo"),
         QStringLiteral("foo"),
         true,
         false,
         {1, 5}},
        {"ignore case",
         QStringLiteral("foo foo_ foo1 Foo"),
         QStringLiteral("FOO"),
         false,
         true,
         {1, 5, 10, 15}},
        {"cyrillic whole word",
         QStringLiteral("мир миру мир, Мир"),
         QStringLiteral("мир"),
         true,
         false,
         {1, 10}},
        {"cyrillic folded",
         QStringLiteral("мир миру МИР, Мир"),
         QStringLiteral("мИр"),
         true,
         true,
         {1, 10, 15}},
        {"greek folded",
         QStringLiteral("ΣΟΦΙΑ σοφια"),
         QStringLiteral("σοφια"),
         false,
         true,
         {1, 7}},
        {"cjk has no word chars",
         QStringLiteral("中文中文"),
         QStringLiteral("中文"),
         true,
         false,
         {1, 3}},
        {"no overlap", QStringLiteral("aaaa"), QStringLiteral("aa"), false, false, {1, 3}},
        {"rejected candidate skips one",
         QStringLiteral("xaa aa"),
         QStringLiteral("aa"),
         true,
         false,
         {5}},
        {"after emoji", QStringLiteral("😀x😀x"), QStringLiteral("x"), false, false, {3, 6}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The flags after the search text are whole word and ignore case, in that order. The two
        // zeros at the end are the offsets added to positions and to line numbers, so the results
        // count from the start of this text.
        const auto Found = ToMatches(
            FindMatchesPlain(C.Text, C.Search, C.WholeWord, C.IgnoreCase, false, false, 0, 0));
        QList<int> Positions;
        for (const TMatch& M : Found)
            Positions << M.Pos;
        EXPECT_EQ(Positions, C.Positions);
    }
    // An empty text, and a search text longer than the text, must give an empty array.
    EXPECT_TRUE(FindMatchesPlain(QString(), QStringLiteral("a"), false, false, false, false, 0, 0)
                    .isEmpty());
    EXPECT_TRUE(FindMatchesPlain(QStringLiteral("a"), QStringLiteral("ab"), false, false, false,
                                 false, 0, 0)
                    .isEmpty());
}

// Case-insensitive search folds big texts block by block: matches across block edges count.
TEST(Search, FoldedSearchAcrossBlockEdges) {
    const qsizetype Block = 1 << 16;
    // The needle starts at 0-based index Block - Shift + 1. Shifts 5 and 3 lay it across the edge,
    // with four and two of its letters before it. Shift 1 starts it exactly on the edge, with the
    // space that bounds the word left in the block before, and shift 0 puts that space first in
    // the new block.
    for (qsizetype Shift : {5, 3, 1, 0}) {
        SCOPED_TRACE(Shift);
        const QString Text = QString(Block - Shift, u'x') + QStringLiteral(" NeEdLe needles");
        const auto Found = ToMatches(
            FindMatchesPlain(Text, QStringLiteral("needle"), true, true, false, false, 0, 0));
        // One match only: "needles" also contains the needle, but the "s" after it breaks the
        // whole-word rule. The assertion also guards the access to Found[0] below.
        ASSERT_EQ(Found.size(), 1u);
        EXPECT_EQ(Found[0].Pos, int(Block - Shift) + 2);
    }
    // A letter outside the BMP whose pair sits on the edge.
    const QString Text = QString(Block - 1, u'x') + QStringLiteral("𐐀𐐀");
    // The first pair has its high half at index Block - 1 and its low half at index Block, so its
    // 1-based position is Block. The second follows two units later. Folding each half apart from
    // the other would miss the first one.
    const auto Found =
        ToMatches(FindMatchesPlain(Text, QStringLiteral("𐐨"), false, true, false, false, 0, 0));
    ASSERT_EQ(Found.size(), 2u);
    EXPECT_EQ(Found[0].Pos, int(Block));
    EXPECT_EQ(Found[1].Pos, int(Block) + 2);
    int Count = 0;
    // The text has Block + 2 letters, which makes Block / 2 + 1 pairs: 65538 letters give 32769
    // times "b". A match lost or counted twice at the edge would change the length of the result.
    EXPECT_EQ(ReplaceAllEx(QString(Block - 2, u'a') + QStringLiteral("AAAA"), QStringLiteral("aa"),
                           QStringLiteral("b"), Count, false, true, false),
              QString(Block / 2 + 1, u'b'));
}

// The same lines joined with every line-break style: lines and columns must not change.
// The prepared plain search against the plain definition: at each place, left to right, every
// character compared by its simple lower case, whole words bounded by anything but a letter or
// a digit. Random texts of letters with case forms that are not ASCII (the Kelvin sign folds to
// "k"), surrogate pairs, "_", "." and digits, and needles without surrogates, which run over the
// text unfolded; a needle with surrogates runs over blocks of folded text.
TEST(Search, PreparedPlainSearchMatchesTheDefinition) {
    // Folds one UTF-16 unit. A surrogate half has no lower case and stays as it is, and a result
    // that doesn't fit in one unit is dropped in favour of the original.
    const auto lower = [](char16_t C) {
        const char32_t L = QChar::toLower(char32_t(C));
        return L < 0x10000 ? char16_t(L) : C;
    };
    const auto word = [](QStringView T, qsizetype I) {
        if (I < 0 || I >= T.size())
            return false;
        // Either half of a surrogate pair is joined with its partner first. Otherwise a Deseret
        // letter next to a match would look like a character without case, and the match would
        // wrongly pass as a whole word.
        char32_t C = T[I].unicode();
        if (T[I].isHighSurrogate() && I + 1 < T.size())
            C = QChar::surrogateToUcs4(T[I], T[I + 1]);
        else if (T[I].isLowSurrogate() && I > 0)
            C = QChar::surrogateToUcs4(T[I - 1], T[I]);
        return (C >= U'0' && C <= U'9') || QChar::toUpper(C) != QChar::toLower(C);
    };
    // Few pieces, so that short needles often occur in the texts. "k", "K" and the Kelvin sign
    // fold to the same letter, as do the two forms of "Ä"; the rest tests word bounds with digits
    // and punctuation.
    const QStringList pieces{QStringLiteral("k"),      QStringLiteral("K"),
                             QStringLiteral("\u212A"), QStringLiteral("a"),
                             QStringLiteral("\u00C4"), QStringLiteral("\u00E4"),
                             QStringLiteral("_"),      QStringLiteral("."),
                             QStringLiteral("1"),      QStringLiteral(" ")};
    // A fixed seed makes every run build the same texts, so a failing round can be repeated.
    // Adding or removing a draw changes all the rounds after it.
    std::mt19937 random(20261213);
    // Texts hold surrogate pairs too (a capital and a small Deseret letter).
    const QStringList pairs{QStringLiteral("\U00010400"), QStringLiteral("\U00010428")};
    // N counts pieces, not units: a surrogate pair, taken about once in eight when Pairs is set,
    // adds two units to the text.
    const auto pick = [&](int N, bool Pairs) {
        QString out;
        for (int i = 0; i < N; ++i)
            out += Pairs && random() % 8 == 0 ? pairs[int(random() % 2)]
                                              : pieces[int(random() % pieces.size())];
        return out;
    };
    for (int round = 0; round < 400; ++round) {
        const QString text = pick(int(random() % 60), true);
        // At least one piece, so the needle is never empty. The loop below relies on that to move
        // forward after a match.
        const QString needle = pick(1 + int(random() % 3), false);
        const bool ignoreCase = random() % 2 == 0;
        const bool wholeWord = random() % 3 == 0;
        std::vector<std::pair<qsizetype, qsizetype>> expected;
        // The reference search, kept simple on purpose: it tries each place from the left. When
        // the text is shorter than the needle the loop doesn't run and the expected list stays
        // empty.
        for (qsizetype at = 0; at + needle.size() <= text.size();) {
            bool same = true;
            for (qsizetype j = 0; j < needle.size() && same; ++j) {
                const char16_t a = text[at + j].unicode(), b = needle[j].unicode();
                same = ignoreCase ? lower(a) == lower(b) : a == b;
            }
            if (same && (!wholeWord || (!word(text, at - 1) && !word(text, at + needle.size())))) {
                expected.emplace_back(at, needle.size());
                // Matches don't overlap, so the search goes on behind the one just found. A place
                // that fails, on its letters or its word bounds, moves the search by one unit
                // only.
                at += needle.size();
            } else {
                ++at;
            }
        }
        // Find returns pairs of 0-based start and length, unlike the 1-based groups of four from
        // FindMatchesPlain, so the loop's own indexes can be compared directly.
        EXPECT_EQ(TPlainSearcher(needle, wholeWord, ignoreCase).Find(text, false), expected)
            << text.toStdString() << " / " << needle.toStdString() << " " << ignoreCase
            << wholeWord;
    }
    // A needle of surrogate pairs: the Deseret capital finds its small letter.
    const QString small = QStringLiteral("x \U00010428 y");
    // "x " takes indexes 0 and 1, so the small letter starts at 2 and is two units long.
    EXPECT_EQ(TPlainSearcher(QStringLiteral("\U00010400"), false, true).Find(small, true),
              (std::vector<std::pair<qsizetype, qsizetype>>{{2, 2}}));
}

TEST(Search, LineNumbersOnEveryLineBreakStyle) {
    struct Style {
        const char* Name;
        QStringList Breaks; // between line 1-2, 2-3, 3-4
    };
    const QList<Style> Styles = {
        {"LF", {"\n", "\n", "\n"}},        {"CR LF", {"\r\n", "\r\n", "\r\n"}},
        {"CR", {"\r", "\r", "\r"}},        {"mixed", {"\r\n", "\n", "\r"}},
        {"mixed 2", {"\n", "\r", "\r\n"}},
    };
    for (const Style& S : Styles) {
        SCOPED_TRACE(S.Name);
        const QString Text = QStringLiteral("alpha") + S.Breaks[0] + QStringLiteral("beta") +
                             S.Breaks[1] + QStringLiteral("  gamma target") + S.Breaks[2] +
                             QStringLiteral("delta target");
        // indexOf is 0-based, hence the + 1. The positions depend on the style, 20 and 33 with LF
        // but 22 and 36 with CR LF, while the columns 9 and 7 don't.
        const int P1 = int(Text.indexOf(QStringLiteral("target"))) + 1;
        const int P2 = int(Text.lastIndexOf(QStringLiteral("target"))) + 1;
        const std::vector<TMatch> Both = {{P1, 6, 3, 9}, {P2, 6, 4, 7}};

        EXPECT_EQ(ToMatches(FindMatchesPlain(Text, QStringLiteral("target"), false, false, false,
                                             false, 0, 0)),
                  Both);
        // Starts as true so that the check below proves the search clears it.
        bool Error = true;
        EXPECT_EQ(ToMatches(FindMatchesRegEx(0, 0, 0, Text, QStringLiteral("t\\w+t"), false, false,
                                             false, nullptr, Error)),
                  Both);
        EXPECT_FALSE(Error);
        EXPECT_EQ(FindAll(Text, QStringLiteral("target"), false), Both);
        EXPECT_EQ(FindAll(Text, QStringLiteral("target"), true), Both);

        // Searching from inside a line: lines and columns still count from the whole text.
        const int Inside = int(Text.indexOf(QStringLiteral("gamma"))) + 3;
        // The start lies on the third letter of "gamma". A column counted from there would be 5
        // instead of 9.
        EXPECT_EQ(FindFrom(Text, QStringLiteral("target"), false, Inside, true, false), Both);
        EXPECT_EQ(FindFrom(Text, QStringLiteral("target"), true, Inside, true, false), Both);
        // From the start of the last line, and from just after the break before it.
        const int LastLine = int(Text.indexOf(QStringLiteral("delta"))) + 1;
        EXPECT_EQ(FindFrom(Text, QStringLiteral("target"), false, LastLine, true, false),
                  std::vector<TMatch>{Both[1]});
        EXPECT_EQ(FindFrom(Text, QStringLiteral("target"), true, LastLine - 1, true, false),
                  std::vector<TMatch>{Both[1]});
        // Backward, nearest before the caret first.
        EXPECT_EQ(
            FindFrom(Text, QStringLiteral("target"), false, int(Text.size()) + 1, false, false),
            (std::vector<TMatch>{Both[1], Both[0]}));
        // The caret stands right at the start of the second target, so that one isn't before the
        // caret and the first is found.
        EXPECT_EQ(FindFrom(Text, QStringLiteral("target"), true, P2, false, true),
                  std::vector<TMatch>{Both[0]});
    }
}

TEST(Search, LineOffsetsOfDirectCalls) {
    // A part handed over on its own: lines count from LineOffset, positions from PosOffset.
    const QString Part = QStringLiteral("x\r\ny target");
    EXPECT_EQ(ToMatches(FindMatchesPlain(Part, QStringLiteral("target"), false, false, false, false,
                                         100, 7)),
              (std::vector<TMatch>{{106, 6, 9, 3}}));
    // Context characters are seen by look-behind but neither searched nor counted as lines.
    bool Error = false;
    // The first "ab" is the fourth unit, so its position is 10 + 4 = 14. Its line is 5 + 1 = 6,
    // because the break before it belongs to the context. The second "ab" isn't at a line start
    // and fails the look-behind.
    EXPECT_EQ(ToMatches(FindMatchesRegEx(10, 2, 5, QStringLiteral("a\r\nab ab"),
                                         QStringLiteral("(?<=^)ab"), false, false, false, nullptr,
                                         Error)),
              (std::vector<TMatch>{{14, 2, 6, 1}}));
}

TEST(Search, BackwardFirstOnlyFindsNearestBeforeCaret) {
    const QString Text = QStringLiteral("x ab ab ab y");
    // The caret stands before the third "ab" (position 9).
    EXPECT_EQ(FindFrom(Text, QStringLiteral("ab"), false, 9, false, true),
              (std::vector<TMatch>{{6, 2, 1, 6}}));
    // Position 4 is inside the first "ab", which starts at 3. A match has to start at or after the
    // caret, so the one at 6 is found.
    EXPECT_EQ(FindFrom(Text, QStringLiteral("ab"), false, 4, true, true),
              (std::vector<TMatch>{{6, 2, 1, 6}}));
}

// "\n" in a regular expression matches the line breaks the text has, whatever their style.
TEST(Search, RegExLineBreakMatchesEveryStyle) {
    for (const char* Break : {"\n", "\r\n", "\r"}) {
        // The break is shown as hex digits, since the characters themselves would be unreadable in
        // a failure message.
        SCOPED_TRACE(QByteArray(Break).toHex().toStdString());
        const QString B = QLatin1String(Break);
        const QString Text = QStringLiteral("one foo") + B + QStringLiteral("bar two");
        const auto Found = FindAll(Text, QStringLiteral("foo\\nbar"), true);
        ASSERT_EQ(Found.size(), 1u);
        // The length covers the break as the text has it: 3 + 2 + 3 = 8 with CR LF, 7 with the
        // others. The match belongs to the line it starts on.
        EXPECT_EQ(Found[0], (TMatch{5, int(6 + B.size()), 1, 5}));
        EXPECT_EQ(FindAll(Text, QStringLiteral("foo\\r\\nbar"), true).size(), 1u);
        // Inside a character class "\n" keeps the whole break out.
        const auto Lines = FindAll(Text, QStringLiteral("[^\\n]+"), true);
        // Two runs, "one foo" and "bar two". If the class excluded LF alone, the first run would
        // keep the CR of a CR LF and be 8 long, and a text with CR breaks would be one single run.
        ASSERT_EQ(Lines.size(), 2u);
        EXPECT_EQ(Lines[0].Len, 7);
        EXPECT_EQ(Lines[1], (TMatch{int(8 + B.size()), 7, 2, 1}));
        // Look-behinds keep a fixed length.
        EXPECT_EQ(FindAll(Text, QStringLiteral("(?<=\\n)bar"), true).size(), 1u);
        EXPECT_EQ(FindAll(Text, QStringLiteral("(?<!\\n)bar"), true).size(), 0u);
        // "\n" in the replacement writes the text's own line break.
        EXPECT_EQ(ReplaceAll(Text, QStringLiteral(" "), QStringLiteral("\\n"), true),
                  QStringLiteral("one") + B + QStringLiteral("foo") + B + QStringLiteral("bar") +
                      B + QStringLiteral("two"));
    }
    // An escaped backslash before "n" is a backslash and an "n".
    EXPECT_EQ(FindAll(QStringLiteral("a\\nb a\nb"), QStringLiteral("a\\\\nb"), true),
              (std::vector<TMatch>{{1, 4, 1, 1}}));
    // Between \Q and \E everything is literal, the second \Q and the \n included. The pattern
    // therefore doesn't match a real line break here, but does match a backslash followed by "n"
    // in the next check.
    EXPECT_EQ(FindAll(QStringLiteral("\\Qb\nc"), QStringLiteral("\\Q\\Qb\\nc\\E"), true).size(),
              0u);
    EXPECT_EQ(FindAll(QStringLiteral("\\Qb\\nc"), QStringLiteral("\\Q\\Qb\\nc\\E"), true).size(),
              1u);
}

TEST(Search, RegExFindDetails) {
    bool Error = false;
    // An expression that can match empty text goes on after an empty match, as pcre2test's
    // global matching does: the empty matches are listed too.
    EXPECT_EQ(
        ToMatches(FindMatchesRegEx(0, 0, 0, QStringLiteral("abab cd ab"), QStringLiteral("(ab)*"),
                                   false, false, false, nullptr, Error)),
        (std::vector<TMatch>{{1, 4, 1, 1},
                             {5, 0, 1, 5},
                             {6, 0, 1, 6},
                             {7, 0, 1, 7},
                             {8, 0, 1, 8},
                             {9, 2, 1, 9},
                             {11, 0, 1, 11}}));
    // A pattern longer than the text can still match.
    EXPECT_EQ(FindAll(QStringLiteral("12"), QStringLiteral("\\d+\\s*(?:px)?"), true).size(), 1u);
    // Offsets after characters outside the BMP stay exact.
    const QString Text = QStringLiteral("😀😀 ab\n中文 ab");
    EXPECT_EQ(FindAll(Text, QStringLiteral("a."), true),
              (std::vector<TMatch>{{6, 2, 1, 6}, {12, 2, 2, 4}}));
    // Look-behind and "^" see the characters before the searched part.
    EXPECT_EQ(FindFrom(QStringLiteral("xyab"), QStringLiteral("(?<=y)ab"), true, 3, true, false),
              (std::vector<TMatch>{{3, 2, 1, 3}}));
    // The part starts at "ab", but "^" must not take the start of the part for the start of a
    // line.
    EXPECT_TRUE(
        FindFrom(QStringLiteral("xyab"), QStringLiteral("^ab"), true, 3, true, false).empty());
    // Case-insensitive regular expressions fold non-Latin letters too.
    EXPECT_EQ(FindAll(QStringLiteral("ПРИВЕТ"), QStringLiteral("привет"), true, false).size(), 1u);
}

TEST(Search, InvalidRegExGivesNoMatchAndNoChange) {
    bool Error = false;
    EXPECT_TRUE(FindMatchesRegEx(0, 0, 0, QStringLiteral("abc"), QStringLiteral("(a"), false, false,
                                 false, nullptr, Error)
                    .isEmpty());
    EXPECT_TRUE(Error);
    // A value other than 0, so that the check below shows the count is reset even when the pattern
    // can't be used.
    int Count = 5;
    EXPECT_EQ(RegExReplaceCount(nullptr, QStringLiteral("abc"), QStringLiteral("[a"),
                                QStringLiteral("x"), Count, false, false),
              QStringLiteral("abc"));
    EXPECT_EQ(Count, 0);
    EXPECT_EQ(FindAll(QStringLiteral("abc"), QStringLiteral("(a"), true).size(), 0u);
    EXPECT_EQ(ReplaceAll(QStringLiteral("abc"), QStringLiteral("(a"), QStringLiteral("x"), true),
              QStringLiteral("abc"));
}

// A valid pattern that backtracks past PCRE2's match limit on part of the text: the search
// stops there, keeps what it found before and is no pattern error; a replace changes nothing.
TEST(Search, PatternTooComplexKeepsTheMatchesFound) {
    // The nested repeat can split a run of n letters in 2 to the power n - 1 ways, and the "!"
    // behind the 40 letters makes each of them fail. That goes far beyond the match limit. The
    // first alternative supplies matches before and after the run.
    const QString Pattern = QStringLiteral("x\\d|(a+)+$");
    const QString Text = QStringLiteral("x1 x2\n") + QString(40, u'a') + QStringLiteral("!\nx3");
    // ForEachMatch passes the failure on as an exception. The search functions below turn it into
    // a shorter list, without "x3", and the replace into an unchanged text.
    EXPECT_THROW(
        TPcreRegEx(Pattern, false).ForEachMatch(Text, 0, [](const TRegExMatch&) { return true; }),
        ERegExTooComplex);
    bool Error = true;
    EXPECT_EQ(
        ToMatches(FindMatchesRegEx(0, 0, 0, Text, Pattern, false, false, false, nullptr, Error)),
        (std::vector<TMatch>{{1, 2, 1, 1}, {4, 2, 1, 4}}));
    EXPECT_FALSE(Error);
    EXPECT_EQ(FindAll(Text, Pattern, true), (std::vector<TMatch>{{1, 2, 1, 1}, {4, 2, 1, 4}}));
    int Count = 5;
    EXPECT_EQ(RegExReplaceCount(nullptr, Text, Pattern, QStringLiteral("y"), Count, false, false),
              Text);
    EXPECT_EQ(Count, 0);
}

// An invalid pattern is reported once per search that has a window to report over, as a notice
// through the program's message handler; searches on worker threads (no window) stay silent.
TEST(Search, InvalidRegExIsReportedOnlyWithAWindow) {
    QStringList Messages;
    // The handler holds a reference to the local Messages, so it must not outlive this test.
    SetErrorMessageHandler([&](TMessageKind Kind, const QString& Caption, const QString& Text) {
        EXPECT_EQ(Kind, TMessageKind::Information);
        Messages << Caption + QStringLiteral(": ") + Text;
    });
    QObject Window;
    bool Error = false;
    FindMatchesRegEx(0, 0, 0, QStringLiteral("abc"), QStringLiteral("(a"), false, false, false,
                     nullptr, Error);
    EXPECT_TRUE(Messages.isEmpty());
    FindMatchesRegEx(0, 0, 0, QStringLiteral("abc"), QStringLiteral("(a"), false, false, false,
                     &Window, Error);
    int Count = 0;
    RegExReplaceCount(&Window, QStringLiteral("abc"), QStringLiteral("[a"), QStringLiteral("x"),
                      Count, false, false);
    // A valid pattern says nothing.
    FindMatchesRegEx(0, 0, 0, QStringLiteral("abc"), QStringLiteral("b"), false, false, false,
                     &Window, Error);
    // Removed before the assertion that follows, because a failing ASSERT leaves the function at
    // once and the handler would then refer to a list that no longer exists.
    SetErrorMessageHandler({});
    ASSERT_EQ(Messages.size(), 2);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Find: "))) << Messages[0].toStdString();
}

TEST(Search, ApplyCasePattern) {
    struct Case {
        const char* Found;
        const char* Replacement;
        const char* Expected;
    };
    // Upper case gives upper case, lower case gives lower case, and a capital followed by small
    // letters gives a capitalised word. "123" and the empty text equal both their upper and lower
    // case forms; the expected "ABC" shows that upper case wins then.
    const QList<Case> Cases = {
        {"HELLO", "world", "WORLD"}, {"hello", "WoRlD", "world"}, {"Hello", "world", "World"},
        {"hELLo", "world", "world"}, {"123", "abc", "ABC"},       {"", "abc", "ABC"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ApplyCasePattern(QLatin1String(C.Found), QLatin1String(C.Replacement)),
                  QLatin1String(C.Expected))
            << C.Found;
    EXPECT_EQ(ApplyCasePattern(QStringLiteral("Привет"), QStringLiteral("мир")),
              QStringLiteral("Мир"));
}

TEST(Search, ReplaceAllEx) {
    struct Case {
        const char* Name;
        QString Text;
        QString Old;
        QString New;
        bool WholeWord, IgnoreCase, PreserveCase;
        QString Expected;
        int Count;
    };
    // In "cat cats cat_ 2cat" the whole-word search takes the first and third: a letter follows
    // the second and a digit stands before the fourth. An empty search text replaces nothing
    // instead of matching at every place.
    const QList<Case> Cases = {
        {"plain", QStringLiteral("a-a-a"), QStringLiteral("a"), QStringLiteral("bb"), false, false,
         false, QStringLiteral("bb-bb-bb"), 3},
        {"preserve case", QStringLiteral("Cat CAT cat cAt"), QStringLiteral("cat"),
         QStringLiteral("dog"), false, true, true, QStringLiteral("Dog DOG dog dog"), 4},
        {"whole word", QStringLiteral("cat cats cat_ 2cat"), QStringLiteral("cat"),
         QStringLiteral("dog"), true, false, false, QStringLiteral("dog cats dog_ 2cat"), 2},
        {"non-latin preserve case", QStringLiteral("Кот КОТ котик"), QStringLiteral("кот"),
         QStringLiteral("пёс"), true, true, true, QStringLiteral("Пёс ПЁС котик"), 2},
        {"empty old", QStringLiteral("abc"), QString(), QStringLiteral("x"), false, false, false,
         QStringLiteral("abc"), 0},
        {"empty text", QString(), QStringLiteral("a"), QStringLiteral("x"), false, false, false,
         QString(), 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Starts at -1 so that cases without a match prove the function writes 0.
        int Count = -1;
        EXPECT_EQ(
            ReplaceAllEx(C.Text, C.Old, C.New, Count, C.WholeWord, C.IgnoreCase, C.PreserveCase),
            C.Expected);
        EXPECT_EQ(Count, C.Count);
    }
}

// The order here is preserve case, ignore case, whole words, while ReplaceAllEx takes whole words
// first and preserve case last. Since all three are bool, the compiler accepts a mix-up without a
// word.
TEST(Search, ReplaceAllPlainTakesItsFlagsInItsOwnOrder) {
    struct Case {
        bool PreserveCase, CaseLess, WholeWords;
        const char* Expected;
        int Count;
    };
    const QString Text = QStringLiteral("Cat cat CATS");
    // The second and third rows tell the outer two flags apart: preserving case over parts of
    // words gives "Dog dog DOGS" with 3 replacements, whole words without preserving gives "dog
    // dog CATS" with 2.
    const QList<Case> Cases = {
        {false, false, false, "Cat dog CATS", 1},
        {true, true, false, "Dog dog DOGS", 3},
        {false, true, true, "dog dog CATS", 2},
        {true, false, true, "Cat dog CATS", 1},
    };
    for (const Case& C : Cases) {
        int Count = -1;
        EXPECT_EQ(ReplaceAllPlain(Text, QStringLiteral("cat"), QStringLiteral("dog"),
                                  C.PreserveCase, C.CaseLess, C.WholeWords, Count),
                  QLatin1String(C.Expected));
        EXPECT_EQ(Count, C.Count) << C.Expected;
    }
}

TEST(Search, ReplaceInSelectionAndFromCaret) {
    // These are shared by the three calls below. The count of 3 after the second call, not 5,
    // shows that each call sets it afresh.
    int Count = 0;
    TIntegerArray Matches;
    QString Result;
    const QString Text = QStringLiteral("ab ab ab ab");
    // Only the selected "ab ab" (starting after 3 characters) is replaced.
    SearchInText(nullptr, QStringLiteral("ab"), QStringLiteral("X"), Text, QStringLiteral("ab ab"),
                 true, false, false, true, false, false, false, 3, 1, Count, 1, Matches, false,
                 Result);
    // Result is the whole text with the selection replaced in it, not just the selection.
    EXPECT_EQ(Result, QStringLiteral("ab X X ab"));
    EXPECT_EQ(Count, 2);
    // Forward from position 4.
    SearchInText(nullptr, QStringLiteral("a(b)"), QStringLiteral("<$1>"), Text, QString(), true,
                 true, false, true, true, false, false, 0, 4, Count, 1, Matches, false, Result);
    // The matches at 4, 7 and 10 are replaced and the one at 1, before the start position, is
    // kept. "$1" inserts the first group, the "b".
    EXPECT_EQ(Result, QStringLiteral("ab <b> <b> <b>"));
    EXPECT_EQ(Count, 3);
    // Find in the selection reports positions in the whole text.
    SearchInText(nullptr, QStringLiteral("ab"), QString(), Text, QStringLiteral("ab ab"), true,
                 false, false, true, false, false, false, 3, 1, Count, 0, Matches, false, Result);
    // Inside the selection the matches are at 1 and 4; the 3 characters before it make that 4 and
    // 7, and the columns move with them.
    EXPECT_EQ(ToMatches(Matches), (std::vector<TMatch>{{4, 2, 1, 4}, {7, 2, 1, 7}}));
}
