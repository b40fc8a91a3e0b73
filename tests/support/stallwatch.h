#pragma once
// A benchmark's measure of how long the user-interface thread was kept from its event loop: the
// longest wait between two ticks of a precise timer, from Start (or construction) on.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

class TStallWatch {
public:
    // Ticks every IntervalMs; measuring starts at once unless Started is false.
    explicit TStallWatch(int IntervalMs = 5, bool Started = true) {
        FTimer.setInterval(IntervalMs);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            Longest = std::max(Longest, now - FLast);
            FLast = now;
        });
        FClock.start();
        if (Started)
            Start();
    }
    void Start() {
        FLast = FClock.elapsed();
        FTimer.start();
    }
    void Stop() { FTimer.stop(); }

    // Milliseconds.
    qint64 Longest = 0;

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
};

// Runs the event loop, waiting for events, until Done holds.
inline void SpinUntil(const std::function<bool()>& Done) {
    while (!Done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}
