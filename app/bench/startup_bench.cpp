// How long the program takes from its start to its main window shown, with empty settings (a
// first start) and with the settings a first start left: the whole run as the user waits for
// it, and the program's own split (settings, highlighters, window) as it reports it. The goal
// is under 0.5 s in all.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

const char* const SampleFile = CORVEL_SOURCE_DIR "/tests/schemes/samples/PHPParser.php";

// One start of the program in Folder (its settings, runtime and data folders), on the offscreen
// platform. The report's figures are added to Split; false when the program failed.
bool StartOnce(const QString& Folder, std::map<std::string, double>& Split, double& Seconds) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Folder + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder);
    const QString report = Folder + QStringLiteral("/startup.txt");
    env.insert(QStringLiteral("CORVEL_STARTUP_REPORT"), report);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvel-php"),
                  {QString::fromUtf8(SampleFile)});
    if (!program.waitForFinished(30000) || program.exitCode() != 0)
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
