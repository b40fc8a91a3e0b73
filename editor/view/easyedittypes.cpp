/*
 * Turns stored colour numbers into Qt colours and back. A number with the system marker in its top
 * byte is looked up in a palette; other numbers are split into their three bytes. The way back
 * writes plain numbers, so a system colour that has been inverted no longer follows the palette.
 */
#include "editor/view/easyedittypes.h"

#include <QGuiApplication>

QColor EasyToQColor(TEasyColor Color, const QPalette* Palette) {
    const quint32 c = quint32(Color);
    // EasyNoColor skips the palette and is converted from its low three bytes, so a caller that
    // gives it a meaning has to test for it first.
    if (Color != EasyNoColor && (c & 0xFF000000u) == 0xFF000000u) {
        const QPalette pal = Palette ? *Palette : QGuiApplication::palette();
        switch (c & 0xFF) {
        case 3: // inactive caption
            return pal.color(QPalette::Inactive, QPalette::Highlight);
        case 5: // window
            return pal.color(QPalette::Base);
        case 8: // window text
            return pal.color(QPalette::Text);
        case 13: // highlight
            return pal.color(QPalette::Active, QPalette::Highlight);
        case 14: // highlight text
            return pal.color(QPalette::Active, QPalette::HighlightedText);
        case 15: // button face
            return pal.color(QPalette::Button);
        case 16: // button shadow
            return pal.color(QPalette::Mid);
        case 19: // inactive caption text
            return pal.color(QPalette::Inactive, QPalette::HighlightedText);
        default:
            return pal.color(QPalette::Window);
        }
    }
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TEasyColor EasyFromQColor(const QColor& Color) {
    return TEasyColor(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}

TEasyColor EasyInvertColor(TEasyColor Color, const QPalette* Palette) {
    const QColor q = EasyToQColor(Color, Palette);
    return EasyFromQColor(QColor(255 - q.red(), 255 - q.green(), 255 - q.blue()));
}
