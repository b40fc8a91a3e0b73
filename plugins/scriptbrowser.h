#pragma once
// Browser pages of plug-ins: a visible page inside a plug-in's panel that exchanges channel
// messages with its script (Script.CreateScriptableWebkit), and a hidden page that runs
// JavaScript for it (Script.CreateScriptableJsExecuter). Both call the script's functions by
// name, on the user-interface thread.
#include <QJSValue>
#include <QObject>
#include <QString>

class TPluginScript;

// Gives PS's engine what its browser objects need.
void RegisterScriptBrowserObjects(TPluginScript& PS);
// Frees PS's browsers and runners: none calls into PS afterwards (its unloading).
void ReleaseScriptBrowsers(TPluginScript& PS);
