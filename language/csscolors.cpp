#include "language/csscolors.h"

#include "language/cssreaders.h"
#include "language/markuptags.h"
#include "language/textscan.h"

#include <QColor>

namespace {

bool IsIdentStart(QChar C) {
    return C.isLetter() || C == u'_' || C == u'-';
}

bool IsIdentChar(QChar C) {
    return C.isLetterOrNumber() || C == u'_' || C == u'-';
}

bool IsHexDigit(QChar C) {
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

// The index after the quoted string that starts at From (its quote), or the text's end.
qsizetype SkipQuoted(const QString& Text, qsizetype From) {
    const QChar quote = Text[From];
    qsizetype i = From + 1;
    while (i < Text.size() && Text[i] != quote) {
        if (Text[i] == u'\\')
            ++i;
        ++i;
    }
    return std::min(i + 1, Text.size());
}

// The index after the ")" that closes the "(" at Open; -1 when none does.
qsizetype SkipParentheses(const QString& Text, qsizetype Open) {
    int depth = 0;
    for (qsizetype i = Open; i < Text.size(); ++i) {
        if (Text[i] == u'(') {
            ++depth;
        } else if (Text[i] == u')') {
            if (--depth == 0)
                return i + 1;
        } else if (Text[i] == u'"' || Text[i] == u'\'') {
            i = SkipQuoted(Text, i) - 1;
        }
    }
    return -1;
}

bool IsColorName(const QString& Name) {
    // Qt knows the CSS colour keywords (and nothing but names of letters here).
    for (QChar c : Name) {
        if (!c.isLetter())
            return false;
    }
    return QColor::isValidColor(Name);
}

// "rgb( 1 ,2,3 )" -> "rgb(1, 2, 3)".
QString NormalFunction(const QString& Name, const QString& Inner) {
    QString args = Inner.simplified();
    args.replace(QLatin1String(" ,"), QLatin1String(","));
    args.replace(QLatin1String(","), QLatin1String(", "));
    args.replace(QLatin1String(",  "), QLatin1String(", "));
    return Name + u'(' + args.trimmed() + u')';
}

void ScanValue(const QString& Value, QStringList& Colors) {
    qsizetype i = 0;
    const qsizetype n = Value.size();
    while (i < n) {
        const QChar c = Value[i];
        if (c == u'"' || c == u'\'') {
            i = SkipQuoted(Value, i);
        } else if (c == u'#') {
            qsizetype j = i + 1;
            while (j < n && IsHexDigit(Value[j]))
                ++j;
            const qsizetype digits = j - i - 1;
            const bool whole = j >= n || !IsIdentChar(Value[j]);
            if (whole && (digits == 3 || digits == 4 || digits == 6 || digits == 8))
                Colors.append(Value.mid(i, j - i).toLower());
            while (j < n && IsIdentChar(Value[j]))
                ++j;
            i = j;
        } else if (c.isDigit() || c == u'.') {
            // A number with its unit ("10px", "1.5em") is never a colour.
            qsizetype j = i + 1;
            while (j < n && (IsIdentChar(Value[j]) || Value[j] == u'.' || Value[j] == u'%'))
                ++j;
            i = j;
        } else if (IsIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && IsIdentChar(Value[j]))
                ++j;
            const QString word = Value.mid(i, j - i).toLower();
            if (j < n && Value[j] == u'(') {
                const qsizetype end = SkipParentheses(Value, j);
                const bool colorFunction =
                    word == u"rgb" || word == u"rgba" || word == u"hsl" || word == u"hsla";
                if (colorFunction || word == u"url") {
                    // An unclosed function holds nothing to take.
                    if (end < 0)
                        break;
                    if (colorFunction)
                        Colors.append(NormalFunction(word, Value.mid(j + 1, end - j - 2)));
                    i = end;
                } else {
                    // Gradients, var() fallbacks and the like hold colours of their own.
                    i = j + 1;
                }
            } else {
                if (IsColorName(word))
                    Colors.append(word);
                i = j;
            }
        } else {
            ++i;
        }
    }
}

void ScanDeclaration(const QString& Declaration, QStringList& Colors) {
    const qsizetype colon = Declaration.indexOf(u':');
    if (colon > 0)
        ScanValue(Declaration.mid(colon + 1), Colors);
}

// The index of the first case-insensitive Needle at or after From, or the text's end.
qsizetype FindOrEnd(const QString& Text, QLatin1String Needle, qsizetype From) {
    const qsizetype at = Text.indexOf(Needle, From, Qt::CaseInsensitive);
    return at < 0 ? Text.size() : at;
}

} // namespace

void CollectCssColors(const QString& Css, bool Declarations, QStringList& Colors) {
    // Segments end at "{", "}" and ";". One that ends at "{" is a selector or an at-rule's
    // prelude; inside a block the others are declarations.
    int depth = Declarations ? 1 : 0;
    QString segment;
    const qsizetype n = Css.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Css[i];
        if (c == u'/' && i + 1 < n && Css[i + 1] == u'*') {
            const qsizetype end = Css.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            segment += u' ';
        } else if (c == u'"' || c == u'\'') {
            const qsizetype end = SkipQuoted(Css, i);
            segment += Css.mid(i, end - i);
            i = end - 1;
        } else if (c == u'{') {
            segment.clear();
            ++depth;
        } else if (c == u'}' || c == u';') {
            if (depth > 0)
                ScanDeclaration(segment, Colors);
            segment.clear();
            if (c == u'}' && depth > 0)
                --depth;
        } else {
            segment += c;
        }
    }
    if (depth > 0)
        ScanDeclaration(segment, Colors);
}

QStringList GetDocumentCssColors(const QString& Text, bool StyleSheet) {
    QStringList colors;
    if (StyleSheet) {
        CollectCssColors(Text, false, colors);
    } else {
        const qsizetype n = Text.size();
        qsizetype i = Text.indexOf(u'<');
        while (i >= 0) {
            // Where the search for the next "<" starts.
            qsizetype next;
            const QStringView rest = QStringView(Text).mid(i);
            if (rest.startsWith(QLatin1String("<!--"))) {
                next = FindOrEnd(Text, QLatin1String("-->"), i + 4) + 3;
            } else if (rest.startsWith(QLatin1String("<?")) ||
                       rest.startsWith(QLatin1String("<%"))) {
                const QLatin1String close(rest[1] == u'?' ? "?>" : "%>");
                next = FindOrEnd(Text, close, i + 2) + 2;
            } else {
                qsizetype j = i + 1;
                while (j < n && (IsIdentChar(Text[j]) || Text[j] == u':'))
                    ++j;
                const QString tag = Text.mid(i + 1, j - i - 1).toLower();
                // The attributes up to the tag's ">" (or a "<" that breaks it off).
                while (!tag.isEmpty() && j < n && Text[j] != u'>' && Text[j] != u'<') {
                    if (!IsIdentStart(Text[j])) {
                        ++j;
                        continue;
                    }
                    qsizetype k = j;
                    while (k < n && (IsIdentChar(Text[k]) || Text[k] == u':'))
                        ++k;
                    const QString name = Text.mid(j, k - j).toLower();
                    while (k < n && Text[k].isSpace())
                        ++k;
                    j = k;
                    if (k >= n || Text[k] != u'=')
                        continue;
                    ++k;
                    while (k < n && Text[k].isSpace())
                        ++k;
                    qsizetype valueStart = k;
                    qsizetype valueEnd;
                    if (k < n && (Text[k] == u'"' || Text[k] == u'\'')) {
                        ++valueStart;
                        const qsizetype close = Text.indexOf(Text[k], valueStart);
                        valueEnd = close < 0 ? n : close;
                        j = close < 0 ? n : close + 1;
                    } else {
                        while (k < n && !Text[k].isSpace() && Text[k] != u'>')
                            ++k;
                        j = valueEnd = k;
                    }
                    if (name == u"style")
                        CollectCssColors(Text.mid(valueStart, valueEnd - valueStart), true, colors);
                }
                next = j < n && Text[j] == u'<' ? j : j + 1;
                if (tag == u"style" && j < n && Text[j] == u'>') {
                    const qsizetype end = FindOrEnd(Text, QLatin1String("</style"), j + 1);
                    CollectCssColors(Text.mid(j + 1, end - j - 1), false, colors);
                    next = end;
                } else if (tag == u"script" && j < n && Text[j] == u'>') {
                    next = FindOrEnd(Text, QLatin1String("</script"), j + 1);
                }
            }
            if (next >= n)
                break;
            i = Text.indexOf(u'<', next);
        }
    }
    colors.sort();
    colors.removeDuplicates();
    return colors;
}

namespace {

// The text a style element holds, with the comment wrappers of old pages blanked out.
QString CleanStyleContents(QString Contents) {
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
        if (first && contents.isEmpty())
            ScanColorDeclarations(t, Colors);
        else if (!contents.isEmpty())
            ScanColorDeclarations(contents, Colors);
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
        SkipCharsInSet(Line, nameChars, q);
        static const QStringList functions{QStringLiteral("rgb("), QStringLiteral("hsl("),
                                           QStringLiteral("rgba("), QStringLiteral("hsla(")};
        if (SkipToFirstOfStringsBack(Line, functions, q, true)) {
            const int s = q + 1;
            int r = s;
            color = FindFirstOfStrings(Line, {QStringLiteral(")")}, r, true);
            if (s > Pos || r < Pos)
                color.clear();
            taken = true;
        }
    }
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
