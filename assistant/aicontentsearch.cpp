/*
 * Searches file contents on a worker thread and turns the hits into the text a tool call returns.
 * SearchContentAsync vets the paths, starts a TThreadedSearcher and puts it in the registry;
 * Execute collects the hits and posts the completion to the main thread, which formats the text,
 * hands it over and releases the searcher. The registry owns the content and glob searches, maps
 * tool call ids to them and remembers cancelled ids. Cancelling only raises a stop flag, while
 * shut-down empties the registry first, so a completion still in the queue finds its serial gone
 * and stays silent.
 */
#include "assistant/aicontentsearch.h"

#include "assistant/aiglobsearch.h"
#include "assistant/aitoolpaths.h"
#include "foundation/proclib.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"
#include "search/filesearch.h"
#include "search/projectfolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

// Optional hook, called once a file's hits have been taken over and before the result limit is
// checked, so Stop does not yet reflect a limit reached by that same file.
std::function<void(const QString& FileName, const std::atomic<bool>& Stop)> OnToolSearchFileDone;

namespace {

const QString ContentHeader = QStringLiteral("# Content Search Results");
const QString Crlf = QStringLiteral("\r\n");

// The line of Text that holds the 0-based offset At, without its line break.
QString ContentLineAt(const QString& Text, qsizetype At) {
    // An offset outside the text is pulled to its nearest end. With "ab\ncd", offset 3 gives "cd"
    // and offset 2, the break itself, gives "ab"; the '\n' of a CR LF pair gives an empty line,
    // because the '\r' before it already stops the walk back.
    At = std::clamp<qsizetype>(At, 0, Text.size());
    qsizetype from = At;
    while (from > 0 && Text[from - 1] != u'\n' && Text[from - 1] != u'\r')
        --from;
    qsizetype to = At;
    while (to < Text.size() && Text[to] != u'\n' && Text[to] != u'\r')
        ++to;
    return Text.mid(from, to - from);
}

QString NotFoundText(int NotFound) {
    return NotFound == 1 ? QStringLiteral("1 file was not found.")
                         : QStringLiteral("%1 files were not found.").arg(NotFound);
}

// The vectors own the searches; the id maps only borrow pointers into them, so an entry must leave
// both under the same lock. Cancelled holds glob ids too, although ContentLock guards it. The two
// locks are taken one after the other, never nested, so no lock order has to be kept.
struct TSearchRegistry {
    std::mutex ContentLock; // Content, ContentIds, Cancelled
    std::vector<std::unique_ptr<TThreadedSearcher>> Content;
    QHash<QString, TThreadedSearcher*> ContentIds;
    QSet<QString> Cancelled;
    std::mutex GlobLock; // Globs, GlobIds
    std::vector<std::unique_ptr<TThreadedGlobber>> Globs;
    QHash<QString, TThreadedGlobber*> GlobIds;
};

// Built on first use; C++ guarantees that concurrent first calls still create a single registry.
TSearchRegistry& Registry() {
    static TSearchRegistry registry;
    return registry;
}

// The first search registered ties the shut-down to the end of the event loop, so that no
// search outlives the program's window even when nobody else asks.
void StopSearchesWhenTheLoopEnds() {
    // The connection is attempted a single time, at the first registration, so the application
    // object must exist by then.
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { ShutdownToolSearches(); });
    });
}

// Takes the entry of that serial out of a list and its ids out of the map, under the caller's
// lock; the caller destroys it after letting go of the lock (destroying joins the thread).
template <typename T>
std::unique_ptr<T> TakeOut(std::vector<std::unique_ptr<T>>& List, QHash<QString, T*>& Ids,
                           std::uint64_t Serial) {
    const auto it = std::find_if(List.begin(), List.end(), [&](const std::unique_ptr<T>& S) {
        return S->Serial() == Serial;
    });
    // An unknown serial gives null, so releasing a search that shut-down has already taken does
    // nothing.
    if (it == List.end())
        return nullptr;
    // Moved out before the erase: erasing the owning pointer would destroy the search, and so join
    // its thread, while the caller still holds the lock.
    std::unique_ptr<T> taken = std::move(*it);
    List.erase(it);
    // Ids are found by pointer value, as the entry does not know its own id. A search registered
    // without an id simply has no match here.
    for (auto id = Ids.begin(); id != Ids.end();)
        id = id.value() == taken.get() ? Ids.erase(id) : std::next(id);
    return taken;
}

} // namespace

// ---- the searcher ---------------------------------------------------------------------------

TThreadedSearcher::TThreadedSearcher() = default;

TThreadedSearcher::~TThreadedSearcher() {
    // Execute reads this object's fields from the thread, so the thread must have ended before
    // they are destroyed.
    StopAndJoin();
}

// Runs on the search's thread. It reads the fields set before Start, searches either the named
// files or each folder in turn, and gathers the hits in locals that are finally moved into the
// posted completion.
void TThreadedSearcher::Execute() {
    TSearchResults results;
    int total = 0;
    int notFound = 0;
    int excluded = 0;
    int processed = 0;
    // A limit of zero or less still collects one hit.
    const int maximum = std::max(MaxResults, 1);
    bool limitHit = false;

    TFileSearchParams params;
    params.Options.Search = SearchText;
    params.Options.RegEx = IsRegex;
    params.Options.CaseSensitive = CaseSensitive;
    // Whole-word matching is dropped for regular expressions and for texts that
    // IsWholeWordSearchText turns down.
    params.Options.WholeWords = !IsRegex && WholeWordsOnly && IsWholeWordSearchText(SearchText);
    params.Filter = FileTypes.isEmpty() ? QStringLiteral("*.*") : FileTypes.join(u';');
    params.Subfolders = Recursive;
    params.Threads = UseParallel ? std::clamp(MaxThreads, 1, 4) : 1;
    params.SerialUpTo = 20;

    const auto onFile = [&](TFileSearchResult&& R) {
        ++processed;
        // Records is a flat list with four numbers per hit: position, length, line, column. Eight
        // numbers give hits at i = 0 and i = 4, whose offsets are Starts[0] and Starts[1]. The i +
        // 3 test ignores an incomplete last group.
        for (qsizetype i = 0; i + 3 < R.Records.size() && total < maximum; i += 4) {
            TSearchResult r;
            r.FileName = R.FileName;
            r.Position = R.Records[i];
            r.Length = R.Records[i + 1];
            r.LineNumber = R.Records[i + 2];
            r.ColumnNumber = R.Records[i + 3];
            // Starts, when filled, holds 0-based offsets into Text. Otherwise the 1-based position
            // is used, less one.
            const qsizetype at = R.Starts.isEmpty() ? R.Records[i] - 1 : R.Starts[i / 4];
            r.LineContent = ContentLineAt(R.Text, at);
            results.append(r);
            ++total;
        }
        if (OnToolSearchFileDone)
            OnToolSearchFileDone(R.FileName, FStopRequested);
        // The limit counts as hit as soon as the total reaches it, even if no further match
        // exists: with a maximum of 50, exactly 50 hits set limitHit. Raising the stop flag also
        // keeps the remaining folders from being searched.
        if (total >= maximum) {
            limitHit = true;
            FStopRequested = true;
        }
    };
    // A failure inside the run (memory for a huge file) ends the search with what it found:
    // the completion still comes.
    const auto run = [&](TFileSearchParams& P) {
        try {
            const TFileSearchSummary summary = RunFileSearch(P, FStopRequested, nullptr, onFile);
            excluded += summary.Excluded;
        } catch (const std::exception&) {
            // Also ends the folder loop below, so a failure in one folder does not lead on to the
            // next.
            FStopRequested = true;
        }
    };

    // A search stopped before it got going skips the work but still reports its completion.
    if (!FStopRequested) {
        // Named files take precedence: when there are some, Directories is not looked at.
        if (!SpecificFiles.isEmpty()) {
            for (const QString& name : SpecificFiles) {
                // Empty names count as not found; SearchContentAsync passes blank entries on as
                // empty strings for this.
                if (!name.isEmpty() && QFileInfo(name).isFile())
                    params.Files << name;
                else
                    ++notFound;
            }
            if (!params.Files.isEmpty())
                run(params);
        } else {
            for (const QString& folder : Directories) {
                if (FStopRequested)
                    break;
                // A folder that has disappeared since the request was checked is passed over
                // without being counted.
                if (!QFileInfo(folder).isDir())
                    continue;
                params.Folder = folder;
                // The same params serve every folder, so what the previous one set must be
                // cleared, or its excludes would carry over to a folder outside the project.
                params.ExcludeFilters.clear();
                params.ProjectRoot.clear();
                // Both sides get a trailing slash so that only whole folder names match: without
                // it a root "/work/app" would also claim "/work/app2". The root folder itself
                // still matches.
                const QString root = IncludeTrailingSlash(ProjectRoot);
                if (RespectExcludes && !ProjectRoot.isEmpty() &&
                    IncludeTrailingSlash(folder).startsWith(root)) {
                    params.ExcludeFilters = ProjectExcludeFilters;
                    params.ProjectRoot = ProjectRoot;
                }
                run(params);
            }
        }
    }
    MarkFinished();
    if (OnCompleted) {
        const bool timedOut = TimedOut();
        // The callback is copied and the results moved into the posted call, so it needs nothing
        // from this searcher. That matters because the callback made by SearchContentAsync
        // releases the searcher while it is still running.
        RunOnMainThreadLater([call = OnCompleted, results = std::move(results), total, timedOut,
                              notFound, limitHit, excluded, processed] {
            call(results, total, timedOut, notFound, limitHit, excluded, processed);
        });
    }
}

// The caller owns the returned search, which is already running; destroying it stops and joins it.
std::unique_ptr<TThreadedSearcher>
StartThreadedSearch(const QString& SearchText, bool IsRegex, bool CaseSensitive, bool WholeWords,
                    const QStringList& Directories, const QStringList& FileTypes, int MaxResults,
                    bool RespectExcludes, bool Recursive, const TSearchCompletedEvent& OnCompleted,
                    const QStringList& SpecificFiles, int TimeoutSeconds) {
    auto searcher = std::make_unique<TThreadedSearcher>();
    searcher->SearchText = SearchText;
    searcher->IsRegex = IsRegex;
    searcher->CaseSensitive = CaseSensitive;
    searcher->WholeWordsOnly = WholeWords;
    searcher->Directories = Directories;
    searcher->FileTypes = FileTypes;
    searcher->MaxResults = MaxResults;
    searcher->RespectExcludes = RespectExcludes;
    searcher->Recursive = Recursive;
    searcher->OnCompleted = OnCompleted;
    searcher->SpecificFiles = SpecificFiles;
    // A negative timeout becomes 0; 30 seconds become 30000.
    searcher->TimeoutMs = unsigned(std::max(TimeoutSeconds, 0)) * 1000u;
    TSearchProject project;
    // The project is read here, before the thread starts. Without one ProjectRoot stays empty and
    // Execute applies no project excludes.
    if (LoadCurrentProject(project)) {
        searcher->ProjectRoot = project.RootFolder;
        searcher->ProjectExcludeFilters = project.ExcludeFilters;
    }
    // Comes last, since the thread reads the fields above without a lock.
    searcher->Start();
    return searcher;
}

// ---- the tool -------------------------------------------------------------------------------

void SearchContentAsync(const QString& SearchText, bool IsRegex, bool CaseSensitive,
                        const TContentSearchCompletedCallback& OnCompleted,
                        const QStringList& Directories, const QStringList& FilePatterns,
                        int MaxResults, int TimeoutSeconds, const QStringList& Files,
                        int MaxLineLength, const QString& ToolCallId) {
    if (!OnCompleted)
        return;
    // Answered at once, before returning, and the one answer that passes false.
    if (SearchText.isEmpty()) {
        OnCompleted(ContentHeader + Crlf +
                        QStringLiteral("Empty search text provided. Please specify a search "
                                       "term.") +
                        Crlf,
                    false);
        return;
    }
    const QString base = GetToolBaseFolder();
    bool noBase = false;
    bool resolvedAny = false;
    QStringList files;
    QString refusal;
    for (const QString& name : Files) {
        if (name.trimmed().isEmpty()) {
            // Kept as an empty entry so that the search counts it among the files not found.
            files << QString();
            continue;
        }
        const QString path = ResolveToolPath(name, base);
        if (path.isEmpty()) {
            noBase = true;
            continue;
        }
        // One refused path ends the whole request, even when the others would be accepted. The
        // refusal becomes the answer further down.
        refusal = ToolPathRefusal(path, base);
        if (!refusal.isEmpty())
            break;
        files << path;
        resolvedAny = true;
    }
    QStringList folders;
    QStringList missing;
    // Folders matter only when no files were named.
    if (Files.isEmpty() && refusal.isEmpty()) {
        // Without directories, one empty entry goes through ResolveToolFolder like the others.
        const QStringList entries = Directories.isEmpty() ? QStringList{QString()} : Directories;
        for (const QString& entry : entries) {
            const QString folder = ResolveToolFolder(entry, base);
            if (folder.isEmpty()) {
                noBase = true;
                continue;
            }
            refusal = ToolPathRefusal(folder, base);
            if (!refusal.isEmpty())
                break;
            // Missing folders do not stop the search as long as another exists; they are listed at
            // the end of the answer. They are quoted as the caller wrote them, or by resolved path
            // when the entry was blank.
            if (QFileInfo(folder).isDir())
                folders << folder;
            else
                missing << u'"' + (entry.trimmed().isEmpty() ? folder : entry) + u'"';
        }
    }
    if (!refusal.isEmpty()) {
        OnCompleted(ContentHeader + Crlf + refusal + Crlf, true);
        return;
    }
    // Nothing is left to search. A missing base takes precedence over missing folders in the
    // message. Named files that resolved get past this even if they do not exist; the search
    // counts those.
    if (folders.isEmpty() && !resolvedAny) {
        OnCompleted(ContentHeader + Crlf +
                        (noBase ? QStringLiteral("No project is open and no file is currently "
                                                 "active. Open a project or file first.")
                                : QStringLiteral("Directory not found: ") +
                                      missing.join(QLatin1String(", "))) +
                        Crlf,
                    true);
        return;
    }
    const QString missingText = missing.isEmpty() ? QString()
                                                  : QStringLiteral("Directory not found "
                                                                   "(skipped): ") +
                                                        missing.join(QLatin1String(", "));
    // Filled before the completion can run: both happen on this thread.
    auto serial = std::make_shared<std::uint64_t>(0);
    // Captures by value, so the serial is shared through its pointer: the number written after the
    // start is visible here. The two unnamed arguments are the limit and excluded counts'
    // neighbours; only the excluded count goes unused.
    const auto done = [=](const TSearchResults& Results, int TotalFound, bool TimedOut,
                          int NotFound, bool LimitHit, int, int Processed) {
        if (!IsContentSearchRegistered(*serial))
            return; // shut down
        QString text;
        // A timeout replaces the whole answer: hits found before it are not shown.
        if (TimedOut) {
            text = ContentHeader + Crlf +
                   QStringLiteral("Search timed out after %1 seconds. Please try a more specific "
                                  "search.")
                       .arg(TimeoutSeconds) +
                   Crlf;
        } else if (TotalFound >= 1 && !Results.isEmpty()) {
            text = FormatSearchResults(Results, MaxResults, LimitHit, NotFound, SearchText,
                                       MaxLineLength, IsRegex);
        } else {
            text = ContentHeader + Crlf +
                   QStringLiteral("No matches found for \"%1\"").arg(SearchText) + Crlf;
            if (Processed > 0)
                text += QStringLiteral("Searched %1 files.").arg(Processed) + Crlf;
            if (NotFound > 0)
                text += Crlf + NotFoundText(NotFound) + Crlf;
        }
        if (!missingText.isEmpty())
            text += Crlf + missingText + Crlf;
        // The answer goes out while the search is still registered, so AnyToolSearchRunning is
        // still true inside the callback. The release then destroys the searcher.
        OnCompleted(text, true);
        ReleaseContentSearch(*serial);
    };
    // The bare flags mean: no whole-word matching, project excludes respected, subfolders
    // included.
    std::unique_ptr<TThreadedSearcher> searcher =
        StartThreadedSearch(SearchText, IsRegex, CaseSensitive, false, folders, FilePatterns,
                            MaxResults, true, true, done, files, TimeoutSeconds);
    *serial = searcher->Serial();
    // Registering after the start works only because this runs on the main thread, where the
    // completion is queued: it cannot run before the search is in the registry, which it checks
    // first.
    RegisterContentSearch(std::move(searcher), ToolCallId);
}

QString FormatSearchResults(const TSearchResults& Results, int MaxResults, bool LimitHit,
                            int NotFound, const QString& SearchText, int MaxLineLength,
                            bool IsRegex) {
    if (Results.isEmpty())
        return QStringLiteral("No matches found.") + Crlf;
    QString text;
    // Applies the limit again, for callers whose list is longer than MaxResults.
    const qsizetype count = std::min<qsizetype>(Results.size(), std::max(MaxResults, 0));
    for (qsizetype i = 0; i < count; ++i) {
        const TSearchResult& r = Results[i];
        text += QStringLiteral("File: %1").arg(r.FileName) + Crlf;
        text += QStringLiteral("Line: %1, Column: %2").arg(r.LineNumber).arg(r.ColumnNumber) + Crlf;
        // Indentation is trimmed first so that it does not use up the length. The printed column
        // still refers to the untrimmed line.
        text +=
            TruncateLineAroundMatch(r.LineContent.trimmed(), SearchText, MaxLineLength, IsRegex) +
            Crlf;
        text += Crlf;
    }
    if (LimitHit)
        text += QStringLiteral("Note: Search stopped after reaching the maximum result limit. "
                               "Consider using a more specific search query.") +
                Crlf;
    if (NotFound > 0)
        text += Crlf + NotFoundText(NotFound) + Crlf;
    return text;
}

// Cuts a long line to a window around the first match in it and notes the original length. The
// match is looked up again in the line itself, so with several hits on a line each one shows the
// first.
QString TruncateLineAroundMatch(const QString& Line, const QString& SearchText, int MaxLength,
                                bool IsRegex) {
    const qsizetype length = Line.size();
    if (MaxLength >= length)
        return Line;
    qsizetype start = 0; // 1-based; 0: no match
    qsizetype matchLength = SearchText.size();
    bool plain = !IsRegex;
    if (IsRegex) {
        try {
            const TPcreRegEx regex(SearchText, true);
            TRegExMatch match;
            if (regex.Match(Line, 0, match)) {
                start = match.Start() + 1;
                // An empty match, such as one from "^", counts as one character wide.
                matchLength = std::max<qsizetype>(match.Length(), 1);
            }
        } catch (const ERegExError&) {
            // A pattern that does not compile is looked for as plain text.
            plain = true;
        }
    }
    if (plain) {
        // The search may have ignored letter case: such a match is still the one to show.
        qsizetype at = Line.indexOf(SearchText, 0, Qt::CaseSensitive);
        if (at < 0)
            at = Line.indexOf(SearchText, 0, Qt::CaseInsensitive);
        start = at < 0 || SearchText.isEmpty() ? 0 : at + 1;
    }
    const QString suffix = QStringLiteral(" [truncated from %1 chars]").arg(length);
    // The note counts towards MaxLength. Room must not go below zero, because QString::left
    // returns the whole string for a negative length.
    const qsizetype room = std::max<qsizetype>(MaxLength - suffix.size(), 0);
    if (start == 0)
        return Line.left(room) + suffix;
    // Example: 300 characters, MaxLength 100, a 10-character match at 150. The note takes 27, so
    // half is (100 - 27 - 10) / 2 = 31 and the window runs from 119 to 190, 72 characters. The
    // "..." marks are not counted, so the result has 105 characters.
    const qsizetype half = (MaxLength - suffix.size() - matchLength) / 2;
    const qsizetype from = std::max<qsizetype>(1, start - half);
    qsizetype to = std::min(length, start + matchLength + half - 1);
    // Matters when the match is wider than the space. With a 90-character match in the example,
    // half is -8 and the window 158 to 231 cuts into the match at both ends; at 74 characters it
    // is one too long, so it ends at 230.
    if (suffix.size() + (to - from + 1) > MaxLength)
        to = from + MaxLength - suffix.size() - 1;
    // When MaxLength is smaller than the note, the window would have a negative length, and
    // QString::mid takes -1 as "up to the end". This makes it empty instead.
    to = std::max(to, from - 1);
    QString result;
    if (from > 1)
        result += QLatin1String("...");
    result += Line.mid(from - 1, to - from + 1);
    if (to < length)
        result += QLatin1String("...");
    return result + suffix;
}

// ---- the registry ---------------------------------------------------------------------------

void RegisterContentSearch(std::unique_ptr<TThreadedSearcher> Searcher, const QString& Id) {
    StopSearchesWhenTheLoopEnds();
    TSearchRegistry& r = Registry();
    std::lock_guard<std::mutex> locker(r.ContentLock);
    // The pointer must be noted before the move below empties Searcher. Reusing an id points it at
    // the newer search; the older one keeps running but can no longer be cancelled by id.
    if (!Id.isEmpty())
        r.ContentIds.insert(Id, Searcher.get());
    r.Content.push_back(std::move(Searcher));
}

void RegisterGlobSearch(std::unique_ptr<TThreadedGlobber> Globber, const QString& Id) {
    StopSearchesWhenTheLoopEnds();
    TSearchRegistry& r = Registry();
    std::lock_guard<std::mutex> locker(r.GlobLock);
    if (!Id.isEmpty())
        r.GlobIds.insert(Id, Globber.get());
    r.Globs.push_back(std::move(Globber));
}

void ReleaseContentSearch(std::uint64_t Serial) {
    TSearchRegistry& r = Registry();
    // Declared outside the locked block so that the searcher is destroyed, and its thread joined,
    // after the lock is released. Other registry calls need not wait for the join.
    std::unique_ptr<TThreadedSearcher> taken;
    {
        std::lock_guard<std::mutex> locker(r.ContentLock);
        taken = TakeOut(r.Content, r.ContentIds, Serial);
    }
}

void ReleaseGlobSearch(std::uint64_t Serial) {
    TSearchRegistry& r = Registry();
    std::unique_ptr<TThreadedGlobber> taken;
    {
        std::lock_guard<std::mutex> locker(r.GlobLock);
        taken = TakeOut(r.Globs, r.GlobIds, Serial);
    }
}

bool IsContentSearchRegistered(std::uint64_t Serial) {
    TSearchRegistry& r = Registry();
    std::lock_guard<std::mutex> locker(r.ContentLock);
    return std::any_of(r.Content.begin(), r.Content.end(),
                       [&](const auto& S) { return S->Serial() == Serial; });
}

bool IsGlobSearchRegistered(std::uint64_t Serial) {
    TSearchRegistry& r = Registry();
    std::lock_guard<std::mutex> locker(r.GlobLock);
    return std::any_of(r.Globs.begin(), r.Globs.end(),
                       [&](const auto& S) { return S->Serial() == Serial; });
}

// Only asks the search to stop and records the id. The search stays registered until its
// completion releases it; an id that is not registered gives false and is not recorded.
bool CancelContentSearch(const QString& Id) {
    TSearchRegistry& r = Registry();
    std::lock_guard<std::mutex> locker(r.ContentLock);
    const auto it = r.ContentIds.constFind(Id);
    if (it == r.ContentIds.cend())
        return false;
    r.Cancelled.insert(Id);
    it.value()->RequestStop();
    return true;
}

bool CancelGlobSearch(const QString& Id) {
    TSearchRegistry& r = Registry();
    {
        std::lock_guard<std::mutex> locker(r.GlobLock);
        const auto it = r.GlobIds.constFind(Id);
        if (it == r.GlobIds.cend())
            return false;
        it.value()->RequestStop();
    }
    // GlobLock has been let go by now; Cancelled belongs to ContentLock.
    std::lock_guard<std::mutex> locker(r.ContentLock);
    r.Cancelled.insert(Id);
    return true;
}

void CancelAllToolSearches() {
    TSearchRegistry& r = Registry();
    QStringList globIds;
    {
        std::lock_guard<std::mutex> locker(r.GlobLock);
        for (const auto& g : r.Globs)
            g->RequestStop();
        // Copied because the ids are needed under the other lock below. Searches without an id are
        // stopped too but leave no mark in Cancelled.
        globIds = r.GlobIds.keys();
    }
    std::lock_guard<std::mutex> locker(r.ContentLock);
    for (auto it = r.ContentIds.cbegin(); it != r.ContentIds.cend(); ++it)
        r.Cancelled.insert(it.key());
    for (const auto& s : r.Content)
        s->RequestStop();
    for (const QString& id : globIds)
        r.Cancelled.insert(id);
}

bool TakeSearchCancelled(const QString& Id) {
    TSearchRegistry& r = Registry();
    std::lock_guard<std::mutex> locker(r.ContentLock);
    // Reports the cancellation and forgets it, so a second call for the same id gives false.
    return r.Cancelled.remove(Id);
}

// A search counts until it is released, so one that has finished but whose completion is still
// queued counts as running.
bool AnyToolSearchRunning() {
    TSearchRegistry& r = Registry();
    {
        std::lock_guard<std::mutex> locker(r.ContentLock);
        if (!r.Content.empty())
            return true;
    }
    std::lock_guard<std::mutex> locker(r.GlobLock);
    return !r.Globs.empty();
}

// Moves the searches out under the locks, then stops and joins them without holding either.
// Content searches ended this way never call their OnCompleted from SearchContentAsync, since
// their serials are no longer registered.
void ShutdownToolSearches() {
    TSearchRegistry& r = Registry();
    std::vector<std::unique_ptr<TThreadedSearcher>> content;
    std::vector<std::unique_ptr<TThreadedGlobber>> globs;
    {
        std::lock_guard<std::mutex> locker(r.ContentLock);
        content.swap(r.Content);
        r.ContentIds.clear();
        r.Cancelled.clear();
    }
    {
        std::lock_guard<std::mutex> locker(r.GlobLock);
        globs.swap(r.Globs);
        r.GlobIds.clear();
    }
    // Every flag first, so the threads wind down together; the destructors join them.
    for (const auto& s : content)
        s->RequestStop();
    for (const auto& g : globs)
        g->RequestStop();
    content.clear();
    globs.clear();
}
