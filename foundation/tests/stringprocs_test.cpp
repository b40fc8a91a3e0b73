#include "foundation/stringprocs.h"

#include <gtest/gtest.h>

TEST(StringProcs, UpperFirstChar)
{
    EXPECT_EQ(UpperFirstChar(QString()), QString());
    EXPECT_EQ(UpperFirstChar(QStringLiteral("élan")), QStringLiteral("Élan"));
}
