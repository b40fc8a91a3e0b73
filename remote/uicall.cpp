#include "remote/uicall.h"

#include "foundation/sysprocs.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

void TQuestionState::Wait() {
    std::unique_lock<std::mutex> lock(FLock);
    FDone.wait(lock, [this] { return FFinished; });
}

bool TQuestionState::Finish(const std::function<void()>& Store) {
    std::lock_guard<std::mutex> lock(FLock);
    if (FFinished)
        return false;
    if (Store)
        Store();
    FFinished = true;
    FDone.notify_all();
    return true;
}

bool TQuestionState::Finished() {
    std::lock_guard<std::mutex> lock(FLock);
    return FFinished;
}

void TEventGate::Detach() {
    FDetached.store(true);
    ReleaseQuestions();
}

void TEventGate::Post(std::function<void()> Proc) {
    if (Detached())
        return;
    // The queued call holds the gate, never the worker: the worker may be gone when it runs.
    RunOnMainThreadLater([gate = shared_from_this(), Proc = std::move(Proc)] {
        if (!gate->Detached())
            Proc();
    });
}

void TEventGate::ReleaseQuestions() {
    std::vector<std::shared_ptr<TQuestionState>> waiting;
    {
        QMutexLocker lock(&FLock);
        waiting = FWaiting;
    }
    for (const auto& state : waiting)
        state->Finish();
}

TEventGate::TMainThreadReach TEventGate::MainThreadReach() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return TMainThreadReach::None;
    return QThread::currentThread() == app->thread() ? TMainThreadReach::Here
                                                     : TMainThreadReach::Queue;
}

bool TEventGate::Register(const std::shared_ptr<TQuestionState>& State) {
    QMutexLocker lock(&FLock);
    // Checked under the lock Detach's release takes too: a question registered here is either
    // refused or seen by that release.
    if (Detached())
        return false;
    FWaiting.push_back(State);
    return true;
}

void TEventGate::Unregister(const std::shared_ptr<TQuestionState>& State) {
    QMutexLocker lock(&FLock);
    FWaiting.erase(std::remove(FWaiting.begin(), FWaiting.end(), State), FWaiting.end());
}

TProgressThrottle::TProgressThrottle(std::shared_ptr<TEventGate> Gate,
                                     std::function<qint64()> Clock,
                                     std::function<void(const TProgressValues&)> Deliver)
    : FGate(std::move(Gate)), FClock(std::move(Clock)), FDeliver(std::move(Deliver)) {}

void TProgressThrottle::Post(const TProgressValues& Values) {
    const qint64 now = FClock();
    QMutexLocker lock(&FLock);
    // The last figures of an item that is over are kept, not overwritten: whoever records
    // finished items sees each of them end.
    if (FHasNew && (FLatest.ItemName != Values.ItemName || FLatest.ItemsDone != Values.ItemsDone))
        FItemEnds.append(FLatest);
    FLatest = Values;
    FHasNew = true;
    if (FPending || (FEverQueued && now - FLastQueued < MinIntervalMs))
        return;
    QueueLocked(now);
}

void TProgressThrottle::Flush() {
    const qint64 now = FClock();
    QMutexLocker lock(&FLock);
    // A report still waiting on the main thread takes the latest figures when it runs.
    if (FHasNew && !FPending)
        QueueLocked(now);
}

void TProgressThrottle::QueueLocked(qint64 Now) {
    FPending = true;
    FEverQueued = true;
    FLastQueued = Now;
    FQueued.fetch_add(1);
    FGate->Post([self = shared_from_this()] {
        QList<TProgressValues> values;
        {
            QMutexLocker lock(&self->FLock);
            values.swap(self->FItemEnds);
            values.append(self->FLatest);
            self->FHasNew = false;
            self->FPending = false;
        }
        for (const TProgressValues& v : values)
            self->FDeliver(v);
    });
}
