#pragma once
// Character tests and line-break forms the document window's editing code shares.
#include <QString>

// A character of a tag name as the typing aids and tag operations read it: ASCII letters and
// digits.
inline bool IsTagNameChar(QChar C) {
    const char16_t u = C.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// A blank of indentation: a space or a tab.
inline bool IsIndentBlank(QChar C) {
    return C == u' ' || C == u'\t';
}

// Every line break of Text (LF, CR LF or CR) as CR LF, the form the editor's offsets count.
inline QString WithCrLf(QString Text) {
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(u'\r', u'\n');
    Text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return Text;
}
