#pragma once
// Entries placed in the text by (column, line), kept in text order for millions of them: the
// base of the bracket and block-keyword indexes.
//
// The entries sit in one array with a gap at the place last edited. Re-indexing a line moves
// only the entries between it and the edit before (typing at one place moves nothing, indexing
// from the top down moves each entry once), and the line numbers of the entries behind the gap
// are stored relative to one shared offset, so inserting or deleting lines moves the gap to the
// edit and adds to that offset instead of rewriting every later entry. An entry read by index
// is handed out by value with its true line.
//
//     TEasyLineItems<TEasyBracketItem> list;
//     list.ReplaceLineItems(10, 12, itemsOfLines10To12);
//     list.ShiftItemLines(11, 3);            // three lines inserted after line 11
//     const int i = list.LowerBound(QPoint(0, 20));
#include "foundation/workcounters.h"

#include <QPoint>

#include <algorithm>
#include <cstdlib>
#include <vector>

template <class TItem> class TEasyLineItems {
public:
    TEasyLineItems() = default;
    virtual ~TEasyLineItems() = default;
    TEasyLineItems(const TEasyLineItems&) = default;
    TEasyLineItems& operator=(const TEasyLineItems&) = default;

    int Count() const { return int(FItems.size()) - FGapLength; }
    // The entry at Index (0 .. Count() - 1) with its true line.
    TItem operator[](int Index) const {
        if (Index < FGapStart)
            return FItems[size_t(Index)];
        TItem item = FItems[size_t(Index + FGapLength)];
        AddLines(item, FTailLines);
        return item;
    }
    // Every entry in text order. Made on request and kept until the next change: for readers
    // that walk a whole (small) list; the others ask by index.
    const std::vector<TItem>& Items() const {
        if (FFlatRevision != FRevision || FFlat.size() != size_t(Count())) {
            FFlat.clear();
            FFlat.reserve(size_t(Count()));
            for (int i = 0; i < Count(); ++i)
                FFlat.push_back((*this)[i]);
            FFlatRevision = FRevision;
        }
        return FFlat;
    }
    // Entries moved in memory so far (gap moves and growth): the work the edits cost.
    qint64 MovedItems() const { return FMovedItems; }
    // Changes with every change of the entries, so that a reader can keep what it derived
    // from them until they change.
    qint64 Revision() const { return FRevision; }

    void Clear() {
        if (Count() > 0)
            ++FRevision;
        FItems.clear();
        FGapStart = FGapLength = FTailLines = 0;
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
        const int first = LowerBoundLine(Line + 1);
        bool removed = false;
        MoveGapTo(first);
        if (DeltaLines < 0) {
            const int joinedEnd = LowerBoundLine(Line - DeltaLines + 1);
            removed = joinedEnd > first;
            FGapLength += joinedEnd - first;
        }
        // Every entry behind the gap is now one behind Line: they move together.
        FTailLines += DeltaLines;
        return removed;
    }
    // Removes the entries of Line and every later line; true when there were any.
    bool RemoveItemsFrom(int Line) {
        const int first = LowerBoundLine(Line);
        if (first >= Count())
            return false;
        MoveGapTo(first);
        FGapLength = int(FItems.size()) - FGapStart;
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
    // The first index whose point does not satisfy Pred (which holds for a prefix): the part
    // in front of the gap is searched as it is, the part behind it with its offset.
    template <class TPred> int Partition(TPred Pred) const {
        const auto frontEnd = FItems.begin() + FGapStart;
        const auto front = std::partition_point(
            FItems.begin(), frontEnd, [&Pred](const TItem& Item) { return Pred(Item.FPoint); });
        if (front != frontEnd)
            return int(front - FItems.begin());
        const int tail = FTailLines;
        const auto back = std::partition_point(
            frontEnd + FGapLength, FItems.end(), [&Pred, tail](const TItem& Item) {
                return Pred(QPoint(Item.FPoint.x(), Item.FPoint.y() + tail));
            });
        return int(back - FItems.begin()) - FGapLength;
    }

    // Takes the entries First..Last - 1 into the gap from whichever end lies nearer to it, so
    // that a line indexed again right after an edit in front of it moves nothing.
    void RemoveRange(int First, int Last) {
        if (Last <= First)
            return;
        if (std::abs(FGapStart - Last) < std::abs(FGapStart - First)) {
            MoveGapTo(Last);
            FGapStart = First;
        } else {
            MoveGapTo(First);
        }
        FGapLength += Last - First;
    }

    // Puts the gap in front of the entry at Index.
    void MoveGapTo(int Index) {
        if (Index == FGapStart)
            return;
        // Without a gap the entries still change sides, and with it their line numbering.
        int moved = 0;
        if (Index < FGapStart) {
            // Entries in front move behind the gap: their lines become relative.
            for (int i = FGapStart - 1; i >= Index; --i) {
                TItem& to = FItems[size_t(i + FGapLength)];
                to = FItems[size_t(i)];
                AddLines(to, -FTailLines);
            }
            moved = FGapStart - Index;
        } else {
            for (int i = FGapStart; i < Index; ++i) {
                TItem& to = FItems[size_t(i)];
                to = FItems[size_t(i + FGapLength)];
                AddLines(to, FTailLines);
            }
            moved = Index - FGapStart;
        }
        FGapStart = Index;
        FMovedItems += moved;
        ThreadWorkCounters().EntriesMoved += moved;
    }

    void InsertItems(int Index, const TItem* New, int N) {
        MoveGapTo(Index);
        if (FGapLength < N) {
            // Grown with room to spare: the gap is as large as half the entries.
            const int tail = int(FItems.size()) - FGapStart - FGapLength;
            const int gap = std::max(N, Count() / 2 + 64);
            std::vector<TItem> grown(size_t(FGapStart) + size_t(gap) + size_t(tail));
            std::copy(FItems.begin(), FItems.begin() + FGapStart, grown.begin());
            std::copy(FItems.end() - tail, FItems.end(), grown.end() - tail);
            FItems.swap(grown);
            FGapLength = gap;
            FMovedItems += Count();
            ThreadWorkCounters().EntriesMoved += Count();
        }
        std::copy(New, New + N, FItems.begin() + FGapStart);
        FGapStart += N;
        FGapLength -= N;
    }

    std::vector<TItem> FItems; // entries, the gap, entries (lines relative to FTailLines)
    int FGapStart = 0;
    int FGapLength = 0;
    int FTailLines = 0;
    qint64 FMovedItems = 0;
    mutable std::vector<TItem> FFlat;
    mutable qint64 FFlatRevision = -1;
};
