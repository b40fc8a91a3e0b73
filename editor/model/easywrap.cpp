/*
 * Maps between display points (column, row) and text points (column, line) through a list of
 * wrapped rows sorted by line and then by end column. Queries first call CheckWrapUpdated, which
 * asks the owner through OnWrap to append rows until the wanted point is covered. When rows are
 * hidden, list index and display row differ, and the running counts of VisibleBefore translate
 * between them. Changes to the list only mark those counts stale, and the next query that needs
 * them rebuilds them.
 */
#include "editor/model/easywrap.h"

// Rows of a line are ordered by their end, so that a search for a column lands on the first row
// not ending before it. Comparing instead of subtracting keeps INT_MAX usable as a key.
int TEasyWrapList::Compare(const TEasyWrapItem& Item1, const TEasyWrapItem& Item2) const {
    if (Item1.Line != Item2.Line)
        return Item1.Line < Item2.Line ? -1 : 1;
    return (Item1.EndChar > Item2.EndChar) - (Item1.EndChar < Item2.EndChar);
}

void TEasyWrapList::Notify(const TEasyWrapItem&, TEasyListNotification) {
    FVisibleValid = false;
}

const std::vector<int>& TEasyWrapList::VisibleBefore() const {
    if (!FVisibleValid) {
        // The extra last slot holds the total. For entries visible, hidden, visible the result is
        // 0, 1, 1, 2.
        FVisibleBefore.resize(FItems.size() + 1);
        int visible = 0;
        for (size_t i = 0; i < FItems.size(); ++i) {
            FVisibleBefore[i] = visible;
            visible += !FItems[i].Hidden;
        }
        FVisibleBefore[FItems.size()] = visible;
        FVisibleValid = true;
        FEntriesVisited += qint64(FItems.size());
    }
    return FVisibleBefore;
}

int TEasyWrapList::LowerBound(int Line, int EndChar) const {
    const TEasyWrapItem key{Line, EndChar, 0, false};
    const auto it = std::lower_bound(
        FItems.begin(), FItems.end(), key,
        [this](const TEasyWrapItem& a, const TEasyWrapItem& b) { return Compare(a, b) < 0; });
    return int(it - FItems.begin());
}

void TEasyWrapList::CheckWrapUpdated(int Line, bool WrapLine) {
    if (!OnWrap)
        return;
    // Asked again while the owner's rows fall short of the point (folded lines take no rows),
    // until it has it or adds nothing more.
    for (;;) {
        const int count = Count();
        const int lastLine = count > 0 ? FItems.back().Line : -1;
        // Display rows count only rows that are not hidden.
        const int rows = count - GetHiddenCount();
        // Rows count from 0, so row Line exists only once there are more than Line rows.
        if (WrapLine ? rows > Line : lastLine >= Line)
            return;
        // Every line still to come takes at least one row; the look-ahead covers the rest.
        qint64 last = Line;
        if (WrapLine)
            last += qint64(lastLine) - rows;
        last = std::min<qint64>(last + WrapLookAhead, INT_MAX);
        OnWrap(this, lastLine + 1, int(last));
        // An owner that adds nothing has no more lines to give; without this exit the loop would
        // not end.
        if (Count() == count)
            return;
    }
}

int TEasyWrapList::IndexFromWrapPoint(QPoint APoint) {
    CheckWrapUpdated(APoint.y(), true);
    if (Count() == 0)
        return -1;
    int index = APoint.y();
    if (FAnyLineHidden) {
        // The entry of the row: the first one after which row + 1 rows are visible.
        const std::vector<int>& before = VisibleBefore();
        if (APoint.y() < 0)
            return 0;
        // Slot i + 1 counts the visible rows up to and including entry i. With 0, 1, 1, 2 and row
        // 1, the first slot holding 2 is number 3, so entry 2 is the answer and the hidden entry 1
        // is passed over.
        const auto it = std::lower_bound(before.begin() + 1, before.end(), APoint.y() + 1);
        index = int(it - before.begin()) - 1;
        if (it == before.end())
            index = Count();
    }
    // Points above or below the map land on its first or last entry, so -1 is left to mean an
    // empty list.
    return std::clamp(index, 0, Count() - 1);
}

QPoint TEasyWrapList::WrapPointToPoint(QPoint APoint) {
    const int index = IndexFromWrapPoint(APoint);
    if (index < 0)
        return APoint;
    const TEasyWrapItem& e = FItems[index];
    QPoint result(APoint.x(), e.Line);
    // INT_MAX passes through unchanged. Other columns are added in 64 bits and stop at INT_MAX -
    // 1, so a large sum cannot turn into that special value.
    if (APoint.x() != INT_MAX)
        result.setX(int(std::min<qint64>(qint64(APoint.x()) + e.StartChar, INT_MAX - 1)));
    return result;
}

QPoint TEasyWrapList::WrapPointToPointEx(QPoint APoint) {
    const int index = IndexFromWrapPoint(APoint);
    if (index < 0)
        return APoint;
    if (APoint.y() < Count())
        return WrapPointToPoint(APoint);
    // Beyond the map every line is taken as one row of its own, starting at column 0.
    return QPoint(APoint.x(), FItems[index].Line + APoint.y() - Count() + 1);
}

bool TEasyWrapList::Matches(const TEasyWrapItem& E, QPoint APoint, bool CheckEnd) const {
    const int col = APoint.x();
    if (E.Line != APoint.y() || E.StartChar > col)
        return false;
    // A row normally excludes its end column, which belongs to the row after it; CheckEnd claims
    // it for the earlier row.
    return col < E.EndChar || (col == E.EndChar && (CheckEnd || col == INT_MAX));
}

TPointIndex TEasyWrapList::IndexFromPoint(QPoint APoint, bool CheckEnd) {
    CheckWrapUpdated(APoint.y(), false);
    TPointIndex result;
    const int count = Count();
    if (count == 0)
        return result;
    const int pos = LowerBound(APoint.y(), APoint.x());
    // With rows 0-10 and 10-20 of one line, column 10 finds the first row. With CheckEnd it
    // matches; without it the loop moves on and takes the second, whose end 20 is not before 10.
    int found = -1;
    if (pos < count && Matches(FItems[pos], APoint, CheckEnd))
        found = pos;
    else if (pos > 0 && Matches(FItems[pos - 1], APoint, CheckEnd))
        found = pos - 1;
    else
        for (int i = pos + 1; i < count && FItems[i].Line == APoint.y(); ++i) {
            ++FEntriesVisited;
            if (FItems[i].EndChar >= APoint.x()) {
                found = i;
                break;
            }
        }
    if (found < 0)
        return result;
    result.RealIndex = found;
    // For a hidden entry this is the row of the next visible one.
    result.VisibleLineIndex = FAnyLineHidden ? VisibleBefore()[size_t(found)] : found;
    return result;
}

QPoint TEasyWrapList::PointToWrapPoint(QPoint APoint, bool CheckEnd) {
    const TPointIndex index = IndexFromPoint(APoint, CheckEnd);
    // A point that no entry covers is returned unchanged, so callers cannot tell it from a mapped
    // one by the result.
    if (index.RealIndex < 0)
        return APoint;
    QPoint result(APoint.x(), index.VisibleLineIndex);
    if (APoint.x() != INT_MAX)
        result.setX(APoint.x() - FItems[index.RealIndex].StartChar);
    return result;
}

int TEasyWrapList::GetHiddenCount() const {
    // Entries marked Hidden have an effect on the mapping only while FAnyLineHidden is set.
    if (!FAnyLineHidden)
        return 0;
    return Count() - VisibleBefore().back();
}

void TEasyWrapList::ClearList() {
    Clear();
    FAnyLineHidden = false;
}

void TEasyWrapList::ClearLines(int FromLine, int ToLine) {
    if (Count() == 0 || FromLine > ToLine)
        return;
    // This may land on the first entry of a later line, which both loops below leave out by
    // comparing with ToLine.
    const int last = std::min(LowerBound(ToLine, INT_MAX), Count() - 1);
    int first = last + 1;
    for (int i = last; i >= 0; --i) {
        const int line = FItems[i].Line;
        if (line < FromLine)
            break;
        if (line <= ToLine)
            first = i;
    }
    // Entries of the range are contiguous in line order.
    int end = first;
    while (end <= last && FItems[end].Line <= ToLine)
        ++end;
    if (end > first)
        DeleteRange(first, end - first);
}
