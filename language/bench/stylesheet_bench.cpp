// Style sheet figures on Bootstrap 5's bootstrap.css (about 240 KB), goal parse < 20 ms:
// - ParseStyleSheet;
// - css-tree's parse of the same file (node, oracle/csstree_parse.mjs, the same run, its start-up
// left out), for scale;
// - the vendor-prefix tool over the same sheet.
#include "language/cssprefixer.h"
#include "language/stylesheet.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "language/bench/nodereference.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <benchmark/benchmark.h>

namespace {

const QString SheetFile = CorpusPath("javascript/bootstrap5/css/bootstrap.css");

// Reads the file on the first call and keeps the text for later ones. A file that can't be opened
// gives an empty string, which the benchmarks test for before they start timing.
const QString& Sheet() {
    static const QString text = [] {
        QFile f(SheetFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    return text;
}

void BM_ParseStyleSheet(benchmark::State& State) {
    // This first call also loads the sheet, so the disk read stays outside the timed loop.
    if (Sheet().isEmpty()) {
        State.SkipWithError("corpus missing: bootstrap.css (libjs-bootstrap5)");
        return;
    }
    // Lives outside the loop so that the rule count can be read after the last parse.
    TStyleSelectors rules;
    for (auto _ : State) {
        ParseStyleSheet(Sheet(), false, rules);
        benchmark::DoNotOptimize(rules.data());
    }
    State.counters["rules"] = double(rules.size());
    // Counts UTF-16 units, not bytes on disk; the two agree only for plain ASCII text.
    State.counters["KB"] = double(Sheet().size()) / 1024.0;
    State.SetLabel("goal < 20 ms");
}
BENCHMARK(BM_ParseStyleSheet)->Unit(benchmark::kMillisecond);

void BM_CssTreeParse(benchmark::State& State) {
    if (!RunNodeReference(
            State, QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/oracle/csstree_parse.mjs"),
            SheetFile, "css-tree", "rules", "rules"))
        return;
    State.SetLabel("css-tree, for scale");
}
// Manual time takes the reported figure from the times set by the run instead of the clock around
// the loop, which lets node's start-up be left out. The count is fixed at 3, so the library
// doesn't add iterations.
BENCHMARK(BM_CssTreeParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PrefixizeCss(benchmark::State& State) {
    if (Sheet().isEmpty()) {
        State.SkipWithError("corpus missing: bootstrap.css (libjs-bootstrap5)");
        return;
    }
    // Read once before the loop, so loading the rules is not part of the measured time.
    const TPrefixIni ini = ReadPrefixIni(QStringLiteral(CORVEL_SOURCE_DIR "/data/prefixizer.ini"));
    QString result;
    for (auto _ : State) {
        result = PrefixizeCssWith(Sheet(), ini, PrefixizeGradients);
        benchmark::DoNotOptimize(result.data());
    }
    State.counters["KB out"] = double(result.size()) / 1024.0;
}
BENCHMARK(BM_PrefixizeCss)->Unit(benchmark::kMillisecond);

} // namespace
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so a mistyped one is still there and
    // ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Only the parse has a goal here; its 20 ms also stands in the benchmark's label, so change
    // both together.
    return benchgoal::RunBenchmarks({
        {"BM_ParseStyleSheet", "", 20},
    });
}
