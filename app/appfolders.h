#pragma once
// The program's folders that the shell sets up once at start-up, before any command runs, and
// everything else only reads. Until the shell exists the program's entry point sets them up.
#include <QString>

// The per-user data folder: $XDG_CONFIG_HOME/Quillmere/Corvel PHP/ (by default under
// ~/.config), "/" at the end.
QString DefaultUserDataFolder();

// The per-user settings folder, "/" at the end: "settings/" in the user data folder. Empty
// until InitAppFolders ran.
const QString& UserSettingsFolder();

// Sets the folders from the user data folder (DefaultUserDataFolder when empty; the program's
// folder in portable mode) and makes the settings folder. False when it could not be made; the
// folder names are set either way.
bool InitAppFolders(const QString& UserDataFolder = QString());
