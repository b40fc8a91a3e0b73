// The JavaScript tools in the hidden page (label bench), each beside the same pinned package run
// by node on the same input with the same options: Prettier on a 5,000-line script, the first run
// with its libraries sent to the page (goal <= 3 s) and the later runs; CSScomb on Bootstrap's
// style sheet; JSHint as the live check sends it on jQuery's 10,907 lines (goal <= 1 s).
#include "foundation/myunicode.h"
#include "shell/appfolders.h"
#include "tests/support/benchgoal.h"
#include "tests/support/privatexserver.h"
#include "tools/jsexecuter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

const QString BootstrapCss = QStringLiteral("/usr/share/javascript/bootstrap5/css/bootstrap.css");

QString SourceDir() {
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/';
}

QString ScriptsDir() {
    return ProgramFolder() + QStringLiteral("scripts/");
}

QString ReadAll(const QString& Name) {
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A script of Lines lines: functions with branches, loops, objects and arrow functions, each
// written a little carelessly so that the formatter has work on every one.
QStringList ScriptOfLines(int Lines) {
    QStringList lines;
    for (int i = 0; lines.size() < Lines; ++i) {
        lines << QStringLiteral("function item%1(a,b){").arg(i)
              << QStringLiteral("  var total=a+b*%1;if(total>10){total=total-1}").arg(i)
              << QStringLiteral("  for(var k=0;k<b;k++){total+=k%2?k:-k}")
              << QStringLiteral("  var o={name:'item%1',value:total,list:[1,2,3]};").arg(i)
              << QStringLiteral("  return [o].map(x=>x.value+1).filter(v=>v>0)[0]")
              << QStringLiteral("}");
    }
    lines.resize(Lines);
    // The last function closed.
    lines.last() = QStringLiteral("}");
    return lines;
}

// Waits for one reply on Channel after Start ran; the milliseconds it took, -1 when none came
// within Limit ms.
double TimeReply(TChromiumJsExecuter& Runner, const QString& Channel,
                 const std::function<void()>& Start, QString* Result = nullptr,
                 QString* Error = nullptr, int Limit = 120000) {
    QEventLoop loop;
    bool got = false;
    Runner.RegisterEvent(Channel, [&](const TJsReplyMessage& Msg, const TJsExtra&) {
        got = true;
        if (Result)
            *Result = Msg.Value();
        if (Error)
            *Error = Msg.Extra();
        loop.quit();
    });
    QTimer::singleShot(Limit, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    Start();
    if (!got)
        loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    Runner.UnregisterEvent(Channel);
    return got ? ms : -1;
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values.empty() ? 0 : Values[Values.size() / 2];
}

// The same package under node on the same input and options: the first run's milliseconds
// (with the package loaded) and the median of the next Runs; empty when node or the package is
// missing.
struct TNodeFigures {
    double First = -1;
    double Later = -1;
};
TNodeFigures NodeFigures(const QString& Script, const QString& Input, const QString& Options,
                         int Runs) {
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input"));
    const QString options = dir.filePath(QStringLiteral("options.json"));
    SaveTextToFile(Input, input, NoBOMUtf8Encoding());
    SaveTextToFile(Options.isEmpty() ? QStringLiteral("{}") : Options, options,
                   NoBOMUtf8Encoding());
    QProcess node;
    node.setWorkingDirectory(SourceDir() + QStringLiteral("scripts/jstools"));
    node.start(QStringLiteral("node"),
               {QStringLiteral("-e"), Script, input, options, QString::number(Runs)});
    if (!node.waitForFinished(300000) || node.exitCode() != 0)
        return {};
    const QStringList parts = QString::fromUtf8(node.readAllStandardOutput()).trimmed().split(u' ');
    if (parts.size() != 2)
        return {};
    return {parts[0].toDouble(), parts[1].toDouble()};
}

// Node scripts: argv[1] the input file, argv[2] the options, argv[3] the later runs; they print
// the first run's and the later runs' median milliseconds (the package's loading counted in the
// first, as the page's first run counts sending it).
const char* NodeTiming = R"JS(
const fs = require('fs');
const { performance } = require('perf_hooks');
const input = fs.readFileSync(process.argv[1], 'utf8');
const options = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const runs = +process.argv[3];
(async () => {
  let t = performance.now();
  const run = TOOL;
  await run();
  const first = performance.now() - t;
  const later = [];
  for (let i = 0; i < runs; i++) { t = performance.now(); await run(); later.push(performance.now() - t); }
  later.sort((a, b) => a - b);
  console.log(first.toFixed(1) + ' ' + later[later.length >> 1].toFixed(1));
})().catch(e => { console.error(e); process.exit(1); });
)JS";

QString NodeScript(const char* Tool) {
    return QString::fromLatin1(NodeTiming).replace(QStringLiteral("TOOL"), QLatin1String(Tool));
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    QProcess server;
    if (!StartPrivateXServer(server, QStringLiteral("1200x800x24"))) {
        benchgoal::Fail("X server", "none", "Xvfb did not start");
        return benchgoal::ExitCode();
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging --log-level=3");
    int code = 0;
    {
        QApplication app(argc, argv);
        TChromiumJsExecuter runner(&app);
        const int laterRuns = 5;

        // ---- Prettier on 5,000 lines
        const QStringList script = ScriptOfLines(5000);
        const QString prettierOptions =
            ReadAll(ScriptsDir() + QStringLiteral("prettier/.jsprettierrc.json"));
        const auto prettier = [&] {
            runner.ExecPrettier(ScriptsDir() + QStringLiteral("prettier/script.js"),
                                ScriptsDir() + QStringLiteral("prettier/.jsprettierrc.json"),
                                script, QStringLiteral("LW_EXEC_PRETTIER"));
        };
        QString result;
        QString error;
        const double first = TimeReply(runner, QStringLiteral("LW_EXEC_PRETTIER_RESULTS"), prettier,
                                       &result, &error);
        if (first < 0 || result.isEmpty()) {
            benchgoal::Fail("Prettier first run, 5,000 lines", "<= 3 s",
                            first < 0 ? "no reply" : "no result: " + error.toStdString());
        } else {
            std::vector<double> later;
            for (int i = 0; i < laterRuns; ++i)
                later.push_back(
                    TimeReply(runner, QStringLiteral("LW_EXEC_PRETTIER_RESULTS"), prettier));
            const TNodeFigures node =
                NodeFigures(NodeScript("async () => { const p = require('prettier');"
                                       " return p.format(input, options); }"),
                            script.join(u'\n') + u'\n', prettierOptions, laterRuns);
            const std::string anchor =
                node.First < 0 ? "node: not run" : benchgoal::Format("node %.0f ms", node.First);
            benchgoal::Goal("Prettier first run with its libraries, 5,000 lines",
                            benchgoal::Format("%.0f ms", first), "<= 3 s", anchor, first <= 3000);
            benchgoal::Figure("Prettier later runs, 5,000 lines (median)",
                              benchgoal::Format("%.0f ms", Median(later)),
                              node.Later < 0 ? "node: not run"
                                             : benchgoal::Format("node %.0f ms", node.Later));
        }

        // ---- CSScomb on Bootstrap's style sheet
        if (!QFile::exists(BootstrapCss)) {
            benchgoal::Skipped("CSScomb on bootstrap.css", "none", "libjs-bootstrap5 missing");
        } else {
            // CSScomb's parser refuses the empty custom properties Bootstrap 5 declares
            // ("--bs-btn-font-family: ;"): they are given a value first, for both runs.
            QString sheet = ReadAll(BootstrapCss);
            sheet.replace(QRegularExpression(QStringLiteral("(--[\\w-]+):\\s*;")),
                          QStringLiteral("\\1: 0;"));
            const QStringList css = sheet.split(u'\n');
            const QString combOptions =
                ReadAll(ScriptsDir() + QStringLiteral("csscomb/.csscomb.json"));
            const auto comb = [&] {
                runner.ExecCSSComb(ScriptsDir() + QStringLiteral("csscomb/script.js"),
                                   ScriptsDir() + QStringLiteral("csscomb/.csscomb.json"), css,
                                   QStringLiteral("LW_EXEC_CSSCOMB"));
            };
            QString combed;
            const double firstComb =
                TimeReply(runner, QStringLiteral("LW_EXEC_CSSCOMB_RESULTS"), comb, &combed, &error);
            if (firstComb < 0 || combed.isEmpty()) {
                benchgoal::Fail("CSScomb on bootstrap.css", "none",
                                firstComb < 0 ? "no reply" : "no result: " + error.toStdString());
            } else {
                std::vector<double> later;
                for (int i = 0; i < laterRuns; ++i)
                    later.push_back(
                        TimeReply(runner, QStringLiteral("LW_EXEC_CSSCOMB_RESULTS"), comb));
                const TNodeFigures node =
                    NodeFigures(NodeScript("async () => { const C = require('csscomb');"
                                           " return new C(options).processString(input); }"),
                                css.join(u'\n') + u'\n', combOptions, laterRuns);
                benchgoal::Figure("CSScomb on bootstrap.css (median of later runs)",
                                  benchgoal::Format("%.0f ms", Median(later)),
                                  node.Later < 0 ? "node: not run"
                                                 : benchgoal::Format("node %.0f ms", node.Later));
            }
        }

        // ---- JSHint as the live check sends it, on jQuery (10,907 lines)
        const QString jquery = QStringLiteral("/usr/share/javascript/jquery/jquery.js");
        const QStringList lintInput = ReadAll(jquery).split(u'\n');
        const QString lintOptions = ScriptsDir() + QStringLiteral("jshint/.jshintrc");
        const auto lint = [&] {
            runner.ExecJsLint(ScriptsDir() + QStringLiteral("jshint/script.js"), lintOptions,
                              lintInput, 999);
        };
        QString report;
        const double firstLint =
            TimeReply(runner, QStringLiteral("LW_EXEC_JSHINT_RESULTS"), lint, nullptr, &report);
        if (lintInput.size() < 10000) {
            benchgoal::Skipped("live JSHint on jquery.js", "<= 1 s", "libjs-jquery missing");
        } else if (firstLint < 0 || !report.contains(QLatin1String("errors"))) {
            benchgoal::Fail("live JSHint on jquery.js", "<= 1 s",
                            firstLint < 0 ? "no reply" : "no report");
        } else {
            std::vector<double> later;
            for (int i = 0; i < laterRuns; ++i)
                later.push_back(TimeReply(runner, QStringLiteral("LW_EXEC_JSHINT_RESULTS"), lint));
            const TNodeFigures node = NodeFigures(
                NodeScript(
                    "async () => { const { JSHINT } = require('jshint');"
                    " options.maxerr = 999; JSHINT(input, options); return JSHINT.errors; }"),
                lintInput.join(u'\n') + u'\n', ReadAll(lintOptions), laterRuns);
            const double live = Median(later);
            benchgoal::Goal("live JSHint on jquery.js, 10,907 lines (median)",
                            benchgoal::Format("%.0f ms", live), "<= 1 s",
                            node.Later < 0 ? "node: not run"
                                           : benchgoal::Format("node %.0f ms", node.Later),
                            live <= 1000);
        }
        code = benchgoal::ExitCode();
    }
    server.terminate();
    server.waitForFinished(3000);
    return code;
}
