/*
 * Keeps one program-wide switch for styled borders and, while it is on, cuts the frame off a
 * client rectangle.
 */
#include "editor/view/easypopupstylehooks.h"

namespace {
bool StyledBordersOn = true;
} // namespace

bool TEasyEditStyleHook::StyledBorders() {
    return StyledBordersOn;
}

void TEasyEditStyleHook::SetStyledBorders(bool Value) {
    StyledBordersOn = Value;
}

bool TEasyEditStyleHook::WMNCCalcSize(QRect& ClientRect, bool BorderElement) const {
    if (!StyledBordersOn || !BorderElement)
        return false;
    // 100 x 50 leaves 96 x 46.
    ClientRect.adjust(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth);
    return true;
}
