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

// The colour pickers' own list, in the values' written forms (lower-cased, functions' blanks
// normalised): only declarations are read, so "#" ids and colour words in selectors are not
// taken.

// Adds to Colors every colour value in the declarations of Css: "#" with 3, 4, 6 or 8 hex
// digits, the rgb(), rgba(), hsl() and hsla() forms, and the colour names. Declarations: the
// text is a declaration list itself (a style attribute's value) rather than a style sheet.
// Comments, quoted strings and url() are passed over. Each value is added in a normal form:
// hex digits, names and function names in lower case, blanks in a function run together.
void CollectCssColors(const QString& Css, bool Declarations, QStringList& Colors);

// The colour values of a document, sorted, each once. StyleSheet: the whole text is CSS;
// otherwise it is markup, whose <style> blocks and style attributes are read (server code,
// comments and scripts passed over).
QStringList GetDocumentCssColors(const QString& Text, bool StyleSheet);
