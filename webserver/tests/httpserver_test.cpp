// The HTTP server over real sockets on a free loopback port, driven by a raw client (QTcpSocket,
// to send exactly the bytes a case needs and to see exactly what comes back) and by curl (what a
// real client meets: connection reuse, 100-continue, chunked uploads, cookies, large downloads).
#include "webserver/httpserver.h"

#include "tests/support/eventwait.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TReply {
    int Status = 0;
    QList<THttpHeader> Headers;
    QByteArray Body;

    QByteArray Header(QByteArrayView Name) const {
        for (const THttpHeader& header : Headers) {
            if (header.Name.compare(Name, Qt::CaseInsensitive) == 0)
                return header.Value;
        }
        return {};
    }
    int Count(QByteArrayView Name) const {
        int count = 0;
        for (const THttpHeader& header : Headers)
            count += header.Name.compare(Name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        return count;
    }
};

// A client that sends raw bytes and reads whole answers off the stream, so a test sees exactly
// where one answer ends and the next begins.
class TClient {
public:
    // From Source when given (another address of 127.0.0.0/8: another client).
    explicit TClient(quint16 Port, const QHostAddress& Address = QHostAddress::LocalHost,
                     const QHostAddress& Source = QHostAddress()) {
        FSocket.setProxy(QNetworkProxy::NoProxy);
        if (!Source.isNull())
            FSocket.bind(Source);
        QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { Input += FSocket.readAll(); });
        QObject::connect(&FSocket, &QTcpSocket::disconnected, [this] {
            if (FSocket.isOpen())
                Input += FSocket.readAll();
        });
        FSocket.connectToHost(Address, Port);
    }

    bool Connected() {
        return WaitUntil([&] {
                   return FSocket.state() == QAbstractSocket::ConnectedState ||
                          FSocket.state() == QAbstractSocket::UnconnectedState;
               }) &&
               FSocket.state() == QAbstractSocket::ConnectedState;
    }
    void Send(QByteArrayView Bytes) {
        if (FSocket.state() != QAbstractSocket::ConnectedState) {
            ASSERT_TRUE(Connected());
        }
        FSocket.write(Bytes.data(), Bytes.size());
        FSocket.flush();
    }
    // The next whole answer (an answer to HEAD has no body whatever its length says); nothing
    // when none comes.
    std::optional<TReply> Next(bool Head = false) {
        std::optional<TReply> reply;
        WaitUntil([&] {
            reply = TryParse(Head);
            return reply.has_value() || Closed();
        });
        if (!reply)
            reply = TryParse(Head);
        return reply;
    }
    // Count answers to requests sent at once (pipelined); fewer when the connection closes.
    std::vector<TReply> NextMany(int Count) {
        std::vector<TReply> replies;
        WaitUntil(
            [&] {
                while (std::optional<TReply> reply = TryParse(false))
                    replies.push_back(*reply);
                return int(replies.size()) >= Count || Closed();
            },
            60000);
        return replies;
    }
    bool Closed() const { return FSocket.state() == QAbstractSocket::UnconnectedState; }
    bool WaitClosed() {
        return WaitUntil([&] { return Closed(); });
    }
    void Abort() { FSocket.abort(); }

    QTcpSocket& Socket() { return FSocket; }
    QByteArray Input;

private:
    std::optional<TReply> TryParse(bool Head) {
        const qsizetype end = Input.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QList<QByteArray> lines = Input.left(end).split('\n');
        TReply reply;
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2)
            return std::nullopt;
        reply.Status = statusLine[1].toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            reply.Headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
        }
        const qsizetype length =
            Head || reply.Status == 100 ? 0 : reply.Header("Content-Length").toLongLong();
        if (Input.size() < end + 4 + length)
            return std::nullopt;
        reply.Body = Input.mid(end + 4, length);
        Input.remove(0, end + 4 + length);
        return reply;
    }

    QTcpSocket FSocket;
};

struct TCurl {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs curl without blocking the event loop the server lives on.
TCurl RunCurl(const QStringList& Arguments) {
    QProcess process;
    process.start(QStringLiteral("curl"),
                  QStringList{"--silent", "--show-error", "--noproxy", "*"} + Arguments);
    TCurl result;
    if (!process.waitForStarted())
        return result;
    WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = process.readAllStandardOutput();
    result.Err = process.readAllStandardError();
    return result;
}

bool HaveCurl() {
    return !QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty();
}

bool MachineHasIpv6Loopback() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

QByteArray RandomBytes(qsizetype Size, quint32 Seed) {
    QByteArray bytes(Size, Qt::Uninitialized);
    QRandomGenerator generator(Seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), Size / 4);
    return bytes;
}

// A server on a free loopback port whose handler answers by path: "/echo" sends the request body
// back, "/hold" keeps the exchange for the test to answer later, "/session..." starts a session,
// everything else answers the path. Every request is recorded.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.OnRequest = [this](const std::shared_ptr<THttpExchange>& Exchange) {
            const QString path = Exchange->Request.Path;
            if (path.startsWith("/session"))
                Exchange->StartSession();
            Requests.append(Exchange->Request);
            if (Handler && Handler(Exchange))
                return;
            if (path == "/hold") {
                Held.push_back(Exchange);
                return;
            }
            Exchange->Response.ContentType = "text/plain";
            Exchange->Response.Body =
                path == "/echo" ? Exchange->Request.Body : ("path " + path.toUtf8());
            Exchange->Send();
        };
        ASSERT_TRUE(Server.Start(0)) << Server.ErrorText().toStdString();
        Port = Server.Port();
        ASSERT_NE(Port, 0);
    }

    QString Url(const QString& Path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(Path);
    }

    THttpServer Server;
    quint16 Port = 0;
    QList<THttpRequest> Requests;
    std::vector<std::shared_ptr<THttpExchange>> Held;
    // Answers first when set; true when it took the exchange.
    std::function<bool(const std::shared_ptr<THttpExchange>&)> Handler;
};

// ---- listening ------------------------------------------------------------------------------

TEST_F(HttpServerTest, ListensOnBothLoopbacksOnOnePortAndNowhereElse) {
    EXPECT_TRUE(Server.Active());
    TClient v4(Port);
    v4.Send("GET /four HTTP/1.1\r\nHost: localhost\r\n\r\n");
    auto reply = v4.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Body, "path /four");
    EXPECT_TRUE(Requests.last().FromLoopback());
    EXPECT_EQ(Requests.last().LocalPort, Port);

    if (MachineHasIpv6Loopback()) {
        TClient v6(Port, QHostAddress::LocalHostIPv6);
        v6.Send("GET /six HTTP/1.1\r\nHost: localhost\r\n\r\n");
        reply = v6.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Body, "path /six");
        EXPECT_TRUE(Requests.last().FromLoopback());
        EXPECT_EQ(Requests.last().RemoteAddress, QHostAddress::LocalHostIPv6);
    }

    // Every address of this machine that is not a loopback one refuses the port.
    int tried = 0;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.isLinkLocal())
            continue;
        ++tried;
        TClient outside(Port, address);
        EXPECT_FALSE(outside.Connected()) << address.toString().toStdString();
        EXPECT_EQ(outside.Socket().error(), QAbstractSocket::ConnectionRefusedError)
            << address.toString().toStdString();
    }
    if (tried == 0)
        std::printf("no address but loopback on this machine: the outside check did not run\n");
}

TEST(HttpServerStart, ABindFailureNamesThePort) {
    struct TCase {
        const char* Name;
        QHostAddress Taken;
    };
    const TCase cases[] = {
        {"127.0.0.1 taken", QHostAddress(QHostAddress::LocalHost)},
        {"::1 taken", QHostAddress(QHostAddress::LocalHostIPv6)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Taken.protocol() == QAbstractSocket::IPv6Protocol && !MachineHasIpv6Loopback())
            continue;
        QTcpServer other;
        ASSERT_TRUE(other.listen(c.Taken, 0));
        THttpServer server;
        EXPECT_FALSE(server.Start(other.serverPort()));
        EXPECT_FALSE(server.Active());
        EXPECT_EQ(server.Port(), 0);
        EXPECT_TRUE(server.ErrorText().contains(QString::number(other.serverPort())))
            << server.ErrorText().toStdString();
    }
}

// ---- connections kept and closed ------------------------------------------------------------

TEST_F(HttpServerTest, KeepsConnectionsAliveAsTheVersionAndConnectionHeaderSay) {
    struct TCase {
        const char* Version;
        const char* Connection; // empty: no header
        bool KeptOpen;
    };
    const TCase cases[] = {
        {"HTTP/1.1", "", true},
        {"HTTP/1.1", "close", false},
        {"HTTP/1.1", "Keep-Alive, Close", false},
        {"HTTP/1.0", "", false},
        {"HTTP/1.0", "keep-alive", true},
        {"HTTP/1.0", "Keep-Alive", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Version) + " / " + c.Connection);
        TClient client(Port);
        QByteArray request = QByteArray("GET /first ") + c.Version + "\r\nHost: localhost\r\n";
        if (*c.Connection)
            request += QByteArray("Connection: ") + c.Connection + "\r\n";
        client.Send(request + "\r\n");
        auto reply = client.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Body, "path /first");
        EXPECT_EQ(reply->Header("Connection"), c.KeptOpen ? "keep-alive" : "close");
        if (c.KeptOpen) {
            client.Send(request + "\r\n");
            reply = client.Next();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->Body, "path /first");
            EXPECT_FALSE(client.Closed());
            EXPECT_EQ(Server.OpenConnections(), 1);
        } else {
            EXPECT_TRUE(client.WaitClosed());
            EXPECT_TRUE(client.Input.isEmpty());
        }
        client.Abort();
        ASSERT_TRUE(WaitUntil([&] { return Server.OpenConnections() == 0; }));
    }
}

TEST_F(HttpServerTest, CurlReusesTheConnectionForItsSecondRequest) {
    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    const TCurl curl = RunCurl({"--verbose", Url("/a"), Url("/b")});
    ASSERT_EQ(curl.ExitCode, 0) << curl.Err.toStdString();
    EXPECT_EQ(curl.Out, "path /apath /b");
    EXPECT_TRUE(curl.Err.contains("Re-using existing connection")) << curl.Err.toStdString();
}

TEST_F(HttpServerTest, AnIdleConnectionIsClosedAfterTheTimeOut) {
    Server.IdleTimeoutMs = 50;
    // One that never sends, one that stops after an answer, one that stops half-way.
    TClient silent(Port);
    TClient answered(Port);
    answered.Send("GET /a HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(answered.Next());
    TClient halfway(Port);
    halfway.Send("GET /a HTTP/1.1\r\nHost:");
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_TRUE(answered.WaitClosed());
    EXPECT_TRUE(halfway.WaitClosed());
    EXPECT_EQ(Requests.size(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Server.OpenConnections() == 0; }));
}

TEST_F(HttpServerTest, AConnectionWaitingForItsAnswerIsNotTimedOut) {
    Server.IdleTimeoutMs = 50;
    TClient client(Port);
    client.Send("GET /hold HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Held.size() == 1; }));
    // A connection opened after the request was handed over is timed out: the waiting one would
    // have been too by then.
    TClient later(Port);
    ASSERT_TRUE(later.Connected());
    ASSERT_TRUE(later.WaitClosed());
    EXPECT_FALSE(client.Closed());
    EXPECT_EQ(Server.OpenConnections(), 1);
    Held[0]->Response.Body = "late";
    Held[0]->Send();
    auto reply = client.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Body, "late");
}

// ---- reading requests -----------------------------------------------------------------------

TEST_F(HttpServerTest, ReadsMethodPathAndQueryAsSent) {
    struct TCase {
        QByteArray RequestLine;
        QByteArray Method;
        QString Path;
        QByteArray Query;
    };
    const TCase cases[] = {
        {"GET / HTTP/1.1", "GET", "/", ""},
        {"GET /a%20b/%C3%A9t%C3%A9.php?x=1&y=%20 HTTP/1.1", "GET", "/a b/été.php", "x=1&y=%20"},
        {"POST /plus+sign?q=a+b HTTP/1.1", "POST", "/plus+sign", "q=a+b"},
        {"PROPFIND /dav/ HTTP/1.1", "PROPFIND", "/dav/", ""},
        {"get /lower HTTP/1.1", "get", "/lower", ""},
        {"GET /%2e%2e/x HTTP/1.1", "GET", "/../x", ""},
        {"GET http://localhost:8089/p/q?z=1 HTTP/1.1", "GET", "/p/q", "z=1"},
        {"GET HTTP://LOCALHOST HTTP/1.1", "GET", "/", ""},
        {"GET http://127.0.0.1?only HTTP/1.1", "GET", "/", "only"},
        {"OPTIONS * HTTP/1.1", "OPTIONS", "*", ""},
        {"GET /empty? HTTP/1.1", "GET", "/empty", ""},
    };
    TClient client(Port);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.RequestLine.toStdString());
        Requests.clear();
        client.Send(c.RequestLine + "\r\nHost: localhost\r\n\r\n");
        auto reply = client.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Status, 200);
        ASSERT_EQ(Requests.size(), 1);
        EXPECT_EQ(Requests[0].Method, c.Method);
        EXPECT_EQ(Requests[0].Path, c.Path);
        EXPECT_EQ(Requests[0].Query, c.Query);
        EXPECT_EQ(Requests[0].Target, c.RequestLine.split(' ')[1]);
    }
}

TEST_F(HttpServerTest, ReadsHeadersAndBareLineFeeds) {
    TClient client(Port);
    client.Send("\r\nPOST /echo HTTP/1.1\nHost: localhost:8\nX-Spaced:   padded value  \n"
                "Content-Length: 3\n\nabc");
    auto reply = client.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Body, "abc");
    ASSERT_EQ(Requests.size(), 1);
    EXPECT_EQ(Requests[0].Host(), "localhost:8");
    EXPECT_EQ(Requests[0].Header("x-spaced"), "padded value");
    EXPECT_EQ(Requests[0].Version, "HTTP/1.1");
}

TEST_F(HttpServerTest, RefusesMalformedAndOversizedRequestsAndCloses) {
    Server.MaxHeadBytes = 1024;
    Server.MaxBodyBytes = 100;
    struct TCase {
        const char* Name;
        QByteArray Request;
        int Status;
    };
    const TCase cases[] = {
        {"head past its limit", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(2000, 'a') + "\r\n\r\n",
         431},
        {"head past its limit, unfinished", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(2000, 'a'),
         431},
        {"request line past the limit", "GET /" + QByteArray(2000, 'a') + " HTTP/1.1\r\n\r\n", 431},
        {"body past its limit", "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
        {"body past its limit, client waiting",
         "POST / HTTP/1.1\r\nContent-Length: 101\r\nExpect: 100-continue\r\n\r\n", 413},
        {"chunked body past its limit",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'x') +
             "\r\n40\r\n" + QByteArray(64, 'x') + "\r\n0\r\n\r\n",
         413},
        {"no request line", "GARBAGE\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"two blanks", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"not HTTP", "GET / FTP/1.1\r\n\r\n", 400},
        {"target neither path nor URL", "GET index.html HTTP/1.1\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nBad Header\r\n\r\n", 400},
        {"blank before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        {"folded header", "GET / HTTP/1.1\r\nX-A: 1\r\n  more\r\n\r\n", 400},
        {"NUL in the path", "GET /a%00.php HTTP/1.1\r\n\r\n", 400},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"length and chunked",
         "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400},
        {"chunked in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400},
        {"chunk size not hex", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk without its line end",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nabc\r\n0\r\n\r\n", 400},
        {"coding we cannot undo", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         501},
        {"version 2", "GET / HTTP/2.0\r\n\r\n", 505},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Requests.clear();
        TClient client(Port);
        client.Send(c.Request);
        auto reply = client.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Status, c.Status);
        EXPECT_EQ(reply->Header("Connection"), "close");
        EXPECT_TRUE(reply->Body.contains("<h1>" + QByteArray::number(c.Status) + ' '));
        EXPECT_TRUE(client.WaitClosed());
        EXPECT_TRUE(client.Input.isEmpty()) << client.Input.toStdString();
        EXPECT_TRUE(Requests.isEmpty());
    }
    EXPECT_TRUE(WaitUntil([&] { return Server.OpenConnections() == 0; }));
}

TEST_F(HttpServerTest, CurlSeesTheRefusalOfAnUploadPastTheLimitWhileStillSending) {
    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    Server.MaxBodyBytes = 64 * 1024;
    QTemporaryDir dir;
    const QString upload = dir.filePath("upload.bin");
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RandomBytes(8 * 1024 * 1024, 3));
    }
    // Without waiting for 100 Continue curl is still sending when the refusal comes; the
    // connection must not be reset under it, or curl sees an error instead of the answer.
    for (const char* expect : {"Expect:", "Expect: 100-continue"}) {
        SCOPED_TRACE(expect);
        const TCurl curl = RunCurl({"-H", expect, "--data-binary", "@" + upload, "--write-out",
                                    "%{http_code}", "--output", "/dev/null", Url("/echo")});
        EXPECT_EQ(curl.ExitCode, 0) << curl.Err.toStdString();
        EXPECT_EQ(curl.Out, "413");
    }
    EXPECT_TRUE(Requests.isEmpty());
}

TEST_F(HttpServerTest, RequestsWithinTheLimitsPass) {
    Server.MaxHeadBytes = 1024;
    Server.MaxBodyBytes = 100;
    TClient client(Port);
    const QByteArray head = "POST /echo HTTP/1.1\r\nContent-Length: 100\r\nX-Pad: ";
    // The head exactly at its limit, the body exactly at its.
    const QByteArray request =
        head + QByteArray(1024 - head.size() - 4, 'p') + "\r\n\r\n" + QByteArray(100, 'b');
    client.Send(request);
    auto reply = client.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 200);
    EXPECT_EQ(reply->Body, QByteArray(100, 'b'));
}

TEST_F(HttpServerTest, ABodyArrivingInPiecesIsReadWhole) {
    struct TCase {
        const char* Name;
        QByteArray Request;
        QByteArray Body;
    };
    const TCase cases[] = {
        {"by length",
         "POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
         "26\r\n\r\nabcdefghijklmnopqrstuvwxyz",
         "abcdefghijklmnopqrstuvwxyz"},
        {"chunked, with extensions and trailers",
         "POST /echo HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5;name=value\r\nhello\r\nA\r\n, chunked \r\n5\r\nworld\r\n0\r\nX-Trailer: 1\r\n\r\n",
         "hello, chunked world"},
        {"chunked, bare line feeds",
         "POST /echo HTTP/1.1\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n", "abc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Requests.clear();
        TClient client(Port);
        ASSERT_TRUE(client.Connected());
        // Pieces cut every 7 bytes and between every CR and its LF; each piece has reached the
        // server before the next is sent.
        qsizetype sent = 0;
        const qint64 receivedBefore = Server.ReceivedBytes();
        for (qsizetype i = 1; i <= c.Request.size(); ++i) {
            if (i < c.Request.size() && i % 7 != 0 && c.Request[i - 1] != '\r')
                continue;
            EXPECT_TRUE(Requests.isEmpty()) << "handed over before byte " << sent;
            client.Send(QByteArrayView(c.Request).sliced(sent, i - sent));
            sent = i;
            ASSERT_TRUE(WaitUntil([&] { return Server.ReceivedBytes() - receivedBefore == sent; }));
        }
        auto reply = client.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Body, c.Body);
        ASSERT_EQ(Requests.size(), 1);
        // A decoded chunked body reaches the handler as a body of known length.
        EXPECT_EQ(Requests[0].Header("Content-Length"), QByteArray::number(c.Body.size()));
        EXPECT_FALSE(Requests[0].HasHeader("Transfer-Encoding"));
    }
}

TEST_F(HttpServerTest, AnswersExpectContinueBeforeTheBodyIsSent) {
    TClient client(Port);
    client.Send("POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    auto interim = client.Next();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->Status, 100);
    EXPECT_TRUE(Requests.isEmpty());
    client.Send("body");
    auto reply = client.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 200);
    EXPECT_EQ(reply->Body, "body");
}

TEST_F(HttpServerTest, CurlUploadsChunkedAndWithExpectContinue) {
    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    QTemporaryDir dir;
    const QString upload = dir.filePath("upload.bin");
    const QByteArray bytes = RandomBytes(300 * 1024 + 3, 7);
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    struct TCase {
        const char* Name;
        QStringList Arguments;
        QByteArray Seen; // in curl's verbose output
    };
    const TCase cases[] = {
        {"chunked", {"-H", "Transfer-Encoding: chunked"}, "Transfer-Encoding: chunked"},
        {"100-continue", {"-H", "Expect: 100-continue"}, "< HTTP/1.1 100 Continue"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Requests.clear();
        const TCurl curl = RunCurl(
            c.Arguments + QStringList{"--verbose", "--data-binary", "@" + upload, Url("/echo")});
        ASSERT_EQ(curl.ExitCode, 0) << curl.Err.toStdString();
        EXPECT_TRUE(curl.Out == bytes) << curl.Out.size() << " bytes back";
        EXPECT_TRUE(curl.Err.contains(c.Seen)) << curl.Err.toStdString();
        ASSERT_EQ(Requests.size(), 1);
        EXPECT_EQ(Requests[0].Method, "POST");
    }
}

// ---- one request at a time --------------------------------------------------------------------

TEST_F(HttpServerTest, PipelinedRequestsWaitForTheAnswerBeforeThemAndComeBackInOrder) {
    TClient client(Port);
    client.Send("GET /hold HTTP/1.1\r\n\r\nGET /second HTTP/1.1\r\n\r\nHEAD /third HTTP/1.1\r\n\r\n"
                "GET /fourth HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Held.size() == 1; }));
    // The first is with the handler; the others wait, and nothing has been answered, while
    // another connection is served meanwhile.
    TClient other(Port);
    other.Send("GET /other HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(other.Next());
    EXPECT_EQ(Requests.size(), 2);
    EXPECT_EQ(Requests.last().Path, "/other");
    Requests.removeLast();
    EXPECT_TRUE(client.Input.isEmpty());

    // Answered from a later event.
    QTimer::singleShot(0, [&] {
        Held[0]->Response.Body = "first";
        Held[0]->Send();
    });
    const char* expected[] = {"first", "path /second", "", "path /fourth"};
    for (const char* body : expected) {
        auto reply = client.Next(*body == 0);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Body, body);
    }
    ASSERT_EQ(Requests.size(), 4);
    EXPECT_EQ(Requests[2].Method, "HEAD");
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(client.Input.isEmpty());
}

// ---- answers ----------------------------------------------------------------------------------

TEST_F(HttpServerTest, HeadAnswersTheHeadersOfGetWithoutTheBody) {
    QTemporaryDir dir;
    const QString fileName = dir.filePath("page.html");
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(12345, 'f'));
    }
    Handler = [&](const std::shared_ptr<THttpExchange>& Exchange) {
        THttpResponse& response = Exchange->Response;
        const QString path = Exchange->Request.Path;
        if (path == "/memory") {
            response.ContentType = "text/plain";
            response.Body = "hello world";
        } else if (path == "/file") {
            response.ContentType = "text/html";
            response.FileName = fileName;
        } else if (path == "/sizeonly") {
            // A handler that answers HEAD with the size alone.
            response.ContentType = "text/html";
            if (Exchange->Request.Method == "HEAD")
                response.Headers.append(THttpHeader{"Content-Length", "12345"});
            else
                response.FileName = fileName;
        } else if (path != "/default") {
            return false;
        }
        Exchange->Send();
        return true;
    };
    TClient client(Port);
    for (const char* path : {"/memory", "/file", "/sizeonly", "/default"}) {
        SCOPED_TRACE(path);
        // HEAD then GET on one connection: the GET's answer must follow the HEAD's headers
        // directly.
        client.Send(QByteArray("HEAD ") + path + " HTTP/1.1\r\n\r\nGET " + path +
                    " HTTP/1.1\r\n\r\n");
        auto head = client.Next(true);
        auto get = client.Next();
        ASSERT_TRUE(head);
        ASSERT_TRUE(get);
        EXPECT_EQ(head->Status, get->Status);
        EXPECT_FALSE(get->Body.isEmpty());
        EXPECT_EQ(head->Header("Content-Length"), QByteArray::number(get->Body.size()));
        EXPECT_EQ(head->Header("Content-Type"), get->Header("Content-Type"));
        EXPECT_EQ(head->Count("Content-Length"), 1);
        EXPECT_TRUE(client.Input.isEmpty());
    }
}

TEST_F(HttpServerTest, TheDefaultReplyNamesTheStatus) {
    QTemporaryDir dir;
    struct TCase {
        const char* Path;
        std::function<void(THttpExchange&)> Fill;
        bool Keep; // false: the handler neither sends nor keeps the exchange
        int Status;
        QByteArray Title;
    };
    const TCase cases[] = {
        {"/nothing", [](THttpExchange&) {}, true, 200, "200 OK"},
        {"/status", [](THttpExchange& E) { E.Response.Status = 404; }, true, 404, "404 Not Found"},
        {"/text",
         [](THttpExchange& E) {
             E.Response.Status = 418;
             E.Response.StatusText = "Short & <stout>";
         },
         true, 418, "418 Short &amp; &lt;stout&gt;"},
        {"/forgotten", [](THttpExchange& E) { E.Response.Status = 202; }, false, 202,
         "202 Accepted"},
        {"/missingfile",
         [&](THttpExchange& E) { E.Response.FileName = dir.filePath("missing.html"); }, true, 404,
         "404 Not Found"},
        {"/folderfile", [&](THttpExchange& E) { E.Response.FileName = dir.path(); }, true, 500,
         "500 Internal Server Error"},
        {"/throws", [](THttpExchange&) { throw std::runtime_error("handler failed"); }, false, 500,
         "500 Internal Server Error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        Handler = [&](const std::shared_ptr<THttpExchange>& Exchange) {
            c.Fill(*Exchange);
            if (c.Keep)
                Exchange->Send();
            return true;
        };
        TClient client(Port);
        client.Send(QByteArray("GET ") + c.Path + " HTTP/1.1\r\n\r\n");
        auto reply = client.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Status, c.Status);
        EXPECT_EQ(reply->Header("Content-Type"), "text/html");
        EXPECT_TRUE(reply->Body.contains("<title>" + c.Title + "</title>"))
            << reply->Body.toStdString();
        EXPECT_TRUE(reply->Body.contains("<h1>" + c.Title + "</h1>"));
    }

    // No handler at all: nothing is found.
    Server.OnRequest = nullptr;
    TClient client(Port);
    client.Send("GET /x HTTP/1.1\r\n\r\n");
    auto reply = client.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 404);
}

TEST_F(HttpServerTest, TheServersOwnHeadersComeOnceAndTheHandlersFollow) {
    Handler = [](const std::shared_ptr<THttpExchange>& Exchange) {
        THttpResponse& response = Exchange->Response;
        response.Status = 201;
        response.ContentType = "application/json";
        response.Body = "{}";
        response.Headers = {
            {"X-Powered-By", "test"},
            {"Set-Cookie", "a=1"},
            {"Set-Cookie", "b=2"},
            {"Content-Length", "999"},
            {"Transfer-Encoding", "chunked"},
            {"content-type", "text/plain"},
            {"X-Injected", "a\r\nEvil: yes"},
        };
        Exchange->StartSession();
        Exchange->Send();
        return true;
    };
    TClient client(Port);
    client.Send("GET / HTTP/1.1\r\n\r\n");
    auto reply = client.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 201);
    EXPECT_EQ(reply->Body, "{}");
    const QDateTime date =
        QLocale::c().toDateTime(QString::fromLatin1(reply->Header("Date")),
                                QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    EXPECT_TRUE(date.isValid()) << reply->Header("Date").toStdString();
    EXPECT_EQ(reply->Header("Server"), Server.ServerSoftware.toUtf8());
    struct TCount {
        const char* Name;
        int Count;
        QByteArray Value;
    };
    const TCount counts[] = {
        {"Content-Length", 1, "2"},
        {"Content-Type", 1, "application/json"},
        {"Connection", 1, "keep-alive"},
        {"Transfer-Encoding", 0, ""},
        {"X-Powered-By", 1, "test"},
        {"Set-Cookie", 3, ""},
        {"X-Injected", 0, ""},
        {"Evil", 0, ""},
        {"Date", 1, ""},
        {"Server", 1, ""},
    };
    for (const TCount& c : counts) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(reply->Count(c.Name), c.Count);
        if (!c.Value.isEmpty()) {
            EXPECT_EQ(reply->Header(c.Name), c.Value);
        }
    }
    // Set-Cookie three times: the session's and the handler's two.
    EXPECT_TRUE(reply->Header("Set-Cookie").startsWith("CORVELSESSID="));
}

TEST_F(HttpServerTest, AHandlersConnectionCloseClosesTheConnection) {
    Handler = [](const std::shared_ptr<THttpExchange>& Exchange) {
        Exchange->Response.Body = "bye";
        Exchange->Response.Headers = {{"Connection", "close"}};
        Exchange->Send();
        return true;
    };
    TClient client(Port);
    client.Send("GET / HTTP/1.1\r\n\r\n");
    auto reply = client.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Header("Connection"), "close");
    EXPECT_EQ(reply->Count("Connection"), 1);
    EXPECT_TRUE(client.WaitClosed());
}

// ---- files ------------------------------------------------------------------------------------

TEST_F(HttpServerTest, StreamsALargeFileByteForByte) {
    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    QTemporaryDir dir;
    const QString source = dir.filePath("big.bin");
    const QByteArray bytes = RandomBytes(20 * 1024 * 1024 + 5, 42);
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    Handler = [&](const std::shared_ptr<THttpExchange>& Exchange) {
        Exchange->Response.ContentType = "application/octet-stream";
        Exchange->Response.FileName = source;
        Exchange->Send();
        return true;
    };
    const QString target = dir.filePath("copy.bin");
    const TCurl curl = RunCurl({"--output", target, Url("/big.bin")});
    ASSERT_EQ(curl.ExitCode, 0) << curl.Err.toStdString();
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.size(), bytes.size());
    EXPECT_TRUE(copy.readAll() == bytes);
}

// The peak resident memory of this process in KB since the last reset, -1 when the system does
// not tell.
qint64 PeakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool ResetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

TEST_F(HttpServerTest, AFileIsSentInBlocksNotReadWhole) {
    QTemporaryDir dir;
    const QString source = dir.filePath("huge.bin");
    const qint64 size = 200LL * 1024 * 1024;
    {
        // Sparse: takes no disk, reads as zeros.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    Handler = [&](const std::shared_ptr<THttpExchange>& Exchange) {
        Exchange->Response.FileName = source;
        Exchange->Send();
        return true;
    };
    if (!ResetPeakResident() || PeakResidentKb() < 0)
        GTEST_SKIP() << "this system does not report peak memory";
    const qint64 peakBefore = PeakResidentKb();

    TClient client(Port);
    client.Socket().setReadBufferSize(1024 * 1024);
    qint64 received = 0;
    bool headSeen = false;
    QObject::disconnect(&client.Socket(), &QTcpSocket::readyRead, nullptr, nullptr);
    QObject::connect(&client.Socket(), &QTcpSocket::readyRead, [&] {
        QByteArray data = client.Socket().readAll();
        if (!headSeen) {
            const qsizetype end = data.indexOf("\r\n\r\n");
            ASSERT_GE(end, 0);
            EXPECT_TRUE(data.left(end).contains("Content-Length: " + QByteArray::number(size)));
            data.remove(0, end + 4);
            headSeen = true;
        }
        received += data.size();
    });
    client.Send("GET /huge.bin HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return received >= size; }, 60000)) << received;
    EXPECT_EQ(received, size);
    // The whole file in memory would be 200 MB more.
    EXPECT_LT(PeakResidentKb() - peakBefore, 32 * 1024);
}

// A client that goes away in the middle of a large file ends only its own connection: the file
// goes from the page cache to the socket by a call that, unlike send, would raise SIGPIPE and end
// the program; the server carries on and answers the next client.
TEST_F(HttpServerTest, AClientLeavingInTheMiddleOfAFileEndsOnlyItsConnection) {
    QTemporaryDir dir;
    const QString source = dir.filePath("huge.bin");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(256LL * 1024 * 1024));
    }
    Handler = [&](const std::shared_ptr<THttpExchange>& Exchange) {
        if (Exchange->Request.Path != "/huge.bin")
            return false;
        Exchange->Response.FileName = source;
        Exchange->Send();
        return true;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TClient leaving(Port);
        leaving.Send("GET /huge.bin HTTP/1.1\r\nHost: localhost\r\n\r\n");
        ASSERT_TRUE(WaitUntil([&] { return leaving.Input.size() > 1024 * 1024; }));
        leaving.Abort();
        ASSERT_TRUE(WaitUntil([&] { return Server.OpenConnections() == 0; }));
        TClient next(Port);
        next.Send("GET /next HTTP/1.1\r\nHost: localhost\r\n\r\n");
        auto reply = next.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Body, "path /next");
    }
}

// ---- sessions ---------------------------------------------------------------------------------

TEST_F(HttpServerTest, CurlKeepsTheSessionCookieItWasGivenOnce) {
    if (!HaveCurl())
        GTEST_SKIP() << "curl is not installed";
    QTemporaryDir dir;
    const QString jar = dir.filePath("cookies.txt");
    const QStringList arguments{"--cookie-jar",  jar, "--cookie",     jar,
                                "--dump-header", "-", Url("/session")};
    const TCurl first = RunCurl(arguments);
    ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    ASSERT_EQ(Requests.size(), 1);
    ASSERT_TRUE(Requests[0].Session);
    const QString id = Requests[0].Session->Id;
    EXPECT_TRUE(
        first.Out.contains("Set-Cookie: CORVELSESSID=" + id.toLatin1() + "; Path=/; HttpOnly\r\n"))
        << first.Out.toStdString();
    EXPECT_FALSE(Requests[0].Session->Values.value("StartTime").isEmpty());

    const TCurl second = RunCurl(arguments);
    ASSERT_EQ(second.ExitCode, 0) << second.Err.toStdString();
    ASSERT_EQ(Requests.size(), 2);
    ASSERT_TRUE(Requests[1].Session);
    EXPECT_EQ(Requests[1].Session->Id, id);
    EXPECT_FALSE(second.Out.contains("Set-Cookie")) << second.Out.toStdString();
    EXPECT_EQ(Server.Sessions().Count(), 1);
}

TEST_F(HttpServerTest, ASessionExpiresAfterHalfAnHourOfDisuse) {
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    Server.Sessions().Now = [&] { return now; };
    struct TCase {
        qint64 MinutesLater;
        bool Kept;
    };
    const TCase cases[] = {{1, true}, {29, true}, {30, false}, {31, false}, {24 * 60, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.MinutesLater);
        Requests.clear();
        TClient client(Port);
        client.Send("GET /session HTTP/1.1\r\n\r\n");
        auto first = client.Next();
        ASSERT_TRUE(first);
        const QByteArray cookie = first->Header("Set-Cookie").split(';').first();
        ASSERT_TRUE(cookie.startsWith("CORVELSESSID="));

        now = now.addSecs(c.MinutesLater * 60);
        client.Send("GET /session HTTP/1.1\r\nCookie: theme=dark; " + cookie + "\r\n\r\n");
        auto second = client.Next();
        ASSERT_TRUE(second);
        ASSERT_EQ(Requests.size(), 2);
        ASSERT_TRUE(Requests[1].Session);
        EXPECT_EQ(Requests[1].Session == Requests[0].Session, c.Kept);
        EXPECT_EQ(second->Count("Set-Cookie"), c.Kept ? 0 : 1);
        if (!c.Kept) {
            EXPECT_EQ(Requests[1].Session->Values.value("StartTime"),
                      now.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
        }
    }
}

TEST_F(HttpServerTest, ExpiredSessionsLeaveTheTable) {
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    Server.Sessions().Now = [&] { return now; };
    TClient client(Port);
    for (int i = 0; i < 3; ++i) {
        client.Send("GET /session HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(client.Next());
    }
    EXPECT_EQ(Server.Sessions().Count(), 3);
    now = now.addSecs(31 * 60);
    client.Send("GET /session HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(client.Next());
    EXPECT_EQ(Server.Sessions().Count(), 1);
}

TEST_F(HttpServerTest, WithoutAutoStartNoSessionIsMade) {
    Server.AutoStartSessions = false;
    TClient client(Port);
    client.Send("GET /session HTTP/1.1\r\nCookie: CORVELSESSID=unknown\r\n\r\n");
    auto reply = client.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Count("Set-Cookie"), 0);
    ASSERT_EQ(Requests.size(), 1);
    EXPECT_FALSE(Requests[0].Session);
    EXPECT_EQ(Server.Sessions().Count(), 0);
}

// ---- clients that go away, and stopping ---------------------------------------------------------

TEST_F(HttpServerTest, AClientThatLeavesBeforeALateAnswerClosesItsExchange) {
    TClient client(Port);
    client.Send("GET /hold HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Held.size() == 1; }));
    int closedCalls = 0;
    Held[0]->OnClosed = [&] { ++closedCalls; };
    EXPECT_FALSE(Held[0]->Closed());
    client.Abort();
    ASSERT_TRUE(WaitUntil([&] { return closedCalls == 1; }));
    EXPECT_TRUE(Held[0]->Closed());
    EXPECT_EQ(Server.OpenConnections(), 0);
    // The late answer goes nowhere, and the server goes on serving.
    Held[0]->Response.Body = "too late";
    Held[0]->Send();
    EXPECT_EQ(closedCalls, 1);
    TClient next(Port);
    next.Send("GET /next HTTP/1.1\r\n\r\n");
    auto reply = next.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Body, "path /next");
}

TEST_F(HttpServerTest, StopClosesEveryConnectionAndEveryOpenExchange) {
    TClient idle(Port);
    idle.Send("GET /a HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(idle.Next());
    TClient waiting(Port);
    waiting.Send("GET /hold HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Held.size() == 1; }));
    bool closedCalled = false;
    Held[0]->OnClosed = [&] {
        closedCalled = true;
        // Answering from OnClosed goes nowhere.
        Held[0]->Send();
    };
    EXPECT_EQ(Server.OpenConnections(), 2);

    Server.Stop();
    EXPECT_FALSE(Server.Active());
    EXPECT_EQ(Server.OpenConnections(), 0);
    EXPECT_TRUE(closedCalled);
    EXPECT_TRUE(Held[0]->Closed());
    EXPECT_TRUE(idle.WaitClosed());
    EXPECT_TRUE(waiting.WaitClosed());
    EXPECT_TRUE(waiting.Input.isEmpty());
    TClient refused(Port);
    EXPECT_FALSE(refused.Connected());

    // Started again, on the same port.
    ASSERT_TRUE(Server.Start(Port)) << Server.ErrorText().toStdString();
    TClient again(Port);
    again.Send("GET /again HTTP/1.1\r\n\r\n");
    auto reply = again.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Body, "path /again");
}

// Only a session page starts a session: ten thousand requests without a cookie for anything
// else leave the table empty. Ten thousand for the session page fill it to its bound and no
// further, and the session a client keeps using is not the one that makes room.
TEST_F(HttpServerTest, SessionsStartOnlyWhenAskedForAndTheTableIsBounded) {
    Server.Sessions().MaxSessions = 100;
    TClient client(Port);
    const auto askMany = [&](const QByteArray& Request, int Count) {
        int answered = 0;
        for (int sent = 0; sent < Count; sent += 500) {
            const int batch = qMin(500, Count - sent);
            client.Send(Request.repeated(batch));
            const std::vector<TReply> replies = client.NextMany(batch);
            for (const TReply& reply : replies)
                answered += reply.Status == 200 ? 1 : 0;
            if (int(replies.size()) != batch)
                break;
        }
        return answered;
    };
    EXPECT_EQ(askMany("GET /page.html HTTP/1.1\r\nHost: localhost\r\n\r\n", 10000), 10000);
    EXPECT_EQ(Server.Sessions().Count(), 0);

    client.Send("GET /session HTTP/1.1\r\nHost: localhost\r\n\r\n");
    auto first = client.Next();
    ASSERT_TRUE(first);
    const QByteArray cookie = first->Header("Set-Cookie").split(';').first();
    ASSERT_TRUE(cookie.startsWith("CORVELSESSID="));
    const QString kept = QString::fromLatin1(cookie.mid(cookie.indexOf('=') + 1));
    // 99 new sessions, then the kept one again: 10,000 requests in all.
    for (int round = 0; round < 100; ++round) {
        EXPECT_EQ(askMany("GET /session HTTP/1.1\r\nHost: localhost\r\n\r\n", 99), 99);
        EXPECT_LE(Server.Sessions().Count(), 100);
        // The kept session is used again between the rounds.
        client.Send("GET /session HTTP/1.1\r\nHost: localhost\r\nCookie: " + cookie + "\r\n\r\n");
        auto again = client.Next();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Count("Set-Cookie"), 0) << round;
    }
    EXPECT_EQ(Server.Sessions().Count(), 100);
    EXPECT_NE(Server.Sessions().Find(kept), nullptr);
}

// ---- hosts, deadlines and caps ------------------------------------------------------------------

// A request is answered only under a name of this machine or one added; any other name (a web
// site's own name resolving to 127.0.0.1) gets 421 and reaches no handler.
TEST_F(HttpServerTest, OnlyLoopbackAndAddedHostNamesAreAnswered) {
    Server.AllowedHosts = {QStringLiteral("MyApp.test")};
    struct TCase {
        QByteArray Request;
        int Status;
    };
    const TCase cases[] = {
        {"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\nHost: LocalHost:8089\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\nHost: localhost.:8089\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1:8089\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\nHost: 127.45.6.7\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\nHost: [::1]:8089\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\nHost: myapp.test:8089\r\n\r\n", 200},
        {"GET / HTTP/1.0\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\nHost: attacker.example:8089\r\n\r\n", 421},
        {"GET / HTTP/1.1\r\nHost: localhost.attacker.example\r\n\r\n", 421},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1.nip.io\r\n\r\n", 421},
        {"GET / HTTP/1.1\r\nHost: 127.1\r\n\r\n", 421},
        {"GET / HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n", 421},
        {"GET / HTTP/1.1\r\nHost: [::2]\r\n\r\n", 421},
        {"GET / HTTP/1.1\r\nHost: app.test\r\n\r\n", 421},
        // A whole URL as the target names the host that counts.
        {"GET http://attacker.example/ HTTP/1.1\r\nHost: localhost\r\n\r\n", 421},
        {"GET http://localhost:8089/ HTTP/1.1\r\nHost: localhost\r\n\r\n", 200},
        // A request body of a refused one is never read.
        {"POST /echo HTTP/1.1\r\nHost: evil.test\r\nContent-Length: 3\r\n\r\nabc", 421},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Request.toStdString());
        Requests.clear();
        TClient client(Port);
        client.Send(c.Request);
        auto reply = client.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Status, c.Status);
        EXPECT_EQ(Requests.size(), c.Status == 200 ? 1 : 0);
        if (c.Status != 200) {
            EXPECT_EQ(reply->Header("Connection"), "close");
            EXPECT_TRUE(client.WaitClosed());
        }
    }
}

// The whole head must come within its time however steadily it trickles: a client sending a
// header line every 5 seconds (each line used to give it another minute) gets 408 once 20
// seconds have passed since its first byte. A connection that sends nothing is closed without
// a word; one whose head comes in time is served, and its next request's time starts anew. The
// server's clock is moved by the test, each step after the bytes have arrived.
TEST_F(HttpServerTest, AHeadThatTakesTooLongIsAnswered408) {
    qint64 now = 1000000;
    Server.Clock = [&] { return now; };
    Server.CheckDeadlines();
    ASSERT_EQ(Server.HeadTimeoutMs, 20000);
    ASSERT_EQ(Server.IdleTimeoutMs, 60000);
    TClient silent(Port);
    TClient slow(Port);
    TClient quick(Port);
    ASSERT_TRUE(silent.Connected() && slow.Connected() && quick.Connected());
    ASSERT_TRUE(WaitUntil([&] { return Server.OpenConnections() == 3; }));

    // The quick one's first request, then nothing: its second request has not started.
    quick.Send("GET /first HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_TRUE(quick.Next());
    const auto sendAndWait = [&](TClient& Client, const QByteArray& Bytes) {
        const qint64 before = Server.ReceivedBytes();
        Client.Send(Bytes);
        return WaitUntil([&] { return Server.ReceivedBytes() >= before + Bytes.size(); });
    };
    ASSERT_TRUE(sendAndWait(slow, "GET /slow HTTP/1.1\r\n"));
    for (int line = 1; line <= 3; ++line) {
        now += 5000;
        Server.CheckDeadlines();
        ASSERT_TRUE(sendAndWait(slow, "X-Line: " + QByteArray::number(line) + "\r\n"));
    }
    EXPECT_TRUE(slow.Input.isEmpty());
    EXPECT_FALSE(slow.Closed());
    // 20 seconds since its first byte.
    now += 5000;
    Server.CheckDeadlines();
    auto reply = slow.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 408);
    EXPECT_TRUE(slow.WaitClosed());
    EXPECT_EQ(Requests.size(), 1);
    // The silent one (its time counted from its start) is gone without an answer.
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_TRUE(silent.Input.isEmpty());
    // The quick one waits idle between requests, and its next head has its own 20 seconds.
    EXPECT_FALSE(quick.Closed());
    ASSERT_TRUE(sendAndWait(quick, "GET /second HTTP/1.1\r\n"));
    now += 19000;
    Server.CheckDeadlines();
    quick.Send("Host: localhost\r\n\r\n");
    reply = quick.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 200);
    EXPECT_EQ(reply->Body, "path /second");
    EXPECT_EQ(Requests.size(), 2);
    // Idle past its time between requests: closed without a word.
    now += 60000;
    Server.CheckDeadlines();
    EXPECT_TRUE(quick.WaitClosed());
    EXPECT_EQ(Server.OpenConnections(), 0);
}

// Past the cap of requests in service in all a new request gets 503, past one client's cap 429,
// both with Retry-After and closed; those within the caps are served, and a place freed is taken
// again.
TEST_F(HttpServerTest, TheConnectionCapsAreAnswered) {
    Server.MaxConnections = 4;
    Server.MaxConnectionsPerClient = 3;
    const QHostAddress first(QStringLiteral("127.0.0.1"));
    const QHostAddress second(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<TClient>> clients;
    const auto open = [&](const QHostAddress& From) {
        clients.push_back(std::make_unique<TClient>(Port, QHostAddress::LocalHost, From));
        TClient& client = *clients.back();
        // A refused one may be answered and closed before it sends anything.
        WaitUntil([&] { return client.Socket().state() != QAbstractSocket::ConnectingState; });
        if (client.Socket().state() == QAbstractSocket::ConnectedState)
            client.Send("GET /hold HTTP/1.1\r\nHost: localhost\r\n\r\n");
        return &client;
    };
    for (int i = 0; i < 3; ++i)
        open(first);
    ASSERT_TRUE(WaitUntil([&] { return Held.size() == 3; }));
    // The first client's fourth.
    auto reply = open(first)->Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 429);
    EXPECT_EQ(reply->Header("Retry-After"), "5");
    EXPECT_TRUE(clients.back()->WaitClosed());
    // Another client still has a place, the last one in all.
    open(second);
    ASSERT_TRUE(WaitUntil([&] { return Held.size() == 4; }));
    reply = open(second)->Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 503);
    EXPECT_EQ(reply->Header("Retry-After"), "5");
    EXPECT_TRUE(clients.back()->WaitClosed());
    EXPECT_EQ(Held.size(), 4u);

    // One of the first client's answered with "close": its place is free again.
    Held[0]->Response.Headers = {{"Connection", "close"}};
    Held[0]->Response.Body = "done";
    Held[0]->Send();
    auto done = clients[0]->Next();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Body, "done");
    open(first);
    ASSERT_TRUE(WaitUntil([&] { return Held.size() == 5; }));
}

// Connections that send half a request line and stall, as many as a slow or hostile program on
// this machine may open (every local program is the one client address 127.0.0.1), leave the
// next whole request its place: it is answered 200 while the server's clock stands still, so
// before any of them has reached its deadline, and without taking any of their places. At the
// bound of open sockets the new connection takes the place of the one that has waited longest.
// Each slow one is then closed with 408 at its own deadline.
TEST_F(HttpServerTest, SlowClientsLeaveRoomForAWholeRequest) {
    struct TCase {
        int Slow;
        int MaxOpen; // 0: the default
        int Caps;    // requests in service in all and from one client; 0: the defaults
        int Yielded; // the oldest this many give their places up to the new connections
    };
    const TCase cases[] = {
        {300, 0, 0, 0},
        {8, 8, 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Slow);
        Requests.clear();
        qint64 now = 1000000;
        Server.Clock = [&] { return now; };
        Server.CheckDeadlines();
        const THttpServer defaults;
        Server.MaxOpenConnections = c.MaxOpen > 0 ? c.MaxOpen : defaults.MaxOpenConnections;
        Server.MaxConnections = c.Caps > 0 ? c.Caps : defaults.MaxConnections;
        Server.MaxConnectionsPerClient = c.Caps > 0 ? c.Caps : defaults.MaxConnectionsPerClient;
        ASSERT_GT(c.Slow, Server.MaxConnectionsPerClient);
        ASSERT_EQ(Server.OpenConnections(), 0);
        const QByteArray half = "GET /slow HT";
        const qint64 before = Server.ReceivedBytes();
        std::vector<std::unique_ptr<TClient>> slow;
        for (int i = 0; i < c.Slow; ++i) {
            slow.push_back(std::make_unique<TClient>(Port));
            if (c.Yielded > 0) {
                // One at a time, a millisecond apart: which one has waited longest is known.
                ASSERT_TRUE(WaitUntil([&] { return Server.OpenConnections() == i + 1; }));
                now += 1;
            }
        }
        for (auto& client : slow)
            client->Send(half);
        ASSERT_TRUE(WaitUntil(
            [&] { return Server.ReceivedBytes() >= before + c.Slow * half.size(); }, 60000));
        ASSERT_EQ(Server.OpenConnections(), c.Slow);

        TClient whole(Port);
        whole.Send("GET /whole HTTP/1.1\r\nHost: localhost\r\n\r\n");
        auto reply = whole.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Status, 200);
        EXPECT_EQ(reply->Body, "path /whole");
        EXPECT_EQ(Requests.size(), 1);
        // The clock has not moved: no slow one has reached its deadline, and only those the
        // bound of sockets asked for have gone, without a word.
        ASSERT_TRUE(WaitUntil([&] { return Server.OpenConnections() == c.Slow + 1 - c.Yielded; }));
        for (int i = 0; i < c.Slow; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(slow[i]->Input.isEmpty());
            if (i < c.Yielded)
                EXPECT_TRUE(slow[i]->WaitClosed());
            else
                EXPECT_FALSE(slow[i]->Closed());
        }

        now += Server.HeadTimeoutMs;
        Server.CheckDeadlines();
        for (int i = c.Yielded; i < c.Slow; ++i) {
            SCOPED_TRACE(i);
            auto timedOut = slow[i]->Next();
            ASSERT_TRUE(timedOut);
            EXPECT_EQ(timedOut->Status, 408);
            EXPECT_TRUE(slow[i]->WaitClosed());
        }
        // The whole one's connection waits idle for its next request.
        EXPECT_FALSE(whole.Closed());
        EXPECT_EQ(Requests.size(), 1);
        whole.Abort();
        ASSERT_TRUE(WaitUntil([&] { return Server.OpenConnections() == 0; }, 30000));
    }
}

TEST(HttpServerLifetime, ExchangesOutliveTheServerThatMadeThem) {
    auto server = std::make_unique<THttpServer>();
    std::vector<std::shared_ptr<THttpExchange>> held;
    server->OnRequest = [&](const std::shared_ptr<THttpExchange>& Exchange) {
        held.push_back(Exchange);
    };
    ASSERT_TRUE(server->Start(0));
    TClient client(server->Port());
    client.Send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return held.size() == 1; }));
    bool closedCalled = false;
    held[0]->OnClosed = [&] { closedCalled = true; };

    server.reset();
    EXPECT_TRUE(closedCalled);
    EXPECT_TRUE(held[0]->Closed());
    held[0]->Response.Body = "nobody hears this";
    held[0]->Send();
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(client.Input.isEmpty());
    // Events still queued for the connections run against nothing.
    bool passed = false;
    QTimer::singleShot(0, [&] { passed = true; });
    EXPECT_TRUE(WaitUntil([&] { return passed; }));
}

} // namespace
