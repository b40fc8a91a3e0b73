// Completion-list figures for 20,000 items: opening the list (every item parsed and measured)
// and narrowing and widening it as one key is typed and taken back.
#include "editor/view/easyeditor.h"
#include "editor/view/easypopup.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

namespace {

// Items as the program's completion shows them: the name in bold and a second column.
QStringList CompletionNames(int Count, const QString& Tail) {
    QStringList names;
    names.reserve(Count);
    for (int i = 0; i < Count; ++i)
        names << QString(QChar(u'a' + i % 26)) + QStringLiteral("name_%1").arg(i) + Tail;
    return names;
}

struct TCompletionBench {
    TEasyEdit Edit;
    QStringList Names[2];
    QStringList Items[2];
    int Set = 0;
    // Sized: the second column in a font size of its own, which only the RTF reader reads.
    explicit TCompletionBench(int Count, bool Sized = false) {
        const QString tail =
            Sized ? QStringLiteral("}|  {\\fs16 word}") : QStringLiteral("}|  {\\i word}");
        for (int s = 0; s < 2; ++s) {
            Names[s] = CompletionNames(Count, s ? QStringLiteral("_b") : QString());
            for (const QString& n : Names[s])
                Items[s] << QStringLiteral("{\\b ") + n + tail;
        }
        Edit.resize(800, 600);
        Edit.show();
        Edit.OnAutoComplete = [this](TCustomEasyEdit* Sender, QStringList& Strings, QChar,
                                     bool& AllowPopup, bool& FilterStrings) {
            Strings = Items[Set];
            Sender->PopupWindow().CodeStrings = Names[Set];
            AllowPopup = true;
            FilterStrings = true;
        };
    }
    ~TCompletionBench() { ClosePopup(false); }
    void Key(int QtKey, const QString& Text) {
        QKeyEvent press(QEvent::KeyPress, QtKey, Qt::NoModifier, Text);
        QCoreApplication::sendEvent(&Edit, &press);
    }
};

// A list of new items each time: nothing parsed before can be reused. Argument 1: items that
// go through the RTF reader.
void BM_OpenCompletionList20k(benchmark::State& State) {
    TCompletionBench b(20000, State.range(0) != 0);
    for (auto _ : State) {
        b.Set = 1 - b.Set;
        b.Edit.ExecAutoCompleteNow(u' ');
        State.PauseTiming();
        if (b.Edit.PopupListBox()->RowCount() != 20000)
            State.SkipWithError("the list did not open");
        ClosePopup(false);
        State.ResumeTiming();
    }
}
BENCHMARK(BM_OpenCompletionList20k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One letter typed (20,000 rows narrow to 770) and taken back (and widen to 20,000 again):
// the time of an iteration is that of two keys.
void BM_RefilterPerKeystroke20k(benchmark::State& State) {
    TCompletionBench b(20000);
    b.Edit.ExecAutoCompleteNow(u' ');
    for (auto _ : State) {
        b.Key(Qt::Key_B, QStringLiteral("b"));
        b.Key(Qt::Key_Backspace, QStringLiteral("\b"));
    }
    if (!b.Edit.PopupListVisible() || b.Edit.PopupListBox()->RowCount() != 20000)
        State.SkipWithError("the list closed");
    State.SetItemsProcessed(2 * State.iterations());
}
BENCHMARK(BM_RefilterPerKeystroke20k)->Unit(benchmark::kMillisecond);

} // namespace
