// How long the program takes from its start to its main window shown, with empty settings (a
// first start) and with the settings a first start left: the whole run as the user waits for
// it, and the program's own split (settings, highlighters, window) as it reports it. The goal
// is under 0.5 s in all. And a start that opens 20 PHP documents of 1 MB in all, each a tab
// of its own (goal under 3 s).
#include "tests/support/benchgoal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

const char* const SampleFile = CORVEL_SOURCE_DIR "/tests/schemes/samples/PHPParser.php";

// One start of the program in Folder (its settings, runtime and data folders), on the offscreen
// platform. The report's figures are added to Split; false when the program failed.
bool StartOnce(const QString& Folder, std::map<std::string, double>& Split, double& Seconds,
               const QStringList& Files = {QString::fromUtf8(SampleFile)}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Folder + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), Folder + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder);
    const QString report = Folder + QStringLiteral("/startup.txt");
    env.insert(QStringLiteral("CORVEL_STARTUP_REPORT"), report);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvel-php"), Files);
    if (!program.waitForFinished(60000) || program.exitCode() != 0)
        return false;
    Seconds = clock.nsecsElapsed() / 1e9;
    QFile f(report);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    double inside = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        Split[pair[0].toStdString()] += pair[1].toDouble();
        if (pair[0] == "total")
            inside = pair[1].toDouble() / 1000;
    }
    Split["process"] += (Seconds - inside) * 1000;
    return true;
}

void Report(benchmark::State& State, const std::map<std::string, double>& Split) {
    for (const auto& [name, ms] : Split)
        State.counters[name + "_ms"] = benchmark::Counter(ms / double(State.iterations()));
}

// Every run a first start: nothing stored yet.
void BM_StartWithEmptySettings(benchmark::State& State) {
    std::map<std::string, double> split;
    for (auto _ : State) {
        State.PauseTiming();
        QTemporaryDir folder;
        State.ResumeTiming();
        double seconds = 0;
        if (!StartOnce(folder.path(), split, seconds)) {
            State.SkipWithError("the program did not start and end as asked");
            return;
        }
        State.SetIterationTime(seconds);
    }
    Report(State, split);
}
BENCHMARK(BM_StartWithEmptySettings)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Every run after the first finds the settings the first one wrote.
void BM_StartWithStoredSettings(benchmark::State& State) {
    QTemporaryDir folder;
    std::map<std::string, double> split;
    double seconds = 0;
    if (!StartOnce(folder.path(), split, seconds)) {
        State.SkipWithError("the program did not start and end as asked");
        return;
    }
    split.clear();
    for (auto _ : State) {
        if (!StartOnce(folder.path(), split, seconds)) {
            State.SkipWithError("the program did not start and end as asked");
            return;
        }
        State.SetIterationTime(seconds);
    }
    Report(State, split);
}
BENCHMARK(BM_StartWithStoredSettings)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Twenty documents of about 50 KB each, named on the command line: each opens as a tab before
// the window is first shown.
void BM_StartWithTwentyDocuments(benchmark::State& State) {
    QTemporaryDir folder;
    QFile sample(QString::fromUtf8(SampleFile));
    if (!sample.open(QIODevice::ReadOnly)) {
        State.SkipWithError("no sample file");
        return;
    }
    const QByteArray part = sample.readAll();
    QByteArray text;
    while (text.size() < 50 * 1024)
        text += part;
    QStringList files;
    qint64 total = 0;
    for (int i = 0; i < 20; ++i) {
        const QString name = folder.filePath(QStringLiteral("docs/page%1.php").arg(i));
        QDir().mkpath(QFileInfo(name).path());
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
            State.SkipWithError("cannot write the documents");
            return;
        }
        total += text.size();
        files << name;
    }
    std::map<std::string, double> split;
    for (auto _ : State) {
        double seconds = 0;
        if (!StartOnce(folder.path(), split, seconds, files)) {
            State.SkipWithError("the program did not start and end as asked");
            return;
        }
        State.SetIterationTime(seconds);
    }
    Report(State, split);
    State.counters["documents_kb"] = benchmark::Counter(double(total) / 1024);
}
BENCHMARK(BM_StartWithTwentyDocuments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({
        {"BM_StartWithEmptySettings", "", 500},
        {"BM_StartWithStoredSettings", "", 500},
        {"BM_StartWithTwentyDocuments", "", 3000},
    });
}
