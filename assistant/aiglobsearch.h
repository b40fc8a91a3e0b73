#pragma once
// The AI tools' glob search ("glob"): the files below a folder whose paths match a pattern with
// "**" (any number of folders) and file-mask wildcards, the tree walked on a worker thread of
// its own, the result text handed to the user-interface thread through a queued call. Running
// globs live in the registry of the content search (aicontentsearch.h), where a tool call's id
// stops them and shut-down joins them.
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

struct TGlobResult {
    QString FilePath; // full path
};
using TGlobResults = QList<TGlobResult>;

using TGlobCompletedEvent =
    std::function<void(const TGlobResults& Results, int TotalFound, bool TimedOut, bool LimitHit,
                       int Excluded, int Processed)>;
// The caller's callback of GlobAsync; Valid is false only for an empty pattern.
using TGlobCompletedCallback = std::function<void(const QString& Text, bool Valid)>;

// Path against pattern: "**/" stands for any number of folders, "*", "?" and "[set]" match
// within one name; the first segment may begin at any depth, the end is anchored unless the
// pattern ends with "**". Letter case is ignored unless CaseSensitive.
bool MatchGlob(const QString& Path, const QString& Pattern, bool CaseSensitive = false);

// One glob search on a thread of its own. Destroying it stops and joins the thread.
class TThreadedGlobber : public TToolSearchThread {
public:
    TThreadedGlobber();
    ~TThreadedGlobber() override;

    QString Pattern;
    QString Cwd;        // the folder walked; paths are matched relative to it
    QStringList Ignore; // glob patterns of relative paths to leave out
    // The current project's exclusion filters, relative to ProjectRoot (the find-in-files rule).
    QStringList ProjectExcludeFilters;
    QString ProjectRoot;
    int MaxResults = 100;
    bool CaseSensitive = false;
    // Called on the user-interface thread (a queued call) exactly once.
    TGlobCompletedEvent OnCompleted;

    // Whether a relative path matches one of the Ignore patterns.
    bool IsIgnored(const QString& Path) const;

private:
    void Execute() override;
};

std::unique_ptr<TThreadedGlobber> StartThreadedGlob(const QString& Pattern, const QString& Cwd,
                                                    const QStringList& Ignore, int TimeoutSeconds,
                                                    const TGlobCompletedEvent& OnCompleted,
                                                    bool CaseSensitive, int MaxResults);

// The "glob" tool. Cwd as the model wrote it, resolved against the tool base folder; a folder
// whose real location lies outside it is refused with the containment text. Returns at once;
// OnCompleted runs once (at once for the answers that need no walk).
void GlobAsync(const QString& Pattern, const QString& Cwd, const QStringList& Ignore,
               int MaxResults, bool CaseSensitive, const TGlobCompletedCallback& OnCompleted,
               int TimeoutSeconds, const QString& ToolCallId);

QString FormatGlobResults(const TGlobResults& Results, int MaxResults, bool LimitHit);
