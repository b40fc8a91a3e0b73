#include "language/textscan.h"

#include <algorithm>

TTextCharSet::TTextCharSet(const char* Chars) {
    Add(Chars);
}

TTextCharSet& TTextCharSet::AddRange(char From, char To) {
    for (int c = static_cast<unsigned char>(From); c <= static_cast<unsigned char>(To); ++c)
        FBits.set(size_t(c));
    return *this;
}

TTextCharSet& TTextCharSet::Add(const char* Chars) {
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
        if (len == 0 || (best >= 0 && len >= Strings[best].size()))
            continue;
        const int start = EndsAt ? I - len + 1 : I;
        if (start < 1 || start + len - 1 > n)
            continue;
        if (QStringView(Text).mid(start - 1, len) == c)
            best = k;
    }
    return best;
}

} // namespace

QString TakeCharsInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    if (Pos < 1)
        return QString();
    int i = Pos;
    const int n = int(Text.size());
    while (i <= n && CharSet.Contains(Text[i - 1]))
        ++i;
    const QString taken = TextSpan(Text, Pos, i - 1);
    Pos = i;
    return taken;
}

QString TakeCharsInSetBack(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    int i = std::min(Pos, int(Text.size()));
    while (i >= 1 && CharSet.Contains(Text[i - 1]))
        --i;
    const QString taken = TextSpan(Text, i + 1, Pos);
    Pos = i;
    return taken;
}

QString TakeUntilCharInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    int i = std::max(Pos, 1);
    const int n = int(Text.size());
    while (i <= n && !CharSet.Contains(Text[i - 1]))
        ++i;
    const QString taken = TextSpan(Text, Pos, i - 1);
    Pos = i;
    return taken;
}

QString TakeUntilCharInSetBack(const QString& Text, const TTextCharSet& CharSet, int& Pos) {
    int i = std::min(Pos, int(Text.size()));
    while (i >= 1 && !CharSet.Contains(Text[i - 1]))
        --i;
    const QString taken = TextSpan(Text, i + 1, Pos);
    Pos = i;
    return taken;
}

QString FindFirstOfStringsEx(const QString& Text, const QStringList& Strings, int& Pos,
                             bool ResetIfNotFound, bool AdvancePast, bool* Found) {
    const int start = Pos;
    const int n = int(Text.size());
    int p = n;
    int matched = -1;
    for (int i = std::max(start, 1); i <= n && matched < 0; ++i) {
        matched = MatchAt(Text, Strings, i, false);
        if (matched >= 0)
            p = i;
    }
    if (Found)
        *Found = matched >= 0;
    if (matched < 0 && ResetIfNotFound) {
        Pos = start;
        return QString();
    }
    Pos = p + (matched >= 0 && AdvancePast ? int(Strings[matched].size()) : 0);
    return TextSpan(Text, start, Pos - 1);
}

QString FindFirstOfStrings(const QString& Text, const QStringList& Strings, int& Pos,
                           bool AdvancePast) {
    return FindFirstOfStringsEx(Text, Strings, Pos, false, AdvancePast);
}

QString FindFirstOfStringsBack(const QString& Text, const QStringList& Strings, int& Pos,
                               bool AdvancePast) {
    // Walks the ends of the occurrences backwards in place: the same answers as a forward
    // search over reversed copies, without copying the text on every call.
    const int n = int(Text.size());
    const int start = std::min(Pos, n);
    int newPos = 1;
    for (int e = start; e >= 1; --e) {
        const int k = MatchAt(Text, Strings, e, true);
        if (k >= 0) {
            newPos = AdvancePast ? e - int(Strings[k].size()) : e;
            break;
        }
    }
    Pos = newPos;
    return TextSpan(Text, newPos + 1, start);
}

QString TextSpan(const QString& Text, int From, int To) {
    From = std::max(From, 1);
    To = std::min(To, int(Text.size()));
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
