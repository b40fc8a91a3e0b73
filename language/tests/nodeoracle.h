#pragma once
// The reference parsers the language tests compare with run in node, from the packages that
// language/tests/oracle/package-lock.json pins (scripts/install-deps.sh runs `npm ci` there).
// A comparison test without node or its package is skipped (CTest reports it as skipped) and
// says what to install: SKIP_WITHOUT_NODE_PACKAGE at its start. scripts/install-deps.sh and
// scripts/bench.sh install them, so CI and benchmark runs never lose their anchors.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline const char* const NodeOracleDir = CORVEL_SOURCE_DIR "/language/tests/oracle";

// What is missing for a script that needs Package from Folder (the oracle folder by default):
// node or the package, with how to install it; empty when both are there.
inline QString NodePackageMissing(const char* Package, const QString& Folder = NodeOracleDir) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed (package nodejs; scripts/install-deps.sh)");
    if (!QFile::exists(Folder + QStringLiteral("/node_modules/") + QLatin1String(Package) +
                       QStringLiteral("/package.json")))
        return QLatin1String(Package) + QStringLiteral(" is not installed: run `npm ci` in ") +
               Folder + QStringLiteral(" (scripts/install-deps.sh does)");
    return {};
}

// In a test: skips it, saying why, when node or Package is missing.
#define SKIP_WITHOUT_NODE_PACKAGE(...)                                                             \
    if (const QString missing_ = NodePackageMissing(__VA_ARGS__); !missing_.isEmpty())             \
    GTEST_SKIP() << missing_.toStdString()

// Runs node with Script (a path) and Arguments, Input on its standard input, and gives what it
// printed. Package is the npm package the script needs from the oracle folder. On any failure
// Error says what went wrong (node or the package missing, the script failing) and the result
// is empty.
inline QByteArray RunNodeScript(const QString& Script, const char* Package,
                                const QStringList& Arguments, QString& Error,
                                const QByteArray& Input = {}, int TimeoutMs = 60000) {
    Error = NodePackageMissing(Package);
    if (!Error.isEmpty())
        return {};
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QProcess proc;
    proc.start(node, QStringList{Script} + Arguments);
    if (!Input.isEmpty() && proc.waitForStarted())
        proc.write(Input);
    proc.closeWriteChannel();
    if (!proc.waitForFinished(TimeoutMs) || proc.exitStatus() != QProcess::NormalExit ||
        proc.exitCode() != 0) {
        Error = QFileInfo(Script).fileName() + QStringLiteral(" failed: ") +
                QString::fromUtf8(proc.readAllStandardError());
        return {};
    }
    return proc.readAllStandardOutput();
}

// The same for a script of the oracle folder, named without its folder.
inline QByteArray RunNodeOracle(const char* Script, const char* Package,
                                const QStringList& Arguments, QString& Error,
                                const QByteArray& Input = {}, int TimeoutMs = 60000) {
    return RunNodeScript(QLatin1String(NodeOracleDir) + u'/' + QLatin1String(Script), Package,
                         Arguments, Error, Input, TimeoutMs);
}
