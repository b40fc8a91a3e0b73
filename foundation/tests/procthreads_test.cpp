// A procedure on a worker thread: the wait's two results, and no worker left unjoined.
#include "foundation/procthreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

TEST(ProcThreads, TheWaitEndsWithTheProcedureOrAtItsLimit) {
    std::atomic<int> ran{0};
    // A generous limit: the result says the procedure ended, not that the limit passed.
    EXPECT_EQ(CallProcedureInThread([&] { ran = 1; }, 60000), ProcedureFinished);
    EXPECT_EQ(ran, 1);

    // A procedure that cannot end before it is released outlives a short wait and goes on.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EXPECT_EQ(CallProcedureInThread(
                  [&, released] {
                      released.wait();
                      ran = 2;
                  },
                  10),
              ProcedureTimedOut);
    EXPECT_EQ(ProcedureThreadCount(), 1);
    release.set_value();
    JoinProcedureThreads();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(ProcedureThreadCount(), 0);

    // What a procedure throws stays in its worker.
    EXPECT_EQ(CallProcedureInThread([] { throw 1; }, 60000), ProcedureFinished);
    EXPECT_EQ(ProcedureThreadCount(), 0);
}
