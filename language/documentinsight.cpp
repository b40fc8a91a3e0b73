#include "language/documentinsight.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easytextaccess.h"
#include "language/jsparser.h"
#include "language/phpdeclarations.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Lines per kept block: a change copies the block it falls in, a copy of the text the list of
// blocks.
constexpr int BlockLines = 1024;

QHash<const TCustomEasyEditSource*, std::weak_ptr<TDocumentInsight>>& Registry() {
    static QHash<const TCustomEasyEditSource*, std::weak_ptr<TDocumentInsight>> registry;
    return registry;
}

QString BreakText(const TEasyStrings& Lines) {
    switch (Lines.LineBreak()) {
    case lbCRLF:
        return QStringLiteral("\r\n");
    case lbCR:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\n");
    }
}

} // namespace

// ---- the kept lines -----------------------------------------------------------------------------

void TDocumentInsight::TBlock::Add(const QString& Line) {
    const qsizetype len = Line.size();
    if (len == 0) {
        FRefs.push_back({0, 0});
        return;
    }
    if (!FSegments.empty()) {
        const QString& seg = FSegments.back().Text;
        const qptrdiff offset = Line.constData() - seg.constData();
        if (Line.data_ptr().isSharedWith(seg.data_ptr()) && offset >= 0 &&
            offset + len <= UINT_MAX) {
            FRefs.push_back({quint32(offset), quint32(len)});
            return;
        }
    }
    FSegments.push_back({quint32(FRefs.size()), Line});
    FRefs.push_back({0, quint32(len)});
}

QString TDocumentInsight::TBlock::Line(size_t Index) const {
    const TRef r = FRefs[Index];
    if (r.Len == 0)
        return QString();
    const auto seg = std::prev(
        std::upper_bound(FSegments.begin(), FSegments.end(), Index,
                         [](size_t I, const TSegment& S) { return I < size_t(S.First); }));
    if (r.Start == 0 && qsizetype(r.Len) == seg->Text.size())
        return seg->Text;
    // Shares the storage: the copy of the data pointer takes a reference, then narrows it.
    QString::DataPointer d = seg->Text.data_ptr();
    d.ptr += r.Start;
    d.size = r.Len;
    return QString(std::move(d));
}

qint64 TDocumentInsight::TBlock::HeldBytes() const {
    return qint64(sizeof(TBlock) + FSegments.capacity() * sizeof(TSegment) +
                  FRefs.capacity() * sizeof(TRef));
}

// ---- the results --------------------------------------------------------------------------------

int TInsightTextCopy::PosOf(int Line, int Index) const {
    if (LineStarts.empty())
        return 1;
    const int line = std::clamp(Line, 0, int(LineStarts.size()) - 1);
    const int start = LineStarts[size_t(line)];
    const int end = line + 1 < int(LineStarts.size()) ? LineStarts[size_t(line) + 1] : Size;
    return start + std::clamp(Index, 0, std::max(end - start, 0)) + 1;
}

int TInsightTextCopy::WindowStart(const TEditorText& Ed) const {
    return PosOf(Ed.FirstLine(), 0);
}

const TPhpItem* TPhpInsight::ClassAt(int Pos, bool Inside) const {
    // The classes starting at or before Pos; the nearest one that holds it when asked.
    auto it = std::upper_bound(Classes.begin(), Classes.end(), Pos,
                               [](int P, const TPhpItem& Item) { return P < Item.Start; });
    if (!Inside)
        return it == Classes.begin() ? nullptr : &*(it - 1);
    // Classes nest only a few deep (a class declared in a method): the walk back stops soon.
    for (int steps = 0; it != Classes.begin() && steps < 256; ++steps) {
        --it;
        if (it->Start < Pos && (it->Length == 0 || Pos < it->Start + it->Length))
            return &*it;
    }
    return nullptr;
}

namespace {

bool IsWordChar(QChar C) {
    return C.isLetterOrNumber() || C == u'_' || C.unicode() >= 0x80;
}

// Where a declaration lies in Text: a class's or a function's header up to the "{" of its
// body and that body's "}", else the item itself (an include or a define through its ";").
TInsightSpan SpanOf(const QString& Text, const TPhpItem& Item) {
    TInsightSpan span;
    const int size = int(Text.size());
    span.First = std::clamp(Item.Start - 1, 0, std::max(size - 1, 0));
    span.Function = Item.ItemType == pitFunction;
    span.Class = Item.ItemType == pitClass;
    const bool container = Item.ItemType == pitClass || Item.ItemType == pitFunction ||
                           Item.ItemType == pitNamespaceDeclaration;
    const auto find = [&](std::initializer_list<char16_t> Stops) {
        for (int i = span.First; i < size; ++i)
            for (const char16_t c : Stops)
                if (Text[i] == c)
                    return i;
        return size - 1;
    };
    if (container && Item.Length > 0) {
        const int close = span.First + Item.Length - 1;
        const int open = find({u'{'});
        if (close < size && Text[close] == u'}' && open < close) {
            span.HeaderEnd = open;
            span.BodyClose = close;
            return span;
        }
        span.HeaderEnd = std::min(close, size - 1);
        return span;
    }
    if (Item.Length > 0) {
        span.HeaderEnd = std::min(span.First + Item.Length - 1, size - 1);
        return span;
    }
    // Not closed, or without a length of its own: to its ";", or, for a body left open, to
    // the end of the text.
    const int stop = container ? find({u';', u'{'}) : find({u';'});
    span.HeaderEnd = container && stop < size && Text[stop] == u'{' ? size - 1 : stop;
    return span;
}

// The heredocs and nowdocs of Text, each from its "<<<" to the end of its closing label's
// line (or of the text): inside them a line may end the string, so no edit there is moved.
std::vector<std::pair<int, int>> HeredocSpans(const QString& Text) {
    std::vector<std::pair<int, int>> spans;
    static const QRegularExpression opening(QStringLiteral(
        "<<<[ \t]*([\"']?)([A-Za-z_\\x{80}-\\x{ffff}][A-Za-z0-9_\\x{80}-\\x{ffff}]*)\\1"));
    // Found by their first "<" (a search for one character is a third of the cost of one for
    // three on a long text).
    qsizetype at = 0;
    while ((at = Text.indexOf(u'<', at)) >= 0) {
        if (at + 2 >= Text.size() || Text[at + 1] != u'<' || Text[at + 2] != u'<') {
            ++at;
            continue;
        }
        const QRegularExpressionMatch m =
            opening.match(Text, at, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) {
            at += 3;
            continue;
        }
        const QString label = m.captured(2);
        qsizetype end = Text.size() - 1;
        // The closing label: a line that, after its blanks, starts with the label and goes on
        // with no character of a name.
        qsizetype line = Text.indexOf(u'\n', m.capturedEnd());
        while (line >= 0) {
            qsizetype i = line + 1;
            while (i < Text.size() && (Text[i] == u' ' || Text[i] == u'\t'))
                ++i;
            if (QStringView(Text).mid(i).startsWith(label) &&
                (i + label.size() >= Text.size() || !IsWordChar(Text[i + label.size()]))) {
                const qsizetype lineEnd = Text.indexOf(u'\n', i);
                end = lineEnd < 0 ? Text.size() - 1 : lineEnd;
                break;
            }
            line = Text.indexOf(u'\n', line + 1);
        }
        spans.emplace_back(int(at), int(end));
        at = end + 1;
    }
    return spans;
}

void ReadPhpDeclarations(const QString& Text, TPhpInsight& Insight,
                         std::vector<TInsightSpan>* Spans) {
    QString unused;
    TPhpItems all;
    ParsePhpSource(Text, false, false, false, true, true, -1, QString(), unused, 3, all);
    if (Spans) {
        Spans->clear();
        Spans->reserve(all.size());
        for (const TPhpItem& item : all)
            Spans->push_back(SpanOf(Text, item));
    }
    Insight.Items.clear();
    Insight.Classes.clear();
    QSet<TPhpItemKey> keys;
    for (TPhpItem& item : all) {
        if (item.ItemType == pitClass)
            Insight.Classes.push_back(item);
        const TPhpItemKey key = PhpItemKey(item);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        Insight.Items.push_back(std::move(item));
    }
    std::stable_sort(Insight.Classes.begin(), Insight.Classes.end(),
                     [](const TPhpItem& A, const TPhpItem& B) { return A.Start < B.Start; });
    ScanPhpNamespaces(Text, Insight.Namespaces);
    if (Spans)
        for (const TPhpItem& item : Insight.Namespaces)
            Spans->push_back(SpanOf(Text, item));
}

} // namespace

void ReadPhpInsight(const QString& Text, TPhpInsight& Insight) {
    ReadPhpDeclarations(Text, Insight, nullptr);
}

void ReadJsInsight(const QString& Text, bool IsHtml, const QString& FileName, TJsInsight& Insight) {
    Insight.IsHtml = IsHtml;
    Insight.FileName = FileName;
    int level = 0;
    ParseJsSource(Text, IsHtml, level, true, FileName, true, Insight.Items);
    Insight.FinalLevel = level;
    Insight.Declared.clear();
    Insight.Declared.reserve(Insight.Items.size());
    for (const PTJsItem& item : Insight.Items)
        if (item)
            Insight.Declared.push_back(CopyJsItem(*item));
    RemoveRefJsItems(Insight.Declared);
    BuildDomElements(Text, Insight.Elements);
}

void ReadCssInsight(const QString& Text, const QString& FileName, TCssInsight& Insight) {
    Insight.FileName = FileName;
    ReadDocumentStyleText(Text, FileName, Insight.Style);
}

TEditorText::TSpan InsightSpan(const TEasyTextAccess& Editor) {
    return TDocumentInsight::Of(Editor.AccessSource()) ? TEditorText::AroundCaret
                                                       : TEditorText::WholeText;
}

// ---- the insight ------------------------------------------------------------------------------

std::shared_ptr<TDocumentInsight> TDocumentInsight::ForSource(TCustomEasyEditSource& Source) {
    auto& registry = Registry();
    // An insight whose document is gone is not one of a new document made at its address.
    if (std::shared_ptr<TDocumentInsight> kept = registry.value(&Source).lock();
        kept && kept->Source() == &Source)
        return kept;
    std::shared_ptr<TDocumentInsight> made(new TDocumentInsight(Source));
    registry.insert(&Source, made);
    return made;
}

TDocumentInsight* TDocumentInsight::Of(const TCustomEasyEditSource* Source) {
    if (!Source)
        return nullptr;
    const auto& registry = Registry();
    const auto it = registry.constFind(Source);
    TDocumentInsight* insight = it == registry.cend() ? nullptr : it->lock().get();
    return insight && insight->Source() == Source ? insight : nullptr;
}

TDocumentInsight::TDocumentInsight(TCustomEasyEditSource& Source) : FSource(&Source) {
    Source.AddNotifier(
        [this](TCustomEasyEditSource*, TEasyNotice& Notice) {
            // Only lines whose text was written: a line style (the syntax check's error line),
            // a bookmark or a fold far from the edit would make the copy walk every line between.
            const TEasyChangedRange* range = nullptr;
            if (const auto* change = std::get_if<TEasyChangeNotice>(&Notice))
                range = &change->Text;
            else if (const auto* lines = std::get_if<TEasyLinesNotice>(&Notice))
                range = &lines->Range;
            if (range && !range->IsEmpty())
                Changed(range->FirstLine, range->LastLine, range->LineDelta());
        },
        this);
}

TDocumentInsight::~TDocumentInsight() {
    {
        std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
    // The entry of this insight goes (a newer one for the same address stays).
    auto& registry = Registry();
    for (auto it = registry.begin(); it != registry.end();)
        it = it->expired() ? registry.erase(it) : std::next(it);
    if (FSource)
        FSource->RemoveNotifier(this);
}

TCustomEasyEditSource* TDocumentInsight::Source() const {
    return FSource.data();
}

bool TDocumentInsight::Large() const {
    return FSource && !TEditorText::IsSmall(FSource->Strings());
}

void TDocumentInsight::Changed(int First, int Last, int Delta) {
    const bool toEnd = Last == EasyLineEnd || Last < First;
    if (FDirtyFirst < 0) {
        FDirtyFirst = First;
        FDirtyLast = toEnd ? INT_MAX : Last;
    } else {
        // The lines changed before keep their numbers above this change and move by its delta
        // below it.
        const int before = FDirtyLast;
        FDirtyFirst = std::min(FDirtyFirst, First);
        if (toEnd || before == INT_MAX)
            FDirtyLast = INT_MAX;
        else
            FDirtyLast = before > Last - Delta ? before + Delta : Last;
    }
    FDirtyDelta += Delta;
    if (FSource)
        FNoticedRevision = FSource->Strings().Revision();
    if (FWanted)
        SchedulePause();
}

int TDocumentInsight::PauseMs() const {
    return std::max({FPauseMs, std::min(FLastReadMs.load() * ReadingShare, 60000), 0});
}

void TDocumentInsight::SchedulePause() {
    FPause.start(PauseMs(), this);
}

void TDocumentInsight::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != FPause.timerId()) {
        QObject::timerEvent(Event);
        return;
    }
    FPause.stop();
    if (Large())
        StartReading();
}

void TDocumentInsight::Ask(unsigned Parts) {
    FAsked |= Parts;
    Want(Parts);
    if (!FBusy && !FPause.isActive() && StaleParts())
        SchedulePause();
}

void TDocumentInsight::Want(unsigned Parts) {
    const unsigned before = FWanted;
    FWanted |= Parts;
    if (FWanted != before && !FBusy && !FPause.isActive() && StaleParts())
        SchedulePause();
}

std::shared_ptr<const TPhpInsight> TDocumentInsight::Php() {
    Ask(ipPhp);
    return FResult.Php;
}

std::shared_ptr<const TJsInsight> TDocumentInsight::Js(bool IsHtml, const QString& FileName) {
    if (IsHtml != FJsHtml || FileName != FJsFile) {
        FJsHtml = IsHtml;
        FJsFile = FileName;
        if (!FBusy && !FPause.isActive() && (FWanted & ipJs))
            SchedulePause();
    }
    Ask(ipJs);
    const auto& js = FResult.Js;
    return js && js->IsHtml == IsHtml && js->FileName == FileName ? js : nullptr;
}

std::shared_ptr<const TCssInsight> TDocumentInsight::Css(const QString& FileName) {
    if (FileName != FCssFile) {
        FCssFile = FileName;
        if (!FBusy && !FPause.isActive() && (FWanted & ipCss))
            SchedulePause();
    }
    Ask(ipCss);
    const auto& css = FResult.Css;
    return css && css->FileName == FileName ? css : nullptr;
}

unsigned TDocumentInsight::StaleParts() const {
    if (!FSource)
        return 0;
    const quint64 revision = FSource->Strings().Revision();
    // A part never read is read; one older than the text when a request found it so.
    const auto old = [this, revision](const auto& Part, unsigned Bit) {
        return !Part || !Part->Copy || ((FAsked & Bit) && Part->Copy->Revision != revision);
    };
    unsigned parts = 0;
    if ((FWanted & ipPhp) && old(FResult.Php, ipPhp))
        parts |= ipPhp;
    if ((FWanted & ipJs) &&
        (old(FResult.Js, ipJs) || FResult.Js->IsHtml != FJsHtml || FResult.Js->FileName != FJsFile))
        parts |= ipJs;
    if ((FWanted & ipCss) && (old(FResult.Css, ipCss) || FResult.Css->FileName != FCssFile))
        parts |= ipCss;
    return parts;
}

void TDocumentInsight::ReadNow() {
    FPause.stop();
    StartReading();
}

void TDocumentInsight::UpdateBlocks() {
    const TEasyStrings& lines = FSource->Strings();
    const quint64 revision = lines.Revision();
    if (FBlocksValid && revision == FBlocksRevision)
        return;
    const int count = lines.Count();
    bool full = !FBlocksValid || FDirtyFirst < 0 || FNoticedRevision != revision;
    if (!full) {
        int oldCount = 0;
        for (const auto& block : FBlocks)
            oldCount += int(block->Count());
        // The lines First..Last of the text stand where the kept lines First..OldLast stood.
        const int first = FDirtyFirst;
        const bool toEnd = FDirtyLast == INT_MAX || FDirtyLast >= count - 1;
        int last = toEnd ? count - 1 : FDirtyLast;
        int oldLast = toEnd ? oldCount - 1 : FDirtyLast - FDirtyDelta;
        if (toEnd) {
            // A change of the line count is told as reaching the end: the lines below the last
            // one written still share their storage with the kept ones, which the walk back
            // from the end finds without reading them.
            for (auto block = FBlocks.rbegin();
                 block != FBlocks.rend() && last >= first && oldLast >= first; ++block) {
                const TBlock& kept = **block;
                size_t line = kept.Count();
                for (; line > 0 && last >= first && oldLast >= first; --line) {
                    if (!lines.SharesLine(last, kept.Line(line - 1)))
                        break;
                    --last;
                    --oldLast;
                }
                if (line > 0)
                    break;
            }
        }
        full = oldCount == 0 || first > oldCount || first > count || oldLast < first - 1 ||
               oldLast >= oldCount ||
               oldCount - (oldLast - first + 1) + (last - first + 1) != count;
        if (!full) {
            // The blocks that hold the first and the last kept line replaced.
            size_t b0 = 0, b1 = 0;
            int start0 = 0, start1 = 0;
            int at = 0;
            const int firstKept = std::min(first, oldCount - 1);
            const int lastKept = std::max(oldLast, firstKept);
            for (size_t b = 0; b < FBlocks.size(); ++b) {
                const int size = int(FBlocks[b]->Count());
                if (at <= firstKept && firstKept < at + size) {
                    b0 = b;
                    start0 = at;
                }
                if (at <= lastKept && lastKept < at + size) {
                    b1 = b;
                    start1 = at;
                    break;
                }
                at += size;
            }
            std::vector<QString> joined;
            const TBlock& head = *FBlocks[b0];
            for (int i = 0; i < first - start0; ++i)
                joined.push_back(head.Line(size_t(i)));
            for (int i = first; i <= last; ++i)
                joined.push_back(lines.GetStr(i));
            const TBlock& tail = *FBlocks[b1];
            for (size_t i = size_t(std::max(oldLast + 1 - start1, 0)); i < tail.Count(); ++i)
                joined.push_back(tail.Line(i));
            TBlocks made;
            for (size_t i = 0; i < joined.size(); i += BlockLines) {
                auto block = std::make_shared<TBlock>();
                const size_t end = std::min(joined.size(), i + BlockLines);
                for (size_t k = i; k < end; ++k)
                    block->Add(joined[k]);
                made.push_back(std::move(block));
            }
            FBlocks.erase(FBlocks.begin() + qsizetype(b0), FBlocks.begin() + qsizetype(b1) + 1);
            FBlocks.insert(FBlocks.begin() + qsizetype(b0), made.begin(), made.end());
        }
    }
    if (full) {
        FBlocks.clear();
        for (int i = 0; i < count; i += BlockLines) {
            auto block = std::make_shared<TBlock>();
            const int end = std::min(count, i + BlockLines);
            for (int k = i; k < end; ++k)
                block->Add(lines.GetStr(k));
            FBlocks.push_back(std::move(block));
        }
    }
    FBlocksValid = true;
    FBlocksRevision = revision;
    FNoticedRevision = revision;
    FDirtyFirst = -1;
    FDirtyLast = -1;
    FDirtyDelta = 0;
}

QString TDocumentInsight::CopiedText() const {
    QString text;
    const QString brk = FSource ? BreakText(FSource->Strings()) : QStringLiteral("\n");
    for (const auto& block : FBlocks)
        block->ForEach([&](QStringView Line) {
            text += Line;
            text += brk;
        });
    return text;
}

qint64 TDocumentInsight::HeldBytes() const {
    qint64 bytes = FWorkerHeld + qint64(FBlocks.capacity() * sizeof(FBlocks[0]));
    for (const auto& block : FBlocks)
        bytes += block->HeldBytes();
    // The copies the results were read from (one copy is shared by the parts read together).
    std::vector<const TInsightTextCopy*> copies;
    const auto addCopy = [&](const std::shared_ptr<const TInsightTextCopy>& Copy) {
        if (Copy && std::find(copies.begin(), copies.end(), Copy.get()) == copies.end()) {
            copies.push_back(Copy.get());
            bytes += qint64(sizeof(TInsightTextCopy) + Copy->LineStarts.capacity() * sizeof(int));
        }
    };
    if (FResult.Php) {
        addCopy(FResult.Php->Copy);
        const TPhpInsight& php = *FResult.Php;
        bytes +=
            qint64((php.Items.capacity() + php.Classes.capacity() + php.Namespaces.capacity()) *
                   sizeof(TPhpItem));
    }
    if (FResult.Js)
        addCopy(FResult.Js->Copy);
    if (FResult.Css)
        addCopy(FResult.Css->Copy);
    return bytes;
}

void TDocumentInsight::StartReading() {
    if (!FSource || FBusy)
        return;
    const unsigned parts = StaleParts();
    if (!parts)
        return;
    UpdateBlocks();
    auto job = std::make_unique<TJob>();
    job->Blocks = FBlocks;
    job->Break = BreakText(FSource->Strings());
    job->Revision = FBlocksRevision;
    job->Parts = parts;
    job->IsHtml = FJsHtml;
    job->JsFile = FJsFile;
    job->CssFile = FCssFile;
    FBusy = true;
    FAsked &= ~parts;
    if (!FThread.joinable())
        FThread = std::thread([this] { WorkerLoop(); });
    {
        std::lock_guard lock(FMutex);
        FJob = std::move(job);
    }
    FWake.notify_one();
}

void TDocumentInsight::WorkerLoop() {
    // The reading yields to the user-interface thread (and to everything else the user runs).
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    // The joined text of a long document: a buffer as long as the document's text, built for
    // the reading and let go once it is done, so that an idle document does not hold its text
    // twice (the next reading, seconds later, costs a few page faults more).
    QString text;
    // The last PHP reading, for the next one to move when it can (the worker's alone).
    TPhpKept kept;
    for (;;) {
        std::unique_ptr<TJob> job;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FStop.load() || FJob != nullptr; });
            if (FStop)
                return;
            job = std::move(FJob);
        }
        QElapsedTimer took;
        took.start();
        TResult result = Read(*job, FStop, text, kept);
        text = QString();
        FWorkerHeld = qint64(text.capacity()) * 2 + kept.HeldBytes();
        if (result.PhpMoved)
            ++FMovedReadings;
        if (FStop)
            return;
        FLastReadMs = int(std::min<qint64>(took.elapsed(), 60000));
        // Handed to the user-interface thread; dropped there if the insight is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, revision = job->Revision, result = std::move(result)]() mutable {
                Finished(revision, std::move(result));
            },
            Qt::QueuedConnection);
    }
}

TDocumentInsight::TResult TDocumentInsight::Read(const TJob& Job, const std::atomic<bool>& Stop,
                                                 QString& Text, TPhpKept& Kept) {
    TResult result;
    // Typing inside a function body: the declarations of the last reading, moved.
    if (Job.Parts == ipPhp) {
        if (std::shared_ptr<const TPhpInsight> moved = MovedPhp(Job, Kept)) {
            result.Php = std::move(moved);
            result.PhpMoved = true;
            return result;
        }
    }
    auto copy = std::make_shared<TInsightTextCopy>();
    copy->Revision = Job.Revision;
    qsizetype total = 0;
    size_t lineCount = 0;
    for (const auto& block : Job.Blocks) {
        lineCount += block->Count();
        block->ForEach([&](QStringView Line) { total += Line.size() + Job.Break.size(); });
    }
    QString& text = Text;
    text.resize(0);
    text.reserve(total);
    copy->LineStarts.reserve(lineCount);
    for (const auto& block : Job.Blocks)
        block->ForEach([&](QStringView Line) {
            copy->LineStarts.push_back(int(text.size()));
            text += Line;
            text += Job.Break;
        });
    copy->Size = int(text.size());
    if ((Job.Parts & ipPhp) && !Stop) {
        auto php = std::make_shared<TPhpInsight>();
        php->Copy = copy;
        ReadPhpDeclarations(text, *php, &Kept.Spans);
        Kept.Heredocs = HeredocSpans(text);
        Kept.Blocks = Job.Blocks;
        Kept.Break = Job.Break;
        Kept.Php = php;
        result.Php = std::move(php);
    }
    if ((Job.Parts & ipJs) && !Stop) {
        auto js = std::make_shared<TJsInsight>();
        js->Copy = copy;
        ReadJsInsight(text, Job.IsHtml, Job.JsFile, *js);
        result.Js = std::move(js);
    }
    if ((Job.Parts & ipCss) && !Stop) {
        auto css = std::make_shared<TCssInsight>();
        css->Copy = copy;
        ReadCssInsight(text, Job.CssFile, *css);
        result.Css = std::move(css);
    }
    return result;
}

namespace {

// The most characters of changed lines compared with the kept ones; a larger change is read.
constexpr qsizetype MovedChangeLimit = 256 * 1024;

// Characters whose typing or deleting can begin or end a string, a comment, a heredoc, a
// PHP island, a body or an attribute.
bool ChangesStructure(QChar C) {
    switch (C.unicode()) {
    case u'{':
    case u'}':
    case u'\'':
    case u'"':
    case u'`':
    case u'\\':
    case u'/':
    case u'*':
    case u'#':
    case u'<':
    case u'?':
        return true;
    default:
        return false;
    }
}

// Characters that make a token of two with the one beside them ("//", "*/", "?>", an escape).
bool JoinsNeighbour(QChar C) {
    switch (C.unicode()) {
    case u'/':
    case u'*':
    case u'#':
    case u'?':
    case u'<':
    case u'\\':
        return true;
    default:
        return false;
    }
}

// Words that declare, or open a body that declares, inside a function body (a closure, an
// anonymous class, a define, an include); any of them changed means reading the text.
bool IsDeclaringWord(QStringView Word) {
    static const char* const words[] = {
        "function",       "fn",        "class",   "interface",    "trait",
        "enum",           "define",    "include", "include_once", "require",
        "require_once",   "namespace", "use",     "const",        "new",
        "static",         "abstract",  "final",   "readonly",     "public",
        "private",        "protected", "var",     "extends",      "implements",
        "__halt_compiler"};
    for (const char* w : words)
        if (Word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether Text holds a declaring word as a word of its own.
bool HoldsDeclaringWord(QStringView Text) {
    for (qsizetype i = 0; i < Text.size();) {
        if (!IsWordChar(Text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < Text.size() && IsWordChar(Text[j]))
            ++j;
        if (IsDeclaringWord(Text.mid(i, j - i)))
            return true;
        i = j;
    }
    return false;
}

// Whether replacing Old's middle [Prefix, Old.size() - Suffix) with New's can change no PHP
// declaration and no string, comment or body around it. Old and New are whole lines (each
// ending in its break); Prefix and Suffix what they have in common at each end.
bool IsPlainEdit(QStringView Old, QStringView New, qsizetype Prefix, qsizetype Suffix) {
    bool lineBreak = false;
    for (const QStringView text : {Old, New}) {
        const qsizetype end = text.size() - Suffix;
        for (qsizetype i = Prefix; i < end; ++i) {
            if (ChangesStructure(text[i]))
                return false;
            lineBreak = lineBreak || text[i] == u'\n' || text[i] == u'\r';
        }
        if (Prefix > 0 && JoinsNeighbour(text[Prefix - 1]))
            return false;
        if (end < text.size() && JoinsNeighbour(text[end]))
            return false;
        // The words the edit touches, whole.
        qsizetype from = Prefix;
        while (from > 0 && IsWordChar(text[from - 1]))
            --from;
        qsizetype to = end;
        while (to < text.size() && IsWordChar(text[to]))
            ++to;
        if (HoldsDeclaringWord(text.mid(from, to - from)))
            return false;
    }
    // A line break ends a line comment: the line must have none before the edit.
    if (lineBreak) {
        qsizetype start = Prefix;
        while (start > 0 && Old[start - 1] != u'\n' && Old[start - 1] != u'\r')
            --start;
        for (qsizetype i = start; i < Prefix; ++i)
            if (Old[i] == u'#' || (Old[i] == u'/' && i + 1 < Prefix && Old[i + 1] == u'/'))
                return false;
    }
    // A line inside a comment block ("* ..."). A line comment of its own ("// ...") is not one:
    // letters there change nothing, and a line break in it was refused above.
    for (const QStringView text : {Old, New}) {
        qsizetype start = Prefix;
        while (start > 0 && text[start - 1] != u'\n' && text[start - 1] != u'\r')
            --start;
        while (start < text.size() && (text[start] == u' ' || text[start] == u'\t'))
            ++start;
        if (start < text.size() &&
            (text[start] == u'*' ||
             (text[start] == u'/' && (start + 1 >= text.size() || text[start + 1] != u'/'))))
            return false;
    }
    return true;
}

// The most lines above an edit searched for the start of its statement.
constexpr int StatementLookBack = 32;

// Moves a position of the old text past an edit of [EditStart, EditEnd) that added Delta.
int Moved(int Pos, int EditEnd, int Delta) {
    return Pos >= EditEnd ? Pos + Delta : Pos;
}

} // namespace

std::shared_ptr<const TPhpInsight> TDocumentInsight::MovedPhp(const TJob& Job, TPhpKept& Kept) {
    const TBlocks& before = Kept.Blocks;
    const TBlocks& after = Job.Blocks;
    if (!Kept.Php || !Kept.Php->Copy || before.empty() || Kept.Break != Job.Break)
        return nullptr;
    // The blocks that differ: the rest are the same blocks, with the same lines.
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const TInsightTextCopy& copy = *Kept.Php->Copy;
    int firstLine = 0;
    for (size_t b = 0; b < head; ++b)
        firstLine += int(before[b]->Count());
    QString oldLines;
    QString newLines;
    int oldCount = 0;
    int newCount = 0;
    const auto join = [&](const TBlocks& Blocks, size_t End, QString& Into, int& Count) {
        for (size_t b = head; b < End; ++b) {
            Blocks[b]->ForEach([&](QStringView Line) {
                Into += Line;
                Into += Job.Break;
            });
            Count += int(Blocks[b]->Count());
            if (Into.size() > MovedChangeLimit)
                return false;
        }
        return true;
    };
    if (!join(before, before.size() - tail, oldLines, oldCount) ||
        !join(after, after.size() - tail, newLines, newCount))
        return nullptr;
    if (firstLine + oldCount > int(copy.LineStarts.size()))
        return nullptr;
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(oldLines.size(), newLines.size());
    while (prefix < shorter && oldLines[prefix] == newLines[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           oldLines[oldLines.size() - 1 - suffix] == newLines[newLines.size() - 1 - suffix])
        ++suffix;
    if (!IsPlainEdit(oldLines, newLines, prefix, suffix))
        return nullptr;
    const int base =
        firstLine < int(copy.LineStarts.size()) ? copy.LineStarts[size_t(firstLine)] : copy.Size;
    const int editStart = base + int(prefix);
    const int editEnd = base + int(oldLines.size() - suffix); // exclusive, in the old text
    const int delta = int(newLines.size() - oldLines.size());
    // Nothing declared may touch the edit, and a function body must hold it, or a statement
    // outside every class body that can declare nothing.
    bool inBody = false;
    bool inClass = false;
    for (const TInsightSpan& span : Kept.Spans) {
        if (editStart <= span.HeaderEnd + 1 && editEnd + 1 >= span.First)
            return nullptr;
        if (span.BodyClose >= 0 && editStart <= span.BodyClose && editEnd > span.BodyClose)
            return nullptr;
        const bool inside =
            span.BodyClose >= 0 && span.HeaderEnd < editStart && editEnd <= span.BodyClose;
        inBody = inBody || (span.Function && inside);
        inClass = inClass || (span.Class && inside);
    }
    if (!inBody && (inClass || !StartsInPlainStatement(
                                   before, head, QStringView(oldLines).left(prefix), Job.Break)))
        return nullptr;
    for (const auto& [first, last] : Kept.Heredocs)
        if (editStart <= last + 1 && editEnd + 1 >= first)
            return nullptr;

    // The lines' starts: those above the change as they were, those of the changed lines
    // counted again, those below moved.
    auto moved = std::make_shared<TInsightTextCopy>();
    moved->Revision = Job.Revision;
    moved->Size = copy.Size + delta;
    moved->LineStarts.reserve(copy.LineStarts.size() + size_t(std::max(newCount - oldCount, 0)));
    moved->LineStarts.assign(copy.LineStarts.begin(), copy.LineStarts.begin() + firstLine);
    int at = base;
    for (size_t b = head; b < after.size() - tail; ++b)
        after[b]->ForEach([&](QStringView Line) {
            moved->LineStarts.push_back(at);
            at += int(Line.size() + Job.Break.size());
        });
    for (auto it = copy.LineStarts.begin() + firstLine + oldCount; it != copy.LineStarts.end();
         ++it)
        moved->LineStarts.push_back(*it + delta);

    // The items and spans after the edit move by its length; the bodies around it grow.
    const auto moveItem = [&](TPhpItem& Item) {
        const int first = Item.Start - 1;
        if (first >= editEnd)
            Item.Start += delta;
        else if (Item.Length > 0 && first + Item.Length > editStart)
            Item.Length += delta;
    };
    auto php = std::make_shared<TPhpInsight>(*Kept.Php);
    php->Copy = moved;
    for (TPhpItems* items : {&php->Items, &php->Classes, &php->Namespaces})
        for (TPhpItem& item : *items)
            moveItem(item);
    for (TInsightSpan& span : Kept.Spans) {
        span.First = Moved(span.First, editEnd, delta);
        span.HeaderEnd = Moved(span.HeaderEnd, editEnd, delta);
        if (span.BodyClose >= 0)
            span.BodyClose = Moved(span.BodyClose, editEnd, delta);
    }
    for (auto& [first, last] : Kept.Heredocs) {
        first = Moved(first, editEnd, delta);
        last = Moved(last, editEnd, delta);
    }
    Kept.Blocks = Job.Blocks;
    Kept.Php = php;
    return php;
}

// The statement starts after the last ";", "{" or "}" before the edit, at most StatementLookBack
// lines up. It must hold no declaring word ("use A, B" or "const A = 1, B = 2" declare again with
// each name added) and, since that boundary could lie in a string or a comment, no quote, no
// comment mark and nothing that could open a heredoc or end the PHP island either.
bool TDocumentInsight::StartsInPlainStatement(const TBlocks& Blocks, size_t Head,
                                              QStringView Before, const QString& Break) {
    const auto boundary = [](QStringView Text) {
        for (qsizetype i = Text.size() - 1; i >= 0; --i)
            if (Text[i] == u';' || Text[i] == u'{' || Text[i] == u'}')
                return i;
        return qsizetype(-1);
    };
    const auto plain = [](QStringView Statement) {
        for (const QChar c : Statement)
            if (c == u'\'' || c == u'"' || c == u'`' || c == u'/' || c == u'#' || c == u'*' ||
                c == u'<' || c == u'?')
                return false;
        return !HoldsDeclaringWord(Statement);
    };
    if (const qsizetype at = boundary(Before); at >= 0)
        return plain(Before.mid(at + 1));
    // The lines above, nearest first, until one holds the boundary.
    QString statement = Before.toString();
    int lines = 0;
    for (size_t b = Head; b-- > 0;) {
        std::vector<QStringView> above;
        Blocks[b]->ForEach([&](QStringView Line) { above.push_back(Line); });
        for (auto line = above.rbegin(); line != above.rend(); ++line) {
            if (++lines > StatementLookBack)
                return false;
            statement.prepend(Break);
            if (const qsizetype at = boundary(*line); at >= 0)
                return plain(line->mid(at + 1)) && plain(statement);
            statement.prepend(*line);
        }
    }
    return false;
}

qint64 TDocumentInsight::TPhpKept::HeldBytes() const {
    return qint64(Spans.capacity() * sizeof(TInsightSpan) +
                  Heredocs.capacity() * sizeof(Heredocs[0]));
}

void TDocumentInsight::Finished(quint64, TResult Result) {
    FBusy = false;
    if (Result.Php)
        FResult.Php = std::move(Result.Php);
    if (Result.Js)
        FResult.Js = std::move(Result.Js);
    if (Result.Css)
        FResult.Css = std::move(Result.Css);
    emit Updated();
    // Changes made while it read, or a part asked for meanwhile: read again after a pause.
    if (StaleParts() && !FPause.isActive())
        SchedulePause();
}
