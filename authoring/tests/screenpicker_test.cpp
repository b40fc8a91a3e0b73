// The screen picker on a private X server, as the user meets it: a window of a known colour on
// the desktop, the picker covering the desktop with its copy, and a click on the window taking
// exactly its colour, on its own and through the colour picker's "Select...".
#include "authoring/colorpicker.h"

#include "foundation/registryapi.h"
#include "language/cssreaders.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A borderless window filled with one colour at a known place of the desktop.
std::unique_ptr<QWidget> ColourWindow(const QColor& Color, QRect Where) {
    auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Color);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
    w->setGeometry(Where);
    w->show();
    return w;
}

// The desktop copy, once the window has reached the screen.
bool DesktopShows(TfmColorPickerScreen& Screen, QPoint At, const QColor& Color) {
    for (int i = 0; i < 100; ++i) {
        Screen.GrabDesktop();
        if (Screen.Desktop().valid(At) && Screen.Desktop().pixelColor(At) == Color)
            return true;
        QTest::qWait(50);
    }
    return false;
}

TEST(ScreenPicker, ClickTakesThePixelUnderThePointer) {
    ASSERT_EQ(ScreenPickWay(), TScreenPickWay::Grab);
    const QColor colour(0x3A, 0x7B, 0xC8);
    const auto window = ColourWindow(colour, QRect(100, 120, 200, 150));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QPoint at(180, 190);

    TfmColorPickerScreen screen;
    ASSERT_TRUE(DesktopShows(screen, at, colour));
    EXPECT_EQ(screen.geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QTest::mouseMove(&screen, at);
    QTest::mouseClick(&screen, Qt::LeftButton, {}, at);
    EXPECT_EQ(screen.result(), QDialog::Accepted);
    EXPECT_EQ(ColorToHtml(screen.SelectedColor), QStringLiteral("#3A7BC8"));

    // Escape picks nothing.
    TfmColorPickerScreen again;
    again.GrabDesktop();
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_EQ(again.SelectedColor, TColorValue(ColorNone));
}

TEST(ScreenPicker, SelectButtonBringsThePixelIntoThePicker) {
    QTemporaryDir dir;
    const QString oldRegistry = RegistryFileName;
    RegistryFileName = dir.path() + QStringLiteral("/registry.dat");
    const QColor colour(0x12, 0xAB, 0x34);
    const auto window = ColourWindow(colour, QRect(400, 300, 160, 120));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    {
        TfmColorPickerScreen probe;
        ASSERT_TRUE(DesktopShows(probe, QPoint(450, 350), colour));
    }
    bool clicked = false;
    OnColorPickerShowing = [&clicked](TfmColorPickerEx& Dialog) {
        QTimer::singleShot(0, &Dialog, [&Dialog, &clicked] {
            EXPECT_TRUE(Dialog.btnSelect->isEnabled());
            // The screen picker runs modally over the picker; the click lands in it.
            auto* poll = new QTimer(&Dialog);
            QObject::connect(poll, &QTimer::timeout, &Dialog, [&clicked, poll] {
                auto* screen =
                    qobject_cast<TfmColorPickerScreen*>(QApplication::activeModalWidget());
                if (!screen || !screen->isVisible())
                    return;
                poll->stop();
                QTest::mouseClick(screen, Qt::LeftButton, {},
                                  screen->mapFromGlobal(QPoint(450, 350)));
                clicked = true;
            });
            poll->start(50);
            QTest::mouseClick(Dialog.btnSelect, Qt::LeftButton);
            EXPECT_EQ(Dialog.edColor->text(), QStringLiteral("#12AB34"));
            QTest::mouseClick(Dialog.btnOK, Qt::LeftButton);
        });
    };
    QString text = QStringLiteral("#000000");
    EXPECT_TRUE(PickCssColor(nullptr, text, QString(), QString()));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(text, QStringLiteral("#12AB34"));
    OnColorPickerShowing = nullptr;
    RegistryFileName = oldRegistry;
}

} // namespace
