#pragma once
// The reference parsers the language tests compare with run in node, from the packages that
// language/tests/oracle/package-lock.json pins (scripts/install-deps.sh runs `npm ci` there).
// A missing node or package fails the test that needs it, with what to install; never a skip.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline const char* const NodeOracleDir = CORVEL_SOURCE_DIR "/language/tests/oracle";

// Runs node with Script (a path) and Arguments, Input on its standard input, and gives what it
// printed. Package is the npm package the script needs from the oracle folder. On any failure
// Error says what went wrong (node or the package missing, the script failing) and the result
// is empty.
inline QByteArray RunNodeScript(const QString& Script, const char* Package,
                                const QStringList& Arguments, QString& Error,
                                const QByteArray& Input = {}, int TimeoutMs = 60000) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        Error = QStringLiteral("node is not installed (package nodejs; scripts/install-deps.sh)");
        return {};
    }
    if (!QFile::exists(QLatin1String(NodeOracleDir) + QStringLiteral("/node_modules/") +
                       QLatin1String(Package) + QStringLiteral("/package.json"))) {
        Error = QLatin1String(Package) +
                QStringLiteral(" is not installed: run `npm ci` in language/tests/oracle "
                               "(scripts/install-deps.sh does)");
        return {};
    }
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
