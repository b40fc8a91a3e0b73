// The settings archive: a settings folder goes out and comes back byte for byte, and hostile
// archives are refused before anything is written.
#include "shell/settingsarchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include "shell/tests/shelltesting.h"
#include "tests/support/archivebombs.h"
#include "tests/support/foldersnapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

namespace {

// Returns the names sorted, so a comparison does not depend on the order in which the entries were
// packed. An archive that cannot be opened gives an empty list, which fails against the names a
// test expects.
QStringList EntryNames(const QString& Archive) {
    QStringList names;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(Archive).constData(), ZIP_RDONLY, &code);
    if (!za)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0)));
    // Closes the handle without writing anything back to the archive.
    zip_discard(za);
    names.sort();
    return names;
}

// One entry of a hand-made archive: a name, its bytes and, for Unix entries, the file mode
// (a link's bytes are its target).
struct TEntry {
    const char* Name;
    QByteArray Bytes;
    // Zero means that no Unix attributes are set for the entry, so it carries neither a file type
    // nor permissions of its own.
    mode_t Mode = 0;
};

// Puts the names in as they are given, "../x" included, and replaces an archive already at that
// path. ASSERT_ leaves only this helper, so a caller runs on after a failure here, with the
// failure recorded.
void MakeArchive(const QString& Archive, const std::vector<TEntry>& Entries) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(Archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const TEntry& e : Entries) {
        // With 0 as the last argument libzip neither copies nor frees the bytes. It reads them in
        // zip_close, so Entries has to stay alive until then.
        zip_source_t* src = zip_source_buffer(za, e.Bytes.constData(), e.Bytes.size(), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t index = zip_file_add(za, e.Name, src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << e.Name << ": " << zip_strerror(za);
        if (e.Mode) {
            // The Unix mode sits in the upper 16 bits of the external attributes: S_IFLNK | 0777
            // is 0xA1FF, stored as 0xA1FF0000.
            ASSERT_EQ(zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                       zip_uint32_t(e.Mode) << 16),
                      0);
        }
    }
    // The archive is written to disk only here; the calls before it just queue the entries.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

class SettingsArchive : public ::testing::Test {
protected:
    // Only the paths are set. WriteFile makes the folders when a test needs them, and the closing
    // slash lets tests append a name directly.
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        Source = Root.path() + QStringLiteral("/home/settings/");
        Target = Root.path() + QStringLiteral("/other/settings/");
        Archive = Root.path() + QStringLiteral("/backup.szip");
    }
    QTemporaryDir Root;
    QString Source, Target, Archive;
};

// Every byte value 300 times over, 76,800 bytes with zeros and line ends among them, so a text
// conversion or a stop at a zero byte would show.
QByteArray AllBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b.repeated(300);
}

TEST_F(SettingsArchive, RoundTripKeepsEveryFileByteForByte) {
    WriteFile(Source + "settings.dat", "[HKEY_CURRENT_USER\\Software]\r\nEditorExportMode=1\r\n");
    // A file without bytes must still get an entry of its own.
    WriteFile(Source + "keyboard.ini", "");
    WriteFile(Source + ".hidden", "dot file");
    WriteFile(Source + "snippets/PHP/loop.txt", "for ($i = 0; $i < 10; $i++) {}\n");
    WriteFile(Source + "colors/Dark Scheme.xsc", "<scheme/>");
    WriteFile(Source + "library_data/deep/er/blob.bin", AllBytes());
    QDir().mkpath(Source + "empty");
    QString error;
    ASSERT_TRUE(ExportSettingsArchive(Source, Archive, error)) << error.toStdString();
    // Masking out all but the two read bits and expecting 0 means that neither the group nor
    // others may read the archive.
    EXPECT_EQ(QFileInfo(Archive).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              0);
    EXPECT_EQ(EntryNames(Archive), QStringList({".hidden", "colors/Dark Scheme.xsc", "keyboard.ini",
                                                "library_data/deep/er/blob.bin", "settings.dat",
                                                "snippets/PHP/loop.txt"}));

    // The other installation: a file of the same name is replaced, its own files stay.
    WriteFile(Target + "settings.dat", "old");
    WriteFile(Target + "macros.xml", "<macros/>");
    ASSERT_TRUE(ImportSettingsArchive(Archive, Target, error)) << error.toStdString();
    QStringList expected = FolderSnapshot(Source);
    // Folders without files are not packed, so this line must not be expected in the target. The
    // count of 1 also proves that the snapshot does list empty folders; otherwise the difference
    // would go unnoticed.
    EXPECT_EQ(expected.removeAll(QStringLiteral("empty: folder")), 1);
    expected << QStringLiteral("macros.xml: ") +
                    QString::fromLatin1(QByteArray("<macros/>").toHex());
    // The line for macros.xml was appended at the end, so both lists are sorted before they are
    // compared.
    expected.sort();
    QStringList target = FolderSnapshot(Target);
    target.sort();
    EXPECT_EQ(target, expected);
    // Settings may hold passwords: the unpacked files are the owner's only.
    EXPECT_EQ(QFileInfo(Target + "settings.dat").permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              0);
    // Nothing is left beside the folder.
    EXPECT_EQ(QDir(Root.path() + "/other")
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"settings"}));
}

TEST_F(SettingsArchive, ArchiveInsideTheFolderIsNotPackedIntoItself) {
    WriteFile(Source + "settings.dat", "x");
    const QString inside = Source + "export.szip";
    QString error;
    ASSERT_TRUE(ExportSettingsArchive(Source, inside, error));
    // The second export is the one that matters: export.szip now exists in the folder being packed
    // and must be passed over.
    ASSERT_TRUE(ExportSettingsArchive(Source, inside, error));
    EXPECT_EQ(EntryNames(inside), QStringList({"settings.dat"}));
}

TEST_F(SettingsArchive, LinksInTheFolderAreLeftOut) {
    WriteFile(Source + "settings.dat", "x");
    WriteFile(Root.path() + "/secret", "not a setting");
    // The link's target lies outside the settings folder; following the link would pack a file
    // that is no setting.
    ASSERT_TRUE(QFile::link(Root.path() + "/secret", Source + "secret"));
    QString error;
    ASSERT_TRUE(ExportSettingsArchive(Source, Archive, error));
    EXPECT_EQ(EntryNames(Archive), QStringList({"settings.dat"}));
}

TEST_F(SettingsArchive, MissingFolderFailsWithoutTouchingTheArchive) {
    // The older archive is there to show an export that empties its output before finding that the
    // folder is missing.
    WriteFile(Archive, "an older archive");
    QString error;
    EXPECT_FALSE(ExportSettingsArchive(Root.path() + "/nowhere", Archive, error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(Archive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "an older archive");
}

// Each archive holds a harmless file first, then one entry that must not be unpacked: the
// whole import is refused and neither the folder nor anything around it changes.
TEST_F(SettingsArchive, HostileArchivesAreRefusedWithNothingWritten) {
    // The first five are bad by name alone. The last three have harmless names, so only the file
    // type in their mode can give them away.
    const struct {
        const char* What;
        TEntry Bad;
    } cases[] = {
        {"parent step", {"../x", "escaped"}},
        {"parent step inside", {"snippets/../../x", "escaped"}},
        {"backslash parent step", {"..\\x", "escaped"}},
        {"absolute", {"/tmp/corvel-absolute-entry", "escaped"}},
        {"drive", {"C:/x", "escaped"}},
        {"symbolic link", {"link", "/etc/passwd", S_IFLNK | 0777}},
        {"link to a folder", {"snippets", "..", S_IFLNK | 0777}},
        {"named pipe", {"pipe", "", S_IFIFO | 0644}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir root;
        // The folder lies two levels down, so "../x" and "snippets/../../x" would both land in
        // user/, which the snapshot of the whole root covers.
        const QString target = root.path() + "/user/settings/";
        WriteFile(target + "settings.dat", "the old settings");
        MakeArchive(Archive, {{"good.txt", "fine", S_IFREG | 0644}, c.Bad});
        const QStringList before = FolderSnapshot(root.path());
        QString error;
        EXPECT_FALSE(ImportSettingsArchive(Archive, target, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(FolderSnapshot(root.path()), before);
        // This path lies outside the temporary root, where the snapshot cannot see it.
        EXPECT_FALSE(QFileInfo::exists("/tmp/corvel-absolute-entry"));
    }
}

// A settings archive is bounded as a plug-in's is: one of more than 256 MB or 20,000 entries is
// refused before anything is written, with the archive's two figures in the message; one whose
// directory states a smaller size than an entry inflates to is stopped at the stated size and
// leaves nothing either.
TEST_F(SettingsArchive, BombsAreRefusedWithNothingWritten) {
    using archivebombs::TBomb;
    const struct {
        const char* What;
        TBomb Bomb;
        QStringList Figures; // in the message; empty: passes the check, fails unpacking
    } cases[] = {
        {"1 GiB of zeros", TBomb::Size, {"2 entries", "1024.0 MB"}},
        {"100,000 empty files", TBomb::Entries, {"100001 entries", "0.0 MB"}},
        {"a directory that lies", TBomb::LyingDirectory, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir root;
        const QString target = root.path() + "/user/settings/";
        WriteFile(target + "settings.dat", "the old settings");
        // The ordinary settings.dat is packed along with the bomb, which is why the figures read 2
        // and 100001 entries.
        ASSERT_TRUE(archivebombs::MakeBomb(Archive, c.Bomb, {{"settings.dat", "new settings"}}));
        TArchiveContent content;
        QString checked;
        // The check must pass exactly where no figures are listed: the lying directory states
        // sizes within the limits, so only unpacking can find it out.
        EXPECT_EQ(CheckZipArchive(Archive, content, checked), c.Figures.isEmpty())
            << checked.toStdString();
        const QStringList before = FolderSnapshot(root.path());
        QString error;
        EXPECT_FALSE(ImportSettingsArchive(Archive, target, error));
        for (const QString& figure : c.Figures) {
            EXPECT_TRUE(error.contains(figure)) << error.toStdString();
            // The import must refuse with the very message the check gave.
            EXPECT_EQ(checked, error);
        }
        // The lying directory is reported with the stated size at which unpacking stopped, the
        // other two with the entry limit, even the one that is too large only in bytes.
        EXPECT_TRUE(error.contains(c.Figures.isEmpty() ? QStringLiteral("100 bytes")
                                                       : QStringLiteral("20000 entries")))
            << error.toStdString();
        EXPECT_EQ(FolderSnapshot(root.path()), before);
    }
}

// A link inside the settings folder would carry an unpacked file out of it.
TEST_F(SettingsArchive, LinkedFolderOfTheTargetIsNotWrittenThrough) {
    const QString outside = Root.path() + "/outside";
    QDir().mkpath(outside);
    WriteFile(Target + "settings.dat", "old");
    ASSERT_TRUE(QFile::link(outside, Target + "snippets"));
    // The harmless settings.dat comes first, so an import that wrote entry by entry would have
    // replaced it before meeting the linked folder.
    MakeArchive(Archive, {{"settings.dat", "new"}, {"snippets/evil.txt", "x"}});
    QString error;
    EXPECT_FALSE(ImportSettingsArchive(Archive, Target, error));
    EXPECT_TRUE(QDir(outside).isEmpty());
    QFile f(Target + "settings.dat");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
}

TEST_F(SettingsArchive, DamagedArchiveChangesNothing) {
    WriteFile(Target + "settings.dat", "old");
    // The text begins with the signature of a zip entry, so looking at the first four bytes is not
    // enough to refuse it.
    WriteFile(Archive, "PK\x03\x04 this is not really a zip archive");
    const QStringList before = FolderSnapshot(Root.path() + "/other");
    QString error;
    EXPECT_FALSE(ImportSettingsArchive(Archive, Target, error));
    EXPECT_EQ(FolderSnapshot(Root.path() + "/other"), before);
}

// A file of the archive where the folder holds a folder: refused before anything moves.
TEST_F(SettingsArchive, FileOverAFolderIsRefused) {
    WriteFile(Target + "settings.dat", "old");
    WriteFile(Target + "colors/a.xsc", "a");
    // The entry for settings.dat could be replaced on its own; it must stay old because "colors"
    // cannot be.
    MakeArchive(Archive, {{"settings.dat", "new"}, {"colors", "a file now"}});
    const QStringList before = FolderSnapshot(Root.path() + "/other");
    QString error;
    EXPECT_FALSE(ImportSettingsArchive(Archive, Target, error));
    EXPECT_EQ(FolderSnapshot(Root.path() + "/other"), before);
}

// A ".." step is refused even where the path would end inside, as "a/../b" does, and a backslash
// counts as a separator on every platform. Dots that are only part of a longer name, as in "..a/b"
// and "a..", are allowed. An empty name and a bare "." name no entry and are refused.
TEST(SettingsArchiveNames, WhatStaysInside) {
    const struct {
        const char* Name;
        bool Safe;
    } cases[] = {
        {"settings.dat", true}, {"snippets/PHP/a.txt", true},
        {"./a", true},          {"a/./b", true},
        {"colors/", true},      {"..", false},
        {"../a", false},        {"a/../b", false},
        {"a\\..\\b", false},    {"/etc/passwd", false},
        {"\\x", false},         {"C:\\x", false},
        {"c:x", false},         {"", false},
        {".", false},           {"..a/b", true},
        {"a..", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeArchiveEntryName(QString::fromUtf8(c.Name)), c.Safe) << c.Name;
}

} // namespace
