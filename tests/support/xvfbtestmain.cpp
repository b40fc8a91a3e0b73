// The test program of the panels' picture tests: one application object on a private X server
// (Xvfb, on a display it picks itself) in the Fusion style, so that a panel draws as it does for
// the user.
#include "tests/support/privatexserver.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QProcess server;
    if (!StartPrivateXServer(server, QStringLiteral("1280x800x24"))) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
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
