#include "plugins/scripttimers.h"

#include "plugins/pluginscript.h"

void RegisterScriptTimerObjects(TPluginScript&) {}
void ReleaseScriptTimers(TPluginScript&) {}

QJSValue TPluginScript::TimeOut(int, const QString&) {
    return {};
}
QJSValue TPluginScript::HTTPGet(const QString&, const QString&) {
    return {};
}
