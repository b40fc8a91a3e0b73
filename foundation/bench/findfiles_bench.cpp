// FindFiles over a generated tree of 100,000 files, next to "rg --files" on the same tree.
// The tree is made in a temporary folder when the program starts and removed when it ends.
#include "foundation/proclib.h"
#include "tests/support/benchgoal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// 100 top folders of 10 subfolders with 100 files each make the 100,000 files. FindFiles and rg
// are both checked against FileCount, which leaves out the 1,100 folders. The goal texts in main
// spell the number out, so they have to change together with these constants.
constexpr int TopFolders = 100;
constexpr int SubFolders = 10;
constexpr int FilesPerFolder = 100;
constexpr int FileCount = TopFolders * SubFolders * FilesPerFolder;

// Set once in main before anything runs. The benchmark functions receive only their State, so the
// path reaches them through this variable.
QString TreeRoot;

// MakeTree picks from these with f % 5, so the length of the array and that divisor must stay
// equal.
const char* const Extensions[] = {".php", ".js", ".css", ".html", ".png"};

// Stops at the first failure and leaves what was made to the temporary folder's own removal. Root
// must exist and hold no module folders yet, because mkdir also fails for a folder that is already
// there.
bool MakeTree(const QString& Root) {
    const QByteArray root = QFile::encodeName(Root);
    for (int t = 0; t < TopFolders; ++t) {
        const QByteArray top = root + "/module" + QByteArray::number(t);
        if (::mkdir(top.constData(), 0755) != 0)
            return false;
        for (int s = 0; s < SubFolders; ++s) {
            const QByteArray sub = top + "/part" + QByteArray::number(s);
            if (::mkdir(sub.constData(), 0755) != 0)
                return false;
            for (int f = 0; f < FilesPerFolder; ++f) {
                // File 7 becomes file7.css, as 7 % 5 is 2. Each folder gets 20 files of each
                // extension.
                const QByteArray file = sub + "/file" + QByteArray::number(f) + Extensions[f % 5];
                // The files stay empty: only their names matter to a listing.
                const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
            }
        }
    }
    return true;
}

// Starts from a new list and a flag that stays false, so no run sees results of the one before.
qsizetype RunFindFiles(const QString& Masks, bool SkipBinary) {
    std::atomic<bool> abort = false;
    QStringList result;
    int skipped = 0;
    FindFiles(TreeRoot, Masks, true, abort, result, SkipBinary, skipped);
    return result.size();
}

// Counts the lines rg prints, one for each file. The result is -1 when rg did not start or needed
// more than 60 seconds, which cannot be mistaken for a count.
qsizetype RunRipgrep() {
    QProcess rg;
    // Without these two switches rg would leave out ignored and hidden files, and the counts could
    // differ.
    rg.start(u"rg"_s, {u"--files"_s, u"--no-ignore"_s, u"--hidden"_s, TreeRoot});
    if (!rg.waitForFinished(60000))
        return -1;
    return rg.readAllStandardOutput().count('\n');
}

void BM_FindFilesAll(benchmark::State& State) {
    for (auto _ : State) {
        if (RunFindFiles(QString(), false) != FileCount)
            State.SkipWithError("wrong number of files");
    }
    // The library multiplies this counter by the iterations and divides by the time: 10 iterations
    // in 2 s give 500,000 files/s.
    State.counters["files/s"] =
        benchmark::Counter(FileCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FindFilesAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindFilesMasksSkipBinary(benchmark::State& State) {
    for (auto _ : State)
        benchmark::DoNotOptimize(RunFindFiles(u"*.php;*.js;*.css;*.html"_s, true));
    // The rate is based on the files in the tree, not on the number that pass the masks.
    State.counters["files/s"] =
        benchmark::Counter(FileCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FindFilesMasksSkipBinary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RipgrepFiles(benchmark::State& State) {
    // Looked up first, so that a machine without rg reports a skipped reference and not a wrong
    // count.
    if (QStandardPaths::findExecutable(QStringLiteral("rg")).isEmpty()) {
        State.SkipWithError("reference skipped: rg is not installed");
        return;
    }
    for (auto _ : State) {
        if (RunRipgrep() != FileCount) {
            State.SkipWithError("rg listed a different number of files");
            return;
        }
    }
    State.counters["files/s"] =
        benchmark::Counter(FileCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RipgrepFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Best of three wall-clock runs, in milliseconds.
template <typename F> double BestOfThree(F Run, qsizetype& Count) {
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Count keeps the result of the last run only, while the time is the smallest of the
        // three.
        Count = Run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    TreeRoot = dir.path();
    QElapsedTimer made;
    made.start();
    if (!MakeTree(TreeRoot)) {
        std::fprintf(stderr, "cannot make the file tree\n");
        return 1;
    }
    std::printf("Made %d files in %lld ms under %s\n", FileCount, made.elapsed(),
                qPrintable(TreeRoot));

    benchmark::Initialize(&argc, argv);
    const int runs = benchgoal::RunBenchmarks();

    qsizetype found = 0;
    // Timed again outside the library, because the goal below needs a plain number of
    // milliseconds.
    const double ours = BestOfThree([] { return RunFindFiles(QString(), false); }, found);
    std::printf("FindFiles:  %lld files in %.1f ms, %.0f files/s%s\n", qlonglong(found), ours,
                found / (ours / 1000), ours < 2000 ? "" : "  (goal: under 2000 ms)");
    qsizetype listed = 0;
    const double rg = BestOfThree(RunRipgrep, listed);
    if (listed < 0)
        std::printf("rg --files: not available\n");
    else
        std::printf("rg --files: %lld files in %.1f ms, %.0f files/s\n", qlonglong(listed), rg,
                    listed / (rg / 1000));
    // The count is judged before the time, since a listing with files missing proves nothing by
    // being fast.
    if (found != FileCount)
        benchgoal::Fail("FindFiles over 100,000 files", "< 2000 ms",
                        "found " + std::to_string(found) + " of the files");
    else
        benchgoal::Goal(
            "FindFiles over 100,000 files", benchgoal::Format("%.0f ms", ours), "< 2000 ms",
            listed < 0 ? std::string("none") : benchgoal::Format("rg --files %.0f ms", rg),
            ours < 2000);
    // The exit code depends on the benchmark run, the count and the 2000 ms limit. A missing or
    // slower rg does not make it fail.
    return runs != 0 || found != FileCount || ours >= 2000 ? 1 : 0;
}
