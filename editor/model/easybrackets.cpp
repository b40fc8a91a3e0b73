#include "editor/model/easybrackets.h"

#include <algorithm>
#include <climits>

namespace {

int ComparePoints(QPoint A, QPoint B) {
    if (A.y() != B.y())
        return A.y() < B.y() ? -1 : 1;
    if (A.x() != B.x())
        return A.x() < B.x() ? -1 : 1;
    return 0;
}

// The first entry whose point is not before Key, in a list ordered by point.
template <class TItem, class TKey> int LowerBound(const std::vector<TItem>& Items, QPoint Key) {
    const auto it =
        std::lower_bound(Items.begin(), Items.end(), Key, [](const TItem& Item, QPoint P) {
            return ComparePoints(Item.FPoint, P) < 0;
        });
    return int(it - Items.begin());
}

// Moves the entries after Line by DeltaLines lines; with DeltaLines < 0 the entries of the
// lines joined into Line are removed first. The order stays as it is. True when entries were
// removed.
template <class TItem>
bool ShiftItemLines(std::vector<TItem>& Items, qint64& Moved, int Line, int DeltaLines) {
    if (DeltaLines == 0)
        return false;
    auto first = std::lower_bound(Items.begin(), Items.end(), Line + 1,
                                  [](const TItem& Item, int L) { return Item.FPoint.y() < L; });
    bool removed = false;
    if (DeltaLines < 0) {
        const auto joinedEnd =
            std::lower_bound(first, Items.end(), Line - DeltaLines + 1,
                             [](const TItem& Item, int L) { return Item.FPoint.y() < L; });
        removed = joinedEnd != first;
        first = Items.erase(first, joinedEnd);
        Moved += Items.end() - first;
    }
    for (auto it = first; it != Items.end(); ++it) {
        it->FPoint.ry() += DeltaLines;
        if constexpr (requires { it->FPointDrawCheck; })
            it->FPointDrawCheck.ry() += DeltaLines;
    }
    return removed;
}

// Replaces the entries of lines FromLine..ToLine (a run, the list being ordered by line) with
// New. True when the lines had entries.
template <class TItem>
bool ReplaceItemsOfLines(std::vector<TItem>& Items, qint64& Moved, int FromLine, int ToLine,
                         const std::vector<TItem>& New) {
    const auto first =
        std::lower_bound(Items.begin(), Items.end(), FromLine,
                         [](const TItem& Item, int L) { return Item.FPoint.y() < L; });
    const auto last =
        std::lower_bound(first, Items.end(), ToLine + 1,
                         [](const TItem& Item, int L) { return Item.FPoint.y() < L; });
    const bool had = first != last;
    const auto at = Items.erase(first, last);
    // The entries behind the line move once for the removal and once for the insertion.
    const qint64 behind = Items.end() - at;
    Items.insert(at, New.begin(), New.end());
    Moved += (had ? behind : 0) + (New.empty() ? 0 : behind);
    return had;
}

bool SameWord(const TEasySpecialWordItem& A, const TEasySpecialWordItem& B) {
    return A.FPoint == B.FPoint && A.FPointDrawCheck == B.FPointDrawCheck &&
           A.FLength == B.FLength && A.FStartType == B.FStartType && A.FEndtype == B.FEndtype &&
           A.FOpen == B.FOpen && A.FDontHighlightIfNotClosed == B.FDontHighlightIfNotClosed &&
           A.FDimension == B.FDimension;
}

template <class TItem> bool RemoveItemsFrom(std::vector<TItem>& Items, int Line) {
    const auto first =
        std::lower_bound(Items.begin(), Items.end(), Line,
                         [](const TItem& Item, int L) { return Item.FPoint.y() < L; });
    const bool removed = first != Items.end();
    Items.erase(first, Items.end());
    return removed;
}

} // namespace

// ---- TEasyBracketsList ------------------------------------------------------------------------

TEasyBracketsList::TEasyBracketsList() {
    SetSorted(true);
    SetDuplicates(dupAccept);
}

int TEasyBracketsList::Compare(const TEasyBracketItem& Item1, const TEasyBracketItem& Item2) const {
    return ComparePoints(Item1.FPoint, Item2.FPoint);
}

int TEasyBracketsList::CompareByKey(const TEasyBracketItem& Item, const QPoint& Key) const {
    return ComparePoints(Item.FPoint, Key);
}

bool TEasyBracketsList::PosIsLess(QPoint APosition, QPoint CheckPoint, bool OrEquals) {
    const int c = ComparePoints(APosition, CheckPoint);
    return c < 0 || (OrEquals && c == 0);
}

bool TEasyBracketsList::PosIsGreater(QPoint APosition, QPoint CheckPoint) {
    return ComparePoints(APosition, CheckPoint) >= 0;
}

int TEasyBracketsList::FindFirstGreater(QPoint APoint, bool DoCheck) const {
    int index = LowerBound<TEasyBracketItem, QPoint>(FItems, APoint);
    if (DoCheck)
        index = std::max(0, std::min(index, Count() - 1));
    return index;
}

int TEasyBracketsList::FindFirstSmaller(QPoint APoint) const {
    return std::max(0, LowerBound<TEasyBracketItem, QPoint>(FItems, APoint) - 1);
}

bool TEasyBracketsList::FindCloseBracket(QPoint& APoint) const {
    int depth = 1;
    for (int i = FindFirstGreater(APoint, false); i < Count(); ++i) {
        const TEasyBracketItem& b = FItems[i];
        if (b.FOpen) {
            ++depth;
        } else if (--depth == 0) {
            APoint = b.FPoint;
            return true;
        }
    }
    return false;
}

bool TEasyBracketsList::FindOpenBracket(QPoint& APoint) const {
    if (APoint.x() < INT_MAX)
        APoint.rx() += 1;
    int closing = 0;
    int opening = 0;
    for (int i = LowerBound<TEasyBracketItem, QPoint>(FItems, APoint) - 1; i >= 0; --i) {
        const TEasyBracketItem& b = FItems[i];
        if (!b.FOpen) {
            ++closing;
        } else if (closing == opening + 1) {
            APoint = b.FPoint;
            return true;
        } else {
            ++opening;
        }
    }
    return false;
}

void TEasyBracketsList::RemoveLine(int Line) {
    const int from = LowerBound<TEasyBracketItem, QPoint>(FItems, QPoint(0, Line));
    const int to = LowerBound<TEasyBracketItem, QPoint>(FItems, QPoint(0, Line + 1));
    DeleteRange(from, to - from);
}

void TEasyBracketsList::ReplaceLine(int Line, const std::vector<TEasyBracketItem>& Items) {
    ReplaceItemsOfLines(FItems, FMovedItems, Line, Line, Items);
    FCachedIndex = -1;
    ++FRevision;
}

void TEasyBracketsList::ReplaceLines(int FromLine, int ToLine,
                                     const std::vector<TEasyBracketItem>& Items) {
    ReplaceItemsOfLines(FItems, FMovedItems, FromLine, ToLine, Items);
    FCachedIndex = -1;
    ++FRevision;
}

void TEasyBracketsList::ShiftLines(int Line, int DeltaLines) {
    ShiftItemLines(FItems, FMovedItems, Line, DeltaLines);
    FCachedIndex = -1;
    if (DeltaLines != 0)
        ++FRevision;
}

void TEasyBracketsList::RemoveFromLine(int Line) {
    if (RemoveItemsFrom(FItems, Line))
        ++FRevision;
    FCachedIndex = -1;
}

TEasyCharSet EasyDefaultBrackets() {
    return EasyCharSet(u"()[]{}");
}

namespace {

// The brackets of one line, added to the four vectors in column order.
struct TBracketItems {
    std::vector<TEasyBracketItem> Round, Square, Curly, Angle;

    void Scan(int Line, QStringView Text, const TEasyCharSet& Supported) {
        const char16_t* p = Text.utf16();
        const qsizetype n = Text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = p[i];
            if (u > 255 || !Supported[u])
                continue;
            std::vector<TEasyBracketItem>* items = nullptr;
            switch (u) {
            case '(':
            case ')':
                items = &Round;
                break;
            case '[':
            case ']':
                items = &Square;
                break;
            case '{':
            case '}':
                items = &Curly;
                break;
            default:
                items = &Angle;
                break;
            }
            items->push_back(TEasyBracketItem{QPoint(int(i), Line),
                                              u == '(' || u == '<' || u == '[' || u == '{'});
        }
    }
};

} // namespace

void EasyIndexLineBrackets(const TEasyBracketLists& Lists, int Line, QStringView Text,
                           const TEasyCharSet& Supported) {
    // Collected first and put in at once: a long line may hold a great many brackets, and
    // adding them one by one would move the entries of every line below for each of them.
    TBracketItems items;
    items.Scan(Line, Text, Supported);
    if (Lists.Round)
        Lists.Round->ReplaceLine(Line, items.Round);
    if (Lists.Square)
        Lists.Square->ReplaceLine(Line, items.Square);
    if (Lists.Curly)
        Lists.Curly->ReplaceLine(Line, items.Curly);
    if (Lists.Angle)
        Lists.Angle->ReplaceLine(Line, items.Angle);
}

void EasyIndexBracketLines(const TEasyBracketLists& Lists, int FromLine, int ToLine,
                           const std::function<QStringView(int Line)>& LineText,
                           const TEasyCharSet& Supported) {
    if (ToLine < FromLine)
        return;
    // All lines first, then one replacement per list: the entries behind the lines move once.
    TBracketItems items;
    for (int line = FromLine; line <= ToLine; ++line)
        items.Scan(line, LineText(line), Supported);
    if (Lists.Round)
        Lists.Round->ReplaceLines(FromLine, ToLine, items.Round);
    if (Lists.Square)
        Lists.Square->ReplaceLines(FromLine, ToLine, items.Square);
    if (Lists.Curly)
        Lists.Curly->ReplaceLines(FromLine, ToLine, items.Curly);
    if (Lists.Angle)
        Lists.Angle->ReplaceLines(FromLine, ToLine, items.Angle);
}

// ---- text scan --------------------------------------------------------------------------------

namespace {

QChar ClosingPartner(QChar Ch) {
    switch (Ch.unicode()) {
    case '(':
        return u')';
    case '<':
        return u'>';
    case '[':
        return u']';
    case '{':
        return u'}';
    default:
        return QChar();
    }
}

QChar OpeningPartner(QChar Ch) {
    switch (Ch.unicode()) {
    case ')':
        return u'(';
    case '>':
        return u'<';
    case ']':
        return u'[';
    case '}':
        return u'{';
    default:
        return QChar();
    }
}

bool Counts(const TEasyBracketScanSource& Source, int Line, int Char) {
    return !Source.InComment || !Source.InComment(Line, Char);
}

// One step of a bracket scan from Ch towards its Partner: another Ch opens a level, a Partner
// closes one; true when C is the partner that closes the level the scan started in.
bool ClosesScan(const TEasyBracketScanSource& Source, QChar Ch, QChar Partner, int Line, int Char,
                QChar C, int& Depth) {
    if ((C != Ch && C != Partner) || !Counts(Source, Line, Char))
        return false;
    if (C == Ch) {
        ++Depth;
        return false;
    }
    return --Depth == 0;
}

} // namespace

bool EasyScanCloseBracket(const TEasyBracketScanSource& Source, QChar Ch, QPoint& APoint) {
    const QChar partner = ClosingPartner(Ch);
    if (partner.isNull() || !Source.LineText || APoint.y() < 0)
        return false;
    int depth = 1;
    qint64 from = qint64(APoint.x()) + 1;
    for (int line = APoint.y(); line < Source.LineCount; ++line, from = 0) {
        const QString s = Source.LineText(line);
        for (int i = int(std::clamp<qint64>(from, 0, s.size())); i < int(s.size()); ++i) {
            if (ClosesScan(Source, Ch, partner, line, i, s[i], depth)) {
                APoint = QPoint(i, line);
                return true;
            }
        }
    }
    return false;
}

bool EasyScanOpenBracket(const TEasyBracketScanSource& Source, QChar Ch, QPoint& APoint) {
    const QChar partner = OpeningPartner(Ch);
    if (partner.isNull() || !Source.LineText || APoint.y() >= Source.LineCount)
        return false;
    int depth = 1;
    qint64 from = qint64(APoint.x()) - 1;
    for (int line = APoint.y(); line >= 0; --line) {
        const QString s = Source.LineText(line);
        if (line != APoint.y())
            from = s.size() - 1;
        for (int i = int(std::clamp<qint64>(from, -1, s.size() - 1)); i >= 0; --i) {
            if (ClosesScan(Source, Ch, partner, line, i, s[i], depth)) {
                APoint = QPoint(i, line);
                return true;
            }
        }
    }
    return false;
}

// ---- TEasySpecialWordsList --------------------------------------------------------------------

TEasySpecialWordsList::TEasySpecialWordsList() {
    SetSorted(true);
    SetDuplicates(dupAccept);
}

int TEasySpecialWordsList::Compare(const TEasySpecialWordItem& Item1,
                                   const TEasySpecialWordItem& Item2) const {
    return ComparePoints(Item1.FPoint, Item2.FPoint);
}

int TEasySpecialWordsList::CompareByKey(const TEasySpecialWordItem& Item, const QPoint& Key) const {
    return ComparePoints(Item.FPoint, Key);
}

bool TEasySpecialWordsList::PosIsLess(const TEasySpecialWordItem& Item, QPoint CheckPoint,
                                      bool OrEqual) {
    const int c = ComparePoints(Item.FPoint, CheckPoint);
    return c < 0 || (OrEqual && c == 0);
}

bool TEasySpecialWordsList::PosIsGreater(const TEasySpecialWordItem& Item, QPoint CheckPoint,
                                         bool OrEqual) {
    if (Item.FPoint.y() != CheckPoint.y())
        return Item.FPoint.y() > CheckPoint.y();
    const int end = Item.FPoint.x() + Item.FLength;
    return end > CheckPoint.x() || (OrEqual && end == CheckPoint.x());
}

int TEasySpecialWordsList::FindFirstGreater(QPoint APoint, bool DoCheck) const {
    int index = LowerBound<TEasySpecialWordItem, QPoint>(FItems, APoint);
    if (index > 0 && PosIsGreater(FItems[index - 1], APoint, false))
        --index;
    if (DoCheck)
        index = std::max(0, std::min(index, Count() - 1));
    return index;
}

bool TEasySpecialWordsList::RemoveLine(int Line) {
    const int from = LowerBound<TEasySpecialWordItem, QPoint>(FItems, QPoint(0, Line));
    const int to = LowerBound<TEasySpecialWordItem, QPoint>(FItems, QPoint(0, Line + 1));
    DeleteRange(from, to - from);
    return to > from;
}

bool TEasySpecialWordsList::ReplaceLine(int Line, const std::vector<TEasySpecialWordItem>& Items) {
    FCachedIndex = -1;
    // A line highlighted again with the same words (the usual case) leaves the revision, and
    // with it what the views derived from the list, as it is.
    const int from = LowerBound<TEasySpecialWordItem, QPoint>(FItems, QPoint(0, Line));
    const int to = LowerBound<TEasySpecialWordItem, QPoint>(FItems, QPoint(0, Line + 1));
    if (to - from == int(Items.size()) &&
        std::equal(Items.begin(), Items.end(), FItems.begin() + from, SameWord))
        return to > from;
    ++FRevision;
    return ReplaceItemsOfLines(FItems, FMovedItems, Line, Line, Items);
}

int TEasySpecialWordsList::LineCount(int Line) const {
    return LowerBound<TEasySpecialWordItem, QPoint>(FItems, QPoint(0, Line + 1)) -
           LowerBound<TEasySpecialWordItem, QPoint>(FItems, QPoint(0, Line));
}

bool TEasySpecialWordsList::ShiftLines(int Line, int DeltaLines) {
    FCachedIndex = -1;
    if (DeltaLines != 0)
        ++FRevision;
    return ShiftItemLines(FItems, FMovedItems, Line, DeltaLines);
}

bool TEasySpecialWordsList::RemoveFromLine(int Line) {
    FCachedIndex = -1;
    const bool removed = RemoveItemsFrom(FItems, Line);
    if (removed)
        ++FRevision;
    return removed;
}

// ---- TEasySpecialWordSearchList ---------------------------------------------------------------

TEasySpecialWordSearchList::TEasySpecialWordSearchList() {
    SetSorted(false);
    SetDuplicates(dupError);
}

int TEasySpecialWordSearchList::Compare(const TEasySpecialWordSearchItem& Item1,
                                        const TEasySpecialWordSearchItem& Item2) const {
    return Item1.SpWName.compare(Item2.SpWName, Qt::CaseInsensitive);
}

int TEasySpecialWordSearchList::CompareByKey(const TEasySpecialWordSearchItem& Item,
                                             const QString& Key) const {
    return Item.SpWName.compare(Key, Qt::CaseInsensitive);
}

int TEasySpecialWordSearchList::AddDefinition(const TEasySpecialWordSearchItem& Item) {
    if (IndexOfKey(Item.SpWName) >= 0)
        EasyDuplicateError();
    return Add(Item);
}

QString EasySpecialWordKey(int Style, QStringView Word) {
    return QString::number(Style) + Word.toString();
}

// ---- TEasySpecialWordHash ---------------------------------------------------------------------

int TEasySpecialWordHash::HashOf(QStringView LowerKey) {
    if (LowerKey.isEmpty())
        return 0;
    int h = LowerKey[0].unicode() - '0';
    for (qsizetype i = 1; i < LowerKey.size(); ++i)
        h += 2 * LowerKey[i].unicode();
    return ((h % Size) + Size) % Size;
}

int TEasySpecialWordHash::IndexOf(QStringView Key) const {
    if (!Allocated() || Key.isEmpty())
        return -1;
    const QString lower = Key.toString().toLower();
    const int start = HashOf(lower);
    int slot = start;
    do {
        const QString& entry = FKeys[slot];
        if (entry.isEmpty())
            return -1;
        if (entry == lower)
            return slot;
        slot = (slot + 1) % Size;
    } while (slot != start);
    return -1;
}

int TEasySpecialWordHash::Insert(QStringView Key) {
    if (!Allocated() || Key.isEmpty())
        return -1;
    const QString lower = Key.toString().toLower();
    const int start = HashOf(lower);
    int slot = start;
    do {
        if (FKeys[slot].isEmpty()) {
            FKeys[slot] = lower;
            return slot;
        }
        slot = (slot + 1) % Size;
    } while (slot != start);
    // Every slot is taken: the key is refused rather than probed for ever.
    return -1;
}

void TEasySpecialWordHash::Allocate() {
    FKeys.assign(Size, QString());
    FPositions.fill(0);
}

void TEasySpecialWordHash::Reset() {
    FKeys.clear();
    FPositions.fill(0);
}

// ---- occurrences ------------------------------------------------------------------------------

TEasySpecialWordItem EasyMakeSpecialWord(const TEasySpecialWordSearchItem& Definition, int Line,
                                         int TokenStart, int TokenLength, QStringView LineText) {
    TEasySpecialWordItem w;
    w.FPoint = QPoint(TokenStart, Line);
    w.FPointDrawCheck = w.FPoint;
    w.FLength = TokenLength;
    w.FDimension = Definition.Dimension;
    w.FOpen = Definition.IsOpening;
    w.FDontHighlightIfNotClosed = Definition.DontHighlightUnmatched;
    if (Definition.IsOpening) {
        w.FStartType = Definition.SelfTokID;
        w.FEndtype = Definition.MatchingTokID;
    } else {
        w.FStartType = Definition.MatchingTokID == EasyNoMatchingWord ? Definition.SelfTokID
                                                                      : Definition.MatchingTokID;
        w.FEndtype = Definition.SelfTokID;
    }
    // A tag name right after "</" closes its element, whatever its definition says.
    if (Definition.IsHTMLToken && TokenStart >= 2 && TokenStart <= LineText.size() &&
        LineText[TokenStart - 2] == u'<' && LineText[TokenStart - 1] == u'/' &&
        !(TokenStart + 1 < LineText.size() && LineText[TokenStart + 1] == u'?'))
        w.FOpen = false;
    return w;
}

void EasyStoreSpecialWord(const TEasySpecialWordSearchItem& Definition,
                          const TEasySpecialWordItem& Word, TEasySpecialWordsList* Words,
                          TEasySpecialWordsList* CollapseWords) {
    if (Words && Words->Count() >= EasyMaxSpecialWords)
        return;
    if (Definition.UsedInHighlighting) {
        if (Words)
            Words->Add(Word);
        if (Definition.UsedInCollapse && CollapseWords)
            CollapseWords->Add(Word);
        return;
    }
    if (CollapseWords)
        CollapseWords->Add(Word);
}

void EasyStoreSpecialWord(const TEasySpecialWordSearchItem& Definition,
                          const TEasySpecialWordItem& Word,
                          std::vector<TEasySpecialWordItem>& Words,
                          std::vector<TEasySpecialWordItem>& CollapseWords, int WordsHeld) {
    if (qint64(WordsHeld) + qint64(Words.size()) >= EasyMaxSpecialWords)
        return;
    if (Definition.UsedInHighlighting) {
        Words.push_back(Word);
        if (Definition.UsedInCollapse)
            CollapseWords.push_back(Word);
        return;
    }
    CollapseWords.push_back(Word);
}
