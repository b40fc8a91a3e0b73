#pragma once
// What the code index tests share: a sandbox user data folder set as the index's settings for
// the life of a test, and queries on an index file through the sqlite3 program, which reads it
// as any other client would.
#include "language/codeindexproject.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TCodeIndexSandbox {
public:
    TCodeIndexSandbox() {
        FSaved = CodeIndexSettings();
        TCodeIndexSettings settings;
        settings.UserDataFolder = FDir.path() + QStringLiteral("/user/");
        settings.ProgramFolder = FDir.path() + QStringLiteral("/program/");
        SetCodeIndexSettings(settings);
    }
    ~TCodeIndexSandbox() { SetCodeIndexSettings(FSaved); }
    TCodeIndexSandbox(const TCodeIndexSandbox&) = delete;
    TCodeIndexSandbox& operator=(const TCodeIndexSandbox&) = delete;

    QString Path() const { return FDir.path(); }
    bool Valid() const { return FDir.isValid(); }

private:
    QTemporaryDir FDir;
    TCodeIndexSettings FSaved;
};

// The sqlite3 program's output for Sql on the file (rows as lines, columns joined by "|").
// An empty result with Ok false when the program is missing or fails.
inline QString SqliteCli(const QString& File, const QString& Sql, bool* Ok = nullptr) {
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    QProcess proc;
    if (!cli.isEmpty()) {
        proc.start(cli, {QStringLiteral("-batch"), File});
        proc.write(Sql.toUtf8());
        proc.closeWriteChannel();
        proc.waitForFinished(30000);
    }
    const bool ok =
        !cli.isEmpty() && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    if (Ok)
        *Ok = ok;
    return ok ? QString::fromUtf8(proc.readAllStandardOutput()).trimmed() : QString();
}
