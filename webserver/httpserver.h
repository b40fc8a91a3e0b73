#pragma once
// The program's own HTTP/1.1 server: loopback listeners on the thread that owns it (the
// user-interface thread), event-driven, no thread per connection: one epoll descriptor watches
// the listeners and every connection, one notifier wakes the thread for all of them, and one
// timer serves every connection's deadline. It reads requests (request line, headers, a
// body by Content-Length or chunked), keeps connections alive, answers HEAD without a body,
// refuses heads and bodies past their limits, heads that take too long, requests past the caps
// of requests in service and requests for host names that are not this machine's, keeps a bounded
// table of sessions (made when a handler asks for one) that expire after 30 minutes of disuse, and
// hands each complete request to OnRequest as an exchange. The handler
// answers at once or later (a CGI run): the connection reads its next request only after the
// exchange was sent. The framing serves every server of the program (the built-in web server,
// the agents' bridge).
#include <QBasicTimer>
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class THttpConnection;

struct THttpHeader {
    QByteArray Name;
    QByteArray Value;
};

// One session: its id (the cookie's value), its values and when it was last used.
class THttpSession {
public:
    QString Id;
    QMap<QString, QString> Values;
    QDateTime LastUsed;
};

// The session table of one server. A session lives until it has not been used for Timeout, or
// until the table is full and a new one needs its place (the one used least recently goes).
class THttpSessions {
public:
    // 30 minutes.
    static constexpr qint64 DefaultTimeoutMs = 1800000;
    qint64 TimeoutMs = DefaultTimeoutMs;
    // A session costs memory for as long as it lives: a client that never keeps its cookie must
    // not be able to grow the table without end.
    static constexpr int DefaultMaxSessions = 1024;
    int MaxSessions = DefaultMaxSessions;
    // The clock the expiry reads (UTC); tests move it.
    std::function<QDateTime()> Now;

    // The live session of Id, null when there is none or it has expired (an expired one is
    // removed).
    std::shared_ptr<THttpSession> Find(const QString& Id);
    // A new session with a fresh random id; it stores "StartTime" with the current time as text.
    // A full table first loses its expired sessions, then the one used least recently.
    std::shared_ptr<THttpSession> Create();
    // Ends the session of Id (nothing when there is none).
    void End(const QString& Id);
    int Count() const { return FSessions.size(); }

private:
    QDateTime Current() const;
    static constexpr qint64 PurgeIntervalMs = 60000;
    QMap<QString, std::shared_ptr<THttpSession>> FSessions;
    QDateTime FLastPurge;
};

class THttpRequest {
public:
    QByteArray Method;  // as sent: "GET", "POST", "HEAD"...
    QByteArray Version; // the request line's protocol text: "HTTP/1.1"
    QByteArray Target;  // the request line's target as received: path and query (or a whole
                        // "http://host/path" URL)
    QString Path;       // the target's path, percent-decoded (UTF-8), without the query
    QByteArray Query;   // the raw query text, without "?"
    // As received, except that a chunked body arrives decoded: its Transfer-Encoding header is
    // replaced by the Content-Length of the decoded body, so handlers see one kind of body.
    QList<THttpHeader> Headers;
    QByteArray Body;
    QHostAddress RemoteAddress;
    QHostAddress LocalAddress;
    quint16 LocalPort = 0;
    // The session of the request's cookie, null when it came without a live one (until the
    // handler starts one: THttpExchange::StartSession).
    std::shared_ptr<THttpSession> Session;

    // The value of header Name, names compared without regard to case; empty when missing.
    QByteArray Header(QByteArrayView Name) const;
    bool HasHeader(QByteArrayView Name) const;
    // The Host header as received (it may carry ":" and the port).
    QString Host() const { return QString::fromLatin1(Header("Host")); }
    // The value of query or form parameter Name ("a=1&b=2", "+" a blank, percent-decoded):
    // the query first, then an "application/x-www-form-urlencoded" body.
    QString Param(const QString& Name) const;
    // The client is this machine (127.0.0.1, ::1, or an IPv4 loopback address mapped to IPv6).
    bool FromLoopback() const;
    // The host name of a Host header or of a URL's authority ("Example.com:80" -> "example.com",
    // "[::1]:8089" -> "::1"): lower case, without the port, brackets and a final dot.
    static QString HostName(QStringView Authority);
    // Host (a name as HostName gives it) is this machine by every resolver: "localhost", an
    // address of 127.0.0.0/8 or ::1.
    static bool IsLoopbackHost(const QString& Host);
};

class THttpResponse {
public:
    int Status = 200;
    // Empty: the standard text of Status.
    QByteArray StatusText;
    // Empty: no Content-Type header (the default reply sets its own).
    QByteArray ContentType;
    // More headers, sent as they stand after the server's own (Date, Content-Length,
    // Connection, Set-Cookie). A "Content-Length", "Connection" or "Transfer-Encoding" given here
    // is not sent twice: the server's own wins ("Connection: close" here still closes the
    // connection after the answer). A "Date" or "Server" here replaces the server's. One
    // exception: the answer to HEAD with no body and no file takes its Content-Length from here
    // when given, so a handler can answer HEAD with the size alone.
    QList<THttpHeader> Headers;
    QByteArray Body;
    // When set, the body is this file, sent from disk in blocks (Body is ignored).
    QString FileName;
    // Nothing set at all (no content type, body or file): the server sends its default reply,
    // a short HTML page naming the status.
    bool IsEmpty() const;
    // The standard reason text of a status ("Not Found"), "Unknown" for others.
    static QByteArray ReasonText(int Status);
};

// One request and its answer. The handler fills Response and calls Send once, on the server's
// thread, now or later. An exchange whose connection is gone can still be sent (nothing
// happens); Closed tells, and OnClosed runs when the client goes away before the answer.
class THttpExchange {
public:
    THttpRequest Request;
    THttpResponse Response;

    // Writes the response (or the default reply). Later calls do nothing. An exchange the handler
    // neither sent nor kept when OnRequest returned is sent then, so a client never waits on an
    // exchange nobody holds.
    void Send();
    bool Sent() const { return FSent; }
    // The request's session, started now when it came without one (the answer then sets the
    // cookie); null when the server keeps no sessions. Only handlers that use a session call it,
    // so a request for a file costs no session.
    std::shared_ptr<THttpSession> StartSession();
    // The session this exchange started (its cookie goes out with the answer); empty when none.
    QString NewSessionId() const { return FNewSessionId; }
    // The client closed the connection (or the server stopped) before the answer went out.
    bool Closed() const { return FClosed; }
    std::function<void()> OnClosed;

    // An exchange not tied to a connection: Send calls Sender with the exchange (tests, and
    // callers that answer in-process).
    static std::shared_ptr<THttpExchange>
    Detached(std::function<void(THttpExchange&)> Sender = nullptr);

private:
    friend class THttpConnection;
    friend class THttpServer;
    bool FSent = false;
    bool FClosed = false;
    std::function<void(THttpExchange&)> FSender;
    THttpSessions* FSessions = nullptr;
    QString FNewSessionId;
};

class THttpServer : public QObject {
    Q_OBJECT
public:
    explicit THttpServer(QObject* Parent = nullptr);
    ~THttpServer() override;

    // The software name of the Server header and of CGI's SERVER_SOFTWARE.
    QString ServerSoftware = QStringLiteral("Corvel PHP built-in web server");
    // Limits: a request head (request line and headers) and a body past these are refused
    // (431 and 413) and the connection closed.
    qsizetype MaxHeadBytes = 64 * 1024;
    qsizetype MaxBodyBytes = 256 * 1024 * 1024;
    // A connection with nothing moving (no byte read or written) is closed after this long.
    int IdleTimeoutMs = 60000;
    // The whole head of a request (request line and headers) must arrive within this time from
    // its first byte (from the connection's start for its first request), however steadily it
    // trickles in: a client sending a header line now and then would otherwise hold its
    // connection for ever. Past it the client gets 408; a new connection that sent nothing at
    // all is closed without a word.
    int HeadTimeoutMs = 20000;
    // Requests in service at once (their head arrived whole, the answer has not gone out yet),
    // in all and from one client address; a request past them is answered at once and its
    // connection closed (see THttpConnection::Admit for the statuses). Only requests count: a
    // connection idle between requests or still receiving its head holds no place here, so
    // slow or silent clients cannot keep a request that arrives whole from being served (every
    // program on this machine is one client address, the developer's browser among them).
    int MaxConnections = 256;
    int MaxConnectionsPerClient = 128;
    // Sockets open at once of every kind. Connections without a request in service are held
    // each by its own deadline (HeadTimeoutMs, IdleTimeoutMs); when this many are open, a new
    // connection takes the place of the one that has waited longest without a request, so a
    // flood of slow clients costs a bounded number of sockets and still lets a new one in.
    int MaxOpenConnections = 512;
    // The clock of the deadlines above (milliseconds, only differences count). Tests move it and
    // call CheckDeadlines.
    std::function<qint64()> Clock;
    // Every connection's deadline checked against Clock now (the server also does it on timers).
    void CheckDeadlines();
    // Host names answered besides this machine's own (see THttpRequest::IsLoopbackHost), as
    // HostName gives them. A request naming another host gets 421: a page of any web site could
    // otherwise reach this server through a name of its own that resolves to 127.0.0.1.
    QStringList AllowedHosts;
    // A request's Host (and the authority of an absolute target) is one this server answers:
    // loopback, one of AllowedHosts, or none given.
    bool HostAllowed(const QString& Authority) const;
    bool HostAllowed(QByteArrayView Authority) const;
    // Handlers may start sessions (THttpExchange::StartSession); false: no session is kept.
    bool AutoStartSessions = true;
    THttpSessions& Sessions() { return FSessions; }

    // The handler of every complete request.
    std::function<void(const std::shared_ptr<THttpExchange>&)> OnRequest;

    // Listens on Port of 127.0.0.1 and ::1 (the second only where the machine has IPv6). Port 0
    // picks a free port (see Port), the same for both. False with ErrorText naming the port when
    // 127.0.0.1 could not be bound, or when another program holds the port on ::1 (a browser
    // asking for "localhost" would reach that program). A running server is stopped first.
    bool Start(quint16 Port);
    // Closes the listening sockets and every connection; exchanges still open are marked closed.
    void Stop();
    bool Active() const;
    quint16 Port() const;
    QString ErrorText() const { return FErrorText; }
    // The last Start failed because another program holds the port.
    bool PortTaken() const { return FPortTaken; }
    // Connections open now (a connection waiting for its handler's answer counts).
    int OpenConnections() const;
    // Bytes read from clients since the server was made (every connection): lets a caller see
    // that what it sent has arrived before it sends more.
    qint64 ReceivedBytes() const { return FReceivedBytes; }

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    // ServerSoftware as UTF-8, made again only when it changes.
    const QByteArray& ServerSoftwareBytes() const;
    mutable QString FServerSoftwareOf;
    mutable QByteArray FServerSoftwareBytes;
    // A listening socket: its descriptor (its QTcpServer owns it) and address.
    struct TListener {
        int Fd = -1;
        QHostAddress Address;
        quint16 Port = 0;
    };
    // What epoll said is ready, for the listeners and every connection.
    void OnEpoll();
    // Takes every connection waiting on listener Index.
    void Accept(std::size_t Index);
    // Watches Fd for Events under Key (the first time: added); false when epoll refused.
    bool Watch(int Fd, std::uint32_t Events, std::uint64_t Key, bool Added);
    // A connection has a deadline at Due (by Now): the timer fires by then.
    void Schedule(qint64 Due);
    void Forget(std::uint32_t Slot);
    qint64 Now() const;
    friend class THttpConnection;
    std::vector<std::unique_ptr<QTcpServer>> FListeners;
    std::vector<TListener> FListening;
    int FEpoll = -1;
    std::unique_ptr<QSocketNotifier> FEpollNotifier;
    // The connections, each in a slot its epoll key names with the slot's generation (so a
    // notice for a connection that closed earlier in the same batch finds nothing); free slots
    // are taken again first.
    std::vector<std::shared_ptr<THttpConnection>> FSlots;
    std::vector<std::uint32_t> FSlotGenerations;
    std::vector<std::uint32_t> FFreeSlots;
    int FOpen = 0;
    // The one timer of every deadline, and when it fires (by Now); while CheckDeadlines looks at
    // every connection it only gathers the nearest.
    QBasicTimer FTimer;
    qint64 FTimerDue = 0;
    bool FChecking = false;
    qint64 FNearest = 0;
    THttpSessions FSessions;
    QString FErrorText;
    bool FPortTaken = false;
    qint64 FReceivedBytes = 0;
};
