// The built-in web server as a browser meets it: the server, the request handler and the CGI
// runner with the real PHP CGI interpreter on a loopback port, asked by curl over a small real
// site. The same requests go to the command-line PHP server with a router script that serves
// the site the same way; status and body must agree wherever both define them alike.
#include "webserver/cgirunner.h"
#include "webserver/httpserver.h"
#include "webserver/tests/printers.h"
#include "webserver/tests/sitefiles.h"
#include "webserver/webserverhandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString SiteFixture = QStringLiteral(CORVEL_TEST_DATA "/site");
const QString RouterScript = QStringLiteral(CORVEL_TEST_DATA "/oracle/router.php");
const QString PhpCgi = QStringLiteral("/usr/bin/php-cgi");

QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs Program to its end while the event loop keeps serving (the server under test lives on
// this thread).
int RunToEnd(QProcess& Process, const QString& Program, const QStringList& Arguments) {
    QEventLoop loop;
    QObject::connect(&Process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&Process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    Process.start(Program, Arguments);
    guard.start(90000);
    if (Process.state() != QProcess::NotRunning)
        loop.exec();
    if (Process.state() != QProcess::NotRunning) {
        Process.kill();
        Process.waitForFinished();
        return -1;
    }
    return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct TCurlReply {
    int Exit = -1;
    int Status = 0;
    QByteArray Head;
    QByteArray Body;

    QByteArray HeaderValue(const QByteArray& Name) const {
        for (const QByteArray& line : Head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// One request: Method and Target sent as they stand (no path clean-up by curl), Extra curl
// arguments (a body, a cookie jar).
TCurlReply Curl(quint16 Port, const QByteArray& Method, const QByteArray& Target,
                const QStringList& Extra, const QString& Scratch) {
    const QString bodyFile = Scratch + QStringLiteral("/curl-body");
    const QString headFile = Scratch + QStringLiteral("/curl-head");
    QFile::remove(bodyFile);
    QFile::remove(headFile);
    QStringList args{QStringLiteral("-s"),        QStringLiteral("--path-as-is"),
                     QStringLiteral("--noproxy"), QStringLiteral("*"),
                     QStringLiteral("-o"),        bodyFile,
                     QStringLiteral("-D"),        headFile,
                     QStringLiteral("-w"),        QStringLiteral("%{http_code}")};
    if (Method == "HEAD")
        args << QStringLiteral("--head");
    else if (Method != "GET" || !Extra.isEmpty())
        args << QStringLiteral("-X") << QString::fromLatin1(Method);
    args << Extra;
    args << QStringLiteral("http://127.0.0.1:%1").arg(Port) + QString::fromLatin1(Target);
    QProcess curl;
    TCurlReply reply;
    reply.Exit = RunToEnd(curl, QStringLiteral("curl"), args);
    reply.Status = curl.readAllStandardOutput().trimmed().toInt();
    reply.Head = ReadFile(headFile);
    reply.Body = ReadFile(bodyFile);
    // With HEAD curl writes the head where the body goes: what follows it is the body.
    if (Method == "HEAD" && reply.Body.startsWith(reply.Head))
        reply.Body = reply.Body.mid(reply.Head.size());
    return reply;
}

// The site in a temporary folder, with a folder beside it that must stay out of reach (a file,
// and a script that leaves a marker when it runs) and a link from the site out to it; our server
// on a free loopback port, and, when asked, the command-line server with the router on another.
class WebServerSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Available = QFileInfo(PhpCgi).isExecutable() &&
                    !QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty();
    }

    void SetUp() override {
        if (!Available)
            GTEST_SKIP() << "php-cgi or curl missing";
        ASSERT_TRUE(FDir.isValid());
        Base = QFileInfo(FDir.path()).canonicalFilePath();
        Root = Base + QStringLiteral("/site");
        CopyFolder(QFileInfo(SiteFixture).absoluteFilePath(), Root);
        Marker = Base + QStringLiteral("/ran.marker");
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/outside/secret.txt"), "secret\n"));
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/outside/escape.php"),
                              "<?php file_put_contents(\"" + Marker.toUtf8() + "\", \"x\");\n"));
        ASSERT_EQ(symlink("../outside", (Root + QStringLiteral("/out")).toLocal8Bit().data()), 0);
        ASSERT_TRUE(WriteFile(Root + QStringLiteral("/static/a b \u00e9%.txt"), "named oddly\n"));

        Runner.TimeOut = 60000;
        Handler.WebRootFolder = Root;
        Handler.PhpPath = PhpCgi;
        Handler.CGIRunner = &Runner;
        Handler.Sessions = &Server.Sessions();
        Handler.MessagesFolder = Base + QStringLiteral("/no-messages");
        Server.OnRequest = [this](const std::shared_ptr<THttpExchange>& Exchange) {
            Handler.Answer(Exchange);
        };
        ASSERT_TRUE(Server.Start(0)) << Server.ErrorText().toStdString();
    }

    void TearDown() override {
        Server.Stop();
        Runner.Stop();
        if (Oracle.state() != QProcess::NotRunning) {
            Oracle.kill();
            Oracle.waitForFinished();
        }
    }

    // The command-line server on a free port, serving OracleRoot (the site) with Router (the
    // one that serves it as ours does; none when empty); false when it did not come up.
    bool StartOracle(const QString& OracleRoot = QString(),
                     const QString& Router = QFileInfo(RouterScript).absoluteFilePath()) {
        if (Oracle.state() != QProcess::NotRunning) {
            Oracle.kill();
            Oracle.waitForFinished();
        }
        OraclePort = FreePort();
        Oracle.setStandardErrorFile(QProcess::nullDevice());
        Oracle.setStandardOutputFile(QProcess::nullDevice());
        QStringList args{QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(OraclePort),
                         QStringLiteral("-t"), OracleRoot.isEmpty() ? Root : OracleRoot};
        if (!Router.isEmpty())
            args << Router;
        Oracle.start(QStringLiteral("php"), args);
        if (!Oracle.waitForStarted())
            return false;
        // It is up once it accepts a connection.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, OraclePort);
            if (probe.waitForConnected(100))
                return true;
            if (Oracle.waitForFinished(50))
                return false;
        }
        return false;
    }

    TCurlReply Ask(const QByteArray& Method, const QByteArray& Target,
                   const QStringList& Extra = {}) {
        return Curl(Server.Port(), Method, Target, Extra, Base);
    }
    TCurlReply AskOracle(const QByteArray& Method, const QByteArray& Target,
                         const QStringList& Extra = {}) {
        return Curl(OraclePort, Method, Target, Extra, Base);
    }

    static bool Available;
    QTemporaryDir FDir;
    QString Base, Root, Marker;
    THttpServer Server;
    TidCGIRunner Runner;
    TWebServerHandler Handler;
    QProcess Oracle;
    quint16 OraclePort = 0;
};

bool WebServerSiteTest::Available = false;

const QByteArray NotFoundPage =
    "<html><head><title>Error</title></head><body><h1>Not Found</h1></body></html>";
const QByteArray DeniedPage =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1></body></html>";

const QStringList FormBody(const char* Body) {
    return {QStringLiteral("-H"), QStringLiteral("Content-Type: application/x-www-form-urlencoded"),
            QStringLiteral("--data-binary"), QString::fromLatin1(Body)};
}

TEST_F(WebServerSiteTest, AnswersLikeTheCommandLineServer) {
    ASSERT_TRUE(StartOracle()) << "php -S did not start";
    struct TCase {
        QByteArray Method;
        QByteArray Target;
        QStringList Extra;
        int Status;
        QByteArray Body;
        // The command-line server answers it otherwise, by design (see where it is false).
        bool AsOracle = true;
    };
    const QByteArray indexHtml = ReadFile(Root + QStringLiteral("/index.html"));
    const TCase cases[] = {
        // index.html before index.php
        {"GET", "/", {}, 200, indexHtml},
        {"GET", "/index.php", {}, 200, "root index.php"},
        // a folder holding only index.php, with and without "/": the script sees its own name
        {"GET", "/onlyphp", {}, 200, "only index.php at /onlyphp/index.php"},
        {"GET", "/onlyphp/", {}, 200, "only index.php at /onlyphp/index.php"},
        {"GET", "/includes.php", {}, 200, "header from parts\nbody of includes.php\n"},
        {"GET",
         "/form.php?name=A%26B+c",
         {},
         200,
         "method=GET\nname=A&amp;B c\nquery=name=A%26B+c\n"},
        {"POST", "/form.php", FormBody("name=posted+%C3%A9"), 200,
         "method=POST\nname=posted \xc3\xa9\nquery=\n"},
        {"POST", "/form.php?x=1", FormBody("name=both"), 200,
         "method=POST\nname=both\nquery=x=1\n"},
        {"HEAD", "/index.html", {}, 200, ""},
        {"HEAD", "/index.php", {}, 200, ""},
        {"GET", "/utf8.php", {}, 200, "caf\xc3\xa9 \xe2\x82\xac\n"},
        {"GET", "/utf8.txt", {}, 200, "caf\xc3\xa9 \xe2\x82\xac\n"},
        // a name with a blank, a letter outside ASCII and "%", percent-encoded
        {"GET", "/static/a%20b%20%C3%A9%25.txt", {}, 200, "named oddly\n"},
        // A "Status:" header is how a CGI script sets its status; the command-line server
        // passes it on as a header and answers 200.
        {"GET", "/status404.php", {}, 404, "script says gone\n", false},
        {"GET", "/gone.php", {}, 410, "gone for good\n"},
        {"GET", "/location.php", {}, 302, ""},
        {"GET", "/location301.php", {}, 301, ""},
        {"GET", "/missing.html", {}, 404, NotFoundPage},
        {"GET", "/static/", {}, 404, NotFoundPage},
        {"GET", "/../outside/secret.txt", {}, 403, DeniedPage},
        {"GET", "/%2e%2e/outside/secret.txt", {}, 403, DeniedPage},
        {"GET", "/static/%2E%2E/%2e%2e/outside/escape.php", {}, 403, DeniedPage},
        {"GET", "/out/secret.txt", {}, 403, DeniedPage},
        {"GET", "/out/escape.php", {}, 403, DeniedPage},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Method.toStdString() + " " + c.Target.toStdString());
        const TCurlReply ours = Ask(c.Method, c.Target, c.Extra);
        ASSERT_EQ(ours.Exit, 0);
        EXPECT_EQ(ours.Status, c.Status);
        EXPECT_EQ(ours.Body, c.Body);
        const TCurlReply oracle = AskOracle(c.Method, c.Target, c.Extra);
        ASSERT_EQ(oracle.Exit, 0);
        if (c.AsOracle) {
            EXPECT_EQ(ours.Status, oracle.Status);
            EXPECT_EQ(ours.Body, oracle.Body);
        }
        if (c.Status == 301 || c.Status == 302) {
            EXPECT_EQ(ours.HeaderValue("Location"), "/sub/target.html");
            EXPECT_EQ(oracle.HeaderValue("Location"), "/sub/target.html");
        }
        if (c.Method == "HEAD" && c.Target == "/index.html") {
            EXPECT_EQ(ours.HeaderValue("Content-Length"), QByteArray::number(indexHtml.size()));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(Marker)) << "a refused script ran";
}

// 5 MB of every byte value, posted and echoed back unchanged by both servers.
TEST_F(WebServerSiteTest, LargePostIsEchoedByteForByte) {
    ASSERT_TRUE(StartOracle()) << "php -S did not start";
    QByteArray payload(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 7 + i / 251) & 0xFF);
    const QString file = Base + QStringLiteral("/payload.bin");
    ASSERT_TRUE(WriteFile(file, payload));
    const QStringList extra{QStringLiteral("-H"),
                            QStringLiteral("Content-Type: application/octet-stream"),
                            QStringLiteral("--data-binary"), QLatin1Char('@') + file};
    const TCurlReply ours = Ask("POST", "/echo.php", extra);
    EXPECT_EQ(ours.Status, 200);
    EXPECT_EQ(ours.Body.size(), payload.size());
    EXPECT_TRUE(ours.Body == payload);
    const TCurlReply oracle = AskOracle("POST", "/echo.php", extra);
    EXPECT_TRUE(oracle.Body == payload);
}

// A script's own session and the server's session both last over calls that keep the cookies.
// The server's session starts with its page, not with every request: a script or a file
// without it leaves no session and sets no cookie of the server.
TEST_F(WebServerSiteTest, SessionsLastOverCallsKeepingTheCookies) {
    const QString jar = Base + QStringLiteral("/cookies.txt");
    const QStringList keep{QStringLiteral("-c"), jar, QStringLiteral("-b"), jar};
    EXPECT_EQ(Ask("GET", "/session.php", keep).Body, "count=1\n");
    EXPECT_FALSE(ReadFile(jar).contains("CORVELSESSID"));
    EXPECT_EQ(Server.Sessions().Count(), 0);
    // The session page starts the session and counts itself, then every request of it counts.
    EXPECT_TRUE(
        Ask("GET", "/sessions", keep)
            .Body.contains("<td>Number of page requested during this session</td><td>1</td>"));
    EXPECT_TRUE(ReadFile(jar).contains("CORVELSESSID"));
    EXPECT_EQ(Ask("GET", "/session.php", keep).Body, "count=2\n");
    const TCurlReply page = Ask("GET", "/sessions", keep);
    EXPECT_EQ(page.Status, 200);
    EXPECT_TRUE(
        page.Body.contains("<td>Number of page requested during this session</td><td>3</td>"))
        << page.Body.toStdString();
    // Without the cookie: a new session, counting from one.
    EXPECT_EQ(Ask("GET", "/session.php").Body, "count=1\n");
    EXPECT_TRUE(
        Ask("GET", "/sessions")
            .Body.contains("<td>Number of page requested during this session</td><td>1</td>"));
    // Closing it: the next call with the same cookies starts anew.
    EXPECT_TRUE(Ask("GET", "/sessions?action=close", keep).Body.contains("Session cleared"));
    EXPECT_TRUE(
        Ask("GET", "/sessions", keep)
            .Body.contains("<td>Number of page requested during this session</td><td>1</td>"));
}

// What only this server does: the handed-out folders under "/~", and the failed start of the
// interpreter answered with the PHP-not-found page.
TEST_F(WebServerSiteTest, HandedOutFoldersAndABrokenInterpreter) {
    ASSERT_TRUE(WriteFile(Base + QStringLiteral("/hand/page.php"),
                          "<?php echo \"handed out \", basename(__FILE__), \" as \", "
                          "$_SERVER[\"PHP_SELF\"];\n"));
    const QByteArray target = "/~" + QFile::encodeName(Base) + "/hand/page.php";
    EXPECT_EQ(Ask("GET", target).Status, 403);
    Handler.HandOutFolder(Base + QStringLiteral("/hand"));
    TCurlReply reply = Ask("GET", target);
    EXPECT_EQ(reply.Status, 200);
    // The script sees the path it was asked by, so links to itself come back to it.
    EXPECT_EQ(reply.Body, "handed out page.php as " + target);

    // A file that is no program: it cannot start.
    ASSERT_TRUE(WriteFile(Base + QStringLiteral("/not-a-program"), "just text\n"));
    Handler.PhpPath = Base + QStringLiteral("/not-a-program");
    reply = Ask("GET", "/index.php");
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Body, Handler.PhpNotFoundPage());
}

// A script that sleeps far past the runner's time-out is ended and answered with 500; the
// server goes on answering.
TEST_F(WebServerSiteTest, ASleepingScriptIsEndedAtTheTimeOut) {
    Runner.TimeOut = 300;
    const TCurlReply reply = Ask("GET", "/sleep.php");
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Body, Runner.TimeOutMsg);
    // Without a limit again: a busy machine may take longer than the short one to start PHP.
    Runner.TimeOut = 0;
    EXPECT_EQ(Ask("GET", "/index.php").Body, "root index.php");
}

// What a script learns of its request (the host, the script's name and file, the path after
// it, the root) is what the command-line server tells it, with and without a router script
// for what the root does not hold. PATH_TRANSLATED, which that server leaves out, is the path
// after the script below the root, as CGI defines it.
TEST_F(WebServerSiteTest, AScriptLearnsOfItsRequestWhatTheCommandLineServerTellsIt) {
    const QString site = Base + QStringLiteral("/envsite");
    CopyFolder(QFileInfo(QStringLiteral(CORVEL_TEST_DATA "/envsite")).absoluteFilePath(), site);
    const QString root = site + QStringLiteral("/root");
    const QString router = site + QStringLiteral("/router.php");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/empty")));
    Handler.WebRootFolder = root;
    struct TCase {
        QByteArray Target;
        // Who answers, "" for nobody (404 from both).
        const char* Via;
    };
    const struct {
        bool WithRouter;
        QList<TCase> Cases;
    } runs[] = {
        {false,
         {{"/env.php", "env.php"},
          {"/env.php?q=1", "env.php"},
          {"/env.php/a/b/", "env.php"},
          {"/app/index.php/route/x", "index.php"},
          {"/app/index.php/caf%C3%A9/", "index.php"},
          {"/app/", "index.php"},
          {"/app", "index.php"},
          {"/nothing/here", ""},
          {"/missing.php", ""}}},
        {true,
         {{"/env.php", "env.php"},
          {"/app/index.php/route", "index.php"},
          {"/nothing/here", "router.php"},
          {"/nothing/here/", "router.php"},
          {"/missing.php?x=1", "router.php"},
          {"/empty/", "router.php"}}},
    };
    const char* const names[] = {"SERVER_NAME", "PATH_INFO",       "DOCUMENT_ROOT", "SCRIPT_NAME",
                                 "PHP_SELF",    "SCRIPT_FILENAME", "REQUEST_URI"};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.WithRouter ? "with a router" : "without a router");
        Handler.RouterScript = run.WithRouter ? router : QString();
        ASSERT_TRUE(StartOracle(root, run.WithRouter ? router : QString()))
            << "php -S did not start";
        for (const TCase& c : run.Cases) {
            SCOPED_TRACE(c.Target.toStdString());
            const TCurlReply ours = Ask("GET", c.Target);
            const TCurlReply oracle = AskOracle("GET", c.Target);
            EXPECT_EQ(ours.Status, *c.Via ? 200 : 404);
            EXPECT_EQ(ours.Status, oracle.Status);
            if (!*c.Via)
                continue;
            const QJsonObject mine = QJsonDocument::fromJson(ours.Body).object();
            const QJsonObject theirs = QJsonDocument::fromJson(oracle.Body).object();
            ASSERT_EQ(mine.value(QStringLiteral("via")).toString(), QLatin1String(c.Via))
                << ours.Body.toStdString();
            ASSERT_EQ(theirs.value(QStringLiteral("via")).toString(), QLatin1String(c.Via))
                << oracle.Body.toStdString();
            for (const char* name : names) {
                const QString key = QLatin1String(name);
                EXPECT_EQ(mine.contains(key), theirs.contains(key)) << name;
                EXPECT_EQ(mine.value(key).toString(), theirs.value(key).toString()) << name;
            }
            const QString info = theirs.value(QStringLiteral("PATH_INFO")).toString();
            EXPECT_EQ(mine.value(QStringLiteral("PATH_TRANSLATED")).toString(),
                      info.isEmpty() ? QString() : QDir::cleanPath(root + info));
        }
    }
}

} // namespace
