#pragma once
// The installed plug-ins and their loading: the manifest "plugin.ini" of each folder under the
// plugins folder, the list the Plugins dialog shows, the start-up scan (none in safe mode), the
// crash guard of a plug-in's initialisation, and unloading.
#include <QString>
#include <QStringList>

#include "shell/appfolders.h"

#include <vector>

class TLarkwell;
class TPluginScript;

// The section of a plug-in's manifest "plugin.ini", and the section of its "properties.ini"
// that holds the option values.
extern const QString PluginManifestSection;
extern const QString PluginValuesSection;

struct TPluginInfo {
    QString Name;
    QString Version;
    QString Author;
    QString About;
    bool Enabled = false;
    QString Ini;
    bool HasOptions = false;
    TPluginScript* PS = nullptr;
};

// The installed plug-ins in load order, and the loaded ones.
std::vector<TPluginInfo>& PluginInfos();
const std::vector<TPluginScript*>& LoadedPlugins();

// Loads every plug-in folder of Folder (made when missing) unless Arguments (the program's
// command line) hold "-safe-mode" in any letter case.
void LoadAllPlugins(const QStringList& Arguments, const QString& Folder = PluginsFolder());
// Folder ends with "/". False when the folder is no plug-in or the plug-in is disabled.
bool LoadPlugin(const QString& Folder, bool ForceEnable, bool IsAppReady);
// Fires "disabled" (Disable), "uninstalled" (Uninstall) and "exit" to PS alone, drops its
// subscriptions and frees it; Disable writes "enabled" = 0, Uninstall takes the entry away (and
// the folder with DeleteFolder). Asked while a call into PS's script runs (the plug-in unloading
// itself), PS takes no more calls and is unloaded once that call has returned.
void UnloadPlugin(TPluginScript* PS, bool Disable, bool Uninstall, bool DeleteFolder);
int FindPluginInfo(const QString& Name);
int FindPluginInfoByScript(const TPluginScript* PS);
void RemovePluginInfo(const TPluginInfo& Info, bool DeleteFolder);
// The program's end: every loaded plug-in freed without signals.
void UnloadAllPlugins();

// Joins the loader to the program: the plug-ins load at once (LoadAllPlugins with the
// program's arguments; the commands they register get their menu items at the first show), the
// crash report names the plug-in whose script was running, and every plug-in is freed at the
// program's end.
void InstallPluginLoader(TLarkwell& Window, const QStringList& Arguments);
