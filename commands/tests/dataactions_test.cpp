#include "commands/actiontable.h"
#include "commands/dataactions.h"

#include <gtest/gtest.h>

namespace {
TEST(DataActions, Placeholder) {
    EXPECT_EQ(ActionTable().size(), 321u);
}
} // namespace
