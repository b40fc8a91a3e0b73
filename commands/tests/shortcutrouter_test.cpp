// The main window's key routing: the order of the handlers, the action lists, and the windows
// whose keys run no commands.
#include "commands/dataactions.h"
#include "commands/shortcutrouter.h"
#include "commands/shortcuts.h"
#include "documents/childform.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "shell/floatingwindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ShortcutRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // FMain owns the edit and deletes it, so nothing here frees it.
        FEdit = new QLineEdit(&FMain);
        // Focus is simulated: the flag must be set and the widget must be FEdit, so no window has
        // to be shown or activated.
        FRouter.OnEditorFocused = [this](QWidget* W) { return FEditorFocused && W == FEdit; };
        // The editor claims no key in this fixture, so the window's handlers and lists get each
        // one; pending two-key commands are tested with a real editor in ShortcutRouterEditorTest.
        FRouter.OnEditorTakesKey = [](QWidget*, quint16, int) { return false; };
        FRouter.OnCompletionListOpen = [this] { return FCompletion; };
        FRouter.OnCloseCompletionList = [this] { FRan << "close list"; };
        FRouter.OnCopy = [this] { FRan << "copy"; };
        FRouter.OnCut = [this] { FRan << "cut"; };
        FRouter.OnPaste = [this] { FRan << "paste"; };
        FRouter.OnCloseDocument = [this] { FRan << "close"; };
        // Returning false passes the key on to the action lists. With FSnippetKey left at 0 no
        // snippet is bound, and the keys the tests press reach the commands.
        FRouter.OnExecuteKeyBound = [this](quint16 Key) {
            if (Key != FSnippetKey)
                return false;
            FRan << "snippet";
            return true;
        };
        // The list is read when the router asks for it, so actions a test adds after SetUp take
        // part too.
        FRouter.OnActions = [this] { return FActions; };
        // The lists in their order: alStandard, alTools, alMarkup, alCSS.
        Add("ActFileSave", "Ctrl+S");
        Add("ActFindNext", "F3");
        // Ctrl+/ is both the main and a secondary key here; one press must still run the command
        // once.
        Add("ActLineComment", "Ctrl+/", {"Ctrl+/"});
        // Shares Ctrl+Q with the next action on purpose: the earlier entry wins while it is
        // enabled and visible.
        Add("ActSelectTag", "Ctrl+Q");
        Add("ActCSSSelSel", "Ctrl+Q");
    }

    // Appends at the end of FActions, so an action added later loses to an earlier one with the
    // same key. The object name serves both as the word recorded in FRan and as the key for A().
    QAction* Add(const char* Name, const char* Key, const QStringList& Secondary = {}) {
        auto* a = new QAction(QString::fromLatin1(Name), &FMain);
        a->setObjectName(QString::fromLatin1(Name));
        SetActionShortCut(a, EasyTextToShortCut(QString::fromLatin1(Key)));
        SetActionSecondaryShortCuts(a, Secondary);
        QObject::connect(a, &QAction::triggered, [this, a] { FRan << a->objectName(); });
        FActions.append(a);
        return a;
    }
    // Gives null for an unknown name, and the tests use the result unchecked, so the name must
    // have been added before.
    QAction* A(const char* Name) const {
        for (QAction* a : FActions)
            if (a->objectName() == QLatin1String(Name))
                return a;
        return nullptr;
    }
    // Calls the router directly, with no delivery by Qt: a key that is not taken goes nowhere, and
    // the target's contents stay as they are.
    bool Press(QWidget* Target, int QtKey, Qt::KeyboardModifiers Mods) {
        const QKeyEvent e(QEvent::KeyPress, QtKey, Mods);
        return FRouter.HandleKey(Target, e);
    }
    // A key pressed in a control, and the commands it ran (none: the key was not taken).
    struct TargetCase {
        const char* Name;
        QWidget* Target;
        int Key;
        Qt::KeyboardModifiers Mods;
        QStringList Ran;
    };
    // The array is taken by reference so that its length N is deduced from the table.
    template <size_t N> void ExpectPresses(const TargetCase (&Cases)[N]) {
        for (const TargetCase& c : Cases) {
            SCOPED_TRACE(c.Name);
            FRan.clear();
            // The expected result follows from the list: an empty Ran means HandleKey must return
            // false. A key swallowed without running anything therefore fails.
            EXPECT_EQ(Press(c.Target, c.Key, c.Mods), !c.Ran.isEmpty());
            EXPECT_EQ(FRan, c.Ran);
        }
    }

    // Declared before FRouter, which is built with its address; members are destroyed in reverse
    // order, so the window outlives the router.
    QWidget FMain;
    QLineEdit* FEdit;
    TShortcutRouter FRouter{&FMain};
    QList<QAction*> FActions;
    QStringList FRan;
    bool FEditorFocused = false;
    bool FCompletion = false;
    quint16 FSnippetKey = 0;
};

TEST_F(ShortcutRouterTest, FirstEnabledVisibleActionOfTheListsRuns) {
    EXPECT_TRUE(Press(FEdit, Qt::Key_Q, Qt::ControlModifier));
    EXPECT_EQ(FRan, QStringList{"ActSelectTag"});
    FRan.clear();
    // A disabled action does not use up the key: the search goes on to the next one with Ctrl+Q.
    A("ActSelectTag")->setEnabled(false);
    EXPECT_TRUE(Press(FEdit, Qt::Key_Q, Qt::ControlModifier));
    EXPECT_EQ(FRan, QStringList{"ActCSSSelSel"});
    FRan.clear();
    A("ActCSSSelSel")->setVisible(false);
    // One action is disabled and the other hidden, so nobody takes Ctrl+Q and it is left to the
    // control.
    EXPECT_FALSE(Press(FEdit, Qt::Key_Q, Qt::ControlModifier));
    EXPECT_FALSE(Press(FEdit, Qt::Key_Q, Qt::NoModifier)); // typed text
    EXPECT_TRUE(FRan.isEmpty());
}

TEST_F(ShortcutRouterTest, SlashSecondaryRunsFromTheKeypadToo) {
    EXPECT_TRUE(Press(FEdit, Qt::Key_Slash, Qt::ControlModifier));
    // The keypad flag is ignored in the match, but Ctrl is still required, as the Alt press below
    // shows.
    EXPECT_TRUE(Press(FEdit, Qt::Key_Slash, Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_FALSE(Press(FEdit, Qt::Key_Slash, Qt::AltModifier | Qt::KeypadModifier));
    EXPECT_EQ(FRan, (QStringList{"ActLineComment", "ActLineComment"}));
}

TEST_F(ShortcutRouterTest, HandlersBeforeTheLists) {
    // The editor and the control "elsewhere" are no text boxes, which keep their own keys.
    QWidget control(&FMain);
    // Replaces the fixture's check, which knows only FEdit, so that the plain control can play the
    // editor.
    FRouter.OnEditorFocused = [&](QWidget* W) { return FEditorFocused && W == &control; };
    // These two compete with the callbacks: "copy" in FRan means the handler ran, "ActCopy" that
    // the key fell through to the lists. For Ctrl+F4 the expected "close" shows that the handler
    // comes before ActClose.
    Add("ActCopy", "Ctrl+C");
    Add("ActClose", "Ctrl+F4");
    struct Case {
        const char* Name;
        bool EditorFocused;
        bool Completion;
        int Key;
        Qt::KeyboardModifiers Mods;
        QStringList Ran;
    } cases[] = {
        {"copy in the editor", true, false, Qt::Key_C, Qt::ControlModifier, {"copy"}},
        {"copy elsewhere", false, false, Qt::Key_C, Qt::ControlModifier, {"ActCopy"}},
        {"copy with the list open", false, true, Qt::Key_C, Qt::ControlModifier, {"ActCopy"}},
        {"cut with the list open",
         false,
         true,
         Qt::Key_X,
         Qt::ControlModifier,
         {"close list", "cut"}},
        {"paste in the editor", true, false, Qt::Key_V, Qt::ControlModifier, {"paste"}},
        {"Shift+Ctrl+V is no paste",
         true,
         false,
         Qt::Key_V,
         Qt::ControlModifier | Qt::ShiftModifier,
         {}},
        {"Ctrl+F4", false, true, Qt::Key_F4, Qt::ControlModifier, {"close list", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FRan.clear();
        // Both flags are set for each case before the press, since the callbacks read them during
        // HandleKey. With the list open, cut must record "close list" before "cut", while copy
        // leaves the list alone.
        FEditorFocused = c.EditorFocused;
        FCompletion = c.Completion;
        EXPECT_EQ(Press(&control, c.Key, c.Mods), !c.Ran.isEmpty());
        EXPECT_EQ(FRan, c.Ran);
    }
}

// A text box other than the editor keeps its own editing keys; the keys it has no use for
// still run commands, and so do the editing keys in a control that is no text box.
TEST_F(ShortcutRouterTest, TextBoxesKeepTheirEditingKeys) {
    QPlainTextEdit plain(&FMain);
    QSpinBox spin(&FMain);
    QComboBox combo(&FMain);
    // Only an editable combo box has an inner line edit; without this, lineEdit() in the table
    // would be null.
    combo.setEditable(true);
    QLineEdit readOnly(&FMain);
    // A read-only box can still copy, so it keeps Ctrl+C, but it has no use for paste and Ctrl+V
    // goes to the command.
    readOnly.setReadOnly(true);
    QWidget control(&FMain);
    // Gives every editing key a rival command, such as "Act Ctrl+A". Without one, an empty Ran
    // would prove nothing, as no command could have run anyway.
    for (const char* key :
         {"Ctrl+A", "Ctrl+Z", "Ctrl+Y", "Ctrl+C", "Ctrl+X", "Ctrl+V", "Home", "End", "Del", "BkSp"})
        Add((QByteArray("Act ") + key).constData(), key);
    const TargetCase cases[] = {
        {"line edit Ctrl+A", FEdit, Qt::Key_A, Qt::ControlModifier, {}},
        {"line edit Ctrl+Z", FEdit, Qt::Key_Z, Qt::ControlModifier, {}},
        {"line edit Ctrl+Y", FEdit, Qt::Key_Y, Qt::ControlModifier, {}},
        {"line edit Ctrl+C", FEdit, Qt::Key_C, Qt::ControlModifier, {}},
        {"line edit Ctrl+X", FEdit, Qt::Key_X, Qt::ControlModifier, {}},
        {"line edit Ctrl+V", FEdit, Qt::Key_V, Qt::ControlModifier, {}},
        {"line edit Home", FEdit, Qt::Key_Home, Qt::NoModifier, {}},
        {"line edit End", FEdit, Qt::Key_End, Qt::NoModifier, {}},
        {"line edit Delete", FEdit, Qt::Key_Delete, Qt::NoModifier, {}},
        {"line edit Backspace", FEdit, Qt::Key_Backspace, Qt::NoModifier, {}},
        {"line edit F3", FEdit, Qt::Key_F3, Qt::NoModifier, {"ActFindNext"}},
        {"line edit Ctrl+S", FEdit, Qt::Key_S, Qt::ControlModifier, {"ActFileSave"}},
        {"plain text Ctrl+A", &plain, Qt::Key_A, Qt::ControlModifier, {}},
        {"plain text Ctrl+V", &plain, Qt::Key_V, Qt::ControlModifier, {}},
        {"plain text Delete", &plain, Qt::Key_Delete, Qt::NoModifier, {}},
        {"plain text Ctrl+S", &plain, Qt::Key_S, Qt::ControlModifier, {"ActFileSave"}},
        {"spin box Ctrl+Z", &spin, Qt::Key_Z, Qt::ControlModifier, {}},
        {"spin box Backspace", &spin, Qt::Key_Backspace, Qt::NoModifier, {}},
        {"combo box Ctrl+A", &combo, Qt::Key_A, Qt::ControlModifier, {}},
        {"combo box's edit End", combo.lineEdit(), Qt::Key_End, Qt::NoModifier, {}},
        {"read-only box Ctrl+C", &readOnly, Qt::Key_C, Qt::ControlModifier, {}},
        {"read-only box Ctrl+V", &readOnly, Qt::Key_V, Qt::ControlModifier, {"Act Ctrl+V"}},
        {"no text box Ctrl+A", &control, Qt::Key_A, Qt::ControlModifier, {"Act Ctrl+A"}},
        {"no text box Delete", &control, Qt::Key_Delete, Qt::NoModifier, {"Act Del"}},
    };
    ExpectPresses(cases);

    // Through the application: the keys edit the box.
    FRan.clear();
    // From here the router sees events before the controls do, until the filter is removed at the
    // end of the test.
    qApp->installEventFilter(&FRouter);
    FMain.show();
    FEdit->setFocus();
    FEdit->setText(QStringLiteral("abc"));
    // The text is the control character that goes with Ctrl+A, as in a real key event.
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    QApplication::sendEvent(FEdit, &all);
    EXPECT_EQ(FEdit->selectedText(), "abc");
    // Backspace removes the whole selection, "abc" to "", which also proves that Ctrl+A reached
    // the edit. Undo then brings "abc" back.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(FEdit, &back);
    EXPECT_EQ(FEdit->text(), "");
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
    QApplication::sendEvent(FEdit, &undo);
    EXPECT_EQ(FEdit->text(), "abc");
    EXPECT_TRUE(FRan.isEmpty());
    qApp->removeEventFilter(&FRouter);
}

TEST_F(ShortcutRouterTest, KeyBoundSnippetTakesTheKeyFromTheCommand) {
    // The same key as ActFileSave, so the result shows which of the two is asked first.
    FSnippetKey = EasyTextToShortCut(QStringLiteral("Ctrl+S"));
    EXPECT_TRUE(Press(FEdit, Qt::Key_S, Qt::ControlModifier));
    EXPECT_EQ(FRan, QStringList{"snippet"});
}

TEST_F(ShortcutRouterTest, WindowsThatRunCommands) {
    QDialog modal(&FMain);
    modal.setModal(true);
    // Declared after its parent, as are the other edits here: locals are destroyed in reverse
    // order, so the child leaves its parent before the parent could delete it.
    QLineEdit inModal(&modal);
    QDialog find(&FMain);
    // The mark lets F3 through from this dialog, while Ctrl+C stays with its edit.
    SetShortcutFormKind(&find, sfkFindDialog);
    QLineEdit inFind(&find);
    QWidget sql;
    SetShortcutFormKind(&sql, sfkSqlBrowser);
    QLineEdit inSql(&sql);
    // A separate top-level window with no kind set: its keys run no commands.
    QWidget stranger;
    QLineEdit inStranger(&stranger);
    QDockWidget panel(&FMain);
    // Floating makes the panel a window of its own, yet its keys still count as the main window's.
    panel.setFloating(true);
    QLineEdit inPanel(&panel);
    TfmFloating floating(nullptr);
    QLineEdit inFloating(&floating);
    // Gives Ctrl+C a command to run, so the dialog cases show that it was held back.
    Add("ActCopy", "Ctrl+C");
    FEditorFocused = true; // the active editor's focus does not reach other windows

    const TargetCase cases[] = {
        {"modal dialog Ctrl+C", &inModal, Qt::Key_C, Qt::ControlModifier, {}},
        {"modal dialog F3", &inModal, Qt::Key_F3, Qt::NoModifier, {}},
        {"find dialog Ctrl+C", &inFind, Qt::Key_C, Qt::ControlModifier, {}},
        {"find dialog F3", &inFind, Qt::Key_F3, Qt::NoModifier, {"ActFindNext"}},
        {"sql browser F3", &inSql, Qt::Key_F3, Qt::NoModifier, {}},
        {"another window Ctrl+S", &inStranger, Qt::Key_S, Qt::ControlModifier, {}},
        {"floating panel Ctrl+S", &inPanel, Qt::Key_S, Qt::ControlModifier, {"ActFileSave"}},
        {"floating documents Ctrl+S", &inFloating, Qt::Key_S, Qt::ControlModifier, {"ActFileSave"}},
    };
    ExpectPresses(cases);
}

// Through the application: the key reaches the line edit of a modal dialog untouched, and in
// the main window the command takes it before the focused control.
TEST_F(ShortcutRouterTest, EventFilterOnTheApplication) {
    qApp->installEventFilter(&FRouter);
    QDialog modal(&FMain);
    QLineEdit inModal(&modal);
    inModal.setText(QStringLiteral("abc"));
    modal.setModal(true);
    modal.show();
    inModal.setFocus();
    inModal.selectAll();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&inModal, &copy);
    // The first copy ran with no command on Ctrl+C; now there is one, and the dialog's edit must
    // still get the key.
    Add("ActCopy", "Ctrl+C");
    QKeyEvent copy2(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // Emptied so that the "abc" found below can only come from the second copy.
    QApplication::clipboard()->clear();
    QApplication::sendEvent(&inModal, &copy2);
    EXPECT_TRUE(FRan.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), "abc");
    modal.hide();

    FMain.show();
    FEdit->setFocus();
    FEdit->setText(QString());
    QKeyEvent save(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    QApplication::sendEvent(FEdit, &save);
    EXPECT_EQ(FRan, QStringList{"ActFileSave"});
    // A plain letter matches no command, so the filter lets it through and the edit inserts it;
    // FRan keeps its single entry.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    QApplication::sendEvent(FEdit, &typed);
    EXPECT_EQ(FEdit->text(), "s");
    EXPECT_EQ(FRan, QStringList{"ActFileSave"});
    qApp->removeEventFilter(&FRouter);
}

// The window's keys come before the editor's first key of a two-key command (Ctrl+K is the
// Hyperlink command's while it has that key); once the editor holds a pending first key, the
// key that completes the command is the editor's, before every key of the window. A key that
// completes nothing ends the pending command and runs the window's command.
class ShortcutRouterEditorTest : public DocumentTest {};

TEST_F(ShortcutRouterEditorTest, EditorChordsComeAfterTheFirstKey) {
    TChildForm* f = Open(QStringLiteral("/w/a.html"), QStringLiteral("<p>some words here</p>\n"));
    ChildFormManager->SetActiveChild(f);
    TEasyEdit* editor = f->Editor();
    // Position 5 lies inside "some", which starts after the three characters of "<p>"; the select
    // word command below depends on it.
    editor->SetSelStart(5);
    TShortcutRouter router(Window.get());
    QStringList ran;
    QList<QAction*> actions;
    // Returns the action so that the test can take the Hyperlink command's key away later.
    const auto add = [&](const char* Name, const char* Key) {
        auto* a = new QAction(QString::fromLatin1(Name), Window.get());
        a->setObjectName(QString::fromLatin1(Name));
        SetActionShortCut(a, EasyTextToShortCut(QString::fromLatin1(Key)));
        QObject::connect(a, &QAction::triggered, [&ran, a] { ran << a->objectName(); });
        actions << a;
        return a;
    };
    QAction* link = add("ActHTMLLink", "Ctrl+K");
    add("ActHTMLTable", "Ctrl+T");
    add("ActFileSave", "Ctrl+S");
    router.OnActions = [&actions] { return actions; };
    // Offers the key to the router, then (when it does not take it) to the editor.
    const auto press = [&](int Key) {
        QKeyEvent e(QEvent::KeyPress, Key, Qt::ControlModifier);
        // The same order as in the program: the editor sees a key only if the router refused it.
        if (!router.HandleKey(editor, e))
            QApplication::sendEvent(editor, &e);
    };

    press(Qt::Key_K);
    EXPECT_EQ(ran, QStringList{"ActHTMLLink"});
    // State 0 means no first key is pending: the router took Ctrl+K and the editor never saw it.
    EXPECT_EQ(editor->KeyState(), 0);

    // Without the command's key, Ctrl+K starts the editor's block command; Ctrl+T completes it
    // (select word), not the Table command.
    SetActionShortCut(link, 0);
    ran.clear();
    press(Qt::Key_K);
    EXPECT_EQ(editor->KeyState(), 1);
    press(Qt::Key_T);
    // ActHTMLTable has Ctrl+T and the router is asked first, so an empty list shows that it stood
    // back for the pending command.
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(editor->KeyState(), 0);
    EXPECT_EQ(editor->SelText(), QStringLiteral("some"));

    // Ctrl+S completes no block command: the pending one ends and the window saves.
    press(Qt::Key_K);
    // Both effects are checked: the save runs once, and the state returns to 0, so the next key
    // does not count as a second one.
    press(Qt::Key_S);
    EXPECT_EQ(ran, QStringList{"ActFileSave"});
    EXPECT_EQ(editor->KeyState(), 0);
}

} // namespace
