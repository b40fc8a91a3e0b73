#pragma once
// The exchanges with the online AI service: one POST of a JSON body to the service's base
// address followed by the method name, the polling of a queued job, its cancellation, and the
// blocking and asynchronous ways of running a request.
#include <QString>

#include <functional>

// The outcome of one request: Code -1 no result (not yet, or cancelled), 0 a transport failure
// (Content is the error text), otherwise the HTTP status of the last exchange with Content its
// body.
struct THttpRequestResult {
    int Code = -1;
    QString Content;
};

// Called once with the final result, on the UI thread.
using TAIServerRequestCallback = std::function<void(const THttpRequestResult&)>;
// Called with the newest partial answer or partial thought, on the UI thread.
using TAIServerPartialResultCallback = std::function<void(const QString&)>;

// Every wait and time-out of the exchanges is multiplied by this (tests run the schedule
// faster); 1 in the program.
extern double AITimeScale;

