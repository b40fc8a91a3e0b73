// Word-wrap figures of the editor control on a highlighted PHP file of 100,000 lines: a new
// window width wrapping what the window shows (and painting it), the same width change wrapping
// every line, and the minimap drawn again after one changed line.
#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"
#include "editor/view/easyeditor.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kWrapLines = 100000;

// The control with its paint routines callable on any canvas.
class TWrapBenchEdit : public TEasyEdit {
public:
    using TCustomEasyEdit::Paint;
};

// PHP lines of 40 to 240 characters: code, strings and comments, so that about every other
// line takes several rows.
QString WrapBenchText() {
    QString text = QStringLiteral("<?php\n");
    text.reserve(kWrapLines * 140);
    for (int i = 1; i < kWrapLines; ++i) {
        QString s =
            QStringLiteral("    $value_%1 = compute($options['name'], \"item-%1\");").arg(i);
        for (int k = 0; k < i % 5; ++k)
            s += QStringLiteral(" // and a comment that runs on, number %1").arg(k);
        text += s;
        text += QLatin1Char('\n');
    }
    return text;
}

struct TWrapSetup {
    TEasyEditorParser Parser;
    TWrapBenchEdit Edit;
    QImage Canvas;
    explicit TWrapSetup(bool Minimap = false) {
        if (!SchemeDumpLoad(Parser,
                            QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat")))
            std::fprintf(stderr, "cannot read PHPParser.dat\n");
        if (Minimap) {
            TEasyEditorOptions2 o = Edit.Options2();
            o.Include(eoMinimap);
            Edit.SetOptions2(o);
        }
        Edit.resize(1200, 900);
        Edit.show();
        QCoreApplication::processEvents();
        Edit.Lines().SetText(WrapBenchText());
        Edit.SetParser(&Parser);
        Edit.SetWordWrap(true);
        Canvas = QImage(Edit.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        PaintWindow();
    }
    ~TWrapSetup() { Edit.SetParser(nullptr); }
    void PaintWindow() {
        QPainter p(&Canvas);
        Edit.Paint(p, Canvas.rect());
    }
    // Two widths taken in turn: every row breaks elsewhere.
    void NewWidth(int Step) {
        Edit.resize(Step % 2 ? 1000 : 1200, 900);
        QCoreApplication::processEvents();
    }
};

// A new window width with the window at the top: the rows the window shows and a look-ahead
// are wrapped again, and the window is painted (goal < 20 ms).
void BM_WrapNewWidthWhatTheWindowShows(benchmark::State& State) {
    TWrapSetup s;
    int step = 0;
    const qint64 before = s.Edit.LinesWrapped;
    for (auto _ : State) {
        s.NewWidth(++step);
        s.PaintWindow();
    }
    State.counters["lines_wrapped"] =
        double(s.Edit.LinesWrapped - before) / double(std::max(step, 1));
    State.counters["rows_painted"] = double(s.Edit.LastPaintRows);
    State.SetLabel("goal < 20 ms");
}
BENCHMARK(BM_WrapNewWidthWhatTheWindowShows)->Unit(benchmark::kMillisecond);

// The same width change followed by every line of the file being wrapped (as the end of the
// text asks), goal < 300 ms.
void BM_WrapNewWidthEveryLine(benchmark::State& State) {
    TWrapSetup s;
    int step = 0;
    const qint64 before = s.Edit.LinesWrapped;
    for (auto _ : State) {
        s.NewWidth(++step);
        benchmark::DoNotOptimize(s.Edit.LineToDisplayLine(s.Edit.LineCount() - 1));
    }
    State.counters["lines_wrapped"] =
        double(s.Edit.LinesWrapped - before) / double(std::max(step, 1));
    State.counters["rows"] = double(s.Edit.VisibleLineCount());
    State.SetLabel("goal < 300 ms");
}
BENCHMARK(BM_WrapNewWidthEveryLine)->Unit(benchmark::kMillisecond);

// One character typed into a line in view, then the minimap strip painted: only the changed
// line is drawn into its picture again (goal < 2 ms). The typing is not timed.
void BM_MinimapAfterOneChangedLine(benchmark::State& State) {
    TWrapSetup s(true);
    s.Edit.SetCurrentPosition(QPoint(0, 10));
    const int right = s.Edit.GetTextRight();
    const QRect strip(right, 0, s.Canvas.width() - right, s.Canvas.height());
    const qint64 before = s.Edit.Painter().PaintedLines;
    qint64 steps = 0;
    for (auto _ : State) {
        State.PauseTiming();
        s.Edit.EditSource()->InsertString(QStringLiteral("x"));
        State.ResumeTiming();
        QPainter p(&s.Canvas);
        s.Edit.Paint(p, strip);
        ++steps;
    }
    State.counters["lines_drawn"] =
        double(s.Edit.Painter().PaintedLines - before) / double(std::max<qint64>(steps, 1));
    State.SetLabel("goal < 2 ms");
}
BENCHMARK(BM_MinimapAfterOneChangedLine)->Unit(benchmark::kMillisecond);

} // namespace
