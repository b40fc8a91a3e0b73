#pragma once
// The text rules the CSS value dialogs share: one reader of a number at the start of a value (a
// sign, digits and one decimal point, so "0.5px" keeps its fraction), the "px" added to and
// taken from bare numbers, the four sides of margin and padding, border shorthands and
// box-shadow values. Pure text functions, used by the Edit Value, box, paragraph and shadow
// dialogs.
#include <QList>
#include <QString>
#include <QStringList>

// A number at the start of a value and what follows it.
struct TCssNumberText {
    // The number as written without a "+" sign ("-.5" reads "-0.5"); "" when no digit was read.
    QString Number;
    // The rest of the value after the number, trimmed ("12px solid" gives "px solid").
    QString Unit;
    // Digits after the decimal point; 0 without a point.
    int Decimals = 0;
    // A "-" came first.
    bool Negative = false;
};

// Reads an optional "+" or "-" in first place, digits and at most one ".": a second sign or
// point ends the number ("10-5" gives 10 and "-5"). A point with no digit before it gets a
// "0" written before it.
TCssNumberText ReadCssNumber(const QString& Value);
// The number of Value without its unit, "" when it starts with no digit ("0.5px" gives "0.5").
QString CssNumberPart(const QString& Value);
// Value stepped by Delta keeping its fraction ("1.5" + 1 gives "2.5") and a unit of letters or
// "%" ("2em" gives "3em"); a text without a number counts as 0, any other rest is dropped.
QString StepCssNumber(const QString& Value, int Delta);

// A bare number other than "0" gets "px" ("12" gives "12px", "0" and "1.5em" and "auto" stay).
QString AddPxUnit(const QString& Value);
// A number whose unit is exactly "px" loses it ("12px" gives "12", "0.5px" "0.5"); anything
// else is returned as it is.
QString StripPxUnit(const QString& Value);
// The four sides of a margin or padding value (without "!important", each through StripPxUnit):
// two, three or four values; false for fewer than two.
bool SplitBoxSides(const QString& Value, QString& Top, QString& Right, QString& Bottom,
                   QString& Left);
// Fewer than two blank-separated parts, "!important" left out (an empty value too).
bool IsSingleValue(const QString& Value);
// The shortest of the one-, two- and four-value forms (the three-value form is never written).
QString JoinBoxSides(const QString& Top, const QString& Right, const QString& Bottom,
                     const QString& Left);

// A border width: "thin", "medium", "thick", or a number with a unit of letters or none.
bool IsBorderWidthPart(const QString& Part);
// One of the border style words, any letter case.
bool IsBorderStylePart(const QString& Part);
// The parts of a border shorthand: the style (in lower case), the width (through StripPxUnit)
// and the colour as written; later parts of a kind replace earlier ones.
void ParseBorderValue(const QString& Value, QString& Width, QString& Style, QString& Color);
// "2px solid #FF0000" from its parts; empty without a style.
QString JoinBorderValue(const QString& Width, const QString& Style, const QString& Color);
// One box shadow from its parts; empty when X and Y are 0 or empty and blur and spread empty.
QString JoinShadowValue(bool Inset, const QString& X, const QString& Y, const QString& Blur,
                        const QString& Spread, const QString& Color);

// The parts of one shadow as the box dialog shows them.
struct TBoxShadowParts {
    bool Inset = false;
    QString X, Y, Blur, Spread, Color;
};
// Reads one shadow of a box-shadow list (not the list).
TBoxShadowParts ParseBoxShadow(const QString& Shadow);

// One piece of a value as written: a word (a function with its balanced "(...)", a quoted
// string and what is glued to them count as one word), a comment, "!important", or a "/" that
// stands between words.
struct TCssValuePiece {
    enum TKind { Word, Comment, Important, Slash };
    TKind Kind = Word;
    // Offset into the value and length, as written.
    int Start = 0;
    int Length = 0;
    QString Text;
};
// The pieces of Value split at blanks outside "(...)", quotes and comments. An unclosed group,
// string or comment runs to the end.
QList<TCssValuePiece> CssValuePieces(const QString& Value);

// A value in three parts: the comments before it, what it says, and the comments and
// "!important" after it ("red /* brand */ !important" gives "", "red", " /* brand */
// !important"). Lead + Core + Trail is the value as written.
struct TCssValueFrame {
    QString Lead;
    QString Core;
    QString Trail;
};
TCssValueFrame FrameCssValue(const QString& Value);

// What a dialog opened on the "name=value" lines Declarations writes on OK: the lines of After
// whose value differs from the line of that name in Before (what the dialog gave right after it
// was filled), so that OK without a change writes nothing and one change only its own
// declarations. A value written where Declarations had "!important" keeps it.
QStringList ChangedDeclarations(const QStringList& Before, const QStringList& After,
                                const QStringList& Declarations);
