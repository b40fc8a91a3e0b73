// The remote file list view with large listings, on a shown (offscreen) window:
// - a listing of 20,000 entries shown: the list refilled, sorted, laid out and its first screen
//   painted (goal 300 ms); beside it the reference, the same listing added row by row, which is
//   what one reset of the model saves;
// - the shown list sorted by another column (goal 100 ms);
// - a listing of 2,000 folders merged into the folder tree under "/www/site" (goal 100 ms).
// The figures and the goals are printed at the end, not judged.
#include "remote/filelistview.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const char* const Extensions[] = {"php", "html", "css", "js", "png", "txt", "jpg", "md", "json"};

TRemoteFileList Listing(int Count, int FolderEvery) {
    TRemoteFileList listing;
    listing.reserve(Count + 1);
    TRemoteFileItem parent;
    parent.Name = QStringLiteral("..");
    parent.ItemType = ritDirectory;
    listing.append(parent);
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    quint32 seed = 12345;
    for (int i = 0; i < Count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        TRemoteFileItem item;
        const bool folder = FolderEvery > 0 && i % FolderEvery == 0;
        item.ItemType = folder ? ritDirectory : ritFile;
        item.Name = folder ? QStringLiteral("Folder %1").arg(seed % 100000)
                           : QStringLiteral("file_%1.%2")
                                 .arg(seed % 1000000)
                                 .arg(QLatin1String(Extensions[seed % 9]));
        item.Size = folder ? 4096 : qint64(seed % 50000000);
        item.ModifiedDate = start.addSecs(qint64(seed % 31536000));
        item.ItemAttrib = folder ? QStringLiteral("drwxr-xr-x") : QStringLiteral("-rw-r--r--");
        item.OwnerName = (seed & 1) ? QStringLiteral("web") : QStringLiteral("Deploy");
        item.GroupName = QStringLiteral("www-data");
        listing.append(item);
    }
    return listing;
}

struct TBenchWindow {
    QWidget Window;
    QTreeView* List = new QTreeView(&Window);
    QTreeView* Tree = new QTreeView(&Window);
    std::unique_ptr<TFileListViewHelper> Helper;

    TBenchWindow() {
        Window.resize(1000, 700);
        Tree->setGeometry(0, 0, 250, 700);
        List->setGeometry(250, 0, 750, 700);
        Helper = std::make_unique<TFileListViewHelper>(List, Tree);
        Window.show();
    }

    // What the person waits for: the rows laid out and the first screen painted.
    void Show(QTreeView* View) {
        View->doItemsLayout();
        benchmark::DoNotOptimize(View->viewport()->grab());
    }
};

// The mean of each figure in milliseconds, by name, for the closing summary.
std::map<std::string, double> Figures;

void Record(benchmark::State& State, const char* Name, double TotalMs) {
    const double mean = TotalMs / double(State.iterations());
    Figures[Name] = mean;
    State.counters["ms"] = mean;
}

void BM_PopulateList20000(benchmark::State& State) {
    const TRemoteFileList listing = Listing(20000, 10);
    TBenchWindow window;
    double total = 0;
    for (auto _ : State) {
        QElapsedTimer clock;
        clock.start();
        window.Helper->PopulateList(listing);
        window.Show(window.List);
        total += double(clock.nsecsElapsed()) / 1e6;
        State.PauseTiming();
        window.Helper->ClearItems();
        State.ResumeTiming();
    }
    Record(State, "populate", total);
}
BENCHMARK(BM_PopulateList20000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The reference: the same listing added one row at a time, each insertion sorted into place
// and reported to the view.
void BM_PopulateList20000RowByRow(benchmark::State& State) {
    const TRemoteFileList listing = Listing(20000, 10);
    TBenchWindow window;
    double total = 0;
    for (auto _ : State) {
        QElapsedTimer clock;
        clock.start();
        window.Helper->ClearItems();
        for (const TRemoteFileItem& item : listing)
            window.Helper->AddFileItem(item);
        window.Show(window.List);
        total += double(clock.nsecsElapsed()) / 1e6;
    }
    Record(State, "populate row by row", total);
}
BENCHMARK(BM_PopulateList20000RowByRow)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ResortByAnotherColumn(benchmark::State& State) {
    const TRemoteFileList listing = Listing(20000, 10);
    TBenchWindow window;
    window.Helper->PopulateList(listing);
    window.Show(window.List);
    const TFileSortBase bases[] = {fsbSize, fsbModified, fsbType, fsbOwner, fsbName};
    int next = 0;
    double total = 0;
    for (auto _ : State) {
        QElapsedTimer clock;
        clock.start();
        window.Helper->SetSortBase(bases[next++ % 5]);
        window.Show(window.List);
        total += double(clock.nsecsElapsed()) / 1e6;
    }
    Record(State, "resort", total);
}
BENCHMARK(BM_ResortByAnotherColumn)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MergeTree2000Folders(benchmark::State& State) {
    const TRemoteFileList listing = Listing(2000, 1);
    TBenchWindow window;
    double total = 0;
    for (auto _ : State) {
        QElapsedTimer clock;
        clock.start();
        window.Helper->PopulateTree(listing, QStringLiteral("/www/site"));
        window.Show(window.Tree);
        total += double(clock.nsecsElapsed()) / 1e6;
        State.PauseTiming();
        window.Helper->ClearTree();
        State.ResumeTiming();
    }
    Record(State, "tree", total);
}
BENCHMARK(BM_MergeTree2000Folders)->Unit(benchmark::kMillisecond)->Iterations(10);

void PrintSummary() {
    const struct {
        const char* Key;
        const char* Text;
        double Goal;
    } rows[] = {
        {"populate", "PopulateList of 20,000 entries", 300},
        {"populate row by row", "  reference, added row by row", 0},
        {"resort", "sorted by another column", 100},
        {"tree", "2,000 folders merged into the tree", 100},
    };
    std::printf("\nRemote file list view (mean per run):\n");
    for (const auto& row : rows) {
        const auto found = Figures.find(row.Key);
        if (found == Figures.end())
            continue;
        if (row.Goal > 0)
            std::printf("  %-38s %8.1f ms   goal %4.0f ms  %s\n", row.Text, found->second, row.Goal,
                        found->second <= row.Goal ? "met" : "MISSED");
        else
            std::printf("  %-38s %8.1f ms\n", row.Text, found->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int exitCode = benchgoal::RunBenchmarks({
        {"BM_PopulateList20000/", "", 300},
        {"BM_ResortByAnotherColumn", "", 100},
        {"BM_MergeTree2000Folders", "", 100},
    });
    PrintSummary();
    return exitCode;
}
