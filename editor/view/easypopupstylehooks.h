#pragma once
// The thin themed border of the completion popup: while the program draws its windows in a
// style of its own, the popup's client area leaves a 2-pixel frame on every side, which the
// popup paints in the style's frame colour.
#include <QRect>

class TEasyEditStyleHook {
public:
    // Form borders are drawn in the current style (on unless the program turns it off).
    static bool StyledBorders();
    static void SetStyledBorders(bool Value);
    // Shrinks the proposed client rectangle by the frame when styled borders are drawn and the
    // window asks for its border; true when it did (the caller takes the result as it is).
    bool WMNCCalcSize(QRect& ClientRect, bool BorderElement) const;
    // The frame's width on each side.
    static constexpr int FrameWidth = 2;
};
