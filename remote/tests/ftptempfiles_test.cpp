/*
 * Checks the temporary names handed out for FTP transfers and compare copies against the real temp
 * folder. Single and batch names come with an empty file already created, and DeleteFtpTempFiles()
 * later removes what this process made and then forgets it. That record is shared by the tests in
 * this process, so each transfer test clears it before it ends. Compare copies live in a folder of
 * their own, which the last test removes itself.
 */
#include "remote/ftptempfiles.h"

#include "foundation/sysprocs.h"

#include "editor/model/tests/qstringprint.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// absolutePath() has no trailing slash, so the comparison holds only while GetTempDir() returns a
// path ending in one.
bool IsOurTempName(const QString& Path) {
    const QString name = QFileInfo(Path).fileName();
    return QFileInfo(Path).absolutePath() + u'/' == GetTempDir() &&
           name.startsWith(QStringLiteral("lwftp")) && name.endsWith(QStringLiteral(".tmp"));
}

} // namespace

TEST(FtpTempFiles, NamesMadeWithoutDelayAreDistinctExistingPrivateFiles) {
    QSet<QString> names;
    for (int i = 0; i < 100; ++i) {
        const QString name = NewFtpTempFileName();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(IsOurTempName(name)) << name.toStdString();
        // The file exists from the moment the name is handed out, so no other window or
        // instance can be handed the same one.
        EXPECT_TRUE(QFileInfo(name).isFile()) << name.toStdString();
        EXPECT_EQ(QFileInfo(name).size(), 0);
        EXPECT_EQ(QFile::permissions(name) & (QFile::ReadGroup | QFile::ReadOther), 0);
        names.insert(name);
    }
    // The set drops duplicates, so a single repeated name would leave 99 here.
    EXPECT_EQ(names.size(), 100);
    DeleteFtpTempFiles();
    for (const QString& name : names)
        EXPECT_FALSE(QFile::exists(name)) << name.toStdString();
}

TEST(FtpTempFiles, BatchNamesShareOneStemAndAreMadeAtOnce) {
    QStringList first;
    // The old entry shows that the list is replaced, not appended to: three names asked for must
    // give three, not four.
    QStringList second{QStringLiteral("stale entry")};
    MakeFtpTempFileNames(first, 5);
    MakeFtpTempFileNames(second, 3);
    ASSERT_EQ(first.size(), 5);
    ASSERT_EQ(second.size(), 3);
    // Cutting the five characters of "0.tmp" turns a name ending in "_0.tmp" into a stem ending in
    // "_".
    const QString stem = first[0].chopped(QStringLiteral("0.tmp").size());
    EXPECT_TRUE(stem.endsWith(u'_'));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first[i], stem + QString::number(i) + QStringLiteral(".tmp"));
        EXPECT_TRUE(QFileInfo(first[i]).isFile());
        EXPECT_TRUE(IsOurTempName(first[i]));
    }
    // The closing underscore makes this prefix test reliable: without it, a stem ending in 1 would
    // also match one ending in 12.
    EXPECT_FALSE(second[0].startsWith(stem));
    QStringList none{QStringLiteral("x")};
    MakeFtpTempFileNames(none, 0);
    EXPECT_TRUE(none.isEmpty());
    DeleteFtpTempFiles();
    for (const QString& name : first + second)
        EXPECT_FALSE(QFile::exists(name));
}

TEST(FtpTempFiles, DeletingLeavesTheFilesOfAnotherInstance) {
    // Another running instance's transfer file, named as it would name it.
    const QString foreign = GetTempDir() + QStringLiteral("lwftp1.tmp");
    {
        QFile file(foreign);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a transfer of another window");
    }
    const QString ours = NewFtpTempFileName();
    ASSERT_TRUE(QFile::exists(ours));
    DeleteFtpTempFiles();
    EXPECT_FALSE(QFile::exists(ours));
    EXPECT_TRUE(QFile::exists(foreign));
    QFile::remove(foreign);
    // Nothing is deleted twice: a later call leaves a name reused by someone else alone.
    QFile reused(ours);
    ASSERT_TRUE(reused.open(QIODevice::WriteOnly));
    reused.close();
    DeleteFtpTempFiles();
    EXPECT_TRUE(QFile::exists(ours));
    QFile::remove(ours);
}

TEST(FtpTempFiles, CompareCopiesKeepTheirSubFolders) {
    const QString folder = FtpCompareFolder();
    EXPECT_EQ(folder, GetTempDir() + QStringLiteral("lw_ftpcompare"));
    const QString nested = FtpCompareFileName(QStringLiteral("css/a.css"));
    const QString top = FtpCompareFileName(QStringLiteral("a.css"));
    EXPECT_EQ(nested, folder + QStringLiteral("/css/a.css"));
    EXPECT_EQ(top, folder + QStringLiteral("/a.css"));
    EXPECT_NE(nested, top);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/css")).isDir());
    // Backslashes count as folder separators too, and missing folders are created at every level.
    EXPECT_EQ(FtpCompareFileName(QStringLiteral("css\\sub\\b.css")),
              folder + QStringLiteral("/css/sub/b.css"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/css/sub")).isDir());
    // Paths that would put the copy outside the compare folder, or name no file.
    for (const char* bad :
         {"", "/", "/etc/passwd", "../x", "css/../../x", "a/./b", "css/", "a\nb"}) {
        // An empty result means refusal. "css/../../x" climbs one level above the folder, while
        // "a/./b" would stay inside and is refused all the same.
        EXPECT_TRUE(FtpCompareFileName(QString::fromUtf8(bad)).isEmpty()) << bad;
    }
    // Left behind, these folders would let the isDir() checks pass on the next run even if nothing
    // were created.
    QDir(folder).removeRecursively();
}
