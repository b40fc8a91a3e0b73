// The hint window's place and animation, and the splash window of the start.
#include "shell/hintwindow.h"
#include "shell/larkwell.h"
#include "shell/splashwindow.h"
#include "shell/tests/shelltesting.h"

#include "platform/desktopprocs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how hint rectangles are kept on a monitor, when a hint is animated, and how long the
// splash window lives. HintWindowBounds and HintAnimation are plain functions tested with tables;
// a real TLWHintWindow and the real splash are then shown on the primary screen. In the splash
// test the order matters: folders, splash, main window, and then the first show, which removes the
// splash.
TEST(HintWindow, StaysOnItsMonitor) {
    const QRect monitor(0, 0, 1280, 800);
    const QRect second(1280, 0, 1024, 768);
    const struct {
        const char* Name;
        // The height grows by 4 before the rectangle is moved inside: at the corner, 1280 - 200
        // gives 1080 and 800 - 44 gives 756. A size larger than the monitor is cut to it.
        QRect R, Monitor, Expected;
    } cases[] = {
        {"room enough: 4 pixels taller", {100, 100, 200, 40}, monitor, {100, 100, 200, 44}},
        {"bottom right corner", {1200, 780, 200, 40}, monitor, {1080, 756, 200, 44}},
        {"larger than the monitor", {10, 10, 2000, 900}, monitor, {0, 0, 1280, 800}},
        {"left of the monitor", {-50, 100, 200, 40}, monitor, {0, 100, 200, 44}},
        {"above the monitor", {100, -80, 200, 40}, monitor, {100, 0, 200, 44}},
        {"partly above it", {100, -20, 200, 40}, monitor, {100, 0, 200, 44}},
        {"on a second monitor", {2250, 700, 100, 100}, second, {2204, 664, 100, 104}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HintWindowBounds(c.R, c.Monitor), c.Expected) << c.Name;
}

// The pause must exceed 250 ms and the text must be shorter than 100 characters. Fade takes
// precedence over sliding, and Below only chooses the slide's direction.
TEST(HintWindow, AnimatedOnlyAfterAPauseForShortTexts) {
    const struct {
        qint64 Since;
        int Length;
        bool Animate, Fade, Below;
        THintAnimation Expected;
    } cases[] = {
        {-1, 10, true, true, false, haFade}, // the first hint
        {251, 10, true, true, false, haFade},
        {250, 10, true, true, false, haNone}, // two hints within 250 ms
        {1000, 99, true, false, true, haSlideDown},
        {1000, 99, true, false, false, haSlideUp},
        {1000, 100, true, true, true, haNone},
        {1000, 10, false, true, true, haNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HintAnimation(c.Since, c.Length, c.Animate, c.Fade, c.Below), c.Expected)
            << c.Since << " " << c.Length;

    // The window itself: a second hint at once is not animated, whatever the desktop says.
    TLWHintWindow hint;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Starts 20 pixels from the right edge and 5 from the bottom, so a 150 by 30 hint has to be
    // moved to fit.
    hint.ActivateHint(QRect(screen.right() - 20, screen.bottom() - 5, 150, 30),
                      QStringLiteral("A hint"));
    EXPECT_TRUE(screen.contains(hint.geometry()));
    EXPECT_EQ(hint.text(), QStringLiteral("A hint"));
    EXPECT_FALSE(hint.Activating());
    hint.ActivateHint(QRect(10, 10, 100, 20), QStringLiteral("Another"));
    EXPECT_EQ(hint.LastAnimation(), haNone);
}

TEST(SplashWindow, ShownUntilTheMainWindowsFirstShow) {
    // Declared before the main window, so it is destroyed after it.
    TShellSandbox box;
    ASSERT_TRUE(InitAppFolders());
    ShowSplash();
    TfmSplash* splash = Splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(500, 330));
    EXPECT_TRUE(splash->isVisible());
    // The label already has its text but is hidden itself; isVisibleTo tells that apart from a
    // hidden parent.
    EXPECT_FALSE(splash->lbVersion()->isVisibleTo(splash));
    EXPECT_EQ(splash->lbVersion()->text(), QStringLiteral("Version ") + GetShortVersionString());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash->geometry().center(), screen.center());

    AppSettings.StartOpen = 2;
    auto window = std::make_unique<TLarkwell>();
    EXPECT_EQ(Splash(), splash) << "still there while the window is made";
    window->show();
    // From here the pointer kept in splash must not be used.
    EXPECT_EQ(Splash(), nullptr);
    HideSplash(); // twice is harmless
}

} // namespace
