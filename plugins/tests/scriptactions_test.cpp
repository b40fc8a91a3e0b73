#include "plugins/scriptactions.h"

#include <gtest/gtest.h>

TEST(scriptactionsPlaceholder, Builds) {
    SUCCEED();
}
