#pragma once
// The script objects a plug-in reads and changes documents through: "Editor" (the active
// editor), "Document" (the active document window), "Documents" (every document window), the
// editor selection, and the shared document object the document signals pass.
#include <QJSValue>
#include <QObject>

class TChildForm;
class TPluginScript;

// Adds "Editor", "Document" and "Documents" to PS's engine.
void RegisterEditorObjects(TPluginScript& PS);
// The document object bound to Form, as a value of PS's engine (the one object all document
// signals share, re-bound at each signal).
QJSValue SharedDocumentObject(TPluginScript& PS, TChildForm* Form);
