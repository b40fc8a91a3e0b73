// Go to Anything over a project of 100,000 generated files, as the user meets it: the window
// opens and takes in the project's list, then a name is typed one character at a time, once
// waiting for each character's rows and once without waiting (a fast typist). What is measured
// is the processor time of the user-interface thread (CLOCK_THREAD_CPUTIME_ID) in each step of
// its event loop: the goal is that no step takes more than 16 ms, one frame, so the window never
// stutters however large the project; each phase is reported from the best of three runs.
// Beside it, in the same run: fzf --filter over the same list for the same queries, and the
// wall times until the list is ready and from a character to its rows.
#include "documents/bench/benchprogram.h"
#include "foundation/proclib.h"
#include "search/bench/runtimed.h"
#include "search/fuzzyrank.h"
#include "search/gotoanything.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int FileCount = 100000;
// The benchmark's own work failed: the program ends with a non-zero status.
bool gFailed = false;
constexpr double FrameMs = 16;

// Processor time of the calling thread in milliseconds, to the nanosecond.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Processor time, user and system, of every thread of this process (Who RUSAGE_SELF) or of
// the children it has waited for (RUSAGE_CHILDREN), in milliseconds.
double UsageCpuMs(int Who) {
    rusage u{};
    getrusage(Who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The steps of the user-interface thread: each pass of its event loop, and each thing the
// benchmark does on it as the user would (a key, a close).
struct TSteps {
    double Total = 0;
    double Longest = 0;
    int Count = 0;
    void Add(double Ms) {
        Total += Ms;
        Longest = std::max(Longest, Ms);
        ++Count;
    }
    void Add(const TSteps& Other) {
        Total += Other.Total;
        Longest = std::max(Longest, Other.Longest);
        Count += Other.Count;
    }
};

// Runs Action on this thread as one step.
void Step(TSteps& Steps, const std::function<void()>& Action) {
    const double start = ThreadCpuMs();
    Action();
    Steps.Add(ThreadCpuMs() - start);
}

// Runs the event loop one pass at a time until Done holds, each pass a step; false after
// TimeoutMs of wall time. A timer wakes the loop so a pass never waits for ever.
bool PumpUntil(const std::function<bool()>& Done, TSteps& Steps, int TimeoutMs = 120000) {
    QTimer wake;
    wake.setInterval(20);
    wake.start();
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > TimeoutMs)
            return false;
        Step(Steps, [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
    }
    return true;
}

// A project tree of Count files: folders and names of a web application, drawn from a seeded
// generator so every run lists the same paths, and a tenth as many in a node_modules folder that
// the project's exclusion filter leaves out.
class TGeneratedProject {
public:
    TGeneratedProject(const QString& Root, int Count) : FRoot(Root) {
        static const char* const folders[] = {
            "app",         "src",    "lib",      "includes",   "admin",      "public",
            "assets",      "js",     "css",      "views",      "templates",  "Models",
            "Controllers", "Http",   "Services", "components", "modules",    "plugins",
            "themes",      "tests",  "config",   "database",   "migrations", "helpers",
            "api",         "blocks", "widgets",  "partials",   "layouts",    "locale"};
        static const char* const words[] = {
            "user",    "order",    "cart",   "product", "payment", "invoice",   "customer",
            "session", "cache",    "query",  "post",    "comment", "media",     "upload",
            "image",   "mail",     "report", "account", "setting", "search",    "menu",
            "page",    "category", "tag",    "widget",  "export",  "import",    "shipping",
            "tax",     "coupon",   "review", "login",   "profile", "dashboard", "table",
            "list",    "form",     "field",  "block",   "theme"};
        static const char* const kinds[] = {
            "Controller", "Model",   "Service", "Helper", "Test", "View",
            "Repository", "Factory", "",        "",       ""};
        static const char* const extensions[] = {".php",  ".php",  ".php",  ".js", ".css",
                                                 ".html", ".json", ".twig", ".md", ".svg"};
        QRandomGenerator random(20240601);
        const auto pick = [&random](const auto& Array) {
            return QString::fromLatin1(Array[random.bounded(int(std::size(Array)))]);
        };
        QStringList dirs;
        QSet<QString> seenDirs;
        while (dirs.size() < 2500) {
            QString dir = QStringLiteral("package%1").arg(random.bounded(40));
            const int depth = 1 + random.bounded(4);
            for (int d = 0; d < depth; ++d)
                dir += u'/' + pick(folders);
            if (!seenDirs.contains(dir)) {
                seenDirs.insert(dir);
                dirs << dir;
            }
        }
        QSet<QString> seen;
        while (FRelative.size() < Count) {
            const QString dir = dirs[random.bounded(int(dirs.size()))];
            QString word = pick(words);
            if (random.bounded(2) == 0) {
                QString second = pick(words);
                second[0] = second[0].toUpper();
                word += second;
            }
            const bool php = random.bounded(3) != 0;
            QString name = php ? word.left(1).toUpper() + word.mid(1) + pick(kinds) : word;
            if (random.bounded(5) == 0)
                name += QString::number(random.bounded(100));
            name += php ? QStringLiteral(".php") : pick(extensions);
            const QString path = dir + u'/' + name;
            if (!seen.contains(path)) {
                seen.insert(path);
                FRelative << path;
            }
        }
        for (int i = 0; i < Count / 10; ++i)
            FExcluded
                << QStringLiteral("node_modules/pkg%1/lib/index%2.js").arg(i / 20).arg(i % 20);
    }

    // Writes the empty files: false when one could not be made.
    bool Write() const {
        QSet<QString> made;
        for (const QStringList* list : {&FRelative, &FExcluded})
            for (const QString& path : *list) {
                const QString full = FRoot + u'/' + path;
                const QString dir = full.left(full.lastIndexOf(u'/'));
                if (!made.contains(dir)) {
                    if (!QDir().mkpath(dir))
                        return false;
                    made.insert(dir);
                }
                const int fd = ::open(QFile::encodeName(full).constData(),
                                      O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
            }
        return true;
    }

    const QString& Root() const { return FRoot; }

private:
    QString FRoot;
    QStringList FRelative;
    QStringList FExcluded;
};

// The list as the window ranks it: the files the project lists, in their order, without the
// excluded folder; their names and root-relative paths.
void ProjectList(const QString& Root, const QStringList& Exclude, QStringList& Names,
                 QStringList& Paths) {
    std::atomic<bool> stop{false};
    QStringList files;
    int skipped = 0;
    FindFiles(Root, QString(), true, stop, files, true, skipped);
    RemoveExcludedPaths(files, Exclude, Root);
    for (const QString& file : files) {
        Names << QFileInfo(file).fileName();
        Paths << RemoveBasePath(Root, file);
    }
}

// The rows the window must show for each prefix of Typed: the synchronous ranking of the list.
QList<QStringList> ExpectedRows(const TFileRankList& List, const QString& Typed) {
    QList<QStringList> expected;
    for (int n = 1; n <= Typed.size(); ++n) {
        TGotoData data;
        ParseGotoQuery(Typed.left(n), data);
        const TFileFilteringResults results = List.Rank(data.FileFilter);
        QStringList rows;
        for (size_t i = 0; i < std::min<size_t>(50, results.size()); ++i)
            rows << FileRowHtml(results[i], data.FileFilter);
        expected << rows;
    }
    return expected;
}

void Report(const char* What, const TSteps& Steps) {
    std::printf("  %-34s %7.2f ms in %4d steps, longest step %7.2f ms  %s\n", What, Steps.Total,
                Steps.Count, Steps.Longest, Steps.Longest <= FrameMs ? "ok" : "OVER 16 ms");
}

void BM_GotoAnythingUiThread(benchmark::State& State) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("project"));
    const QString small = dir.filePath(QStringLiteral("small"));
    if (!TGeneratedProject(root, FileCount).Write() || !TGeneratedProject(small, 200).Write()) {
        gFailed = true;
        State.SkipWithError("the generated project could not be written");
        return;
    }
    const QStringList exclude = {QStringLiteral("node_modules/*.*")};
    ProjectHooks().OnLoadProject = [&](const QString& Name, TSearchProject& P) {
        if (Name != QLatin1String("generated") && Name != QLatin1String("small"))
            return false;
        P.RootFolder = Name == QLatin1String("small") ? small : root;
        P.ExcludeFilters = exclude;
        return true;
    };
    // The program has made windows and drawn rich text long before Go to Anything opens: the
    // window is opened once over a small project, typed into and closed, unmeasured, so that
    // what Qt does once per process does not count as the list's cost.
    {
        AppSettings.SelectedProject = QStringLiteral("small");
        TSteps unmeasured;
        QPointer<TfmGotoAnything> dialog = new TfmGotoAnything(nullptr);
        dialog->show();
        PumpUntil([&] { return !dialog->LoadingFlag; }, unmeasured);
        dialog->edSearch->setText(QStringLiteral("user"));
        PumpUntil([&] { return !dialog->Rows().isEmpty(); }, unmeasured, 30000);
        dialog->close();
        delete dialog.data();
    }
    AppSettings.SelectedProject = QStringLiteral("generated");
    QStringList names;
    QStringList paths;
    ProjectList(root, exclude, names, paths);
    TFileRankList list;
    list.SetFiles(names, paths);
    const QStringList typedQueries = {QStringLiteral("usercontroller"),
                                      QStringLiteral("models/cartrepo"), QStringLiteral("zqx")};
    QList<QList<QStringList>> expected;
    for (const QString& typed : typedQueries)
        expected << ExpectedRows(list, typed);

    // Three runs: for each phase the run whose longest step was the shortest, so that a moment
    // the machine gave to something else in one run does not stand for the window.
    struct TRun {
        TSteps Opening;
        TSteps TakeIn;
        TSteps Paced;
        TSteps Fast;
        TSteps Closing;
        double ListReady = 0;
        double Latency = 0;
        double CpuLoad = 0;           // the process, from opening to the list taken in
        std::vector<double> CpuQuery; // the process, typing each query with pauses
    };
    std::vector<TRun> runs;
    bool matched = true;
    for (auto _ : State) {
        TRun run;
        QPointer<TfmGotoAnything> dialog;
        // Opening: the window made and shown, then the list taken in.
        QElapsedTimer clock;
        clock.start();
        const double cpuOpen = UsageCpuMs(RUSAGE_SELF);
        Step(run.Opening, [&] {
            dialog = new TfmGotoAnything(nullptr);
            dialog->show();
        });
        matched &= PumpUntil([&] { return !dialog->LoadingFlag; }, run.TakeIn);
        run.ListReady = double(clock.nsecsElapsed()) / 1e6;
        run.CpuLoad = UsageCpuMs(RUSAGE_SELF) - cpuOpen;
        // Typed with a pause after each character: the rows of each prefix arrive.
        for (qsizetype q = 0; q < typedQueries.size(); ++q) {
            const QString& typed = typedQueries[q];
            const double cpuQuery = UsageCpuMs(RUSAGE_SELF);
            for (int n = 1; n <= typed.size(); ++n) {
                QElapsedTimer clock;
                clock.start();
                Step(run.Paced, [&] { dialog->edSearch->setText(typed.left(n)); });
                const QStringList& want = expected[q][n - 1];
                matched &=
                    PumpUntil([&] { return !dialog->RankingPending() && dialog->Rows() == want; },
                              run.Paced, 30000);
                run.Latency = std::max(run.Latency, double(clock.nsecsElapsed()) / 1e6);
            }
            run.CpuQuery.push_back(UsageCpuMs(RUSAGE_SELF) - cpuQuery);
            Step(run.Paced, [&] { dialog->edSearch->clear(); });
            PumpUntil([&] { return dialog->Rows().isEmpty(); }, run.Paced, 30000);
        }
        // Typed without a pause: a character every pass of the event loop, then the last
        // query's rows awaited.
        for (qsizetype q = 0; q < typedQueries.size(); ++q) {
            const QString& typed = typedQueries[q];
            for (int n = 1; n <= typed.size(); ++n) {
                Step(run.Fast, [&] { dialog->edSearch->setText(typed.left(n)); });
                Step(run.Fast, [] { QCoreApplication::processEvents(); });
            }
            matched &=
                PumpUntil([&] { return dialog->Rows() == expected[q].back(); }, run.Fast, 30000);
            Step(run.Fast, [&] { dialog->edSearch->clear(); });
            PumpUntil([&] { return dialog->Rows().isEmpty(); }, run.Fast, 30000);
        }
        // Closing while the first character's ranking may still run.
        Step(run.Closing, [&] { dialog->edSearch->setText(QStringLiteral("u")); });
        Step(run.Closing, [&] {
            dialog->close();
            delete dialog.data();
        });
        runs.push_back(run);
    }
    const auto best = [&runs](TSteps TRun::*Phase) {
        TSteps steps = runs.front().*Phase;
        for (const TRun& run : runs)
            if ((run.*Phase).Longest < steps.Longest)
                steps = run.*Phase;
        return steps;
    };
    const TSteps opening = best(&TRun::Opening);
    const TSteps takeIn = best(&TRun::TakeIn);
    const TSteps paced = best(&TRun::Paced);
    const TSteps fast = best(&TRun::Fast);
    const TSteps closing = best(&TRun::Closing);
    double listReady = runs.front().ListReady;
    double longestLatency = runs.front().Latency;
    for (const TRun& run : runs) {
        listReady = std::min(listReady, run.ListReady);
        longestLatency = std::min(longestLatency, run.Latency);
    }
    ProjectHooks() = {};

    // fzf over the same list, one run per prefix of each query.
    const QString fzf = QStandardPaths::findExecutable(QStringLiteral("fzf"));
    double fzfLongest = 0;
    double fzfTotal = 0;
    int fzfRuns = 0;
    std::vector<double> fzfCpuWhole(size_t(typedQueries.size()), 0); // the whole query, once
    std::vector<double> fzfCpuTyped(size_t(typedQueries.size()), 0); // each prefix in turn
    if (!fzf.isEmpty()) {
        const QByteArray input = paths.join(u'\n').toUtf8();
        for (qsizetype q = 0; q < typedQueries.size(); ++q) {
            const QString& typed = typedQueries[q];
            for (int n = 1; n <= typed.size(); ++n) {
                const double cpu = UsageCpuMs(RUSAGE_CHILDREN);
                const double ms = RunTimed(fzf, {QStringLiteral("--filter"), typed.left(n)}, input);
                const double used = UsageCpuMs(RUSAGE_CHILDREN) - cpu;
                fzfCpuTyped[size_t(q)] += used;
                if (n == typed.size())
                    fzfCpuWhole[size_t(q)] = used;
                fzfLongest = std::max(fzfLongest, ms);
                fzfTotal += ms;
                ++fzfRuns;
            }
        }
    }
    // The whole run, ours and the peer's, in processor time of every thread: ours lists the
    // project and ranks the query at every character typed; the peer lists it with find (what
    // fzf runs when nothing comes on its input) and ranks the whole query once with fzf.
    double cpuLoad = runs.front().CpuLoad;
    std::vector<double> cpuQuery = runs.front().CpuQuery;
    for (const TRun& run : runs) {
        cpuLoad = std::min(cpuLoad, run.CpuLoad);
        for (size_t q = 0; q < cpuQuery.size(); ++q)
            cpuQuery[q] = std::min(cpuQuery[q], run.CpuQuery[q]);
    }
    const QString find = QStandardPaths::findExecutable(QStringLiteral("find"));
    double findCpu = 0;
    if (!fzf.isEmpty() && !find.isEmpty()) {
        const QByteArray input = paths.join(u'\n').toUtf8();
        for (int r = 0; r < 3; ++r) {
            double cpu = UsageCpuMs(RUSAGE_CHILDREN);
            RunTimed(find,
                     {QStringLiteral("-L"), root, QStringLiteral("-mindepth"), QStringLiteral("1"),
                      QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-print")});
            const double used = UsageCpuMs(RUSAGE_CHILDREN) - cpu;
            findCpu = r == 0 ? used : std::min(findCpu, used);
            // Two more runs of each whole query, the best of three kept.
            for (qsizetype q = 0; r > 0 && q < typedQueries.size(); ++q) {
                cpu = UsageCpuMs(RUSAGE_CHILDREN);
                RunTimed(fzf, {QStringLiteral("--filter"), typedQueries[q]}, input);
                fzfCpuWhole[size_t(q)] =
                    std::min(fzfCpuWhole[size_t(q)], UsageCpuMs(RUSAGE_CHILDREN) - cpu);
            }
        }
    }
    double worstRatio = 0;
    std::printf("Whole run, processor time of all threads (best of three):\n"
                "  ours: the list taken in %.1f ms; peer: find listing the folder %.1f ms\n",
                cpuLoad, findCpu);
    for (size_t q = 0; q < cpuQuery.size(); ++q) {
        const double ours = cpuLoad + cpuQuery[q];
        const double peer = findCpu + fzfCpuWhole[q];
        const double ratio = peer > 0 ? ours / peer : 0;
        worstRatio = std::max(worstRatio, ratio);
        std::printf("  %-16s ours %.1f ms (typed %.1f ms), find + fzf --filter %.1f ms "
                    "(fzf %.1f ms): %.2fx\n",
                    qPrintable(typedQueries[qsizetype(q)]), ours, cpuQuery[q], peer, fzfCpuWhole[q],
                    ratio);
    }
    if (fzf.isEmpty() || find.isEmpty())
        std::printf("GOAL | gotoanything_bench | whole run CPU vs find + fzf (worst query) | "
                    "%.1f ms | <= 1.5x fzf | none | SKIPPED: %s is not installed\n",
                    cpuLoad + *std::max_element(cpuQuery.begin(), cpuQuery.end()),
                    fzf.isEmpty() ? "fzf" : "find");
    else if (matched)
        std::printf("GOAL | gotoanything_bench | whole run CPU vs find + fzf (worst query) | "
                    "%.2fx | <= 1.5x fzf | find + fzf --filter | %s\n",
                    worstRatio, worstRatio <= 1.5 ? "MET" : "MISSED");
    TSteps all;
    for (const TSteps* s : {&opening, &takeIn, &paced, &fast, &closing})
        all.Add(*s);
    State.counters["open_ms"] = opening.Longest;
    State.counters["list_ready_ms"] = listReady;
    State.counters["take_in_longest_ms"] = takeIn.Longest;
    State.counters["take_in_total_ms"] = takeIn.Total;
    State.counters["typing_longest_ms"] = std::max(paced.Longest, fast.Longest);
    State.counters["close_ms"] = closing.Longest;
    State.counters["longest_step_ms"] = all.Longest;
    State.counters["char_to_rows_ms"] = longestLatency;
    if (!fzf.isEmpty())
        State.counters["fzf_filter_longest_ms"] = fzfLongest;
    std::printf("Go to Anything over %lld files, user-interface thread processor time (best "
                "of %d runs):\n",
                static_cast<long long>(paths.size()), int(runs.size()));
    Report("opening the window", opening);
    Report("taking in the list", takeIn);
    Report("typing, rows awaited per character", paced);
    Report("typing without a pause", fast);
    Report("closing during a ranking", closing);
    std::printf("  wall time from opening to the list taken in: %.0f ms\n", listReady);
    std::printf("  longest wall time from a character to its rows: %.2f ms\n", longestLatency);
    if (!fzf.isEmpty())
        std::printf("  fzf --filter on the same list: longest %.2f ms, mean %.2f ms per query "
                    "(%d queries)\n",
                    fzfLongest, fzfTotal / std::max(fzfRuns, 1), fzfRuns);
    else
        std::printf("  fzf is not installed: no comparison\n");
    std::printf("  goal: no user-interface step over %.0f ms: %s; rows as ranked: %s\n", FrameMs,
                all.Longest <= FrameMs ? "met" : "MISSED", matched ? "yes" : "NO");
    if (!matched) {
        gFailed = true;
        State.SkipWithError("the window did not show the rows of the synchronous ranking");
    }
}
BENCHMARK(BM_GotoAnythingUiThread)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    const std::unique_ptr<TDataMain> data = UseBenchProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gFailed)
        std::fprintf(stderr, "gotoanything_bench: the benchmark's own work failed\n");
    return gFailed ? 1 : 0;
}
