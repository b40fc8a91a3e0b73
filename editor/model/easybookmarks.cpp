#include "editor/model/easybookmarks.h"

#include <algorithm>
#include <climits>

TEasyBookMarkList::TEasyBookMarkList() {
    SetSorted(true);
    SetDuplicates(dupAccept);
}

int TEasyBookMarkList::Compare(const TEasyBookMark& Item1, const TEasyBookMark& Item2) const {
    if (Item1.Y != Item2.Y)
        return Item1.Y < Item2.Y ? -1 : 1;
    if (Item1.X != Item2.X)
        return Item1.X < Item2.X ? -1 : 1;
    if (Item1.Value != Item2.Value)
        return Item1.Value < Item2.Value ? -1 : 1;
    return 0;
}

int TEasyBookMarkList::CompareByKey(const TEasyBookMark& Item, const int& Key) const {
    return Item.Y < Key ? -1 : (Item.Y > Key ? 1 : 0);
}

int TEasyBookMarkList::AddMark(QPoint Point, int Value) {
    const TEasyBookMark mark{Point.x(), Point.y(), Value};
    int index = 0;
    if (Find(mark, index))
        return index;
    return Add(mark);
}

int TEasyBookMarkList::ValueOfLine(int Line) const {
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), Line,
                                     [](const TEasyBookMark& M, int Y) { return M.Y < Y; });
    return it != FItems.end() && it->Y == Line ? it->Value : -1;
}

bool TEasyBookMarkList::IndexOfValue(int Value, int& Index) const {
    for (int i = Count() - 1; i >= 0; --i) {
        if (FItems[i].Value == Value) {
            Index = i;
            return true;
        }
    }
    Index = -1;
    return false;
}

bool TEasyBookMarkList::RemoveValue(int Value, int& Line) {
    int index = -1;
    if (!IndexOfValue(Value, index))
        return false;
    Line = FItems[index].Y;
    Delete(index);
    return true;
}

namespace {

// Marks may stand anywhere, also at the largest column; moving them never wraps round.
int Moved(int Value, int Delta) {
    return int(std::clamp<qint64>(qint64(Value) + Delta, INT_MIN, INT_MAX));
}

} // namespace

bool TEasyBookMarkList::ShiftPoint(TEasyBookMark& Mark, int X, int Y, int DeltaLines,
                                   int DeltaChars) {
    if (Mark.Y < Y || (DeltaLines == 0 && DeltaChars == 0))
        return false;
    if (DeltaLines == 0) {
        if (Mark.Y != Y)
            return false;
        if (DeltaChars >= 0) {
            if (Mark.X < X)
                return false;
            Mark.X = Moved(Mark.X, DeltaChars);
            return true;
        }
        if (Mark.X <= X)
            return false;
        // A mark inside the deleted text stays at the place of the deletion instead of sliding
        // into the text before it.
        Mark.X = std::max(X, Moved(Mark.X, DeltaChars));
        return true;
    }
    if (DeltaLines > 0) {
        if (Mark.Y == Y && Mark.X < X)
            return false;
        if (Mark.Y == Y)
            Mark.X = Moved(Mark.X, DeltaChars);
        Mark.Y = Moved(Mark.Y, DeltaLines);
        return true;
    }
    // A join keeps line Y where it is, whatever column its marks stand at: only the lines after
    // it move up, and the joined line's marks move behind line Y's text.
    if (Mark.Y == Y)
        return false;
    if (qint64(Mark.Y) == qint64(Y) - DeltaLines)
        Mark.X = Moved(Mark.X, DeltaChars);
    Mark.Y = Moved(Mark.Y, DeltaLines);
    return true;
}

bool TEasyBookMarkList::ShiftPoints(int X, int Y, int DeltaLines, int DeltaChars) {
    if (Count() == 0 || (DeltaLines == 0 && DeltaChars == 0))
        return false;
    int index = 0;
    FindByKey(Y, index); // the first record on line Y or later
    bool moved = false;
    for (int i = index; i < Count(); ++i) {
        // An edit inside line Y moves nothing on the lines after it.
        if (DeltaLines == 0 && FItems[i].Y != Y)
            break;
        if (ShiftPoint(FItems[i], X, Y, DeltaLines, DeltaChars))
            moved = true;
    }
    if (moved)
        Sort();
    return moved;
}
