#include "webserver/httpserver.h"

#include <gtest/gtest.h>

TEST(HttpServer, StartsStopped) {
    THttpServer server;
    EXPECT_FALSE(server.Active());
}
