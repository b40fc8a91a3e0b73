#include "language/markuptags.h"

#include "language/textscan.h"

#include "foundation/stringsu.h"

#include <algorithm>

namespace {

const TTextCharSet& FinderNameChars() {
    static const TTextCharSet set =
        TTextCharSet("-").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    return set;
}

const TTextCharSet& ParserNameChars() {
    static const TTextCharSet set =
        TTextCharSet().AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    return set;
}

const TTextCharSet& Blanks() {
    static const TTextCharSet set("\n\r ");
    return set;
}

const TTextCharSet& AttrNameEnd() {
    static const TTextCharSet set("\n\r <=>");
    return set;
}

const TTextCharSet& BareValueEnd() {
    static const TTextCharSet set("\n\r >");
    return set;
}

const TTextCharSet& ValueInTagEnd() {
    static const TTextCharSet set("\n\r =>");
    return set;
}

// L and G: the last "<" and ">" within the first Pos characters.
void LastBrackets(const QString& Text, int Pos, int& L, int& G) {
    L = LastPosBefore(Text, QStringLiteral("<"), Pos);
    G = LastPosBefore(Text, QStringLiteral(">"), Pos);
}

// From the last "<" and ">" before a position: the "<" of the tag it is in, stepping back over
// a ">" that ends a code island.
int TagStartFrom(const QString& Text, int L, int G) {
    for (;;) {
        if (L >= G)
            return L;
        if (CharBefore(Text, G) != u'?')
            return 0;
        const int q = LastPosBefore(Text, QStringLiteral("<?"), G);
        if (q < 2)
            return 0;
        LastBrackets(Text, q - 1, L, G);
    }
}

// A value after "=": quoted (Start on the opening quote, Length with both quotes) or bare.
QString ReadAttrValue(const QString& Text, int& Pos, int& Start, int& Length) {
    TakeCharsInSet(Text, Blanks(), Pos);
    Start = Pos;
    const QChar c = CharAt(Text, Pos);
    const bool quoted = c == u'"' || c == u'\'';
    if (quoted) {
        ++Pos;
        const char q[2] = {char(c.unicode()), 0};
        TakeUntilCharInSet(Text, TTextCharSet(q), Pos);
        ++Pos;
    } else {
        TakeUntilCharInSet(Text, BareValueEnd(), Pos);
    }
    Length = Pos - Start;
    return quoted ? TextSpan(Text, Start + 1, Start + Length - 2) : TextSpan(Text, Start, Pos - 1);
}

} // namespace

int GetTagStartAt(const QString& Text, int Pos) {
    int l = 0, g = 0;
    LastBrackets(Text, Pos, l, g);
    return TagStartFrom(Text, l, g);
}

int GetTagStartAtSkipQuotes(const QString& Text, int Pos) {
    int r = Pos;
    int l = 0, g = 0;
    for (;;) {
        LastBrackets(Text, r, l, g);
        const int m = std::max(l, g);
        const int d = LastPosBefore(Text, QStringLiteral("\""), r);
        const int s = LastPosBefore(Text, QStringLiteral("'"), r);
        // A quote after the last tag character closes a string: go on before its opening quote.
        int closing = 0;
        if (d > 1 && d > m)
            closing = d;
        else if (s > 1 && s > m)
            closing = s;
        if (closing == 0)
            break;
        const int opening = LastPosBefore(Text, Text.mid(closing - 1, 1), closing - 1);
        if (opening - 1 <= 0)
            break;
        r = opening - 1;
        // An unbalanced quote near the start must not cost a walk over the whole text.
        if (Pos - r > 5000)
            return GetTagStartAt(Text, Pos);
    }
    return TagStartFrom(Text, l, g);
}

bool ParseTagDataEx(const QString& Text, bool SkipLeading, TTagData& TagData) {
    TagData.TagName.clear();
    TagData.SearchValue.clear();
    TagData.TagEnd = TagData.TagStart;
    TagData.SearchParamStart = 0;
    TagData.SearchValueStart = 0;
    TagData.SearchValueLength = 0;
    if (TagData.Params)
        TagData.Params->clear();
    if (Text.isEmpty())
        return false;
    const int n = int(Text.size());
    int p = TagData.TagStart + 1;
    if (SkipLeading)
        while (CharAt(Text, p) == u'/')
            ++p;
    TagData.TagName = TakeCharsInSet(Text, ParserNameChars(), p);
    if (TagData.TagName.isEmpty())
        return false;
    const QString search = TagData.SearchParam.toLower();
    for (;;) {
        const int a = p;
        TakeCharsInSet(Text, Blanks(), p);
        const QString name = TakeUntilCharInSet(Text, AttrNameEnd(), p);
        TakeCharsInSet(Text, Blanks(), p);
        if (p > n)
            return false;
        const QChar c = Text[p - 1];
        if (c == u'<') {
            TagData.TagEnd = p;
            return false;
        }
        if (c == u'=') {
            ++p;
            int start = 0, length = 0;
            const QString value = ReadAttrValue(Text, p, start, length);
            if (!search.isEmpty() && !name.isEmpty() && name.toLower() == search) {
                TagData.SearchParamStart = a;
                TagData.SearchValue = value;
                TagData.SearchValueStart = start;
                TagData.SearchValueLength = length;
            }
            if (TagData.Params)
                TagData.Params->append(name + u'=' + value);
        } else if (c == u'>') {
            TagData.TagEnd = p;
            return true;
        }
    }
}

bool ParseTagData(const QString& Text, TTagData& TagData) {
    return ParseTagDataEx(Text, false, TagData);
}

bool FindNextTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag,
                 bool AllowBang) {
    Tag = TMarkupTag();
    if (Text.isEmpty())
        return false;
    static const TTextCharSet lt("<");
    static const TTextCharSet ltGt("<>");
    static const TTextCharSet dash("-");
    const int n = int(Text.size());
    int p = StartPos;
    for (;;) {
        TakeUntilCharInSet(Text, lt, p);
        const int t = p;
        ++p;
        if (p > n)
            return false;
        QString name;
        if (Text[p - 1] == u'/') {
            name = QStringLiteral("/");
            ++p;
        } else if (Text[p - 1] == u'!' && AllowBang) {
            name = QStringLiteral("!");
            ++p;
        }
        name += TakeCharsInSet(Text, FinderNameChars(), p);
        if (name.isEmpty()) {
            // A "<" that starts no tag: a code island, a comment or a stray character.
            const QChar c = CharAt(Text, p);
            if (c == u'?') {
                FindFirstOfStrings(Text, {QStringLiteral("?>")}, p, true);
            } else if (c == u'%') {
                FindFirstOfStrings(Text, {QStringLiteral("%>")}, p, true);
            } else if (c == u'!') {
                ++p;
                if (TakeCharsInSet(Text, dash, p).size() >= 2)
                    FindFirstOfStrings(Text, {QStringLiteral("-->")}, p, true);
            } else {
                TakeUntilCharInSet(Text, ltGt, p);
            }
            continue;
        }
        const bool matches = Name.isEmpty() || Name == name;
        if (matches) {
            Tag.Name = name;
            Tag.Position = t;
        }
        for (;;) {
            TakeCharsInSet(Text, Blanks(), p);
            TakeUntilCharInSet(Text, ValueInTagEnd(), p);
            TakeCharsInSet(Text, Blanks(), p);
            if (p > n)
                break;
            if (Text[p - 1] == u'=') {
                ++p;
            } else if (Text[p - 1] == u'>') {
                if (matches) {
                    Tag.Length = p - t + 1;
                    Tag.Contents = TextSpan(Text, t + 1, p - 1);
                    return true;
                }
                break;
            }
        }
        if (p > n)
            return matches;
    }
}

bool FindPrevTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag) {
    Tag = TMarkupTag();
    if (Text.isEmpty())
        return false;
    static const TTextCharSet gt(">");
    static const TTextCharSet lt("<");
    static const TTextCharSet slash("/");
    int p = StartPos;
    for (;;) {
        TakeUntilCharInSetBack(Text, gt, p);
        const int e = p;
        --p;
        const QChar c = CharAt(Text, p);
        if (c == u'?') {
            FindFirstOfStringsBack(Text, {QStringLiteral("<?")}, p, true);
        } else if (c == u'%') {
            FindFirstOfStringsBack(Text, {QStringLiteral("<%")}, p, true);
        } else if (c == u'-') {
            if (CharBefore(Text, p) == u'-')
                FindFirstOfStringsBack(Text, {QStringLiteral("<!--")}, p, true);
        } else {
            TakeUntilCharInSetBack(Text, lt, p);
            // No "<" before this ">": no tag can end here or anywhere before it.
            if (p < 1)
                return false;
            int q = p + 1;
            QString name = TakeCharsInSet(Text, slash, q);
            name += TakeCharsInSet(Text, FinderNameChars(), q);
            if (!name.isEmpty() && (Name.isEmpty() || Name == name)) {
                Tag.Name = name;
                Tag.Position = p;
                Tag.Length = e - p + 1;
                Tag.Contents = TextSpan(Text, p + 1, e - 1);
                return true;
            }
        }
        if (p <= 1)
            return false;
    }
}

bool FindMatchingCloseTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag) {
    const QString closing = u'/' + Name;
    int depth = 1;
    int p = StartPos;
    for (;;) {
        TMarkupTag tag;
        if (!FindNextTag(Text, p, QString(), tag, false))
            return false;
        if (tag.Name == Name)
            ++depth;
        else if (tag.Name == closing)
            --depth;
        if (depth == 0) {
            Tag = tag;
            return true;
        }
        // A tag without its ">" runs to the end of the text: nothing follows it.
        if (tag.Length == 0)
            return false;
        p = tag.Position + tag.Length;
    }
}

bool FindMatchingOpenTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag) {
    const QString closing = u'/' + Name;
    int depth = 1;
    int p = StartPos;
    for (;;) {
        TMarkupTag tag;
        if (!FindPrevTag(Text, p, QString(), tag))
            return false;
        if (tag.Name == closing)
            ++depth;
        else if (tag.Name == Name)
            --depth;
        if (depth == 0) {
            Tag = tag;
            return true;
        }
        p = tag.Position;
    }
}
