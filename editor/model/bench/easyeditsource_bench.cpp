// Document figures on a generated PHP file of 200,000 lines highlighted with the PHP scheme:
// typing a character in the middle (end state unchanged), typing an opening comment (only the
// view's window and its look-ahead are re-highlighted), and the memory of the undo records of
// 1,000,000 typed characters.
#include "editor/model/easyeditsource.h"
#include "editor/model/easyparserstyles.h"
#include "tests/support/benchgoal.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

// Measures what an edit costs in a large highlighted document. Both typing benchmarks load and
// highlight a document in full, bring the highlighting up to date around the edit line, clear the
// line counter, and only then time the typing with their own clock. The third types into an
// unhighlighted document and weighs its undo records with and without a bound. Results go out both
// as benchmark counters and as printed lines.
constexpr int LineCount = 200000;
constexpr int EditLine = 100000;
constexpr int WindowLines = 60; // lines a view shows
constexpr int LookAhead = 100;  // lines it highlights below its window

double Ms(std::chrono::steady_clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

// Both statics are set up on the first call and live until the program ends, so the pointer given
// to SetParser outlives the documents. If the rules file cannot be read, the message appears once
// and the parser is returned without rules.
TEasyEditorParser& PhpParser() {
    static TEasyEditorParser parser;
    static bool loaded = [] {
        QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat"));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read PHPParser.dat\n");
            return false;
        }
        parser.SetRulesText(QString::fromUtf8(f.readAll()));
        return true;
    }();
    (void)loaded;
    return parser;
}

// Functions of a few lines each: code, strings, line comments, arrays.
QStringList PhpFile() {
    QStringList lines{QStringLiteral("<?php")};
    int i = 0;
    // Each pass adds six lines after the opening tag, so the loop overshoots to 1 + 6 * 33334 =
    // 200005 lines and the last five are cut off below. The benchmarks step by 6 to reach the same
    // line of another function.
    while (lines.size() < LineCount) {
        // No "*/" anywhere: a comment opened in the middle runs to the end of the file.
        lines.append(QStringLiteral("// Returns the value of item %1.").arg(i));
        lines.append(QStringLiteral("function item_%1($value, array $options = []) {").arg(i));
        lines.append(QStringLiteral("    $name = \"item-%1\" . $value; // the key").arg(i));
        lines.append(QStringLiteral("    if ($options['strict'] ?? false) { return null; }"));
        lines.append(QStringLiteral("    return ['name' => $name, 'size' => %1 * 2];").arg(i));
        lines.append(QStringLiteral("}"));
        ++i;
    }
    while (lines.size() > LineCount)
        lines.removeLast();
    return lines;
}

struct TLoaded {
    TEasyEditSource Doc;
    double FullMs = 0;
};

std::unique_ptr<TLoaded> LoadHighlighted() {
    auto l = std::make_unique<TLoaded>();
    l->Doc.SetParser(&PhpParser());
    l->Doc.SetStrings(PhpFile());
    const auto start = std::chrono::steady_clock::now();
    // Only this call counts towards FullMs; the rules are read and the lines generated before the
    // clock starts.
    l->Doc.ParseToLine(EasyLineEnd);
    l->FullMs = Ms(std::chrono::steady_clock::now() - start);
    return l;
}

// What a view does for a typed character: one bracket with the text and the caret move, then
// highlighting down to the end of its window plus the look-ahead.
void Type(TCustomEasyEditSource& Doc, const QString& Text, int WindowTop) {
    for (QChar c : Text) {
        TEasySourceUpdate update(Doc, oprInsert);
        Doc.InsertString(QString(c), true);
        Doc.Navigate(1, 0);
    }
    // Both callers put WindowTop 30 lines above the edit line, so this asks for line - 30 + 60 +
    // 100 = line + 130.
    Doc.ParseToLine(WindowTop + WindowLines + LookAhead);
}

void BM_TypeOneCharacter(benchmark::State& State) {
    auto l = LoadHighlighted();
    TCustomEasyEditSource& doc = l->Doc;
    std::vector<double> times;
    qint64 lines = 0;
    int n = 0;
    for (auto _ : State) {
        // Inside "$name" of a function body: the line's end state stays as it was.
        const int line = EditLine + (n % 200) * 6 + 2;
        doc.JumpTo(6, line);
        // Highlighting first reaches line + 160, beyond what Type asks for, and the counter is
        // then cleared, so the figures hold only the work the new character causes.
        doc.ParseToLine(line + WindowLines + LookAhead);
        doc.ResetHighlightedLineCount();
        const auto start = std::chrono::steady_clock::now();
        Type(doc, QStringLiteral("x"), line - WindowLines / 2);
        times.push_back(Ms(std::chrono::steady_clock::now() - start));
        lines += doc.HighlightedLineCount();
        ++n;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    // Of 2000 sorted samples the median is times[1000] and this is times[1980].
    const double p99 = times[times.size() * 99 / 100];
    const double worst = times.back();
    State.counters["median_ms"] = median;
    State.counters["p99_ms"] = p99;
    State.counters["max_ms"] = worst;
    State.counters["lines_per_char"] = double(lines) / n;
    std::printf("%d lines highlighted in full: %.0f ms\n", LineCount, l->FullMs);
    std::printf("type one character on line ~%d (end state unchanged): median %.4f ms, 99%% "
                "%.4f ms, max %.3f ms, %.1f lines re-highlighted per character (target < 1 ms)"
                "\n",
                EditLine, median, p99, worst, double(lines) / n);
}
// The library's own time also includes the jump and the preparatory highlighting; the counters
// cover the typing alone.
BENCHMARK(BM_TypeOneCharacter)->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_TypeOpeningComment(benchmark::State& State) {
    auto l = LoadHighlighted();
    TCustomEasyEditSource& doc = l->Doc;
    std::vector<double> times;
    qint64 lines = 0;
    int n = 0;
    for (auto _ : State) {
        const int line = EditLine + (n % 50) * 6;
        doc.JumpTo(0, line);
        doc.ParseToLine(line + WindowLines + LookAhead);
        doc.ResetHighlightedLineCount();
        const auto start = std::chrono::steady_clock::now();
        Type(doc, QStringLiteral("/*"), line - WindowLines / 2);
        times.push_back(Ms(std::chrono::steady_clock::now() - start));
        lines += doc.HighlightedLineCount();
        ++n;
        // Without the undo the open comment would swallow the functions below, and later passes
        // would type inside it. Highlighting again restores the ordinary states for the next pass,
        // and the pause keeps this cleanup out of the library's time.
        State.PauseTiming();
        doc.Undo(); // both characters: one group of typing
        doc.ParseToLine(line + WindowLines + LookAhead);
        State.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double worst = times.back();
    State.counters["median_ms"] = median;
    State.counters["max_ms"] = worst;
    State.counters["lines"] = double(lines) / n;
    std::printf("type \"/*\" on line ~%d, view window %d lines + look-ahead %d: median %.3f "
                "ms, max %.3f ms, %.0f lines re-highlighted of the %d below (target < 5 ms)\n",
                EditLine, WindowLines, LookAhead, median, worst, double(lines) / n,
                LineCount - EditLine);
}
BENCHMARK(BM_TypeOpeningComment)->Iterations(200)->Unit(benchmark::kMillisecond);

// The caret reaches column 80 after 80 letters, so a million letters make 1000000 / 80 = 12500
// breaks. The break and the jump share the bracket of the 80th letter.
void TypeMillion(TCustomEasyEditSource& Doc) {
    for (int i = 0; i < 1000000; ++i) {
        TEasySourceUpdate update(Doc, oprInsert);
        Doc.InsertString(QString(QChar(u'a' + i % 26)), true);
        Doc.Navigate(1, 0);
        if (Doc.CurrentPosition().x() >= 80) {
            Doc.BreakString();
            Doc.JumpTo(0, Doc.CurrentPosition().y() + 1);
        }
    }
}

void BM_UndoMemoryMillionCharacters(benchmark::State& State) {
    for (auto _ : State) {
        // A cap of 0 means no bound. Each pass has its own document, destroyed before the next one
        // takes its heap baseline.
        for (const int cap : {0, 1000000}) {
            TEasyEditSource doc;
            doc.SetMaxUndoRecords(cap);
            doc.SetStrings({QString()});
            const size_t heapBefore = mallinfo2().uordblks;
            const auto start = std::chrono::steady_clock::now();
            TypeMillion(doc);
            const double ms = Ms(std::chrono::steady_clock::now() - start);
            // The text itself: what the buffer holds, counted to separate it from the records.
            qint64 textBytes = 0;
            // Two bytes per UTF-16 unit and a flat 32 per line: 2000000 + 12501 * 32 bytes, about
            // 2.3 MB.
            for (int i = 0; i < doc.Strings().Count(); ++i)
                textBytes += doc.Strings().GetLength(i) * 2 + 32;
            // Signed before subtracting, since a heap that shrank would wrap to a huge size_t.
            const double heapMb =
                double(qint64(mallinfo2().uordblks) - qint64(heapBefore)) / 1048576.0;
            const double undoMb = double(doc.UndoList().MemoryUsage()) / 1048576.0;
            State.counters[cap ? "undo_MB_capped" : "undo_MB"] = undoMb;
            std::printf("1,000,000 typed characters (%s): %d undo records, %.1f MB of undo "
                        "records (target < 64 MB); heap growth %.1f MB including the %.1f MB "
                        "text; %.0f ms, %.2f us per character\n",
                        cap ? "history bound 1,000,000 records" : "no bound",
                        doc.UndoList().Count(), undoMb, heapMb, double(textBytes) / 1048576.0, ms,
                        ms * 1000.0 / 1e6);
        }
    }
}
BENCHMARK(BM_UndoMemoryMillionCharacters)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return benchgoal::RunBenchmarks();
}
