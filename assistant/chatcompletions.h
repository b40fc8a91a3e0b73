#pragma once
// The AI service's requests carried over an OpenAI-compatible chat-completions endpoint: the
// service's request body becomes a streamed chat-completions request, the streamed answer comes
// back through the same partial callbacks, and the end is turned into the answer the AI service
// would have given, so the code above cannot tell the two apart.
#include "assistant/aiservice.h"
#include "assistant/conversation.h"
#include "commands/aiendpoints.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// A stream of server-sent events taken apart as its bytes come: each byte is looked at once
// however the stream is cut into reads (a CR that ends a read waits for the next byte, which may
// be its LF), and an event's "data" lines are joined when its empty line arrives.
class TServerEvents {
public:
    // The data of every event that Bytes complete, in order; events without data are left out.
    QList<QByteArray> Feed(const QByteArray& Bytes);
    // The stream has ended: a CR it ended with ends its line.
    QList<QByteArray> End();
    // Bytes looked at so far.
    qint64 Scanned() const { return FScanned; }

private:
    void TakeLine(const char* Begin, const char* End, QList<QByteArray>& Events);

    // The line not complete yet; FScan: where its end is still to be looked for.
    QByteArray FBuffer;
    qsizetype FScan = 0;
    QByteArray FData;
    bool FHasData = false;
    qint64 FScanned = 0;
};

class TCompatibleExchange : public QObject {
public:
    // ApiMethod: "ai-prompt" or "ai-meta-analysis"; Json: the body the AI service would get.
    TCompatibleExchange(QNetworkAccessManager& Net, const TCompatibleEndpoint& Endpoint,
                        const QString& ApiMethod, const QByteArray& Json,
                        QObject* Parent = nullptr);
    ~TCompatibleExchange() override;

    TAIServerPartialResultCallback OnPartialResponse;
    TAIServerPartialResultCallback OnPartialThought;
    // The server asked to wait (429 with Retry-After): the words saying so, told before the
    // wait; the request then goes once more.
    TAIServerPartialResultCallback OnWaitNotice;
    // Once, at the end: (200, the answer as the AI service gives it), (status, error body) for
    // an HTTP error, (0, error text) for a transport failure. Not called after Abort.
    TAIServerRequestCallback OnFinished;

    void Start();
    // Stops the exchange; OnFinished is not called.
    void Abort();

private:
    struct TState;
    void Post();
    bool RetryLater(QNetworkReply& Reply);
    void Finish(const THttpRequestResult& Result);
    void ReadMore();
    void Ended();
    void TakeEvent(const QByteArray& Data);
    void TakeMessage(const TAIJson& Choice, bool Delta);
    void TellPartials();
    THttpRequestResult Answer();

    QNetworkAccessManager& FNet;
    TCompatibleEndpoint FEndpoint;
    QString FApiMethod;
    QByteArray FJson;
    QByteArray FBody;
    bool FRetried = false;
    QPointer<QNetworkReply> FReply;
    std::unique_ptr<TState> FState;
};

// The chat-completions body for the AI service's request Json of ApiMethod ("ai-prompt" or
// "ai-meta-analysis") and the endpoint's Model: {"model", "messages", "stream", "tools"}.
// Empty with Error set when Json is not such a request.
QByteArray ChatCompletionsRequestBody(const QString& ApiMethod, const QByteArray& Json,
                                      const QString& Model, QString& Error);
// The address the request goes to: the endpoint's base address and "chat/completions", with one
// "/" between them.
QUrl ChatCompletionsUrl(const QString& Address);
