#pragma once
// The benchmarks' reference programs (ripgrep, fzf): run to their end, timed.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a program with Input on its standard input and its output read whole; the milliseconds
// until it ended.
inline double RunTimed(const QString& Program, const QStringList& Args,
                       const QByteArray& Input = {}) {
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start(Program, Args);
    if (!Input.isEmpty())
        p.write(Input);
    p.closeWriteChannel();
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        p.readAllStandardOutput();
    }
    p.readAllStandardOutput();
    return double(clock.nsecsElapsed()) / 1e6;
}
