// Block-word folding figures on a highlighted PHP file of 80,000 lines (20,000 functions in
// a page): the rebuild after an edit, the walk that runs after every key while regions come
// from selections, and the fold state saved and restored.
#include "documents/blockwords.h"
#include "documents/foldregions.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"
#include "editor/view/easyeditor.h"
#include "shell/appfolders.h"
#include "shell/filetypes.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Two lines stand before the functions, so function i starts at line index 2 + 4 * (i - 1); the
// loops below that start at 2 rely on this. One arg call fills every %1 of a function.
QString FoldBenchText() {
    QString text = QStringLiteral("<div>\n<?php\n");
    for (int i = 1; i <= 20000; ++i) // four lines each
        text += QStringLiteral("function f%1($a) {\n"
                               "    if ($a) { return %1; } else { return 0; }\n"
                               "    return [$a, %1];\n"
                               "}\n")
                    .arg(i);
    return text + QStringLiteral("?>\n</div>\n");
}

// The document the benchmarks share in form, built anew for each run of a benchmark function and
// outside the timed loop. Parser is declared before Edit and so outlives it; the destructor still
// detaches it first.
struct TFoldBench {
    TEasyEditorParser Parser;
    TEasyEdit Edit;
    TFoldBench() {
        if (!SchemeDumpLoad(Parser,
                            QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")))
            std::fprintf(stderr, "cannot read PHPParser.dat\n");
        // The options are a copy, so the change takes effect only through SetOptions2.
        TEasyEditorOptions2 o2 = Edit.Options2();
        o2.Include(eoCodeCollapseSpecialWords);
        Edit.SetOptions2(o2);
        Edit.Lines().SetText(FoldBenchText());
        Edit.SetParser(&Parser);
        bool created = false;
        CreateSpecialWords(*Edit.EditSource(), dtPHP, TBlockWordSettings{true, true, true},
                           QStringLiteral("HTML 5"), created);
        ApplyFoldingMode(Edit, true, false);
    }
    ~TFoldBench() { Edit.SetParser(nullptr); }
};

void BM_RefreshBlockWordFolding(benchmark::State& State) {
    TFoldBench b;
    for (auto _ : State)
        RefreshBlockWordFolding(b.Edit);
    // The number of block words shows that the rebuild had something to work on.
    State.counters["words"] = double(b.Edit.EditSource()->SpecialCollapseWords()->Count());
}
BENCHMARK(BM_RefreshBlockWordFolding)->Unit(benchmark::kMillisecond);

// Every other function closed: the walk finds nothing open to drop.
void BM_DropOpenFoldRegionsPerKey(benchmark::State& State) {
    TFoldBench b;
    ApplyFoldingMode(b.Edit, true, true);
    TEasyStrings& lines = b.Edit.Lines();
    for (int i = 2; i + 3 < lines.Count(); i += 8) {
        b.Edit.SetSelection(QRect(QPoint(0, i), QPoint(0, i + 3)), slStream);
        FoldSelection(b.Edit);
        // Each region is closed before the timing starts. An open one would be dropped by the
        // first pass, and later passes would walk a different document.
        lines.SetCollapsed(i, true);
    }
    for (auto _ : State)
        DropOpenFoldRegions(b.Edit);
}
BENCHMARK(BM_DropOpenFoldRegionsPerKey)->Unit(benchmark::kMillisecond);

void BM_SaveAndRestoreFoldState(benchmark::State& State) {
    TFoldBench b;
    TEasyStrings& lines = b.Edit.Lines();
    for (int i = 2; i < lines.Count(); i += 8)
        if (lines.GetExpanded(i))
            lines.SetCollapsed(i, true);
    QString inc, dec, expanded, lineVisible, visible;
    // Each pass restores what it has just saved, so the next one starts from the same fold state.
    // The strings live outside the loop to be measured after it.
    for (auto _ : State) {
        SaveFoldState(b.Edit, inc, dec, expanded, lineVisible, visible);
        RestoreFoldState(b.Edit, inc, dec, expanded, lineVisible, visible);
    }
    State.counters["bytes"] = double(inc.size() + dec.size() + visible.size());
}
BENCHMARK(BM_SaveAndRestoreFoldState)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The platform has to be set before the application object, which reads it while being
    // constructed; one already chosen is kept. The application object in turn must exist before a
    // benchmark creates its editor widget.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + QLatin1Char('/'));
    std::printf("goals: a rebuild of 80,000 lines < 30 ms, the walk after a key < 3 ms\n");
    benchmark::Initialize(&argc, argv);
    // The limits are in milliseconds and match the goals printed above. Saving and restoring the
    // fold state is measured without a goal.
    return benchgoal::RunBenchmarks({
        {"BM_RefreshBlockWordFolding", "", 30},
        {"BM_DropOpenFoldRegionsPerKey", "", 3},
    });
}
