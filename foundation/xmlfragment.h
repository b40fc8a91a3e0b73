#pragma once
// Internals shared by the XML collection units: the element tree of a collection text and the
// text forms of numbers and dates. Values stay in the source text: a node records where its
// content begins and ends, so that a value is read exactly as it was written (escapes, CDATA and
// nested markup included).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <vector>

struct TXMLNode {
    QString Name;
    qsizetype ContentBegin = 0; // offsets into TXMLFragment::Source
    qsizetype ContentEnd = 0;
    bool Complete = false; // the closing tag was found
    std::vector<TXMLNode> Children;
};

struct TXMLFragment {
    QString Source; // the text the offsets refer to
    TXMLNode Root;  // an element around the whole text, so that it may hold several elements
    QString Error;  // why reading stopped early; empty when the text was read to its end

    QString Content(const TXMLNode& node) const {
        return Source.mid(node.ContentBegin, node.ContentEnd - node.ContentBegin);
    }
};

// Elements inside one text may nest this deep; deeper nesting is read as a fault of the text.
inline constexpr int MaxXMLDepth = 1000;

// Reads Text, which may hold any number of elements, an XML declaration and a document type
// declaration. Text that is not well-formed, or nested deeper than MaxXMLDepth, gives the
// elements completed before the fault.
TXMLFragment ParseXMLFragment(const QString& text);

// The first child of Node named Name (letter case ignored), or none.
const TXMLNode* FindXMLChild(const TXMLNode& node, const QString& name);

// One form for numbers and dates whatever the user's locale, so that a file written under one
// locale reads back under another. The readers are the settings store's and the data files'
// (StoreTextToFloat and friends): they also take the older locale forms those accept ("1,5",
// "31.12.1999 23:59"), and return false for any other text.
QString XMLFloatToText(double value);
bool XMLTextToFloat(const QString& text, double& value);
QString XMLDateTimeToText(const QDateTime& value); // "2024-05-06T07:08:09.010"
bool XMLTextToDateTime(const QString& text, QDateTime& value);
QString XMLDateToText(const QDate& value); // "2024-05-06"
bool XMLTextToDate(const QString& text, QDate& value);
QString XMLTimeToText(const QTime& value); // "07:08:09.010"
bool XMLTextToTime(const QString& text, QTime& value);
// Decimal, or hexadecimal after "$" or "0x", with an optional sign; hexadecimal keeps all 32 bits.
// A value out of the type's range is malformed (false), never wrapped.
bool XMLTextToInt(const QString& text, int& value);
bool XMLTextToInt64(const QString& text, qint64& value);
