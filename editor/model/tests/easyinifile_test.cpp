/*
 * Round-trips settings through a real file in a temporary directory: one object writes and saves,
 * then a second one on the same path must read back the same lines. A save into a folder that does
 * not exist must return false.
 */
#include "editor/model/easyinifile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(EasyIniFile, ReadsAndWritesTheFileItWasGiven) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/settings.txt"));
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    {
        TEasyIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Search"), QStringLiteral("none")),
                  QStringLiteral("none"));
        ini.WriteString(QStringLiteral("Search"), QStringLiteral("a=b"));
        ini.WriteString(QStringLiteral("Print"), QStringLiteral("01"));
        // Keys match ignoring case, so this overwrites the first entry in place, key spelling
        // included: two lines remain, search=c and then Print=01.
        ini.WriteString(QStringLiteral("search"), QStringLiteral("c"));
        EXPECT_TRUE(ini.UpdateFile());
    }
    TEasyIniFile again(path);
    EXPECT_EQ(again.Lines(), (QStringList{QStringLiteral("search=c"), QStringLiteral("Print=01")}));
    EXPECT_EQ(again.ReadString(QStringLiteral("SEARCH"), QString()), QStringLiteral("c"));
}

TEST(EasyIniFile, ReportsAFileThatCannotBeWritten) {
    QTemporaryDir dir;
    TEasyIniFile ini(dir.filePath(QStringLiteral("missing/folder/settings.txt")));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("1"));
    EXPECT_FALSE(ini.UpdateFile());
}
