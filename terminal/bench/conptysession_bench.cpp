// The rate at which a program's output reaches the owner of its session: `cat` of a 50 MB file
// of base64 lines (made at run time) through a pseudo-terminal, the owner keeping up with it.
#include "terminal/conptysession.h"

#include "tests/support/benchgoal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 FileBytes = 50LL * 1024 * 1024;
QString FilePath;
double MegabytesPerSecond = 0;

// Writes exactly FileBytes bytes to Path; the fixed seed gives the same content on each run.
bool MakeFile(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(7);
    // 57 raw bytes encode to 76 base64 characters, so this block makes 1024 full lines without
    // padding: 77824 characters, or 78848 bytes with the line feeds.
    QByteArray raw(57 * 1024, Qt::Uninitialized);
    qint64 written = 0;
    while (written < FileBytes) {
        for (char& c : raw)
            c = char(random.bounded(256));
        QByteArray lines;
        const QByteArray text = raw.toBase64();
        for (qsizetype i = 0; i < text.size(); i += 76)
            lines += text.mid(i, 76) + '\n';
        // The last block is cut to what is left: 664 whole blocks give 52355072 bytes, and the
        // 665th adds only 73728 to reach 52428800.
        written +=
            file.write(lines.left(qsizetype(std::min<qint64>(lines.size(), FileBytes - written))));
    }
    return true;
}

void BM_CatThroughSession(benchmark::State& State) {
    qint64 bytes = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : State) {
        TConPtySession session;
        qint64 received = 0;
        bool ended = false;
        quint32 code = 0;
        QEventLoop loop;
        session.OnData = [&](const QByteArray& Chunk) { received += Chunk.size(); };
        session.OnExit = [&](quint32 Code) {
            code = Code;
            ended = true;
            loop.quit();
        };
        // Raw output: the file's bytes arrive as they are, without CR added to each line.
        if (!session.Start({QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("stty raw -echo; exec cat \"$0\""), FilePath},
                           {}, 120, 40, QProcessEnvironment::systemEnvironment())) {
            State.SkipWithError("the session did not start");
            return;
        }
        // With the loop as its context, the timer goes when the iteration's loop is destroyed and
        // can't disturb the next one. If it fires first, ended is still false and the run is
        // reported as an error.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!ended || code != 0 || received != FileBytes) {
            State.SkipWithError("the output did not arrive whole");
            return;
        }
        bytes += received;
    }
    State.SetBytesProcessed(bytes);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Reached only when each iteration delivered the whole file; the time includes starting and
    // destroying the sessions.
    MegabytesPerSecond = double(bytes) / (1024.0 * 1024.0) / seconds;
}
// Wall-clock time counts, because cat works in another process whose CPU time would not show here.
BENCHMARK(BM_CatThroughSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Must be set before the benchmarks run, as the session passes it to the shell as $0.
    FilePath = dir.filePath(QStringLiteral("flood.txt"));
    if (!MakeFile(FilePath))
        return 1;
    benchmark::Initialize(&argc, argv);
    const int code = benchgoal::RunBenchmarks({}, false);
    // Still 0 when the benchmark was skipped with an error, and then no figure is given.
    if (MegabytesPerSecond > 0)
        benchgoal::Figure("cat of 50 MB through a session",
                          benchgoal::Format("%.1f MB/s", MegabytesPerSecond));
    return code;
}
