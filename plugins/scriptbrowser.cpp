#include "plugins/scriptbrowser.h"

#include "plugins/pluginscript.h"

void RegisterScriptBrowserObjects(TPluginScript&) {}
void ReleaseScriptBrowsers(TPluginScript&) {}

QJSValue TPluginScript::CreateScriptableWebkit(const QJSValue&, const QString&, const QString&) {
    return {};
}
QJSValue TPluginScript::CreateScriptableJsExecuter(const QString&) {
    return {};
}
