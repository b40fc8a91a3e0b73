/*
 * Checks the pure helpers that join and split server paths, judge names, read stored settings and
 * convert permissions. Each expectation passes literals to one function and compares the result,
 * so the tests need no server, share no state and can run in any order.
 */
#include "remote/remotetypes.h"

#include <gtest/gtest.h>

TEST(RemoteTypes, PathsAndNames) {
    struct Row {
        const char* Dir;
        const char* Name;
        const char* Absolute;
    };
    // A slash at the end of Dir is not doubled, an absolute Name replaces Dir, an empty Dir counts
    // as the root, and a slash ending Name is dropped.
    const Row rows[] = {
        {"/www", "a.php", "/www/a.php"}, {"/", "a.php", "/a.php"}, {"/www/", "a", "/www/a"},
        {"/www", "/etc/x", "/etc/x"},    {"", "a", "/a"},          {"/www", "sub/", "/www/sub"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AbsoluteRemotePath(QString::fromUtf8(row.Dir), QString::fromUtf8(row.Name)),
                  QString::fromUtf8(row.Absolute))
            << row.Dir << " + " << row.Name;

    EXPECT_EQ(RemoteParentDir(QStringLiteral("/a/b")), QStringLiteral("/a"));
    EXPECT_EQ(RemoteParentDir(QStringLiteral("/a/b/")), QStringLiteral("/a"));
    EXPECT_EQ(RemoteParentDir(QStringLiteral("/a")), QStringLiteral("/"));
    EXPECT_EQ(RemoteParentDir(QStringLiteral("/")), QStringLiteral("/"));
    // A leading dot does not start an extension.
    EXPECT_EQ(RemoteExtension(QStringLiteral(".htaccess")), QString());
    EXPECT_EQ(RemoteExtension(QStringLiteral("a.tar.gz")), QStringLiteral("GZ"));
    // Case and the blank after a comma do not matter in the list.
    EXPECT_TRUE(IsAsciiExt(QStringLiteral("HTM,php, Css"), QStringLiteral("CSS")));
    EXPECT_FALSE(IsAsciiExt(QStringLiteral("HTM,PHP"), QString()));
}

TEST(RemoteTypes, UnsafeNamesAndStoredNumbers) {
    for (const QString& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../../.bashrc"),
          QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a\r\nDELE x"),
          QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
        EXPECT_FALSE(IsSafeRemoteName(name)) << name.toStdString();
    EXPECT_TRUE(IsSafeRemoteName(QStringLiteral("..hidden")));
    EXPECT_TRUE(IsSafeRemoteName(QStringLiteral("Grüße ü.php")));

    // Stored numbers out of range, on either side, fall back to a default.
    EXPECT_EQ(ServerTypeFromStored(9), fstFTP);
    EXPECT_EQ(ServerTypeFromStored(-1), fstFTP);
    EXPECT_EQ(ServerTypeFromStored(3), fstFTPSExplicit);
    EXPECT_EQ(ProxyTypeFromStored(8), proxNone);
    EXPECT_EQ(ProxyTypeFromStored(7), proxSocks5);
    EXPECT_EQ(DefaultPort(fstFTPSImplicit), 990);
    EXPECT_EQ(DefaultPort(fstSFTP), 22);

    EXPECT_EQ(PermissionTextToNumber(QStringLiteral("-rw-r--r--")), 644);
    // The s and t count as execute, so r-s and r-t both give 5; the result holds the octal digits
    // as a decimal int.
    EXPECT_EQ(PermissionTextToNumber(QStringLiteral("drwxr-sr-t")), 755);
    EXPECT_EQ(PermissionTextToNumber(QStringLiteral("rwx")), 0);
    EXPECT_EQ(PermissionNumberToText(751), QStringLiteral("rwxr-x--x"));
}
