#pragma once
// Files and outside programs in the tests of the conversation files: a file's bytes, a file
// written, a program run with its output, and python to read what was written.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace assistantfiles {

inline QByteArray FileBytes(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes Bytes to File, its folder made first.
inline void PutFile(const QString& File, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(File).absolutePath());
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// Runs Program with Arguments, Input on its standard input; its standard output.
inline QByteArray RunProgram(const QString& Program, const QStringList& Arguments,
                             const QByteArray& Input = QByteArray()) {
    QProcess p;
    p.start(Program, Arguments);
    if (!p.waitForStarted(20000))
        return QByteArray();
    p.write(Input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

inline QString Python() {
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStandardPaths::findExecutable("python3");
}

// What python prints running Script with Input on its standard input. Unbuffered (-u): a
// script that prints and then writes bytes to sys.stdout.buffer has them in the order written.
inline QByteArray RunPython(const QString& Script, const QByteArray& Input) {
    const QString python = Python();
    EXPECT_FALSE(python.isEmpty()) << "python3 is needed to read what was written";
    return python.isEmpty()
               ? QByteArray()
               : RunProgram(python, {QStringLiteral("-u"), QStringLiteral("-c"), Script}, Input);
}

// Bytes packed by the gzip program (its default level unless Level says otherwise).
inline QByteArray Gzip(const QByteArray& Bytes, const QString& Level = QString()) {
    QStringList arguments{QStringLiteral("-c")};
    if (!Level.isEmpty())
        arguments << Level;
    return RunProgram(QStringLiteral("gzip"), arguments, Bytes);
}

} // namespace assistantfiles
