/*
 * Reads the tags of a markup text into a small tree of elements and answers questions about it for
 * script completion: which interface an element has, and which names and ids can be offered.
 * BuildDomElements must fill the tree first; the lookups and the item functions only read it. The
 * tree has two levels at most, because only a form receives children. Keys written as script
 * expressions are reduced to a bare name or number before they are compared, and the tag table
 * translates between tags and interfaces in both directions.
 */
#include "language/jsdom.h"

#include "language/codeislands.h"
#include "language/markuptags.h"

#include "language/textscan.h"

#include <QStringList>

namespace {

// The tag table: "#", the key (a tag, or "input!" and an input type), "=", the interface.
const QString& DomInterfaceTable() {
    // Every key stands between "#" and "=", every interface between "=" and "#", so a plain text
    // search matches whole entries: "#a=" does not hit "#area=". The closing "#" at the very end
    // is needed for the last entry.
    static const QString table = QStringLiteral(
        "#a=HTMLAnchorElement#applet=HTMLAppletElement#area=HTMLAreaElement"
        "#audio=HTMLAudioElement#base=HTMLBaseElement#body=HTMLBodyElement#br=HTMLBRElement"
        "#button=HTMLButtonElement#canvas=HTMLCanvasElement#caption=HTMLTableCaptionElement"
        "#col=HTMLTableColElement#colgroup=HTMLTableColElement#data=HTMLDataElement"
        "#form=HTMLFormElement#frame=HTMLFrameElement#frameset=HTMLFrameSetElement"
        "#iframe=HTMLIFrameElement#img=HTMLImageElement#input!button=HTMLButtonElement"
        "#input!checkbox=HTMLInputElement#input!file=HTMLInputElement"
        "#input!hidden=HTMLInputElement#input!password=HTMLInputElement"
        "#input!radio=HTMLInputElement#input!reset=HTMLButtonElement"
        "#input!submit=HTMLButtonElement#input!text=HTMLInputElement"
        "#input!image=HTMLInputElement#label=HTMLLabelElement#link=HTMLLinkElement"
        "#meta=HTMLMetaElement#object=HTMLObjectElement#option=HTMLOptionElement"
        "#script=HTMLScriptElement#select=HTMLSelectElement#table=HTMLTableElement"
        "#td=HTMLTableCellElement#tr=HTMLTableRowElement#textarea=HTMLTextAreaElement"
        "#video=HTMLVideoElement#");
    return table;
}

// The interface of the entry Key, empty when the table has none.
QString LookUpInterface(const QString& Key) {
    const QString& table = DomInterfaceTable();
    const qsizetype at = table.indexOf(u'#' + Key + u'=');
    if (at < 0)
        return QString();
    // Skips the key and the two marks around it: for "br" the interface begins four characters
    // after the "#".
    const qsizetype from = at + Key.size() + 2;
    return table.mid(from, table.indexOf(u'#', from) - from);
}

bool IsForm(const TDomElement& Element) {
    return Element.TagType.compare(QLatin1String("form"), Qt::CaseInsensitive) == 0;
}

// The second form is what TagToDomInterface makes for a tag the table lacks, such as
// "HTMLElement#div".
bool IsGeneric(const QString& Interface) {
    return Interface == u"HTMLElement" || Interface.startsWith(QLatin1String("HTMLElement#"));
}

QString InterfaceOf(const TDomElement& Element) {
    return TagToDomInterface(Element.TagType, Element.AttrType, false);
}

// What a key selects: the text in its first brackets or parentheses (the whole key when it has
// none) without brackets, parentheses and quotes.
QString ReduceKey(const QString& Key) {
    // For example, forms["login"] gives login, [0] gives 0, and a quoted "a" without brackets
    // gives a.
    QString inner = Key;
    qsizetype open = -1;
    for (qsizetype i = 0; i < Key.size(); ++i)
        if (Key[i] == u'(' || Key[i] == u'[') {
            open = i;
            break;
        }
    if (open >= 0) {
        // If no closing mark follows, the rest of the key is taken.
        qsizetype close = open + 1;
        while (close < Key.size() && Key[close] != u')' && Key[close] != u']')
            ++close;
        inner = Key.mid(open + 1, close - open - 1);
    }
    QString result;
    for (const QChar c : std::as_const(inner))
        if (c != u'(' && c != u')' && c != u'[' && c != u']' && c != u'\'' && c != u'"' &&
            c != u'`')
            result += c;
    return result.trimmed();
}

// Only the digits 0 to 9 count, so a sign or a blank makes the key a name. A later conversion to a
// number can then fail only because the value is too large.
bool IsPosition(const QString& Key) {
    if (Key.isEmpty())
        return false;
    for (const QChar c : Key)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Searches depth first, an element before its children, and returns the first exact match. The
// element still belongs to the tree, so the pointer lasts no longer than it does.
const TDomElement* FindByAttribute(const TPDomElements& Elements, const QString& Key, bool ById) {
    for (const PTDomElement& e : Elements) {
        if ((ById ? e->AttrId : e->AttrName) == Key)
            return e.get();
        if (const TDomElement* child = FindByAttribute(e->Childs, Key, ById))
            return child;
    }
    return nullptr;
}

// Suffix names the parent of the elements. A text input named "q" in a form with the id "f" gets
// the text " - [input text <- form f]".
void AddElementItems(const TPDomElements& Elements, bool ById, const QString& Suffix, bool AsString,
                     const QString& FilePath, TPArrJsItems& Items) {
    for (size_t i = 0; i < Elements.size(); ++i) {
        const TDomElement& e = *Elements[i];
        const QString& value = ById ? e.AttrId : e.AttrName;
        if (!value.isEmpty()) {
            TJsItem item;
            item.Name = value;
            item.Text = QStringLiteral(" - [") + e.TagType;
            if (e.TagType.compare(QLatin1String("input"), Qt::CaseInsensitive) == 0 &&
                !e.AttrType.isEmpty())
                item.Text += u' ' + e.AttrType;
            if (!Suffix.isEmpty())
                item.Text += QStringLiteral(" <- ") + Suffix;
            item.Text += u']';
            item.ItemType = AsString ? jitString : jitDOMItem;
            item.FilePath = FilePath;
            InsertJsItemSorted(Items, item);
        }
        // Done even when the element itself had no value to list. The index stands in for the
        // caption's name when the parent has neither id nor name.
        if (!e.Childs.empty())
            AddElementItems(e.Childs, ById, DomElementCaption(e, QString::number(i)), AsString,
                            FilePath, Items);
    }
}

void AddNamedItems(const QString& Tag, const TPDomElements& Elements, bool AsString,
                   const QString& FilePath, TPArrJsItems& Items) {
    // Matching elements are appended in document order, a parent before its children, whereas
    // AddElementItems inserts its items sorted.
    for (const PTDomElement& e : Elements) {
        if (!e->AttrName.isEmpty() && e->TagType.compare(Tag, Qt::CaseInsensitive) == 0) {
            auto item = std::make_unique<TJsItem>();
            item->Name = e->AttrName;
            item->Text = QStringLiteral("% ") + Tag + QStringLiteral(" name from source%");
            item->ItemType = AsString ? jitString : jitParameter;
            item->FilePath = FilePath;
            Items.push_back(std::move(item));
        }
        AddNamedItems(Tag, e->Childs, AsString, FilePath, Items);
    }
}

// From Pos (after the opening tag of a script or style element) past its contents: to the
// first "</" + Name followed by a blank, "/" or ">" outside a code island, as browsers end the
// element; the end of the text when there is none.
int SkipRawText(const QString& Text, int Pos, const QString& Name) {
    const QString end = QStringLiteral("</") + Name;
    const int n = int(Text.size());
    while (Pos <= n) {
        // Positions here count from 1 while indexOf counts from 0, hence the shift by one here and
        // back again below.
        const qsizetype lt = Text.indexOf(u'<', Pos - 1);
        if (lt < 0)
            return n + 1;
        Pos = int(lt) + 1;
        const QChar next = CharAt(Text, Pos + 1);
        // An end tag written inside a code island must not end the element, so the island is
        // passed over as a whole.
        if (next == u'?' || next == u'%') {
            SkipCodeIsland(Text, Pos, next);
            continue;
        }
        if (QStringView(Text).mid(lt, end.size()).compare(end, Qt::CaseInsensitive) == 0) {
            // The character after the name decides: "</script>" ends a script, "</scripts>" does
            // not.
            const QChar after = CharAt(Text, Pos + int(end.size()));
            if (after == u' ' || after == u'\t' || after == u'\n' || after == u'\r' ||
                after == u'/' || after == u'>')
                return Pos;
        }
        ++Pos;
    }
    return Pos;
}

} // namespace

void BuildDomElements(const QString& Text, TPDomElements& Elements) {
    Elements.clear();
    // Points to the open form, which the tree owns. Growing Elements moves the owning pointers and
    // not the elements, so this one stays valid.
    TDomElement* form = nullptr;
    TMarkupTag tag;
    QStringList params;
    int pos = 1;
    while (FindNextTag(Text, pos, QString(), tag, false)) {
        // A tag left open at the end of the text is the last one: the walk goes no further.
        if (tag.Length <= 0)
            break;
        // Set before the end tag test, so that the continue below still moves on to the next tag.
        pos = tag.Position + tag.Length;
        // Apart from the end of a form, end tags are ignored: an input inside a div becomes the
        // div's sibling.
        if (tag.Name.startsWith(u'/')) {
            if (tag.Name.compare(QLatin1String("/form"), Qt::CaseInsensitive) == 0)
                form = nullptr;
            continue;
        }
        auto element = std::make_unique<TDomElement>();
        element->TagType = tag.Name;
        element->TagType.remove(u'<');
        // The list is shared by all rounds, so the parameters of the previous tag have to go
        // before the next tag is parsed.
        params.clear();
        TTagData data;
        data.TagStart = tag.Position;
        data.Params = &params;
        // Has to run before the attributes are asked for, as they are taken from the parsed data.
        ParseTagData(Text, data);
        element->AttrName = GetTagParam(data, QStringLiteral("name"));
        element->AttrId = GetTagParam(data, QStringLiteral("id"));
        element->AttrType = GetTagParam(data, QStringLiteral("type"));
        // What a script or a style element holds is no markup, whatever it looks like.
        const QString lower = element->TagType.toLower();
        // A tag that closes itself with "/" has no contents to pass over.
        if ((lower == u"script" || lower == u"style") && !tag.Contents.endsWith(u'/'))
            pos = SkipRawText(Text, pos, lower);
        // A form starts over at the top level, so forms never nest in one another.
        if (IsForm(*element)) {
            Elements.push_back(std::move(element));
            // Taken from the list because the local pointer is empty after the move.
            form = Elements.back().get();
        } else if (form) {
            form->Childs.push_back(std::move(element));
        } else {
            Elements.push_back(std::move(element));
        }
    }
}

void DisposeDomElements(TPDomElements& Elements) {
    // Destroys the elements, so pointers obtained from FindDomElementType must not be used
    // afterwards.
    Elements.clear();
}

// With Reverse, Tag holds an interface name and the result is a tag, empty when the table has no
// such interface. Otherwise the result is never empty.
QString TagToDomInterface(const QString& Tag, const QString& InputType, bool Reverse) {
    if (Reverse) {
        // The interface must be an entry's whole value: "Element" is no interface of the table.
        const QString& table = DomInterfaceTable();
        const qsizetype at = table.indexOf(u'=' + Tag + u'#');
        if (Tag.isEmpty() || at < 0)
            return QString();
        // Goes back from the "=" to the mark in front of the key. The first entry with the
        // interface decides: "HTMLTableColElement" gives "col", not "colgroup".
        const qsizetype start = table.lastIndexOf(u'#', at) + 1;
        QString key = table.mid(start, at - start);
        // Drops the input type, so "HTMLInputElement", found first at "input!checkbox", gives
        // "input".
        const qsizetype bang = key.indexOf(u'!');
        if (bang >= 0)
            key.truncate(bang);
        return key;
    }
    const QString tag = Tag.toLower();
    QString found;
    // An input without a type is a text input.
    const QString type =
        InputType.isEmpty() && tag == u"input" ? QStringLiteral("text") : InputType.toLower();
    // The type is tried for any tag, but only inputs have such entries. A button of type submit
    // finds nothing under "button!submit" and gets its interface from "button" below.
    if (!type.isEmpty())
        found = LookUpInterface(tag + u'!' + type);
    if (found.isEmpty())
        found = LookUpInterface(tag);
    return found.isEmpty() ? QStringLiteral("HTMLElement#") + Tag : found;
}

bool FindDomElementType(const QString& Key, bool ById, const TPDomElements& Elements,
                        const TDomElement*& Found, QString& Interface) {
    // Both results are cleared first, so a failed lookup leaves no value from an earlier call.
    Found = nullptr;
    Interface.clear();
    const QString key = ReduceKey(Key);
    if (key.isEmpty())
        return false;
    if (IsPosition(key)) {
        bool ok = false;
        const qsizetype index = key.toLongLong(&ok);
        // A number counts the top-level elements of every tag, not just the forms. A number past
        // the end or too large to convert finds nothing.
        if (ok && index < qsizetype(Elements.size()))
            Found = Elements[size_t(index)].get();
    } else {
        Found = FindByAttribute(Elements, key, ById);
    }
    if (Found)
        Interface = InterfaceOf(*Found);
    return Found != nullptr;
}

void AddDomElementItems(const TPDomElements& Elements, const QString& By, const QString& Suffix,
                        bool AsString, const QString& FilePath, TPArrJsItems& Items) {
    // Any value of By other than exactly "id" selects the names.
    AddElementItems(Elements, By == u"id", Suffix, AsString, FilePath, Items);
}

void AddNamedTagItems(const QString& Tag, const TPDomElements& Elements, bool AsString,
                      const QString& FilePath, TPArrJsItems& Items) {
    AddNamedItems(Tag, Elements, AsString, FilePath, Items);
}

void AddFormElementItems(const QString& Key, const TPDomElements& Elements, const QString& FilePath,
                         TPArrJsItems& Items) {
    const QString key = ReduceKey(Key);
    if (key.isEmpty())
        return;
    const bool position = IsPosition(key);
    bool ok = true;
    const qsizetype wanted = position ? key.toLongLong(&ok) : -1;
    // Reached with false only by a number too large to convert; nothing is added then.
    if (!ok)
        return;
    qsizetype forms = 0;
    for (const PTDomElement& e : Elements) {
        // Only forms advance the counter: among a div, a form, an input and a form, position 1
        // means the last one.
        const qsizetype index = IsForm(*e) ? forms++ : -1;
        const bool selected =
            position ? index >= 0 && index == wanted : e->AttrName == key || e->AttrId == key;
        if (!selected)
            continue;
        // The index of -1 for an element that is no form does not show in the caption: such an
        // element was matched by its name or id, and one of these is used instead.
        AddElementItems(e->Childs, false, DomElementCaption(*e, QString::number(index)), false,
                        FilePath, Items);
        return;
    }
}

// Elements inside forms take precedence over those at the top level. Names are compared exactly,
// and ids are not considered.
bool ElementTypeByName(const QString& Name, const TPDomElements& Elements, QString& Interface) {
    Interface.clear();
    if (Name.isEmpty())
        return false;
    for (const PTDomElement& form : Elements) {
        for (const PTDomElement& e : form->Childs) {
            if (e->AttrName != Name)
                continue;
            const QString found = InterfaceOf(*e);
            // A match without a specific interface does not end the search, so a div named "x"
            // gives way to a later input with the same name.
            if (!IsGeneric(found)) {
                Interface = found;
                return true;
            }
        }
    }
    for (const PTDomElement& e : Elements) {
        if (e->AttrName != Name)
            continue;
        const QString found = InterfaceOf(*e);
        if (!IsGeneric(found)) {
            Interface = found;
            return true;
        }
    }
    return false;
}

QString DomElementCaption(const TDomElement& Element, const QString& Fallback) {
    // The id comes before the name, so a form with the id "f" and the name "login" is shown as
    // "form f". The reference binds to one of three existing strings, without a copy.
    const QString& which = !Element.AttrId.isEmpty()     ? Element.AttrId
                           : !Element.AttrName.isEmpty() ? Element.AttrName
                                                         : Fallback;
    return Element.TagType + u' ' + which;
}
