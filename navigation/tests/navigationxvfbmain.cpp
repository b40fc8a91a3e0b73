// The navigation panels' picture tests: one application object on a private X server (Xvfb, on
// a display it picks itself) in the Fusion style, so that the panel draws as it does for the
// user.
#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QProcess server;
    server.setProgram(QStringLiteral("Xvfb"));
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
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
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        result = RUN_ALL_TESTS();
    }
    server.terminate();
    server.waitForFinished(3000);
    return result;
}
