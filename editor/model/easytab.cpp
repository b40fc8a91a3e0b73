/*
 * Converts between character indexes in a line and screen columns, widening each tab to the next
 * stop. The conversions walk the tabs from the left with a running sum of extra columns, because a
 * tab's width depends on the column where it starts. They ask Get for the next stop, which fills
 * FTabList on demand, so even const calls can change it; SetTabStops empties it. The cached
 * variants resume from state the caller keeps, which must go back to -1 for another line, changed
 * text or new stops.
 */
#include "editor/model/easytab.h"

#include "editor/model/easyclasses.h"
#include "editor/model/easystrings.h"

#include <climits>

namespace {

// Columns beyond this are computed, not cached, so one very long line cannot grow the cache
// without bound.
constexpr int MaxCachedColumn = 1 << 16;

} // namespace

TTabStopList::TTabStopList() : FTabStops(QStringLiteral("8")), FTabs{8} {}

void TTabStopList::SetTabStops(const QString& Value) {
    if (Value == FTabStops)
        return;
    std::vector<int> stops;
    // Empty items are skipped, so "4,,8" gives 4 and 8, while an item of blanks alone fails the
    // conversion.
    const QStringList items = Value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        bool ok = false;
        const int stop = item.trimmed().toInt(&ok);
        if (!ok)
            throw EEasyError(QStringLiteral("'%1' is not a valid integer value").arg(item));
        // Strictly ascending positive stops keep the interval d in GetStop and GetPrev above zero,
        // so their divisions are valid.
        if (stop <= 0 || (!stops.empty() && stop <= stops.back()))
            throw EEasyError(QStringLiteral("Invalid Tab Stop"));
        stops.push_back(stop);
    }
    // GetStop and GetPrev read the last stop unconditionally, so the list must not be empty.
    if (stops.empty())
        stops.push_back(8);
    FTabs = std::move(stops);
    FTabList.clear();
    FTabStops = Value;
}

int TTabStopList::GetStop(int Index) const {
    if (Index == INT_MAX)
        return INT_MAX;
    for (int stop : FTabs)
        if (Index < stop)
            return stop;
    const qint64 last = FTabs.back();
    const qint64 d = FTabs.size() > 1 ? last - FTabs[FTabs.size() - 2] : FTabs.front();
    // With stops 4,8,20 the interval d is 12, so column 33 gives 20 + 12 * (13 / 12 + 1) = 44.
    const qint64 next = last + d * ((qint64(Index) - last) / d + 1);
    return int(std::min<qint64>(next, INT_MAX));
}

int TTabStopList::Get(int Index) const {
    if (Index < 0 || Index >= MaxCachedColumn)
        return GetStop(Index);
    while (int(FTabList.size()) <= Index)
        FTabList.push_back(GetStop(int(FTabList.size())));
    return FTabList[size_t(Index)];
}

int TTabStopList::GetPrev(int Index) const {
    const qint64 last = FTabs.back();
    if (Index <= last) {
        int prev = 0;
        for (int stop : FTabs)
            if (stop < Index)
                prev = stop;
        return prev;
    }
    // Past the listed stops the last interval repeats.
    const qint64 d = FTabs.size() > 1 ? last - FTabs[FTabs.size() - 2] : FTabs.front();
    // Subtracting 1 first keeps the result strictly before Index: with stops 4,8,20 column 32
    // gives 20 and column 33 gives 32.
    return int(last + d * ((qint64(Index) - 1 - last) / d));
}

int TTabStopList::PosToRealPos(const QString& S, int Index, int& Dif, int& ALen) const {
    Dif = 0;
    ALen = 0;
    qsizetype tab = S.indexOf(QLatin1Char('\t'));
    if (tab < 0 || Index <= tab)
        return Index;
    qint64 extra = 0;
    while (tab >= 0) {
        const qint64 col = tab + extra;
        if (col >= Index)
            break;
        const qint64 width = qint64(Get(int(col))) - col;
        ALen = int(width - 1);
        extra += ALen;
        // With one stop at 8 and a line of a tab and "ab", column 3 lies inside the tab: Dif is 3
        // and the result is 0. Column 8 is past it and gives 8 - 7 = 1.
        if (Index < col + width) {
            Dif = int(Index - col);
            break;
        }
        tab = S.indexOf(QLatin1Char('\t'), tab + 1);
    }
    if (Dif > 0)
        return int(Index - extra + ALen - Dif);
    return int(Index - extra);
}

int TTabStopList::PosToRealPos(const QString& S, int Index) const {
    int dif = 0;
    int alen = 0;
    return PosToRealPos(S, Index, dif, alen);
}

int TTabStopList::RealPosToPos(const QString& S, int Index) const {
    const qsizetype end = std::min<qsizetype>(Index, S.size());
    qint64 extra = 0;
    for (qsizetype k = 0; k < end; ++k)
        if (S[k] == u'\t') {
            const qint64 col = k + extra;
            extra += qint64(Get(int(col))) - col - 1;
        }
    return int(std::min<qint64>(Index + extra, INT_MAX));
}

// Cache: CacheP is the index of the last tab passed (-1: none), CacheLen the extra columns of
// the tabs passed, CacheNextP the index of the next tab (-1: not looked up yet, INT_MAX: none).
int TTabStopList::PosToRealPosCache(const TEasyStrings& Lines, int Line, int Index, int& CacheNextP,
                                    int& CacheLen, int& CacheP) const {
    QStringView s;
    bool fetched = false;
    // Fetches the line at most once per call, and not at all when no restart is needed and the
    // known next tab starts at or past Index.
    auto text = [&]() {
        if (!fetched) {
            s = Lines.GetStrView(Line);
            fetched = true;
        }
        return s;
    };
    // Not ascending (or first call): start over.
    if (CacheNextP == -1 || (CacheP >= 0 && Index <= CacheP + CacheLen)) {
        CacheLen = 0;
        CacheP = -1;
        const qsizetype t = text().indexOf(u'\t');
        CacheNextP = t < 0 ? INT_MAX : int(t);
    }
    // A tab counts as passed only when it starts before Index; a column equal to its start reaches
    // the last return, which gives the tab's own index.
    while (CacheNextP != INT_MAX && qint64(CacheNextP) + CacheLen < Index) {
        const int col = CacheNextP + CacheLen;
        CacheLen += Get(col) - col - 1;
        CacheP = CacheNextP;
        const qsizetype t = text().indexOf(u'\t', qsizetype(CacheP) + 1);
        CacheNextP = t < 0 ? INT_MAX : int(t);
    }
    // Inside the expansion of the last tab passed: the tab itself.
    if (CacheP >= 0 && qint64(Index) < qint64(CacheP) + CacheLen + 1)
        return CacheP;
    return Index - CacheLen;
}

// Cache: CacheP is the index scanned up to, CacheLen the extra columns of the tabs before it,
// CacheRes the last result.
int TTabStopList::RealPosToPosCache(const QString& S, int Index, int LenS, int& CacheRes,
                                    int& CacheLen, int& CacheP) const {
    if (CacheP < 0 || Index < CacheP) {
        CacheP = 0;
        CacheLen = 0;
    }
    // Scanning resumes at CacheP, as the tabs before it are already in CacheLen.
    const int end = std::min({Index, LenS, int(S.size())});
    for (int k = CacheP; k < end; ++k)
        if (S[k] == u'\t') {
            const int col = k + CacheLen;
            CacheLen += Get(col) - col - 1;
        }
    CacheP = std::max(CacheP, end);
    CacheRes = int(std::min<qint64>(qint64(Index) + CacheLen, INT_MAX));
    return CacheRes;
}

QString TTabStopList::GetRealString(const QString& S) const {
    if (!S.contains(QLatin1Char('\t')))
        return S;
    QString result;
    result.reserve(S.size() + 16);
    for (QChar c : S) {
        if (c == u'\t') {
            // The output so far has one character per column, so its length is the column: "ab"
            // and a tab with stop 8 add 6 blanks.
            const int col = int(result.size());
            result.append(QString(Get(col) - col, QLatin1Char(' ')));
        } else {
            result.append(c);
        }
    }
    return result;
}
