#include "plugins/pluginscript.h"

#include <gtest/gtest.h>

TEST(PluginSkeleton, AnEngineRuns) {
    TPluginScript ps(QStringLiteral("/tmp/"), QStringLiteral("x"));
    EXPECT_EQ(ps.Engine().evaluate(QStringLiteral("1+1")).toInt(), 2);
}
