#pragma once
// The CSS value readers shared by the style-sheet tools and the CSS validator: a number with
// its unit, a colour, and a colour normalised to "#RRGGBB"; with them the colour-text
// conversions they rest on. All are pure: they keep no state between calls, report through
// their results (range faults come back as messages, nothing is raised) and may run on any
// thread at once. Positions are 1-based indexes of UTF-16 code units; a position beyond the
// text reads as the character 0.
#include "language/syntaxcheck.h"

#include <QString>
#include <QStringView>

// The characters the readers take for blanks. The tools pass CssBlanks; the validator, which
// wants the end of a text to count as a blank, passes CssValidatorBlanks.
inline constexpr QStringView CssBlanks = u"\t\n\r ";
inline constexpr QStringView CssValidatorBlanks = QStringView(u"\0\t\n\f\r ", 6);

// A colour value: red in bits 0-7, green in 8-15, blue in 16-23; ColorNone means no colour.
using TColorValue = quint32;
inline constexpr TColorValue ColorNone = 0x1FFFFFFF;

// Whether Text begins with a number of Kind ("<number>", "<length>", "<percentage>" or another
// type name, which reads as "<length>" without the bare-0 rule): an optional sign of Signs,
// digits, "." and digits (IntegerOnly: no "."); then nothing for "<number>" (a blank or ";"
// must follow, or a "," after blanks, unless AnyFollower), "%" for "<percentage>", one of the
// "|"-separated Units for the others (a bare "0" needs none; a unit without digits passes).
// Number receives the number text ("0" put before a leading "."); on success EndPos becomes the
// larger of its value and the position after the accepted text.
bool CheckCssNumber(QStringView Text, QStringView Signs, QString& Number, QStringView Kind,
                    QStringView Units, bool IntegerOnly, bool AnyFollower, int& EndPos,
                    QStringView Blanks = CssBlanks);

// Whether Text (lower case) begins with a colour: a name of the colour table, "#" and 3, 6 or
// 8 hex digits, or an rgb(), rgba(), hsl() or hsla() notation. EndPos is set to the position
// after the colour (meaningless on failure). RangeMessages is cleared, then gets one message
// per number of a notation outside its range: Start = Start + its position - 1, Length = its
// length.
bool CheckCssColor(int Start, QStringView Text, int& EndPos, TVldtnMsgs& RangeMessages,
                   QStringView Blanks = CssBlanks);

// Reads the colour at the start of Text into Hex, "#" and upper-case hex digits (three digits
// expanded to six, an alpha pair of eight kept). Len is how far a scan should skip: a "#"
// form's length plus one, 8 for a functional notation, 7 (9 with alpha) for a word, 0 when the
// text is no colour (the result then false).
bool CssColorToHex(QStringView Text, QString& Hex, int& Len);

// The colour table's hex value for a name ("RRGGBB"), empty for an unknown name; letter case
// does not matter. The table ("NameToColor" of data/colors.ini beside the program) is read
// once, on first use.
QString CssColorNameToHex(QStringView Name);

// The six hex digits (no "#") of a colour text: hex, rgb()/rgba()/hsl()/hsla() or a name;
// empty when it is none of these.
QString CssColorToHtml(const QString& Text);
// One leading "#" dropped, the colour table's hex value for the name, else the text itself.
QString NameToColor(const QString& Text);
// The colour of a hex text: "#" optional, three digits stand for six, digits after the sixth
// ignored; ColorNone for an empty or short text or one with a non-hex digit among the six.
TColorValue HtmlToColor(const QString& Text);
// Whether Text (one leading "#" allowed) is 3, 6 or 8 hex digits.
bool IsHexColor(const QString& Text);
// "#RRGGBB" in upper case; empty for ColorNone.
QString ColorToHtml(TColorValue Color);
// Saturation and lightness 0-100 (clamped), hue in degrees (not clamped).
TColorValue HslToColor(int Hue, int Saturation, int Lightness);
void ColorToRgb(TColorValue Color, int& Red, int& Green, int& Blue);
