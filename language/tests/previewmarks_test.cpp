#include "language/previewmarks.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewMarks, ProtocolRelativeAddressesGetTheScheme) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"<img src='//cdn/x.png'>", "<img src='http://cdn/x.png'>"},
        {"<a href=\"//h/p\">x</a>", "<a href=\"http://h/p\">x</a>"},
        // Several in one tag and in later tags, each once.
        {"<link href='//a' x src=\"//b\"><img src='//c'>",
         "<link href='http://a' x src=\"http://b\"><img src='http://c'>"},
        // In text content after a closed tag, or before any tag: left alone.
        {"<p>see href='//x'</p>", "<p>see href='//x'</p>"},
        {"src='//x' <b>", "src='//x' <b>"},
        // Only the exact lower-case openings without blanks count.
        {"<img SRC='//x'>", "<img SRC='//x'>"},
        {"<img src = '//x'>", "<img src = '//x'>"},
        // Absolute and relative addresses stay.
        {"<img src='https://x'><img src='/x'>", "<img src='https://x'><img src='/x'>"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixProtocolRelativeUrls(QString::fromLatin1(c.Text)),
                  QString::fromLatin1(c.Expected))
            << c.Text;
}

} // namespace
