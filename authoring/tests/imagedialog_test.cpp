// The dialogs' tests.
#include <gtest/gtest.h>
