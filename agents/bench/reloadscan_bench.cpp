// The coding agents' reload scan, which runs every 2 s while an agent is connected: one look at
// the file of each of 200 open documents (a PHP file of 400 lines each), none changed, and one
// line of one of them changed by an agent on every pass (the file read and the line put into its
// window).
#include "agents/claudecodemcp.h"
#include "documents/bench/benchprogram.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "platform/docksite.h"
#include "shell/larkwell.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <utime.h>

namespace {

constexpr int DocumentCount = 200;

// 400 lines; the first assignment holds First (an agent's edit changes it).
QByteArray PhpText(int Seed, int First = -1) {
    QByteArray text = "<?php\n";
    for (int i = 0; i < 400; ++i)
        text += "$value" + QByteArray::number(i) + " = " +
                QByteArray::number(i == 0 && First >= 0 ? First : Seed + i) + ";\n";
    return text;
}

// Each benchmark builds one of these and must see Open succeed before it uses Server. Folder is
// declared first so that it is destroyed last, after the window that holds its files open.
struct TScanBench {
    QTemporaryDir Folder;
    std::unique_ptr<TLarkwell> Window;
    std::unique_ptr<TClaudeCodeMcpServer> Server;
    QStringList Files;

    bool Open() {
        Window = std::make_unique<TLarkwell>();
        Window->resize(1000, 700);
        // Set before the files open, so that layout changes made while the tabs are added are
        // handled too. It captures this: the fixture must not move while the window lives.
        Window->DockSite()->OnLayoutChanged = [this] { DocumentLayoutChanged(Window->DockSite()); };
        Window->show();
        for (int i = 0; i < DocumentCount; ++i) {
            const QString name = Folder.filePath(QStringLiteral("doc%1.php").arg(i));
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly) || f.write(PhpText(i)) < 0)
                return false;
            // Closed here so that the text is on disk before OpenFile reads it.
            f.close();
            Files << name;
        }
        BeginRecentListsUpdate();
        for (const QString& name : std::as_const(Files))
            if (!OpenFile(name, true))
                return false;
        EndRecentListsUpdate();
        // Start is not called: the scan needs no client, and so no port is bound and no lock file
        // written.
        Server = std::make_unique<TClaudeCodeMcpServer>();
        // The constructor has started this timer at 500 ms. Left running, it could scan on its own
        // whenever events are processed.
        Server->ReloadTimer().stop();
        Server->SetAgentReloadEnabled(true);
        Server->SetWorkspaceOverride(Folder.path());
        return ChildFormManager->FormCount() == DocumentCount;
    }
    // The server goes while the documents still exist, and the modified flags are cleared before
    // the window closes them. Pending events then run before the next fixture is built.
    ~TScanBench() {
        Server.reset();
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            ChildFormManager->GetChild(i)->Editor()->SetModified(false);
        Window.reset();
        QApplication::processEvents();
    }
};

void BM_ReloadScan200Unchanged(benchmark::State& State) {
    TScanBench b;
    if (!b.Open()) {
        State.SkipWithError("the documents did not open");
        return;
    }
    for (auto _ : State)
        b.Server->ScanChangedDocuments();
    State.counters["documents"] = ChildFormManager->FormCount();
}
BENCHMARK(BM_ReloadScan200Unchanged)->Unit(benchmark::kMillisecond);

void BM_ReloadScan200OneChanged(benchmark::State& State) {
    TScanBench b;
    if (!b.Open()) {
        State.SkipWithError("the documents did not open");
        return;
    }
    int pass = 0;
    int reloaded = 0;
    for (auto _ : State) {
        State.PauseTiming();
        // After 200 passes the files come round again: pass 200 rewrites doc0.php with 1200 where
        // pass 0 wrote 1000, so the text differs each time.
        const QString& name = b.Files[pass % DocumentCount];
        {
            // The block closes the file before utime runs; a later flush would overwrite the date
            // set there.
            QFile f(name);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(PhpText(pass % DocumentCount, 1000 + pass));
        }
        // A date the scan has not seen, whatever the clock's resolution.
        const time_t t = 2000000000 + pass;
        utimbuf times{t, t};
        utime(QFile::encodeName(name).constData(), &times);
        // Looked up while the clock is paused. A null form is not counted as reloaded, so the run
        // ends in an error.
        TChildForm* form = FindDocumentByFileName(name);
        State.ResumeTiming();
        b.Server->ScanChangedDocuments();
        State.PauseTiming();
        if (form && form->Editor()->Lines().Get(1).endsWith(QString::number(1000 + pass) +
                                                            QLatin1Char(';')))
            ++reloaded;
        ++pass;
        State.ResumeTiming();
    }
    if (reloaded != pass)
        State.SkipWithError("a changed document was not read again");
    State.counters["reloaded"] = reloaded;
}
BENCHMARK(BM_ReloadScan200OneChanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Declared before the application so that it outlives it; the environment has to point there
    // before QApplication starts.
    QTemporaryDir home;
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    auto data = UseBenchProgram();
    InitAppFolders();
    std::printf("goals: the reload scan over 200 open documents <= 5 ms (a changed document's "
                "reload, the document window's own work with 200 tabs, is a figure)\n");
    benchmark::Initialize(&argc, argv);
    const int code = benchgoal::RunBenchmarks({
        {"BM_ReloadScan200Unchanged", "", 5},
    });
    // Released by hand, while the application object still exists.
    data.reset();
    return code;
}
