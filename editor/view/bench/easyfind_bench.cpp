// Search figures of the editor control: find-next through a million lines to a match at the
// end, replacing 100,000 matches in one document (one undo step), and marking a word that
// occurs 50,000 times.
#include "editor/model/easysettings.h"
#include "editor/view/easyeditor.h"

#include <benchmark/benchmark.h>

namespace {

TEasySearchSettings& BenchSearch(const QString& Text) {
    TEasySearchSettings& ss = *GetEasySearchSettings();
    const TEasySearchSettings fresh;
    ss.Assign(fresh);
    ss.SetTextToFind(Text);
    ss.SetShowNotFound(false);
    return ss;
}

struct TFindBench {
    TEasyEdit Edit;
    explicit TFindBench(const QString& Text) {
        Edit.resize(800, 600);
        Edit.show();
        Edit.Lines().SetText(Text);
    }
};

QString Repeat(const QString& Line, int Count, const QString& Last = QString()) {
    QString text;
    text.reserve(qsizetype(Line.size() + 1) * Count + Last.size());
    for (int i = 0; i < Count; ++i) {
        text += Line;
        text += u'\n';
    }
    return text + Last;
}

// One find-next from the top of a 1,000,000-line text whose only match is on its last line:
// plain text, and a pattern of the editor's own language ("+" one or more, "[...]" a class).
void BM_FindNextThrough1MLines(benchmark::State& State) {
    TFindBench b(Repeat(QStringLiteral("    $total = $total + compute($value, 42); // sum"),
                        1000000, QStringLiteral("needle")));
    const bool pattern = State.range(1) != 0;
    TEasySearchSettings& ss =
        BenchSearch(pattern ? QStringLiteral("ne+dl[a-e]") : QStringLiteral("needle"));
    ss.SetRegularExpr(pattern);
    ss.SetOrigin(sgFromCursor);
    ss.SetCaseSensitive(State.range(0) != 0);
    for (auto _ : State) {
        b.Edit.SetCurrentPosition(QPoint(0, 0));
        ss.SetFirstSearch(false);
        b.Edit.FindNext(26);
    }
    State.counters["line"] = b.Edit.CurrentPosition().y();
    State.SetLabel("goal < 200 ms");
}
BENCHMARK(BM_FindNextThrough1MLines)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"case", "regex"})
    ->Unit(benchmark::kMillisecond);

// Replace All of 100,000 matches (two on each of 50,000 lines), with a highlighter-free
// document and word wrap off; the undo steps it left are counted.
void BM_ReplaceAll100kMatches(benchmark::State& State) {
    const QString text =
        Repeat(QStringLiteral("$item = fetch($db, 'row') ?? fetch($db, 'x');"), 50000);
    TFindBench b(text);
    TEasySearchSettings& ss = BenchSearch(QStringLiteral("fetch"));
    ss.SetReplaceWith(QStringLiteral("load_row"));
    ss.SetPromptOnReplace(false);
    ss.SetReplaceAll(true);
    int count = 0;
    bool oneStep = true;
    for (auto _ : State) {
        State.PauseTiming();
        b.Edit.Lines().SetText(text);
        b.Edit.ClearUndo();
        b.Edit.SetCurrentPosition(QPoint(0, 0));
        State.ResumeTiming();
        b.Edit.ReplaceEx(count);
        State.PauseTiming();
        b.Edit.Undo();
        oneStep = oneStep && !b.Edit.CanUndo() &&
                  b.Edit.Lines().Get(49999) == b.Edit.Lines().Get(0) &&
                  b.Edit.Lines().Get(0).contains(QStringLiteral("fetch"));
        State.ResumeTiming();
    }
    State.counters["replaced"] = count;
    State.counters["one_undo_step"] = oneStep ? 1 : 0;
    State.SetLabel("goal < 2 s");
}
BENCHMARK(BM_ReplaceAll100kMatches)->Unit(benchmark::kMillisecond);

// Marking a word with 50,000 whole-word occurrences (and other words round them), then taking
// the marks away: the scan of the text and the repaint of what the window shows.
void BM_HighlightFindWords50k(benchmark::State& State) {
    TFindBench b(
        Repeat(QStringLiteral("if ($count > 0) { $count = $count - 1; } // counter"), 25000));
    const bool caseSensitive = State.range(0) != 0;
    for (auto _ : State) {
        b.Edit.HighlightFindWords(QStringLiteral("$count"), caseSensitive);
        State.PauseTiming();
        State.counters["words"] = double(b.Edit.WordsToHilight().size());
        State.ResumeTiming();
        b.Edit.UnHighlightFindWords();
    }
    State.SetLabel("goal < 5 ms");
}
BENCHMARK(BM_HighlightFindWords50k)->Arg(0)->Arg(1)->ArgName("case")->Unit(benchmark::kMillisecond);

} // namespace
