// The CSS checker (label bench): a style sheet of about 1 MB (Bootstrap's, repeated) checked
// against the shipped definitions (goal <= 500 ms), and a definition file read and parsed for the
// first time, as the first CSS Check of a run does (goal <= 50 ms; later checks reuse it).
#include "tests/support/benchgoal.h"
#include "tools/cssvalidator.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

const QString DataDir = QStringLiteral(CORVEL_SOURCE_DIR "data/");

QString MegabyteSheet() {
    QFile file(QStringLiteral("/usr/share/javascript/bootstrap5/css/bootstrap.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString one = QString::fromUtf8(file.readAll());
    QString sheet;
    while (sheet.size() < 1024 * 1024)
        sheet += one;
    return sheet;
}

void BM_ValidateMegabyteSheet(benchmark::State& State) {
    static const QString sheet = MegabyteSheet();
    if (sheet.isEmpty()) {
        State.SkipWithError("corpus missing: libjs-bootstrap5");
        return;
    }
    qint64 messages = 0;
    for (auto _ : State) {
        TCSSVldtnRslts results;
        bool empty = true;
        ValidateCss(sheet, QStringLiteral("CSS Actual"), false, empty, DataDir, results);
        messages = 0;
        for (const TCSSVldtnRslt& r : results)
            messages += r.Messages.size();
    }
    State.counters["messages"] = double(messages);
    State.SetBytesProcessed(State.iterations() * sheet.size() * 2);
}
BENCHMARK(BM_ValidateMegabyteSheet)->Unit(benchmark::kMillisecond);

// Each round copies the definitions under a new name, so nothing of the round before is reused.
void BM_LoadDefinitionFile(benchmark::State& State) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("cssdefs"));
    int round = 0;
    for (auto _ : State) {
        State.PauseTiming();
        const QString spec = QStringLiteral("Spec%1").arg(++round);
        QFile::copy(DataDir + QStringLiteral("cssdefs/CSS Actual.ini"),
                    dir.filePath(QStringLiteral("cssdefs/") + spec + QStringLiteral(".ini")));
        State.ResumeTiming();
        TCSSVldtnRslts results;
        bool empty = true;
        ValidateCss(QStringLiteral("h1 { color: red }"), spec, false, empty, dir.path() + u'/',
                    results);
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(BM_LoadDefinitionFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return benchgoal::RunBenchmarks(
        {{"BM_ValidateMegabyteSheet", "", 500}, {"BM_LoadDefinitionFile", "", 50}});
}
