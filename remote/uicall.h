#pragma once
// How the remote worker reaches the user-interface thread: a gate that events pass through while
// the owner still listens, questions the worker waits on that the owner's Detach or Abort (or its
// destructor) release with a safe answer, and progress that is queued, never held for the window,
// at most 20 times a second with the latest figures winning.

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The state of one question: answered by the user-interface thread or released unanswered.
class TQuestionState {
public:
    // Worker: waits until the question is answered or released.
    void Wait();
    // Either side: the first to finish wins; false when it was finished already.
    bool Finish(const std::function<void()>& Store = {});
    bool Finished();

private:
    // Standard ones: ThreadSanitizer follows them through a wait.
    std::mutex FLock;
    std::condition_variable FDone;
    bool FFinished = false;
};

// Shared by a worker and the calls it queued. Once detached, no queued call runs and no new one
// is queued; a question in wait is released. Calls run on the main thread in the order queued.
class TEventGate : public std::enable_shared_from_this<TEventGate> {
public:
    bool Detached() const { return FDetached.load(); }
    // For good; releases the question in wait. Any thread.
    void Detach();
    // Queues Proc for the main thread unless detached; it is dropped if the gate is detached by
    // the time it would run.
    void Post(std::function<void()> Proc);
    // Releases every question in wait with its default answer (the owner's Abort).
    void ReleaseQuestions();

    // Asks on the main thread and blocks the calling worker for the answer. OnUi runs there and
    // gives the answer, or nothing when nobody answered. Default is returned when the gate is
    // detached, when the question is released, or when Abort is set as it starts. Never call it
    // from the main thread.
    template <class T>
    T Ask(std::function<std::optional<T>()> OnUi, T Default,
          const std::atomic<bool>* Abort = nullptr);

private:
    enum class TMainThreadReach { None, Here, Queue };
    static TMainThreadReach MainThreadReach();
    bool Register(const std::shared_ptr<TQuestionState>& State);
    void Unregister(const std::shared_ptr<TQuestionState>& State);

    std::atomic<bool> FDetached{false};
    QMutex FLock;
    std::vector<std::shared_ptr<TQuestionState>> FWaiting;
};

template <class T>
T TEventGate::Ask(std::function<std::optional<T>()> OnUi, T Default,
                  const std::atomic<bool>* Abort) {
    if (Detached())
        return Default;
    switch (MainThreadReach()) {
    case TMainThreadReach::None:
        // No loop to answer on: waiting would never end.
        return Default;
    case TMainThreadReach::Here: {
        // Already on the main thread: asking through the queue would wait on ourselves.
        std::optional<T> given = OnUi();
        return given.has_value() ? *given : Default;
    }
    case TMainThreadReach::Queue:
        break;
    }
    auto state = std::make_shared<TQuestionState>();
    auto answer = std::make_shared<std::optional<T>>();
    if (!Register(state))
        return Default;
    // An Abort that came before the question was registered would not have released it.
    if (Abort && Abort->load()) {
        Unregister(state);
        return Default;
    }
    Post([state, answer, OnUi = std::move(OnUi)] {
        if (state->Finished())
            return;
        std::optional<T> given = OnUi();
        state->Finish([&] { *answer = std::move(given); });
    });
    state->Wait();
    Unregister(state);
    // Finish stored the answer under the state's lock before Wait could return.
    return answer->has_value() ? **answer : Default;
}

// One report of a transfer's progress.
struct TProgressValues {
    qint64 WorkTotal = 0;
    qint64 WorkDone = 0;
    qint64 ItemsTotal = 0;
    qint64 ItemsDone = 0;
    QString ItemName;
    int InfoType = 0;
};

// Progress for the main thread: a report is queued only when none is waiting there and the last
// one went at least 50 ms ago; the queued call delivers the latest figures when it runs, after
// the last figures of every item that ended meanwhile (an item's end is never merged away). Flush
// queues what has not gone yet (the end of a transfer is never lost).
class TProgressThrottle : public std::enable_shared_from_this<TProgressThrottle> {
public:
    // Clock: milliseconds from any fixed point; Deliver runs on the main thread.
    TProgressThrottle(std::shared_ptr<TEventGate> Gate, std::function<qint64()> Clock,
                      std::function<void(const TProgressValues&)> Deliver);
    static constexpr qint64 MinIntervalMs = 50;
    void Post(const TProgressValues& Values);
    void Flush();
    // Reports queued so far: counted work for tests.
    int QueuedCount() const { return FQueued.load(); }

private:
    void QueueLocked(qint64 Now);

    std::shared_ptr<TEventGate> FGate;
    std::function<qint64()> FClock;
    std::function<void(const TProgressValues&)> FDeliver;
    QMutex FLock;
    TProgressValues FLatest;
    // The last figures of items that ended since the last report, delivered before FLatest.
    QList<TProgressValues> FItemEnds;
    bool FHasNew = false;
    bool FPending = false;
    bool FEverQueued = false;
    qint64 FLastQueued = 0;
    std::atomic<int> FQueued{0};
};
