#pragma once
// A plug-in's one-shot timers (Script.TimeOut) and background downloads (Script.HTTPGet): each
// calls one of the plug-in's functions by name when it fires or the download ends.
#include <QJSValue>
#include <QObject>
#include <QString>

class TPluginScript;

// Gives PS's engine what its timers and downloads need.
void RegisterScriptTimerObjects(TPluginScript& PS);
// Stops PS's timers and downloads: none calls into PS afterwards (its unloading).
void ReleaseScriptTimers(TPluginScript& PS);
