#pragma once
// The program's registry of script subscribers per page channel: a plug-in script subscribes
// one of its global functions to a channel, and the plug-in browsers hand what their pages send
// on that channel to it (calling it as every call into a plug-in goes, through the plug-in's
// guard). At most one subscriber per channel: the latest one wins, whichever
// script it belongs to. Used on the user-interface thread only.
#include <QList>
#include <QPointer>
#include <QString>

class QJSEngine;

// One script subscriber of a channel.
struct TChromiumDataListener {
    QString Channel;        // compared exactly
    QString Method;         // name of a global function of FS
    QPointer<QJSEngine> FS; // the plug-in script owning the subscription
};

class TChromiumDataPipe {
public:
    // Sets the channel's subscriber (replacing the one there, whichever script it belongs to).
    void Subscribe(QJSEngine* FS, const QString& ChannelName, const QString& Method);
    // Removes the channel's subscriber when it belongs to FS; otherwise nothing changes.
    void Unsubscribe(QJSEngine* FS, const QString& ChannelName);
    // Index of the channel's subscriber, -1 when none.
    int GetSubscriberIndex(const QString& ChannelName) const;

    const QList<TChromiumDataListener>& Subscribers() const { return FSubscribers; }

private:
    QList<TChromiumDataListener> FSubscribers;
};

// Makes the program's one registry (nothing when it exists); the start-up code calls it once.
void InitializeChromeHandlers();
// The program's registry, null before InitializeChromeHandlers.
TChromiumDataPipe* ChromiumDataPipe();
