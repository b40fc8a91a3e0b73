#include "editor/model/easyclasses.h"

#include <gtest/gtest.h>

TEST(EasyClasses, Builds) { SUCCEED(); }
