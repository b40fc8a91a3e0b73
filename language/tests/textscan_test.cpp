#include "language/textscan.h"

#include "language/tests/seededrandom.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const TTextCharSet Letters = TTextCharSet().AddRange('a', 'z');

TEST(TextScan, RunsAndStopsOfASet) {
    struct Case {
        const char16_t* Text;
        int Pos;
        bool Until; // TakeUntilCharInSet instead of TakeCharsInSet
        const char16_t* Taken;
        int PosAfter;
    };
    const Case cases[] = {
        {u"ab1c", 1, false, u"ab", 3}, // a run ends at the first non-member
        {u"ab1c", 3, false, u"", 3},   // no member at Pos: nothing, Pos kept
        {u"ab1c", 0, false, u"", 0},   // before the text
        {u"abц", 1, false, u"ab", 3},  // codes above 255 are never members
        {u"12ab", 1, true, u"12", 3},  // up to the member
        {u"123", 2, true, u"23", 4},   // none follows: to Length + 1
        {u"1ц2a", 1, true, u"1ц2", 4}, // passes over codes above 255
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        int pos = c.Pos;
        const QString taken =
            c.Until ? TakeUntilCharInSet(text, Letters, pos) : TakeCharsInSet(text, Letters, pos);
        EXPECT_EQ(taken, QString::fromUtf16(c.Taken)) << text.toStdString() << " @" << c.Pos;
        EXPECT_EQ(pos, c.PosAfter) << text.toStdString() << " @" << c.Pos;
    }
}

TEST(TextScan, BackwardRuns) {
    int pos = 9; // beyond the end: starts at the last character
    EXPECT_EQ(TakeUntilCharInSetBack(QStringLiteral("ab12"), Letters, pos), QStringLiteral("12"));
    EXPECT_EQ(pos, 2);
    pos = 2;
    EXPECT_EQ(TakeUntilCharInSetBack(QStringLiteral("12"), Letters, pos), QStringLiteral("12"));
    EXPECT_EQ(pos, 0);
    pos = 4;
    EXPECT_EQ(TakeCharsInSetBack(QStringLiteral("1abc"), Letters, pos), QStringLiteral("abc"));
    EXPECT_EQ(pos, 1);
}

TEST(TextScan, TailAfterTheLastSetCharacter) {
    struct Case {
        const char* Text;
        bool WithDelimiter;
        const char* Taken;
    };
    const Case cases[] = {
        {"a.b.c", false, "c"}, {"a.b.c", true, ".c"}, {"abc", false, ""}, {"abc", true, ""},
        {"ab.", false, ""},    {"ab.", true, "."},    {".", false, ""},   {"", true, ""},
    };
    const TTextCharSet dot(".");
    for (const Case& c : cases)
        EXPECT_EQ(TakeTailUntilCharInSet(QString::fromLatin1(c.Text), dot, c.WithDelimiter),
                  QString::fromLatin1(c.Taken))
            << c.Text << " " << c.WithDelimiter;
}

TEST(TextScan, FirstOfStrings) {
    struct Case {
        const char* Text;
        QStringList Strings;
        int Pos;
        bool Advance;
        const char* Taken;
        int PosAfter;
    };
    const Case cases[] = {
        {"abcd", {"abc", "ab"}, 1, false, "", 1},  // the shorter wins at one position
        {"xacab", {"ab", "ac"}, 1, false, "x", 2}, // the earliest position wins
        {"a?>b", {"?>"}, 1, true, "a?>", 4},
        {"abc", {"zz"}, 1, false, "ab", 3},  // not found: on the last character
        {"abc", {"zz"}, 7, false, "", 3},    // from beyond the end
        {"ab", {"", "b"}, 1, false, "a", 2}, // an empty candidate never matches
        {"ab", {"bcd"}, 1, false, "a", 2},   // a candidate running past the end does not match
    };
    for (const Case& c : cases) {
        int pos = c.Pos;
        EXPECT_EQ(FindFirstOfStrings(QString::fromLatin1(c.Text), c.Strings, pos, c.Advance),
                  QString::fromLatin1(c.Taken))
            << c.Text;
        EXPECT_EQ(pos, c.PosAfter) << c.Text;
    }
    int pos = 1;
    bool found = true;
    EXPECT_EQ(FindFirstOfStringsEx(QStringLiteral("abc"), {QStringLiteral("zz")}, pos, true, false,
                                   &found),
              QString());
    EXPECT_EQ(pos, 1);
    EXPECT_FALSE(found);
}

TEST(TextScan, FirstOfStringsBackwards) {
    struct Case {
        const char* Text;
        QStringList Strings;
        int Pos;
        bool Advance;
        const char* Taken;
        int PosAfter;
    };
    const Case cases[] = {
        {"x<?y?>z", {"<?"}, 6, false, "y?>", 3},  {"x<?y?>z", {"<?"}, 6, true, "<?y?>", 1},
        {"<?ab", {"<?"}, 4, true, "<?ab", 0},     // at the start: before it is 0
        {"abc", {"zz"}, 3, false, "bc", 1},       // not found: on 1
        {"xabc", {"bc", "abc"}, 4, false, "", 4}, // ending at one character: the shorter
        {"xab", {"b"}, 2, false, "a", 1},         // an occurrence must end at or before Pos
    };
    for (const Case& c : cases) {
        int pos = c.Pos;
        EXPECT_EQ(FindFirstOfStringsBack(QString::fromLatin1(c.Text), c.Strings, pos, c.Advance),
                  QString::fromLatin1(c.Taken))
            << c.Text << " @" << c.Pos;
        EXPECT_EQ(pos, c.PosAfter) << c.Text << " @" << c.Pos;
    }
}

// The backward search as a forward search over reversed copies, the way it is defined.
QString ReversedSearch(const QString& Text, const QStringList& Strings, int& Pos, bool Advance) {
    const auto reversed = [](QString S) {
        std::reverse(S.begin(), S.end());
        return S;
    };
    QStringList strings;
    for (const QString& s : Strings)
        strings << reversed(s);
    const int n = int(Text.size());
    int p = n - Pos + 1;
    const QString taken = FindFirstOfStrings(reversed(Text), strings, p, Advance);
    Pos = n - p + 1;
    return reversed(taken);
}

TEST(TextScan, BackwardSearchEqualsTheSearchOverReversedText) {
    // Seeded: the same texts every run. A small alphabet makes overlapping candidates common.
    TSeededRandom next(12345);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = 1 + next(12); i > 0; --i)
            text += QChar(u'a' + next(3));
        QStringList strings;
        for (int k = 1 + next(3); k > 0; --k) {
            QString c;
            for (int i = 1 + next(3); i > 0; --i)
                c += QChar(u'a' + next(3));
            strings << c;
        }
        const bool advance = next(2) == 1;
        const int start = 1 + next(int(text.size()));
        int expectedPos = start, pos = start;
        const QString expected = ReversedSearch(text, strings, expectedPos, advance);
        const QString taken = FindFirstOfStringsBack(text, strings, pos, advance);
        ASSERT_EQ(taken, expected) << text.toStdString() << " from " << start << " round " << round;
        ASSERT_EQ(pos, expectedPos)
            << text.toStdString() << " from " << start << " round " << round;
    }
}

TEST(TextScan, CharactersAtTheEdges) {
    const QString t = QStringLiteral("ab");
    EXPECT_EQ(CharAt(t, 0), QChar(0));
    EXPECT_EQ(CharAt(t, 3), QChar(0));
    EXPECT_EQ(CharAt(t, 2), QChar(u'b'));
    EXPECT_EQ(CharAfter(t, 0), QChar(u'a'));
    EXPECT_EQ(CharAfter(t, 2), QChar(0));
    EXPECT_EQ(CharBefore(t, 1), QChar(0));
    EXPECT_EQ(CharBefore(t, 3), QChar(u'b'));
}

} // namespace
