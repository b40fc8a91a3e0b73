// What the Inspector adds to a caret move in the assembled program, on a page of about 5 MB
// that links a framework's style sheet (Bootstrap's bootstrap.css from libjs-bootstrap5, copied
// beside the page): the main window built as the executable builds it, offscreen, the page
// opened, the caret moved with Down from a tag to a tag of another name on the next line, as
// the keyboard moves it. Every such move builds the Inspector's rows anew, its class and id
// rows with the names the page's style and its linked sheet offer.
//
// Per move it prints p50 and p99 of the UI thread's processor time from the key press until
// the next key (a pause of 30 ms, whose timers count too), with the Inspector shown and with
// it hidden, and the linked sheets parsed over the moves. Goal: p50 <= 8 ms with the Inspector
// shown.
//
// Arguments: --moves N (per row, 200 unless given), --mb N (the page's size, 5 unless given).
#include "app/program.h"
#include "authoring/inspector.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "language/docstylesheets.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"
#include "tests/support/eventwait.h"
#include "tests/support/privatehome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString BootstrapCss = CorpusPath("javascript/bootstrap5/css/bootstrap.css");

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

double Pct(std::vector<double> V, double P) {
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    return V[std::min(V.size() - 1, size_t(P * double(V.size() - 1) + 0.5))];
}

// The page: the sheet linked in its head, then lines of four tags of different names in turn,
// each line one tag (the caret at column 2 stands in its name), until Bytes.
QString MakePage(const QString& Folder, qint64 Bytes) {
    const QString name = Folder + QStringLiteral("/page.html");
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<link rel=\"stylesheet\" href=\"bootstrap.css\">\n<title>Page</title>\n"
              "</head>\n<body>\n");
    const char* const lines[] = {
        "<p class=\"lead text-muted\">A paragraph of text for the page number %1.</p>\n",
        "<a href=\"#s%1\" class=\"btn btn-primary\">Link %1</a>\n",
        "<span id=\"s%1\" class=\"badge bg-secondary\">Badge %1</span>\n",
        "<li class=\"list-group-item\">Item %1 of the list</li>\n",
    };
    QByteArray block;
    qint64 written = 0;
    for (int i = 0; written < Bytes; ++i) {
        const QByteArray line = QString::fromLatin1(lines[i % 4]).arg(i).toUtf8();
        block += line;
        written += line.size();
        if (block.size() > (1 << 20)) {
            out.write(block);
            block.clear();
        }
    }
    block += "</body>\n</html>\n";
    out.write(block);
    return name;
}

void Send(QWidget* Target, int Key) {
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &release);
}

// Moves times Down from the caret line and back up, each key's processor time until the next.
std::vector<double> MeasureMoves(TCustomEasyEdit& Editor, int Moves) {
    std::vector<double> cpu;
    for (int i = 0; i < Moves; ++i) {
        const int key = (i / 50) % 2 == 0 ? Qt::Key_Down : Qt::Key_Up;
        const double c0 = ThreadCpuMs();
        Send(&Editor, key);
        QCoreApplication::processEvents();
        bool over = false;
        QTimer gap;
        gap.setSingleShot(true);
        QObject::connect(&gap, &QTimer::timeout, [&over] { over = true; });
        gap.start(30);
        while (!over)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cpu.push_back(ThreadCpuMs() - c0);
    }
    return cpu;
}

} // namespace

int main(int argc, char* argv[]) {
    int moves = 200;
    int megabytes = 5;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--moves" && i + 1 < argc)
            moves = std::max(1, QByteArray(argv[++i]).toInt());
        else if (a == "--mb" && i + 1 < argc)
            megabytes = std::max(1, QByteArray(argv[++i]).toInt());
    }
    if (!QFile::exists(BootstrapCss)) {
        std::printf("SKIPPED: %s is missing (scripts/install-deps.sh installs libjs-bootstrap5)\n",
                    qPrintable(BootstrapCss));
        benchgoal::Skipped("caret move into another tag with the Inspector shown, p50", "<= 8 ms",
                           "corpus missing: bootstrap.css (libjs-bootstrap5)");
        return 0;
    }
    // A first start of its own: settings, state and runtime folders in a temporary folder.
    QTemporaryDir home;
    PutUserFoldersUnder(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TProgram::BeforeApplication(false);
    QApplication app(argc, argv);
    TProgram::TOptions options;
    options.SingleInstance = false;
    options.CrashReports = false;
    TProgram program(QStringList(), options);
    program.Show();
    RunEventsFor(200);

    const QString folder = home.path() + QStringLiteral("/site");
    QDir().mkpath(folder);
    QFile::copy(BootstrapCss, folder + QStringLiteral("/bootstrap.css"));
    const QString page = MakePage(folder, qint64(megabytes) * 1000 * 1000);
    OpenFile(page, false);
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form) {
        std::printf("the program did not open %s\n", qPrintable(page));
        benchgoal::Fail("caret move into another tag with the Inspector shown, p50", "<= 8 ms",
                        "the program did not open the page");
        return 1;
    }
    TCustomEasyEdit& editor = *form->Editor();
    QElapsedTimer pass;
    pass.start();
    while (editor.BackgroundParseRunning() && pass.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    editor.setFocus();
    // The caret in the name of a tag some way down the page.
    const int start = editor.LineCount() / 2;
    editor.SetCurrentPosition(QPoint(2, start));
    editor.EnsureCaretVisible();
    RunEventsFor(100);

    QAction* inspector = DataActions()->Action(QStringLiteral("ActInspector"));
    const auto showInspector = [&](bool Show) {
        if (inspector && inspector->isChecked() != Show)
            inspector->trigger();
        RunEventsFor(100);
        editor.setFocus();
    };

    // The Inspector's own share: its loading from the feature refresh, timed apart.
    std::vector<double> loads;
    if (TDataActions* actions = DataActions()) {
        auto load = actions->OnInspectorLoad;
        actions->OnInspectorLoad = [load, &loads](int CodeType, const QString& Text, int Pos) {
            const double c0 = ThreadCpuMs();
            load(CodeType, Text, Pos);
            loads.push_back(ThreadCpuMs() - c0);
        };
    }

    std::printf("page %.1f MB, %d lines, linking bootstrap.css (%.0f kB); %d caret moves a row\n",
                double(QFileInfo(page).size()) / 1e6, editor.LineCount(),
                double(QFileInfo(BootstrapCss).size()) / 1e3, moves);
    showInspector(false);
    MeasureMoves(editor, 10); // warm
    const std::vector<double> hidden = MeasureMoves(editor, moves);
    showInspector(true);
    const TpnInspector* panel = TpnInspector::Instance();
    MeasureMoves(editor, 10); // the sheet read once
    const int rebuilt = panel ? panel->RebuildCount() : 0;
    const qint64 parsed = StyleSheetFilesParsed();
    loads.clear();
    const std::vector<double> shown = MeasureMoves(editor, moves);
    const int rebuilds = panel ? panel->RebuildCount() - rebuilt : 0;
    const qint64 sheets = StyleSheetFilesParsed() - parsed;

    std::printf("%-34s %8s %8s\n", "caret move into another tag", "p50 ms", "p99 ms");
    std::printf("%-34s %8.2f %8.2f\n", "Inspector hidden", Pct(hidden, 0.5), Pct(hidden, 0.99));
    std::printf("%-34s %8.2f %8.2f\n", "Inspector shown", Pct(shown, 0.5), Pct(shown, 0.99));
    std::printf("%-34s %8.2f %8.2f\n", "  of which the Inspector's loading", Pct(loads, 0.5),
                Pct(loads, 0.99));
    std::printf("Inspector rows built anew: %d of %d moves; linked sheets parsed: %lld\n", rebuilds,
                moves, static_cast<long long>(sheets));
    const bool met = Pct(shown, 0.5) <= 8.0;
    std::printf("goal: a caret move with the Inspector shown <= 8 ms (p50): %.2f ms, %s\n",
                Pct(shown, 0.5), met ? "met" : "NOT met");
    benchgoal::Goal("caret move into another tag with the Inspector shown, p50",
                    benchgoal::Format("%.2f ms", Pct(shown, 0.5)), "<= 8 ms",
                    benchgoal::Format("Inspector hidden %.2f ms", Pct(hidden, 0.5)), met);
    return 0;
}
