// The AI dialogs on large inputs, offscreen: Add Files to AI Chat on a generated project of
// 50,000 files (the first batch in the tree, the longest wait of the window's thread while the
// files arrive, and the re-ranking of the whole tree at each key of a typed filter), and the AI
// Chat History dialog over 1,000 saved conversations (shown with its list filled).
#include "assistant/aiaddfile.h"
#include "assistant/aihistory.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"

#include "foundation/registryapi.h"
#include "search/projectfolder.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/benchgoal.h"
#include "tests/support/stallwatch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The goal titles and the error text further down spell out 50,000 by hand, so a new value here
// has to be carried into those strings too.
constexpr int ProjectFiles = 50000;
constexpr int Conversations = 1000;

// The folder is made at the first call and removed when the static is destroyed at exit. The
// project, the registry file and the settings folder are kept in it side by side.
QTemporaryDir& BenchRoot() {
    static QTemporaryDir dir;
    return dir;
}

// 50,000 small files in 500 folders two levels deep, with names a project has.
QString BenchProject() {
    // The path is kept after the first call, so the second benchmark that asks for the project
    // does not write the files again.
    static QString root;
    if (!root.isEmpty())
        return root;
    root = BenchRoot().path() + QStringLiteral("/project/");
    static const char* const stems[] = {"index",   "controller", "model",  "view", "helper",
                                        "service", "router",     "config", "test", "style"};
    static const char* const types[] = {".php", ".js", ".css", ".html", ".md"};
    for (int i = 0; i < ProjectFiles; ++i) {
        // File 12345 goes to module12/part3, since 12345 / 1000 = 12 and 123 % 10 = 3. Its stem is
        // number 5 and its type number 1234 % 5 = 4, which gives service_12345.md. Each folder
        // receives 100 files in a row.
        const QString folder =
            root + QStringLiteral("module%1/part%2/").arg(i / 1000).arg((i / 100) % 10);
        // Files of one folder follow each other, so making the folder at its first file is enough
        // for the other 99.
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("%1_%2%3")
                             .arg(QLatin1String(stems[i % 10]))
                             .arg(i)
                             .arg(QLatin1String(types[(i / 10) % 5])));
        // A file that cannot be opened is passed over here. The load benchmark notices it later,
        // when the tree holds fewer than ProjectFiles nodes.
        if (f.open(QIODevice::WriteOnly))
            f.write("<?php echo 1;\n");
    }
    return root;
}

void InstallBenchProject() {
    const QString root = BenchProject();
    // The root is captured by value because the hook stays installed after this function returns.
    // Names other than "bench" are answered with false and leave P as it was.
    ProjectHooks().OnLoadProject = [root](const QString& Name, TSearchProject& P) {
        if (Name != QLatin1String("bench"))
            return false;
        P.Name = Name;
        P.RootFolder = root;
        return true;
    };
    AppSettings.SelectedProject = QStringLiteral("bench");
}

// The time given to the framework is that of the first batch alone. The full load and the longest
// stall are reported as counters, and everything is taken from the last iteration, of which one is
// registered.
void BM_AddFilesLoad50000(benchmark::State& State) {
    InstallBenchProject();
    double first = 0;
    double all = 0;
    qint64 stall = 0;
    int loaded = 0;
    for (auto _ : State) {
        TfmAIAddFile dialog;
        dialog.show();
        // The events of showing the window are handled before the stall watch and the clock exist,
        // so opening the dialog does not count as a stall of the load.
        QCoreApplication::processEvents();
        TStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        // The call returns before the files are there, so two waits follow on the same running
        // clock: one until a batch has been received, one until loading is over. The second figure
        // therefore includes the first.
        dialog.LoadProjectFilesAsync(QStringLiteral("bench"), fcProject, false);
        SpinUntil([&dialog] { return !dialog.ReceivedBatches().empty(); });
        first = double(clock.nsecsElapsed()) / 1e6;
        SpinUntil([&dialog] { return !dialog.IsLoadingProject(); });
        all = double(clock.nsecsElapsed()) / 1e6;
        // Events still queued by the last batch are run before the stall and the node count are
        // read.
        QCoreApplication::processEvents();
        stall = stalls.Longest;
        loaded = int(dialog.ShownNodes(fcProject).size());
        // The framework expects seconds while first is in milliseconds: 250 ms is passed as 0.25.
        State.SetIterationTime(first / 1000.0);
    }
    State.counters["files"] = loaded;
    State.counters["first_batch_ms"] = first;
    State.counters["all_files_ms"] = all;
    State.counters["longest_ui_stall_ms"] = double(stall);
    // A tree that is not complete makes the times meaningless, so the run ends with an error
    // before a goal is reported.
    if (loaded != ProjectFiles) {
        State.SkipWithError(
            ("the tree holds " + std::to_string(loaded) + " of 50000 files").c_str());
        return;
    }
    benchgoal::Goal("Add Files, 50,000-file project: first batch in the tree",
                    benchgoal::Format("%.1f ms", first), "<= 300 ms", "none", first <= 300);
    benchgoal::Goal("Add Files, 50,000-file project: longest UI stall while files arrive",
                    benchgoal::Format("%.0f ms", double(stall)), "<= 50 ms", "none", stall <= 50);
    benchgoal::Figure("Add Files, 50,000-file project: all files in the tree",
                      benchgoal::Format("%.0f ms", all));
}

void BM_AddFilesFilterKeystroke(benchmark::State& State) {
    InstallBenchProject();
    TfmAIAddFile dialog;
    dialog.show();
    dialog.LoadProjectFilesAsync(QStringLiteral("bench"), fcProject, false);
    // The whole project is in the tree before the first key, so the keys are timed against the
    // full list and not against one still growing.
    SpinUntil([&dialog] { return !dialog.IsLoadingProject(); });
    // The texts grow letter by letter, jump to a long one and then get shorter again, so both
    // narrowing and widening the filter are timed.
    const QStringList keys = {QStringLiteral("c"),        QStringLiteral("co"),
                              QStringLiteral("con"),      QStringLiteral("cont"),
                              QStringLiteral("contr"),    QStringLiteral("controller_4"),
                              QStringLiteral("controll"), QStringLiteral("")};
    double slowest = 0;
    // One iteration runs through the whole list of keys, so the framework's own time is their sum.
    // The goal is judged on the slowest single key, which an average would hide.
    for (auto _ : State) {
        for (const QString& text : keys) {
            QElapsedTimer clock;
            clock.start();
            // setText emits its change signal before it returns, and repaint paints at once where
            // update would only queue it, so both fall inside the clocked span.
            dialog.edtFilter->setText(text);
            // The tree laid out and painted as the person sees it.
            dialog.Tree->viewport()->repaint();
            slowest = std::max(slowest, double(clock.nsecsElapsed()) / 1e6);
        }
    }
    State.counters["slowest_key_ms"] = slowest;
    benchgoal::Goal("Add Files, 50,000 files: re-ranking at one key of the filter (slowest)",
                    benchgoal::Format("%.1f ms", slowest), "<= 100 ms", "none", slowest <= 100);
}

void BM_HistoryDialog1000(benchmark::State& State) {
    // The registry file, the configuration folder and the portable flag are set before
    // InitAppFolders runs, and ConversationFolder is asked only after it, so the thousand files
    // land under the temporary folder.
    RegistryFileName = BenchRoot().path() + QStringLiteral("/registry.dat");
    qputenv("XDG_CONFIG_HOME", (BenchRoot().path() + QStringLiteral("/config")).toLocal8Bit());
    PortableMode = false;
    InitAppFolders();
    const QString folder = ConversationFolder();
    QDir().mkpath(folder);
    TConversationIndex index;
    const QDateTime start(QDate(2025, 1, 1), QTime(9, 0));
    for (int i = 0; i < Conversations; ++i) {
        // Conversations start 3607 seconds apart, which gives each its own file name. Number 1
        // starts at 10:00:07 and is named 20250101_100007.json.gz.
        const QDateTime when = start.addSecs(qint64(i) * 3607);
        const QString name =
            when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".json.gz");
        const QString title = QStringLiteral("Conversation %1 about the checkout page").arg(i);
        // The title goes into the JSON without escaping, which works because the titles made here
        // hold no quotes or backslashes. The two-argument arg fills both places in one pass, so
        // text from the title is not searched for markers.
        WriteHistoryText(folder + name,
                         QStringLiteral("{\"conversation_title\":\"%1\",\"conversation_start\":"
                                        "\"%2\",\"segments\":[],\"display_events\":[]}")
                             .arg(title, FormatHistoryDateTime(when)));
        // The entry repeats the name, title and time written to the file, so index and files
        // agree. The index is saved once, after the loop.
        index.Entries << TConversationIndexEntry{name, title, when};
    }
    TAIChatHistoryManager::SaveConversationIndex(folder + QStringLiteral("index.json"), index);
    double ms = 0;
    int rows = 0;
    for (auto _ : State) {
        QElapsedTimer clock;
        clock.start();
        // The dialog is built inside the clocked span, because filling the list is part of what is
        // measured. Its destruction comes after ms was read and is not counted.
        TfmAIHistory dialog;
        dialog.show();
        dialog.List->viewport()->repaint();
        ms = double(clock.nsecsElapsed()) / 1e6;
        rows = dialog.List->model()->rowCount();
        State.SetIterationTime(ms / 1000.0);
    }
    State.counters["rows"] = rows;
    State.counters["shown_ms"] = ms;
    if (rows != Conversations) {
        State.SkipWithError(("the list holds " + std::to_string(rows) + " rows").c_str());
        return;
    }
    benchgoal::Goal("AI Chat History, 1,000 conversations: dialog shown with its list",
                    benchgoal::Format("%.1f ms", ms), "<= 200 ms", "none", ms <= 200);
}

} // namespace

// UseManualTime makes the reported time the one passed to SetIterationTime. The filter benchmark
// passes none and is timed by the loop itself.
BENCHMARK(BM_AddFilesLoad50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFilesFilterKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryDialog1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept, which lets the benchmarks run
    // on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({}, false);
}
