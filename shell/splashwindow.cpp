/*
 * Builds, paints and frees the one start-up window, held in GSplash. ShowSplash makes it only when
 * there is none, HideSplash destroys it, and a pointer taken from Splash is invalid after that.
 */
#include "shell/splashwindow.h"

#include "platform/desktopprocs.h"
#include "shell/appfolders.h"
#include "shell/constants.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <memory>

namespace {
std::unique_ptr<TfmSplash> GSplash;
} // namespace

TfmSplash::TfmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fmSplash"));
    // Not the program's name: whoever looks for the main window by its title finds that one.
    setWindowTitle(QStringLiteral("Splash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The size is fixed before the placing below, which reads rect() and height(): on a 1920 by
    // 1080 screen at the origin the window's corner lands at 710, 375.
    setFixedSize(500, 330);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = rect();
        r.moveCenter(screen->geometry().center());
        move(r.topLeft());
    }
    // A picture beside the program when the installation has one.
    const QString picture = ProgramFolder() + QStringLiteral("data/splash.png");
    // A missing file, one of 8 MiB or more, or one that fails to load leaves FPicture null, and
    // paintEvent then draws the gradient and the title.
    if (QFileInfo(picture).isFile() && QFileInfo(picture).size() < 8 * 1024 * 1024)
        FPicture.load(picture);
    FVersion = new QLabel(QStringLiteral("Version ") + GetShortVersionString(), this);
    FVersion->setObjectName(QStringLiteral("lbVersion"));
    FVersion->move(24, height() - 40);
    FVersion->hide();
}

void TfmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!FPicture.isNull()) {
        p.drawPixmap(rect(), FPicture);
        return;
    }
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0x2b, 0x3a, 0x55));
    fill.setColorAt(1, QColor(0x14, 0x1c, 0x2b));
    p.fillRect(rect(), fill);
    QFont title = font();
    title.setPointSize(26);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, AppTitle);
}

void ShowSplash() {
    if (GSplash)
        return;
    GSplash = std::make_unique<TfmSplash>();
    GSplash->show();
}

void HideSplash() {
    if (!GSplash)
        return;
    GSplash->hide();
    // The widget has to go while the application object still lives.
    GSplash.reset();
}

TfmSplash* Splash() {
    return GSplash.get();
}
