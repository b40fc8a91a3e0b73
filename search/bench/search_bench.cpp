// Figures of the search: the Output panel taking 100,000 result rows (2,000 files of 50 matches,
// the event loop running between files as find in files lets it) with the longest wait of a
// 10 ms timer and the memory at its peak; Find Next over a 20 MB document, plain and by a
// regular expression; Replace All of 100,000 matches as one undo step.
#include "documents/bench/benchprogram.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "search/finddialog.h"
#include "search/outputpanel.h"
#include "search/savedsearches.h"
#include "shell/globalsettings.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The process's peak resident memory in MB (VmHWM).
double PeakMegabytes() {
    // This is the Linux kernel's text listing of the process's own figures. Where it cannot be
    // opened, or holds no such line, the result is 0.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "VmHWM:   123456 kB". Past the six characters of the label and trimmed,
    // its first word is the figure in kB, so 123456 gives about 120.6 MB.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void BM_OutputPanel100kRows(benchmark::State& State) {
    // One file's text: 50 lines, each with one match.
    QString text;
    TIntegerArray matches;
    for (int line = 1; line <= 50; ++line) {
        // The 1-based position in the whole text of the line about to be added.
        const int at = int(text.size()) + 1;
        text += QStringLiteral("    $value = compute($needle, %1); // some context\r\n").arg(line);
        // Four integers make one match: position, length, line and column. "compute" stands 13
        // characters into the line, so its column is 14. The first line gives 14, 7, 1, 14; as
        // that line is 51 characters long with its break, the second gives 65, 7, 2, 14.
        matches << at + 13 << 7 << line << 14;
    }
    qint64 longest = 0;
    for (auto _ : State) {
        TpnOutput panel;
        panel.resize(900, 400);
        panel.show();
        panel.Initialize2(opiFindResults, 0);
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer timer;
        timer.setInterval(10);
        // Each gap runs from one firing to the next, so it includes the timer's own 10 ms; an idle
        // loop would show about 10, not 0.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        // The clock starts with last at 0, so the first gap is counted from here.
        clock.start();
        timer.start();
        for (int file = 0; file < 2000; ++file) {
            panel.vstAddLoadTree_FindResults(
                QStringLiteral("/srv/project/src/file%1.php").arg(file), text, true, false, matches,
                4);
            panel.vstAddLoadTree_UpdateStatus(0, 0, 50, 1);
            // Timers fire from the event loop, so this turn lets a due timer run and note how long
            // adding the file kept it waiting.
            QApplication::processEvents();
        }
        panel.vstAddLoadTree_UpdateStatus(0, 0, 0, 0);
        QApplication::processEvents();
        State.counters["rows"] = panel.Model()->NodeCount();
    }
    // The goals in main look these counters up by name, so a name changed here must change there
    // too. The peak is that of the whole process, not of the panel alone.
    State.counters["longest_wait_ms"] = double(longest);
    State.counters["peak_MB"] = PeakMegabytes();
}
// The iteration count is fixed because longest is a maximum over all the iterations run.
BENCHMARK(BM_OutputPanel100kRows)->Iterations(1)->Unit(benchmark::kMillisecond);

// A document window of the program's kind holding Text, active.
struct TBenchDocument {
    explicit TBenchDocument(const QString& Text) {
        Form.FName = QStringLiteral("/tmp/bench.txt");
        Form.InitDocType(true);
        Form.resize(1000, 700);
        Form.Editor()->Lines().SetText(Text);
        Form.show();
        ChildFormManager->SetActiveChild(&Form);
    }
    // The body runs before the member Form is destroyed, so the manager has let go of its address
    // by then.
    ~TBenchDocument() { ChildFormManager->SetActiveChild(nullptr); }
    TChildForm Form;
};

// The dialog is one instance shared by the benchmarks, and what one run sets stays for the next.
// Settings not made here keep their state; Replace All checks rbEntireScope after this call.
void SetSearch(TfmFind& Find, const QString& Text, bool RegEx) {
    Find.edFind->setText(Text);
    Find.cbRegExpr->setChecked(RegEx);
    Find.rbFromCursor->setChecked(true);
    Find.rbGlobal->setChecked(true);
}

// 20 MB of lines; the one match near the end. Each run opens the document afresh, so that
// the jump meets a text nothing has been highlighted or indexed in yet, and ends with the
// window painted at the match.
void BM_FindNextIn20MB(benchmark::State& State) {
    const bool regex = State.range(0) == 1;
    QString text;
    // The loop overshoots its bound by less than one line, so the reserve also holds the needle's
    // line without a reallocation.
    text.reserve(20'100'000);
    for (int i = 0; text.size() < 20'000'000; ++i)
        text += QStringLiteral("line %1 of the document with some words in it\n").arg(i);
    text += QStringLiteral("the needle42 is here\n");
    TfmFind& find = *TfmFind::Instance();
    SetSearch(find, regex ? QStringLiteral("needle\\d+") : QStringLiteral("needle42"), regex);
    bool found = false;
    for (auto _ : State) {
        State.PauseTiming();
        auto doc = std::make_unique<TBenchDocument>(text);
        // The events queued by showing the window are handled while the timing is paused, so they
        // do not count towards the search.
        QApplication::processEvents();
        State.ResumeTiming();
        int count = 0;
        found = find.DoSearchReplaceText(false, false, count, false);
        // repaint() paints before it returns; update() would only queue the painting, which would
        // then fall outside the measured time.
        doc->Form.Editor()->viewport()->repaint();
        State.PauseTiming();
        doc.reset();
        State.ResumeTiming();
    }
    State.SetLabel(found ? "found" : "NOT FOUND");
    if (!found)
        State.SkipWithError("Find Next found nothing");
}
// The argument picks the kind of search: 0 plain, 1 regular expression. Each has its own goal in
// main.
BENCHMARK(BM_FindNextIn20MB)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll100k(benchmark::State& State) {
    QString text;
    for (int i = 0; i < 100'000; ++i)
        text += QStringLiteral("item %1 = foo + bar;\n").arg(i);
    bool oneStep = false;
    for (auto _ : State) {
        State.PauseTiming();
        TBenchDocument doc(text);
        TfmFind& find = *TfmFind::Instance();
        SetSearch(find, QStringLiteral("foo"), false);
        find.edReplace->setText(QStringLiteral("quux"));
        find.rbEntireScope->setChecked(true);
        State.ResumeTiming();
        int count = 0;
        find.DoSearchReplaceText(true, true, count, false);
        State.PauseTiming();
        // A single Undo must bring everything back. Had the replacements been recorded as two
        // steps or more, CanUndo() would still be true after it.
        doc.Form.Editor()->Undo();
        // Each line holds "foo" once, so the count must equal the number of lines. Lines count
        // from 0 here, so Get(5) is the line of item 5.
        oneStep = count == 100'000 && !doc.Form.Editor()->CanUndo() &&
                  doc.Form.Editor()->Lines().Get(5) == QStringLiteral("item 5 = foo + bar;");
        State.ResumeTiming();
    }
    State.SetLabel(oneStep ? "one undo step" : "NOT ONE STEP");
    if (!oneStep)
        State.SkipWithError("Replace All did not replace 100,000 matches as one undo step");
}
BENCHMARK(BM_ReplaceAll100k)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

// The temporary folder is declared first and so removed last, after the application object and the
// program's data are gone.
int main(int argc, char** argv) {
    QTemporaryDir home;
    // This comes before QApplication is made, because Qt reads environment variables while
    // constructing it.
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    auto data = UseBenchProgram();
    AppSettings.NotifyFind = false;
    SetSavedSearchesFile(home.filePath(QStringLiteral("savedsearches.ini")));
    TfmFind::Hooks().OnBeep = [] {};
    std::printf("goals: 100,000 result rows with no wait of a 10 ms timer over 50 ms and at most "
                "300 MB; Find Next in 20 MB: plain <= 60 ms, regular expression <= 200 ms; "
                "Replace All of 100,000 matches <= 2 s, one undo step\n");
    benchmark::Initialize(&argc, argv);
    // Each goal names a benchmark, a counter and its limit; the ones without a counter are the
    // time limits in milliseconds. The text printed above repeats these figures, so both must
    // change together.
    const int exitCode = benchgoal::RunBenchmarks({
        {"BM_OutputPanel100kRows", "longest_wait_ms", 50},
        {"BM_OutputPanel100kRows", "peak_MB", 300, true, "MB"},
        {"BM_FindNextIn20MB/0", "", 60},
        {"BM_FindNextIn20MB/1", "", 200},
        {"BM_ReplaceAll100k", "", 2000},
    });
    // The dialog outlives the benchmarks, and widgets must be destroyed while the QApplication
    // still exists, so it is freed here and not left to the program's exit.
    TfmFind::FreeInstance();
    SetSavedSearchesFile(QString());
    data.reset();
    return exitCode;
}
