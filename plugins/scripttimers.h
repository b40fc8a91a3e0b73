#pragma once
// A plug-in's one-shot timers (Script.TimeOut) and background downloads (Script.HTTPGet): each
// calls one of the plug-in's functions by name when it fires or the download ends.
//
// The timers and downloads themselves belong to the plug-in and go with it. What the script
// gets back is a small handle of its own (freed with the script's garbage): once its timer has
// fired or been killed, or its download has ended, the handle stays usable and does nothing,
// and dropping it does not stop what it stood for.
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QTimer>
class TPluginScript;

// What TimeOut returns.
class TScriptableTimer : public QObject {
    Q_OBJECT
public:
    explicit TScriptableTimer(QTimer* Timer) : FTimer(Timer) {}
    // Stops the timer before it fires; nothing once it has fired, been killed or its plug-in
    // unloaded.
    Q_INVOKABLE void Kill();

private:
    QPointer<QTimer> FTimer;
};

// What HTTPGet returns: it has no members of its own.
class TScriptableDownloadThr : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// How long a download may go without data (milliseconds).
constexpr int ScriptDownloadTimeout = 20000;

// Gives PS's engine what its timers and downloads need.
void RegisterScriptTimerObjects(TPluginScript& PS);
// Stops PS's timers and downloads: none calls into PS afterwards (its unloading).
void ReleaseScriptTimers(TPluginScript& PS);
// How many of PS's timers are still to fire and downloads still running (for tests).
int PendingScriptTimers(const TPluginScript& PS);
int PendingScriptDownloads(const TPluginScript& PS);
