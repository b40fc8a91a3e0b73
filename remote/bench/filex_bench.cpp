// The File Explorer's Project view on a folder of 10,000 files with 5 exclusion patterns: from
// the project made current in a fresh panel to every row the filter lets through shown in the
// list (the file system model lists the folder on its own thread; goal 300 ms). Beside it, the
// folder listed again in the same panel, from the model's cache. Printed, not judged.
#include "foundation/registryapi.h"
#include "remote/filexfilter.h"
#include "remote/filexpanel.h"
#include "remote/projectstore.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Taken in turn by i % 8, so each extension goes to 1,250 of the 10,000 files. Three of the eight
// (log, tmp, bak) match a pattern in Excludes, which makes 3,750 names that do.
const char* const Extensions[] = {"php", "css", "js", "html", "log", "tmp", "bak", "png"};
// Used twice: as a list in the filter that counts the expected rows, and joined with '|' in the
// saved project. Both have to be the same patterns, or the panel would never reach the expected
// count.
const QStringList Excludes = {QStringLiteral("*.log"), QStringLiteral("*.tmp"),
                              QStringLiteral("*.bak"), QStringLiteral("cache/*.*"),
                              QStringLiteral("vendor/*.*")};

// The folder, the settings and the saved project "Bench" that the benches share. The constructor
// also changes state of the whole process (environment, RegistryFileName, AppSettings), so it has
// to run before a panel is made.
struct TBenchTree {
    QTemporaryDir Dir;
    QString Root;
    // The number of names the filter accepts. WaitForRows takes the list as complete when it shows
    // exactly this many.
    int Expected = 0;

    TBenchTree() {
        Root = Dir.path() + QStringLiteral("/site");
        QDir().mkpath(Root + QStringLiteral("/cache"));
        QDir().mkpath(Root + QStringLiteral("/vendor"));
        // The same root, masks and exclusions as the project saved below, so that the count made
        // here is the one the panel should arrive at.
        TFilexFilterState state;
        state.Root = Root;
        state.Base = Root;
        state.FileMasks = QStringLiteral("*.*");
        state.Excludes = Excludes;
        state.ProjectView = true;
        state.Folders = false;
        const TFilexFilter filter(state);
        for (int i = 0; i < 10000; ++i) {
            const QString name =
                Root + QStringLiteral("/file_%1.%2").arg(i).arg(QLatin1String(Extensions[i % 8]));
            QFile f(name);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
            // Counted by the filter itself and not worked out from the patterns, so the figure
            // follows the filter's own rules if they change.
            if (filter.Accepts(name, false))
                ++Expected;
        }
        // The XDG folders lead into the temporary folder before InitAppFolders runs, so whatever
        // reads them from here on finds the bench's folders and not the user's.
        qputenv("XDG_CONFIG_HOME", (Dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (Dir.path() + QStringLiteral("/share")).toUtf8());
        qputenv("XDG_STATE_HOME", (Dir.path() + QStringLiteral("/state")).toUtf8());
        RegistryFileName = Dir.path() + QStringLiteral("/registry.dat");
        InitAppFolders();
        SettingsFileFolder = SettingsFolder();
        TProjectFolder project;
        project.RootFolder = Root;
        project.FileTypes = QStringLiteral("*.*");
        project.ExcludeFilters = Excludes.join(u'|');
        SaveProject(QStringLiteral("Bench"), project);
        AppSettings.SelectedProject = QStringLiteral("Bench");
        AppSettings.FilexView = 1; // the list alone, as the rows are what is measured
    }
};

// Built on the first call and kept until exit. The benches call it ahead of their loops, so
// writing the files is in no timing; if no bench has run, the call in PrintSummary builds it.
TBenchTree& Tree() {
    static TBenchTree tree;
    return tree;
}

// Mean milliseconds under the keys "cold", "loaded", "warm" and "bare". A key exists only once its
// bench has got past its loop, which is how PrintSummary knows what to leave out.
std::map<std::string, double> Figures;

// Handles events until the list shows Count rows; the milliseconds it took, -1 on time-out.
double WaitForRows(TpnFilex& Panel, int Count, QElapsedTimer& Clock) {
    QDeadlineTimer deadline(60000);
    // Waits for equality, not for "at least": a list that shows more rows than Count goes on
    // waiting until the deadline too.
    while (Panel.ListNames().size() != Count) {
        if (deadline.hasExpired())
            return -1;
        // Handles events for about 5 ms at most before the rows are counted again, which bounds
        // how late the end is noticed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The caller starts the clock, so the figure includes what it did between that start and this
    // call.
    return double(Clock.nsecsElapsed()) / 1e6;
}

void BM_ProjectListShown(benchmark::State& State) {
    TBenchTree& tree = Tree();
    double total = 0;
    double loadedTotal = 0;
    for (auto _ : State) {
        // A new panel in each pass, so that no pass starts with rows or a model left by the one
        // before. Building and sizing it come before the clock starts and are not counted; showing
        // it is.
        TpnFilex panel;
        panel.resize(400, 800);
        QElapsedTimer clock;
        clock.start();
        double loaded = -1;
        // The model reports every folder it has loaded, so the path is compared to pick out the
        // project's root. This gives the share of the listing in the whole time.
        QObject::connect(panel.ListProxy()->Files(), &QFileSystemModel::directoryLoaded, &panel,
                         [&](const QString& Path) {
                             if (Path == tree.Root)
                                 loaded = double(clock.nsecsElapsed()) / 1e6;
                         });
        panel.show();
        panel.ActivateProject(QStringLiteral("Bench"));
        const double ms = WaitForRows(panel, tree.Expected, clock);
        loadedTotal += loaded;
        // The benchmark library wants seconds: 250 ms is passed as 0.25.
        State.SetIterationTime(ms / 1000);
        total += ms;
        if (ms < 0)
            State.SkipWithError("the rows never came");
    }
    Figures["cold"] = total / double(State.iterations());
    Figures["loaded"] = loadedTotal / double(State.iterations());
}
BENCHMARK(BM_ProjectListShown)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_ProjectListAgain(benchmark::State& State) {
    TBenchTree& tree = Tree();
    TpnFilex panel;
    panel.resize(400, 800);
    panel.show();
    panel.ActivateProject(QStringLiteral("Bench"));
    QElapsedTimer first;
    first.start();
    // Not measured: this first listing fills the model's cache, which the loop below is about.
    WaitForRows(panel, tree.Expected, first);
    double total = 0;
    for (auto _ : State) {
        // Leaves the folder first. With the root's rows still in the list, WaitForRows would find
        // its count at once and measure nothing.
        panel.ListBrowseTo(tree.Root + QStringLiteral("/cache"));
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        panel.ListBrowseTo(tree.Root);
        const double ms = WaitForRows(panel, tree.Expected, clock);
        State.SetIterationTime(ms / 1000);
        total += ms;
    }
    Figures["warm"] = total / double(State.iterations());
}
BENCHMARK(BM_ProjectListAgain)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The reference: the same folder listed by a bare file system model, no filter, no view.
void BM_BareModelListing(benchmark::State& State) {
    TBenchTree& tree = Tree();
    double total = 0;
    for (auto _ : State) {
        // A new model in each pass, so that none answers from a cache.
        QFileSystemModel model;
        QElapsedTimer clock;
        clock.start();
        // Returns before the rows are there. The model gathers them on its own thread and takes
        // them in through events, hence the loop.
        const QModelIndex root = model.setRootPath(tree.Root);
        QDeadlineTimer deadline(60000);
        // 10,000 files plus the two folders cache and vendor, which a model without a filter shows
        // as well.
        while (model.rowCount(root) < 10002 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        State.SetIterationTime(ms / 1000);
        total += ms;
    }
    Figures["bare"] = total / double(State.iterations());
}
BENCHMARK(BM_BareModelListing)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Prints only what was measured, so a run narrowed to some of the benches leaves the other lines
// out.
void PrintSummary() {
    std::printf("\nFile Explorer, a folder of 10,000 files with 5 exclusion patterns "
                "(%d rows shown, mean per run):\n",
                Tree().Expected);
    if (Figures.count("cold"))
        std::printf("  %-44s %8.1f ms   goal  300 ms  %s\n",
                    "Project view made current, rows shown", Figures["cold"],
                    Figures["cold"] <= 300 ? "met" : "MISSED");
    if (Figures.count("loaded"))
        std::printf("  %-44s %8.1f ms\n", "  of which the model's listing of the folder",
                    Figures["loaded"]);
    if (Figures.count("bare"))
        std::printf("  %-44s %8.1f ms\n", "  reference: a bare file system model", Figures["bare"]);
    if (Figures.count("warm"))
        std::printf("  %-44s %8.1f ms\n", "  the folder listed again (model's cache)",
                    Figures["warm"]);
}

} // namespace

int main(int argc, char** argv) {
    // Set before the QApplication is made, as that is when Qt chooses its platform. A value
    // already in the environment is kept, so the panel can be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int exitCode = benchgoal::RunBenchmarks({
        {"BM_ProjectListShown", "", 300},
    });
    // Comes after the run, when the benches have filled Figures.
    PrintSummary();
    return exitCode;
}
