#pragma once
// What completion knows of the whole of a long document, read off the user-interface thread.
//
// A key in a document of a million lines must cost the lines near the caret (TEditorText reads
// a window of them), yet the lists need what the whole document declares: its PHP classes with
// their members, namespaces, imports and functions; its scripts' functions, variables and page
// elements; its style rules and custom properties. A TDocumentInsight keeps that knowledge for
// one document. When typing pauses it takes a copy of the lines and a worker thread reads the
// parts asked for from it; the newest result is kept with the revision of the text it was read
// from, and completion takes it even when it is a few edits old (the members of a class do not
// move while `$this->` is typed). The caret's own context always comes from the live window.
// Until a first result exists a list shows what the window gives; the user-interface thread
// never waits for the worker.
//
// The copy costs the lines changed since the last one: the insight follows the document's
// change notices and keeps the lines in blocks shared with the copies it hands out, so a pause
// after a key copies one block, not the text. A change it was not told of (the revision moved
// without a notice) makes it read every line again.
//
// A document of at most TEditorText::SmallText characters is read whole by every request as it
// always was: the insight reads nothing for it. One insight serves every window showing the
// document (ForSource); its worker is stopped and joined when the last of them lets it go.
// User-interface thread, except the parts' readers, which run on the worker.
#include "language/docstylesheets.h"
#include "language/jsdom.h"
#include "language/jsitems.h"
#include "language/phpsource.h"

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "language/editortext.h"

class TCustomEasyEditSource;
class TEasyTextAccess;

// The copy a result was read from: its revision and where its lines start, so that a place of
// the live text can be found in it (the lines above an edit keep their numbers).
struct TInsightTextCopy {
    quint64 Revision = 0;
    std::vector<int> LineStarts; // 0-based offset of each line's first character
    int Size = 0;                // characters, every line followed by its break

    // The 1-based position in the copy of the character Index (from 0) of Line, both clamped
    // to the copy.
    int PosOf(int Line, int Index) const;
    // The position in the copy of the first character of the window Ed reads.
    int WindowStart(const TEditorText& Ed) const;
};

// Where one PHP declaration lies in the text it was read from (0-based characters).
struct TInsightSpan {
    int First = 0;      // the item's first character
    int HeaderEnd = 0;  // its last character; of a body, the "{" that opens it
    int BodyClose = -1; // the "}" that closes its body; -1: none
    bool Function = false;
    bool Class = false; // a class, interface, trait or enum: its body declares members
};

// PHP: the declarations of the document without its variables (ParsePhpSource with the
// outline's rules and inferred types), each kind, name and class once (a class declared again
// further on adds nothing to a list: a file made of one class written twenty times lists its
// members once); every class item in the order of the text, for the class around a place; and
// its namespace declarations.
struct TPhpInsight {
    std::shared_ptr<const TInsightTextCopy> Copy;
    TPhpItems Items;
    TPhpItems Classes; // sorted by Start
    TPhpItems Namespaces;

    // The last class that starts at or before Pos (Inside: whose body also holds Pos, a body
    // not closed counting as open), or null.
    const TPhpItem* ClassAt(int Pos, bool Inside) const;
};

// Script: the items of the document (references kept, and without them), the brace level
// the parse ended at, and the page's elements.
struct TJsInsight {
    std::shared_ptr<const TInsightTextCopy> Copy;
    bool IsHtml = false;
    QString FileName;
    TPArrJsItems Items;    // with references
    TPArrJsItems Declared; // without references
    int FinalLevel = 0;
    TPDomElements Elements;
};

// Style: what the style questions read of the document's own text (docstylesheets.h).
struct TCssInsight {
    std::shared_ptr<const TInsightTextCopy> Copy;
    QString FileName;
    TDocumentStyleText Style;
};

// The readers, on any thread.
void ReadPhpInsight(const QString& Text, TPhpInsight& Insight);
void ReadJsInsight(const QString& Text, bool IsHtml, const QString& FileName, TJsInsight& Insight);
void ReadCssInsight(const QString& Text, const QString& FileName, TCssInsight& Insight);

class TDocumentInsight : public QObject {
    Q_OBJECT
public:
    enum TPart : unsigned { ipPhp = 1, ipJs = 2, ipCss = 4 };

    // The insight of a document, made on first use; it lives while a holder keeps it.
    static std::shared_ptr<TDocumentInsight> ForSource(TCustomEasyEditSource& Source);
    // The insight held for a document, or null: then completion reads the whole text.
    static TDocumentInsight* Of(const TCustomEasyEditSource* Source);

    ~TDocumentInsight() override;

    TCustomEasyEditSource* Source() const;
    // The document is long enough for its requests to read a window (more than
    // TEditorText::SmallText characters).
    bool Large() const;

    // The newest result of a part, null while none was read. Asking marks the part wanted: it
    // is read when typing pauses, and read again at a pause after a request found it older than
    // the text (a document nobody asks about is not read over and over while it is edited). Js
    // and Css keep the page kind and file name for the next reading; a result read for others
    // is not given.
    std::shared_ptr<const TPhpInsight> Php();
    std::shared_ptr<const TJsInsight> Js(bool IsHtml, const QString& FileName);
    std::shared_ptr<const TCssInsight> Css(const QString& FileName);
    // Marks parts wanted without asking for them (a PHP document wants its PHP part from the
    // start, so that the first list finds it read).
    void Want(unsigned Parts);

    // The pause after the last change before the text is copied; 400 ms unless set. A reading
    // waits at least ReadingShare times as long as the last one took (a minute at most), so
    // that the reading of a document of a million lines, which grows with it, takes no more
    // than a small share of a processor while its user types with short pauses.
    static constexpr int ReadingShare = 10;
    void SetPauseMs(int Ms) { FPauseMs = Ms; }
    // The pause the next reading waits.
    int PauseMs() const;
    // A reading is running or waits for the pause.
    bool Pending() const { return FBusy || FPause.isActive(); }
    // The lines of the last copy, joined as the worker joins them (tests).
    QString CopiedText() const;
    // The memory the kept copy and the results hold beside the document's own storage, in
    // bytes (the results' items counted by their records, not their strings).
    qint64 HeldBytes() const;
    // Copies the text and starts the reading now when a wanted part is missing, or asked for
    // and older than the text (tests).
    void ReadNow();
    // The readings whose PHP part moved the declarations of the one before instead of reading
    // the text (tests).
    int MovedReadings() const { return FMovedReadings; }

signals:
    // A reading finished; its results are given from now on.
    void Updated();

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    // Kept lines, sharing the document's storage. A line is where it lies in a shared string
    // (8 bytes), not a string of its own (24): the lines of a loaded file all lie in one
    // string, a line written since in its own.
    class TBlock {
    public:
        size_t Count() const { return FRefs.size(); }
        void Add(const QString& Line);
        QString Line(size_t Index) const;
        // Calls Fn(QStringView) for each line in order, without touching a reference count.
        template <class TFn> void ForEach(TFn Fn) const {
            size_t seg = 0;
            for (size_t i = 0; i < FRefs.size(); ++i) {
                const TRef r = FRefs[i];
                if (r.Len == 0) {
                    Fn(QStringView());
                    continue;
                }
                while (seg + 1 < FSegments.size() && FSegments[seg + 1].First <= i)
                    ++seg;
                Fn(QStringView(FSegments[seg].Text.constData() + r.Start, qsizetype(r.Len)));
            }
        }
        // What the block holds beside the document's own storage.
        qint64 HeldBytes() const;

    private:
        struct TSegment {
            quint32 First; // the first line that lies in Text
            QString Text;  // shares the storage of line First, narrowed to it
        };
        struct TRef {
            quint32 Start; // characters from the start of its segment's Text
            quint32 Len;
        };
        std::vector<TSegment> FSegments;
        std::vector<TRef> FRefs;
    };
    using TBlocks = std::vector<std::shared_ptr<const TBlock>>;
    struct TJob {
        TBlocks Blocks;
        QString Break;
        quint64 Revision = 0;
        unsigned Parts = 0;
        bool IsHtml = false;
        QString JsFile;
        QString CssFile;
    };
    struct TResult {
        std::shared_ptr<const TPhpInsight> Php;
        std::shared_ptr<const TJsInsight> Js;
        std::shared_ptr<const TCssInsight> Css;
        bool PhpMoved = false; // the PHP part moved the declarations of the last reading
    };

    // What the worker keeps of its last PHP reading: the lines it read, the result, and where
    // each declaration and each heredoc lies in that text. The next reading compares its lines
    // with these; when the only change lies inside a function body, or in a statement outside
    // any class that no declaring word begins, and cannot make or unmake a declaration (letters,
    // digits, operators; no brace, quote, comment, heredoc or declaring word), the declarations
    // after it are moved instead of the whole text being read again.
    struct TPhpKept {
        TBlocks Blocks;
        QString Break;
        std::shared_ptr<const TPhpInsight> Php;
        std::vector<TInsightSpan> Spans;
        std::vector<std::pair<int, int>> Heredocs; // first and last character of each
        qint64 HeldBytes() const;
    };

    explicit TDocumentInsight(TCustomEasyEditSource& Source);
    // A request asked for Parts: wanted, and read again at the next pause when older.
    void Ask(unsigned Parts);
    void Changed(int First, int Last, int Delta);
    // Brings the kept blocks up to the text: the lines changed since the last copy, or all.
    void UpdateBlocks();
    void SchedulePause();
    void StartReading();
    unsigned StaleParts() const;
    void Finished(quint64 Revision, TResult Result);
    void WorkerLoop();
    // Text is the worker's buffer for the joined lines; the worker lets it go after each reading.
    // Kept is what the worker keeps of its last PHP reading, updated by this one.
    static TResult Read(const TJob& Job, const std::atomic<bool>& Stop, QString& Text,
                        TPhpKept& Kept);
    // The PHP part of Job read from Kept by moving its declarations, or null when the change
    // since Kept could alter them (then the text is read).
    static std::shared_ptr<const TPhpInsight> MovedPhp(const TJob& Job, TPhpKept& Kept);
    // Whether the statement an edit outside every class begins in can declare nothing: Before
    // is the old text of the changed lines up to the edit, Blocks[0, Head) the lines above.
    static bool StartsInPlainStatement(const TBlocks& Blocks, size_t Head, QStringView Before,
                                       const QString& Break);

    QPointer<TCustomEasyEditSource> FSource;
    int FPauseMs = 400;
    std::atomic<int> FLastReadMs{0};
    QBasicTimer FPause;
    unsigned FWanted = 0;
    unsigned FAsked = 0; // parts asked for since their last reading started
    bool FBusy = false;
    bool FJsHtml = false;
    QString FJsFile;
    QString FCssFile;
    TResult FResult;

    // The kept lines and what changed since (line numbers of the live text; -1: nothing).
    TBlocks FBlocks;
    bool FBlocksValid = false;
    quint64 FBlocksRevision = 0;
    quint64 FNoticedRevision = 0;
    int FDirtyFirst = -1;
    int FDirtyLast = -1; // INT_MAX: to the end
    int FDirtyDelta = 0;

    // The worker.
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::unique_ptr<TJob> FJob;
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FWorkerHeld{0}; // the worker's buffer between readings, in bytes
    std::atomic<int> FMovedReadings{0}; // readings that moved the declarations (tests)
};

// The text a completion context reads: the window around the caret for a document that has an
// insight (its whole text is the insight's), else the whole text as it always was.
TEditorText::TSpan InsightSpan(const TEasyTextAccess& Editor);
