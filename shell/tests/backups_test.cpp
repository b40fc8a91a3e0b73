// The backup copy of a file before its save: where it goes, and that it is the old file, made
// whole or reported.
#include "shell/backups.h"

#include "shell/documenttext.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class Backups : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        ResetGlobalSettings();
        AppSettings.Backups = true;
    }
    QString File(const QString& Name, const QByteArray& Bytes) {
        const QString path = Box.Path(Name);
        WriteFile(path, Bytes);
        return path;
    }

    TShellSandbox Box;
};

TEST_F(Backups, TargetNames) {
    QDir().mkpath(Box.Path(u"Backups"_s));
    const QString root = Box.Root.path() + u'/';
    const QString backups = Box.Path(u"Backups"_s);
    // The sandbox's own folders, as the sub-path spells them (no leading "/").
    const QString sub = GetBackupSubPath(root + u"x"_s);
    const struct {
        const char* Case;
        QString File;
        QString BackupDir;
        QString Expected;
    } cases[] = {
        {"no backup folder", root + u"web/index.php"_s, QString(), root + u"web/index.php.bak"_s},
        {"a backup folder that does not exist", root + u"web/index.php"_s, root + u"missing"_s,
         root + u"web/index.php.bak"_s},
        {"a backup folder", root + u"web/index.php"_s, backups,
         backups + u'/' + sub + u"web/index.php"_s},
        {"a backup folder with its slash", root + u"web/index.php"_s, backups + u'/',
         backups + u'/' + sub + u"web/index.php"_s},
        {"two files of one name in two folders", root + u"other/index.php"_s, backups,
         backups + u'/' + sub + u"other/index.php"_s},
        {"a step back stays under the backup folder", root + u"web/../x.php"_s, backups,
         backups + u'/' + sub + u"web/x.php"_s},
        {"a remote name", u"FTP::MySite\\/public_html/|index.php"_s, backups,
         backups + u"/ftp.MySite/public_html/index.php"_s},
        // The root as backup folder would map the file onto itself.
        {"the root as backup folder", root + u"web/index.php"_s, u"/"_s,
         root + u"web/index.php.bak"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupTargetName(c.File, c.BackupDir), c.Expected) << c.Case;
}

TEST_F(Backups, CopyIsTheFileAsItIsAndReplacesAnOlderOne) {
    const QString file = File(u"web/page.php"_s, "<?php // version 2\n");
    const QString bak = File(u"web/page.php.bak"_s, "<?php // version 1, a longer text\n");
    QFile::setPermissions(bak, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther);
    // A file only its owner may read gives a copy only its owner may read.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    ASSERT_TRUE(BackupFile(file, error)) << error.toStdString();
    EXPECT_EQ(ReadFile(bak), "<?php // version 2\n");
    EXPECT_EQ(QFile::permissions(bak) & 0x0777, QFile::permissions(file) & 0x0777);

    // Under a backup folder, its missing folders made.
    QDir().mkpath(Box.Path(u"Backups"_s));
    AppSettings.BackupDir = Box.Path(u"Backups"_s);
    ASSERT_TRUE(BackupFile(file, error)) << error.toStdString();
    EXPECT_EQ(ReadFile(BackupTargetName(file, AppSettings.BackupDir)), "<?php // version 2\n");
}

TEST_F(Backups, NothingToCopyIsNoFailure) {
    const QString file = File(u"page.php"_s, "<?php\n");
    QString error;
    AppSettings.Backups = false;
    EXPECT_TRUE(BackupFile(file, error));
    EXPECT_FALSE(QFile::exists(file + u".bak"_s));
    AppSettings.Backups = true;
    EXPECT_TRUE(BackupFile(Box.Path(u"new.php"_s), error));
    EXPECT_FALSE(QFile::exists(Box.Path(u"new.php.bak"_s)));
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(Backups, CopyThatCannotBeMadeIsReported) {
    const QString file = File(u"page.php"_s, "<?php\n");
    // A folder where the copy belongs.
    QDir().mkpath(file + u".bak"_s);
    QString error;
    EXPECT_FALSE(BackupFile(file, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(file + u".bak"_s).isDir());
}

TEST_F(Backups, DeletedFileGoesToTheTrash) {
    // The sandbox's data folder holds the trash, on the same file system as the file.
    const QString file = File(u"docs/old page.php"_s, "<?php // old\n");
    EXPECT_TRUE(DeleteFileToRecycleBin(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(ReadFile(Box.Path(u"share/Trash/files/old page.php"_s)), "<?php // old\n");
    const QString record =
        QString::fromUtf8(ReadFile(Box.Path(u"share/Trash/info/old page.php.trashinfo"_s)));
    EXPECT_TRUE(record.startsWith(u"[Trash Info]\nPath="_s +
                                  QString::fromLatin1(QUrl::toPercentEncoding(file, "/")) +
                                  u"\nDeletionDate="_s))
        << record.toStdString();
    // A second file of that name keeps the first one in the trash.
    File(u"docs/old page.php"_s, "<?php // newer\n");
    EXPECT_TRUE(DeleteFileToRecycleBin(file));
    EXPECT_EQ(ReadFile(Box.Path(u"share/Trash/files/old page.php (2)"_s)), "<?php // newer\n");
    EXPECT_EQ(ReadFile(Box.Path(u"share/Trash/files/old page.php"_s)), "<?php // old\n");
    EXPECT_FALSE(DeleteFileToRecycleBin(file));
    EXPECT_FALSE(DeleteFileToRecycleBin(QString()));
}

} // namespace
