#include "plugins/languageapi.h"

#include "plugins/pluginscript.h"

void RegisterLanguageApiObjects(TPluginScript&) {}

QJSValue TPluginScript::SettingsObject() {
    return {};
}
QJSValue TPluginScript::ProjectSettingsObject() {
    return {};
}
QJSValue TPluginScript::IdeOptionsObject() {
    return {};
}
