// What a key costs in the assembled window, counted rather than timed: the characters read out
// of the line buffers, the index entries moved and the line flags read while the key and the events
// it posted are handled. A key in a document of 1,000,000 lines must cost what the same key costs
// in one of 10,000 lines, whatever lies above and below the caret. The Code Explorer is shown,
// as it is on a first start: its rebuild after each key must not read the whole text either.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/workcounters.h"
#include "navigation/codeexplorer.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A PHP file of Lines lines: a class of methods repeated, the caret's place in its middle.
QString MakePhpFile(int Lines) {
    const QString name = TestHome() + QStringLiteral("/cost%1.php").arg(Lines);
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray text = "<?php\n";
    int written = 1;
    int n = 0;
    while (written < Lines) {
        const QByteArray block = "class Shape" + QByteArray::number(n++) +
                                 " {\n"
                                 "\tprivate $width = 0;\n"
                                 "\tpublic function area($scale) {\n"
                                 "\t\t$this->width = $this->width * $scale; // grow\n"
                                 "\t\treturn array($this->width, \"w\" . $scale);\n"
                                 "\t}\n"
                                 "}\n";
        text += block;
        written += int(block.count('\n'));
    }
    f.write(text);
    return name;
}

struct TKey {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
    const char* Text;
    const char* Undo; // the key that takes it back, so the text stays as it was ("" none)
};

// Per key kind, the median of the work of each key: what it read and moved while it was handled
// and in the pause after it, where the timers it started (completion, hints, the toolbar, the
// highlighting pass) fire. Taking the key back again is not counted.
std::map<std::string, TWorkCounters> MeasureKeys(TCustomEasyEdit* Editor) {
    const TKey keys[] = {
        {"letter", Qt::Key_A, Qt::NoModifier, "a", "back"},
        {"digit", Qt::Key_7, Qt::NoModifier, "7", "back"},
        {"$", Qt::Key_Dollar, Qt::ShiftModifier, "$", "back"},
        {">", Qt::Key_Greater, Qt::ShiftModifier, ">", "back"},
        {"Enter", Qt::Key_Return, Qt::NoModifier, "\r", "back"},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", "a"},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, "", ""},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, "", ""},
        {"Down", Qt::Key_Down, Qt::NoModifier, "", ""},
    };
    const int settleMs = AppSettings.AutoCompleteDelay + 150;
    std::map<std::string, TWorkCounters> result;
    for (const TKey& k : keys) {
        std::vector<qint64> read, moved, states;
        for (int i = 0; i < 7; ++i) {
            const TWorkCounters before = ThreadWorkCounters();
            PressKey(Editor, k.Key, k.Mods, QString::fromLatin1(k.Text));
            RunEventsFor(settleMs);
            const TWorkCounters work = ThreadWorkCounters() - before;
            read.push_back(work.CharactersRead);
            moved.push_back(work.EntriesMoved);
            states.push_back(work.StatesRead);
            PressKey(Editor, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            if (QByteArray(k.Undo) == "back")
                PressKey(Editor, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
            else if (QByteArray(k.Undo) == "a")
                PressKey(Editor, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            RunEventsFor(settleMs);
        }
        std::nth_element(read.begin(), read.begin() + 3, read.end());
        std::nth_element(moved.begin(), moved.begin() + 3, moved.end());
        std::nth_element(states.begin(), states.begin() + 3, states.end());
        result[k.Name] = {read[3], moved[3], states[3]};
    }
    return result;
}

// Opens a file of Lines lines, puts the caret on a statement in its middle and lets the
// background pass highlight it all, then measures the keys there.
std::map<std::string, TWorkCounters> KeysInFileOf(int Lines) {
    TChildForm* form = OpenTestFile(MakePhpFile(Lines));
    EXPECT_NE(form, nullptr);
    if (!form)
        return {};
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    const int middle = editor->LineCount() / 2;
    int line = middle;
    while (line < editor->LineCount() &&
           !editor->Lines().GetStr(line).startsWith(QLatin1String("\t\treturn")))
        ++line;
    editor->SetCurrentPosition(QPoint(0, line));
    editor->EnsureCaretVisible();
    PressKey(editor, Qt::Key_End);
    QElapsedTimer clock;
    clock.start();
    while (editor->BackgroundParseRunning() && clock.elapsed() < 120000)
        RunEventsFor(10);
    auto result = MeasureKeys(editor);
    CloseAllTestDocuments();
    return result;
}

} // namespace

TEST(KeyCost, AKeyInAMillionLinesCostsWhatItCostsInTenThousand) {
    // Completion and hints come up soon after a key, so the pause after each key sees them.
    AppSettings.AutoCompleteDelay = 100;
    if (!TpnExplorer::Instance() || !TpnExplorer::Instance()->isVisible()) {
        QAction* show = TestProgram().Actions().Action(QStringLiteral("ActCodeExplorer"));
        ASSERT_NE(show, nullptr);
        show->trigger();
    }
    ASSERT_TRUE(TpnExplorer::Instance() && TpnExplorer::Instance()->isVisible());
    const auto small = KeysInFileOf(10000);
    const auto large = KeysInFileOf(1000000);
    for (const auto& [name, s] : small) {
        const TWorkCounters l = large.at(name);
        SCOPED_TRACE(name);
        std::printf("%-10s read %8lld / %8lld   moved %6lld / %6lld   states %7lld / %7lld\n",
                    name.c_str(), (long long)s.CharactersRead, (long long)l.CharactersRead,
                    (long long)s.EntriesMoved, (long long)l.EntriesMoved, (long long)s.StatesRead,
                    (long long)l.StatesRead);
        // Twice the work of the small document (and a little for a key that costs almost
        // nothing there) is the most a key may cost: the document's size must not show.
        EXPECT_LE(l.CharactersRead, 2 * s.CharactersRead + 2000)
            << "characters read: " << s.CharactersRead << " at 10,000 lines";
        EXPECT_LE(l.EntriesMoved, 2 * s.EntriesMoved + 5000)
            << "index entries moved: " << s.EntriesMoved << " at 10,000 lines";
        // The highlighting pass after an edit walks the lines it must see again, not every
        // current line below the caret.
        EXPECT_LE(l.StatesRead, 2 * s.StatesRead + 5000)
            << "line flags read: " << s.StatesRead << " at 10,000 lines";
    }
}
