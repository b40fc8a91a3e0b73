// Formatted export figures: a highlighted 20,000-line PHP file as RTF and as HTML (the styles
// are highlighted before the first round, so the rounds time the export itself), and the copy
// with highlighting of 200 lines near the top of it.
#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easyhtmlexport.h"

#include <QBuffer>
#include <QMimeData>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The opening tag comes on top of the 5000 blocks of four lines, which makes 20,001 lines of text.
// Both %1 markers in a block take the same number, so each function differs from the others.
QString ExportBenchText() {
    QString text = QStringLiteral("<?php\n");
    for (int i = 1; i <= 5000; ++i) // four lines each
        text += QStringLiteral("function f%1($a, $b = 'caf\u00e9') {\n"
                               "    // sum of {$a} and \\$b\n"
                               "    return $a + $b * %1;\n"
                               "}\n")
                    .arg(i);
    return text;
}

// Sets up the document outside the timed loops. The text and the parser have to be in place before
// ParseToLine, which takes the zero-based last line. The destructor's body runs before the members
// are destroyed, so the parser is detached while both still exist.
struct TExportBench {
    TEasyEditorParser Parser;
    TEasyEdit Edit;
    TExportBench() {
        // A failed load only prints a message and the benchmark still runs, so its figures then do
        // not stand for highlighted PHP.
        if (!SchemeDumpLoad(Parser,
                            QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")))
            std::fprintf(stderr, "cannot read PHPParser.dat\n");
        Edit.Lines().SetText(ExportBenchText());
        Edit.SetParser(&Parser);
        Edit.EditSource()->ParseToLine(Edit.LineCount() - 1);
    }
    ~TExportBench() { Edit.SetParser(nullptr); }
    // Each call writes to a new buffer, so the buffer's growth is part of the time measured.
    qint64 Export(const TEasyExporterClass& Kind) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        Edit.SaveToFmtStream(out, false, Kind);
        return out.size();
    }
};

void BM_ExportRtf20kLines(benchmark::State& State) {
    TExportBench b;
    qint64 bytes = 0;
    for (auto _ : State)
        bytes = b.Export(EasyExporterClass<TEasyRtfExporter>());
    // The size comes from the last round and shows whether two timings are for the same amount of
    // output.
    State.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportRtf20kLines)->Unit(benchmark::kMillisecond);

void BM_ExportHtml20kLines(benchmark::State& State) {
    TExportBench b;
    qint64 bytes = 0;
    for (auto _ : State)
        bytes = b.Export(EasyExporterClass<TEasyHtmlExporter>());
    State.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportHtml20kLines)->Unit(benchmark::kMillisecond);

void BM_CopyWithHighlighting200Lines(benchmark::State& State) {
    TExportBench b;
    b.Edit.SetSelection(QRect(QPoint(0, 100), QPoint(0, 300)), slStream);
    for (auto _ : State) {
        // The data is freed at the end of each round, inside the timing.
        const std::unique_ptr<QMimeData> mime = b.Edit.CreateHighlightedMimeData();
        benchmark::DoNotOptimize(mime.get());
    }
}
BENCHMARK(BM_CopyWithHighlighting200Lines)->Unit(benchmark::kMillisecond);

} // namespace
