#pragma once
// Waiting for File Transfer windows in tests: the main thread runs (queued events, deferred
// deletes) until a condition holds; the deadline is a safety net against a hang, not a speed goal.
#include "remote/transferwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <functional>

inline bool SpinUntil(const std::function<bool()>& Done, int Ms = 60000) {
    const QDeadlineTimer limit(Ms);
    while (!Done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::yieldCurrentThread();
    }
    // What the worker queued before the state the test waited for is handled too.
    QCoreApplication::processEvents();
    return true;
}

// Every File Transfer window has finished and is gone.
inline bool TransfersDone() {
    return SpinUntil([] { return TransferWindows().isEmpty(); });
}
