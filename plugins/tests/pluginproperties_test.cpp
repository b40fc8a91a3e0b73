#include "plugins/pluginproperties.h"

#include <gtest/gtest.h>

TEST(pluginpropertiesPlaceholder, Builds) {
    SUCCEED();
}
