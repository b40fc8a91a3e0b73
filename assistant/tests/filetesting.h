#pragma once
// Files and outside programs in the tests of the conversation files: a file's bytes, a file
// written, a program run with its output, and python to read what was written.
#include <QByteArray>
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

inline void PutFile(const QString& File, const QByteArray& Bytes) {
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

} // namespace assistantfiles
