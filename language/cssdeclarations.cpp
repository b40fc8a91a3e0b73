// CSS declaration blocks: the block around a position and its declarations.
#include "language/cssdeclarations.h"
#include "language/cssstrings.h"
#include "language/textscan.h"

#include <vector>

namespace {

// SkipCssWhole asks this of the character before "url(", so that the end of a longer name such as
// "my-url(" is not taken for an address. The backslash counts because it starts an escape inside a
// name.
bool IsCssNameChar(QChar C) {
    return C.isLetterOrNumber() || C == u'-' || C == u'_' || C == u'\\' || C.unicode() > 0x7f;
}

bool StartsAtNoCase(const QString& Text, int P, QLatin1String What) {
    return QStringView(Text).mid(P - 1, What.size()).compare(What, Qt::CaseInsensitive) == 0;
}

} // namespace

// Callers compare the result with P: equal means an ordinary character that they must step over
// themselves, and len + 1 means that the whole runs to the end of the text.
int SkipCssWhole(const QString& Text, int P) {
    const int len = int(Text.size());
    const QChar c = CharAt(Text, P);
    if (c == u'"' || c == u'\'') {
        int q = P;
        if (SkipCssString(Text, q, c))
            return q;
        // Unclosed: CSS ends the string at its line's end.
        const int lf = int(Text.indexOf(u'\n', P));
        const int cr = int(Text.indexOf(u'\r', P));
        const int end = lf < 0 ? cr : cr < 0 ? lf : std::min(lf, cr);
        return end < 0 ? len + 1 : end + 1;
    }
    const QChar next = CharAt(Text, P + 1);
    if (c == u'/' && next == u'*') {
        const int close = int(Text.indexOf(QLatin1String("*/"), P + 1));
        return close < 0 ? len + 1 : close + 3;
    }
    // A server-code island ("<?= $color ?>") is opaque: its quotes and braces are its own.
    if (c == u'<' && next == u'?') {
        const int close = int(Text.indexOf(QLatin1String("?>"), P + 1));
        return close < 0 ? len + 1 : close + 3;
    }
    // An unquoted address ("url(data:image/png;base64,...)") holds ";" and more.
    if ((c == u'u' || c == u'U') && !IsCssNameChar(CharAt(Text, P - 1)) &&
        StartsAtNoCase(Text, P, QLatin1String("url("))) {
        int q = P + 4;
        while (q <= len && IsCssFullBlank(CharAt(Text, q)))
            ++q;
        if (q > len || CharAt(Text, q) == u'"' || CharAt(Text, q) == u'\'')
            return P; // a quoted address is read as a string
        // In "url(a;b)" at P = 1, q is 5, the ")" has index 7 and the result is 9. Without a ")"
        // the result is P, and the characters are read one by one.
        const int close = int(Text.indexOf(u')', q - 1));
        return close < 0 ? P : close + 2;
    }
    return P;
}

// Reads forward and keeps a stack of the open braces. In "a{b{c}d" with Pos 7, the braces at 2 and
// 4 are pushed, the "}" at 6 takes 4 off, and the result is 2. A "{" at Pos itself counts as open.
int GetCssBlockStart(const QString& Text, int Pos) {
    const int n = std::min<qsizetype>(Pos, Text.size());
    if (n <= 0)
        return 0;
    // In a page only the style element the position lies in counts: the text before it is
    // markup whose quotes and braces are no CSS.
    int p = 1;
    const int style = int(Text.lastIndexOf(QLatin1String("<style"), n - 1, Qt::CaseInsensitive));
    if (style >= 0) {
        const int close = int(Text.indexOf(u'>', style));
        if (close >= 0 && close < n)
            p = close + 2;
    }
    std::vector<int> open;
    while (p <= n) {
        const int whole = SkipCssWhole(Text, p);
        if (whole > p) {
            p = whole;
            continue;
        }
        const QChar c = CharAt(Text, p);
        // A "}" with nothing open is passed over, and "</style" drops the blocks left open, so
        // that they do not reach into the markup behind the sheet.
        if (c == u'{')
            open.push_back(p);
        else if (c == u'}' && !open.empty())
            open.pop_back();
        else if (c == u'<' && StartsAtNoCase(Text, p, QLatin1String("</style")))
            open.clear();
        ++p;
    }
    return open.empty() ? 0 : open.back();
}

// Each pass takes blanks, a name and what follows it: a comment, a colon with its value, or a
// brace. Params is appended to, not cleared. When no closing "}" is found, StyleEnd stays at
// StyleStart.
bool ParseStyleData(const QString& Text, TStyleData& Data, int CaretPos) {
    const bool caretMode = CaretPos != -1;
    if (caretMode)
        Data.SearchParam.clear();
    Data.StyleEnd = Data.StyleStart;
    Data.LastParamEnd = Data.StyleStart;
    Data.SearchParamStart = Data.SearchParamLength = 0;
    Data.SearchValueStart = Data.SearchValueLength = 0;
    Data.SearchValue.clear();
    Data.EndSemiColon = true;
    Data.Multiline = false;

    const int len = int(Text.size());
    int depth = 0;
    int p = Data.StyleStart + 1;
    bool found = false;
    while (p <= len) {
        const int stepStart = p;
        // The blanks before the name belong to the declaration: a caret in them counts as being on
        // it, and SetStyleProperty removes them along with it.
        const int declStart = p;
        while (p <= len && IsCssFullBlank(CharAt(Text, p)))
            ++p;
        const int nameStart = p;
        // A word that no colon follows is dropped, and the next word starts a new pass: in "{a
        // b:c}" only b becomes a declaration, with the value c.
        while (p <= len) {
            const QChar c = CharAt(Text, p);
            if (c == u':' || c == u'}' || c == u'{' || c == u'\n' || c == u'\r' || c == u' ' ||
                c == u'\t' || (c == u'/' && CharAt(Text, p + 1) == u'*'))
                break;
            const int whole = SkipCssWhole(Text, p);
            p = whole > p ? whole : p + 1;
        }
        const QString name = Text.mid(nameStart - 1, p - nameStart).toLower();
        if (!name.isEmpty())
            Data.EndSemiColon = false;
        while (p <= len && IsCssLineBlank(CharAt(Text, p)))
            ++p;
        if (p > len)
            break;
        const QChar c = CharAt(Text, p);
        if (c == u'/') {
            const int close = int(Text.indexOf(QLatin1String("*/"), p + 1));
            if (close < 0) {
                p = len + 1;
                break;
            }
            Data.LastParamEnd = close + 2; // the comment's final "/"
            p = close + 3;
        } else if (c == u':') {
            const int colon = p++;
            if (depth == 0) {
                while (p <= len && IsCssLineBlank(CharAt(Text, p)))
                    ++p;
                const int valueStart = p;
                // Strings, addresses, comments and code islands are read as wholes: their
                // ";" and braces end nothing.
                while (p <= len && CharAt(Text, p) != u';' && CharAt(Text, p) != u'{' &&
                       CharAt(Text, p) != u'}') {
                    const int whole = SkipCssWhole(Text, p);
                    p = whole > p ? std::min(whole, len + 1) : p + 1;
                }
                const QString raw = Text.mid(valueStart - 1, p - valueStart);
                const QString value = raw.trimmed();
                int lead = 0;
                while (lead < raw.size() && raw[lead].isSpace())
                    ++lead;
                const int trimmedStart = valueStart + lead;
                if (CharAt(Text, p) == u';') {
                    Data.EndSemiColon = true;
                    Data.LastParamEnd = p;
                    ++p;
                } else {
                    // Without a ";" the end is the value's last character, later blanks left out:
                    // in "{color:red }" the value starts at 8, so LastParamEnd is 8 + 3 - 1 = 10.
                    Data.EndSemiColon = false;
                    Data.LastParamEnd =
                        value.isEmpty() ? colon : trimmedStart + int(value.size()) - 1;
                }
                if (caretMode && CaretPos >= declStart && CaretPos <= Data.LastParamEnd)
                    Data.SearchParam = name;
                // A later match overwrites the fields of an earlier one: a search for color in
                // "color:red;color:blue" reports blue.
                bool matches = !name.isEmpty() && name == Data.SearchParam;
                if (matches && !Data.SearchValueMatch.isEmpty()) {
                    matches = false;
                    for (const QString& prefix : Data.SearchValueMatch)
                        matches = matches || value.startsWith(prefix);
                }
                if (matches) {
                    Data.SearchParamStart = declStart;
                    Data.SearchParamLength = Data.LastParamEnd - declStart + 1;
                    Data.SearchValue = value;
                    Data.SearchValueStart = trimmedStart;
                    Data.SearchValueLength = int(value.size());
                    // With the caret on the name or the colon, the match keeps its start and
                    // length, but its value is reported as empty.
                    if (caretMode && CaretPos <= colon) {
                        Data.SearchValue.clear();
                        Data.SearchValueStart = Data.SearchValueLength = 0;
                    }
                }
                if (Data.Params)
                    Data.Params->append(name + u'=' + value);
            }
        } else if (c == u'{') {
            ++depth;
            ++p;
        } else if (c == u'}') {
            if (depth == 0) {
                Data.StyleEnd = p;
                found = true;
                break;
            }
            // Another declaration can follow a nested block without a ";", so the "}" counts as a
            // finished end.
            if (--depth == 0) {
                Data.EndSemiColon = true;
                Data.LastParamEnd = p;
            }
            ++p;
        }
        // Every pass takes at least one character, so a stray one cannot stop the scan.
        if (p == stepStart)
            ++p;
    }
    const int stop = found ? p : std::min(p, len + 1);
    const QString block = Text.mid(Data.StyleStart - 1, stop - Data.StyleStart + 1);
    // Any line break counts: a document keeps LF, CR LF or CR.
    Data.Multiline = block.contains(u'\n') || block.contains(u'\r');
    // As a 0-based index, StyleStart is the character after the "{": for "{a:b}" stop is 5, and
    // mid(1, 3) gives "a:b".
    Data.Style = Text.mid(Data.StyleStart, std::max(0, stop - Data.StyleStart - 1));
    return found;
}

// The braces are added because ParseStyleData needs a "{" at StyleStart. If an unclosed comment
// swallows the added "}", the parse fails and the result is empty.
QString GetStyleProperty(const QString& Style, const QString& Name) {
    TStyleData data;
    data.StyleStart = 1;
    data.SearchParam = Name;
    const QString text = u'{' + Style + u'}';
    return ParseStyleData(text, data, -1) ? data.SearchValue : QString();
}

void SetStyleProperty(QString& Style, const QString& Name, const QString& Value) {
    TStyleData data;
    data.StyleStart = 1;
    data.SearchParam = Name;
    QString text = u'{' + Style + u'}';
    if (ParseStyleData(text, data, -1)) {
        const bool found = data.SearchParamStart > 0;
        if (!Value.isEmpty() && found) {
            text.replace(data.SearchValueStart - 1, data.SearchValueLength, Value);
        } else if (!Value.isEmpty()) {
            // The blanks before the "}" go first. Setting top to 0 in "color:red" finds
            // LastParamEnd 10 and no final ";", so "; top: 0 " goes in at index 10, and the
            // trimmed result is "color:red; top: 0".
            text.remove(data.LastParamEnd, data.StyleEnd - data.LastParamEnd - 1);
            const QString prefix = data.EndSemiColon ? QString() : QStringLiteral("; ");
            text.insert(data.LastParamEnd, prefix + Name + QLatin1String(": ") + Value + u' ');
        } else if (found) {
            // The length takes in the blanks before the name and the ";", so "a:b; c:d; e:f"
            // without c becomes "a:b; e:f".
            text.remove(data.SearchParamStart - 1, data.SearchParamLength);
        }
    }
    // The wrapping braces go, whatever the parse found.
    text.remove(0, 1);
    if (text.endsWith(u'}'))
        text.chop(1);
    Style = text.trimmed();
}

void SplitCssValue(const QString& Value, QStringList& Parts) {
    QString v = Value.trimmed();
    if (v.isEmpty())
        return;
    // The added blank ends the last word like the others. It sits at len - 1, where the loop
    // stops, and an unclosed quote or parenthesis takes everything up to it as one part.
    v += u' ';
    const int len = int(v.size());
    int p = 0; // 0-based here
    while (p < len - 1) {
        const int start = p;
        while (p < len && v[p] != u'"' && v[p] != u'\'' && v[p] != u'(' && v[p] != u' ')
            ++p;
        if (p < len && (v[p] == u'"' || v[p] == u'\'')) {
            const int close = int(v.indexOf(v[p], p + 1));
            p = close < 0 ? len - 1 : close;
        } else if (p < len && v[p] == u'(') {
            const int close = int(v.indexOf(u')', p + 1));
            p = close < 0 ? len - 1 : close;
        }
        const QString part = v.mid(start, p - start + 1).trimmed();
        if (!part.isEmpty())
            Parts << part;
        ++p;
        while (p < len && (v[p] == u' ' || v[p] == u'\t'))
            ++p;
    }
}

void SplitCssValueList(const QString& Value, QStringList& Items) {
    const QString v = Value.trimmed();
    if (v.isEmpty())
        return;
    int depth = 0;
    int start = 0;
    const int len = int(v.size());
    for (int i = 0; i < len; ++i) {
        const QChar c = v[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A ")" that closes nothing ends the item like a comma, and depth goes back to 0 so
            // that later commas still split.
            if (--depth < 0) {
                Items << v.mid(start, i - start).trimmed();
                start = i + 1;
                depth = 0;
            }
        } else if (c == u',' && depth == 0) {
            Items << v.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    // Empty items between commas are kept, so "a,,b" gives three. After a final comma nothing is
    // left, so "a," gives one.
    if (start < len)
        Items << v.mid(start).trimmed();
}
