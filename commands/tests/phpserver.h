#pragma once
// A loopback web server for the tests: "php -S 127.0.0.1:<free port>" with a router script,
// four workers so that a slow answer does not hold the others up.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

class TPhpTestServer {
public:
    // Router: the router script; Env: further environment variables; Options: php's own
    // options before the server's ("-d", "name=value").
    bool Start(const QString& Router, const QProcessEnvironment& Env = {},
               const QStringList& Options = {}) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        FPort = probe.serverPort();
        probe.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PHP_CLI_SERVER_WORKERS"), QStringLiteral("4"));
        for (const QString& key : Env.keys())
            env.insert(key, Env.value(key));
        FProcess.setProcessEnvironment(env);
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.start(QStringLiteral("php"),
                       QStringList{QStringLiteral("-n")} + Options +
                           QStringList{QStringLiteral("-S"),
                                       QStringLiteral("127.0.0.1:%1").arg(FPort), Router});
        if (!FProcess.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, FPort);
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~TPhpTestServer() {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
    QString Url(const QString& Path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path);
    }

private:
    QProcess FProcess;
    quint16 FPort = 0;
};
