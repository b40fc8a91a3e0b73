// The publish dialog on a project of 20,000 files in 200 folders with 20,000 recorded upload
// dates (half of them older than their file): the time from asking for the list to the rows in
// the tree (goal 1 s), the time to list again under "Unpublished" (goal 1 s), and the longest the
// user-interface thread stood still meanwhile, measured by a 10 ms timer's lateness (goal
// 100 ms). Printed, not judged.
#include "foundation/datafiles.h"
#include "remote/projectrecord.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/publishdialog.h"
#include "shell/appfolders.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int FileCount = 20000;
constexpr int FolderSize = 100;
const QString ProjectName = QStringLiteral("Bench");

struct TBenchProject {
    QTemporaryDir Base;
    QString Root;
    QString Reason;
};

TBenchProject& Project() {
    static TBenchProject project;
    static bool made = false;
    if (made)
        return project;
    made = true;
    if (!project.Base.isValid()) {
        project.Reason = QStringLiteral("no temporary folder");
        return project;
    }
    const QString base = project.Base.path();
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_STATE_HOME", (base + QStringLiteral("/state")).toUtf8());
    InitAppFolders();
    project.Root = base + QStringLiteral("/site");
    const QDateTime modified = QDateTime::currentDateTime().addDays(-2);
    const quint32 dos = DateTimeToDosDateTime(modified);
    CreateDirPath(QFileInfo(ProjectsUploadIniFile()).absolutePath());
    TMemDataFile uploads(ProjectsUploadIniFile());
    uploads.SetCaseSensitiveNames(true);
    for (int i = 0; i < FileCount; ++i) {
        const QString folder = QStringLiteral("d%1").arg(i / FolderSize);
        if (i % FolderSize == 0)
            QDir().mkpath(project.Root + u'/' + folder);
        const QString name = folder + QStringLiteral("/f%1.php").arg(i);
        QFile f(project.Root + u'/' + name);
        // Flushed first: the buffered bytes written at close would date the file again.
        if (!f.open(QIODevice::WriteOnly) || f.write("<?php\n") != 6 || !f.flush() ||
            !f.setFileTime(modified, QFileDevice::FileModificationTime)) {
            project.Reason = QStringLiteral("cannot write the files");
            return project;
        }
        // Every other file was saved after its upload.
        uploads.WriteString(ProjectName, folder + u'\\' + QStringLiteral("f%1.php").arg(i),
                            QString::number(i % 2 ? dos - 100 : dos + 1));
    }
    uploads.UpdateFile();
    return project;
}

// Runs until the dialog's rows are in; the time taken and the timer's worst lateness.
void TimeListing(TfmPublishProject& Dialog, const std::function<void()>& Start, double& Millis,
                 double& Gap) {
    QEventLoop loop;
    const auto done =
        QObject::connect(&Dialog, &TfmPublishProject::FileListLoaded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 worst = 0;
    QTimer ticker;
    ticker.setInterval(10);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worst = std::max(worst, sinceTick.elapsed() - 10);
        sinceTick.restart();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    Start();
    loop.exec();
    Millis = double(clock.nsecsElapsed()) / 1e6;
    // The last stretch, from the final tick to the rows shown, counts too.
    worst = std::max(worst, sinceTick.elapsed() - 10);
    Gap = double(worst);
    QObject::disconnect(done);
}

void BM_PublishDialogListing(benchmark::State& State) {
    TBenchProject& project = Project();
    if (!project.Reason.isEmpty()) {
        State.SkipWithError(project.Reason.toStdString().c_str());
        return;
    }
    double listMs = 0;
    double unpublishedMs = 0;
    double worstGap = 0;
    int rows = 0;
    int unpublishedRows = 0;
    for (auto _ : State) {
        TfmPublishProject dialog(nullptr, false, ProjectName);
        dialog.ProjectFolder = project.Root;
        dialog.ProjectFilter = QStringLiteral("*.*");
        dialog.SetFilter(pfShowAll);
        dialog.show();
        QApplication::processEvents();
        double gap = 0;
        TimeListing(
            dialog, [&] { dialog.LoadFileList(); }, listMs, gap);
        worstGap = std::max(worstGap, gap);
        rows = dialog.Model()->Count();
        TimeListing(
            dialog, [&] { dialog.FilterBox()->setCurrentIndex(pfUnpublished); }, unpublishedMs,
            gap);
        worstGap = std::max(worstGap, gap);
        unpublishedRows = dialog.Model()->Count();
    }
    State.counters["list_ms"] = listMs;
    State.counters["unpublished_ms"] = unpublishedMs;
    State.counters["ui_gap_ms"] = worstGap;
    State.counters["rows"] = rows;
    State.counters["unpublished_rows"] = unpublishedRows;
}
BENCHMARK(BM_PublishDialogListing)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({
        {"BM_PublishDialogListing", "list_ms", 1000},
        {"BM_PublishDialogListing", "unpublished_ms", 1000},
        {"BM_PublishDialogListing", "ui_gap_ms", 100},
    });
}
