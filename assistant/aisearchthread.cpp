/*
 * Runs a search and its optional watchdog on two threads that share a stop flag and a finished
 * flag; stopping is cooperative, so a join lasts until the search returns.
 */
#include "assistant/aisearchthread.h"

#include <chrono>

namespace {
std::atomic<std::uint64_t> NextToolSearchSerial{1};
} // namespace

TToolSearchThread::TToolSearchThread() : FSerial(NextToolSearchSerial++) {}

TToolSearchThread::~TToolSearchThread() {
    StopAndJoin();
}

void TToolSearchThread::StopAndJoin() {
    FStopRequested = true;
    if (FThread.joinable())
        FThread.join();
    // Covers an Execute that returned without reporting its end; otherwise the join below would
    // last until the deadline.
    MarkFinished();
    if (FWatchdog.joinable())
        FWatchdog.join();
}

void TToolSearchThread::Start() {
    if (FThread.joinable())
        return;
    // TimeoutMs is read here and in Watch, so set it before Start.
    if (TimeoutMs > 0)
        FWatchdog = std::thread([this] { Watch(); });
    FThread = std::thread([this] { Execute(); });
}

void TToolSearchThread::MarkFinished() {
    {
        std::lock_guard<std::mutex> locker(FWatchLock);
        FFinished = true;
    }
    FWatchWake.notify_all();
}

// A search stuck in one long file or a long listing ends at its next check of the stop flag.
void TToolSearchThread::Watch() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    std::unique_lock<std::mutex> locker(FWatchLock);
    if (!FWatchWake.wait_until(locker, deadline, [this] { return FFinished.load(); })) {
        FTimedOut = true;
        FStopRequested = true;
    }
}
