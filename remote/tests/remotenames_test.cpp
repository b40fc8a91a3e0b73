#include "remote/remotenames.h"

#include "editor/model/tests/qstringprint.h"
#include <gtest/gtest.h>

namespace {

struct TNameRow {
    const char* Name;
    const char* Site;
    const char* Folder;
    const char* File;
    bool Usable;
};

} // namespace

TEST(RemoteNames, PartsOfANameAndWhetherADocumentMayUseIt) {
    const TNameRow rows[] = {
        {"FTP::Shop\\/public_html/css|site.css", "Shop", "/public_html/css", "site.css", true},
        {"FTP::Shop\\/|index.php", "Shop", "/", "index.php", true},
        // Only the first "|" ends the folder: the rest is the file part, a name a server allows.
        {"FTP::Shop\\/a|b|c", "Shop", "/a", "b|c", true},
        {"FTP::Shop\\|x", "Shop", "", "x", true},
        {"FTP::Shop", "", "", "", false},
        // A folder reference names no document.
        {"FTP::Shop\\/public_html/|", "Shop", "/public_html/", "", false},
        {"FTP::", "", "", "", false},
        {"ftp::S\\/|a", "S", "/", "a", true},
        {"FTP::127.0.0.1:2121\\/www|a.php", "127.0.0.1:2121", "/www", "a.php", true},
        // A local file is no remote document, whatever its characters.
        {"/home/ann/site/a.php", "", "", "", false},
        {"/home/ann/a|b.php", "", "", "b.php", false},
        // File parts that would leave the folder or name several files.
        {"FTP::Shop\\/www|../x", "Shop", "/www", "../x", false},
        {"FTP::Shop\\/www|..", "Shop", "/www", "..", false},
        {"FTP::Shop\\/www|a/b", "Shop", "/www", "a/b", false},
        {"FTP::Shop\\/www|a\\b", "Shop", "/www", "a\\b", false},
        {"FTP::Shop\\/www|", "Shop", "/www", "", false},
        {"FTP::Shop\\/www|a\r\nDELE x", "Shop", "/www", "a\r\nDELE x", false},
        {"FTP::Shop\\/www\r\nCWD /|a", "Shop", "/www\r\nCWD /", "a", false},
        // A folder that is not absolute depends on where the login lands.
        {"FTP::Shop\\www|a.php", "Shop", "www", "a.php", false},
        // A "|" in the site moves the file part into it.
        {"FTP::a|b\\/www|x", "a|b", "/www", "b\\/www|x", false},
    };
    for (const TNameRow& row : rows) {
        const QString name = QString::fromUtf8(row.Name);
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(FtpPathSite(name), QString::fromUtf8(row.Site));
        EXPECT_EQ(FtpPathFolder(name), QString::fromUtf8(row.Folder));
        EXPECT_EQ(FtpPathFile(name), QString::fromUtf8(row.File));
        EXPECT_EQ(IsUsableRemoteDocumentName(name), row.Usable);
    }
    // A NUL in the file part is as bad as a line break.
    EXPECT_FALSE(IsUsableRemoteDocumentName(QStringLiteral("FTP::S\\/w|a") + QChar(0) + u'b'));
}

TEST(RemoteNames, MadeNamesReadBackTheirParts) {
    const QString name = MakeRemoteName(QStringLiteral("Shop"), QStringLiteral("/www/css"),
                                        QStringLiteral("site.css"));
    EXPECT_EQ(name, QStringLiteral("FTP::Shop\\/www/css|site.css"));
    EXPECT_EQ(FtpPathSite(name), QStringLiteral("Shop"));
    EXPECT_EQ(FtpPathFolder(name), QStringLiteral("/www/css"));
    EXPECT_EQ(FtpPathFile(name), QStringLiteral("site.css"));
    EXPECT_TRUE(IsUsableRemoteDocumentName(name));
}

TEST(RemoteNames, TypedRemoteFileNames) {
    const struct {
        const char* Name;
        bool Valid;
    } rows[] = {
        {"index.php", true}, {"a b.txt", true}, {".htaccess", true}, {"", false},   {"a:b", false},
        {"a/b", false},      {"a\\b", false},   {"a*", false},       {"a?", false}, {"a\"b", false},
        {"a<b", false},      {"a>b", false},    {"a|b", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsValidRemoteFileName(QString::fromUtf8(row.Name)), row.Valid) << row.Name;
}

TEST(RemoteNames, LastPathPartIsTheFileNameOfLocalAndRemotePaths) {
    const struct {
        const char* Path;
        const char* Part;
    } rows[] = {
        // Uploads name the remote file after the local one: never after its whole local path.
        {"/home/ann/site/a.php", "a.php"},
        {"C:\\web\\a.php", "a.php"},
        {"/www/css/site.css", "site.css"},
        {"index.php", "index.php"},
        {"/www/", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LastPathPart(QString::fromUtf8(row.Path)), QString::fromUtf8(row.Part))
            << row.Path;
}
