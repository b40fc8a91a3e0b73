// Docking figures: a tab docked into and closed from a large group, a session's worth of tabs
// docked in one bracket, and a zone list of many groups written and read back.
#include "platform/docksite.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

struct TDockSiteBench {
    TDockSite Site;
    QList<TDockPanel*> Panels;
    TDockSiteBench() {
        Site.resize(1200, 800);
        Site.show();
        QCoreApplication::processEvents();
    }
    TDockPanel* Make(int I) {
        auto* panel = new TDockPanel(&Site);
        panel->SetCaption(QStringLiteral("document%1.php").arg(I));
        panel->SetHint(QStringLiteral("/srv/www/site/document%1.php").arg(I));
        panel->SetCloseButton(true);
        panel->SetClient(new QLineEdit(panel));
        Panels << panel;
        return panel;
    }
};

// One tab docked into a group of Range(0) tabs and undocked again, as opening and closing a
// document does.
void BM_DockAndUndockOneTab(benchmark::State& State) {
    TDockSiteBench bench;
    for (int i = 0; i < State.range(0); ++i)
        bench.Site.DockPanel(bench.Make(i), nullptr, dsClient);
    TDockPanel* extra = bench.Make(-1);
    for (auto _ : State) {
        bench.Site.DockPanel(extra, nullptr, dsClient);
        bench.Site.UndockPanel(extra);
    }
}
BENCHMARK(BM_DockAndUndockOneTab)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// Range(0) tabs docked in one bracket, then undocked in another, as a session is restored and
// closed.
void BM_DockManyInOneBracket(benchmark::State& State) {
    TDockSiteBench bench;
    for (int i = 0; i < State.range(0); ++i)
        bench.Make(i);
    for (auto _ : State) {
        bench.Site.BeginUpdate();
        for (TDockPanel* panel : std::as_const(bench.Panels))
            bench.Site.DockPanel(panel, nullptr, dsClient);
        bench.Site.EndUpdate();
        bench.Site.BeginUpdate();
        for (TDockPanel* panel : std::as_const(bench.Panels))
            bench.Site.UndockPanel(panel);
        bench.Site.EndUpdate();
    }
}
BENCHMARK(BM_DockManyInOneBracket)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// A zone list of 12 groups of 10 tabs in rows and columns written and read back.
void BM_ZoneListRoundTrip(benchmark::State& State) {
    TDockSiteBench bench;
    for (int i = 0; i < 120; ++i) {
        TDockPanel* panel = bench.Make(i);
        if (i % 10 != 0)
            bench.Site.DockPanel(panel, bench.Panels[i - i % 10]->Zone(), dsClient);
        else
            bench.Site.DockPanel(panel, bench.Site.SpaceZone(), i % 20 ? dsBottom : dsRight);
    }
    TDockZoneStreamer streamer;
    streamer.PanelId = [](TDockPanel* Panel) { return Panel->Caption(); };
    streamer.PanelForId = [&bench](const QString& Id) -> TDockPanel* {
        for (TDockPanel* panel : std::as_const(bench.Panels))
            if (panel->Caption() == Id)
                return panel;
        return nullptr;
    };
    for (auto _ : State) {
        const QByteArray xml = streamer.SaveZoneList(bench.Site.SpaceZone());
        streamer.LoadZoneList(xml, bench.Site.SpaceZone());
        benchmark::DoNotOptimize(xml.size());
    }
}
BENCHMARK(BM_ZoneListRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::printf("goals: a tab docked and closed in a group of 100 < 5 ms, 300 tabs in one "
                "bracket < 1 s\n");
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({
        {"BM_DockAndUndockOneTab/100", "", 5},
        {"BM_DockManyInOneBracket/300", "", 1000},
    });
}
