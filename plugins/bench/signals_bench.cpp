// What plug-ins' signals cost where they fire most: a typed character through "keypress" with
// 10 plug-ins of 5 subscriptions each (none of them to "keypress", then one trivial handler
// added), and the repaint of a document window showing 100 lines with a "gutter_image" handler
// painting into each line's image cell (beside the same repaint with no plug-in).
#include "commands/dataactions.h"
#include "documents/bench/benchprogram.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/pluginsignals.h"
#include "platform/docksite.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsignalevents.h"
#include "shell/larkwell.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Five subscriptions, none of them to "keypress" (one to the name with a capital letter).
const char Busy[] =
    "Script.ConnectSignal('Keypress', 'A'); Script.ConnectSignal('keydown', 'A');"
    "Script.ConnectSignal('modified', 'A'); Script.ConnectSignal('cursor_move', 'A');"
    "Script.ConnectSignal('click', 'A'); function A() {}";

// Holds the plug-ins of one benchmark run. Creating it subscribes the ten busy ones, and
// destroying it withdraws their subscriptions, so that the next run starts counting from zero.
struct TPlugins {
    std::vector<std::unique_ptr<TPluginScript>> List;
    // Named after its place in the list: p0 to p9 for the ten, p10 for one added later. The
    // returned pointer stays valid when the vector grows, because the vector moves only the
    // unique_ptrs.
    TPluginScript* Add(const QString& Source) {
        const QString name = QStringLiteral("p%1").arg(List.size());
        List.push_back(std::make_unique<TPluginScript>(QStringLiteral("/nonexistent/"), name));
        TPluginScript* ps = List.back().get();
        ps->RegisterScriptApi();
        ps->Engine().evaluate(Source);
        return ps;
    }
    TPlugins() {
        for (int i = 0; i < 10; ++i)
            Add(QString::fromLatin1(Busy));
    }
    // This body runs before List is destroyed, so each engine is still alive while its events are
    // removed.
    ~TPlugins() {
        for (const auto& ps : List)
            RemoveSignalEvents(ps.get());
    }
};

// A character through the document window's own firer, as the editor's key press calls it.
void TypeThrough(benchmark::State& State, bool OneHandler) {
    TPlugins plugins;
    if (OneHandler)
        plugins.Add(QStringLiteral("Script.ConnectSignal('keypress', 'K');"
                                   "function K(key, args) { args[0] = key; }"));
    // 10 plug-ins of 5 subscriptions make 50, or 51 with the handler. Any other count means that a
    // script failed or that an earlier run left subscriptions behind, and the time would belong to
    // a different load.
    if (SignalEventCount() != 50 + (OneHandler ? 1 : 0)) {
        State.SkipWithError("the plug-ins did not subscribe");
        return;
    }
    int changed = 0;
    for (auto _ : State) {
        // Set anew in each round because the firer takes the key by reference and a handler can
        // replace it.
        QChar key = u'a';
        FireKeyPressSignal(key);
        changed += key != u'a';
    }
    // The handler writes back the key it was given, so a difference means that the value was
    // altered on its way through the engine.
    if (changed > 0)
        State.SkipWithError("the handler changed the key");
}

void BM_KeyPressNoHandler(benchmark::State& State) {
    TypeThrough(State, false);
}
BENCHMARK(BM_KeyPressNoHandler)->Unit(benchmark::kMicrosecond);

void BM_KeyPressOneHandler(benchmark::State& State) {
    TypeThrough(State, true);
}
BENCHMARK(BM_KeyPressOneHandler)->Unit(benchmark::kMicrosecond);

// A document of 300 lines in a window tall enough for more than 100 of them.
struct TRepaint {
    std::unique_ptr<TLarkwell> Window;
    // Stays null until Open has created the document, which the destructor has to allow for.
    TChildForm* Form = nullptr;
    QImage Image;
    bool Open() {
        Window = std::make_unique<TLarkwell>();
        Window->resize(800, 1700);
        // The lambda keeps this, so the object must stay at its address for as long as the window
        // exists.
        Window->DockSite()->OnLayoutChanged = [this] { DocumentLayoutChanged(Window->DockSite()); };
        Window->show();
        QString text = QStringLiteral("<?php\n");
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("$value%1 = %1;\n").arg(i);
        Form = CreateDocumentWindow(QStringLiteral("a.php"), QStringLiteral("a.php"), text, nullptr,
                                    false, false);
        // Showing and laying out the window is finished by queued events; the editor's size is
        // read only after they have run, and the image is made to that size.
        QApplication::processEvents();
        TCustomEasyEdit* e = Form->Editor();
        Image = QImage(e->size(), QImage::Format_ARGB32_Premultiplied);
        // An editor of zero size yields a null image, which counts as a window that did not open.
        return !Image.isNull();
    }
    // render paints into the image before it returns, so each call is one full repaint; update()
    // would only queue one and could merge several.
    void Paint() { Form->Editor()->render(&Image); }
    ~TRepaint() {
        // Cleared before the window goes, so that an unsaved document cannot hold up the closing
        // with a question no one answers.
        if (Form)
            Form->Editor()->SetModified(false);
        Window.reset();
        // Delivers the events that closing left queued here instead of inside the next benchmark.
        QApplication::processEvents();
    }
};

void Repaint(benchmark::State& State, bool Handler) {
    TRepaint r;
    if (!r.Open()) {
        State.SkipWithError("the document window did not open");
        return;
    }
    // Declared after r and so destroyed before it: the handlers are withdrawn while the window
    // still exists. The ten busy plug-ins are present in both runs, and only the gutter handler
    // makes the difference.
    TPlugins plugins;
    TPluginScript* ps = nullptr;
    if (Handler)
        ps = plugins.Add(
            QStringLiteral("var calls = 0; Script.ConnectSignal('gutter_image', 'G');"
                           "function G(line, ch, left, top, width, height, canvas) {"
                           "  ++calls; if (line % 2) { canvas.BrushColor = 0x0000FF;"
                           "  canvas.FillRect(left, top, left + width, top + height); } }"));
    for (auto _ : State)
        r.Paint();
    if (ps) {
        // The script counts over all repaints, and kAvgIterations divides by their number: 640
        // calls in 5 repaints are reported as 128.
        const int calls = ps->Engine().evaluate(QStringLiteral("calls")).toInt();
        State.counters["calls"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
        // Fewer than 100 calls a repaint would mean that the goal was tested on a smaller window
        // than it speaks of.
        if (calls < 100 * int(State.iterations()))
            State.SkipWithError("the window showed fewer than 100 lines");
    }
}

void BM_GutterHandlerRepaint100(benchmark::State& State) {
    Repaint(State, true);
}
BENCHMARK(BM_GutterHandlerRepaint100)->Unit(benchmark::kMillisecond);

void BM_GutterPlainRepaint100(benchmark::State& State) {
    Repaint(State, false);
}
BENCHMARK(BM_GutterPlainRepaint100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    auto data = UseBenchProgram();
    InitAppFolders();
    // The firers joined to the document windows as the program joins them.
    auto actions = std::make_unique<TDataActions>();
    {
        // Needed only for the connecting call and gone before Repaint opens windows of its own,
        // while actions stays alive until the runs are over.
        TLarkwell window;
        ConnectPluginSignalFirers(window, *actions);
    }
    std::printf("goals: \"keypress\" through 10 plug-ins of 5 subscriptions each <= 20 us with no "
                "handler (0.02 ms), <= 200 us with one trivial handler (0.2 ms); a 100-line "
                "repaint with a \"gutter_image\" handler < 16 ms (the repaint without plug-ins "
                "is a figure)\n");
    benchmark::Initialize(&argc, argv);
    // The limits are in milliseconds even for runs reported in microseconds, so 20 us is written
    // as 0.02.
    const int code = benchgoal::RunBenchmarks({
        {"BM_KeyPressNoHandler", "", 0.02},
        {"BM_KeyPressOneHandler", "", 0.2},
        {"BM_GutterHandlerRepaint100", "", 16},
    });
    // Taken down in the reverse order of creation, both before the application object goes.
    actions.reset();
    data.reset();
    return code;
}
