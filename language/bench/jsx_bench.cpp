// JSX scanner figures on a 300 KB JSX file (the to-do list component of the test fixtures,
// repeated):
// - the highlighter's look-ahead at every "<": is a closing tag there, else an opening tag
//   (also one still open where the line ends), on the rest of the line as the highlighter hands
//   it over; goal <= 50 ms in total;
// - the same on the rest of the text (how far a check may look when nothing bounds it but the
//   text's end), same goal;
// - the listing of every element (the lint run's), beside @babel/parser's parse of the same
//   file (node, the same run).
#include "language/jsxparser.h"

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

constexpr qsizetype FileBytes = 300000;

struct TBigScript {
    QByteArray Bytes;
    QString Text;
    QString File; // the same bytes on disk, for node
    QTemporaryDir Dir;
    bool Ready = false;
};

TBigScript& BigScript() {
    static TBigScript script;
    if (script.Ready)
        return script;
    script.Ready = true;
    QFile fixture(QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/jsx_todo_list.jsx"));
    if (!fixture.open(QIODevice::ReadOnly))
        return script;
    const QByteArray component = fixture.readAll();
    while (script.Bytes.size() < FileBytes)
        script.Bytes += component;
    script.Text = QString::fromUtf8(script.Bytes);
    script.File = script.Dir.filePath(QStringLiteral("big.jsx"));
    QFile out(script.File);
    if (!out.open(QIODevice::WriteOnly) || out.write(script.Bytes) != script.Bytes.size())
        script.File.clear();
    return script;
}

// What the highlighter asks at a "<": the tags it answers yes for.
int AskAt(QStringView Rest) {
    if (TJsxParser::CheckJsxClosingTag(Rest))
        return 1;
    bool selfClosing = false, openAtEnd = false;
    return TJsxParser::CheckJsxOpeningTag(Rest, selfClosing, openAtEnd) || openAtEnd ? 1 : 0;
}

// The look-ahead at every "<" of Text, each check seeing up to the line's end (PerLine) or up
// to the text's end; the tags recognised.
int LookaheadEverywhere(const QString& Text, bool PerLine) {
    int tags = 0;
    const QStringView all(Text);
    qsizetype lineEnd = -1;
    for (qsizetype i = Text.indexOf(u'<'); i >= 0; i = Text.indexOf(u'<', i + 1)) {
        if (!PerLine) {
            tags += AskAt(all.sliced(i));
            continue;
        }
        if (i > lineEnd) {
            lineEnd = Text.indexOf(u'\n', i);
            if (lineEnd < 0)
                lineEnd = Text.size();
        }
        tags += AskAt(all.sliced(i, lineEnd - i));
    }
    return tags;
}

void Lookahead(benchmark::State& State, bool PerLine) {
    const TBigScript& script = BigScript();
    if (script.Text.isEmpty()) {
        State.SkipWithError("fixture jsx_todo_list.jsx missing");
        return;
    }
    int tags = 0;
    const qint64 readsBefore = TJsxParser::ThreadReads();
    for (auto _ : State)
        benchmark::DoNotOptimize(tags = LookaheadEverywhere(script.Text, PerLine));
    State.counters["tags"] = tags;
    State.counters["lt_signs"] = double(script.Text.count(u'<'));
    State.counters["reads_per_char"] = benchmark::Counter(
        double(TJsxParser::ThreadReads() - readsBefore) / double(script.Text.size()),
        benchmark::Counter::kAvgIterations);
    State.SetLabel("goal <= 50 ms");
}

void BM_LookaheadEveryLessThanToLineEnd(benchmark::State& State) {
    Lookahead(State, true);
}
BENCHMARK(BM_LookaheadEveryLessThanToLineEnd)->Unit(benchmark::kMillisecond);

void BM_LookaheadEveryLessThanToTextEnd(benchmark::State& State) {
    Lookahead(State, false);
}
BENCHMARK(BM_LookaheadEveryLessThanToTextEnd)->Unit(benchmark::kMillisecond);

void BM_ListJsxTags300KB(benchmark::State& State) {
    const TBigScript& script = BigScript();
    if (script.Text.isEmpty()) {
        State.SkipWithError("fixture jsx_todo_list.jsx missing");
        return;
    }
    qsizetype elements = 0;
    for (auto _ : State) {
        int pos = 1;
        TJsxTagMarkers markers;
        TJsxParser::ListJsxTags(script.Text, pos, markers);
        elements = markers.size();
        benchmark::DoNotOptimize(markers.data());
    }
    State.counters["elements"] = double(elements);
    State.SetLabel("the listing");
}
BENCHMARK(BM_ListJsxTags300KB)->Unit(benchmark::kMillisecond);

// @babel/parser with JSX over the same bytes: node times its own passes (its start-up left
// out) and the mean pass is this benchmark's time.
void BM_BabelParse300KB(benchmark::State& State) {
    const TBigScript& script = BigScript();
    if (!RunNodeReference(State,
                          QStringLiteral(CORVEL_SOURCE_DIR "/language/bench/babel_parse.mjs"),
                          script.File, "@babel/parser", "elements", "elements"))
        return;
    State.SetLabel("@babel/parser with JSX, node");
}
BENCHMARK(BM_BabelParse300KB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const TBigScript& script = BigScript();
    std::printf("300 KB JSX file: %lld bytes, %lld UTF-16 code units, %lld \"<\"\n",
                (long long)script.Bytes.size(), (long long)script.Text.size(),
                (long long)script.Text.count(u'<'));
    std::fflush(stdout);
    return benchgoal::RunBenchmarks({
        {"BM_LookaheadEveryLessThanToLineEnd", "", 50},
        {"BM_LookaheadEveryLessThanToTextEnd", "", 50},
    });
}
