#include "plugins/globalfunctions.h"

#include "plugins/pluginscript.h"

void RegisterScriptEnumerations(TPluginScript&) {}

void RegisterGlobalFunctions(TPluginScript&) {}
