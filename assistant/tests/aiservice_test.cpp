// The exchanges with the AI service against the loopback stand-in, on a faster time scale: direct
// and queued answers, partial answers and thoughts, the polling's failures and limits, cancels
// (and the "queue-cancel" they send), the bodies on the wire, the diagnostics, and the blocking
// mode with its progress window.
#include "assistant/aiprogress.h"
#include "assistant/aiservice.h"
#include "commands/aiendpoints.h"
#include "shell/globalsettings.h"
#include "tests/support/aiservicestandin.h"
#include "tests/support/aistandin.h"
#include "tests/support/chatstandin.h"
#include "tests/support/eventwait.h"

#include <QApplication>
#include <QMutex>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace aiservicetest {

// Every diagnostic line written while a test runs.
QStringList CapturedLog;
// Holds what qInstallMessageHandler returned in SetUp; TearDown hands it back, so the capture
// lasts for one test at a time.
QtMessageHandler PreviousHandler = nullptr;

// Puts the logging category in front of the text, so a test can match on lines such as
// "corvel.ai.service: Starting queue polling ...". The line is only stored, not handed on to the
// previous handler.
void CaptureMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    CapturedLog << QString::fromLatin1(Context.category ? Context.category : "") + ": " + Text;
    (void)Type;
}

// The request code works through globals: the address, the credits, the time scale, the chat hooks
// and the flags. The fixture points them at its own loopback server and puts settings and scale
// back, so tests do not depend on their order.
class AIServiceTest : public ::testing::Test {
protected:
    // The server has to run before the service is built on it and asked for BaseUrl(), which then
    // becomes the configured address.
    void SetUp() override {
        ASSERT_TRUE(Server.Start());
        Service = std::make_unique<TAIServiceStandIn>(Server);
        FOldAddress = AppSettings.AIServiceAddress;
        FOldCredits = AppSettings.AICreditsLeft;
        AppSettings.AIServiceAddress = Service->BaseUrl();
        // Waits are multiplied by this: a poll wait of 1000 ms becomes 10 ms, a back-off of 5000
        // ms becomes 50 ms.
        AITimeScale = 0.01;
        // Both flags are globals that an earlier test may have left set; the blocking and pending
        // checks need a known start.
        RoundCancelledByUser = false;
        AIResultPending = false;
        CapturedLog.clear();
        PreviousHandler = qInstallMessageHandler(CaptureMessage);
    }
    // The order matters: settings and hooks are reset first and the remaining events run last,
    // while the server and the service, being members, still exist.
    void TearDown() override {
        qInstallMessageHandler(PreviousHandler);
        AppSettings.AIServiceAddress = FOldAddress;
        AppSettings.AICreditsLeft = FOldCredits;
        AITimeScale = 1.0;
        // The hooks capture lists that are locals of the test body, and those are gone by now.
        // They must be empty before events run again below, or a late partial would write into a
        // dead list.
        OnChatPartialResponse = nullptr;
        OnChatPartialThought = nullptr;
        // What a test left running (a late answer, a cancel) ends before the stand-in goes.
        RunEventsFor(20);
    }

    // Declared before Service, so it is destroyed after it: the service works on this server to
    // the end.
    TAIStandIn Server;
    std::unique_ptr<TAIServiceStandIn> Service;

private:
    QString FOldAddress;
    int FOldCredits = 0;
};

// What one request passed on.
struct TOutcome {
    // Stays empty until the callback has run, which tells "no answer yet" from an answer with code
    // 0.
    std::optional<THttpRequestResult> Result;
    // A count and not a flag, so that a callback delivered twice is noticed.
    int Callbacks = 0;
    QStringList Thoughts;
    QStringList Responses;
    // These three start with the opposite of what TransportTable expects (true, false, false). If
    // Finished or the callback never came, the untouched value would fail the check.
    bool PendingAtFinish = false;
    bool PendingAtCallback = true;
    bool CurrentAtFinish = true;
};

// Makes a request that reports into Out (not freed at its end, so a test can look at it).
std::unique_ptr<THttpGetThread> MakeRequest(const QString& Method, const QString& Json,
                                            TOutcome& Out) {
    // The callbacks keep a reference to Out, so Out has to outlive the request. The tests declare
    // it first, which destroys the request before it.
    auto request = std::make_unique<THttpGetThread>(
        Method, Json, nullptr,
        [&Out](const THttpRequestResult& R) {
            Out.PendingAtCallback = AIResultPending;
            ++Out.Callbacks;
            Out.Result = R;
        },
        false);
    request->SetPartialThoughtCallback([&Out](const QString& T) { Out.Thoughts << T; });
    request->SetPartialResponseCallback([&Out](const QString& T) { Out.Responses << T; });
    // Takes a picture of the globals at the moment Finished is emitted. The result callback comes
    // later from the event loop, so the two moments can be compared.
    QObject::connect(request.get(), &THttpGetThread::Finished, request.get(),
                     [&Out](THttpGetThread* R) {
                         Out.PendingAtFinish = AIResultPending;
                         Out.CurrentAtFinish = CurrentAIRequest == R;
                     });
    return request;
}

// One "running" poll answer. Running({}, "") carries an answer text that is there but empty, and
// the table expects no partial answer to be passed on for it.
TStandInReply Running(std::optional<QString> Thought = {}, std::optional<QString> Response = {}) {
    return QueueStep(
        {.Status = QStringLiteral("running"), .Thought = Thought, .Response = Response});
}

// One row is one whole exchange. The defaults describe a prompt answered directly with 200, so a
// row names only what differs. The rows use designated initializers, which must follow the order
// of the members here.
struct TTransportCase {
    const char* Name = "";
    QString Method = QStringLiteral("ai-prompt");
    // Runs before the request starts, to tell the service what it will answer.
    std::function<void(TAIServiceStandIn&)> Script{};
    // The table shows the codes in use: 200 for an answer, even that of a failed job; the HTTP
    // status when the first POST is refused; 408 when the poll limit is reached; 0 for a broken
    // exchange or polling given up; -1 for a cancel.
    int ExpectCode = 200;
    // Exact, unless AnyContent (then only not empty).
    QString ExpectContent{};
    bool AnyContent = false;
    // Counts the requests that reached the service, failed polls included.
    int ExpectStatusRequests = 0;
    // The queue ids for which a "queue-cancel" must arrive. Empty means that none may be sent.
    QStringList ExpectCancels{};
    QStringList ExpectThoughts{};
    QStringList ExpectResponses{};
    // Left empty, the stored credits must still be the 0 that the loop sets before each row.
    std::optional<int> ExpectCredits{};
    // The user aborts once this holds (empty: never).
    std::function<bool(const TAIServiceStandIn&, const TOutcome&)> CancelWhen{};
    // The user aborts right after the first thought arrived: while the next poll is awaited.
    bool CancelAtFirstThought = false;
    // Rows with many polls or long back-offs take a smaller scale. The abort between two polls
    // takes 0.1, which stretches the first wait to about 100 ms and leaves room for the abort.
    double Scale = 0.01;
};

const QString Prompt = QStringLiteral("ai-prompt");

// The queued job of most cases: "qa".
void QueueJob(TAIServiceStandIn& S, const QList<TStandInReply>& Steps) {
    // The last step is repeated for every later poll. Rows rely on it: {Running(),
    // FailedAnswer(500, ...)} stands for one good poll followed by failures without end.
    S.QueuePrompt(QStringLiteral("qa"), Steps);
}

// Extra is raw JSON text set behind the status: "\"a\":1" gives {"status":"completed","a":1}.
TStandInReply Completed(const QByteArray& Extra) {
    return QueueStep({.Status = QStringLiteral("completed"), .Extra = Extra});
}

// Valid JSON with HTTP 200 but without "status": the polling counts it as a failed poll, not as a
// running job.
TStandInReply MissingStatus() {
    return TStandInReply::Json("{\"state\":\"running\"}");
}

// Each row goes through the same steps: script the service, start the request, abort it if the row
// says so, wait for the callback, then compare the result, the partials, the requests sent and the
// globals.
TEST_F(AIServiceTest, TransportTable) {
    const QList<TTransportCase> cases = {
        {.Name = "direct answer without queue id",
         .Script =
             [](TAIServiceStandIn& S) {
                 // Without a "queue_id" the first answer is already the result: its text is passed
                 // on unchanged and no status request follows.
                 S.AnswerPrompt(TStandInReply::Json("{\"answer\":\"Hi\"}"));
             },
         .ExpectContent = "{\"answer\":\"Hi\"}"},
        {.Name = "empty queue id",
         .Script =
             [](TAIServiceStandIn& S) {
                 // An empty id counts as no id, so this is a direct answer as well and is handed
                 // over whole, "queue_id" included.
                 S.AnswerPrompt(TStandInReply::Json("{\"queue_id\":\"\",\"answer\":\"x\"}"));
             },
         .ExpectContent = "{\"queue_id\":\"\",\"answer\":\"x\"}"},
        {.Name = "queue id that is not a string",
         .Script =
             [](TAIServiceStandIn& S) { S.AnswerPrompt(TStandInReply::Json("{\"queue_id\":7}")); },
         .ExpectContent = "{\"queue_id\":7}"},
        {.Name = "200 that is not JSON",
         .Script = [](TAIServiceStandIn& S) { S.AnswerPrompt(NotJsonAnswer("just text")); },
         .ExpectContent = "just text"},
        {.Name = "queued, thoughts and growing answers, completed",
         .Script =
             [](TAIServiceStandIn& S) {
                 // Poll by poll: 1 passes "Reading"; 2 passes "Hel" but not the same thought
                 // again; 3 passes "Writing" and "Hel" once more; 4 has only an empty answer and
                 // passes nothing; 5 passes the full answer, its thought being unchanged.
                 QueueJob(S, {Running("Reading"), Running("Reading", "Hel"),
                              Running("Writing", "Hel"), Running({}, ""),
                              QueueStep({.Status = "completed",
                                         .Thought = "Writing",
                                         .Response = QString::fromUtf8("Hello caf\xc3\xa9"),
                                         .Extra = "\"answer\":\"caf\\u00e9 \xc3\xa9\""})});
             },
         // The final answer comes back as JSON text in plain ASCII, its keys in their order.
         .ExpectContent = "{\"status\":\"completed\",\"thought\":\"Writing\","
                          "\"response\":\"Hello caf\\u00e9\",\"answer\":\"caf\\u00e9 \\u00e9\"}",
         .ExpectStatusRequests = 5,
         // An unchanged thought is not passed again; a repeated answer is.
         .ExpectThoughts = {"Reading", "Writing"},
         .ExpectResponses = {"Hel", "Hel", QString::fromUtf8("Hello caf\xc3\xa9")}},
        {.Name = "queued, failed",
         .Script =
             [](TAIServiceStandIn& S) {
                 // A job that failed on the service is still a completed exchange: the code is
                 // 200, and the caller has to read "status" and "error" from the content.
                 QueueJob(S, {Running(), QueueStep({.Status = "failed",
                                                    .Extra = "\"error\":\"model down\""})});
             },
         .ExpectContent = "{\"status\":\"failed\",\"error\":\"model down\"}",
         .ExpectStatusRequests = 2},
        {.Name = "cancelled on the service, credits stored",
         .Script =
             [](TAIServiceStandIn& S) {
                 // The service ended the job itself, so the request reports -1 with no content and
                 // sends no "queue-cancel". The credits in that last answer are still taken over.
                 QueueJob(S,
                          {Running(), QueueStep({.Status = "cancelled", .RemainingCredits = 42})});
             },
         .ExpectCode = -1,
         .ExpectStatusRequests = 2,
         .ExpectCredits = 42},
        {.Name = "four failed polls then a good one reset the count",
         .Script =
             [](TAIServiceStandIn& S) {
                 // Five failures in a row end the polling. Here four come before the good
                 // Running() and at most four after it, so the tenth poll is still reached;
                 // without the reset, the 503 would be the fifth failure and end it with code 0.
                 QueueJob(S,
                          {FailedAnswer(500, "{\"e\":1}"), FailedAnswer(429, "{\"e\":2}"),
                           CutAnswer(Running()), MissingStatus(), Running(), FailedAnswer(503, "x"),
                           SlowAnswer(Running(), 900), FailedAnswer(500, "x"),
                           FailedAnswer(500, "x"), Completed("\"a\":1")});
             },
         .ExpectContent = "{\"status\":\"completed\",\"a\":1}",
         .ExpectStatusRequests = 10,
         .Scale = 0.005},
        {.Name = "five failed polls",
         .Script =
             [](TAIServiceStandIn& S) {
                 // One good poll and five failures make six status requests. The message names the
                 // HTTP status only; the body of the failed answer must not turn up in it.
                 QueueJob(S, {Running(), FailedAnswer(500, "{\"secret\":\"body\"}")});
             },
         .ExpectCode = 0,
         .ExpectContent = "Polling Error: The status request was answered with HTTP status 500.",
         .ExpectStatusRequests = 6,
         .Scale = 0.005},
        {.Name = "five answers without a status end the polling",
         .Script = [](TAIServiceStandIn& S) { QueueJob(S, {MissingStatus()}); },
         .ExpectCode = 0,
         .ExpectContent = "Polling Error: The status answer has no \"status\".",
         .ExpectStatusRequests = 5,
         .Scale = 0.005},
        {.Name = "failed polls do not count towards the limit",
         .Script =
             [](TAIServiceStandIn& S) {
                 // Five failures in a row would end the polling, so one of these five steps has to
                 // count as an answered poll. The total is then QueueMaxPolls counted polls plus
                 // the four failed ones, and it ends with 408 instead of 0.
                 QueueJob(S, {FailedAnswer(500, "x"), FailedAnswer(500, "x"), CutAnswer(Running()),
                              FailedAnswer(429, "x"), NotJsonAnswer(), Running()});
             },
         .ExpectCode = 408,
         .ExpectContent = "{\"error\": \"Queue polling timeout exceeded\"}",
         .ExpectStatusRequests = QueueMaxPolls + 4,
         .Scale = 0.0005},
        {.Name = "abort during the first POST of a job the service queued",
         .Script = [](TAIServiceStandIn& S) { S.QueuePrompt("qlate", {Running()}, 150); },
         .ExpectCode = -1,
         .ExpectCancels = {"qlate"},
         .CancelWhen = [](const TAIServiceStandIn& S,
                          const TOutcome&) { return !S.Requests("ai-prompt").isEmpty(); }},
        {.Name = "abort during the first POST of a direct answer",
         .Script =
             [](TAIServiceStandIn& S) {
                 // The counterpart of the row above. There the late answer still brings a queue
                 // id, and the job is then cancelled on the service; here it brings none, so there
                 // is nothing to cancel.
                 S.AnswerPrompt(SlowAnswer(TStandInReply::Json("{\"answer\":1}"), 150));
             },
         .ExpectCode = -1,
         .CancelWhen = [](const TAIServiceStandIn& S,
                          const TOutcome&) { return !S.Requests("ai-prompt").isEmpty(); }},
        {.Name = "abort while waiting for the next poll",
         .Script = [](TAIServiceStandIn& S) { QueueJob(S, {Running("T")}); },
         .ExpectCode = -1,
         .ExpectStatusRequests = 1,
         .ExpectCancels = {"qa"},
         .ExpectThoughts = {"T"},
         .CancelAtFirstThought = true,
         .Scale = 0.1},
        {.Name = "abort during a poll",
         .Script =
             [](TAIServiceStandIn& S) {
                 // The second poll is held for 300 ms and the abort comes as soon as it has
                 // reached the service. Its thought "U" must therefore never be passed on.
                 QueueJob(S, {Running("T"), SlowAnswer(Running("U"), 300)});
             },
         .ExpectCode = -1,
         .ExpectStatusRequests = 2,
         .ExpectCancels = {"qa"},
         .ExpectThoughts = {"T"},
         .CancelWhen = [](const TAIServiceStandIn& S,
                          const TOutcome&) { return S.Requests("queue-status").size() == 2; }},
        {.Name = "meta-analysis is never polled",
         .Method = "ai-meta-analysis",
         .Script =
             [](TAIServiceStandIn& S) {
                 // The answer has a queue id on purpose, and steps are ready for it: if the id
                 // were followed, status requests would show up where the row expects none.
                 S.AnswerMetaAnalysis(
                     TStandInReply::Json("{\"queue_id\":\"qm\",\"analysis\":\"a\"}"));
                 S.AddSteps("qm", {Running()});
             },
         .ExpectContent = "{\"queue_id\":\"qm\",\"analysis\":\"a\"}"},
        {.Name = "credits are never polled",
         .Method = "remaining-credits",
         .Script =
             [](TAIServiceStandIn& S) {
                 // The same trap for the credits request: the id in the answer has to be ignored
                 // and the text handed over as it is.
                 S.AnswerCredits(TStandInReply::Json("{\"queue_id\":\"qc\",\"remaining\":5}"));
                 S.AddSteps("qc", {Running()});
             },
         .ExpectContent = "{\"queue_id\":\"qc\",\"remaining\":5}"},
        {.Name = "429 with a body",
         .Script =
             [](TAIServiceStandIn& S) {
                 // A refused first POST ends the request with that status and body. Only polls are
                 // tried again after a 429; the check at the end of the loop demands exactly one
                 // POST.
                 S.AnswerPrompt(FailedAnswer(429, "{\"error\":\"Too many requests\"}"));
             },
         .ExpectCode = 429,
         .ExpectContent = "{\"error\":\"Too many requests\"}"},
        {.Name = "500 with a body",
         .Script = [](TAIServiceStandIn& S) { S.AnswerPrompt(FailedAnswer(500, "server broke")); },
         .ExpectCode = 500,
         .ExpectContent = "server broke"},
        {.Name = "answer cut in the middle",
         .Script =
             [](TAIServiceStandIn& S) {
                 // The row asks only for some explanation with code 0; the wording is left open.
                 S.AnswerPrompt(CutAnswer(TStandInReply::Json("{\"answer\":\"a long answer\"}")));
             },
         .ExpectCode = 0,
         .AnyContent = true},
        {.Name = "first answer slower than the time-out",
         .Script =
             [](TAIServiceStandIn& S) {
                 // 1500 ms is longer than the request's time-out at scale 0.01. The time-out shows
                 // as code 0 with a fixed message, not as an HTTP status.
                 S.AnswerPrompt(SlowAnswer(TStandInReply::Json("{\"answer\":1}"), 1500));
             },
         .ExpectCode = 0,
         .ExpectContent = "The service did not answer in time."},
    };
    for (const TTransportCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A server of its own for each row hides the fixture's one, so requests and cancels are
        // counted from zero and nothing late from one row can reach the next.
        TAIStandIn server;
        ASSERT_TRUE(server.Start());
        TAIServiceStandIn service(server);
        AppSettings.AIServiceAddress = service.BaseUrl();
        AppSettings.AICreditsLeft = 0;
        // Has to be set before Start(), as the waits of the row depend on it.
        AITimeScale = c.Scale;
        c.Script(service);

        TOutcome out;
        auto request = MakeRequest(c.Method, QStringLiteral("{\"q\":1}"), out);
        // This replaces the callback set by MakeRequest, so it has to record the thought itself as
        // well.
        if (c.CancelAtFirstThought)
            request->SetPartialThoughtCallback([&out](const QString& T) {
                out.Thoughts << T;
                // Posted to the event loop and not called here: the request first finishes
                // handling this poll and goes on to wait for the next, which is the state the row
                // wants to abort.
                QTimer::singleShot(0, [] { CancelCurrentAIRequest(); });
            });
        request->Start();
        if (c.CancelWhen) {
            ASSERT_TRUE(WaitUntil([&] { return c.CancelWhen(service, out); }));
            // Shows that the request was still running, so that the end checked below can only
            // come from the cancel.
            EXPECT_FALSE(request->Done());
            CancelCurrentAIRequest();
            // The user sees the end at once.
            EXPECT_TRUE(request->Done());
        }
        ASSERT_TRUE(WaitUntil([&] { return out.Callbacks > 0; }, 30000));
        // Whatever a cancel sends goes out; then nothing more comes.
        WaitUntil([&] { return service.CancelledQueues().size() >= c.ExpectCancels.size(); }, 5000);
        // Rows that expect no "queue-cancel" pass the wait above at once. After an abort, 200 ms
        // more outlast the direct answer held for 150 ms, so a cancel sent on its arrival would
        // still be seen.
        RunEventsFor(c.CancelWhen || c.CancelAtFirstThought ? 200 : 0);

        ASSERT_TRUE(out.Result);
        EXPECT_EQ(out.Result->Code, c.ExpectCode);
        if (c.AnyContent)
            EXPECT_FALSE(out.Result->Content.isEmpty());
        else
            EXPECT_EQ(out.Result->Content, c.ExpectContent);
        EXPECT_EQ(out.Callbacks, 1);
        EXPECT_TRUE(request->Done());
        // The request keeps its result too, for callers that hold the object instead of using the
        // callback.
        EXPECT_EQ(request->Result().Code, c.ExpectCode);
        EXPECT_EQ(service.Requests("queue-status").size(), c.ExpectStatusRequests);
        EXPECT_EQ(service.CancelledQueues(), c.ExpectCancels);
        EXPECT_EQ(out.Thoughts, c.ExpectThoughts);
        EXPECT_EQ(out.Responses, c.ExpectResponses);
        // The result was on its way between the ending and the callback, and only then.
        EXPECT_TRUE(out.PendingAtFinish);
        EXPECT_FALSE(out.PendingAtCallback);
        EXPECT_FALSE(AIResultPending);
        EXPECT_EQ(CurrentAIRequest, nullptr);
        // The request gives up its place as the current one before it emits Finished, so a handler
        // of that signal may already find the place free.
        EXPECT_FALSE(out.CurrentAtFinish);
        EXPECT_EQ(AppSettings.AICreditsLeft, c.ExpectCredits.value_or(0));
        // The first POST is sent once, whatever happens: repeating it could start a second job.
        EXPECT_EQ(service.Requests(c.Method).size(), 1);
    }
}

TEST(AIServiceSchedule, WaitsBetweenPollsAndAfterFailures) {
    // Each pair of entries sits on both sides of a step: after 9 polls the wait is still 1000 ms,
    // after 10 it is 2000; the other steps are at 20, 40 and 100.
    const struct {
        int PollsDone;
        int WaitMs;
    } waits[] = {{0, 1000},  {9, 1000},  {10, 2000}, {19, 2000},   {20, 3000},
                 {39, 3000}, {40, 5000}, {99, 5000}, {100, 10000}, {189, 10000}};
    for (const auto& w : waits)
        EXPECT_EQ(QueuePollWaitMs(w.PollsDone), w.WaitMs) << w.PollsDone;
    // The back-off grows by 5000 ms with each failure in a row. It is checked up to four only,
    // since the fifth failure ends the polling.
    const int errorWaits[] = {5000, 10000, 15000, 20000};
    for (int e = 1; e <= 4; ++e)
        EXPECT_EQ(QueueErrorWaitMs(e), errorWaits[e - 1]) << e;
}

// The polls keep at least the scaled schedule apart, the back-off after failures included: a
// lower bound only (a busy machine makes every gap longer, never shorter).
TEST_F(AIServiceTest, PollsFollowTheSchedule) {
    AITimeScale = 0.01;
    QList<TStandInReply> steps;
    // Eleven good polls lead past the step at ten, where the wait goes from 1000 to 2000 ms.
    for (int i = 0; i < 11; ++i)
        steps << Running();
    // Two failures in a row test the growing back-off, and the good poll after them the return to
    // the plain schedule. With the eleven before, that makes the 15 polls expected below.
    steps << FailedAnswer(500, "x") << FailedAnswer(500, "x") << Running() << Completed("");
    Service->QueuePrompt("qs", steps);
    TOutcome out;
    auto request = MakeRequest(Prompt, "{}", out);
    request->Start();
    ASSERT_TRUE(WaitUntil([&] { return out.Callbacks > 0; }, 30000));
    ASSERT_EQ(out.Result->Code, 200);

    const QList<TStandInRequest> polls = Service->Requests("queue-status");
    ASSERT_EQ(polls.size(), 15);
    const qint64 prompt = Service->Requests(Prompt).at(0).AtMs;
    // The stand-in's clock counts whole milliseconds.
    const auto scaled = [](int Ms) { return qint64(Ms * AITimeScale) - 1; };
    EXPECT_GE(polls[0].AtMs - prompt, scaled(QueuePollWaitMs(0)));
    // Follows the request's own count: only answered polls move the schedule on, while failures
    // add their back-off on top.
    int answered = 0;
    int failures = 0;
    for (int i = 1; i < polls.size(); ++i) {
        // Poll i-1 failed (the 12th and 13th) or was answered.
        const bool failed = i - 1 == 11 || i - 1 == 12;
        if (failed)
            ++failures;
        else {
            ++answered;
            failures = 0;
        }
        // After the first failure 11 polls are answered: 2000 ms gives 20 - 1 = 19, the back-off
        // of 5000 ms gives 50 - 1 = 49, so the gap must be at least 68 ms. After the second it is
        // 19 + 99 = 118 ms.
        const qint64 expected =
            scaled(QueuePollWaitMs(answered)) + (failed ? scaled(QueueErrorWaitMs(failures)) : 0);
        EXPECT_GE(polls[i].AtMs - polls[i - 1].AtMs, expected) << "poll " << i;
    }
}

TEST_F(AIServiceTest, BodiesOnTheWire) {
    // An id with a non-ASCII letter and a slash shows how ids are written into the bodies that the
    // request builds itself.
    const QString queueId = QString::fromUtf8("q-\xc3\xa9/1");
    Service->QueuePrompt(queueId, {Running()});
    TOutcome out;
    // The caller's body goes out byte for byte: its key order and escapes are the caller's.
    const QByteArray body = "{\"zeta\":1,\"alpha\":\"caf\\u00e9\",\"token\":\"T\"}";
    auto request = MakeRequest(Prompt, QString::fromUtf8(body), out);
    request->Start();
    // Two polls are awaited, so the loop below compares more than one status body.
    ASSERT_TRUE(WaitUntil([&] { return Service->Polls(queueId) >= 2; }));
    request->CancelRequest();
    ASSERT_TRUE(WaitUntil([&] { return Service->CancelledQueues().size() == 1; }));

    const TStandInRequest first = Service->Requests(Prompt).at(0);
    EXPECT_EQ(first.Method, "POST");
    EXPECT_EQ(first.Body, body);
    EXPECT_EQ(first.Header("Content-Type"), "application/json; charset=utf-8");
    // Polls and cancel send the same text: the letter as an ASCII escape, the slash left as it is.
    const QByteArray idBody = "{\"queue_id\":\"q-\\u00e9/1\"}";
    for (const TStandInRequest& r : Service->Requests("queue-status")) {
        EXPECT_EQ(r.Body, idBody);
        EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(Service->Requests("queue-cancel").at(0).Body, idBody);
    // Every request went to the one base address: the stand-in serves nothing else.
    for (const TStandInRequest& r : Server.Requests())
        EXPECT_TRUE(r.Path.startsWith("api/")) << r.Path.constData();
}

// Without an address, or with one that would carry the request unencrypted to another machine,
// the request ends at once, nothing is sent, and the callback still comes queued.
TEST_F(AIServiceTest, NoUsableAddressEndsAtOnce) {
    // Expect is only a part of the message. Blanks alone count as no address, and the last row
    // shows that a loopback host does not make up for an unsupported scheme.
    const struct {
        QString Address;
        QString Expect;
    } cases[] = {
        {"", "The AI service address is not set up"},
        {"   ", "The AI service address is not set up"},
        {"http://example.com/api/", "is not encrypted"},
        {"ftp://127.0.0.1/api/", "neither https nor http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        AppSettings.AIServiceAddress = c.Address;
        TOutcome out;
        auto request = MakeRequest(Prompt, "{}", out);
        request->Start();
        // The request has ended before Start() returns, and its result can be read at once.
        EXPECT_TRUE(request->Done());
        EXPECT_EQ(request->Result().Code, 0);
        EXPECT_TRUE(request->Result().Content.contains(c.Expect))
            << request->Result().Content.toStdString();
        // The result is known but not delivered yet. The callback must not run from inside
        // Start(), so the flag stays set until the event loop has delivered it.
        EXPECT_TRUE(AIResultPending);
        EXPECT_EQ(out.Callbacks, 0);
        ASSERT_TRUE(WaitUntil([&] { return out.Callbacks == 1; }));
        EXPECT_FALSE(AIResultPending);
    }
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(AIServiceTest, CancellingAfterTheEndChangesNothing) {
    Service->QueuePrompt("qe", {Running(), Completed("\"a\":2")});
    TOutcome out;
    auto request = MakeRequest(Prompt, "{}", out);
    request->Start();
    // Waits for Done() and not for the callback, so the cancels below are aimed at the short time
    // in which the result may still be on its way.
    ASSERT_TRUE(WaitUntil([&] { return request->Done(); }));
    request->CancelRequest();
    CancelCurrentAIRequest();
    ASSERT_TRUE(WaitUntil([&] { return out.Callbacks > 0; }));
    // Gives a stray "queue-cancel" or a second callback time to show up before the counts are
    // checked.
    RunEventsFor(100);
    EXPECT_FALSE(request->Cancelled());
    EXPECT_EQ(out.Callbacks, 1);
    EXPECT_EQ(out.Result->Code, 200);
    EXPECT_EQ(out.Result->Content, "{\"status\":\"completed\",\"a\":2}");
    EXPECT_EQ(request->Result().Code, 200);
    EXPECT_TRUE(Service->CancelledQueues().isEmpty());
}

// A newer tracked request becomes the one an abort cancels; the older one ends by itself. A
// credits request is never tracked.
TEST_F(AIServiceTest, SecondTrackedRequestBecomesCurrent) {
    // Three running polls keep the older job busy while the newer one is started and aborted.
    Service->QueuePrompt("q-old", {Running(), Running(), Running(), Completed("\"n\":1")});
    Service->QueuePrompt("q-new", {Running()});
    TOutcome first;
    TOutcome second;
    TOutcome credits;
    auto a = MakeRequest(Prompt, "{}", first);
    // A request is tracked from its construction on, not from Start().
    EXPECT_EQ(CurrentAIRequest, a.get());
    a->Start();
    // The first POST has to arrive before the second request starts, so that the older request
    // gets "q-old" and the newer one "q-new".
    ASSERT_TRUE(WaitUntil([&] { return Service->Requests(Prompt).size() == 1; }));
    auto b = MakeRequest(Prompt, "{}", second);
    EXPECT_EQ(CurrentAIRequest, b.get());
    b->Start();
    auto c = MakeRequest("remaining-credits", "{\"token\":\"x\"}", credits);
    EXPECT_EQ(CurrentAIRequest, b.get());
    c->Start();
    // After one poll the newer request surely knows its queue id, so the abort has a job to
    // cancel.
    ASSERT_TRUE(WaitUntil([&] { return Service->Polls("q-new") >= 1; }));
    CancelCurrentAIRequest();
    ASSERT_TRUE(
        WaitUntil([&] { return first.Callbacks && second.Callbacks && credits.Callbacks; }, 20000));
    EXPECT_EQ(second.Result->Code, -1);
    EXPECT_EQ(first.Result->Code, 200);
    EXPECT_EQ(first.Result->Content, "{\"status\":\"completed\",\"n\":1}");
    EXPECT_EQ(credits.Result->Code, 200);
    // Only the newer job is cancelled; the older one has run to its end untouched.
    EXPECT_EQ(Service->CancelledQueues(), QStringList{"q-new"});
    // The older one's end does not take the current request away from a newer one.
    EXPECT_EQ(CurrentAIRequest, nullptr);
}

// The asynchronous prompt passes its partials to the chat hooks and frees itself; the
// asynchronous meta-analysis passes none.
TEST_F(AIServiceTest, AsyncRequestsUseTheChatHooks) {
    QStringList thoughts;
    QStringList responses;
    OnChatPartialThought = [&](const QString& T) { thoughts << T; };
    OnChatPartialResponse = [&](const QString& T) { responses << T; };
    Service->QueuePrompt("qh", {Running("Think", "Ans"), Completed("\"x\":1")});
    std::optional<THttpRequestResult> result;
    AIServerRequestAsync("{}", [&](const THttpRequestResult& R) { result = R; });
    // A QPointer turns null when the object is deleted, which lets the test see below that the
    // request frees itself.
    const QPointer<THttpGetThread> request = CurrentAIRequest;
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ApiMethod(), Prompt);
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->Code, 200);
    EXPECT_EQ(thoughts, QStringList{"Think"});
    EXPECT_EQ(responses, QStringList{"Ans"});
    EXPECT_TRUE(WaitUntil([&] { return request.isNull(); }));

    Service->AnswerMetaAnalysis(TStandInReply::Json("{\"analysis\":\"m\"}"));
    std::optional<THttpRequestResult> meta;
    AIServerMetaRequestAsync("{}", [&](const THttpRequestResult& R) { meta = R; });
    ASSERT_TRUE(WaitUntil([&] { return meta.has_value(); }));
    EXPECT_EQ(meta->Code, 200);
    EXPECT_EQ(meta->Content, "{\"analysis\":\"m\"}");
    EXPECT_EQ(thoughts.size(), 1);
}

// The diagnostics say what happened, by queue id and status, and carry no body: neither the
// request's token nor the answers' texts.
TEST_F(AIServiceTest, DiagnosticsCarryNoBodies) {
    // Each text the service sends carries the marker SECRET, as do the token and the password in
    // the request, so one search of the log covers them all.
    Service->QueuePrompt("qd", {Running("SECRET-THOUGHT", "SECRET-RESPONSE"),
                                FailedAnswer(500, "SECRET-ERROR-BODY"),
                                Completed("\"answer\":\"SECRET-ANSWER\"")});
    TOutcome out;
    auto request =
        MakeRequest(Prompt, "{\"token\":\"SECRET-TOKEN\",\"password\":\"SECRET-PW\"}", out);
    request->Start();
    ASSERT_TRUE(WaitUntil([&] { return out.Callbacks > 0; }));
    // A completed job sends no cancel by itself, so one is sent by hand to get its log line
    // checked too.
    SendQueueCancel("qd");
    ASSERT_TRUE(WaitUntil([&] { return Service->CancelledQueues().size() == 1; }));
    // The service may have the cancel before the sender has its answer and writes the line, so the
    // line is awaited separately.
    ASSERT_TRUE(WaitUntil(
        [&] { return CapturedLog.filter("queue-cancel sent for queue_id: qd").size() == 1; }));
    const QString log = CapturedLog.join('\n');
    // Three status requests are made, but the total is 1: the running poll is logged with count 0
    // and then counted, while the failed and the final one are not.
    for (const char* line : {"corvel.ai.service: Starting queue polling for queue_id: qd",
                             "Polling in progress, status: running, poll count: 0",
                             "Polling completed with status: completed, code: 200",
                             "Queue polling finished for queue_id: qd, total polls: 1"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains("SECRET")) << log.toStdString();
}

// A cancel that cannot reach the service is ignored, with a line saying so.
TEST_F(AIServiceTest, FailedQueueCancelIsIgnored) {
    // Replaces the service's own handler for this path, so that the cancel arrives but is answered
    // with 500.
    Server.Route("api/queue-cancel",
                 [](const TStandInRequest&) { return FailedAnswer(500, "no"); });
    SendQueueCancel("qx");
    // An empty id sends nothing: afterwards there is one failure line and "qx" is the only id
    // cancelled.
    SendQueueCancel("");
    ASSERT_TRUE(WaitUntil([&] {
        return CapturedLog.filter("queue-cancel failed (ignored): HTTP status 500").size() == 1;
    }));
    EXPECT_EQ(Service->CancelledQueues(), QStringList{"qx"});
}

// Runs Step once the progress window is on view (from inside its modal loop).
void WhenProgressShown(std::function<void(TfmAIProgress*)> Step) {
    auto* timer = new QTimer;
    // Shared, because the count has to live on in the timer's lambda after this function has
    // returned.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, Step] {
        if (fmAIProgress && fmAIProgress->isVisible() &&
            QApplication::activeModalWidget() == fmAIProgress) {
            // The timer is stopped before Step runs. Step may run events itself, and a timer still
            // active would then call it a second time. It is deleted later because this code runs
            // inside its own signal.
            timer->stop();
            timer->deleteLater();
            Step(fmAIProgress);
            return;
        }
        // 4000 ticks of 5 ms: after about 20 seconds the test is marked as failed.
        if (++*ticks > 4000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the progress window did not come up";
        }
    });
    timer->start(5);
}

// The window stays while another request ends, and closes with its own request's end; the
// partials of a blocking prompt reach the chat hooks.
TEST_F(AIServiceTest, BlockingRequestWaitsForItsOwnEnd) {
    QStringList thoughts;
    OnChatPartialThought = [&](const QString& T) { thoughts << T; };
    // The only step is repeated, so the job cannot end until the handler below adds the completed
    // one.
    Service->QueuePrompt("qb", {Running("Waiting")});
    bool stayedOpen = false;
    bool otherEnded = false;
    WhenProgressShown([&](TfmAIProgress* Window) {
        EXPECT_EQ(Window->windowTitle(), "Waiting for AI...");
        EXPECT_TRUE(Window->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(Window->isModal());
        EXPECT_EQ(Window->btnCancel->text(), "Cancel");
        // A maximum of 0 makes the bar a busy indicator, as the length of the wait is not known.
        EXPECT_EQ(Window->ProgressBar1->maximum(), 0);
        // The window remembers which request it waits for; by this it can tell the end of another
        // request from that of its own.
        EXPECT_EQ(Window->ExpectedThread.data(), CurrentAIRequest);
        // Another request ends, its end announced to the window too.
        auto* other = new THttpGetThread("remaining-credits", "{}", nullptr, {}, true);
        // Connected before the lambda below, and slots run in the order of their connection: the
        // window has already dealt with this foreign end when isVisible() is read.
        QObject::connect(other, &THttpGetThread::Finished, Window, &TfmAIProgress::RequestFinished);
        QObject::connect(other, &THttpGetThread::Finished, Window, [&, Window] {
            otherEnded = true;
            stayedOpen = Window->isVisible();
            // Now the job may end.
            Service->AddSteps("qb", {Completed("\"done\":true")});
        });
        other->Start();
    });
    THttpRequestResult result;
    // Returns only when the window has closed, so the locals captured by the step above are still
    // alive while it runs.
    RunBlockingPromptRequest("{}", result);
    EXPECT_TRUE(otherEnded);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result.Code, 200);
    EXPECT_EQ(result.Content, "{\"status\":\"completed\",\"done\":true}");
    EXPECT_EQ(thoughts, QStringList{"Waiting"});
    EXPECT_FALSE(RoundCancelledByUser);
    // The window object is kept after its use and only hidden; its link to the request is cleared.
    ASSERT_TRUE(fmAIProgress);
    EXPECT_FALSE(fmAIProgress->isVisible());
    EXPECT_EQ(fmAIProgress->ExpectedThread, nullptr);
    EXPECT_TRUE(Service->CancelledQueues().isEmpty());

    // Without an address the request ends before the window would show.
    AppSettings.AIServiceAddress.clear();
    // No step is prepared for the window here: the call has to come back by itself, with code 0.
    RunBlockingMetaRequest("{}", result);
    EXPECT_EQ(result.Code, 0);
    EXPECT_FALSE(fmAIProgress->isVisible());
}

// Cancel clicked on the window: (-1); a prompt marks the round cancelled, a meta-analysis not.
TEST_F(AIServiceTest, BlockingRequestCancelledWithTheButton) {
    // The meta-analysis expects no "queue-cancel", as it has no queued job, and it must leave the
    // round's flag alone.
    const struct {
        bool Prompt;
        bool ExpectRoundCancelled;
        QStringList ExpectCancels;
    } cases[] = {{true, true, {"qk"}}, {false, false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Prompt ? "prompt" : "meta-analysis");
        RoundCancelledByUser = false;
        Service->QueuePrompt("qk", {Running()});
        // The delay of 300 ms keeps the meta-analysis open long enough for the button to be
        // clicked.
        Service->AnswerMetaAnalysis(SlowAnswer(TStandInReply::Json("{\"analysis\":\"a\"}"), 300));
        WhenProgressShown([&](TfmAIProgress* Window) {
            // For the prompt one poll is awaited first, so that its queue id is known and the
            // cancel can name it.
            if (c.Prompt)
                WaitUntil([&] { return Service->Polls("qk") >= 1; });
            QTest::mouseClick(Window->btnCancel, Qt::LeftButton);
        });
        THttpRequestResult result;
        // A value that no ending uses, so that -1 below must have been written by the call.
        result.Code = 99;
        if (c.Prompt)
            RunBlockingPromptRequest("{}", result);
        else
            RunBlockingMetaRequest("{}", result);
        EXPECT_EQ(result.Code, -1);
        EXPECT_TRUE(result.Content.isEmpty());
        EXPECT_EQ(RoundCancelledByUser, c.ExpectRoundCancelled);
        EXPECT_FALSE(fmAIProgress->isVisible());
        EXPECT_EQ(CurrentAIRequest, nullptr);
        WaitUntil([&] { return Service->CancelledQueues().size() >= c.ExpectCancels.size(); });
        // Longer than the 300 ms of the held answer: even its late arrival must not lead to a
        // cancel.
        RunEventsFor(400);
        EXPECT_EQ(Service->CancelledQueues(), c.ExpectCancels);
        // Forgets the requests of this row; otherwise "qk" would still be listed when the
        // meta-analysis row expects no cancels.
        Server.ClearRequests();
    }
}

// An engine with a chat-completions endpoint is served by it through the same request: the
// partial answers reach the chat's hooks, the end is the service's answer, and an abort ends the
// request with (-1) without a word to the AI service.
TEST_F(AIServiceTest, AnEngineWithAnEndpointIsServedByIt) {
    // Created before the guard below and so removed after it: the endpoint is taken out again
    // while the directory still exists.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString oldEngine = AppSettings.AIEngine;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    // Also runs when an ASSERT leaves the test early. The endpoint is reset first, while the
    // environment still points to the temporary directory, and only then are the variables put
    // back.
    const auto restore = qScopeGuard([&] {
        SetCompatibleEndpoint(QStringLiteral("OpenAI GPT Luna"), TCompatibleEndpoint());
        AppSettings.AIEngine = oldEngine;
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    // The chat endpoint lives on the same server as the AI service, so Server can tell which of
    // the two was asked.
    TChatStandIn chat(Server);
    TCompatibleEndpoint endpoint;
    endpoint.Address = chat.Address();
    endpoint.Model = QStringLiteral("local-model");
    SetCompatibleEndpoint(QStringLiteral("OpenAI GPT Luna"), endpoint);
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");

    QStringList responses;
    OnChatPartialResponse = [&](const QString& T) { responses << T; };
    chat.Answer(TChatStandIn::Stream(
        {TChatPiece::Content("Hel"), TChatPiece::Content("lo"), TChatPiece::Finish("stop")}));
    std::optional<THttpRequestResult> result;
    // The body has the same form as for the AI service. Its engine is the name under which the
    // endpoint was set above.
    const QByteArray body = R"({"batch_items":[{"prompt":"Hi","action":"ask"}],"selcode":"",)"
                            R"("engine":"OpenAI GPT Luna","vers":"2","queue":true,)"
                            R"("language":"English","messages":[]})";
    AIServerRequestAsync(QString::fromUtf8(body), [&](const THttpRequestResult& R) { result = R; });
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->Code, 200);
    // The streamed text comes back wrapped as JSON with a "response", so the caller reads it like
    // an answer of the AI service.
    const auto answer = nlohmann::ordered_json::parse(result->Content.toStdString());
    EXPECT_EQ(answer.value("response", std::string()), "Hello");
    // Pieces that arrive together are passed on together: each partial answer is the text so far.
    ASSERT_FALSE(responses.isEmpty());
    EXPECT_EQ(responses.last(), "Hello");
    // How many partials arrive depends on timing, so their number is left open; each one only has
    // to continue the one before.
    for (qsizetype i = 1; i < responses.size(); ++i)
        EXPECT_TRUE(responses[i].startsWith(responses[i - 1]));
    EXPECT_EQ(chat.Requests().size(), 1);
    EXPECT_TRUE(Server.RequestsTo(QStringLiteral("ai-prompt")).isEmpty());

    // An abort in the middle of the stream.
    chat.Answer(
        TChatStandIn::Stream({TChatPiece::Content("slow"), TChatPiece::Content("er", 5000)}));
    // Both are used again by the waits below, which would otherwise be met by the values of the
    // first request.
    result.reset();
    responses.clear();
    AIServerRequestAsync(QString::fromUtf8(body), [&](const THttpRequestResult& R) { result = R; });
    // The next piece is held back for 5000 ms, so the stream is still open when the abort comes.
    ASSERT_TRUE(WaitUntil([&] { return responses == QStringList{"slow"}; }));
    CancelCurrentAIRequest();
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->Code, -1);
    EXPECT_TRUE(Server.RequestsTo(QStringLiteral("queue-cancel")).isEmpty());
    // The abort must also close the connection to the endpoint, not just stop listening to it.
    EXPECT_TRUE(WaitUntil([&] { return Server.OpenConnections() == 0; }));
}

} // namespace aiservicetest
