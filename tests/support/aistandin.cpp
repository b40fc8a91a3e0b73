/*
 * Serves HTTP from socket signals, so the creating thread has to run its event loop for anything
 * to be answered. Accept registers a connection, Read gathers bytes until one whole request is
 * there and logs it, and Answer calls the path's handler and passes the reply to SendReply, at
 * once or by timer. SendReply writes it whole, cut or through SendChunks. FConnections holds the
 * live connections until Drop removes them, while pending timers share ownership of the connection
 * state.
 */
#include "tests/support/aistandin.h"

#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct TAIStandIn::TConnection {
    // Turns null when the socket is deleted, so a late timer can tell that it is gone.
    QPointer<QTcpSocket> Socket;
    QByteArray In;
    bool Answered = false;
};

QByteArray TStandInRequest::Header(const QByteArray& Name) const {
    for (const auto& h : Headers)
        if (h.first.compare(Name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

TStandInReply TStandInReply::Json(const QByteArray& Body, int Status) {
    TStandInReply r;
    r.Status = Status;
    r.Body = Body;
    return r;
}

TAIStandIn::TAIStandIn(QObject* Parent) : QObject(Parent) {}

TAIStandIn::~TAIStandIn() {
    for (auto& [socket, c] : FConnections)
        if (c->Socket) {
            // abort() emits disconnected at once; still connected, that would run Drop and erase
            // from the map this loop is walking.
            c->Socket->disconnect(this);
            c->Socket->abort();
        }
}

bool TAIStandIn::Start() {
    FServer = new QTcpServer(this);
    FStartMs = QDateTime::currentMSecsSinceEpoch();
    connect(FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
    // Port 0 lets the system choose a free port, so BaseUrl is only useful after this call has
    // succeeded.
    return FServer->listen(QHostAddress::LocalHost, 0);
}

quint16 TAIStandIn::Port() const {
    return FServer ? FServer->serverPort() : 0;
}

QString TAIStandIn::BaseUrl(const QString& Prefix) const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(Port()) + Prefix;
}

void TAIStandIn::Route(const QString& Path, TStandInHandler Handler) {
    FRoutes[Path] = std::move(Handler);
}

void TAIStandIn::Unroute(const QString& Path) {
    FRoutes.erase(Path);
}

QList<TStandInRequest> TAIStandIn::RequestsTo(const QString& Path) const {
    QList<TStandInRequest> out;
    const QByteArray path = Path.toUtf8();
    for (const TStandInRequest& r : FRequests)
        if (r.Path == path)
            out << r;
    return out;
}

int TAIStandIn::OpenConnections() const {
    int n = 0;
    for (const auto& [socket, c] : FConnections)
        if (c->Socket && c->Socket->state() != QAbstractSocket::UnconnectedState)
            ++n;
    return n;
}

void TAIStandIn::Accept() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        auto c = std::make_shared<TConnection>();
        c->Socket = socket;
        FConnections[socket] = c;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            auto it = FConnections.find(socket);
            if (it != FConnections.end())
                Read(*it->second);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
    }
}

void TAIStandIn::Drop(QTcpSocket* Socket) {
    auto it = FConnections.find(Socket);
    if (it == FConnections.end())
        return;
    FConnections.erase(it);
    // Drop runs inside the socket's own signal, so deletion has to wait for the event loop.
    Socket->deleteLater();
}

// Runs for each arriving piece and parses from the start again until the request is complete;
// nothing is logged before that.
void TAIStandIn::Read(TConnection& C) {
    C.In += C.Socket->readAll();
    // Later bytes are drained but never start a second request.
    if (C.Answered)
        return;
    const qsizetype headEnd = C.In.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    TStandInRequest request;
    const QList<QByteArray> lines = C.In.left(headEnd).split('\n');
    // value() gives an empty array for a missing part, so a malformed first line does not index
    // out of range. "GET /api/x?a=1 HTTP/1.1" gives path "api/x" and query "a=1".
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.Method = first.value(0);
    QByteArray target = first.value(1);
    if (target.startsWith('/'))
        target.remove(0, 1);
    const qsizetype q = target.indexOf('?');
    request.Path = q < 0 ? target : target.left(q);
    request.Query = q < 0 ? QByteArray() : target.mid(q + 1);
    // Stays 0 without a Content-Length header, and the body is then taken as empty.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.Headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n". With headEnd 60 and a length of 10, the request is
    // complete at 74 bytes.
    if (C.In.size() < headEnd + 4 + length)
        return;
    request.Body = C.In.mid(headEnd + 4, length);
    request.AtMs = QDateTime::currentMSecsSinceEpoch() - FStartMs;
    // Marked and logged before the handler runs, so a handler already finds its own request in the
    // log.
    C.Answered = true;
    FRequests.append(request);
    // C may be destroyed once this returns, because closing the socket makes Drop erase its entry.
    // Nothing may use C afterwards.
    Answer(C, request);
}

void TAIStandIn::Answer(TConnection& C, const TStandInRequest& Request) {
    TStandInReply reply;
    const auto route = FRoutes.find(QString::fromUtf8(Request.Path));
    if (route == FRoutes.end()) {
        reply.Status = 404;
        reply.ContentType = "text/plain";
        reply.Body = "no such method: " + Request.Path;
    } else {
        // The handler runs on arrival even for a delayed reply, so its state changes take effect
        // before the client sees the answer.
        reply = route->second(Request);
    }
    // This shared copy keeps the connection state alive if sending closes the socket, and through
    // the delay of a timer.
    std::shared_ptr<TConnection> c = FConnections[C.Socket.data()];
    if (reply.DelayMs > 0)
        QTimer::singleShot(reply.DelayMs, this, [this, c, reply] { SendReply(c, reply); });
    else
        SendReply(c, reply);
}

void TAIStandIn::SendReply(const std::shared_ptr<TConnection>& C, const TStandInReply& Reply) {
    QTcpSocket* socket = C->Socket;
    // The client may have left during the delay.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (Reply.CloseWithoutAnswer) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(Reply.Status) + " " +
                      (Reply.Status == 200 ? QByteArray("OK") : QByteArray("Status")) + "\r\n";
    if (!Reply.ContentType.isEmpty())
        head += "Content-Type: " + Reply.ContentType + "\r\n";
    for (const auto& h : Reply.Headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Connection: close\r\n";
    if (!Reply.Chunks.isEmpty()) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(head);
        SendChunks(C, Reply, 0);
        return;
    }
    // Announces the full size even for a cut: a 20-byte body with CutAfter 10 promises 20 and
    // sends 10, so the client can tell it is short.
    head += "Content-Length: " + QByteArray::number(Reply.Body.size()) + "\r\n\r\n";
    socket->write(head);
    if (Reply.CutAfter >= 0) {
        socket->write(Reply.Body.left(Reply.CutAfter));
        // abort() throws away unsent data, so the partial body has to be flushed first.
        socket->flush();
        socket->abort();
        return;
    }
    socket->write(Reply.Body);
    // Unlike abort(), this closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

// Sends one chunk and calls itself for the next, so pauses add up: 100 and 200 put the second
// chunk about 300 ms after the head.
void TAIStandIn::SendChunks(const std::shared_ptr<TConnection>& C, const TStandInReply& Reply,
                            int Index) {
    QTcpSocket* socket = C->Socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (Index >= Reply.Chunks.size()) {
        if (Reply.CutStream) {
            socket->flush();
            socket->abort();
        } else {
            socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
        }
        return;
    }
    const auto& [pause, bytes] = Reply.Chunks[Index];
    // Reply and C are captured by value because the caller's references can be gone when the timer
    // fires.
    auto send = [this, C, Reply, Index] {
        QTcpSocket* s = C->Socket;
        if (!s || s->state() != QAbstractSocket::ConnectedState)
            return;
        const QByteArray& b = Reply.Chunks[Index].second;
        // A zero-length chunk would end the stream, so an empty element only adds its pause. Sizes
        // are hexadecimal: 26 bytes are announced as "1a".
        if (!b.isEmpty())
            s->write(QByteArray::number(b.size(), 16) + "\r\n" + b + "\r\n");
        s->flush();
        SendChunks(C, Reply, Index + 1);
    };
    if (pause > 0)
        QTimer::singleShot(pause, this, send);
    else
        send();
    (void)bytes;
}
