// The colours a style sheet uses (GetDocumentCssColors) on bootstrap.css (libjs-bootstrap5),
// and on the same sheet four times over: the scan is linear, so the long sheet should take at
// most about four times as long (the label prints the ratio once both have run).
#include "language/csscolors.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

const QString& Bootstrap() {
    static const QString text = [] {
        QFile file(CorpusPath("javascript/bootstrap5/css/bootstrap.css"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

double OneScanMs(const QString& Text) {
    QStringList colors;
    const auto start = std::chrono::steady_clock::now();
    GetDocumentCssColors(Text, colors);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void ScanColors(benchmark::State& State, int Copies) {
    if (Bootstrap().isEmpty()) {
        State.SkipWithError("corpus missing: bootstrap.css (libjs-bootstrap5)");
        return;
    }
    const QString text = Bootstrap().repeated(Copies);
    QStringList colors;
    for (auto _ : State) {
        GetDocumentCssColors(text, colors);
        benchmark::DoNotOptimize(colors.data());
    }
    State.counters["colours"] = double(colors.size());
    State.counters["KB"] = double(text.size()) / 1024.0;
    if (Copies > 1) {
        // The best of a few runs each, so that one slow run does not decide the ratio.
        double once = 1e9, times = 1e9;
        for (int i = 0; i < 5; ++i) {
            once = std::min(once, OneScanMs(Bootstrap()));
            times = std::min(times, OneScanMs(text));
        }
        char label[80];
        std::snprintf(label, sizeof label, "x%d the text: x%.2f the time (goal <= about %d)",
                      Copies, times / once, Copies);
        State.SetLabel(label);
        State.counters["time_ratio"] = times / once;
    }
}

void BM_DocumentCssColorsBootstrap(benchmark::State& State) {
    ScanColors(State, 1);
}
BENCHMARK(BM_DocumentCssColorsBootstrap)->Unit(benchmark::kMillisecond);

void BM_DocumentCssColorsBootstrapFourTimes(benchmark::State& State) {
    ScanColors(State, 4);
}
BENCHMARK(BM_DocumentCssColorsBootstrapFourTimes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return benchgoal::RunBenchmarks({
        {"BM_DocumentCssColorsBootstrapFourTimes", "time_ratio", 4, true, "x"},
    });
}
