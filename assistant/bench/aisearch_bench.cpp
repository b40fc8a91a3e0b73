// The AI tools' searches over generated trees, beside GNU grep and find on the same trees:
// content search (plain text and a regular expression) over 20,000 files of 200 MB, and the
// glob "**/*.php" over 100,000 files. The trees are made in a temporary folder at run time.
#include "assistant/aicontentsearch.h"
#include "assistant/aiglobsearch.h"
#include "assistant/aitoolpaths.h"
#include "tests/support/benchgoal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Each tree is built when a benchmark first asks for it and is then shared by later ones. main
// deletes both explicitly.
std::unique_ptr<QTemporaryDir> gContentTree;
std::unique_ptr<QTemporaryDir> gGlobTree;

// Symbolic links in the temporary path are resolved, so the allowed path, the searched root and
// the path given to grep or find are the same string.
QString TreeRoot(const QTemporaryDir& Dir) {
    return QFileInfo(Dir.path()).canonicalFilePath();
}

// 20,000 files of about 10 KB of PHP-like lines in 200 folders; one file in 400 calls
// "needle_call(...)", so both queries find 50 matches and stay below the tool's maximum.
const QTemporaryDir& ContentTree() {
    if (gContentTree)
        return *gContentTree;
    gContentTree = std::make_unique<QTemporaryDir>();
    const QString root = TreeRoot(*gContentTree);
    QByteArray body;
    // Whole lines are added until the text has 10,000 bytes or more. It is built once and written
    // into every file, so the files differ only by the needle line.
    for (int line = 0; body.size() < 10000; ++line)
        body += "    $value" + QByteArray::number(line) + " = compute_total($order, " +
                QByteArray::number(line * 7) + "); // adds the line's amount\n";
    for (int d = 0; d < 200; ++d) {
        const QString folder = root + QStringLiteral("/m%1").arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < 100; ++f) {
            const int n = d * 100 + f;
            QFile file(folder + QStringLiteral("/f%1.php").arg(f));
            if (!file.open(QIODevice::WriteOnly))
                continue;
            file.write("<?php\n");
            file.write(body);
            // The needle goes into files 7, 407, 807 and so on up to 19607, which makes 50. File
            // 407 is m4/f7.php.
            if (n % 400 == 7)
                file.write("    needle_call($order);\n");
        }
    }
    return *gContentTree;
}

// 100,000 small files in 1,000 folders, two in three of them ".php".
const QTemporaryDir& GlobTree() {
    if (gGlobTree)
        return *gGlobTree;
    gGlobTree = std::make_unique<QTemporaryDir>();
    const QString root = TreeRoot(*gGlobTree);
    for (int d = 0; d < 1000; ++d) {
        // Fifty b folders share one a folder, so d = 123 gives a2/b123, and the thousand folders
        // hang under 20 parents.
        const QString folder = root + QStringLiteral("/a%1/b%2").arg(d / 50).arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < 100; ++f) {
            // The remainder is 2 for 33 of the 100 values of f, so a folder holds 67 .php and 33
            // .txt files, and the tree 67,000 .php files.
            QFile file(
                folder +
                (f % 3 == 2 ? QStringLiteral("/n%1.txt") : QStringLiteral("/n%1.php")).arg(f));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
    }
    return *gGlobTree;
}

// The wall time of a program run over the tree, in ms; -1 when it did not run.
double TimeProgram(const QString& Program, const QStringList& Arguments) {
    // A program that is not installed gives -1, and the callers then leave out its counter instead
    // of failing the benchmark.
    if (QStandardPaths::findExecutable(Program).isEmpty())
        return -1;
    QProcess p;
    // Output goes to the null device, so the time holds no cost of passing the matches through a
    // pipe to this process.
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(Program, Arguments);
    // The wait is limited to ten minutes. It also returns false when the program could not be
    // started.
    if (!p.waitForFinished(600000))
        return -1;
    return double(timer.elapsed());
}

// Done is a reference because the search's callback sets the caller's flag while events are
// processed here. Without the event loop turning, the flag would not be seen to change. The wait
// gives up after 120 seconds, and the short sleep keeps it from taking a whole core.
bool WaitForAnswer(const bool& Done) {
    QElapsedTimer timer;
    timer.start();
    while (!Done && timer.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!Done)
            QThread::usleep(200);
    }
    return Done;
}

// GrepArguments comes without the folder, which is appended only when grep is timed. The root is
// not known to the callers.
void RunContentSearch(benchmark::State& State, const QString& Text, bool Regex,
                      const QStringList& GrepArguments) {
    const QString root = TreeRoot(ContentTree());
    AIToolAllowedPaths = {root};
    // The files come from the page cache for every run, ours and grep's.
    TimeProgram(QStringLiteral("grep"), QStringList{QStringLiteral("-rnF"), Text, root});
    QString text;
    for (auto _ : State) {
        bool done = false;
        // The callback writes to text and done by reference, so the iteration has to wait for the
        // answer before done goes out of scope.
        SearchContentAsync(
            Text, Regex, true,
            [&](const QString& T, bool) {
                text = T;
                done = true;
            },
            {root}, {}, 100, 300, {}, 1000, QString());
        if (!WaitForAnswer(done)) {
            State.SkipWithError("the search did not end");
            return;
        }
    }
    // Each match is counted by its "File: " heading. Only the text of the last iteration is
    // checked, and any count but 50 means that the trees or the search differ from what the time
    // is meant to describe.
    const int matches = int(text.count(QStringLiteral("File: ")));
    if (matches != 50) {
        static std::string why;
        why = QStringLiteral("%1 matches instead of 50").arg(matches).toStdString();
        State.SkipWithError(why.c_str());
        return;
    }
    State.counters["matches"] = matches;
    // grep is timed once, after the loop, with the files already in the page cache as they were
    // for the search.
    const double grep = TimeProgram(QStringLiteral("grep"), GrepArguments + QStringList{root});
    if (grep >= 0)
        State.counters["grep_ms"] = grep;
}

void BM_ContentSearchPlain20000Files200MB(benchmark::State& State) {
    RunContentSearch(State, QStringLiteral("needle_call"), false,
                     {QStringLiteral("-rnF"), QStringLiteral("needle_call")});
}
BENCHMARK(BM_ContentSearchPlain20000Files200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ContentSearchPcre20000Files200MB(benchmark::State& State) {
    // The pattern matches the written line needle_call($order), with \w+ taking "call" and the
    // bracket and dollar sign escaped. grep gets the same pattern with -P, so both do the same
    // work.
    RunContentSearch(State, QStringLiteral("needle_\\w+\\(\\$order\\)"), true,
                     {QStringLiteral("-rnP"), QStringLiteral("needle_\\w+\\(\\$order\\)")});
}
BENCHMARK(BM_ContentSearchPcre20000Files200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GlobPhp100000Files(benchmark::State& State) {
    const QString root = TreeRoot(GlobTree());
    AIToolAllowedPaths = {root};
    TimeProgram(QStringLiteral("find"), {root, QStringLiteral("-name"), QStringLiteral("*.php")});
    QString text;
    for (auto _ : State) {
        bool done = false;
        // The limit is 500 results while the tree has 67,000 matching files, so a working search
        // must stop early. The check after the loop looks for the note that says so.
        GlobAsync(
            QStringLiteral("**/*.php"), root, {}, 500, false,
            [&](const QString& T, bool) {
                text = T;
                done = true;
            },
            30, QString());
        if (!WaitForAnswer(done)) {
            State.SkipWithError("the glob did not end");
            return;
        }
    }
    if (!text.contains(QStringLiteral("Note: Search stopped after reaching the maximum"))) {
        State.SkipWithError("the glob did not list its 500 files");
        return;
    }
    // find has no such limit and walks the whole tree, so its figure is the cost of a full
    // listing.
    const double find = TimeProgram(QStringLiteral("find"),
                                    {root, QStringLiteral("-name"), QStringLiteral("*.php")});
    if (find >= 0)
        State.counters["find_ms"] = find;
}
BENCHMARK(BM_GlobPhp100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each entry names a benchmark by the start of its name, with its limit in milliseconds and
    // the counter of the outside program set beside it.
    const int code = benchgoal::RunBenchmarks({
        {"BM_ContentSearchPlain", "", 2000, true, "ms", "grep_ms"},
        {"BM_ContentSearchPcre", "", 4000, true, "ms", "grep_ms"},
        {"BM_GlobPhp", "", 1500, true, "ms", "find_ms"},
    });
    // The searches are shut down before their trees are deleted, and both happen while the
    // application object still exists.
    ShutdownToolSearches();
    gContentTree.reset();
    gGlobTree.reset();
    return code;
}
