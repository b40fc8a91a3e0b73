// The way the remote worker reaches the user-interface thread: queued calls dropped once the
// gate is detached, questions released with their safe answer, and progress bounded by count.
#include "editor/model/tests/qstringprint.h"
#include "remote/uicall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs the main loop until Done holds or a generous bound passes (a hung worker fails the test
// rather than the run).
bool SpinUntil(const std::function<bool()>& Done) {
    const QDeadlineTimer limit(20000);
    while (!Done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

void Drain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(EventGate, QueuedCallsRunInOrderAndNoneAfterDetach) {
    auto gate = std::make_shared<TEventGate>();
    QStringList seen;
    gate->Post([&] { seen << "a"; });
    gate->Post([&] { seen << "b"; });
    Drain();
    EXPECT_EQ(seen, QStringList({"a", "b"}));

    // Queued before Detach, run after it: dropped all the same.
    gate->Post([&] { seen << "c"; });
    gate->Detach();
    gate->Post([&] { seen << "d"; });
    Drain();
    EXPECT_EQ(seen, QStringList({"a", "b"}));
}

TEST(EventGate, QuestionGetsTheAnswerGivenOnTheMainThread) {
    auto gate = std::make_shared<TEventGate>();
    std::atomic<int> result{-1};
    std::atomic<bool> askedOnMain{false};
    std::thread worker([&] {
        result = gate->Ask<int>(
            [&]() -> std::optional<int> {
                askedOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
                return 7;
            },
            0);
    });
    ASSERT_TRUE(SpinUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 7);
    EXPECT_TRUE(askedOnMain.load());
}

TEST(EventGate, QuestionWithoutAnAnswerGivesTheDefault) {
    auto gate = std::make_shared<TEventGate>();
    std::atomic<int> result{-1};
    std::thread worker(
        [&] { result = gate->Ask<int>([]() -> std::optional<int> { return std::nullopt; }, 3); });
    ASSERT_TRUE(SpinUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 3);
}

// The owner never spins its loop here: the question is released by Detach or by an abort alone,
// as when a window is closed or the user stops the transfer while the question waits.
TEST(EventGate, QuestionInWaitIsReleasedWithItsDefault) {
    for (const bool byDetach : {true, false}) {
        SCOPED_TRACE(byDetach ? "Detach" : "ReleaseQuestions");
        auto gate = std::make_shared<TEventGate>();
        std::atomic<bool> handlerRan{false};
        std::atomic<int> result{-1};
        std::thread worker([&] {
            result = gate->Ask<int>(
                [&]() -> std::optional<int> {
                    handlerRan = true;
                    return 9;
                },
                1);
        });
        // The question is queued before it is released; give the worker the chance to get there.
        while (gate.use_count() < 2 && result.load() == -1)
            QThread::yieldCurrentThread();
        if (byDetach)
            gate->Detach();
        else
            gate->ReleaseQuestions();
        worker.join();
        EXPECT_EQ(result.load(), 1);
        Drain();
        EXPECT_FALSE(handlerRan.load()) << "the queued question must not be shown afterwards";
    }
}

// Asked from the main thread itself (an operation run without a worker), the question is put at
// once instead of waiting on a queue that only this thread could run.
TEST(EventGate, QuestionOnTheMainThreadIsAskedDirectly) {
    auto gate = std::make_shared<TEventGate>();
    EXPECT_EQ(gate->Ask<int>([]() -> std::optional<int> { return 8; }, 0), 8);
    gate->Detach();
    EXPECT_EQ(gate->Ask<int>([]() -> std::optional<int> { return 8; }, 0), 0);
}

TEST(EventGate, QuestionAfterAbortOrDetachIsNotAsked) {
    auto gate = std::make_shared<TEventGate>();
    std::atomic<bool> abort{true};
    bool asked = false;
    auto handler = [&]() -> std::optional<int> {
        asked = true;
        return 5;
    };
    std::thread([&] { EXPECT_EQ(gate->Ask<int>(handler, 2, &abort), 2); }).join();
    gate->Detach();
    std::thread([&] { EXPECT_EQ(gate->Ask<int>(handler, 4), 4); }).join();
    Drain();
    EXPECT_FALSE(asked);
}

namespace {

struct TThrottleFixture {
    std::shared_ptr<TEventGate> Gate = std::make_shared<TEventGate>();
    qint64 Now = 0;
    QList<TProgressValues> Delivered;
    std::shared_ptr<TProgressThrottle> Throttle = std::make_shared<TProgressThrottle>(
        Gate, [this] { return Now; },
        [this](const TProgressValues& Values) { Delivered << Values; });
};

TProgressValues Step(qint64 Done) {
    TProgressValues v;
    v.WorkTotal = 5'000'000'000LL; // past 32 bits: the figures must arrive whole
    v.WorkDone = Done;
    v.ItemsTotal = 3;
    v.ItemsDone = 1;
    v.ItemName = QStringLiteral("big.iso");
    return v;
}

} // namespace

// One second of a transfer reporting every millisecond, with the window keeping up: at most 20
// reports reach it, plus the one that closes the transfer, and the last is the last figure.
TEST(ProgressThrottle, AtMostTwentyASecondAndTheLastFigureArrives) {
    TThrottleFixture f;
    for (qint64 ms = 0; ms < 1000; ++ms) {
        f.Now = ms;
        f.Throttle->Post(Step(ms * 5'000'000LL));
        QCoreApplication::processEvents();
    }
    f.Throttle->Flush();
    Drain();
    EXPECT_LE(f.Throttle->QueuedCount(), 21);
    EXPECT_GE(f.Throttle->QueuedCount(), 19);
    ASSERT_FALSE(f.Delivered.isEmpty());
    EXPECT_EQ(f.Delivered.last().WorkDone, 999 * 5'000'000LL);
    EXPECT_EQ(f.Delivered.last().WorkTotal, 5'000'000'000LL);
    EXPECT_EQ(f.Delivered.last().ItemName, QStringLiteral("big.iso"));
}

// A window busy elsewhere does not collect a queue of stale reports: one waits, with the latest
// figures when it runs.
TEST(ProgressThrottle, LatestWinsWhileTheWindowIsBusy) {
    TThrottleFixture f;
    for (qint64 ms = 0; ms < 1000; ++ms) {
        f.Now = ms * 100;
        f.Throttle->Post(Step(ms));
    }
    f.Throttle->Flush();
    EXPECT_EQ(f.Throttle->QueuedCount(), 1);
    Drain();
    ASSERT_EQ(f.Delivered.size(), 1);
    EXPECT_EQ(f.Delivered[0].WorkDone, 999);
}

// Files that end while the window is busy each arrive with their last figures, in order, before
// the latest: a publish records the date of every file it sent, however fast they went.
TEST(ProgressThrottle, EveryItemsLastFiguresArriveWhileTheWindowIsBusy) {
    TThrottleFixture f;
    for (int item = 1; item <= 4; ++item) {
        for (qint64 done = 0; done <= 100; done += 50) {
            TProgressValues v;
            v.WorkTotal = 100;
            v.WorkDone = done;
            v.ItemsTotal = 4;
            v.ItemsDone = item - 1 + (done == 100 ? 1 : 0);
            v.ItemName = QStringLiteral("f%1.css").arg(item);
            f.Throttle->Post(v);
        }
    }
    f.Throttle->Flush();
    EXPECT_EQ(f.Throttle->QueuedCount(), 1);
    Drain();
    QStringList ends;
    for (const TProgressValues& v : f.Delivered)
        if (v.WorkDone == 100)
            ends << QStringLiteral("%1:%2").arg(v.ItemName).arg(v.ItemsDone);
    EXPECT_EQ(ends, (QStringList{QStringLiteral("f1.css:1"), QStringLiteral("f2.css:2"),
                                 QStringLiteral("f3.css:3"), QStringLiteral("f4.css:4")}));
    EXPECT_EQ(f.Delivered.last().ItemName, QStringLiteral("f4.css"));
}

TEST(ProgressThrottle, NothingAfterDetach) {
    TThrottleFixture f;
    f.Throttle->Post(Step(1));
    f.Gate->Detach();
    f.Throttle->Post(Step(2));
    f.Throttle->Flush();
    Drain();
    EXPECT_TRUE(f.Delivered.isEmpty());
}
