// The Inspector with the program's own CSS definitions ("CSS Actual", some 450 properties):
//  - the CSS rows built (the caret entering a style sheet after a tag);
//  - the rows refilled after a caret move into another rule, and into another tag of the same
//    name (the rows stay, only their values change);
//  - 100 colour rows painted, each with its swatch;
//  - the definition files read from disk per refill (goal 0: the readers keep what they read).
// Goals: a rebuild < 100 ms, a refill < 5 ms, 100 colour rows painted < 5 ms.
#include "authoring/inspector.h"
#include "documents/bench/benchprogram.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "language/authoringdefs.h"
#include "platform/propertygrid.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const QString Sheet = QStringLiteral(
    "body { margin: 0; font: 14px/1.4 \"Open Sans\", sans-serif; color: #333 }\n"
    "a.nav { color: red; border: 1px solid rgb(10, 20, 30); background: url(a.png) no-repeat; "
    "padding: 2px 4px }\n");
const QString Page = QStringLiteral("<!DOCTYPE html>\n<html><body>\n"
                                    "<p class=\"intro\" id=\"first\" title=\"one\">One</p>\n"
                                    "<p class=\"outro\" style=\"color: red\">Two</p>\n"
                                    "</body></html>\n");

std::unique_ptr<TChildForm> Form;
TpnInspector* Panel = nullptr;

void Show(const QString& Name, const QString& Text) {
    Form = std::make_unique<TChildForm>();
    Form->FName = Name;
    Form->InitDocType(true);
    Form->resize(900, 600);
    Form->show();
    Form->FormActivate();
    Form->Editor()->Lines().SetText(Text);
    Form->EditSource()->ParseToLine(Form->Editor()->Lines().Count() - 1);
}

// The caret after the first occurrence of Needle (the text has no line breaks before it that
// matter: offsets count CR LF, which CrLfText has too), then the feature refresh's call.
void Caret(const QString& Needle) {
    const QString& text = Form->CrLfText();
    const int at = int(text.indexOf(Needle)) + int(Needle.size());
    Form->Editor()->SetSelStart(at);
    Form->ResetCodeDataCache();
    const int type = Form->GetCodeData();
    if (type == 1)
        Panel->TryLoadHTMLTag(Form->CrLfText());
    else if (type == 3)
        Panel->TryLoadCSS(Form->CrLfText(), at, false);
}

void BM_CssRowsRebuilt(benchmark::State& State) {
    Show(QStringLiteral("bench.css"), Sheet);
    for (auto _ : State) {
        Panel->ClearInspector();
        Caret(QStringLiteral("a.nav { col"));
    }
    State.counters["rows"] = double(Panel->Grid()->RowCount());
}
BENCHMARK(BM_CssRowsRebuilt)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CssRefillAfterCaretMove(benchmark::State& State) {
    Show(QStringLiteral("bench.css"), Sheet);
    Caret(QStringLiteral("body { mar"));
    const int built = Panel->RebuildCount();
    bool second = false;
    for (auto _ : State) {
        Caret(second ? QStringLiteral("a.nav { col") : QStringLiteral("body { mar"));
        second = !second;
    }
    if (Panel->RebuildCount() != built)
        State.SkipWithError("the rows were built again");
}
BENCHMARK(BM_CssRefillAfterCaretMove)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_TagRefillAfterCaretMove(benchmark::State& State) {
    Show(QStringLiteral("bench.html"), Page);
    Caret(QStringLiteral("<p cl"));
    const int built = Panel->RebuildCount();
    bool second = false;
    for (auto _ : State) {
        Caret(second ? QStringLiteral("<p class=\"outro\" st") : QStringLiteral("<p cl"));
        second = !second;
    }
    if (Panel->RebuildCount() != built)
        State.SkipWithError("the rows were built again");
}
BENCHMARK(BM_TagRefillAfterCaretMove)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ColourRowsPainted(benchmark::State& State) {
    Panel->ClearInspector();
    TPropertyGrid* grid = Panel->Grid();
    const char* const values[] = {"red", "#abc", "#12AB9F", "rebeccapurple", "nocolour"};
    grid->BeginUpdate();
    for (int i = 0; i < 100; ++i) {
        const TGridRowId row = grid->AddValueRow(-1, QStringLiteral("color-%1").arg(i),
                                                 TGridEditor::Button, QStringLiteral("<color>"));
        grid->SetValue(row, QString::fromLatin1(values[i % 5]));
        Panel->ColorRows.insert(row);
    }
    grid->EndUpdate();
    grid->show();
    grid->resize(400, 100 * 20 + 40);
    QPixmap target(grid->size());
    for (auto _ : State)
        grid->render(&target);
}
BENCHMARK(BM_ColourRowsPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    auto data = UseBenchProgram();
    auto panel = std::make_unique<TpnInspector>();
    Panel = panel.get();
    Panel->resize(320, 700);
    Panel->show();

    // Reads of the definition files per refill, apart from the timings.
    Show(QStringLiteral("bench.css"), Sheet);
    Caret(QStringLiteral("body { mar"));
    Show(QStringLiteral("bench.html"), Page);
    Caret(QStringLiteral("<p cl"));
    const qint64 before = DefinitionFileReads();
    for (int i = 0; i < 50; ++i) {
        Caret(QStringLiteral("<p class=\"outro\" st"));
        Caret(QStringLiteral("<p cl"));
    }
    const qint64 tagReads = DefinitionFileReads() - before;
    Show(QStringLiteral("bench.css"), Sheet);
    Caret(QStringLiteral("body { mar"));
    const qint64 cssBefore = DefinitionFileReads();
    for (int i = 0; i < 50; ++i) {
        Caret(QStringLiteral("a.nav { col"));
        Caret(QStringLiteral("body { mar"));
    }
    const qint64 cssReads = DefinitionFileReads() - cssBefore;
    std::printf("definition-file reads per refill: tag %.2f, CSS %.2f (goal 0)\n",
                double(tagReads) / 100, double(cssReads) / 100);
    std::printf("goals: CSS rows built < 100 ms, a refill < 5 ms, 100 colour rows painted "
                "< 5 ms\n");

    benchgoal::Goal("definition-file reads per refill, tag",
                    benchgoal::Format("%.2f", double(tagReads) / 100), "0", "none", tagReads == 0);
    benchgoal::Goal("definition-file reads per refill, CSS",
                    benchgoal::Format("%.2f", double(cssReads) / 100), "0", "none", cssReads == 0);

    benchmark::Initialize(&argc, argv);
    const int exitCode = benchgoal::RunBenchmarks({
        {"BM_CssRowsRebuilt", "", 100},
        {"BM_CssRefillAfterCaretMove", "", 5},
        {"BM_TagRefillAfterCaretMove", "", 5},
        {"BM_ColourRowsPainted", "", 5},
    });
    Form.reset();
    panel.reset();
    data.reset();
    return exitCode;
}
