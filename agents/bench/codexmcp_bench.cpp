// A Codex session's server answering the MCP SDK's Streamable HTTP client (node): 1,000
// tools/call "getWorkspaceFolders" in a row, the median and 99th percentile of a call as the
// client measures it (goal: median below 5 ms).
#include "agents/codexmcp.h"

#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string row = "1000 tools/call getWorkspaceFolders over HTTP (median, p99)";
    const std::string goal = "median < 5 ms";
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        benchgoal::Skipped(row, goal, "node is not installed");
        return 0;
    }
    QTemporaryDir dir;
    QString url, token;
    if (!dir.isValid() ||
        !StartCodexServer(QStringLiteral("codex-bench"), dir.path(), QString(), url, token)) {
        benchgoal::Fail(row, goal, "the server did not start");
        return benchgoal::ExitCode();
    }
    // The watchdog would end a session whose panel never runs: the benchmark has none.
    TCodexMcp::StartupGraceMs = 24LL * 3600 * 1000;
    QProcess client;
    client.setProgram(node);
    client.setArguments(
        {QDir(QStringLiteral(CORVEL_SOURCE_DIR))
             .absoluteFilePath(QStringLiteral("agents/tests/clients/codexhttpclient.mjs")),
         url, token, QStringLiteral("bench"), QStringLiteral("1000")});
    QObject::connect(&client, &QProcess::finished, &app, &QCoreApplication::quit);
    client.start();
    app.exec();
    const QByteArray out = client.readAllStandardOutput();
    ShutdownCodexServers();
    const auto j = nlohmann::json::parse(out.toStdString(), nullptr, false);
    if (client.exitCode() != 0 || !j.is_object() || j.value("failed", 1) != 0) {
        benchgoal::Fail(row, goal,
                        "the client failed: " + client.readAllStandardError().toStdString() +
                            out.toStdString());
        return benchgoal::ExitCode();
    }
    const double median = j.value("medianMs", 0.0);
    const double p99 = j.value("p99Ms", 0.0);
    benchgoal::Goal(
        row, benchgoal::Format("%.2f ms", median) + ", p99 " + benchgoal::Format("%.2f ms", p99),
        goal, "none", median < 5.0);
    return benchgoal::ExitCode();
}
