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

bool TEasyBookMarkList::ShiftPoints(int X, int Y, int DeltaLines, int DeltaChars) {
    if (Count() == 0 || (DeltaLines == 0 && DeltaChars == 0))
        return false;
    int index = 0;
    FindByKey(Y, index); // the first record on line Y or later
    bool moved = false;
    for (int i = index; i < Count(); ++i) {
        TEasyBookMark& r = FItems[i];
        if (DeltaLines == 0) {
            if (r.Y != Y)
                break;
            if (DeltaChars >= 0) {
                if (r.X >= X) {
                    r.X = Moved(r.X, DeltaChars);
                    moved = true;
                }
            } else if (r.X > X) {
                // A mark inside the deleted text stays at the place of the deletion instead
                // of sliding into the text before it.
                r.X = std::max(X, Moved(r.X, DeltaChars));
                moved = true;
            }
            continue;
        }
        if (DeltaLines > 0) {
            if (r.Y == Y && r.X < X)
                continue;
            if (r.Y == Y)
                r.X = Moved(r.X, DeltaChars);
            r.Y = Moved(r.Y, DeltaLines);
            moved = true;
            continue;
        }
        // A join keeps line Y where it is, whatever column its marks stand at: only the lines
        // after it move up, and the joined line's marks move behind line Y's text.
        if (r.Y == Y)
            continue;
        if (qint64(r.Y) == qint64(Y) - DeltaLines)
            r.X = Moved(r.X, DeltaChars);
        r.Y = Moved(r.Y, DeltaLines);
        moved = true;
    }
    if (moved)
        Sort();
    return moved;
}
