#pragma once
// Installing and updating plug-ins from zip archives: an archive picked by the user or
// downloaded from the plug-in gallery, and the archives left in the "plugins_to_install" folder,
// installed silently when the program starts.
//
// The archive is checked and its manifest read before anything is written: an entry that would
// leave the plug-in's folder, or more than the archive limits allow (entries, summed size),
// refuses it; a new plug-in is installed only after the user agreed to its name, version and
// author, an update only after he agreed to it. Only then is it unpacked (UnpackZipArchive, on a
// worker thread while a wait is shown) into a new folder of the plugins folder named after the
// archive, which appears only once whole. An update moves the installed folder aside and puts the
// new version, with the user's [Values] of "properties.ini" and the files only the old version had,
// in its place; the old folder is dropped only once the new version loaded and accepted its
// "installed" signal, otherwise it is put back and loaded again as it was.
#include <QString>

// Installs or updates the plug-in in ZipFile. Silent: no message box, no question and no
// "ready" signal. True when the plug-in was installed (or updated) and loaded.
bool InstallPluginFromZip(const QString& ZipFile, bool Silent);

// Installs every archive ("*.zip", any letter case) waiting in the "plugins_to_install" folder
// silently and deletes it, whether or not it installed; true when there was at least one.
bool InstallPendingPlugins();

// 0: the plug-in in Folder is not installed (or Folder holds no plug-in); 1: the same or a newer
// version is installed; 2: an older version is installed. ExistingFolder gets the installed
// plug-in's folder (no trailing separator) and Name the manifest's name.
int CompareWithInstalledPlugin(const QString& Folder, QString& ExistingFolder, QString& Name);

// The same for a manifest's name and version read elsewhere (from an archive, before it is
// unpacked).
int CompareWithInstalledManifest(const QString& Name, const QString& Version,
                                 QString& ExistingFolder);

// Carries the user's option values over: without NewIni, OldIni is copied; with both, every
// name=value of OldIni's [Values] (non-empty name) is written into NewIni's [Values], so that
// keys only the new version has keep their defaults. Without OldIni nothing happens. Raises
// EProgramError when a file cannot be read or written.
void MergePluginProperties(const QString& OldIni, const QString& NewIni);
