// Code index scanner figures: every PHP file of WordPress (about 950) indexed by a full scan
// into an empty index, then scanned again with nothing changed, the process held to one core.
// Printed as files/s and MB/s beside PHP's own tokenizer reading and tokenizing the same files
// (bench/php-tokenize-files.php, timed inside php). Goal: at least 2,000 files/s into the empty
// index.
#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/codeindexscanner.h"
#include "language/tests/phpcorpus.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sched.h>

#include <cstdio>

namespace {

struct TRun {
    double Ms = 0;
    int Files = 0;
    qint64 Bytes = 0;
};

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
        if (!proc.waitForFinished(600000) || proc.exitCode() != 0)
            return TRun();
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
    sched_setaffinity(0, sizeof(one), &one);
    QCoreApplication app(argc, argv);
    const QString wordpress = CorpusPath("wordpress");
    const QStringList files = PhpCorpusFiles(wordpress);
    if (files.isEmpty()) {
        std::printf("wordpress is not installed\n");
        return 0;
    }
    qint64 bytes = 0;
    for (const QString& f : files)
        bytes += QFileInfo(f).size();
    QTemporaryDir tmp;
    TCodeIndexSettings settings;
    settings.UserDataFolder = tmp.path() + QStringLiteral("/user/");
    SetCodeIndexSettings(settings);
    StartCodeIndexScanner();
    TLibraryScannerThread* scanner = CodeIndexScanner();

    const auto scan = [&](const QString& Project) {
        QElapsedTimer t;
        t.start();
        scanner->StartScanning(Project, QStringLiteral("*.php"), QStringList(), {wordpress},
                               QStringList(), wordpress, false);
        scanner->WaitUntilIdle(600000);
        return double(t.nsecsElapsed()) / 1e6;
    };
    TRun empty, again;
    for (int i = 0; i < 3; ++i) {
        const QString project = QStringLiteral("bench%1").arg(i);
        const double first = scan(project);
        const double second = scan(project);
        if (empty.Ms == 0 || first < empty.Ms)
            empty = {first, int(files.size()), bytes};
        if (again.Ms == 0 || second < again.Ms)
            again = {second, int(files.size()), bytes};
    }
    TPhpItems items;
    LoadPhpItemsFromIndex(items, true, QStringLiteral("bench0"));
    const qint64 indexSize = QFileInfo(GetProjectIndexPath(QStringLiteral("bench0"))).size();
    StopCodeIndexScanner();

    const TRun tokenizer = TokenizerRun(files, tmp.filePath(QStringLiteral("files.txt")));
    std::printf("\nWordPress PHP files, one core (best of 3 runs)\n");
    Print("full scan into an empty index", empty);
    Print("full scan again, nothing changed", again);
    if (tokenizer.Ms > 0)
        Print("php: file_get_contents + token_get_all", tokenizer);
    else
        std::printf("php: not installed\n");
    std::printf("index: %zu PHP items, %.1f MB\n", items.size(), double(indexSize) / (1 << 20));
    std::printf("goal: >= 2000 files/s into the empty index\n");
    return 0;
}
