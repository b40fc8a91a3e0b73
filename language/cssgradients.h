#pragma once
// CSS gradients read out of a declaration into a neutral record and written back in the syntax
// of another gradient function, so that the vendor-prefix tool can keep every syntax of a
// gradient in step: the standard one ("linear-gradient(to right, red, blue)"), the prefixed
// ones ("-webkit-linear-gradient(left, red, blue)") and the old "-webkit-gradient(linear, ...)".
// A declaration's value is searched lower-cased; the call found is replaced by "(!!!)" in the
// record's PropertyValue, where the writers put the new call.
#include <QList>
#include <QString>
#include <QStringList>

// The gradient functions a CSS image value may be, written "name()": "linear-gradient()",
// "-moz-linear-gradient()" ... "-ms-radial-gradient()" (twelve). The CSS checker takes them as
// the functions an "<imageurl>" accepts; the Inspector compares each without its ")" with the
// start of a value.
const QStringList& GradientFunctionNames();

// A linear gradient found in a declaration.
struct TGradientFound {
    int Position = 0;                 // where derived declarations go
    bool AddedBeforeProperty = false; // before the name (standard function), else after the value
    int PropertyIndex = 0;
    QString PropertyName;  // lower case
    QString PropertyValue; // the value with the call replaced by "(!!!)"
    QString FunctionName;
    QString PointFrom, PointTo; // sides ("top", "left", "top left"...), or both one angle
    QStringList Percent;        // each stop's position, empty when none
    QStringList Colors;         // each stop's colour
};

// A radial gradient found in a declaration.
struct TRadGradientFound {
    int Position = 0;
    bool AddedBeforeProperty = false;
    int PropertyIndex = 0;
    QString PropertyName;
    QString PropertyValue;
    QString FunctionName;
    QString GradPos;   // the centre
    QString GradAngle; // an angle given with the centre (prefixed syntax)
    QString GradShape; // "circle", "ellipse" or empty
    QString GradSize;  // a size keyword, or one or two lengths
    QStringList Percent;
    QStringList Colors;
};

// The unit lists gradient arguments are read with ("|"-separated): the keys "<angle>" and
// "<length>" of the section "%units" of the vendor-prefix data file.
struct TGradientUnits {
    QString Angle;
    QString Length;
};
// The units of that section of FileName; empty lists when the file or section is missing.
TGradientUnits ReadGradientUnits(const QString& FileName);

// The declaration a gradient is read from: its name and value and where they lie in the sheet.
struct TGradientSource {
    QString PropertyName;
    QString PropertyValue;
    int PropertyNameStart = 0;
    int PropertyValueEnd = 0;
    // Any declaration record with fields of these names (the style-sheet parser's).
    template <class TProperty> static TGradientSource Of(const TProperty& P) {
        return {P.PropertyName, P.PropertyValue, P.PropertyNameStart, P.PropertyValueEnd};
    }
};

// Each appends what it finds of the call of FunctionName to Found: "linear-gradient",
// "repeating-linear-gradient" and their prefixed forms; the old "-webkit-gradient(linear, ...)";
// "radial-gradient", "repeating-radial-gradient" and their prefixed forms.
void ReadLinearGradient(const TGradientSource& Property, int Index, const QString& FunctionName,
                        const TGradientUnits& Units, QList<TGradientFound>& Found);
void ReadWebkitGradient(const TGradientSource& Property, int Index, QList<TGradientFound>& Found);
void ReadRadialGradient(const TGradientSource& Property, int Index, const QString& FunctionName,
                        const TGradientUnits& Units, QList<TRadGradientFound>& Found);

// The declaration value with the gradient written in the syntax of the record's FunctionName.
QString WriteLinearGradient(const TGradientFound& Found);
QString WriteRadialGradient(const TRadGradientFound& Found);

// Name, value, function, start point and colours equal; positions equal (Strict) or equal or
// one of them empty.
bool SameLinearGradient(const TGradientFound& A, const TGradientFound& B, bool Strict);
bool SameRadialGradient(const TRadGradientFound& A, const TRadGradientFound& B, bool Strict);
// Every target but "-webkit-gradient", which needs two sides (no angle) and percentages.
bool CanWriteLinearGradient(const TGradientFound& Found);
