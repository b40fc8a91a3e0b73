// The built-in web server's window: its settings in the store, the port box, Start and Stop as
// the window shows them, a port that is taken, where the PHP CGI interpreter is found, and the
// address of a local file served back through the real server.
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/tests/shelltesting.h"
#include "webserver/httpserver.h"
#include "webserver/webserverform.h"
#include "webserver/webserverhandler.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

const QString Key = QStringLiteral("\\Software\\Quillmere Works\\Common\\BuiltInWebServer\\");

// A port nobody listens on now.
quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

struct TFetched {
    int Status = 0;
    QByteArray Body;
};

// Asks for Url as a browser would (no proxy: the server is on this machine) and waits for the
// answer.
TFetched Fetch(const QString& Url) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(Url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        done.wait(30000);
    TFetched f;
    f.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.Body = reply->readAll();
    delete reply;
    return f;
}

void PutStored(const QString& Name, const QString& Value) {
    TRegistryAPI store;
    ASSERT_TRUE(store.OpenKey(Key, true));
    store.WriteString(Name, Value);
}

QString Stored(const QString& Name) {
    TRegistryAPI store;
    if (!store.OpenKey(Key, false) || !store.ValueExists(Name))
        return QStringLiteral("<none>");
    return store.ReadString(Name);
}

class WebServerFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        SetErrorMessageHandler(
            [this](TMessageKind Kind, const QString& Caption, const QString& Text) {
                Messages << (Kind == TMessageKind::Error ? QStringLiteral("error: ")
                                                         : QStringLiteral("note: ")) +
                                Caption + QStringLiteral(": ") + Text;
            });
        SavedPath = qgetenv("PATH");
        AppSettings.PHPExe.clear();
    }
    void TearDown() override {
        FreeWebServer();
        SetErrorMessageHandler({});
        qputenv("PATH", SavedPath);
    }
    // The window as the program makes it, on a port that is free now.
    TfmWebServer* MakeWindow() {
        PutStored(QStringLiteral("Port"), QString::number(FreePort()));
        EnsureWebServer(false);
        return WebServerWindow();
    }

    TShellSandbox Box;
    QStringList Messages;
    QByteArray SavedPath;
};

} // namespace

// What the window shows comes from the store and goes back there when the window goes; a port
// that cannot be used is stored as the default port, an empty box leaves the stored one.
TEST_F(WebServerFormTest, SettingsComeFromAndGoBackToTheStore) {
    const QString self = ProgramFolder();
    const struct {
        const char* Name;
        const char* Port;          // stored before; null: nothing stored
        QString Root, Php, Router; // stored before (ignored without Port)
        bool Portable;             // the program runs from its own folder
        const char* ShownPort;
        QString ShownRoot, ShownPhp, ShownRouter;
        const char* TypedPort; // typed into the box before the window goes
        const char* StoredPort;
        QString StoredRoot;
    } rows[] = {
        {"nothing stored", nullptr, {}, {}, {}, false, "8089", {}, {}, {}, "8090", "8090", {}},
        {"stored port kept", "8123", "/srv/www", "/usr/bin/php-cgi", "/srv/app/router.php", false,
         "8123", "/srv/www", "/usr/bin/php-cgi", "/srv/app/router.php", nullptr, "8123",
         "/srv/www"},
        {"port 0",
         "0",
         "/srv/www",
         {},
         {},
         false,
         "8089",
         "/srv/www",
         {},
         {},
         nullptr,
         "8089",
         "/srv/www"},
        {"port past 65535", "70000", {}, {}, {}, false, "8089", {}, {}, {}, "99999", "8089", {}},
        {"empty box keeps the stored port",
         "8124",
         {},
         {},
         {},
         false,
         "8124",
         {},
         {},
         {},
         "",
         "8124",
         {}},
        {"portable paths", "8125", "%SELF%/web", "%SELF%/php/php-cgi", "%SELF%/web/router.php",
         true, "8125", self + "web", self + "php/php-cgi", self + "web/router.php", nullptr, "8125",
         "%SELF%/web"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        PortableMode = r.Portable;
        {
            TRegistryAPI store;
            store.DeleteKey(Key);
        }
        if (r.Port) {
            PutStored(QStringLiteral("Port"), QLatin1String(r.Port));
            PutStored(QStringLiteral("WebRoot"), r.Root);
            PutStored(QStringLiteral("PhpPath"), r.Php);
            PutStored(QStringLiteral("RouterScript"), r.Router);
        }
        auto w = std::make_unique<TfmWebServer>();
        EXPECT_EQ(w->edPort->text(), QLatin1String(r.ShownPort));
        EXPECT_EQ(w->edRoot->text(), r.ShownRoot);
        EXPECT_EQ(w->edPhpPath->text(), r.ShownPhp);
        EXPECT_EQ(w->edRouter->text(), r.ShownRouter);
        EXPECT_EQ(w->Handler()->RouterScript, r.ShownRouter);
        if (r.TypedPort)
            w->edPort->setText(QLatin1String(r.TypedPort));
        w.reset();
        EXPECT_EQ(Stored(QStringLiteral("Port")), QLatin1String(r.StoredPort));
        EXPECT_EQ(Stored(QStringLiteral("WebRoot")), r.StoredRoot);
        EXPECT_EQ(Stored(QStringLiteral("PhpPath")),
                  r.Portable ? QStringLiteral("%SELF%/php/php-cgi") : r.Php);
        EXPECT_EQ(Stored(QStringLiteral("RouterScript")),
                  r.Portable ? QStringLiteral("%SELF%/web/router.php") : r.Router);
        PortableMode = false;
    }
}

// The port box holds digits only, whatever reaches it, and is never left empty.
TEST_F(WebServerFormTest, PortBoxKeepsDigitsAndIsNeverLeftEmpty) {
    TfmWebServer w;
    w.edPort->clear();
    QTest::keyClicks(w.edPort, QStringLiteral("8a0-9 1"));
    EXPECT_EQ(w.edPort->text(), QStringLiteral("8091"));
    EXPECT_EQ(w.Port(), 8091);
    w.edPort->selectAll();
    w.edPort->insert(QStringLiteral("12x34"));
    EXPECT_EQ(w.edPort->text(), QStringLiteral("1234"));
    QTest::keyClick(w.edPort, Qt::Key_Backspace);
    EXPECT_EQ(w.edPort->text(), QStringLiteral("123"));
    // Left with a value: kept. Left empty: the default comes back.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.edPort, &out);
    EXPECT_EQ(w.edPort->text(), QStringLiteral("123"));
    w.edPort->clear();
    EXPECT_EQ(w.Port(), DefaultWebServerPort);
    QApplication::sendEvent(w.edPort, &out);
    EXPECT_EQ(w.edPort->text(), QStringLiteral("8089"));
}

// Start and Stop with the button: the caption, the button's text and which boxes can be
// changed follow the server; a running server answers on the box's port.
TEST_F(WebServerFormTest, StartAndStopShowTheServersState) {
    TfmWebServer* w = MakeWindow();
    ASSERT_TRUE(w);
    const quint16 port = w->edPort->text().toUShort();
    const auto expectState = [w](bool Running) {
        EXPECT_EQ(w->Running(), Running);
        EXPECT_EQ(w->windowTitle(), Running ? QStringLiteral("Built-in Web Server - Running")
                                            : QStringLiteral("Built-in Web Server - Stopped"));
        EXPECT_EQ(w->btnStartStop->text(),
                  Running ? QStringLiteral("Stop") : QStringLiteral("Start"));
        for (QWidget* box : {static_cast<QWidget*>(w->edPort), static_cast<QWidget*>(w->edRoot),
                             static_cast<QWidget*>(w->btnRoot), static_cast<QWidget*>(w->edPhpPath),
                             static_cast<QWidget*>(w->btnPhpPath)})
            EXPECT_EQ(box->isEnabled(), !Running) << box->objectName().toStdString();
        EXPECT_TRUE(w->btnStartStop->isEnabled());
    };
    expectState(false);
    QTest::mouseClick(w->btnStartStop, Qt::LeftButton);
    expectState(true);
    EXPECT_EQ(w->Port(), port);
    EXPECT_EQ(w->Server()->Port(), port);
    QTcpServer taken;
    EXPECT_FALSE(taken.listen(QHostAddress::LocalHost, port)) << "the server holds its port";
    QTest::mouseClick(w->btnStartStop, Qt::LeftButton);
    expectState(false);
    EXPECT_TRUE(taken.listen(QHostAddress::LocalHost, port)) << "a stopped server lets it go";
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// A port another program holds, chosen by the person: the question names it and the next free
// port in words. No keeps the window stopped without an error box; Yes starts the server there.
TEST_F(WebServerFormTest, APortInUseOffersTheNextFreePort) {
    TfmWebServer* w = MakeWindow();
    ASSERT_TRUE(w);
    auto other = std::make_unique<QTcpServer>();
    ASSERT_TRUE(other->listen(QHostAddress::LocalHost, 0));
    const quint16 port = other->serverPort();
    const quint16 next = NextFreePort(port);
    ASSERT_NE(next, 0);
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        w->edPort->setText(QString::number(port));
        QString asked;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked = box->text();
            box->button(answer)->click();
        });
        poll.start(10);
        const bool running = EnsureWebServer(true);
        poll.stop();
        EXPECT_EQ(asked, QStringLiteral("Port %1 is in use by another program.\n\nStart the web "
                                        "server on port %2, the next free one?")
                             .arg(port)
                             .arg(next));
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
        EXPECT_EQ(running, answer == QMessageBox::Yes);
        EXPECT_EQ(w->btnStartStop->text(),
                  running ? QStringLiteral("Stop") : QStringLiteral("Start"));
        EXPECT_EQ(w->edPort->text(), QString::number(running ? next : port));
        if (running) {
            EXPECT_EQ(w->Port(), next);
        }
    }
    w->StartStop();
    // Free again: no question.
    other.reset();
    w->edPort->setText(QString::number(port));
    EXPECT_TRUE(EnsureWebServer(true));
    EXPECT_EQ(w->Port(), port);
}

// The interpreter the server runs: the CGI one beside the PHP setting's program, of the same
// version where there is one, else the box's, else on the search path; never the command-line
// program, which would run a request's body as code.
TEST_F(WebServerFormTest, ThePhpCgiInterpreterIsFoundNeverTheCommandLineOne) {
    const QString bin1 = Box.Path(QStringLiteral("bin1/")); // php and php-cgi
    const QString bin2 = Box.Path(QStringLiteral("bin2/")); // php only
    const QString bin3 = Box.Path(QStringLiteral("bin3/")); // php8.2 and php-cgi8.2, php-cgi
    const QString onPath = Box.Path(QStringLiteral("path/"));
    const QString emptyPath = Box.Path(QStringLiteral("nothing/"));
    for (const QString& f : {bin1 + "php", bin1 + "php-cgi", bin2 + "php", bin3 + "php8.2",
                             bin3 + "php-cgi8.2", bin3 + "php-cgi", onPath + "php-cgi"})
        WriteFile(f, "#!/bin/sh\n", true);
    QDir().mkpath(emptyPath);
    const struct {
        const char* Name;
        QString Setting, BoxText, Path, Expected;
    } rows[] = {
        {"beside the setting", bin1 + "php", {}, onPath, bin1 + "php-cgi"},
        {"the setting wins over the box", bin1 + "php", bin3 + "php-cgi8.2", onPath,
         bin1 + "php-cgi"},
        {"none beside: the search path", bin2 + "php", {}, onPath, onPath + "php-cgi"},
        {"none anywhere: the missing one", bin2 + "php", {}, emptyPath, bin2 + "php-cgi"},
        {"same version", bin3 + "php8.2", {}, onPath, bin3 + "php-cgi8.2"},
        {"setting missing: the box's CGI program kept", bin1 + "gone", bin3 + "php-cgi8.2", onPath,
         bin3 + "php-cgi8.2"},
        {"setting missing: beside the box's program",
         {},
         bin1 + "php",
         emptyPath,
         bin1 + "php-cgi"},
        {"nothing named: the search path", {}, {}, onPath, onPath + "php-cgi"},
        {"nothing anywhere", {}, {}, emptyPath, {}},
        {"a missing box stays", {}, bin2 + "gone", emptyPath, bin2 + "gone"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        qputenv("PATH", r.Path.toLocal8Bit());
        EXPECT_EQ(FindPhpCgi(r.Setting, r.BoxText), r.Expected);
        EXPECT_NE(QFileInfo(FindPhpCgi(r.Setting, r.BoxText)).fileName(), QLatin1String("php"));
    }
    // The window looks once, when the program first needs it, and its handler runs what it
    // found.
    qputenv("PATH", emptyPath.toLocal8Bit());
    AppSettings.PHPExe = bin1 + "php";
    TfmWebServer* w = MakeWindow();
    EXPECT_EQ(w->edPhpPath->text(), bin1 + "php-cgi");
    EXPECT_EQ(w->Handler()->PhpPath, bin1 + "php-cgi");
    w->edPhpPath->setText(bin3 + "php-cgi8.2");
    EnsureWebServer(false);
    EXPECT_EQ(w->edPhpPath->text(), bin3 + "php-cgi8.2");
    EXPECT_EQ(w->Handler()->PhpPath, bin3 + "php-cgi8.2");
}

// A document's address on the server: its absolute path under "/~", encoded where a blank or a
// letter outside ASCII stands; its folder is handed out, so the server sends the file back.
TEST_F(WebServerFormTest, AFilesAddressServesTheFileBack) {
    EXPECT_TRUE(GetWebServerURL(QStringLiteral("/tmp/a.html")).isEmpty()) << "no window yet";
    const QString folder = Box.Path(QStringLiteral("my site/\u00e4 \u20ac"));
    const QString file = folder + QStringLiteral("/page #1 \u00f6.html");
    const QByteArray bytes = "<p>caf\xc3\xa9</p>\n";
    WriteFile(file, bytes);
    // A folder handed out before the window exists (the current project's root) is served
    // once it does.
    const QString project = Box.Path(QStringLiteral("project"));
    WriteFile(project + QStringLiteral("/css/site.css"), "p{}\n");
    HandOutWebServerFolder(project);
    TfmWebServer* w = MakeWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(EnsureWebServer(true));
    const QString url = GetWebServerURL(file);
    const QString encodedPath =
        QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/"));
    EXPECT_EQ(url, QStringLiteral("http://localhost:%1/~").arg(w->Port()) + encodedPath);
    EXPECT_FALSE(url.contains(u' '));
    EXPECT_TRUE(url.contains(QLatin1String("%C3%A4%20%E2%82%AC/page%20%231%20%C3%B6.html")));
    const TFetched page = Fetch(url);
    EXPECT_EQ(page.Status, 200);
    EXPECT_EQ(page.Body, bytes);
    const TFetched css =
        Fetch(QStringLiteral("http://localhost:%1/~").arg(w->Port()) +
              QFileInfo(project).absoluteFilePath() + QStringLiteral("/css/site.css"));
    EXPECT_EQ(css.Status, 200);
    EXPECT_EQ(css.Body, QByteArray("p{}\n"));
    // What was not handed out stays closed.
    WriteFile(Box.Path(QStringLiteral("other/x.html")), "x");
    EXPECT_EQ(Fetch(QStringLiteral("http://localhost:%1/~").arg(w->Port()) +
                    QFileInfo(Box.Path(QStringLiteral("other/x.html"))).absoluteFilePath())
                  .Status,
              403);
}

// A page inside the document root is asked for by its place there, not under "/~": the script
// sees the root as DOCUMENT_ROOT and its includes from there work. A page reached through a
// link to the root is inside it too; a page outside keeps the "/~" address.
TEST_F(WebServerFormTest, APageInsideTheRootIsAskedForByItsPlaceThere) {
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php-cgi"));
    if (php.isEmpty())
        GTEST_SKIP() << "php-cgi is not installed";
    const QString root = QFileInfo(Box.Path(QStringLiteral("web root"))).absoluteFilePath();
    WriteFile(root + QStringLiteral("/inc/part.php"), "<?php $part = 'from the root';\n");
    const QString page = root + QStringLiteral("/sub dir/caf\u00e9.php");
    WriteFile(page, "<?php include $_SERVER['DOCUMENT_ROOT'] . '/inc/part.php';\n"
                    "echo $_SERVER['DOCUMENT_ROOT'], '|', $_SERVER['SCRIPT_NAME'], '|', $part;\n");
    const QString link = Box.Path(QStringLiteral("link to root"));
    ASSERT_TRUE(QFile::link(root, link));
    const QString outside = Box.Path(QStringLiteral("elsewhere/page.php"));
    WriteFile(outside, "<?php echo $_SERVER['DOCUMENT_ROOT'];\n");
    TfmWebServer* w = MakeWindow();
    ASSERT_TRUE(w);
    w->edRoot->setText(root);
    w->edPhpPath->setText(php);
    ASSERT_TRUE(EnsureWebServer(true));
    const QString base = QStringLiteral("http://localhost:%1/").arg(w->Port());
    for (const QString& asked : {page, link + QStringLiteral("/sub dir/caf\u00e9.php")}) {
        SCOPED_TRACE(asked.toStdString());
        const QString url = GetWebServerURL(asked);
        EXPECT_EQ(url, base + QStringLiteral("sub%20dir/caf%C3%A9.php"));
        const TFetched fetched = Fetch(url);
        EXPECT_EQ(fetched.Status, 200);
        EXPECT_EQ(QString::fromUtf8(fetched.Body),
                  root + QStringLiteral("|/sub dir/caf\u00e9.php|from the root"));
    }
    const QString url = GetWebServerURL(outside);
    EXPECT_EQ(url,
              base + QLatin1Char('~') + QString::fromLatin1(QUrl::toPercentEncoding(outside, "/")));
    EXPECT_EQ(Fetch(url).Body, QByteArray("/"));
}

// At the program's end the server stops, its port is free again and the settings are written.
TEST_F(WebServerFormTest, FreeingTheServerStopsItAndWritesTheSettings) {
    TfmWebServer* w = MakeWindow();
    ASSERT_TRUE(w);
    const QString root = Box.Path(QStringLiteral("www"));
    QDir().mkpath(root);
    w->edRoot->setText(root);
    // Typed as a person types it: kept although no such file is there.
    w->edPhpPath->clear();
    QTest::keyClicks(w->edPhpPath, QStringLiteral("/opt/php/php-cgi"));
    ASSERT_TRUE(EnsureWebServer(true));
    EXPECT_EQ(w->WebRootFolder, QFileInfo(root).absoluteFilePath() + u'/');
    const quint16 port = w->Port();
    FreeWebServer();
    EXPECT_EQ(WebServerWindow(), nullptr);
    EXPECT_TRUE(GetWebServerURL(root + QStringLiteral("/a.php")).isEmpty());
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port));
    EXPECT_EQ(Stored(QStringLiteral("Port")), QString::number(port));
    EXPECT_EQ(Stored(QStringLiteral("WebRoot")), root);
    EXPECT_EQ(Stored(QStringLiteral("PhpPath")), QStringLiteral("/opt/php/php-cgi"));
}
