// The colour scan of a project of 5,000 generated files (CSS, HTML and PHP, 10 KB each, 50 MB
// in all, colours drawn from 600 values):
// - on its own thread (TProjectColorScan), with a 10 ms timer on the user-interface thread:
//   the total time (goal under 10 s) and the timer's largest lateness, the longest the window
//   would have stood still (goal under 50 ms);
// - beside it, the reference: the same scan on the calling thread, during which the window
//   stands still the whole time.
// Printed, not judged.
#include "foundation/datafiles.h"
#include "remote/projectcolors.h"
#include "remote/projectstore.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/filetypes.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int FileCount = 5000;
// Upper bound for one file; FileText stops a little below it.
constexpr int FileSize = 10 * 1024;
constexpr int ColorCount = 600;

// Multiplies in unsigned arithmetic, which wraps without error, and keeps the low 24 bits as six
// hex digits: 0 gives #000000, 1 gives #3779b1, 2 gives #6ef362. The multiplier is odd, so
// different numbers below 2^24 give different colours and 600 numbers give 600 colours.
QString Color(int I) {
    return QStringLiteral("#%1").arg((I * 2654435761u) & 0xffffff, 6, 16, QLatin1Char('0'));
}

// Adds rules of 66 to 68 bytes until 10,040 bytes are reached, which takes 150 rules and gives
// 10,090 bytes. The 200 bytes held back leave room for the last rule and the HTML or PHP around
// it. The text depends on Index alone, so every run scans the same files.
QByteArray FileText(int Index) {
    QByteArray css;
    int rule = 0;
    while (css.size() < FileSize - 200) {
        // The two colours move at different steps, so the pairs vary from file to file. For Index
        // 100 and rule 5 they are numbers (700 + 5) % 600 = 105 and (1300 + 15) % 600 = 115.
        css += QStringLiteral(".c%1 { color: %2; margin: 0 4px; background-color: %3; }\n")
                   .arg(rule)
                   .arg(Color((Index * 7 + rule) % ColorCount))
                   .arg(Color((Index * 13 + rule * 3) % ColorCount))
                   .toUtf8();
        ++rule;
    }
    // The same i % 3 picks the extension in Project(), so the order css, html, php has to match
    // there.
    switch (Index % 3) {
    case 0:
        return css;
    case 1:
        return "<html><head><style>\n" + css + "</style></head><body><p>x</p></body></html>\n";
    default:
        return "<?php echo 'x'; ?>\n<style>\n" + css + "</style>\n";
    }
}

// An empty Reason means the project is ready. Otherwise it says why not, and the benches pass it
// to SkipWithError.
struct TBenchProject {
    QTemporaryDir Root;
    QString Reason;
    qint64 Bytes = 0;
};

TBenchProject& Project() {
    static TBenchProject project;
    static bool made = false;
    if (made)
        return project;
    // Set before the work and not after it, so a set-up that failed is not tried again: the next
    // bench gets the same Reason.
    made = true;
    if (!project.Root.isValid()) {
        project.Reason = QStringLiteral("no temporary folder");
        return project;
    }
    const QString base = project.Root.path();
    // Has to come before InitAppFolders and SaveProject, so that folders taken from these
    // variables lie in the temporary folder.
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_STATE_HOME", (base + QStringLiteral("/state")).toUtf8());
    InitAppFolders();
    InitFileTypeGroups();
    const QString site = base + QStringLiteral("/site");
    const char* exts[] = {".css", ".html", ".php"};
    for (int i = 0; i < FileCount; ++i) {
        // A hundred files to a folder, made when its first file comes up: file 250 is
        // d2/f250.html.
        const QString folder = site + QStringLiteral("/d%1").arg(i / 100);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/f%1").arg(i) + QLatin1String(exts[i % 3]));
        const QByteArray text = FileText(i);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
            project.Reason = QStringLiteral("cannot write the files");
            return project;
        }
        project.Bytes += text.size();
    }
    TProjectFolder p;
    p.RootFolder = site;
    p.FileTypes = QStringLiteral("*.*");
    // The benches know the project only by this name, so it has to equal the one they hand to the
    // scan.
    SaveProject(QStringLiteral("Bench"), p);
    return project;
}

// Runs the scan while an event loop turns on this thread. The ticker shares that loop, so anything
// that holds the thread up shows as a late tick.
void BM_ColourScanOnItsThread(benchmark::State& State) {
    TBenchProject& project = Project();
    if (!project.Reason.isEmpty()) {
        State.SkipWithError(project.Reason.toStdString().c_str());
        return;
    }
    double seconds = 0;
    double worstGap = 0;
    int colours = 0;
    for (auto _ : State) {
        TProjectColorScan scan;
        QEventLoop loop;
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // The default timer type may be some per cent off by design, which would be counted as
        // lateness.
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // What is beyond the 10 ms interval: a tick 47 ms after the one before gives 37.
            gap = std::max(gap, sinceTick.elapsed() - 10);
            sinceTick.restart();
        });
        QString result;
        clock.start();
        sinceTick.start();
        ticker.start();
        // The result has to come while loop.exec() runs, because a quit() given before it has no
        // effect and the loop would then not end. The lambda holds locals by reference, which live
        // until the pass is over.
        if (!scan.Start(QStringLiteral("Bench"), [&](const QString& Text) {
                result = Text;
                loop.quit();
            })) {
            State.SkipWithError("the scan did not start");
            return;
        }
        loop.exec();
        // Holds the last pass only, while worstGap keeps the worst of all passes.
        seconds = clock.elapsed() / 1000.0;
        ticker.stop();
        worstGap = std::max(worstGap, double(gap));
        // Counts the line ends in the scan's text.
        colours = int(result.count(u'\n'));
    }
    State.counters["total_s"] = seconds;
    State.counters["ui_gap_ms"] = worstGap;
    State.counters["colours"] = colours;
    State.counters["MB"] = double(project.Bytes) / (1024 * 1024);
}
BENCHMARK(BM_ColourScanOnItsThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the same scan on the calling thread.
void BM_ColourScanOnTheCallingThread(benchmark::State& State) {
    TBenchProject& project = Project();
    if (!project.Reason.isEmpty()) {
        State.SkipWithError(project.Reason.toStdString().c_str());
        return;
    }
    double seconds = 0;
    for (auto _ : State) {
        // The scan's stop flag, which stays false here so that the scan runs to its end.
        std::atomic<bool> stop{false};
        QString result;
        QElapsedTimer clock;
        clock.start();
        ScanProjectColors(QStringLiteral("Bench"), stop, result);
        seconds = clock.elapsed() / 1000.0;
        benchmark::DoNotOptimize(result);
    }
    State.counters["total_s"] = seconds;
    // Nothing else runs on this thread meanwhile, so the gap is the whole scan: 2 s become 2,000
    // ms.
    State.counters["ui_gap_ms"] = seconds * 1000;
}
BENCHMARK(BM_ColourScanOnTheCallingThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The second field of each row has to be spelled like the counter the bench sets, as that is
    // the figure the goal belongs to.
    return benchgoal::RunBenchmarks({
        {"BM_ColourScanOnItsThread", "total_s", 10, true, "s"},
        {"BM_ColourScanOnItsThread", "ui_gap_ms", 50},
    });
}
