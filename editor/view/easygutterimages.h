#pragma once
// The gutter's built-in picture strip: sixteen images of 16 x 15 logical pixels, the ten
// numbered bookmarks (0 to 9), the wrap mark of a wrapped line's further rows (10), an
// execution arrow (11), the fold buttons (12 collapsed, 13 expanded), a breakpoint (14) and
// the debugger's current line (15). Each is drawn once
// for plain screens and once at twice the resolution for high-density ones; painting picks the
// variant that matches the device it draws on, so the pictures stay sharp at any scale.
#include <QPixmap>

#include <array>

class TEasyGutterImages {
public:
    static constexpr int Count = 16;
    static constexpr int Width = 16;
    static constexpr int Height = 15;
    static constexpr int WrapMark = 10;
    static constexpr int CollapsedButton = 12;
    static constexpr int ExpandedButton = 13;
    static constexpr int Breakpoint = 14;
    static constexpr int DebuggerBreak = 15;

    // The image at a device pixel ratio: the 2x variant above 1, else the plain one; a null
    // pixmap for an index out of range.
    QPixmap Pixmap(int Index, qreal DevicePixelRatio) const;
    // Draws an image with its top-left at (X, Y) in the painter's logical coordinates.
    void Draw(class QPainter& P, int X, int Y, int Index) const;

private:
    static QPixmap Render(int Index, int Scale);
    mutable std::array<QPixmap, Count> FPlain;
    mutable std::array<QPixmap, Count> FDouble;
};
