// PHP parser figures: WordPress's wp-includes/functions.php (about 8,400 lines), php-tcpdf's
// tcpdf.php (about 24,800 lines) and 1 MB of WordPress sources joined (512 KB of them twice,
// and the 512 KB alone, for linearity), each parsed as the outline (declarations only), as the
// outline with its variables grouped, and as the code index reads a file. After the Google
// Benchmark runs a table gives ms per 10,000 lines beside what PHP's token_get_all takes on the
// same text (measured inside php by bench/php-tokenize-time.php), and the ratio of the 1 MB parse
// to the half one (goal: at most 2.2). Grouping looks each variable up by name: twice the distinct
// names must take about twice the time. Then the time per MB of generated shapes of text at 1,
// 4 and 16 times a base size in every way the program parses (--shapes: that table alone).
#include "language/phpdeclarations.h"
#include "language/phpsource.h"
#include "language/tests/phpcorpus.h"
#include "language/tests/phpshapes.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

namespace {

struct TInput {
    QString Label;
    QString Text;
    QString File; // the same text on disk, for php
    int Lines = 0;
};

int CountLines(const QString& Text) {
    return int(Text.count(u'\n')) + (Text.endsWith(u'\n') ? 0 : 1);
}

// WordPress's sources joined in their sorted order until the text holds Size characters, cut
// at a line end.
QString JoinedSources(int Size) {
    const QStringList files = PhpCorpusFiles(CorpusPath("wordpress"));
    QString text;
    while (!files.isEmpty() && text.size() < Size)
        for (const QString& f : files) {
            text += ReadPhpFile(f);
            text += u'\n';
            if (text.size() >= Size)
                break;
        }
    text.truncate(Size);
    const qsizetype end = text.lastIndexOf(u'\n');
    if (end > 0)
        text.truncate(end + 1);
    return text;
}

struct TMode {
    const char* Label;
    std::function<void(const QString&, TPhpItems&)> Parse;
};

const TMode Modes[] = {
    {"outline", [](const QString& T, TPhpItems& I) { ParsePhpOutline(T, false, false, I); }},
    {"outline, variables grouped",
     [](const QString& T, TPhpItems& I) { ParsePhpOutline(T, true, true, I); }},
    {"code index",
     [](const QString& T, TPhpItems& I) {
         QString varClass;
         ParsePhpSource(T, true, false, true, false, false, 1, QString(), varClass, 0, I);
     }},
};

void BM_Parse(benchmark::State& State, const TInput* In, size_t Mode) {
    const TInput& in = *In;
    TPhpItems items;
    for (auto _ : State) {
        Modes[Mode].Parse(in.Text, items);
        benchmark::DoNotOptimize(items);
    }
    State.counters["items"] = double(items.size());
    State.counters["lines"] = in.Lines;
}

// Distinct variable names, each used twice.
QString ManyVariables(int Names) {
    QString text = QStringLiteral("<?php\n");
    for (int k = 0; k < Names; ++k)
        text += QStringLiteral("$v%1 = $v%1 + 1;\n").arg(k);
    return text;
}

double BestMs(const std::function<void()>& Work, int Runs) {
    double best = 1e300;
    for (int r = 0; r < Runs; ++r) {
        QElapsedTimer t;
        t.start();
        Work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// token_get_all's time in ms per input file, or empty when php is missing.
std::map<QString, double> TokenizerTimes(const std::vector<TInput>& Inputs) {
    std::map<QString, double> times;
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty())
        return times;
    QStringList args{QStringLiteral(CORVEL_SOURCE_DIR "/language/bench/php-tokenize-time.php")};
    for (const TInput& in : Inputs)
        args << in.File;
    QProcess proc;
    proc.start(php, args);
    if (!proc.waitForFinished(600000) || proc.exitCode() != 0)
        return times;
    for (const QByteArray& line : proc.readAllStandardOutput().split('\n')) {
        const int tab = int(line.indexOf('\t'));
        if (tab > 0)
            times[QString::fromUtf8(line.mid(tab + 1))] = line.left(tab).toDouble();
    }
    return times;
}

void Summary(const std::vector<TInput>& Inputs) {
    const std::map<QString, double> php = TokenizerTimes(Inputs);
    std::printf("\n%-34s %-28s %9s %14s %14s\n", "input", "mode", "ms", "ms/10k lines",
                "token_get_all");
    std::map<std::pair<QString, size_t>, double> ms;
    for (const TInput& in : Inputs) {
        const auto found = php.find(in.File);
        for (size_t m = 0; m < std::size(Modes); ++m) {
            TPhpItems items;
            const double t = BestMs([&] { Modes[m].Parse(in.Text, items); }, 7);
            ms[{in.Label, m}] = t;
            char theirs[40] = "-";
            if (found != php.end())
                std::snprintf(theirs, sizeof(theirs), "%.2f", found->second * 1e4 / in.Lines);
            std::printf("%-34s %-28s %9.2f %14.2f %14s\n", qPrintable(in.Label), Modes[m].Label, t,
                        t * 1e4 / in.Lines, theirs);
            const double per10k = t * 1e4 / in.Lines;
            benchgoal::Goal(in.Label.toStdString() + " / " + Modes[m].Label + ", per 10,000 lines",
                            benchgoal::Format("%.2f ms", per10k), "< 30 ms",
                            found != php.end() ? std::string("token_get_all ") + theirs + " ms"
                                               : std::string("none"),
                            per10k < 30);
        }
    }
    std::printf("(token_get_all: ms/10k lines, the best of 5 runs inside php)\n");
    for (size_t m = 0; m < std::size(Modes); ++m) {
        const double whole = ms[{QStringLiteral("1 MB of WordPress"), m}];
        const double half = ms[{QStringLiteral("its half"), m}];
        if (half > 0) {
            std::printf("linearity, %s: 1 MB / its half = %.2f\n", Modes[m].Label, whole / half);
            benchgoal::Goal(std::string("linearity, ") + Modes[m].Label + ": 1 MB / its half",
                            benchgoal::Format("%.2f", whole / half), "<= 2.2", "none",
                            whole / half <= 2.2);
        }
    }
    // Grouping looks each name up once: twice the names, about twice the time.
    std::printf("distinct variables  grouped ms  ungrouped ms\n");
    for (const int names : {10000, 20000, 40000}) {
        const QString text = ManyVariables(names);
        TPhpItems items;
        const double grouped = BestMs([&] { ParsePhpOutline(text, true, true, items); }, 15);
        const double plain = BestMs([&] { ParsePhpOutline(text, true, false, items); }, 15);
        std::printf("%18d %11.2f %13.2f\n", names, grouped, plain);
    }
}

// Time per MB of every generated shape (tests/phpshapes.h) at 1, 4 and 16 times a base of
// 128 KB, in each way the program parses and by the namespace scan of the completion, with
// the growth of the time per MB from 1x to 16x and that of the parser's counted work per
// character: a scan linear in the text keeps both about level (1.0), one that goes back over
// earlier text multiplies them. The time also grows where the item lists outgrow what the
// allocator keeps at hand: every parse then takes fresh pages from the system, and where a
// page fault is dear (tens of microseconds in some virtual machines) the modes that list many
// items slow down per MB from a few hundred KB on. The work shows whether the parser itself
// did more.
void ShapeSummary() {
    constexpr int BaseUnits = 2;
    const int scales[] = {1, 4, 16};
    std::printf("\n%-26s %-30s %10s %10s %10s %8s %8s\n", "shape", "mode", "1x ms/MB", "4x ms/MB",
                "16x ms/MB", "growth", "work");
    double worst = 0, worstWork = 0;
    QString worstRow, worstWorkRow;
    auto row = [&](const char* Shape, const char* Mode, const QString(&Texts)[3],
                   const std::function<void(const QString&)>& Parse) {
        double perMb[std::size(scales)] = {}, work[std::size(scales)] = {};
        for (size_t s = 0; s < std::size(scales); ++s) {
            const QString& text = Texts[s];
            const double size = double(std::max<qsizetype>(text.size(), 1));
            const std::uint64_t before = PhpSourceWork();
            Parse(text);
            work[s] = double(PhpSourceWork() - before) / size;
            const double ms = BestMs([&] { Parse(text); }, scales[s] == 16 ? 2 : 3);
            perMb[s] = ms * double(1 << 20) / size;
        }
        const double growth = perMb[2] / std::max(perMb[0], 1e-9);
        const double workGrowth = work[0] > 0 ? work[2] / work[0] : 0;
        const QString label =
            QStringLiteral("%1 / %2").arg(QLatin1String(Shape), QLatin1String(Mode));
        if (growth > worst) {
            worst = growth;
            worstRow = label;
        }
        if (workGrowth > worstWork) {
            worstWork = workGrowth;
            worstWorkRow = label;
        }
        char workText[16] = "-";
        if (work[0] > 0)
            std::snprintf(workText, sizeof(workText), "%.2f", workGrowth);
        std::printf("%-26s %-30s %10.1f %10.1f %10.1f %8.2f %8s\n", Shape, Mode, perMb[0], perMb[1],
                    perMb[2], growth, workText);
    };
    for (const TPhpShape& shape : PhpShapes()) {
        QString texts[std::size(scales)];
        for (size_t s = 0; s < std::size(scales); ++s)
            texts[s] = shape.Make(BaseUnits * scales[s]);
        for (const TPhpParseMode& mode : PhpParseModes())
            row(shape.Name, mode.Name, texts, [&mode](const QString& Text) {
                benchmark::DoNotOptimize(ParsePhpIn(Text, mode, int(Text.size()) / 2));
            });
        row(shape.Name, "namespace scan", texts, [](const QString& Text) {
            TPhpItems namespaces;
            ScanPhpNamespaces(Text, namespaces);
            benchmark::DoNotOptimize(namespaces);
        });
    }
    std::printf("(MB: 2^20 UTF-16 characters; growth: ms/MB at 16x over ms/MB at 1x; work: the "
                "parser's counted work per character at 16x over that at 1x)\n"
                "largest growth of the time %.2f: %s\nlargest growth of the work %.2f: %s\n",
                worst, qPrintable(worstRow), worstWork, qPrintable(worstWorkRow));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // --shapes: only the table of generated shapes.
    if (argc > 1 && std::string_view(argv[1]) == "--shapes") {
        ShapeSummary();
        return 0;
    }
    QTemporaryDir tmp;
    std::vector<TInput> inputs;
    inputs.reserve(4);
    auto add = [&tmp, &inputs](const QString& Label, const QString& Text) {
        if (Text.isEmpty())
            return;
        const QString file = tmp.filePath(QStringLiteral("input%1.php").arg(inputs.size()));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(Text.toUtf8());
        inputs.push_back({Label, Text, file, CountLines(Text)});
    };
    add(QStringLiteral("wp-includes/functions.php"),
        ReadPhpFile(CorpusPath("wordpress/wp-includes/functions.php")));
    add(QStringLiteral("tcpdf.php"), ReadPhpFile(CorpusPath("php/tcpdf/tcpdf.php")));
    // The 1 MB is its half twice over, so that the ratio of the two measures the scan and not
    // a difference between two halves of the sources.
    const QString half = JoinedSources(1 << 19);
    add(QStringLiteral("1 MB of WordPress"), half + half);
    add(QStringLiteral("its half"), half);
    if (inputs.empty()) {
        std::printf("the corpus packages (wordpress, php-tcpdf) are not installed\n");
        benchgoal::Skipped("parse per 10,000 lines", "< 30 ms",
                           "corpus missing: wordpress and php-tcpdf are not installed");
        return 0;
    }
    for (const TInput& in : inputs)
        for (size_t m = 0; m < std::size(Modes); ++m)
            benchmark::RegisterBenchmark(
                (in.Label + QStringLiteral(" / ") + QLatin1String(Modes[m].Label))
                    .toStdString()
                    .c_str(),
                BM_Parse, &in, m)
                ->Unit(benchmark::kMillisecond);
    std::printf("goals: < 30 ms per 10,000 lines; 1 MB within 2.2 times its half; "
                "grouping twice the names about twice the time\n");
    benchmark::Initialize(&argc, argv);
    // The goals are judged on the summary's best times below.
    benchgoal::RunBenchmarks({}, false);
    Summary(inputs);
    ShapeSummary();
    return benchgoal::ExitCode();
}
