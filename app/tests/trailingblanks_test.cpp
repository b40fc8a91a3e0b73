// What moving the caret and editing do to trailing blanks, through the assembled window: a line
// the caret only passes keeps its bytes, blanks inside a PHP string, heredoc or nowdoc stay
// with an edit of their line, and an edited line of code still loses the blanks after its code.
// Each row checks the bytes Ctrl+S writes and the window's modified mark.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/statustexts.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace {

// The status bar's modified mark: empty when the window shows none.
QString ModifiedMark() {
    return ShellStatusBar()->StatusPanelModified()->text();
}

// The editor's text as it would be saved.
std::string TextOf(TCustomEasyEdit* Editor) {
    return Editor->Lines().GetTextAsStr().toStdString();
}

} // namespace

TEST(TrailingBlanks, OnlyEditedCodeLinesLoseThem) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const QByteArray Page = "<?php\n"
                            "// notes\n"
                            "$md = <<<EOT\n"
                            "line one  \n"
                            "    \n"
                            "EOT;\n"
                            "$raw = <<<'RAW'\n"
                            "raw line  \n"
                            "RAW;\n"
                            "$s = 'first  \n"
                            "second';\n"
                            "$x = 1;  \n";
    const struct {
        const char* Name;
        int Line; // where the caret starts
        int Column;
        const char* Steps;
        QByteArray After; // on disk after Ctrl+S
    } Rows[] = {
        // Passed up and down; then an edit elsewhere, so that the save writes the whole text.
        {"passed lines", 0, 0,
         "Down Down Down Down Down Down Down Down Down Down Down Up Up Up Up Up Up Up Up Up Up "
         "End '!' Down",
         QByteArray(Page).replace("// notes", "// notes!")},
        {"typing in a heredoc line", 3, 0, "'> ' Down Up Up",
         QByteArray(Page).replace("line one  ", "> line one  ")},
        {"typing on a blank heredoc line", 4, 4, "'  ' Up",
         QByteArray(Page).replace("\n    \nEOT;", "\n      \nEOT;")},
        {"Enter after a heredoc line's blanks", 3, 10, "Enter Up Down Down",
         QByteArray(Page).replace("line one  \n", "line one  \n\n")},
        {"typing in a nowdoc line", 7, 0, "'> ' Up",
         QByteArray(Page).replace("raw line  ", "> raw line  ")},
        {"typing in a string's first line", 9, 0, "'$t = 0; ' Down",
         QByteArray(Page).replace("$s = 'first  ", "$t = 0; $s = 'first  ")},
        {"typing in code", 11, 0, "'$y = 2; ' Up",
         QByteArray(Page).replace("$x = 1;  ", "$y = 2; $x = 1;")},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TChildForm* Form = OpenMarked("trailing.php", Page);
        ASSERT_NE(Form, nullptr);
        TCustomEasyEdit* Editor = Form->Editor();
        Editor->SetCurrentPosition(QPoint(Row.Column, Row.Line));
        QCoreApplication::processEvents();
        const QString File = Form->FName;
        if (QLatin1String(Row.Name) == QLatin1String("passed lines")) {
            // Before the edit: nothing changed, and the window says so.
            RunSteps(Editor, QStringLiteral("Down Down Down Down Down Down Down Down Down Down "
                                            "Down Up Up Up Up Up Up Up Up Up Up Up"));
            EXPECT_FALSE(Editor->Modified());
            EXPECT_TRUE(ModifiedMark().isEmpty()) << ModifiedMark().toStdString();
            EXPECT_EQ(TextOf(Editor), Page.toStdString());
            Editor->SetCurrentPosition(QPoint(0, 0));
        }
        RunSteps(Editor, QString::fromUtf8(Row.Steps));
        EXPECT_FALSE(ModifiedMark().isEmpty()) << "an edit shows no modified mark";
        PressKey(Editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
        EXPECT_EQ(FileBytes(File).toStdString(), Row.After.toStdString());
        EXPECT_TRUE(ModifiedMark().isEmpty()) << ModifiedMark().toStdString();
        // Moving on after the save leaves the saved text as it is.
        RunSteps(Editor, QStringLiteral("Up Down Down"));
        EXPECT_FALSE(Editor->Modified());
        EXPECT_EQ(TextOf(Editor), Row.After.toStdString());
        CloseAllTestDocuments();
    }
}

// The data after __halt_compiler(); holds any byte: an edit of its line and the caret leaving it
// take the spaces and tabs at the line's end, never a NUL or another control character.
TEST(TrailingBlanks, ControlCharactersAreText) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const QByteArray data("<?php\n"
                          "echo 1;\n"
                          "__halt_compiler();\n"
                          "ab\x00\x02\x1f\x7f\x00 \t\n"
                          "\x03\x00\n",
                          46);
    TChildForm* Form = OpenMarked("data.php", data);
    ASSERT_NE(Form, nullptr);
    TCustomEasyEdit* Editor = Form->Editor();
    Editor->SetCurrentPosition(QPoint(0, 3));
    QCoreApplication::processEvents();
    RunSteps(Editor, QStringLiteral("'x' Down Down Up Up Up"));
    PressKey(Editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(
        FileBytes(Form->FName).toHex().toStdString(),
        QByteArray("<?php\necho 1;\n__halt_compiler();\nxab\x00\x02\x1f\x7f\x00\n\x03\x00\n", 45)
            .toHex()
            .toStdString());
    CloseAllTestDocuments();
}

// An empty document edited and undone is empty again: no line break is left behind, not in the
// editor and not in the bytes saved. An edit after the undo, taken back too, keeps it empty.
TEST(TrailingBlanks, UndoGivesAnEmptyDocumentBackEmpty) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    for (const char* name : {"empty.php", "empty.txt", "empty.html"}) {
        SCOPED_TRACE(name);
        TChildForm* Form = OpenMarked(name, QByteArray());
        ASSERT_NE(Form, nullptr);
        TCustomEasyEdit* Editor = Form->Editor();
        RunSteps(Editor, QStringLiteral("'a' Ctrl+Z"));
        EXPECT_EQ(TextOf(Editor), "");
        EXPECT_EQ(Editor->Lines().Count(), 0);
        EXPECT_FALSE(Editor->Modified());
        // Redo gives the letter back on its line, and undo takes both away again.
        EXPECT_TRUE(Editor->CanRedo());
        RunSteps(Editor, QStringLiteral("Ctrl+Shift+Z"));
        EXPECT_EQ(TextOf(Editor), "a\n");
        RunSteps(Editor, QStringLiteral("Ctrl+Z"));
        EXPECT_EQ(Editor->Lines().Count(), 0);
        // Several edits taken back one by one, then saved: not a byte.
        RunSteps(Editor, QStringLiteral("'bc' Enter 'd' Ctrl+Z Ctrl+Z Ctrl+Z Ctrl+Z"));
        EXPECT_EQ(Editor->Lines().Count(), 0);
        RunSteps(Editor, QStringLiteral("'x' Back"));
        PressKey(Editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
        EXPECT_EQ(FileBytes(Form->FName).toStdString(), "");
        CloseAllTestDocuments();
    }
}
