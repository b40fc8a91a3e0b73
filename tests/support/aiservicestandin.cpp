/*
 * Plays a job queue from scripts held in memory. A prompt request takes its answer from FPrompts,
 * and status polls walk through the steps kept in FQueues under the queue id found in the request
 * body. Both go through TakeNext, which leaves the last entry in place, so a script that has an
 * entry never runs dry. Polls and cancellations are worked out from the server's request log, so
 * clearing that log resets them.
 */
#include "tests/support/aiservicestandin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray JsonString(const QString& Text) {
    // A one-element array serialised by Qt gives a correctly escaped JSON string.
    QByteArray array = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    // The text Hi gives ["Hi"], 6 bytes; the 4 bytes from offset 1 are the quoted string.
    return array.mid(1, array.size() - 2);
}

QString QueueIdOfBody(const QByteArray& Body) {
    // A body without a string "queue_id", or one that is not JSON, gives an empty id.
    return QJsonDocument::fromJson(Body).object().value(QStringLiteral("queue_id")).toString();
}

// The front answer; it stays when it is the last one.
TStandInReply TakeNext(std::deque<TStandInReply>& Replies) {
    // Callers rule out an empty script first, since front() needs an element. With A and B queued,
    // three requests get A, B, B.
    TStandInReply reply = Replies.front();
    if (Replies.size() > 1)
        Replies.pop_front();
    return reply;
}

} // namespace

TStandInReply QueueStep(const TQueueStep& Step) {
    QByteArray body = "{\"status\":" + JsonString(Step.Status);
    // An optional holding an empty string is still written; only an unset one is left out.
    if (Step.Thought)
        body += ",\"thought\":" + JsonString(*Step.Thought);
    if (Step.Response)
        body += ",\"response\":" + JsonString(*Step.Response);
    if (Step.RemainingCredits)
        body += ",\"remaining_credits\":" + QByteArray::number(*Step.RemainingCredits);
    // Extra goes in unescaped, so it has to be valid JSON members without a leading comma.
    if (!Step.Extra.isEmpty())
        body += "," + Step.Extra;
    body += "}";
    return TStandInReply::Json(body);
}

TStandInReply FailedAnswer(int Status, const QByteArray& Body) {
    return TStandInReply::Json(Body, Status);
}

TStandInReply NotJsonAnswer(const QByteArray& Body) {
    TStandInReply reply;
    reply.ContentType = "text/html";
    reply.Body = Body;
    return reply;
}

TStandInReply CutAnswer(TStandInReply Reply) {
    // A 21-byte body gives 10. An empty body gives 0, which still cuts, because only a negative
    // value means no cut.
    Reply.CutAfter = Reply.Body.size() / 2;
    return Reply;
}

TStandInReply SlowAnswer(TStandInReply Reply, int DelayMs) {
    Reply.DelayMs = DelayMs;
    return Reply;
}

// The handlers use this object, so it must outlive the requests. TAccountStandIn routes
// "remaining-credits" as well; on the same server and prefix, whichever is constructed last
// answers it.
TAIServiceStandIn::TAIServiceStandIn(TAIStandIn& Server, const QString& Prefix)
    : FServer(Server), FPrefix(Prefix), FMeta(TStandInReply::Json("{\"analysis\":\"standin\"}")),
      FCredits(TStandInReply::Json("{\"remaining\":100}")) {
    FServer.Route(FPrefix + QStringLiteral("ai-prompt"), [this](const TStandInRequest&) {
        // Polls for this default "q1" get 404 until AddSteps gives it steps.
        return FPrompts.empty() ? TStandInReply::Json("{\"queue_id\":\"q1\"}") : TakeNext(FPrompts);
    });
    FServer.Route(FPrefix + QStringLiteral("queue-status"),
                  [this](const TStandInRequest& R) { return Status(R); });
    FServer.Route(FPrefix + QStringLiteral("queue-cancel"), [](const TStandInRequest&) {
        return TStandInReply::Json("{\"status\":\"cancelled\"}");
    });
    FServer.Route(FPrefix + QStringLiteral("ai-meta-analysis"),
                  [this](const TStandInRequest&) { return FMeta; });
    FServer.Route(FPrefix + QStringLiteral("remaining-credits"),
                  [this](const TStandInRequest&) { return FCredits; });
}

QString TAIServiceStandIn::BaseUrl() const {
    return FServer.BaseUrl(FPrefix);
}

void TAIServiceStandIn::AnswerPrompt(const TStandInReply& Reply) {
    FPrompts.push_back(Reply);
}

void TAIServiceStandIn::QueuePrompt(const QString& QueueId, const QList<TStandInReply>& Steps,
                                    int DelayMs) {
    TStandInReply reply = TStandInReply::Json("{\"queue_id\":" + JsonString(QueueId) + "}");
    // Only the prompt's answer is delayed; each step carries its own delay.
    reply.DelayMs = DelayMs;
    AnswerPrompt(reply);
    AddSteps(QueueId, Steps);
}

void TAIServiceStandIn::AddSteps(const QString& QueueId, const QList<TStandInReply>& Steps) {
    // A repeated last step is still at the front when more are added: after "running" has been
    // polled, adding "completed" gives one more "running" and then "completed".
    auto& queue = FQueues[QueueId];
    queue.insert(queue.end(), Steps.begin(), Steps.end());
}

TStandInReply TAIServiceStandIn::Status(const TStandInRequest& Request) {
    const auto it = FQueues.find(QueueIdOfBody(Request.Body));
    // A queue scripted with no steps counts as unknown, which also keeps TakeNext from an empty
    // deque.
    if (it == FQueues.end() || it->second.empty())
        return FailedAnswer(404, "{\"error\":\"unknown queue\"}");
    return TakeNext(it->second);
}

QList<TStandInRequest> TAIServiceStandIn::Requests(const QString& Method) const {
    return FServer.RequestsTo(FPrefix + Method);
}

QStringList TAIServiceStandIn::CancelledQueues() const {
    QStringList ids;
    // A queue cancelled twice is listed twice.
    for (const TStandInRequest& r : Requests(QStringLiteral("queue-cancel")))
        ids << QueueIdOfBody(r.Body);
    return ids;
}

int TAIServiceStandIn::Polls(const QString& QueueId) const {
    int n = 0;
    // Polls that were answered 404 count too.
    for (const TStandInRequest& r : Requests(QStringLiteral("queue-status")))
        n += QueueIdOfBody(r.Body) == QueueId;
    return n;
}
