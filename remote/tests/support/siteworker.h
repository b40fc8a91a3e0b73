#pragma once
// A worker held the way a browsing window holds it, logging in to a site held in memory: the
// tests of the connect and file commands post through the commands under test and then wait
// for the worker to report that it has finished, so what is checked afterwards is what the
// site holds, not what was meant. The waits end on the worker's events; their bound is a
// safety net against a hang, not a speed goal.
#include "remote/ftpthread.h"
#include "remote/tests/support/servedsite.h"
#include "remote/tests/support/transferwait.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <memory>

class TSiteWorker {
public:
    explicit TSiteWorker(std::shared_ptr<TServedSite> Site) : FSite(std::move(Site)) {
        T.SetSessionFactory(FSite->Factory());
        // Idle passes counted: once two have begun after a call, the worker has looked for a
        // command posted before it, so "nothing was posted" is known without waiting a time.
        TFtpWorkerClock clock;
        clock.IdleWait = [this](qint64) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++FIdlePasses;
        };
        T.SetWorkerClock(clock);
        T.OnBusy = [this] { ++Busy; };
        T.OnReady = [this] { ++Ready; };
        T.OnConnected = [this] { ++Connected; };
        T.OnDisconnected = [this] { ++Disconnected; };
        T.OnError = [this](TFtpError, const QString& Text) { Errors << Text; };
        T.SetAutoList(true);
        T.Start();
    }
    ~TSiteWorker() {
        T.Detach();
        T.Terminate();
        T.Wait();
    }
    TSiteWorker(const TSiteWorker&) = delete;
    TSiteWorker& operator=(const TSiteWorker&) = delete;

    // Runs Post, which may post one command or none. True when it posted one; the worker has
    // then finished it.
    bool Run(const std::function<void()>& Post) {
        const int busy = Busy;
        const int ready = Ready;
        const int disconnected = Disconnected;
        const qsizetype errors = Errors.size();
        Post();
        const int passes = FIdlePasses.load();
        EXPECT_TRUE(SpinUntil([&] { return Busy > busy || FIdlePasses.load() >= passes + 2; }));
        if (Busy == busy)
            return false;
        // Ready again, or an error, or the session closed (a disconnect ends without Ready).
        EXPECT_TRUE(SpinUntil([&] {
            return Ready > ready || Errors.size() > errors || Disconnected > disconnected;
        }));
        // An error is told before its pass ends: the Ready that follows it (when the session
        // stays open) belongs to this command, and must not end the wait for the next one.
        if (Ready == ready && Disconnected == disconnected) {
            const int idle = FIdlePasses.load();
            EXPECT_TRUE(SpinUntil([&] {
                return Ready > ready || Disconnected > disconnected ||
                       FIdlePasses.load() >= idle + 2;
            }));
        }
        return true;
    }

    TFtpThread T;
    int Ready = 0, Connected = 0, Disconnected = 0, Busy = 0;
    QStringList Errors;

private:
    std::shared_ptr<TServedSite> FSite;
    std::atomic<int> FIdlePasses{0};
};
