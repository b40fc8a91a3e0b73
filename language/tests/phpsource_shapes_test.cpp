// The PHP parser over generated shapes of text (many classes, one huge class, deep nesting of
// each kind, heredocs, imports, one long line, real code repeated) in every way the program
// parses:
//  - its cost grows with the text and no faster: eight times the text may cost at most ten
//    times the counted work (characters looked at and list entries visited), never the time;
//  - its items stay what they were: the digests of fixtures/phpsource_digests.txt, reviewed,
//    cover the first 16 KB of every shape we generate and our PHP fixtures, text of our own
//    whatever the installed packages hold (CORVEL_REGENERATE=1 rewrites them; review the rows
//    that change). The corpus is checked by properties any version has instead
//    (phpsource_corpus_test.cpp) and against PHP's tokenizer (phpsource_oracle_test.cpp).
#include "language/phpsource.h"
#include "language/tests/phpshapes.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

namespace {

std::uint64_t WorkOf(const QString& Text, const TPhpParseMode& Mode) {
    const std::uint64_t before = PhpSourceWork();
    ParsePhpIn(Text, Mode, int(Text.size()) / 2);
    return PhpSourceWork() - before;
}

const QString DigestsPath = QStringLiteral(CORVEL_TEST_DATA "/phpsource_digests.txt");

const char* const DigestsHeader =
    "# ParsePhpSource's items for each input and mode (tests/phpshapes.h): input, mode, text\n"
    "# hash, items, hash of the items' dump. Rewritten by CORVEL_REGENERATE=1 with\n"
    "# language_tests --gtest_filter=PhpSourceShapes.*; review the rows that change.\n";

// Input and mode -> the reviewed row.
std::map<std::pair<QString, QString>, QString> ReadDigests() {
    std::map<std::pair<QString, QString>, QString> rows;
    QFile f(DigestsPath);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QStringList parts = line.split(u'\t');
        if (line.startsWith(u'#') || parts.size() != 5)
            continue;
        rows[{parts[0], parts[1]}] = line;
    }
    return rows;
}

} // namespace

TEST(PhpSourceShapes, EightTimesTheTextCostsAtMostTenTimesTheWork) {
    constexpr int Small = 1, Large = 8;
    double largest = 0;
    std::string where;
    for (const TPhpShape& shape : PhpShapes()) {
        const QString small = shape.Make(Small), large = shape.Make(Large);
        ASSERT_GE(large.size(), small.size() * 7) << shape.Name;
        for (const TPhpParseMode& mode : PhpParseModes()) {
            const std::uint64_t a = WorkOf(small, mode), b = WorkOf(large, mode);
            const std::string label = std::string(shape.Name) + " / " + mode.Name;
            // Every character is looked at once at least: a counter that stopped counting
            // would make the bound below say nothing.
            EXPECT_GE(a, std::uint64_t(small.size())) << label;
            const double ratio = double(b) / double(std::max<std::uint64_t>(a, 1));
            EXPECT_LE(ratio, 10.0) << label << ": work " << a << " at 1x, " << b << " at 8x";
            if (ratio > largest) {
                largest = ratio;
                where = label;
            }
        }
    }
    std::cout << "[ work     ] the largest growth at 8x: " << largest << " (" << where << ")\n";
}

TEST(PhpSourceShapes, ItemsAgreeWithTheReviewedDigests) {
    QString written = QString::fromLatin1(DigestsHeader);
    const auto reviewed = ReadDigests();
    const bool regenerate = qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1");
    ASSERT_TRUE(regenerate || !reviewed.empty())
        << "missing " << DigestsPath.toStdString() << " (run with CORVEL_REGENERATE=1)";
    int compared = 0;
    std::set<std::pair<QString, QString>> seen;
    for (const TPhpDigestInput& input : PhpDigestInputs()) {
        ASSERT_FALSE(input.Text.isEmpty()) << input.Label.toStdString();
        for (const TPhpParseMode& mode : PhpParseModes()) {
            const QString row =
                PhpDigestRow(input, mode, ParsePhpIn(input.Text, mode, int(input.Text.size()) / 2));
            written += row + u'\n';
            seen.insert({input.Label, QLatin1String(mode.Name)});
            if (regenerate)
                continue;
            const auto found = reviewed.find({input.Label, QLatin1String(mode.Name)});
            if (found == reviewed.end()) {
                ADD_FAILURE() << "no reviewed row for " << row.toStdString();
                continue;
            }
            ++compared;
            EXPECT_EQ(row.toStdString(), found->second.toStdString());
        }
    }
    // Rows of inputs no longer digested (as the corpus files once were) are left over, not
    // compared: the next regeneration drops them.
    const auto leftOver = std::count_if(reviewed.begin(), reviewed.end(), [&seen](const auto& Row) {
        return !seen.count(Row.first);
    });
    if (regenerate) {
        QFile out(DigestsPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(written.toUtf8());
        GTEST_SKIP() << "regenerated " << DigestsPath.toStdString();
    }
    std::cout << "[ digests  ] " << compared << " compared, " << leftOver
              << " rows of no input left over\n";
    EXPECT_GT(compared, 0);
}
