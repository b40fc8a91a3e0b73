// Figures of the property grid filled as the Inspector fills it in CSS mode: about 450 property
// rows under 20 groups, every fourth a shorthand with three part rows, built in one update
// (goal < 100 ms); every value refilled after a caret move (goal < 5 ms); and 100 rows with
// colour swatches painted (goal < 5 ms).
#include "platform/propertygrid.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTreeView>

#include <benchmark/benchmark.h>

namespace {

// With 450 properties dealt out in turn, groups 0 to 9 get 23 each and the other ten get 22.
constexpr int GroupCount = 20;
constexpr int PropertyCount = 450;

// Clears the old rows first, so repeated calls give the same load: 20 groups, 450 properties and
// 339 part rows, 809 in all.
void Build(TPropertyGrid& Grid) {
    Grid.BeginUpdate();
    Grid.Clear();
    QList<TGridRowId> groups;
    for (int g = 0; g < GroupCount; ++g)
        groups << Grid.AddGroupRow(QStringLiteral("InspectorGroup_%1").arg(g),
                                   QStringLiteral("Group %1").arg(g));
    for (int p = 0; p < PropertyCount; ++p) {
        const TGridEditor editor = p % 3 == 0 ? TGridEditor::DropDown : TGridEditor::Text;
        const TGridRowId row =
            Grid.AddValueRow(groups[p % GroupCount], QStringLiteral("property-%1").arg(p), editor,
                             QStringLiteral("auto|inherit|initial|<length>"));
        if (p % 7 == 0)
            Grid.SetCaptionGrey(row, true);
        // p runs over 0, 4, ... 448, so 113 properties get three parts each. They land in groups
        // 0, 4, 8, 12 and 16, since 20 is a multiple of 4.
        if (p % 4 == 0) {
            for (int s = 0; s < 3; ++s)
                Grid.AddValueRow(row, QStringLiteral("part-%1-%2").arg(p).arg(s), TGridEditor::Text,
                                 QStringLiteral("<length>"));
            Grid.SetExpanded(row, false);
        }
    }
    // Here g is the row id that AddGroupRow returned, not the index used above, so the id's parity
    // decides which groups are open.
    for (TGridRowId g : groups)
        Grid.SetExpanded(g, g % 2 == 0);
    Grid.EndUpdate();
    // Takes the second row, or -1 if there are fewer than two.
    Grid.SetFocusedRow(Grid.Rows().value(1, -1));
}

// The grid is made outside the timed loop. From the second pass on, the time includes clearing the
// rows of the pass before.
void BM_BuildInspectorRows(benchmark::State& State) {
    TPropertyGrid grid;
    grid.resize(320, 700);
    grid.show();
    for (auto _ : State) {
        Build(grid);
        // The view lays the rows out and paints them on the next pass of the event loop.
        QApplication::processEvents();
    }
    State.counters["rows"] = grid.RowCount();
}
BENCHMARK(BM_BuildInspectorRows)->Unit(benchmark::kMillisecond);

void BM_RefillAllValues(benchmark::State& State) {
    TPropertyGrid grid;
    grid.resize(320, 700);
    grid.show();
    Build(grid);
    // The ids are read once, because the loop changes values and leaves the rows alone.
    const QList<TGridRowId> rows = grid.Rows();
    int round = 0;
    for (auto _ : State) {
        ++round;
        grid.BeginUpdate();
        grid.CancelEdit();
        // Odd rounds write "12px" and even rounds an empty text, so a value differs from the one
        // of the round before.
        for (TGridRowId row : rows)
            if (!grid.IsGroup(row))
                grid.SetValue(row, round % 2 ? QStringLiteral("12px") : QString());
        grid.EndUpdate();
        QApplication::processEvents();
    }
    State.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_RefillAllValues)->Unit(benchmark::kMillisecond);

void BM_PaintColourRows(benchmark::State& State) {
    TPropertyGrid grid;
    grid.BeginUpdate();
    for (int i = 0; i < 100; ++i) {
        const TGridRowId row = grid.AddValueRow(-1, QStringLiteral("color-%1").arg(i),
                                                TGridEditor::Button, QStringLiteral("<color>"));
        // Six hex digits padded with zeros keep the text in the #RRGGBB form: i = 1 gives #0009c4
        // and i = 99 gives #03c6cc.
        grid.SetValue(row, QStringLiteral("#%1").arg(i * 2500, 6, 16, QLatin1Char('0')));
    }
    grid.EndUpdate();
    grid.SwatchColor = [&grid](TGridRowId Row) { return QColor(grid.Value(Row)); };
    QTreeView* view = grid.View();
    // One row is measured so that the grid can be made high enough for 100 of them.
    const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
    grid.resize(320, rowHeight * 100 + 8);
    grid.show();
    QApplication::processEvents();
    // The image takes the viewport's size after the grid is shown and its events handled, when the
    // layout has settled.
    QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        QPainter painter(&image);
        view->viewport()->render(&painter);
    }
    State.counters["rows_shown"] = double(view->viewport()->height() / qMax(1, rowHeight));
}
BENCHMARK(BM_PaintColourRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin while it is constructed. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({
        {"BM_BuildInspectorRows", "", 100},
        {"BM_RefillAllValues", "", 5},
        {"BM_PaintColourRows", "", 5},
    });
}
