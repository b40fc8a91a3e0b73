// highlight-bench: highlighting throughput of a scheme over text files.
//   highlight-bench [--scheme FILE] [--min-seconds S] FILE...
// Highlights every line of every file, as a document does on load (runs and the end state of
// each line kept), repeats until at least S seconds (default 1) have passed, and prints MB/s
// (of UTF-8 input) and lines/s.
#include "editor/model/tools/schemedump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString scheme = QStringLiteral(CORVEL_TEST_DATA "/schemes/php-mini.dat");
    double minSeconds = 1.0;
    QStringList files;
    // An option counts only when a value follows it. A trailing "--scheme" is taken as a file name
    // and fails later at open.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--scheme") && i + 1 < args.size())
            scheme = args[++i];
        else if (args[i] == QLatin1String("--min-seconds") && i + 1 < args.size())
            minSeconds = args[++i].toDouble();
        else
            files.append(args[i]);
    }
    if (files.isEmpty()) {
        err << "usage: highlight-bench [--scheme FILE] [--min-seconds S] FILE...\n";
        return 2;
    }
    TEasyParser parser;
    QString error;
    if (!SchemeDumpLoad(parser, scheme, &error)) {
        err << scheme << ": " << error << "\n";
        return 1;
    }
    // Unlike a failed load, a compile error is only reported; the run goes on with the parser as
    // it is.
    if (!parser.CompileError().isEmpty())
        err << scheme << ": " << parser.CompileError() << "\n";

    QList<QStringList> texts;
    qint64 bytes = 0;
    qint64 lines = 0;
    // Reading, decoding and splitting are finished before the timer starts, so disk speed does not
    // enter the result. An unreadable file ends the run, since leaving it out would change what is
    // measured.
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            err << name << ": " << f.errorString() << "\n";
            return 1;
        }
        const QByteArray data = f.readAll();
        bytes += data.size();
        texts.append(SchemeDumpSplitLines(QString::fromUtf8(data)));
        lines += texts.last().size();
    }

    std::vector<TEasyTokenRun> runs;
    std::vector<TEasyParserLineState> states;
    TEasyHighlightStats stats;
    qint64 passes = 0;
    qint64 runCount = 0;
    QElapsedTimer timer;
    timer.start();
    do {
        for (const QStringList& text : texts) {
            // One slot more than lines: states[i + 1] holds the state after line i.
            states.resize(size_t(text.size()) + 1);
            // Each file starts from the initial state; within a file the state is carried from
            // line to line.
            TEasyParserLineState state = parser.InitialLineState();
            for (int i = 0; i < text.size(); ++i) {
                parser.HighlightLine(text[i], state, &runs, &stats);
                states[size_t(i) + 1] = state;
                runCount += qint64(runs.size());
            }
        }
        ++passes;
    } while (timer.nsecsElapsed() < qint64(minSeconds * 1e9));
    // MB are 10^6 bytes: 2,000,000 bytes in 3 passes are 6 MB, which over 1.5 s gives 4.00 MB/s.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double mb = double(bytes) * double(passes) / 1e6;
    out << QStringLiteral("corvel: %1 files, %2 bytes, %3 lines, scheme %4\n")
               .arg(files.size())
               .arg(bytes)
               .arg(lines)
               .arg(QFileInfo(scheme).fileName());
    // The divisor of runs/line is at least 1, so input without lines does not divide by zero.
    out << QStringLiteral("corvel: %1 MB/s, %2 lines/s, %3 runs/line (%4 passes in %5 s)\n")
               .arg(mb / seconds, 0, 'f', 2)
               .arg(double(lines) * double(passes) / seconds, 0, 'f', 0)
               .arg(double(runCount) / double(std::max<qint64>(1, lines * passes)), 0, 'f', 1)
               .arg(passes)
               .arg(seconds, 0, 'f', 2);
    if (stats.CappedRuleLine >= 0)
        out << "corvel: a rule hit its limit (scheme line " << stats.CappedRuleLine << ")\n";
    return 0;
}
