#pragma once
// The word-wrap map of a view: one entry per display row, ordered by line and end position.
// Text points are (column, line), display points (column within the row, row); both are QPoint
// with x the column. Rows of folded lines stay in the map flagged hidden. Lines without entries
// are wrapped on demand through OnWrap, so a long document need not be wrapped before it shows.
#include "editor/model/easyclasses.h"

#include <QPoint>

#include <climits>
#include <functional>
#include <vector>

// One display row.
struct TEasyWrapItem {
    int Line = 0;
    int EndChar = INT_MAX; // end of the row within the line; INT_MAX for the line's last row
    int StartChar = 0;     // first character of the row (0-based)
    bool Hidden = false;   // the line is folded away
};

// An entry's position in the map and its display row counting only rows not hidden.
struct TPointIndex {
    int RealIndex = -1;
    int VisibleLineIndex = -1;
};

class TEasyWrapList;
// Asks the owner to append the rows of lines FirstLine..LastLine.
using TUpdateWordWrapEvent =
    std::function<void(TEasyWrapList* Sender, int FirstLine, int LastLine)>;

class TEasyWrapList : public TEasySortedList<TEasyWrapItem> {
public:
    // How many lines beyond the asked one the owner wraps on demand.
    static constexpr int WrapLookAhead = 256;

    TUpdateWordWrapEvent OnWrap;

    bool AnyLineHidden() const { return FAnyLineHidden; }
    // Whoever changes hidden marks through Item() sets this afterwards (the line buffer's
    // SynchronizeHiddenLinesWithWrapList does).
    void SetAnyLineHidden(bool Value) {
        FAnyLineHidden = Value;
        FVisibleValid = false;
    }
    // Mutable access to an entry (a changed hidden mark is taken into account).
    TEasyWrapItem& Item(int Index) {
        FVisibleValid = false;
        return TEasySortedList::Item(Index);
    }

    // Line is a document line (WrapLine false) or a display row (true, counting shown rows).
    // Until the map holds it, OnWrap is asked for the lines after the last wrapped one (each
    // counted as one row, plus the look-ahead), again while it adds rows.
    void CheckWrapUpdated(int Line, bool WrapLine);
    QPoint PointToWrapPoint(QPoint APoint, bool CheckEnd);
    QPoint WrapPointToPoint(QPoint APoint);
    // Rows past the last entry map to lines past the last wrapped line.
    QPoint WrapPointToPointEx(QPoint APoint);
    // The entry of a display row; -1 for an empty map.
    int IndexFromWrapPoint(QPoint APoint);
    TPointIndex IndexFromPoint(QPoint APoint, bool CheckEnd);
    int GetHiddenCount() const;
    void ClearList();
    void ClearLines(int FromLine, int ToLine);
    // Entries walked one by one so far (building the visible-row index, stepping along a
    // line's rows): what the conversions cost beyond their binary searches.
    qint64 EntriesVisited() const { return FEntriesVisited; }

protected:
    int Compare(const TEasyWrapItem& Item1, const TEasyWrapItem& Item2) const override;
    void Notify(const TEasyWrapItem& Item, TEasyListNotification Action) override;

private:
    // Entry I is preceded by VisibleBefore()[I] rows that are not hidden (one more element
    // than entries). Built on first use while rows are hidden, so that a conversion is a
    // binary search and not a walk over the whole map; every change of the entries drops it.
    const std::vector<int>& VisibleBefore() const;

    bool Matches(const TEasyWrapItem& E, QPoint APoint, bool CheckEnd) const;
    // First entry not ordered before (Line, EndChar).
    int LowerBound(int Line, int EndChar) const;

    bool FAnyLineHidden = false;
    mutable std::vector<int> FVisibleBefore;
    mutable bool FVisibleValid = false;
    mutable qint64 FEntriesVisited = 0;
};
