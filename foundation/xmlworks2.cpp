/*
 * Turns objects with a property list into XML text and applies such text back to them, with
 * collections of items as the main case. Writing walks XMLProperties, converts each value
 * according to its kind and escapes it. Reading goes through ParseXMLFragment, whose node tree
 * TXMLReader applies to the object while gathering errors, and those are thrown as one exception
 * after all readable parts are in place. Tag names come from class names, so writer and reader
 * agree on them without a table. A collection owns its items, each item points back to its
 * collection, and the position in that list is the item's index. File and stream methods wrap the
 * same text conversion.
 */
#include "foundation/xmlworks2.h"

#include "foundation/myunicode.h"
#include "foundation/xmlfragment.h"
#include "foundation/xmlvariants.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSet>

#include <algorithm>

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QByteArray Declaration = QByteArrayLiteral("<?xml version = \"1.0\"?>");

// Conversion failures inside one value; the reader adds the element's name.
class TXMLValueError : public EProgramError {
public:
    using EProgramError::EProgramError;
};

// "<Name>" + Content + "</Name>".
QString Element(const QString& name, const QString& content) {
    return QLatin1Char('<') + name + QLatin1Char('>') + content + QStringLiteral("</") + name +
           QLatin1Char('>');
}

// The width is a minimum, so longer codes are not cut: U+0026 gives "&#x26;", U+20AC gives
// "&#x20AC;" and U+1F600 gives "&#x1F600;".
QString Reference(char32_t c) {
    return QStringLiteral("&#x") +
           QString::number(c, 16).toUpper().rightJustified(c <= 0xFF ? 2 : 4, QLatin1Char('0')) +
           QLatin1Char(';');
}

// Decides which characters XMLEscapeText may leave raw. The ampersand has to be refused first,
// because its Unicode category is Punctuation_Other and the switch below would let it through. The
// angle brackets need no test of their own: they are math symbols and end in the default branch.
bool IsTextSafe(char16_t c) {
    if (c == u'&')
        return false;
    // Tab, the line breaks, U+0085 and the soft hyphen belong to control or format categories, so
    // without this test they would be written as references.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0xAD)
        return true;
    const QChar ch(c);
    if (ch.isLetter() || ch.category() == QChar::Number_DecimalDigit)
        return true;
    switch (ch.category()) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// A narrower set than IsTextSafe: the ranges take in the digits, the letters and some ASCII
// punctuation, while quotes, ampersand, angle brackets and everything above 'z' fall outside. Text
// escaped with it is therefore pure ASCII.
bool IsAnsiSafe(char16_t c) {
    return c == u' ' || c == u'!' || (c >= u',' && c <= u';') || c == u'=' ||
           (c >= u'A' && c <= u']') || c == u'_' || (c >= u'a' && c <= u'z');
}

// White space at the ends of a value would be taken for layout and trimmed on reading: write it
// as references instead. Escaped text holds raw characters up to U+0020 only where the value had
// white space.
QString ProtectEdges(const QString& escaped) {
    qsizetype lead = 0;
    while (lead < escaped.size() && escaped[lead].unicode() <= 0x20)
        ++lead;
    // The value is white space throughout, so every character becomes a reference: two blanks give
    // "&#x20;&#x20;". An empty string also ends here and stays empty.
    if (lead == escaped.size()) {
        QString all;
        for (QChar c : escaped)
            all += Reference(c.unicode());
        return all;
    }
    qsizetype tail = escaped.size();
    while (tail > lead && escaped[tail - 1].unicode() <= 0x20)
        --tail;
    if (lead == 0 && tail == escaped.size())
        return escaped;
    // Only the two ends are rewritten, white space inside stays raw: " a b " becomes "&#x20;a
    // b&#x20;".
    QString out;
    for (qsizetype i = 0; i < lead; ++i)
        out += Reference(escaped[i].unicode());
    out += QStringView(escaped).mid(lead, tail - lead);
    for (qsizetype i = tail; i < escaped.size(); ++i)
        out += Reference(escaped[i].unicode());
    return out;
}

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Replaces hexadecimal character references in one pass and copies everything else. Only "&#x"
// with a small x starts a reference, so a named entity such as "&amp;" comes out unchanged.
// Decoded characters are not scanned again: "&#x26;#x41;" gives the text "&#x41;", not "A".
QString DecodeReferences(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text[i] == QLatin1Char('&') && text.mid(i + 1, 2) == QLatin1String("#x")) {
            const qsizetype first = i + 3;
            qsizetype digits = 0;
            // Counting stops at seven, one more than the full form accepts, so that a run of seven
            // or more digits is told apart from one of six.
            while (first + digits < n && digits < 7 && IsHexDigit(text[first + digits].unicode()))
                ++digits;
            // The full form needs one to six digits and the closing semicolon. "&#x20AC;" has
            // four, gives U+20AC and moves i on by eight characters.
            if (digits >= 1 && digits <= 6 && first + digits < n &&
                text[first + digits] == QLatin1Char(';')) {
                const uint code = text.mid(first, digits).toUInt(nullptr, 16);
                if (code <= 0x10FFFF) {
                    // A QChar holds 16 bits, so a code above U+FFFF is stored as a surrogate pair:
                    // 1F600 becomes D83D DE00.
                    if (code > 0xFFFF) {
                        out += QChar(QChar::highSurrogate(code));
                        out += QChar(QChar::lowSurrogate(code));
                    } else {
                        out += QChar(static_cast<char16_t>(code));
                    }
                    i = first + digits + 1;
                    continue;
                }
            }
            if (digits >= 2) {
                // The older short form: two digits, then one character that is dropped.
                out += QChar(static_cast<char16_t>(text.mid(first, 2).toUInt(nullptr, 16)));
                // If the text ends right after the two digits there is no character to drop and
                // first + 3 would be n + 1; the minimum keeps i within the text.
                i = qMin(first + 3, n);
                continue;
            }
        }
        // An ampersand that starts no readable reference also arrives here and is kept as it
        // stands.
        out += text[i];
        ++i;
    }
    return out;
}

// Strips every character up to U+0020 from both ends, control characters included, but not a
// no-break space. It must run before references are decoded: the edge white space that
// ProtectEdges wrote as references then survives.
QString TrimLayout(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Exchanges bits 0 to 7 with bits 16 to 23 and keeps the other two bytes: 0x000000FF becomes
// 0x00FF0000. Applying it twice gives the first value back, so writing and reading a color use the
// same function.
int SwapRedBlue(int value) {
    const auto v = static_cast<quint32>(value);
    return static_cast<int>((v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu));
}

// The comma text of a string list: items with blanks, control characters, commas or quotes are
// quoted, quotes inside doubled.
QString ListToCommaText(const QStringList& list) {
    // A single empty item would give empty text, the same as a list without items, so it is
    // written as a pair of quotes.
    if (list.size() == 1 && list.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (QString item : list) {
        // The list of a b and x"y comes out as "a b","x""y". An empty item among others needs no
        // quotes, since the commas around it mark its place: a,,b.
        const bool quote = std::any_of(item.cbegin(), item.cend(), [](QChar c) {
            return c.unicode() <= 0x20 || c == QLatin1Char('"') || c == QLatin1Char(',');
        });
        if (quote)
            item = QLatin1Char('"') + item.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                   QLatin1Char('"');
        parts << item;
    }
    return parts.join(QLatin1Char(','));
}

// Reads what ListToCommaText writes and also accepts blanks as separators, so that a b gives two
// items. Blanks around an item are dropped unless they stand inside quotes.
QStringList CommaTextToList(const QString& text) {
    QStringList list;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // A NUL (from "&#x00;" or a damaged file) separates like a blank: an unquoted item never
    // holds one, and an item that stopped at it must not be read again.
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= 0x20)
            ++i;
    };
    skipBlanks();
    while (i < n) {
        const qsizetype passStart = i;
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            // Takes characters up to the closing quote, with a doubled quote standing for one. If
            // the closing quote is absent, the item runs to the end of the text.
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > 0x20 && text[i] != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        list << item;
        skipBlanks();
        // A comma as the last character announces one more, empty item: "a," gives a and an empty
        // string. Without this the item would be lost, as the loop ends once i reaches n.
        if (i < n && text[i] == QLatin1Char(',')) {
            if (i + 1 == n)
                list << QString();
            ++i;
            skipBlanks();
        }
        if (i == passStart) // every pass takes at least one character
            ++i;
    }
    return list;
}

// The kinds whose content is filled in place through an accessor instead of being assigned with
// Set. The reader and the DTD code both branch on this.
bool IsObjectKind(TXMLPropertyKind kind) {
    return kind == TXMLPropertyKind::Object || kind == TXMLPropertyKind::StringList ||
           kind == TXMLPropertyKind::Interface;
}

// The content of a held object without its own tag, as the property's name already supplies the
// enclosing element. The IXMLObject interface is asked first, so a collection or item that
// implements it uses that implementation. No object gives empty content.
QString ObjectElementText(TXMLPersistent* object) {
    if (!object)
        return QString();
    if (auto* x = dynamic_cast<IXMLObject*>(object))
        return x->GetElementText();
    if (auto* c = dynamic_cast<TXMLCollection*>(object))
        return c->GetElementText();
    if (auto* i = dynamic_cast<TXMLCollectionItem*>(object))
        return i->GetElementText();
    return QString();
}

// The content of one property's element, already escaped where its kind needs it.
// TXMLReader::Value and HeldObject are the way back, so a change to a format here has to be
// matched there.
QString ValueText(const TXMLPersistent& object, const TXMLProperty& p) {
    switch (p.Kind) {
    case TXMLPropertyKind::Integer:
        return QString::number(p.Get(object).toInt());
    case TXMLPropertyKind::Color: {
        // The swap puts the low byte of the stored color first among the six digits: 0x000000FF is
        // written as $FF0000. A nonzero top byte makes the text longer than six digits.
        const auto rgb = static_cast<quint32>(SwapRedBlue(p.Get(object).toInt()));
        return QLatin1Char('$') +
               QString::number(rgb, 16).toUpper().rightJustified(6, QLatin1Char('0'));
    }
    case TXMLPropertyKind::Int64:
        return QString::number(p.Get(object).toLongLong());
    case TXMLPropertyKind::Enumeration: {
        // An ordinal outside the list of names has no text of its own and is written as a number.
        const int ordinal = p.Get(object).toInt();
        if (ordinal >= 0 && ordinal < p.EnumNames.size())
            return XMLEscapeAnsi(p.EnumNames[ordinal]);
        return QString::number(ordinal);
    }
    case TXMLPropertyKind::Char:
        return XMLEscapeAnsi(QString(p.Get(object).value<QChar>()));
    case TXMLPropertyKind::Float:
        return XMLFloatToText(p.Get(object).toDouble());
    case TXMLPropertyKind::DateTime:
        return XMLDateTimeToText(p.Get(object).toDateTime());
    case TXMLPropertyKind::Date:
        return XMLDateToText(p.Get(object).toDate());
    case TXMLPropertyKind::Time:
        return XMLTimeToText(p.Get(object).toTime());
    case TXMLPropertyKind::String:
        return XMLEscapeText(p.Get(object).toString());
    // Written without escaping, because the value is itself markup. It has to be well-formed, or
    // the text around it can no longer be parsed as intended.
    case TXMLPropertyKind::XMLString:
        return p.Get(object).toString();
    case TXMLPropertyKind::Variant:
        return VariantToXML(p.Get(object));
    case TXMLPropertyKind::Object:
        return ObjectElementText(p.Object(object));
    case TXMLPropertyKind::StringList: {
        const QStringList* list = p.List(object);
        return list ? XMLEscapeText(ListToCommaText(*list)) : QString();
    }
    case TXMLPropertyKind::Interface: {
        const IXMLObject* x = p.Interface(object);
        return x ? x->GetElementText() : QString();
    }
    }
    return QString();
}

QString PropertiesText(const TXMLPersistent& object) {
    QString text;
    for (const TXMLProperty& p : object.XMLProperties())
        text += Element(p.Name, ValueText(object, p)) + LineEnd;
    return text;
}

// Matches without regard to case and returns the first hit, or null for an unknown name, which the
// reader passes over. The pointer leads into the list that XMLProperties returns by reference, so
// it is good only as long as that list stands unchanged.
const TXMLProperty* FindProperty(const TXMLPersistent& object, const QString& name) {
    for (const TXMLProperty& p : object.XMLProperties())
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QString DTDSequenceOf(const TXMLPersistent& object) {
    QStringList names;
    for (const TXMLProperty& p : object.XMLProperties())
        names << p.Name;
    return names.join(QStringLiteral(", "));
}

QString HeldSequence(TXMLPersistent* object) {
    if (!object)
        return QString();
    if (auto* x = dynamic_cast<IXMLObject*>(object))
        return x->getDTDSequence();
    if (auto* c = dynamic_cast<TXMLCollection*>(object))
        return c->getDTDSequence();
    if (auto* i = dynamic_cast<TXMLCollectionItem*>(object))
        return i->getDTDSequence();
    return QString();
}

// Declarations are gathered once per element name: a class that holds a collection of its own
// kind (folders in folders) would otherwise be declared without end, and a name may be declared
// only once anyway.
void AppendPropertiesDTD(const TXMLPersistent& object, QSet<QString>& declared, QString& text);

void AppendCollectionDTD(const TXMLCollection& collection, QSet<QString>& declared, QString& text) {
    const QString itemTag = collection.getItemTagName();
    if (!declared.contains(itemTag)) {
        // The tag has to be entered before the item's properties are followed. If the item holds a
        // collection of its own kind, the inner call then finds the tag declared and the recursion
        // ends.
        declared.insert(itemTag);
        // A fresh item is made just to ask for its properties, so the declarations come out
        // complete for an empty collection too.
        const auto sample = collection.ItemClass().Create();
        text += QStringLiteral("<!ELEMENT ") + itemTag + QLatin1Char('(') +
                sample->getDTDSequence() + QStringLiteral(")>") + LineEnd;
        AppendPropertiesDTD(*sample, declared, text);
    }
    AppendPropertiesDTD(collection, declared, text);
}

void AppendHeldDTD(TXMLPersistent* object, QSet<QString>& declared, QString& text) {
    if (!object)
        return;
    if (auto* x = dynamic_cast<IXMLObject*>(object))
        text += x->getDTDElements();
    else if (auto* c = dynamic_cast<TXMLCollection*>(object))
        AppendCollectionDTD(*c, declared, text);
    else if (auto* i = dynamic_cast<TXMLCollectionItem*>(object))
        AppendPropertiesDTD(*i, declared, text);
}

// Declares each property once and follows held objects. The set is shared by the whole recursion,
// so where two classes have a property of the same name the first one met supplies the
// declaration.
void AppendPropertiesDTD(const TXMLPersistent& object, QSet<QString>& declared, QString& text) {
    for (const TXMLProperty& p : object.XMLProperties()) {
        if (declared.contains(p.Name))
            continue;
        declared.insert(p.Name);
        QString model;
        if (p.Kind == TXMLPropertyKind::Object)
            model = HeldSequence(p.Object(object));
        else if (!IsObjectKind(p.Kind))
            model = QStringLiteral("#PCDATA");
        text += QStringLiteral("<!ELEMENT ") + p.Name + QLatin1Char('(') + model +
                QStringLiteral(")>") + LineEnd;
        if (p.Kind == TXMLPropertyKind::Object)
            AppendHeldDTD(p.Object(object), declared, text);
    }
}

// Called after the tree has been applied: when this throws, the target already holds everything
// that could be read. The exception carries one line per error.
void ThrowErrors(const QStringList& errors) {
    if (!errors.isEmpty())
        throw EXMLException(errors.join(QLatin1Char('\n')));
}

} // namespace

// Applies element trees to collections and items. Errors are collected, not thrown, so that one
// bad value costs that value alone and never the rest of a file.
struct TXMLReader {
    // Held by reference, so the fragment must outlive the reader. The nodes handed to the methods
    // must come from this same fragment, as Content is asked for their raw text.
    const TXMLFragment& Fragment;
    QStringList Errors;

    void Collection(TXMLCollection& collection, const TXMLNode& node) {
        // Existing items are destroyed first, so reading replaces them and never merges, and
        // pointers to earlier items become invalid. The collection's own properties are not reset:
        // one absent from the text keeps its value.
        collection.Clear();
        const QString itemTag = collection.getItemTagName();
        for (const TXMLNode& child : node.Children) {
            // An element that was cut short is left out, since its content may be only part of a
            // value. Children after it are still looked at.
            if (!child.Complete)
                continue;
            // The item tag is tested before the property names and with exact case, whereas
            // properties match in any case. A property named like the item tag would therefore be
            // read as an item.
            if (child.Name == itemTag)
                Properties(*collection.Add(), child);
            else if (const TXMLProperty* p = FindProperty(collection, child.Name))
                Property(collection, *p, child);
        }
    }

    void Properties(TXMLPersistent& object, const TXMLNode& node) {
        for (const TXMLNode& child : node.Children) {
            if (!child.Complete)
                continue;
            if (const TXMLProperty* p = FindProperty(object, child.Name))
                Property(object, *p, child);
        }
    }

    void Property(TXMLPersistent& object, const TXMLProperty& p, const TXMLNode& node) {
        // A value without a setter is read-only and is skipped without an error. Held objects pass
        // even so, because they are filled through their accessor.
        if (!p.Set && !IsObjectKind(p.Kind))
            return;
        const QString raw = Fragment.Content(node);
        // An empty element means no value given: the property keeps what it had. In an item just
        // added that is its initial value.
        if (raw.isEmpty())
            return;
        if (IsObjectKind(p.Kind)) {
            // A failure inside a held object becomes one entry under the property's name, and the
            // remaining properties are still read.
            try {
                HeldObject(object, p, node, raw);
            } catch (const std::exception& e) {
                Errors << QStringLiteral("(%1)Error with property - %2")
                              .arg(QString::fromUtf8(e.what()), p.Name);
            }
            return;
        }
        try {
            // Value runs before Set, so text that does not convert never reaches the setter and
            // the property stays unchanged.
            p.Set(object, Value(object, p, raw));
        } catch (const std::exception& e) {
            Errors << QStringLiteral("(%1)Error Processing XML - %2")
                          .arg(QString::fromUtf8(e.what()), node.Name);
        }
    }

    void HeldObject(TXMLPersistent& object, const TXMLProperty& p, const TXMLNode& node,
                    const QString& raw) {
        if (p.Kind == TXMLPropertyKind::StringList) {
            if (QStringList* list = p.List(object))
                *list = CommaTextToList(XMLUnescapeText(raw));
            return;
        }
        if (p.Kind == TXMLPropertyKind::Interface) {
            if (IXMLObject* x = p.Interface(object))
                x->SetElementText(raw);
            return;
        }
        // An IXMLObject receives the raw text and does its own reading, while collections and
        // items reuse the node already parsed and add to the same error list. If no object is
        // held, every cast gives null and the element is ignored.
        TXMLPersistent* held = p.Object(object);
        if (auto* x = dynamic_cast<IXMLObject*>(held))
            x->SetElementText(raw);
        else if (auto* c = dynamic_cast<TXMLCollection*>(held))
            Collection(*c, node);
        else if (auto* i = dynamic_cast<TXMLCollectionItem*>(held))
            Properties(*i, node);
    }

    // Raw unescaped and read by Parse; text Parse refuses is a value error naming What.
    template <class T>
    static T Parsed(const QString& raw, bool (*parse)(const QString&, T&), const char* what) {
        const QString text = XMLUnescapeText(raw);
        T v{};
        if (!parse(text, v))
            throw TXMLValueError(QStringLiteral("'%1' is not a valid %2").arg(text, what));
        return v;
    }

    static QVariant Value(const TXMLPersistent& object, const TXMLProperty& p, const QString& raw) {
        switch (p.Kind) {
        case TXMLPropertyKind::Integer:
        case TXMLPropertyKind::Color: {
            // The text has the bytes in the order ValueText wrote them, so the same swap restores
            // the stored form; a plain integer is taken as read.
            const int v = Parsed(raw, XMLTextToInt, "integer value");
            return p.Kind == TXMLPropertyKind::Color ? SwapRedBlue(v) : v;
        }
        case TXMLPropertyKind::Int64:
            return QVariant::fromValue(Parsed(raw, XMLTextToInt64, "integer value"));
        case TXMLPropertyKind::Enumeration: {
            const QString text = XMLUnescapeText(raw);
            for (int i = 0; i < p.EnumNames.size(); ++i)
                if (p.EnumNames[i].compare(text, Qt::CaseInsensitive) == 0)
                    return i;
            // A name the type does not know is refused, never turned into some other value.
            throw TXMLValueError(
                QStringLiteral("'%1' is not a valid value of %2").arg(text, p.Name));
        }
        // Takes the first UTF-16 unit and ignores the rest; when nothing remains after trimming,
        // the result is the null character.
        case TXMLPropertyKind::Char: {
            const QString text = XMLUnescapeAnsi(raw);
            return QVariant::fromValue(text.isEmpty() ? QChar() : text[0]);
        }
        case TXMLPropertyKind::Float:
            return Parsed(raw, XMLTextToFloat, "floating point value");
        case TXMLPropertyKind::DateTime:
            return Parsed(raw, XMLTextToDateTime, "date and time");
        case TXMLPropertyKind::Date:
            return Parsed(raw, XMLTextToDate, "date");
        case TXMLPropertyKind::Time:
            return Parsed(raw, XMLTextToTime, "time");
        case TXMLPropertyKind::String:
            return XMLUnescapeText(raw);
        // Neither trimmed nor decoded, to match ValueText, which writes this kind without
        // escaping.
        case TXMLPropertyKind::XMLString:
            return raw;
        // The current value goes along because VariantFromXML may refill an existing array or keep
        // the value as it was.
        case TXMLPropertyKind::Variant:
            return VariantFromXML(p.Get(object), raw);
        // Object kinds do not come this far: Property hands them to HeldObject.
        default:
            return QVariant();
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Names, escaping, files

int CompareXMLPropertyNames(const QString& a, const QString& b) {
    // Clearing bit 5 folds ASCII letters to upper case: 'a' (0x61) becomes 0x41. Other characters
    // are folded too, so digits turn into 0x10 to 0x19, which still sorts them before letters.
    // Where one name is the beginning of the other, the shorter comes first.
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int ca = a[i].unicode() & 0xFFDF;
        const int cb = b[i].unicode() & 0xFFDF;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

TXMLPropertyList SortXMLProperties(TXMLPropertyList properties) {
    // Stable, so names that differ only in case keep the order in which they were given.
    std::stable_sort(properties.begin(), properties.end(),
                     [](const TXMLProperty& a, const TXMLProperty& b) {
                         return CompareXMLPropertyNames(a.Name, b.Name) < 0;
                     });
    return properties;
}

const TXMLPropertyList& TXMLPersistent::XMLProperties() const {
    // One shared empty list, static because the caller receives a reference that must outlive the
    // call.
    static const TXMLPropertyList none;
    return none;
}

QString XMLElementNameOfClass(const QString& className) {
    // Drops the first letter and cuts at the first "Collection": TFolderCollection and
    // TFolderCollectionItem both give Folder. A class name without that word gives an empty tag,
    // so the naming scheme is part of the file format.
    const QString name = className.mid(1);
    const qsizetype at = name.indexOf(QLatin1String("Collection"));
    return at >= 0 ? name.left(at) : QString();
}

namespace {

// Writes every character the caller's test rejects as a reference. A character beyond the
// basic plane is one reference of its code point: references of its two surrogate halves are
// no characters to an XML reader.
QString EscapeUnless(const QString& text, bool (*IsSafe)(char16_t)) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A surrogate without its partner is not caught here; both tests reject it and it is
        // written as a reference to its own code.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += Reference(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (IsSafe(c.unicode())) {
            out += c;
        } else {
            out += Reference(c.unicode());
        }
    }
    // Has to come last: the tests leave blanks raw, and only the finished text shows which of them
    // stand at the ends.
    return ProtectEdges(out);
}

} // namespace

// Letters of any script stay readable: "é<1" becomes "é&#x3C;1", where XMLEscapeAnsi gives
// "&#xE9;&#x3C;1".
QString XMLEscapeText(const QString& text) {
    return EscapeUnless(text, IsTextSafe);
}

QString XMLEscapeAnsi(const QString& text) {
    return EscapeUnless(text, IsAnsiSafe);
}

QString XMLUnescapeText(const QString& text) {
    const QString value = TrimLayout(text);
    // The opening mark has nine characters and the closing one three, hence 9 and 12:
    // "<![CDATA[a&b]]>" has 15, which leaves the three of "a&b". Nothing inside is decoded. The
    // lower limit of zero matters for a section cut short, since mid takes a negative length as
    // everything to the end.
    if (value.startsWith(QLatin1String("<![CDATA["), Qt::CaseInsensitive))
        return value.mid(9, qMax<qsizetype>(0, value.size() - 12));
    return DecodeReferences(value);
}

QString XMLUnescapeAnsi(const QString& text) {
    return XMLUnescapeText(text);
}

QString LoadUtf8File(const QString& fileName) {
    // A file that does not exist counts as empty text, not as an error; only a failure while
    // reading throws.
    if (!QFileInfo::exists(fileName))
        return QString();
    try {
        // Read as UTF-8 without a mark of its own, so that a mark in the file stays as a
        // leading U+FEFF, as the callers expect; the reader passes over it.
        TEncodingPtr encoding = NoBOMUtf8Encoding();
        return LoadTextFile(fileName, encoding, false);
    } catch (const ETextFileError& e) {
        throw EXMLIOException(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Items

QString TXMLCollectionItem::getTagName() const {
    return XMLElementNameOfClass(ClassName());
}

QString TXMLCollectionItem::XML() const {
    return Element(getTagName(), GetElementText());
}

void TXMLCollectionItem::SetXML(const QString& text) {
    const TXMLFragment fragment = ParseXMLFragment(text);
    TXMLReader reader{fragment, {}};
    // Without an element of the item's tag nothing is applied and the item keeps its values.
    if (const TXMLNode* node = FindXMLChild(fragment.Root, getTagName()))
        reader.Properties(*this, *node);
    // Added after reading, so that damage to the text does not hold back the properties found
    // before it, and placed first because it may explain the errors that follow.
    if (!fragment.Error.isEmpty())
        reader.Errors.prepend(QStringLiteral("Malformed XML: ") + fragment.Error);
    ThrowErrors(reader.Errors);
}

QString TXMLCollectionItem::GetElementText() const {
    return PropertiesText(*this);
}

void TXMLCollectionItem::SetElementText(const QString& text) {
    const TXMLFragment fragment = ParseXMLFragment(text);
    TXMLReader reader{fragment, {}};
    // The text is the content without the item's own tag, so the fragment's root stands in for the
    // item's element.
    reader.Properties(*this, fragment.Root);
    if (!fragment.Error.isEmpty())
        reader.Errors.prepend(QStringLiteral("Malformed XML: ") + fragment.Error);
    ThrowErrors(reader.Errors);
}

QString TXMLCollectionItem::getDTDElements() const {
    QSet<QString> declared;
    QString text;
    AppendPropertiesDTD(*this, declared, text);
    return text;
}

QString TXMLCollectionItem::getDTDSequence() const {
    return DTDSequenceOf(*this);
}

// Searches the owner's list, so the cost grows with the number of items. An item that belongs to
// no collection gives -1.
int TXMLCollectionItem::Index() const {
    if (!FCollection)
        return -1;
    const auto& items = FCollection->FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

void TXMLCollectionItem::SetIndex(int index) {
    const int from = Index();
    if (from < 0 || from == index)
        return;
    auto& items = FCollection->FItems;
    // Checked before anything is moved, so a refused index leaves the order as it was.
    if (index < 0 || index >= static_cast<int>(items.size()))
        throw std::out_of_range(
            QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
    // The owning pointer is moved out first, as erase would otherwise destroy this very item. The
    // index counts in the list without the item: in A, B, C, moving A to 2 gives B, C, A.
    auto item = std::move(items[from]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + index, std::move(item));
}

// Hands the item over to the end of the other collection. The object itself stays where it is, so
// pointers to it remain valid. Passing null, or calling this on an item that has no collection,
// does nothing.
void TXMLCollectionItem::SetCollection(TXMLCollection* collection) {
    if (!collection || collection == FCollection || !FCollection)
        return;
    const int from = Index();
    auto& items = FCollection->FItems;
    auto item = std::move(items[from]);
    items.erase(items.begin() + from);
    FCollection = collection;
    collection->FItems.push_back(std::move(item));
}

// ---------------------------------------------------------------------------------------------
// Collections

TXMLCollection::TXMLCollection(TXMLItemClass itemClass) : FItemClass(std::move(itemClass)) {}

TXMLCollection::~TXMLCollection() = default;

QString TXMLCollection::getTagName() const {
    return XMLElementNameOfClass(ClassName()) + QStringLiteral("-list");
}

// The name is known only to an item, so one is created for the question and the answer is kept for
// later calls.
QString TXMLCollection::ItemClassName() const {
    if (FItemClassName.isEmpty())
        FItemClassName = FItemClass.Create()->ClassName();
    return FItemClassName;
}

QString TXMLCollection::getItemTagName() const {
    return XMLElementNameOfClass(ItemClassName());
}

QString TXMLCollection::XML() const {
    return Element(getTagName(), GetElementText());
}

void TXMLCollection::SetXML(const QString& text) {
    const TXMLFragment fragment = ParseXMLFragment(text);
    TXMLReader reader{fragment, {}};
    if (const TXMLNode* root = FindXMLChild(fragment.Root, getTagName())) {
        reader.Collection(*this, *root);
    } else {
        // Also a root element cut short: its complete items are still read.
        const TXMLNode* cut = nullptr;
        // If several elements bear the name, the last one is used. Case is ignored here.
        for (const TXMLNode& child : fragment.Root.Children)
            if (child.Name.compare(getTagName(), Qt::CaseInsensitive) == 0)
                cut = &child;
        // Text without the root element empties the collection, so old items are never mistaken
        // for loaded ones.
        if (cut)
            reader.Collection(*this, *cut);
        else
            Clear();
    }
    if (!fragment.Error.isEmpty())
        reader.Errors.prepend(QStringLiteral("Malformed XML: ") + fragment.Error);
    ThrowErrors(reader.Errors);
}

QString TXMLCollection::GetElementText() const {
    QString text = PropertiesText(*this);
    const QString tag = getItemTagName();
    for (const auto& item : FItems)
        text += Element(tag, item->GetElementText()) + LineEnd;
    return text;
}

void TXMLCollection::SetElementText(const QString& text) {
    const TXMLFragment fragment = ParseXMLFragment(text);
    TXMLReader reader{fragment, {}};
    reader.Collection(*this, fragment.Root);
    if (!fragment.Error.isEmpty())
        reader.Errors.prepend(QStringLiteral("Malformed XML: ") + fragment.Error);
    ThrowErrors(reader.Errors);
}

QString TXMLCollection::getPropertiesXML() const {
    return PropertiesText(*this);
}

QString TXMLCollection::getSubsetElementText(int start, int count) const {
    // Start must be the index of an existing item, so an empty collection refuses every start,
    // even with a count of zero.
    if (start < 0 || start >= Count())
        throw EXMLException(QStringLiteral("Invalid Start (%1)").arg(start));
    // A range beyond the end is refused, not shortened: with five items and a start of 3, a count
    // of 2 passes and 3 throws.
    if (count < 0 || start + count > Count())
        throw EXMLException(QStringLiteral("Invalid Ct (%1)").arg(count));
    QString text = PropertiesText(*this);
    for (int i = start; i < start + count; ++i)
        text += FItems[i]->XML();
    return text;
}

QString TXMLCollection::getDTDElements() const {
    QSet<QString> declared;
    QString text;
    AppendCollectionDTD(*this, declared, text);
    return text;
}

QString TXMLCollection::getDTDSequence() const {
    QString sequence = getItemTagName() + QLatin1Char('*');
    const QString own = DTDSequenceOf(*this);
    if (!own.isEmpty())
        sequence += QStringLiteral(", ") + own;
    return sequence;
}

TXMLCollectionItem* TXMLCollection::GetXMLCollectionItem(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range(
            QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
    return FItems[index].get();
}

void TXMLCollection::SetXMLCollectionItem(int index, const TXMLCollectionItem& item) {
    TXMLCollectionItem* target = GetXMLCollectionItem(index);
    // Copies by way of the XML text, so only what the properties express is carried over. Copying
    // an item onto itself is skipped.
    if (target != &item)
        target->SetElementText(item.GetElementText());
}

TXMLCollectionItem* TXMLCollection::Add() {
    auto item = FItemClass.Create();
    // The back pointer is set before the item enters the list, as Index and SetCollection depend
    // on it. The collection keeps ownership; the returned pointer holds until the item is deleted,
    // even when the list grows.
    item->FCollection = this;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

void TXMLCollection::Delete(int index) {
    // Called only for its range check, which throws before erase could be given a bad position.
    GetXMLCollectionItem(index);
    FItems.erase(FItems.begin() + index);
}

void TXMLCollection::Clear() {
    FItems.clear();
}

// Binary search: the items must already be in ascending order of the key that compare uses. A
// positive result means the key lies after the item. With 10, 20, 30, 40 and key 30, the first
// probe is 20, then lo becomes 2 and the second probe hits. Among equal keys any one may be
// returned; an empty collection gives null.
TXMLCollectionItem*
TXMLCollection::FindInt(int key,
                        const std::function<int(int, const TXMLCollectionItem&)>& compare) const {
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare(key, *FItems[mid]);
        if (c == 0)
            return FItems[mid].get();
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// The same search with a string key. Compare must follow the rule the items were sorted by, case
// included, or present items can be missed.
TXMLCollectionItem* TXMLCollection::FindStr(
    const QString& key,
    const std::function<int(const QString&, const TXMLCollectionItem&)>& compare) const {
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare(key, *FItems[mid]);
        if (c == 0)
            return FItems[mid].get();
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// A negative result puts the first item ahead, and equal items keep their order. Only the owning
// pointers move, so item pointers stay valid while indexes change.
void TXMLCollection::Sort(
    const std::function<int(const TXMLCollectionItem&, const TXMLCollectionItem&)>& compare) {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
}

namespace {

// What a collection file holds.
QByteArray FileBytes(const TXMLCollection& collection) {
    return Declaration + collection.XML().toUtf8();
}

} // namespace

void TXMLCollection::SaveToStream(QIODevice* stream) const {
    if (!stream)
        throw EXMLIOException(QStringLiteral("Could not save to Stream: Stream is not assigned"));
    // The whole text is built before the first byte is written, so an error while building it
    // leaves the stream untouched.
    const QByteArray bytes = FileBytes(*this);
    // A short write counts as a failure too; bytes already taken by the stream are not withdrawn.
    if (stream->write(bytes) != bytes.size())
        throw EXMLIOException(QStringLiteral("Could not save to Stream: ") + stream->errorString());
}

void TXMLCollection::SaveToFile(const QString& fileName) const {
    // Written aside and renamed over the old file, so a failed save leaves it intact.
    QString error;
    if (!WriteFileAtomic(fileName, FileBytes(*this), false, error))
        throw EXMLIOException(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, error));
}

void TXMLCollection::LoadFromStream(QIODevice* stream) {
    if (!stream)
        throw EXMLIOException(QStringLiteral("Could not load from Stream: Stream is not assigned"));
    // Reads from the stream's current position to its end and replaces the items, as SetXML does.
    SetXML(QString::fromUtf8(stream->readAll()));
}

void TXMLCollection::LoadFromFile(const QString& fileName) {
    // Since a file that does not exist reads as empty text, loading one clears the items.
    SetXML(LoadUtf8File(fileName));
}
