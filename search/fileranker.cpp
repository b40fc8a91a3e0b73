#include "search/fileranker.h"
#include "foundation/proclib.h"
#include "foundation/stringprocs.h"

#include <QObject>

#include <algorithm>

// The matches of a query ranked before: a query that starts with its folded form need look at
// no other file.
struct TFileRanker::TNarrowing {
    QString Folded;
    std::vector<int> Matches;
};

namespace {

// Queries kept for narrowing: enough for a long name typed character by character, and at most
// this many lists of matches in memory, the longest of which is the first and shortest query's.
constexpr size_t MostNarrowings = 32;

} // namespace

std::function<void(const TFileRanker&)>& TFileRanker::CheckHook() {
    static std::function<void(const TFileRanker&)> hook;
    return hook;
}

TFileRanker::TFileRanker() : FContext(std::make_unique<QObject>()) {}

TFileRanker::~TFileRanker() {
    Stop();
}

void TFileRanker::Start(const TSearchProject& Project) {
    StartWith([this, Project](TFileRankList& List) {
        const QString root = ExcludeTrailingSlash(Project.RootFolder);
        QStringList files;
        int skipped = 0;
        FindFiles(root, Project.FileTypes, true, FStop, files, true, skipped);
        if (FStop.load())
            return false;
        RemoveExcludedPaths(files, Project.ExcludeFilters, Project.RootFolder);
        QStringList names;
        QStringList paths;
        names.reserve(files.size());
        paths.reserve(files.size());
        // Every file the walk found begins with the root and "/"; the general removal is for
        // any that would not.
        const QString prefix = root + u'/';
        for (qsizetype i = 0; i < files.size(); ++i) {
            if ((i & 4095) == 0 && FStop.load())
                return false;
            const QString& file = files[i];
            // The name after the last "/": what QFileInfo gives for these paths, without
            // making one per file.
            names << file.mid(file.lastIndexOf(u'/') + 1);
            if (file.size() > prefix.size() && file.startsWith(prefix))
                paths << file.mid(prefix.size());
            else
                paths << RemoveBasePath(root, file);
        }
        List.SetFiles(names, paths);
        return !FStop.load();
    });
}

void TFileRanker::Start(const QStringList& Names, const QStringList& Paths) {
    StartWith([this, Names, Paths](TFileRankList& List) {
        List.SetFiles(Names, Paths);
        return !FStop.load();
    });
}

void TFileRanker::StartWith(TTakeIn TakeIn) {
    Stop();
    // A fresh context: whatever a worker before posted goes with the old one.
    FContext = std::make_unique<QObject>();
    {
        const std::lock_guard lock(FMutex);
        FStop = false;
        FQuery.clear();
        FQueryGeneration = 0;
    }
    ++FGeneration;
    FFinished = 0;
    FAbandoned = 0;
    FThread = std::thread([this, TakeIn = std::move(TakeIn)] { Run(TakeIn); });
}

void TFileRanker::Rank(const QString& FileFilter) {
    {
        const std::lock_guard lock(FMutex);
        FQuery = FileFilter;
        FQueryGeneration = ++FGeneration;
    }
    FWake.notify_one();
}

void TFileRanker::Cancel() {
    ++FGeneration;
}

void TFileRanker::RequestStop() {
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
}

void TFileRanker::Stop() {
    RequestStop();
    if (FThread.joinable())
        FThread.join();
}

bool TFileRanker::Replaced(quint64 Generation) const {
    if (const auto& hook = CheckHook())
        hook(*this);
    return FStop.load() || FGeneration.load() != Generation;
}

void TFileRanker::Post(std::function<void()> Call) {
    QMetaObject::invokeMethod(FContext.get(), std::move(Call), Qt::QueuedConnection);
}

// ---- on the worker ----------------------------------------------------------------------------

void TFileRanker::Run(const TTakeIn& TakeIn) {
    // The list and the narrowings live and die on this thread: a large project's strings are
    // freed here, not on the window's thread.
    TFileRankList list;
    if (!TakeIn(list))
        return;
    Post([this, count = list.Count()] {
        if (!FStop.load() && OnLoaded)
            OnLoaded(count);
    });
    std::vector<TNarrowing> chain;
    quint64 handled = 0;
    for (;;) {
        QString query;
        quint64 generation = 0;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [&] { return FStop.load() || FQueryGeneration != handled; });
            if (FStop.load())
                return;
            query = FQuery;
            generation = handled = FQueryGeneration;
        }
        if (Replaced(generation))
            ++FAbandoned;
        else
            RankOne(list, query, generation, chain);
    }
}

void TFileRanker::RankOne(const TFileRankList& List, const QString& FileFilter, quint64 Generation,
                          std::vector<TNarrowing>& Chain) {
    const QString folded = FuzzyFold(FileFilter.toLower());
    // The chain holds queries each starting with the one before; what the new one does not
    // start with goes, and the longest left gives the candidates.
    while (!Chain.empty() && !folded.startsWith(Chain.back().Folded))
        Chain.pop_back();
    const std::vector<int>* candidates = Chain.empty() ? nullptr : &Chain.back().Matches;
    TFileRankBatch batch;
    std::vector<int> matches;
    if (!List.RankAmong(FileFilter, candidates, BatchRows, batch.Results, matches,
                        [this, Generation] { return Replaced(Generation); })) {
        ++FAbandoned;
        return;
    }
    batch.Examined = candidates ? qsizetype(candidates->size()) : qsizetype(List.Count());
    batch.Matched = qsizetype(matches.size());
    if (!folded.isEmpty() && (Chain.empty() || Chain.back().Folded != folded)) {
        if (Chain.size() >= MostNarrowings)
            Chain.erase(Chain.begin());
        Chain.push_back({folded, std::move(matches)});
    }
    if (batch.Results.size() > size_t(BatchRows))
        batch.Results.resize(size_t(BatchRows));
    for (const TFileFilteringResult& result : batch.Results)
        batch.Rows << FileRowHtml(result, FileFilter);
    if (Replaced(Generation)) {
        ++FAbandoned;
        return;
    }
    ++FFinished;
    batch.Generation = Generation;
    batch.FileFilter = FileFilter;
    Post([this, batch = std::move(batch)] {
        // A query asked for since, a cancel or a stop make this batch stale.
        if (!FStop.load() && batch.Generation == FGeneration.load() && OnRanked)
            OnRanked(batch);
    });
}
