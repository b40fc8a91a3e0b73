#pragma once
// The colour-text readings the Inspector needs: whether a word names or writes a colour, and
// the colour a value cell's swatch shows.
#include <QColor>
#include <QString>

// The colour of a value as its swatch shows it: the value trimmed, a colour name replaced by its
// hex digits; invalid when that is no hex colour.
QColor InspectorSwatchColor(const QString& Value);
// Whether the colour table knows Word as a name (or Word is "#" and hex digits it would strip):
// the colour names of data/colors.ini change the text.
bool ChangesAsColourName(const QString& Word);
