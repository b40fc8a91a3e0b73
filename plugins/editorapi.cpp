#include "plugins/editorapi.h"

#include "plugins/pluginscript.h"

void RegisterEditorObjects(TPluginScript&) {}

QJSValue SharedDocumentObject(TPluginScript&, TChildForm*) {
    return QJSValue();
}
