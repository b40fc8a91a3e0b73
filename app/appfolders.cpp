#include "app/appfolders.h"

#include "foundation/sysprocs.h"

#include <QDir>

namespace {
QString GUserSettingsFolder;

QString WithDelimiter(const QString& Folder) {
    return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}
} // namespace

QString DefaultUserDataFolder() {
    return WithDelimiter(GetSpecialFolder(CSIDL_APPDATA)) + QStringLiteral("Quillmere/Corvel PHP/");
}

const QString& UserSettingsFolder() {
    return GUserSettingsFolder;
}

bool InitAppFolders(const QString& UserDataFolder) {
    const QString data =
        UserDataFolder.isEmpty() ? DefaultUserDataFolder() : WithDelimiter(UserDataFolder);
    GUserSettingsFolder = data + QStringLiteral("settings/");
    return QDir().mkpath(GUserSettingsFolder);
}
