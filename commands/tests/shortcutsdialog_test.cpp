// The Keyboard Shortcuts dialog: the list, find, sorting, assigning with its refusals and
// questions, OK writing "keyboard.ini" and every other way out leaving it; the hot-key box.
#include "commands/dataactions.h"
#include "commands/shortcuts.h"
#include "commands/shortcutsdialog.h"
#include "commands/tests/shortcutstesting.h"
#include "editor/view/easykeymap.h"
#include "foundation/datafiles.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Drives the Keyboard Shortcuts dialog and its hot-key box without a user, by answering their
// questions from queues. A test puts keys in FKeys and replies in FReplies in the order they will
// be asked for, calls AssignShortcut, and then reads the rows, FAsked and FMessages. An assigned
// key stays in the dialog's rows until accept writes the file, and reaches the actions only
// through a later LoadKeyboardShortcuts. An empty queue means cancel or No, which ends the
// repeated asking.
class ShortcutsDialogTest : public TKeyboardFileTest {
protected:
    // Tests reach some commands by position, FActions[1] for ActFileOpen and FActions[5] for
    // ActPluginTools__Sort, so new commands belong at the end. CutMirror and ActAIClaudeCode are
    // here to show that the dialog does not list them.
    void SetUp() override {
        TKeyboardFileTest::SetUp();
        Add("ActFileSave", "&Save", "Ctrl+S");
        Add("ActFileOpen", "&Open...", "Ctrl+O");
        Add("ActFileSaveAll", "Save A&ll", "Shift+Ctrl+S");
        Add("CutMirror", "Cut", "Shift+Del");
        Add("ActAIClaudeCode", "Assistant", "");
        // The lower-case title and the missing key serve the sorting test: it has to come first by
        // title without regard to case, and first by key because its text is empty.
        Add("ActPluginTools__Sort", "align lines", "");
        Add("ActClose", "&Close", "Ctrl+F4");
        KBShortcutSources().LibrarySnippets = [] {
            return QList<TKBShortcutItem>{{Key("Ctrl+L"), "Header", [] {}}};
        };
        KBShortcutSources().Macros = [] {
            return QList<TKBShortcutItem>{{Key("Ctrl+M"), "Tidy up", {}}};
        };
        // Replies are used up one per question. With none left the answer is No, so an unexpected
        // question never moves a key.
        KBShortcutAsk = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                               QMessageBox::StandardButtons) {
            FMessages.append(Caption + u'|' + Text);
            if (FReplies.empty())
                return QMessageBox::No;
            const QMessageBox::StandardButton b = FReplies.front();
            FReplies.pop_front();
            return b;
        };
        FDialog = std::make_unique<TfmShortcuts>();
        FDialog->OnActions = [this] { return FActions; };
        // Shortcut goes both ways: it comes in as the key the box opens with, which FAsked
        // records, and goes out as the key chosen. Returning false stands for Cancel and leaves it
        // unchanged.
        FDialog->OnAskShortcut = [this](quint16& Shortcut) {
            FAsked.append(EasyShortCutToText(Shortcut));
            if (FKeys.empty())
                return false;
            Shortcut = FKeys.front();
            FKeys.pop_front();
            return true;
        };
    }
    // The dialog goes first because its callbacks use the fixture's actions. As a member it would
    // otherwise live on until after the base TearDown.
    void TearDown() override {
        FDialog.reset();
        TKeyboardFileTest::TearDown();
    }

    // Gives each row as "title=key" in the order shown, so one comparison covers content and
    // sorting.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < FDialog->lvActions->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* r = FDialog->lvActions->topLevelItem(i);
            rows << r->text(0) + u'=' + r->text(1);
        }
        return rows;
    }
    QString Selected() const {
        const auto s = FDialog->lvActions->selectedItems();
        return s.isEmpty() ? QString() : s.first()->text(0);
    }
    // Looks the row up by command name, not title. The rows must exist already, through
    // LoadShortcuts or by showing the dialog.
    void Select(const char* Name) {
        QTreeWidgetItem* row = FDialog->RowOf(QString::fromLatin1(Name));
        ASSERT_TRUE(row);
        FDialog->lvActions->clearSelection();
        FDialog->lvActions->setCurrentItem(row);
        row->setSelected(true);
    }
    QStringList Changes() const { return Section("ShortcutChanges"); }

    std::unique_ptr<TfmShortcuts> FDialog;
    QStringList FAsked;
    std::deque<QMessageBox::StandardButton> FReplies;
    std::deque<quint16> FKeys;
};

TEST_F(ShortcutsDialogTest, ListsTheActCommandsAndSelectsTheOneAsked) {
    FDialog->ActionToSelect = QStringLiteral("ActPluginTools__Sort");
    // ActionToSelect is read here, so it has to be set before. Titles lose their "&" but keep the
    // dots, and keys are shown as "Ctrl+Shift+S" where the file has "Shift+Ctrl+S".
    FDialog->LoadShortcuts();
    EXPECT_EQ(Rows(), (QStringList{"Save=Ctrl+S", "Open...=Ctrl+O", "Save All=Ctrl+Shift+S",
                                   "align lines=", "Close=Ctrl+F4"}));
    EXPECT_EQ(Selected(), "align lines");
    EXPECT_TRUE(FDialog->btnAssign->isEnabled());
}

TEST_F(ShortcutsDialogTest, AssignAndOkWritesTheChange) {
    FDialog->LoadShortcuts();
    Select("ActPluginTools__Sort");
    FKeys = {Key("Shift+Ctrl+K")};
    FDialog->AssignShortcut();
    // The box opened with the row's present key, which is none.
    EXPECT_EQ(FAsked, QStringList{""});
    EXPECT_EQ(FDialog->RowOf("ActPluginTools__Sort")->text(1), "Ctrl+Shift+K");
    // Only the list changed so far.
    EXPECT_EQ(ActionShortCut(FActions[5]), 0);
    EXPECT_FALSE(QFile::exists(KeyboardFileName()));
    FDialog->accept();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(Changes(), QStringList{"ActPluginTools__Sort=Shift+Ctrl+K"});
    // Applied as the dialog's opener does after it closes.
    LoadKeyboardShortcuts(FActions, false);
    EXPECT_EQ(ActionShortCut(FActions[5]), Key("Shift+Ctrl+K"));
}

TEST_F(ShortcutsDialogTest, MovingAKeyFromAnotherCommandAsksFirst) {
    FDialog->LoadShortcuts();
    Select("ActFileSaveAll");
    // No: the box opens again with the key tried; the second time Yes moves the key.
    FKeys = {Key("Ctrl+S"), Key("Ctrl+S")};
    FReplies = {QMessageBox::No, QMessageBox::Yes};
    // One call covers both rounds. The box first opens with the row's own key and, after No, with
    // the refused Ctrl+S, so the user can go on from there.
    FDialog->AssignShortcut();
    EXPECT_EQ(FAsked, (QStringList{"Shift+Ctrl+S", "Ctrl+S"}));
    const QString question = QStringLiteral(
        "Keyboard Shortcuts|The specified key combination is already assigned to the command "
        "\"Save\".\r\n\r\nWould you like to reassign it?");
    EXPECT_EQ(FMessages, (QStringList{question, question}));
    // Yes moves the key instead of copying it: the former holder is left empty, and accept records
    // both rows as changes.
    EXPECT_EQ(FDialog->RowOf("ActFileSave")->text(1), "");
    EXPECT_EQ(FDialog->RowOf("ActFileSaveAll")->text(1), "Ctrl+S");
    FDialog->accept();
    EXPECT_EQ(Changes(), (QStringList{"ActFileSave=", "ActFileSaveAll=Ctrl+S"}));
}

// Keys held by snippets and macros cannot be moved from here, so there is no Yes or No, just a
// message and another try.
TEST_F(ShortcutsDialogTest, KeysOfSnippetsAndMacrosAreRefused) {
    FDialog->LoadShortcuts();
    Select("ActFileOpen");
    FKeys = {Key("Ctrl+L"), Key("Ctrl+M")}; // then cancelled
    FDialog->AssignShortcut();
    // Two refused keys and then a third opening, which finds FKeys empty and counts as cancelled.
    // The row keeps Ctrl+O.
    EXPECT_EQ(FAsked.size(), 3);
    const QString rest = QStringLiteral("\".\r\n\r\nPlease enter a different key combination.");
    EXPECT_EQ(FMessages, (QStringList{"Keyboard Shortcuts|The specified key combination is already "
                                      "assigned to the snippet \"Header" +
                                          rest,
                                      "Keyboard Shortcuts|The specified key combination is already "
                                      "assigned to the macro \"Tidy up" +
                                          rest}));
    EXPECT_EQ(FDialog->RowOf("ActFileOpen")->text(1), "Ctrl+O");
}

TEST_F(ShortcutsDialogTest, ClearedKeyIsAcceptedAndLeavesNoLine) {
    FDialog->LoadShortcuts();
    Select("ActFileOpen");
    // A 0 in the queue is an accepted empty key and removes the shortcut. An empty queue would be
    // Cancel and leave the row alone.
    FKeys = {0};
    FDialog->AssignShortcut();
    EXPECT_EQ(FDialog->RowOf("ActFileOpen")->text(1), "");
    FDialog->accept();
    EXPECT_EQ(Changes(), QStringList{"ActFileOpen="});
    TMemDataFile file(KeyboardFileName());
    // Checks that the line is absent, not merely empty: the snapshot lists only commands with a
    // key, while the removal itself is in "ShortcutChanges".
    EXPECT_FALSE(file.ValueExists(QStringLiteral("Shortcuts"), QStringLiteral("ActFileOpen")));
}

// The rows are Save, Open..., Save All, align lines, Close. From Save the search finds Save All;
// from there nothing follows, so it starts again at the top. From the last row it does not wrap,
// and a text without a match leaves the selection where it is.
TEST_F(ShortcutsDialogTest, FindNextWrapsOnceAndStopsAfterTheLastRow) {
    FDialog->LoadShortcuts();
    FDialog->edFind->setText(QStringLiteral("SAVE")); // typing searches from the top
    EXPECT_EQ(Selected(), "Save");
    FDialog->FindNext();
    EXPECT_EQ(Selected(), "Save All");
    FDialog->FindNext(); // wraps to the top
    EXPECT_EQ(Selected(), "Save");
    Select("ActClose"); // the last row: nothing after it
    FDialog->FindNext();
    EXPECT_EQ(Selected(), "Close");
    FDialog->edFind->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(Selected(), "Close");
}

// Enter searches in the find box and assigns in the list; neither answers the dialog.
TEST_F(ShortcutsDialogTest, EnterInTheFindBoxAndInTheList) {
    FDialog->show();
    FDialog->edFind->setText(QStringLiteral("save"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The event goes straight to the find box. Typing had already selected Save, so Enter moves on
    // to the next match, Save All.
    QApplication::sendEvent(FDialog->edFind, &enter);
    EXPECT_EQ(Selected(), "Save All");
    FKeys = {quint16(Key("Alt+A"))};
    QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The list assigns to the row the search has selected, so the key from FKeys lands on Save
    // All.
    QApplication::sendEvent(FDialog->lvActions, &enter2);
    EXPECT_EQ(FDialog->RowOf("ActFileSaveAll")->text(1), "Alt+A");
    // Had either Enter reached the default button, the dialog would have closed or written the
    // file.
    EXPECT_TRUE(FDialog->isVisible());
    EXPECT_FALSE(QFile::exists(KeyboardFileName()));
}

TEST_F(ShortcutsDialogTest, FileThatCannotBeWrittenKeepsTheDialogOpen) {
    // "/dev/null" is not a folder, so no file can be created below it, whatever rights the test
    // runs with.
    SetKeyboardFileName(QStringLiteral("/dev/null/keyboard.ini"));
    FDialog->show();
    // A failed write shows one message and does not close the dialog, so the keys assigned in it
    // are not lost.
    FDialog->accept();
    EXPECT_TRUE(FDialog->isVisible());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].startsWith(QLatin1String("Keyboard Shortcuts|")));
    FDialog->reject();
}

TEST_F(ShortcutsDialogTest, SortingTheSameColumnTwiceReverses) {
    FDialog->LoadShortcuts();
    // Column 1 is sorted as text: the empty key comes first, and "Ctrl+S" comes before
    // "Ctrl+Shift+S" because it is its beginning.
    FDialog->SortByColumn(1);
    EXPECT_EQ(Rows(), (QStringList{"align lines=", "Close=Ctrl+F4", "Open...=Ctrl+O", "Save=Ctrl+S",
                                   "Save All=Ctrl+Shift+S"}));
    FDialog->SortByColumn(1);
    EXPECT_EQ(Rows(), (QStringList{"Save All=Ctrl+Shift+S", "Save=Ctrl+S", "Open...=Ctrl+O",
                                   "Close=Ctrl+F4", "align lines="}));
    EXPECT_TRUE(FDialog->Descending);
    FDialog->SortByColumn(0); // another column: ascending, without regard to case
    EXPECT_EQ(Rows().first(), "align lines=");
    EXPECT_FALSE(FDialog->Descending);
}

TEST_F(ShortcutsDialogTest, EveryWayOutButOkLeavesTheFile) {
    const QByteArray before = "[Shortcuts]\r\nActFileSave=Ctrl+S\r\n";
    {
        QFile f(KeyboardFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    enum { CloseButton, Escape, CloseBox };
    // The three ways are the Close button, the Escape key and closing the window itself. Each
    // round assigns a key first, so there is a change that could be written by mistake.
    for (int way : {CloseButton, Escape, CloseBox}) {
        SCOPED_TRACE(way);
        FDialog->show();
        Select("ActFileOpen");
        FKeys = {Key("Ctrl+J")};
        FDialog->AssignShortcut();
        if (way == CloseButton)
            FDialog->btnClose->click();
        else if (way == Escape) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(FDialog.get(), &esc);
        } else
            FDialog->close();
        EXPECT_EQ(FDialog->result(), QDialog::Rejected);
        EXPECT_FALSE(FDialog->isVisible());
        QFile f(KeyboardFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compares bytes, not keys: a save with the same keys would still show, because it adds
        // the changes section.
        EXPECT_EQ(f.readAll(), before);
    }
}

// Saving without the dialog takes the commands from the shared sources and the keys from the
// actions. The dialog is destroyed first to show that it plays no part.
TEST_F(ShortcutsDialogTest, SaveKeyboardShortcutsWritesThePresentKeys) {
    KBShortcutSources().Actions = [this] { return FActions; };
    SetActionShortCut(FActions[1], Key("Alt+O"));
    FDialog.reset();
    EXPECT_TRUE(SaveKeyboardShortcuts());
    EXPECT_EQ(Changes(), QStringList{"ActFileOpen=Alt+O"});
}

// Valid says whether the shown key may be confirmed, and the OK button follows it. Taken says
// whether the box claims the key for itself. "A" alone is taken and shown but cannot be confirmed,
// while F3 alone can.
TEST(HotKeyEditTest, TakesOneCombination) {
    struct Case {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Text;
        bool Valid;
        bool Taken;
    } cases[] = {
        {"Shift+Ctrl+S", Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier, "Ctrl+Shift+S", true,
         true},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+Backspace", true, true},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, "Ctrl+Return", true, true},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, "Shift+Space", true, true},
        {"A alone", Qt::Key_A, Qt::NoModifier, "A", false, true},
        {"F3 alone", Qt::Key_F3, Qt::NoModifier, "F3", true, true},
        {"Enter alone answers the dialog", Qt::Key_Return, Qt::NoModifier, "Ctrl+Q", true, false},
        {"Backspace alone clears", Qt::Key_Backspace, Qt::NoModifier, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TfmShortcutAssign dialog;
        // Starts from a known key so that an ignored press is visible: Enter alone is not taken
        // and leaves "Ctrl+Q", while Backspace alone clears it. The empty box is still valid,
        // which is how a shortcut gets removed.
        dialog.HotKey->SetShortCut(Key("Ctrl+Q"));
        // Qt sends ShortcutOverride before it treats a press as a shortcut. Accepting it makes the
        // key arrive as an ordinary press, so the box can record combinations that are bound
        // elsewhere.
        QKeyEvent over(QEvent::ShortcutOverride, c.Key, c.Mods);
        QApplication::sendEvent(dialog.HotKey, &over);
        EXPECT_EQ(over.isAccepted(), c.Taken);
        QKeyEvent press(QEvent::KeyPress, c.Key, c.Mods);
        QApplication::sendEvent(dialog.HotKey, &press);
        EXPECT_EQ(dialog.HotKey->text(), QLatin1String(c.Text));
        EXPECT_EQ(dialog.HotKey->IsValid(), c.Valid);
        EXPECT_EQ(dialog.btnOK->isEnabled(), c.Valid);
    }
}

} // namespace
