/*
 * Derives the settings path from the given or default data folder and keeps it in one string,
 * handed out by reference.
 */
#include "app/appfolders.h"

#include "foundation/proclib.h"
#include "foundation/sysprocs.h"

#include <QDir>

namespace {
QString GUserSettingsFolder;
} // namespace

QString DefaultUserDataFolder() {
    return IncludeTrailingSlash(GetSpecialFolder(CSIDL_APPDATA)) +
           QStringLiteral("Quillmere/Corvel PHP/");
}

const QString& UserSettingsFolder() {
    return GUserSettingsFolder;
}

bool InitAppFolders(const QString& UserDataFolder) {
    const QString data =
        UserDataFolder.isEmpty() ? DefaultUserDataFolder() : IncludeTrailingSlash(UserDataFolder);
    // With "/tmp/q" passed in, data is "/tmp/q/" and this becomes "/tmp/q/settings/".
    GUserSettingsFolder = data + QStringLiteral("settings/");
    // mkpath also makes missing parents, and succeeds when the folder already exists.
    return QDir().mkpath(GUserSettingsFolder);
}
