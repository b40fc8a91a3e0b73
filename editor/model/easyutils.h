#pragma once
// Free routines shared by the editor family: integer and rectangle helpers, the family's four
// character sets, text searches and trims, mail and URL recognition, the UTF-16 test of a
// stream, the shift-state bits and hexadecimal text. The persistence of an object's
// properties is in easypersist.h. The legacy code page is the program's own (TEncoding::ANSI()
// of foundation/myunicode.h).
#include <QByteArray>
#include <QIODevice>
#include <QRect>
#include <QString>
#include <QStringList>

#include <bitset>

// ---- character sets ---------------------------------------------------------------------------

// A set of the characters 0..255; characters above 255 are never in a set.
using TEasyCharSet = std::bitset<256>;

// "-", 0-9, A-Z, "_", a-z.
const TEasyCharSet& EasyWordChars();
// Codes 1 to 32.
const TEasyCharSet& EasyBlanks();
// Printable ASCII punctuation except the apostrophe, "_", the back-quote and "~".
const TEasyCharSet& EasyPunctuation();
// The characters of a URL run: "%&-./:=?@~" plus the word characters.
const TEasyCharSet& EasyUrlChars();
// Builds a set from the characters of a text (those above 255 are left out).
TEasyCharSet EasyCharSet(QStringView Chars);

// The word characters as a test of one character: the hot loops of the highlighter use this,
// EasyWordChars() is the same set for callers that combine sets.
inline bool EasyIsWordChar(char16_t C) {
    return C < 128 && ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                       C == '_' || C == '-');
}

// A letter, combining mark or decimal digit above U+007F, or one half of a surrogate pair (the
// pair is almost always a letter of a name): what lets a name continue past ASCII.
inline bool EasyIsUnicodeWordChar(char16_t C) {
    if (C < 128)
        return false;
    const QChar q(C);
    if (q.isSurrogate() || q.isLetter() || q.isMark())
        return true;
    const QChar::Category c = q.category();
    return c == QChar::Number_DecimalDigit || c == QChar::Number_Letter;
}

// "a".."z" folded to "A".."Z", every other character left as it is: the case-insensitive
// comparison of the family's sorted word lists.
inline char16_t EasyFoldAscii(char16_t C) {
    return (C >= 'a' && C <= 'z') ? char16_t(C - 32) : C;
}

// Upper case of one character for the pattern engine and the scheme machinery: ASCII folded
// directly, anything else by its Unicode upper case when that is one character.
inline char16_t EasyUpCase(char16_t C) {
    return C < 128 ? EasyFoldAscii(C) : QChar(C).toUpper().unicode();
}

inline bool IsCharInSet(QChar C, const TEasyCharSet& Set) {
    return C.unicode() <= 255 && Set.test(C.unicode());
}
inline bool CharInSet256(QChar C, const TEasyCharSet& Set) {
    return IsCharInSet(C, Set);
}

// ---- integers and rectangles ------------------------------------------------------------------

inline void SwapInt(int& A, int& B) {
    std::swap(A, B);
}
inline void OrderInts(int& A, int& B) {
    if (B < A)
        std::swap(A, B);
}
inline int IntMin(int A, int B) {
    return A < B ? A : B;
}
inline int IntMax(int A, int B) {
    return A > B ? A : B;
}
// Exchanges (left, top) with (right, bottom).
void SwapRectCorners(QRect& R);
// All four coordinates are 0.
bool IsZeroRect(const QRect& R);

// ---- text -------------------------------------------------------------------------------------

// 1-based position of Sub in S searching from max(Offset, 1); 0 when absent.
int PosFrom(const QString& Sub, const QString& S, int Offset);
// 1-based position of the last Sub starting at or before min(Offset, |S| - |Sub| + 1); 0 when
// absent.
int LastPosFrom(const QString& Sub, const QString& S, int Offset);
// S1 against Len2 characters at P2. Equal prefixes compare by length; otherwise the first
// differing pair decides. The text variant folds the ASCII letters a-z to A-Z first; every
// other character compares by its full code (so "Ł" never equals "A").
int CompareTextFast(QStringView S1, const QChar* P2, int Len2);
int CompareStrFast(QStringView S1, const QChar* P2, int Len2);
// Writes Value Count times (style runs).
void FillWords(quint16 Value, QChar* Dest, int Count);
// Removes up to two trailing CR or LF characters.
QString RemoveTrailingLineBreak(const QString& S);
// Text split at CR LF, LF and CR; a final break leaves an empty last line, and empty text is one
// empty line.
QStringList SplitAtLineBreaks(const QString& S);
// Appends blanks up to length Len.
void PadRight(QString& S, int Len);
// 1-based position of the first character that is not a blank (code 1..32); |S| + 1 when none.
int FirstNonBlankPos(const QString& S);
// S without the characters in Set.
QString RemoveChars(const QString& S, const TEasyCharSet& Set);
// Removes leading and trailing characters below 33, apostrophes and punctuation.
QString TrimPunctuation(const QString& S);
// Removes trailing characters of code 0 and 2..32 (code 1 is kept: it marks a hard blank).
// A space or a tab: the blanks a line's end loses. Other control characters (a NUL in the data
// after a PHP file's __halt_compiler();) are text.
inline bool IsTrailingBlank(QChar C) {
    return C == u' ' || C == u'\t';
}
QString TrimTrailingBlanks(const QString& S);
// Removes a pair of enclosing quotes (apostrophe or double quote, either kind at either end).
QString Unquote(const QString& S);
// Appends the path separator "/" unless S is empty or ends with one.
QString AddTrailingBackslash(const QString& S);
// The system's temporary folder without a trailing separator (the root "/" keeps it).
QString GetTempDirectory();

// ---- mail addresses and URLs ------------------------------------------------------------------

bool IsMailAddress(const QString& S);
// Begins, ignoring case, with "WWW.", "HTTP://", "HTTPS://", "GOPHER://", "FTP://", "FILE://".
bool HasUrlPrefix(const QString& S);
bool IsUrl(const QString& S);

// ---- keyboard ---------------------------------------------------------------------------------

// Shift-state bits: Shift 1, Alt 2, Ctrl 4. The keyboard itself is asked in the view layer
// (GetShiftFlags in editor/view/easyviewutils.h); model code that needs the state takes it as
// a value.
enum { ssShiftFlag = 1, ssAltFlag = 2, ssCtrlFlag = 4 };
// The low 7 bits of a shift state value.
inline int MaskShiftState(int Value) {
    return Value & 0x7F;
}

// ---- encodings --------------------------------------------------------------------------------

// Decides whether a stream holds UTF-16 text. BOM receives the first two bytes read as a
// little-endian number. With a byte-order mark (0xFEFF: little-endian, 0xFFFE: big-endian) the
// result is true and the stream stays after the mark. Otherwise up to 256 bytes are sampled
// (IsTextUtf16) and the stream is rewound; for big-endian text without a mark BOM is set to
// 0xFFFE so that callers read it the right way round.
bool IsStreamTextUnicode(QIODevice& Stream, quint16& BOM);
// The test for UTF-16 without a byte-order mark on a sample of bytes (see the .cpp). Loading
// files does not use these two: foundation's DecodeBytesLossless decides every file's encoding.
bool IsTextUtf16(const QByteArray& Sample, bool& BigEndian);

// ---- hexadecimal text -------------------------------------------------------------------------

// Two upper-case hexadecimal digits per byte.
QString BytesToHex(const QByteArray& S);
// Pairs of hexadecimal digits (either case) to bytes; an odd last digit is ignored.
QByteArray HexToBytes(const QString& S);
// The same; bytes and byte arrays are one type here.
inline QByteArray HexToByteArray(const QString& S) {
    return HexToBytes(S);
}
