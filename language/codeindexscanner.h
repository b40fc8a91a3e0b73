#pragma once
// The code index scanner: one worker thread that keeps the project indexes (codeindexdb.h)
// current. It runs two kinds of work: a full scan of a project (list its PHP, CSS and
// JavaScript files, compare them with the index by modification time and size, parse what is
// new or changed, drop what went away) and single-file scans after a document was saved.
// Saved files wait in a first-in first-out queue, one entry per file and project; full scans
// wait in a list of their own, one per project, until their turn comes: a request is never
// dropped. Each scan writes its changes in one transaction at its end, so a reader sees the
// index before or after it, never half of it; an aborted scan leaves the index as it was.
//
// The owner (the program: StartCodeIndexScanner) stops and joins the thread, and the thread
// listing the files for the AI prompt beside it. The user-interface thread never waits for the
// scanner: asking for a new full scan aborts the running one without waiting, and progress,
// "new data" and the notice of an index made again come back to it by queued calls.
#include "language/codeindexdb.h"
#include "language/codeindexproject.h"
#include "language/jsitems.h"
#include "language/phpsource.h"
#include "language/stylesheet.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What the scanner borrows from the completion side of the code index and the style sheet
// readers: by default CollectCssItems, RemoveDuplicatePhpItems, RemoveDuplicateCssItems and
// EmptyProjectItemCaches; tests put their own in. Unset entries do nothing.
struct TCodeIndexScanHooks {
    // Appends the classes and ids (with WithVars the custom properties) of a style sheet file.
    // Runs on the scanner thread.
    std::function<void(const QString& FileName, TCSSItems& Items, bool WithVars)> CollectCssItems;
    // The de-duplications of a scan's items (scanner thread).
    std::function<void(TPhpItems& Items)> RemoveDuplicatePhpItems;
    std::function<void(TCSSItems& Items)> RemoveDuplicateCssItems;
    // Empties the project's PHP, CSS and JavaScript item caches (user-interface thread).
    std::function<void()> EmptyProjectCaches;
};
TCodeIndexScanHooks DefaultCodeIndexScanHooks();
void SetCodeIndexScanHooks(const TCodeIndexScanHooks& Hooks);
TCodeIndexScanHooks CodeIndexScanHooks();

// One queued single-file request.
struct TLibraryScannerFileQueueItem {
    QString FileName;
    QString Project;
    QString FileTypes;
    QStringList ExcludeFilters;
    QString RootFolder;
    // The project's folders: a damaged index found by this request is made again and the
    // project scanned in full.
    QStringList Folders;
};
using TLibraryScannerFileQueue = std::deque<TLibraryScannerFileQueueItem>;

class TLibraryScannerThread {
public:
    // Starts the thread, which waits for work.
    TLibraryScannerThread();
    // Aborts what runs, stops the thread and the listing thread and joins both.
    ~TLibraryScannerThread();
    TLibraryScannerThread(const TLibraryScannerThread&) = delete;
    TLibraryScannerThread& operator=(const TLibraryScannerThread&) = delete;

    // Asks for a full scan of a project (DontDeleteMissingFiles false: its Folders are listed
    // and compared with the index) or a scan of the given files only (true: they replace their
    // rows). It waits until the running scan and the saved files before it are done, replacing
    // an earlier waiting full scan of the same project. EmptyIndex drops everything the index
    // holds when the scan stores its result; OnlyWhenDue runs the scan only when the upgrade of
    // the index says one is due (a project switch). Always true: the request is kept.
    bool StartScanning(const QString& Projectname, const QString& FileTypes,
                       const QStringList& FileList, const QStringList& sarFolders,
                       const QStringList& ExcludeFilters, const QString& RootFolder,
                       bool DontDeleteMissingFiles, bool EmptyIndex = false,
                       bool OnlyWhenDue = false);
    // Queues a saved file, unless the same file of the same project already waits.
    void AddQueueItem(const QString& Projectname, const QString& Filename, const QString& FileTypes,
                      const QStringList& ExcludeFilters, const QString& RootFolder,
                      const QStringList& Folders = QStringList());
    // Wakes the thread.
    void ResumeScanning();
    // Asks the running scan to stop and returns at once; waiting work then runs.
    void AbortScanning();
    // The same, then waits up to MaxTime ms for the scan to stop; true when nothing runs.
    bool AbortScanningAndWait(int MaxTime);
    // Waits up to MaxTime ms until nothing runs or waits (tests, shut-down).
    bool WaitUntilIdle(int MaxTime);
    bool Scanning() const { return FScanningFlag.load(); }

    // The refresh flags of the completion caches (codeindexflags.h).
    bool SafeIsbRefreshPhpItemsFromFiles() const;
    bool SafeIsbRefreshCSSItemsFromFiles() const;
    bool SafeIsbRefreshJsItemsFromFiles() const;

    // The project's indexable files, sorted: the listing of the last full scan or of an earlier
    // call when it was made for the same project and masks, else a new one (on the calling
    // thread). Empty when the listing was stopped.
    QStringList GetFilesList(const QString& ProjectName, const QString& FileTypes,
                             const QStringList& sarFolders, const QStringList& ExcludeFilters,
                             const QString& RootFolder);
    // Lists a project's files on the listing thread, so that their number is known
    // (ScannedFilesCount) and GetFilesList answers from the cache. A newer request replaces
    // one that has not started.
    void StartPreCacheFiles(const QString& ProjectName, const QStringList& Folders,
                            const QString& FileTypes, const QStringList& ExcludeFilters,
                            const QString& RootFolder);
    // The number of files of the last complete listing; written in one place, under the lock.
    int ScannedFilesCount() const { return FScannedFilesCount.load(); }

    // The scan log, empty for none (also CodeIndexSettings().LogFileName at creation).
    void SetLogFileName(const QString& Name);
    QString LogFileName() const;

    // Called on the thread that made the scanner (by queued calls): files parsed of files to
    // parse, now and then during a scan; after each scan that was not aborted; when a damaged
    // index was moved aside (to Aside) and made again.
    std::function<void(const QString& Project, int Parsed, int Total)> OnProgress;
    std::function<void(const QString& Project)> OnNewData;
    std::function<void(const QString& Project, const QString& Aside)> OnIndexRebuilt;

    // Scans finished and aborted since the start (tests).
    int FinishedScans() const { return FFinishedScans.load(); }
    int AbortedScans() const { return FAbortedScans.load(); }

private:
    struct TScanJob {
        bool IsFileRequest = false;
        QString ProjectName;
        QString FileTypes;
        QStringList FileList;
        QStringList FolderList;
        QStringList ExcludeFilters;
        QString RootFolder;
        bool DontDeleteMissingFiles = false;
        bool EmptyIndex = false;
        bool OnlyWhenDue = false;
    };
    void Execute();
    // False when the job changed nothing (skipped, failed or aborted).
    bool RunJob(const TScanJob& Job);
    bool ListFiles(const QStringList& Folders, QStringList& List, const QString& RootFolder,
                   const QStringList& ExcludeFilters, const QString& FileTypes,
                   std::atomic<bool>& Abort) const;
    void ParseFiles(const QString& Project, const QStringList& List);
    bool SaveProject(const TScanJob& Job, const QStringList& Parsed, const QList<qint64>& StaleIds);
    void WriteLog(const QString& Text) const;
    void ClearFilesListCache();
    void StoreListing(const QString& ProjectName, const QString& FileTypes,
                      const QStringList& List);
    void PreCacheExecute();
    void Notify(std::function<void()> Call);

    // Guards everything below it up to the listing thread's request; the long steps run
    // outside it. The standard library's mutex and condition variables rather than Qt's:
    // ThreadSanitizer follows them through a wait, but not QWaitCondition's.
    mutable std::mutex FLock;
    std::condition_variable FEvent;     // work arrived, or the thread is to end
    std::condition_variable FIdleEvent; // a scan ended
    bool FTerminated = false;
    TLibraryScannerFileQueue FFileQueue;
    std::deque<TScanJob> FFullScans;
    QString FLogFileName;
    QStringList FCachedFileList;
    QString FCachedProjectName;
    QString FCachedFileTypes;
    bool FFilesListCacheValid = false;
    // The listing thread's request.
    bool FPreCacheWaiting = false;
    TScanJob FPreCacheRequest;
    std::condition_variable FPreCacheEvent;

    std::atomic<bool> FAbortFlag{false};
    std::atomic<bool> FScanningFlag{false};
    std::atomic<bool> FStopListing{false};
    std::atomic<int> FScannedFilesCount{0};
    std::atomic<int> FFinishedScans{0};
    std::atomic<int> FAbortedScans{0};

    // The scanner thread's own: the items of the scan that runs, and the stamps of its files
    // taken as they were read.
    TPhpItems rezPHPItems;
    TCSSItems CssItems;
    TPArrJsItems JsItems;
    QHash<QString, TIndexFileStamp> FParsedStamps;

    std::unique_ptr<QObject> FNotifier;
    std::thread FThread;
    std::thread FPreCacheThread;
};

// ---- module ----

// The program's one scanner: made at start-up (the refresh flags set, the bad-index handler
// installed), freed at shut-down (the project caches emptied, the library items freed, running
// scans aborted, the threads joined). Null outside.
void StartCodeIndexScanner();
void StopCodeIndexScanner();
TLibraryScannerThread* CodeIndexScanner();

// With a FileName inside one of the project's folders: queues it. Without: a full scan of the
// folders (joined with "|"), emptying the index first when EmptyIndex. The project's caches are
// emptied either way. Nothing for an empty project name or without the scanner.
void ScanProject(const QString& ProjectName, const QString& FileTypes, const QString& FoldersText,
                 const QString& FileName, const QStringList& ExcludeFilters,
                 const QString& RootFolder, bool EmptyIndex);
// ScanProject for the current project with a saved file.
void QueueSavedFileForScan(const QString& FileName);
// After the current project changed: the caches emptied, and a full scan when the index was
// upgraded or lists fewer than 10000 files (decided on the scanner thread).
void ProjectSwitchedForIndex();
// The listing thread of the scanner for these values.
void StartPreCacheFiles(const QString& ProjectName, const QStringList& Folders,
                        const QString& FileTypes, const QStringList& ExcludeFilters,
                        const QString& RootFolder);

// The items the index keeps of one file.
void ParsePhpFileForIndex(const QString& FileName, TPhpItems& Items);
void ParseJsFileForIndex(const QString& FileName, TPArrJsItems& Items);
