#pragma once
// Find and replace in files and the TODO search: the run itself, apart from any window.
//
// A run lists the files of a folder tree (masks, sub-folders, the binary file types left out,
// a project's exclusion filters), then reads each one with encoding detection and searches it.
// Find and the replacement listing give positions, lines and columns as the editor shows them,
// every line break counted as CR LF (up to a size); Replace All replaces in the text as it is
// and writes each changed file back in its own encoding and line breaks through the one file
// writer; a file whose encoding cannot hold a character of a replacement is left as it was. A plain
// search text, or the characters every match of a regular expression holds, is looked for in the
// bytes of UTF-8 files first; only the files that hold it are decoded, and a plain ASCII text's
// records are made on the bytes. Each searching thread reads into one buffer of its own. A line
// break of the search
// ("\n" in a pattern, a break of a multi-line text) is one line break of the file, whatever its
// style.
//
// A file whose bytes hold a NUL and that is not UTF-16 is binary: never searched, never
// rewritten, counted as excluded. A file that cannot be read is passed over.
//
// RunFileSearch is plain and synchronous (any thread); TFileSearchJob runs it on a worker
// thread of its own and hands the results to the user-interface thread in batches.
#include "foundation/searchutils.h"
#include "search/textsearch.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct TOutputNode;
struct TFileSearchResult;

enum TFileSearchType { fstFind = 0, fstReplace = 1, fstReplaceAll = 2, fstTodo = 3 };

struct TFileSearchParams {
    QString Folder; // a trailing "/" is ignored
    QString Filter; // ";"-separated masks, "*" when empty
    bool Subfolders = true;
    TFileSearchType SearchType = fstFind;
    TTextSearchOptions Options; // the TODO search: its pattern, case-sensitive
    // The project's exclusion filters, relative to ProjectRoot (none when empty).
    QStringList ExcludeFilters;
    QString ProjectRoot;
    // Texts of at least this many characters are searched with their own line breaks.
    int NormalizeLimit = 25000000;
    // Threads that read and search at once, 0 for the machine's cores (at most 8); Replace All
    // always uses one.
    int Threads = 0;
    // A list of at most this many files is read and searched by one thread.
    int SerialUpTo = 0;
    // When not empty, exactly these files are searched (no listing, masks or filters).
    QStringList Files;
    // Called on the searching threads for each searched file before it is handed on (the
    // Output panel's node is made there); must not touch widgets.
    std::function<void(TFileSearchResult& File)> Prepare;
    // A plain search text found in the bytes may leave in Text only the lines of the matches
    // (see TFileSearchResult), for a Prepare that reads no more than a match's line.
    bool MatchedLinesOnly = false;
};

// One searched file. Text (the searched text, breaks made CR LF) and Records (four integers
// per match: position from 1, length, line, column) only when it has matches. A plain search
// text without breaks leaves Text with the file's own breaks and gives Starts, each match's
// 0-based place in Text; the records still count every break as CR LF. With MatchedLinesOnly
// such a search found in the bytes may leave in Text only the lines that hold matches, each once,
// a line feed between two, before the first unless it starts the file and after the last unless
// it ends it (so a match's line, and whether the text goes on beyond it, read as in the file).
struct TFileSearchResult {
    QString FileName;
    QString Text;
    TIntegerArray Records;
    TIntegerArray Starts;
    int Matches = 0;
    int Replacements = 0; // Replace All
    // Replace All: the characters of the replacement the file's encoding cannot hold, when
    // that left the file as it was (EncodingName names the encoding).
    QString Lacking;
    QString EncodingName;
    std::shared_ptr<TOutputNode> Node; // what Prepare made
};

struct TFileSearchSummary {
    int Files = 0;    // listed
    int Excluded = 0; // left out by the masks, the binary types, the project's filters and
                      // binary content
    int Searched = 0;
    int Replacements = 0;
    int Refused = 0; // files left as they were: their encoding lacks the replacement
    bool Stopped = false;
    bool PatternError = false;
    // A file that could not be written ended the run: the message names it.
    QString Error;
};

// A whole-words search applies only when every character of the text is a word character
// (IsWordChar); else the run searches as if whole words were off.
bool IsWholeWordSearchText(const QString& Text);

// The TODO pattern: "Pattern" of the section "Todo" of "data/todo.ini" in the program's
// folder when it is there and not empty, else "(FIXME|TODO|CHANGED):[^\n]*". Read once.
QString GetTodoPattern();
// For the tests: reads the pattern again next time.
void ResetTodoPattern();

// Runs a search. OnListed gets the listed and excluded counts once the listing is done;
// OnFile every searched file in list order (binary files are not searched), on the calling
// thread, while Params.Threads threads read and search ahead. Stop ends it soon after it is
// raised: during the listing nothing is searched.
TFileSearchSummary RunFileSearch(const TFileSearchParams& Params, std::atomic<bool>& Stop,
                                 const std::function<void(int Files, int Excluded)>& OnListed,
                                 const std::function<void(TFileSearchResult&& File)>& OnFile);

// A run on a worker thread of its own. The results reach the thread that made the job (the
// user-interface thread) through queued calls, in batches of at most BatchInterval ms of work,
// so that thread never waits for the files. Destroying the job stops and joins the worker.
class TFileSearchJob : public QObject {
    Q_OBJECT
public:
    explicit TFileSearchJob(QObject* Parent = nullptr);
    ~TFileSearchJob() override;

    // Starts a run; false while one runs.
    bool Start(const TFileSearchParams& Params);
    // Raises the stop flag; the run ends after the file (or listing step) at hand.
    void Stop();
    bool Running() const { return FRunning; }
    // Waits for the worker to end and delivers what it left (tests).
    void WaitForFinished();

    int BatchInterval = 30;
    std::function<void(int Files, int Excluded)> OnListed;
    std::function<void(std::vector<TFileSearchResult>& Batch)> OnBatch;
    std::function<void(const TFileSearchSummary& Summary)> OnFinished;

private:
    struct TShared;
    void Deliver();
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
    bool FRunning = false;
};
