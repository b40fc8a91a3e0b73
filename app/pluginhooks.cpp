#include "app/pluginhooks.h"

#include "plugins/pluginloader.h"
#include "plugins/pluginsignalevents.h"

void InstallPluginHooks(TLarkwell& Window, TDataActions& Actions, const QStringList& Arguments) {
    ConnectPluginSignalFirers(Window, Actions);
    InstallPluginLoader(Window, Arguments);
}
