#include "search/filesearch.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/searchutils.h"
#include "shell/appfolders.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <algorithm>

namespace {

QMutex gTodoLock;
QString gTodoPattern; // empty until read

bool IsUtf16(const TEncodingPtr& Encoding) {
    return Encoding && (Encoding->CodePage() == 1200 || Encoding->CodePage() == 1201);
}

// The break a rewritten file's replacements get: the one the text uses most (LF for a text
// without any).
QString DominantLineBreak(const QString& Text) {
    qsizetype crlf = 0;
    qsizetype lf = 0;
    qsizetype cr = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (Text[i] == u'\r') {
            if (i + 1 < n && Text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (Text[i] == u'\n') {
            ++lf;
        }
    }
    if (crlf >= lf && crlf >= cr && crlf > 0)
        return QStringLiteral("\r\n");
    if (cr > lf)
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

// A real line break in a regular expression means any one break of the file, as "\n" does.
TTextSearchOptions FileOptions(TTextSearchOptions Options) {
    if (Options.RegEx)
        Options.Search.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    return Options;
}

} // namespace

bool IsWholeWordSearchText(const QString& Text) {
    if (Text.isEmpty())
        return false;
    for (QChar c : Text)
        if (!IsWordChar(c))
            return false;
    return true;
}

QString GetTodoPattern() {
    QMutexLocker lock(&gTodoLock);
    if (gTodoPattern.isEmpty()) {
        const QString file = ProgramFolder() + QStringLiteral("data/todo.ini");
        QString pattern;
        if (QFileInfo(file).isFile()) {
            try {
                TMemDataFile ini(file);
                pattern =
                    ini.ReadString(QStringLiteral("Todo"), QStringLiteral("Pattern"), QString());
            } catch (...) {
                // A file that cannot be read gives the built-in pattern.
                pattern.clear();
            }
        }
        gTodoPattern = pattern.isEmpty() ? QStringLiteral("(FIXME|TODO|CHANGED):[^\\n]*") : pattern;
    }
    return gTodoPattern;
}

void ResetTodoPattern() {
    QMutexLocker lock(&gTodoLock);
    gTodoPattern.clear();
}

TFileSearchSummary RunFileSearch(const TFileSearchParams& Params, std::atomic<bool>& Stop,
                                 const std::function<void(int, int)>& OnListed,
                                 const std::function<void(TFileSearchResult&&)>& OnFile) {
    TFileSearchSummary summary;
    TTextSearchOptions options = FileOptions(Params.Options);
    if (Params.SearchType == fstTodo) {
        options.RegEx = true;
        options.CaseSensitive = true;
        options.WholeWords = false;
    }
    const TTextSearch search(options);
    if (!search.Valid()) {
        summary.PatternError = search.PatternError();
        return summary;
    }
    QStringList files;
    int skipped = 0;
    FindFiles(ExcludeTrailingSlash(Params.Folder), Params.Filter, Params.Subfolders, Stop, files,
              true, skipped);
    if (!Params.ExcludeFilters.isEmpty()) {
        const qsizetype before = files.size();
        RemoveExcludedPaths(files, Params.ExcludeFilters, Params.ProjectRoot);
        skipped += int(before - files.size());
    }
    summary.Files = int(files.size());
    summary.Excluded = skipped;
    if (Stop.load()) {
        summary.Stopped = true;
        return summary;
    }
    if (OnListed)
        OnListed(summary.Files, summary.Excluded);
    const bool replaceAll = Params.SearchType == fstReplaceAll;
    // One file read and searched (any thread); false when it was passed over.
    std::atomic<int> binary{0};
    const auto searchFile = [&](const QString& Name, TFileSearchResult& R) {
        QByteArray bytes;
        QString error;
        R.FileName = Name;
        if (ReadRegularFile(Name, bytes, error) != TFileStatus::Regular)
            return Params.SearchType == fstTodo; // searched as an empty text
        TDecodedText decoded = DecodeBytesLossless(bytes);
        if (bytes.contains('\0') && !IsUtf16(decoded.Encoding)) {
            ++binary;
            return false;
        }
        bytes.clear();
        QString text = std::move(decoded.Text);
        // A plain text without breaks finds the same in any line breaks: a file without a
        // match is never copied with its breaks made CR LF.
        if (search.BreakFree() && search.Find(text, 0, int(text.size()), true, false).empty())
            return true;
        if (text.size() < Params.NormalizeLimit)
            text = NormalizeLineBreaks(text);
        R.Records = search.FindRecords(text);
        R.Matches = int(R.Records.size() / 4);
        if (R.Matches > 0)
            R.Text = std::move(text);
        if (Params.Prepare)
            Params.Prepare(R);
        return true;
    };
    if (!replaceAll) {
        const int n = int(files.size());
        // Slots filled by the threads, handed on in list order: 0 open, 1 searched, 2 passed.
        std::vector<TFileSearchResult> pending(static_cast<size_t>(n));
        std::unique_ptr<std::atomic<char>[]> state(new std::atomic<char>[size_t(n)]);
        for (int i = 0; i < n; ++i)
            state[size_t(i)] = 0;
        std::atomic<int> next{0};
        QMutex lock;
        QWaitCondition ready;
        const auto work = [&] {
            for (;;) {
                const int i = next++;
                if (i >= n || Stop.load())
                    break;
                const bool searched = searchFile(files[i], pending[size_t(i)]);
                QMutexLocker locker(&lock);
                state[size_t(i)] = searched ? 1 : 2;
                ready.wakeAll();
            }
        };
        std::vector<std::thread> threads;
        const int count = Params.Threads > 0
                              ? std::min(Params.Threads, 16)
                              : std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
        for (int t = 0; t < count; ++t)
            threads.emplace_back(work);
        for (int i = 0; i < n; ++i) {
            {
                QMutexLocker locker(&lock);
                while (state[size_t(i)] == 0 && !Stop.load())
                    ready.wait(&lock, 20);
            }
            if (Stop.load()) {
                summary.Stopped = true;
                break;
            }
            if (state[size_t(i)] == 2)
                continue;
            ++summary.Searched;
            if (OnFile)
                OnFile(std::move(pending[size_t(i)]));
            pending[size_t(i)] = TFileSearchResult();
        }
        for (std::thread& t : threads)
            t.join();
        summary.Excluded += binary.load();
        return summary;
    }
    for (const QString& name : files) {
        if (Stop.load()) {
            summary.Stopped = true;
            break;
        }
        QByteArray bytes;
        QString error;
        if (ReadRegularFile(name, bytes, error) != TFileStatus::Regular)
            continue;
        TDecodedText decoded = DecodeBytesLossless(bytes);
        if (bytes.contains('\0') && !IsUtf16(decoded.Encoding)) {
            ++summary.Excluded;
            continue;
        }
        bytes.clear();
        ++summary.Searched;
        TFileSearchResult r;
        r.FileName = name;
        TTextSearchOptions own = options;
        own.LineBreak = DominantLineBreak(decoded.Text);
        const TTextSearch replacing(own);
        const std::vector<TTextMatch> found =
            replacing.Find(decoded.Text, 0, int(decoded.Text.size()), false, false, -1, true);
        if (!found.empty()) {
            QString text;
            text.reserve(decoded.Text.size());
            qsizetype last = 0;
            for (const TTextMatch& m : found) {
                text += QStringView(decoded.Text).mid(last, m.Start - last);
                text += m.Replacement;
                last = m.Start + m.Length;
            }
            text += QStringView(decoded.Text).mid(last);
            QString why;
            if (!SaveTextToFile(text, name, decoded.Encoding, &why)) {
                summary.Error = QStringLiteral("%1 could not be written: %2").arg(name, why);
                break;
            }
            r.Matches = r.Replacements = int(found.size());
            summary.Replacements += r.Replacements;
        }
        if (OnFile)
            OnFile(std::move(r));
    }
    return summary;
}

// ---- the worker -------------------------------------------------------------------------------

struct TFileSearchJob::TShared {
    QMutex Lock;
    std::atomic<bool> Stop{false};
    bool Posted = false;
    bool HasListed = false;
    int Files = 0;
    int Excluded = 0;
    std::vector<TFileSearchResult> Pending;
    bool Finished = false;
    TFileSearchSummary Summary;
};

TFileSearchJob::TFileSearchJob(QObject* Parent) : QObject(Parent) {}

TFileSearchJob::~TFileSearchJob() {
    if (FShared)
        FShared->Stop = true;
    if (FThread.joinable())
        FThread.join();
}

bool TFileSearchJob::Start(const TFileSearchParams& Params) {
    if (FRunning)
        return false;
    if (FThread.joinable())
        FThread.join();
    FShared = std::make_shared<TShared>();
    FRunning = true;
    const std::shared_ptr<TShared> shared = FShared;
    const int interval = BatchInterval;
    // Hands what the worker has to this object's thread; one queued call at a time.
    const auto post = [this, shared] {
        if (shared->Posted)
            return;
        shared->Posted = true;
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
    };
    FThread = std::thread([shared, Params, interval, post] {
        std::vector<TFileSearchResult> batch;
        int matches = 0;
        QElapsedTimer clock;
        clock.start();
        const auto flush = [&] {
            QMutexLocker lock(&shared->Lock);
            for (TFileSearchResult& r : batch)
                shared->Pending.push_back(std::move(r));
            batch.clear();
            post();
            clock.restart();
        };
        const TFileSearchSummary summary = RunFileSearch(
            Params, shared->Stop,
            [&](int Files, int Excluded) {
                QMutexLocker lock(&shared->Lock);
                shared->HasListed = true;
                shared->Files = Files;
                shared->Excluded = Excluded;
                post();
            },
            [&](TFileSearchResult&& File) {
                // The receiving thread's share stays small: a batch ends after its time or
                // after a few thousand matches, whichever comes first.
                matches += File.Matches;
                batch.push_back(std::move(File));
                if (clock.elapsed() >= interval || matches >= 2000) {
                    flush();
                    matches = 0;
                }
            });
        QMutexLocker lock(&shared->Lock);
        for (TFileSearchResult& r : batch)
            shared->Pending.push_back(std::move(r));
        shared->Finished = true;
        shared->Summary = summary;
        post();
    });
    return true;
}

void TFileSearchJob::Stop() {
    if (FShared)
        FShared->Stop = true;
}

void TFileSearchJob::Deliver() {
    const std::shared_ptr<TShared> shared = FShared;
    if (!shared)
        return;
    bool listed = false;
    int files = 0;
    int excluded = 0;
    std::vector<TFileSearchResult> batch;
    bool finished = false;
    TFileSearchSummary summary;
    {
        QMutexLocker lock(&shared->Lock);
        shared->Posted = false;
        listed = std::exchange(shared->HasListed, false);
        files = shared->Files;
        excluded = shared->Excluded;
        batch.swap(shared->Pending);
        finished = std::exchange(shared->Finished, false);
        summary = shared->Summary;
    }
    if (listed && OnListed)
        OnListed(files, excluded);
    if (!batch.empty() && OnBatch)
        OnBatch(batch);
    if (!finished)
        return;
    if (FThread.joinable())
        FThread.join();
    FRunning = false;
    if (OnFinished)
        OnFinished(summary);
}

void TFileSearchJob::WaitForFinished() {
    if (FThread.joinable())
        FThread.join();
    Deliver();
}
