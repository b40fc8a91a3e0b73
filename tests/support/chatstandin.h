#pragma once
// An OpenAI-compatible chat-completions endpoint scripted on the loopback stand-in: each request
// to "<prefix>chat/completions" takes the next scripted answer (a stream of server-sent events
// with pauses, a whole JSON answer, an error status with its body, a stream cut in the middle, a
// body that is not JSON). The stand-in records every request.
#include "tests/support/aistandin.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One event of a streamed answer, sent after PauseMs.
struct TChatPiece {
    int PauseMs = 0;
    // The event's data as sent (a JSON text, "[DONE]", or anything else).
    QByteArray Data;

    // A piece of the answer's text.
    static TChatPiece Content(const QString& Text, int PauseMs = 0);
    // A piece of the model's reasoning, under Key ("reasoning_content" or "reasoning").
    static TChatPiece Reasoning(const QString& Text, int PauseMs = 0,
                                const char* Key = "reasoning_content");
    // A fragment of the tool call at Index: the id and the name come with the first fragment,
    // the arguments in pieces.
    static TChatPiece ToolCall(int Index, const QString& Id, const QString& Name,
                               const QString& Arguments, int PauseMs = 0);
    // The choice's end ("stop", "tool_calls", "length").
    static TChatPiece Finish(const QString& Reason, int PauseMs = 0);
    // Data sent as it is.
    static TChatPiece Raw(const QByteArray& Data, int PauseMs = 0);
};

class TChatStandIn {
public:
    // Serves "<Prefix>chat/completions" on Server (started by the caller).
    explicit TChatStandIn(TAIStandIn& Server, const QString& Prefix = QStringLiteral("v1/"));

    // The endpoint's base address as a person would set it.
    QString Address() const;
    QString Path() const { return FPrefix + QStringLiteral("chat/completions"); }

    // "<prefix>models" answers with these ids as OpenAI-compatible servers list their models
    // ({"object": "list", "data": [{"id", "object": "model"}, ...]}); ModelRequests() the requests
    // to it.
    void ServeModels(const QStringList& Ids);
    QList<TStandInRequest> ModelRequests() const;

    // The next request gets Reply (queued in order; with none left a request gets a 500).
    void Answer(const TStandInReply& Reply);
    int Waiting() const { return int(FReplies.size()); }
    // Drops the answers not taken yet.
    void ClearAnswers() { FReplies.clear(); }
    // The requests the endpoint received, in order.
    QList<TStandInRequest> Requests() const;

    // A streamed answer: the pieces, then "[DONE]" unless Cut, where the connection is closed
    // in the middle of the stream instead.
    static TStandInReply Stream(const QList<TChatPiece>& Pieces, bool Cut = false);
    // A whole (not streamed) answer: the message's content, its reasoning and tool calls (the
    // JSON text of a "tool_calls" array).
    static TStandInReply Whole(const QString& Content, const QString& Reasoning = QString(),
                               const QByteArray& ToolCalls = QByteArray());
    // An error status with the body given.
    static TStandInReply Error(int Status, const QByteArray& Body);
    // A 200 whose body is not JSON.
    static TStandInReply NotJson();

    // The answers of real servers at their worst:
    // Reply's body or chunks re-sent as one stream cut into writes of WriteSize bytes, PauseMs
    // apart (a pause lets each write arrive as a read of its own).
    static TStandInReply InWrites(const TStandInReply& Reply, int WriteSize, int PauseMs = 1);
    // Bytes streamed as they are, under ContentType (empty: no Content-Type header at all).
    static TStandInReply RawStream(const QByteArray& Bytes,
                                   const QByteArray& ContentType = "text/event-stream");
    // 429 with "Retry-After: <RetryAfter>" (none when negative) and a rate-limit error.
    static TStandInReply Busy(int RetryAfter);
    // 400 saying the conversation exceeds the model's context, as OpenAI-compatible servers do.
    static TStandInReply ContextTooLong();
    // 401 for a wrong key.
    static TStandInReply WrongKey();
    // 502 with a proxy's HTML page.
    static TStandInReply BadGatewayPage();

private:
    TAIStandIn& FServer;
    QString FPrefix;
    QList<TStandInReply> FReplies;
};
