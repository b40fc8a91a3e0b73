/*
 * Keeps each project's code index in step with its PHP, CSS and JavaScript files, on a thread of
 * its own. ScanProject, QueueSavedFileForScan and ProjectSwitchedForIndex empty the item caches
 * and queue work; Execute takes one job at a time, RunJob compares the files with the rows of the
 * index, ParseFiles fills the item lists and SaveProject commits them together. A stored job sets
 * the refresh flags and posts OnNewData to the thread that built the scanner. FLock guards the
 * queues, the remembered file listing and the log name, while the abort and scanning flags are
 * atomic so that long steps can test them unlocked. StartCodeIndexScanner must come first: without
 * a scanner the requests queue nothing.
 */
#include "language/codeindexscanner.h"

#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexflags.h"
#include "language/codeindexqueries.h"
#include "language/docstylesheets.h"
#include "language/extlibraries.h"
#include "language/jsparser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace {

// Guards HooksStore, whose hooks may be replaced by one thread while the scan thread copies them.
// Whoever calls HooksStore holds it.
QMutex HooksLock;
TCodeIndexScanHooks& HooksStore() {
    static TCodeIndexScanHooks hooks = DefaultCodeIndexScanHooks();
    return hooks;
}

// Progress goes to the user interface at most this often.
constexpr qint64 ProgressIntervalMs = 100;

// The sort is needed for more than order: std::unique drops only neighbours that are equal. The
// comparison is exact, so two paths that differ in case both stay.
QStringList SortedUnique(QStringList List) {
    std::sort(List.begin(), List.end());
    List.erase(std::unique(List.begin(), List.end()), List.end());
    return List;
}

// The file's text as UTF-8, empty when it cannot be read; a regular file only, under the
// readers' size limit.
QString ReadUtf8ForIndex(const QString& FileName) {
    QByteArray bytes;
    QString error;
    if (ReadRegularFile(FileName, bytes, error) != TFileStatus::Regular)
        return QString();
    // Bytes that are not valid UTF-8 become replacement characters instead of an error, so a file
    // in another encoding is still parsed.
    return QString::fromUtf8(bytes);
}

} // namespace

// A hook left empty is skipped: each is tested before it is called, so a caller may replace some
// and clear others.
TCodeIndexScanHooks DefaultCodeIndexScanHooks() {
    TCodeIndexScanHooks hooks;
    hooks.CollectCssItems = CollectCssItems;
    hooks.RemoveDuplicatePhpItems = RemoveDuplicatePhpItems;
    hooks.RemoveDuplicateCssItems = RemoveDuplicateCssItems;
    hooks.EmptyProjectCaches = EmptyProjectItemCaches;
    return hooks;
}

void SetCodeIndexScanHooks(const TCodeIndexScanHooks& Hooks) {
    QMutexLocker lock(&HooksLock);
    HooksStore() = Hooks;
}

// Gives out a copy, so the lock is not held while a hook runs. ParseFiles takes one copy for its
// whole run; hooks set meanwhile count from the next job.
TCodeIndexScanHooks CodeIndexScanHooks() {
    QMutexLocker lock(&HooksLock);
    return HooksStore();
}

// ---- parsing one file ----

void ParsePhpFileForIndex(const QString& FileName, TPhpItems& Items) {
    // A file that cannot be read is parsed as this line end alone, not reported as an error.
    const QString text = ReadUtf8ForIndex(FileName) + QStringLiteral("\r\n");
    TPhpItems parsed;
    QString varClass;
    ParsePhpSource(text, true, false, true, false, false, 1, QString(), varClass, 0, parsed);
    for (TPhpItem& item : parsed) {
        // An anonymous class is no name of the project: neither it nor its members are kept.
        if (item.ItemType == pitInclude || item.ItemType == pitRequire ||
            item.Name.startsWith(QLatin1String("$this->"), Qt::CaseInsensitive) ||
            IsAnonymousPhpClass(item.Name) || IsAnonymousPhpClass(item.ClassName))
            continue;
        // The parser is not given the file name, so the path is put on each item here. Items are
        // moved over only after the parse has returned: a parser that throws leaves the caller's
        // list as it was.
        item.FilePath = FileName;
        Items.push_back(std::move(item));
    }
}

void ParseJsFileForIndex(const QString& FileName, TPArrJsItems& Items) {
    const QString text = ReadUtf8ForIndex(FileName);
    int caret = 0;
    // Parsed into a list of its own first, so that a parser that throws adds nothing of this file
    // to Items.
    TPArrJsItems parsed;
    ParseJsSource(text, false, caret, false, FileName, true, parsed);
    for (PTJsItem& item : parsed)
        Items.push_back(std::move(item));
}

// ---- the thread ----

TLibraryScannerThread::TLibraryScannerThread() : FNotifier(std::make_unique<QObject>()) {
    // FNotifier was built just before in the constructing thread, so it belongs to that thread and
    // the calls posted to it run there.
    FLogFileName = CodeIndexSettings().LogFileName;
    // Started last: Execute may use the log name and the other members at once.
    FThread = std::thread([this] { Execute(); });
}

// FTerminated is set under FLock so that a thread about to sleep cannot miss it. The abort flag
// cuts a running scan short, FStopListing a listing made for the cache. The joins come after the
// lock is released, because both threads need it to leave their loops. Jobs still waiting are
// dropped.
TLibraryScannerThread::~TLibraryScannerThread() {
    {
        std::unique_lock lock(FLock);
        FTerminated = true;
        if (FScanningFlag.load())
            FAbortFlag.store(true);
        FStopListing.store(true);
        FEvent.notify_all();
        FPreCacheEvent.notify_all();
    }
    if (FThread.joinable())
        FThread.join();
    if (FPreCacheThread.joinable())
        FPreCacheThread.join();
}

bool TLibraryScannerThread::StartScanning(const QString& Projectname, const QString& FileTypes,
                                          const QStringList& FileList,
                                          const QStringList& sarFolders,
                                          const QStringList& ExcludeFilters,
                                          const QString& RootFolder, bool DontDeleteMissingFiles,
                                          bool EmptyIndex, bool OnlyWhenDue) {
    // A full scan makes the listing anew, so the remembered one goes now. ClearFilesListCache
    // takes FLock itself and is therefore called before the lock below.
    if (!DontDeleteMissingFiles)
        ClearFilesListCache();
    TScanJob job;
    job.ProjectName = Projectname;
    job.FileTypes = FileTypes;
    job.FileList = SortedUnique(FileList);
    job.FolderList = sarFolders;
    job.ExcludeFilters = ExcludeFilters;
    job.RootFolder = RootFolder;
    job.DontDeleteMissingFiles = DontDeleteMissingFiles;
    job.EmptyIndex = EmptyIndex;
    job.OnlyWhenDue = OnlyWhenDue;
    std::unique_lock lock(FLock);
    // A newer request for the same project replaces the one still waiting; an index to be
    // emptied stays so.
    for (TScanJob& waiting : FFullScans) {
        if (waiting.ProjectName == Projectname &&
            waiting.DontDeleteMissingFiles == DontDeleteMissingFiles) {
            job.EmptyIndex = job.EmptyIndex || waiting.EmptyIndex;
            // A scan that must run stays one: a waiting job with false and a newer one with true
            // give true && false, which is false, so the due test in RunJob cannot drop the merged
            // job.
            job.OnlyWhenDue = job.OnlyWhenDue && waiting.OnlyWhenDue;
            // The newer request's folders, types and filters win, but it keeps the older one's
            // place in the queue.
            waiting = job;
            FEvent.notify_all();
            return true;
        }
    }
    FFullScans.push_back(job);
    FEvent.notify_all();
    return true;
}

// A file saved five times before the scanner reaches it is parsed once, with the text it has by
// then. The entry leaves the queue before its scan begins, so a save during that scan queues the
// file again.
void TLibraryScannerThread::AddQueueItem(const QString& Projectname, const QString& Filename,
                                         const QString& FileTypes,
                                         const QStringList& ExcludeFilters,
                                         const QString& RootFolder, const QStringList& Folders) {
    std::unique_lock lock(FLock);
    for (const TLibraryScannerFileQueueItem& item : FFileQueue)
        if (item.FileName == Filename && item.Project == Projectname)
            return;
    FFileQueue.push_back({Filename, Projectname, FileTypes, ExcludeFilters, RootFolder, Folders});
    FEvent.notify_all();
}

// Only wakes the scanner to look at its queues; with both empty it goes back to sleep.
void TLibraryScannerThread::ResumeScanning() {
    std::unique_lock lock(FLock);
    FEvent.notify_all();
}

// Stops the running scan alone; waiting jobs stay queued. Execute starts and ends a job's scanning
// state under the same lock, so the flag cannot hit a job that begins between the test and the
// store.
void TLibraryScannerThread::AbortScanning() {
    std::unique_lock lock(FLock);
    if (FScanningFlag.load())
        FAbortFlag.store(true);
}

bool TLibraryScannerThread::AbortScanningAndWait(int MaxTime) {
    {
        std::unique_lock lock(FLock);
        if (FScanningFlag.load())
            FAbortFlag.store(true);
        // Waiting releases FLock, which Execute needs to report the end of the job. A scan sees
        // the abort only at its next test, so a long file may outlast MaxTime milliseconds.
        FIdleEvent.wait_for(lock, std::chrono::milliseconds(MaxTime),
                            [this] { return !FScanningFlag.load(); });
    }
    ClearFilesListCache();
    return !FScanningFlag.load();
}

// Idle means no running job and both queues empty. FIdleEvent comes after each job, so with three
// jobs waiting the condition is tested again after each, and true comes only after the last. False
// means that MaxTime ran out.
bool TLibraryScannerThread::WaitUntilIdle(int MaxTime) {
    std::unique_lock lock(FLock);
    return FIdleEvent.wait_for(lock, std::chrono::milliseconds(MaxTime), [this] {
        return !FScanningFlag.load() && FFileQueue.empty() && FFullScans.empty();
    });
}

bool TLibraryScannerThread::SafeIsbRefreshPhpItemsFromFiles() const {
    return IndexRefreshFlag(rfPhpItems);
}

bool TLibraryScannerThread::SafeIsbRefreshCSSItemsFromFiles() const {
    return IndexRefreshFlag(rfCssItems);
}

bool TLibraryScannerThread::SafeIsbRefreshJsItemsFromFiles() const {
    return IndexRefreshFlag(rfJsItems);
}

void TLibraryScannerThread::SetLogFileName(const QString& Name) {
    std::unique_lock lock(FLock);
    FLogFileName = Name;
}

QString TLibraryScannerThread::LogFileName() const {
    std::unique_lock lock(FLock);
    return FLogFileName;
}

// An empty name turns the log off, and a log that cannot be opened is passed over so that it
// cannot stop a scan. The file is opened for each line, so a new name counts from the next line
// on.
void TLibraryScannerThread::WriteLog(const QString& Text) const {
    const QString name = LogFileName();
    if (name.isEmpty())
        return;
    QFile log(name);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    log.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
               QStringLiteral(": ") + Text + u'\n')
                  .toUtf8());
}

// Queued, so the scanner goes on without waiting for the receiver. Qt discards calls still posted
// to a QObject when it is destroyed, so the lambdas that hold this do not outlive the scanner.
// Without an application object there is no event loop to deliver to and the call is dropped.
void TLibraryScannerThread::Notify(std::function<void()> Call) {
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(FNotifier.get(), std::move(Call), Qt::QueuedConnection);
}

void TLibraryScannerThread::ClearFilesListCache() {
    std::unique_lock lock(FLock);
    FCachedFileList.clear();
    FCachedProjectName.clear();
    FCachedFileTypes.clear();
    FFilesListCacheValid = false;
}

void TLibraryScannerThread::StoreListing(const QString& ProjectName, const QString& FileTypes,
                                         const QStringList& List) {
    std::unique_lock lock(FLock);
    FCachedFileList = List;
    FCachedProjectName = ProjectName;
    FCachedFileTypes = FileTypes;
    FFilesListCacheValid = true;
    // The one place the count is written: a whole listing, never one being made.
    FScannedFilesCount.store(int(List.size()));
}

QStringList TLibraryScannerThread::GetFilesList(const QString& ProjectName,
                                                const QString& FileTypes,
                                                const QStringList& sarFolders,
                                                const QStringList& ExcludeFilters,
                                                const QString& RootFolder) {
    {
        std::unique_lock lock(FLock);
        // The listing is known by project and file types alone. A request with other folders,
        // filters or root gets the same list until ClearFilesListCache is called or a full scan
        // stores a new one.
        if (FFilesListCacheValid && FCachedProjectName == ProjectName &&
            FCachedFileTypes == FileTypes)
            return FCachedFileList;
    }
    QStringList list;
    // The walk runs without FLock, so requests and the scanner are not held up by the disk. A
    // listing that was stopped is not stored, which keeps partial lists out of the cache.
    if (!ListFiles(sarFolders, list, RootFolder, ExcludeFilters, FileTypes, FStopListing))
        return QStringList();
    StoreListing(ProjectName, FileTypes, list);
    return list;
}

void TLibraryScannerThread::StartPreCacheFiles(const QString& ProjectName,
                                               const QStringList& Folders, const QString& FileTypes,
                                               const QStringList& ExcludeFilters,
                                               const QString& RootFolder) {
    std::unique_lock lock(FLock);
    // Tested under the lock, so no thread is started once the destructor has begun to end them.
    if (FTerminated)
        return;
    // There is room for one request: a newer one replaces a request not yet taken up. Starting
    // from an empty job leaves nothing of the older one behind.
    FPreCacheRequest = TScanJob();
    FPreCacheRequest.ProjectName = ProjectName;
    FPreCacheRequest.FolderList = Folders;
    FPreCacheRequest.FileTypes = FileTypes;
    FPreCacheRequest.ExcludeFilters = ExcludeFilters;
    FPreCacheRequest.RootFolder = RootFolder;
    FPreCacheWaiting = true;
    if (!FPreCacheThread.joinable())
        FPreCacheThread = std::thread([this] { PreCacheExecute(); });
    FPreCacheEvent.notify_all();
}

void TLibraryScannerThread::PreCacheExecute() {
    // Below the user interface, as the scanner.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
    std::unique_lock lock(FLock);
    for (;;) {
        FPreCacheEvent.wait(lock, [this] { return FTerminated || FPreCacheWaiting; });
        if (FTerminated)
            return;
        // A moment for the dialog that asked to show first; the end cuts it short.
        FPreCacheEvent.wait_for(lock, std::chrono::milliseconds(100),
                                [this] { return FTerminated; });
        if (FTerminated)
            return;
        // Read after the pause, so of two requests within those 100 ms only the later is listed.
        // It is a copy because the listing runs unlocked, when a new request may overwrite the
        // member.
        const TScanJob request = FPreCacheRequest;
        FPreCacheWaiting = false;
        lock.unlock();
        GetFilesList(request.ProjectName, request.FileTypes, request.FolderList,
                     request.ExcludeFilters, request.RootFolder);
        lock.lock();
    }
}

bool TLibraryScannerThread::ListFiles(const QStringList& Folders, QStringList& List,
                                      const QString& RootFolder, const QStringList& ExcludeFilters,
                                      const QString& FileTypes, std::atomic<bool>& Abort) const {
    const TCodeIndexSettings settings = CodeIndexSettings();
    for (const QString& folder : Folders) {
        if (folder.isEmpty())
            continue;
        QStringList found;
        int skipped = 0;
        FindFiles(ExcludeTrailingSlash(folder), FileTypes, true, Abort, found, false, skipped);
        // On a stop the result is false and List may hold the folders done so far, so callers must
        // discard it.
        if (Abort.load())
            return false;
        // The filters are applied relative to the root folder; with either missing nothing is
        // excluded.
        if (!RootFolder.isEmpty() && !ExcludeFilters.isEmpty())
            RemoveExcludedPaths(found, ExcludeFilters, RootFolder);
        // FileTypes may name files that no parser here handles; only those with a PHP, CSS or
        // JavaScript extension of the settings stay.
        for (const QString& file : found)
            if (IndexFileMatchesExtensions(settings.PhpExtensions, file) ||
                IndexFileMatchesExtensions(settings.CssExtensions, file) ||
                IndexFileMatchesExtensions(settings.JsExtensions, file))
                List << file;
    }
    // Folders inside one another list a file twice.
    List = SortedUnique(List);
    return !Abort.load();
}

// The results go into members for SaveProject to store, so they are cleared first. An abort leaves
// the loop between two files with part of the list done; RunJob tests the flag again and then
// saves nothing.
void TLibraryScannerThread::ParseFiles(const QString& Project, const QStringList& List) {
    rezPHPItems.clear();
    CssItems.clear();
    JsItems.clear();
    FParsedStamps.clear();
    const TCodeIndexSettings settings = CodeIndexSettings();
    const TCodeIndexScanHooks hooks = CodeIndexScanHooks();
    const int total = int(List.size());
    QElapsedTimer progress;
    progress.start();
    int parsed = 0;
    for (const QString& file : List) {
        if (FAbortFlag.load())
            break;
        WriteLog(QStringLiteral("Started: ") + file);
        // The stamp before the text: a change made while the file is read shows at the next
        // scan as a newer stamp.
        FParsedStamps.insert(file, IndexFileStamp(file));
        // The stamp is already noted, so a file whose parse throws still gets its row in the
        // index, and a later full scan counts it as current until it changes.
        try {
            // The three tests do not exclude one another: a file whose extension is in two of the
            // lists goes through both parsers.
            if (IndexFileMatchesExtensions(settings.PhpExtensions, file)) {
                // Duplicates are dropped within each file: a class declared in two files (one
                // taken under a condition, the other under its opposite) keeps both, as a scan
                // of either file alone stores it.
                TPhpItems items;
                ParsePhpFileForIndex(file, items);
                if (hooks.RemoveDuplicatePhpItems)
                    hooks.RemoveDuplicatePhpItems(items);
                rezPHPItems.insert(rezPHPItems.end(), std::make_move_iterator(items.begin()),
                                   std::make_move_iterator(items.end()));
            }
            // CSS items of the whole job gather in one list and lose their repeats after the loop,
            // so with the default hook a class named in two style sheets is kept once, unlike the
            // PHP items.
            if (IndexFileMatchesExtensions(settings.CssExtensions, file) && hooks.CollectCssItems)
                hooks.CollectCssItems(file, CssItems, true);
            if (IndexFileMatchesExtensions(settings.JsExtensions, file))
                ParseJsFileForIndex(file, JsItems);
        } catch (...) {
            // A file that cannot be read or parsed is left out; the others go on.
        }
        WriteLog(QStringLiteral("Finished: ") + file);
        ++parsed;
        // With 250 files done in one second, about ten reports go out instead of 250. The test for
        // the last file makes sure that the count reaches its total.
        if (progress.elapsed() >= ProgressIntervalMs || parsed == total) {
            progress.restart();
            Notify([this, Project, parsed, total] {
                if (OnProgress)
                    OnProgress(Project, parsed, total);
            });
        }
    }
    if (hooks.RemoveDuplicateCssItems)
        hooks.RemoveDuplicateCssItems(CssItems);
}

bool TLibraryScannerThread::SaveProject(const TScanJob& Job, const QStringList& Parsed,
                                        const QList<qint64>& StaleIds) {
    WriteLog(QStringLiteral("Saving project: ") + Job.ProjectName);
    try {
        TIndexConnection connection(GetProjectIndexPath(Job.ProjectName));
        connection.Connect(TIndexConnection::cmReadWrite);
        try {
            // Emptying the tables takes the stale rows with it, so StaleIds matters only in the
            // other branch. Deleting, inserting and storing share one connection and take effect
            // at Commit.
            if (Job.EmptyIndex)
                EmptyIndexTables(connection);
            else
                DeleteIndexedFiles(StaleIds, connection);
            std::vector<TIndexedFile> files;
            files.reserve(Parsed.size());
            for (const QString& file : Parsed)
                files.push_back({file, FParsedStamps.value(file)});
            InsertIndexedFilesOn(connection, files);
            StorePhpItemsOn(connection, rezPHPItems);
            StoreJsItemsOn(connection, JsItems);
            StoreCssItemsOn(connection, CssItems);
            // An abort asked for while storing keeps the index as it was.
            if (FAbortFlag.load())
                return false;
            connection.Commit();
        } catch (const ECodeIndexError& e) {
            // Handled inside the connection's scope because its path is needed. The rethrow lets
            // the outer handler log the error and return false, as it does when Connect itself
            // fails.
            if (e.IsDamage())
                MarkIndexBad(connection.Path());
            throw;
        }
    } catch (const ECodeIndexError& e) {
        WriteLog(QStringLiteral("Saving project %1 failed: %2").arg(Job.ProjectName, e.Message()));
        return false;
    }
    WriteLog(QStringLiteral("Finished saving project: ") + Job.ProjectName);
    return true;
}

// True only when the items were committed, which is what makes Execute set the refresh flags. A
// failure, an abort and a scan that is not due all give false.
bool TLibraryScannerThread::RunJob(const TScanJob& Job) {
    const bool full = !Job.DontDeleteMissingFiles;
    const QString indexPath = GetProjectIndexPath(Job.ProjectName);
    // A full scan reads the whole index file once to check it; the scan of a saved file looks
    // at its tables only.
    const TCreateIndexResult created = CreateLibraryTables(Job.ProjectName, full);
    if (created == ciFailed) {
        WriteLog(QStringLiteral("The index %1 could not be made.").arg(indexPath));
        return false;
    }
    // For a saved file a full scan of its folders is queued as well; this job still goes on and
    // stores the file in the new index.
    if (created == ciRebuilt) {
        const QString aside = indexPath + QStringLiteral(".bad");
        WriteLog(QStringLiteral("The index %1 was damaged: kept as %2 and made again.")
                     .arg(indexPath, aside));
        const QString project = Job.ProjectName;
        Notify([this, project, aside] {
            if (OnIndexRebuilt)
                OnIndexRebuilt(project, aside);
        });
        // A saved file alone would leave the new index with nothing else in it.
        if (!full && Job.IsFileRequest && !Job.FolderList.isEmpty())
            StartScanning(Job.ProjectName, Job.FileTypes, QStringList(), Job.FolderList,
                          Job.ExcludeFilters, Job.RootFolder, false);
    }
    // Only an index that was there before can be up to date; a new or rebuilt one is scanned even
    // when OnlyWhenDue is set. When a project is switched to and its index is not due, the job
    // ends here with nothing parsed.
    if (full && created == ciExisting) {
        const bool due = UpgradeLibraryDatabase(Job.ProjectName);
        if (Job.OnlyWhenDue && !due)
            return false;
    }
    if (FAbortFlag.load())
        return false;

    // What to parse, and which rows of the index go.
    QStringList listed = Job.FileList;
    // A saved-file job carries the folders only for the full scan after a rebuild, so they are not
    // listed here.
    if (!Job.FolderList.isEmpty() && !(Job.IsFileRequest)) {
        QStringList found;
        // Given the abort flag, so that AbortScanning also ends a long walk over the folders.
        if (!ListFiles(Job.FolderList, found, Job.RootFolder, Job.ExcludeFilters, Job.FileTypes,
                       FAbortFlag))
            return false;
        listed = SortedUnique(listed + found);
    }
    // The fresh listing serves later calls of GetFilesList, which then need no walk of their own.
    if (full)
        StoreListing(Job.ProjectName, Job.FileTypes, listed);
    QStringList toParse;
    QList<qint64> stale;
    try {
        TIndexConnection connection(indexPath);
        connection.Connect(TIndexConnection::cmReadWrite);
        if (full) {
            const QSet<QString> wanted(listed.begin(), listed.end());
            // A path indexed once with the stamp it has now stays; anything else goes.
            QHash<QString, int> rowsOf;
            struct TRow {
                qint64 Id;
                QString Path;
                TIndexFileStamp Stamp;
            };
            std::vector<TRow> rows;
            // Every row is read before one is judged, because the number of rows for a path is
            // known only at the end.
            auto stmt = connection.Prepare("SELECT id, filename, fileage, filesize FROM files");
            while (stmt->Next()) {
                if (FAbortFlag.load())
                    return false;
                // The index holds paths in a portable form; they are turned back to compare with
                // the listed ones.
                TRow row{stmt->Int(0),
                         IndexPathFromPortable(stmt->Text(1)),
                         {stmt->Int(2), stmt->Int(3)}};
                ++rowsOf[row.Path];
                rows.push_back(std::move(row));
            }
            QSet<QString> current;
            for (const TRow& row : rows) {
                // Say a.php is unchanged, b.php changed, c.php is no longer listed and d.php has
                // two rows. Only a.php stays; the rows of b.php, c.php and both of d.php are
                // stale. Then b.php, d.php and listed files without a row are parsed, while c.php
                // just goes. The stamp is tested last, so the disk is asked only about rows that
                // could stay.
                const bool keep = !Job.EmptyIndex && wanted.contains(row.Path) &&
                                  rowsOf.value(row.Path) == 1 &&
                                  IndexFileStamp(row.Path) == row.Stamp;
                if (keep)
                    current.insert(row.Path);
                else
                    stale << row.Id;
            }
            for (const QString& file : listed)
                if (!current.contains(file))
                    toParse << file;
        } else {
            // No stamp is compared here: a saved file is parsed anyway, and all rows of its path
            // are replaced while those of other files stay.
            auto stmt = connection.Prepare("SELECT id FROM files WHERE filename = :filename");
            for (const QString& file : listed) {
                stmt->Bind(":filename", IndexPathToPortable(file));
                while (stmt->Next())
                    stale << stmt->Int(0);
            }
            toParse = listed;
        }
    } catch (const ECodeIndexError& e) {
        if (e.IsDamage())
            MarkIndexBad(indexPath);
        return false;
    }
    if (FAbortFlag.load())
        return false;
    ParseFiles(Job.ProjectName, toParse);
    // Saving after an abort would delete the stale rows of files whose new items were never
    // parsed.
    if (FAbortFlag.load())
        return false;
    return SaveProject(Job, toParse, stale);
}

// The loop holds FLock except while a job runs. On Linux the nice value belongs to a single
// thread, so the thread id passed below slows this thread and not the whole program.
void TLibraryScannerThread::Execute() {
    // Scanning is background work: below the user interface instead of pausing after each
    // file.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
    std::unique_lock lock(FLock);
    for (;;) {
        FEvent.wait(lock,
                    [this] { return FTerminated || !FFileQueue.empty() || !FFullScans.empty(); });
        if (FTerminated)
            break;
        TScanJob job;
        // Saved files first: they are quick, and the full scan that waits sees them done.
        if (!FFileQueue.empty()) {
            const TLibraryScannerFileQueueItem item = FFileQueue.front();
            FFileQueue.pop_front();
            job.IsFileRequest = true;
            job.ProjectName = item.Project;
            job.FileTypes = item.FileTypes;
            job.FileList = {item.FileName};
            job.FolderList = item.Folders;
            job.ExcludeFilters = item.ExcludeFilters;
            job.RootFolder = item.RootFolder;
            job.DontDeleteMissingFiles = true;
        } else {
            job = FFullScans.front();
            FFullScans.pop_front();
        }
        // A new job starts unaborted: an abort is meant for the scan that ran when it came.
        FAbortFlag.store(false);
        // Set under the lock that took the job off its queue, so WaitUntilIdle cannot find empty
        // queues and no scan in between.
        FScanningFlag.store(true);
        // RunJob calls StartScanning, StoreListing and WriteLog, which take FLock themselves, and
        // callers must be able to queue or abort while it runs.
        lock.unlock();
        bool changed = false;
        // An exception that left the thread function would end the program, so a failed job counts
        // as one that changed nothing.
        try {
            changed = RunJob(job);
        } catch (...) {
            changed = false;
        }
        rezPHPItems.clear();
        CssItems.clear();
        JsItems.clear();
        FParsedStamps.clear();
        lock.lock();
        const bool aborted = FAbortFlag.load();
        if (aborted) {
            FAbortedScans.fetch_add(1);
        } else {
            // A job that failed or was not due counts as finished too; only a stored one goes on
            // to the flags.
            FFinishedScans.fetch_add(1);
            if (changed) {
                // Set before OnNewData is posted, so a handler that queries at once gets the new
                // items and not the old cache.
                SetAllIndexRefreshFlags();
                const QString project = job.ProjectName;
                Notify([this, project] {
                    if (OnNewData)
                        OnNewData(project);
                });
            }
        }
        FAbortFlag.store(false);
        FScanningFlag.store(false);
        FIdleEvent.notify_all();
    }
    FScanningFlag.store(false);
    FIdleEvent.notify_all();
}

// ---- module ----

namespace {

// Null until StartCodeIndexScanner and again after StopCodeIndexScanner; the functions below test
// it before use.
std::unique_ptr<TLibraryScannerThread> GScanner;

// Empty parts are left out: "a||b|" gives a and b, and an empty text gives no folders.
QStringList SplitFolders(const QString& FoldersText) {
    return FoldersText.split(u'|', Qt::SkipEmptyParts);
}

// The flags are set even when the hook is empty, so the next queries read the index again.
void EmptyProjectCaches() {
    if (const TCodeIndexScanHooks hooks = CodeIndexScanHooks(); hooks.EmptyProjectCaches)
        hooks.EmptyProjectCaches();
    // Emptied caches are loaded again at the next request.
    SetAllIndexRefreshFlags();
}

// A damaged index met anywhere: when it is the current project's, a full scan makes it again.
void RescanDamagedIndex(const QString& Path) {
    // Damage in another project's index is passed over. The empty file name in the call below is
    // what makes it a full scan.
    TCodeIndexProject project;
    if (!GetCurrentProject(project) || GetProjectIndexPath(project.Name) != Path)
        return;
    ScanProject(project.Name, project.FileTypes, project.LibraryPaths.join(u'|'), QString(),
                project.ExcludeFilters, project.RootFolder, false);
}

} // namespace

void StartCodeIndexScanner() {
    if (GScanner)
        return;
    // Makes the first queries load what the index already holds, without waiting for a scan.
    SetAllIndexRefreshFlags();
    GScanner = std::make_unique<TLibraryScannerThread>();
    QObject* context = QCoreApplication::instance();
    // Damage may be met on the scan thread, so the rescan is posted to the application object's
    // thread.
    SetBadIndexHandler([context](const QString& Path) {
        if (context)
            QMetaObject::invokeMethod(
                context, [Path] { RescanDamagedIndex(Path); }, Qt::QueuedConnection);
    });
}

void StopCodeIndexScanner() {
    if (!GScanner)
        return;
    // The handler goes first, so that damage met while the scanner winds down asks for no new
    // scan. GScanner.reset() then waits for the threads to end.
    SetBadIndexHandler(nullptr);
    EmptyProjectCaches();
    FreeLibraryItems();
    GScanner.reset();
    EmptyProjectCaches();
}

// The pointer is borrowed: GScanner keeps ownership, and StopCodeIndexScanner makes it invalid.
TLibraryScannerThread* CodeIndexScanner() {
    return GScanner.get();
}

void ScanProject(const QString& ProjectName, const QString& FileTypes, const QString& FoldersText,
                 const QString& FileName, const QStringList& ExcludeFilters,
                 const QString& RootFolder, bool EmptyIndex) {
    if (ProjectName.isEmpty())
        return;
    const QStringList folders = SplitFolders(FoldersText);
    // The PHP cache file of older versions is not read any more.
    QFile::remove(CodeIndexSettings().UserDataFolder + QStringLiteral("library_data/phplib_") +
                  SanitizeFileName(ProjectName) + QStringLiteral(".xml"));
    EmptyProjectCaches();
    if (!GScanner)
        return;
    // A saved file leaves a running scan alone and is taken before waiting full scans. One outside
    // the project's folders is not queued, though the caches have been emptied by then.
    if (!FileName.isEmpty()) {
        const bool inProject = std::any_of(folders.begin(), folders.end(), [&](const QString& F) {
            return PathIsInFolder(FileName, F);
        });
        if (inProject)
            GScanner->AddQueueItem(ProjectName, FileName, FileTypes, ExcludeFilters, RootFolder,
                                   folders);
        return;
    }
    // The running scan is told to stop; this one waits for its turn and is not lost.
    GScanner->AbortScanning();
    // If a full scan of this project already waits, StartScanning merges the two instead of
    // queueing both.
    GScanner->StartScanning(ProjectName, FileTypes, QStringList(), folders, ExcludeFilters,
                            RootFolder, false, EmptyIndex);
}

void QueueSavedFileForScan(const QString& FileName) {
    TCodeIndexProject project;
    if (!GetCurrentProject(project))
        return;
    ScanProject(project.Name, project.FileTypes, project.LibraryPaths.join(u'|'), FileName,
                project.ExcludeFilters, project.RootFolder, false);
}

// The last argument makes this scan run only when due, so switching back and forth does not parse
// everything again. The abort stops the scan of the project left behind, while saved files already
// queued keep their turn.
void ProjectSwitchedForIndex() {
    EmptyProjectCaches();
    TCodeIndexProject project;
    if (!GScanner || !GetCurrentProject(project))
        return;
    GScanner->AbortScanning();
    GScanner->StartScanning(project.Name, project.FileTypes, QStringList(), project.LibraryPaths,
                            project.ExcludeFilters, project.RootFolder, false, false, true);
}

// Lists the files ahead in the background, so that a later GetFilesList for the same project and
// types can answer from memory.
void StartPreCacheFiles(const QString& ProjectName, const QStringList& Folders,
                        const QString& FileTypes, const QStringList& ExcludeFilters,
                        const QString& RootFolder) {
    if (GScanner)
        GScanner->StartPreCacheFiles(ProjectName, Folders, FileTypes, ExcludeFilters, RootFolder);
}
