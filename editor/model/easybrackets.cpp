/*
 * Indexes the brackets and special words of a text by position and finds the partner of a bracket.
 * Lines are scanned into one vector per bracket kind, and these replace the old entries of the
 * same lines in the matching lists. A partner is found either by walking such a list while
 * counting nesting, or by reading the text itself, where characters in comments can be left out.
 * Special words go from a definition to an occurrence record, which is then stored for
 * highlighting, for collapsing or for both. Replacing or shifting lines raises a revision number
 * that tells users of a list when derived data is stale.
 */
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

// ReplaceLine of the special words relies on this to detect a change. A new field of the item has
// to be compared here too, or a line differing only in that field would keep its old entries.
bool SameWord(const TEasySpecialWordItem& A, const TEasySpecialWordItem& B) {
    return A.FPoint == B.FPoint && A.FPointDrawCheck == B.FPointDrawCheck &&
           A.FLength == B.FLength && A.FStartType == B.FStartType && A.FEndtype == B.FEndtype &&
           A.FOpen == B.FOpen && A.FDontHighlightIfNotClosed == B.FDontHighlightIfNotClosed &&
           A.FDimension == B.FDimension;
}

} // namespace

// ---- TEasyBracketsList ------------------------------------------------------------------------

bool TEasyBracketsList::PosIsLess(QPoint APosition, QPoint CheckPoint, bool OrEquals) {
    const int c = ComparePoints(APosition, CheckPoint);
    return c < 0 || (OrEquals && c == 0);
}

// Despite the name, an equal position also gives true.
bool TEasyBracketsList::PosIsGreater(QPoint APosition, QPoint CheckPoint) {
    return ComparePoints(APosition, CheckPoint) >= 0;
}

// With DoCheck a point behind the last entry yields the last entry, and an empty list yields 0,
// which is then no valid index. Without it the result may be Count(), which suits loops such as
// the one in FindCloseBracket.
int TEasyBracketsList::FindFirstGreater(QPoint APoint, bool DoCheck) const {
    int index = LowerBound(APoint);
    if (DoCheck)
        index = std::max(0, std::min(index, Count() - 1));
    return index;
}

// A point before the first entry also yields 0, although that entry is not smaller.
int TEasyBracketsList::FindFirstSmaller(QPoint APoint) const {
    return std::max(0, LowerBound(APoint) - 1);
}

// The kind of bracket is not compared, so the list must hold a single kind. The search starts
// inside the pair, with depth 1, and an entry at APoint itself is counted, so APoint must lie
// behind the opening bracket. In "(a(b)c)" from column 1 the depth goes to 2 at column 2, to 1 at
// column 4 and to 0 at column 6, the result.
bool TEasyBracketsList::FindCloseBracket(QPoint& APoint) const {
    int depth = 1;
    for (int i = FindFirstGreater(APoint, false); i < Count(); ++i) {
        const TEasyBracketItem b = (*this)[i];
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
    // The bound is moved one column right so that a closing bracket at APoint itself is counted;
    // at INT_MAX the addition would overflow.
    if (APoint.x() < INT_MAX)
        APoint.rx() += 1;
    int closing = 0;
    int opening = 0;
    for (int i = LowerBound(APoint) - 1; i >= 0; --i) {
        const TEasyBracketItem b = (*this)[i];
        if (!b.FOpen) {
            // The partner is the first opening bracket met while the closing ones lead by exactly
            // one. In "(a(b)c)" from column 6, two closing brackets are counted, the opening one
            // at column 2 only reduces the lead to one, and the one at column 0 is the result.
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
    const int from = LowerBoundLine(Line);
    DeleteRange(from, LowerBoundLine(Line + 1) - from);
}

// The revision rises without a comparison, even if the new entries equal the old ones.
void TEasyBracketsList::ReplaceLine(int Line, const std::vector<TEasyBracketItem>& Items) {
    ReplaceLineItems(Line, Line, Items);
    ++FRevision;
}

void TEasyBracketsList::ReplaceLines(int FromLine, int ToLine,
                                     const std::vector<TEasyBracketItem>& Items) {
    ReplaceLineItems(FromLine, ToLine, Items);
    ++FRevision;
}

void TEasyBracketsList::ShiftLines(int Line, int DeltaLines) {
    ShiftItemLines(Line, DeltaLines);
    if (DeltaLines != 0)
        ++FRevision;
}

void TEasyBracketsList::RemoveFromLine(int Line) {
    if (RemoveItemsFrom(Line))
        ++FRevision;
}

TEasyCharSet EasyDefaultBrackets() {
    return EasyCharSet(u"()[]{}");
}

namespace {

// The brackets of one line, added to the four vectors in column order.
struct TBracketItems {
    std::vector<TEasyBracketItem> Round, Square, Curly, Angle;

    // Appends to the vectors, so several lines must be scanned in rising order to keep the entries
    // sorted as the lists need them.
    void Scan(int Line, QStringView Text, const TEasyCharSet& Supported) {
        const char16_t* p = Text.utf16();
        const qsizetype n = Text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = p[i];
            // The range test comes first so that Supported is not indexed with a code above 255.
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
            // Whatever is supported but not round, square or curly lands here, so Supported should
            // hold bracket characters only. Another character would be entered as a closing angle
            // bracket.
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
    // A null list means that this kind is not indexed. An empty vector is still passed on, because
    // it clears the entries the line had before.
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
    // ToLine is included in the range; an empty range leaves the lists and their revisions
    // untouched.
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

// A null character means that Ch opens nothing; the scan below then gives up at once.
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

// Without an InComment callback every bracket counts.
bool Counts(const TEasyBracketScanSource& Source, int Line, int Char) {
    return !Source.InComment || !Source.InComment(Line, Char);
}

// One step of a bracket scan from Ch towards its Partner: another Ch opens a level, a Partner
// closes one; true when C is the partner that closes the level the scan started in.
bool ClosesScan(const TEasyBracketScanSource& Source, QChar Ch, QChar Partner, int Line, int Char,
                QChar C, int& Depth) {
    // The characters are compared first, so the callback is asked only about the two brackets in
    // question.
    if ((C != Ch && C != Partner) || !Counts(Source, Line, Char))
        return false;
    if (C == Ch) {
        ++Depth;
        return false;
    }
    return --Depth == 0;
}

} // namespace

// APoint is the opening bracket itself and the scan starts one column behind it, unlike
// FindCloseBracket, which counts an entry at the point. APoint changes only on success.
bool EasyScanCloseBracket(const TEasyBracketScanSource& Source, QChar Ch, QPoint& APoint) {
    const QChar partner = ClosingPartner(Ch);
    if (partner.isNull() || !Source.LineText || APoint.y() < 0)
        return false;
    int depth = 1;
    // Computed in 64 bits, since a column of INT_MAX plus 1 would overflow an int.
    qint64 from = qint64(APoint.x()) + 1;
    for (int line = APoint.y(); line < Source.LineCount; ++line, from = 0) {
        const QString s = Source.LineText(line);
        // The clamp lets a start column before the line begin at 0, and one behind its end skip to
        // the next line.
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
    // A line behind the text is refused here because the loop would ask for its text at once. A
    // negative line needs no test: the loop then makes no turn.
    if (partner.isNull() || !Source.LineText || APoint.y() >= Source.LineCount)
        return false;
    int depth = 1;
    qint64 from = qint64(APoint.x()) - 1;
    for (int line = APoint.y(); line >= 0; --line) {
        const QString s = Source.LineText(line);
        // Earlier lines are read from their last character. An empty line gives -1, which skips
        // the inner loop, as does a start at column 0.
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

bool TEasySpecialWordsList::PosIsLess(const TEasySpecialWordItem& Item, QPoint CheckPoint,
                                      bool OrEqual) {
    const int c = ComparePoints(Item.FPoint, CheckPoint);
    return c < 0 || (OrEqual && c == 0);
}

// On the same line the end of the word is compared, not its start. A word at column 4 with length
// 5 ends at 9: it is greater than column 8, and greater than column 9 only with OrEqual.
bool TEasySpecialWordsList::PosIsGreater(const TEasySpecialWordItem& Item, QPoint CheckPoint,
                                         bool OrEqual) {
    if (Item.FPoint.y() != CheckPoint.y())
        return Item.FPoint.y() > CheckPoint.y();
    const int end = Item.FPoint.x() + Item.FLength;
    return end > CheckPoint.x() || (OrEqual && end == CheckPoint.x());
}

int TEasySpecialWordsList::FindFirstGreater(QPoint APoint, bool DoCheck) const {
    int index = LowerBound(APoint);
    // The word before the bound may still reach over APoint. For column 6 and a word at column 4
    // with length 5, the bound is the word after it, and this step goes back to the one that
    // covers the column.
    if (index > 0 && PosIsGreater((*this)[index - 1], APoint, false))
        --index;
    if (DoCheck)
        index = std::max(0, std::min(index, Count() - 1));
    return index;
}

bool TEasySpecialWordsList::RemoveLine(int Line) {
    const int from = LowerBoundLine(Line);
    const int to = LowerBoundLine(Line + 1);
    DeleteRange(from, to - from);
    return to > from;
}

bool TEasySpecialWordsList::ReplaceLine(int Line, const std::vector<TEasySpecialWordItem>& Items) {
    // A line highlighted again with the same words (the usual case) leaves the revision, and
    // with it what the views derived from the list, as it is.
    LineItems(Line, FOld);
    // The sizes must be compared first: std::equal takes its length from Items and would read past
    // the end of a shorter FOld. The result on this path says whether the line has words.
    if (FOld.size() == Items.size() &&
        std::equal(Items.begin(), Items.end(), FOld.begin(), SameWord))
        return !FOld.empty();
    ++FRevision;
    return ReplaceLineItems(Line, Line, Items);
}

int TEasySpecialWordsList::LineCount(int Line) const {
    return LowerBoundLine(Line + 1) - LowerBoundLine(Line);
}

bool TEasySpecialWordsList::ShiftLines(int Line, int DeltaLines) {
    // Any real shift raises the revision, whether or not a word moved, while RemoveFromLine raises
    // it only when something was removed.
    if (DeltaLines != 0)
        ++FRevision;
    return ShiftItemLines(Line, DeltaLines);
}

bool TEasySpecialWordsList::RemoveFromLine(int Line) {
    const bool removed = RemoveItemsFrom(Line);
    if (removed)
        ++FRevision;
    return removed;
}

// ---- TEasySpecialWordSearchList ---------------------------------------------------------------

TEasySpecialWordSearchList::TEasySpecialWordSearchList() {
    // Definitions keep the order in which they were added; AddDefinition looks for an equal key
    // itself before it adds.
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

// Keys are compared without regard to case, so "1begin" and "1BEGIN" count as duplicates.
int TEasySpecialWordSearchList::AddDefinition(const TEasySpecialWordSearchItem& Item) {
    if (IndexOfKey(Item.SpWName) >= 0)
        EasyDuplicateError();
    return Add(Item);
}

// The style number in front keeps the same word apart in different styles: style 3 and "begin"
// give "3begin".
QString EasySpecialWordKey(int Style, QStringView Word) {
    return QString::number(Style) + Word.toString();
}

// ---- TEasySpecialWordHash ---------------------------------------------------------------------

int TEasySpecialWordHash::HashOf(QStringView LowerKey) {
    if (LowerKey.isEmpty())
        return 0;
    // In keys from EasySpecialWordKey the first character belongs to the style number. "1if" gives
    // 1 + 2 * 105 + 2 * 102 = 415 before it is reduced to the table size.
    int h = LowerKey[0].unicode() - '0';
    for (qsizetype i = 1; i < LowerKey.size(); ++i)
        h += 2 * LowerKey[i].unicode();
    // The remainder of a negative sum is negative in C++, and a first character below '0' can
    // cause one: "-" alone gives -3. Adding Size brings the slot back into the range from 0 to
    // Size - 1.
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
        // An empty slot ends the search, so a single key must never be blanked out: keys that were
        // pushed past its slot could no longer be found.
        if (entry.isEmpty())
            return -1;
        if (entry == lower)
            return slot;
        slot = (slot + 1) % Size;
    } while (slot != start);
    return -1;
}

// Takes the first free slot from the hash position on and does not look for an equal key. A key
// inserted twice fills two slots, and IndexOf finds the one probed first.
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

// Gives up the slots themselves instead of blanking them, so Allocate has to run again before keys
// can be inserted.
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
    // Both words of a pair carry the same two types, which lets them be matched. With ids 1 for
    // the opening and 2 for the closing word, each gets start type 1 and end type 2.
    if (Definition.IsOpening) {
        w.FStartType = Definition.SelfTokID;
        w.FEndtype = Definition.MatchingTokID;
    } else {
        // A closing word without a partner uses its own id for both types.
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
    // The limit is measured on Words alone. Once it is reached, words meant only for collapsing
    // are dropped too; without Words there is no limit here.
    if (Words && Words->Count() >= EasyMaxSpecialWords)
        return;
    if (Definition.UsedInHighlighting) {
        if (Words)
            Words->Add(Word);
        if (Definition.UsedInCollapse && CollapseWords)
            CollapseWords->Add(Word);
        return;
    }
    // A word not used in highlighting goes to the collapse list without a look at UsedInCollapse.
    if (CollapseWords)
        CollapseWords->Add(Word);
}

void EasyStoreSpecialWord(const TEasySpecialWordSearchItem& Definition,
                          const TEasySpecialWordItem& Word,
                          std::vector<TEasySpecialWordItem>& Words,
                          std::vector<TEasySpecialWordItem>& CollapseWords, int WordsHeld) {
    // WordsHeld counts towards the limit together with the words collected so far. If it is two
    // below the limit, two highlighted words still fit and everything after them is dropped. The
    // sum is made in 64 bits so that it cannot overflow.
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
