#pragma once
// The reference parsers the language benchmarks are measured beside run in node: each script
// (language/bench or language/tests/oracle) times its own passes over a file, node's start-up
// left out, and prints one line "ms=<mean ms per pass> <count name>=<count>".
#include "language/tests/nodeoracle.h"

#include <QRegularExpression>
#include <QString>

#include <benchmark/benchmark.h>

// Runs Script over File with ten passes; the mean pass is the benchmark's (manual) time and
// the count the script prints as Printed becomes the counter Counter. Package is the npm
// package the script needs from language/tests/oracle. False, with the benchmark skipped and
// the reason given, when node, the package or the file is missing or the script fails; a
// missing node or package is printed as "reference skipped: ...", which CTest reports as a
// skipped benchmark rather than a passed one.
inline bool RunNodeReference(benchmark::State& State, const QString& Script, const QString& File,
                             const char* Package, const char* Printed, const char* Counter) {
    if (File.isEmpty()) {
        State.SkipWithError("corpus missing: the input (scripts/install-deps.sh installs it)");
        return false;
    }
    const QRegularExpression line(QStringLiteral("ms=([0-9.]+) %1=([0-9]+)")
                                      .arg(QRegularExpression::escape(QLatin1String(Printed))));
    if (const QString missing = NodePackageMissing(Package); !missing.isEmpty()) {
        State.SkipWithError(("reference skipped: " + missing).toStdString().c_str());
        return false;
    }
    int count = 0;
    for (auto _ : State) {
        QString error;
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(
            RunNodeScript(Script, Package, {File, QStringLiteral("10")}, error, {}, 120000)));
        if (!error.isEmpty() || !m.hasMatch()) {
            State.SkipWithError(
                (error.isEmpty() ? Script + QStringLiteral(" printed no timing") : error)
                    .toStdString()
                    .c_str());
            return false;
        }
        State.SetIterationTime(m.captured(1).toDouble() / 1000.0);
        count = m.captured(2).toInt();
    }
    State.counters[Counter] = count;
    return true;
}
