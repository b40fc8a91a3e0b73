#include "editor/view/easygutterimages.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {
int OpaquePixels(const QPixmap& P) {
    const QImage img = P.toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}
} // namespace

TEST(EasyGutterImages, EveryImageHasAPlainAndADoubleResolutionVariant) {
    TEasyGutterImages images;
    for (int i = 0; i < TEasyGutterImages::Count; ++i) {
        const QPixmap plain = images.Pixmap(i, 1.0);
        const QPixmap dbl = images.Pixmap(i, 2.0);
        ASSERT_FALSE(plain.isNull()) << i;
        ASSERT_FALSE(dbl.isNull()) << i;
        EXPECT_EQ(plain.size(), QSize(16, 15)) << i;
        EXPECT_EQ(dbl.size(), QSize(32, 30)) << i;
        EXPECT_EQ(dbl.devicePixelRatio(), 2.0) << i;
        // Both take the same room on screen; the double one draws it with four times the
        // pixels, not a blown-up copy of the plain one.
        EXPECT_EQ(dbl.deviceIndependentSize(), QSizeF(16, 15)) << i;
        EXPECT_GT(OpaquePixels(plain), 10) << i;
        EXPECT_GT(OpaquePixels(dbl), 3 * OpaquePixels(plain)) << i;
    }
    // The pictures tell the bookmarks and the two fold buttons apart.
    EXPECT_NE(images.Pixmap(1, 1.0).toImage(), images.Pixmap(2, 1.0).toImage());
    EXPECT_NE(images.Pixmap(TEasyGutterImages::CollapsedButton, 2.0).toImage(),
              images.Pixmap(TEasyGutterImages::ExpandedButton, 2.0).toImage());
    EXPECT_TRUE(images.Pixmap(-1, 1.0).isNull());
    EXPECT_TRUE(images.Pixmap(TEasyGutterImages::Count, 2.0).isNull());
}

TEST(EasyGutterImages, DrawingPicksTheVariantOfTheTargetDevice) {
    TEasyGutterImages images;
    QImage target(64, 60, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        images.Draw(p, 4, 4, 11);
    }
    // The execution arrow covers logical (4..20, 4..19): device pixels up to about 40, 38.
    const QColor centre = target.pixelColor(24, 23);
    EXPECT_GT(centre.red(), 150);
    EXPECT_GT(centre.green(), 150);
    EXPECT_LT(centre.blue(), 100);
    EXPECT_EQ(target.pixelColor(2, 2), QColor(Qt::white));
}
