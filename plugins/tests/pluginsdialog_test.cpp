#include "plugins/pluginsdialog.h"

#include <gtest/gtest.h>

TEST(pluginsdialogPlaceholder, Builds) {
    SUCCEED();
}
