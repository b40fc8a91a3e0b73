// RTF reader throughput: a word processor's document repeated to about 1 MB, and 20,000 table
// rows of four cells (each row starts as a copy of the one before it).
#include "editor/model/easyrtfimport.h"
#include "tests/support/benchgoal.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

// Times the RTF importer on two texts held in memory, a sample file's body repeated and a
// generated table. Each benchmark builds its text once, and Read parses it with a new importer per
// iteration while counting the text callbacks. An unreadable sample gives an empty text, which is
// parsed all the same.
QString WriterDocument() {
    QFile f(QStringLiteral(CORVEL_TEST_DATA "/rtf/writer-sample.rtf"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Trimming makes the closing brace the last character, which the cut below relies on: with
    // \pard at 10 in 100 characters, the body is characters 10 to 98.
    const QString whole = QString::fromLatin1(f.readAll()).trimmed();
    // The body between the header tables and the final brace, repeated.
    const qsizetype from = whole.indexOf(QStringLiteral("\\pard"));
    const QString body = whole.mid(from, whole.size() - 1 - from);
    QString result = whole.left(from);
    while (result.size() < 1000000)
        result += body;
    return result + u'}';
}

void Read(benchmark::State& State, const QString& Rtf) {
    qint64 calls = 0;
    for (auto _ : State) {
        TEasyRtfImporter reader;
        reader.SetOnParseText([&](TCustomEasyImporter*, const QString&,
                                  const TCustomEasyEditorAttributes*, const TCustomEasyParagraph*,
                                  const TCustomEasyEditorObject*) { ++calls; });
        reader.ParseString(Rtf);
    }
    // The texts hold one character per byte of RTF, so the character count serves as the byte
    // count.
    State.SetBytesProcessed(State.iterations() * Rtf.size());
    State.counters["calls"] = double(calls) / double(State.iterations());
}

void BM_RtfWriterDocument(benchmark::State& State) {
    static const QString rtf = WriterDocument();
    Read(State, rtf);
}
BENCHMARK(BM_RtfWriterDocument)->Unit(benchmark::kMillisecond);

void BM_RtfTableRows(benchmark::State& State) {
    // A space after a control word only ends it, so each cell holds one letter. A row takes 116
    // characters, the whole text 2,320,007.
    static const QString rtf = [] {
        QString s = QStringLiteral("{\\rtf1");
        for (int i = 0; i < 20000; ++i)
            s += QStringLiteral("\\trowd\\trgaph108\\clbrdrt\\brdrs\\cellx1000\\clbrdrb\\brdrs"
                                "\\cellx2000\\cellx3000\\cellx4000 a\\cell b\\cell c\\cell d\\cell"
                                "\\row");
        return s + u'}';
    }();
    Read(State, rtf);
}
BENCHMARK(BM_RtfTableRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return benchgoal::RunBenchmarks();
}
