#include "agents/claudecodemcp.h"

#include "agents/agenttools.h"
#include "agents/claudecodehttp.h"
#include "shell/constants.h"
#include "terminal/agentlog.h"
#include "terminal/terminalpanel.h"
#include "webserver/httpserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstring>

#include <signal.h>
#include <unistd.h>

// One accepted connection: its socket, the bytes read and not yet used, the handshake and the
// message being assembled from fragments. Its reader runs on the main thread as bytes arrive.
class TWsConn : public QObject {
    Q_OBJECT
public:
    TWsConn(TClaudeCodeMcpServer* Server, QTcpSocket* Socket);
    bool Alive = true;
    bool Handshaked = false;
    // Sends S as one text frame (nothing once the connection is not alive).
    void SendText(const QString& S);
    // Writes Bytes as they are; a failed write drops the connection.
    void SendRaw(const QByteArray& Bytes);

private:
    friend class TClaudeCodeMcpServer;
    TClaudeCodeMcpServer* FServer;
    QTcpSocket* FSocket;
    QTimer FHandshakeTimer;
    QByteArray FIn;
    qsizetype FInPos = 0;
    QByteArray FFragments;
    int FFragmentOpcode = 0;
    bool FDropped = false;
    void ReadAvailable();
    // False while the request head is incomplete.
    bool PerformWsHandshake();
    // False while the next frame is incomplete or the connection went.
    bool ReadWsFrame();
    void Reject(const QByteArray& Response);
    void QueueMessage(const QByteArray& Utf8);
};

namespace {

std::unique_ptr<TClaudeCodeMcpServer> GServer;

// A request head larger than this is no handshake of an agent.
constexpr qsizetype MaxHandshakeBytes = 64 * 1024;
constexpr int HandshakeTimeoutMs = 10000;
constexpr int MaxCancelledIds = 50;

const QByteArray WsGuid = QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");

quint64 ReadBigEndian(const char* Data, int Bytes) {
    quint64 v = 0;
    for (int i = 0; i < Bytes; ++i)
        v = (v << 8) | static_cast<quint8>(Data[i]);
    return v;
}

// The process of Pid exists (kill(pid, 0) succeeds, or it exists under another user).
bool ProcessRunning(qint64 Pid) {
    if (Pid <= 0 || Pid > INT_MAX)
        return false;
    return ::kill(static_cast<pid_t>(Pid), 0) == 0 || errno == EPERM;
}

// Host names this machine and the server's port: "127.0.0.1:<port>", "localhost:<port>",
// "[::1]:<port>". The port must be written: an agent's client always writes it.
bool LoopbackHostWithPort(const QByteArray& Host, quint16 Port) {
    const QString host = QString::fromLatin1(Host.trimmed());
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon < 0 || host.endsWith(u']'))
        return false;
    const QStringView digits = QStringView(host).sliced(colon + 1);
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    if (digits.toUInt() != Port)
        return false;
    return THttpRequest::IsLoopbackHost(THttpRequest::HostName(host));
}

} // namespace

// ---- the connection

TWsConn::TWsConn(TClaudeCodeMcpServer* Server, QTcpSocket* Socket)
    : FServer(Server), FSocket(Socket) {
    FSocket->setParent(this);
    FHandshakeTimer.setSingleShot(true);
    FHandshakeTimer.setInterval(HandshakeTimeoutMs);
    connect(&FHandshakeTimer, &QTimer::timeout, this, [this] {
        if (!Handshaked) {
            WriteAgentLog(QStringLiteral("handshake timed out"));
            Alive = false;
            FSocket->abort();
            FServer->DropConn(this);
        }
    });
    connect(FSocket, &QTcpSocket::readyRead, this, &TWsConn::ReadAvailable);
    connect(FSocket, &QTcpSocket::disconnected, this, [this] { FServer->DropConn(this); });
    FHandshakeTimer.start();
}

void TWsConn::ReadAvailable() {
    if (FDropped)
        return;
    // Read straight into the buffer: a large message is copied once less.
    if (const qint64 avail = FSocket->bytesAvailable(); avail > 0) {
        const qsizetype old = FIn.size();
        FIn.resize(old + qsizetype(avail));
        const qint64 got = FSocket->read(FIn.data() + old, avail);
        FIn.resize(old + qsizetype(qMax<qint64>(got, 0)));
    }
    if (!Handshaked) {
        if (!PerformWsHandshake())
            return;
    }
    while (Alive && Handshaked && ReadWsFrame()) {
    }
    // The bytes used are cut off once per read, not once per frame.
    if (FInPos > 0) {
        FIn.remove(0, FInPos);
        FInPos = 0;
    }
}

void TWsConn::Reject(const QByteArray& Response) {
    Alive = false;
    FSocket->write(Response);
    FSocket->disconnectFromHost();
}

bool TWsConn::PerformWsHandshake() {
    if (!Alive)
        return false;
    // The head as it has arrived: lines up to the first empty one.
    QByteArray requestLine;
    QMap<QByteArray, QByteArray> headers;
    QStringList names;
    qsizetype pos = 0;
    bool first = true;
    bool complete = false;
    while (true) {
        const qsizetype nl = FIn.indexOf('\n', pos);
        if (nl < 0)
            break;
        QByteArray line = FIn.mid(pos, nl - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = nl + 1;
        if (first) {
            requestLine = line;
            first = false;
            continue;
        }
        if (line.isEmpty()) {
            complete = true;
            break;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0) {
            const QByteArray name = line.left(colon).trimmed().toLower();
            headers[name] = line.mid(colon + 1).trimmed();
            names.append(QString::fromLatin1(name));
        }
    }
    if (!complete) {
        if (FIn.size() > MaxHandshakeBytes) {
            WriteAgentLog(QStringLiteral("handshake rejected: not a websocket upgrade"));
            Reject("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        }
        return false;
    }
    FHandshakeTimer.stop();
    FIn.remove(0, pos);
    WriteAgentLog(QStringLiteral("handshake: ") + QString::fromUtf8(requestLine));
    // Names only: the values carry the agent's token, which must never reach the log.
    for (const QString& name : names)
        WriteAgentLog(QStringLiteral("handshake header: ") + name);

    const QByteArray key = headers.value("sec-websocket-key");
    const QString token = QString::fromUtf8(headers.value("x-claude-code-ide-authorization"));
    QByteArray subprotocol = headers.value("sec-websocket-protocol").trimmed();
    if (const qsizetype comma = subprotocol.indexOf(','); comma >= 0)
        subprotocol = subprotocol.left(comma).trimmed();

    if (!requestLine.startsWith("GET ") ||
        !headers.value("upgrade").toLower().contains("websocket") || key.isEmpty()) {
        WriteAgentLog(QStringLiteral("handshake rejected: not a websocket upgrade"));
        Reject("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        return false;
    }
    // A page in the user's browser may open a socket to any port of this machine: its
    // handshake carries an Origin, which an agent's never does, and a page that reached us
    // through a name of its own resolving to 127.0.0.1 names that host. Either is refused
    // before the token is looked at, so that the token is not the only barrier.
    if (headers.contains("origin")) {
        WriteAgentLog(QStringLiteral("handshake rejected: Origin header"));
        Reject("HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n");
        return false;
    }
    if (!LoopbackHostWithPort(headers.value("host"), FServer->Port())) {
        WriteAgentLog(QStringLiteral("handshake rejected: Host ") +
                      QString::fromLatin1(headers.value("host")));
        Reject("HTTP/1.1 421 Misdirected Request\r\nConnection: close\r\n\r\n");
        return false;
    }
    if (token.compare(FServer->AuthToken(), Qt::CaseInsensitive) != 0) {
        WriteAgentLog(QStringLiteral("handshake rejected: bad auth token"));
        Reject("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\n\r\n");
        return false;
    }
    const QByteArray accept =
        QCryptographicHash::hash(key + WsGuid, QCryptographicHash::Sha1).toBase64();
    QByteArray response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                          accept + "\r\n";
    if (!subprotocol.isEmpty())
        response += "Sec-WebSocket-Protocol: " + subprotocol + "\r\n";
    response += "\r\n";
    SendRaw(response);
    if (!Alive)
        return false;
    Handshaked = true;
    WriteAgentLog(subprotocol.isEmpty() ? QStringLiteral("handshake OK (no subprotocol requested)")
                                        : QStringLiteral("handshake OK (subprotocol: ") +
                                              QString::fromUtf8(subprotocol) + u')');
    return true;
}

bool TWsConn::ReadWsFrame() {
    const qsizetype avail = FIn.size() - FInPos;
    if (avail < 2)
        return false;
    const char* p = FIn.constData() + FInPos;
    const bool fin = (static_cast<quint8>(p[0]) & 0x80) != 0;
    const int opcode = static_cast<quint8>(p[0]) & 0x0F;
    const bool masked = (static_cast<quint8>(p[1]) & 0x80) != 0;
    quint64 length = static_cast<quint8>(p[1]) & 0x7F;
    qsizetype head = 2;
    if (length == 126) {
        if (avail < 4)
            return false;
        length = ReadBigEndian(p + 2, 2);
        head = 4;
    } else if (length == 127) {
        if (avail < 10)
            return false;
        length = ReadBigEndian(p + 2, 8);
        head = 10;
    }
    // Judged on the length alone, before a byte of the payload is waited for. A message in
    // fragments is held to the same bound as one frame.
    const bool data = opcode <= 2;
    const quint64 pending = data && opcode == 0 ? quint64(FFragments.size()) : 0;
    if (length > TClaudeCodeMcpServer::MaxFrameBytes ||
        pending + length > TClaudeCodeMcpServer::MaxFrameBytes) {
        WriteAgentLog(QStringLiteral("frame too large (") + QString::number(length) +
                      QStringLiteral("), disconnecting"));
        Alive = false;
        FSocket->abort();
        FServer->DropConn(this);
        return false;
    }
    if (masked)
        head += 4;
    if (quint64(avail) < quint64(head) + length) {
        // Room for the whole frame at once rather than growing with every read.
        const qsizetype need = FInPos + head + qsizetype(length);
        if (FIn.capacity() < need)
            FIn.reserve(need);
        return false;
    }
    // Unmasked where it lies, a word at a time.
    char* d = FIn.data() + FInPos + head;
    if (masked) {
        quint32 key;
        std::memcpy(&key, d - 4, 4);
        qsizetype i = 0;
        for (; i + 4 <= qsizetype(length); i += 4) {
            quint32 w;
            std::memcpy(&w, d + i, 4);
            w ^= key;
            std::memcpy(d + i, &w, 4);
        }
        for (; i < qsizetype(length); ++i)
            d[i] = char(d[i] ^ (d - 4)[i % 4]);
    }
    const QByteArrayView payload(d, qsizetype(length));
    FInPos += head + qsizetype(length);

    if (data) {
        if (opcode == 1 || opcode == 2) {
            FFragmentOpcode = opcode;
            FFragments.clear();
        }
        if (fin) {
            // A message in one frame is taken as it lies, without gathering it first.
            QByteArray message;
            if (FFragments.isEmpty()) {
                message = payload.toByteArray();
            } else {
                FFragments.append(payload);
                message.swap(FFragments);
            }
            if (FFragmentOpcode == 1)
                QueueMessage(message);
            else
                WriteAgentLog(QStringLiteral("ignoring binary message (") +
                              QString::number(message.size()) + QStringLiteral(" bytes)"));
            FFragments.clear();
            FFragmentOpcode = 0;
        } else {
            FFragments.append(payload);
        }
    } else if (opcode == 8) {
        WriteAgentLog(QStringLiteral("close frame received"));
        SendRaw(QByteArray("\x88\x00", 2));
        Alive = false;
        FSocket->disconnectFromHost();
        return false;
    } else if (opcode == 9) {
        // A control frame carries at most 125 bytes: a longer ping could not be answered with
        // a one-byte length and would leave the stream out of step.
        if (payload.size() > 125) {
            WriteAgentLog(QStringLiteral("ping too large (") + QString::number(payload.size()) +
                          QStringLiteral("), disconnecting"));
            Alive = false;
            FSocket->abort();
            FServer->DropConn(this);
            return false;
        }
        QByteArray pong;
        pong.append(char(0x8A));
        pong.append(char(payload.size()));
        pong.append(payload.data(), payload.size());
        SendRaw(pong);
    } else if (opcode != 10) {
        WriteAgentLog(QStringLiteral("unknown opcode ") + QString::number(opcode));
    }
    return Alive;
}

void TWsConn::QueueMessage(const QByteArray& Bytes) {
    const QString text = QString::fromUtf8(Bytes);
    WriteAgentLog(McpTrafficLine(TMcpTraffic::WebSocketReceived, text));
    // A text is read as UTF-8 with its invalid bytes replaced, never refused for them.
    const QByteArray Utf8 = QUtf8StringView(Bytes).isValidUtf8() ? Bytes : text.toUtf8();
    // Handled from the event loop, as the messages of every connection are: a tool may show a
    // dialog, and further messages (a close_tab, a cancellation) must be read meanwhile.
    QMetaObject::invokeMethod(
        FServer,
        [server = FServer, conn = QPointer<TWsConn>(this), Utf8] {
            if (conn)
                server->HandleRpcMessage(conn, Utf8);
        },
        Qt::QueuedConnection);
}

void TWsConn::SendText(const QString& S) {
    if (!Alive)
        return;
    const QByteArray utf8 = S.toUtf8();
    const quint64 n = quint64(utf8.size());
    QByteArray frame;
    frame.reserve(utf8.size() + 10);
    frame.append(char(0x81));
    if (n <= 125) {
        frame.append(char(n));
    } else if (n <= 65535) {
        frame.append(char(126));
        frame.append(char((n >> 8) & 0xFF));
        frame.append(char(n & 0xFF));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((n >> shift) & 0xFF));
    }
    frame.append(utf8);
    SendRaw(frame);
    WriteAgentLog(McpTrafficLine(TMcpTraffic::WebSocketSent, S));
}

void TWsConn::SendRaw(const QByteArray& Bytes) {
    if (!Alive)
        return;
    if (FSocket->write(Bytes) < 0) {
        Alive = false;
        FSocket->abort();
        FServer->DropConn(this);
    }
}

// ---- the server

TClaudeCodeMcpServer::TClaudeCodeMcpServer()
    : FAuthToken(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    FSelTimer.setInterval(250);
    FSelTimer.setSingleShot(true);
    connect(&FSelTimer, &QTimer::timeout, this, &TClaudeCodeMcpServer::SelectionTick);
    FReloadTimer.setInterval(500);
    connect(&FReloadTimer, &QTimer::timeout, this, &TClaudeCodeMcpServer::ReloadTick);
    FReloadTimer.start();
}

TClaudeCodeMcpServer::~TClaudeCodeMcpServer() {
    Stop();
    FSelTimer.stop();
    FReloadTimer.stop();
}

bool TClaudeCodeMcpServer::Start() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const quint16 port = quint16(30000 + QRandomGenerator::global()->bounded(30000));
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, port)) {
            WriteAgentLog(QStringLiteral("bind failed on port ") + QString::number(port) +
                          QStringLiteral(": ") + server->errorString());
            continue;
        }
        FServer = std::move(server);
        connect(FServer.get(), &QTcpServer::newConnection, this,
                &TClaudeCodeMcpServer::AcceptConnections);
        FPort = port;
        WriteAgentLog(QStringLiteral("=== server started on 127.0.0.1:") + QString::number(port) +
                      QStringLiteral(" ==="));
        RefreshLockFile();
        return true;
    }
    WriteAgentLog(QStringLiteral("=== server FAILED to start (no free port found) ==="));
    return false;
}

void TClaudeCodeMcpServer::Stop() {
    if (!FServer)
        return;
    WriteAgentLog(QStringLiteral("=== server stopping ==="));
    FServer->close();
    std::vector<std::unique_ptr<TWsConn>> conns;
    conns.swap(FConns);
    for (auto& conn : conns) {
        conn->Alive = false;
        conn->FDropped = true;
        conn->FSocket->disconnect(conn.get());
        conn->FSocket->abort();
        CancelDiffsOfConnection(conn.get());
        // A message of this connection may be handled further up the stack (a review's loop).
        conn.release()->deleteLater();
    }
    FServer.reset();
    if (!FLockFilePath.isEmpty() && QFile::exists(FLockFilePath))
        QFile::remove(FLockFilePath);
    FPort = 0;
}

void TClaudeCodeMcpServer::AcceptConnections() {
    while (FServer && FServer->hasPendingConnections()) {
        QTcpSocket* socket = FServer->nextPendingConnection();
        FConns.push_back(std::make_unique<TWsConn>(this, socket));
        WriteAgentLog(QStringLiteral("client connected"));
        TWsConn* conn = FConns.back().get();
        if (socket->bytesAvailable() > 0)
            conn->ReadAvailable();
    }
}

void TClaudeCodeMcpServer::DropConn(TWsConn* Conn) {
    if (Conn->FDropped)
        return;
    Conn->FDropped = true;
    Conn->Alive = false;
    WriteAgentLog(QStringLiteral("client disconnected"));
    // Out of the list at once: a closed connection neither counts nor holds its reviews.
    CancelDiffsOfConnection(Conn);
    for (auto it = FConns.begin(); it != FConns.end(); ++it) {
        if (it->get() == Conn) {
            it->release()->deleteLater();
            FConns.erase(it);
            break;
        }
    }
}

QString TClaudeCodeMcpServer::LockFolder() {
    QString base = qEnvironmentVariable("CLAUDE_CONFIG_DIR");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.claude");
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/ide");
}

void TClaudeCodeMcpServer::RemoveStaleLockFiles(const QString& Folder) {
    const QFileInfoList files =
        QDir(Folder).entryInfoList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        f.close();
        const TMcpJson doc =
            TMcpJson::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        bool stale = !doc.is_object();
        if (!stale) {
            const auto pid = doc.find("pid");
            qint64 value = 0;
            if (pid != doc.end() && pid->is_number_integer())
                value = pid->get<qint64>();
            else if (pid != doc.end() && pid->is_number())
                value = qint64(pid->get<double>());
            stale = !ProcessRunning(value);
        }
        if (stale) {
            WriteAgentLog(QStringLiteral("removing stale lock file: ") + info.fileName());
            QFile::remove(info.filePath());
        }
    }
}

void TClaudeCodeMcpServer::RefreshLockFile() {
    if (FPort == 0)
        return;
    const QString folder = LockFolder();
    QDir().mkpath(folder);
    RemoveStaleLockFiles(folder);
    FLockFilePath = folder + u'/' + QString::number(FPort) + QStringLiteral(".lock");
    TMcpJson lock = TMcpJson::object();
    lock["pid"] = qint64(::getpid());
    lock["workspaceFolders"] = TMcpJson::array({AgentWorkspaceRoot().toStdString()});
    lock["ideName"] = AppTitle.toStdString();
    lock["transport"] = "ws";
    lock["runningInWindows"] = false;
    lock["authToken"] = "";
    // The log shows what was written except the token.
    const QString shown = McpJsonText(lock);
    lock["authToken"] = FAuthToken.toStdString();
    QSaveFile f(FLockFilePath);
    QString error;
    if (!f.open(QIODevice::WriteOnly))
        error = f.errorString();
    else {
        // The token in it lets any program of this user drive the editor.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(McpJsonUtf8(lock));
        if (!f.commit())
            error = f.errorString();
    }
    if (error.isEmpty())
        WriteAgentLog(QStringLiteral("lock file written: ") + FLockFilePath +
                      QStringLiteral(" -> ") + shown);
    else
        WriteAgentLog(QStringLiteral("lock file write FAILED: ") + error);
}

int TClaudeCodeMcpServer::ClientCount() const {
    int n = 0;
    for (const auto& conn : FConns)
        if (conn->Alive && conn->Handshaked)
            ++n;
    return n;
}

void TClaudeCodeMcpServer::Broadcast(const QString& Method, const TMcpJson& Params) {
    std::vector<QPointer<TWsConn>> targets;
    for (const auto& conn : FConns)
        if (conn->Alive && conn->Handshaked)
            targets.emplace_back(conn.get());
    const QString text = McpJsonText(McpNotification(Method, Params));
    for (const auto& conn : targets)
        if (conn)
            conn->SendText(text);
}

void TClaudeCodeMcpServer::HandleRpcMessage(TWsConn* Conn, const QByteArray& Utf8) {
    if (!Conn || !Conn->Alive)
        return;
    const QPointer<TWsConn> conn(Conn);
    const QPointer<TClaudeCodeMcpServer> self(this);
    const TMcpMessage m = ParseMcpMessage(Utf8);
    if (!m.IsObject) {
        WriteAgentLog(m.TooDeep ? QStringLiteral("message nested deeper than %1 levels refused")
                                      .arg(McpMaxJsonDepth)
                                : QStringLiteral("parse error on incoming message"));
        return;
    }
    if (!m.HasMethod || m.Method.isEmpty())
        return;
    const auto answer = [&conn](const TMcpJson& Response) {
        if (conn && conn->Alive)
            conn->SendText(McpJsonText(Response));
    };
    const QString& method = m.Method;
    if (method == QLatin1String("initialize")) {
        answer(
            McpResultResponse(m.IdKey, McpInitializeResult(TMcpServerKind::WebSocket, m.Params)));
    } else if (method == QLatin1String("ping")) {
        answer(McpResultResponse(m.IdKey, TMcpJson::object()));
    } else if (method == QLatin1String("tools/list")) {
        TMcpJson result = TMcpJson::object();
        result["tools"] = BuildToolList();
        answer(McpResultResponse(m.IdKey, result));
    } else if (method == QLatin1String("notifications/initialized") ||
               method == QLatin1String("ide_connected")) {
        FLastSelectionJson.clear();
        FSelTimer.start();
    } else if (method == QLatin1String("notifications/cancelled")) {
        const QString key = McpCancelledRequestKey(m);
        WriteAgentLog(QStringLiteral("request cancelled: ") + key);
        if (!key.isEmpty()) {
            FCancelledIds.append(key);
            while (FCancelledIds.size() > MaxCancelledIds)
                FCancelledIds.removeFirst();
            CancelDiffsOfRequest(key);
        }
    } else if (method == QLatin1String("tools/call")) {
        if (m.HasId && FCancelledIds.contains(m.IdKey)) {
            WriteAgentLog(QStringLiteral("skipping already-cancelled call ") + m.IdKey);
            return;
        }
        bool hasArguments = false;
        const TMcpJson arguments = McpToolArguments(m, &hasArguments);
        TMcpJson result;
        const bool answered =
            CallTool(Conn, m.IdKey, hasArguments ? &arguments : nullptr, McpToolName(m), result);
        // A review runs the event loop: the server or the connection may be gone by now.
        if (self && answered)
            answer(McpResultResponse(m.IdKey, result));
    } else {
        WriteAgentLog(QStringLiteral("unknown method: ") + method);
        if (m.HasId)
            answer(McpMethodNotFound(TMcpServerKind::WebSocket, m.IdKey, method));
    }
}

void TClaudeCodeMcpServer::SelectionPing() {
    if (ClientCount() > 0)
        FSelTimer.start();
}

void TClaudeCodeMcpServer::SelectionTick() {
    FSelTimer.stop();
    if (ClientCount() == 0)
        return;
    bool hasEditor = false;
    const TMcpJson snapshot =
        SelectionSource ? SelectionSource(hasEditor) : SelectionSnapshot(hasEditor);
    if (!hasEditor)
        return;
    const QString json = McpJsonText(snapshot);
    if (json == FLastSelectionJson)
        return;
    FLastSelectionJson = json;
    Broadcast(QStringLiteral("selection_changed"), snapshot);
}

// ---- the process's servers

TClaudeCodeMcpServer* CurrentAgentServer() {
    return GServer.get();
}

void StartAgentServers() {
    if (GServer) {
        // The workspace root may have changed since the last launch.
        GServer->RefreshLockFile();
    } else {
        auto server = std::make_unique<TClaudeCodeMcpServer>();
        if (server->Start())
            GServer = std::move(server);
    }
    StartAgentHttpEndpoint();
}

bool IsAgentServerRunning() {
    return GServer && GServer->Port() != 0;
}
quint16 AgentServerPort() {
    return IsAgentServerRunning() ? GServer->Port() : 0;
}

void ShutdownAgentServers() {
    ShutdownTerminals();
    // Out of the global first: nothing reaches a server while it is being freed.
    std::unique_ptr<TClaudeCodeMcpServer> server = std::move(GServer);
    server.reset();
    FreeAgentHttpEndpoint();
}

void NotifyAgentSelectionChanged() {
    if (GServer)
        GServer->SelectionPing();
}

#include "claudecodemcp.moc"
