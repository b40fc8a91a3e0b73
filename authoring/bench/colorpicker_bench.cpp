// Figures of the colour picker: the 275-pixel wheel made anew for another value, as the picker
// does after each change of colour (goal 10 ms), and a drag over the lightness strip, counted as
// updates per second over synthetic moves (goal at least 60).
#include "authoring/colorpicker.h"
#include "authoring/colorwheel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "foundation/registryapi.h"
#include "tests/support/benchgoal.h"

#include <benchmark/benchmark.h>

namespace {

void BM_MakeWheel275(benchmark::State& State) {
    int value = 0;
    for (auto _ : State) {
        QImage wheel = MakeHsvWheel(275, 0, 0, value, 0xF0F0F0, 0xC0C0C0);
        benchmark::DoNotOptimize(wheel.constBits());
        value = (value + 37) % 256;
    }
}
BENCHMARK(BM_MakeWheel275)->Unit(benchmark::kMillisecond);

// One move of the left button over the strip: the colour, the boxes, the slider and the strip
// picture when its hue changes; the wheel is redrawn on release.
void BM_StripDrag(benchmark::State& State) {
    TfmColorPickerEx dialog(nullptr, false);
    dialog.CurrentColor = QStringLiteral("#3366CC");
    dialog.show();
    QApplication::processEvents();
    TPickerImage* strip = dialog.ImageL;
    const int h = strip->height();
    int y = 0;
    qint64 moves = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : State) {
        const QPointF at(10, y);
        QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        QApplication::processEvents();
        y = (y + 7) % h;
        ++moves;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    State.counters["updates_per_s"] = seconds > 0 ? moves / seconds : 0;
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, y), strip->mapToGlobal(QPointF(10, y)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &up);
}
BENCHMARK(BM_StripDrag)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The picker remembers its choices: in a store of the benchmark's own.
    QTemporaryDir dir;
    RegistryFileName = dir.path() + QStringLiteral("/registry.dat");
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({
        {"BM_MakeWheel275", "", 10},
        {"BM_StripDrag", "updates_per_s", 60, false, "per s"},
    });
}
