#include "webserver/httpserver.h"

#include "shell/loopbacklisteners.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- sessions -------------------------------------------------------------------------------

QDateTime THttpSessions::Current() const {
    return Now ? Now() : QDateTime::currentDateTimeUtc();
}

std::shared_ptr<THttpSession> THttpSessions::Find(const QString& Id) {
    const auto it = FSessions.find(Id);
    if (it == FSessions.end())
        return nullptr;
    const QDateTime now = Current();
    if ((*it)->LastUsed.msecsTo(now) >= TimeoutMs) {
        FSessions.erase(it);
        return nullptr;
    }
    (*it)->LastUsed = now;
    return *it;
}

std::shared_ptr<THttpSession> THttpSessions::Create() {
    // Expired sessions go when a new one comes, so the table never grows with dead ones; but at
    // most once a minute (or when the table is full): a client without cookies asking for the
    // session page again and again makes a session each time, and a look through the whole
    // table each time made a run of such requests slow down as it grew.
    const QDateTime now = Current();
    const bool full = FSessions.size() >= qMax(1, MaxSessions);
    if (full || !FLastPurge.isValid() || FLastPurge > now ||
        FLastPurge.msecsTo(now) >= PurgeIntervalMs) {
        FLastPurge = now;
        for (auto it = FSessions.begin(); it != FSessions.end();) {
            if ((*it)->LastUsed.msecsTo(now) >= TimeoutMs)
                it = FSessions.erase(it);
            else
                ++it;
        }
    }
    // Still full: the session used least recently makes room.
    while (!FSessions.isEmpty() && FSessions.size() >= qMax(1, MaxSessions)) {
        auto oldest = FSessions.begin();
        for (auto it = FSessions.begin(); it != FSessions.end(); ++it) {
            if ((*it)->LastUsed < (*oldest)->LastUsed)
                oldest = it;
        }
        FSessions.erase(oldest);
    }
    auto session = std::make_shared<THttpSession>();
    // 128 random bits from the system's generator: a session id must not be guessable.
    QByteArray bits(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bits.data()), 4);
    session->Id = QString::fromLatin1(bits.toHex());
    session->LastUsed = now;
    session->Values.insert(QStringLiteral("StartTime"),
                           now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    FSessions.insert(session->Id, session);
    return session;
}

void THttpSessions::End(const QString& Id) {
    FSessions.remove(Id);
}

// ---- requests and responses -------------------------------------------------------------------

QByteArray THttpRequest::Header(QByteArrayView Name) const {
    for (const THttpHeader& header : Headers) {
        if (header.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return header.Value;
    }
    return {};
}

bool THttpRequest::HasHeader(QByteArrayView Name) const {
    for (const THttpHeader& header : Headers) {
        if (header.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

QString FormValue(const QByteArray& Encoded, const QString& Name, bool& Found) {
    for (const QByteArray& pair : Encoded.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(key)) == Name) {
            Found = true;
            return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        }
    }
    return {};
}

} // namespace

QString THttpRequest::Param(const QString& Name) const {
    bool found = false;
    QString value = FormValue(Query, Name, found);
    if (found)
        return value;
    if (Header("Content-Type").trimmed().toLower().startsWith("application/x-www-form-urlencoded"))
        return FormValue(Body, Name, found);
    return {};
}

bool THttpRequest::FromLoopback() const {
    return RemoteAddress.isLoopback();
}

QString THttpRequest::HostName(QStringView Authority) {
    QStringView host = Authority.trimmed();
    // "user@host" is not sent in a Host header, but an absolute target may carry it.
    const qsizetype at = host.lastIndexOf(u'@');
    if (at >= 0)
        host = host.sliced(at + 1);
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        host = close < 0 ? host.sliced(1) : host.sliced(1, close - 1);
    } else {
        const qsizetype colon = host.lastIndexOf(u':');
        if (colon >= 0)
            host = host.first(colon);
    }
    QString name = host.toString().toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

bool THttpRequest::IsLoopbackHost(const QString& Host) {
    if (Host == QLatin1String("localhost"))
        return true;
    // Only an address written out in full: "127.1" or "2130706433" are read by some resolvers as
    // 127.0.0.1 and by others as names that DNS may answer.
    QHostAddress address;
    if (!address.setAddress(Host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol && Host.count(u'.') != 3)
        return false;
    return address.isLoopback();
}

bool THttpResponse::IsEmpty() const {
    return ContentType.isEmpty() && Body.isEmpty() && FileName.isEmpty();
}

QByteArray THttpResponse::ReasonText(int Status) {
    switch (Status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 421:
        return "Misdirected Request";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

// ---- exchanges --------------------------------------------------------------------------------

void THttpExchange::Send() {
    if (FSent)
        return;
    FSent = true;
    if (FSender)
        FSender(*this);
}

std::shared_ptr<THttpSession> THttpExchange::StartSession() {
    if (Request.Session || !FSessions)
        return Request.Session;
    Request.Session = FSessions->Create();
    FNewSessionId = Request.Session->Id;
    return Request.Session;
}

std::shared_ptr<THttpExchange> THttpExchange::Detached(std::function<void(THttpExchange&)> Sender) {
    auto exchange = std::make_shared<THttpExchange>();
    exchange->FSender = std::move(Sender);
    return exchange;
}

// ---- one connection ---------------------------------------------------------------------------

// A file being sent: its descriptor (closed with it) and its size when it was opened.
struct THttpFile {
    int Fd = -1;
    qint64 Size = 0;
    THttpFile() = default;
    THttpFile(const THttpFile&) = delete;
    THttpFile& operator=(const THttpFile&) = delete;
    ~THttpFile() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

namespace {

// A file body goes out in blocks of this size, the next one only when the socket has sent the
// last: a file of any size costs about two blocks of memory.
constexpr qint64 FileBlockBytes = 64 * 1024;
// What the socket may hold unread. While a request waits for its answer nothing is read, so a
// client that keeps sending is held back by TCP instead of filling our memory.
constexpr qint64 SocketReadBufferBytes = 256 * 1024;
// A chunk-size line longer than this is not one.
constexpr qsizetype MaxChunkLineBytes = 1024;
// After an answer that closes the connection we keep reading (and dropping) what the client still
// sends for this long: closing a socket with unread data resets the connection, and the client
// would lose the answer (a 413 sent while its body is still coming).
constexpr int LingerMs = 2000;

constexpr QByteArrayView SessionCookieName = "CORVELSESSID";

bool IsTokenChar(char C) {
    if (C >= 'a' && C <= 'z')
        return true;
    if (C >= 'A' && C <= 'Z')
        return true;
    if (C >= '0' && C <= '9')
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(C);
}

bool IsToken(QByteArrayView Text) {
    if (Text.isEmpty())
        return false;
    for (char c : Text) {
        if (!IsTokenChar(c))
            return false;
    }
    return true;
}

bool HasControlChar(QByteArrayView Text) {
    for (char c : Text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

// The comma-separated tokens of every header Name, trimmed and in lower case.
QList<QByteArray> HeaderTokens(const THttpRequest& Request, QByteArrayView Name) {
    QList<QByteArray> tokens;
    for (const THttpHeader& header : Request.Headers) {
        if (header.Name.compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : header.Value.split(',')) {
            const QByteArray token = part.trimmed().toLower();
            if (!token.isEmpty())
                tokens.append(token);
        }
    }
    return tokens;
}

bool HasHeaderIn(const QList<THttpHeader>& Headers, QByteArrayView Name) {
    for (const THttpHeader& header : Headers) {
        if (header.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray HeaderIn(const QList<THttpHeader>& Headers, QByteArrayView Name) {
    for (const THttpHeader& header : Headers) {
        if (header.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return header.Value;
    }
    return {};
}

// The session id the client sent in its cookie, empty when none.
QString SessionIdOf(const THttpRequest& Request) {
    for (const THttpHeader& header : Request.Headers) {
        if (header.Name.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& pair : header.Value.split(';')) {
            const QByteArray item = pair.trimmed();
            const qsizetype eq = item.indexOf('=');
            if (eq > 0 && item.left(eq).trimmed() == SessionCookieName)
                return QString::fromLatin1(item.mid(eq + 1).trimmed());
        }
    }
    return {};
}

QByteArray HttpDate() {
    // Formatted once a second, not once an answer: it names whole seconds.
    static qint64 cachedSecond = -1;
    static QByteArray cached;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 second = now.toSecsSinceEpoch();
    if (second != cachedSecond) {
        cachedSecond = second;
        cached =
            QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() +
            " GMT";
    }
    return cached;
}

// The reply the server gives when the handler set nothing (and for the requests it refuses
// itself): a short page naming the status.
QByteArray DefaultPage(int Status, const QByteArray& Reason) {
    const QByteArray title =
        QByteArray::number(Status) + ' ' + QString::fromLatin1(Reason).toHtmlEscaped().toLatin1();
    return "<html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1></body></html>";
}

// Why a request could not be read; the status says it to the client.
struct TRefusal {
    int Status = 0;
};

// FileName opened for reading when it is a regular file; otherwise null, with the status that
// says why: 404 when nothing is there, 500 for what cannot be read or is no regular file. One
// open and one fstat: the handler has looked at the file already, and what counts is what the
// descriptor is now. Opened without waiting, so that a pipe put in the file's place cannot stall
// the server before fstat turns it away.
std::unique_ptr<THttpFile> OpenForSending(const QString& FileName, int& Status) {
    const QByteArray name = QFile::encodeName(FileName);
    auto file = std::make_unique<THttpFile>();
    file->Fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file->Fd < 0) {
        Status = errno == ENOENT || errno == ENOTDIR ? 404 : 500;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(file->Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Status = 500;
        return nullptr;
    }
    file->Size = info.st_size;
    return file;
}

// Reads Size bytes at Offset into Into; false when the file had fewer (it changed).
bool ReadAt(const THttpFile& File, char* Into, qint64 Size, qint64 Offset) {
    while (Size > 0) {
        const ssize_t got = ::pread(File.Fd, Into, size_t(Size), off_t(Offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        Into += got;
        Size -= got;
        Offset += got;
    }
    return true;
}

// sendfile from File at Offset to Socket, at most Size bytes; what sendfile returns, errno kept.
// sendfile cannot be told not to raise SIGPIPE (send can), and a client gone in the middle of a
// file would end the program: the signal is held back for this thread around the call, and one
// it raised is taken before it is let through again.
ssize_t SendFileTo(int Socket, const THttpFile& File, qint64& Offset, qint64 Size) {
    sigset_t pipe;
    sigset_t old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    off_t offset = off_t(Offset);
    ssize_t sent = 0;
    do {
        sent = ::sendfile(Socket, File.Fd, &offset, size_t(Size));
    } while (sent < 0 && errno == EINTR);
    const int error = errno;
    if (sent < 0 && error == EPIPE && !sigismember(&old, SIGPIPE)) {
        const timespec none{};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    Offset = offset;
    errno = error;
    return sent;
}

} // namespace

// One client connection: reads requests one at a time, hands each to the server's handler, waits
// for the exchange to be sent, writes the answer (a file as the socket drains) and then reads the
// next request or closes. A plain object in one of the server's slots, no QObject: a connection
// per request (what a browser or ab without keep-alive does) must cost little more than the
// calls its answer needs. The server's epoll descriptor watches its socket, added only when the
// connection has to wait (a request already there when it is accepted is read and answered at
// once), and the server's one timer serves its deadline. Exchanges reach it through a weak
// pointer, so one held after the connection is gone sends nothing; whoever calls in holds a
// strong one for the call, so a connection that closes while it works stays whole until then.
class THttpConnection : public std::enable_shared_from_this<THttpConnection> {
public:
    // Socket: an accepted, non-blocking descriptor, owned from here on; Peer its client; Key its
    // epoll key (slot and generation).
    THttpConnection(THttpServer* Server, std::uint64_t Key, int Socket, const QHostAddress& Peer,
                    const QHostAddress& Local, quint16 LocalPort);
    ~THttpConnection();
    THttpConnection(const THttpConnection&) = delete;
    THttpConnection& operator=(const THttpConnection&) = delete;
    // Just accepted: the connection's time starts.
    void Begin();
    // Reads what has come already, and otherwise waits for it.
    void Start();
    // epoll's notice for the socket.
    void OnEvents(std::uint32_t Events);
    // The server stops, or a new connection needs this one's socket: the connection ends now.
    void Shut() { Destroy(); }
    // Acts on a deadline that has passed (by the server's clock) and tells the server the next.
    void CheckDeadlines();
    // A request of this connection is with the handler or its answer is going out: what the
    // caps count.
    bool InService() const { return FState == TState::Waiting || FState == TState::Streaming; }
    bool Open() const { return FState != TState::Closed; }
    // How readily the connection gives its socket up to a new one, lowest first: closing after
    // its last answer, idle between requests (nothing of a head has come), reading a head or a
    // body. Then, within a rank, since when it has waited (by the server's clock). Only for a
    // connection not in service.
    std::pair<int, qint64> YieldOrder() const;
    const QHostAddress& Peer() const { return FPeer; }
    std::uint64_t Key() const { return FKey; }

private:
    enum class TState {
        Reading,   // reading a request (or waiting for one)
        Waiting,   // the request is with the handler
        Streaming, // a file body is going out
        Closing,   // the last answer is going out; what the client sends is dropped
        Closed,
    };
    enum class TBody { None, Length, Chunked };
    enum class TChunk { Size, Data, DataEnd, Trailers };

    void ProcessInput();
    // One step of reading the request; false when more data is needed or reading stopped.
    bool Step();
    bool ReadHead();
    bool ReadBody();
    bool ReadChunked();
    void ParseHead(QByteArrayView Head);
    // The caps of requests in service, checked once a head has arrived whole.
    void Admit();
    void Dispatch();
    void Respond(THttpExchange& Exchange);
    void Refuse(int Status, const QList<QByteArray>& More = {});
    void WriteHead(int Status, const QByteArray& Reason, const QList<QByteArray>& Lines);
    // Bytes for the client, in order after what went before: sent now as far as the socket takes
    // them, the rest kept and sent as it drains.
    void Write(QByteArrayView Bytes);
    // Kept to be sent once the socket has room.
    void Enqueue(QByteArrayView Bytes);
    qsizetype PendingOutput() const { return FOutput.size() - FOutputSent; }
    void OnReadable();
    void OnWritable();
    // Some of what the socket could not take has gone out: the socket has room again.
    void Drained();
    // A send failed: the connection ends once the call that sent has returned.
    void Broken();
    void Pump();
    void Finished();
    void BeginClose();
    void ShutdownWrite();
    // Something moved: the idle time starts again.
    void Touch();
    void Arm();
    void Destroy();
    void ResetRequest();
    // What epoll watches the socket for: reading, and writing while output waits.
    void SetReading(bool On);
    void SetWriting(bool On);
    void UpdateWatch();
    // Before every send but a connection's first: what goes out after something the client has
    // not acknowledged yet must not wait for that acknowledgement.
    void NoDelay();

    THttpServer* FServer;
    std::uint64_t FKey;
    int FSocket = -1;
    QHostAddress FPeer;
    bool FReading = true;
    bool FWriting = false;
    // Added to the server's epoll descriptor, and for what.
    bool FWatched = false;
    std::uint32_t FWatchedEvents = 0;
    // What the socket has not taken yet, from FOutputSent on.
    QByteArray FOutput;
    qsizetype FOutputSent = 0;
    bool FBroken = false;
    bool FSentBefore = false;
    bool FNoDelay = false;
    // This end's address: the listener's.
    QHostAddress FLocalAddress;
    quint16 FLocalPort = 0;
    // By the server's clock: the last byte read or written, the start of the head being read
    // (FHeadRunning), the start of a lingering close.
    qint64 FLastActivity = 0;
    qint64 FHeadStart = 0;
    bool FHeadRunning = false;
    qint64 FClosingSince = 0;
    TState FState = TState::Reading;
    bool FInProcess = false;
    bool FWriteShut = false;
    QByteArray FInput;
    qsizetype FHeadScanned = 0;
    // The request being read, then the exchange waiting for its answer.
    std::shared_ptr<THttpExchange> FExchange;
    bool FHeadDone = false;
    // A byte of the current request's head has arrived.
    bool FHeadBytes = false;
    bool FKeepAlive = false;
    // The client said it will close after this answer (its own "close", or HTTP/1.0 without
    // keep-alive): it sends nothing more.
    bool FClientCloses = false;
    bool FIsHead = false;
    TBody FBody = TBody::None;
    qint64 FBodyLeft = 0;
    TChunk FChunk = TChunk::Size;
    qsizetype FTrailerBytes = 0;
    std::unique_ptr<THttpFile> FFile;
    qint64 FFileOffset = 0;
    qint64 FFileLeft = 0;
};

THttpConnection::THttpConnection(THttpServer* Server, std::uint64_t Key, int Socket,
                                 const QHostAddress& Peer, const QHostAddress& Local,
                                 quint16 LocalPort)
    : FServer(Server), FKey(Key), FSocket(Socket), FPeer(Peer), FLocalAddress(Local),
      FLocalPort(LocalPort) {}

THttpConnection::~THttpConnection() {
    if (FSocket >= 0)
        ::close(FSocket);
}

void THttpConnection::Begin() {
    ResetRequest();
    FLastActivity = FServer->Now();
    // The first request's head is timed from the connection's start: a client that connects
    // and sends nothing holds a connection as surely as one that sends slowly.
    FHeadRunning = true;
    FHeadStart = FLastActivity;
}

void THttpConnection::Start() {
    if (FState == TState::Closed)
        return;
    // The request is often here already: read and answered now, the connection may end without
    // epoll ever hearing of it.
    OnReadable();
    if (FState == TState::Closed)
        return;
    UpdateWatch();
    Arm();
}

void THttpConnection::OnEvents(std::uint32_t Events) {
    const std::shared_ptr<THttpConnection> keep = shared_from_this();
    const bool failed = (Events & (EPOLLHUP | EPOLLERR)) != 0;
    if (FReading && (failed || (Events & EPOLLIN)))
        OnReadable();
    if (FState != TState::Closed && FWriting && (failed || (Events & EPOLLOUT)))
        OnWritable();
    // Hung up or failed while watched for nothing (a request with the handler and its input
    // full): epoll tells it again and again until the socket goes.
    if (FState != TState::Closed && failed && !FReading && !FWriting)
        Destroy();
}

void THttpConnection::NoDelay() {
    if (!FSentBefore) {
        // The first bytes of a connection wait for nothing; an answer that goes out in that one
        // send (a small file with its head) never needs the option.
        FSentBefore = true;
        return;
    }
    if (FNoDelay)
        return;
    FNoDelay = true;
    const int one = 1;
    ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void THttpConnection::SetReading(bool On) {
    if (FReading == On)
        return;
    FReading = On;
    UpdateWatch();
}

void THttpConnection::SetWriting(bool On) {
    if (FWriting == On)
        return;
    FWriting = On;
    UpdateWatch();
}

void THttpConnection::UpdateWatch() {
    if (FState == TState::Closed)
        return;
    const std::uint32_t events = (FReading ? EPOLLIN : 0u) | (FWriting ? EPOLLOUT : 0u);
    if (FWatched && events == FWatchedEvents)
        return;
    if (!FWatched && events == 0)
        return;
    if (!FServer->Watch(FSocket, events, FKey, FWatched)) {
        Broken();
        return;
    }
    FWatched = true;
    FWatchedEvents = events;
}

std::pair<int, qint64> THttpConnection::YieldOrder() const {
    if (FState == TState::Closing)
        return {0, FClosingSince};
    if (!FHeadBytes && !FHeadDone)
        return {1, FLastActivity};
    return {2, FHeadRunning ? FHeadStart : FLastActivity};
}

void THttpConnection::ResetRequest() {
    FExchange = std::make_shared<THttpExchange>();
    FHeadDone = false;
    FHeadBytes = false;
    FHeadScanned = 0;
    FKeepAlive = false;
    FClientCloses = false;
    FIsHead = false;
    FBody = TBody::None;
    FBodyLeft = 0;
    FChunk = TChunk::Size;
    FTrailerBytes = 0;
    FHeadRunning = false;
}

void THttpConnection::Touch() {
    FLastActivity = FServer->Now();
    Arm();
}

void THttpConnection::Arm() {
    // The server's timer waits for the nearest deadline of every connection.
    qint64 due = 0;
    switch (FState) {
    case TState::Reading:
        due = FLastActivity + qMax(1, FServer->IdleTimeoutMs);
        if (FHeadRunning && !FHeadDone)
            due = qMin(due, FHeadStart + qMax(1, FServer->HeadTimeoutMs));
        break;
    case TState::Streaming:
        due = FLastActivity + qMax(1, FServer->IdleTimeoutMs);
        break;
    case TState::Closing:
        due = FClosingSince + LingerMs;
        break;
    case TState::Waiting:
    case TState::Closed:
        // No deadline: a timer that fires for nothing finds nothing to do.
        return;
    }
    FServer->Schedule(due);
}

void THttpConnection::CheckDeadlines() {
    const qint64 now = FServer->Now();
    switch (FState) {
    case TState::Reading:
        if (FHeadRunning && !FHeadDone && now - FHeadStart >= qMax(1, FServer->HeadTimeoutMs)) {
            // Part of a head that took too long is answered; a connection that never sent a
            // byte gets nothing (a browser's spare connection must not show an error page).
            if (!FHeadBytes)
                Destroy();
            else
                Refuse(408);
            return;
        }
        // Idle between requests, or a body that stopped coming.
        if (now - FLastActivity >= qMax(1, FServer->IdleTimeoutMs)) {
            Destroy();
            return;
        }
        break;
    case TState::Streaming:
        // A client that stopped reading the file it asked for.
        if (now - FLastActivity >= qMax(1, FServer->IdleTimeoutMs)) {
            Destroy();
            return;
        }
        break;
    case TState::Closing:
        if (now - FClosingSince >= LingerMs) {
            Destroy();
            return;
        }
        break;
    case TState::Waiting:
    case TState::Closed:
        return;
    }
    Arm();
}

void THttpConnection::OnReadable() {
    if (FState == TState::Closed)
        return;
    // While a request is with the handler or its answer goes out, what the client sends next
    // waits here up to a bound, then in the socket: a client that keeps sending is held back by
    // TCP instead of filling our memory. Reading on meanwhile lets a client that leaves be seen.
    const bool dropping = FState == TState::Closing;
    qint64 got = 0;
    bool ended = false;
    while (true) {
        char buffer[16384];
        qsizetype room = qsizetype(sizeof buffer);
        if (!dropping && FState != TState::Reading)
            room = qMin<qsizetype>(room, SocketReadBufferBytes - FInput.size());
        if (room <= 0) {
            SetReading(false);
            break;
        }
        const ssize_t size = ::recv(FSocket, buffer, size_t(room), 0);
        if (size > 0) {
            got += size;
            if (!dropping)
                FInput.append(buffer, size);
            if (size < room)
                break;
            continue;
        }
        if (size < 0 && errno == EINTR)
            continue;
        // 0: the client closed; an error other than "nothing more now": it is gone.
        ended = size == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    FServer->FReceivedBytes += got;
    if (got > 0 && FState == TState::Reading) {
        Touch();
        ProcessInput();
    }
    if (ended)
        Destroy();
}

void THttpConnection::ProcessInput() {
    // A response sent from inside the handler comes back here while the loop below runs: the
    // loop picks up the next request then, instead of recursing once per pipelined request.
    if (FInProcess)
        return;
    FInProcess = true;
    while (FState == TState::Reading) {
        // A head starts with its first byte (a pipelined one may be here already); its deadline
        // is not moved by what comes after.
        if (!FHeadDone && !FInput.isEmpty()) {
            FHeadBytes = true;
            if (!FHeadRunning) {
                FHeadRunning = true;
                FHeadStart = FServer->Now();
            }
        }
        if (!Step())
            break;
    }
    FInProcess = false;
}

bool THttpConnection::Step() {
    try {
        if (!FHeadDone)
            return ReadHead();
        return ReadBody();
    } catch (const TRefusal& refusal) {
        Refuse(refusal.Status);
        return false;
    }
}

bool THttpConnection::ReadHead() {
    // Empty lines before a request line are allowed (some clients send one after a body).
    qsizetype skip = 0;
    while (skip < FInput.size() && (FInput[skip] == '\r' || FInput[skip] == '\n'))
        ++skip;
    if (skip > 0) {
        FInput.remove(0, skip);
        FHeadScanned = 0;
    }
    // The head ends at the first empty line; lines end with CR LF or a bare LF.
    qsizetype headEnd = -1;
    qsizetype bodyStart = -1;
    qsizetype pos = FHeadScanned;
    while (true) {
        const qsizetype nl = FInput.indexOf('\n', pos);
        if (nl < 0)
            break;
        qsizetype next = nl + 1;
        if (next < FInput.size() && FInput[next] == '\n') {
            headEnd = nl;
            bodyStart = next + 1;
            break;
        }
        if (next + 1 < FInput.size() && FInput[next] == '\r' && FInput[next + 1] == '\n') {
            headEnd = nl;
            bodyStart = next + 2;
            break;
        }
        if (next + 1 >= FInput.size()) {
            // The line after may still be an empty one: look again from here.
            pos = nl;
            break;
        }
        pos = next;
    }
    if (headEnd < 0) {
        FHeadScanned = pos;
        if (FInput.size() > FServer->MaxHeadBytes)
            throw TRefusal{431};
        return false;
    }
    if (bodyStart > FServer->MaxHeadBytes)
        throw TRefusal{431};
    ParseHead(QByteArrayView(FInput).first(headEnd));
    FInput.remove(0, bodyStart);
    FHeadDone = true;
    Admit();
    if (FState != TState::Reading)
        return false;
    if (FBody == TBody::None) {
        Dispatch();
        return true;
    }
    // A client that waits for our word before sending its body gets it now (unless its body is
    // already on its way).
    if (FInput.isEmpty() && FExchange->Request.Version == "HTTP/1.1" &&
        HeaderTokens(FExchange->Request, "Expect").contains("100-continue")) {
        Write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    return true;
}

void THttpConnection::ParseHead(QByteArrayView Head) {
    THttpRequest& request = FExchange->Request;
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start <= Head.size()) {
        qsizetype nl = Head.indexOf('\n', start);
        if (nl < 0)
            nl = Head.size();
        QByteArrayView line = Head.sliced(start, nl - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = nl + 1;
    }

    // The request line: method, target, version, one blank between each.
    const QByteArrayView requestLine = lines.first();
    const qsizetype sp1 = requestLine.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : requestLine.indexOf(' ', sp1 + 1);
    if (sp1 <= 0 || sp2 < 0 || requestLine.indexOf(' ', sp2 + 1) >= 0)
        throw TRefusal{400};
    const QByteArrayView method = requestLine.first(sp1);
    const QByteArrayView target = requestLine.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = requestLine.sliced(sp2 + 1);
    if (!IsToken(method) || target.isEmpty() || HasControlChar(target))
        throw TRefusal{400};
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.' ||
        !QChar::isDigit(version[5]) || !QChar::isDigit(version[7]))
        throw TRefusal{400};
    if (version[5] != '1')
        throw TRefusal{505};
    request.Method = method.toByteArray();
    request.Target = target.toByteArray();
    request.Version = version.toByteArray();
    FIsHead = request.Method == "HEAD";

    // The target: "/path?query", a whole URL ("http://host/path?query", as proxies are sent),
    // or "*" (OPTIONS).
    QByteArrayView pathAndQuery = target;
    if (target == "*") {
        request.Path = QStringLiteral("*");
    } else {
        if (!target.startsWith('/')) {
            const qsizetype scheme = target.indexOf("://");
            const QByteArray schemeName = target.first(qMax<qsizetype>(scheme, 0)).toByteArray();
            if (scheme <= 0 || (schemeName.compare("http", Qt::CaseInsensitive) != 0 &&
                                schemeName.compare("https", Qt::CaseInsensitive) != 0))
                throw TRefusal{400};
            const QByteArrayView rest = target.sliced(scheme + 3);
            qsizetype pathStart = rest.size();
            for (qsizetype i = 0; i < rest.size(); ++i) {
                if (rest[i] == '/' || rest[i] == '?') {
                    pathStart = i;
                    break;
                }
            }
            if (pathStart == 0)
                throw TRefusal{400};
            pathAndQuery = rest.sliced(pathStart);
        }
        const qsizetype hash = pathAndQuery.indexOf('#');
        if (hash >= 0)
            pathAndQuery = pathAndQuery.first(hash);
        const qsizetype question = pathAndQuery.indexOf('?');
        QByteArray rawPath =
            (question < 0 ? pathAndQuery : pathAndQuery.first(question)).toByteArray();
        if (question >= 0)
            request.Query = pathAndQuery.sliced(question + 1).toByteArray();
        if (rawPath.isEmpty())
            rawPath = "/";
        const QByteArray decoded = QByteArray::fromPercentEncoding(rawPath);
        // A NUL byte would cut the path short wherever it meets the file system.
        if (decoded.contains('\0'))
            throw TRefusal{400};
        request.Path = QString::fromUtf8(decoded);
    }

    // The headers.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        // Folded header lines are obsolete and a way to smuggle requests: refused.
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t'))
            throw TRefusal{400};
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !IsToken(line.first(colon)))
            throw TRefusal{400};
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (value.contains('\r') || value.contains('\0'))
            throw TRefusal{400};
        request.Headers.append({line.first(colon).toByteArray(), value.toByteArray()});
    }

    // A page of any web site can send its visitor's browser here through a name of its own that
    // resolves to 127.0.0.1 (DNS rebinding); the browser then sends that name as the Host. Only
    // the names of this machine (and those the person added) are answered. 421 says this server
    // does not serve that authority (RFC 9110, 15.5.20), which is the case, and no browser takes
    // it for a page of the site. A whole URL as the target names its host there.
    if (!FServer->HostAllowed(QByteArrayView(request.Header("Host"))))
        throw TRefusal{421};
    if (!target.startsWith('/') && target != "*") {
        const QByteArrayView rest = target.sliced(target.indexOf("://") + 3);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != '/' && rest[end] != '?')
            ++end;
        if (!FServer->HostAllowed(QString::fromLatin1(rest.first(end))))
            throw TRefusal{421};
    }

    // Keep-alive: the default of HTTP/1.1, asked for in HTTP/1.0.
    const QList<QByteArray> connection = HeaderTokens(request, "Connection");
    if (connection.contains("close"))
        FKeepAlive = false;
    else if (request.Version == "HTTP/1.0")
        FKeepAlive = connection.contains("keep-alive");
    else
        FKeepAlive = true;
    FClientCloses = !FKeepAlive;

    // The body: chunked, or by Content-Length, never both (a request carrying both is read
    // differently by different servers, the start of request smuggling).
    const QList<QByteArray> codings = HeaderTokens(request, "Transfer-Encoding");
    const bool hasLength = request.HasHeader("Content-Length");
    if (request.HasHeader("Transfer-Encoding")) {
        if (request.Version == "HTTP/1.0" || hasLength)
            throw TRefusal{400};
        if (codings != QList<QByteArray>{"chunked"})
            throw TRefusal{codings.isEmpty() || codings.last() != "chunked" ? 400 : 501};
        FBody = TBody::Chunked;
        FChunk = TChunk::Size;
        return;
    }
    if (hasLength) {
        QByteArray length;
        for (const QByteArray& value : HeaderTokens(request, "Content-Length")) {
            if (!length.isEmpty() && value != length)
                throw TRefusal{400};
            length = value;
        }
        bool ok = !length.isEmpty() && length.size() <= 18;
        for (char c : length)
            ok = ok && c >= '0' && c <= '9';
        if (!ok)
            throw TRefusal{400};
        FBodyLeft = length.toLongLong();
        if (FBodyLeft > FServer->MaxBodyBytes)
            throw TRefusal{413};
        FBody = FBodyLeft > 0 ? TBody::Length : TBody::None;
    }
}

bool THttpConnection::ReadBody() {
    if (FBody == TBody::Chunked)
        return ReadChunked();
    const qint64 take = qMin<qint64>(FBodyLeft, FInput.size());
    if (take > 0) {
        FExchange->Request.Body.append(FInput.constData(), take);
        FInput.remove(0, take);
        FBodyLeft -= take;
    }
    if (FBodyLeft > 0)
        return false;
    Dispatch();
    return true;
}

bool THttpConnection::ReadChunked() {
    QByteArray& body = FExchange->Request.Body;
    while (true) {
        switch (FChunk) {
        case TChunk::Size: {
            const qsizetype nl = FInput.indexOf('\n');
            if (nl < 0) {
                if (FInput.size() > MaxChunkLineBytes)
                    throw TRefusal{400};
                return false;
            }
            if (nl > MaxChunkLineBytes)
                throw TRefusal{400};
            QByteArray line = FInput.left(nl);
            FInput.remove(0, nl + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Chunk extensions (";name=value") carry nothing we use.
            const qsizetype semicolon = line.indexOf(';');
            if (semicolon >= 0)
                line.truncate(semicolon);
            line = line.trimmed();
            bool ok = !line.isEmpty() && line.size() <= 15;
            for (char c : line)
                ok = ok && QByteArrayView("0123456789abcdefABCDEF").contains(c);
            if (!ok)
                throw TRefusal{400};
            const qint64 size = line.toLongLong(nullptr, 16);
            if (size > FServer->MaxBodyBytes - body.size())
                throw TRefusal{413};
            FBodyLeft = size;
            FChunk = size == 0 ? TChunk::Trailers : TChunk::Data;
            break;
        }
        case TChunk::Data: {
            const qint64 take = qMin<qint64>(FBodyLeft, FInput.size());
            body.append(FInput.constData(), take);
            FInput.remove(0, take);
            FBodyLeft -= take;
            if (FBodyLeft > 0)
                return false;
            FChunk = TChunk::DataEnd;
            break;
        }
        case TChunk::DataEnd:
            if (FInput.startsWith("\r\n")) {
                FInput.remove(0, 2);
            } else if (FInput.startsWith('\n')) {
                FInput.remove(0, 1);
            } else if (FInput.isEmpty() || FInput == "\r") {
                return false;
            } else {
                throw TRefusal{400};
            }
            FChunk = TChunk::Size;
            break;
        case TChunk::Trailers: {
            // Trailer fields are read past and dropped; an empty line ends the body.
            const qsizetype nl = FInput.indexOf('\n');
            if (nl < 0) {
                if (FTrailerBytes + FInput.size() > FServer->MaxHeadBytes)
                    throw TRefusal{431};
                return false;
            }
            FTrailerBytes += nl + 1;
            if (FTrailerBytes > FServer->MaxHeadBytes)
                throw TRefusal{431};
            const bool empty = nl == 0 || (nl == 1 && FInput[0] == '\r');
            FInput.remove(0, nl + 1);
            if (!empty)
                break;
            // Handlers see a plain body of known length.
            QList<THttpHeader>& headers = FExchange->Request.Headers;
            headers.removeIf([](const THttpHeader& Header) {
                return Header.Name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
            });
            headers.append({"Content-Length", QByteArray::number(body.size())});
            Dispatch();
            return true;
        }
        }
    }
}

void THttpConnection::Admit() {
    // Past the cap in all the server is what is short, for every client alike: 503 (RFC 9110,
    // 15.6.4: overloaded for now). Past a client's own cap that client is asking too much while
    // others are still served: 429 (RFC 6585, 4), which tells it that it is the one to slow
    // down. Both carry Retry-After. Checked before a body is read, so a refused one is not
    // taken in; a body still arriving holds no place either, like a head.
    int inService = 0;
    int fromPeer = 0;
    for (const auto& connection : FServer->FSlots) {
        if (!connection || connection.get() == this || !connection->InService())
            continue;
        ++inService;
        if (connection->Peer().isEqual(FPeer))
            ++fromPeer;
    }
    int refusal = 0;
    if (inService >= qMax(1, FServer->MaxConnections))
        refusal = 503;
    else if (fromPeer >= qMax(1, FServer->MaxConnectionsPerClient))
        refusal = 429;
    // A client may wait a moment and come again: the server says how long.
    if (refusal != 0)
        Refuse(refusal, {"Retry-After: 5"});
}

void THttpConnection::Dispatch() {
    FState = TState::Waiting;
    THttpRequest& request = FExchange->Request;
    request.RemoteAddress = FPeer;
    request.LocalAddress = FLocalAddress;
    request.LocalPort = FLocalPort;

    // The cookie's session, when it still lives; a new one only when the handler asks for it
    // (StartSession), so a run of requests for files without cookies costs no memory.
    if (FServer->AutoStartSessions) {
        THttpSessions& sessions = FServer->Sessions();
        const QString id = SessionIdOf(request);
        if (!id.isEmpty())
            request.Session = sessions.Find(id);
        FExchange->FSessions = &sessions;
    }

    const std::shared_ptr<THttpExchange> exchange = FExchange;
    exchange->FSender = [weak = weak_from_this()](THttpExchange& Exchange) {
        if (const std::shared_ptr<THttpConnection> connection = weak.lock())
            connection->Respond(Exchange);
    };
    if (FServer->OnRequest) {
        try {
            FServer->OnRequest(exchange);
        } catch (...) {
            // A handler that failed answers 500, unless it had answered already.
            if (!exchange->Sent()) {
                exchange->Response = THttpResponse();
                exchange->Response.Status = 500;
            }
        }
    } else {
        exchange->Response.Status = 404;
    }
    // Nobody kept the exchange to answer it later: it goes out as it stands.
    if (FState != TState::Closed && FExchange == exchange && !exchange->Sent() &&
        exchange.use_count() <= 2)
        exchange->Send();
}

void THttpConnection::WriteHead(int Status, const QByteArray& Reason,
                                const QList<QByteArray>& Lines) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(Status) + ' ' + Reason + "\r\n";
    for (const QByteArray& line : Lines)
        head += line + "\r\n";
    head += "\r\n";
    Write(head);
}

void THttpConnection::Write(QByteArrayView Bytes) {
    // Straight to the socket while nothing waits before them: an answer the socket takes whole
    // goes out now, without a turn of the event loop and without a write notice.
    qsizetype done = 0;
    if (PendingOutput() == 0 && !FBroken && FState != TState::Closed && !Bytes.isEmpty()) {
        NoDelay();
        while (done < Bytes.size()) {
            const ssize_t sent = ::send(FSocket, Bytes.data() + done, size_t(Bytes.size() - done),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                done += sent;
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else {
                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    Broken();
                break;
            }
        }
    }
    if (done < Bytes.size())
        Enqueue(Bytes.sliced(done));
}

void THttpConnection::Enqueue(QByteArrayView Bytes) {
    if (FBroken || FState == TState::Closed || Bytes.isEmpty())
        return;
    if (FOutputSent > 0 && FOutputSent == FOutput.size()) {
        FOutput.clear();
        FOutputSent = 0;
    }
    FOutput.append(Bytes.data(), Bytes.size());
    SetWriting(true);
}

void THttpConnection::OnWritable() {
    if (FState == TState::Closed)
        return;
    bool moved = false;
    if (PendingOutput() > 0)
        NoDelay();
    while (PendingOutput() > 0) {
        const ssize_t sent = ::send(FSocket, FOutput.constData() + FOutputSent,
                                    size_t(PendingOutput()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            FOutputSent += sent;
            moved = true;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        Destroy();
        return;
    }
    if (PendingOutput() == 0) {
        FOutput.clear();
        FOutputSent = 0;
        SetWriting(false);
    }
    if (moved)
        Drained();
}

void THttpConnection::Drained() {
    if (FState == TState::Streaming) {
        Touch();
        Pump();
    } else if (FState == TState::Reading) {
        Touch();
    } else if (FState == TState::Closing && PendingOutput() == 0) {
        ShutdownWrite();
    }
}

void THttpConnection::Broken() {
    if (FBroken)
        return;
    FBroken = true;
    QMetaObject::invokeMethod(
        FServer,
        [weak = weak_from_this()] {
            if (const std::shared_ptr<THttpConnection> connection = weak.lock())
                connection->Destroy();
        },
        Qt::QueuedConnection);
}

void THttpConnection::Respond(THttpExchange& Exchange) {
    if (FState != TState::Waiting || FExchange.get() != &Exchange)
        return;
    const THttpResponse& response = Exchange.Response;
    int status = response.Status;
    // A final answer has a status from 200 to 999; anything else is the handler's fault.
    if (status < 200 || status > 999)
        status = 500;
    QByteArray reason =
        response.StatusText.isEmpty() ? THttpResponse::ReasonText(status) : response.StatusText;
    reason.replace('\r', ' ').replace('\n', ' ');
    // 204 and 304 never carry a body, not even a length.
    const bool bodiless = status == 204 || status == 304;

    QByteArray contentType = response.ContentType;
    // Checked as every other header is: a line break would let it write headers of its own.
    if (contentType.contains('\r') || contentType.contains('\n'))
        contentType.clear();
    QByteArray body;
    qint64 length = 0;
    std::unique_ptr<THttpFile> file;
    bool defaultPage = false;
    if (!response.FileName.isEmpty()) {
        file = OpenForSending(response.FileName, status);
        if (file) {
            length = file->Size;
        } else {
            defaultPage = true;
            reason = THttpResponse::ReasonText(status);
        }
    } else if (response.IsEmpty() && !bodiless) {
        defaultPage = true;
    } else {
        body = response.Body;
        length = body.size();
    }
    if (defaultPage) {
        contentType = "text/html";
        body = DefaultPage(status, reason);
        length = body.size();
    }
    if (FIsHead && !file && body.isEmpty()) {
        const QByteArray given = HeaderIn(response.Headers, "Content-Length").trimmed();
        bool ok = false;
        const qint64 givenLength = given.toLongLong(&ok);
        if (ok && givenLength >= 0)
            length = givenLength;
    }
    if (HeaderIn(response.Headers, "Connection").toLower().contains("close"))
        FKeepAlive = false;

    // The head is written into one buffer, with room for a small file after it.
    const bool withFile = file && !FIsHead && !bodiless && length <= FileBlockBytes;
    QByteArray head;
    head.reserve(320 + (withFile ? length : 0));
    const auto line = [&head](QByteArrayView Name, QByteArrayView Value) {
        head.append(Name).append(": ").append(Value).append("\r\n");
    };
    head.append("HTTP/1.1 ").append(QByteArray::number(status)).append(' ').append(reason);
    head.append("\r\n");
    if (!HasHeaderIn(response.Headers, "Date"))
        line("Date", HttpDate());
    if (!HasHeaderIn(response.Headers, "Server"))
        line("Server", FServer->ServerSoftwareBytes());
    if (!contentType.isEmpty())
        line("Content-Type", contentType);
    if (!bodiless)
        line("Content-Length", QByteArray::number(length));
    line("Connection", FKeepAlive ? "keep-alive" : "close");
    if (!Exchange.FNewSessionId.isEmpty())
        line("Set-Cookie", SessionCookieName.toByteArray() + '=' +
                               Exchange.FNewSessionId.toLatin1() + "; Path=/; HttpOnly");
    for (const THttpHeader& header : response.Headers) {
        const QByteArray& name = header.Name;
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Connection", Qt::CaseInsensitive) == 0 ||
            name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0 && !contentType.isEmpty())
            continue;
        // A line break in a header would let a value write headers of its own.
        if (!IsToken(name) || header.Value.contains('\r') || header.Value.contains('\n'))
            continue;
        line(name, header.Value);
    }
    head.append("\r\n");
    // A file that fits in one block goes out with the head in one write: a small page costs one
    // system call and one segment instead of two.
    if (withFile) {
        const qsizetype headSize = head.size();
        head.resize(headSize + length);
        if (ReadAt(*file, head.data() + headSize, length, 0)) {
            Write(head);
            Finished();
            return;
        }
        // It changed while being read: the blocks below tell the client by closing.
        head.truncate(headSize);
    }
    Write(head);

    if (FIsHead || bodiless) {
        Finished();
    } else if (file) {
        FFile = std::move(file);
        FFileOffset = 0;
        FFileLeft = length;
        FState = TState::Streaming;
        Touch();
        Pump();
    } else {
        Write(body);
        Finished();
    }
}

void THttpConnection::Refuse(int Status, const QList<QByteArray>& More) {
    FKeepAlive = false;
    const QByteArray reason = THttpResponse::ReasonText(Status);
    const QByteArray page = DefaultPage(Status, reason);
    WriteHead(Status, reason,
              QList<QByteArray>{"Date: " + HttpDate(), "Server: " + FServer->ServerSoftwareBytes(),
                                "Content-Type: text/html",
                                "Content-Length: " + QByteArray::number(page.size()),
                                "Connection: close"} +
                  More);
    Write(page);
    BeginClose();
}

void THttpConnection::Pump() {
    // The file goes from the page cache to the socket (sendfile) as fast as the socket takes it,
    // after whatever waits in the socket's buffer. When the socket is full, one block goes into
    // its buffer instead: its bytesWritten brings us back here once there is room again. A file
    // of any size costs about one block of memory.
    while (FState == TState::Streaming && FFileLeft > 0 && PendingOutput() == 0 && !FBroken) {
        NoDelay();
        const ssize_t sent = SendFileTo(FSocket, *FFile, FFileOffset, FFileLeft);
        if (sent > 0) {
            FFileLeft -= sent;
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            QByteArray block(qMin(FileBlockBytes, FFileLeft), Qt::Uninitialized);
            if (!ReadAt(*FFile, block.data(), block.size(), FFileOffset))
                break;
            FFileOffset += block.size();
            FFileLeft -= block.size();
            Enqueue(block);
            break;
        }
        if (sent == 0)
            break;
        // The client is gone (or the socket failed): nothing more to send.
        Destroy();
        return;
    }
    if (FState == TState::Streaming && FFileLeft > 0 && PendingOutput() == 0) {
        // The file shrank or could not be read: the length we promised cannot be kept, and only
        // closing the connection tells the client the body is short.
        Destroy();
        return;
    }
    if (FState == TState::Streaming && FFileLeft == 0) {
        FFile.reset();
        Finished();
    }
}

void THttpConnection::Finished() {
    if (FState == TState::Closed)
        return;
    FExchange.reset();
    if (!FKeepAlive) {
        // A client that said it closes and has nothing more on its way: the answer is out, so
        // the connection ends now instead of waiting a turn for the client's own close. Closing
        // with unread bytes would reset the connection and could lose the answer: then, and
        // for every close of ours, the lingering close below.
        int unread = 0;
        if (FClientCloses && FInput.isEmpty() && PendingOutput() == 0 && !FBroken &&
            ::ioctl(FSocket, FIONREAD, &unread) == 0 && unread == 0) {
            // Nothing unread: the close sends the end of the answer as a shutdown would.
            Destroy();
            return;
        }
        BeginClose();
        return;
    }
    FState = TState::Reading;
    ResetRequest();
    Touch();
    SetReading(true);
    ProcessInput();
}

void THttpConnection::BeginClose() {
    FState = TState::Closing;
    FInput.clear();
    FExchange.reset();
    FClosingSince = FServer->Now();
    Arm();
    // What the client sends now is read and dropped, however much it is.
    SetReading(true);
    if (PendingOutput() == 0)
        ShutdownWrite();
}

void THttpConnection::ShutdownWrite() {
    if (FWriteShut)
        return;
    FWriteShut = true;
    // The client sees the end of the answer now; we read on until it closes (or the linger time
    // passes), so what it still sends does not turn the close into a reset.
    ::shutdown(FSocket, SHUT_WR);
}

void THttpConnection::Destroy() {
    if (FState == TState::Closed)
        return;
    const bool waiting = FState == TState::Waiting;
    FState = TState::Closed;
    // The caller holds the connection for its call; this keeps it for the rest of this one.
    const std::shared_ptr<THttpConnection> keep = shared_from_this();
    FFile.reset();
    std::shared_ptr<THttpExchange> exchange = std::move(FExchange);
    // Closing the socket takes it out of epoll too.
    ::close(FSocket);
    FSocket = -1;
    FServer->Forget(std::uint32_t(FKey));
    // Last, with the connection already out of the server's list: OnClosed may send the
    // exchange (nothing happens) or stop the server.
    if (waiting && exchange && !exchange->Sent()) {
        exchange->FClosed = true;
        if (exchange->OnClosed)
            exchange->OnClosed();
    }
}

// ---- the server -------------------------------------------------------------------------------

namespace {

// An epoll key with this bit names a listener (its index below); without it, a connection's slot
// (the low 32 bits) and the slot's generation (the high ones).
constexpr std::uint64_t ListenerKey = std::uint64_t(1) << 63;
// Notices taken from epoll at one wake-up.
constexpr int EpollBatch = 64;
// A timer waits at most a day; a deadline further off is looked at again then.
constexpr qint64 LongestWaitMs = qint64(24) * 3600 * 1000;

} // namespace

THttpServer::THttpServer(QObject* Parent) : QObject(Parent) {}

THttpServer::~THttpServer() {
    Stop();
    FEpollNotifier.reset();
    if (FEpoll >= 0)
        ::close(FEpoll);
}

bool THttpServer::Start(quint16 Port) {
    Stop();
    if (FEpoll < 0) {
        FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (FEpoll < 0) {
            FErrorText = QStringLiteral("The web server could not watch its sockets: %1")
                             .arg(QString::fromLocal8Bit(strerror(errno)));
            FPortTaken = false;
            return false;
        }
        FEpollNotifier = std::make_unique<QSocketNotifier>(FEpoll, QSocketNotifier::Read);
        connect(FEpollNotifier.get(), &QSocketNotifier::activated, this, [this] { OnEpoll(); });
    }
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    FListeners = ListenOnLoopback(Port, &FErrorText, &error);
    FPortTaken = FListeners.empty() && error == QAbstractSocket::AddressInUseError;
    // The listeners bind; the connections are taken here, as descriptors: a socket object made
    // for each would cost more than the answer to a small file.
    for (const auto& listener : FListeners) {
        listener->pauseAccepting();
        TListener listening;
        listening.Fd = int(listener->socketDescriptor());
        listening.Address = listener->serverAddress();
        listening.Port = listener->serverPort();
        if (!Watch(listening.Fd, EPOLLIN, ListenerKey | FListening.size(), false)) {
            FErrorText = QStringLiteral("The web server could not watch its sockets: %1")
                             .arg(QString::fromLocal8Bit(strerror(errno)));
            FListening.clear();
            FListeners.clear();
            return false;
        }
        FListening.push_back(listening);
    }
    return !FListeners.empty();
}

void THttpServer::Stop() {
    // Closing a listener takes it out of epoll.
    FListening.clear();
    FListeners.clear();
    // A copy: each connection leaves its slot, and an OnClosed may stop us again.
    const std::vector<std::shared_ptr<THttpConnection>> connections = FSlots;
    for (const auto& connection : connections) {
        if (connection && connection->Open())
            connection->Shut();
    }
}

bool THttpServer::Active() const {
    return !FListeners.empty() && FListeners.front()->isListening();
}

quint16 THttpServer::Port() const {
    return Active() ? FListeners.front()->serverPort() : 0;
}

int THttpServer::OpenConnections() const {
    return FOpen;
}

bool THttpServer::Watch(int Fd, std::uint32_t Events, std::uint64_t Key, bool Added) {
    epoll_event event{};
    event.events = Events;
    event.data.u64 = Key;
    return ::epoll_ctl(FEpoll, Added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, Fd, &event) == 0;
}

void THttpServer::OnEpoll() {
    // Level-triggered: what is not taken now is told again at the next wake-up.
    epoll_event events[EpollBatch];
    int count = 0;
    do {
        count = ::epoll_wait(FEpoll, events, EpollBatch, 0);
    } while (count < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t key = events[i].data.u64;
        if (key & ListenerKey) {
            const std::size_t index = std::size_t(key & ~ListenerKey);
            if (index < FListening.size())
                Accept(index);
            continue;
        }
        const std::uint32_t slot = std::uint32_t(key);
        if (slot >= FSlots.size() || !FSlots[slot] || FSlots[slot]->Key() != key)
            continue;
        // A strong hold for the call: the connection may close and leave its slot meanwhile.
        const std::shared_ptr<THttpConnection> connection = FSlots[slot];
        connection->OnEvents(events[i].events);
    }
}

void THttpServer::Accept(std::size_t Index) {
    const TListener listener = FListening[Index];
    // Taken in a batch first and read after: a client's request often follows its connection by
    // a moment, and is there by then. A bounded batch: a flood of connections still lets the
    // event loop (and the connections waiting in epoll) have their turn.
    std::shared_ptr<THttpConnection> batch[EpollBatch];
    int taken = 0;
    while (taken < EpollBatch) {
        sockaddr_storage peerName{};
        socklen_t peerSize = sizeof peerName;
        const int socket = ::accept4(listener.Fd, reinterpret_cast<sockaddr*>(&peerName), &peerSize,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the waiting client stays queued, and the notice, which
                // would come again at once, rests a moment.
                const std::uint64_t key = ListenerKey | Index;
                Watch(listener.Fd, 0, key, true);
                QTimer::singleShot(100, this, [this, Index, key, fd = listener.Fd] {
                    if (Index < FListening.size() && FListening[Index].Fd == fd)
                        Watch(fd, EPOLLIN, key, true);
                });
            }
            break;
        }
        const QHostAddress peer(reinterpret_cast<const sockaddr*>(&peerName));
        // Every new connection is let in: what it will send is not known yet, and the caps
        // count requests, not sockets (see Admit). The sockets are bounded all the same: at the
        // bound the connection that has waited longest without a request gives its place up.
        // Only when every open one has a request in service is the new one closed unheard.
        if (FOpen >= qMax(1, MaxOpenConnections)) {
            std::shared_ptr<THttpConnection> yielding;
            std::pair<int, qint64> order;
            for (const auto& connection : FSlots) {
                if (!connection || connection->InService())
                    continue;
                const std::pair<int, qint64> its = connection->YieldOrder();
                if (!yielding || its < order) {
                    yielding = connection;
                    order = its;
                }
            }
            if (!yielding) {
                ::close(socket);
                continue;
            }
            yielding->Shut();
        }
        std::uint32_t slot = 0;
        if (!FFreeSlots.empty()) {
            slot = FFreeSlots.back();
            FFreeSlots.pop_back();
        } else {
            slot = std::uint32_t(FSlots.size());
            FSlots.emplace_back();
            FSlotGenerations.push_back(0);
        }
        const std::uint64_t key =
            (std::uint64_t(++FSlotGenerations[slot] & 0x7FFFFFFFu) << 32) | slot;
        auto connection = std::make_shared<THttpConnection>(this, key, socket, peer,
                                                            listener.Address, listener.Port);
        FSlots[slot] = connection;
        ++FOpen;
        connection->Begin();
        batch[taken++] = std::move(connection);
    }
    for (int i = 0; i < taken; ++i)
        batch[i]->Start();
}

qint64 THttpServer::Now() const {
    if (Clock)
        return Clock();
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

void THttpServer::Schedule(qint64 Due) {
    if (FChecking) {
        if (FNearest == 0 || Due < FNearest)
            FNearest = Due;
        return;
    }
    // Most deadlines come after the one the timer waits for already (a new connection's is 20
    // seconds off): the timer stays as it is.
    if (FTimer.isActive() && FTimerDue <= Due)
        return;
    FTimerDue = Due;
    FTimer.start(int(qBound(qint64(1), Due - Now(), LongestWaitMs)), this);
}

void THttpServer::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != FTimer.timerId()) {
        QObject::timerEvent(Event);
        return;
    }
    CheckDeadlines();
}

void THttpServer::CheckDeadlines() {
    FTimer.stop();
    // Each connection tells its next deadline as it is looked at; the timer is set once, for the
    // nearest.
    const bool nested = FChecking;
    FChecking = true;
    if (!nested)
        FNearest = 0;
    // A copy: a connection may leave its slot as it closes.
    const std::vector<std::shared_ptr<THttpConnection>> connections = FSlots;
    for (const auto& connection : connections) {
        if (connection && connection->Open())
            connection->CheckDeadlines();
    }
    if (nested)
        return;
    FChecking = false;
    if (FNearest != 0)
        Schedule(FNearest);
}

bool THttpServer::HostAllowed(QByteArrayView Authority) const {
    // What a browser on this machine sends nearly always, told without reading it as a name.
    const auto withPort = [&](QByteArrayView Name) {
        if (!Authority.startsWith(Name))
            return false;
        const QByteArrayView rest = Authority.sliced(Name.size());
        if (rest.isEmpty())
            return true;
        if (rest.size() < 2 || rest.size() > 6 || rest[0] != ':')
            return false;
        for (char c : rest.sliced(1)) {
            if (c < '0' || c > '9')
                return false;
        }
        return true;
    };
    if (withPort("127.0.0.1") || withPort("localhost") || withPort("[::1]"))
        return true;
    return HostAllowed(QString::fromLatin1(Authority));
}

bool THttpServer::HostAllowed(const QString& Authority) const {
    if (Authority.trimmed().isEmpty())
        return true;
    const QString host = THttpRequest::HostName(Authority);
    if (THttpRequest::IsLoopbackHost(host))
        return true;
    for (const QString& allowed : AllowedHosts) {
        if (!allowed.isEmpty() && THttpRequest::HostName(allowed) == host)
            return true;
    }
    return false;
}

const QByteArray& THttpServer::ServerSoftwareBytes() const {
    if (FServerSoftwareBytes.isEmpty() || FServerSoftwareOf != ServerSoftware) {
        FServerSoftwareOf = ServerSoftware;
        FServerSoftwareBytes = ServerSoftware.toUtf8();
    }
    return FServerSoftwareBytes;
}

void THttpServer::Forget(std::uint32_t Slot) {
    if (Slot >= FSlots.size() || !FSlots[Slot])
        return;
    FSlots[Slot].reset();
    FFreeSlots.push_back(Slot);
    --FOpen;
}
