#pragma once
// What the document tests that picture the program on a private X server share: a window's
// place as xdotool tells it, the popup windows the program shows beside its main window, a
// picture of the screen, and the comparison with a reference picture in the fixtures
// (CORVEL_REGENERATE=1 writes it anew; look at it before committing it).
#include "editor/view/tests/xvfbtesting.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

// The program started on a private X server with one file and its window focused: what the
// picture tests type into. Start's failure is in Error.
struct TProgramOnX {
    TXServer X;
    TProgramRun App{X};
    QString Error;

    bool Start(const QByteArray& Text, const QString& Name) {
        if (!X.Start(Error) || !App.Start(Text, Name, Error))
            return false;
        Do({QStringLiteral("windowfocus"), QStringLiteral("--sync"), App.Window()});
        return true;
    }
    // One xdotool step; a failure fails the test.
    void Do(const QStringList& Args) const { App.Step(Args); }
    void Type(const QString& Text, int DelayMs) const {
        Do({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(DelayMs), Text});
    }
};

// The geometry xdotool tells with Args ("getwindowgeometry" and a window, or a search chained
// with it).
inline bool XWindowGeometry(const TXServer& X, const QStringList& Args, QRect& Geometry) {
    QByteArray out;
    QString error;
    if (!X.Run(QStringLiteral("xdotool"), Args, error, &out))
        return false;
    static const QRegularExpression position(QStringLiteral("Position: (\\d+),(\\d+)"));
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const QString text = QString::fromLatin1(out);
    const QRegularExpressionMatch p = position.match(text);
    const QRegularExpressionMatch s = size.match(text);
    if (!p.hasMatch() || !s.hasMatch())
        return false;
    Geometry = QRect(p.captured(1).toInt(), p.captured(2).toInt(), s.captured(1).toInt(),
                     s.captured(2).toInt());
    return true;
}

// The first visible window named Name.
inline bool WindowGeometry(const TXServer& X, const QString& Name, QRect& Geometry) {
    return XWindowGeometry(X,
                           {QStringLiteral("search"), QStringLiteral("--name"), Name,
                            QStringLiteral("getwindowgeometry")},
                           Geometry);
}

// The visible windows of the program other than its main window Main (the popups it shows).
inline QList<QRect> PopupWindows(const TXServer& X, const QString& Main) {
    QByteArray out;
    QString error;
    X.Run(QStringLiteral("xdotool"),
          {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
           QStringLiteral("corvel")},
          error, &out);
    QList<QRect> popups;
    for (const QByteArray& id : out.split('\n')) {
        QRect r;
        if (!id.trimmed().isEmpty() && QString::fromLatin1(id.trimmed()) != Main &&
            XWindowGeometry(
                X, {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id.trimmed())}, r))
            popups << r;
    }
    return popups;
}

// The whole screen.
inline QImage ScreenPicture(const TXServer& X, QString& Error) {
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("screen.png"));
    if (!X.Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot},
               Error))
        return QImage();
    return QImage(shot);
}

// Pixels whose channels differ by more than 48 levels; another size differs everywhere.
inline qint64 DifferentPixels(const QImage& A, const QImage& B) {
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

// Actual against the reference picture Name of the fixtures: at most one pixel in 200 may
// differ (a failing picture is left in the temporary folder to look at).
inline void ExpectLikeReference(const QImage& Picture, const QString& Name) {
    const QImage actual = Picture.convertToFormat(QImage::Format_RGB32);
    const QString reference = QStringLiteral(CORVEL_TEST_DATA "/reference/") + Name;
    if (qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(reference).path());
        ASSERT_TRUE(actual.save(reference));
        return;
    }
    QImage expected(reference);
    ASSERT_FALSE(expected.isNull()) << "missing " << reference.toStdString();
    expected = expected.convertToFormat(QImage::Format_RGB32);
    const qint64 diff = DifferentPixels(actual, expected);
    const qint64 allowed = qint64(actual.width()) * actual.height() / 200;
    EXPECT_LE(diff, allowed) << diff << " pixels of " << Name.toStdString() << " differ";
    if (diff > allowed)
        actual.save(QDir::tempPath() + u'/' + QFileInfo(Name).completeBaseName() +
                    QStringLiteral("-actual.png"));
}
