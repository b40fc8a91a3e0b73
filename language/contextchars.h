#pragma once
// The character classes the completion contexts share (ASCII only: every code above 127 is
// outside all of them).
#include <QString>

#include <algorithm>

namespace ContextChars {

inline bool IsAsciiLetter(QChar C) {
    const char16_t c = C.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
inline bool IsAsciiDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}
// "0".."9", "A".."Z", "_", "a".."z".
inline bool IsNameChar(QChar C) {
    return IsAsciiLetter(C) || IsAsciiDigit(C) || C == u'_';
}
// Name characters and the backslash.
inline bool IsQualifiedChar(QChar C) {
    return IsNameChar(C) || C == u'\\';
}
// Tab, line feed, carriage return, space.
inline bool IsAllBlank(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r';
}
// Tab, space.
inline bool IsLineBlank(QChar C) {
    return C == u' ' || C == u'\t';
}
inline bool IsLineBreak(QChar C) {
    return C == u'\n' || C == u'\r';
}
inline bool IsQuote(QChar C) {
    return C == u'"' || C == u'\'';
}
inline bool IsBlankText(const QString& Text) {
    return std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C.isSpace(); });
}
// Equal without regard to the case of letters (PHP's class and function names).
inline bool SameName(const QString& A, const QString& B) {
    return A.size() == B.size() && A.compare(B, Qt::CaseInsensitive) == 0;
}

} // namespace ContextChars
