#pragma once
// A search of the AI tools on a thread of its own, with a watchdog thread that raises the stop
// flag when the search's time limit passes. Destroying it stops and joins both threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TToolSearchThread {
public:
    TToolSearchThread();
    virtual ~TToolSearchThread();
    TToolSearchThread(const TToolSearchThread&) = delete;
    TToolSearchThread& operator=(const TToolSearchThread&) = delete;

    unsigned TimeoutMs = 0; // 0: no limit

    void Start();
    void RequestStop() { FStopRequested = true; }
    bool StopRequested() const { return FStopRequested.load(); }
    bool TimedOut() const { return FTimedOut.load(); }
    // The id the registry knows this search by (never reused).
    std::uint64_t Serial() const { return FSerial; }

protected:
    // The search itself, on its thread; it calls MarkFinished when its work is over.
    virtual void Execute() = 0;
    // The work is over: the watchdog stops waiting.
    void MarkFinished();
    // Stops and joins both threads; a derived class calls it in its own destructor, before its
    // members go.
    void StopAndJoin();

    std::atomic<bool> FStopRequested{false};

private:
    void Watch();

    const std::uint64_t FSerial;
    std::thread FThread;
    std::thread FWatchdog;
    std::mutex FWatchLock;
    std::condition_variable FWatchWake;
    std::atomic<bool> FFinished{false}; // set under FWatchLock, so the watchdog cannot miss it
    std::atomic<bool> FTimedOut{false};
};
