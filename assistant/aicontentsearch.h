#pragma once
// The AI tools' content search ("search_content"): a plain text or a regular expression looked
// for in the project's files on a worker thread of its own, the files read and searched by the
// find-in-files run (its listing, masks, project exclusions and encoding detection), a pool of at
// most four threads for more than 20 files. The result text reaches the user-interface thread
// through a queued call. Running searches, these and the glob searches, are kept in one
// registry where a tool call's id finds them to be stopped; at shut-down every one is stopped
// and joined.
#include "assistant/aisearchthread.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One match.
struct TSearchResult {
    QString FileName;     // full path
    int Position = 0;     // 1-based character position, every line break counted as CR LF
    int Length = 0;       // in characters
    int LineNumber = 0;   // 1-based
    int ColumnNumber = 0; // 1-based
    QString LineContent;  // the matched line, without its line break
};
using TSearchResults = QList<TSearchResult>;

using TSearchCompletedEvent =
    std::function<void(const TSearchResults& Results, int TotalFound, bool TimedOut, int NotFound,
                       bool LimitHit, int Excluded, int Processed)>;
// The caller's callback of SearchContentAsync; Valid is false only for an empty search text.
using TContentSearchCompletedCallback = std::function<void(const QString& Text, bool Valid)>;

// One content search on a thread of its own. Destroying it stops and joins the thread.
class TThreadedSearcher : public TToolSearchThread {
public:
    TThreadedSearcher();
    ~TThreadedSearcher() override;

    QString SearchText;
    bool IsRegex = false;
    bool CaseSensitive = false;
    bool WholeWordsOnly = false; // plain search only
    QStringList Directories;     // full paths
    QStringList FileTypes;       // masks; empty: every file
    QStringList SpecificFiles;   // when not empty, only these full paths are searched
    int MaxResults = 200;
    bool RespectExcludes = true;
    bool Recursive = true;
    bool UseParallel = true;
    int MaxThreads = 4;
    // The current project's root and exclusion filters (read on the user-interface thread):
    // they apply to a folder inside the root when RespectExcludes.
    QString ProjectRoot;
    QStringList ProjectExcludeFilters;
    // Called on the user-interface thread (a queued call) exactly once.
    TSearchCompletedEvent OnCompleted;

private:
    void Execute() override;
};

// Starts a search with these settings (TimeoutSeconds * 1000 as its limit; 0: none).
std::unique_ptr<TThreadedSearcher>
StartThreadedSearch(const QString& SearchText, bool IsRegex, bool CaseSensitive, bool WholeWords,
                    const QStringList& Directories, const QStringList& FileTypes, int MaxResults,
                    bool RespectExcludes, bool Recursive, const TSearchCompletedEvent& OnCompleted,
                    const QStringList& SpecificFiles, int TimeoutSeconds);

// The "search_content" tool. Directories and Files are names as the model wrote them,
// resolved against the tool base folder; a name whose real location lies outside it is refused
// with the containment text and nothing is searched. Returns at once; OnCompleted runs once on
// the user-interface thread (at once for the answers that need no search).
void SearchContentAsync(const QString& SearchText, bool IsRegex, bool CaseSensitive,
                        const TContentSearchCompletedCallback& OnCompleted,
                        const QStringList& Directories, const QStringList& FilePatterns,
                        int MaxResults, int TimeoutSeconds, const QStringList& Files,
                        int MaxLineLength, const QString& ToolCallId);

// The result list as the model reads it (no header line).
QString FormatSearchResults(const TSearchResults& Results, int MaxResults, bool LimitHit,
                            int NotFound, const QString& SearchText, int MaxLineLength,
                            bool IsRegex);
// A line longer than MaxLength cut around the first match of SearchText, with "..." on each
// cut side and a note of the line's full length.
QString TruncateLineAroundMatch(const QString& Line, const QString& SearchText, int MaxLength,
                                bool IsRegex);

// ---- the registry of running tool searches (content and glob) ------------------------------

class TThreadedGlobber;

void RegisterContentSearch(std::unique_ptr<TThreadedSearcher> Searcher, const QString& Id);
void RegisterGlobSearch(std::unique_ptr<TThreadedGlobber> Globber, const QString& Id);
// Remove the search of that serial from the registry and destroy it (its thread is joined).
void ReleaseContentSearch(std::uint64_t Serial);
void ReleaseGlobSearch(std::uint64_t Serial);
// Whether a search of that serial is registered.
bool IsContentSearchRegistered(std::uint64_t Serial);
bool IsGlobSearchRegistered(std::uint64_t Serial);
// Ask the search of a tool call to stop; it still completes with what it found so far.
bool CancelContentSearch(const QString& Id);
bool CancelGlobSearch(const QString& Id);
void CancelAllToolSearches();
// True once for an id whose search was cancelled.
bool TakeSearchCancelled(const QString& Id);
bool AnyToolSearchRunning();
// Stops every registered search, joins and frees it; their completions then do nothing.
// Runs when the application's event loop ends (tied up by the first registered search); the
// program may call it earlier.
void ShutdownToolSearches();

// For tests: called on the searching thread after each file the search handed on (content
// search) or examined (glob), with the search's stop flag.
extern std::function<void(const QString& FileName, const std::atomic<bool>& Stop)>
    OnToolSearchFileDone;
