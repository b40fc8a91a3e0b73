/*
 * Highlights sample texts and checks that the different routes to a result agree. HighlightAll
 * carries one state from line to line and records the runs and the state at each line's start. The
 * parameterised tests set this record against single lines redone from stored states, the
 * run-by-run interface, the tokenizer and repeated edits, while dumps are compared with a stored
 * file and across line endings. SetUp loads the scheme and the sample before each test.
 */
#include "highlightharness.h"

#include "editor/model/tools/schemedump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

void PrintTo(const THighlightSample& Sample, std::ostream* Os) {
    *Os << QFileInfo(Sample.Input).fileName().toStdString();
}

// GoogleTest needs names made of letters, digits and underscores that are unique in the suite.
// Scheme php-mini.dat with input sample.php gives php_mini_sample_php, so two inputs of one scheme
// must differ in more than punctuation.
std::string HighlightSampleName(const ::testing::TestParamInfo<THighlightSample>& Info) {
    QString name =
        QFileInfo(Info.param.Scheme).baseName() + u'_' + QFileInfo(Info.param.Input).fileName();
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = u'_';
    return name.toStdString();
}

// A file that cannot be opened gives a null string, which isEmpty reports just like an empty file;
// MatchesReferenceDump relies on this to report a missing dump.
QString ReadTextFile(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

THighlighted HighlightAll(const TEasyParser& Parser, const QStringList& Lines) {
    THighlighted h;
    TEasyParserLineState st = Parser.InitialLineState();
    for (int i = 0; i < Lines.size(); ++i) {
        // Saved before HighlightLine, which advances st to the state after the line. Start
        // therefore has one entry per line, and the state after the last line goes to End.
        h.Start.push_back(st);
        h.Runs.emplace_back();
        TEasyHighlightStats stats;
        Parser.HighlightLine(Lines[i], st, &h.Runs.back(), &stats);
        if (stats.BudgetExhausted && h.BudgetLine == 0)
            h.BudgetLine = i + 1;
        if (stats.CappedRuleLine >= 0 && h.CappedLine == 0) {
            h.CappedLine = i + 1;
            h.CappedRule = stats.CappedRule;
        }
        h.Steps += stats.Steps;
    }
    h.End = st;
    return h;
}

// Whole must hold a Start and a Runs entry for each of Lines, as HighlightAll produces from the
// same list. The end state of line i is compared with Start[i + 1], or with End for the last line.
int FirstLineByLineDifference(const TEasyParser& Parser, const QStringList& Lines,
                              const THighlighted& Whole) {
    for (int i = 0; i < Lines.size(); ++i) {
        TEasyParserLineState st = Whole.Start[size_t(i)];
        std::vector<TEasyTokenRun> runs;
        Parser.HighlightLine(Lines[i], st, &runs);
        const TEasyParserLineState& next =
            size_t(i) + 1 < Whole.Start.size() ? Whole.Start[size_t(i) + 1] : Whole.End;
        if (runs != Whole.Runs[size_t(i)] || st != next)
            return i + 1;
    }
    return 0;
}

namespace {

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
        // The body runs once even for an empty line, because such a line can still change the
        // state.
        do {
            const int start = pos;
            TEasySpecialDirective special = 0;
            const int token = p.ParseString(st.State, line, st.Params, special, st.SaveState, pos);
            // An empty line records no run, and the length is cut at the line's end in case pos is
            // left beyond it.
            if (start < line.size())
                h.Runs.back().push_back({start, std::min(pos, int(line.size())) - start, token});
            st.ApplyDirective(special);
        } while (pos < line.size());
    }
    h.End = st;
    return h;
}

// The size check guards the indexing below. A fatal failure here returns only from this helper, so
// a caller that must stop has to ask HasFailure itself.
void ExpectSame(const THighlighted& a, const THighlighted& b, const QString& what) {
    ASSERT_EQ(a.Runs.size(), b.Runs.size()) << what.toStdString();
    for (size_t i = 0; i < a.Runs.size(); ++i) {
        EXPECT_EQ(a.Runs[i], b.Runs[i]) << what.toStdString() << ", line " << i + 1;
        EXPECT_EQ(a.Start[i], b.Start[i]) << what.toStdString() << ", line " << i + 1;
    }
    EXPECT_EQ(a.End, b.End) << what.toStdString();
}

} // namespace

void HighlightSample::SetUp() {
    QString error;
    ASSERT_TRUE(SchemeDumpLoad(Parser, GetParam().Scheme, &error))
        << GetParam().Scheme.toStdString() << ": " << error.toStdString();
    ASSERT_TRUE(Parser.CompileError().isEmpty()) << Parser.CompileError().toStdString();
    // An empty std::function throws when called, hence the test; the call follows loading so that
    // it acts on the finished rules.
    if (GetParam().Prepare)
        GetParam().Prepare(Parser);
    Text = ReadTextFile(GetParam().Input);
    Lines = SchemeDumpSplitLines(Text);
    ASSERT_FALSE(Lines.isEmpty()) << GetParam().Input.toStdString();
}

TEST_P(HighlightSample, MatchesReferenceDump) {
    const QString dump = SchemeDump(Parser, Lines);
    const QString expectedPath = GetParam().Expected;
    if (qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(expectedPath).absolutePath());
        // QSaveFile replaces the old dump only on commit, so a failed write leaves it intact.
        QSaveFile f(expectedPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dump.toUtf8());
        ASSERT_TRUE(f.commit());
        GTEST_SKIP() << "regenerated " << expectedPath.toStdString();
    }
    const QString expected = ReadTextFile(expectedPath);
    ASSERT_FALSE(expected.isEmpty())
        << "missing " << expectedPath.toStdString() << " (run with CORVEL_REGENERATE=1)";
    EXPECT_EQ(dump.toStdString(), expected.toStdString());
}

// The budget result comes from the returned record, but the capped line is kept by the parser, so
// it is read after the highlighting.
TEST_P(HighlightSample, StaysWithinTheStepBudget) {
    EXPECT_EQ(HighlightAll(Parser, Lines).BudgetLine, 0);
    EXPECT_EQ(Parser.LastCappedRuleLine(), -1);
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
        // Each run must start where the one before ended: runs of 4 and 6 characters start at 0
        // and 4 and cover a line of 10. An empty line must have no runs, since a length of 0
        // fails.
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
    // A limit equal to the line count also means that no such line was found yet. If the second of
    // three lines is empty and changes the state, limit becomes 1 and only the first line's runs
    // are expected.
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
    if (GetParam().Prepare)
        GetParam().Prepare(source);
    source.SetStrings(&Lines);
    source.Reset();
    for (const auto& [line, run] : expected) {
        const int token = source.NextToken();
        ASSERT_EQ(source.GetLineIndex(), line);
        EXPECT_EQ(token, run.Token) << "line " << line + 1;
        EXPECT_EQ(source.TokenPosition(), run.Start) << "line " << line + 1;
        EXPECT_EQ(source.TokenString().size(), run.Length) << "line " << line + 1;
    }
    // When limit cut the expectation short, tokens may remain, so the end of the source is checked
    // only for a full comparison.
    if (limit == Lines.size()) {
        EXPECT_EQ(source.NextToken(), -1);
        EXPECT_TRUE(source.EndOfSource());
    }
}

TEST_P(HighlightSample, CrLfAndCrInputEqualLfInput) {
    QString lf = Text;
    // Reducing to LF first keeps a sample that already has CR LF from getting a doubled CR in the
    // replacement below.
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
    // The fixed seed repeats the same edits on every run, so a failing round can be reproduced.
    QRandomGenerator rng(20240517);
    QStringList lines = Lines;
    THighlighted stored = HighlightAll(Parser, lines);
    for (int round = 0; round < 60; ++round) {
        const int at = int(rng.bounded(lines.size()));
        const QString& piece = inserts[int(rng.bounded(inserts.size()))];
        QString& line = lines[at];
        // The upper bound is exclusive, so size + 1 lets an insertion land after the last
        // character.
        const int col = line.isEmpty() ? 0 : int(rng.bounded(line.size() + 1));
        // The empty piece stands for deleting one character. A column at the line's end steps back
        // by one: in a line of 5, column 5 removes index 4. On an empty line nothing changes.
        if (piece.isEmpty() && !line.isEmpty())
            line.remove(col == line.size() ? col - 1 : col, 1);
        else
            line.insert(col, piece);

        // The state at the start of the edited line depends only on the lines above, so the stored
        // one is still valid.
        TEasyParserLineState st = stored.Start[size_t(at)];
        int i = at;
        for (; i < lines.size(); ++i) {
            stored.Start[size_t(i)] = st;
            Parser.HighlightLine(lines[i], st, &stored.Runs[size_t(i)]);
            const TEasyParserLineState& old =
                size_t(i) + 1 < stored.Start.size() ? stored.Start[size_t(i) + 1] : stored.End;
            // This comparison must come before the stored state is overwritten below. Once the
            // states agree, the lines further down have the same text and start state as before,
            // so their runs still hold. The line after the edited one is redone even if the edited
            // line's end state did not change.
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
        // Later rounds build on stored, so going on after a mismatch would only repeat it.
        if (HasFailure())
            return;
    }
}
