/*
 * Draws the hue and saturation disc pixel by pixel, puts a ring marker on it, and turns a colour
 * value into HTML text. MakeHsvWheel maps each pixel to a hue and saturation, and DrawHsvMarker
 * does the reverse, from hue and saturation to a point. The two must agree on the centre (half the
 * width), on the radius and on the direction of the hue, or the marker would sit on the wrong
 * colour. No state is kept between calls; system colours are looked up in the application's
 * palette on each call.
 */
#include "authoring/colorwheel.h"

#include "editor/model/easyrtf.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <numbers>

namespace {

struct TSystemColorRole {
    int Index;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The desktop's colours by their Windows-era index, as the application's palette has them.
constexpr TSystemColorRole SystemColorRoles[] = {
    {0, QPalette::Active, QPalette::Button},           // scroll bar
    {1, QPalette::Active, QPalette::Dark},             // desktop
    {2, QPalette::Active, QPalette::Highlight},        // active caption
    {3, QPalette::Active, QPalette::Mid},              // inactive caption
    {4, QPalette::Active, QPalette::Window},           // menu
    {5, QPalette::Active, QPalette::Base},             // window
    {6, QPalette::Active, QPalette::Shadow},           // window frame
    {7, QPalette::Active, QPalette::WindowText},       // menu text
    {8, QPalette::Active, QPalette::Text},             // window text
    {9, QPalette::Active, QPalette::HighlightedText},  // caption text
    {10, QPalette::Active, QPalette::Window},          // active border
    {11, QPalette::Active, QPalette::Window},          // inactive border
    {12, QPalette::Active, QPalette::Dark},            // application workspace
    {13, QPalette::Active, QPalette::Highlight},       // highlight
    {14, QPalette::Active, QPalette::HighlightedText}, // highlighted text
    {15, QPalette::Active, QPalette::Button},          // button face
    {16, QPalette::Active, QPalette::Mid},             // button shadow
    {17, QPalette::Disabled, QPalette::Text},          // grey text
    {18, QPalette::Active, QPalette::ButtonText},      // button text
    {19, QPalette::Disabled, QPalette::WindowText},    // inactive caption text
    {20, QPalette::Active, QPalette::Light},           // button highlight
    {21, QPalette::Active, QPalette::Shadow},          // 3D dark shadow
    {22, QPalette::Active, QPalette::Midlight},        // 3D light
    {23, QPalette::Active, QPalette::ToolTipText},     // info text
    {24, QPalette::Active, QPalette::ToolTipBase},     // info background
    {26, QPalette::Active, QPalette::Link},            // hot-tracked item
    {27, QPalette::Active, QPalette::Highlight},       // gradient of the active caption
    {28, QPalette::Active, QPalette::Mid},             // gradient of the inactive caption
    {29, QPalette::Active, QPalette::Highlight},       // menu highlight
    {30, QPalette::Active, QPalette::Window},          // menu bar
};

QColor ToQColor(TColorValue Color) {
    int r, g, b;
    ColorToRgb(Color, r, g, b);
    return QColor(r, g, b);
}

// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4,
// where std::round would give 3 and 4.
int WheelRoundEven(double Value) {
    return int(std::nearbyint(Value));
}

} // namespace

QString ColorToHtmlSys(TColorValue Color) {
    if (Color == ColorNone)
        return {};
    if ((Color & 0xFF000000) == SystemColorFlag) {
        const int index = int(Color & 0xFFFFFF);
        const QPalette palette = QGuiApplication::palette();
        for (const TSystemColorRole& s : SystemColorRoles) {
            if (s.Index == index) {
                const QColor c = palette.color(s.Group, s.Role);
                return ColorToHtml(RgbToColor(c.red(), c.green(), c.blue()));
            }
        }
        // An index without a row in the table, such as 25, ends here.
        return {};
    }
    return ColorToHtml(Color);
}

void DrawHsvMarker(QImage& Bitmap, int Hue, int Saturation, TColorValue RingColor) {
    if (Saturation == 0 || Hue < 0 || Hue > 360 || Bitmap.isNull())
        return;
    const int c = Bitmap.width() / 2;
    // The distance from the centre grows with the saturation: on a bitmap 201 wide c is 100, and a
    // saturation of 128 gives 50.
    const int r = int(EasyMulDivRound(c, Saturation, 255));
    // The angle is negated because y grows downwards in an image: hue 90 has to land above the
    // centre, at y = c - r.
    const double angle = -Hue * std::numbers::pi / 180;
    const int x = c + WheelRoundEven(std::cos(angle) * r);
    const int y = c + WheelRoundEven(std::sin(angle) * r);
    QPainter painter(&Bitmap);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(ToQColor(RingColor));
    // A one-pixel outline reaches one pixel beyond the rectangle's size, so 10 draws a ring 11
    // across.
    painter.drawEllipse(QRect(x - 5, y - 5, 10, 10));
    painter.setPen(Qt::white);
    painter.drawEllipse(QRect(x - 4, y - 4, 8, 8));
}

QImage MakeHsvWheel(int Size, int MarkerHue, int MarkerSaturation, int Value,
                    TColorValue Background, TColorValue RingColor) {
    if (Size <= 0)
        return {};
    QImage image(Size, Size, QImage::Format_RGB32);
    image.fill(ToQColor(Background));
    const int r = Size / 2;
    for (int y = 0; y < Size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Size; ++x) {
            const int dx = x - r, dy = y - r;
            // Pixels outside the disc keep the background; this also holds the saturation below to
            // at most 255.
            if (dx * dx + dy * dy > r * r)
                continue;
            // A wheel of one pixel (r = 0) is its centre: no saturation.
            const int saturation =
                r == 0 ? 0 : WheelRoundEven(std::sqrt(double(dx * dx + dy * dy)) * 255 / r);
            const double a = std::atan2(double(dx), double(dy));
            // With dx before dy the angle is measured from the downward axis: straight down gives
            // 0, so 180 + 90 = 270; straight up gives pi, so 360 + 90 = 450, wrapped to 90. The
            // right-hand side comes out as 360, not 0.
            int hue = WheelRoundEven((a / std::numbers::pi + 1) * 180) + 90;
            if (hue > 360)
                hue -= 360;
            const TRgbTriple t = HsvToRgbTriple(hue, saturation, Value);
            // The triple holds red in bits 16-23, unlike a TColorValue with red in its low byte,
            // so the channels are taken apart here.
            line[x] = qRgb(int((t >> 16) & 0xFF), int((t >> 8) & 0xFF), int(t & 0xFF));
        }
    }
    // The marker goes on last, since the loop would paint over it.
    DrawHsvMarker(image, MarkerHue, MarkerSaturation, RingColor);
    return image;
}
