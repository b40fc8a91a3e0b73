/*
 * Moves 1-based positions through a QString and cuts out the text passed over. The Skip functions
 * walk and change the caller's Pos; the Take and Find functions build on them or walk the same
 * way, then leave it to TextSpan to clip both ends to the text. The string searches in both
 * directions share MatchAt, which picks the candidate at one place. Nothing is kept between calls,
 * so Pos is the whole state of a scan.
 */
#include "language/textscan.h"

#include <algorithm>

TTextCharSet::TTextCharSet(const char* Chars) {
    Add(Chars);
}

TTextCharSet& TTextCharSet::AddRange(char From, char To) {
    // The int counter lets the loop end when To is code 255, and the casts keep codes above 127
    // from turning negative. A From above To adds nothing.
    for (int c = static_cast<unsigned char>(From); c <= static_cast<unsigned char>(To); ++c)
        FBits.set(size_t(c));
    return *this;
}

TTextCharSet& TTextCharSet::Add(const char* Chars) {
    // A null Chars adds nothing, and the closing zero does not become a member.
    for (const char* p = Chars; p && *p; ++p)
        FBits.set(static_cast<unsigned char>(*p));
    return *this;
}

namespace {

// The candidate that occurs at I with the fewest characters, the earlier one of equal length;
// -1 when none does. Backwards the candidates end at I instead.
int MatchAt(const QString& Text, const QStringList& Strings, int I, bool EndsAt) {
    const int n = int(Text.size());
    int best = -1;
    for (int k = 0; k < Strings.size(); ++k) {
        const QString& c = Strings[k];
        const int len = int(c.size());
        // Only a strictly shorter candidate replaces the best one, so the earlier of two equals
        // stays.
        if (len == 0 || (best >= 0 && len >= Strings[best].size()))
            continue;
        const int start = EndsAt ? I - len + 1 : I;
        if (start < 1 || start + len - 1 > n)
            continue;
        // The character at I decides most candidates before a comparison is set up.
        if (Text[I - 1] != c[EndsAt ? len - 1 : 0])
            continue;
        if (QStringView(Text).mid(start - 1, len) == c)
            best = k;
    }
    return best;
}

} // namespace

void SkipCharsInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    // Unlike SkipUntilCharInSet, which starts at 1 instead, a place before the text stays where it
    // is.
    if (Pos < 1)
        return;
    const int n = int(Text.size());
    while (Pos <= n && CharSet.Contains(Text[Pos - 1]))
        ++Pos;
}

void SkipUntilCharInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    const int n = int(Text.size());
    Pos = std::max(Pos, 1);
    while (Pos <= n && !CharSet.Contains(Text[Pos - 1]))
        ++Pos;
}

void SkipUntilCharInSetBack(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    Pos = std::min(Pos, int(Text.size()));
    while (Pos >= 1 && !CharSet.Contains(Text[Pos - 1]))
        --Pos;
}

QString TakeCharsInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    const int from = Pos;
    SkipCharsInSet(Text, CharSet, Pos);
    return TextSpan(Text, from, Pos - 1);
}

QString TakeCharsInSetBack(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    int i = std::min(Pos, int(Text.size()));
    while (i >= 1 && CharSet.Contains(Text[i - 1]))
        --i;
    // Pos still holds the old end here, so it is overwritten only afterwards. "1abc" from 4 stops
    // at i = 1 and takes 2 to 4, "abc".
    const QString taken = TextSpan(Text, i + 1, Pos);
    Pos = i;
    return taken;
}

QString TakeUntilCharInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    const int from = Pos;
    SkipUntilCharInSet(Text, CharSet, Pos);
    return TextSpan(Text, from, Pos - 1);
}

QString TakeUntilCharInSetBack(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    const int from = Pos;
    SkipUntilCharInSetBack(Text, CharSet, Pos);
    return TextSpan(Text, Pos + 1, from);
}

QString TakeTailUntilCharInSet(const QString& Text, const TTextCharSet& CharSet,
                               bool WithDelimiter) {
    int k = int(Text.size());
    SkipUntilCharInSetBack(Text, CharSet, k);
    // Without this exit, k + 1 would be 1 and the whole text would be returned as the tail.
    if (k < 1)
        return QString();
    return TextSpan(Text, WithDelimiter ? k : k + 1, int(Text.size()));
}

bool SkipToFirstOfStrings(const QString& Text, const QStringList& Strings, int& Pos,
                          bool AdvancePast) {
    const int n = int(Text.size());
    // Positions form the outer loop, so an earlier occurrence beats a shorter candidate further
    // on.
    for (int i = std::max(Pos, 1); i <= n; ++i) {
        const int k = MatchAt(Text, Strings, i, false);
        if (k >= 0) {
            Pos = i + (AdvancePast ? int(Strings[k].size()) : 0);
            return true;
        }
    }
    Pos = n;
    return false;
}

QString FindFirstOfStringsEx(const QString& Text, const QStringList& Strings, int& Pos,
                             bool ResetIfNotFound, bool AdvancePast, bool* Found) {
    const int start = Pos;
    const bool found = SkipToFirstOfStrings(Text, Strings, Pos, AdvancePast);
    if (Found)
        *Found = found;
    if (!found && ResetIfNotFound) {
        Pos = start;
        return QString();
    }
    // Pos itself is excluded, so a failed search leaves out the last character: "abc" from 1 ends
    // on 3 and gives "ab".
    return TextSpan(Text, start, Pos - 1);
}

QString FindFirstOfStrings(const QString& Text, const QStringList& Strings, int& Pos,
                           bool AdvancePast) {
    return FindFirstOfStringsEx(Text, Strings, Pos, false, AdvancePast);
}

bool SkipToFirstOfStringsBack(const QString& Text, const QStringList& Strings, int& Pos,
                              bool AdvancePast) {
    // Walks the ends of the occurrences backwards in place: the same answers as a forward
    // search over reversed copies, without copying the text on every call.
    for (int e = std::min(Pos, int(Text.size())); e >= 1; --e) {
        const int k = MatchAt(Text, Strings, e, true);
        if (k >= 0) {
            // In "x<?y?>z" the candidate "<?" ends at 3, so Pos becomes 3, or 3 - 2 = 1 with
            // AdvancePast.
            Pos = AdvancePast ? e - int(Strings[k].size()) : e;
            return true;
        }
    }
    Pos = 1;
    return false;
}

QString FindFirstOfStringsBack(const QString& Text, const QStringList& Strings, int& Pos,
                               bool AdvancePast) {
    // Kept before the search overwrites Pos.
    const int start = std::min(Pos, int(Text.size()));
    SkipToFirstOfStringsBack(Text, Strings, Pos, AdvancePast);
    return TextSpan(Text, Pos + 1, start);
}

QString TextSpan(const QString& Text, int From, int To) {
    From = std::max(From, 1);
    To = std::min(To, int(Text.size()));
    // An inverted range gives an empty string, which lets callers pass Pos - 1 or Pos + 1 without
    // checking whether anything was passed over.
    return To >= From ? Text.mid(From - 1, To - From + 1) : QString();
}

QChar CharAt(const QString& Text, int Index) {
    return Index >= 1 && Index <= Text.size() ? Text[Index - 1] : QChar(0);
}

QChar CharAfter(const QString& Text, int Index) {
    return CharAt(Text, Index + 1);
}

QChar CharBefore(const QString& Text, int Index) {
    return Index >= 2 ? CharAt(Text, Index - 1) : QChar(0);
}
