#pragma once
// The colour values a document's styles use, for the colour pickers' list of the document's own
// colours. Only values count: a "#" inside a selector is an id, a colour word in a selector a
// tag or class name, so just the declarations (property: value) are read.
#include <QString>
#include <QStringList>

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
