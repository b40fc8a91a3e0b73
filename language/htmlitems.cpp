#include "language/htmlitems.h"

#include "language/codeislands.h"
#include "language/textscan.h"

#include <optional>

namespace {

// What the scan is looking at, which decides the characters it stops at.
enum TScanMode {
    smOutside,      // text between tags: only "<" matters
    smGenericTag,   // a tag whose ids and classes are all that is read
    smAttributeTag, // a tag whose sources, links, types and names are read too
    smFormTag,      // a form's start tag: its name, id and class
};

// The tags whose attributes give items.
enum TTagKind { tkNone, tkScript, tkImg, tkTable, tkA, tkBody, tkLink, tkTd, tkArea, tkForm };

// The characters one mode stops at, in the lower-cased text.
const TTextCharSet& StopsOutside() {
    static const TTextCharSet set("<");
    return set;
}
// A form's id and class count as any other tag's.
const TTextCharSet& StopsForm() {
    static const TTextCharSet set("\"'<>nci");
    return set;
}
const TTextCharSet& StopsGeneric() {
    static const TTextCharSet set("\"'<>ci");
    return set;
}
const TTextCharSet& StopsAttributes() {
    static const TTextCharSet set("\"'<>bchirs");
    return set;
}
const TTextCharSet& StopsAttributesInForm() {
    static const TTextCharSet set("\"'<>bchirsnt");
    return set;
}

bool IsBlank(QChar C) {
    return C == u'\0' || C == u'\t' || C == u'\n' || C == u'\r' || C == u' ';
}

bool IsAsciiLetter(QChar C) {
    const char16_t c = C.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Text with A..Z lowered and nothing else changed, so that every position stays where it was.
QString LowerAscii(const QString& Text) {
    QString lower = Text;
    QChar* p = lower.data();
    for (qsizetype i = 0; i < lower.size(); ++i)
        if (p[i] >= u'A' && p[i] <= u'Z')
            p[i] = QChar(p[i].unicode() + (u'a' - u'A'));
    return lower;
}

THtmlItemType InputItemType(const QString& Type) {
    if (Type == QLatin1String("radio"))
        return hltFormRadio;
    if (Type == QLatin1String("checkbox"))
        return hltFormCheck;
    if (Type == QLatin1String("hidden"))
        return hltFormHidden;
    if (Type == QLatin1String("button") || Type == QLatin1String("submit") ||
        Type == QLatin1String("reset"))
        return hltFormButton;
    if (Type == QLatin1String("image"))
        return hltFormImage;
    return hltFormInput;
}

TTagKind KindOfTag(const QString& Name) {
    static const struct {
        const char* Name;
        TTagKind Kind;
    } kinds[] = {{"script", tkScript}, {"a", tkA},         {"img", tkImg},   {"td", tkTd},
                 {"area", tkArea},     {"table", tkTable}, {"link", tkLink}, {"body", tkBody}};
    for (const auto& k : kinds)
        if (Name == QLatin1String(k.Name))
            return k.Kind;
    return tkNone;
}

class THtmlItemScanner {
public:
    THtmlItemScanner(const QString& Text, bool WithTags, THtmlItems& Items)
        : FText(Text), FLower(LowerAscii(Text)), FLength(int(Text.size())), FWithTags(WithTags),
          FItems(Items) {}

    void Run() {
        while (FPos <= FLength) {
            if (FInScript) {
                SkipScriptContent();
                if (FPos > FLength)
                    break;
            }
            const TTextCharSet& stops = Stops();
            while (FPos <= FLength && !stops.Contains(FLower[FPos - 1]))
                ++FPos;
            if (FPos > FLength)
                break;
            const int before = FPos;
            Step();
            if (FKind != tkLink) {
                FPendingStyle.reset();
                FLinkIsStylesheet = false;
            }
            if (FPos <= before)
                FPos = before + 1;
        }
    }

private:
    const TTextCharSet& Stops() const {
        switch (FMode) {
        case smOutside:
            return StopsOutside();
        case smFormTag:
            return StopsForm();
        case smGenericTag:
            return StopsGeneric();
        case smAttributeTag:
            break;
        }
        return FInForm ? StopsAttributesInForm() : StopsAttributes();
    }

    bool At(QStringView Word) const {
        return QStringView(FLower).sliced(FPos - 1).startsWith(Word);
    }

    void SkipBlanks(int& Pos) const {
        while (Pos <= FLength && IsBlank(FText[Pos - 1]))
            ++Pos;
    }

    // An attribute name of Length characters at FPos: true when "=" follows (blanks around it
    // skipped); Pos then stands on the value. Otherwise FPos moves past the name and blanks.
    bool ValueFollows(int Length, int& Pos) {
        Pos = FPos + Length;
        SkipBlanks(Pos);
        if (CharAt(FText, Pos) != u'=') {
            FPos = Pos;
            return false;
        }
        ++Pos;
        SkipBlanks(Pos);
        return true;
    }

    // A quoted value at Pos: true when its closing quote was found (an empty line ends an
    // unterminated one). Pos moves past it.
    bool ReadQuoted(int& Pos, int& ValueStart, QString& Value) const {
        const QChar quote = FText[Pos - 1];
        const int open = Pos;
        ValueStart = Pos + 1;
        const bool ended = SkipQuoted(FText, Pos, quote, true);
        if (!ended || Pos - 1 <= open || FText[Pos - 2] != quote)
            return false;
        Value = TextSpan(FText, ValueStart, Pos - 2);
        return true;
    }

    void Add(THtmlItemType Type, const QString& Text, int Start, const QString& Form = QString()) {
        AddHtmlItem(THtmlItem{Text, Start, Form, Type}, FItems);
    }

    QString FormLabel() const {
        return FFormName.isEmpty() ? QStringLiteral("Form") + QString::number(FFormCount)
                                   : FFormName;
    }

    // The field of the tag that ends here, when it is one and has a quoted name.
    void AddField() {
        if (!FInForm || !FHasName)
            return;
        if (FTagName == QLatin1String("input"))
            Add(InputItemType(FType), FName, FTagPos, FormLabel());
        else if (FTagName == QLatin1String("select"))
            Add(hltFormSelect, FName, FTagPos, FormLabel());
        else if (FTagName == QLatin1String("textarea"))
            Add(hltFormText, FName, FTagPos, FormLabel());
    }

    void EndTag() {
        FTagName.clear();
        FMode = smOutside;
        FKind = tkNone;
        FInTag = false;
    }

    void Step() {
        const QChar c = FLower[FPos - 1];
        const QChar before = CharBefore(FText, FPos);
        if (FInForm && IsBlank(before) && (At(u"type") || At(u"name"))) {
            ReadTypeOrName();
        } else if (At(u"id") || (FInTag && At(u"class"))) {
            ReadIdOrClass();
        } else if (FInTag && (c == u'"' || c == u'\'')) {
            SkipQuoted(FText, FPos, c, true);
        } else if (c == u'<') {
            OpenTag();
        } else if (c == u'>' && before == u'/') {
            if (FInForm && FTagName == QLatin1String("input"))
                AddField();
            FInScript = FInStyle = false;
            EndTag();
            ++FPos;
        } else if (!ReadSourceAttribute()) {
            if (c == u'>') {
                if (FInForm) {
                    AddField();
                    if (FKind == tkForm)
                        Add(hltForm, FormLabel(), FTagPos);
                }
                if (FTagName == QLatin1String("style"))
                    FInStyle = true;
                else if (FTagName == QLatin1String("script"))
                    FInScript = true;
                EndTag();
            }
            ++FPos;
        }
    }

    // "type" or "name" inside a form: the tag's type or name, or the form's name.
    void ReadTypeOrName() {
        const bool isType = At(u"type");
        int p = 0;
        int start = 0;
        QString value;
        if (!ValueFollows(4, p))
            return;
        FPos = p;
        if (CharAt(FText, p) != u'"' && CharAt(FText, p) != u'\'')
            return;
        const bool closed = ReadQuoted(p, start, value);
        FPos = p;
        if (!closed)
            return;
        if (FKind == tkForm) {
            if (!isType)
                FFormName = value;
        } else if (isType) {
            FType = LowerAscii(value);
        } else {
            FName = value;
            FHasName = true;
        }
    }

    // An attribute whose name ends in "id" or "class": a quoted value is an item.
    void ReadIdOrClass() {
        const bool isId = At(u"id");
        int p = 0;
        int start = 0;
        QString value;
        if (!ValueFollows(isId ? 2 : 5, p))
            return;
        FPos = p;
        if (CharAt(FText, p) != u'"' && CharAt(FText, p) != u'\'')
            return;
        const bool closed = ReadQuoted(p, start, value);
        FPos = p;
        if (!closed)
            return;
        if (!FWithTags && !FTagName.isEmpty())
            value += QLatin1String(" (") + FTagName + u')';
        Add(isId ? hltId : hltClass, value, start);
    }

    // "rel", "src", "href" or "background" at FPos in a tag that gives items by them; false
    // when none stands there.
    bool ReadSourceAttribute() {
        if (FKind == tkNone || !IsBlank(CharBefore(FText, FPos)))
            return false;
        const auto named = [this](QStringView Name) {
            if (!At(Name))
                return false;
            const QChar after = CharAt(FText, FPos + int(Name.size()));
            return IsBlank(after) || after == u'=';
        };
        int length = 0;
        THtmlItemType type = hltImage;
        if (FKind == tkLink && named(u"rel")) {
            length = 3;
        } else if (!FInStyle && named(u"src") &&
                   (FKind == tkScript || FKind == tkImg || FKind == tkTable || FKind == tkBody)) {
            length = 3;
            type = FKind == tkScript ? htlScript : hltImage;
        } else if (!FInScript && !FInStyle && named(u"href") &&
                   (FKind == tkA || FKind == tkArea || FKind == tkLink)) {
            length = 4;
            type = FKind == tkLink ? hltStyle : hltHyperlink;
        } else if (!FInStyle && named(u"background") &&
                   (FKind == tkTable || FKind == tkBody || FKind == tkTd)) {
            length = 10;
        } else {
            return false;
        }
        int p = 0;
        int start = 0;
        QString value;
        if (!ValueFollows(length, p))
            return true;
        ReadAttributeValue(FText, p, start, value);
        FPos = p;
        if (length == 3 && FKind == tkLink) {
            if (value.compare(QLatin1String("stylesheet"), Qt::CaseInsensitive) == 0) {
                if (FPendingStyle) {
                    AddHtmlItem(*FPendingStyle, FItems);
                    FPendingStyle.reset();
                } else {
                    FLinkIsStylesheet = true;
                }
            }
        } else if (type == hltStyle && !FLinkIsStylesheet) {
            FPendingStyle = THtmlItem{value, start, QString(), hltStyle};
        } else {
            Add(type, value, start);
        }
        return true;
    }

    // A "<": a code island, a comment or a declaration is passed over and leaves the state as
    // it was; a start or end tag begins; any other "<" is text.
    void OpenTag() {
        const QChar next = CharAt(FText, FPos + 1);
        if (next == u'?' || next == u'%') {
            SkipCodeIsland(FText, FPos, next);
            return;
        }
        if (next == u'!') {
            if (At(u"<!--"))
                SkipMarkupConstruct(FText, FPos, mckHtmlComment);
            else
                SkipToPastGt();
            return;
        }
        if (!IsAsciiLetter(next) && next != u'/') {
            ++FPos;
            return;
        }
        int end = FPos + 1;
        while (end <= FLength && !IsBlank(FText[end - 1]) && FText[end - 1] != u'>' &&
               FText[end - 1] != u'<')
            ++end;
        FTagName = TextSpan(FLower, FPos + 1, end - 1);
        if (FWithTags && !FInNoscript && IsAsciiLetter(next))
            Add(htTag, FTagName, FPos);
        FTagPos = FPos + 1;
        FMode = smAttributeTag;
        FType.clear();
        FName.clear();
        FHasName = false;
        FInTag = true;
        FKind = tkNone;
        FLinkIsStylesheet = false;
        FPendingStyle.reset();
        FPos = end;
        const QChar after = CharAt(FText, end);
        const bool attributesFollow = IsBlank(after) || after == u'<';
        if (FTagName == QLatin1String("noscript")) {
            FInNoscript = true;
            FMode = smGenericTag;
        } else if (FTagName == QLatin1String("form")) {
            ++FFormCount;
            FMode = smFormTag;
            FInForm = true;
            FKind = tkForm;
            FFormName.clear();
        } else if (next == u'/') {
            if (FTagName == QLatin1String("/form"))
                FInForm = false;
            else if (FTagName == QLatin1String("/noscript"))
                FInNoscript = false;
            SkipToPastGt();
            FInScript = FInStyle = false;
            EndTag();
        } else if (const TTagKind kind = KindOfTag(FTagName); kind != tkNone && attributesFollow) {
            FKind = kind;
        } else if (!(FInForm &&
                     (FTagName == QLatin1String("input") || FTagName == QLatin1String("select") ||
                      FTagName == QLatin1String("textarea")))) {
            FMode = smGenericTag;
        }
    }

    void SkipToPastGt() {
        const qsizetype gt = FText.indexOf(u'>', FPos - 1);
        FPos = gt < 0 ? FLength + 1 : int(gt) + 2;
    }

    // Script contents end at the first "</script" outside a code island, wherever it stands:
    // browsers end the element there even inside a string or a comment of the script.
    void SkipScriptContent() {
        while (FPos <= FLength) {
            const qsizetype lt = FLower.indexOf(u'<', FPos - 1);
            if (lt < 0) {
                FPos = FLength + 1;
                return;
            }
            FPos = int(lt) + 1;
            const QChar next = CharAt(FText, FPos + 1);
            if (next == u'?' || next == u'%') {
                SkipCodeIsland(FText, FPos, next);
                continue;
            }
            if (At(u"</script")) {
                const QChar after = CharAt(FText, FPos + 8);
                if (IsBlank(after) || after == u'/' || after == u'>') {
                    FInScript = false;
                    return;
                }
            }
            ++FPos;
        }
    }

    const QString& FText;
    const QString FLower;
    const int FLength;
    const bool FWithTags;
    THtmlItems& FItems;
    int FPos = 1;

    TScanMode FMode = smOutside;
    TTagKind FKind = tkNone;
    QString FTagName; // lower-cased, as written up to a blank, "<" or ">"
    int FTagPos = 0;  // after its "<"
    bool FInTag = false;
    bool FInForm = false;
    bool FInNoscript = false;
    bool FInScript = false;
    bool FInStyle = false;
    // A link's href is held back until its rel says "stylesheet", unless that came first.
    bool FLinkIsStylesheet = false;
    std::optional<THtmlItem> FPendingStyle;
    int FFormCount = 0;
    QString FFormName;
    QString FType; // the current tag's type, lower-cased
    QString FName;
    bool FHasName = false;
};

} // namespace

void AddHtmlItem(const THtmlItem& Item, THtmlItems& Items) {
    Items.push_back(Item);
}

void ParseHtmlItems(const QString& Text, bool WithTags, THtmlItems& Items) {
    Items.clear();
    if (Text.isEmpty())
        return;
    THtmlItemScanner(Text, WithTags, Items).Run();
}

void ParseHtmlItemsSkipTemplates(const QString& Text, THtmlItems& Items) {
    ParseHtmlItems(Text, false, Items);
    std::erase_if(Items, [](const THtmlItem& Item) {
        return Item.Text.contains(QLatin1String("{{")) || Item.Text.contains(QLatin1String("{%")) ||
               Item.Text.contains(QLatin1String("{#"));
    });
}
