// The typing aids in the program on a real X server, typed into by xdotool: closing tags,
// Enter between tags, pairs; and the Smart Tag with its menu open as the screen shows it,
// compared with a reference picture (CORVEL_REGENERATE=1 writes it anew; look at it before
// committing it).
#include "editor/view/tests/xvfbtesting.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Qt::StringLiterals;

// The geometry xdotool tells of the first window whose name matches Name.
bool WindowGeometry(const TXServer& X, const QString& Name, QRect& Geometry) {
    QByteArray out;
    QString error;
    if (!X.Run(u"xdotool"_s, {u"search"_s, u"--name"_s, Name, u"getwindowgeometry"_s}, error, &out))
        return false;
    static const QRegularExpression position(u"Position: (\\d+),(\\d+)"_s);
    static const QRegularExpression size(u"Geometry: (\\d+)x(\\d+)"_s);
    const QString text = QString::fromLatin1(out);
    const QRegularExpressionMatch p = position.match(text);
    const QRegularExpressionMatch s = size.match(text);
    if (!p.hasMatch() || !s.hasMatch())
        return false;
    Geometry = QRect(p.captured(1).toInt(), p.captured(2).toInt(), s.captured(1).toInt(),
                     s.captured(2).toInt());
    return true;
}

// Pixels whose channels differ by more than 48 levels; another size differs everywhere.
qint64 DifferentPixels(const QImage& A, const QImage& B) {
    if (A.size() != B.size())
        return qint64(std::max(A.width() * A.height(), B.width() * B.height()));
    qint64 n = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y);
            const QRgb b = B.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 48 || std::abs(qGreen(a) - qGreen(b)) > 48 ||
                std::abs(qBlue(a) - qBlue(b)) > 48)
                ++n;
        }
    return n;
}

TEST(TypingAidsOnX11, ClosingTagsPairsAndTheSmartTagMenu) {
    if (const QString missing = MissingForProgramRun({"Xvfb", "xdotool", "import"});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TXServer x;
    QString error;
    ASSERT_TRUE(x.Start(error)) << error.toStdString();
    TProgramRun app(x);
    ASSERT_TRUE(app.Start("<html>\n<body>\n\n</body>\n</html>", u"typed.html"_s, error))
        << error.toStdString();
    auto xdotool = [&](const QStringList& Args) { app.Step(Args); };
    auto type = [&](const QString& Text) { xdotool({u"type"_s, u"--delay"_s, u"40"_s, Text}); };
    auto pause = [](int Ms = 300) { QThread::msleep(Ms); };
    xdotool({u"windowfocus"_s, u"--sync"_s, app.Window()});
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
    QRect tag;
    ASSERT_TRUE(WindowGeometry(x, u"Smart Tag"_s, tag)) << "no Smart Tag";
    EXPECT_GE(tag.width(), 16);
    EXPECT_LE(tag.width(), 40);
    // Its button opens the menu; the picture shows both.
    xdotool({u"mousemove"_s, QString::number(tag.center().x()), QString::number(tag.center().y()),
             u"click"_s, u"1"_s});
    pause(800);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shot = dir.filePath(u"screen.png"_s);
    ASSERT_TRUE(x.Run(u"import"_s, {u"-window"_s, u"root"_s, shot}, error)) << error.toStdString();
    QImage screen(shot);
    ASSERT_FALSE(screen.isNull());
    const QImage actual =
        screen.copy(QRect(tag.topLeft(), QSize(300, 110))).convertToFormat(QImage::Format_RGB32);
    const QString reference = QStringLiteral(CORVEL_TEST_DATA "/reference/smarttag_menu.png");
    if (qEnvironmentVariable("CORVEL_REGENERATE") == "1"_L1) {
        QDir().mkpath(QFileInfo(reference).path());
        ASSERT_TRUE(actual.save(reference));
    } else {
        QImage expected(reference);
        ASSERT_FALSE(expected.isNull()) << "missing " << reference.toStdString();
        expected = expected.convertToFormat(QImage::Format_RGB32);
        const qint64 diff = DifferentPixels(actual, expected);
        EXPECT_LE(diff, qint64(actual.width()) * actual.height() / 200) << diff << " differ";
        if (diff > qint64(actual.width()) * actual.height() / 200)
            actual.save(QDir::tempPath() + u"/smarttag_menu-actual.png"_s);
    }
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
