#pragma once
// The steps every scanner of the language analysis walks text with: runs of characters of a
// set, everything up to a character of a set, the first of several strings, forwards and
// backwards. Positions are 1-based indexes of UTF-16 code units, 0 meaning before the text.
// Nothing here fails: at the edges of the text the results are empty.
#include <QString>
#include <QStringList>

#include <bitset>
#include <initializer_list>

// A set of character codes 0 to 255; a code above 255 is never a member.
class TTextCharSet {
public:
    TTextCharSet() = default;
    // Every character of Chars (Latin-1) is a member.
    explicit TTextCharSet(const char* Chars);
    TTextCharSet& AddRange(char From, char To);
    TTextCharSet& Add(const char* Chars);
    bool Contains(QChar C) const { return C.unicode() < 256 && FBits.test(C.unicode()); }

private:
    std::bitset<256> FBits;
};

// The run of set characters that starts at Pos; Pos moves to the first position after it.
// A Pos below 1 takes nothing.
QString TakeCharsInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos);
// The run of set characters that ends at Pos; Pos moves to the last position before it.
QString TakeCharsInSetBack(const QString& Text, const TTextCharSet& CharSet, int& Pos);
// The characters from Pos up to the next set character; Pos moves onto that character, or to
// Length + 1 when none follows.
QString TakeUntilCharInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos);
// The characters after the previous set character up to Pos (beyond the end: from the last
// character); Pos moves onto that character, or to 0 when none precedes.
QString TakeUntilCharInSetBack(const QString& Text, const TTextCharSet& CharSet, int& Pos);
// The end of Text after its last set character, that character in front with WithDelimiter;
// empty when Text holds no set character.
QString TakeTailUntilCharInSet(const QString& Text, const TTextCharSet& CharSet,
                               bool WithDelimiter);

// The first occurrence of any of Strings at or after Pos: at one position the shortest
// candidate wins, at equal length the earlier one in the list. Pos moves to the occurrence (just
// past it with AdvancePast); when nothing is found it ends on the last character of the text,
// or goes back to where it was with ResetIfNotFound (Taken then empty). Taken is the text from
// the old Pos up to the new one, exclusive. Case-sensitive; empty candidates never match.
QString FindFirstOfStringsEx(const QString& Text, const QStringList& Strings, int& Pos,
                             bool ResetIfNotFound, bool AdvancePast, bool* Found = nullptr);
QString FindFirstOfStrings(const QString& Text, const QStringList& Strings, int& Pos,
                           bool AdvancePast);
// The occurrence whose last character lies at or before Pos and nearest to it (of several
// ending at one character the shortest, then the earlier in the list). Pos ends on its last
// character, or with AdvancePast just before its first (0 at the start of the text); when
// nothing is found, on 1. Taken is the text after the new Pos up to the old one.
QString FindFirstOfStringsBack(const QString& Text, const QStringList& Strings, int& Pos,
                               bool AdvancePast);

// The same steps when only the position is wanted: they move Pos exactly as TakeCharsInSet,
// TakeUntilCharInSet, TakeUntilCharInSetBack, FindFirstOfStrings and FindFirstOfStringsBack do,
// and copy nothing. The finders report whether a candidate was found.
void SkipCharsInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos);
void SkipUntilCharInSet(const QString& Text, const TTextCharSet& CharSet, int& Pos);
void SkipUntilCharInSetBack(const QString& Text, const TTextCharSet& CharSet, int& Pos);
bool SkipToFirstOfStrings(const QString& Text, const QStringList& Strings, int& Pos,
                          bool AdvancePast);
bool SkipToFirstOfStringsBack(const QString& Text, const QStringList& Strings, int& Pos,
                              bool AdvancePast);

// Text[From..To], both included; the part outside the text left off.
QString TextSpan(const QString& Text, int From, int To);
// Text[Index], Text[Index + 1], Text[Index - 1]; the code 0 outside the text.
QChar CharAt(const QString& Text, int Index);
QChar CharAfter(const QString& Text, int Index);
QChar CharBefore(const QString& Text, int Index);
