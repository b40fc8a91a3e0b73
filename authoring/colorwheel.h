#pragma once
// The colour picker's HSV wheel and its marker, and the hex text of a colour value that may
// name one of the desktop's own colours. The colour values are those of language/cssreaders
// (red in the low byte); the wheel's hue runs counter-clockwise from the right-hand side and
// its saturation grows from 0 at the centre to 255 at the rim.
#include "language/cssreaders.h"

#include <QImage>
#include <QString>

// A colour value with 0xFF in bits 24-31 names a system colour by the index in its low bits
// (the Windows-era indexes: 5 window, 8 window text, 13 highlight, 15 button face ...).
inline constexpr TColorValue SystemColorFlag = 0xFF000000;
inline constexpr TColorValue SystemColor(int Index) {
    return SystemColorFlag | TColorValue(Index);
}

// ColorToHtml of the colour, a system colour first replaced by what the application's palette
// gives for it now; empty for ColorNone and for a system colour index without a palette role.
QString ColorToHtmlSys(TColorValue Color);

// Two rings around the point of (Hue, Saturation) on a wheel as wide as Bitmap: one of 11
// pixels across in RingColor, one of 9 in white inside it. Nothing for a saturation of 0 or a
// hue outside 0-360.
void DrawHsvMarker(QImage& Bitmap, int Hue, int Saturation, TColorValue RingColor);

// A Size x Size image filled with Background, with the disc of the colours of one Value
// (0-255) and the marker of (MarkerHue, MarkerSaturation) drawn on it; a marker saturation
// of 0 draws no marker.
QImage MakeHsvWheel(int Size, int MarkerHue, int MarkerSaturation, int Value,
                    TColorValue Background, TColorValue RingColor);
