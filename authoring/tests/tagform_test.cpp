// The frame's tests.
#include <gtest/gtest.h>
