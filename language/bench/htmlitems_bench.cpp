// HTML item list figures on real pages (Debian's documentation packages, WordPress's templates):
// - ParseHtmlItems over a 1 MB page (the test pages joined), goal <= 20 ms, with and without the
//   start tags, beside parse5 giving the same over the same page (node, the same run: a tree
//   with source locations, walked for the attributes the list reads);
// - ParseHtmlItems over 1 MB of PHP templates (code islands in text, values and tag names).
#include "language/htmlitems.h"
#include "language/tests/markuppages.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "language/bench/nodereference.h"
#include "tests/support/benchgoal.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qsizetype PageBytes = 1000000;

// Files joined, over again, cut at the line end before 1,000,000 bytes; the same bytes on disk
// for node.
struct TBigText {
    QByteArray Bytes;
    QString Text;
    QString File;
    QTemporaryDir Dir;
};

// Files: those of the test pages or templates the installed version holds.
void Join(TBigText& Big, const QStringList& Files) {
    if (Files.isEmpty())
        return;
    QByteArray all;
    for (qsizetype before = -1; all.size() < PageBytes && all.size() > before;) {
        before = all.size();
        for (const QString& name : Files) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
    }
    Big.Bytes = all.left(all.lastIndexOf('\n', PageBytes - 1) + 1);
    Big.Text = QString::fromUtf8(Big.Bytes);
    Big.File = Big.Dir.filePath(QStringLiteral("page.html"));
    QFile out(Big.File);
    if (!out.open(QIODevice::WriteOnly) || out.write(Big.Bytes) != Big.Bytes.size())
        Big.File.clear();
}

const TBigText& BigPage() {
    static TBigText page;
    [[maybe_unused]] static const bool joined = (Join(page, MarkupTestPages()), true);
    return page;
}

const TBigText& BigTemplates() {
    static TBigText templates;
    [[maybe_unused]] static const bool joined = (Join(templates, MarkupTestTemplates()), true);
    return templates;
}

void RunItems(benchmark::State& State, const TBigText& Big, bool WithTags, const char* Label) {
    if (Big.Text.isEmpty()) {
        State.SkipWithError("corpus missing: files of debian-reference-en, developers-reference, "
                            "wordpress (scripts/install-deps.sh)");
        return;
    }
    THtmlItems items;
    for (auto _ : State) {
        ParseHtmlItems(Big.Text, WithTags, items);
        benchmark::DoNotOptimize(items.data());
    }
    State.counters["items"] = double(items.size());
    State.counters["MB"] = benchmark::Counter(double(Big.Bytes.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
    State.SetLabel(Label);
}

void BM_ParseHtmlItems1MB(benchmark::State& State) {
    RunItems(State, BigPage(), false, "goal <= 20 ms");
}
BENCHMARK(BM_ParseHtmlItems1MB)->Unit(benchmark::kMillisecond);

void BM_ParseHtmlItemsWithTags1MB(benchmark::State& State) {
    RunItems(State, BigPage(), true, "every start tag too");
}
BENCHMARK(BM_ParseHtmlItemsWithTags1MB)->Unit(benchmark::kMillisecond);

void BM_ParseHtmlItemsTemplates1MB(benchmark::State& State) {
    RunItems(State, BigTemplates(), false, "PHP templates");
}
BENCHMARK(BM_ParseHtmlItemsTemplates1MB)->Unit(benchmark::kMillisecond);

// parse5 over the same page: node times its own passes (its start-up left out) and the mean
// pass is this benchmark's time.
void BM_Parse5Items1MB(benchmark::State& State) {
    const TBigText& page = BigPage();
    if (!RunNodeReference(State,
                          QStringLiteral(CORVEL_SOURCE_DIR "/language/bench/parse5_items.mjs"),
                          page.File, "parse5", "items", "items"))
        return;
    State.counters["MB"] = benchmark::Counter(double(page.Bytes.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
    State.SetLabel("parse5 tree and walk, node");
}
BENCHMARK(BM_Parse5Items1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("1 MB page: %lld bytes from %lld test pages joined; 1 MB of templates: %lld "
                "bytes from %lld templates\n",
                (long long)BigPage().Bytes.size(), (long long)MarkupTestPages().size(),
                (long long)BigTemplates().Bytes.size(), (long long)MarkupTestTemplates().size());
    std::fflush(stdout);
    return benchgoal::RunBenchmarks({
        {"BM_ParseHtmlItems1MB", "", 20},
    });
}
