/*
 * Checks when two names count as the same document, first with real files and links in a temporary
 * folder, then with names that are not plain local paths.
 */
#include "documents/documentfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// WriteOnly creates the file, or empties one already there, and f closes it on return. A failed
// assertion here leaves only Touch, so the calling test runs on.
void Touch(const QString& Path) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

// One file reached by two names is one document; two files whose names differ only in
// letter case are two.
TEST(DocumentFiles, IdentityFollowsLinksAndKeepsCase) {
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    Touch(d + QStringLiteral("Readme.md"));
    Touch(d + QStringLiteral("README.md"));
    QDir().mkdir(d + QStringLiteral("sub"));
    Touch(d + QStringLiteral("sub/page.php"));
    // Both links get absolute targets, so they resolve whatever the working directory is.
    ASSERT_TRUE(QFile::link(d + QStringLiteral("sub/page.php"), d + QStringLiteral("link.php")));
    ASSERT_TRUE(QFile::link(d + QStringLiteral("sub"), d + QStringLiteral("sublink")));

    // A and B are relative to d. missing.php is never created, so its two spellings must match
    // without a file to resolve.
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"Readme.md", "README.md", false},
        {"Readme.md", "Readme.md", true},
        {"sub/page.php", "link.php", true},
        {"sub/page.php", "sublink/page.php", true},
        {"sub/page.php", "sub/../sub/./page.php", true},
        {"sub/page.php", "sub/Page.php", false},
        {"missing.php", "sub/../missing.php", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameDocumentFile(d + QLatin1String(c.A), d + QLatin1String(c.B)), c.Same)
            << c.A << " vs " << c.B;
}

TEST(DocumentFiles, UntitledAndRemoteNamesCompareAsWritten) {
    EXPECT_TRUE(SameDocumentFile(QStringLiteral("*.php"), QStringLiteral("*.php")));
    EXPECT_FALSE(SameDocumentFile(QStringLiteral("*.php"), QStringLiteral("*.PHP")));
    // The backslash and bar must come back unchanged, not cleaned up as a local path would be.
    EXPECT_EQ(DocumentFileIdentity(QStringLiteral("FTP::site\\www|a.php")),
              QStringLiteral("FTP::site\\www|a.php"));
    EXPECT_FALSE(SameDocumentFile(QStringLiteral("FTP::site\\www|a.php"), QStringLiteral("")));
}
