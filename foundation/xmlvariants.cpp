/*
 * Turns a QVariant into a pair of elements, a numeric type code and the data, and back. Writing
 * derives the code from the value's meta type and lets it choose the text form; reading takes the
 * code from the text and lets it choose the parser. Arrays take a separate path through an encoder
 * and a decoder, whose elements come back to the same two entry points when they are variants
 * themselves. Reading also carries the value held so far, which stands wherever the text gives no
 * usable replacement. Text that does not fit its type raises EXMLException.
 */
#include "foundation/xmlvariants.h"

#include "foundation/xmlfragment.h"
#include "foundation/xmlworks2.h"

#include <charconv>
#include <climits>

namespace {

// Bigger arrays than this in a file are taken as damage rather than data.
constexpr qint64 MaxArrayElements = 1 << 22;
// Arrays of variants hold variants that may be arrays again; each level keeps its own array
// alive while the next is read, so a small damaged file could otherwise claim any amount of
// memory. No stored value nests anywhere near this deep.
constexpr int MaxVariantNesting = 8;
// Depth of the VariantFromXML calls now open on this thread; being per thread, parallel reads do
// not use up each other's allowance.
thread_local int gVariantNesting = 0;

// Holds one nesting level for the lifetime of a VariantFromXML call, so that an exception from
// deeper down gives the level back too.
struct TVariantNestingGuard {
    TVariantNestingGuard() {
        // Tested before counting, because the destructor does not run when the constructor throws;
        // counting first would leave the depth too high for good. The eighth nested read finds 7
        // and passes, the ninth finds 8 and throws.
        if (gVariantNesting >= MaxVariantNesting)
            throw EXMLException(QStringLiteral("Variant values nested too deeply"));
        ++gVariantNesting;
    }
    ~TVariantNestingGuard() { --gVariantNesting; }
    // A copy would lower the count a second time for a single increment.
    TVariantNestingGuard(const TVariantNestingGuard&) = delete;
    TVariantNestingGuard& operator=(const TVariantNestingGuard&) = delete;
};

// Codes whose text is a plain whole number. Booleans are left out because they have forms of their
// own, which differ between single values and array elements.
bool IsIntegerCode(int code) {
    switch (code) {
    case varSmallint:
    case varInteger:
    case varError:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

// Shortest text that reads back as the same float. Widening to double first would write 0.1f as
// 0.10000000149011612 instead of 0.1.
QString SingleToText(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// The unsigned 64-bit type is converted separately because its upper half does not fit a signed
// number.
QString IntegerText(int code, const QVariant& value) {
    return code == varUInt64 ? QString::number(value.toULongLong())
                             : QString::number(value.toLongLong());
}

// Never returns, so callers may go on after a failed check as if the value were good.
[[noreturn]] void BadValue(const QString& text, int code) {
    throw EXMLException(
        QStringLiteral("'%1' is not a valid value of variant type %2").arg(text).arg(code));
}

// An integer of the given type code; the stored text must fit the type.
QVariant IntegerFromText(int code, const QString& text) {
    qint64 v = 0;
    // XMLTextToInt64 stops at 9223372036854775807, so this type has its own parser. It reads
    // decimal only, without the "$" and "0x" forms the other integer types take.
    if (code == varUInt64) {
        bool ok = false;
        const qulonglong u = text.toULongLong(&ok);
        if (!ok)
            BadValue(text, code);
        return QVariant::fromValue(u);
    }
    if (!XMLTextToInt64(text, v))
        BadValue(text, code);
    // Leaves by exception when v is out of range, which keeps the casts below free of loss: "300"
    // as varByte throws rather than becoming 44.
    auto inRange = [&](qint64 lo, qint64 hi) {
        if (v < lo || v > hi)
            BadValue(text, code);
    };
    // Each result is stored in the exact C++ type that VariantTypeCode maps back to the same code;
    // a wider type would change the code on the next write.
    switch (code) {
    case varSmallint:
        inRange(-32768, 32767);
        return QVariant::fromValue(static_cast<short>(v));
    case varShortInt:
        inRange(-128, 127);
        return QVariant::fromValue(static_cast<signed char>(v));
    case varByte:
        inRange(0, 255);
        return QVariant::fromValue(static_cast<uchar>(v));
    case varWord:
        inRange(0, 65535);
        return QVariant::fromValue(static_cast<ushort>(v));
    case varLongWord:
        inRange(0, 0xFFFFFFFFLL);
        return QVariant::fromValue(static_cast<uint>(v));
    case varInt64:
        return QVariant::fromValue(v);
    // varError has no type of its own here and comes back as an int, so it is written as
    // varInteger next time. Hexadecimal is range-checked by its 64-bit value: "$FFFFFFFF" is
    // 4294967295 and is refused.
    default: // integer, error
        inRange(INT_MIN, INT_MAX);
        return QVariant(static_cast<int>(v));
    }
}

QVariant FloatFromText(int code, const QString& text) {
    double v = 0;
    if (!XMLTextToFloat(text, v))
        BadValue(text, code);
    // Kept as a float so that it is written as varSingle again; varCurrency becomes a double and
    // from then on counts as varDouble.
    if (code == varSingle)
        return QVariant(static_cast<float>(v));
    return QVariant(v);
}

QVariant DateFromText(int code, const QString& text) {
    QDateTime v;
    if (!XMLTextToDateTime(text, v))
        BadValue(text, code);
    return QVariant(v);
}

// Text of a single value, not yet escaped; VariantToXML does that. An empty variant falls through
// to the default and gives empty text.
QString ScalarText(int code, const QVariant& value) {
    if (IsIntegerCode(code))
        return IntegerText(code, value);
    switch (code) {
    case varNull:
        return QStringLiteral("null");
    case varSingle:
        return SingleToText(value.toFloat());
    case varDouble:
    case varCurrency:
        return XMLFloatToText(value.toDouble());
    case varDate:
        return XMLDateTimeToText(value.toDateTime());
    case varOleStr:
    case varStrArg:
    case varString:
        return value.toString();
    case varBoolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return QString();
    }
}

// Counterpart of ScalarText for text already unescaped. An empty or null code replaces the value
// whatever the text says; only an unknown code keeps current.
QVariant ScalarFromText(int code, const QString& text, const QVariant& current) {
    if (IsIntegerCode(code))
        return IntegerFromText(code, text);
    switch (code) {
    case varEmpty:
        return QVariant();
    case varNull:
        return QVariant::fromValue(nullptr);
    case varSingle:
    case varDouble:
    case varCurrency:
        return FloatFromText(code, text);
    case varDate:
        return DateFromText(code, text);
    case varOleStr:
    case varStrArg:
    case varString:
    case varUString:
        return QVariant(text);
    case varBoolean: {
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        // Numbers are accepted besides the two words: 0 is false, any other integer true.
        qint64 v = 0;
        if (!XMLTextToInt64(text, v))
            BadValue(text, code);
        return QVariant(v != 0);
    }
    default:
        // Interfaces and codes this form does not know leave the value as it was.
        return current;
    }
}

// Text of one array element. VariantToXML inserts array data without escaping it, since it is
// markup, so strings have to be escaped here.
QString ElementText(int type, const QVariant& element) {
    if (IsIntegerCode(type))
        return IntegerText(type, element);
    switch (type) {
    case varBoolean: // the 16-bit form of a Boolean element
        return element.toBool() ? QStringLiteral("65535") : QStringLiteral("0");
    case varSingle:
        return SingleToText(element.toFloat());
    case varDouble:
    case varCurrency:
        return XMLFloatToText(element.toDouble());
    case varDate:
        return XMLDateTimeToText(element.toDateTime());
    case varOleStr:
        // Escaped like every other text, so that "<" or "&" in an element cannot break the file.
        return XMLEscapeText(element.toString());
    case varVariant:
        return VariantToXML(element);
    default:
        return QString();
    }
}

QVariant ElementFromText(int type, const QString& raw, const QVariant& current) {
    // A nested variant is passed on still escaped: its content is markup, and unescaping it first
    // would turn a "<" inside a nested string into a tag.
    if (type == varVariant)
        return VariantFromXML(current, raw);
    const QString text = XMLUnescapeText(raw);
    if (IsIntegerCode(type))
        return IntegerFromText(type, text);
    switch (type) {
    case varBoolean: {
        qint64 v = 0;
        if (!XMLTextToInt64(text, v))
            BadValue(text, type);
        return QVariant(v != 0);
    }
    case varSingle:
    case varDouble:
    case varCurrency:
        return FloatFromText(type, text);
    case varDate:
        return DateFromText(type, text);
    case varOleStr:
        return QVariant(text);
    default:
        return current;
    }
}

// Gives -1 when the element is absent, which each caller judges for itself: VariantFromXML keeps
// the current value, the array decoder throws. A code that is present but unreadable throws here.
int TypeCodeOf(const TXMLFragment& fragment) {
    const TXMLNode* node = FindXMLChild(fragment.Root, QStringLiteral("VariantType"));
    if (!node)
        return -1;
    int code = 0;
    const QString text = XMLUnescapeText(fragment.Content(*node));
    if (!XMLTextToInt(text, code))
        throw EXMLException(QStringLiteral("'%1' is not a variant type").arg(text));
    return code;
}

} // namespace

int VariantTypeCode(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return varEmpty;
    case QMetaType::Nullptr:
        return varNull;
    case QMetaType::Short:
        return varSmallint;
    case QMetaType::Int:
        return varInteger;
    case QMetaType::Float:
        return varSingle;
    case QMetaType::Double:
        return varDouble;
    case QMetaType::QDateTime:
        return varDate;
    case QMetaType::QString:
        return varOleStr;
    case QMetaType::Bool:
        return varBoolean;
    case QMetaType::Char:
    case QMetaType::SChar:
        return varShortInt;
    case QMetaType::UChar:
        return varByte;
    case QMetaType::UShort:
        return varWord;
    case QMetaType::UInt:
        return varLongWord;
    // long is 32 or 64 bits wide depending on the platform; the 64-bit code holds both.
    case QMetaType::Long:
    case QMetaType::LongLong:
        return varInt64;
    case QMetaType::ULongLong:
        return varUInt64;
    default:
        // The id of TVarArray is assigned at run time and cannot be a case label, hence the
        // comparison here. The element type is combined with the array flag.
        if (value.metaType() == QMetaType::fromType<TVarArray>())
            return varArray | value.value<TVarArray>().ElementType;
        return varUnsupported;
    }
}

QString VariantToXML(const QVariant& value) {
    const int code = VariantTypeCode(value);
    QString data;
    if (code & varArray)
        data = TVarArrayEncoder(value.value<TVarArray>()).XML();
    else if (code == varUnsupported)
        data = XMLEscapeAnsi(QStringLiteral("Unsupported Variant Type"));
    else
        data = XMLEscapeAnsi(ScalarText(code, value));
    // The data is filled in last, so a "%1" within it is not mistaken for a place marker.
    return QStringLiteral("<VariantType>%1</VariantType><VariantData>%2</VariantData>")
        .arg(code)
        .arg(data);
}

QVariant VariantFromXML(const QVariant& current, const QString& xml) {
    const TVariantNestingGuard nesting;
    const TXMLFragment fragment = ParseXMLFragment(xml);
    // Array data contains a VariantType of its own, but only direct children are searched, so this
    // finds the outer one.
    const int code = TypeCodeOf(fragment);
    if (code < 0)
        return current;
    const TXMLNode* dataNode = FindXMLChild(fragment.Root, QStringLiteral("VariantData"));
    const QString raw = dataNode ? fragment.Content(*dataNode) : QString();
    // Only the array flag of the outer code matters; the decoder takes the element type from the
    // inner one.
    if (code & varArray)
        return QVariant::fromValue(TVarArrayDecoder(current, raw).VariantArray());
    return ScalarFromText(code, XMLUnescapeAnsi(raw), current);
}

QString TVarArrayEncoder::XML() const {
    QString xml = QStringLiteral("<VariantType>") + GetVarType() + QStringLiteral("</VariantType>");
    xml += QStringLiteral("<DimCount>") + GetDimCount() + QStringLiteral("</DimCount>");
    for (int d = 1; d <= FArray.Bounds.size(); ++d)
        xml += QStringLiteral("<DimBound%1>%2</DimBound%1>").arg(d).arg(GetDimBound(d));
    xml += QStringLiteral("<VariantArrayElements>") + GetElements() +
           QStringLiteral("</VariantArrayElements>");
    return xml;
}

// Elements are numbered from 0 in one flat sequence across all dimensions. The decoder places them
// by that number, not by their order in the text.
QString TVarArrayEncoder::GetElements() const {
    QString text;
    for (int k = 0; k < FArray.Elements.size(); ++k)
        text += QStringLiteral("<ArrayElement%1>%2</ArrayElement%1>")
                    .arg(k)
                    .arg(ElementText(FArray.ElementType, FArray.Elements[k]));
    return text;
}

// Dimensions count from 1, as in the element names, while Bounds is indexed from 0. Both bounds
// are inclusive: "0:9" means ten elements.
QString TVarArrayEncoder::GetDimBound(int dimension) const {
    const QPair<int, int>& b = FArray.Bounds[dimension - 1];
    return QStringLiteral("%1:%2").arg(b.first).arg(b.second);
}

QString TVarArrayEncoder::GetDimCount() const {
    return QString::number(FArray.Bounds.size());
}

QString TVarArrayEncoder::GetVarType() const {
    return QString::number(varArray | FArray.ElementType);
}

// Checks type, dimensions and size before allocating elements, then fills them in. It works on a
// local array, so an exception leaves the current value untouched.
TVarArray TVarArrayDecoder::VariantArray() const {
    const TXMLFragment fragment = ParseXMLFragment(FXML);
    const int code = TypeCodeOf(fragment);
    if (code < 0 || !(code & varArray))
        throw EXMLException(QStringLiteral("Variant array expected"));

    TVarArray read;
    read.ElementType = code & ~varArray;
    int dims = 0;
    const TXMLNode* dimNode = FindXMLChild(fragment.Root, QStringLiteral("DimCount"));
    if (!dimNode || !XMLTextToInt(XMLUnescapeText(fragment.Content(*dimNode)), dims) || dims < 1 ||
        dims > 64)
        throw EXMLException(QStringLiteral("Invalid dimension count of a variant array"));
    // Product of the dimension lengths: bounds 0:1 and 1:3 give 2 * 3 = 6. With the limit tested
    // after every factor, count is at most 2^22 before a multiplication by at most 2^32, which
    // qint64 holds.
    qint64 count = 1;
    for (int d = 1; d <= dims; ++d) {
        const TXMLNode* node = FindXMLChild(fragment.Root, QStringLiteral("DimBound%1").arg(d));
        const QStringList parts =
            node ? XMLUnescapeText(fragment.Content(*node)).split(QLatin1Char(':')) : QStringList();
        int low = 0;
        int high = 0;
        // A high bound one below the low one is a valid empty dimension: "0:-1" has length 0. The
        // 64-bit arithmetic keeps low - 1 from overflowing at INT_MIN.
        if (parts.size() != 2 || !XMLTextToInt(parts[0], low) || !XMLTextToInt(parts[1], high) ||
            qint64(high) < qint64(low) - 1)
            throw EXMLException(
                QStringLiteral("Invalid bounds of variant array dimension %1").arg(d));
        read.Bounds.append({low, high});
        count *= qint64(high) - low + 1;
        // Elements left out of the text keep their current value, but an array that claims
        // more elements than its text has characters is not one this program wrote.
        if (count > MaxArrayElements || count > FXML.size())
            throw EXMLException(QStringLiteral("Variant array too large"));
    }

    TVarArray result;
    // Old elements are reused only when type, bounds and element count all agree; the count
    // matters because the loop below indexes up to it.
    const bool same = FCurrentVariant.metaType() == QMetaType::fromType<TVarArray>() &&
                      FCurrentVariant.value<TVarArray>().ElementType == read.ElementType &&
                      FCurrentVariant.value<TVarArray>().Bounds == read.Bounds &&
                      FCurrentVariant.value<TVarArray>().Elements.size() == count;
    if (same) {
        result = FCurrentVariant.value<TVarArray>();
    } else {
        result = read;
        // Starts with count invalid variants, which is what elements missing from the text remain.
        result.Elements = QVariantList(count);
    }

    const TXMLNode* elements = FindXMLChild(fragment.Root, QStringLiteral("VariantArrayElements"));
    if (!elements)
        return result;
    const QString prefix = QStringLiteral("ArrayElement");
    for (const TXMLNode& child : elements->Children) {
        // Unlike FindXMLChild, this match is case-sensitive.
        if (!child.Complete || !child.Name.startsWith(prefix))
            continue;
        bool ok = false;
        const int k = child.Name.mid(prefix.size()).toInt(&ok);
        // A name without a usable index is skipped rather than treated as an error, and the range
        // test keeps the write inside Elements. If an index occurs twice, the later element wins.
        if (!ok || k < 0 || k >= count)
            continue;
        // The present element goes in as the fallback, so an unknown element type or a nested
        // variant without a type code leaves it unchanged.
        result.Elements[k] =
            ElementFromText(result.ElementType, fragment.Content(child), result.Elements[k]);
    }
    return result;
}
