// JavaScript outline parser figures on jQuery (libjs-jquery), goal <= 30 ms per parse:
// - ParseJsSource as the Code Explorer calls it (no types, no references);
// - ParseJsSource as completion calls it (inferred types and body lengths, references kept);
// - acorn's parse of the same file (node, the same run, its start-up left out), for scale.
#include "language/jsparser.h"
#include "language/tests/jscorpus.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "language/bench/nodereference.h"
#include "tests/support/benchgoal.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const QString& Jquery() {
    static const QString text = ReadJsScript(JqueryScript());
    return text;
}

int CountItems(const TPArrJsItems& Items) {
    int n = int(Items.size());
    for (const PTJsItem& item : Items)
        n += CountItems(item->Childs);
    return n;
}

void ParseJquery(benchmark::State& State, bool InferTypes, bool KeepRefs) {
    const QString& text = Jquery();
    if (text.isEmpty()) {
        State.SkipWithError("corpus missing: jquery.js (libjs-jquery)");
        return;
    }
    TPArrJsItems items;
    for (auto _ : State) {
        int caret = int(text.size() / 2);
        ParseJsSource(text, false, caret, InferTypes, JqueryScript(), KeepRefs, items);
        benchmark::DoNotOptimize(items.data());
    }
    State.counters["items"] = CountItems(items);
    State.counters["KB"] = double(text.size()) / 1024.0;
    State.SetLabel("goal <= 30 ms");
}

void BM_ParseJquery(benchmark::State& State) {
    ParseJquery(State, false, false);
}
BENCHMARK(BM_ParseJquery)->Unit(benchmark::kMillisecond);

void BM_ParseJqueryInferTypes(benchmark::State& State) {
    ParseJquery(State, true, true);
}
BENCHMARK(BM_ParseJqueryInferTypes)->Unit(benchmark::kMillisecond);

// acorn over the same file: node times its own passes and the mean pass is this benchmark's
// time.
void BM_AcornParseJquery(benchmark::State& State) {
    if (!RunNodeReference(State,
                          QStringLiteral(CORVEL_SOURCE_DIR "/language/bench/acorn_parse.mjs"),
                          JqueryScript(), "acorn", "nodes", "statements"))
        return;
    State.SetLabel("acorn, node");
}
BENCHMARK(BM_AcornParseJquery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("jquery.js: %lld UTF-16 code units\n", (long long)Jquery().size());
    std::fflush(stdout);
    return benchgoal::RunBenchmarks({
        {"BM_ParseJquery", "", 30},
    });
}
