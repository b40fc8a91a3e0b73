// Folding figures: computing the folds of a 100,000-line PHP file (one highlighting pass), and
// closing and opening a block that holds most of it.
#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"
#include "editor/view/easyeditor.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Classes of methods with nested blocks: 100,000 lines in all.
QString FoldBenchText() {
    QString text = QStringLiteral("<?php\nnamespace App {\n");
    int lines = 2;
    // The count starts at 2 and grows by 122, so the loop stops after 820 classes at 100,042
    // lines; the brace that closes the namespace makes it 100,043.
    for (int c = 0; lines < 100000; ++c) {
        text += QStringLiteral("class C%1 {\n").arg(c);
        for (int m = 0; m < 20; ++m) {
            text += QStringLiteral("    public function m%1($a) {\n"
                                   "        if ($a > %1) {\n"
                                   "            return $a * 2; // twice\n"
                                   "        }\n"
                                   "        return \"{$a}\";\n"
                                   "    }\n")
                        .arg(m);
        }
        text += QStringLiteral("}\n");
        // One line opens the class, 20 methods take six lines each and one line closes it: 1 + 120
        // + 1. Change this number together with the template above.
        lines += 122;
    }
    return text + QStringLiteral("}\n");
}

struct TFoldBench {
    TEasyEditorParser Parser;
    TEasyEdit Edit;
    std::vector<int> Kinds;
    TFoldBench() {
        if (!SchemeDumpLoad(Parser,
                            QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")))
            std::fprintf(stderr, "cannot read PHPParser.dat\n");
        TCustomEasyEditSource* doc = Edit.EditSource();
        // The options are read, extended and set back, so the others keep their values.
        TEasySourceOptions o = doc->Options();
        o.Include(srAllowHiddenLines);
        doc->SetOptions(o);
        Edit.resize(800, 600);
        Edit.Lines().SetText(FoldBenchText());
        Edit.SetParser(&Parser);
        // The style number is looked up by name in the loaded scheme, so this has to come after
        // SchemeDumpLoad.
        Kinds = {Parser.GetStyleByName(QStringLiteral("tphpsymbol"))};
    }
    // Detaches the parser while the editor and the parser both still exist.
    ~TFoldBench() { Edit.SetParser(nullptr); }
    void Collapse(bool Keep) {
        Edit.CollapseCode({QStringLiteral("{")}, {QStringLiteral("}")}, {}, Kinds, true, false,
                          Keep, false);
    }
};

void BM_CollapseCode100kLines(benchmark::State& State) {
    // The constructor makes no ParseToLine call, so highlighting still to be done when the loop
    // starts counts towards the timing. All rounds work on this one document, and rounds after the
    // first find it already folded.
    TFoldBench b;
    for (auto _ : State)
        b.Collapse(true);
    State.counters["lines"] = double(b.Edit.LineCount());
}
BENCHMARK(BM_CollapseCode100kLines)->Unit(benchmark::kMillisecond);

// The namespace's block holds every other line: closed and opened again.
void BM_ToggleTheOutermostBlockOf100kLines(benchmark::State& State) {
    TFoldBench b;
    // The folds have to exist before a gutter click can act on them, and computing them here keeps
    // that work out of the timing.
    b.Collapse(false);
    for (auto _ : State) {
        // Lines count from 0, so 1 is the namespace line below the opening tag. The second click
        // undoes the first, which lets every round start from the same state.
        b.Edit.DoGutterClick(1, TEasyGutterImages::CollapsedButton, 0);
        b.Edit.DoGutterClick(1, TEasyGutterImages::ExpandedButton, 0);
    }
}
BENCHMARK(BM_ToggleTheOutermostBlockOf100kLines)->Unit(benchmark::kMillisecond);

} // namespace
