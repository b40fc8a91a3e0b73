#include "foundation/xmlfragment.h"

#include "foundation/datafiles_p.h"

#include <QLocale>
#include <QXmlStreamReader>

#include <climits>
#include <limits>

namespace {

const QString WrapOpen = QStringLiteral("<_>");
const QString WrapClose = QStringLiteral("</_>");

void Blank(QString& text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        text[i] = QLatin1Char(' ');
}

// A copy of Source of the same length that the stream reader accepts: the collection files carry
// character references the reader refuses (control characters, halves of surrogate pairs), raw
// control characters and declarations that cannot stand inside the wrapping element. Only the
// structure is read from the copy; every value is taken from Source itself.
QString MaskForStructure(const QString& source, qsizetype from, qsizetype to) {
    QString masked = source;

    const qsizetype doctype = masked.indexOf(QLatin1String("<!DOCTYPE "), from);
    if (doctype >= 0 && doctype < to) {
        qsizetype end = masked.indexOf(QLatin1String("]>"), doctype);
        if (end >= 0 && end < to) {
            end += 2;
        } else {
            end = masked.indexOf(QLatin1Char('>'), doctype);
            end = end >= 0 && end < to ? end + 1 : to;
        }
        Blank(masked, doctype, end);
    }

    for (qsizetype pi = masked.indexOf(QLatin1String("<?"), from); pi >= 0 && pi < to;
         pi = masked.indexOf(QLatin1String("<?"), pi + 2)) {
        if (masked.mid(pi + 2, 3).compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
            continue;
        qsizetype end = masked.indexOf(QLatin1String("?>"), pi);
        end = end >= 0 && end < to ? end + 2 : to;
        Blank(masked, pi, end);
    }

    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = masked[i].unicode();
        if (c == u'&') {
            masked[i] = QLatin1Char('_');
        } else if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF) {
            masked[i] = QLatin1Char(' ');
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 < to && QChar::isLowSurrogate(masked[i + 1].unicode()))
                ++i;
            else
                masked[i] = QLatin1Char(' ');
        } else if (QChar::isLowSurrogate(c)) {
            masked[i] = QLatin1Char(' ');
        }
    }
    return masked;
}

// Reads the children of Node up to its closing tag; false when the text ended or broke first.
// Depth is Node's own, the wrapping element being 0.
bool ReadChildren(QXmlStreamReader& reader, const QString& masked, TXMLNode& node, int depth) {
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Every level costs a frame here and in whoever walks the tree: a file nested
            // deeper than any stored collection could be would only run the stack out.
            if (depth >= MaxXMLDepth) {
                reader.raiseError(QStringLiteral("Elements nested too deeply"));
                return false;
            }
            TXMLNode child;
            child.Name = reader.name().toString();
            child.ContentBegin = reader.characterOffset();
            ReadChildren(reader, masked, child, depth + 1);
            const bool complete = child.Complete;
            node.Children.push_back(std::move(child));
            if (!complete)
                return false;
        } else if (token == QXmlStreamReader::EndElement) {
            const qsizetype after = reader.characterOffset();
            // A self-closing element ends where its start tag ends.
            node.ContentEnd = after == node.ContentBegin
                                  ? node.ContentBegin
                                  : masked.lastIndexOf(QLatin1String("</"), after - 1);
            if (node.ContentEnd < node.ContentBegin)
                node.ContentEnd = node.ContentBegin;
            node.Complete = true;
            return true;
        }
    }
    return false;
}

} // namespace

TXMLFragment ParseXMLFragment(const QString& text) {
    TXMLFragment fragment;
    fragment.Source = WrapOpen + text + WrapClose;
    const QString masked =
        MaskForStructure(fragment.Source, WrapOpen.size(), WrapOpen.size() + text.size());
    QXmlStreamReader reader(masked);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            fragment.Root.Name = reader.name().toString();
            fragment.Root.ContentBegin = reader.characterOffset();
            ReadChildren(reader, masked, fragment.Root, 0);
            break;
        }
    }
    if (reader.hasError()) {
        qint64 column = reader.columnNumber();
        if (reader.lineNumber() == 1)
            column -= WrapOpen.size();
        fragment.Error = QStringLiteral("%1 (line %2, column %3)")
                             .arg(reader.errorString())
                             .arg(reader.lineNumber())
                             .arg(qMax<qint64>(column, 1));
    }
    if (!fragment.Root.Complete)
        fragment.Root.ContentEnd = fragment.Source.size() - WrapClose.size();
    return fragment;
}

const TXMLNode* FindXMLChild(const TXMLNode& node, const QString& name) {
    for (const TXMLNode& child : node.Children)
        if (child.Complete && child.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &child;
    return nullptr;
}

QString XMLFloatToText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool XMLTextToFloat(const QString& text, double& value) {
    return StoreTextToFloat(text, value);
}

QString XMLDateTimeToText(const QDateTime& value) {
    return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
                           : QString();
}

bool XMLTextToDateTime(const QString& text, QDateTime& value) {
    return StoreTextToDateTime(text, value);
}

QString XMLDateToText(const QDate& value) {
    return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

bool XMLTextToDate(const QString& text, QDate& value) {
    return StoreTextToDate(text, value);
}

QString XMLTimeToText(const QTime& value) {
    return value.isValid() ? value.toString(QStringLiteral("HH:mm:ss.zzz")) : QString();
}

bool XMLTextToTime(const QString& text, QTime& value) {
    return StoreTextToTime(text, value);
}

bool XMLTextToInt64(const QString& text, qint64& value) {
    QString t = text;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t[0] == QLatin1Char('-');
        t.remove(0, 1);
    }
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(t[0] == QLatin1Char('$') ? 1 : 2);
        const quint64 v = digits.toULongLong(&ok, 16);
        if (!ok || digits.isEmpty() || !digits[0].isLetterOrNumber())
            return false;
        // Hexadecimal is the bit pattern; a sign before it negates that value, and the one
        // value that cannot be negated ("-$8000000000000000") is malformed.
        const auto bits = static_cast<qint64>(v);
        if (negative && bits == std::numeric_limits<qint64>::min())
            return false;
        value = negative ? -bits : bits;
        return true;
    }
    if (t.isEmpty() || !t[0].isDigit())
        return false;
    const quint64 v = t.toULongLong(&ok, 10);
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (!ok || v > limit)
        return false;
    // Negated in unsigned arithmetic: "-9223372036854775808" is the least value, not an overflow.
    value = negative ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
    return true;
}

bool XMLTextToInt(const QString& text, int& value) {
    qint64 v = 0;
    if (!XMLTextToInt64(text, v))
        return false;
    const bool hex =
        text.contains(QLatin1Char('$')) || text.contains(QLatin1String("0x"), Qt::CaseInsensitive);
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {
        value = static_cast<int>(static_cast<quint32>(v));
        return true;
    }
    if (v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}
