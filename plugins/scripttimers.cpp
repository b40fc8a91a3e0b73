#include "plugins/scripttimers.h"

#include "plugins/pluginscript.h"
#include "shell/downloadthr.h"

#include <QTimer>

#include <algorithm>

namespace {

// A plug-in's running timers and downloads are the children of one object of the plug-in,
// freed at its unloading, which stops every one of them without a call into the script.
const QString ScriptTimerListName = QStringLiteral("ScriptTimerList");

QObject* ScriptTimerList(const TPluginScript& PS) {
    return PS.findChild<QObject*>(ScriptTimerListName, Qt::FindDirectChildrenOnly);
}

QObject* MakeScriptTimerList(TPluginScript& PS) {
    QObject* list = ScriptTimerList(PS);
    if (!list) {
        list = new QObject(&PS);
        list->setObjectName(ScriptTimerListName);
    }
    return list;
}

// A handle for the script: its own to drop (the timer or download keeps going without it).
QJSValue ScriptHandleFor(TPluginScript& PS, QObject* Handle) {
    QJSEngine::setObjectOwnership(Handle, QJSEngine::JavaScriptOwnership);
    return PS.Engine().newQObject(Handle);
}

} // namespace

void TScriptableTimer::Kill() {
    if (!FTimer)
        return;
    FTimer->stop();
    FTimer->disconnect();
    FTimer->deleteLater();
    FTimer = nullptr;
}

void RegisterScriptTimerObjects(TPluginScript&) {
    // "Script" carries TimeOut and HTTPGet; their handles need no class object.
}

void ReleaseScriptTimers(TPluginScript& PS) {
    // The running downloads are aborted without their handler as they go.
    delete ScriptTimerList(PS);
}

int PendingScriptTimers(const TPluginScript& PS) {
    const QObject* list = ScriptTimerList(PS);
    if (!list)
        return 0;
    const QList<QTimer*> timers = list->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    return int(std::count_if(timers.cbegin(), timers.cend(),
                             [](const QTimer* T) { return T->isActive(); }));
}

int PendingScriptDownloads(const TPluginScript& PS) {
    const QObject* list = ScriptTimerList(PS);
    if (!list)
        return 0;
    const QList<TDownloadThr*> downloads =
        list->findChildren<TDownloadThr*>(Qt::FindDirectChildrenOnly);
    return int(std::count_if(downloads.cbegin(), downloads.cend(),
                             [](const TDownloadThr* D) { return D->Running(); }));
}

QJSValue TPluginScript::TimeOut(int MilliSeconds, const QString& OnTimer) {
    // Scripts run on the user-interface thread only, where the timer is made.
    auto* timer = new QTimer(MakeScriptTimerList(*this));
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(MilliSeconds, 0));
    connect(timer, &QTimer::timeout, this, [this, timer, OnTimer] {
        // Fired once: gone before the script runs, so that a Kill from inside the function (or
        // later) finds nothing to stop.
        timer->disconnect();
        timer->deleteLater();
        if (!OnTimer.isEmpty())
            CallFunction(OnTimer, {});
    });
    timer->start();
    return ScriptHandleFor(*this, new TScriptableTimer(timer));
}

QJSValue TPluginScript::HTTPGet(const QString& Url, const QString& OnComplete) {
    auto* download = new TDownloadThr(ScriptDownloadTimeout, MakeScriptTimerList(*this));
    download->FURL = Url;
    download->OnFinished = [this, OnComplete](TDownloadThr* D) {
        // The text of a page that answered 200 (after any redirects); "" for anything else.
        if (D->FAborted || OnComplete.isEmpty())
            return;
        CallFunction(OnComplete, {D->Succeeded() ? D->FOutput : QString()});
    };
    download->Start();
    return ScriptHandleFor(*this, new TScriptableDownloadThr);
}
