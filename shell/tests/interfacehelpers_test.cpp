// The shared interface helpers: escaping for name=value stores and the dialog filters.
#include "shell/interfacehelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingStrings, EscapingRoundTripsEveryLineBreak) {
    const struct {
        const char* Plain;
        const char* Escaped;
    } cases[] = {
        {"a\\b=c\r\n\t", "a\\\\b\\ec\\n\\t"},
        {"one\ntwo", "one\\ltwo"},
        {"one\rtwo", "one\\rtwo"},
        {"\n\r\n\r", "\\l\\n\\r"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        const QString plain = QString::fromUtf8(c.Plain);
        EXPECT_EQ(EscapeSettingString(plain), QString::fromUtf8(c.Escaped)) << c.Plain;
        EXPECT_EQ(UnescapeSettingString(EscapeSettingString(plain)), plain) << c.Plain;
        // Nothing escaped holds a character that would end or split a stored line.
        const QString escaped = EscapeSettingString(plain);
        EXPECT_FALSE(escaped.contains(QLatin1Char('\n')) || escaped.contains(QLatin1Char('\r')) ||
                     escaped.contains(QLatin1Char('=')));
    }
    // Texts written before lone breaks were escaped read as they always did.
    EXPECT_EQ(UnescapeSettingString(QStringLiteral("\\x")), QStringLiteral("x"));
    EXPECT_EQ(UnescapeSettingString(QStringLiteral("end\\")), QStringLiteral("end"));
    EXPECT_EQ(UnescapeSettingString(QStringLiteral("a\\nb")), QStringLiteral("a\r\nb"));
}

TEST(DialogFilters, EveryPairEndsWithABar) {
    EXPECT_EQ(
        BuildDialogFilter({QStringLiteral("PHP files=*.php;*.inc"), QStringLiteral("All files=*")}),
        QStringLiteral("PHP files|*.php;*.inc|All files|*|"));
    EXPECT_EQ(BuildDialogFilter({}), QString());
}

} // namespace
