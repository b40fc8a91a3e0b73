#pragma once
// The AI service played on the loopback stand-in: "ai-prompt" answering directly or with a
// queue id, "queue-status" following a script of steps per queue, "queue-cancel",
// "ai-meta-analysis" and "remaining-credits". Point the program's AI service address at
// BaseUrl().
//
//     TAIStandIn server;
//     server.Start();
//     TAIServiceStandIn ai(server);
//     ai.QueuePrompt("q1", {QueueStep({.Status = "running", .Thought = "Reading"}),
//                           QueueStep({.Status = "completed", .Extra = "\"answer\":\"Hi\""})});
//     AppSettings.AIServiceAddress = ai.BaseUrl();
#include "tests/support/aistandin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>

// One answer of "queue-status": a status with the optional keys the program reads.
struct TQueueStep {
    QString Status = QStringLiteral("processing");
    std::optional<QString> Thought{};
    std::optional<QString> Response{};
    std::optional<int> RemainingCredits{};
    // More members, as JSON text without the braces ("\"answer\":\"Hi\""), after the others.
    QByteArray Extra{};
};

// A "queue-status" answer for Step (status 200, the keys in the order above).
TStandInReply QueueStep(const TQueueStep& Step);
// An answer with an HTTP error status and that body.
TStandInReply FailedAnswer(int Status, const QByteArray& Body);
// A 200 whose body is not JSON.
TStandInReply NotJsonAnswer(const QByteArray& Body = "<html>busy</html>");
// Reply with its body cut after half of it (the connection closes in the middle).
TStandInReply CutAnswer(TStandInReply Reply);
// Reply, DelayMs late.
TStandInReply SlowAnswer(TStandInReply Reply, int DelayMs);

class TAIServiceStandIn {
public:
    // Scripts the AI service's methods on Server under Prefix ("api/": the methods are
    // "api/ai-prompt", ...).
    explicit TAIServiceStandIn(TAIStandIn& Server, const QString& Prefix = QStringLiteral("api/"));

    // The service's base address (the methods' names follow it).
    QString BaseUrl() const;

    // The answers of the coming "ai-prompt" requests, one each, in order; the last one is
    // repeated. Before any: {"queue_id":"q1"}.
    void AnswerPrompt(const TStandInReply& Reply);
    // The next "ai-prompt" answers {"queue_id": QueueId} (DelayMs late), and that queue's status
    // follows Steps.
    void QueuePrompt(const QString& QueueId, const QList<TStandInReply>& Steps, int DelayMs = 0);
    // The steps of a queue's "queue-status" answers: each poll takes the next step, the last one
    // is repeated. AddSteps appends (a job that was left running can then end). A queue nobody
    // scripted answers 404.
    void AddSteps(const QString& QueueId, const QList<TStandInReply>& Steps);
    // The answers of "ai-meta-analysis" and "remaining-credits" (before any:
    // {"analysis":"standin"} and {"remaining":100}).
    void AnswerMetaAnalysis(const TStandInReply& Reply) { FMeta = Reply; }
    void AnswerCredits(const TStandInReply& Reply) { FCredits = Reply; }

    // The requests to one method ("ai-prompt", "queue-status", ...), in arrival order.
    QList<TStandInRequest> Requests(const QString& Method) const;
    // The "queue_id" of every "queue-cancel" received, and the number of polls of one queue.
    QStringList CancelledQueues() const;
    int Polls(const QString& QueueId) const;

private:
    TStandInReply Status(const TStandInRequest& Request);

    TAIStandIn& FServer;
    QString FPrefix;
    std::deque<TStandInReply> FPrompts;
    std::map<QString, std::deque<TStandInReply>> FQueues;
    TStandInReply FMeta;
    TStandInReply FCredits;
};
