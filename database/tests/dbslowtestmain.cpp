// The program of the database explorer's slow tests: one core application for every test (the
// worker answers through the event loop).
//
// Started as "database_slow_tests --die-with-server <engine>" it is instead the child of the
// test that kills a test program in the middle: it starts a server of that engine (the number
// of its TDbEngine), prints "SERVER <pid> <folder>" and kills itself without any clean-up.
#include "database/tests/support/dbservers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int DieWithServer(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto server = dbservers::MakeDbServer(TDbEngine(QByteArray(argv[2]).toInt()));
    if (!server || !server->Start()) {
        std::fprintf(stderr, "%s\n", server ? server->Error().toUtf8().constData() : "no server");
        return 2;
    }
    std::printf("SERVER %lld %s\n", server->ProcessId(), server->Folder().toUtf8().constData());
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--die-with-server") == 0)
        return DieWithServer(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
