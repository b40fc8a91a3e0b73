#include "plugins/scriptjson.h"

#include "plugins/pluginscript.h"

void RegisterScriptJsonObjects(TPluginScript&) {}
