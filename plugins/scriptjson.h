#pragma once
// Smaller script classes: the JSON object ("TScriptableJSON.Create"), the screen's size
// ("Screen") and string lists that load and save files in a given encoding ("TStringList").
#include <QJSValue>
#include <QObject>
#include <QString>

class TPluginScript;

// Gives PS's engine "TScriptableJSON", "Screen" and "TStringList".
void RegisterScriptJsonObjects(TPluginScript& PS);
