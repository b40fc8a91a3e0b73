// Code index scanner figures: every PHP file of WordPress (about 950) indexed by a full scan
// into an empty index, then scanned again with nothing changed, the process held to one core.
// Printed as files/s and MB/s beside PHP's own tokenizer reading and tokenizing the same files
// (bench/php-tokenize-files.php, timed inside php). Goals: at least 2,000 files/s into the empty
// index, and the process CPU of that scan at most 1.2 times universal-ctags' CPU tagging the same
// files (its tags file written, sorted, as it does by default).
#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/codeindexscanner.h"
#include "language/tests/phpcorpus.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

// One measured pass. Ms also carries the outcome: 0 means nothing was measured and, from CtagsRun,
// a negative value means failure, so it has to be tested before the other fields are used.
// TokenizerRun leaves CpuMs at 0.
struct TRun {
    double Ms = 0;
    int Files = 0;
    qint64 Bytes = 0;
    // CPU (user + system) of the process, or of the child for a peer.
    double CpuMs = 0;
};

// Who is RUSAGE_SELF or RUSAGE_CHILDREN. The kernel's totals only grow, so callers take the
// difference of two calls; the children's total includes a child only once it has ended and been
// waited for.
double CpuMs(int Who) {
    rusage usage{};
    ::getrusage(Who, &usage);
    // Seconds and microseconds are both brought to milliseconds: 2 s and 500000 us give 2000 + 500
    // = 2500.
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000;
}

// universal-ctags tagging the files of ListFile into a tags file (best of three); Ms 0 when
// ctags is missing, -1 when it failed.
TRun CtagsRun(const QStringList& Files, const QString& ListFile, const QString& TagsFile,
              qint64 Bytes) {
    TRun run;
    const QString ctags = QStandardPaths::findExecutable(QStringLiteral("ctags"));
    if (ctags.isEmpty())
        return run;
    QFile list(ListFile);
    if (!list.open(QIODevice::WriteOnly)) {
        run.Ms = -1;
        return run;
    }
    list.write(Files.join(u'\n').toUtf8() + '\n');
    list.close();
    for (int i = 0; i < 3; ++i) {
        QProcess proc;
        // The children's total still holds the earlier passes and the php runs made before, so
        // each pass needs its own starting value.
        const double before = CpuMs(RUSAGE_CHILDREN);
        QElapsedTimer t;
        t.start();
        proc.start(ctags, {QStringLiteral("--languages=PHP"), QStringLiteral("-L"), ListFile,
                           QStringLiteral("-f"), TagsFile});
        // QFileInfo gives size 0 for a missing file too, so this covers both no tags file and an
        // empty one. The wait is limited to ten minutes.
        if (!proc.waitForFinished(600000) || proc.exitStatus() != QProcess::NormalExit ||
            proc.exitCode() != 0 || QFileInfo(TagsFile).size() == 0) {
            // One failed pass discards the result of the earlier ones; the other fields may still
            // hold their figures, so only Ms tells the outcome.
            run.Ms = -1;
            return run;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double cpu = CpuMs(RUSAGE_CHILDREN) - before;
        // The best pass is the one with the least CPU, since the goal compares CPU; its elapsed
        // time is kept with it even if another pass finished sooner.
        if (run.CpuMs == 0 || cpu < run.CpuMs)
            run = {ms, int(Files.size()), Bytes, cpu};
    }
    return run;
}

// MB here are units of 1 << 20 bytes. A run of 0 ms prints rates of 0 instead of dividing by zero;
// 950 files in 475 ms print as 2000 files/s.
void Print(const char* Label, const TRun& Run) {
    const double seconds = Run.Ms / 1000.0;
    std::printf("%-44s %6d files %8.1f ms %9.0f files/s %7.1f MB/s\n", Label, Run.Files, Run.Ms,
                seconds > 0 ? Run.Files / seconds : 0.0,
                seconds > 0 ? double(Run.Bytes) / (1 << 20) / seconds : 0.0);
}

// The tokenizer's time over the files, or a run of 0 ms when php is missing.
TRun TokenizerRun(const QStringList& Files, const QString& ListFile) {
    TRun run;
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty())
        return run;
    QFile list(ListFile);
    if (!list.open(QIODevice::WriteOnly))
        return run;
    list.write(Files.join(u'\n').toUtf8() + '\n');
    list.close();
    // The best of three, like the scans.
    for (int i = 0; i < 3; ++i) {
        QProcess proc;
        proc.start(php, {QStringLiteral(CORVEL_SOURCE_DIR "/language/bench/php-tokenize-files.php"),
                         ListFile});
        // A failed pass gives the same empty run as a missing php, whatever earlier passes
        // measured.
        if (!proc.waitForFinished(600000) || proc.exitCode() != 0)
            return TRun();
        // The script's output is read as three fields parted by tabs: files, bytes and
        // milliseconds. Any other number of fields leaves the run as it was. Here the least
        // elapsed time wins, as no CPU time is taken.
        const QList<QByteArray> f = proc.readAllStandardOutput().trimmed().split('\t');
        if (f.size() == 3 && (run.Ms == 0 || f[2].toDouble() < run.Ms))
            run = {f[2].toDouble(), f[0].toInt(), f[1].toLongLong()};
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    // One core for everything: the scanner thread and this one.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
    // Done before any thread or process is started, because both inherit the affinity mask: the
    // scanner thread, php and ctags all end up on this same core.
    sched_setaffinity(0, sizeof(one), &one);
    QCoreApplication app(argc, argv);
    const QString wordpress = CorpusPath("wordpress");
    const QStringList files = PhpCorpusFiles(wordpress);
    if (files.isEmpty()) {
        std::printf("wordpress is not installed\n");
        benchgoal::Skipped("full scan into an empty index", ">= 2000 files/s",
                           "corpus missing: wordpress is not installed");
        return 0;
    }
    qint64 bytes = 0;
    for (const QString& f : files)
        bytes += QFileInfo(f).size();
    QTemporaryDir tmp;
    TCodeIndexSettings settings;
    // Set before the scanner starts, so that the indexes are written below the temporary folder,
    // which is removed when tmp goes out of scope at the end of main.
    settings.UserDataFolder = tmp.path() + QStringLiteral("/user/");
    SetCodeIndexSettings(settings);
    StartCodeIndexScanner();
    TLibraryScannerThread* scanner = CodeIndexScanner();

    // One timed scan of the corpus under the given project name. The scan runs on the scanner's
    // thread, so the time ends when that thread is idle, and the CPU figure covers the whole
    // process. Files and Bytes come from the list made above, not from the scanner.
    const auto scan = [&](const QString& Project) {
        QElapsedTimer t;
        const double cpu = CpuMs(RUSAGE_SELF);
        t.start();
        scanner->StartScanning(Project, QStringLiteral("*.php"), QStringList(), {wordpress},
                               QStringList(), wordpress, false);
        scanner->WaitUntilIdle(600000);
        return TRun{double(t.nsecsElapsed()) / 1e6, int(files.size()), bytes,
                    CpuMs(RUSAGE_SELF) - cpu};
    };
    TRun empty, again;
    // Each round takes a new project name, bench0 to bench2, so its first scan meets an empty
    // index and its second finds the one just filled. Reusing a name would turn the first scan
    // into a repeat.
    for (int i = 0; i < 3; ++i) {
        const QString project = QStringLiteral("bench%1").arg(i);
        const TRun first = scan(project);
        const TRun second = scan(project);
        // Chosen by CPU time, as for ctags; the files/s goal below then uses the elapsed time of
        // that same pass.
        if (empty.Ms == 0 || first.CpuMs < empty.CpuMs)
            empty = first;
        if (again.Ms == 0 || second.CpuMs < again.CpuMs)
            again = second;
    }
    TPhpItems items;
    LoadPhpItemsFromIndex(items, true, QStringLiteral("bench0"));
    const qint64 indexSize = QFileInfo(GetProjectIndexPath(QStringLiteral("bench0"))).size();
    // Stopped before the peers run, so that the scanner thread does not share their core.
    StopCodeIndexScanner();

    const TRun tokenizer = TokenizerRun(files, tmp.filePath(QStringLiteral("files.txt")));
    const TRun ctags = CtagsRun(files, tmp.filePath(QStringLiteral("ctags-files.txt")),
                                tmp.filePath(QStringLiteral("tags")), bytes);
    std::printf("\nWordPress PHP files, one core (best of 3 runs)\n");
    Print("full scan into an empty index", empty);
    Print("full scan again, nothing changed", again);
    if (tokenizer.Ms > 0)
        Print("php: file_get_contents + token_get_all", tokenizer);
    else
        std::printf("php: not installed\n");
    std::printf("index: %zu PHP items, %.1f MB\n", items.size(), double(indexSize) / (1 << 20));
    std::printf("goal: >= 2000 files/s into the empty index\n");
    // A scan that stored nothing would be quick and could meet the goal, so an empty index fails
    // before any rate is judged.
    if (items.empty()) {
        benchgoal::Fail("full scan into an empty index", ">= 2000 files/s",
                        "the index holds no PHP items");
        return benchgoal::ExitCode();
    }
    // With 950 files, 400 ms give 2375 files/s and meet the goal, while 500 ms give 1900 and miss
    // it.
    const double rate = empty.Ms > 0 ? empty.Files / (empty.Ms / 1000) : 0;
    benchgoal::Goal("full scan into an empty index, files/s",
                    benchgoal::Format("%.0f files/s", rate), ">= 2000 files/s",
                    tokenizer.Ms > 0 ? benchgoal::Format("php tokenizer %.0f files/s",
                                                         tokenizer.Files / (tokenizer.Ms / 1000))
                                     : std::string("none"),
                    rate >= 2000);
    const std::string cpuRow = "full scan into an empty index, CPU beside ctags";
    // The three outcomes of CtagsRun: 0 is a missing ctags and only skips the row, a negative
    // value fails it, and only a real measurement reaches the division below.
    if (ctags.Ms == 0) {
        benchgoal::Skipped(cpuRow, "<= 1.2x ctags", "universal-ctags is not installed");
    } else if (ctags.Ms < 0) {
        benchgoal::Fail(cpuRow, "<= 1.2x ctags", "ctags failed on the files");
    } else {
        // 600 ms against 500 ms of ctags gives 1.2, which still meets the goal.
        const double ratio = empty.CpuMs / ctags.CpuMs;
        std::printf("CPU: ours %.0f ms, ctags %.0f ms: %.2f times ctags'\n", empty.CpuMs,
                    ctags.CpuMs, ratio);
        benchgoal::Goal(cpuRow,
                        benchgoal::Format("%.2fx ctags' CPU", ratio) +
                            benchgoal::Format(" (%.0f ms)", empty.CpuMs),
                        "<= 1.2x ctags", benchgoal::Format("ctags %.0f ms CPU", ctags.CpuMs),
                        ratio <= 1.2);
    }
    // Reported without a goal, so the repeat scan's time has no limit to meet here.
    benchgoal::Figure("full scan again, nothing changed", benchgoal::Format("%.0f ms", again.Ms));
    return benchgoal::ExitCode();
}
