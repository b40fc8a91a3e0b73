/*
 * Gathers the colours used in a project's files and stores them under the project's name.
 * PrepareColorScan copies the settings into a job, CollectProjectColors works from that job, and
 * StoreProjectColors writes the result. ScanProjectColors runs the three in a row on the calling
 * thread; TProjectColorScan runs the middle step on a thread of its own and posts the outcome
 * through a gate to Finished, which stores it and calls back. FStop is the one member the scanning
 * thread uses; the rest of the state belongs to the owner's side.
 */
#include "remote/projectcolors.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "language/csscolors.h"
#include "remote/projectrecord.h"
#include "remote/uicall.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/filetypes.h"

#include <algorithm>
#include <set>

namespace {

// Order of the colour set: spellings that differ only in letter case count as one, so after #FFF a
// later #fff is dropped and the first spelling met is kept.
struct TCaseless {
    bool operator()(const QString& A, const QString& B) const {
        return QString::compare(A, B, Qt::CaseInsensitive) < 0;
    }
};

bool IsColorGroup(int DocType) {
    return DocType == dtHTML || DocType == dtCSS || DocType == dtPHP || DocType == dtSmarty ||
           DocType == dtTwig;
}

} // namespace

bool PrepareColorScan(const QString& Name, TColorScanJob& Job) {
    TStoredProject project;
    if (Name.isEmpty() || !ReadStoredProject(Name, project) || project.RootFolder.isEmpty())
        return false;
    Job = TColorScanJob();
    Job.Name = Name;
    Job.RootFolder = project.RootFolder;
    Job.FileTypes = project.FileTypes;
    for (const QString& pattern : ProjectListItems(project.ExcludeFilters))
        if (!pattern.isEmpty())
            Job.ExcludeFilters.append(pattern);
    for (const TSupportedFileType& group : FileTypeGroups)
        if (IsColorGroup(group.DocType))
            Job.GroupExtensions.append(group.Extensions);
    return true;
}

bool CollectProjectColors(const TColorScanJob& Job, std::atomic<bool>& Stop, QStringList& Colors,
                          TColorScanCounts* Counts) {
    Colors.clear();
    const QString root = ExcludeTrailingSlash(Job.RootFolder);
    QStringList files;
    int skipped = 0;
    FindFiles(root, Job.FileTypes, true, Stop, files, false, skipped);
    RemoveExcludedPaths(files, Job.ExcludeFilters, root);
    if (Counts)
        Counts->FilesListed = files.size();
    std::set<QString, TCaseless> found;
    QStringList colors;
    for (const QString& file : files) {
        if (Stop.load())
            break;
        const bool wanted =
            std::any_of(Job.GroupExtensions.begin(), Job.GroupExtensions.end(),
                        [&](const QString& List) { return FileMatchesExtensions(List, file); });
        if (!wanted)
            continue;
        if (Counts)
            ++Counts->FilesRead;
        GetDocumentCssColors(SafeLoadTextFile(file), colors);
        found.insert(colors.begin(), colors.end());
    }
    // Asked again after the loop: a stop leaves a partial list in found, and that must not reach
    // the caller as a full result.
    if (Stop.load())
        return false;
    Colors = QStringList(found.begin(), found.end());
    return true;
}

void StoreProjectColors(const QString& Name, const QStringList& Colors) {
    if (Name.isEmpty())
        return;
    try {
        CreateDirPath(SettingsFolder());
        TMemDataFile ini(ProjectsColorsIniFile());
        // The old section goes first, so colours the project no longer uses do not stay behind
        // among the new ones.
        ini.EraseSection(Name);
        for (const QString& color : Colors)
            ini.WriteValue(Name, color);
        ini.UpdateFile();
    } catch (const ETextFileError& e) {
        ShowErrorMessage(e.Message());
    }
}

QString ColorListText(const QStringList& Colors) {
    QString text;
    for (const QString& color : Colors)
        text += color + u'\n';
    return text;
}

void ScanProjectColors(const QString& Name, std::atomic<bool>& Stop, QString& Result) {
    Result.clear();
    TColorScanJob job;
    if (!PrepareColorScan(Name, job))
        return;
    QStringList colors;
    if (!CollectProjectColors(job, Stop, colors))
        return;
    StoreProjectColors(Name, colors);
    Result = ColorListText(colors);
}

TProjectColorScan::TProjectColorScan() = default;

TProjectColorScan::~TProjectColorScan() {
    // The order matters: Detach comes first, so that a Finished already posted cannot run on a
    // dying object; then the flag, so that Join waits only until the scan notices it and not for
    // the whole scan.
    if (FGate)
        FGate->Detach();
    FStop = true;
    Join();
}

bool TProjectColorScan::Start(const QString& Name, TDone Done) {
    if (FRunning)
        return false;
    TColorScanJob job;
    if (!PrepareColorScan(Name, job))
        return false;
    // Assigning to a std::thread that is still joinable ends the program, so an old one is joined
    // first. Only then is the flag cleared, or an old scan could miss its stop.
    Join();
    FStop = false;
    FDone = std::move(Done);
    FRunning = true;
    FGate = std::make_shared<TEventGate>();
    FThread = std::thread([this, job, gate = FGate] {
        QStringList colors;
        const bool completed = CollectProjectColors(job, FStop, colors);
        // The owner outlives the thread (it joins it), but not necessarily the queued call:
        // the gate drops that once the owner is gone.
        gate->Post(
            [this, completed, name = job.Name, colors] { Finished(completed, name, colors); });
    });
    return true;
}

void TProjectColorScan::Stop() {
    FStop = true;
}

void TProjectColorScan::Finished(bool Completed, const QString& Name, const QStringList& Colors) {
    // Posting was the thread's last act: this join waits at most for its return.
    Join();
    FRunning = false;
    // A Stop that came after the thread finished still counts: the user asked for nothing.
    const bool store = Completed && !FStop.load();
    if (store)
        StoreProjectColors(Name, Colors);
    // Moved out before the call: by then FRunning is false and FDone empty, so the callback may
    // start the next scan without its new Done being cleared here.
    TDone done = std::move(FDone);
    FDone = nullptr;
    if (done)
        done(store ? ColorListText(Colors) : QString());
}

void TProjectColorScan::Join() {
    if (FThread.joinable())
        FThread.join();
}
