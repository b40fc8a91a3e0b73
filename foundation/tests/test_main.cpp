// The test program of the foundation library: one application object for every test, on the
// offscreen platform unless another is asked for, so that clipboard and widget tests run headless.
#include "foundation/myunicode.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Writes past the file size limit are tested: they must fail, not end the test program.
    IgnoreFileSizeSignal();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
