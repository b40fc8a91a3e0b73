// Timings of the work limits whose tests count steps and moved entries instead: a rule that
// backtracks without end, a line that uses up its step budget, a search over a long line, many
// repeated capturing groups, and many lines inserted at one place.
#include "editor/model/easyparser.h"
#include "editor/model/easyregexpr.h"
#include "editor/model/easystrings.h"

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

} // namespace

BENCHMARK_MAIN();
