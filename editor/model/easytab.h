#pragma once
// The tab stops of a document, and the conversion between a character index in a line's text
// and the screen column with every tab expanded to the next stop. Columns and indexes are
// 0-based; INT_MAX stands for the end of a line.
#include <QString>

#include <vector>

class TEasyStrings;

class TTabStopList {
public:
    TTabStopList();

    // The stops as comma-separated ascending positive numbers ("4" or "4,8,20"); the last
    // interval repeats for ever. An empty text means the single stop 8.
    const QString& TabStops() const { return FTabStops; }
    // Throws EEasyError "Invalid Tab Stop" (or a conversion error) and keeps the old stops
    // when Value is not valid.
    void SetTabStops(const QString& Value);
    const std::vector<int>& Stops() const { return FTabs; }

    // The first stop after column Index (cached).
    int Get(int Index) const;
    // The same without the cache.
    int GetStop(int Index) const;
    // The nearest stop before column Index; 0 when there is none.
    int GetPrev(int Index) const;
    // Character index of screen column Index in S. Dif > 0 tells that the column lies inside a
    // tab, Dif columns after its start; ALen is the extra width of the last tab passed.
    int PosToRealPos(const QString& S, int Index, int& Dif, int& ALen) const;
    int PosToRealPos(const QString& S, int Index) const;
    // Screen column of character index Index in S.
    int RealPosToPos(const QString& S, int Index) const;
    // PosToRealPos for ascending columns on one line; the three cache variables belong to the
    // caller and start at -1.
    int PosToRealPosCache(const TEasyStrings& Lines, int Line, int Index, int& CacheNextP,
                          int& CacheLen, int& CacheP) const;
    // RealPosToPos for ascending indexes on one line, with the caller's cache (start at -1).
    int RealPosToPosCache(const QString& S, int Index, int LenS, int& CacheRes, int& CacheLen,
                          int& CacheP) const;
    // S with every tab replaced by blanks up to the next stop.
    QString GetRealString(const QString& S) const;

private:
    QString FTabStops;
    std::vector<int> FTabs;
    mutable std::vector<int> FTabList; // entry i: the first stop after column i
};
