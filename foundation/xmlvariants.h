#pragma once
// The text form of variant-typed properties in XML collection files: a type code and the data,
// and for arrays the dimensions, their bounds and every element.
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

// Type codes of the stored form.
enum : int {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varStrArg = 0x0048,
    varString = 0x0100,
    varUString = 0x0102,
    varUnsupported = 0x0FFF, // a value this form cannot hold
    varArray = 0x2000,
};

// A variant array: the type of its elements, the low and high bound of each dimension and the
// elements in storage order. Held in a QVariant like any other value.
struct TVarArray {
    int ElementType = varVariant;
    QList<QPair<int, int>> Bounds;
    QVariantList Elements;

    bool operator==(const TVarArray& other) const {
        return ElementType == other.ElementType && Bounds == other.Bounds &&
               Elements == other.Elements;
    }
};
Q_DECLARE_METATYPE(TVarArray)

// The type code of a value: an invalid QVariant is empty, nullptr null, a QString an OLE string,
// a QDateTime a date, the integer and floating types their own; others are unsupported.
int VariantTypeCode(const QVariant& value);

// "<VariantType>" code "</VariantType><VariantData>" data "</VariantData>".
QString VariantToXML(const QVariant& value);
// The value the variant form in Xml stands for. Current is the property's value before: an
// array of the same shape is refilled, and a code this form does not read leaves it as it was.
// Throws EXMLException for data that does not convert to its type.
QVariant VariantFromXML(const QVariant& current, const QString& xml);

// Writes an array: "<VariantType>", "<DimCount>", one "<DimBound<d>>low:high" per dimension
// from 1, then "<VariantArrayElements>" holding "<ArrayElement<k>>" per element from 0.
class TVarArrayEncoder {
public:
    explicit TVarArrayEncoder(const TVarArray& array) : FArray(array) {}
    QString XML() const;

private:
    QString GetElements() const;
    QString GetDimBound(int dimension) const;
    QString GetDimCount() const;
    QString GetVarType() const;

    TVarArray FArray;
};

// Reads an array written by TVarArrayEncoder, keeping the current array when its element type
// and every bound agree.
class TVarArrayDecoder {
public:
    TVarArrayDecoder(const QVariant& currentVariant, const QString& xml)
        : FCurrentVariant(currentVariant), FXML(xml) {}
    TVarArray VariantArray() const;

private:
    QVariant FCurrentVariant;
    QString FXML;
};
