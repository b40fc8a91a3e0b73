#include "plugins/plugininstall.h"

#include <gtest/gtest.h>

TEST(plugininstallPlaceholder, Builds) {
    SUCCEED();
}
