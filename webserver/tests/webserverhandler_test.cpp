// The request handler over a small real site: which file or script answers which path, what
// is refused before anything is read or run (paths leaving the root or the handed-out folders,
// by "..", by an encoded "..", by a link; "/~" to another machine), the session page, and the
// error pages.
#include "webserver/cgirunner.h"
#include "webserver/httpserver.h"
#include "webserver/tests/printers.h"
#include "webserver/tests/sitefiles.h"
#include "webserver/webserverhandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SiteFixture = QStringLiteral(CORVEL_TEST_DATA "/site");
const QHostAddress FromHere(QHostAddress::LocalHost);

struct TReply {
    bool Sent = false;
    int Status = 0;
    QByteArray ContentType;
    QByteArray Body;
    QString FileName;
    QList<THttpHeader> Headers;
};

// A copy of the site with what lies around it: a folder outside the root holding a file and a
// script that leaves a marker when it runs, a link from the root out to it, a folder that is
// handed out (and a sibling whose name begins with its name), and one that is not.
class WebServerHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        Base = QFileInfo(FDir.path()).canonicalFilePath();
        Root = Base + QStringLiteral("/site");
        CopyFolder(QFileInfo(SiteFixture).absoluteFilePath(), Root);
        ASSERT_TRUE(QFileInfo::exists(Root + QStringLiteral("/index.html")));
        Marker = Base + QStringLiteral("/ran.marker");
        const QByteArray script = "<?php file_put_contents(\"" + Marker.toUtf8() + "\", \"x\");\n";
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/outside/secret.txt"), "secret\n"));
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/outside/escape.php"), script));
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/hand/page.html"), "handed out\n"));
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/hand/run.php"), "<?php echo 1;\n"));
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/hand2/page.html"), "sibling\n"));
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/kept/page.html"), "not handed out\n"));
        ASSERT_TRUE(WriteFile(Base + QStringLiteral("/kept/escape.php"), script));
        ASSERT_EQ(symlink("../outside", (Root + QStringLiteral("/out")).toLocal8Bit().data()), 0);
        ASSERT_EQ(symlink("../hand", (Root + QStringLiteral("/tohand")).toLocal8Bit().data()), 0);
        ASSERT_EQ(symlink("../kept", (Base + QStringLiteral("/hand/tokept")).toLocal8Bit().data()),
                  0);
        Handler.WebRootFolder = Root;
        // The real interpreter: a refused script that ran would leave its marker.
        Handler.PhpPath = QStringLiteral("/usr/bin/php-cgi");
        Handler.CGIRunner = &Runner;
        Runner.TimeOut = 60000;
        Handler.MessagesFolder = Base + QStringLiteral("/no-messages");
        Handler.HandOutFolder(Base + QStringLiteral("/hand"));
    }

    // Asks for Target (path and query as a client sends them) and waits for the answer.
    TReply Ask(const QByteArray& Target, const QByteArray& Method = "GET",
               const QHostAddress& From = FromHere,
               const std::shared_ptr<THttpSession>& Session = nullptr,
               const QByteArray& Body = {}) {
        auto reply = std::make_shared<TReply>();
        auto exchange = THttpExchange::Detached([reply](THttpExchange& Done) {
            reply->Sent = true;
            reply->Status = Done.Response.Status;
            reply->ContentType = Done.Response.ContentType;
            reply->Body = Done.Response.Body;
            reply->FileName = Done.Response.FileName;
            reply->Headers = Done.Response.Headers;
        });
        THttpRequest& request = exchange->Request;
        request.Method = Method;
        request.Version = "HTTP/1.1";
        request.Target = Target;
        const qsizetype q = Target.indexOf('?');
        request.Path =
            QString::fromUtf8(QByteArray::fromPercentEncoding(q < 0 ? Target : Target.left(q)));
        request.Query = q < 0 ? QByteArray() : Target.mid(q + 1);
        request.RemoteAddress = From;
        request.LocalAddress = QHostAddress(QHostAddress::LocalHost);
        request.LocalPort = 8089;
        request.Session = Session;
        request.Body = Body;
        if (!Body.isEmpty())
            request.Headers.append(
                THttpHeader{"Content-Type", "application/x-www-form-urlencoded"});
        Handler.Answer(exchange);
        const QDeadlineTimer deadline(60000);
        while (!reply->Sent && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return *reply;
    }

    QByteArray Local(const QString& Path) const { return QFile::encodeName(Base + Path); }

    QTemporaryDir FDir;
    QString Base, Root, Marker;
    TidCGIRunner Runner;
    TWebServerHandler Handler;
};

const QByteArray NotFoundPage =
    "<html><head><title>Error</title></head><body><h1>Not Found</h1></body></html>";
const QByteArray DeniedPage =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1></body></html>";
const QByteArray PhpMissingPage =
    "<html><head><title>Error</title></head><body><h1>PHP not installed</h1></body></html>";

TEST_F(WebServerHandlerTest, ServesFilesOfTheRootWithTheirTypes) {
    struct TCase {
        QByteArray Target;
        QByteArray Method;
        int Status;
        QString File; // below the root; empty: no file sent
        QByteArray Type;
    };
    const TCase cases[] = {
        // index.html comes before index.php
        {"/", "GET", 200, "/index.html", "text/html"},
        {"/static/readme.txt", "GET", 200, "/static/readme.txt", "text/plain"},
        {"/static/style.css", "GET", 200, "/static/style.css", "text/css"},
        {"/static/data.qqzz", "GET", 200, "/static/data.qqzz", "application/octet-stream"},
        {"/static/readme.txt?x=1", "GET", 200, "/static/readme.txt", "text/plain"},
        {"/sub/target.html", "HEAD", 200, "/sub/target.html", "text/html"},
        {"/sub/target.html", "POST", 200, "/sub/target.html", "text/html"},
        {"/sub/../sub/target.html", "GET", 200, "/sub/target.html", "text/html"},
        // a link inside the root into a folder handed out
        {"/tohand/page.html", "GET", 200, QString(), "text/html"},
        {"/missing.html", "GET", 404, QString(), "text/html; charset=utf-8"},
        // a folder with no index file
        {"/static", "GET", 404, QString(), "text/html; charset=utf-8"},
        {"/static/", "GET", 404, QString(), "text/html; charset=utf-8"},
        // near the session page's names, but not them
        {"/sessionsx", "GET", 404, QString(), "text/html; charset=utf-8"},
        {"/session/x", "GET", 404, QString(), "text/html; charset=utf-8"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Method.toStdString() + " " + c.Target.toStdString());
        const TReply reply = Ask(c.Target, c.Method);
        ASSERT_TRUE(reply.Sent);
        EXPECT_EQ(reply.Status, c.Status);
        EXPECT_EQ(reply.ContentType, c.Type);
        if (c.Target.startsWith("/tohand/")) {
            EXPECT_EQ(reply.FileName, Base + QStringLiteral("/hand/page.html"));
        } else if (!c.File.isEmpty()) {
            EXPECT_EQ(reply.FileName, Root + c.File);
        } else {
            EXPECT_TRUE(reply.FileName.isEmpty());
        }
        if (c.Status == 404) {
            EXPECT_EQ(reply.Body, NotFoundPage);
        }
    }
}

// Every way out of the root and the handed-out folders is refused with 403, files and scripts
// alike, and a refused script never runs.
TEST_F(WebServerHandlerTest, RefusesPathsThatLeaveTheServedFolders) {
    const QHostAddress other(QStringLiteral("10.200.0.2"));
    struct TCase {
        QByteArray Target;
        QHostAddress From;
    };
    const QByteArray hand = "/~" + Local("/hand");
    const TCase cases[] = {
        {"/../outside/secret.txt", FromHere},
        {"/../outside/escape.php", FromHere},
        {"/%2e%2e/outside/secret.txt", FromHere},
        {"/%2E%2E/outside/escape.php", FromHere},
        {"/static/%2e%2e/%2e%2e/outside/escape.php", FromHere},
        {"/out/secret.txt", FromHere},
        {"/out/escape.php", FromHere},
        {"/out/", FromHere},
        // "/~" to another machine, even below a handed-out folder
        {hand + "/page.html", other},
        {hand + "/run.php", other},
        // a link from the root into a handed-out folder, asked by another machine
        {"/tohand/page.html", other},
        // "/~" below folders not handed out
        {"/~" + Local("/kept/page.html"), FromHere},
        {"/~" + Local("/kept/escape.php"), FromHere},
        {"/~" + Local("/hand2/page.html"), FromHere},
        {"/~" + Local("/site/index.html"), FromHere},
        {hand + "/../kept/escape.php", FromHere},
        {hand + "/%2e%2e/kept/escape.php", FromHere},
        {hand + "/tokept/page.html", FromHere},
        {hand + "/tokept/escape.php", FromHere},
        {"/~/etc/passwd", FromHere},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Target.toStdString() + " from " + c.From.toString().toStdString());
        const TReply reply = Ask(c.Target, "GET", c.From);
        ASSERT_TRUE(reply.Sent);
        EXPECT_EQ(reply.Status, 403);
        EXPECT_EQ(reply.Body, DeniedPage);
        EXPECT_TRUE(reply.FileName.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Marker)) << "the script ran";
    }
}

TEST_F(WebServerHandlerTest, RunsScriptsOfTheRootAndTheHandedOutFolders) {
    if (!QFileInfo(Handler.PhpPath).isExecutable())
        GTEST_SKIP() << "php-cgi missing";
    ASSERT_TRUE(WriteFile(Base + QStringLiteral("/hand/sub/index.php"),
                          "<?php echo $_SERVER[\"SCRIPT_NAME\"];\n"));
    const QByteArray hand = "/~" + Local("/hand");
    struct TCase {
        QByteArray Target;
        QByteArray Body;
    };
    const TCase cases[] = {
        {"/index.php", "root index.php"},
        // a folder holding only index.php: the script is told its own name
        {"/onlyphp", "only index.php at /onlyphp/index.php"},
        {"/onlyphp/", "only index.php at /onlyphp/index.php"},
        {"/sub/../onlyphp//", "only index.php at /onlyphp/index.php"},
        {"/includes.php", "header from parts\nbody of includes.php\n"},
        {hand + "/run.php", "1"},
        {hand + "/sub", hand + "/sub/index.php"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        const TReply reply = Ask(c.Target);
        EXPECT_EQ(reply.Status, 200);
        EXPECT_EQ(reply.Body, c.Body);
    }
    // A script that is not there: our 404, the interpreter is not started.
    const TReply reply = Ask("/nothere.php");
    EXPECT_EQ(reply.Status, 404);
    EXPECT_EQ(reply.Body, NotFoundPage);
}

// A pipe or a device in the root would stall the connection that reads it: only regular files
// are sent.
TEST_F(WebServerHandlerTest, RefusesWhatIsNoRegularFile) {
    ASSERT_EQ(mkfifo((Root + QStringLiteral("/pipe.txt")).toLocal8Bit().data(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (Root + QStringLiteral("/zero.bin")).toLocal8Bit().data()), 0);
    Handler.HandOutFolder(QStringLiteral("/dev"));
    for (const QByteArray target : {"/pipe.txt", "/zero.bin", "/~/dev/zero"}) {
        SCOPED_TRACE(target.toStdString());
        const TReply reply = Ask(target);
        EXPECT_EQ(reply.Status, 403);
        EXPECT_TRUE(reply.FileName.isEmpty());
    }
}

TEST_F(WebServerHandlerTest, HandedOutFoldersServeThisMachineOnly) {
    const QByteArray page = "/~" + Local("/hand/page.html");
    for (const QHostAddress& from :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(from.toString().toStdString());
        const TReply reply = Ask(page, "GET", from);
        EXPECT_EQ(reply.Status, 200);
        EXPECT_EQ(reply.FileName, Base + QStringLiteral("/hand/page.html"));
    }
    EXPECT_EQ(Ask(page, "GET", QHostAddress(QStringLiteral("192.168.1.5"))).Status, 403);
    // Handing out the same folder twice, or with a trailing "/", keeps one entry.
    Handler.HandOutFolder(Base + QStringLiteral("/hand/"));
    EXPECT_EQ(Handler.HandedOutFolders().size(), 1);
    // A folder handed out later is served from then on.
    EXPECT_EQ(Ask("/~" + Local("/kept/page.html")).Status, 403);
    Handler.HandOutFolder(Base + QStringLiteral("/kept"));
    EXPECT_EQ(Ask("/~" + Local("/kept/page.html")).Status, 200);
}

TEST_F(WebServerHandlerTest, MissingInterpreterAnswersThePhpPageWith500) {
    Handler.PhpPath = Base + QStringLiteral("/no/php-cgi");
    for (const QByteArray target : {"/index.php", "/onlyphp", "/onlyphp/", "/form.php?a=1"}) {
        SCOPED_TRACE(target.toStdString());
        const TReply reply = Ask(target);
        EXPECT_EQ(reply.Status, 500);
        EXPECT_EQ(reply.Body, PhpMissingPage);
    }
    // Refusal comes first: a script outside the root is 403 even without an interpreter.
    EXPECT_EQ(Ask("/out/escape.php").Status, 403);
}

TEST_F(WebServerHandlerTest, ErrorPagesComeFromTheMessagesFolderWhenPresent) {
    const QString folder = Base + QStringLiteral("/messages");
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/MsgAccessDenied.htm"),
                          "<html><body>Keep out \xe2\x82\xac</body></html>"));
    Handler.MessagesFolder = folder;
    EXPECT_EQ(Ask("/out/secret.txt").Body, "<html><body>Keep out \xe2\x82\xac</body></html>");
    // The other page is missing there: the built-in text.
    Handler.PhpPath.clear();
    EXPECT_EQ(Ask("/index.php").Body, PhpMissingPage);
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/MsgPhpNotFound.htm"), "no php here"));
    const TReply reply = Ask("/index.php");
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Body, "no php here");
    EXPECT_EQ(Handler.PhpNotFoundPage(), "no php here");
}

// The session page: only its two exact names (any case), only while the root has no entry of
// that name; values shown escaped; "close" ends the session in the server's table.
TEST_F(WebServerHandlerTest, SessionPage) {
    THttpSessions sessions;
    Handler.Sessions = &sessions;
    const std::shared_ptr<THttpSession> session = sessions.Create();
    for (const QByteArray target : {"/session", "/sessions", "/SESSIONS", "/Session?x=1"}) {
        SCOPED_TRACE(target.toStdString());
        const TReply reply = Ask(target, "GET", FromHere, session);
        EXPECT_EQ(reply.Status, 200);
        EXPECT_TRUE(reply.Body.startsWith(
            "<html><head><title>Virtual folder</title></head><body><h1>Session informations"));
        EXPECT_TRUE(reply.Body.contains("<td>SessionID</td><td>" + session->Id.toUtf8()));
        EXPECT_TRUE(reply.Body.endsWith("</body></html>"));
    }
    // Every request of the session counts, the pages of the site too.
    Ask("/index.html", "GET", FromHere, session);
    TReply reply = Ask("/sessions", "GET", FromHere, session);
    EXPECT_TRUE(
        reply.Body.contains("<td>Number of page requested during this session</td><td>6</td>"));

    // A stored parameter: POSTed by the page's form; markup in it is shown as text.
    reply = Ask("/sessions", "POST", FromHere, session,
                "ParamName=%3Cb%3Ename&Param=%3Cscript%3Ealert(1)%3C%2Fscript%3E+%C3%A9");
    EXPECT_EQ(session->Values.value(QStringLiteral("<b>name")),
              QStringLiteral("<script>alert(1)</script> \u00e9"));
    EXPECT_TRUE(
        reply.Body.contains("&lt;b&gt;name=&lt;script&gt;alert(1)&lt;/script&gt; \xc3\xa9\n"));
    EXPECT_FALSE(reply.Body.contains("<script>"));
    EXPECT_FALSE(reply.Body.contains("<b>name"));
    EXPECT_TRUE(
        reply.Body.contains("<form method=\"post\" action=\"/sessions\">Name: <input type=\"text\" "
                            "name=\"ParamName\"> value: <input type=\"text\" name=\"Param\">"));
    EXPECT_TRUE(reply.Body.contains("<a href=\"/sessions?action=close\">Close current session"));

    reply = Ask("/session?action=CLOSE", "GET", FromHere, session);
    EXPECT_EQ(reply.Body, "<html><head><title>Virtual folder</title></head><body>"
                          "<h1>Session cleared</h1><a href=\"/sessions\">Back</a></body></html>");
    EXPECT_EQ(sessions.Find(session->Id), nullptr);

    reply = Ask("/session");
    EXPECT_EQ(reply.Body, "<html><head><title>Virtual folder</title></head><body>"
                          "<p style=\"color:red\">No session</p></body></html>");

    // A folder of the site named so is the site's.
    ASSERT_TRUE(WriteFile(Root + QStringLiteral("/sessions/index.html"), "site's own\n"));
    reply = Ask("/sessions");
    EXPECT_EQ(reply.FileName, Root + QStringLiteral("/sessions/index.html"));
    EXPECT_EQ(Ask("/session").Body.left(60),
              "<html><head><title>Virtual folder</title></head><body><p sty");
}

} // namespace
