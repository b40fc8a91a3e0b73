/*
 * Keeps ascending line numbers without duplicates, and puts off the cost of shifting them when
 * lines above are inserted or deleted. At most one move is pending, described by FShiftFrom and
 * FShiftDelta. Lookups read entries through Value, which adds the pending part, while code that
 * needs the raw vector must call Flush first. Add and Remove also adjust the start of the pending
 * range, since they change positions.
 */
#include "editor/model/easyvisiblelineslist.h"

#include <algorithm>
#include <iterator>

// ---------------------------------------------------------------------------------------------
// TEasyVisibleLinesList

void TEasyVisibleLinesList::Flush() const {
    if (FShiftFrom == NoShift)
        return;
    // The entries are the list's own; only the pending move was kept aside.
    auto& items = const_cast<std::vector<int>&>(FItems);
    for (size_t i = size_t(FShiftFrom); i < items.size(); ++i)
        items[i] += FShiftDelta;
    FMoved += qint64(items.size()) - FShiftFrom;
    FShiftFrom = NoShift;
    FShiftDelta = 0;
}

const std::vector<int>& TEasyVisibleLinesList::Items() const {
    Flush();
    return FItems;
}

int TEasyVisibleLinesList::UpperBound(int Line) const {
    int lo = 0;
    int hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Value(mid) <= Line)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Equals Count() when no entry is above Line. In 3, 5, 9 the call for 5 returns 2, so callers
    // find the line itself, if present, one place before.
    return lo;
}

bool TEasyVisibleLinesList::Contains(int Line) const {
    const int p = UpperBound(Line) - 1;
    return p >= 0 && Value(p) == Line;
}

void TEasyVisibleLinesList::Add(int Line) {
    const int p = UpperBound(Line);
    if (p > 0 && Value(p - 1) == Line)
        return;
    // Stored as the others around it: short by the pending move when it lies in its range.
    const bool shifted = p >= FShiftFrom && FShiftFrom != NoShift;
    FItems.insert(FItems.begin() + p, shifted ? Line - FShiftDelta : Line);
    FMoved += qint64(FItems.size()) - p;
    if (!shifted && FShiftFrom != NoShift)
        ++FShiftFrom;
    FCachedIndex = -1;
}

void TEasyVisibleLinesList::Remove(int Line) {
    const int p = UpperBound(Line) - 1;
    if (p < 0 || Value(p) != Line)
        return;
    FItems.erase(FItems.begin() + p);
    FMoved += qint64(FItems.size()) - p;
    // When the erased entry is itself the first of the range, its successor slides into that
    // position and the start stays right.
    if (p < FShiftFrom && FShiftFrom != NoShift)
        --FShiftFrom;
    FCachedIndex = -1;
}

void TEasyVisibleLinesList::Clear() {
    // The pending move refers to positions among the old entries, so it has to go with them.
    FShiftFrom = NoShift;
    FShiftDelta = 0;
    TBase::Clear();
}

int TEasyVisibleLinesList::FindNear(int Item, bool UseIndex, bool Exact) const {
    // The key (line, or line minus position) never decreases along the list, so the last entry
    // at or below Item is found by one binary search.
    int lo = 0;
    int hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const qint64 key = qint64(Value(mid)) - (UseIndex ? mid : 0);
        const bool below = Exact ? key < Item : key <= Item;
        if (below)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

void TEasyVisibleLinesList::LineChanged(int Line, int Delta) {
    // A negative Delta must not carry entries to or past those before p, because every binary
    // search here relies on ascending order.
    const int p = UpperBound(Line);
    if (Delta == 0 || p >= Count())
        return;
    FCachedIndex = -1;
    if (FShiftFrom == NoShift) {
        FShiftFrom = p;
        FShiftDelta = Delta;
        return;
    }
    // Merge with the pending move: the entries between the two places take their own part now.
    if (p >= FShiftFrom) {
        // With +1 pending from 2 and a new +3 from 5, entries 2 to 4 take their +1 and +4 stays
        // pending from 5.
        for (int i = FShiftFrom; i < p; ++i)
            FItems[size_t(i)] += FShiftDelta;
        FMoved += p - FShiftFrom;
        FShiftFrom = p;
    } else {
        // The start stays put here: with +1 pending from 5 and a new +3 from 2, entries 2 to 4
        // take +3 at once and those from 5 on owe +4.
        for (int i = p; i < FShiftFrom; ++i)
            FItems[size_t(i)] += Delta;
        FMoved += FShiftFrom - p;
    }
    FShiftDelta += Delta;
    if (FShiftDelta == 0)
        FShiftFrom = NoShift;
}

void TEasyVisibleLinesList::Assign(std::vector<int> Lines) {
    FShiftFrom = NoShift;
    FShiftDelta = 0;
    FItems = std::move(Lines);
    FMoved += qint64(FItems.size());
    FCachedIndex = -1;
}

void TEasyVisibleLinesList::Apply(const std::vector<int>& Shown, const std::vector<int>& Hidden) {
    // Single edits leave a pending move in place. Both ways take Shown out before putting Hidden
    // in, so a line in both ends up hidden.
    if (Shown.size() + Hidden.size() <= 16) {
        for (int line : Shown)
            Remove(line);
        for (int line : Hidden)
            Add(line);
        return;
    }
    // The merge below reads FItems directly and would otherwise see numbers that are still short.
    Flush();
    std::vector<int> kept;
    kept.reserve(FItems.size());
    std::set_difference(FItems.begin(), FItems.end(), Shown.begin(), Shown.end(),
                        std::back_inserter(kept));
    std::vector<int> result;
    result.reserve(kept.size() + Hidden.size());
    std::set_union(kept.begin(), kept.end(), Hidden.begin(), Hidden.end(),
                   std::back_inserter(result));
    Assign(std::move(result));
}
