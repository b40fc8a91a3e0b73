#include "plugins/pluginloader.h"

#include "plugins/pluginscript.h"

std::vector<TPluginInfo>& PluginInfos() {
    static std::vector<TPluginInfo> infos;
    return infos;
}

const std::vector<TPluginScript*>& LoadedPlugins() {
    static std::vector<TPluginScript*> loaded;
    return loaded;
}

void LoadAllPlugins(const QStringList&) {}

bool LoadPlugin(const QString&, bool, bool) {
    return false;
}

void UnloadPlugin(TPluginScript*, bool, bool, bool) {}

int FindPluginInfo(const QString& Name) {
    for (size_t i = 0; i < PluginInfos().size(); ++i)
        if (PluginInfos()[i].Name == Name)
            return int(i);
    return -1;
}

int FindPluginInfoByScript(const TPluginScript* PS) {
    for (size_t i = 0; i < PluginInfos().size(); ++i)
        if (PluginInfos()[i].PS == PS)
            return int(i);
    return -1;
}

void RemovePluginInfo(const TPluginInfo&, bool) {}

void UnloadAllPlugins() {}

void InstallPluginLoader(TLarkwell&, const QStringList&) {}
