#include "plugins/scriptactions.h"

#include "plugins/pluginscript.h"

QString RegisterActionEx(TPluginScript&, const QString&, const QString&, bool, const QString&,
                         const QString&) {
    return QString();
}

QString PluginActionName(const QString&, const QString&, const QString&) {
    return QString();
}

void RegisterScriptActionObjects(TPluginScript&) {}

void ReleasePluginActions(TPluginScript&, bool) {}
