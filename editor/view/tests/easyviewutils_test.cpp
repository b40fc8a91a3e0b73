#include "editor/view/easyviewutils.h"

#include <gtest/gtest.h>

TEST(EasyViewUtils, OnlyWebAndMailAddressesOpenUnasked) {
    for (const char* text : {"file:///etc/passwd", "ftp://example.org", "gopher://example.org",
                             "javascript:alert(1)", "not an address"})
        EXPECT_FALSE(OpenUrl(QString::fromLatin1(text))) << text;
}

TEST(EasyViewUtils, KeyboardWithoutAGuiApplicationReportsNoKeys) {
    // The tests run without an application object, as headless code does: asking must not
    // reach for a keyboard that is not there.
    EXPECT_FALSE(IsAltDown());
    EXPECT_EQ(GetShiftFlags(), 0);
}
