// The preview tests' program: one application object on a private X server (Xvfb, on a display
// it picks itself), so that the real engine draws as it does for the user; its sandbox off (the
// tests may run as root). Every test of the program shares the engine's one browser process.
#include "foundation/myunicode.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    IgnoreFileSizeSignal();
    QProcess server;
    server.setProgram(QStringLiteral("Xvfb"));
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1400x900x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    server.start();
    QByteArray display;
    if (server.waitForStarted(5000) && server.waitForReadyRead(10000))
        display = server.readLine().trimmed();
    if (display.isEmpty()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging --log-level=3");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    server.terminate();
    server.waitForFinished(3000);
    return result;
}
