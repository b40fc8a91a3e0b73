#pragma once
// Installing and updating plug-ins from zip archives: an archive picked by the user or
// downloaded from the plug-in gallery, and the archives left in the "plugins_to_install" folder,
// installed silently when the program starts.
#include <QString>

// Installs or updates the plug-in in ZipFile. Silent: no message box and no "ready" signal.
// True when the plug-in was installed (or updated) and loaded.
bool InstallPluginFromZip(const QString& ZipFile, bool Silent);

// Installs every archive waiting in the "plugins_to_install" folder silently and deletes it;
// true when there was at least one.
bool InstallPendingPlugins();

// 0: the plug-in in Folder is not installed (or Folder holds no plug-in); 1: the same or a newer
// version is installed; 2: an older version is installed. ExistingFolder gets the installed
// plug-in's folder (no trailing separator) and Name the manifest's name.
int CompareWithInstalledPlugin(const QString& Folder, QString& ExistingFolder, QString& Name);

// Carries the user's option values of OldIni's [Values] over into NewIni.
void MergePluginProperties(const QString& OldIni, const QString& NewIni);
