// Markup tag scanning figures on real pages (Debian's documentation packages):
// - the walk over every tag of a 1 MB page (the test pages joined) with FindNextTag, goal
//   <= 20 ms, beside parse5's tokenizer over the same page (node, the same run);
// - GetTagStartAtSkipQuotes at 1,000 places of a page with an unbalanced quote near its start,
//   goal <= 1 ms per call.
#include "language/markuptags.h"
#include "language/tests/markuppages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "language/bench/nodereference.h"
#include "tests/support/benchgoal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qsizetype PageBytes = 1000000;
constexpr int QuoteCalls = 1000;

// The 1 MB page: the test pages joined, over again, cut at the line end before 1,000,000 bytes.
struct TBigPage {
    QByteArray Bytes;
    QString Text;
    QString File; // the same bytes on disk, for node
    QTemporaryDir Dir;
    bool Ready = false;
};

TBigPage& BigPage() {
    static TBigPage page;
    if (page.Ready)
        return page;
    page.Ready = true;
    const QStringList pages = MarkupTestPages(); // those the installed version holds
    if (pages.isEmpty())
        return page;
    QByteArray all;
    for (qsizetype before = -1; all.size() < PageBytes && all.size() > before;) {
        before = all.size();
        for (const QString& name : pages) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
    }
    page.Bytes = all.left(all.lastIndexOf('\n', PageBytes - 1) + 1);
    page.Text = QString::fromUtf8(page.Bytes);
    page.File = page.Dir.filePath(QStringLiteral("page.html"));
    QFile out(page.File);
    if (!out.open(QIODevice::WriteOnly) || out.write(page.Bytes) != page.Bytes.size())
        page.File.clear();
    return page;
}

// Walks every tag of Text with FindNextTag, as the tag jump would; the number of start tags.
int WalkEveryTag(const QString& Text) {
    int count = 0;
    int p = 1;
    TMarkupTag tag;
    while (FindNextTag(Text, p, QString(), tag, false)) {
        count += tag.Name.startsWith(u'/') ? 0 : 1;
        if (tag.Length == 0)
            break;
        p = tag.Position + tag.Length;
    }
    return count;
}

void BM_FindNextTagWalk1MB(benchmark::State& State) {
    const TBigPage& page = BigPage();
    if (page.Text.isEmpty()) {
        State.SkipWithError("corpus missing: pages of debian-reference-en, developers-reference");
        return;
    }
    int tags = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(tags = WalkEveryTag(page.Text));
    State.counters["start_tags"] = tags;
    State.counters["MB"] = benchmark::Counter(double(page.Bytes.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
    State.SetLabel("goal <= 20 ms");
}
BENCHMARK(BM_FindNextTagWalk1MB)->Unit(benchmark::kMillisecond);

// parse5's tokenizer over the same bytes: node times its own passes (its start-up left out)
// and the mean pass is this benchmark's time.
void BM_Parse5Tokenize1MB(benchmark::State& State) {
    const TBigPage& page = BigPage();
    if (!RunNodeReference(State,
                          QStringLiteral(CORVEL_SOURCE_DIR "/language/bench/parse5_tokenize.mjs"),
                          page.File, "parse5", "starttags", "start_tags"))
        return;
    State.counters["MB"] = benchmark::Counter(double(page.Bytes.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
    State.SetLabel("parse5 tokenizer, node");
}
BENCHMARK(BM_Parse5Tokenize1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The largest single test page with a stray double quote in the text right after <body>: every
// quote pair after it is paired the wrong way round by a look-back.
void BM_TagStartSkipQuotesUnbalanced(benchmark::State& State) {
    const QStringList pages = MarkupTestPages();
    QString text = ReadMarkupFile(pages.value(pages.size() - 1));
    const qsizetype body = text.indexOf(QLatin1String("<body"));
    const qsizetype bodyEnd = body < 0 ? -1 : text.indexOf(u'>', body);
    if (bodyEnd < 0) {
        State.SkipWithError("corpus missing: a page of debian-reference-en");
        return;
    }
    text.insert(bodyEnd + 1, u'"');
    const int n = int(text.size());
    const auto place = [n](int K) { return int(qint64(n) * (K + 1) / QuoteCalls); };
    for (auto _ : State)
        for (int k = 0; k < QuoteCalls; ++k)
            benchmark::DoNotOptimize(GetTagStartAtSkipQuotes(text, place(k)));
    // The slowest call of one more round, timed one by one.
    qint64 slowest = 0;
    for (int k = 0; k < QuoteCalls; ++k) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(GetTagStartAtSkipQuotes(text, place(k)));
        slowest = std::max(slowest, timer.nsecsElapsed());
    }
    State.counters["slowest_us"] = double(slowest) / 1000.0;
    State.counters["per_call"] = benchmark::Counter(
        QuoteCalls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    State.counters["chars"] = n;
    State.SetLabel("goal <= 1 ms per call");
}
BENCHMARK(BM_TagStartSkipQuotesUnbalanced)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const TBigPage& page = BigPage();
    std::printf("1 MB page: %lld bytes, %lld UTF-16 code units, from %lld test pages joined\n",
                (long long)page.Bytes.size(), (long long)page.Text.size(),
                (long long)MarkupTestPages().size());
    std::fflush(stdout);
    return benchgoal::RunBenchmarks({
        {"BM_FindNextTagWalk1MB", "", 20},
        {"BM_TagStartSkipQuotesUnbalanced", "per_call", 0.001, true, "s"},
    });
}
