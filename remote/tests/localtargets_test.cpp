/*
 * Checks where downloaded files may land and how they take the place of existing ones. The first
 * test feeds relative names as a server could send them to SafeLocalTarget and
 * MakeSafeLocalFolders, with links planted in the target folder. The second takes one file through
 * TDownloadFile's steps of Open, writing to Device and Commit, and looks at the folder after each
 * object is gone, because leaving the scope without a Commit must discard the new data.
 */
#include "remote/localtargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The marker text keeps a file that is gone apart from one that is empty, so a lost file cannot
// pass as an emptied one.
QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed assertion leaves this helper but not the test that called it; the contents checks that
// follow would then fail as well.
void WriteAll(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// Hidden and System are included so that a leftover temporary file with a leading dot, or a link
// to nothing, shows up in the list too.
QStringList Entries(const QString& Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

TEST(LocalTargets, NamesFromAServerStayBelowTheTarget) {
    QTemporaryDir tmp;
    const QString base = tmp.path() + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/sub")));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/elsewhere")));
    ASSERT_TRUE(
        QFile::link(tmp.path() + QStringLiteral("/elsewhere"), base + QStringLiteral("/linked")));
    // The link's destination is never created. An existence check that follows links would call
    // this name free, and a write would then create the file outside the target.
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/elsewhere/x"),
                            base + QStringLiteral("/dangling")));
    struct Row {
        QString Relative;
        bool Accepted;
    };
    // Only whole ".." parts are refused, so "..hidden" passes as an ordinary name. In
    // "sub/../../x" the first ".." leads back to the target and the second one above it. Folders
    // that do not exist yet, as in "new/deeper/a.php", are no obstacle.
    const Row rows[] = {
        {QStringLiteral("a.php"), true},
        {QStringLiteral("sub/a.php"), true},
        {QStringLiteral("new/deeper/a.php"), true},
        {QStringLiteral("..hidden"), true},
        {QStringLiteral("../../.bashrc"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("."), false},
        {QStringLiteral("sub/../../x"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a\rb"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
        {QStringLiteral("sub//a"), false},
        {QString(), false},
        {QStringLiteral("linked/a.php"), false}, // a folder link leads outside
        {QStringLiteral("dangling"), false},     // never written through, even broken
    };
    for (const Row& row : rows) {
        QString error;
        const QString path = SafeLocalTarget(base, row.Relative, &error);
        EXPECT_EQ(!path.isEmpty(), row.Accepted) << row.Relative.toStdString();
        // The result is compared with the canonical base because the temporary folder may itself
        // be reached through a link. The added slash keeps a sibling such as "target2" from
        // matching.
        if (row.Accepted)
            EXPECT_TRUE(path.startsWith(QFileInfo(base).canonicalFilePath() + u'/'));
        else
            EXPECT_FALSE(error.isEmpty()) << row.Relative.toStdString();
    }

    QString error;
    EXPECT_TRUE(MakeSafeLocalFolders(base, QStringLiteral("linked/deeper"), &error).isEmpty());
    // An empty result is not enough: nothing may have been created behind the link before the
    // refusal.
    EXPECT_TRUE(Entries(tmp.path() + QStringLiteral("/elsewhere")).isEmpty());
    EXPECT_FALSE(MakeSafeLocalFolders(base, QStringLiteral("made/two"), &error).isEmpty());
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/made/two")).isDir());
}

TEST(LocalTargets, ADownloadReplacesTheFileOnlyWhenComplete) {
    QTemporaryDir tmp;
    const QString target = tmp.path() + QStringLiteral("/page.php");
    WriteAll(target, "old contents");
    // Group read without read for others is the pattern looked for again after the resumed
    // download.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    { // dropped without a commit: the old file stays, no temporary file is left
        TDownloadFile file(target);
        QString error;
        ASSERT_TRUE(file.Open(false, error)) << error.toStdString();
        file.Device().write("half of the new");
    }
    EXPECT_EQ(ReadAll(target), "old contents");
    EXPECT_EQ(Entries(tmp.path()), QStringList{QStringLiteral("page.php")});

    { // resumed: the new bytes follow the old ones; the mode is kept
        TDownloadFile file(target);
        QString error;
        ASSERT_TRUE(file.Open(true, error));
        // "old contents" has 12 bytes, the offset at which a resumed transfer has to go on.
        EXPECT_EQ(file.StartSize(), 12);
        file.Device().write(" and more");
        ASSERT_TRUE(file.Commit(false, error)) << error.toStdString();
    }
    EXPECT_EQ(ReadAll(target), "old contents and more");
    EXPECT_EQ(QFile::permissions(target) & (QFile::ReadOther | QFile::ReadGroup), QFile::ReadGroup);

    { // CR CR LF repaired on request
        TDownloadFile file(target);
        QString error;
        ASSERT_TRUE(file.Open(false, error));
        file.Device().write("a\r\r\nb\r\r\n");
        ASSERT_TRUE(file.Commit(true, error));
    }
    EXPECT_EQ(ReadAll(target), "a\r\nb\r\n");
    EXPECT_EQ(Entries(tmp.path()), QStringList{QStringLiteral("page.php")});

    // A link in the target's place is not written through.
    const QString outside = tmp.path() + QStringLiteral("/outside.txt");
    WriteAll(outside, "keep");
    const QString link = tmp.path() + QStringLiteral("/link.php");
    ASSERT_TRUE(QFile::link(outside, link));
    TDownloadFile file(link);
    QString error;
    // The refusal comes at Open, before there is a device to write to.
    EXPECT_FALSE(file.Open(false, error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link")));
    EXPECT_EQ(ReadAll(outside), "keep");
}
