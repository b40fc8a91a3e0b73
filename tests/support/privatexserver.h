#pragma once
// A private X server (Xvfb, on a display it picks itself, no TCP) for test and benchmark
// programs that draw for real: started, and this process's DISPLAY and Qt platform set to it.
#include <QByteArray>
#include <QProcess>
#include <QString>

// Starts Server with one screen of Size ("1400x900x24"); false when it did not start or told no
// display number.
inline bool StartPrivateXServer(QProcess& Server, const QString& Size) {
    Server.setProgram(QStringLiteral("Xvfb"));
    Server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"), Size,
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    Server.start();
    QByteArray display;
    if (Server.waitForStarted(5000) && Server.waitForReadyRead(10000))
        display = Server.readLine().trimmed();
    if (display.isEmpty())
        return false;
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}
