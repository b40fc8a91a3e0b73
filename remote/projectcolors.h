#pragma once
// The colours a project's pages and style sheets use, for the colour pickers' list of the
// project's colours: found in the project's HTML, CSS, PHP, Smarty and Twig files and kept in
// projects_colors.ini, one section per project of bare lines, sorted, each once. A finished
// scan replaces the project's section whole; a stopped one leaves it as it was.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TEventGate;

// What a scan reads, taken on the user-interface thread so that the scan itself touches no
// shared setting.
struct TColorScanJob {
    QString Name;
    QString RootFolder;
    QString FileTypes;
    QStringList ExcludeFilters;
    // The extension lists of the HTML, CSS, PHP, Smarty and Twig file-type groups.
    QStringList GroupExtensions;
};
// False when Name is empty, is no project or has no root folder. UI thread.
bool PrepareColorScan(const QString& Name, TColorScanJob& Job);

// Work done, for tests and the benchmark.
struct TColorScanCounts {
    qint64 FilesListed = 0; // after the exclusions
    qint64 FilesRead = 0;
};
// The colours of the job's files, sorted without regard to case, each once; false (Colors
// empty) when Stop was set before the end. Any thread; never touches the colours file.
bool CollectProjectColors(const TColorScanJob& Job, std::atomic<bool>& Stop, QStringList& Colors,
                          TColorScanCounts* Counts = nullptr);
// Replaces the project's section of projects_colors.ini with Colors. UI thread.
void StoreProjectColors(const QString& Name, const QStringList& Colors);
// The list as the pickers read it: each colour followed by a line break.
QString ColorListText(const QStringList& Colors);

// The whole scan on the calling thread: Result the colours found, empty when there was nothing
// to scan or Stop was set (the stored list then stays as it was).
void ScanProjectColors(const QString& Name, std::atomic<bool>& Stop, QString& Result);

// A scan on its own thread. The result comes back on the user-interface thread; the owner stops
// the scan and joins its thread when it is destroyed, and no result arrives after that.
class TProjectColorScan {
public:
    // Result: the colours found, empty when the scan was stopped (nothing stored then).
    using TDone = std::function<void(const QString& Result)>;
    TProjectColorScan();
    ~TProjectColorScan();

    // False when a scan runs already or the project has nothing to scan (Done is not called).
    bool Start(const QString& Name, TDone Done);
    // The running scan ends as soon as it sees the flag; its Done gets an empty result.
    void Stop();
    bool Running() const { return FRunning; }

private:
    void Finished(bool Completed, const QString& Name, const QStringList& Colors);
    void Join();

    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::shared_ptr<TEventGate> FGate;
    TDone FDone;
    bool FRunning = false;
};
