/*
 * Remembers places to jump back to as marks sorted by line, while their creation numbers hold the
 * order of age. Adding drops the oldest marks to stay within the allowed length, stepping follows
 * the creation numbers, and text edits shift the marks' lines. CurPos is a position in the
 * line-sorted list, not a creation number.
 */
#include "editor/model/easynavigatebacklineslist.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

// ---------------------------------------------------------------------------------------------
// TEasyNavigateBackLinesList

TEasyNavigateBackLinesList::TEasyNavigateBackLinesList() {}

int TEasyNavigateBackLinesList::Compare(const TEasyNavigateBackLine& Item1,
                                        const TEasyNavigateBackLine& Item2) const {
    // Gives 1, 0 or -1 without subtracting, which could overflow for numbers far apart.
    return (Item1.Line > Item2.Line) - (Item1.Line < Item2.Line);
}

int TEasyNavigateBackLinesList::CompareByKey(const TEasyNavigateBackLine& Item,
                                             const int& Key) const {
    return (Item.Line > Key) - (Item.Line < Key);
}

void TEasyNavigateBackLinesList::AddItem(int Line, int Char) {
    if (FAddingLocked || FindByLine(Line) >= 0)
        return;
    // Makes room for one more: with 5 marks and a limit of 5 the argument is 1 and the oldest
    // goes; with 3 marks it is -1 and nothing does.
    RemoveItems(Count() - AllowedListLength + 1);
    ++FIDCounter;
    TEasyNavigateBackLine mark{Char, Line, 0};
    quint32 idx = 0;
    if (OnBeforeNavItemAdded)
        OnBeforeNavItemAdded(this, idx);
    // A number from the handler replaces the counter itself, so later marks count on from it.
    if (idx != 0)
        FIDCounter = idx;
    mark.IDx = FIDCounter;
    CurPos = Add(mark);
}

void TEasyNavigateBackLinesList::PlaceNavigateBackMark(int Line, int Char, QPoint OldPos,
                                                       bool Forced) {
    // Widened before subtracting so that the difference cannot overflow. A distance of exactly 10
    // adds no mark, 11 does.
    if (!Forced && std::abs(qint64(OldPos.y()) - Line) <= 10)
        return;
    AddItem(Line, Char);
}

std::vector<int> TEasyNavigateBackLinesList::QuickSortByIdx() const {
    std::vector<int> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return FItems[a].IDx < FItems[b].IDx; });
    return order;
}

void TEasyNavigateBackLinesList::NavigateBack(bool MoveUp, int& Line, int& Char) {
    Line = -1;
    Char = -1;
    if (Count() == 0)
        return;
    const std::vector<int> order = QuickSortByIdx();
    const int n = int(order.size());
    // When CurPos is no valid position, find yields n: moving up then lands on n - 1, the newest
    // mark, and moving down wraps to 0, the oldest.
    int i = int(std::find(order.begin(), order.end(), CurPos) - order.begin());
    int target = MoveUp ? i - 1 : i + 1;
    if (target < 0 || target >= n)
        target = MoveUp ? n - 1 : 0;
    CurPos = order[target];
    Line = FItems[CurPos].Line;
    Char = FItems[CurPos].Char;
}

void TEasyNavigateBackLinesList::LineChanged(int Line, int Delta) {
    int found = -1;
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].Line >= Line) {
            found = i;
            break;
        }
    if (found < 0)
        return;
    for (int i = found; i < Count(); ++i)
        FItems[i].Line = std::max(0, FItems[i].Line + Delta);
    FCachedIndex = -1;
    // A mark that moved onto a line that already has one (a deleted line's mark moving up, or
    // the first line's mark staying put) merges into it.
    if (found > 0 && FItems[found].Line == FItems[found - 1].Line)
        Delete(found);
    else if (found + 1 < Count() && FItems[found].Line == FItems[found + 1].Line)
        Delete(found);
}

void TEasyNavigateBackLinesList::RemoveItems(int CountToRem) {
    if (Count() == 0 || CountToRem <= 0)
        return;
    std::vector<int> order = QuickSortByIdx();
    order.resize(std::min<size_t>(order.size(), size_t(CountToRem)));
    // Highest position first, so a deletion does not shift the positions still to be deleted.
    std::sort(order.begin(), order.end(), std::greater<int>());
    for (int pos : order)
        Delete(pos);
}

int TEasyNavigateBackLinesList::FindByLine(int Line) {
    int index = -1;
    return FindByKey(Line, index) ? index : -1;
}

void TEasyNavigateBackLinesList::RemoveNavigateBackMark(int Line) {
    const int i = FindByLine(Line);
    if (i >= 0)
        Delete(i);
}

void TEasyNavigateBackLinesList::SetAllowedLength(int Value) {
    AllowedListLength = Value;
    RemoveItems(Count() - AllowedListLength);
}

void TEasyNavigateBackLinesList::ResetNavigateBackMarks() {
    Clear();
}
