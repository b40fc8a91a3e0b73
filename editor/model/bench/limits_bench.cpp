// Timings of the work limits whose tests count steps and moved entries instead: a rule that
// backtracks without end, a line that uses up its step budget, a search over a long line, many
// repeated capturing groups, many lines inserted at one place, folding and pasting over large
// folds, row conversions over a long folded wrap map, and a buffer search that starts far
// outside the buffer. (Highlighting real files is timed by highlight-bench.)
#include "editor/model/easyparser.h"
#include "editor/model/easyregexpr.h"
#include "editor/model/easysettings.h"
#include "editor/model/easystrings.h"
#include "editor/model/easywrap.h"
#include "tests/support/benchgoal.h"

#include <climits>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<TEasyParser> Scheme(const QString& Text) {
    auto P = std::make_unique<TEasyParser>();
    P->SetRulesText(Text);
    return P;
}

void HighlightOnce(const TEasyParser& P, const QString& Line) {
    std::vector<TEasyTokenRun> Runs;
    TEasyHighlightStats Stats;
    TEasyParserLineState St = P.InitialLineState();
    P.HighlightLine(Line, St, &Runs, &Stats);
    benchmark::DoNotOptimize(Runs);
}

void BM_PathologicalRule(benchmark::State& State) {
    const auto P = Scheme(QStringLiteral("State=a\nToken=t0\nToken=t1\na [a-z]+ a t1\n"
                                         "a a*a*a*a*a*a*b a t1\n"));
    const QString Line(3000, u'a');
    for (auto _ : State)
        HighlightOnce(*P, Line);
}
BENCHMARK(BM_PathologicalRule)->Unit(benchmark::kMillisecond);

void BM_LineStepBudget(benchmark::State& State) {
    const auto P = Scheme(QStringLiteral("State=a\nToken=t0\nToken=t1\na [.]*; a t1\n"));
    const QString Line(40000, u'.');
    for (auto _ : State)
        HighlightOnce(*P, Line);
}
BENCHMARK(BM_LineStepBudget)->Unit(benchmark::kMillisecond);

void BM_FindOverALongLine(benchmark::State& State) {
    const QString Line(100000, u'a');
    TEasyRegExpr Re(QStringLiteral(".*.*b"), true);
    for (auto _ : State) {
        int Pos = 0;
        int Len = 0;
        benchmark::DoNotOptimize(Re.Find(Line, true, Len, Pos));
    }
}
BENCHMARK(BM_FindOverALongLine)->Unit(benchmark::kMillisecond);

void BM_RepeatedCapturingGroups(benchmark::State& State) {
    TEasyRegExpr Re(QStringLiteral("{[a-z]}*{y}x"), true);
    Re.MustCaptureGroups = true;
    const QString Subject = QString(100000, u'q') + QStringLiteral("yx");
    for (auto _ : State) {
        bool LineEnd = false;
        int Len = 0;
        benchmark::DoNotOptimize(Re.StringMatch(Subject, 0, true, LineEnd, Len));
    }
}
BENCHMARK(BM_RepeatedCapturingGroups)->Unit(benchmark::kMillisecond);

void BM_ManyInsertsAtOnePlace(benchmark::State& State) {
    for (auto _ : State) {
        TEasyStrings Lines;
        Lines.SetText(QString(200000, QLatin1Char('\n')));
        for (int I = 0; I < 20000; ++I)
            Lines.Insert(10, QStringLiteral("pasted"));
        for (int I = 0; I < 20000; ++I)
            Lines.Delete(10);
        benchmark::DoNotOptimize(Lines.Count());
    }
}
BENCHMARK(BM_ManyInsertsAtOnePlace)->Unit(benchmark::kMillisecond);

// Two blocks of 300,000 hidden lines: collapse both, then open the first.
void BM_FoldBigBlocks(benchmark::State& State) {
    const int N = 600000;
    for (auto _ : State) {
        State.PauseTiming();
        TEasyStrings Lines;
        Lines.SetText(QString(N, u'\n'));
        Lines.SetHideLines(true);
        for (int I = 1; I < N; ++I) {
            if (I == N / 2)
                continue;
            Lines.SetItemState(I, TEasyItemStates{istHidden});
            Lines.SetHiddenLevel(I, 1);
        }
        State.ResumeTiming();
        Lines.SetCollapsed(N / 2, true);
        Lines.SetCollapsed(0, true);
        Lines.SetExpanded(0, true);
        benchmark::DoNotOptimize(Lines.HiddenLineCount());
    }
}
BENCHMARK(BM_FoldBigBlocks)->Unit(benchmark::kMillisecond);

// 60,000 lines pasted above a fold of 600,000 hidden lines, then 1,000 deleted.
void BM_PasteAboveAFold(benchmark::State& State) {
    const int N = 600000;
    for (auto _ : State) {
        State.PauseTiming();
        TEasyStrings Lines;
        Lines.SetText(QString(N, u'\n'));
        Lines.SetHideLines(true);
        for (int I = 1; I < N; ++I)
            Lines.SetLineVisible(I, false);
        State.ResumeTiming();
        for (int I = 0; I < 60000; ++I)
            Lines.Insert(1 + I, QStringLiteral("pasted"));
        for (int I = 0; I < 1000; ++I)
            Lines.Delete(1);
        benchmark::DoNotOptimize(Lines.InVisibleLines().Items().back());
    }
}
BENCHMARK(BM_PasteAboveAFold)->Unit(benchmark::kMillisecond);

// 40,000 conversions between lines and rows over a map of 500,000 rows, one in 1,000 hidden.
void BM_WrapConversionsWithHiddenRows(benchmark::State& State) {
    const int N = 500000;
    TEasyWrapList Map;
    for (int Line = 0; Line < N; ++Line)
        Map.Add({Line, INT_MAX, 0, Line % 1000 == 1});
    Map.SetAnyLineHidden(true);
    for (auto _ : State) {
        for (int K = 0; K < 20000; ++K) {
            const int Line = N - 1 - K * 7;
            const QPoint Row = Map.PointToWrapPoint({3, Line}, false);
            benchmark::DoNotOptimize(Map.WrapPointToPoint(Row));
        }
    }
}
BENCHMARK(BM_WrapConversionsWithHiddenRows)->Unit(benchmark::kMillisecond);

// Literal and pattern searches from the ends of the integer range over a two-line buffer.
void BM_SearchFromFarOutside(benchmark::State& State) {
    TEasyStrings Lines;
    Lines.SetText(QStringLiteral("abc\nx abc y\n"));
    TEasySearchSettings S;
    S.SetTextToFind(QStringLiteral("abc"));
    const TEasyCharSet Delimiters = EasyCharSet(u" \t.,;");
    for (auto _ : State) {
        for (const bool Pattern : {false, true}) {
            S.SetRegularExpr(Pattern);
            int Len = 0;
            S.SetDirection(srForward);
            QPoint Pt(INT_MIN, INT_MIN);
            benchmark::DoNotOptimize(S.Search(Lines, Pt, Delimiters, Len));
            S.SetDirection(srBackward);
            Pt = QPoint(INT_MAX, INT_MAX);
            benchmark::DoNotOptimize(S.Search(Lines, Pt, Delimiters, Len));
        }
    }
}
BENCHMARK(BM_SearchFromFarOutside)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return benchgoal::RunBenchmarks();
}
