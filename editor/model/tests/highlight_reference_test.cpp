// Reference dumps and consistency checks of every sample in fixtures/samples/<scheme>/, each
// highlighted with fixtures/schemes/<scheme>.dat. CORVEL_REGENERATE=1 rewrites the expected
// dumps (review them as a diff).
#include "schemedump.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <thread>

namespace {

struct TSample {
    QString Scheme; // path of the scheme
    QString Input;  // path of the sample
};

void PrintTo(const TSample& s, std::ostream* os) {
    *os << QFileInfo(s.Input).fileName().toStdString();
}

std::vector<TSample> Samples() {
    std::vector<TSample> out;
    const QDir root(QStringLiteral(CORVEL_TEST_DATA "/samples"));
    for (const QString& dir : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString scheme = QStringLiteral(CORVEL_TEST_DATA "/schemes/%1.dat").arg(dir);
        const QDir d(root.filePath(dir));
        for (const QString& f : d.entryList(QDir::Files, QDir::Name))
            if (!f.endsWith(QLatin1String(".dump")))
                out.push_back({scheme, d.filePath(f)});
    }
    return out;
}

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

struct THighlighted {
    std::vector<std::vector<TEasyTokenRun>> Runs;
    std::vector<TEasyParserLineState> Start; // state at the start of each line
    TEasyParserLineState End;
};

THighlighted HighlightAll(const TEasyParser& p, const QStringList& lines) {
    THighlighted h;
    TEasyParserLineState st = p.InitialLineState();
    for (const QString& line : lines) {
        h.Start.push_back(st);
        h.Runs.emplace_back();
        p.HighlightLine(line, st, &h.Runs.back());
    }
    h.End = st;
    return h;
}

// The run-by-run interface, with the save-state stack kept as a document keeps it.
THighlighted HighlightByRuns(TEasyParser& p, const QStringList& lines) {
    THighlighted h;
    TEasyParserLineState st = p.InitialLineState();
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        h.Start.push_back(st);
        h.Runs.emplace_back();
        p.SetCurrentLine(i);
        int pos = 0;
        do {
            const int start = pos;
            TEasySpecialDirective special = 0;
            const int token = p.ParseString(st.State, line, st.Params, special, st.SaveState, pos);
            if (start < line.size())
                h.Runs.back().push_back({start, std::min(pos, int(line.size())) - start, token});
            st.ApplyDirective(special);
        } while (pos < line.size());
    }
    h.End = st;
    return h;
}

void ExpectSame(const THighlighted& a, const THighlighted& b, const QString& what) {
    ASSERT_EQ(a.Runs.size(), b.Runs.size()) << what.toStdString();
    for (size_t i = 0; i < a.Runs.size(); ++i) {
        EXPECT_EQ(a.Runs[i], b.Runs[i]) << what.toStdString() << ", line " << i + 1;
        EXPECT_EQ(a.Start[i], b.Start[i]) << what.toStdString() << ", line " << i + 1;
    }
    EXPECT_EQ(a.End, b.End) << what.toStdString();
}

class HighlightSample : public ::testing::TestWithParam<TSample> {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(SchemeDumpLoad(Parser, GetParam().Scheme, &error))
            << GetParam().Scheme.toStdString() << ": " << error.toStdString();
        ASSERT_TRUE(Parser.CompileError().isEmpty()) << Parser.CompileError().toStdString();
        Text = ReadText(GetParam().Input);
        Lines = SchemeDumpSplitLines(Text);
        ASSERT_FALSE(Lines.isEmpty());
    }

    TEasyParser Parser;
    QString Text;
    QStringList Lines;
};

TEST_P(HighlightSample, MatchesReferenceDump) {
    const QString dump = SchemeDump(Parser, Lines);
    const QString expectedPath = GetParam().Input + QStringLiteral(".dump");
    if (qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1")) {
        QFile f(expectedPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dump.toUtf8());
        GTEST_SKIP() << "regenerated " << expectedPath.toStdString();
    }
    const QString expected = ReadText(expectedPath);
    ASSERT_FALSE(expected.isEmpty())
        << "missing " << expectedPath.toStdString() << " (run with CORVEL_REGENERATE=1)";
    EXPECT_EQ(dump.toStdString(), expected.toStdString());
}

TEST_P(HighlightSample, LineByLineFromStoredStatesEqualsWholeFile) {
    const THighlighted whole = HighlightAll(Parser, Lines);
    // Every line again on its own, from the state stored for it, in reverse order so that
    // nothing can leak from the line before.
    for (int i = Lines.size() - 1; i >= 0; --i) {
        TEasyParserLineState st = whole.Start[size_t(i)];
        std::vector<TEasyTokenRun> runs;
        Parser.HighlightLine(Lines[i], st, &runs);
        EXPECT_EQ(runs, whole.Runs[size_t(i)]) << "line " << i + 1;
        const TEasyParserLineState& next =
            size_t(i) + 1 < whole.Start.size() ? whole.Start[size_t(i) + 1] : whole.End;
        EXPECT_EQ(st, next) << "line " << i + 1;
    }
    // Runs cover each line exactly.
    for (int i = 0; i < Lines.size(); ++i) {
        int covered = 0;
        for (const TEasyTokenRun& r : whole.Runs[size_t(i)]) {
            EXPECT_EQ(r.Start, covered);
            EXPECT_GT(r.Length, 0);
            covered += r.Length;
        }
        EXPECT_EQ(covered, Lines[i].size()) << "line " << i + 1;
    }
}

TEST_P(HighlightSample, RunByRunAndTokenizerAgreeWithWholeLines) {
    const THighlighted whole = HighlightAll(Parser, Lines);
    ExpectSame(HighlightByRuns(Parser, Lines), whole, QStringLiteral("ParseString"));

    // The tokenizer over the whole list skips empty lines and gives the runs as its tokens,
    // up to the first empty line that would have changed the state.
    int limit = int(Lines.size());
    for (int i = 0; i < Lines.size() && limit == Lines.size(); ++i) {
        const TEasyParserLineState& after =
            size_t(i) + 1 < whole.Start.size() ? whole.Start[size_t(i) + 1] : whole.End;
        if (Lines[i].isEmpty() && !(whole.Start[size_t(i)] == after))
            limit = i;
    }
    std::vector<std::pair<int, TEasyTokenRun>> expected;
    for (int i = 0; i < limit; ++i)
        for (const TEasyTokenRun& r : whole.Runs[size_t(i)])
            expected.push_back({i, r});
    TEasySourceParser source;
    source.SetRules(Parser.Rules());
    source.SetStrings(&Lines);
    source.Reset();
    for (const auto& [line, run] : expected) {
        const int token = source.NextToken();
        ASSERT_EQ(source.GetLineIndex(), line);
        EXPECT_EQ(token, run.Token) << "line " << line + 1;
        EXPECT_EQ(source.TokenPosition(), run.Start) << "line " << line + 1;
        EXPECT_EQ(source.TokenString().size(), run.Length) << "line " << line + 1;
    }
    if (limit == Lines.size()) {
        EXPECT_EQ(source.NextToken(), -1);
        EXPECT_TRUE(source.EndOfSource());
    }
}

TEST_P(HighlightSample, CrLfAndCrInputEqualLfInput) {
    QString lf = Text;
    lf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString crlf = lf;
    crlf.replace(u'\n', QLatin1String("\r\n"));
    QString cr = lf;
    cr.replace(u'\n', u'\r');
    const QString reference = SchemeDump(Parser, SchemeDumpSplitLines(lf));
    EXPECT_EQ(SchemeDump(Parser, SchemeDumpSplitLines(crlf)), reference);
    EXPECT_EQ(SchemeDump(Parser, SchemeDumpSplitLines(cr)), reference);
}

// An edit re-highlights from its line until the end state equals the stored one, as a
// document does; the result must equal highlighting the edited text from scratch.
TEST_P(HighlightSample, IncrementalRehighlightAfterEditsEqualsFullHighlight) {
    const QStringList inserts = {"/*", "*/", "\"", "'", "<<<EOT", "EOT", "<?php",
                                 "?>", "{$", "}",  "(", ")",      "//",  ""};
    QRandomGenerator rng(20240517);
    QStringList lines = Lines;
    THighlighted stored = HighlightAll(Parser, lines);
    for (int round = 0; round < 60; ++round) {
        const int at = int(rng.bounded(lines.size()));
        const QString& piece = inserts[int(rng.bounded(inserts.size()))];
        QString& line = lines[at];
        const int col = line.isEmpty() ? 0 : int(rng.bounded(line.size() + 1));
        if (piece.isEmpty() && !line.isEmpty())
            line.remove(col == line.size() ? col - 1 : col, 1);
        else
            line.insert(col, piece);

        TEasyParserLineState st = stored.Start[size_t(at)];
        int i = at;
        for (; i < lines.size(); ++i) {
            stored.Start[size_t(i)] = st;
            Parser.HighlightLine(lines[i], st, &stored.Runs[size_t(i)]);
            const TEasyParserLineState& old =
                size_t(i) + 1 < stored.Start.size() ? stored.Start[size_t(i) + 1] : stored.End;
            if (i > at && st == old)
                break;
            if (size_t(i) + 1 < stored.Start.size())
                stored.Start[size_t(i) + 1] = st;
            else
                stored.End = st;
        }
        ExpectSame(stored, HighlightAll(Parser, lines),
                   QStringLiteral("round %1 (line %2 col %3 \"%4\")")
                       .arg(round)
                       .arg(at + 1)
                       .arg(col)
                       .arg(piece));
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, HighlightSample, ::testing::ValuesIn(Samples()),
                         [](const ::testing::TestParamInfo<TSample>& info) {
                             const QString scheme = QFileInfo(info.param.Scheme).baseName();
                             QString name = scheme + u'_' + QFileInfo(info.param.Input).fileName();
                             for (QChar& c : name)
                                 if (!c.isLetterOrNumber())
                                     c = u'_';
                             return name.toStdString();
                         });

// Real PHP from Debian's WordPress package, when it is installed: no hang, consistent states.
TEST(HighlightCorpus, WordPressFilesHighlightConsistently) {
    const QString root = QStringLiteral("/usr/share/wordpress/wp-includes");
    if (!QDir(root).exists())
        GTEST_SKIP() << "package wordpress not installed";
    TEasyParser parser;
    ASSERT_TRUE(SchemeDumpLoad(parser, QStringLiteral(CORVEL_TEST_DATA "/schemes/php-mini.dat")));
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    QElapsedTimer timer;
    timer.start();
    int checked = 0;
    for (int i = 0; i < files.size() && checked < 40; i += std::max(1, int(files.size()) / 40)) {
        const QStringList lines = SchemeDumpSplitLines(ReadText(files[i]));
        const THighlighted whole = HighlightAll(parser, lines);
        for (int k = lines.size() - 1; k >= 0; k -= 7) {
            TEasyParserLineState st = whole.Start[size_t(k)];
            std::vector<TEasyTokenRun> runs;
            parser.HighlightLine(lines[k], st, &runs);
            ASSERT_EQ(runs, whole.Runs[size_t(k)]) << files[i].toStdString() << ":" << k + 1;
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(parser.LastCappedRuleLine(), -1);
}

} // namespace

namespace {

// One highlighter, several threads: highlighting only reads the compiled tables.
TEST(HighlightThreads, ConcurrentHighlightingGivesTheSameResult) {
    TEasyParser parser;
    ASSERT_TRUE(SchemeDumpLoad(parser, QStringLiteral(CORVEL_TEST_DATA "/schemes/php-mini.dat")));
    const QStringList lines = SchemeDumpSplitLines(
        ReadText(QStringLiteral(CORVEL_TEST_DATA "/samples/php-mini/sample.php")));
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
