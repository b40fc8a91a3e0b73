// Painting figures of the editor control: a full repaint of a 60-row x 200-column window with
// syntax colours, a selection and the gutter; scrolling by one line; holding Page Down through a
// million lines; selection offsets deep in a 1,000,000-line text; caret moves and typing over a
// page with 100,000 block keywords; and opening a 100 MB PHP file from disk to its first paint,
// with reading, decoding, splitting into lines and painting timed apart. Each goal's figure ends
// the run as a "GOAL |" line.
#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kBenchRows = 60;
constexpr int kBenchColumns = 200;

double BenchMs(std::chrono::steady_clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

// The calling thread's processor time in milliseconds: a step's own work, whatever else the
// shared cores ran meanwhile.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The figures of the goal rows, filled by the benchmarks that ran.
struct TGoalFigures {
    std::optional<double> FullRepaintMs, ScrollMs, PageDownWorstMs, PageDownWorstWallMs,
        PageDownMeanMs, PageDownP999Ms, PageDownOver3Ms, OffsetAfterLoadMs, BlockCaretMs,
        OpenToPaintMs;
    bool Failed = false;
};
TGoalFigures Figures;

// Milliseconds per iteration of a benchmark's timed loop, from its own clock.
class TLoopClock {
public:
    TLoopClock() : FStart(std::chrono::steady_clock::now()) {}
    double PerIteration(const benchmark::State& State) const {
        return BenchMs(std::chrono::steady_clock::now() - FStart) /
               double(std::max<benchmark::IterationCount>(State.iterations(), 1));
    }

private:
    std::chrono::steady_clock::time_point FStart;
};

// The control with its paint routine callable on any canvas.
class TBenchEdit : public TEasyEdit {
public:
    using TCustomEasyEdit::Paint;
};

void LoadPhpRules(TEasyEditorParser& Parser) {
    if (!SchemeDumpLoad(Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")))
        std::fprintf(stderr, "cannot read PHPParser.dat\n");
    // Distinct colours, so every token run is a run of its own.
    const struct {
        const char* Name;
        quint32 Font;
        TEasyFontStyles Style;
    } styles[] = {
        {"tphpresword", 0x000080, fsBold}, {"tphpvar", 0xFF0000, 0},
        {"tphpstring", 0x008000, 0},       {"tphpcomment", 0x808080, fsItalic},
        {"tphpinteger", 0x800080, 0},      {"tphpsymbol", 0x808080, 0},
    };
    for (const auto& s : styles) {
        const int k = Parser.Styles().IndexOfName(QString::fromLatin1(s.Name));
        if (k >= 0) {
            Parser.Styles().Items(k)->SetFontColor(EasyRgbHex(s.Font));
            Parser.Styles().Items(k)->SetFontStyle(s.Style);
        }
    }
}

// PHP lines of about 200 characters: code, strings, comments.
QString PhpLine(int I) {
    QString s =
        QStringLiteral("    $value_%1 = compute_item($options['name'], \"item-%1\", %1 * 2); "
                       "// the item's value, kept for later use by the caller")
            .arg(I);
    while (s.size() < kBenchColumns)
        s += QStringLiteral(" . $suffix_%1").arg(I);
    return s;
}

QString PhpText(int Lines) {
    QString text = QStringLiteral("<?php\n");
    for (int i = 1; i < Lines; ++i) {
        text += PhpLine(i);
        text += QLatin1Char('\n');
    }
    return text;
}

struct TPaintSetup {
    TEasyEditorParser Parser;
    TBenchEdit Edit;
    QImage Canvas;
    TPaintSetup() {
        LoadPhpRules(Parser);
        Edit.LineNumbers().SetVisible(true);
        Edit.LineNumbers().SetOptions({lnPaintOnGutter});
        Edit.LineNumbers().SetAlignment(lnRight);
        Edit.Lines().SetText(PhpText(10000));
        Edit.SetParser(&Parser);
        const int cw = Edit.Painter().GetDefaultCharWidth();
        const int lh = Edit.Painter().GetDefaultLineHeight();
        // The scroll bars take their room outside the viewport.
        Edit.resize(Edit.GetTextLeft() + kBenchColumns * cw + 40, kBenchRows * lh + 40);
        Edit.viewport()->resize(Edit.GetTextLeft() + kBenchColumns * cw, kBenchRows * lh);
        Edit.UpdateScrollBars();
        Edit.SetWindowLine(1000);
        Edit.SetSelection(QRect(QPoint(10, 1010), QPoint(80, 1040)), slStream);
        Canvas = QImage(Edit.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        PaintOnce(); // highlights the window once
    }
    ~TPaintSetup() { Edit.SetParser(nullptr); }
    void PaintOnce() {
        QPainter p(&Canvas);
        Edit.Paint(p, Canvas.rect());
    }
};

void BM_FullRepaint60x200(benchmark::State& State) {
    TPaintSetup s;
    const TLoopClock clock;
    for (auto _ : State)
        s.PaintOnce();
    Figures.FullRepaintMs = clock.PerIteration(State);
    State.counters["rows"] = double(s.Edit.LastPaintRows);
}
BENCHMARK(BM_FullRepaint60x200)->Unit(benchmark::kMillisecond);

// The control on screen: the rows already shown move, and only the row that comes into view
// is painted; with the minimap beside the text its rows move with the window and only the rows
// that come into view are drawn into it.
void ScrollOneLine(benchmark::State& State, bool Minimap) {
    TPaintSetup s;
    if (Minimap) {
        TEasyEditorOptions2 o = s.Edit.Options2();
        o.Include(eoMinimap);
        s.Edit.SetOptions2(o);
    }
    s.Edit.show();
    QCoreApplication::processEvents();
    int line = 1000;
    s.Edit.SetWindowLine(line);
    QCoreApplication::processEvents();
    const TLoopClock clock;
    for (auto _ : State) {
        line = line >= 8000 ? 1000 : line + 1;
        s.Edit.SetWindowLine(line);
        QCoreApplication::processEvents();
    }
    if (!Minimap)
        Figures.ScrollMs = clock.PerIteration(State);
    State.counters["rows"] = double(s.Edit.LastPaintRows);
}

void BM_ScrollOneLine(benchmark::State& State) {
    ScrollOneLine(State, false);
}
BENCHMARK(BM_ScrollOneLine)->Unit(benchmark::kMillisecond);

void BM_ScrollOneLineWithMinimap(benchmark::State& State) {
    ScrollOneLine(State, true);
}
BENCHMARK(BM_ScrollOneLineWithMinimap)->Unit(benchmark::kMillisecond);

// Holding Page Down through a highlighted document of a million lines: each step is the key's
// way through the key list to the caret and window move, and the repaint of the window (the
// lines coming into view highlighted on the way).
void BM_PageDownThrough1MLines(benchmark::State& State) {
    TEasyEditorParser parser;
    LoadPhpRules(parser);
    TBenchEdit e;
    QString text = QStringLiteral("<?php\n");
    text.reserve(40 * 1000000);
    for (int i = 1; i < 1000000; ++i)
        text += QStringLiteral("    $v%1 = f($a['k'], \"s\"); // c\n").arg(i);
    e.Lines().SetText(text);
    text.clear();
    e.SetParser(&parser);
    e.resize(1200, 900);
    QImage canvas(e.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter p(&canvas);
        e.Paint(p, canvas.rect());
    };
    paint();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    using Clock = std::chrono::steady_clock;
    qint64 steps = 0;
    double worstCpu = 0, worstWall = 0, totalCpu = 0;
    std::vector<double> stepCpu;
    stepCpu.reserve(40000);
    for (auto _ : State) {
        // One iteration is the whole way down, from the first line to the last.
        e.SetCurrentPosition(QPoint(0, 0));
        e.SetWindowLine(0);
        while (e.CurrentPosition().y() < e.LineCount() - 1) {
            const auto t0 = Clock::now();
            const double c0 = ThreadCpuMs();
            QCoreApplication::sendEvent(&e, &key);
            paint();
            const double cpu = ThreadCpuMs() - c0;
            worstWall = std::max(worstWall, BenchMs(Clock::now() - t0));
            worstCpu = std::max(worstCpu, cpu);
            totalCpu += cpu;
            stepCpu.push_back(cpu);
            ++steps;
        }
    }
    State.counters["rows"] = double(e.GetPageSize().height());
    State.counters["steps"] = double(steps);
    State.counters["ms_per_step"] = benchmark::Counter(
        double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["worst_step_cpu_ms"] = worstCpu;
    State.counters["worst_step_ms"] = worstWall;
    Figures.PageDownWorstMs = worstCpu;
    Figures.PageDownWorstWallMs = worstWall;
    Figures.PageDownMeanMs = totalCpu / double(std::max<qint64>(steps, 1));
    // The slowest steps land on other lines in every run (the shared cores' doing): how many
    // there are and where the slowest thousandth begins tell them from a step that is slow.
    if (!stepCpu.empty()) {
        std::sort(stepCpu.begin(), stepCpu.end());
        Figures.PageDownP999Ms = stepCpu[std::min(stepCpu.size() - 1, stepCpu.size() * 999 / 1000)];
        Figures.PageDownOver3Ms =
            double(stepCpu.end() - std::upper_bound(stepCpu.begin(), stepCpu.end(), 3.0));
    }
    e.SetParser(nullptr);
}
BENCHMARK(BM_PageDownThrough1MLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// Selection offsets at line 1,000,000: the first question after the text was loaded or changed
// near its top (every line start measured), after an edit near the end (only the lines from
// the edit on), and asked again with nothing changed.
struct TOffsetSetup {
    TEasyEdit Edit;
    QPoint Far{10, 1000000};
    TOffsetSetup() {
        QByteArray text;
        text.reserve(48 * 1000002);
        for (int i = 0; i <= 1000000; ++i)
            text += "    $line_" + QByteArray::number(i) + " = compute($value, " +
                    QByteArray::number(i % 97) + ");\n";
        Edit.Lines().LoadFromBytes(text);
    }
    // An edit at Line: the offsets from it on are measured again.
    void EditAt(int Line) {
        Edit.SetCurrentPosition(QPoint(0, Line));
        Edit.EditSource()->InsertString(QStringLiteral("x"));
        Edit.EditSource()->DeleteLeft();
    }
};

// The text is made once for the offset benchmarks: each leaves it as it found it.
std::unique_ptr<TOffsetSetup> OffsetText;

TOffsetSetup& Offsets() {
    if (!OffsetText)
        OffsetText = std::make_unique<TOffsetSetup>();
    return *OffsetText;
}

// The first question after a load: every line start up to line 1,000,000 measured once (a
// text loaded for it alone), then the way back from the offset to the point.
void BM_OffsetOfLineMillionAfterLoad(benchmark::State& State) {
    OffsetText = std::make_unique<TOffsetSetup>();
    TOffsetSetup& s = *OffsetText;
    double firstMs = 0, backMs = 0;
    QPoint back;
    for (auto _ : State) {
        const auto t0 = std::chrono::steady_clock::now();
        const int pos = s.Edit.TextPointToPos(s.Far);
        const auto t1 = std::chrono::steady_clock::now();
        back = s.Edit.PosToTextPoint(pos);
        const auto t2 = std::chrono::steady_clock::now();
        firstMs = BenchMs(t1 - t0);
        backMs = BenchMs(t2 - t1);
    }
    if (back != s.Far)
        State.SkipWithError("the offset led back to another point");
    Figures.OffsetAfterLoadMs = firstMs;
    State.counters["first_offset_ms"] = firstMs;
    State.counters["back_to_point_ms"] = backMs;
}
BENCHMARK(BM_OffsetOfLineMillionAfterLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// The benchmarks below do their edit outside the timed part, so their own timer would run
// the untimed edit hundreds of thousands of times to gather half a second: a fixed count of
// questions gives the same figure.
constexpr int kQuestionsAfterEdit = 200;

void BM_SelStartAtLineMillionAfterEditAtTop(benchmark::State& State) {
    TOffsetSetup& s = Offsets();
    for (auto _ : State) {
        State.PauseTiming();
        s.EditAt(0);
        s.Edit.SetCurrentPosition(s.Far);
        State.ResumeTiming();
        benchmark::DoNotOptimize(s.Edit.SelStart());
    }
}
BENCHMARK(BM_SelStartAtLineMillionAfterEditAtTop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kQuestionsAfterEdit);

void BM_SelStartAtLineMillionAfterEditNearEnd(benchmark::State& State) {
    TOffsetSetup& s = Offsets();
    s.Edit.SetCurrentPosition(s.Far);
    benchmark::DoNotOptimize(s.Edit.SelStart());
    for (auto _ : State) {
        State.PauseTiming();
        s.EditAt(999990);
        s.Edit.SetCurrentPosition(s.Far);
        State.ResumeTiming();
        benchmark::DoNotOptimize(s.Edit.SelStart());
    }
}
BENCHMARK(BM_SelStartAtLineMillionAfterEditNearEnd)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kQuestionsAfterEdit);

void BM_PosToTextPointAtLineMillion(benchmark::State& State) {
    TOffsetSetup& s = Offsets();
    const int pos = s.Edit.TextPointToPos(s.Far);
    const bool fresh = State.range(0) != 0;
    for (auto _ : State) {
        if (fresh) {
            State.PauseTiming();
            s.EditAt(999990);
            State.ResumeTiming();
        }
        benchmark::DoNotOptimize(s.Edit.PosToTextPoint(pos));
    }
}
BENCHMARK(BM_PosToTextPointAtLineMillion)
    ->Arg(0)
    ->ArgName("after_edit_near_end")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosToTextPointAtLineMillion)
    ->Arg(1)
    ->ArgName("after_edit_near_end")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kQuestionsAfterEdit);

// Opening a 100 MB PHP file: read, decode and split timed apart, then the first paint of a
// highlighted window.
void BM_OpenLargeFile(benchmark::State& State) {
    OffsetText.reset();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.php"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            Figures.Failed = true;
            State.SkipWithError("cannot write the 100 MB file");
            return;
        }
        QByteArray chunk;
        for (int i = 0; i < 2000; ++i)
            chunk += PhpLine(i).toUtf8() + '\n';
        f.write("<?php\n");
        while (f.size() < 100LL * 1024 * 1024)
            if (f.write(chunk) != chunk.size()) {
                Figures.Failed = true;
                State.SkipWithError("cannot write the 100 MB file");
                return;
            }
    }
    using Clock = std::chrono::steady_clock;
    for (auto _ : State) {
        TEasyEditorParser parser;
        LoadPhpRules(parser);
        TBenchEdit e;
        e.resize(1200, 900);
        const auto t0 = Clock::now();
        QByteArray bytes;
        QString error;
        if (ReadRegularFile(path, bytes, error, 0) != TFileStatus::Regular) {
            Figures.Failed = true;
            State.SkipWithError(qPrintable(error));
            return;
        }
        const auto t1 = Clock::now();
        e.Lines().LoadFromBytes(bytes);
        const auto t2 = Clock::now();
        e.SetParser(&parser);
        QImage canvas(e.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&canvas);
            e.Paint(p, canvas.rect());
        }
        const auto t3 = Clock::now();
        // Decoding alone, on the same bytes, for the share of the load that is decoding.
        const auto t4 = Clock::now();
        const qsizetype decodedUnits = DecodeBytesLossless(bytes).Text.size();
        const auto t5 = Clock::now();
        State.counters["bytes"] = double(bytes.size());
        State.counters["utf16_units"] = double(decodedUnits);
        State.counters["lines"] = double(e.LineCount());
        State.counters["read_ms"] = BenchMs(t1 - t0);
        State.counters["decode_split_ms"] = BenchMs(t2 - t1);
        State.counters["decode_alone_ms"] = BenchMs(t5 - t4);
        State.counters["first_paint_ms"] = BenchMs(t3 - t2);
        State.counters["to_first_paint_ms"] = BenchMs(t3 - t0);
        Figures.OpenToPaintMs = BenchMs(t3 - t0);
        e.SetParser(nullptr);
    }
}
BENCHMARK(BM_OpenLargeFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- block keywords ---------------------------------------------------------------------------

// A PHP page whose block-keyword index is full (100,000 occurrences): rows of markup holding PHP
// with brackets, inside html and body, with the tags and brackets registered as block words.
struct TBlockMatchSetup {
    TEasyEditorParser Parser;
    TBenchEdit Edit;
    int Rows = 0;
    double FirstMs = 0;
    explicit TBlockMatchSetup(bool Brackets) {
        LoadPhpRules(Parser);
        QString text = QStringLiteral("<html>\n<body>\n");
        while (Rows < 6250) {
            text += QStringLiteral("<div class=\"item\"><?php if ($a[%1]) { echo f($a, [1, 2]); "
                                   "} ?><span>x</span></div>\n")
                        .arg(Rows);
            ++Rows;
        }
        text += QStringLiteral("</body>\n</html>\n");
        Edit.resize(1200, 900);
        Edit.Lines().SetText(text);
        Edit.SetParser(&Parser);
        TCustomEasyEditSource& doc = *Edit.EditSource();
        for (const char* tag : {"html", "body", "div", "span"})
            doc.AddSpecialSearchWord(QString::fromLatin1(tag), QStringLiteral("tresword"), 3, 0, 1,
                                     true, true, false);
        const int end = doc.AddSpecialSearchWord(QStringLiteral("?>"), QStringLiteral("tphptag"), 2,
                                                 0, 1, true, true, false);
        doc.AddSpecialSearchWord(QStringLiteral("<?php"), QStringLiteral("tphptag"), 4,
                                 quint16(end), 1, true, true, false);
        for (const char* pair : {"{}", "[]", "()"}) {
            const int close =
                doc.AddSpecialSearchWord(QString(QLatin1Char(pair[1])),
                                         QStringLiteral("tphpsymbol"), 2, 0, 2, false, true, false);
            doc.AddSpecialSearchWord(QString(QLatin1Char(pair[0])), QStringLiteral("tphpsymbol"), 1,
                                     quint16(close), 2, false, true, false);
        }
        TEasyEditorOptions2 o2 = Edit.Options2();
        o2.Include(eoHighlightSpecialWords);
        Edit.SetOptions2(o2);
        TEasyEditorOptions o = Edit.Options();
        o.Set(eoHighlightBrackets, Brackets);
        Edit.SetOptions(o);
        // The first match highlights the whole text and pairs every word.
        const auto t0 = std::chrono::steady_clock::now();
        Edit.SetCurrentPosition(QPoint(0, 1));
        FirstMs = BenchMs(std::chrono::steady_clock::now() - t0);
    }
    ~TBlockMatchSetup() { Edit.SetParser(nullptr); }
    // The caret on a word-rich row: its brackets, the PHP tags or the markup between.
    QPoint Caret(int I) const {
        static const int columns[] = {2, 30, 45, 52, 67, 75, 80};
        return QPoint(columns[I % 7], 2 + (I * 7919) % Rows);
    }
};

// Caret moves over a page with 100,000 block-keyword occurrences; Arg 1 adds the bracket pair.
double BlockCaretMs[2] = {};
void BM_BlockMatchCaretMove(benchmark::State& State) {
    TBlockMatchSetup s(State.range(0) != 0);
    int i = 0, pairs = 0;
    const qint64 builds = s.Edit.BlockMatch().Builds;
    const TLoopClock clock;
    for (auto _ : State) {
        s.Edit.SetCurrentPosition(s.Caret(++i));
        pairs += s.Edit.SpecialWordStart() >= 0;
    }
    // The library's last run of each variant is its figure; the row takes the slower one.
    BlockCaretMs[State.range(0) != 0] = clock.PerIteration(State);
    Figures.BlockCaretMs = std::max(BlockCaretMs[0], BlockCaretMs[1]);
    State.counters["with_pair"] = double(pairs) / std::max(i, 1);
    State.counters["words"] = double(s.Edit.EditSource()->SpecialWords()->Count());
    State.counters["first_match_ms"] = s.FirstMs;
    State.counters["pairings"] = double(s.Edit.BlockMatch().Builds - builds);
}
BENCHMARK(BM_BlockMatchCaretMove)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("brackets")
    ->Unit(benchmark::kMillisecond);

// A character typed in front of a row's words: the row is highlighted again, its words moved, so
// the words are paired again before the caret's pair is found.
void BM_BlockMatchTypeBeforeWords(benchmark::State& State) {
    TBlockMatchSetup s(false);
    int i = 0;
    for (auto _ : State) {
        s.Edit.SetCurrentPosition(QPoint(0, s.Caret(++i).y()));
        s.Edit.InsertTypedText(QStringLiteral(" "));
    }
    State.counters["words"] = double(s.Edit.EditSource()->SpecialWords()->Count());
}
BENCHMARK(BM_BlockMatchTypeBeforeWords)->Unit(benchmark::kMillisecond);

// One line of the run's goal table; rows whose benchmark did not run (a filter) are left out.
void PrintGoal(const char* Row, const std::optional<double>& Figure, double Goal,
               const char* Unit = "ms") {
    if (!Figure)
        return;
    std::printf("GOAL | editor_view_bench | %s | %.3f %s | < %g %s | none | %s\n", Row, *Figure,
                Unit, Goal, Unit, *Figure < Goal ? "MET" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("goals: full repaint < 8 ms, scroll by one line < 3 ms, a Page Down step < 3 ms "
                "of processor time, selection offsets at line 1,000,000 < 5 ms, a caret move "
                "with 100,000 block keywords < 10 ms, a 100 MB file to its first paint < 1000 "
                "ms\n");
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    OffsetText.reset();
    PrintGoal("full repaint 60x200", Figures.FullRepaintMs, 8);
    PrintGoal("scroll by one line", Figures.ScrollMs, 3);
    PrintGoal("worst Page Down step through 1M lines (processor time)", Figures.PageDownWorstMs, 3);
    PrintGoal("offset of line 1,000,000 right after the load", Figures.OffsetAfterLoadMs, 5);
    PrintGoal("caret move with 100,000 block keywords", Figures.BlockCaretMs, 10);
    PrintGoal("open 100 MB PHP file to first paint", Figures.OpenToPaintMs, 1000);
    if (Figures.PageDownWorstWallMs)
        std::printf("Page Down through 1M lines: %.3f ms of processor time a step on average, "
                    "99.9%% of the steps within %.2f ms, %.0f steps over 3 ms, the worst %.2f ms "
                    "of processor time (%.2f ms on the clock)\n",
                    *Figures.PageDownMeanMs, Figures.PageDownP999Ms.value_or(0),
                    Figures.PageDownOver3Ms.value_or(0), *Figures.PageDownWorstMs,
                    *Figures.PageDownWorstWallMs);
    if (Figures.Failed) {
        std::printf("a benchmark's own work failed\n");
        return 1;
    }
    return 0;
}
