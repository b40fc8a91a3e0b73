// The typing aids in the program on a real X server, typed into by xdotool: closing tags,
// Enter between tags, pairs; and the Smart Tag with its menu open as the screen shows it,
// compared with a reference picture (CORVEL_REGENERATE=1 writes it anew; look at it before
// committing it).
#include "xvfbpicture.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Where the screen shows the Smart Tag's amber square; empty when nowhere.
QRect AmberButton(const QImage& Screen) {
    QRect found;
    for (int y = 0; y < Screen.height(); ++y)
        for (int x = 0; x < Screen.width(); ++x) {
            const QRgb c = Screen.pixel(x, y);
            if (std::abs(qRed(c) - 0xFF) < 8 && std::abs(qGreen(c) - 0xC8) < 8 &&
                std::abs(qBlue(c) - 0x3C) < 8)
                found |= QRect(x, y, 1, 1);
        }
    return found;
}

TEST(TypingAidsOnX11, ClosingTagsPairsAndTheSmartTagMenu) {
    if (const QString missing = MissingForProgramRun({"Xvfb", "xdotool", "import"});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TProgramOnX p;
    ASSERT_TRUE(p.Start("<html>\n<body>\n\n</body>\n</html>", u"typed.html"_s))
        << p.Error.toStdString();
    TXServer& x = p.X;
    TProgramRun& app = p.App;
    QString& error = p.Error;
    auto xdotool = [&](const QStringList& Args) { p.Do(Args); };
    auto type = [&](const QString& Text) { p.Type(Text, 40); };
    auto pause = [](int Ms = 300) { QThread::msleep(Ms); };
    // On the empty line: an element with a quoted value, Enter between its tags, an element
    // whose end tag is usually left out, a new line, an empty element.
    xdotool({u"key"_s, u"ctrl+Home"_s, u"Down"_s, u"Down"_s});
    type(u"  <div class=\"box\">"_s);
    xdotool({u"key"_s, u"Return"_s});
    type(u"<p>"_s);
    xdotool({u"key"_s, u"End"_s, u"Return"_s});
    type(u"<br>"_s);
    // At the end, a bracket pair: the Smart Tag shows below and right of the caret.
    xdotool({u"key"_s, u"ctrl+End"_s, u"Return"_s});
    type(u"x("_s);
    pause(600);
    // It is part of the main window, no window of its own: the screen shows its amber button.
    EXPECT_TRUE(PopupWindows(x, app.Window()).isEmpty());
    const QRect tag = AmberButton(ScreenPicture(x, error));
    ASSERT_FALSE(tag.isEmpty()) << "no Smart Tag on the screen " << error.toStdString();
    EXPECT_GE(tag.width(), 12);
    EXPECT_LE(tag.width(), 40);
    // Its button opens the menu; the picture shows both.
    xdotool({u"mousemove"_s, QString::number(tag.center().x()), QString::number(tag.center().y()),
             u"click"_s, u"1"_s});
    pause(800);
    const QImage screen = ScreenPicture(x, error);
    ASSERT_FALSE(screen.isNull()) << error.toStdString();
    ExpectLikeReference(screen.copy(QRect(tag.topLeft(), QSize(300, 110))), u"smarttag_menu.png"_s);
    // The menu closed, typing goes on in the editor and the pair is typed over.
    xdotool({u"key"_s, u"Escape"_s});
    pause();
    type(u"'a')"_s);
    QString text;
    ASSERT_TRUE(app.Finish(text, error)) << error.toStdString();
    EXPECT_EQ(text.toStdString(), "<html>\n<body>\n  <div class=\"box\">\n      <p></p>\n      "
                                  "<br>\n  </div>\n</body>\n</html>\nx('a')");
}

} // namespace
