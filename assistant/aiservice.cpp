/*
 * Carries a request to the AI service or to a compatible endpoint and delivers one result. The
 * request posts its JSON; a prompt's answer may hold a queue id, and then a timer polls the job
 * until it completes, fails, is cancelled or uses up its polls or errors. Every end except
 * destruction goes through EndRequest, which stores the result, emits Finished and queues the
 * callback. Asynchronous requests delete themselves, while blocking ones live on the stack during
 * the progress window's event loop. CurrentAIRequest and AIResultPending tell other code that a
 * request, or a result not yet delivered, exists.
 */
#include "assistant/aiservice.h"
#include "assistant/conversation.h"

#include "assistant/aichathooks.h"
#include "assistant/aierrors.h"
#include "assistant/aiprogress.h"
#include "assistant/chatcompletions.h"
#include "assistant/servicepost.h"
#include "commands/aiendpoints.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

Q_LOGGING_CATEGORY(lcAIService, "corvel.ai.service")

double AITimeScale = 1.0;

// Not an owner: it points to the newest tracked request and goes back to null when that request
// ends or is destroyed.
THttpGetThread* CurrentAIRequest = nullptr;
// True from the end of a request that has a callback until that callback is about to run, a gap in
// which CurrentAIRequest is already null.
bool AIResultPending = false;
bool RoundCancelledByUser = false;
// Both hooks may be empty. The requests test them at each partial text, so they can be set or
// cleared while a request runs.
std::function<void(const QString&)> OnChatPartialResponse;
std::function<void(const QString&)> OnChatPartialThought;

namespace {

using TJson = nlohmann::ordered_json;

const QString MethodPrompt = QStringLiteral("ai-prompt");
const QString MethodCredits = QStringLiteral("remaining-credits");
const QString MethodMetaAnalysis = QStringLiteral("ai-meta-analysis");

// The time-outs of the first POST, of each status request and of the cancel request.
constexpr int FirstPostTimeoutMs = 30000;
constexpr int StatusTimeoutMs = 20000;
constexpr int CancelTimeoutMs = 10000;
// A scaled time-out never drops below this: a schedule scaled down for a test must still let a
// loopback answer arrive.
constexpr int MinTimeoutMs = 500;

// With AITimeScale 0.01 a wait of 1000 ms becomes 10 ms; the result never drops below 1 ms.
int ScaledMs(int Ms) {
    return std::max(1, int(std::lround(Ms * AITimeScale)));
}

// With AITimeScale 0.01 the status time-out of 20000 ms would scale to 200 ms and is raised to 500
// ms.
int ScaledTimeoutMs(int Ms) {
    return std::max(MinTimeoutMs, ScaledMs(Ms));
}

QByteArray QueueIdBody(const QString& QueueId) {
    TJson body = TJson::object();
    body["queue_id"] = QueueId.toStdString();
    return AIJsonAscii(body);
}

// Parsed without exceptions: a discarded value when the text is not JSON.
TJson ParseJson(const QString& Text) {
    return TJson::parse(Text.toStdString(), nullptr, false);
}

// The non-empty string "queue_id" of an answer, else "".
QString QueueIdOf(const QString& Answer) {
    // Text that is not JSON, a JSON array and a numeric id such as 17 all give "", which callers
    // take as "no job was queued".
    const TJson json = ParseJson(Answer);
    if (!json.is_object())
        return {};
    const auto it = json.find("queue_id");
    if (it == json.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QString AddressMissingText() {
    return AIChatTr("The AI service address is not set up: set a model server's address, key "
                    "and model on %1 before asking the AI.")
        .arg(AIPreferencesPageText());
}

// Nobody waits for the outcome: failures are only logged, and an empty id sends nothing.
void SendQueueCancelTo(const QString& BaseAddress, const QString& QueueId) {
    if (QueueId.isEmpty())
        return;
    if (BaseAddress.isEmpty()) {
        qCDebug(lcAIService).noquote() << "queue-cancel failed (ignored): " + AddressMissingText();
        return;
    }
    QString error;
    QNetworkReply* reply =
        PostServiceJson(ServiceNetwork(), QUrl(BaseAddress + QStringLiteral("queue-cancel")),
                        QueueIdBody(QueueId), ScaledTimeoutMs(CancelTimeoutMs), error);
    if (!reply) {
        qCDebug(lcAIService).noquote() << "queue-cancel failed (ignored): " + error;
        return;
    }
    // The reply is its own context object and the id is captured by value, so this works after the
    // request that asked for the cancel is gone.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, QueueId] {
        const THttpRequestResult r = ServiceReplyResult(reply);
        if (r.Code >= 200 && r.Code < 300)
            qCDebug(lcAIService).noquote() << "queue-cancel sent for queue_id: " + QueueId;
        else if (r.Code > 0)
            qCDebug(lcAIService).noquote()
                << QStringLiteral("queue-cancel failed (ignored): HTTP status %1").arg(r.Code);
        else
            qCDebug(lcAIService).noquote() << "queue-cancel failed (ignored): " + r.Content;
        reply->deleteLater();
    });
}

// A prompt cancelled while its first POST was under way: the service may have queued the job
// already, and only the answer says under which id. The reply is left to finish (its time-out
// bounds it) and a queued job is cancelled on the service, so it neither runs on nor costs
// credits for an answer nobody waits for.
void CancelWhenQueued(QNetworkReply* Reply, const QString& BaseAddress) {
    // Nothing here refers to the request object, which may be deleted long before the answer
    // comes. An answer without a queue id ends in SendQueueCancelTo's early return.
    QObject::connect(Reply, &QNetworkReply::finished, Reply, [Reply, BaseAddress] {
        const THttpRequestResult r = ServiceReplyResult(Reply);
        Reply->deleteLater();
        if (r.Code == 200)
            SendQueueCancelTo(BaseAddress, QueueIdOf(r.Content));
    });
}

QWidget* ProgressOwner() {
    return TLarkwell::MainForm();
}

} // namespace

// The wait grows with the number of polls done: the first 10 polls come at 1 s steps, the next 10
// at 2 s, the next 20 at 3 s and the next 60 at 5 s. So 100 polls take 10 + 20 + 60 + 300 = 390 s
// of waiting, and later ones are 10 s apart.
int QueuePollWaitMs(int PollsDone) {
    if (PollsDone < 10)
        return 1000;
    if (PollsDone < 20)
        return 2000;
    if (PollsDone < 40)
        return 3000;
    if (PollsDone < 100)
        return 5000;
    return 10000;
}

// This comes on top of the normal wait: a first error before any counted poll gives 1000 + 5000 =
// 6000 ms, a second in a row 11000 ms.
int QueueErrorWaitMs(int Errors) {
    return Errors * 5000;
}

THttpGetThread::THttpGetThread(const QString& ApiMethod, const QString& Json,
                               THttpRequestResult* AResultRequest,
                               TAIServerRequestCallback Callback, bool AFreeOnTerminate,
                               QObject* Parent)
    : QObject(Parent), FBaseAddress(AppSettings.AIServiceAddress.trimmed()), FJson(Json),
      FResultRequest(AResultRequest ? AResultRequest : &TmpResultRequest),
      FCallback(std::move(Callback)), FApiMethod(ApiMethod), FFreeOnTerminate(AFreeOnTerminate) {
    // Until EndRequest stores a real result, the target reads like a cancelled request.
    FResultRequest->Code = -1;
    FResultRequest->Content.clear();
    FUrl = MethodUrl(FApiMethod);
    FWaitTimer.setSingleShot(true);
    // Never early: the schedule is a lower bound the service may rely on.
    FWaitTimer.setTimerType(Qt::PreciseTimer);
    connect(&FWaitTimer, &QTimer::timeout, this, &THttpGetThread::Poll);
    // A credits request stays untracked, so it does not displace a running prompt in
    // CurrentAIRequest and CancelCurrentAIRequest does not reach it.
    FTracked = FApiMethod != MethodCredits;
    if (FTracked)
        CurrentAIRequest = this;
}

THttpGetThread::~THttpGetThread() {
    // A later request may have taken the pointer over, and then it must stay.
    if (CurrentAIRequest == this)
        CurrentAIRequest = nullptr;
    // Dropped before its end (the program closing): no callback, nothing left running.
    for (QNetworkReply* reply : {FHttp.data(), FStatusReply.data()})
        if (reply) {
            // abort() emits finished at once; without the disconnect first, that would call a slot
            // of an object being destroyed.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
}

void THttpGetThread::Start() {
    if (FStarted || FDone)
        return;
    FStarted = true;
    // Only these two methods can go to a compatible endpoint; a credits request goes on to the
    // service address even when such an endpoint is set.
    if (FApiMethod == MethodPrompt || FApiMethod == MethodMetaAnalysis) {
        const TCompatibleEndpoint endpoint = CompatibleEndpointFor(AppSettings.AIEngine);
        if (endpoint.IsSet()) {
            FCompatible = std::make_unique<TCompatibleExchange>(ServiceNetwork(), endpoint,
                                                                FApiMethod, FJson.toUtf8());
            FCompatible->OnPartialResponse = [this](const QString& Text) {
                PassPartialResponse(Text);
            };
            FCompatible->OnPartialThought = [this](const QString& Text) {
                PassPartialThought(Text);
            };
            // The wait a busy server asked for shows where the answer will come.
            FCompatible->OnWaitNotice = [this](const QString& Text) { PassPartialResponse(Text); };
            FCompatible->OnFinished = [this](const THttpRequestResult& Result) {
                // The exchange is still running its own code: it goes once that has returned.
                FCompatible.release()->deleteLater();
                EndRequest(Result);
            };
            FCompatible->Start();
            return;
        }
    }
    if (FBaseAddress.isEmpty()) {
        qCDebug(lcAIService).noquote() << FApiMethod + ": no AI service address set up";
        // This ends the request before Start returns, so Finished is emitted inside Start;
        // RunBlockingRequest relies on Done() to notice that.
        EndRequest({0, AddressMissingText()});
        return;
    }
    QString error;
    QNetworkReply* reply = PostServiceJson(ServiceNetwork(), QUrl(FUrl), FJson.toUtf8(),
                                           ScaledTimeoutMs(FirstPostTimeoutMs), error);
    if (!reply) {
        qCDebug(lcAIService).noquote() << FApiMethod + ": " + error;
        EndRequest({0, error});
        return;
    }
    FHttp = reply;
    connect(reply, &QNetworkReply::finished, this, &THttpGetThread::FirstPostFinished);
}

// Decides whether the first answer is already the result. Only a prompt answered with 200 and a
// queue id goes on to polling; any other answer, an HTTP error included, is delivered as it
// stands.
void THttpGetThread::FirstPostFinished() {
    QNetworkReply* reply = FHttp;
    if (!reply || FDone)
        return;
    // Cleared first, so that a cancel from here on does not touch a reply that has finished. The
    // object itself lives until the event loop runs its deferred deletion, so it can still be read
    // below.
    FHttp = nullptr;
    reply->deleteLater();
    const THttpRequestResult result = ServiceReplyResult(reply);
    if (result.Code > 0)
        FResult = result.Content;
    if (result.Code == 200 && FEnablePolling && FApiMethod == MethodPrompt) {
        const QString queueId = QueueIdOf(FResult);
        if (!queueId.isEmpty()) {
            StartPolling(queueId);
            return;
        }
    }
    EndRequest(result);
}

void THttpGetThread::StartPolling(const QString& QueueId) {
    qCDebug(lcAIService).noquote() << "Starting queue polling for queue_id: " + QueueId;
    FQueueId = QueueId;
    FPolls = 0;
    FPollErrors = 0;
    // Even the first status request waits its 1000 ms (scaled), since the job has only just been
    // queued.
    ScheduleNextPoll(0);
}

// After 10 counted polls a first error waits 2000 + 5000 = 7000 ms. The timer is restarted only
// once an answer or an error has been dealt with, so two status requests never overlap.
void THttpGetThread::ScheduleNextPoll(int ExtraWaitMs) {
    int wait = ScaledMs(QueuePollWaitMs(FPolls));
    if (ExtraWaitMs > 0)
        wait += ScaledMs(ExtraWaitMs);
    FWaitTimer.start(wait);
}

void THttpGetThread::Poll() {
    if (FDone || FCancelled)
        return;
    QString error;
    QNetworkReply* reply =
        PostServiceJson(ServiceNetwork(), QUrl(MethodUrl(QStringLiteral("queue-status"))),
                        QueueIdBody(FQueueId), ScaledTimeoutMs(StatusTimeoutMs), error);
    // A request that could not be sent counts as a polling error, like one that got no HTTP
    // answer.
    if (!reply) {
        PollingError(error);
        return;
    }
    FStatusReply = reply;
    connect(reply, &QNetworkReply::finished, this, &THttpGetThread::PollFinished);
}

// Sorts a status answer: no HTTP status, a status outside 200 to 299 or a missing "status" field
// is an error; a readable one passes on its partial texts before its status is judged, so text
// that arrives with "completed" is shown too.
void THttpGetThread::PollFinished() {
    QNetworkReply* reply = FStatusReply;
    if (!reply || FDone)
        return;
    FStatusReply = nullptr;
    reply->deleteLater();
    const THttpRequestResult r = ServiceReplyResult(reply);
    if (r.Code <= 0) {
        PollingError(r.Content);
        return;
    }
    if (r.Code < 200 || r.Code > 299) {
        PollingError(
            QStringLiteral("The status request was answered with HTTP status %1.").arg(r.Code));
        return;
    }
    const TJson answer = ParseJson(r.Content);
    // A successful answer that is not a JSON object uses up a poll but leaves FPollErrors as it
    // was, so the maximum poll count is what bounds a run of them.
    if (!answer.is_object()) {
        CountPoll();
        return;
    }
    const auto statusIt = answer.find("status");
    if (statusIt == answer.end() || !statusIt->is_string()) {
        PollingError(QStringLiteral("The status answer has no \"status\"."));
        return;
    }
    // Only an answer that can be read counts as a good poll: answers without a status are
    // errors and keep counting, so that they end the polling instead of going on for ever.
    FPollErrors = 0;
    const QString status = QString::fromStdString(statusIt->get<std::string>());

    // The callbacks may cancel this request (or end it some other way).
    const QPointer<THttpGetThread> self(this);
    if (const auto it = answer.find("thought"); it != answer.end() && it->is_string()) {
        PassPartialThought(QString::fromStdString(it->get<std::string>()));
        if (!self || FDone || FCancelled)
            return;
    }
    if (const auto it = answer.find("response"); it != answer.end() && it->is_string()) {
        const QString response = QString::fromStdString(it->get<std::string>());
        // An empty text is held back, so it cannot wipe out a partial answer already shown.
        if (!response.isEmpty()) {
            PassPartialResponse(response);
            if (!self || FDone || FCancelled)
                return;
        }
    }

    // A failed job ends the same way as a completed one: the code is the HTTP code of the status
    // request, for example 200, and the receiver must look at "status" in the content to tell them
    // apart.
    if (status == QLatin1String("completed") || status == QLatin1String("failed")) {
        qCDebug(lcAIService).noquote()
            << QStringLiteral("Polling completed with status: %1, code: %2")
                   .arg(status)
                   .arg(r.Code);
        FinishPolling({r.Code, QString::fromUtf8(AIJsonAscii(answer))});
        return;
    }
    if (status == QLatin1String("cancelled")) {
        if (const auto it = answer.find("remaining_credits");
            it != answer.end() && it->is_number_integer()) {
            const int credits = it->get<int>();
            // Posted before EndRequest posts the callback to the same object, so the new credits
            // are in place when the callback runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [credits] { AppSettings.AICreditsLeft = credits; },
                Qt::QueuedConnection);
        }
        qCDebug(lcAIService) << "Polling finished: round cancelled server-side";
        FinishPolling({-1, QString()});
        return;
    }
    qCDebug(lcAIService).noquote()
        << QStringLiteral("Polling in progress, status: %1, poll count: %2")
               .arg(status)
               .arg(FPolls);
    CountPoll();
}

// Errors do not pass through here: they neither use up polls nor move the schedule to its longer
// steps.
void THttpGetThread::CountPoll() {
    ++FPolls;
    if (FPolls >= QueueMaxPolls) {
        qCDebug(lcAIService).noquote()
            << QStringLiteral("Polling exceeded maximum count (%1), giving up").arg(QueueMaxPolls);
        FinishPolling({408, QStringLiteral("{\"error\": \"Queue polling timeout exceeded\"}")});
        return;
    }
    ScheduleNextPoll(0);
}

// Each error in a row waits 5 s longer than the one before. The error that reaches
// QueueMaxPollErrors ends the request with code 0 and its text, while a readable status before
// that starts the count again.
void THttpGetThread::PollingError(const QString& Text) {
    ++FPollErrors;
    if (FPollErrors < QueueMaxPollErrors) {
        ScheduleNextPoll(QueueErrorWaitMs(FPollErrors));
        return;
    }
    qCDebug(lcAIService).noquote()
        << QStringLiteral("Polling error: %1 (after %2 attempts)").arg(Text).arg(FPollErrors);
    FinishPolling({0, QStringLiteral("Polling Error: ") + Text});
}

void THttpGetThread::FinishPolling(const THttpRequestResult& Result) {
    qCDebug(lcAIService).noquote()
        << QStringLiteral("Queue polling finished for queue_id: %1, total polls: %2")
               .arg(FQueueId)
               .arg(FPolls);
    EndRequest(Result);
}

// The callback comes last because it may cancel or delete this request; no member may be used
// after it.
void THttpGetThread::PassPartialResponse(const QString& Text) {
    FLastPartialResponse = Text;
    if (FPartialResponseCallback)
        FPartialResponseCallback(Text);
}

void THttpGetThread::PassPartialThought(const QString& Text) {
    // A status answer can carry the same thought as the one before, and only a change is passed
    // on.
    if (Text == FLastThought)
        return;
    FLastThought = Text;
    if (FPartialThoughtCallback)
        FPartialThoughtCallback(Text);
}

// Ends the request at once from whatever stage it is in: exchange, first POST, waiting or status
// request. A callback still gets its result, code -1 with no content.
void THttpGetThread::CancelRequest() {
    if (FDone)
        return;
    // Set before anything is stopped, so that EndRequest replaces whatever result it is handed by
    // the cancelled one.
    FCancelled = true;
    FWaitTimer.stop();
    if (FCompatible) {
        FCompatible->Abort();
        FCompatible.release()->deleteLater();
    }
    if (QNetworkReply* reply = FHttp) {
        FHttp = nullptr;
        // Without this the finished signal would still reach FirstPostFinished, through abort() or
        // when the reply that was left running ends.
        reply->disconnect(this);
        // Only this kind of request can have been queued on the service; the others have nothing
        // to cancel there and are simply aborted.
        if (FApiMethod == MethodPrompt && FEnablePolling) {
            CancelWhenQueued(reply, FBaseAddress);
        } else {
            reply->abort();
            reply->deleteLater();
        }
    }
    if (QNetworkReply* reply = FStatusReply) {
        FStatusReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // The id is known only once polling has begun, so the service is told here, whether a status
    // request was under way or the timer was waiting.
    if (!FQueueId.isEmpty()) {
        SendQueueCancelTo(FBaseAddress, FQueueId);
        qCDebug(lcAIService) << "Polling cancelled by user";
        FinishPolling({-1, QString()});
        return;
    }
    EndRequest({-1, QString()});
}

// The one place where a request ends. The FDone test makes a second call harmless, so Finished is
// emitted and the callback posted at most once.
void THttpGetThread::EndRequest(THttpRequestResult Result) {
    if (FDone)
        return;
    // Given up before Finished and the callback, so that code run by them can start a new request
    // without this one clearing its pointer afterwards.
    if (CurrentAIRequest == this)
        CurrentAIRequest = nullptr;
    if (FCallback)
        AIResultPending = true;
    FDone = true;
    FWaitTimer.stop();
    if (FCancelled) {
        qCDebug(lcAIService) << "Cancelled by user, do not give response";
        Result = {-1, QString()};
    }
    *FResultRequest = Result;
    // Finished and the callback may lead to this request being deleted: nothing of it is used
    // after them.
    const TAIServerRequestCallback callback = FCallback;
    const bool freeOnTerminate = FFreeOnTerminate;
    const QPointer<THttpGetThread> self(this);
    // A slot may delete the request right here; the lines below use only the local copies and the
    // guarded pointer.
    emit Finished(this);
    // Queued, so the callback never runs inside Start or CancelRequest, even when the request
    // fails at once.
    if (callback)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [callback, Result] {
                // Cleared before the call: a callback that starts another request may set the flag
                // again, and that must not be undone.
                AIResultPending = false;
                callback(Result);
            },
            Qt::QueuedConnection);
    if (freeOnTerminate && self)
        self->deleteLater();
}

void CancelCurrentAIRequest() {
    if (CurrentAIRequest)
        CurrentAIRequest->CancelRequest();
}

// The request lives on this stack frame, without a callback and without deleting itself, so it
// must have ended or been cancelled before the function returns.
void RunBlockingRequest(const QString& ApiMethod, const QString& Json, THttpRequestResult& Result,
                        bool MarkRoundCancelled, bool WithPartials) {
    QWidget* owner = ProgressOwner();
    if (!fmAIProgress)
        fmAIProgress = new TfmAIProgress(owner);
    else if (fmAIProgress->parentWidget() != owner)
        // Made before the main window was: it is centred on (and closes with) the main window.
        fmAIProgress->setParent(owner, fmAIProgress->windowFlags());
    // Its owner may destroy the window while exec runs, hence the guarded pointer and the test at
    // the end.
    const QPointer<TfmAIProgress> window = fmAIProgress;
    THttpGetThread request(ApiMethod, Json, nullptr, {}, false);
    if (WithPartials) {
        request.SetPartialResponseCallback([](const QString& Text) {
            if (OnChatPartialResponse)
                OnChatPartialResponse(Text);
        });
        request.SetPartialThoughtCallback([](const QString& Text) {
            if (OnChatPartialThought)
                OnChatPartialThought(Text);
        });
    }
    window->ExpectedThread = &request;
    QObject::connect(&request, &THttpGetThread::Finished, window, &TfmAIProgress::RequestFinished);
    request.Start();
    // A request that ended inside Start has already emitted Finished; opening the window then
    // would wait for a signal that has passed.
    if (!request.Done())
        window->exec();
    if (request.Done()) {
        Result = request.TmpResultRequest;
    } else {
        // The window closed without the request's end: the user cancelled.
        if (MarkRoundCancelled)
            RoundCancelledByUser = true;
        // Stops the network work and cancels a queued job on the service; the destructor alone
        // would only drop the replies.
        request.CancelRequest();
        Result = {-1, QString()};
    }
    // The window outlives this call and must not keep a pointer to the local request.
    if (window)
        window->ExpectedThread = nullptr;
}

// Streams partial texts to the chat hooks, and closing the window marks the whole tool round as
// cancelled; the meta-analysis below does neither.
void RunBlockingPromptRequest(const QString& Json, THttpRequestResult& Result) {
    RunBlockingRequest(MethodPrompt, Json, Result, true, true);
}

void RunBlockingMetaRequest(const QString& Json, THttpRequestResult& Result) {
    RunBlockingRequest(QStringLiteral("ai-meta-analysis"), Json, Result, false, false);
}

void AIServerRequestAsync(const QString& Json, TAIServerRequestCallback Callback) {
    // Not leaked: the last argument makes EndRequest schedule the object's deletion. The result is
    // copied into the queued callback, which can run after the object is gone.
    auto* request = new THttpGetThread(MethodPrompt, Json, nullptr, std::move(Callback), true);
    request->SetPartialResponseCallback([](const QString& Text) {
        if (OnChatPartialResponse)
            OnChatPartialResponse(Text);
    });
    request->SetPartialThoughtCallback([](const QString& Text) {
        if (OnChatPartialThought)
            OnChatPartialThought(Text);
    });
    request->Start();
}

void AIServerMetaRequestAsync(const QString& Json, TAIServerRequestCallback Callback) {
    auto* request = new THttpGetThread(QStringLiteral("ai-meta-analysis"), Json, nullptr,
                                       std::move(Callback), true);
    request->Start();
}

void SendQueueCancel(const QString& QueueId) {
    // Reads the address as it is set now, whereas a running request cancels at the address it was
    // created with.
    SendQueueCancelTo(AppSettings.AIServiceAddress.trimmed(), QueueId);
}
