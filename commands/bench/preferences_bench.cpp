// The Preferences' colour page on its first opening: every language's highlighter is set up
// (rules read and compiled, styles loaded) and copied into the dialog's working set.
#include "commands/preferencesdialog.h"

#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

void BM_ColorPageFirstOpening(benchmark::State& State) {
    for (auto _ : State) {
        State.PauseTiming();
        // A fresh data module: no highlighter has its rules yet.
        auto data = std::make_unique<TDataMain>();
        InitFileTypeGroups(data->HighlighterLookup());
        auto dialog = std::make_unique<TfmPreferences>();
        State.ResumeTiming();
        dialog->SelectPage(QStringLiteral("Text Editor - Colors"));
        benchmark::DoNotOptimize(dialog->ColorPageLoaded());
        State.PauseTiming();
        dialog.reset();
        InitFileTypeGroups();
        data.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_ColorPageFirstOpening)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The settings of a first start, in a folder of the benchmark's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("share")).toUtf8());
    RegistryFileName = home.filePath(QStringLiteral("registry.dat"));
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + QLatin1Char('/'));
    InitAppFolders();
    SettingsFileFolder = SettingsFolder();
    std::printf("goal: the colour page's first opening < 500 ms\n");
    std::printf("goal: a 1 MB selection to entities and back <= 300 ms\n");
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({
        {"BM_ColorPageFirstOpening", "", 500},
        {"BM_EntitiesSelectionRoundTrip", "", 300},
    });
}
