/*
 * Gathers the colours declared in a document's style elements, or in its whole text when the first
 * search yields no style contents, and separately reads the colour under a position in one line.
 * Both ways cut out a candidate and leave the verdict and the conversion to CssColorToHex.
 * Repeated colours stay in the list.
 */
#include "language/csscolors.h"

#include "language/cssreaders.h"
#include "language/markuptags.h"
#include "language/textscan.h"

#include <QColor>

namespace {

// The text a style element holds, with the comment wrappers of old pages blanked out.
QString CleanStyleContents(QString Contents) {
    // Each wrapper gives way to as many blanks as it has characters. The lower-case "cdata"
    // matches because the caller passes lower-cased text.
    Contents.replace(QLatin1String("<!--"), QLatin1String("    "));
    Contents.replace(QLatin1String("->"), QLatin1String("  "));
    Contents.replace(QLatin1String("/*<![cdata[*/"), QString(13, u' '));
    Contents.replace(QLatin1String("/*]]>*/"), QString(7, u' '));
    return Contents.trimmed();
}

bool IsScanBlank(QChar C) {
    return C == u'\t' || C == u'\n' || C == u'\r' || C == u' ';
}

// Every "color" followed by optional blanks and ":" in S: the colour after it, if any. The
// reader gets a view of the rest of S, so the scan stays linear however many values it tries.
void ScanColorDeclarations(const QString& S, QStringList& Colors) {
    const qsizetype l = S.size();
    qsizetype q = 0; // 0-based here
    while (q < l - 1) {
        q = S.indexOf(QLatin1String("color"), q);
        if (q < 0 || q >= l - 1)
            break;
        const qsizetype after = q + 5;
        const QChar c = after < l ? S[after] : QChar(0);
        // Turns away longer words such as "colors" or "color-scheme". What stands before the word
        // is not checked, so "background-color:" counts too.
        if (!(IsScanBlank(c) || c == u':')) {
            ++q;
            continue;
        }
        q = after;
        while (q < l && IsScanBlank(S[q]))
            ++q;
        if (q >= l || S[q] != u':')
            continue;
        ++q;
        while (q < l && IsScanBlank(S[q]))
            ++q;
        QString hex;
        int len = 0;
        if (CssColorToHex(QStringView(S).mid(q), hex, len))
            Colors.append(hex);
        // q is already past the colon, so the scan moves on even when len is 0.
        q += len;
    }
}

} // namespace

void GetDocumentCssColors(const QString& Text, QStringList& Colors) {
    Colors.clear();
    const QString t = Text.toLower();
    if (t.isEmpty())
        return;
    int p = 1;
    for (bool first = true;; first = false) {
        TMarkupBlock block;
        const bool found = GetTagBlock(t, p, QStringLiteral("style"), block);
        if (!first && !found)
            break;
        QString contents = found ? CleanStyleContents(block.Contents) : QString();
        // Only the first turn may fall back to the whole text, which serves a plain style sheet
        // without any style element.
        if (first && contents.isEmpty())
            ScanColorDeclarations(t, Colors);
        else if (!contents.isEmpty())
            ScanColorDeclarations(contents, Colors);
        // A block that does not end beyond p would be found again for ever.
        if (!found || block.TagEnd <= p)
            break;
        p = block.TagEnd;
    }
}

void ParseCssColorAt(const QString& Line, int Pos, QString& Color) {
    Color.clear();
    if (Pos < 1 || Pos > Line.size())
        return;
    static const TTextCharSet wordChars =
        TTextCharSet("#").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    static const TTextCharSet nameChars = TTextCharSet("(").AddRange('A', 'Z').AddRange('a', 'z');
    QString word;
    int e = Pos;
    if (wordChars.Contains(CharAt(Line, Pos))) {
        int b = Pos;
        TakeCharsInSetBack(Line, wordChars, b);
        e = b + 1;
        word = TakeCharsInSet(Line, wordChars, e);
    }
    bool taken = false;
    QString color;
    if (word.isEmpty() || word[0].isDigit() || CharAt(Line, e) == u'(') {
        int q = Pos;
        // Steps over the rest of a function name and its "(", so that the backward search also
        // finds "rgb(" when Pos is inside that name.
        SkipCharsInSet(Line, nameChars, q);
        static const QStringList functions{QStringLiteral("rgb("), QStringLiteral("hsl("),
                                           QStringLiteral("rgba("), QStringLiteral("hsla(")};
        if (SkipToFirstOfStringsBack(Line, functions, q, true)) {
            const int s = q + 1;
            int r = s;
            color = FindFirstOfStrings(Line, {QStringLiteral(")")}, r, true);
            // The function found may have closed before Pos; its colour is then dropped.
            if (s > Pos || r < Pos)
                color.clear();
            taken = true;
        }
    }
    // The sizes are "#" plus 3, 6 or 8 characters. A bare name such as "red" is not taken and
    // leaves Color empty.
    if (!taken && word.startsWith(u'#') &&
        (word.size() == 4 || word.size() == 7 || word.size() == 9)) {
        color = word;
        taken = true;
    }
    QString hex;
    int len = 0;
    if (taken && CssColorToHex(color, hex, len))
        Color = hex;
}
