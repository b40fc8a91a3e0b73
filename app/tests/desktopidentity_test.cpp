// The program as the desktop's docks and task switchers see it: its windows carry the program's
// icon, drawn at every size they ask for, and its desktop file name (the Wayland app id) is the
// name of the desktop entry the install and the file associations lay out.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "shell/fileassociations.h"
#include "shell/larkwell.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(DesktopIdentity, TheWindowsCarryTheProgramsIconAndItsEntrysName) {
    TProgram& program = TestProgram();
    EXPECT_EQ(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
              AssociationDesktopId);
    EXPECT_EQ(QGuiApplication::desktopFileName(), ProgramIconName);

    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(program.Window().windowIcon().cacheKey(), icon.cacheKey());
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // Drawn, not blank: the rounded corner stays clear, the ground inside is opaque and
        // dark blue.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        const QRgb inside = image.pixel(size / 10 + 1, size / 2);
        EXPECT_EQ(qAlpha(inside), 255) << size;
        EXPECT_GT(qBlue(inside), qRed(inside) + 20) << size;
    }
}

} // namespace
