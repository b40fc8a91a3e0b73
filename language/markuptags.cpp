#include "language/markuptags.h"

#include "language/textscan.h"

#include "editor/model/easytextaccess.h"
#include "foundation/datafiles.h"
#include "foundation/stringsu.h"

#include <algorithm>
#include <memory>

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

// The last occurrence of one character at or before a position that only ever moves back. An
// answer stays right while it lies at or before the new position (nothing was between it and
// the old one), so over all the moves each character of the text is read at most once.
class TLastCharBefore {
public:
    TLastCharBefore(const QString& Text, char16_t C) : FText(Text), FChar(C) {}

    int At(int Pos) {
        if (FFound < 0 || FFound > Pos) {
            int i = std::min(Pos, int(FText.size()));
            while (i >= 1 && FText[i - 1] != FChar)
                --i;
            FFound = std::max(i, 0);
        }
        return FFound;
    }

private:
    const QString& FText;
    char16_t FChar;
    int FFound = -1; // not looked for yet
};

// From the last "<" and ">" before a position: the "<" of the tag it is in, stepping back over
// a ">" that ends a code island. Each step looks before the "<?" that lies before G, so G
// only ever shrinks.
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
    SkipCharsInSet(Text, Blanks(), Pos);
    Start = Pos;
    const QChar c = CharAt(Text, Pos);
    const bool quoted = c == u'"' || c == u'\'';
    if (quoted) {
        ++Pos;
        const char q[2] = {char(c.unicode()), 0};
        SkipUntilCharInSet(Text, TTextCharSet(q), Pos);
        ++Pos;
    } else {
        SkipUntilCharInSet(Text, BareValueEnd(), Pos);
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
    // R only moves back (before an opening quote that lies before it), so the four look-backs
    // go on from where they stopped instead of searching the text again on every pass.
    TLastCharBefore lastLt(Text, u'<'), lastGt(Text, u'>');
    TLastCharBefore lastDouble(Text, u'"'), lastSingle(Text, u'\'');
    int r = Pos;
    int l = 0, g = 0;
    for (;;) {
        l = lastLt.At(r);
        g = lastGt.At(r);
        const int m = std::max(l, g);
        const int d = lastDouble.At(r);
        const int s = lastSingle.At(r);
        // A quote after the last tag character closes a string: go on before its opening quote.
        int opening = 0;
        if (d > 1 && d > m)
            opening = lastDouble.At(d - 1);
        else if (s > 1 && s > m)
            opening = lastSingle.At(s - 1);
        else
            break;
        if (opening - 1 <= 0)
            break;
        r = opening - 1;
        // An unbalanced quote near the start must not cost a walk over the whole text.
        if (Pos - r > 5000)
            return GetTagStartAt(Text, Pos);
    }
    return TagStartFrom(Text, l, g);
}

namespace {

// What a parse finds, emptied before one.
void ClearParsed(TTagData& TagData) {
    TagData.TagName.clear();
    TagData.SearchValue.clear();
    TagData.TagEnd = TagData.TagStart;
    TagData.SearchParamStart = 0;
    TagData.SearchValueStart = 0;
    TagData.SearchValueLength = 0;
    TagData.SearchBare = false;
    if (TagData.Params)
        TagData.Params->clear();
}

// A name standing alone in a tag that reads as an attribute: not the "/" of "<br />", the rest
// of a custom element's name ("-el" of "<my-el>"), a stray quote or a template's braces.
bool IsBareAttributeName(const QString& Name) {
    if (Name.isEmpty() || !(Name[0].isLetter() || Name[0] == u'_' || Name[0] == u':'))
        return false;
    for (const QChar c : Name)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.'))
            return false;
    return true;
}

// "<br/>", "<item a='1' />": written closed, so the tag opens no element.
bool IsSelfClosed(const TMarkupTag& Tag) {
    return Tag.Contents.endsWith(u'/');
}

} // namespace

bool ParseTagDataEx(const QString& Text, bool SkipLeading, TTagData& TagData) {
    ClearParsed(TagData);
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
    // Every pass takes at least one character: a blank, a name, "=" with its value, or it ends
    // the scan at "<", ">" or the end of the text.
    for (;;) {
        const int a = p;
        SkipCharsInSet(Text, Blanks(), p);
        const QString name = TakeUntilCharInSet(Text, AttrNameEnd(), p);
        const int nameEnd = p;
        SkipCharsInSet(Text, Blanks(), p);
        if (p > n)
            return false;
        const QChar c = Text[p - 1];
        // "<input required/>": the name ends before the "/" that closes the tag.
        const bool closing = c == u'>' && name.endsWith(u'/');
        const QString bare = closing ? name.chopped(1) : name;
        if (c != u'=' && IsBareAttributeName(bare)) {
            // A Boolean attribute written as its name alone ("<input required>") is there all
            // the same: it is read, and found where a change would go.
            if (!search.isEmpty() && bare.toLower() == search) {
                TagData.SearchParamStart = a;
                TagData.SearchValue.clear();
                TagData.SearchValueStart = closing ? nameEnd - 1 : nameEnd;
                TagData.SearchValueLength = 0;
                TagData.SearchBare = true;
            }
            if (TagData.Params)
                TagData.Params->append(bare);
        }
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
                TagData.SearchBare = false;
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

bool GetTagAtCaret(const TEasyTextAccess* Editor, TTagData& TagData, QString& ParamsText) {
    ParamsText.clear();
    if (!Editor)
        return false;
    const QString text = Editor->AccessSource()->Strings().GetTextAsStr();
    const int start = GetTagStartAt(text, Editor->AccessSelStart());
    // Outside a tag there is nothing to parse: a parse from the caller's old TagStart would
    // report whatever stands there.
    if (start == 0) {
        ClearParsed(TagData);
        return false;
    }
    TagData.TagStart = start;
    QStringList params;
    const bool ownList = TagData.Params == nullptr;
    if (ownList)
        TagData.Params = &params;
    const bool parsed = ParseTagData(text, TagData);
    if (parsed)
        for (const QString& line : std::as_const(*TagData.Params))
            ParamsText += line + u'\n';
    if (ownList)
        TagData.Params = nullptr;
    return parsed;
}

QString GetTagParam(const TTagData& TagData, const QString& Name) {
    if (!TagData.Params)
        return QString();
    for (const QString& line : std::as_const(*TagData.Params)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).toLower() == Name)
            return line.mid(eq + 1);
    }
    return QString();
}

bool FindNextTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag,
                 bool AllowBang) {
    Tag = TMarkupTag();
    if (Text.isEmpty())
        return false;
    static const TTextCharSet lt("<");
    static const TTextCharSet ltGt("<>");
    static const TTextCharSet dash("-");
    static const QStringList phpEnd{QStringLiteral("?>")};
    static const QStringList aspEnd{QStringLiteral("%>")};
    static const QStringList commentEnd{QStringLiteral("-->")};
    const int n = int(Text.size());
    int p = StartPos;
    // Each pass starts after the "<" of the one before (T grows); the attribute passes take at
    // least one character each.
    for (;;) {
        SkipUntilCharInSet(Text, lt, p);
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
                SkipToFirstOfStrings(Text, phpEnd, p, true);
            } else if (c == u'%') {
                SkipToFirstOfStrings(Text, aspEnd, p, true);
            } else if (c == u'!') {
                ++p;
                const int dashes = p;
                SkipCharsInSet(Text, dash, p);
                if (p - dashes >= 2)
                    SkipToFirstOfStrings(Text, commentEnd, p, true);
            } else {
                SkipUntilCharInSet(Text, ltGt, p);
            }
            continue;
        }
        const bool matches = Name.isEmpty() || Name == name;
        if (matches) {
            Tag.Name = name;
            Tag.Position = t;
        }
        for (;;) {
            SkipCharsInSet(Text, Blanks(), p);
            SkipUntilCharInSet(Text, ValueInTagEnd(), p);
            SkipCharsInSet(Text, Blanks(), p);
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
    static const QStringList phpStart{QStringLiteral("<?")};
    static const QStringList aspStart{QStringLiteral("<%")};
    static const QStringList commentStart{QStringLiteral("<!--")};
    int p = StartPos;
    // Each pass starts before the ">" of the one before, so P shrinks.
    for (;;) {
        SkipUntilCharInSetBack(Text, gt, p);
        const int e = p;
        --p;
        const QChar c = CharAt(Text, p);
        if (c == u'?') {
            SkipToFirstOfStringsBack(Text, phpStart, p, true);
        } else if (c == u'%') {
            SkipToFirstOfStringsBack(Text, aspStart, p, true);
        } else if (c == u'-') {
            if (CharBefore(Text, p) == u'-')
                SkipToFirstOfStringsBack(Text, commentStart, p, true);
        } else {
            SkipUntilCharInSetBack(Text, lt, p);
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
        // A tag without its ">" runs to the end of the text: nothing follows it, and the next
        // search from it would find it again.
        if (tag.Length == 0)
            return false;
        if (tag.Name == Name && !IsSelfClosed(tag))
            ++depth;
        else if (tag.Name == closing)
            --depth;
        if (depth == 0) {
            Tag = tag;
            return true;
        }
        p = tag.Position + tag.Length; // after this tag's ">"
    }
}

bool FindMatchingOpenTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag) {
    const QString closing = u'/' + Name;
    int depth = 1;
    int p = StartPos;
    for (;;) {
        TMarkupTag tag;
        if (!FindPrevTag(Text, p, QString(), tag) || tag.Position >= p)
            return false;
        if (tag.Name == closing)
            ++depth;
        else if (tag.Name == Name && !IsSelfClosed(tag))
            --depth;
        if (depth == 0) {
            Tag = tag;
            return true;
        }
        p = tag.Position; // before this tag's "<": its ">" lies after
    }
}

namespace {

// The markup definitions file GetEnclosingTag reads, kept from one call to the next.
struct TDefinitionsCache {
    bool Opened = false;
    QString FileName;
    std::unique_ptr<TMemDataFile> File; // none when the file could not be read
};

const TMemDataFile* MarkupDefinitions(const QString& FileName) {
    static TDefinitionsCache cache;
    if (!cache.Opened || cache.FileName != FileName) {
        cache.Opened = true;
        cache.FileName = FileName;
        cache.File.reset();
        // An unreadable file counts as one without definitions; it is not tried again on
        // every call.
        try {
            cache.File = std::make_unique<TMemDataFile>(FileName);
        } catch (const ETextFileError&) {
        }
    }
    return cache.File.get();
}

// A tag whose element has no end tag: its section says "%endtag=0".
bool HasNoEndTag(const TMemDataFile* Definitions, const QString& Name) {
    return Definitions && Definitions->ReadInteger(Name, QStringLiteral("%endtag"), 1) == 0;
}

} // namespace

bool GetEnclosingTag(const QString& Text, int StartPos, TMarkupTag& Tag,
                     const QString& DefinitionsFile) {
    Tag = TMarkupTag();
    const TMemDataFile* definitions = MarkupDefinitions(DefinitionsFile);
    // The names of the closing tags passed whose opening tag is still to come, innermost last.
    // The depth of the search is one more than their number.
    QStringList closed;
    int p = StartPos;
    for (;;) {
        TMarkupTag tag;
        if (!FindPrevTag(Text, p, QString(), tag) || tag.Position >= p)
            return false;
        if (tag.Name.startsWith(u'/')) {
            closed.append(tag.Name.mid(1));
        } else if (!IsSelfClosed(tag) && !HasNoEndTag(definitions, tag.Name)) {
            if (closed.isEmpty()) {
                Tag = tag;
                return true;
            }
            // A different name is an inner tag left open: it closes nothing.
            if (closed.last() == tag.Name)
                closed.removeLast();
        }
        p = tag.Position;
    }
}

bool GetTagBlock(const QString& Text, int StartPos, const QString& Name, TMarkupBlock& Block) {
    Block = TMarkupBlock();
    TMarkupTag open;
    if (!FindNextTag(Text, StartPos, Name, open, false))
        return false;
    Block.TagStart = open.Position;
    Block.Position = open.Position + open.Length;
    // An opening tag left open at the end of the text has no contents to take.
    if (open.Length == 0)
        return false;
    if (IsSelfClosed(open)) {
        Block.TagEnd = Block.Position;
        return true;
    }
    TMarkupTag close;
    if (!FindMatchingCloseTag(Text, Block.Position, Name, close))
        return false;
    Block.TagEnd = close.Position + close.Length;
    Block.Contents = TextSpan(Text, Block.Position, close.Position - 1);
    return true;
}

void ForEachTagBlock(const QString& Text, const QString& Name,
                     const std::function<void(const TMarkupBlock&)>& Visit) {
    int from = 1;
    while (from <= Text.size()) {
        TMarkupBlock block;
        const bool closed = GetTagBlock(Text, from, Name, block);
        if (block.TagStart <= 0 || block.Position <= 0)
            return;
        Visit(block);
        if (!closed || block.TagEnd <= from)
            return;
        from = block.TagEnd;
    }
}

bool GetEnclosingTagBlock(const QString& Text, int StartPos, const QString& Name,
                          TMarkupBlock& Block) {
    Block = TMarkupBlock();
    // Both ends counted from StartPos: the next "/" + Name may close an inner element of the
    // same name, which would pair the outer opening tag with an inner closing one.
    TMarkupTag close;
    if (!FindMatchingCloseTag(Text, StartPos, Name, close))
        return false;
    Block.TagEnd = close.Position + close.Length;
    TMarkupTag open;
    if (!FindMatchingOpenTag(Text, StartPos, Name, open))
        return false;
    Block.TagStart = open.Position;
    Block.Position = open.Position + open.Length;
    Block.Contents = TextSpan(Text, Block.Position, close.Position - 1);
    return true;
}
