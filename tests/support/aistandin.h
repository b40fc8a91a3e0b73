#pragma once
// A loopback stand-in for the online services the AI assistant talks to: a small HTTP/1.1 server
// on 127.0.0.1, on the thread that creates it, answering each path with a handler the test sets.
// It records every request (path, headers, body) and can answer late, cut an answer in the
// middle of its body, stream it in chunks with pauses (server-sent events), or close without a
// word. One request per connection: every answer ends with "Connection: close".
//
// The AI service's methods ("ai-prompt", "queue-status", ...), the account service's ".php"
// methods and the chat-completions endpoint are scripted on top of this by the helpers beside it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

struct TStandInRequest {
    QByteArray Method;
    // The path without the query, without the leading "/" ("api/ai-prompt").
    QByteArray Path;
    QByteArray Query;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    // Milliseconds since the stand-in started, when the request had fully arrived.
    qint64 AtMs = 0;
    // A header's value by name (any case), empty when absent.
    QByteArray Header(const QByteArray& Name) const;
};

struct TStandInReply {
    int Status = 200;
    QByteArray ContentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    // The answer's head goes out this long after the request arrived.
    int DelayMs = 0;
    // >= 0: the head announces the whole Body, but only this many bytes of it are sent before
    // the connection is closed.
    qsizetype CutAfter = -1;
    // Not empty: the body is sent with "Transfer-Encoding: chunked", one chunk per element after
    // its pause in milliseconds (Body is ignored).
    QList<QPair<int, QByteArray>> Chunks;
    // After the chunks, close without the final empty chunk (a stream cut in the middle).
    bool CutStream = false;
    // Close the connection at once without any answer.
    bool CloseWithoutAnswer = false;

    static TStandInReply Json(const QByteArray& Body, int Status = 200);
};

using TStandInHandler = std::function<TStandInReply(const TStandInRequest&)>;

class TAIStandIn : public QObject {
public:
    explicit TAIStandIn(QObject* Parent = nullptr);
    ~TAIStandIn() override;

    // Listens on 127.0.0.1 on a port the system picks; false when it cannot.
    bool Start();
    quint16 Port() const;
    // "http://127.0.0.1:<port>/" + Prefix (a prefix such as "api/" ends with "/").
    QString BaseUrl(const QString& Prefix = QString()) const;

    // The handler of one path (without the leading "/"); a later call replaces it. A path with
    // no handler is answered 404.
    void Route(const QString& Path, TStandInHandler Handler);
    void Unroute(const QString& Path);

    // Every request so far, in arrival order; those to one path.
    const QList<TStandInRequest>& Requests() const { return FRequests; }
    QList<TStandInRequest> RequestsTo(const QString& Path) const;
    void ClearRequests() { FRequests.clear(); }
    // Connections still open (an answer being delayed or streamed, or a client still sending).
    int OpenConnections() const;

private:
    struct TConnection;
    void Accept();
    void Read(TConnection& C);
    void Answer(TConnection& C, const TStandInRequest& Request);
    void SendReply(const std::shared_ptr<TConnection>& C, const TStandInReply& Reply);
    void SendChunks(const std::shared_ptr<TConnection>& C, const TStandInReply& Reply, int Index);
    void Drop(QTcpSocket* Socket);

    QTcpServer* FServer = nullptr;
    qint64 FStartMs = 0;
    std::map<QString, TStandInHandler> FRoutes;
    QList<TStandInRequest> FRequests;
    std::map<QTcpSocket*, std::shared_ptr<TConnection>> FConnections;
};
