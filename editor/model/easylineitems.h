#pragma once
// Entries placed in the text by (column, line), kept in text order for millions of them: the
// base of the bracket and block-keyword indexes.
//
// The entries sit in blocks of a few thousand. Re-indexing a line touches the block that holds
// it, wherever the edit before was (the person types in one place while the background pass
// indexes another), and each block counts its lines from an offset of its own, so inserting or
// deleting lines adds to the offsets of the blocks below instead of rewriting their entries.
// Finding an entry by place or by position is a search over the blocks, then inside one. An
// entry read by index is handed out by value with its true line.
//
//     TEasyLineItems<TEasyBracketItem> list;
//     list.ReplaceLineItems(10, 12, itemsOfLines10To12);
//     list.ShiftItemLines(11, 3);            // three lines inserted after line 11
//     const int i = list.LowerBound(QPoint(0, 20));
#include "foundation/workcounters.h"

#include <QPoint>

#include <algorithm>
#include <vector>

template <class TItem> class TEasyLineItems {
public:
    // Entries per block: a block larger than twice this is split, an empty one goes.
    static constexpr int BlockSize = 2048;

    TEasyLineItems() = default;
    virtual ~TEasyLineItems() = default;
    TEasyLineItems(const TEasyLineItems&) = default;
    TEasyLineItems& operator=(const TEasyLineItems&) = default;

    int Count() const { return FCount; }
    // The entry at Index (0 .. Count() - 1) with its true line.
    TItem operator[](int Index) const {
        const int b = BlockOf(Index);
        TItem item = FBlocks[size_t(b)].Items[size_t(Index - FStarts[size_t(b)])];
        AddLines(item, FBlocks[size_t(b)].Lines);
        return item;
    }
    // Every entry in text order. Made on request and kept until the next change: for readers
    // that walk a whole (small) list; the others ask by index.
    const std::vector<TItem>& Items() const {
        if (FFlatRevision != FRevision || FFlat.size() != size_t(Count())) {
            FFlat.clear();
            FFlat.reserve(size_t(Count()));
            for (const TBlock& block : FBlocks)
                for (TItem item : block.Items) {
                    AddLines(item, block.Lines);
                    FFlat.push_back(item);
                }
            FFlatRevision = FRevision;
        }
        return FFlat;
    }
    // The memory the list holds, in bytes: its blocks with their spare room.
    qint64 HeldBytes() const {
        qint64 bytes = qint64(FBlocks.capacity() * sizeof(TBlock) +
                              FStarts.capacity() * sizeof(int) + FFlat.capacity() * sizeof(TItem));
        for (const TBlock& block : FBlocks)
            bytes += qint64(block.Items.capacity() * sizeof(TItem));
        return bytes;
    }
    // Entries moved in memory so far (inside blocks, at splits): the work the edits cost.
    qint64 MovedItems() const { return FMovedItems; }
    // Changes with every change of the entries, so that a reader can keep what it derived
    // from them until they change.
    qint64 Revision() const { return FRevision; }

    void Clear() {
        if (Count() > 0)
            ++FRevision;
        FBlocks.clear();
        FStarts.clear();
        FCount = 0;
    }
    // Puts Item in after the entries at the same place or before it.
    int Add(const TItem& Item) {
        const int at = UpperBound(Item.FPoint);
        InsertItems(at, &Item, 1);
        ++FRevision;
        return at;
    }
    void Delete(int Index) { DeleteRange(Index, 1); }
    void DeleteRange(int Index, int DelCount) {
        if (DelCount <= 0 || Index < 0 || Index + DelCount > Count())
            return;
        RemoveRange(Index, Index + DelCount);
        ++FRevision;
    }

    // The first entry at or after P; Count() when there is none.
    int LowerBound(QPoint P) const {
        return Partition([P](QPoint A) { return Before(A, P); });
    }
    // The first entry after P.
    int UpperBound(QPoint P) const {
        return Partition([P](QPoint A) { return !Before(P, A); });
    }
    // The first entry on Line or a later line.
    int LowerBoundLine(int Line) const { return LowerBound(QPoint(-1, Line)); }

    // The entries of lines FromLine..ToLine become New (all on those lines, in order). True
    // when the lines had entries.
    bool ReplaceLineItems(int FromLine, int ToLine, const std::vector<TItem>& New) {
        const int first = LowerBoundLine(FromLine);
        const int last = LowerBoundLine(ToLine + 1);
        RemoveRange(first, last);
        if (!New.empty())
            InsertItems(first, New.data(), int(New.size()));
        return last > first;
    }
    // Keeps the entries in step with the lines: DeltaLines > 0 lines were inserted after Line;
    // DeltaLines < 0 the lines after Line were joined into it (their entries go). True when
    // entries were removed.
    bool ShiftItemLines(int Line, int DeltaLines) {
        if (DeltaLines == 0)
            return false;
        bool removed = false;
        if (DeltaLines < 0) {
            const int first = LowerBoundLine(Line + 1);
            const int joinedEnd = LowerBoundLine(Line - DeltaLines + 1);
            removed = joinedEnd > first;
            RemoveRange(first, joinedEnd);
        }
        const int first = LowerBoundLine(Line + 1);
        if (first >= Count())
            return removed;
        // The block holding the first entry below Line moves it and its followers one by
        // one; every later block moves as a whole.
        const int b = BlockOf(first);
        TBlock& block = FBlocks[size_t(b)];
        for (size_t k = size_t(first - FStarts[size_t(b)]); k < block.Items.size(); ++k)
            AddLines(block.Items[k], DeltaLines);
        for (size_t k = size_t(b) + 1; k < FBlocks.size(); ++k)
            FBlocks[k].Lines += DeltaLines;
        return removed;
    }
    // Removes the entries of Line and every later line; true when there were any.
    bool RemoveItemsFrom(int Line) {
        const int first = LowerBoundLine(Line);
        if (first >= Count())
            return false;
        RemoveRange(first, Count());
        return true;
    }

protected:
    static bool Before(QPoint A, QPoint B) {
        return A.y() != B.y() ? A.y() < B.y() : A.x() < B.x();
    }
    static void AddLines(TItem& Item, int Lines) {
        Item.FPoint.ry() += Lines;
        if constexpr (requires { Item.FPointDrawCheck; })
            Item.FPointDrawCheck.ry() += Lines;
    }

    // The entries of a line in a scratch vector; for comparing a line's old entries.
    void LineItems(int Line, std::vector<TItem>& Out) const {
        Out.clear();
        for (int i = LowerBoundLine(Line); i < Count(); ++i) {
            const TItem item = (*this)[i];
            if (item.FPoint.y() != Line)
                break;
            Out.push_back(item);
        }
    }

    qint64 FRevision = 0;

private:
    struct TBlock {
        std::vector<TItem> Items; // lines counted from Lines
        int Lines = 0;
    };

    // The block holding Index (0 .. Count() - 1).
    int BlockOf(int Index) const {
        const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), Index);
        return int(it - FStarts.begin()) - 1;
    }

    // The first index whose point does not satisfy Pred (which holds for a prefix).
    template <class TPred> int Partition(TPred Pred) const {
        // The first block whose last entry does not satisfy Pred holds the answer.
        const auto block =
            std::partition_point(FBlocks.begin(), FBlocks.end(), [&Pred](const TBlock& B) {
                const QPoint last = B.Items.back().FPoint;
                return Pred(QPoint(last.x(), last.y() + B.Lines));
            });
        if (block == FBlocks.end())
            return Count();
        const int lines = block->Lines;
        const auto in = std::partition_point(
            block->Items.begin(), block->Items.end(), [&Pred, lines](const TItem& Item) {
                return Pred(QPoint(Item.FPoint.x(), Item.FPoint.y() + lines));
            });
        return FStarts[size_t(block - FBlocks.begin())] + int(in - block->Items.begin());
    }

    // The block starts again from block From on.
    void Recount(int From) {
        FStarts.resize(FBlocks.size());
        int start =
            From > 0 ? FStarts[size_t(From - 1)] + int(FBlocks[size_t(From - 1)].Items.size()) : 0;
        for (size_t b = size_t(std::max(From, 0)); b < FBlocks.size(); ++b) {
            FStarts[b] = start;
            start += int(FBlocks[b].Items.size());
        }
        FCount = start;
    }

    void Moved(qint64 N) {
        FMovedItems += N;
        ThreadWorkCounters().EntriesMoved += N;
    }

    // Removes the entries First..Last - 1, block by block.
    void RemoveRange(int First, int Last) {
        if (Last <= First)
            return;
        int b = BlockOf(First);
        const int firstBlock = b;
        int left = Last - First;
        int at = First - FStarts[size_t(b)];
        while (left > 0) {
            TBlock& block = FBlocks[size_t(b)];
            const int take = std::min(left, int(block.Items.size()) - at);
            Moved(qint64(block.Items.size()) - at - take);
            block.Items.erase(block.Items.begin() + at, block.Items.begin() + at + take);
            left -= take;
            at = 0;
            ++b;
        }
        // Blocks emptied go.
        const auto end = std::remove_if(FBlocks.begin() + firstBlock, FBlocks.begin() + b,
                                        [](const TBlock& B) { return B.Items.empty(); });
        FBlocks.erase(end, FBlocks.begin() + b);
        Recount(firstBlock);
    }

    // Puts N entries (true lines, in order) in at Index.
    void InsertItems(int Index, const TItem* New, int N) {
        if (FBlocks.empty()) {
            FBlocks.emplace_back();
            FStarts.assign(1, 0);
        }
        // Into the block holding Index, or the last block when Index is the end.
        int b = Index >= Count() ? int(FBlocks.size()) - 1 : BlockOf(Index);
        TBlock& block = FBlocks[size_t(b)];
        const int at = Index - FStarts[size_t(b)];
        Moved(qint64(block.Items.size()) - at);
        const auto pos = block.Items.insert(block.Items.begin() + at, New, New + N);
        for (auto it = pos; it != pos + N; ++it)
            AddLines(*it, -block.Lines);
        // A block grown too large is cut into blocks of BlockSize.
        if (int(block.Items.size()) > 2 * BlockSize) {
            std::vector<TBlock> parts;
            const int lines = block.Lines;
            for (size_t k = 0; k < block.Items.size(); k += BlockSize) {
                TBlock part;
                part.Lines = lines;
                const size_t end = std::min(block.Items.size(), k + BlockSize);
                part.Items.assign(block.Items.begin() + qsizetype(k),
                                  block.Items.begin() + qsizetype(end));
                parts.push_back(std::move(part));
            }
            Moved(qint64(block.Items.size()));
            FBlocks.erase(FBlocks.begin() + b);
            FBlocks.insert(FBlocks.begin() + b, std::make_move_iterator(parts.begin()),
                           std::make_move_iterator(parts.end()));
        }
        Recount(b);
    }

    std::vector<TBlock> FBlocks;
    std::vector<int> FStarts; // the index of each block's first entry
    int FCount = 0;
    qint64 FMovedItems = 0;
    mutable std::vector<TItem> FFlat;
    mutable qint64 FFlatRevision = -1;
};
