#pragma once
// A procedure run on a worker thread that the caller waits for only so long: a file deletion on
// a slow network folder must not hold up the window that asked for it. A procedure that outlives
// the wait goes on in its worker; the workers belong to one owner that joins each of them, the
// finished ones at the next call and the rest at shut-down (JoinProcedureThreads, or at the end
// of the program at the latest). No worker is ever left detached.
#include <functional>

// The wait's results.
enum : int {
    ProcedureFinished = 0,   // the procedure ended within the wait
    ProcedureTimedOut = 258, // it is still running in its worker
};

// Runs Proc on a new worker thread and waits up to Milliseconds for it. Proc must not need the
// calling thread (the UI thread does not run its events during the wait).
int CallProcedureInThread(std::function<void()> Proc, int Milliseconds);

// Waits for every worker still running and joins it (the program's shut-down).
void JoinProcedureThreads();
// Workers not yet joined (finished or running).
int ProcedureThreadCount();
