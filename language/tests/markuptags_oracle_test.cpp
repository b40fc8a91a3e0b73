// The tag finder against a real HTML parser: every start tag that FindNextTag walks on a handful
// of Debian's documentation pages must be a start tag parse5 (npm, pinned in oracle/) finds at
// the same place, with the same name and the same end, and the other way round.
//
// Where the two may differ, one row each; a row must still occur, so that one that no longer
// applies fails the test and is taken out. Our page fixtures/tags_noscript.html, compared with
// the installed pages, shows every row, so that no version of the pages decides it:
//
//   row       the finder                        parse5         why
//   noscript  the tags inside <noscript> ...    none there     a parser that runs scripts, as
//             </noscript>                                      browsers do, reads the contents
//                                                              of <noscript> as text
//
// Differences the finder is known for that these pages do not show, so the comparison would
// catch them if a page changed: a ">" inside a quoted attribute value ends a tag for the finder;
// tags inside <script> and <style> are found; names keep their case (the parser lower-cases).
#include "language/markuptags.h"
#include "language/tests/markuppages.h"

#include <QFile>

#include "language/tests/nodeoracle.h"

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <map>
#include <set>

namespace {

// A start tag: its name, the 0-based offsets of its "<" and just past its ">" (-1 when it has
// none), as the parser reports them.
struct TStartTag {
    QString Name;
    int Start = 0;
    int End = 0;
    bool operator<(const TStartTag& Other) const { return Start < Other.Start; }
    bool operator==(const TStartTag& Other) const {
        return Name == Other.Name && Start == Other.Start && End == Other.End;
    }
};

std::ostream& operator<<(std::ostream& Out, const TStartTag& Tag) {
    return Out << "<" << Tag.Name.toStdString() << "> at " << Tag.Start << ".." << Tag.End;
}

// The finder's walk over the whole text: the start tags in order, and where each closing tag
// starts (for the table's rows).
void WalkTags(const QString& Text, std::vector<TStartTag>& Starts,
              std::vector<TStartTag>& Closings) {
    int p = 1;
    TMarkupTag tag;
    while (FindNextTag(Text, p, QString(), tag, false)) {
        const TStartTag found{tag.Name, tag.Position - 1,
                              tag.Length > 0 ? tag.Position - 1 + tag.Length : -1};
        (tag.Name.startsWith(u'/') ? Closings : Starts).push_back(found);
        if (tag.Length == 0)
            break;
        p = tag.Position + tag.Length;
    }
}

// The row "noscript": our start tags between a <noscript> and the </noscript> after it.
std::set<int> InsideNoscript(const std::vector<TStartTag>& Starts,
                             const std::vector<TStartTag>& Closings) {
    std::set<int> inside;
    for (const TStartTag& open : Starts) {
        if (open.Name != QLatin1String("noscript") || open.End < 0)
            continue;
        int close = INT_MAX;
        for (const TStartTag& c : Closings)
            if (c.Name == QLatin1String("/noscript") && c.Start >= open.End) {
                close = c.Start;
                break;
            }
        for (const TStartTag& t : Starts)
            if (t.Start >= open.End && t.Start < close)
                inside.insert(t.Start);
    }
    return inside;
}

// Runs the parser over Files; the start tags it reports per file.
std::map<QString, std::vector<TStartTag>> ParserStartTags(const QStringList& Files,
                                                          QString& Error) {
    std::map<QString, std::vector<TStartTag>> result;
    const QByteArray out = RunNodeOracle("starttags.mjs", "parse5", Files, Error);
    if (!Error.isEmpty())
        return result;
    std::vector<TStartTag>* current = nullptr;
    const QList<QByteArray> lines = out.split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("# ")) {
            current = &result[QString::fromUtf8(line.mid(2))];
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        if (!current || fields.size() != 3) {
            Error = QStringLiteral("starttags.mjs printed an unexpected line: ") +
                    QString::fromUtf8(line);
            return result;
        }
        current->push_back({QString::fromUtf8(fields[0]), fields[1].toInt(), fields[2].toInt()});
    }
    return result;
}

// Where an offset of Text is, as "line:column" (1-based) and a piece of the text around it.
std::string Place(const QString& Text, int Offset) {
    const int line = int(Text.left(Offset).count(u'\n')) + 1;
    const int column = Offset - (Offset > 0 ? int(Text.lastIndexOf(u'\n', Offset - 1)) : -1);
    QString piece = Text.mid(Offset, 60);
    piece.replace(u'\n', QStringLiteral("\\n"));
    return std::to_string(line) + ":" + std::to_string(column) + " \"" + piece.toStdString() + "\"";
}

} // namespace

TEST(MarkupTagsOracle, FinderAgreesWithParse5OnRealPages) {
    SKIP_WITHOUT_NODE_PACKAGE("parse5");
    const QString missing = MissingMarkupPackages(false);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    NoteMissingMarkupFiles();
    // Our own page shows every row of the table, whatever the installed pages hold.
    const QStringList pages = MarkupTestPages()
                              << QStringLiteral(CORVEL_TEST_DATA "/tags_noscript.html");
    QString error;
    const auto theirs = ParserStartTags(pages, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    int compared = 0;
    int noscriptRow = 0;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString text = ReadMarkupFile(page);
        ASSERT_FALSE(text.isEmpty());
        const auto found = theirs.find(page);
        ASSERT_NE(found, theirs.end()) << "starttags.mjs printed nothing for the page";
        std::vector<TStartTag> ours, closings;
        WalkTags(text, ours, closings);
        const std::set<int> noscript = InsideNoscript(ours, closings);

        std::map<int, TStartTag> expected;
        for (const TStartTag& t : found->second)
            expected[t.Start] = t;
        std::map<int, TStartTag> actual;
        for (const TStartTag& t : ours) {
            if (noscript.count(t.Start) && !expected.count(t.Start)) {
                ++noscriptRow;
                continue;
            }
            actual[t.Start] = t;
        }
        int reported = 0;
        for (const auto& [start, tag] : expected) {
            const auto it = actual.find(start);
            if (it == actual.end()) {
                if (reported++ < 10)
                    ADD_FAILURE() << "parse5 finds " << tag << ", the finder does not, at "
                                  << Place(text, start);
            } else if (!(it->second == tag) && reported++ < 10) {
                ADD_FAILURE() << "the finder gives " << it->second << ", parse5 " << tag << ", at "
                              << Place(text, start);
            }
        }
        for (const auto& [start, tag] : actual)
            if (!expected.count(start) && reported++ < 10)
                ADD_FAILURE() << "the finder finds " << tag << ", parse5 does not, at "
                              << Place(text, start);
        EXPECT_EQ(reported, 0) << "start tags that differ on the page (the first 10 listed)";
        EXPECT_GT(actual.size(), 0u);
        compared += int(actual.size());
    }
    EXPECT_GT(noscriptRow, 0) << "the row \"noscript\" no longer applies, not even to "
                                 "fixtures/tags_noscript.html";
    std::cout << "[ oracle   ] " << compared << " start tags on " << pages.size()
              << " pages agree with parse5; row noscript: " << noscriptRow << " tags\n";
}
