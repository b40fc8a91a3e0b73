#include "language/cssstrings.h"

#include <QString>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CssStrings, SkipString) {
    struct Case {
        const char* Text;
        int Pos;
        bool Closed;
        int End;
    };
    const Case cases[] = {
        {"'abc' x", 1, true, 6},
        {"x\"a'b\"", 2, true, 7},
        // An escaped quote does not close the string.
        {"'a\\'b' x", 1, true, 7},
        // An escaped backslash before the quote does not keep the string open.
        {"'a\\\\' x", 1, true, 6},
        // Unterminated: the result tells it, the position is one past the end.
        {"'abc", 1, false, 5},
        {"'abc\\'", 1, false, 7},
        {"'", 1, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromUtf8(c.Text);
        int pos = c.Pos;
        EXPECT_EQ(SkipCssString(text, pos, text[c.Pos - 1]), c.Closed);
        EXPECT_EQ(pos, c.End);
    }
}

TEST(CssStrings, CheckUrl) {
    struct Case {
        const char* Text;
        int Mode; // on entry: 1 strict
        bool Valid;
        int End; // EndPos afterwards (entered as 0)
    };
    const Case cases[] = {
        {"url(a.png) x", -1, true, 11},
        {"url( \"a b.png\" ) x", -1, true, 17},
        {"url('a)b.png')", -1, true, 15},
        {"url(a\\)b.png)", -1, true, 14},
        {"url(a\\ b.png)", -1, true, 14},
        {"url (a.png)", -1, true, 12},
        {"url(a.png )", -1, true, 12},
        // Lenient: blanks inside an unquoted address are passed over; strict refuses them.
        {"url(a b)", -1, true, 9},
        {"url(a b)", 1, false, 0},
        {"url(  a)", 1, false, 0},
        {"url( a)", 1, true, 8},
        {"url(\"a\"  x)", 1, false, 0},
        // Invalid: an unquoted quote or parenthesis, an unterminated string, no ")".
        {"url(a'b)", -1, false, 0},
        {"url(a(b)", -1, false, 0},
        {"url('a.png", -1, false, 0},
        {"url(a.png", -1, false, 0},
        {"url(a.png;} b{}", -1, false, 0},
        {"urlx(a)", -1, false, 0},
        {"url", -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        int end = 0;
        int mode = c.Mode;
        EXPECT_EQ(CheckCssUrl(QString::fromUtf8(c.Text), end, mode), c.Valid);
        EXPECT_EQ(end, c.End);
        if (c.Valid) {
            EXPECT_EQ(mode, end);
        }
    }
    // EndPos is raised, never lowered.
    int end = 40;
    int mode = 0;
    EXPECT_TRUE(CheckCssUrl(u"url(a)", end, mode));
    EXPECT_EQ(end, 40);
    EXPECT_EQ(mode, 40);
}

// The readers keep no state: an unterminated string on one thread changes nothing for another.
TEST(CssStrings, ThreadsDoNotDisturbEachOther) {
    const QString good = QStringLiteral("url('a.png') ");
    const QString bad = QStringLiteral("url('a.png ");
    std::vector<std::thread> threads;
    std::vector<int> failures(2, 0);
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                int end = 0;
                int mode = 0;
                const bool valid = CheckCssUrl(t == 0 ? good : bad, end, mode);
                if (valid != (t == 0))
                    ++failures[t];
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

} // namespace
