#pragma once
// Timing in a test by the processor time of the calling thread: other work on a busy machine
// does not count, so a bound on it holds however loaded the machine is.
#include <QtGlobal>

#include <ctime>

// Processor time of the calling thread in milliseconds.
inline qint64 ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
