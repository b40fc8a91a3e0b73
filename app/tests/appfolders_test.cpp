// The per-user folders the program sets up at start-up.
#include "app/appfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppFolders, TheSettingsFolderIsMadeInTheUserDataFolder) {
    QTemporaryDir home;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", before); });
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_EQ(DefaultUserDataFolder(), home.path() + QStringLiteral("/Quillmere/Corvel PHP/"));
    ASSERT_TRUE(InitAppFolders());
    EXPECT_EQ(UserSettingsFolder(),
              home.path() + QStringLiteral("/Quillmere/Corvel PHP/settings/"));
    EXPECT_TRUE(QFileInfo(UserSettingsFolder()).isDir());

    // Portable mode names the program's folder; the delimiter is added when missing.
    ASSERT_TRUE(InitAppFolders(home.path() + QStringLiteral("/portable")));
    EXPECT_EQ(UserSettingsFolder(), home.path() + QStringLiteral("/portable/settings/"));
    EXPECT_TRUE(QFileInfo(UserSettingsFolder()).isDir());

    // A file where the folder should be: reported, the name still set.
    QFile blocker(home.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(InitAppFolders(blocker.fileName()));
    EXPECT_EQ(UserSettingsFolder(), blocker.fileName() + QStringLiteral("/settings/"));
}
