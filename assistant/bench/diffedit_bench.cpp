// Fifty SEARCH/REPLACE edits with line hints, each replacing two lines by three, applied to a
// file of 100,000 lines: read, matched, replaced and written back (no review).
#include "assistant/aidiffedit.h"
#include "assistant/aitoolpaths.h"
#include "tests/support/benchgoal.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

QByteArray BenchFileText() {
    QByteArray text;
    // A line is at most 32 bytes long, so the text stays below 3.2 MB and is built without growing
    // the buffer.
    text.reserve(4 * 1000 * 1000);
    for (int i = 1; i <= 100000; ++i)
        text += "    $value" + QByteArray::number(i % 97) + " = compute(" + QByteArray::number(i) +
                ");\n";
    return text;
}

void BM_ApplyFiftyHintedEditsTo100000Lines(benchmark::State& State) {
    QTemporaryDir dir;
    AIToolAllowedPaths = {dir.path()};
    const QString file = dir.filePath(QStringLiteral("big.php"));
    const QByteArray original = BenchFileText();
    TDiffEditArray edits;
    for (int k = 0; k < 50; ++k) {
        const int line = 1000 + k * 1900; // 1-based
        TDiffEdit edit;
        // The hints are a few lines off, as a model's often are.
        edit.StartLine = line + (k % 5) - 2;
        edit.SearchContent =
            QStringLiteral("    $value%1 = compute(%2);\n    $value%3 = compute(%4);")
                .arg(line % 97)
                .arg(line)
                .arg((line + 1) % 97)
                .arg(line + 1);
        edit.ReplaceContent = QStringLiteral("    // edited %1\n    $a = 1;\n    $b = 2;").arg(k);
        edits.append(edit);
    }
    for (auto _ : State) {
        State.PauseTiming();
        {
            // Every run changes the file, so the original is written back with the timer stopped.
            // The block closes the file before the edits read it.
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(original) < 0) {
                State.SkipWithError("the file was not written");
                break;
            }
        }
        State.ResumeTiming();
        QString result;
        QString summary;
        ApplyDiffBlocks(file, edits, result, summary);
        State.PauseTiming();
        // Success is recognised by the heading of the result text. In any other case its first 300
        // characters become the error message.
        if (!result.startsWith(QStringLiteral("# Diff Application Result"))) {
            static std::string why;
            why = ("the edits were not applied: " + result.left(300)).toStdString();
            State.SkipWithError(why.c_str());
            break;
        }
        State.ResumeTiming();
    }
    // The allowed path names a folder that is removed on return, so the list is emptied.
    AIToolAllowedPaths.clear();
}
BENCHMARK(BM_ApplyFiftyHintedEditsTo100000Lines)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("goal: 50 hinted edits in a 100,000-line file <= 200 ms\n");
    return benchgoal::RunBenchmarks({{"BM_ApplyFiftyHintedEditsTo100000Lines", "", 200}});
}
