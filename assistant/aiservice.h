#pragma once
// The exchanges with the online AI service: one POST of a JSON body to the service's base
// address followed by the method name, the polling of a queued job, its cancellation, and the
// blocking and asynchronous ways of running a request.
//
// Everything here runs on the UI thread over the shared network manager (ServiceNetwork()):
// there are no worker threads, so the state below needs no lock; waits are timers and a cancel
// aborts the reply in flight.
#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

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

// The diagnostics of the exchanges ("corvel.ai.service"): states and queue ids only, never a
// request or answer body, a token or a password.
Q_DECLARE_LOGGING_CATEGORY(lcAIService)

class QNetworkReply;

// One exchange with the AI service: the POST of one request body to one method and, for a
// queued "ai-prompt", the polling of "queue-status" until the job ends. It lives on the UI
// thread (the name is the one the rest of the assistant knows it by; it is not a thread).
//
// Lifecycle: constructed -> Start -> first POST -> optional polling -> ending -> done. The
// ending (EndRequest) stores the result, emits Finished and queues the completion callback; it
// happens once, and a cancel after it changes nothing. A free-on-terminate request deletes
// itself after its ending.
//
// Another protocol carrying the same request (an endpoint speaking a different API) plugs in at
// Start: it feeds PassPartialResponse / PassPartialThought, ends with EndRequest, and is
// stopped by CancelRequest.
class TCompatibleExchange;

class THttpGetThread : public QObject {
    Q_OBJECT
public:
    // ApiMethod: "ai-prompt", "ai-meta-analysis" or "remaining-credits"; Json: the request body.
    // AResultRequest: the caller's result record (else TmpResultRequest), set to (-1, empty)
    // now and to the result at the ending. Every method but "remaining-credits" is tracked: the
    // new request becomes CurrentAIRequest, replacing an older one.
    THttpGetThread(const QString& ApiMethod, const QString& Json,
                   THttpRequestResult* AResultRequest, TAIServerRequestCallback Callback,
                   bool AFreeOnTerminate, QObject* Parent = nullptr);
    ~THttpGetThread() override;

    // Before Start.
    void SetPollingEnabled(bool Enabled) { FEnablePolling = Enabled; }
    void SetPartialResponseCallback(TAIServerPartialResultCallback Callback) {
        FPartialResponseCallback = std::move(Callback);
    }
    void SetPartialThoughtCallback(TAIServerPartialResultCallback Callback) {
        FPartialThoughtCallback = std::move(Callback);
    }

    // Sends the request. Without a usable service address the request ends at once with
    // (0, the reason).
    void Start();
    // Stops the request; nothing once it has ended. The result becomes (-1, empty); a job
    // already queued on the service is cancelled there ("queue-cancel"), and so is one the
    // first POST's late answer turns out to have queued.
    void CancelRequest();
    // The request has ended (its result is final).
    bool Done() const { return FDone; }
    bool Cancelled() const { return FCancelled; }

    const QString& ApiMethod() const { return FApiMethod; }
    const QString& Url() const { return FUrl; }
    const QString& QueueId() const { return FQueueId; }
    const THttpRequestResult& Result() const { return *FResultRequest; }

    THttpRequestResult TmpResultRequest;

signals:
    // The request has ended; emitted once, at the ending, before the completion callback runs.
    void Finished(THttpGetThread* Request);

private:
    // The ending: the result is stored, the request stops being current, Finished is emitted
    // and the completion callback queued.
    void EndRequest(THttpRequestResult Result);
    // A partial answer (passed every time) or a partial thought (passed when it changed).
    void PassPartialResponse(const QString& Text);
    void PassPartialThought(const QString& Text);

    void FirstPostFinished();
    void StartPolling(const QString& QueueId);
    void ScheduleNextPoll(int ExtraWaitMs);
    void Poll();
    void PollFinished();
    void CountPoll();
    void PollingError(const QString& Text);
    void FinishPolling(const THttpRequestResult& Result);
    // The service's base address this request was made with ("" when none is set up).
    QString MethodUrl(const QString& Method) const { return FBaseAddress + Method; }

    QString FUrl;
    QString FBaseAddress;
    QString FJson;
    QString FResult;
    QPointer<QNetworkReply> FHttp;
    QPointer<QNetworkReply> FStatusReply;
    // The exchange with the engine's chat-completions endpoint, when the engine has one: it
    // takes the place of the POST and the polling.
    std::unique_ptr<TCompatibleExchange> FCompatible;
    bool FCancelled = false;
    bool FStarted = false;
    THttpRequestResult* FResultRequest = nullptr;
    TAIServerRequestCallback FCallback;
    QString FApiMethod;
    bool FEnablePolling = true;
    bool FFreeOnTerminate = false;
    QString FLastPartialResponse;
    QString FLastThought;
    TAIServerPartialResultCallback FPartialResponseCallback;
    TAIServerPartialResultCallback FPartialThoughtCallback;
    QString FQueueId;
    // The wait before the next status request (the schedule, plus the back-off after a failed
    // poll); a cancel stops it.
    QTimer FWaitTimer;
    int FPolls = 0;
    int FPollErrors = 0;
    bool FTracked = false;
    bool FDone = false;
};

// The tracked request a user abort cancels, or none.
extern THttpGetThread* CurrentAIRequest;
// True from a request's ending until its queued completion callback starts: the result is on
// its way and the assistant still counts as busy.
extern bool AIResultPending;
// Set when the user cancels a blocking prompt request: the open tool round ends.
extern bool RoundCancelledByUser;

// Where the partial answers and thoughts of the asynchronous prompt and of a blocking request
// run with partials go (the chat panel sets them); empty: nowhere.
extern std::function<void(const QString&)> OnChatPartialResponse;
extern std::function<void(const QString&)> OnChatPartialThought;

// Cancels CurrentAIRequest, if there is one.
void CancelCurrentAIRequest();

// Runs one request while the modal progress window is shown and returns with its result in
// Result: the request's own, or (-1, empty) when the user cancelled (then, with
// MarkRoundCancelled, RoundCancelledByUser is set). WithPartials passes partial answers and
// thoughts to the chat hooks above.
void RunBlockingRequest(const QString& ApiMethod, const QString& Json, THttpRequestResult& Result,
                        bool MarkRoundCancelled, bool WithPartials);
// "ai-prompt", both flags set.
void RunBlockingPromptRequest(const QString& Json, THttpRequestResult& Result);
// "ai-meta-analysis", both flags clear.
void RunBlockingMetaRequest(const QString& Json, THttpRequestResult& Result);

// Sends an "ai-prompt" request that frees itself; its partials go to the chat hooks above and
// Callback gets the result on the UI thread.
void AIServerRequestAsync(const QString& Json, TAIServerRequestCallback Callback);
// The same for "ai-meta-analysis", without partials.
void AIServerMetaRequestAsync(const QString& Json, TAIServerRequestCallback Callback);

// Tells the service to drop a queued job; its answer and any failure are ignored (a diagnostic
// line says which). Nothing for an empty id.
void SendQueueCancel(const QString& QueueId);

// The polling schedule, before scaling: the wait before the next status request after
// PollsDone answered polls, and the extra wait after the Errors-th failed poll in a row.
int QueuePollWaitMs(int PollsDone);
int QueueErrorWaitMs(int Errors);
// A job is given up after this many answered polls (408), and polling after this many failed
// polls in a row.
constexpr int QueueMaxPolls = 190;
constexpr int QueueMaxPollErrors = 5;
