#pragma once
// Another program on the X server's clipboard and primary selection: xclip, run while the
// event loop goes on, so that our own clipboard, when it owns the selection, can answer the
// request xclip makes of it while the test waits.
#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// Runs xclip with Args, writes Input to it when given, and returns what it printed:
// "<xclip did not start>", "<xclip timed out>" or "<xclip failed>" when it did not serve.
// With -i, xclip leaves a process of its own to serve the text once it owns the selection; the
// one started here ends then.
inline QString RunXclip(const QStringList& Args, const QByteArray& Input = QByteArray()) {
    QProcess p;
    p.start(QStringLiteral("xclip"), Args);
    if (!p.waitForStarted(5000))
        return QStringLiteral("<xclip did not start>");
    if (!Input.isNull()) {
        p.write(Input);
        p.closeWriteChannel();
    }
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        return QStringLiteral("<xclip timed out>");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<xclip failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}
