// The colour picker's wheel as pixels: the hue counter-clockwise from the right-hand side, the
// saturation from the centre out, the background outside the disc and the marker's two rings;
// and the hex texts of the desktop's own colours.
#include "authoring/colorwheel.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

QString Hex(QRgb Pixel) {
    return ColorToHtml(RgbToColor(qRed(Pixel), qGreen(Pixel), qBlue(Pixel)));
}

constexpr TColorValue Backdrop = 0x563412; // #123456

// A wheel of 101 pixels (radius 50) at full value. The rim points lie on the axes at full
// saturation; the diagonal points lie 30 pixels along each axis from the centre, at a
// saturation of round(42.43 * 255 / 50) = 216 and the hues 45, 135, 225 and 315.
TEST(ColorWheel, CompassPointsAndCentre) {
    const QImage wheel = MakeHsvWheel(101, 0, 0, 255, Backdrop, 0);
    ASSERT_EQ(wheel.size(), QSize(101, 101));
    struct Point {
        const char* Where;
        int X, Y;
        const char* Color;
    };
    const Point points[] = {
        {"east (hue 0)", 100, 50, "#FF0000"},
        {"north (hue 90)", 50, 0, "#80FF00"},
        {"west (hue 180)", 0, 50, "#00FFFF"},
        {"south (hue 270)", 50, 100, "#8000FF"},
        {"north-east (hue 45)", 80, 20, "#FFC927"},
        {"north-west (hue 135)", 20, 20, "#27FF5D"},
        {"south-west (hue 225)", 20, 80, "#275DFF"},
        {"south-east (hue 315)", 80, 80, "#FF27C9"},
        {"centre", 50, 50, "#FFFFFF"},
        {"corner outside the disc", 2, 2, "#123456"},
        {"just outside the rim", 86, 86, "#123456"},
    };
    for (const Point& p : points)
        EXPECT_EQ(Hex(wheel.pixel(p.X, p.Y)), QLatin1String(p.Color)) << p.Where;

    // At a lower value the whole disc darkens: the centre is the grey of the value.
    const QImage dark = MakeHsvWheel(101, 0, 0, 128, Backdrop, 0);
    EXPECT_EQ(Hex(dark.pixel(50, 50)), QLatin1String("#808080"));
    EXPECT_EQ(Hex(dark.pixel(100, 50)), QLatin1String("#800000"));
    EXPECT_EQ(Hex(dark.pixel(0, 0)), QLatin1String("#123456"));
}

// The marker sits where a click gives its hue and saturation: hue 0 at full saturation is the
// east rim, hue 90 at half saturation halfway up. Its outer ring is in the ring colour, the
// inner one white, and the point itself keeps the wheel's colour.
TEST(ColorWheel, MarkerRings) {
    const TColorValue ring = 0x0000FF; // red
    const QImage plain = MakeHsvWheel(101, 0, 0, 255, Backdrop, ring);
    const QImage marked = MakeHsvWheel(101, 0, 255, 255, Backdrop, ring);
    EXPECT_EQ(Hex(marked.pixel(95, 50)), QLatin1String("#FF0000")) << "outer ring, left end";
    EXPECT_EQ(Hex(marked.pixel(96, 50)), QLatin1String("#FFFFFF")) << "inner ring, left end";
    EXPECT_EQ(Hex(marked.pixel(100, 45)), QLatin1String("#FF0000")) << "outer ring, top";
    EXPECT_EQ(marked.pixel(100, 50), plain.pixel(100, 50)) << "the point inside the rings";
    EXPECT_EQ(marked.pixel(50, 50), plain.pixel(50, 50)) << "away from the marker";

    QImage half = plain;
    DrawHsvMarker(half, 90, 128, 0); // r = muldiv(50, 128, 255) = 25: the point (50, 25)
    EXPECT_EQ(Hex(half.pixel(50, 20)), QLatin1String("#000000"));
    EXPECT_EQ(Hex(half.pixel(50, 21)), QLatin1String("#FFFFFF"));
    EXPECT_EQ(half.pixel(50, 25), plain.pixel(50, 25));

    // No marker for no saturation or a hue off the circle.
    for (const auto& [hue, saturation] : {std::pair{0, 0}, {361, 255}, {-1, 255}}) {
        QImage copy = plain;
        DrawHsvMarker(copy, hue, saturation, 0);
        EXPECT_EQ(copy, plain) << hue << " " << saturation;
    }
}

TEST(ColorWheel, TinyWheels) {
    EXPECT_TRUE(MakeHsvWheel(0, 0, 0, 255, Backdrop, 0).isNull());
    const QImage one = MakeHsvWheel(1, 0, 0, 200, Backdrop, 0);
    ASSERT_EQ(one.size(), QSize(1, 1));
    EXPECT_EQ(Hex(one.pixel(0, 0)), QLatin1String("#C8C8C8")); // the centre alone: grey
}

TEST(ColorWheel, SystemColours) {
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(0xAB, 0xCD, 0xEF));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x81, 0x82));
    QGuiApplication::setPalette(palette);
    struct Case {
        TColorValue Color;
        const char* Text;
    };
    const Case cases[] = {
        {SystemColor(13), "#123456"}, // highlight
        {SystemColor(15), "#ABCDEF"}, // button face
        {SystemColor(17), "#808182"}, // grey text
        {SystemColor(25), ""},        // no such colour
        {SystemColor(4000), ""},      {0x563412, "#123456"}, {ColorNone, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToHtmlSys(c.Color), QLatin1String(c.Text)) << std::hex << c.Color;
    QGuiApplication::setPalette(saved);
}

} // namespace
