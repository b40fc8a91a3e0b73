#pragma once
// The AI service's requests carried over an OpenAI-compatible chat-completions endpoint: the
// service's request body becomes a streamed chat-completions request, the streamed answer comes
// back through the same partial callbacks, and the end is turned into the answer the AI service
// would have given, so the code above cannot tell the two apart.
#include "assistant/aiservice.h"
#include "commands/aiendpoints.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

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
};
