// The test program of the foundation library: one application object for every test, so that
// the main-thread call queue has a loop to run on. No windows: foundation's messages go to the log.
#include "foundation/myunicode.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Writes past the file size limit are tested: they must fail, not end the test program.
    IgnoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
