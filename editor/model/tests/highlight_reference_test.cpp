// The editor model's own highlighting samples: every fixtures/samples/<scheme>/<file>,
// highlighted with fixtures/schemes/<scheme>.dat, against <file>.dump through the shared
// reference harness (highlightharness.h). CORVEL_REGENERATE=1 rewrites the dumps (review them as
// a diff).
#include "highlightharness.h"

#include "editor/model/tools/schemedump.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include <atomic>
#include <thread>

namespace {

std::vector<THighlightSample> Samples() {
    std::vector<THighlightSample> out;
    const QDir root(QStringLiteral(CORVEL_TEST_DATA "/samples"));
    for (const QString& dir : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString scheme = QStringLiteral(CORVEL_TEST_DATA "/schemes/%1.dat").arg(dir);
        const QDir d(root.filePath(dir));
        for (const QString& f : d.entryList(QDir::Files, QDir::Name))
            if (!f.endsWith(QLatin1String(".dump")))
                out.push_back({scheme, d.filePath(f), d.filePath(f) + QStringLiteral(".dump"), {}});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Samples, HighlightSample, ::testing::ValuesIn(Samples()),
                         HighlightSampleName);

// Real PHP from Debian's WordPress package, when it is installed: no hang, consistent states.
TEST(HighlightCorpus, WordPressFilesHighlightConsistently) {
    const QString root = CorpusPath("wordpress/wp-includes");
    if (!QDir(root).exists())
        GTEST_SKIP() << "package wordpress not installed";
    TEasyParser parser;
    ASSERT_TRUE(SchemeDumpLoad(parser, QStringLiteral(CORVEL_TEST_DATA "/schemes/php-mini.dat")));
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    int checked = 0;
    qint64 characters = 0;
    qint64 steps = 0;
    for (int i = 0; i < files.size() && checked < 40; i += std::max(1, int(files.size()) / 40)) {
        const QStringList lines = SchemeDumpSplitLines(ReadTextFile(files[i]));
        const THighlighted whole = HighlightAll(parser, lines);
        for (const QString& line : lines)
            characters += line.size() + 1;
        steps += whole.Steps;
        for (int k = lines.size() - 1; k >= 0; k -= 7) {
            TEasyParserLineState st = whole.Start[size_t(k)];
            std::vector<TEasyTokenRun> runs;
            parser.HighlightLine(lines[k], st, &runs);
            ASSERT_EQ(runs, whole.Runs[size_t(k)]) << files[i].toStdString() << ":" << k + 1;
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
    // Real code costs two or three pattern steps per character. A rule that rescans the rest
    // of its line at every position costs half the square of the line's length, thirty steps
    // per character on these files.
    EXPECT_LE(steps, 10 * characters) << "highlighting is no longer linear in the line";
    EXPECT_EQ(parser.LastCappedRuleLine(), -1);
}

} // namespace

namespace {

// One highlighter, several threads: highlighting only reads the compiled tables.
TEST(HighlightThreads, ConcurrentHighlightingGivesTheSameResult) {
    TEasyParser parser;
    ASSERT_TRUE(SchemeDumpLoad(parser, QStringLiteral(CORVEL_TEST_DATA "/schemes/php-mini.dat")));
    const QStringList lines = SchemeDumpSplitLines(
        ReadTextFile(QStringLiteral(CORVEL_TEST_DATA "/samples/php-mini/sample.php")));
    const THighlighted reference = HighlightAll(parser, lines);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                const THighlighted h = HighlightAll(parser, lines);
                if (!(h.Runs == reference.Runs) || !(h.End == reference.End))
                    ++mismatches;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
