#pragma once
// What plug-ins that add language support use: the editor, project and program settings
// (the "Script" object's Settings, ProjectSettings and IdeOptions), the completion popup of the
// active editor ("AutoComplete") and the PHP libraries of the code index
// ("AutoCompleteLibrary").
#include <QJSValue>
#include <QObject>
#include <QString>

class TPluginScript;

// Gives PS's engine the objects "AutoComplete" and "AutoCompleteLibrary" and makes the
// settings objects its Script properties serve.
void RegisterLanguageApiObjects(TPluginScript& PS);
