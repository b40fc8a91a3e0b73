// Figures of find in files and Go to Anything, each beside the outside tool that does the same
// work in the same run:
// - the goal rows: find in files through the dialog into the Output panel over 100,000 files
//   (1 GB) made from wordpress's files, a plain word and a regular expression, processor time and
//   wall time beside rg on the same tree, both with a warm cache; the match counts must agree;
// - find in files over Debian's wordpress tree (plain and regular expression, detailed results
//   into the Output panel) against rg, both with a warm cache, with the longest wait of a
//   10 ms timer on the user-interface thread during our run;
// - Go to Anything over 100,000 paths: parsing, ranking and highlighting the top 50 rows per
//   keystroke for queries of 1 to 12 characters, against fzf -f on the same list;
// - the highlighting of a 30-character query that cannot finish against a 200-character path.
#include "search/bench/runtimed.h"
#include "search/findinfiles.h"
#include "search/fuzzyrank.h"
#include "search/outputpanel.h"
#include "search/savedsearches.h"
#include "tests/support/corpus.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

const QString Wordpress = CorpusPath("wordpress");

// One find-in-files run through the dialog into the Output panel: its milliseconds, and the
// longest a 10 ms timer had to wait meanwhile.
double FindRun(TfmFindInFiles& Dialog, qint64& LongestWait) {
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer beat;
    beat.start();
    LongestWait = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout,
                     [&] { LongestWait = std::max(LongestWait, beat.restart()); });
    timer.start();
    Dialog.btnFindClick(Dialog.btnFind);
    while (Dialog.Running())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    timer.stop();
    return ms;
}

void BM_FindInFilesAgainstRg(benchmark::State& State) {
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (rg.isEmpty() || !QFileInfo(Wordpress).isDir()) {
        State.SkipWithError("rg or wordpress is not installed");
        return;
    }
    const bool regex = State.range(0) == 1;
    const QString search = regex ? QStringLiteral("\\$[a-z]+_id\\b") : QStringLiteral("function");
    TpnOutput panel;
    panel.resize(900, 400);
    panel.show();
    TfmFindInFiles dialog;
    dialog.edDirectory->setEditText(Wordpress);
    dialog.edFind->setText(search);
    dialog.cbRegExpr->setChecked(regex);
    dialog.cbMatchCase->setChecked(true);
    dialog.cbAdvResults->setChecked(true);
    dialog.cbClose->setChecked(false);
    QStringList rgArgs = {QStringLiteral("--no-ignore"), QStringLiteral("--hidden"),
                          QStringLiteral("-n"), QStringLiteral("--column")};
    if (!regex)
        rgArgs << QStringLiteral("-F");
    rgArgs << QStringLiteral("-e") << search << Wordpress;
    // Warm caches for both.
    qint64 wait = 0;
    FindRun(dialog, wait);
    RunTimed(rg, rgArgs);
    double ours = 1e300;
    double theirs = 1e300;
    qint64 longest = 0;
    for (auto _ : State) {
        ours = std::min(ours, FindRun(dialog, wait));
        longest = std::max(longest, wait);
        theirs = std::min(theirs, RunTimed(rg, rgArgs));
    }
    State.counters["ours_ms"] = ours;
    State.counters["rg_ms"] = theirs;
    State.counters["ratio"] = ours / theirs;
    State.counters["longest_wait_ms"] = double(longest);
    State.counters["matches"] = panel.SearchStatus.MatchCount;
    std::printf("find in files (%s): ours %.0f ms, rg %.0f ms, ratio %.2f, longest UI wait %lld "
                "ms, %d matches\n",
                regex ? "regex" : "plain", ours, theirs, ours / theirs,
                static_cast<long long>(longest), panel.SearchStatus.MatchCount);
}
BENCHMARK(BM_FindInFilesAgainstRg)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The run alone, without a window: what the worker costs.
void BM_FindInFilesWorker(benchmark::State& State) {
    TFileSearchParams p;
    p.Folder = Wordpress;
    p.Options.Search = QStringLiteral("function");
    p.Options.CaseSensitive = true;
    for (auto _ : State) {
        std::atomic<bool> stop{false};
        int matches = 0;
        RunFileSearch(p, stop, nullptr, [&](TFileSearchResult&& F) { matches += F.Matches; });
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_FindInFilesWorker)->Iterations(3)->Unit(benchmark::kMillisecond);

// The run on its worker with the results handed to this thread, no window.
void BM_FindInFilesJob(benchmark::State& State) {
    TFileSearchParams p;
    p.Folder = Wordpress;
    p.Options.Search = QStringLiteral("function");
    p.Options.CaseSensitive = true;
    for (auto _ : State) {
        TFileSearchJob job;
        int matches = 0;
        bool done = false;
        job.OnBatch = [&](std::vector<TFileSearchResult>& B) {
            for (const auto& r : B)
                matches += r.Matches;
        };
        job.OnFinished = [&](const TFileSearchSummary&) { done = true; };
        job.Start(p);
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_FindInFilesJob)->Iterations(3)->Unit(benchmark::kMillisecond);

// 100,000 project paths: wordpress's files under forty top folders.
void HundredThousandPaths(QStringList& Names, QStringList& Paths) {
    QStringList files;
    QDirIterator it(Wordpress, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(Wordpress.size() + 1);
    for (int copy = 0; Paths.size() < 100000 && !files.isEmpty(); ++copy)
        for (const QString& f : files) {
            if (Paths.size() >= 100000)
                break;
            Paths << QStringLiteral("site%1/").arg(copy) + f;
            Names << QFileInfo(f).fileName();
        }
}

void BM_GotoAnythingKeystrokes(benchmark::State& State) {
    if (!QFileInfo(Wordpress).isDir()) {
        State.SkipWithError("wordpress is not installed");
        return;
    }
    QStringList names;
    QStringList paths;
    HundredThousandPaths(names, paths);
    TFileRankList list;
    list.SetFiles(names, paths);
    const QString typed = QStringLiteral("classwpquery");
    double worst = 0;
    for (auto _ : State) {
        for (int n = 1; n <= typed.size(); ++n) {
            QElapsedTimer clock;
            clock.start();
            TGotoData data;
            ParseGotoQuery(typed.left(n), data);
            const TFileFilteringResults r = list.Rank(data.FileFilter);
            QStringList rows;
            for (size_t i = 0; i < std::min<size_t>(50, r.size()); ++i)
                rows << FileRowHtml(r[i], data.FileFilter);
            benchmark::DoNotOptimize(rows);
            worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
        }
    }
    State.counters["worst_keystroke_ms"] = worst;
    // fzf on the same list, one run per query length.
    const QString fzf = QStandardPaths::findExecutable(QStringLiteral("fzf"));
    double fzfWorst = 0;
    if (!fzf.isEmpty()) {
        const QByteArray input = paths.join(u'\n').toUtf8();
        for (int n = 1; n <= typed.size(); ++n)
            fzfWorst =
                std::max(fzfWorst, RunTimed(fzf, {QStringLiteral("-f"), typed.left(n)}, input));
        State.counters["fzf_worst_ms"] = fzfWorst;
    }
    std::printf("go to anything over %lld paths: worst keystroke %.2f ms (fzf -f worst %.2f ms)\n",
                static_cast<long long>(paths.size()), worst, fzfWorst);
}
BENCHMARK(BM_GotoAnythingKeystrokes)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HighlightLongQuery(benchmark::State& State) {
    QString path;
    for (int i = 0; path.size() < 200; ++i)
        path += QStringLiteral("ab/");
    path.truncate(200);
    const QString query = QString(29, u'a') + u'z';
    for (auto _ : State)
        benchmark::DoNotOptimize(FuzzyHighlight(query, path));
}
BENCHMARK(BM_HighlightLongQuery)->Unit(benchmark::kMicrosecond);

// ---- the goal rows -----------------------------------------------------------------------------

constexpr int GoalFiles = 100000;
constexpr double GoalRatio = 1.5;

// Processor time of this process and of its ended children, in milliseconds.
double CpuMs(int Who) {
    rusage u{};
    getrusage(Who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// 100,000 files of about 10 KB: wordpress's files under 128 KB, copied whole into site0,
// site1, ... until there are enough. False when a copy failed.
bool MakeGoalTree(const QString& Root) {
    QStringList files;
    QDirIterator it(Wordpress, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!it.fileInfo().isSymLink() && it.fileInfo().size() < 128 * 1024)
            files << f.mid(Wordpress.size() + 1);
    }
    files.sort();
    if (files.isEmpty())
        return false;
    QDir root(Root);
    int made = 0;
    for (int copy = 0; made < GoalFiles; ++copy)
        for (const QString& f : files) {
            if (made >= GoalFiles)
                break;
            const QString to = QStringLiteral("site%1/").arg(copy) + f;
            root.mkpath(QFileInfo(to).path());
            // Written straight (QFile::copy goes through a temporary file and a rename).
            QFile from(Wordpress + u'/' + f);
            QFile into(root.filePath(to));
            if (!from.open(QIODevice::ReadOnly) || !into.open(QIODevice::WriteOnly) ||
                into.write(from.readAll()) != from.size())
                return false;
            ++made;
        }
    return true;
}

// rg's matches and matching files for the same search (not timed).
bool RgCounts(const QString& Rg, QStringList Args, qint64& Matches, qint64& Files) {
    Args.prepend(QStringLiteral("--count-matches"));
    QProcess p;
    p.start(Rg, Args);
    if (!p.waitForFinished(600000))
        return false;
    Matches = Files = 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const qsizetype colon = line.lastIndexOf(':');
        if (colon < 0)
            continue;
        Matches += line.mid(colon + 1).toLongLong();
        ++Files;
    }
    return true;
}

struct TGoalFigures {
    double OursCpu = 1e300, OursWall = 1e300, RgCpu = 1e300, RgWall = 1e300;
};

void PrintGoal(const char* Row, const char* Unit, double Ours, double Rg) {
    const double ratio = Ours / Rg;
    std::printf("GOAL | findfiles_bench | %s | %.2fx rg (%.0f ms %s) | <= %.1fx rg | rg %.0f ms %s "
                "| %s\n",
                Row, ratio, Ours, Unit, GoalRatio, Rg, Unit, ratio <= GoalRatio ? "MET" : "MISSED");
}

// The goal rows: false (after saying why) when our run or rg's failed or they disagree.
bool RunGoals() {
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    const char* rows[2][2] = {{"find in files, plain word, CPU", "find in files, plain word, wall"},
                              {"find in files, regex, CPU", "find in files, regex, wall"}};
    if (!QFileInfo(Wordpress).isDir()) {
        std::fprintf(stderr, "find in files: the wordpress corpus is not installed\n");
        return false;
    }
    if (rg.isEmpty()) {
        for (const auto& row : rows)
            for (const char* name : row)
                std::printf("GOAL | findfiles_bench | %s | none | <= %.1fx rg | none | "
                            "SKIPPED: rg is not installed\n",
                            name, GoalRatio);
        return true;
    }
    QTemporaryDir tree;
    QElapsedTimer made;
    made.start();
    if (!tree.isValid() || !MakeGoalTree(tree.path())) {
        std::fprintf(stderr, "find in files: the tree of %d files could not be made\n", GoalFiles);
        return false;
    }
    std::printf("find in files: made %d files in %lld ms\n", GoalFiles,
                static_cast<long long>(made.elapsed()));
    bool ok = true;
    for (int regex = 0; regex < 2; ++regex) {
        const QString search =
            regex ? QStringLiteral("\\$[a-z]+_id\\b") : QStringLiteral("function");
        QStringList rgArgs = {QStringLiteral("--no-ignore"), QStringLiteral("--hidden"),
                              QStringLiteral("-n"), QStringLiteral("--column")};
        if (!regex)
            rgArgs << QStringLiteral("-F");
        const QString treePath = tree.path();
        rgArgs << QStringLiteral("-e") << search << treePath;
        TGoalFigures f;
        int ourMatches = 0;
        int ourFiles = 0;
        {
            TpnOutput panel;
            panel.resize(900, 400);
            panel.show();
            TfmFindInFiles dialog;
            dialog.edDirectory->setEditText(treePath);
            dialog.edFind->setText(search);
            dialog.cbRegExpr->setChecked(regex);
            dialog.cbMatchCase->setChecked(true);
            dialog.cbAdvResults->setChecked(true);
            dialog.cbClose->setChecked(false);
            qint64 wait = 0;
            // The first runs warm the cache for both.
            FindRun(dialog, wait);
            RunTimed(rg, rgArgs);
            for (int i = 0; i < 3; ++i) {
                double cpu = CpuMs(RUSAGE_SELF);
                const double wall = FindRun(dialog, wait);
                f.OursCpu = std::min(f.OursCpu, CpuMs(RUSAGE_SELF) - cpu);
                f.OursWall = std::min(f.OursWall, wall);
                cpu = CpuMs(RUSAGE_CHILDREN);
                const double rgWall = RunTimed(rg, rgArgs);
                f.RgCpu = std::min(f.RgCpu, CpuMs(RUSAGE_CHILDREN) - cpu);
                f.RgWall = std::min(f.RgWall, rgWall);
            }
            ourMatches = panel.SearchStatus.MatchCount;
            ourFiles = panel.SearchStatus.MatchFiles;
        }
        qint64 rgMatches = -1;
        qint64 rgFiles = -1;
        if (!RgCounts(rg, rgArgs, rgMatches, rgFiles) || rgMatches == 0) {
            std::fprintf(stderr, "find in files: rg did not run over the tree\n");
            return false;
        }
        std::printf("find in files (%s) over %d files: ours %.0f ms CPU, %.0f ms wall, %d "
                    "matches in %d files; rg %.0f ms CPU, %.0f ms wall, %lld matches in %lld "
                    "files\n",
                    regex ? "regex" : "plain", GoalFiles, f.OursCpu, f.OursWall, ourMatches,
                    ourFiles, f.RgCpu, f.RgWall, static_cast<long long>(rgMatches),
                    static_cast<long long>(rgFiles));
        if (ourMatches != rgMatches || ourFiles != rgFiles) {
            std::fprintf(stderr, "find in files (%s): our counts differ from rg's\n",
                         regex ? "regex" : "plain");
            ok = false;
            continue;
        }
        PrintGoal(rows[regex][0], "CPU", f.OursCpu, f.RgCpu);
        PrintGoal(rows[regex][1], "wall", f.OursWall, f.RgWall);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetSavedSearchesFile(dir.filePath(QStringLiteral("savedsearches.ini")));
    const bool goals = RunGoals();
    std::fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetSavedSearchesFile(QString());
    return goals ? 0 : 1;
}
