#include "plugins/plugininstall.h"

bool InstallPluginFromZip(const QString&, bool) {
    return false;
}

bool InstallPendingPlugins() {
    return false;
}

int CompareWithInstalledPlugin(const QString&, QString&, QString&) {
    return 0;
}

void MergePluginProperties(const QString&, const QString&) {}
