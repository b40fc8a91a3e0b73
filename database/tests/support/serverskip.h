#pragma once
// Starting a test server in a test: skipped, with the reason, where this machine lacks what the
// server needs; a failure on CI (CI set), whose machine installs every package the servers need.
#include "database/tests/support/dbservers.h"

#include <gtest/gtest.h>

#define CORVEL_SKIP_UNLESS_SERVER_CAN_RUN(Server)                                                  \
    do {                                                                                           \
        const QString missing_ = (Server).Missing();                                               \
        if (!missing_.isEmpty()) {                                                                 \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                FAIL() << "CI must run the " << (Server).EngineName().toStdString()                \
                       << " server: " << missing_.toStdString();                                   \
            GTEST_SKIP() << missing_.toStdString();                                                \
        }                                                                                          \
    } while (false)

#define CORVEL_START_SERVER_OR_SKIP(Server)                                                        \
    do {                                                                                           \
        CORVEL_SKIP_UNLESS_SERVER_CAN_RUN(Server);                                                 \
        ASSERT_TRUE((Server).Start()) << (Server).Error().toStdString();                           \
    } while (false)
