#pragma once
// The AI service's requests carried over an OpenAI-compatible chat-completions endpoint: the
// service's request body becomes a streamed chat-completions request, the streamed answer comes
// back through the same partial callbacks, and the end is turned into the answer the AI service
// would have given, so the code above cannot tell the two apart.
#include "assistant/aiservice.h"
#include "assistant/conversation.h"
#include "commands/aiendpoints.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class TCompatibleExchange : public QObject {
public:
    // ApiMethod: "ai-prompt" or "ai-meta-analysis"; Json: the body the AI service would get.
    TCompatibleExchange(QNetworkAccessManager& Net, const TCompatibleEndpoint& Endpoint,
                        const QString& ApiMethod, const QByteArray& Json,
                        QObject* Parent = nullptr);
    ~TCompatibleExchange() override;

    TAIServerPartialResultCallback OnPartialResponse;
    TAIServerPartialResultCallback OnPartialThought;
    // Once, at the end: (200, the answer as the AI service gives it), (status, error body) for
    // an HTTP error, (0, error text) for a transport failure. Not called after Abort.
    TAIServerRequestCallback OnFinished;

    void Start();
    // Stops the exchange; OnFinished is not called.
    void Abort();

private:
    struct TState;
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
