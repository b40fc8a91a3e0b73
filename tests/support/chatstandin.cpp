/*
 * Builds chat-completion answers as JSON or event-stream bytes and hands them out one by one
 * through a route on a server the caller owns. The piece builders each wrap a delta in a chunk
 * object, and Stream frames those chunks as server-sent events. The other static builders make
 * complete replies and touch no shared state, so a test can build a reply first, reshape it with
 * InWrites and then queue it with Answer. The queue is the only state that changes here: Answer
 * appends to it and the route's handler takes from its front, so replies must be queued before the
 * request that needs them.
 */
#include "tests/support/chatstandin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Returns bare compact JSON; the "data: " prefix and the blank line come from Stream. With the
// default Finish the chunk still carries "finish_reason": null, so the key is present in every
// event and only its value marks the end.
QByteArray DeltaEvent(const QJsonObject& Delta, const QJsonValue& Finish = QJsonValue::Null) {
    QJsonObject choice{{QStringLiteral("index"), 0},
                       {QStringLiteral("delta"), Delta},
                       {QStringLiteral("finish_reason"), Finish}};
    QJsonObject event{{QStringLiteral("id"), QStringLiteral("chatcmpl-standin")},
                      {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                      {QStringLiteral("choices"), QJsonArray{choice}}};
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

} // namespace

TChatPiece TChatPiece::Content(const QString& Text, int PauseMs) {
    return {PauseMs, DeltaEvent({{QStringLiteral("content"), Text}})};
}

TChatPiece TChatPiece::Reasoning(const QString& Text, int PauseMs, const char* Key) {
    return {PauseMs, DeltaEvent({{QString::fromLatin1(Key), Text}})};
}

// Index ties the fragments of one call together. An empty Id leaves out both "id" and "type", and
// an empty Name leaves out "name", while "arguments" is always sent, even when empty. So a call
// can open with Id and Name and empty Arguments, then go on with both empty and "{\"a\":" followed
// by "1}".
TChatPiece TChatPiece::ToolCall(int Index, const QString& Id, const QString& Name,
                                const QString& Arguments, int PauseMs) {
    QJsonObject fn{{QStringLiteral("arguments"), Arguments}};
    QJsonObject call{{QStringLiteral("index"), Index}};
    if (!Id.isEmpty()) {
        call.insert(QStringLiteral("id"), Id);
        call.insert(QStringLiteral("type"), QStringLiteral("function"));
    }
    if (!Name.isEmpty())
        fn.insert(QStringLiteral("name"), Name);
    call.insert(QStringLiteral("function"), fn);
    return {PauseMs, DeltaEvent({{QStringLiteral("tool_calls"), QJsonArray{call}}})};
}

TChatPiece TChatPiece::Finish(const QString& Reason, int PauseMs) {
    return {PauseMs, DeltaEvent({}, Reason)};
}

TChatPiece TChatPiece::Raw(const QByteArray& Data, int PauseMs) {
    return {PauseMs, Data};
}

// Path() joins FPrefix and the rest without adding a slash, so Prefix must end in one: "v1/" gives
// "v1/chat/completions".
TChatStandIn::TChatStandIn(TAIStandIn& Server, const QString& Prefix)
    : FServer(Server), FPrefix(Prefix) {
    // The handler captures this and reads FReplies at request time, so this object must stay alive
    // and in place for as long as the server may call the route.
    FServer.Route(Path(), [this](const TStandInRequest&) {
        if (FReplies.isEmpty())
            return TStandInReply::Json(R"({"error": {"message": "no scripted answer"}})", 500);
        // Taking the reply out means each Answer serves one request; repeating a reply needs it
        // queued again.
        return FReplies.takeFirst();
    });
}

QString TChatStandIn::Address() const {
    return FServer.BaseUrl(FPrefix);
}

void TChatStandIn::ServeModels(const QStringList& Ids) {
    QJsonArray data;
    for (const QString& id : Ids)
        data.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("object"), QStringLiteral("model")},
                                {QStringLiteral("owned_by"), QStringLiteral("stand-in")}});
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("object"), QStringLiteral("list")},
                                  {QStringLiteral("data"), data}})
            .toJson(QJsonDocument::Compact);
    // The body is captured by value, so this route, unlike the chat one, does not depend on the
    // queue or on this object, and every GET gets the same list.
    FServer.Route(FPrefix + QStringLiteral("models"), [body](const TStandInRequest& Request) {
        if (Request.Method != "GET")
            return TStandInReply::Json(R"({"error": {"message": "method not allowed"}})", 405);
        return TStandInReply::Json(body);
    });
}

QList<TStandInRequest> TChatStandIn::ModelRequests() const {
    return FServer.RequestsTo(FPrefix + QStringLiteral("models"));
}

void TChatStandIn::Answer(const TStandInReply& Reply) {
    FReplies.append(Reply);
}

QList<TStandInRequest> TChatStandIn::Requests() const {
    return FServer.RequestsTo(Path());
}

TStandInReply TChatStandIn::Stream(const QList<TChatPiece>& Pieces, bool Cut) {
    TStandInReply reply;
    reply.ContentType = "text/event-stream";
    // A comment line first, as servers send to keep a connection open.
    reply.Chunks.append({0, QByteArray(": keep-alive\n\n")});
    // The blank line ends each event. Compact JSON holds no line break, but Raw data that does
    // would spill past its "data: " line.
    for (const TChatPiece& piece : Pieces)
        reply.Chunks.append({piece.PauseMs, "data: " + piece.Data + "\n\n"});
    if (Cut)
        reply.CutStream = true;
    else
        reply.Chunks.append({0, QByteArray("data: [DONE]\n\n")});
    return reply;
}

TStandInReply TChatStandIn::Whole(const QString& Content, const QString& Reasoning,
                                  const QByteArray& ToolCalls) {
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                        {QStringLiteral("content"), Content}};
    if (!Reasoning.isEmpty())
        message.insert(QStringLiteral("reasoning_content"), Reasoning);
    // Text that does not parse to a JSON array becomes an empty array, yet the finish reason below
    // still says "tool_calls", since it only looks at whether ToolCalls has bytes.
    if (!ToolCalls.isEmpty())
        message.insert(QStringLiteral("tool_calls"), QJsonDocument::fromJson(ToolCalls).array());
    QJsonObject choice{{QStringLiteral("index"), 0},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("finish_reason"), ToolCalls.isEmpty()
                                                             ? QStringLiteral("stop")
                                                             : QStringLiteral("tool_calls")}};
    QJsonObject answer{{QStringLiteral("id"), QStringLiteral("chatcmpl-standin")},
                       {QStringLiteral("object"), QStringLiteral("chat.completion")},
                       {QStringLiteral("choices"), QJsonArray{choice}}};
    return TStandInReply::Json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

TStandInReply TChatStandIn::Error(int Status, const QByteArray& Body) {
    return TStandInReply::Json(Body, Status);
}

TStandInReply TChatStandIn::NotJson() {
    TStandInReply reply;
    reply.ContentType = "text/html";
    reply.Body = "<html><body>Bad gateway</body></html>";
    return reply;
}

// Chunks win over Body when there are any, and their own pauses are dropped. Cuts ignore event and
// character borders: 10 bytes with WriteSize 4 go out as 4, 4 and 2, the first at once and the
// others after PauseMs each.
TStandInReply TChatStandIn::InWrites(const TStandInReply& Reply, int WriteSize, int PauseMs) {
    QByteArray bytes = Reply.Body;
    if (!Reply.Chunks.isEmpty()) {
        bytes.clear();
        for (const auto& chunk : Reply.Chunks)
            bytes += chunk.second;
    }
    // Copying first keeps the status, headers, content type and CutStream of the original.
    TStandInReply out = Reply;
    out.Body.clear();
    out.Chunks.clear();
    // A size of zero or less would keep the loop below from advancing.
    const int size = std::max(1, WriteSize);
    for (qsizetype at = 0; at < bytes.size(); at += size)
        out.Chunks.append({at == 0 ? 0 : PauseMs, bytes.mid(at, size)});
    return out;
}

TStandInReply TChatStandIn::RawStream(const QByteArray& Bytes, const QByteArray& ContentType) {
    TStandInReply reply;
    reply.ContentType = ContentType;
    reply.Chunks.append({0, Bytes});
    return reply;
}

TStandInReply TChatStandIn::Busy(int RetryAfter) {
    TStandInReply reply = TStandInReply::Json(
        R"({"error":{"message":"Rate limit reached for requests","type":"requests",)"
        R"("param":null,"code":"rate_limit_exceeded"}})",
        429);
    // Zero still sends the header, as "Retry-After: 0".
    if (RetryAfter >= 0)
        reply.Headers.append({"Retry-After", QByteArray::number(RetryAfter)});
    return reply;
}

TStandInReply TChatStandIn::ContextTooLong() {
    return TStandInReply::Json(
        R"({"error":{"message":"This model's maximum context length is 8192 tokens. However, )"
        R"(your messages resulted in 9120 tokens. Please reduce the length of the messages.",)"
        R"("type":"invalid_request_error","param":"messages","code":"context_length_exceeded"}})",
        400);
}

TStandInReply TChatStandIn::WrongKey() {
    return TStandInReply::Json(
        R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error",)"
        R"("param":null,"code":"invalid_api_key"}})",
        401);
}

TStandInReply TChatStandIn::BadGatewayPage() {
    TStandInReply reply;
    reply.Status = 502;
    reply.ContentType = "text/html";
    reply.Body = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                 "<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n";
    return reply;
}
