// Special Chars to Entities and Entities to Special Chars on a 1 MB selection of an editor, by the
// shipped table in one pass (the table read as each command reads it), beside the table's lines
// applied one after the other to the whole text.
#include "commands/markupcommands.h"
#include "commands/tests/entitypasses.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "shell/appfolders.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// About 1 MB of page text: prose, accented letters, typographic marks, symbols, markup
// characters, mathematical letters beyond the basic plane.
QString EntitiesBenchText() {
    const QString line = QString::fromUtf8(
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBB\xC3\xA9"
        "e \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D "
        "\xC2\xA9 2025 \xE2\x82\xAC"
        "5 a<b & c>d \xCE\xB1\xCE\xB2\xCE\xB3 \xE2\x86\x92 \xE2\x88\x9E "
        "\xF0\x9D\x94\x84\xF0\x9D\x95\xAB plain words of an ordinary paragraph.\r\n");
    QString text;
    text.reserve(1024 * 1024 + line.size());
    while (text.size() < 1024 * 1024)
        text += line;
    return text;
}

QString EntitiesTableFile() {
    return ProgramFolder() + QStringLiteral("data/entities.ini");
}

void BM_EntitiesSelectionRoundTrip(benchmark::State& State) {
    const QString text = EntitiesBenchText();
    TEasyEdit edit;
    for (auto _ : State) {
        State.PauseTiming();
        edit.Lines().SetText(text);
        State.ResumeTiming();
        edit.SelectAll();
        edit.SetSelText(ConvertHTMLEntities(edit.SelText(), false));
        edit.SelectAll();
        edit.SetSelText(ConvertHTMLEntities(edit.SelText(), true));
        State.PauseTiming();
        if (edit.Lines().Text() != text)
            State.SkipWithError("the text did not come back as it was");
        State.ResumeTiming();
    }
    State.counters["units"] = double(text.size());
}
BENCHMARK(BM_EntitiesSelectionRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same conversions as the table's lines, one whole-text replacement each (reading in the
// reverse order, which gives the text back).
void BM_EntitiesRoundTripLineByLine(benchmark::State& State) {
    const QString text = EntitiesBenchText();
    QStringList lines;
    TMemDataFile(EntitiesTableFile()).ReadSectionValues(QStringLiteral("Replacement"), lines);
    for (auto _ : State) {
        const QString coded = entitypasses::Apply(lines, text, false, false);
        const QString back = entitypasses::Apply(lines, coded, true, true);
        State.PauseTiming();
        if (back != text)
            State.SkipWithError("the text did not come back as it was");
        State.ResumeTiming();
    }
}
BENCHMARK(BM_EntitiesRoundTripLineByLine)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
