/*
 * Runs each procedure on its own thread and lets the caller wait on a future with a time limit.
 * Start puts the thread and its future into one mutex-guarded list, and a timed-out caller simply
 * leaves the entry there. Start and Count first clear out entries whose future is ready; JoinAll
 * takes whatever remains.
 */
#include "foundation/procthreads.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace {

struct TProcedureThread {
    std::thread Thread;
    // Shared, so the caller's copy stays valid after this entry is erased.
    std::shared_future<void> Done;
};

// Joins what is left when the program ends.
class TProcedureThreads {
public:
    ~TProcedureThreads() { JoinAll(); }

    std::shared_future<void> Start(std::function<void()> Proc) {
        std::lock_guard lock(FMutex);
        JoinFinished();
        std::promise<void> done;
        TProcedureThread& worker = FThreads.emplace_back();
        worker.Done = done.get_future().share();
        worker.Thread = std::thread([Proc = std::move(Proc), done = std::move(done)]() mutable {
            // Whatever the procedure throws stays in its worker: the caller only waits.
            try {
                Proc();
            } catch (...) {
            }
            done.set_value();
        });
        return worker.Done;
    }

    void JoinAll() {
        std::list<TProcedureThread> threads;
        {
            std::lock_guard lock(FMutex);
            // Emptying the list under the lock lets the slow joins below run without it, so Start
            // and Count are not held up.
            threads.swap(FThreads);
        }
        for (TProcedureThread& t : threads)
            if (t.Thread.joinable())
                t.Thread.join();
    }

    int Count() {
        std::lock_guard lock(FMutex);
        JoinFinished();
        return int(FThreads.size());
    }

private:
    // The caller must hold FMutex. The zero wait only polls, so running workers are skipped.
    void JoinFinished() {
        for (auto it = FThreads.begin(); it != FThreads.end();) {
            if (it->Done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                it->Thread.join();
                it = FThreads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex FMutex;
    std::list<TProcedureThread> FThreads;
};

TProcedureThreads& Threads() {
    static TProcedureThreads threads;
    return threads;
}

} // namespace

int CallProcedureInThread(std::function<void()> Proc, int Milliseconds) {
    const std::shared_future<void> done = Threads().Start(std::move(Proc));
    // A negative limit counts as 0: -5 checks once and returns without waiting.
    return done.wait_for(std::chrono::milliseconds(std::max(Milliseconds, 0))) ==
                   std::future_status::ready
               ? ProcedureFinished
               : ProcedureTimedOut;
}

void JoinProcedureThreads() {
    Threads().JoinAll();
}

int ProcedureThreadCount() {
    return Threads().Count();
}
