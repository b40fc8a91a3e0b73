// Figures of find in files and Go to Anything, each beside the outside tool that does the same
// work in the same run:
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetSavedSearchesFile(dir.filePath(QStringLiteral("savedsearches.ini")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetSavedSearchesFile(QString());
    return 0;
}
