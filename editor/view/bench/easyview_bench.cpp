// Painting figures of the editor control: a full repaint of a 60-row x 200-column window with
// syntax colours, a selection and the gutter; scrolling by one line; holding Page Down through a
// million lines; and opening a 100 MB PHP

// syntax colours, a selection and the gutter; scrolling by one line; selection offsets deep in
// a 1,000,000-line text; and opening a 100 MB PHP
// file from disk to its first paint, with reading, decoding, splitting into lines and painting
// timed apart.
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

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kBenchRows = 60;
constexpr int kBenchColumns = 200;

double BenchMs(std::chrono::steady_clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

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
    for (auto _ : State)
        s.PaintOnce();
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
    for (auto _ : State) {
        line = line >= 8000 ? 1000 : line + 1;
        s.Edit.SetWindowLine(line);
        QCoreApplication::processEvents();
    }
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
    double worst = 0;
    for (auto _ : State) {
        // One iteration is the whole way down, from the first line to the last.
        e.SetCurrentPosition(QPoint(0, 0));
        e.SetWindowLine(0);
        while (e.CurrentPosition().y() < e.LineCount() - 1) {
            const auto t0 = Clock::now();
            QCoreApplication::sendEvent(&e, &key);
            paint();
            const double ms = BenchMs(Clock::now() - t0);
            worst = std::max(worst, ms);
            ++steps;
        }
    }
    State.counters["rows"] = double(e.GetPageSize().height());
    State.counters["steps"] = double(steps);
    State.counters["ms_per_step"] = benchmark::Counter(
        double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["worst_step_ms"] = worst;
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

void BM_SelStartAtLineMillionAfterEditAtTop(benchmark::State& State) {
    TOffsetSetup s;
    for (auto _ : State) {
        State.PauseTiming();
        s.EditAt(0);
        s.Edit.SetCurrentPosition(s.Far);
        State.ResumeTiming();
        benchmark::DoNotOptimize(s.Edit.SelStart());
    }
}
BENCHMARK(BM_SelStartAtLineMillionAfterEditAtTop)->Unit(benchmark::kMillisecond);

void BM_SelStartAtLineMillionAfterEditNearEnd(benchmark::State& State) {
    TOffsetSetup s;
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
BENCHMARK(BM_SelStartAtLineMillionAfterEditNearEnd)->Unit(benchmark::kMillisecond);

void BM_PosToTextPointAtLineMillion(benchmark::State& State) {
    TOffsetSetup s;
    const int pos = s.Edit.TextPointToPos(s.Far);
    for (auto _ : State) {
        const bool fresh = State.range(0) != 0;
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
    ->Arg(1)
    ->ArgName("after_edit_near_end")
    ->Unit(benchmark::kMillisecond);

// The first question after a load: every line start up to line 1,000,000 measured once.
void FirstOffsetAfterLoad() {
    TOffsetSetup s;
    const auto t0 = std::chrono::steady_clock::now();
    const int pos = s.Edit.TextPointToPos(s.Far);
    const auto t1 = std::chrono::steady_clock::now();
    const QPoint back = s.Edit.PosToTextPoint(pos);
    const auto t2 = std::chrono::steady_clock::now();
    std::printf("offset of line 1,000,000 right after the load: %.2f ms (back to its point "
                "%.3f ms, line %d) (goal < 5 ms)\n",
                BenchMs(t1 - t0), BenchMs(t2 - t1), back.y());
    std::fflush(stdout);
}

// Opening a 100 MB PHP file: read, decode and split timed apart, then the first paint of a
// highlighted window, and the whole way through the document's own loader.
void OpenLargeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.php"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        QByteArray chunk;
        for (int i = 0; i < 2000; ++i)
            chunk += PhpLine(i).toUtf8() + '\n';
        f.write("<?php\n");
        while (f.size() < 100LL * 1024 * 1024)
            f.write(chunk);
    }
    using Clock = std::chrono::steady_clock;
    TEasyEditorParser parser;
    LoadPhpRules(parser);
    TBenchEdit e;
    e.resize(1200, 900);
    const auto t0 = Clock::now();
    QByteArray bytes;
    QString error;
    ReadRegularFile(path, bytes, error, 0);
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
    std::printf("open 100 MB PHP file (%lld bytes, %lld UTF-16 units, %d lines): read %.1f ms, "
                "decode and split into lines %.1f ms (of it decoding alone %.1f ms), first paint "
                "%.1f ms; to first paint %.1f ms (goal < 1000 ms)\n",
                qint64(bytes.size()), qint64(decodedUnits), e.LineCount(), BenchMs(t1 - t0),
                BenchMs(t2 - t1), BenchMs(t5 - t4), BenchMs(t3 - t2), BenchMs(t3 - t0));
    e.SetParser(nullptr);
    std::fflush(stdout);
}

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
void BM_BlockMatchCaretMove(benchmark::State& State) {
    TBlockMatchSetup s(State.range(0) != 0);
    int i = 0, pairs = 0;
    const qint64 builds = s.Edit.BlockMatch().Builds;
    for (auto _ : State) {
        s.Edit.SetCurrentPosition(s.Caret(++i));
        pairs += s.Edit.SpecialWordStart() >= 0;
    }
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::printf("goals: full repaint < 8 ms, scroll by one line < 3 ms, a Page Down step < 3 ms\n");

    std::printf("goals: full repaint < 8 ms, scroll by one line < 3 ms, selection offsets at "
                "line 1,000,000 < 5 ms, a caret move with 100,000 block keywords < 10 ms\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FirstOffsetAfterLoad();
    OpenLargeFile();
    return 0;
}
