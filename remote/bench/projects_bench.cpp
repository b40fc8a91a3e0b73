// A project publish through one File Transfer window to vsftpd on loopback: 1,000 small files in
// 50 folders (two levels), from the start of the publish to the window's completion. Printed:
// the total time, the time the completion spends recording the 1,000 upload dates (goal: under
// 5 % of the total), the results the window handed over, and the MKD and CWD commands the
// server's protocol log shows.
#include "foundation/datafiles.h"
#include "remote/ftpsettings.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/tests/support/testservers.h"
#include "remote/transferstarters.h"
#include "remote/transferwindow.h"
#include "shell/appfolders.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

using namespace testservers;

namespace {

constexpr int FileCount = 1000;
constexpr int FolderCount = 50;

// Counts the log lines that begin with Verb, in the same case; arguments after the verb do not
// matter.
int CountCommands(const QStringList& Commands, const char* Verb) {
    const QString V = QString::fromLatin1(Verb);
    return int(std::count_if(Commands.begin(), Commands.end(),
                             [&](const QString& C) { return C.startsWith(V); }));
}

void BM_PublishThousandFiles(benchmark::State& State) {
    const QString Reason = SkipReason({QStringLiteral("vsftpd")});
    if (!Reason.isEmpty()) {
        State.SkipWithError(("reference skipped: " + Reason).toStdString().c_str());
        return;
    }
    ::umask(022);
    // Declared before the server, so it is destroyed after it: the served folder outlasts the
    // process that serves it, also on an early return.
    TServerFolder Folder;
    TVsftpd Server;
    if (!Server.Start(Folder)) {
        State.SkipWithError(("vsftpd did not start: " + Server.Error()).toStdString().c_str());
        return;
    }
    QTemporaryDir Home;
    // The environment leads into Home before InitAppFolders and before the project's files are
    // written, so the run keeps its settings and upload dates there.
    qputenv("XDG_CONFIG_HOME", Home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_STATE_HOME", Home.filePath(QStringLiteral("state")).toUtf8());
    QDir().mkpath(Home.filePath(QStringLiteral("runtime")));
    qputenv("XDG_RUNTIME_DIR", Home.filePath(QStringLiteral("runtime")).toUtf8());
    InitAppFolders();

    TFtpSite Site;
    // The name the publish target below refers to as "FTP::srv".
    Site.Name = QStringLiteral("srv");
    Site.Host = QStringLiteral("127.0.0.1");
    Site.Port = Server.Port();
    Site.Username = QString::fromLatin1(TestUser);
    Site.Password = QString::fromLatin1(TestPassword);
    Site.Passive = true;
    // Replaces the whole list, so this site is the only one the publish can find.
    FtpSettings.FtpSites = {Site};
    FtpSettings.OverwritePrompt = false;

    const QString Root = Home.filePath(QStringLiteral("project"));
    QStringList Files;
    for (int I = 0; I < FileCount; ++I) {
        const int F = I % FolderCount;
        // Two levels: five folders d0 to d4 with ten folders each. File 123 has F = 23 and becomes
        // d2/s23/f123.css.
        const QString Rel = QStringLiteral("d%1/s%2/f%3.css").arg(F / 10).arg(F).arg(I);
        const QString Path = Root + u'/' + Rel;
        QDir().mkpath(QFileInfo(Path).path());
        QFile File(Path);
        if (File.open(QIODevice::WriteOnly))
            File.write("a { color: red }\n");
        Files << Rel;
    }
    // One base for each entry of Files, in the same order. All are the project root with its
    // slash, so base and relative name join to the full path.
    const QStringList Bases(FileCount, Root + u'/');

    double TotalMs = 0, RecordMs = 0;
    qsizetype Results = 0;
    int Mkd = 0, Cwd = 0;
    for (auto _ : State) {
        // Each pass publishes into an empty www folder, so no file left from before can be counted
        // as served.
        Folder.ClearServed();
        Folder.MakeServedDir(QStringLiteral("www"));
        // The server's log keeps growing; only what follows this position belongs to the pass.
        const qsizetype Before = Server.Commands().size();
        QElapsedTimer Total;
        Total.start();
        // The login starts in the served folder; paths are the server's own.
        PublishFilesToFtp(Files, Bases,
                          QStringLiteral("FTP::srv\\") + Folder.Served() + QStringLiteral("/www|"),
                          QStringLiteral("Bench"), [&](const QString&, const QStringList& List) {
                              // A clock of its own inside the total one: the recording happens
                              // while the publish is still being timed, so RecordMs is a part of
                              // TotalMs and the share of the two makes sense.
                              QElapsedTimer Record;
                              Record.start();
                              RecordUploadDates(QStringLiteral("Bench"), List, QString());
                              RecordMs = double(Record.nsecsElapsed()) / 1e6;
                              Results = List.size();
                          });
        const QDeadlineTimer Limit(600000);
        // An empty window list is the sign that the publish is over. The limit is ten minutes.
        while (!TransferWindows().isEmpty() && !Limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // processEvents called outside a running event loop leaves objects waiting from
            // deleteLater. They are deleted here, so that a window which closes that way does not
            // keep the loop going to its limit.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TotalMs = double(Total.nsecsElapsed()) / 1e6;
        State.SetIterationTime(TotalMs / 1000);
        const QStringList Commands = Server.Commands().mid(Before);
        Mkd = CountCommands(Commands, "MKD");
        Cwd = CountCommands(Commands, "CWD");
    }
    FinishTransferWindows();
    // Looks at the server's folder itself, independent of what the window reported.
    int Served = 0;
    for (const QString& F : Files)
        Served += QFile::exists(Folder.ServedPath(QStringLiteral("www/") + F)) ? 1 : 0;
    // Read back from the file, so the number of keys shows how many dates were really stored.
    TMemDataFile Dates(ProjectsUploadIniFile());
    QStringList Keys;
    Dates.ReadSection(QStringLiteral("Bench"), Keys);
    State.counters["total_ms"] = TotalMs;
    State.counters["record_ms"] = RecordMs;
    State.counters["MKD"] = Mkd;
    State.counters["CWD"] = Cwd;
    std::printf("publish of %d files in %d folders: %.0f ms in all; %lld results, %d served, %lld "
                "dates kept; recording the dates %.1f ms (%.2f %% of the total, goal < 5 %%); "
                "MKD %d, CWD %d\n",
                FileCount, FolderCount, TotalMs, static_cast<long long>(Results), Served,
                static_cast<long long>(Keys.size()), RecordMs,
                TotalMs > 0 ? RecordMs * 100 / TotalMs : 0.0, Mkd, Cwd);
    Server.Stop();
    // A publish that moved nothing measured nothing.
    if (Results != FileCount || Served != FileCount || Keys.size() != FileCount) {
        State.SkipWithError(("the publish did not complete: " + std::to_string(Results) +
                             " results, " + std::to_string(Served) + " served, " +
                             std::to_string(Keys.size()) + " dates kept of " +
                             std::to_string(FileCount))
                                .c_str());
        return;
    }
    // 30 ms of recording in a publish of 2,000 ms is 1.5 %. A total of zero gives 0 and not a
    // division by zero.
    const double share = TotalMs > 0 ? RecordMs * 100 / TotalMs : 0.0;
    benchgoal::Goal("recording 1,000 upload dates, share of the publish",
                    benchgoal::Format("%.2f %%", share), "< 5 %", "none", share < 5);
    benchgoal::Figure("publish of 1,000 files in 50 folders",
                      benchgoal::Format("%.0f ms", TotalMs));
}
BENCHMARK(BM_PublishThousandFiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    // No goal rows are passed, because the bench reports its goal itself.
    return benchgoal::RunBenchmarks({}, false);
}
