/*
 * Checks TTabStopList, which turns a comma-separated list of stops into tab columns and converts
 * between columns and character indexes in text that contains tabs. Small tables pin exact values
 * for stops, conversions and rejected lists. A pseudo-random test then ties the rest together: the
 * cached conversions must equal the plain ones, and the plain ones must equal a simple expansion
 * done here. Columns and indexes count from zero.
 */
#include "editor/model/easytab.h"

#include "editor/model/easyclasses.h"
#include "editor/model/easystrings.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TTabStopList Stops(const char* Text) {
    TTabStopList list;
    list.SetTabStops(QString::fromLatin1(Text));
    return list;
}

// Column of every character by expanding the text one character at a time.
int NaiveColumn(const TTabStopList& Tabs, const QString& S, int Index) {
    // With stops "4", "a\tb" at index 2 goes 0, 1, 4: the letter adds one and the tab jumps to the
    // next stop.
    int col = 0;
    for (int k = 0; k < Index && k < S.size(); ++k)
        col = S[k] == u'\t' ? Tabs.GetStop(col) : col + 1;
    // Each index past the end of the text counts as one more column.
    return col + std::max(0, Index - int(S.size()));
}

} // namespace

TEST(TabStops, NextAndPreviousStops) {
    struct Case {
        const char* Stops;
        int Index;
        int Next;
        int Prev;
    };
    // A stop lies strictly after or before the index, so 8 in "4,8,20" gives 20 and 4. Beyond the
    // list its last gap repeats: 20 - 8 = 12, so 21 gives 32. An empty list acts as "8".
    const Case cases[] = {
        {"4", 0, 4, 0},
        {"4", 3, 4, 0},
        {"4", 4, 8, 0},
        {"4", 6, 8, 4},
        {"4,6", 6, 8, 4},
        {"4,6", 9, 10, 8},
        {"4,6", 5, 6, 4},
        {"", 0, 8, 0},
        {"4,8,20", 8, 20, 4},
        {"4,8,20", 21, 32, 20},
        {"8", 2147483647, 2147483647, 2147483640},
    };
    for (const Case& c : cases) {
        const TTabStopList tabs = Stops(c.Stops);
        EXPECT_EQ(tabs.Get(c.Index), c.Next) << c.Stops << " @" << c.Index;
        EXPECT_EQ(tabs.GetStop(c.Index), c.Next) << c.Stops << " @" << c.Index;
        EXPECT_EQ(tabs.GetPrev(c.Index), c.Prev) << c.Stops << " @" << c.Index;
    }
    EXPECT_EQ(Stops("4").GetStop(2147483640), 2147483644);
    EXPECT_EQ(Stops("4").GetStop(2147483646), 2147483647) << "clamped, not wrapped round";
}

TEST(TabStops, InvalidStopsKeepTheOldOnes) {
    TTabStopList tabs;
    tabs.SetTabStops(QStringLiteral("4"));
    EXPECT_EQ(tabs.Get(5), 8);
    // Descending, zero, non-numeric and negative stops throw, and both the text and the parsed
    // stops must survive the failure.
    for (const char* bad : {"4,3", "0", "4,x", "-2"}) {
        EXPECT_THROW(tabs.SetTabStops(QString::fromLatin1(bad)), EEasyError) << bad;
        EXPECT_EQ(tabs.TabStops(), QStringLiteral("4")) << bad;
        EXPECT_EQ(tabs.Get(5), 8) << "stops still usable after " << bad;
    }
    try {
        tabs.SetTabStops(QStringLiteral("4,3"));
    } catch (const EEasyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Tab Stop"));
    }
    tabs.SetTabStops(QString());
    EXPECT_EQ(tabs.Stops(), std::vector<int>{8});
}

TEST(TabStops, ColumnsAndCharacterIndexes) {
    const TTabStopList tabs = Stops("4");
    const QString s = QStringLiteral("\tab");
    struct Case {
        int Column;
        int Index;
        int Dif;
        int ALen;
    };
    // The tab fills columns 0 to 3, so column 2 still maps to index 0, with Dif 2 counting the
    // columns into the tab.
    for (Case c : {Case{0, 0, 0, 0}, Case{2, 0, 2, 3}, Case{4, 1, 0, 3}, Case{5, 2, 0, 3}}) {
        int dif = -1, alen = -1;
        EXPECT_EQ(tabs.PosToRealPos(s, c.Column, dif, alen), c.Index) << c.Column;
        EXPECT_EQ(dif, c.Dif) << c.Column;
        EXPECT_EQ(alen, c.ALen) << c.Column;
    }
    EXPECT_EQ(tabs.RealPosToPos(s, 2), 5);
    EXPECT_EQ(tabs.GetRealString(QStringLiteral("a\tb")), QStringLiteral("a   b"));
    // The first tab fills columns 1 to 3 and the second 4 to 7, which makes seven blanks.
    EXPECT_EQ(tabs.GetRealString(QStringLiteral("a\t\tb")), QStringLiteral("a       b"));
}

TEST(TabStops, CachedConversionsAgreeWithPlainOnes) {
    // The fixed seed repeats the same lines on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    TEasyStrings lines;
    for (int i = 0; i < 40; ++i) {
        QString s;
        const int len = int(rng() % 30);
        for (int k = 0; k < len; ++k)
            s.append(rng() % 4 == 0 ? QChar(u'\t') : QChar(char16_t(u'a' + rng() % 26)));
        lines.Add(s);
    }
    for (const char* stops : {"4", "3,5,11", "8"}) {
        const TTabStopList tabs = Stops(stops);
        for (int line = 0; line < lines.Count(); ++line) {
            const QString s = lines.GetStr(line);
            // These carry over from call to call within one line and start again at -1 for the
            // next line.
            int nextP = -1, len = -1, p = -1;
            int res = -1, len2 = -1, p2 = -1;
            for (int col = 0; col < 120; ++col) {
                EXPECT_EQ(tabs.PosToRealPosCache(lines, line, col, nextP, len, p),
                          tabs.PosToRealPos(s, col))
                    << stops << " line " << line << " col " << col;
            }
            for (int index = 0; index <= s.size() + 3; ++index) {
                const int plain = tabs.RealPosToPos(s, index);
                EXPECT_EQ(plain, NaiveColumn(tabs, s, index)) << stops << " " << index;
                EXPECT_EQ(tabs.RealPosToPosCache(s, index, int(s.size()), res, len2, p2), plain)
                    << stops << " line " << line << " index " << index;
                // Every character's column maps back to it.
                if (index < s.size()) {
                    EXPECT_EQ(tabs.PosToRealPos(s, plain), index);
                }
            }
        }
    }
}
