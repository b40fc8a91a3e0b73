#pragma once
// The colour value the authoring tools, the settings and the colour swatches share: red in bits
// 0-7, green in 8-15, blue in 16-23. ColorNone means no colour (a swatch or a setting holding
// it leaves the colour to whoever paints); it is an int so that the settings' int colours and
// the colour values compare with it alike.
#include <QtGlobal>

using TColorValue = quint32;
inline constexpr int ColorNone = 0x1FFFFFFF;
