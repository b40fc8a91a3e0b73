/*
 * Turns variants into XML text and back, and checks their type, value and, in places, the exact
 * text. VariantToXML writes a numeric code in VariantType and the value in VariantData;
 * VariantFromXML takes the current variant along with such text, so each test also decides what
 * value was there before. Scalars come first, then arrays with bounds and elements, then text that
 * must either keep the current value or raise EXMLException.
 */
#include "foundation/xmlvariants.h"
#include "foundation/xmlworks2.h"

#include <QPoint>

#include <gtest/gtest.h>

TEST(XMLVariants, ScalarsKeepTheirTypeAndValue) {
    // The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an int, and
    // negating it would give a variant of a wider type. Other entries sit near the ends of their
    // types for the same purpose: a detour through a narrower type would show.
    const QVariant values[] = {
        QVariant(),
        QVariant::fromValue(nullptr),
        QVariant::fromValue<short>(-12),
        QVariant(-2147483647 - 1),
        QVariant(0.1f),
        QVariant(-1.0 / 3.0),
        QVariant(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7))),
        QVariant(QString::fromUtf8(" <a & b> é 😀 ")),
        QVariant(true),
        QVariant::fromValue<signed char>(-5),
        QVariant::fromValue<uchar>(200),
        QVariant::fromValue<ushort>(65535),
        QVariant::fromValue<uint>(4000000000u),
        QVariant::fromValue<qlonglong>(-9000000000000000000LL),
        QVariant::fromValue<qulonglong>(18000000000000000000ULL),
    };
    for (const QVariant& v : values) {
        const QString xml = VariantToXML(v);
        const QVariant back = VariantFromXML(QVariant(), xml);
        EXPECT_EQ(back.metaType(), v.metaType()) << xml.toStdString();
        // A nullptr variant carries nothing beyond its type, so the meta type check above is
        // enough for it.
        if (v.metaType().id() != QMetaType::Nullptr) {
            EXPECT_EQ(back, v) << xml.toStdString();
        }
    }
    // Exact text is checked as well, since a round trip alone would still pass if writer and
    // reader changed together. Booleans are stored as the word True, not as a number.
    EXPECT_EQ(VariantToXML(QVariant(42)),
              "<VariantType>3</VariantType><VariantData>42</VariantData>");
    EXPECT_EQ(VariantToXML(QVariant(true)),
              "<VariantType>11</VariantType><VariantData>True</VariantData>");
}

TEST(XMLVariants, ArraysRoundTripAndRefillTheCurrentOne) {
    TVarArray array;
    array.ElementType = varVariant;
    // Bounds are inclusive low and high pairs: 1 to 2 and 0 to 1 give 2 x 2 = 4 elements, which is
    // how many Elements must hold.
    array.Bounds = {{1, 2}, {0, 1}};
    array.Elements = {QVariant(1), QVariant(QString("<x>")), QVariant(2.5), QVariant(false)};
    const QString xml = VariantToXML(QVariant::fromValue(array));
    // The array code is written twice, once as the type of the variant and once inside
    // VariantData, ahead of the dimensions.
    EXPECT_TRUE(xml.startsWith("<VariantType>8204</VariantType><VariantData><VariantType>8204"
                               "</VariantType><DimCount>2</DimCount><DimBound1>1:2</DimBound1>"));
    const QVariant back = VariantFromXML(QVariant(), xml);
    ASSERT_EQ(back.metaType(), QMetaType::fromType<TVarArray>());
    EXPECT_EQ(back.value<TVarArray>(), array);

    TVarArray strings;
    strings.ElementType = varOleStr;
    strings.Bounds = {{0, 2}};
    strings.Elements = {QVariant(QString(" a&b ")), QVariant(QString("<")), QVariant(QString())};
    EXPECT_EQ(
        VariantFromXML(QVariant(), VariantToXML(QVariant::fromValue(strings))).value<TVarArray>(),
        strings);

    // Elements missing from the text keep what the current array of that shape holds.
    TVarArray current = strings;
    // This element was an empty string before, so "kept" in the result can only come from the
    // current array.
    current.Elements[2] = QVariant(QString("kept"));
    // The bounds 0:2 declare three elements, but only ArrayElement0 is given. Code and bounds
    // match those of the current array, which is the condition for keeping its other elements.
    const QString partial = "<VariantType>8200</VariantType><VariantData>"
                            "<VariantType>8200</VariantType><DimCount>1</DimCount>"
                            "<DimBound1>0:2</DimBound1><VariantArrayElements>"
                            "<ArrayElement0>new</ArrayElement0>"
                            "</VariantArrayElements></VariantData>";
    const TVarArray merged =
        VariantFromXML(QVariant::fromValue(current), partial).value<TVarArray>();
    EXPECT_EQ(merged.Elements[0], QVariant(QString("new")));
    EXPECT_EQ(merged.Elements[2], QVariant(QString("kept")));
}

TEST(XMLVariants, UnknownCodesKeepTheValueAndBadDataIsAnError) {
    const QVariant current(QString("before"));
    // A code the reader does not handle and text with no variant in it both return the current
    // value without an error.
    EXPECT_EQ(VariantFromXML(current, "<VariantType>9</VariantType><VariantData>x</VariantData>"),
              current);
    EXPECT_EQ(VariantFromXML(current, "nothing here"), current);
    EXPECT_THROW(
        VariantFromXML(current, "<VariantType>3</VariantType><VariantData>x1</VariantData>"),
        EXMLException);
    // 300 is a well-formed number, so this error comes from the range of the type and not from the
    // digits.
    EXPECT_THROW(
        VariantFromXML(current, "<VariantType>17</VariantType><VariantData>300</VariantData>"),
        EXMLException);
    // The bounds claim two billion elements and the text holds none; the reader has to refuse
    // before it makes room for them.
    EXPECT_THROW(VariantFromXML(current, "<VariantType>8195</VariantType><VariantData>"
                                         "<VariantType>8195</VariantType><DimCount>1</DimCount>"
                                         "<DimBound1>0:2000000000</DimBound1></VariantData>"),
                 EXMLException);
    // Writing a type that has no code does not throw: a fixed message takes the place of the
    // value.
    EXPECT_EQ(VariantToXML(QVariant(QPoint(1, 2))),
              "<VariantType>4095</VariantType><VariantData>Unsupported Variant Type"
              "</VariantData>");
}

TEST(XMLVariants, NestedArraysReadBackAndDamageCannotClaimMemory) {
    // Variants holding arrays of variants, a few levels deep.
    QVariant value(7);
    // Each round wraps the value so far in a new two-element array, so the 7 ends up four arrays
    // deep.
    for (int i = 0; i < 4; ++i) {
        TVarArray array;
        array.ElementType = varVariant;
        array.Bounds = {{0, 1}};
        array.Elements = {value, QVariant(QString::number(i))};
        value = QVariant::fromValue(array);
    }
    EXPECT_EQ(VariantFromXML(QVariant(), VariantToXML(value)), value);

    // Damaged forms that would each hold millions of elements, or nest without end.
    const QString element = "<VariantType>8204</VariantType><VariantData>"
                            "<VariantType>8204</VariantType><DimCount>1</DimCount>"
                            "<DimBound1>0:4000000</DimBound1><VariantArrayElements>"
                            "<ArrayElement0>";
    const QString close = "</ArrayElement0></VariantArrayElements></VariantData>";
    const QString scalar = "<VariantType>3</VariantType><VariantData>5</VariantData>";
    EXPECT_THROW(VariantFromXML(QVariant(), element + scalar + close), EXMLException);
    EXPECT_THROW(VariantFromXML(QVariant(), element.repeated(12) + scalar + close.repeated(12)),
                 EXMLException);

    QString nested = scalar;
    // Every level holds a single element (0:0), so size cannot be the reason for the refusal here,
    // only the depth of 40.
    for (int i = 0; i < 40; ++i)
        nested = "<VariantType>8204</VariantType><VariantData><VariantType>8204</VariantType>"
                 "<DimCount>1</DimCount><DimBound1>0:0</DimBound1><VariantArrayElements>"
                 "<ArrayElement0>" +
                 nested + close;
    EXPECT_THROW(VariantFromXML(QVariant(), nested), EXMLException);
}
