#pragma once
#include "editor/model/easyclasses.h"

#include <climits>
#include <vector>

// The sorted line numbers of the lines currently not displayed.
//
// Inserting or deleting a line moves every hidden line below it. Pasting a hundred thousand
// lines above a large fold would move all of them a hundred thousand times, so the move is kept
// pending (the entries from one position on are Delta short) and merged with the next one,
// which for edits close together costs only the entries between the two places. The entries
// are only reached through the members below, which take the pending move into account.
class TEasyVisibleLinesList : public TEasySortedList<int> {
    using TBase = TEasySortedList<int>;

public:
    int Count() const { return TBase::Count(); }
    // The line numbers, ascending.
    const std::vector<int>& Items() const;
    int operator[](int Index) const { return Items()[size_t(Index)]; }
    bool Contains(int Line) const;
    // Adds a line (nothing when it is there already) / takes it out (nothing when absent).
    void Add(int Line);
    void Remove(int Line);
    void Clear();
    // Position of the last entry whose key is at most Item (below Item with Exact); the key is
    // the line number, or with UseIndex the line number minus the entry's position (the row at
    // which the hidden line would stand). -1 when there is none.
    int FindNear(int Item, bool UseIndex, bool Exact) const;
    // Moves every entry greater than Line by Delta.
    void LineChanged(int Line, int Delta);
    // Replaces the entries by ascending line numbers.
    void Assign(std::vector<int> Lines);
    // Takes out the lines of Shown and puts in those of Hidden (both ascending), in one pass
    // when there are many: a fold of half a million lines must not insert them one by one.
    void Apply(const std::vector<int>& Shown, const std::vector<int>& Hidden);
    // Entries written or moved so far (an insert or erase moves those behind the place, taking
    // a pending move writes the entries it covers, an Apply or Assign writes them all): the
    // work the edits and folds cost.
    qint64 Moved() const { return FMoved; }

private:
    // The line number of entry I.
    int Value(int I) const { return FItems[size_t(I)] + (I >= FShiftFrom ? FShiftDelta : 0); }
    // Position of the first entry whose line number is above Line.
    int UpperBound(int Line) const;
    // Applies the pending move to the entries.
    void Flush() const;

    // What the base would change behind the pending move's back.
    using TBase::Delete;
    using TBase::DeleteRange;
    using TBase::Find;
    using TBase::FindByKey;
    using TBase::FindNearest;
    using TBase::IndexOf;
    using TBase::IndexOfKey;
    using TBase::Insert;
    using TBase::Item;
    using TBase::SetSorted;
    using TBase::Sort;

    static constexpr int NoShift = INT_MAX;
    mutable int FShiftFrom = NoShift; // entries from this position on are FShiftDelta short
    mutable int FShiftDelta = 0;
    mutable qint64 FMoved = 0;
};
