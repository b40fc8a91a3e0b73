// Figures of the code context and the typing aids on large documents: the code context after a
// caret move in a 1 MB page of markup with PHP islands, a key typed with the aids on to the
// repainted window in a 1 MB PHP file, and 10,000 pasted lines re-indented for a document of
// 1,000,000 lines.
#include "documents/bench/benchprogram.h"
#include "documents/childform.h"
#include "documents/debuggerglue.h"
#include "documents/reindent.h"
#include "documents/smarttag.h"
#include "documents/syntaxchecker.h"

#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"
#include "tests/support/corpus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// About 1 MB of a PHP page: rows of markup with attributes and PHP islands.
QString PageText() {
    QString text = QStringLiteral("<!DOCTYPE html>\n<html>\n<body>\n");
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += QStringLiteral("<div class=\"row r%1\" title=\"Row %1\">\n"
                               "  <span data-id=\"%1\"><?php echo $items[%1]['name']; ?></span>\n"
                               "  <a href=\"item.php?id=%1\">Open</a>\n"
                               "</div>\n")
                    .arg(i);
    return text + QStringLiteral("</body>\n</html>\n");
}

// About 1 MB of PHP code.
QString PhpText() {
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += QStringLiteral("function item%1($a, $b) {\n"
                               "    $total = $a + $b * %1;\n"
                               "    return strtoupper(\"item\" . $total);\n"
                               "}\n")
                    .arg(i);
    return text;
}

// A document window of the program's kind (highlighter, settings) holding Text, shown.
class TBenchWindow {
public:
    TBenchWindow(const QString& Name, const QString& Text) {
        Form.FName = Name;
        Form.InitDocType(true);
        Form.resize(1000, 700);
        Form.show();
        Form.FormActivate();
        Form.Editor()->Lines().SetText(Text);
        // What the screen shows has been highlighted by its paint; here all of it is.
        Form.EditSource()->ParseToLine(Form.Editor()->Lines().Count() - 1);
        QApplication::processEvents();
    }
    ~TBenchWindow() { Form.Editor()->SetModified(false); }
    TEasyEdit& Edit() { return *Form.Editor(); }
    TChildForm Form;
};

void SendKey(QWidget* Target, int Key, Qt::KeyboardModifiers Mods, const QString& Text) {
    QKeyEvent press(QEvent::KeyPress, Key, Mods, Text);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Mods, Text);
    QApplication::sendEvent(Target, &release);
}

// The caret moved (the editor resets the kept context), then the context asked for as the
// typing aids ask (past quoted values), in the markup of the page's middle or in a PHP island;
// and in the markup once more after the text changed too (its copy is read again).
void BM_GetCodeDataAfterCaretMove(benchmark::State& State) {
    TBenchWindow w(QStringLiteral("bench.php"), PageText());
    const int middle = w.Edit().Lines().Count() / 2;
    // On "title" of a row's div, and on "echo" of the island below it.
    int row = middle;
    while (!w.Edit().Lines().GetStr(row).startsWith(QLatin1String("<div")))
        ++row;
    const QPoint places[] = {{22, row}, {30, row + 1}, {22, row}};
    const int place = int(State.range(0));
    const bool edited = place == 2;
    QString word;
    int code = 0;
    int i = 0;
    for (auto _ : State) {
        if (edited) {
            State.PauseTiming();
            TEasySourceUpdate update(*w.Form.EditSource(), oprInsert);
            w.Edit().SetCurrentPosition(QPoint(0, 0));
            w.Form.EditSource()->InsertString(QStringLiteral(" "));
            w.Form.EditSource()->DeleteString(1);
            State.ResumeTiming();
        }
        w.Edit().SetCurrentPosition(places[place] + QPoint(i++ & 1, 0));
        code = w.Form.GetCodeData(word, true);
        benchmark::DoNotOptimize(code);
    }
    State.SetLabel(QStringLiteral("code %1, %2").arg(code).arg(word).toStdString());
}
BENCHMARK(BM_GetCodeDataAfterCaretMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One key with the aids on, to the window painted again: "(" in PHP code gets its pair, ">"
// after a tag name in the markup its closing tag. The key is taken back between rounds.
void BM_KeystrokeToRepaint(benchmark::State& State) {
    const bool markup = State.range(0) == 1;
    AppSettings.SmartButton = true;
    TBenchWindow w(QStringLiteral("bench.php"), markup ? PageText() : PhpText());
    TEasyEdit& e = w.Edit();
    const int middle = e.Lines().Count() / 2;
    int row = middle;
    while (!e.Lines().GetStr(row).startsWith(markup ? QLatin1String("  <a")
                                                    : QLatin1String("    return")))
        ++row;
    // Behind "<a ...>Open</a>", or behind "strtoupper".
    const QPoint caret = markup ? QPoint(e.Lines().GetLength(row), row) : QPoint(21, row);
    e.SetCurrentPosition(caret);
    e.EnsureCaretVisible();
    if (markup) {
        // A fresh tag on a line of its own: "<b" then ">".
        e.SetSelText(QStringLiteral("\r\n  <b"));
        e.SetSelection(QRect(e.CurrentPosition(), e.CurrentPosition()), slNone);
    }
    QApplication::processEvents();
    const QString key = markup ? QStringLiteral(">") : QStringLiteral("(");
    const int qtKey = markup ? Qt::Key_Greater : Qt::Key_ParenLeft;
    const QPoint at = e.CurrentPosition();
    const int length = e.Lines().GetLength(at.y());
    for (auto _ : State) {
        SendKey(&e, qtKey, Qt::ShiftModifier, key);
        e.viewport()->repaint();
        State.PauseTiming();
        // What the key put in goes again.
        const int added = e.Lines().GetLength(at.y()) - length;
        e.SetCurrentPosition(at);
        e.SetSelection(QRect(at, at + QPoint(added, 0)), slStream);
        e.ClearSelection();
        e.SetCurrentPosition(at);
        QApplication::processEvents();
        State.ResumeTiming();
    }
    // What the last key made of the line, before it was taken back.
    SendKey(&e, qtKey, Qt::ShiftModifier, key);
    State.SetLabel(e.Lines().GetStr(at.y()).trimmed().left(40).toStdString());
    CloseSmartTag();
}
BENCHMARK(BM_KeystrokeToRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A plain key to the repainted window in a 1 MB PHP file with every editor-event handler at
// work: an error line and a breakpoint marked, the selected-word highlight on, the hover
// counting, the status panes waiting for the pause and the syntax check scheduled.
void BM_KeystrokeWithEventHandlers(benchmark::State& State) {
    AppSettings.HighlightSelectedWord = true;
    TBenchWindow w(QStringLiteral("/tmp/bench-events.php"), PhpText());
    TEasyEdit& e = w.Edit();
    w.Form.FlagNotYetActuallyVisible = false;
    const int row = e.Lines().Count() / 2;
    w.Form.ChangeInvalidSyntaxLine(row + 3);
    DebuggerGlue().DUIToggleBreakpointEx(w.Form.FName, e, row + 5, true);
    e.SetCurrentPosition(QPoint(4, row));
    e.EnsureCaretVisible();
    QApplication::processEvents();
    for (auto _ : State) {
        w.Form.StartCountingIdle();
        SendKey(&e, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        e.viewport()->repaint();
        State.PauseTiming();
        SendKey(&e, Qt::Key_Backspace, Qt::NoModifier, QString());
        QApplication::processEvents();
        State.ResumeTiming();
    }
    w.Form.StopSyntaxCheck(true);
    w.Form.StopCountingIdle();
    DebuggerGlue().Breakpoints().Clear();
}
BENCHMARK(BM_KeystrokeWithEventHandlers)->Unit(benchmark::kMillisecond);

// The background check of the largest PHP file of Debian's wordpress with the real php, while a
// 10 ms timer of the UI runs: the longest wait between its ticks (counter max_wait_ms).
void BM_UiTimerDuringSyntaxCheck(benchmark::State& State) {
    const QString file = CorpusPath("wordpress/wp-includes/formatting.php");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        State.SkipWithError("wp-includes/formatting.php is missing (wordpress)");
        return;
    }
    TBenchWindow w(QStringLiteral("/tmp/bench-check.php"), QString::fromUtf8(in.readAll()));
    w.Form.FlagNotYetActuallyVisible = false;
    qint64 worst = 0;
    for (auto _ : State) {
        QElapsedTimer gap;
        gap.start();
        QTimer ui;
        QObject::connect(&ui, &QTimer::timeout, [&] { worst = std::max(worst, gap.restart()); });
        ui.start(10);
        w.Form.Editor()->SetCurrentPosition(QPoint(0, 1));
        w.Form.StartSyntaxCheckCounter();
        w.Form.SilentSyntaxCheckTimer().stop();
        w.Form.OnSilentSyntaxCheckTimer1();
        while (w.Form.SyntaxCheckPending()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        // The wait of the round's first tick is the timer's own start.
        ui.stop();
    }
    State.counters["max_wait_ms"] = double(worst);
}
BENCHMARK(BM_UiTimerDuringSyntaxCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 lines indented in steps of 2 pasted into a document of 1,000,000 lines indented in
// steps of 4.
void BM_ReindentPastedLines(benchmark::State& State) {
    TEasyEdit edit;
    QStringList doc;
    doc.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        doc << QString(4 * (i % 4), u' ') + QStringLiteral("$x = %1;").arg(i % 97);
    edit.Lines().Assign(doc);
    QStringList pasted;
    for (int i = 0; i < 10'000; ++i)
        pasted << QString(2 * (i % 5), u' ') + QStringLiteral("echo %1;").arg(i);
    TEasyStrings lines;
    bool changed = false;
    for (auto _ : State) {
        State.PauseTiming();
        lines.Assign(pasted);
        State.ResumeTiming();
        changed = ReindentPastedText(edit, lines, 4, false);
        benchmark::DoNotOptimize(changed);
    }
    State.SetLabel(changed ? lines.GetStr(3).toStdString() : "unchanged");
}
BENCHMARK(BM_ReindentPastedLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    auto data = UseBenchProgram();
    std::printf("goals: the code context after a caret move <= 2 ms, a key to the repainted "
                "window <= 16 ms (also with every editor-event handler at work), 10,000 pasted "
                "lines re-indented <= 20 ms, a 10 ms UI timer waits <= 30 ms while a syntax check "
                "runs\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data.reset();
    return 0;
}
