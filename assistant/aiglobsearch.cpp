/*
 * Finds files by a glob pattern on a worker thread and turns the hits into plain text for the
 * caller. GlobAsync checks the pattern and folder, then starts a TThreadedGlobber; its Execute
 * collects the files below the folder, filters them with MatchGlob, the ignore list and the
 * project's exclude filters, and queues the result for the main thread. There the closure made in
 * GlobAsync builds the text, with FormatGlobResults listing the hits by folder. The search's
 * serial links the two halves: it must be registered before the queued result runs, and a result
 * whose serial is no longer registered is dropped.
 */
#include "assistant/aiglobsearch.h"

#include "assistant/aicontentsearch.h"
#include "assistant/aitoolpaths.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "search/projectfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

const QString GlobHeader = QStringLiteral("# Glob Search Results");
const QString GlobCrlf = QStringLiteral("\r\n");

// One name against one file mask: "*" any run, "?" any one character, "[abc]", "[a-z]" and
// "[!a-z]" (or "[^a-z]") one character of (or outside) a set. A "[" without its "]" is itself.
bool MatchGlobName(QStringView Name, QStringView Mask) {
    qsizetype n = 0;
    qsizetype m = 0;
    // Position just after the latest "*" in the mask, or -1 before one was met; starName is where
    // the name resumes after that star's run. On a mismatch the star takes one more character and
    // matching restarts behind it. For "aab" against "*ab", the star first takes nothing, "b"
    // fails against the second "a", then the star takes "a" and "ab" fits.
    qsizetype starMask = -1;
    qsizetype starName = 0;
    while (n < Name.size()) {
        if (m < Mask.size()) {
            const QChar c = Mask[m];
            if (c == u'*') {
                starMask = ++m;
                starName = n;
                continue;
            }
            if (c == u'?') {
                ++m;
                ++n;
                continue;
            }
            if (c == u'[') {
                // The search for "]" starts two places on, so a "]" directly after "[" is a member
                // of the set: "[]a]" accepts "]" or "a".
                const qsizetype close = Mask.indexOf(u']', m + 2);
                if (close > m) {
                    qsizetype i = m + 1;
                    const bool negate = Mask[i] == u'!' || Mask[i] == u'^';
                    if (negate)
                        ++i;
                    bool found = false;
                    for (; i < close; ++i) {
                        // A "-" makes a range only with a character on both sides inside the set;
                        // in "[a-]" it stands for itself.
                        if (i + 2 < close && Mask[i + 1] == u'-') {
                            found = found || (Name[n] >= Mask[i] && Name[n] <= Mask[i + 2]);
                            i += 2;
                        } else {
                            found = found || Name[n] == Mask[i];
                        }
                    }
                    if (found != negate) {
                        m = close + 1;
                        ++n;
                        continue;
                    }
                } else if (Name[n] == c) {
                    ++m;
                    ++n;
                    continue;
                }
            } else if (Name[n] == c) {
                ++m;
                ++n;
                continue;
            }
        }
        // Without an earlier "*" there is nothing to widen, so the mismatch is final.
        if (starMask < 0)
            return false;
        m = starMask;
        n = ++starName;
    }
    // The name is used up; what remains of the mask may only be stars, which match an empty run.
    // "a*" thus fits "a", while "a?" does not.
    while (m < Mask.size() && Mask[m] == u'*')
        ++m;
    return m == Mask.size();
}

// Whether the segment's names match the path's names from At on.
bool GlobSegmentFits(const QStringList& Parts, qsizetype At, const QStringList& Segment) {
    // Keeps Parts[At + i] in range; callers pass an At that is not negative.
    if (At + Segment.size() > Parts.size())
        return false;
    for (qsizetype i = 0; i < Segment.size(); ++i)
        if (!MatchGlobName(Parts[At + i], Segment[i]))
            return false;
    return true;
}

} // namespace

bool MatchGlob(const QString& Path, const QString& Pattern, bool CaseSensitive) {
    QString path = QString(Path).replace(u'\\', u'/');
    QString pattern = QString(Pattern).replace(u'\\', u'/');
    if (!CaseSensitive) {
        path = path.toLower();
        pattern = pattern.toLower();
    }
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (pattern.startsWith(u'/'))
        pattern.remove(0, 1);
    QStringList segments = pattern.split(QStringLiteral("**/"));
    if (pattern.startsWith(QLatin1String("**/")))
        segments.removeFirst();
    QStringList parts = path.split(u'/');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    const bool openEnd = pattern.endsWith(QLatin1String("**"));
    qsizetype position = 0;
    for (qsizetype s = 0; s < segments.size(); ++s) {
        QStringList names = segments[s].split(u'/');
        // "a/" before a "**/": the folder's name alone.
        names.removeAll(QString());
        if (names.isEmpty())
            continue;
        // The last segment of a pattern that does not end with "**" names the end of the path:
        // it is tried there, so a folder named like the mask ("x.php/a.php") cannot hide it.
        if (s == segments.size() - 1 && !openEnd) {
            const qsizetype at = parts.size() - names.size();
            return at >= position && GlobSegmentFits(parts, at, names);
        }
        // Takes the earliest place where the segment fits, which leaves the most names for the
        // segments after it; no later place could succeed where this one fails.
        qsizetype at = position;
        while (at + names.size() <= parts.size() && !GlobSegmentFits(parts, at, names))
            ++at;
        if (at + names.size() > parts.size())
            return false;
        position = at + names.size();
    }
    // Reached when the pattern has an open end or its last segment holds no names; in the latter
    // case the path must be used up. An empty pattern therefore matches just an empty path.
    return openEnd || position == parts.size();
}

TThreadedGlobber::TThreadedGlobber() = default;

TThreadedGlobber::~TThreadedGlobber() {
    // Execute reads this object's fields on the worker thread, so the thread has to end before
    // they are destroyed.
    StopAndJoin();
}

// Applies the ignore patterns with the same matcher and case rule as the search pattern, so
// "*.obj" ignores such files at any depth. Blank entries are skipped and surrounding blanks
// removed.
bool TThreadedGlobber::IsIgnored(const QString& Path) const {
    return std::any_of(Ignore.begin(), Ignore.end(), [&](const QString& P) {
        return !P.trimmed().isEmpty() && MatchGlob(Path, P.trimmed(), CaseSensitive);
    });
}

// Runs the search and queues its outcome. The completion is queued even when the folder does not
// exist, the walk throws or a stop was requested; in the last case it carries the hits found so
// far.
void TThreadedGlobber::Execute() {
    TGlobResults results;
    int total = 0;
    int excluded = 0;
    int processed = 0;
    bool limitHit = false;
    const int maximum = std::max(MaxResults, 1);
    QString folder = Cwd.isEmpty() ? QDir::currentPath() : Cwd;
    if (!QFileInfo(folder).isDir() && QFileInfo(folder).isFile())
        folder = QFileInfo(folder).absolutePath();
    if (!FStopRequested && QFileInfo(folder).isDir()) {
        folder = ExcludeTrailingSlash(folder);
        // For the root folder, removing the slash leaves nothing, and an empty name would no
        // longer mean the root.
        if (folder.isEmpty())
            folder = QStringLiteral("/");
        QStringList files;
        int skipped = 0;
        try {
            // The whole tree is listed before the first match is tried, so the result limit
            // shortens the matching loop, not this walk. The stop flag is passed along to the
            // walk.
            FindFiles(folder, QStringLiteral("*"), true, FStopRequested, files, false, skipped);
        } catch (const std::exception&) {
            files.clear(); // the completion still comes, with nothing found
        }
        const QString prefix = IncludeTrailingSlash(folder);
        for (const QString& file : files) {
            if (FStopRequested)
                break;
            // Patterns are matched against the path below the search folder: with the folder "/p",
            // "/p/src/a.cpp" is tested as "src/a.cpp". The results keep the full path.
            QString relative = file.startsWith(prefix) ? file.mid(prefix.size()) : file;
            relative.replace(u'\\', u'/');
            if (MatchGlob(relative, Pattern, CaseSensitive)) {
                // Ignore patterns see the relative path, the project's filters the full one. Just
                // files that matched the pattern count as excluded, and these do not use up the
                // result limit.
                if (IsIgnored(relative) ||
                    (!ProjectExcludeFilters.isEmpty() &&
                     IsInFolders(file, ProjectExcludeFilters, ProjectRoot))) {
                    ++excluded;
                } else {
                    results.append(TGlobResult{file});
                    if (++total >= maximum) {
                        // Says that the maximum was reached, not that further matches exist.
                        limitHit = true;
                        break;
                    }
                }
            }
            ++processed;
            if (OnToolSearchFileDone)
                OnToolSearchFileDone(file, FStopRequested);
        }
    }
    MarkFinished();
    if (OnCompleted) {
        const bool timedOut = TimedOut();
        // The queued call owns copies of the callback and all values and does not refer to this
        // object, so it can still run after the globber is gone.
        RunOnMainThreadLater(
            [call = OnCompleted, results = std::move(results), total, timedOut, limitHit, excluded,
             processed] { call(results, total, timedOut, limitHit, excluded, processed); });
    }
}

std::unique_ptr<TThreadedGlobber> StartThreadedGlob(const QString& Pattern, const QString& Cwd,
                                                    const QStringList& Ignore, int TimeoutSeconds,
                                                    const TGlobCompletedEvent& OnCompleted,
                                                    bool CaseSensitive, int MaxResults) {
    auto globber = std::make_unique<TThreadedGlobber>();
    globber->Pattern = Pattern;
    globber->Cwd = Cwd;
    globber->Ignore = Ignore;
    // A negative timeout becomes 0 before the conversion to unsigned, which would otherwise turn
    // it into a huge number; 5 seconds give 5000.
    globber->TimeoutMs = unsigned(std::max(TimeoutSeconds, 0)) * 1000u;
    globber->OnCompleted = OnCompleted;
    globber->CaseSensitive = CaseSensitive;
    globber->MaxResults = MaxResults;
    TSearchProject project;
    // The project is read here, on the caller's thread, and the worker gets copies. Without a
    // project the filter list stays empty and Execute skips that test.
    if (LoadCurrentProject(project)) {
        globber->ProjectExcludeFilters = project.ExcludeFilters;
        globber->ProjectRoot = project.RootFolder;
    }
    // Has to come after all fields are set, since the worker reads them without further
    // coordination.
    globber->Start();
    return globber;
}

void GlobAsync(const QString& Pattern, const QString& Cwd, const QStringList& Ignore,
               int MaxResults, bool CaseSensitive, const TGlobCompletedCallback& OnCompleted,
               int TimeoutSeconds, const QString& ToolCallId) {
    // Without a callback nobody could receive the result, so no search starts. The early answers
    // below call OnCompleted directly, before GlobAsync returns; a started search answers later on
    // the main thread.
    if (!OnCompleted)
        return;
    if (Pattern.isEmpty()) {
        OnCompleted(GlobHeader + GlobCrlf +
                        QStringLiteral("Empty pattern provided. Please specify a glob pattern.") +
                        GlobCrlf,
                    false);
        return;
    }
    const QString base = GetToolBaseFolder();
    QString actual = ResolveToolPath(Cwd, base);
    if (actual.isEmpty()) {
        OnCompleted(GlobHeader + GlobCrlf +
                        QStringLiteral("No project is open and no file is currently active. "
                                       "Open a project or file first."),
                    true);
        return;
    }
    // Checked before the folder's existence, so a path outside the base folder gets the refusal
    // whether or not it exists.
    const QString refusal = ToolPathRefusal(actual, base);
    if (!refusal.isEmpty()) {
        OnCompleted(GlobHeader + GlobCrlf + refusal, true);
        return;
    }
    if (!QFileInfo(actual).isDir()) {
        OnCompleted(GlobHeader + GlobCrlf + QStringLiteral("Directory not found: ") + Cwd, true);
        return;
    }
    // The root "/" keeps its slash.
    if (actual.size() > 1 && actual.endsWith(u'/'))
        actual.chop(1);
    // The closure needs the serial, but the globber that supplies it is created with the closure
    // already inside. The shared box is filled in afterwards. This relies on GlobAsync running on
    // the main thread: the queued completion then cannot run until the serial is stored and the
    // search registered.
    auto serial = std::make_shared<std::uint64_t>(0);
    const auto done = [=](const TGlobResults& Results, int TotalFound, bool TimedOut, bool LimitHit,
                          int Excluded, int Processed) {
        if (!IsGlobSearchRegistered(*serial))
            return; // shut down
        QString text = GlobHeader + GlobCrlf;
        // A timeout is reported alone; hits found before it are not listed.
        if (TimedOut) {
            text += QStringLiteral("Search timed out after %1 seconds. Please try a more "
                                   "specific pattern.")
                        .arg(TimeoutSeconds) +
                    GlobCrlf;
        } else if (TotalFound < 1) {
            // Also reached when files matched but all of them were excluded.
            text +=
                QStringLiteral("No files found matching pattern \"%1\"").arg(Pattern) + GlobCrlf;
            if (Processed > 0)
                text += QStringLiteral("Searched %1 files.").arg(Processed) + GlobCrlf;
        } else {
            text += GlobCrlf;
            text += QStringLiteral("Pattern: ") + Pattern + GlobCrlf;
            text += QStringLiteral("Working Directory: ") + actual + GlobCrlf;
            text += GlobCrlf;
            text += FormatGlobResults(Results, MaxResults, LimitHit);
            text += GlobCrlf;
            text += QStringLiteral("Processed files: %1").arg(Processed) + GlobCrlf;
            if (Excluded > 0)
                text += QStringLiteral("Excluded by filters: %1").arg(Excluded) + GlobCrlf;
        }
        OnCompleted(text, true);
        // Comes last because the registration marks the search as live until its answer has been
        // delivered.
        ReleaseGlobSearch(*serial);
    };
    std::unique_ptr<TThreadedGlobber> globber =
        StartThreadedGlob(Pattern, actual, Ignore, TimeoutSeconds, done, CaseSensitive, MaxResults);
    *serial = globber->Serial();
    RegisterGlobSearch(std::move(globber), ToolCallId);
}

// Starts a "[dir]" group whenever the folder differs from the previous hit's. Hits are not sorted
// here, so a folder that comes up again later gets a second heading.
QString FormatGlobResults(const TGlobResults& Results, int MaxResults, bool LimitHit) {
    if (Results.isEmpty())
        return QStringLiteral("No files found matching the pattern.") + GlobCrlf;
    QString text;
    QString previous;
    const qsizetype count = std::min<qsizetype>(Results.size(), std::max(MaxResults, 0));
    for (qsizetype i = 0; i < count; ++i) {
        const QString& path = Results[i].FilePath;
        // "/p/a/x.cpp" has its last slash at 4, giving the folder "/p/a/" and the name "x.cpp".
        // Without a slash the index is -1, so the folder is empty and the name is the whole path.
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString folder = path.left(slash + 1);
        // The test for the first entry is needed because an empty folder would equal the initial
        // value of previous and get no heading.
        if (i == 0 || folder != previous) {
            if (i > 0)
                text += GlobCrlf;
            text += QStringLiteral("[dir] ") + folder + GlobCrlf;
            previous = folder;
        }
        text += QStringLiteral("  ") + path.mid(slash + 1) + GlobCrlf;
    }
    if (LimitHit)
        text += GlobCrlf +
                QStringLiteral("Note: Search stopped after reaching the maximum result limit.") +
                GlobCrlf;
    return text;
}
