/*
 * Tests a CGI runner at three levels. First, hand-built requests go through BuildCgiEnvironment,
 * and raw bytes through ParseCgiOutput and ParseScriptMessages, with no process started. Then the
 * CgiRunner fixture starts real programs: Execute returns at once, the event loop carries the run
 * on, and a test waits for the exchange to be sent and, where the end of the run matters, for
 * RunningCount to drop to 0. Last, CgiRunnerBehindServer puts the same runner behind a listening
 * server and talks to it over a loopback socket. Both fixtures skip their tests when php-cgi is
 * not on the search path, even the tests that run a shell script instead.
 */
#include "webserver/cgirunner.h"
#include "webserver/httpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>

namespace {

// CORVEL_TEST_DATA has to be a string literal, since it is joined with "/cgi" at compile time. The
// path is made absolute because tests compare it with the paths scripts report back.
QString FixtureFolder() {
    return QFileInfo(QStringLiteral(CORVEL_TEST_DATA "/cgi")).absoluteFilePath();
}

// Turns NAME=value entries into a map. A name that occurs twice keeps its last value and leaves
// the map smaller than the list, which is how the first test detects duplicates.
QMap<QString, QString> AsMap(const QStringList& Entries) {
    QMap<QString, QString> map;
    for (const QString& entry : Entries) {
        // The first equals sign is the separator, so values may hold more of them:
        // "QUERY_STRING=a=1&b=%20" is cut at index 12 and keeps "a=1&b=%20" whole.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        map.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return map;
}

// Builds a request as if it had been parsed: Path is decoded, Query is still percent-encoded, and
// Content-Length is not derived from Body, so a test that needs that header passes it itself.
THttpRequest Request(const QByteArray& Method, const QString& Path, const QByteArray& Query,
                     const QList<THttpHeader>& Headers = {}, const QByteArray& Body = {}) {
    THttpRequest request;
    request.Method = Method;
    request.Version = "HTTP/1.1";
    request.Path = Path;
    request.Query = Query;
    // Rebuilds the encoded form from the decoded path: "/~/home/u/a b/x.php" becomes
    // "/~/home/u/a%20b/x.php", with slashes left alone. The query is appended untouched, as it is
    // encoded already, and an empty one adds no question mark.
    request.Target = QUrl::toPercentEncoding(Path, "/~") + (Query.isEmpty() ? "" : "?" + Query);
    request.Headers = Headers;
    request.Body = Body;
    request.RemoteAddress = QHostAddress(QStringLiteral("::ffff:127.0.0.1"));
    request.LocalAddress = QHostAddress::LocalHost;
    request.LocalPort = 8089;
    return request;
}

// Signal 0 delivers nothing and only checks for existence, and a negative id addresses the whole
// group, so ESRCH means that no member is left. Group must be above 1: kill gives 0 and -1 wider
// meanings, such as the caller's own group.
bool ProcessGroupGone(qint64 Group) {
    return ::kill(static_cast<pid_t>(-Group), 0) == -1 && errno == ESRCH;
}

// The same check for a single process. One that has ended but was not yet reaped still counts as
// present, so a test waiting for the end has to poll.
bool ProcessGone(qint64 Pid) {
    return ::kill(static_cast<pid_t>(Pid), 0) == -1 && errno == ESRCH;
}

} // namespace

// ---- the environment --------------------------------------------------------------------------

TEST(CgiEnvironment, HoldsTheTableAndNothingOfTheProgramsOwnEnvironment) {
    // Planted in this program's environment to show that the builder starts from an empty list
    // instead of copying what it finds here.
    qputenv("CORVEL_CGI_LEAK_MARKER", "leaked");
    // Header names come in mixed case ("user-agent", "COOKIE") to show that lookup ignores case.
    // The Proxy header must produce nothing: as HTTP_PROXY it would be taken by many HTTP
    // libraries for the proxy to use, which would let a client redirect the script's own requests.
    const THttpRequest request = Request("POST", QStringLiteral("/dir/page.php"), "a=1&b=%20",
                                         {{"Host", "localhost:8089"},
                                          {"Content-Type", "application/x-www-form-urlencoded"},
                                          {"Content-Length", "3"},
                                          {"Cache-Control", "no-cache"},
                                          {"If-Modified-Since", "Sat, 01 Jan 2000 00:00:00 GMT"},
                                          {"user-agent", "Tester/1.0"},
                                          {"COOKIE", "flavour=plain"},
                                          {"X-Requested-With", "XMLHttpRequest"},
                                          {"Proxy", "evil.example:3128"}},
                                         "x=1");
    // PHPSupport stays at its default here, and the REDIRECT_STATUS expected below relies on that
    // default being on.
    TCgiEnvironmentInfo info;
    info.ServerSoftware = QStringLiteral("Test Server");
    info.LocalDoc = QStringLiteral("/opt/my php/php-cgi");
    info.DocumentRoot = QStringLiteral("/srv/my site");
    info.ServerAdmin = QStringLiteral("admin@localhost");
    const QStringList entries = BuildCgiEnvironment(request, info);
    const QMap<QString, QString> env = AsMap(entries);
    EXPECT_EQ(env.size(), entries.size()) << "a variable is written twice";

    // The content type and length are expected twice, under their CGI names and again with the
    // HTTP_ prefix. PATH is the variable taken over from this program, so its expected value is
    // read at run time.
    const QList<std::pair<const char*, QString>> expected = {
        {"SERVER_SOFTWARE", "Test Server"},
        {"HTTP_CONTENT_TYPE", "application/x-www-form-urlencoded"},
        {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
        {"URL", "/dir/page.php"},
        {"REDIRECT_STATUS", "200"},
        {"HTTP_REDIRECT_STATUS", "200"},
        {"CONTENT_LENGTH", "3"},
        {"HTTP_CONTENT_LENGTH", "3"},
        // The host without the port the Host header carries.
        {"SERVER_NAME", "localhost"},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"SERVER_PORT", "8089"},
        {"GATEWAY_INTERFACE", "CGI/1.1"},
        {"REQUEST_METHOD", "POST"},
        {"SCRIPT_NAME", "/dir/page.php"},
        {"QUERY_STRING", "a=1&b=%20"},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"PATH", QString::fromLocal8Bit(qgetenv("PATH"))},
        {"REQUEST_URI", "/dir/page.php?a=1&b=%20"},
        // A blank in the path and no quotes around it.
        {"SCRIPT_FILENAME", "/srv/my site/dir/page.php"},
        {"HTTP_CACHE_CONTROL", "no-cache"},
        {"HTTP_IF_MODIFIED_SINCE", "Sat, 01 Jan 2000 00:00:00 GMT"},
        {"HTTP_HOST", "localhost:8089"},
        {"HTTP_USER_AGENT", "Tester/1.0"},
        {"HTTP_COOKIE", "flavour=plain"},
        {"SERVER_ADDR", "127.0.0.1"},
        {"DOCUMENT_ROOT", "/srv/my site"},
        {"SERVER_ADMIN", "admin@localhost"},
        {"PHP_SELF", "/dir/page.php"},
        {"HTTP_X_REQUESTED_WITH", "XMLHttpRequest"},
        // Headers the request did not carry: present and empty.
        {"HTTP_DATE", ""},
        {"HTTP_ACCEPT", ""},
        {"HTTP_FROM", ""},
        {"HTTP_REFERER", ""},
        {"HTTP_CONTENT_ENCODING", ""},
        {"HTTP_CONTENT_VERSION", ""},
        {"HTTP_DERIVED_FROM", ""},
        {"HTTP_EXPIRES", ""},
        {"HTTP_TITLE", ""},
        {"HTTP_CONNECTION", ""},
        {"HTTP_AUTHORIZATION", ""},
        {"HTTP_ACCEPT_LANGUAGE", ""},
        {"HTTP_ACCEPT_ENCODING", ""},
    };
    // Presence is asserted before the value is compared, because value() returns an empty string
    // for a missing key and would satisfy the rows that expect an empty one.
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(env.contains(QLatin1String(name))) << name;
        EXPECT_EQ(env.value(QLatin1String(name)), value) << name;
    }
    // Checked only for being non-empty and kept out of the table, which is the reason for the "+
    // 1" in the count that follows.
    EXPECT_FALSE(env.value(QStringLiteral("REMOTE_HOST")).isEmpty());
    // The names in the table were all found above, so an equal count proves that no further
    // variable exists. A new variable in the builder needs a row here.
    EXPECT_EQ(env.size(), expected.size() + 1) << entries.join(QLatin1Char('\n')).toStdString();
    // The count already rules these out; listing them makes a failure say which one slipped in.
    for (const char* absent :
         {"CORVEL_CGI_LEAK_MARKER", "PHPRC", "XDEBUG_CONFIG", "XDEBUG_SESSION_START", "HTTP_PROXY",
          "SystemRoot", "COMSPEC", "WINDIR", "HOME",
          // No path after the script; REDIRECT_URL would make the interpreter hide PATH_INFO.
          "PATH_INFO", "PATH_TRANSLATED", "REDIRECT_URL"})
        EXPECT_FALSE(env.contains(QLatin1String(absent))) << absent;
    qunsetenv("CORVEL_CGI_LEAK_MARKER");
}

// Each row sets a few optional fields, leaves the others empty, and states which variables must
// then appear with which value and which must be missing altogether. An empty setting gives no
// variable, unlike the request headers, which are present and empty.
TEST(CgiEnvironment, OptionalVariablesFollowTheirSettings) {
    const THttpRequest request = Request("GET", QStringLiteral("/~/home/u/a b/x.php"), "");
    // In the row without PHP support an ini path is set and PHPRC must still be missing, so the
    // switch outranks the path. In the row with a path after the script, "/extra/part/" stays as
    // it is in PATH_INFO, loses its last slash in PATH_TRANSLATED, and is added to the script's
    // name in PHP_SELF but not in SCRIPT_NAME.
    struct TCase {
        const char* Name;
        bool PHPSupport;
        QString IniPath, XdebugConfig, XdebugStart, PathInfo, ScriptPath;
        QList<std::pair<const char*, QString>> Present;
        QList<const char*> Absent;
    } cases[] = {
        {"ini path given",
         true,
         "/etc/php/my ini",
         "",
         "",
         "",
         "",
         {{"PHPRC", "/etc/php/my ini"}},
         {"XDEBUG_CONFIG", "XDEBUG_SESSION_START"}},
        {"xdebug values",
         true,
         "",
         "idekey=corvel",
         "1",
         "",
         "",
         {{"XDEBUG_CONFIG", "idekey=corvel"}, {"XDEBUG_SESSION_START", "1"}},
         {"PHPRC"}},
        {"without PHP support",
         false,
         "/etc/php",
         "",
         "",
         "",
         "",
         {},
         {"PHPRC", "REDIRECT_STATUS", "HTTP_REDIRECT_STATUS", "REDIRECT_URL"}},
        {"path after the script",
         true,
         "",
         "",
         "",
         "/extra/part/",
         "",
         {{"PATH_INFO", "/extra/part/"},
          {"PATH_TRANSLATED", "/var/www/html/extra/part"},
          {"SCRIPT_NAME", "/~/home/u/a b/x.php"},
          {"PHP_SELF", "/~/home/u/a b/x.php/extra/part/"}},
         {}},
        {"virtual folder script",
         true,
         "",
         "",
         "",
         "",
         "/home/u/a b/x.php",
         {{"SCRIPT_FILENAME", "/home/u/a b/x.php"},
          {"SCRIPT_NAME", "/~/home/u/a b/x.php"},
          {"PHP_SELF", "/~/home/u/a b/x.php"}},
         {"PATH_INFO", "PATH_TRANSLATED", "REDIRECT_URL"}},
    };
    for (const TCase& test : cases) {
        TCgiEnvironmentInfo info;
        info.PHPSupport = test.PHPSupport;
        info.PHPIniPath = test.IniPath;
        info.XdebugConfig = test.XdebugConfig;
        info.XdebugSessionStart = test.XdebugStart;
        info.PathInfo = test.PathInfo;
        // When set, this is the file to run, and SCRIPT_FILENAME takes it over instead of joining
        // the document root and the request path. The other rows leave it empty.
        info.ScriptPath = test.ScriptPath;
        info.DocumentRoot = QStringLiteral("/var/www/html");
        const QMap<QString, QString> env = AsMap(BuildCgiEnvironment(request, info));
        // The "<missing>" default keeps an absent variable from looking like one that is present
        // and empty.
        for (const auto& [name, value] : test.Present)
            EXPECT_EQ(env.value(QLatin1String(name), QStringLiteral("<missing>")), value)
                << test.Name << ": " << name;
        for (const char* name : test.Absent)
            EXPECT_FALSE(env.contains(QLatin1String(name))) << test.Name << ": " << name;
    }
}

// The port is cut off without harming IPv6 literals: "[::1]:8089" becomes "[::1]", while the
// colons inside the brackets of a bare "[::1]" are no port separator. Letter case is kept, as
// "Example.test" shows.
TEST(CgiEnvironment, ServerNameIsTheHostWithoutItsPort) {
    const struct {
        QByteArray Host;
        const char* ServerName;
    } cases[] = {
        {"127.0.0.1:8089", "127.0.0.1"},
        {"localhost:8089", "localhost"},
        {"localhost", "localhost"},
        {"[::1]:8089", "[::1]"},
        {"[::1]", "[::1]"},
        {"Example.test:80", "Example.test"},
        // No Host (HTTP/1.0): the address the request reached.
        {"", "127.0.0.1"},
    };
    for (const auto& test : cases) {
        QList<THttpHeader> headers;
        if (!test.Host.isEmpty())
            headers.append({"Host", test.Host});
        const THttpRequest request = Request("GET", QStringLiteral("/a.php"), "", headers);
        EXPECT_EQ(AsMap(BuildCgiEnvironment(request, {})).value(QStringLiteral("SERVER_NAME")),
                  QLatin1String(test.ServerName))
            << test.Host.constData();
    }
}

// Case does not matter, and an underscore in a header name counts as a dash: "cache-control" and
// "CACHE_CONTROL" both fill HTTP_CACHE_CONTROL. The value holds ": " to show that it is passed on
// whole.
TEST(CgiEnvironment, HeaderKeysFallBackToNamesWithoutPrefixAndWithDashes) {
    struct TCase {
        QByteArray HeaderName;
        const char* Variable;
    } cases[] = {
        {"cache-control", "HTTP_CACHE_CONTROL"},     {"CACHE_CONTROL", "HTTP_CACHE_CONTROL"},
        {"Accept-Language", "HTTP_ACCEPT_LANGUAGE"}, {"derived-from", "HTTP_DERIVED_FROM"},
        {"Authorization", "HTTP_AUTHORIZATION"},
    };
    for (const TCase& test : cases) {
        const THttpRequest request =
            Request("GET", QStringLiteral("/a.php"), "", {{test.HeaderName, "value: with colon"}});
        const QMap<QString, QString> env = AsMap(BuildCgiEnvironment(request, {}));
        EXPECT_EQ(env.value(QLatin1String(test.Variable)), QStringLiteral("value: with colon"))
            << test.HeaderName.constData();
    }
}

// ---- the output -------------------------------------------------------------------------------

TEST(CgiOutput, StatusLocationHeadersAndBody) {
    // Raw program output on the left, the response it must become on the right. Status and
    // Content-Type move into fields of their own, so Headers lists just the remaining lines, in
    // their order and with repeated names such as Set-Cookie kept apart.
    struct TCase {
        const char* Name;
        QByteArray Output;
        // What ParseCgiOutput returns: false when no blank line ends the headers, and for empty
        // output. The response then keeps its defaults, 200 and "text/html".
        bool Parsed;
        // A Location without a Status turns 200 into 302, while a status named by the script wins,
        // as in the 301 row. A Status that is not a number is ignored and leaves 200.
        int Status;
        // Once headers were parsed, a script that named no type gets an empty one: the default
        // "text/html" is cleared, not sent on the script's behalf.
        QByteArray ContentType;
        QList<THttpHeader> Headers;
        // Whichever blank line comes first ends the headers, LF LF or CR LF CR LF, and the other
        // form is then plain body. The "LF LF" row and the row after it check this in both
        // directions, so searching for one form before the other would break one of them.
        QByteArray Body;
    } cases[] = {
        {"plain page",
         "Content-type: text/html; charset=UTF-8\r\n\r\n<p>hi</p>",
         true,
         200,
         "text/html; charset=UTF-8",
         {},
         "<p>hi</p>"},
        {"status 404",
         "Status: 404 Not Found\r\nContent-type: text/html\r\n\r\nnone",
         true,
         404,
         "text/html",
         {},
         "none"},
        {"location without status",
         "Location: /elsewhere\r\n\r\n",
         true,
         302,
         "",
         {{"Location", "/elsewhere"}},
         ""},
        {"location keeps the script's status",
         "Status: 301 Moved\r\nLocation: /new\r\n\r\n",
         true,
         301,
         "",
         {{"Location", "/new"}},
         ""},
        {"status not a number", "Status: abc\r\n\r\nbody", true, 200, "", {}, "body"},
        {"value with \": \" inside",
         "X-A: b: c\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n",
         true,
         200,
         "",
         {{"X-A", "b: c"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}},
         ""},
        {"LF LF",
         "Status: 201 Made\nContent-Type: text/plain\n\nline\r\n\r\nmore",
         true,
         201,
         "text/plain",
         {},
         "line\r\n\r\nmore"},
        {"CR LF body with LF LF",
         "Content-Type: text/plain\r\n\r\na\n\nb",
         true,
         200,
         "text/plain",
         {},
         "a\n\nb"},
        {"UTF-8 body byte-identical",
         "Content-Type: text/plain\r\n\r\n\xC3\xA9\xE2\x82\xAC",
         true,
         200,
         "text/plain",
         {},
         "\xC3\xA9\xE2\x82\xAC"},
        {"no blank line", "Content-Type: text/plain\r\njust text", false, 200, "text/html", {}, ""},
        {"nothing at all", "", false, 200, "text/html", {}, ""},
    };
    for (const TCase& test : cases) {
        // A new response for each row, so that the defaults expected after a failed parse are not
        // left over from the row before.
        THttpResponse response;
        EXPECT_EQ(ParseCgiOutput(test.Output, response), test.Parsed) << test.Name;
        EXPECT_EQ(response.Status, test.Status) << test.Name;
        EXPECT_EQ(response.ContentType, test.ContentType) << test.Name;
        EXPECT_EQ(response.Body, test.Body) << test.Name;
        // Asserted, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(response.Headers.size(), test.Headers.size()) << test.Name;
        for (qsizetype i = 0; i < test.Headers.size(); ++i) {
            EXPECT_EQ(response.Headers[i].Name, test.Headers[i].Name) << test.Name;
            EXPECT_EQ(response.Headers[i].Value, test.Headers[i].Value) << test.Name;
        }
    }
}

// The places and kinds read from the forms an interpreter writes: a logged line with its date, a
// message with a place, an uncaught exception whose stack frames name their own places and whose
// other lines take the message's, and lines that name none.
TEST(ScriptMessages, EachLineGetsItsPlaceOrItsMessagesPlace) {
    // Ten lines that must give nine messages, as the empty line is dropped. The second line ends
    // in CR LF, and its CR must not stay in the text.
    const QByteArray output =
        "PHP Warning:  Undefined variable $a in array in /srv/my site/a.php on line 7\n"
        "[01-Jan-2030 10:00:00 UTC] PHP Notice:  something in /srv/b.php on line 2\r\n"
        "PHP Fatal error:  Uncaught Exception: boom in /srv/c.php:12\n"
        "Stack trace:\n"
        "#0 /srv/d.php(30): fail()\n"
        "#1 {main}\n"
        "  thrown in /srv/c.php on line 12\n"
        "\n"
        "PHP Parse error:  syntax error, unexpected end of file\n"
        "plain text from the script\n";
    const struct {
        const char* Text;
        const char* File;
        int Line;
        // The kind follows the word after "PHP", and lines inside a message share its kind. Text
        // without such a prefix counts as an error.
        TScriptMessage::TKind Kind;
    } expected[] = {
        {"PHP Warning:  Undefined variable $a in array in /srv/my site/a.php on line 7",
         "/srv/my site/a.php", 7, TScriptMessage::Warning},
        {"[01-Jan-2030 10:00:00 UTC] PHP Notice:  something in /srv/b.php on line 2", "/srv/b.php",
         2, TScriptMessage::Information},
        {"PHP Fatal error:  Uncaught Exception: boom in /srv/c.php:12", "/srv/c.php", 12,
         TScriptMessage::Error},
        {"Stack trace:", "/srv/c.php", 12, TScriptMessage::Error},
        {"#0 /srv/d.php(30): fail()", "/srv/d.php", 30, TScriptMessage::Error},
        {"#1 {main}", "/srv/c.php", 12, TScriptMessage::Error},
        {"  thrown in /srv/c.php on line 12", "/srv/c.php", 12, TScriptMessage::Error},
        {"PHP Parse error:  syntax error, unexpected end of file", "", 0, TScriptMessage::Error},
        {"plain text from the script", "", 0, TScriptMessage::Error},
    };
    const QList<TScriptMessage> messages = ParseScriptMessages(output);
    // Asserted, since the loop runs over the messages and would read past the expected table if
    // there were more of them.
    ASSERT_EQ(messages.size(), std::size(expected));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(expected[i].Text);
        EXPECT_EQ(messages[i].Text, QString::fromUtf8(expected[i].Text));
        EXPECT_EQ(messages[i].File, QString::fromUtf8(expected[i].File));
        EXPECT_EQ(messages[i].Line, expected[i].Line);
        EXPECT_EQ(messages[i].Kind, expected[i].Kind);
    }
}

// ---- real runs through the PHP CGI interpreter ------------------------------------------------

class CgiRunner : public ::testing::Test {
protected:
    // Inherited by the server fixture, so it runs once more for that suite; the instance check
    // then finds the application already made.
    static void SetUpTestSuite() {
        // Runs report through the event loop; the test program may have no application yet.
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps references to argc and argv, which must stay valid for as
            // long as it exists. They are static like the application itself, and name is an array
            // because argv needs writable characters.
            static int argc = 1;
            static char name[] = "webserver_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    // Each test gets its own runner, so a changed TimeOut, limit or page does not reach the next
    // test. On a skip FRunner stays null, and the test body is not entered.
    void SetUp() override {
        FPhp = QStandardPaths::findExecutable(QStringLiteral("php-cgi"));
        if (FPhp.isEmpty())
            GTEST_SKIP() << "php-cgi is not installed";
        FRunner = std::make_unique<TidCGIRunner>();
    }

    // An exchange that counts how often it was sent.
    std::shared_ptr<THttpExchange> Exchange(const THttpRequest& Request) {
        // Counting is all that sending does here; the answer is then read from exchange->Response.
        // The count lets a test catch an answer sent twice, or one sent where none was due.
        auto exchange = THttpExchange::Detached([this](THttpExchange&) { ++FSends; });
        exchange->Request = Request;
        return exchange;
    }

    QString FPhp;
    std::unique_ptr<TidCGIRunner> FRunner;
    int FSends = 0;
};

// Runs one script by two routes, below the document root and by an explicit file path, and expects
// the same body from both.
TEST_F(CgiRunner, RunsAScriptInAFolderWithABlankAndItsRelativeInclude) {
    const QString script = FixtureFolder() + QStringLiteral("/with blank/query.php");
    struct TCase {
        const char* Name;
        QString Path;
        QString DocumentRoot;
        QString ScriptPath;
    } cases[] = {
        {"below the document root", QStringLiteral("/with blank/query.php"), FixtureFolder(), {}},
        {"virtual folder", QStringLiteral("/~") + script, QStringLiteral("/var/www/html"), script},
    };
    for (const TCase& test : cases) {
        auto exchange = Exchange(Request("GET", test.Path, "a=%C3%A9&x=1",
                                         {{"Cookie", "flavour=plain"}, {"Host", "localhost"}}));
        FRunner->Execute(FPhp, exchange, test.DocumentRoot, QString(), test.ScriptPath);
        // The event loop does not turn between Execute and this line, so a count other than 1
        // means that Execute itself waited or that the run never started.
        EXPECT_EQ(FRunner->RunningCount(), 1) << "Execute waited for the run";
        // The macro turns the event loop while it polls, which the run needs to make progress; a
        // plain sleep would not do. The 60000 is an upper bound for slow machines, as the wait
        // ends once the condition holds.
        QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
        const THttpResponse& response = exchange->Response;
        EXPECT_EQ(response.Status, 200) << test.Name;
        EXPECT_EQ(response.ContentType, "text/html; charset=UTF-8") << test.Name;
        // Fields joined by bars: a fixed word, the parameter a with %C3%A9 decoded to U+00E9, the
        // method, the cookie's value, the script's path and its folder.
        EXPECT_EQ(QString::fromUtf8(response.Body), QStringLiteral("included|\u00e9|GET|plain|") +
                                                        script + QLatin1Char('|') +
                                                        QFileInfo(script).absolutePath())
            << test.Name;
        // Searched for instead of comparing the whole list, because the interpreter may add
        // headers of its own, such as X-Powered-By.
        bool noted = false;
        for (const THttpHeader& header : response.Headers)
            noted = noted || (header.Name == "X-Note" && header.Value == "a: b");
        EXPECT_TRUE(noted) << test.Name;
        // The answer can be out before the run has left the list, and the next row expects a count
        // of exactly 1.
        QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
    }
    EXPECT_EQ(FSends, 2);
}

TEST_F(CgiRunner, TheScriptSeesOnlyTheCgiEnvironment) {
    qputenv("CORVEL_CGI_LEAK_MARKER", "leaked");
    auto exchange = Exchange(Request("GET", QStringLiteral("/env.php"), ""));
    FRunner->Execute(FPhp, exchange, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
    // Removed only after the answer has arrived, so the marker was set for the whole time in which
    // the interpreter started and ran.
    qunsetenv("CORVEL_CGI_LEAK_MARKER");
    const QJsonObject env = QJsonDocument::fromJson(exchange->Response.Body).object();
    // A body that is not JSON gives an empty object, in which the checks for missing names would
    // pass without proving anything.
    ASSERT_FALSE(env.isEmpty()) << exchange->Response.Body.constData();
    EXPECT_FALSE(env.contains(QStringLiteral("CORVEL_CGI_LEAK_MARKER")));
    EXPECT_FALSE(env.contains(QStringLiteral("HOME")));
    EXPECT_EQ(env.value(QStringLiteral("GATEWAY_INTERFACE")).toString(), QStringLiteral("CGI/1.1"));
    EXPECT_EQ(env.value(QStringLiteral("HTTP_ACCEPT")).toString(), QString());
    // A missing key also reads as an empty string, so the comparison above needs this line to show
    // that the variable is there and empty.
    EXPECT_TRUE(env.contains(QStringLiteral("HTTP_ACCEPT")));
}

// The query tells the script which status and location to send. The same five body bytes, two
// UTF-8 characters, must come back unchanged in each row, with the error and the redirects too.
TEST_F(CgiRunner, StatusAndRedirectsOfARealScriptAndItsBodyBytes) {
    struct TCase {
        QByteArray Query;
        int Status;
    } cases[] = {
        {"", 200},
        {"status=404", 404},
        {"location=/next", 302},
        {"status=301&location=/next", 301},
    };
    for (const TCase& test : cases) {
        auto exchange = Exchange(Request("GET", QStringLiteral("/headers.php"), test.Query));
        FRunner->Execute(FPhp, exchange, FixtureFolder(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
        EXPECT_EQ(exchange->Response.Status, test.Status) << test.Query.constData();
        EXPECT_EQ(exchange->Response.Body, QByteArray("\xC3\xA9\xE2\x82\xAC"))
            << test.Query.constData();
    }
}

TEST_F(CgiRunner, APostBodyArrivesWholeAndAnEmptyOneWritesNothing) {
    // Five MiB is far more than a pipe holds at a time, so the body has to pass in many pieces
    // each way.
    QByteArray body(5 * 1024 * 1024, Qt::Uninitialized);
    // The factor 131 is odd, so the first 256 bytes hold each byte value once, NUL, CR and LF
    // included. The i / 4099 term shifts the pattern as it goes on, so a lost, repeated or swapped
    // block shows up: byte 4099 is 138, where the plain product would give 137.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    auto post = Exchange(Request("POST", QStringLiteral("/echo.php"), "",
                                 {{"Content-Type", "application/octet-stream"}}, body));
    FRunner->Execute(FPhp, post, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(post->Sent(), 60000);
    EXPECT_EQ(post->Response.Status, 200);
    EXPECT_EQ(post->Response.ContentType, "application/octet-stream");
    // Compared inside EXPECT_TRUE so that a failure prints the size and not both bodies.
    EXPECT_TRUE(post->Response.Body == body)
        << "body of " << post->Response.Body.size() << " bytes differs";

    // A script reading its input to the end returns at once when the request had no body.
    for (const char* method : {"GET", "POST"}) {
        // Neither a body nor a Content-Length is given. If the script's input were left open, its
        // read would wait for more until the time-out.
        auto empty = Exchange(Request(method, QStringLiteral("/stdin.php"), ""));
        FRunner->Execute(FPhp, empty, FixtureFolder(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(empty->Sent(), 60000);
        EXPECT_EQ(empty->Response.Body, "read 0") << method;
    }
}

TEST_F(CgiRunner, AProgramEndingItsHeadersWithLfLf) {
    auto exchange = Exchange(Request("GET", QStringLiteral("/any"), ""));
    // The program here is a shell script, not the interpreter. Its body has an LF LF of its own,
    // so splitting at the last blank line instead of the first would lose "line one".
    FRunner->Execute(FixtureFolder() + QStringLiteral("/lfonly.sh"), exchange, FixtureFolder(),
                     QString());
    QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
    EXPECT_EQ(exchange->Response.Status, 201);
    EXPECT_EQ(exchange->Response.StatusText, "Made");
    EXPECT_EQ(exchange->Response.ContentType, "text/plain");
    EXPECT_EQ(exchange->Response.Body, "line one\n\nline two");
}

TEST_F(CgiRunner, ARunPastItsTimeOutIsKilledWithItsChildren) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    FRunner->TimeOut = 1500;
    auto exchange = Exchange(Request("GET", QStringLiteral("/sleepy.php"),
                                     "pidfile=" + QUrl::toPercentEncoding(pidFile)));
    FRunner->Execute(FPhp, exchange, FixtureFolder(), QString());
    ASSERT_EQ(FRunner->ProcessGroups().size(), 1);
    // Noted while the run is still listed; after the kill it could no longer be asked for.
    const qint64 group = FRunner->ProcessGroups().first();
    QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
    EXPECT_EQ(exchange->Response.Status, 500);
    EXPECT_EQ(exchange->Response.Body, FRunner->TimeOutMsg);
    // The whole group is checked, so a child that outlived the script would show here. The wait is
    // needed because the answer may go out before the last process is gone.
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGroupGone(group), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
    // The killed process still reports its end afterwards, and that must not send a second answer.
    EXPECT_EQ(FSends, 1);
}

TEST_F(CgiRunner, StopEndsTheWaitingRunsAndTheirChildrenButNotLaterOnes) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    auto sleeping = Exchange(Request("GET", QStringLiteral("/sleepy.php"),
                                     "pidfile=" + QUrl::toPercentEncoding(pidFile)));
    FRunner->Execute(FPhp, sleeping, FixtureFolder(), QString());
    // The script has started its child once it wrote the ids.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pidFile), 60000);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the script's id and its child's, separated by one blank.
    const QList<QByteArray> ids = file.readAll().split(' ');
    ASSERT_EQ(ids.size(), 2);
    const qint64 script = ids[0].toLongLong(), child = ids[1].toLongLong();
    // Makes sure the child is alive now; otherwise the check further down that it is gone would
    // prove nothing.
    EXPECT_FALSE(ProcessGone(child));
    // The group's id is the script's own process id, so the program leads a group made for this
    // run, and signalling that group leaves the test program alone.
    EXPECT_EQ(FRunner->ProcessGroups(), QList<qint64>{script});

    FRunner->Stop();
    // Checked with no turn of the event loop in between: Stop answers the waiting exchanges
    // itself, before it returns.
    EXPECT_TRUE(sleeping->Sent());
    EXPECT_EQ(sleeping->Response.Status, 500);
    EXPECT_EQ(sleeping->Response.Body, FRunner->TimeOutMsg);

    // The same runner must accept new work after Stop, even while the stopped processes may still
    // be ending.
    auto later = Exchange(Request("GET", QStringLiteral("/headers.php"), "status=404"));
    FRunner->Execute(FPhp, later, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(later->Sent(), 60000);
    EXPECT_EQ(later->Response.Status, 404);

    QTRY_VERIFY_WITH_TIMEOUT(ProcessGroupGone(script), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(child), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
    // One send from Stop and one from the later run; the end of the stopped process adds none.
    EXPECT_EQ(FSends, 2);
}

TEST_F(CgiRunner, AClientThatWentAwayEndsItsRun) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    auto exchange = Exchange(Request("GET", QStringLiteral("/sleepy.php"),
                                     "pidfile=" + QUrl::toPercentEncoding(pidFile)));
    bool serverHeard = false;
    // Set before Execute, which needs the close event as well and so has to call this handler
    // along with its own instead of replacing it.
    exchange->OnClosed = [&] { serverHeard = true; };
    FRunner->Execute(FPhp, exchange, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pidFile), 60000);
    // value(0) gives 0 for an empty list. The assertion then stops the test, since group 0 would
    // make the check below ask about the test program's own group, which is never gone.
    const qint64 group = FRunner->ProcessGroups().value(0);
    ASSERT_GT(group, 0);
    // What the server does when the connection closes before the answer.
    exchange->OnClosed();
    EXPECT_TRUE(serverHeard) << "the exchange's own close handler was dropped";
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGroupGone(group), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
    // Nobody is left to read an answer, so the ended run must not send one.
    EXPECT_EQ(FSends, 0);
}

// A program that cannot be started still answers its exchange. StartFailedMsg is the page sent,
// and ErrorMsg takes its place when that is empty; the second row reads the default from a
// temporary runner.
TEST_F(CgiRunner, AMissingInterpreterAnswers500WithTheStartFailedPage) {
    struct TCase {
        const char* Name;
        QByteArray StartFailedMsg;
        QByteArray Body;
    } cases[] = {
        {"handler's page", "<h1>PHP not installed</h1>", "<h1>PHP not installed</h1>"},
        {"no page: the error page", "", TidCGIRunner().ErrorMsg},
    };
    for (const TCase& test : cases) {
        FRunner->StartFailedMsg = test.StartFailedMsg;
        auto exchange = Exchange(Request("GET", QStringLiteral("/headers.php"), ""));
        FRunner->Execute(QStringLiteral("/nonexistent/php-cgi"), exchange, FixtureFolder(),
                         QString());
        QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
        EXPECT_EQ(exchange->Response.Status, 500) << test.Name;
        EXPECT_EQ(exchange->Response.Body, test.Body) << test.Name;
        // A failed start must leave the list of runs too, or the count would stay up for good.
        QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
    }
}

// The script is asked for more than the limit of 2 MiB. The client gets the error page and no part
// of the output, and the run must end as well.
TEST_F(CgiRunner, OutputPastTheLimitIsRefused) {
    FRunner->MaxOutputBytes = 2 * 1024 * 1024;
    auto exchange = Exchange(Request("GET", QStringLiteral("/big.php"), "mb=8"));
    FRunner->Execute(FPhp, exchange, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
    EXPECT_EQ(exchange->Response.Status, 500);
    EXPECT_EQ(exchange->Response.Body, FRunner->ErrorMsg);
    QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
}

// A script's warning and fatal error reach the runner's owner with the script and the lines
// they name, once the run is over; the answer keeps them out of its headers.
TEST_F(CgiRunner, AScriptsErrorsReachTheOwnerWithTheirPlaceAndNeverTheHeaders) {
    // One inner list per call of the callback, so the outer size tells how many runs reported
    // something.
    QList<QList<TScriptMessage>> reports;
    // The callback writes to a local variable while the runner outlives the test body, so the runs
    // have to be over before the test returns.
    FRunner->OnScriptMessages = [&](const QList<TScriptMessage>& M) { reports.append(M); };
    const QString script = FixtureFolder() + QStringLiteral("/fatal.php");
    auto exchange = Exchange(Request("GET", QStringLiteral("/fatal.php"), ""));
    FRunner->Execute(FPhp, exchange, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
    EXPECT_EQ(exchange->Response.Status, 500);
    // A logged line such as "PHP Warning:  ..." looks like a header named "PHP Warning", and would
    // turn up here if error output were mixed into the answer.
    for (const THttpHeader& header : exchange->Response.Headers)
        EXPECT_FALSE(header.Name.startsWith("PHP")) << header.Name.constData();
    // What the script printed before it failed is still delivered, along with the 500.
    EXPECT_TRUE(exchange->Response.Body.startsWith("before middle "));
    ASSERT_EQ(reports.size(), 1);
    // Looks for one message that matches in file, line, kind and wording all together. The
    // interpreter may log further lines, such as a stack trace, so neither position nor count is
    // relied on.
    const auto named = [&](int Line, TScriptMessage::TKind Kind, const char* Words) {
        for (const TScriptMessage& m : reports[0])
            if (m.File == script && m.Line == Line && m.Kind == Kind &&
                m.Text.contains(QLatin1String(Words)))
                return true;
        return false;
    };
    EXPECT_TRUE(named(4, TScriptMessage::Warning, "careful here"));
    EXPECT_TRUE(named(6, TScriptMessage::Error, "a_function_nobody_defined"));

    // A run that writes nothing there reports nothing.
    auto quiet = Exchange(Request("GET", QStringLiteral("/headers.php"), ""));
    // The size stays 1, so a run without error output does not call back with an empty list.
    FRunner->Execute(FPhp, quiet, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(quiet->Sent(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
    EXPECT_EQ(reports.size(), 1);
}

// Error output past the limit is counted, not kept: the report holds what fits and says how
// much was left out, and the script's answer is whole.
TEST_F(CgiRunner, ErrorOutputPastTheLimitIsCountedNotKept) {
    // The first 280 lines, numbers 0 to 279, take 10*13 + 90*14 + 180*15 = 4090 bytes, so this
    // limit falls inside the line after them.
    FRunner->MaxErrorBytes = 4096;
    QList<TScriptMessage> report;
    FRunner->OnScriptMessages = [&](const QList<TScriptMessage>& M) { report = M; };
    auto exchange = Exchange(Request("GET", QStringLiteral("/noisy.php"), ""));
    FRunner->Execute(FPhp, exchange, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
    EXPECT_EQ(exchange->Response.Status, 200);
    EXPECT_EQ(exchange->Response.Body, "done");
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(report.first().Text, QStringLiteral("noise line 0"));
    qsizetype kept = 0;
    // Leaves out the last entry, which is the runner's own note and not script output. The 1
    // stands for each line's LF, which the messages no longer hold.
    for (qsizetype i = 0; i + 1 < report.size(); ++i)
        kept += report[i].Text.size() + 1;
    EXPECT_LE(kept, 4096);
    // Counts what the script writes, line by line with its LF: 328890 bytes for numbers 0 to
    // 19999. With 4096 kept, the note must say 324794.
    qsizetype total = 0;
    for (int i = 0; i < 20000; ++i)
        total += QByteArray("noise line ").size() + QByteArray::number(i).size() + 1;
    EXPECT_EQ(report.last().Text,
              QStringLiteral("(%1 more bytes of error output left out)").arg(total - 4096));
}

TEST_F(CgiRunner, ASettingsFolderWithABlankReachesTheInterpreter) {
    // PHP's built-in charset is UTF-8, so the ISO-8859-15 in the answer is the sign that the
    // settings in this folder were read, blank in its name and all.
    FRunner->PHPIniPath = FixtureFolder() + QStringLiteral("/ini dir");
    auto exchange = Exchange(Request("GET", QStringLiteral("/headers.php"), ""));
    FRunner->Execute(FPhp, exchange, FixtureFolder(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(exchange->Sent(), 60000);
    EXPECT_EQ(exchange->Response.Status, 200);
    EXPECT_EQ(exchange->Response.ContentType, "text/html; charset=ISO-8859-15");
}

// ---- through the server -----------------------------------------------------------------------

class CgiRunnerBehindServer : public CgiRunner {
protected:
    void SetUp() override {
        CgiRunner::SetUp();
        // The skip in the base class returns from that SetUp only. Without this check the server
        // would start with no runner behind it.
        if (IsSkipped())
            return;
        FServer.OnRequest = [this](const std::shared_ptr<THttpExchange>& Exchange) {
            FRunner->Execute(FPhp, Exchange, FixtureFolder(), QString());
        };
        // Port 0 lets the system choose a free one, which Client then asks for, so test programs
        // running side by side do not collide.
        ASSERT_TRUE(FServer.Start(0)) << FServer.ErrorText().toStdString();
    }

    // A client on the loopback address that has sent Request.
    std::unique_ptr<QTcpSocket> Client(const QByteArray& Request) {
        auto socket = std::make_unique<QTcpSocket>();
        // Connecting only begins here, and the write below is queued; both are carried out while
        // the event loop turns in the test's wait.
        socket->connectToHost(QHostAddress::LocalHost, FServer.Port());
        socket->write(Request);
        return socket;
    }

    // As a member of the derived class it is destroyed before the base's FRunner, so the handler's
    // runner outlives the server.
    THttpServer FServer;
};

TEST_F(CgiRunnerBehindServer, AnEncodedPathAndQueryReachTheScript) {
    auto client = Client("GET /with%20blank/query.php?a=%C3%A9 HTTP/1.1\r\nHost: localhost\r\n"
                         "Cookie: flavour=mint\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    // Each poll collects what has arrived and then looks at the state. "Connection: close" makes
    // the server end the connection after its answer, which ends the wait. The inner parentheses
    // keep the comma from splitting the macro's arguments.
    QTRY_VERIFY_WITH_TIMEOUT(
        (reply += client->readAll(), client->state() == QAbstractSocket::UnconnectedState), 60000);
    reply += client->readAll();
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.constData();
    EXPECT_TRUE(reply.contains("\r\nX-Note: a: b\r\n")) << reply.constData();
    const QString script = FixtureFolder() + QStringLiteral("/with blank/query.php");
    // The blank line is part of the expected ending, so the body must start right after the
    // headers with nothing in front of it.
    EXPECT_TRUE(reply.endsWith((QStringLiteral("\r\n\r\nincluded|\u00e9|GET|mint|") + script +
                                QLatin1Char('|') + QFileInfo(script).absolutePath())
                                   .toUtf8()))
        << reply.constData();
}

TEST_F(CgiRunnerBehindServer, AClientThatHangsUpEndsItsRun) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    // No "Connection: close" here, as it is the client that ends the connection.
    auto client = Client("GET /sleepy.php?pidfile=" + QUrl::toPercentEncoding(pidFile) +
                         " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pidFile), 60000);
    const qint64 group = FRunner->ProcessGroups().value(0);
    ASSERT_GT(group, 0);
    // Drops the connection at once. The server has to notice and pass it on through the exchange's
    // OnClosed, the step that an earlier test performs by hand.
    client->abort();
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGroupGone(group), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(FRunner->RunningCount(), 0, 60000);
}

// A content type holding a carriage return would write a header of its own for the script (a
// client reading CR as a line end sees "X-Injected"): it is left out like any such header,
// and the rest of the answer goes out.
TEST_F(CgiRunnerBehindServer, AContentTypeHoldingACarriageReturnIsNotSent) {
    // Replaces the handler from SetUp, so that this server runs the shell script for whatever path
    // is asked for.
    FServer.OnRequest = [this](const std::shared_ptr<THttpExchange>& Exchange) {
        FRunner->Execute(FixtureFolder() + QStringLiteral("/crtype.sh"), Exchange, FixtureFolder(),
                         QString());
    };
    auto client = Client("GET /any HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    QTRY_VERIFY_WITH_TIMEOUT(
        (reply += client->readAll(), client->state() == QAbstractSocket::UnconnectedState), 60000);
    reply += client->readAll();
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.constData();
    EXPECT_FALSE(reply.contains("X-Injected")) << reply.constData();
    // The type is left out entirely, and no default takes its place. The two checks below show
    // that the other header and the body still arrive.
    EXPECT_FALSE(reply.contains("\r\nContent-Type:")) << reply.constData();
    EXPECT_TRUE(reply.contains("\r\nX-Kept: fine\r\n")) << reply.constData();
    EXPECT_TRUE(reply.endsWith("\r\n\r\nbody")) << reply.constData();
}
