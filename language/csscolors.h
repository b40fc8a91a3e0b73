#pragma once
// The colour values a document's styles use, for the colour pickers' list of the document's own
// colours, and the colour written under the caret. Colours come out normalised by
// CssColorToHex: "#" and six (or, with alpha, eight) upper-case hex digits. Positions are
// 1-based indexes of UTF-16 code units.
#include <QString>
#include <QStringList>

// Clears Colors, then adds, in text order and duplicates included, the colour of every
// declaration whose property name ends in "color" (and of any "color" followed by optional
// blanks and ":"), read in the style elements of Text, or in the whole text when the first
// style element is missing or empty. Letter case does not matter; the "<!--", "-->" and
// CDATA comment wrappers of a style element are read as blanks. Values that are no colour are
// passed over. Linear in the text.
void GetDocumentCssColors(const QString& Text, QStringList& Colors);

// The normalised colour written at Pos of Line: a "#" form with 3, 6 or 8 digits around Pos,
// or an rgb(), rgba(), hsl() or hsla() notation that Pos lies in (its name included); empty
// anywhere else, on a colour name, and beyond the line's end.
void ParseCssColorAt(const QString& Line, int Pos, QString& Color);
