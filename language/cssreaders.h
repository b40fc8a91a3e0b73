#pragma once
// The CSS value readers shared by the style-sheet tools and the CSS validator: a number with
// its unit, a colour, and a colour normalised to "#RRGGBB"; with them the colour-text
// conversions they rest on. All are pure apart from the colour names of data/colors.ini, which
// they share through the definition-file cache; they report through their results (range faults
// come back as messages, nothing is raised) and may run on any thread at once. Positions are
// 1-based indexes of UTF-16 code units; a position beyond the text reads as the character 0.
#include "language/colorvalue.h"
#include "language/syntaxcheck.h"

#include <QString>
#include <QStringView>

// The characters the readers take for blanks. The tools pass CssBlanks; the validator, which
// wants the end of a text to count as a blank, passes CssValidatorBlanks.
inline constexpr QStringView CssBlanks = u"\t\n\r ";
inline constexpr QStringView CssValidatorBlanks = QStringView(u"\0\t\n\f\r ", 6);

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
// expanded to six; the alpha pair of an eight-digit form kept for the colour tools, which show
// and write it back, and dropped without KeepAlpha, giving "#RRGGBB" as the functional forms
// always do). Len is how far a scan should skip: a "#" form's length plus one, 8 for a
// functional notation, 7 (9 with alpha) for a word, 0 when the text is no colour (the result
// then false).
bool CssColorToHex(QStringView Text, QString& Hex, int& Len, bool KeepAlpha = true);

// The colour table's hex value for a name ("RRGGBB"), empty for an unknown name; letter case
// does not matter. The table ("NameToColor" of data/colors.ini beside the program) is read
// on first use and again only when the file changes.
QString CssColorNameToHex(QStringView Name);

// The colour texts of the authoring tools, the Inspector and the colour picker: hex texts,
// rgb(), rgba(), hsl() and hsla() and the names of data/colors.ini, and the RGB, HSL and HSV
// conversions under them. Hex digits are written in upper case.

// Red and blue exchanged, green kept, the top byte cleared.
TColorValue SwapRedBlue(TColorValue Color);
void ColorToRgb(TColorValue Color, int& Red, int& Green, int& Blue);
// Red + Green * 256 + Blue * 65536; the arguments are not masked.
TColorValue RgbToColor(int Red, int Green, int Blue);
// "RRGGBB" as "BBGGRR" and back: characters 5-6, 3-4 and 1-2 of a text of at least six
// characters (the rest dropped); a shorter text comes back as it is.
QString SwapHexRgb(const QString& Text);

// The colour of a hex text: "#" optional, three digits stand for six, digits after the sixth
// ignored; ColorNone for an empty or short text or one with a non-hex digit among the six.
TColorValue HtmlToColor(const QString& Text);
// "#RRGGBB" in upper case; empty for ColorNone.
QString ColorToHtml(TColorValue Color);
// Whether Text (one leading "#" allowed) is 3, 6 or 8 hex digits.
bool IsHexColor(const QString& Text);

// The name data/colors.ini gives the hex colour Text ("#" optional, letter case free) in its
// section "ColorToName", trimmed; empty when it names none.
QString ColorToName(const QString& Text);
// One leading "#" dropped, the colour table's hex value for the name, else the text itself.
QString NameToColor(const QString& Text);

// Whether Text is a hex colour, or begins with "rgb(", "hsl(", "rgba(" or "hsla(" (in lower
// case) and holds a ")".
bool IsCssColorValue(const QString& Text);
// An rgb(), rgba(), hsl() or hsla() text (any letter case, blanks around it allowed) as
// "#RRGGBB", with Alpha the fourth component as a number text ("1" without one, "0" for one
// that is no number). Any other text, a form with fewer than three components and an rgb()
// form with a component outside 0-255 come back unchanged. Percentages of rgb() scale to
// 0-255; hsl() clamps its saturation and lightness.
QString CssColorToHexAlpha(const QString& Text, QString& Alpha);
// The hex digits of a colour text (no "#" for the functional forms and names; a hex text keeps
// its own form without the "#"), or empty when it is no colour. Alpha as CssColorToHexAlpha.
QString NormalizeCssColor(const QString& Text, QString& Alpha);
// NormalizeCssColor without the alpha.
QString CssColorToHtml(const QString& Text);

// How FormatCssColor writes a colour.
enum TColorResultType : int {
    crtHex = 0,      // "#RRGGBB"
    crtHexNames = 1, // as crtHex (the colour picker shows the name beside it)
    crtRgb = 2,      // "rgb(R, G, B)"
    crtRgba = 3,     // "rgba(R, G, B, A)"
    crtHsl = 4,      // "hsl(H, S%, L%)"
    crtHsla = 5,     // "hsla(H, S%, L%, A)"
};
// The colour as text of ResultType with Alpha inserted as given; empty for another type and for
// ColorNone.
QString FormatCssColor(TColorValue Color, int ResultType, const QString& Alpha);

// Saturation and lightness 0-100 (clamped), hue in degrees (not clamped).
TColorValue HslToColor(int Hue, int Saturation, int Lightness);
// Hue 0-360, saturation and lightness 0-100, each rounded half to even.
void ColorToHsl(TColorValue Color, int& Hue, int& Saturation, int& Lightness);

// Three bytes in bitmap order as one number: red in bits 16-23, green in 8-15, blue in 0-7.
using TRgbTriple = quint32;
// The bytes clamped to 0-255.
TRgbTriple MakeRgbTriple(int Red, int Green, int Blue);
// Hue 0-360 degrees (360 is 0; a hue outside gives black), saturation and value 0-255, in whole
// numbers with truncating division.
TRgbTriple HsvToRgbTriple(int Hue, int Saturation, int Value);
// Hue 0-359, saturation and value 0-255, each step rounded half away from zero.
void RgbToHsv(TRgbTriple Rgb, int& Hue, int& Saturation, int& Value);
