#pragma once
// The project's files of Go to Anything, taken in and ranked on a thread of their own so that
// the window's thread never waits for them: the list is read and prepared there, every query is
// ranked there, and the window's thread receives only finished batches of the first rows, through
// queued calls. A new query replaces the one being ranked (a generation counter the worker keeps
// checking), and a query that adds characters to one ranked before looks only at that one's
// matches. The owner's destruction stops and joins the thread.
#include "search/fuzzyrank.h"
#include "search/projectfolder.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

// One finished ranking as the window shows it.
struct TFileRankBatch {
    quint64 Generation = 0;
    QString FileFilter;
    TFileFilteringResults Results; // the first BatchRows results, best first
    QStringList Rows;              // their rows (FileRowHtml)
    qsizetype Examined = 0;        // files looked at: every file, or an earlier query's matches
    qsizetype Matched = 0;         // files whose name or path matched
};

class TFileRanker {
public:
    // Rows in a batch: as many as the window lists.
    static constexpr int BatchRows = 50;

    // Made on the thread the notices are to run on.
    TFileRanker();
    ~TFileRanker();
    TFileRanker(const TFileRanker&) = delete;
    TFileRanker& operator=(const TFileRanker&) = delete;

    // Starts the worker on the files of Project (its masks, without what its exclusion filters
    // leave out), with paths relative to its root folder; OnLoaded follows once they are ready.
    void Start(const TSearchProject& Project);
    // Starts the worker on a list already made: file names and root-relative paths in order.
    void Start(const QStringList& Names, const QStringList& Paths);
    // Ranks FileFilter once the list is ready; a ranking asked for before is abandoned and its
    // batch never delivered.
    void Rank(const QString& FileFilter);
    // Abandons the ranking asked for last: its batch is never delivered.
    void Cancel();
    // Tells the worker to end without waiting for it; nothing is delivered after this.
    void RequestStop();
    // Ends the worker and joins it.
    void Stop();
    bool StopRequested() const { return FStop.load(); }

    // On the thread that made the ranker: the list is ready with Count files; a batch of the
    // query asked for last.
    std::function<void(int Count)> OnLoaded;
    std::function<void(const TFileRankBatch& Batch)> OnRanked;

    // Counted work, read on any thread: rankings finished and abandoned since the start.
    int Finished() const { return FFinished.load(); }
    int Abandoned() const { return FAbandoned.load(); }

    // Tests: called on a worker every time a ranking checks whether to go on.
    static std::function<void(const TFileRanker& Ranker)>& CheckHook();

private:
    using TTakeIn = std::function<bool(TFileRankList& List)>;
    void StartWith(TTakeIn TakeIn);
    void Run(const TTakeIn& TakeIn);
    struct TNarrowing;
    void RankOne(const TFileRankList& List, const QString& FileFilter, quint64 Generation,
                 std::vector<TNarrowing>& Chain);
    bool Replaced(quint64 Generation) const;
    void Post(std::function<void()> Call);

    // Lives on the owner's thread: the worker's notices are queued to it and vanish with it.
    std::unique_ptr<QObject> FContext;
    std::atomic<quint64> FGeneration{0};
    std::atomic<bool> FStop{false};
    std::atomic<int> FFinished{0};
    std::atomic<int> FAbandoned{0};
    std::mutex FMutex;
    std::condition_variable FWake;
    QString FQuery;             // under FMutex
    quint64 FQueryGeneration{}; // under FMutex: the generation FQuery was asked with
    std::thread FThread;
};
