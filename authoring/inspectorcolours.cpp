/*
 * Reads colour text through the shared name table and hex parser, giving an invalid QColor when no
 * colour comes out.
 */
#include "authoring/inspectorcolours.h"

#include "language/cssreaders.h"

QColor InspectorSwatchColor(const QString& Value) {
    const QString hex = NameToColor(Value.trimmed());
    if (!IsHexColor(hex))
        return QColor();
    const TColorValue c = HtmlToColor(hex);
    if (c == ColorNone)
        return QColor();
    // The lowest byte is red, so 0x0000FF gives QColor(255, 0, 0).
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool ChangesAsColourName(const QString& Word) {
    return NameToColor(Word) != Word;
}
