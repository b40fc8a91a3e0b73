#include "editor/model/easystrings.h"

#include "editor/model/easyutils.h"
#include "editor/model/easywrap.h"
#include "foundation/myunicode.h"
#include "foundation/workcounters.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

// ---------------------------------------------------------------------------------------------
// TEasyStrings::TLineArray

void TEasyStrings::TLineArray::MoveGap(int Index) {
    if (Index == FGapStart)
        return;
    TLineRec* buf = FBuf.data();
    FMoved += std::abs(Index - FGapStart);
    if (Index < FGapStart) {
        const int n = FGapStart - Index;
        std::memmove(buf + FGapEnd - n, buf + Index, size_t(n) * sizeof(TLineRec));
        FGapStart -= n;
        FGapEnd -= n;
    } else {
        const int n = Index - FGapStart;
        std::memmove(buf + FGapStart, buf + FGapEnd, size_t(n) * sizeof(TLineRec));
        FGapStart += n;
        FGapEnd += n;
    }
}

void TEasyStrings::TLineArray::SetCapacity(int Value) {
    const int count = Count();
    if (Value < count || Value == Capacity())
        return;
    MoveGap(count);
    FBuf.resize(size_t(Value));
    FBuf.shrink_to_fit();
    FGapEnd = Value;
}

void TEasyStrings::TLineArray::Insert(int Index, const TLineRec& Rec) {
    if (Gap() == 0) {
        const int cap = Capacity();
        const int delta = cap > 64 ? cap / 4 : cap > 8 ? 16 : 4;
        // Keep the gap where the insert happens: grow, then open the new room there.
        MoveGap(cap);
        FBuf.resize(size_t(cap) + size_t(delta));
        FMoved += cap; // the records go to the larger buffer
        FGapEnd = cap + delta;
    }
    MoveGap(Index);
    FBuf[size_t(FGapStart++)] = Rec;
    FUnparsed += IsUnparsed(Rec);
}

void TEasyStrings::TLineArray::Erase(int Index) {
    FUnparsed -= IsUnparsed((*this)[Index]);
    MoveGap(Index);
    ++FGapEnd;
}

void TEasyStrings::TLineArray::Clear() {
    FBuf.clear();
    FBuf.shrink_to_fit();
    FGapStart = FGapEnd = 0;
    FUnparsed = 0;
}

void TEasyStrings::TLineArray::SetItemState(int Index, quint8 Bits) {
    TLineRec& rec = (*this)[Index];
    FUnparsed -= IsUnparsed(rec);
    rec.ItemState = Bits;
    FUnparsed += IsUnparsed(rec);
}

void TEasyStrings::TLineArray::Adopt(std::vector<TLineRec>&& Recs) {
    // The room reserved past the records becomes the gap.
    const int count = int(Recs.size());
    FUnparsed = int(std::count_if(Recs.begin(), Recs.end(), IsUnparsed));
    FBuf = std::move(Recs);
    FBuf.resize(FBuf.capacity());
    FGapStart = count;
    FGapEnd = int(FBuf.size());
}

// ---------------------------------------------------------------------------------------------
// TEasyStrings: storage

TEasyStrings::TEasyStrings() {
    FNavigateBackLines.OnBeforeNavItemAdded = [this](TEasyNavigateBackLinesList*, quint32& Idx) {
        if (OnNavMarkAdded)
            OnNavMarkAdded(this, Idx);
    };
}

TEasyStrings::~TEasyStrings() {
    OnChange = nullptr;
    OnChanging = nullptr;
    OnGet = nullptr;
    OnNavMarkAdded = nullptr;
}

namespace {

// The side tables are pools with a free list: a slot freed is the next one taken.
template <class T> quint32 TakeSlot(std::deque<T>& Pool, std::vector<quint32>& Free) {
    if (!Free.empty()) {
        const quint32 slot = Free.back();
        Free.pop_back();
        return slot;
    }
    Pool.emplace_back();
    return quint32(Pool.size() - 1);
}

// Empties the slot and puts it on the free list.
template <class T> void FreeSlot(std::deque<T>& Pool, std::vector<quint32>& Free, quint32 Slot) {
    Pool[Slot] = T();
    Free.push_back(Slot);
}

} // namespace

qint64 EasyUtf8Extra(QStringView Text) {
    qint64 extra = 0;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        // Two bytes below U+0800, three for the rest of the basic plane; a surrogate pair
        // (two units) takes four.
        extra += u < 0x80 ? 0 : u < 0x800 ? 1 : QChar::isSurrogate(u) ? 1 : 2;
    }
    return extra;
}

TEasyStrings::TLineRec TEasyStrings::NewRec() {
    return TLineRec{NoSlot, 0, 0, 0, 0, NoSlot, NoSlot, 0, 0, 0, 0};
}

quint32 TEasyStrings::NewChunk(QString Text, int Lines) {
    const quint32 slot = TakeSlot(FChunks, FFreeChunks);
    FChunks[slot].Text = std::move(Text);
    FChunks[slot].Lines = Lines;
    return slot;
}

void TEasyStrings::ReleaseText(TLineRec& R) {
    FTextLength -= R.Len;
    if (R.Chunk != NoSlot) {
        TChunk& c = FChunks[R.Chunk];
        FUtf8Extra -= EasyUtf8Extra(QStringView(c.Text).mid(R.Start, R.Len));
        if (--c.Lines == 0)
            FreeSlot(FChunks, FFreeChunks, R.Chunk);
    }
    R.Chunk = NoSlot;
    R.Start = 0;
    R.Len = 0;
}

void TEasyStrings::StoreText(TLineRec& R, const QString& S) {
    ReleaseText(R);
    if (S.isEmpty())
        return;
    // A string over foreign memory would outlive that memory here: copy it.
    QString text = S.data_ptr().d ? S : QString(S.constData(), S.size());
    R.Len = quint32(text.size());
    FTextLength += R.Len;
    FUtf8Extra += EasyUtf8Extra(text);
    R.Chunk = NewChunk(std::move(text), 1);
}

QString TEasyStrings::ChunkSlice(quint32 Chunk, quint32 Start, quint32 Len) const {
    if (Chunk == NoSlot || Len == 0)
        return QString();
    const QString& text = FChunks[Chunk].Text;
    if (Start == 0 && Len == quint32(text.size()))
        return text;
    // Shares the block: the copy of the data pointer takes a reference, then narrows it.
    QString::DataPointer d = text.data_ptr();
    d.ptr += Start;
    d.size = Len;
    return QString(std::move(d));
}

QString* TEasyStrings::DataOf(TLineRec& R) {
    return R.Data == NoSlot ? nullptr : &FDataPool[R.Data];
}

QString& TEasyStrings::DataFor(TLineRec& R) {
    if (R.Data == NoSlot)
        R.Data = TakeSlot(FDataPool, FFreeData);
    return FDataPool[R.Data];
}

void TEasyStrings::ReleaseData(TLineRec& R) {
    if (R.Data == NoSlot)
        return;
    FreeSlot(FDataPool, FFreeData, R.Data);
    R.Data = NoSlot;
}

const TEasyStrings::TExtra* TEasyStrings::ExtraOf(const TLineRec& R) const {
    return R.Extra == NoSlot || IsTailSlot(R.Extra) ? nullptr : &FExtraPool[R.Extra];
}

TEasyStrings::TExtra& TEasyStrings::ExtraFor(TLineRec& R) {
    if (IsTailSlot(R.Extra)) {
        // A line that held a state's record alone gets a whole side record.
        std::shared_ptr<const TEasyLineState::TTail> tail = FTails[R.Extra & ~TailBit].Tail;
        ReleaseExtra(R);
        R.Extra = TakeSlot(FExtraPool, FFreeExtra);
        FExtraPool[R.Extra].LineState = std::move(tail);
    } else if (R.Extra == NoSlot) {
        R.Extra = TakeSlot(FExtraPool, FFreeExtra);
    }
    return FExtraPool[R.Extra];
}

void TEasyStrings::ReleaseExtra(TLineRec& R) {
    if (R.Extra == NoSlot)
        return;
    if (IsTailSlot(R.Extra)) {
        const quint32 slot = R.Extra & ~TailBit;
        TTailSlot& t = FTails[slot];
        if (--t.Users == 0) {
            FTailSlots.erase(t.Tail.get());
            t.Tail.reset();
            FFreeTails.push_back(slot);
        }
    } else {
        FreeSlot(FExtraPool, FFreeExtra, R.Extra);
    }
    R.Extra = NoSlot;
}

void TEasyStrings::TakeTail(TLineRec& R, std::shared_ptr<const TEasyLineState::TTail> Tail) {
    ReleaseExtra(R);
    if (!Tail)
        return;
    const auto [it, added] = FTailSlots.try_emplace(Tail.get(), 0u);
    if (added) {
        if (!FFreeTails.empty()) {
            it->second = FFreeTails.back();
            FFreeTails.pop_back();
        } else {
            it->second = quint32(FTails.size());
            FTails.emplace_back();
        }
        FTails[it->second].Tail = std::move(Tail);
    }
    ++FTails[it->second].Users;
    R.Extra = TailBit | it->second;
}

void TEasyStrings::TrimExtra(TLineRec& R) {
    if (R.Extra == NoSlot || IsTailSlot(R.Extra))
        return;
    TExtra& e = FExtraPool[R.Extra];
    if (e.IsDefault()) {
        ReleaseExtra(R);
    } else if (e.IsDefaultBesideState()) {
        // Only the state's record is left: the line shares it through the tail table.
        std::shared_ptr<const TEasyLineState::TTail> tail = e.LineState;
        TakeTail(R, std::move(tail));
    }
}

qint64 TEasyStrings::HeldBytes() const {
    qint64 bytes = qint64(FLines.Capacity()) * qint64(sizeof(TLineRec));
    // The pools' entries (a deque keeps them in blocks of its own, counted as full).
    bytes += qint64(FChunks.size() * sizeof(TChunk) + FDataPool.size() * sizeof(QString) +
                    FExtraPool.size() * sizeof(TExtra) + FTails.size() * sizeof(TTailSlot));
    bytes += qint64((FFreeChunks.capacity() + FFreeData.capacity() + FFreeExtra.capacity() +
                     FFreeTails.capacity()) *
                    sizeof(quint32));
    // A node and a bucket per entry of the tail index.
    bytes += qint64(FTailSlots.size() * (sizeof(void*) * 3 + sizeof(quint32)) +
                    FTailSlots.bucket_count() * sizeof(void*));
    for (const TChunk& c : FChunks)
        if (!c.Text.isNull())
            bytes += qint64(c.Text.capacity()) * 2;
    for (const QString& d : FDataPool)
        if (!d.isNull())
            bytes += qint64(d.capacity()) * 2;
    for (const TExtra& e : FExtraPool)
        bytes += qint64(e.HiddenMark.capacity()) * 2;
    return bytes;
}

void TEasyStrings::ReleaseLine(TLineRec& R) {
    ReleaseText(R);
    ReleaseData(R);
    ReleaseExtra(R);
}

void TEasyStrings::FreeAll() {
    FLines.Clear();
    ForgetSnapshot();
    FTextLength = 0;
    FUtf8Extra = 0;
    FChunks.clear();
    FFreeChunks.clear();
    FDataPool.clear();
    FFreeData.clear();
    FExtraPool.clear();
    FFreeExtra.clear();
    FTails.clear();
    FFreeTails.clear();
    FTailSlots.clear();
}

// ---------------------------------------------------------------------------------------------
// TEasyStrings: change notification

void TEasyStrings::Changed() {
    if (FUpdateCount == 0 && OnChange)
        OnChange(this);
}

void TEasyStrings::Changing() {
    if (FUpdateCount == 0 && OnChanging)
        OnChanging(this);
}

void TEasyStrings::SetUpdateState(bool Updating) {
    FUpdateCount = Updating ? 1 : 0;
    if (Updating) {
        ResetChangedRange();
        Changing();
    } else {
        Changed();
    }
}

void TEasyStrings::BeginUpdate() {
    if (FUpdateNesting++ == 0)
        SetUpdateState(true);
}

void TEasyStrings::EndUpdate() {
    if (FUpdateNesting == 0)
        return;
    if (--FUpdateNesting == 0)
        SetUpdateState(false);
}

void TEasyStrings::WidenChanged(int A, int B) {
    FFirstChangedLine = FFirstChangedLine == -1 ? A : std::min(FFirstChangedLine, A);
    FLastChangedLine = std::max(FLastChangedLine, B);
    // Folding shows and hides lines; the text stays what it was.
    if (!FVisibleChanged)
        FRevision.store(FRevision.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void TEasyStrings::ResetChangedRange() {
    FFirstChangedLine = -1;
    FLastChangedLine = -1;
    FInsertedLines = 0;
    FDeletedLines = 0;
}

// ---------------------------------------------------------------------------------------------
// TEasyStrings: string list

void TEasyStrings::SetCapacity(int Value) {
    if (Value < Count())
        return;
    FLines.SetCapacity(Value);
    RebuildInvisibleLines();
}

QString TEasyStrings::Get(int Index) const {
    QString s = GetStr(Index);
    if (InRange(Index) && OnGet)
        OnGet(const_cast<TEasyStrings*>(this), s, false);
    return s;
}

void TEasyStrings::Put(int Index, const QString& S) {
    if (!InRange(Index))
        return;
    Changing();
    QString text = S;
    if (OnGet)
        OnGet(this, text, true);
    StoreText(Rec(Index), text);
    NoteSnapshotChange(Index, 1);
    WidenChanged(Index, Index);
    Changed();
}

void* TEasyStrings::GetObject(int Index) const {
    return ExtraField(Index, &TExtra::Object);
}

void TEasyStrings::PutObject(int Index, void* AObject) {
    if (!InRange(Index))
        return;
    Changing();
    SetExtraField(Index, &TExtra::Object, AObject);
    WidenChanged(Index, Index);
    Changed();
}

int TEasyStrings::Add(const QString& S) {
    const int index = Count();
    InsertItem(index, S);
    return index;
}

void TEasyStrings::Insert(int Index, const QString& S) {
    if (Index >= 0 && Index <= Count())
        InsertItem(Index, S);
}

void TEasyStrings::InsertItem(int Index, const QString& S) {
    Changing();
    TLineRec rec = NewRec();
    QString text = S;
    if (OnGet)
        OnGet(this, text, true);
    StoreText(rec, text);
    FLines.Insert(Index, rec);
    NoteSnapshotChange(Index, 1);
    // Every hidden line from Index on moved down with its record.
    if (FHideLines)
        FInVisibleLines.LineChanged(Index - 1, 1);
    FNavigateBackLines.LineChanged(Index, 1);
    ++FInsertedLines;
    WidenChanged(Index, INT_MAX);
    Changed();
}

void TEasyStrings::Delete(int Index) {
    if (!InRange(Index))
        return;
    // A closed fold start that goes opens first: the lines of its block stay in the text, and
    // with no fold start above them nothing could show them again.
    if (GetCollapsed(Index))
        SetExpanded(Index, true);
    Changing();
    if (FHideLines) {
        FInVisibleLines.Remove(Index);
        FInVisibleLines.LineChanged(Index, -1);
    }
    FNavigateBackLines.LineChanged(Index, -1);
    ReleaseLine(Rec(Index));
    FLines.Erase(Index);
    NoteSnapshotChange(Index, 0);
    ++FDeletedLines;
    WidenChanged(Index, INT_MAX);
    Changed();
}

void TEasyStrings::Clear() {
    if (Count() == 0)
        return;
    Changing();
    FDeletedLines += Count();
    FreeAll();
    // The marks pointed at lines that are gone.
    FNavigateBackLines.ResetNavigateBackMarks();
    WidenChanged(0, INT_MAX);
    RebuildInvisibleLines();
    Changed();
}

void TEasyStrings::Exchange(int Index1, int Index2) {
    if (!InRange(Index1) || !InRange(Index2))
        return;
    Changing();
    TLineRec& a = Rec(Index1);
    TLineRec& b = Rec(Index2);
    std::swap(a.Chunk, b.Chunk);
    std::swap(a.Start, b.Start);
    std::swap(a.Len, b.Len);
    std::swap(a.Data, b.Data);
    NoteSnapshotChange(Index1, 1);
    NoteSnapshotChange(Index2, 1);
    // Object, paragraph and table go with the text; the rest stays with the position.
    if (a.Extra != NoSlot || b.Extra != NoSlot) {
        ExtraFor(a);
        ExtraFor(b); // may move the pool: take both references afterwards
        TExtra& ea = FExtraPool[a.Extra];
        TExtra& eb = FExtraPool[b.Extra];
        std::swap(ea.Object, eb.Object);
        std::swap(ea.Paragraph, eb.Paragraph);
        std::swap(ea.Table, eb.Table);
        TrimExtra(a);
        TrimExtra(b);
    }
    WidenChanged(std::min(Index1, Index2), std::max(Index1, Index2));
    Changed();
}

QString TEasyStrings::Text() const {
    ++FWholeTextCopies;
    qsizetype total = 0;
    for (int i = 0; i < Count(); ++i)
        total += Rec(i).Len + 2;
    // Copied straight into place: a 20 MB text is a search's first step.
    QString result(total, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(result.data());
    for (int i = 0; i < Count(); ++i) {
        const QStringView line = GetStrView(i);
        if (!line.isEmpty())
            std::memcpy(d, line.utf16(), size_t(line.size()) * sizeof(char16_t));
        d += line.size();
        *d++ = u'\r';
        *d++ = u'\n';
    }
    return result;
}

void TEasyStrings::TakeText(QString Text, bool KeepBreaks) {
    Q_ASSERT(Count() == 0);
    // One block for the whole text: each line's break becomes the zero that ends it.
    char16_t* p = reinterpret_cast<char16_t*>(Text.data());
    const qsizetype n = Text.size();
    qsizetype lines = 0;
    qsizetype kinds[3] = {0, 0, 0}; // by TEasyLineBreak
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'\n') {
            ++lines;
            ++kinds[i > 0 && p[i - 1] == u'\r' ? lbCRLF : lbLF];
        } else if (c == u'\r' && (i + 1 >= n || p[i + 1] != u'\n')) {
            ++lines;
            ++kinds[lbCR];
        }
    }
    // A file keeps its own style: the break it uses most (LF for a file without any); a line
    // that ends otherwise keeps its own break, so that mixed breaks save as they were read.
    TEasyLineBreak style = FLineBreak;
    if (KeepBreaks) {
        style = lbLF;
        if (kinds[lbCRLF] > kinds[style])
            style = lbCRLF;
        if (kinds[lbCR] > kinds[style])
            style = lbCR;
        FLineBreak = style;
        FFinalLineBreak = n > 0 && (p[n - 1] == u'\n' || p[n - 1] == u'\r');
    }
    const bool mixed = KeepBreaks && kinds[style] != lines;
    if (n > 0 && p[n - 1] != u'\n' && p[n - 1] != u'\r')
        ++lines;
    if (lines > INT_MAX / 2)
        throw EEasyError(QStringLiteral("Too many lines"));

    std::vector<TLineRec> recs;
    // Room for lines to come: the first Enter would otherwise move every record to a larger
    // table, fresh memory whose page faults hold the window for a tenth of a second at a
    // million lines. An eighth more, but no more than a paste of tens of thousands of lines
    // needs: in a file of millions of lines that room would be megabytes nobody uses.
    recs.reserve(size_t(lines) + std::min<size_t>(size_t(lines) / 8, 65536) + 64);
    const quint32 chunk = lines > 0 ? NewChunk(QString(), 0) : NoSlot;
    qsizetype start = 0;
    qsizetype i = 0;
    auto addLine = [&](qsizetype end) {
        TLineRec rec = NewRec();
        if (end > start) {
            rec.Chunk = chunk;
            rec.Start = quint32(start);
            rec.Len = quint32(end - start);
            FTextLength += rec.Len;
            FUtf8Extra += EasyUtf8Extra(QStringView(p + start, end - start));
        }
        recs.push_back(rec);
    };
    while (i < n) {
        const char16_t c = p[i];
        if (c == u'\n' || c == u'\r') {
            p[i] = 0;
            addLine(i);
            const bool crlf = c == u'\r' && i + 1 < n && p[i + 1] == u'\n';
            if (mixed) {
                const TEasyLineBreak own = crlf ? lbCRLF : c == u'\r' ? lbCR : lbLF;
                if (own != style)
                    recs.back().Break = quint8(1 + own);
            }
            i += crlf ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        addLine(n);

    if (chunk != NoSlot) {
        qint32 users = 0;
        for (const TLineRec& r : recs)
            users += r.Chunk == chunk;
        if (users == 0) {
            FFreeChunks.push_back(chunk); // only empty lines
        } else {
            FChunks[chunk].Text = std::move(Text);
            FChunks[chunk].Lines = users;
        }
    }
    FLines.Adopt(std::move(recs));
    ForgetSnapshot();
    FInsertedLines += Count();

    if (OnGet) {
        for (int k = 0; k < Count(); ++k) {
            const QString before = GetStr(k);
            QString after = before;
            OnGet(this, after, true);
            if (after.constData() != before.constData() || after.size() != before.size())
                StoreText(Rec(k), after);
        }
    }
    WidenChanged(0, INT_MAX);
}

void TEasyStrings::SetText(const QString& Value) {
    BeginUpdate();
    try {
        Clear();
        // Our own copy: the line breaks in it are overwritten.
        TakeText(QString(Value.constData(), Value.size()));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TEasyStrings::Assign(const QStringList& Lines) {
    BeginUpdate();
    Clear();
    for (const QString& s : Lines)
        Add(s);
    EndUpdate();
}

void TEasyStrings::Assign(const TEasyStrings& Source) {
    if (&Source == this)
        return;
    BeginUpdate();
    Clear();
    for (int i = 0; i < Source.Count(); ++i) {
        Add(Source.GetStr(i));
        if (void* object = Source.GetObject(i))
            PutObject(i, object);
    }
    EndUpdate();
}

QStringList TEasyStrings::ToStringList() const {
    ++FWholeTextCopies;
    QStringList result;
    result.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        result.append(GetStr(i));
    return result;
}

void TEasyStrings::LoadFromBytes(QByteArrayView Bytes, const TEncodingPtr& Encoding) {
    // Foundation alone decides encodings: the same rules for every file the program reads, and
    // a decoding that gives the same bytes back.
    TDecodedText decoded = Encoding ? DecodeBytesIn(Bytes, Encoding) : DecodeBytesLossless(Bytes);
    BeginUpdate();
    try {
        Clear();
        TakeText(std::move(decoded.Text), true);
    } catch (...) {
        EndUpdate();
        throw;
    }
    FEncoding = decoded.Encoding;
    FLoadWarning = decoded.Warning;
    EndUpdate();
}

void TEasyStrings::LoadFromStream(QIODevice& Stream) {
    // A file is mapped rather than copied: the bytes are only read once, while decoding.
    QByteArray bytes;
    uchar* mapped = nullptr;
    auto* file = qobject_cast<QFile*>(&Stream);
    if (file && !file->isSequential() && file->size() - file->pos() > (1 << 20))
        mapped = file->map(file->pos(), file->size() - file->pos());
    if (mapped) {
        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped),
                                        file->size() - file->pos());
    } else {
        bytes = Stream.readAll();
    }
    struct TUnmap {
        QFile* File;
        uchar* Address;
        ~TUnmap() {
            if (Address)
                File->unmap(Address);
        }
    } unmap{file, mapped};
    LoadFromBytes(bytes);
    if (mapped)
        Stream.seek(Stream.size());
}

namespace {

// Line tables of snapshots that are gone, kept for the next ones. A new table of a million lines
// is 16 MB of fresh pages: their faults alone took 50 ms of the window's time on every recovery
// pass and syntax check, where filling a kept table takes two. Snapshots die on the writer's
// thread, so the pool has a lock.
std::mutex SnapshotTablesLock;
struct TKeptTable {
    std::vector<TEasyTextSnapshot::TLine> Lines;
    quint64 Token = 0; // the snapshot whose lines it still holds
};
std::vector<TKeptTable> SnapshotTables;
constexpr size_t KeptSnapshotTables = 2; // a recovery copy and a syntax check at once
constexpr size_t SmallestKeptTable = 16 * 1024;

// A table for a snapshot of Count lines: the one of the first of Tokens (the buffer's recent
// snapshots, newest first) that is back in the pool, with its lines (Kept: its index in
// Tokens), else an empty one.
std::vector<TEasyTextSnapshot::TLine>
TakeSnapshotTable(size_t Count, std::span<const quint64> Tokens, int& Kept) {
    std::vector<TEasyTextSnapshot::TLine> table;
    Kept = -1;
    if (Count >= SmallestKeptTable) {
        std::lock_guard lock(SnapshotTablesLock);
        // A table of the buffer's recent snapshots; else the smallest kept table that holds
        // Count lines, else the largest.
        auto best = SnapshotTables.end();
        for (auto it = SnapshotTables.begin(); it != SnapshotTables.end(); ++it) {
            const auto token = std::find(Tokens.begin(), Tokens.end(), it->Token);
            if (it->Token != 0 && token != Tokens.end()) {
                const int rank = int(token - Tokens.begin());
                if (Kept < 0 || rank < Kept) {
                    best = it;
                    Kept = rank;
                }
                continue;
            }
            const size_t capacity = it->Lines.capacity();
            if (Kept < 0 && (best == SnapshotTables.end() ||
                             (capacity >= Count ? best->Lines.capacity() < Count ||
                                                      capacity < best->Lines.capacity()
                                                : best->Lines.capacity() < capacity)))
                best = it;
        }
        if (best != SnapshotTables.end()) {
            table = std::move(best->Lines);
            SnapshotTables.erase(best);
        }
    }
    if (Kept >= 0)
        return table;
    table.clear();
    // Room for the lines typed before the next snapshot, which then takes this table again.
    if (table.capacity() < Count) {
        table = {};
        table.reserve(Count + Count / 8);
    }
    return table;
}

} // namespace

TEasyTextSnapshot::~TEasyTextSnapshot() {
    if (Lines.capacity() < SmallestKeptTable)
        return;
    std::lock_guard lock(SnapshotTablesLock);
    if (SnapshotTables.size() < KeptSnapshotTables) {
        SnapshotTables.push_back({std::move(Lines), TableToken});
        return;
    }
    // The pool is full: the smallest table goes, this one stays if it is larger.
    auto smallest = std::min_element(
        SnapshotTables.begin(), SnapshotTables.end(),
        [](const auto& A, const auto& B) { return A.Lines.capacity() < B.Lines.capacity(); });
    if (smallest->Lines.capacity() < Lines.capacity())
        *smallest = {std::move(Lines), TableToken};
}

TEasyTextSnapshot TEasyStrings::Snapshot() const {
    // The line records' places and a reference to each text block, so that the window does not
    // wait while a copy is made of a large file. The table of the last snapshot, when it is
    // back, keeps the lines nobody wrote since: a key in a million lines rewrites its own line
    // (and moves the lines below it when it added or removed one).
    static std::atomic<quint64> lastToken{0};
    TEasyTextSnapshot snap;
    const int count = Count();
    std::array<quint64, std::tuple_size_v<decltype(FSnapshotBases)>> tokens;
    for (size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = FSnapshotBases[i].Token;
    int kept = -1;
    std::vector<TEasyTextSnapshot::TLine>& table = snap.Lines;
    table = TakeSnapshotTable(size_t(count), tokens, kept);
    int first = 0;
    int last = count;
    if (kept >= 0) {
        const TSnapshotBase& base = FSnapshotBases[size_t(kept)];
        const int old = int(table.size());
        first = std::min({base.First, count, old});
        const int tail = std::min({base.Tail, count - first, old - first});
        if (count > old) {
            table.resize(size_t(count));
            std::copy_backward(table.begin() + (old - tail), table.begin() + old, table.end());
        } else if (count < old) {
            std::copy(table.begin() + (old - tail), table.begin() + old,
                      table.begin() + (count - tail));
            table.resize(size_t(count));
        }
        last = count - tail;
    } else {
        table.resize(size_t(count));
    }
    for (int i = first; i < last; ++i) {
        const TLineRec& r = Rec(i);
        table[size_t(i)] = {r.Chunk, r.Start, r.Len, r.Break};
    }
    ThreadWorkCounters().SnapshotLines += std::max(last - first, 0);
    // The table taken belongs to the new snapshot now; the others' bases stay, however many
    // snapshots pass before their tables come back.
    const auto taken = FSnapshotBases.begin() + (kept >= 0 ? kept : int(FSnapshotBases.size()) - 1);
    std::copy_backward(FSnapshotBases.begin(), taken, taken + 1);
    FSnapshotBases[0] = {++lastToken};
    snap.TableToken = FSnapshotBases[0].Token;
    snap.Blocks.reserve(FChunks.size());
    for (const TChunk& c : FChunks)
        snap.Blocks.push_back(c.Text);
    snap.LineBreak = FLineBreak;
    snap.FinalLineBreak = FFinalLineBreak;
    snap.Encoding = FEncoding;
    snap.Revision = Revision();
    return snap;
}

void TEasyStrings::NoteSnapshotChange(int Index, int Lines) {
    const auto note = [&](TSnapshotBase& Base) {
        Base.First = std::min(Base.First, Index);
        Base.Tail = std::min(Base.Tail, Count() - (Index + Lines));
    };
    for (TSnapshotBase& base : FSnapshotBases)
        note(base);
    note(FMark);
}

void TEasyStrings::ForgetSnapshot() {
    FSnapshotBases = {};
    FMarkedCount = -1;
}

void TEasyStrings::MarkChanges() {
    FMark = {};
    FMarkedCount = Count();
}

bool TEasyStrings::ChangesSinceMark(int& First, int& Tail, int& MarkedCount) const {
    if (FMarkedCount < 0)
        return false;
    MarkedCount = FMarkedCount;
    First = std::min({FMark.First, Count(), FMarkedCount});
    Tail = std::min({FMark.Tail, Count() - First, FMarkedCount - First});
    return true;
}

void TEasyStrings::AppendSavedLines(QString& Out, int First, int Last) const {
    static const QLatin1String breaks[3] = {QLatin1String("\r\n"), QLatin1String("\r"),
                                            QLatin1String("\n")};
    const int count = Count();
    for (int i = std::max(First, 0); i < std::min(Last, count); ++i) {
        const TLineRec& r = Rec(i);
        Out.append(GetStrView(i));
        if (i + 1 < count || FFinalLineBreak)
            Out.append(breaks[r.Break ? r.Break - 1 : FLineBreak]);
    }
}

TEasyLineBreak TEasyStrings::LineBreakOf(int Index) const {
    if (!InRange(Index) || Rec(Index).Break == 0)
        return FLineBreak;
    return TEasyLineBreak(Rec(Index).Break - 1);
}

void TEasyTextSnapshot::AppendText(QString& Out, size_t First, size_t Last) const {
    static const QLatin1String breaks[3] = {QLatin1String("\r\n"), QLatin1String("\r"),
                                            QLatin1String("\n")};
    const size_t count = Lines.size();
    Last = std::min(Last, count);
    for (size_t i = First; i < Last; ++i) {
        const TLine& line = Lines[i];
        if (line.Len > 0 && line.Block < Blocks.size())
            Out.append(QStringView(Blocks[line.Block]).mid(line.Start, line.Len));
        if (i + 1 < count || FinalLineBreak)
            Out.append(breaks[line.Break && KeepLineBreaks ? line.Break - 1 : LineBreak]);
    }
}

qsizetype TEasyTextSnapshot::TextLengthBound() const {
    qsizetype total = qsizetype(Lines.size()) * 2;
    for (const TLine& line : Lines)
        total += line.Len;
    return total;
}

QString TEasyTextSnapshot::Text() const {
    QString result;
    result.reserve(TextLengthBound());
    AppendText(result, 0, Lines.size());
    return result;
}

bool TEasyStrings::SaveToBytes(QByteArray& Bytes, TEasyStreamEncoding Encoding,
                               QString* Error) const {
    return Snapshot().ToBytes(Bytes, Encoding, Error);
}

bool TEasyTextSnapshot::ToBytes(QByteArray& Bytes, TEasyStreamEncoding Asked,
                                QString* Error) const {
    TEncodingPtr encoding = Encoding ? Encoding : NoBOMUtf8Encoding();
    switch (Asked) {
    case esLegacy:
        encoding = TEncoding::ANSI();
        break;
    case esUtf8:
        encoding = MyUtf8Encoding();
        break;
    case esUtf16LE:
        encoding = TEncoding::Unicode();
        break;
    case esUtf16BE:
        encoding = TEncoding::BigEndianUnicode();
        break;
    case esDefault:
        break;
    }
    bool ok = true;
    QByteArray body;
    // Where the encoding keeps no state from one character to the next, the text is encoded a
    // stretch of lines at a time: the text of a long document (twice its size in bytes) is
    // never built whole beside them, every few seconds for its recovery copy. The stretches end
    // at line ends, so no surrogate pair is cut.
    const int page = encoding->CodePage();
    if (encoding->IsSingleByte() || page == 65001 || page == 1200 || page == 1201) {
        constexpr qsizetype StretchChars = 1 << 20;
        const qsizetype total = TextLengthBound();
        body.reserve(page == 1200 || page == 1201 ? total * 2 : total);
        QString stretch;
        size_t first = 0;
        while (first < Lines.size()) {
            size_t last = first;
            qsizetype chars = 0;
            while (last < Lines.size() && (last == first || chars < StretchChars))
                chars += Lines[last++].Len + 2;
            stretch.resize(0);
            AppendText(stretch, first, last);
            bool stretchOk = true;
            body += encoding->Encode(stretch, &stretchOk);
            ok = ok && stretchOk;
            first = last;
        }
    } else {
        body = encoding->Encode(Text(), &ok);
    }
    if (!ok) {
        if (Error)
            *Error = QStringLiteral("The text holds characters that cannot be written in %1.")
                         .arg(encoding->EncodingName());
        return false;
    }
    // The body is not copied again behind the mark: a document of millions of lines is tens of
    // megabytes, encoded every few seconds for its recovery copy.
    const QByteArray preamble = encoding->GetPreamble();
    if (!preamble.isEmpty())
        body.prepend(preamble);
    Bytes = std::move(body);
    return true;
}

bool TEasyStrings::SaveToStream(QIODevice& Stream, TEasyStreamEncoding Encoding) const {
    QByteArray out;
    if (!SaveToBytes(out, Encoding))
        return false;
    return Stream.write(out) == out.size();
}

void TEasyStrings::SetLineBreak(TEasyLineBreak Value) {
    FLineBreak = Value;
    for (int i = 0; i < Count(); ++i)
        Rec(i).Break = 0;
    ForgetSnapshot();
}

void TEasyStrings::SetEncoding(const TEncodingPtr& Value) {
    FEncoding = Value ? Value : NoBOMUtf8Encoding();
}

bool TEasyStrings::LoadSaveAsUnicode() const {
    return dynamic_cast<const TUnicodeEncoding*>(FEncoding.get()) != nullptr;
}

void TEasyStrings::SetLoadSaveAsUnicode(bool Value) {
    if (Value != LoadSaveAsUnicode())
        FEncoding = Value ? TEncoding::Unicode() : NoBOMUtf8Encoding();
}

TEasyStreamEncoding TEasyStrings::LoadEncoding() const {
    if (auto* unicode = dynamic_cast<const TUnicodeEncoding*>(FEncoding.get()))
        return unicode->IsBigEndian() ? esUtf16BE : esUtf16LE;
    if (dynamic_cast<const TUTF8Encoding*>(FEncoding.get()))
        return esUtf8;
    return esLegacy;
}

// ---------------------------------------------------------------------------------------------
// TEasyStrings: line data

QString TEasyStrings::GetStr(int Index) const {
    if (!InRange(Index))
        return QString();
    const TLineRec& r = Rec(Index);
    ThreadWorkCounters().CharactersRead += r.Len;
    return ChunkSlice(r.Chunk, r.Start, r.Len);
}

QStringView TEasyStrings::GetStrView(int Index) const {
    if (!InRange(Index))
        return QStringView(u"");
    const TLineRec& r = Rec(Index);
    ThreadWorkCounters().CharactersRead += r.Len;
    if (r.Chunk == NoSlot || r.Len == 0)
        return QStringView(u"");
    return QStringView(FChunks[r.Chunk].Text.constData() + r.Start, qsizetype(r.Len));
}

bool TEasyStrings::SharesLine(int Index, const QString& S) const {
    ++ThreadWorkCounters().LinesCompared;
    if (!InRange(Index))
        return false;
    const TLineRec& r = Rec(Index);
    if (qsizetype(r.Len) != S.size())
        return false;
    if (r.Len == 0 || r.Chunk == NoSlot)
        return true;
    return FChunks[r.Chunk].Text.constData() + r.Start == S.constData();
}

int TEasyStrings::GetLength(int Index) const {
    return InRange(Index) ? int(Rec(Index).Len) : 0;
}

QString TEasyStrings::GetStrData(int Index) const {
    if (!InRange(Index) || Rec(Index).Data == NoSlot)
        return QString();
    return FDataPool[Rec(Index).Data];
}

bool TEasyStrings::HasStrData(int Index) const {
    return InRange(Index) && Rec(Index).Data != NoSlot;
}

void TEasyStrings::SetStrData(int Index, const QString& Data) {
    if (!InRange(Index))
        return;
    if (Data.isEmpty())
        ReleaseData(Rec(Index));
    else
        DataFor(Rec(Index)) = Data;
}

void TEasyStrings::SetDataLength(int Index, int Len) {
    if (!InRange(Index))
        return;
    TLineRec& r = Rec(Index);
    if (Len <= 0) {
        ReleaseData(r);
        return;
    }
    QString& data = DataFor(r);
    const qsizetype old = data.size();
    if (old == Len)
        return;
    data.resize(Len);
    if (Len > old)
        std::fill(data.begin() + old, data.end(), QChar(EasyNoStyle));
}

void TEasyStrings::PutData(int Index, int CharPos, int Len, quint16 Data) {
    if (!InRange(Index) || Len <= 0 || CharPos < 1)
        return;
    QString& data = DataFor(Rec(Index));
    const qsizetype need = qsizetype(CharPos) + Len - 1;
    if (data.size() < need) {
        const qsizetype old = data.size();
        data.resize(need);
        std::fill(data.begin() + old, data.end(), QChar(EasyNoStyle));
    }
    FillWords(Data, data.data() + CharPos - 1, Len);
}

quint16 TEasyStrings::GetData(int Index, int CharPos) const {
    if (!InRange(Index) || CharPos < 1 || Rec(Index).Data == NoSlot)
        return EasyNoStyle;
    const QString& data = FDataPool[Rec(Index).Data];
    return CharPos <= data.size() ? data[CharPos - 1].unicode() : EasyNoStyle;
}

QString TEasyStrings::GetTextAsStr() const {
    const QLatin1String brk(FLineBreak == lbCRLF ? "\r\n" : FLineBreak == lbCR ? "\r" : "\n");
    const int count = Count();
    qsizetype total = qsizetype(count) * brk.size();
    for (int i = 0; i < count; ++i)
        total += Rec(i).Len;
    ThreadWorkCounters().CharactersRead += total;
    QString result(total, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    const char16_t b0 = brk[0].unicode();
    const bool two = brk.size() == 2;
    for (int i = 0; i < count; ++i) {
        const TLineRec& r = Rec(i);
        if (r.Len) {
            const QChar* src = FChunks[r.Chunk].Text.constData() + r.Start;
            std::memcpy(out, src, size_t(r.Len) * 2);
            out += r.Len;
        }
        *out++ = b0;
        if (two)
            *out++ = u'\n';
    }
    return result;
}

// The two states sit in the line record; the stack and parameters, which most lines do not
// have, in the side table.
TEasyLineState TEasyStrings::GetLineState(int Index) const {
    TEasyLineState v;
    if (!InRange(Index))
        return v;
    const TLineRec& r = Rec(Index);
    v.FState = r.State;
    v.FSaveState = r.SaveState;
    if (IsTailSlot(r.Extra))
        v.FTail = FTails[r.Extra & ~TailBit].Tail;
    else if (const TExtra* e = ExtraOf(r))
        v.FTail = e->LineState;
    return v;
}

void TEasyStrings::SetLineState(int Index, const TEasyLineState& State) {
    if (!InRange(Index))
        return;
    TLineRec& r = Rec(Index);
    r.State = State.FState;
    r.SaveState = State.FSaveState;
    // Most lines with a record share it with their neighbours: a slot of the tail table, not a
    // side record each.
    if (r.Extra == NoSlot || IsTailSlot(r.Extra)) {
        if (!IsTailSlot(r.Extra) || FTails[r.Extra & ~TailBit].Tail != State.FTail)
            TakeTail(r, State.FTail);
        return;
    }
    FExtraPool[r.Extra].LineState = State.FTail;
    TrimExtra(r);
}

TEasyItemStates TEasyStrings::GetItemState(int Index) const {
    ++ThreadWorkCounters().StatesRead;
    return InRange(Index) ? TEasyItemStates::FromBits(Rec(Index).ItemState) : TEasyItemStates();
}

void TEasyStrings::SetItemState(int Index, TEasyItemStates Value) {
    if (InRange(Index))
        FLines.SetItemState(Index, quint8(Value.Bits()));
}

quint16 TEasyStrings::GetParagraph(int Index) const {
    return ExtraField(Index, &TExtra::Paragraph);
}

void TEasyStrings::SetParagraph(int Index, quint16 Value) {
    SetExtraField(Index, &TExtra::Paragraph, Value);
}

quint16 TEasyStrings::GetTable(int Index) const {
    return ExtraField(Index, &TExtra::Table);
}

void TEasyStrings::SetTable(int Index, quint16 Value) {
    SetExtraField(Index, &TExtra::Table, Value);
}

quint16 TEasyStrings::GetAttribute(int Index) const {
    return ExtraField(Index, &TExtra::Attribute);
}

void TEasyStrings::SetAttribute(int Index, quint16 Value) {
    SetExtraField(Index, &TExtra::Attribute, Value);
}

quint8 TEasyStrings::GetHiddenLevel(int Index) const {
    return InRange(Index) ? Rec(Index).HiddenLevel : 0;
}

void TEasyStrings::SetHiddenLevel(int Index, quint8 Value) {
    if (InRange(Index))
        Rec(Index).HiddenLevel = Value;
}

bool TEasyStrings::GetLineReadOnly(int Index) const {
    return InRange(Index) && (Rec(Index).Flags & flReadOnly);
}

void TEasyStrings::SetLineReadOnly(int Index, bool Value) {
    if (!InRange(Index))
        return;
    Changing();
    TLineRec& r = Rec(Index);
    r.Flags = Value ? (r.Flags | flReadOnly) : (r.Flags & ~flReadOnly);
    WidenChanged(Index, Index);
    Changed();
}

// ---------------------------------------------------------------------------------------------
// TEasyStrings: folding and hidden lines

bool TEasyStrings::GetVisible(int Index) const {
    return !InRange(Index) || !(Rec(Index).ItemState & (1u << istHidden));
}

namespace {

// Sets a flag for the duration of a scope, resetting it also when an exception passes.
class TFlagScope {
public:
    explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }

private:
    bool& FFlag;
};

} // namespace

void TEasyStrings::SetVisible(int Index, bool Value) {
    if (!InRange(Index))
        return;
    TEasyItemStates st = GetItemState(Index);
    st.Set(istHidden, !Value);
    SetItemState(Index, st);
    if (Value || Index == 0 || !GetLineVisible(Index - 1) || GetCollapsed(Index - 1)) {
        TFlagScope scope(FVisibleChanged);
        Changing();
        SetLineVisible(Index, Value);
        WidenChanged(Index, INT_MAX);
        Changed();
    }
}

bool TEasyStrings::GetLineVisible(int Index) const {
    if (!FHideLines || !InRange(Index))
        return true;
    return !(Rec(Index).Flags & flHidden);
}

void TEasyStrings::SetLineVisible(int Index, bool Value) {
    if (!InRange(Index))
        return;
    TLineRec& r = Rec(Index);
    r.Flags = Value ? (r.Flags & ~flHidden) : (r.Flags | flHidden);
    if (FHideLines) {
        if (Value)
            FInVisibleLines.Remove(Index);
        else
            FInVisibleLines.Add(Index);
    }
}

bool TEasyStrings::GetExpanded(int Index) const {
    return GetItemState(Index).Contains(istExpanded);
}

bool TEasyStrings::GetCollapsed(int Index) const {
    return GetItemState(Index).Contains(istCollapsed);
}

void TEasyStrings::SetExpanded(int Index, bool Value) {
    SetFoldState(Index, Value, false);
}

void TEasyStrings::SetCollapsed(int Index, bool Value) {
    SetFoldState(Index, false, Value);
}

void TEasyStrings::SetFoldState(int Index, bool Expanded, bool Collapsed) {
    if (!InRange(Index))
        return;
    TFlagScope scope(FVisibleChanged);
    Changing();
    TEasyItemStates st = GetItemState(Index);
    st.Exclude(istExpanded);
    st.Exclude(istCollapsed);
    if (Expanded)
        st.Include(istExpanded);
    else if (Collapsed)
        st.Include(istCollapsed);
    SetItemState(Index, st);
    if (FUpdateCount == 0) {
        std::vector<int> touched;
        UpdateFoldVisibility(Index, touched);
        if (FHideLines && !touched.empty()) {
            // A line may have been set twice; its flag now is what counts.
            std::sort(touched.begin(), touched.end());
            touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
            std::vector<int> shown;
            std::vector<int> hidden;
            for (int line : touched)
                (Rec(line).Flags & flHidden ? hidden : shown).push_back(line);
            FInVisibleLines.Apply(shown, hidden);
        }
    }
    WidenChanged(Index, INT_MAX);
    Changed();
}

int TEasyStrings::UpdateFoldVisibility(int N, std::vector<int>& Touched) {
    const int count = Count();
    if (N + 1 >= count)
        return count;
    // The flags only: the caller brings the invisible-lines index up to date in one pass.
    auto setVisible = [&](int Line, bool Value) {
        quint8& flags = Rec(Line).Flags;
        const quint8 now = Value ? quint8(flags & ~flHidden) : quint8(flags | flHidden);
        if (now != flags) {
            flags = now;
            Touched.push_back(Line);
        }
    };
    // The walk of one fold start's block, and of the block of every open fold start met in
    // it, without recursion: the nesting of folds is data, not a bound on the stack.
    struct TWalk {
        bool Expanded; // the fold start is open
        int Level;     // the level of its block
        int Line;      // the line being looked at
    };
    std::vector<TWalk> walks;
    // A fold start that is itself hidden (inside a closed fold) shows nothing of its block.
    walks.push_back({GetExpanded(N) && !(Rec(N).Flags & flHidden), Rec(N + 1).HiddenLevel, N + 1});
    for (;;) {
        const size_t top = walks.size() - 1;
        bool nested = false;
        while (walks[top].Line < count) {
            TWalk& w = walks[top];
            const TLineRec& r = Rec(w.Line);
            if (!(r.ItemState & (1u << istHidden)) || r.HiddenLevel < w.Level)
                break;
            const int f = r.HiddenLevel;
            const bool foldStart = r.ItemState & ((1u << istExpanded) | (1u << istCollapsed));
            if (w.Expanded && f == w.Level && foldStart) {
                setVisible(w.Line, true);
                // Its own block is the deeper lines after it. When the next line is not
                // deeper the block is empty: walking on would only set this block's own
                // lines by the nested flag (and a run of such lines would walk each other
                // again and again, exponentially often).
                if (w.Line + 1 < count && Rec(w.Line + 1).HiddenLevel > w.Level) {
                    walks.push_back({GetExpanded(w.Line), Rec(w.Line + 1).HiddenLevel, w.Line + 1});
                    nested = true;
                    break;
                }
            } else if (!w.Expanded || f == w.Level) {
                setVisible(w.Line, w.Expanded);
            }
            ++w.Line;
        }
        if (nested)
            continue;
        const int after = walks.back().Line; // the first line after this block
        walks.pop_back();
        if (walks.empty())
            return after;
        // The deeper block is all the outer walk would visit again, doing nothing to it: go
        // on after it, so that nested folds do not cost a walk per level.
        walks.back().Line = after;
    }
}

void TEasyStrings::ClearFolds() {
    constexpr quint8 foldBits = (1u << istHidden) | (1u << istExpanded) | (1u << istCollapsed);
    const int count = Count();
    int first = 0;
    while (first < count) {
        const TLineRec& r = Rec(first);
        if ((r.ItemState & foldBits) || r.HiddenLevel || (r.Flags & flHidden))
            break;
        ++first;
    }
    if (first == count)
        return;
    TFlagScope scope(FVisibleChanged);
    Changing();
    for (int i = first; i < count; ++i) {
        TLineRec& r = Rec(i);
        r.ItemState &= quint8(~foldBits);
        r.HiddenLevel = 0;
        r.Flags &= quint8(~flHidden);
    }
    FInVisibleLines.Clear();
    WidenChanged(first, INT_MAX);
    Changed();
}

void TEasyStrings::UpdateAllFoldVisibility() {
    constexpr quint8 foldStart = (1u << istExpanded) | (1u << istCollapsed);
    TFlagScope scope(FVisibleChanged);
    Changing();
    const int count = Count();
    auto inFold = [&](int Line) { return (Rec(Line).ItemState & (1u << istHidden)) != 0; };
    auto setShown = [&](int Line, bool Shown) {
        quint8& flags = Rec(Line).Flags;
        flags = Shown ? quint8(flags & ~flHidden) : quint8(flags | flHidden);
    };
    // A fold start's block is the lines after it that are in a fold at the level of its first
    // line or deeper; a fold start at that level whose next line is deeper opens a block of its
    // own inside. The open blocks, innermost last: whether their lines show, and their level.
    struct TBlock {
        bool Shown;
        int Level;
    };
    std::vector<TBlock> blocks;
    auto opensBlock = [&](int Line) {
        return (Rec(Line).ItemState & foldStart) && Line + 1 < count && inFold(Line + 1);
    };
    int i = 0;
    while (i < count) {
        // A line outside every block is displayed.
        setShown(i, true);
        if (!opensBlock(i)) {
            ++i;
            continue;
        }
        blocks.push_back({GetExpanded(i), Rec(i + 1).HiddenLevel});
        for (++i; i < count; ++i) {
            const TLineRec& r = Rec(i);
            while (!blocks.empty() && (!inFold(i) || r.HiddenLevel < blocks.back().Level))
                blocks.pop_back();
            if (blocks.empty())
                break; // a line outside: the outer loop takes it
            const TBlock top = blocks.back();
            setShown(i, top.Shown);
            if (r.HiddenLevel == top.Level && opensBlock(i) && Rec(i + 1).HiddenLevel > top.Level)
                blocks.push_back({top.Shown && GetExpanded(i), Rec(i + 1).HiddenLevel});
        }
        blocks.clear();
    }
    RebuildInvisibleLines();
    WidenChanged(0, INT_MAX);
    Changed();
}

void TEasyStrings::ExpandCollapsedAbove(int Index) {
    for (int i = std::min(Index, Count()) - 1; i >= 0; --i)
        if (GetCollapsed(i)) {
            SetExpanded(i, true);
            return;
        }
}

void TEasyStrings::ShowLine(int Index) {
    // The nearest displayed line above a hidden one is the outermost closed fold start hiding
    // it; opening it may leave a closed fold inside that still hides the line.
    while (InRange(Index) && !GetLineVisible(Index)) {
        int above = Index - 1;
        while (above >= 0 && !GetLineVisible(above))
            --above;
        if (above < 0 || !GetCollapsed(above)) {
            // Flags that do not tell what hides the line: the old way, once.
            ExpandCollapsedAbove(Index);
            return;
        }
        SetExpanded(above, true);
    }
}

QString TEasyStrings::GetHiddenMark(int Index) const {
    return ExtraField(Index, &TExtra::HiddenMark);
}

void TEasyStrings::SetHiddenMark(int Index, const QString& Value) {
    SetExtraField(Index, &TExtra::HiddenMark, Value);
}

int TEasyStrings::VisibleCount() const {
    return FHideLines ? std::max(0, Count() - FInVisibleLines.Count()) : Count();
}

int TEasyStrings::HiddenLineCount() const {
    return FHideLines ? FInVisibleLines.Count() : 0;
}

// A wrap map decides the row even when nothing is hidden: wrapped lines take several rows.
int TEasyStrings::LineToVisibleLine(int Index, TEasyWrapList* WrapList) const {
    if (WrapList && WrapList->Count() > 0)
        return WrapList->PointToWrapPoint(QPoint(0, Index), true).y();
    if (!FHideLines || Count() == 0 || FInVisibleLines.Count() == 0)
        return Index;
    const int p = FInVisibleLines.FindNear(Index, false, false);
    int result = Index - (p + 1);
    if (!GetLineVisible(Index) && InRange(Index))
        ++result;
    return result;
}

int TEasyStrings::VisibleLineToLine(int Row, TEasyWrapList* WrapList) const {
    if (WrapList && WrapList->Count() > 0)
        return WrapList->WrapPointToPoint(QPoint(0, Row)).y();
    if (!FHideLines || Count() == 0 || FInVisibleLines.Count() == 0)
        return Row;
    const int p = FInVisibleLines.FindNear(Row, true, false);
    return p >= 0 ? Row + p + 1 : Row;
}

void TEasyStrings::SynchronizeHiddenLinesWithWrapList(TEasyWrapList* WrapList) const {
    if (!WrapList)
        return;
    const bool was = WrapList->AnyLineHidden();
    WrapList->SetAnyLineHidden(false);
    if (!was && HiddenLineCount() == 0)
        return;
    bool any = false;
    for (int i = WrapList->Count() - 1; i >= 0; --i) {
        TEasyWrapItem& e = WrapList->Item(i);
        e.Hidden = !GetLineVisible(e.Line);
        any = any || e.Hidden;
    }
    WrapList->SetAnyLineHidden(any);
}

void TEasyStrings::SetHideLines(bool Value) {
    if (Value == FHideLines)
        return;
    FHideLines = Value;
    RebuildInvisibleLines();
}

void TEasyStrings::RebuildInvisibleLines() {
    std::vector<int> lines;
    if (FHideLines)
        for (int i = 0; i < Count(); ++i)
            if (Rec(i).Flags & flHidden)
                lines.push_back(i);
    FInVisibleLines.Assign(std::move(lines));
}

// ---------------------------------------------------------------------------------------------
// TEasyStrings: navigate-back marks

void TEasyStrings::PlaceNavigateBackMark(int Line, int Char, QPoint OldPos, bool Forced) {
    FNavigateBackLines.PlaceNavigateBackMark(Line, Char, OldPos, Forced);
}

void TEasyStrings::NavigateBack(bool MoveUp, int& Line, int& Char) {
    FNavigateBackLines.NavigateBack(MoveUp, Line, Char);
}

void TEasyStrings::ResetNavigateBackMarks() {
    FNavigateBackLines.ResetNavigateBackMarks();
}

void TEasyStrings::PutNavigateBackMark(int Line) {
    if (!InRange(Line) || Line == FNavigateBackLines.CachedAddedLine())
        return;
    FNavigateBackLines.AddItem(Line, 1);
    FNavigateBackLines.SetCachedAddedLine(Line);
}
