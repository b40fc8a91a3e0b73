// CSS declaration blocks: the block around a position and its declarations.
#include "language/cssdeclarations.h"
#include "language/textscan.h"

int GetCssBlockStart(const QString& Text, int Pos) {
    const int n = std::min<qsizetype>(Pos, Text.size());
    if (n <= 0)
        return 0;
    const int open = int(Text.lastIndexOf(u'{', n - 1)) + 1;
    const int close = int(Text.lastIndexOf(u'}', n - 1)) + 1;
    return open > 0 && open >= close ? open : 0;
}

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
        const int declStart = p;
        while (p <= len && IsCssFullBlank(CharAt(Text, p)))
            ++p;
        const int nameStart = p;
        while (p <= len) {
            const QChar c = CharAt(Text, p);
            if (c == u':' || c == u'}' || c == u'{' || c == u'\n' || c == u'\r' || c == u' ' ||
                c == u'\t' || (c == u'/' && CharAt(Text, p + 1) == u'*'))
                break;
            ++p;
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
                while (p <= len && CharAt(Text, p) != u';' && CharAt(Text, p) != u'{' &&
                       CharAt(Text, p) != u'}')
                    ++p;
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
                    Data.EndSemiColon = false;
                    Data.LastParamEnd =
                        value.isEmpty() ? colon : trimmedStart + int(value.size()) - 1;
                }
                if (caretMode && CaretPos >= declStart && CaretPos <= Data.LastParamEnd)
                    Data.SearchParam = name;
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
    Data.Style = Text.mid(Data.StyleStart, std::max(0, stop - Data.StyleStart - 1));
    return found;
}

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
            text.remove(data.LastParamEnd, data.StyleEnd - data.LastParamEnd - 1);
            const QString prefix = data.EndSemiColon ? QString() : QStringLiteral("; ");
            text.insert(data.LastParamEnd, prefix + Name + QLatin1String(": ") + Value + u' ');
        } else if (found) {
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
    if (start < len)
        Items << v.mid(start).trimmed();
}
