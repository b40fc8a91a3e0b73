#include "editor/model/easystrings.h"
#include "editor/model/tests/qstringprint.h"
#include "search/textsearch.h"

#include <gtest/gtest.h>

namespace {

// The matches as "start,length" texts.
QStringList Places(const std::vector<TTextMatch>& Matches) {
    QStringList out;
    for (const TTextMatch& m : Matches)
        out << QStringLiteral("%1,%2").arg(m.Start).arg(m.Length);
    return out;
}

} // namespace

// A search over a document's lines finds what the search over its whole text finds, at the
// offsets that text counts (CR LF after each line), however small the windows it reads the
// lines in: regular expressions across line breaks, with look-behinds, anchors and empty
// matches, letter case, Unicode, a range (a selection, or from the caret forward and
// backward), the caret's own empty match passed over; plain text takes the whole text.
TEST(TextSearch, LinesFindWhatTheWholeTextGives) {
    TEasyStrings lines;
    // Line starts 0, 27, 51, 53 and 78; the text is 88 long.
    lines.SetText(QStringLiteral("$total = compute($value);\n"
                                 "  needle42 and Needle7\n"
                                 "\n"
                                 "naïve café — Straße 😀x\n"
                                 "end needle"));
    QString text = lines.Text();
    text.chop(2);
    ASSERT_EQ(text.size(), 88);
    const struct {
        const char* Search;
        const char* Flags; // c case, w whole words, p plain text, f first only, b backward
        int From;
        int To;
        int NotEmptyAt;
        const char* Expected; // "start,length" of each match
    } cases[] = {
        {"needle\\d+", "", 0, 88, -1, "29,8 42,7"},
        {"needle\\d+", "c", 0, 88, -1, "29,8"},
        // From the caret inside the first match, forward and backward.
        {"needle\\d+", "f", 30, 88, -1, "42,7"},
        {"needle\\d+", "fb", 0, 42, -1, "29,8"},
        {"(?i)NEEDLE", "c", 0, 88, -1, "29,6 42,6 82,6"},
        // Across line breaks: "\n" is any one break, "\s\s" a CR LF (also in a look-behind).
        {"x\\nend", "", 0, 88, -1, "75,6"},
        {"(?<=\\d\\s\\s)\\s*n", "", 0, 88, -1, "51,3"},
        {"(?<=compute\\(\\$value\\);\\s\\s  )n", "", 20, 88, -1, "29,1"},
        // Anchors at every line, the empty line, and the end of the text.
        {"^", "", 0, 88, -1, "0,0 27,0 51,0 53,0 78,0"},
        {"$", "", 0, 88, -1, "25,0 49,0 51,0 76,0 88,0"},
        {"^$", "", 0, 88, -1, "51,0"},
        {"\\d+$", "", 0, 88, -1, "48,1"},
        {"\\z", "", 0, 60, -1, "60,0"},
        // Empty matches inside a range, and the caret's own passed over.
        {"a*", "", 2, 6, -1, "2,0 3,0 4,1 5,0 6,0"},
        {"\\b", "f", 1, 88, 1, "6,0"},
        {"t", "fb", 0, 5, -1, "3,1"},
        // Unicode: letters outside ASCII with and without case, a surrogate pair.
        {"straße", "", 0, 88, -1, "66,6"},
        {"straße", "c", 0, 88, -1, ""},
        {"CAFÉ", "", 0, 88, -1, "59,4"},
        {"\\bx\\b|😀", "", 0, 88, -1, "73,2 75,1"},
        {"ï.", "", 0, 88, -1, "55,2"},
        // Plain text, whole words.
        {"needle", "pw", 0, 88, -1, "82,6"},
        {"NEEDLE", "pf", 30, 88, -1, "42,6"},
    };
    for (const auto& c : cases) {
        const QString flags = QLatin1String(c.Flags);
        TTextSearchOptions o;
        o.Search = QString::fromUtf8(c.Search);
        o.CaseSensitive = flags.contains(u'c');
        o.WholeWords = flags.contains(u'w');
        o.RegEx = !flags.contains(u'p');
        o.InLines = true;
        const TTextSearch search(o);
        ASSERT_TRUE(search.Valid()) << c.Search;
        const bool first = flags.contains(u'f');
        const bool backward = flags.contains(u'b');
        const QStringList whole =
            Places(search.Find(text, c.From, c.To, first, backward, c.NotEmptyAt));
        EXPECT_EQ(whole.join(u' '), QString::fromUtf8(c.Expected)) << c.Search << " " << c.Flags;
        for (qsizetype units : {1, 3, 32768})
            EXPECT_EQ(
                Places(search.Find(lines, c.From, c.To, first, backward, c.NotEmptyAt, units)),
                whole)
                << c.Search << " " << c.Flags << ", windows of " << units;
    }
    // A pattern that does not compile finds nothing.
    TTextSearchOptions bad;
    bad.Search = QStringLiteral("needle(");
    bad.RegEx = true;
    bad.InLines = true;
    const TTextSearch invalid(bad);
    EXPECT_TRUE(invalid.PatternError());
    EXPECT_TRUE(invalid.Find(lines, 0, 88, false, false).empty());
}
