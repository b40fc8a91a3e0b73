// The built-in web server is reachable from this machine only: a client in a second network
// namespace, joined to this one by a veth pair, cannot connect to it, while the same client
// reaches a plain listener on every interface (so the pair works) and a loopback client gets
// its page. Needs root for the namespace; skipped otherwise. The namespace and the pair are
// removed whatever happens.
#include "webserver/httpserver.h"
#include "webserver/tests/printers.h"
#include "webserver/webserverhandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Runs Program to its end while this thread's event loop keeps serving.
int RunToEnd(const QString& Program, const QStringList& Arguments, QByteArray* Output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    process.start(Program, Arguments);
    guard.start(60000);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (Output)
        *Output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int Ip(const QStringList& Arguments) {
    return RunToEnd(QStringLiteral("ip"), Arguments);
}

// A namespace joined to this one: this side 10.200.0.1, the namespace's side 10.200.0.2.
class TNamespace {
public:
    TNamespace() {
        const QString id = QString::number(getpid());
        Name = QStringLiteral("corvelws") + id;
        Outer = QStringLiteral("cvws") + id + QStringLiteral("a");
        Inner = QStringLiteral("cvws") + id + QStringLiteral("b");
        Ok = Ip({QStringLiteral("netns"), QStringLiteral("add"), Name}) == 0;
        FMade = Ok;
        Ok = Ok && Ip({QStringLiteral("link"), QStringLiteral("add"), Outer, QStringLiteral("type"),
                       QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                       Inner}) == 0;
        FLinked = Ok;
        Ok = Ok && Ip({QStringLiteral("link"), QStringLiteral("set"), Inner,
                       QStringLiteral("netns"), Name}) == 0;
        Ok = Ok && Ip({QStringLiteral("addr"), QStringLiteral("add"),
                       QStringLiteral("10.200.0.1/24"), QStringLiteral("dev"), Outer}) == 0;
        Ok = Ok &&
             Ip({QStringLiteral("link"), QStringLiteral("set"), Outer, QStringLiteral("up")}) == 0;
        Ok = Ok && Inside({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"),
                           QStringLiteral("10.200.0.2/24"), QStringLiteral("dev"), Inner}) == 0;
        Ok = Ok && Inside({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                           Inner, QStringLiteral("up")}) == 0;
        Ok = Ok && Inside({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                           QStringLiteral("lo"), QStringLiteral("up")}) == 0;
    }
    ~TNamespace() {
        // Deleting the namespace deletes its end of the pair, and with it the other end.
        if (FLinked)
            Ip({QStringLiteral("link"), QStringLiteral("del"), Outer});
        if (FMade)
            Ip({QStringLiteral("netns"), QStringLiteral("del"), Name});
    }

    // Runs a command inside the namespace.
    int Inside(const QStringList& Command, QByteArray* Output = nullptr) const {
        return RunToEnd(
            QStringLiteral("ip"),
            QStringList{QStringLiteral("netns"), QStringLiteral("exec"), Name} + Command, Output);
    }

    QString Name, Outer, Inner;
    bool Ok = false;

private:
    bool FMade = false;
    bool FLinked = false;
};

// curl's exit code for Url, asked from inside Ns (or from here when Ns is null); the body in
// Body. 7: the connection was refused.
int CurlExit(const TNamespace* Ns, const QString& Url, QByteArray* Body) {
    const QStringList command{QStringLiteral("curl"),
                              QStringLiteral("-s"),
                              QStringLiteral("--noproxy"),
                              QStringLiteral("*"),
                              QStringLiteral("--connect-timeout"),
                              QStringLiteral("20"),
                              QStringLiteral("--max-time"),
                              QStringLiteral("30"),
                              Url};
    if (Ns)
        return Ns->Inside(command, Body);
    return RunToEnd(command.first(), command.mid(1), Body);
}

TEST(WebServerReach, AnotherMachineCannotConnect) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "curl missing";
    TNamespace ns;
    if (!ns.Ok)
        GTEST_SKIP() << "ip netns could not make the namespace";

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    {
        QFile page(root.filePath(QStringLiteral("index.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("reachable\n");
    }
    TWebServerHandler handler;
    handler.WebRootFolder = root.path();
    THttpServer server;
    server.OnRequest = [&handler](const std::shared_ptr<THttpExchange>& Exchange) {
        handler.Answer(Exchange);
    };
    ASSERT_TRUE(server.Start(0)) << server.ErrorText().toStdString();

    // The pair works: a listener on every interface is reached from the namespace.
    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::AnyIPv4, 0));
    QObject::connect(&open, &QTcpServer::newConnection, [&open] {
        while (QTcpSocket* socket = open.nextPendingConnection()) {
            socket->write("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nopen\n");
            socket->disconnectFromHost();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QByteArray body;
    ASSERT_EQ(CurlExit(&ns, QStringLiteral("http://10.200.0.1:%1/").arg(open.serverPort()), &body),
              0);
    EXPECT_EQ(body, "open\n");

    // Our server, on the address the namespace reaches this machine by: refused.
    EXPECT_EQ(CurlExit(&ns, QStringLiteral("http://10.200.0.1:%1/").arg(server.Port()), &body), 7);
    // From this machine: served.
    EXPECT_EQ(CurlExit(nullptr, QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()), &body),
              0);
    EXPECT_EQ(body, "reachable\n");
    server.Stop();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
