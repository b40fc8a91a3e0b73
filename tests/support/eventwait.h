#pragma once
// Waiting in a test for something the event loop brings (a reply, a page, a timer), without a
// fixed sleep.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the event loop until Done holds (checked every 10 ms); false after Ms.
inline bool WaitUntil(const std::function<bool()>& Done, int Ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > Ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the event loop for Ms: what the timers of a pause (between two keys, after a load) do.
inline void RunEventsFor(int Ms) {
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}
