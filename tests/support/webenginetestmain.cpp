// The test program of modules that drive the real web engine: one application object on a
// private X server (Xvfb, on a display it picks itself), the engine's sandbox off (the tests may
// run as root). Every test of the program shares the engine's one browser process.
#include "foundation/myunicode.h"
#include "tests/support/privatexserver.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    IgnoreFileSizeSignal();
    QProcess server;
    if (!StartPrivateXServer(server, QStringLiteral("1400x900x24"))) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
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
