// "keyboard.ini" (changes files, full files of older versions, the "/" rule, the Ctrl+` move),
// the shortcut registry and the windows that keep keys from the main window.
#include "commands/dataactions.h"
#include "commands/shortcutrouter.h"
#include "commands/shortcuts.h"
#include "commands/tests/shortcutstesting.h"
#include "editor/model/easyutils.h"
#include "editor/view/easykeymap.h"
#include "foundation/datafiles.h"
#include "shell/constants.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A few commands of the table with their defaults, in list order.
class ShortcutsTest : public TKeyboardFileTest {
protected:
    // The order of the Add calls is part of the expected values: file sections and the registry
    // list come back in this order, whatever order a test changes the keys in. A command added
    // here with a key or a default also turns up in the exact lists the tests compare.
    void SetUp() override {
        TKeyboardFileTest::SetUp();
        Add("ActFileSave", "&Save", "Ctrl+S");
        Add("ActFind", "&Find...", "Ctrl+F");
        // A name without "Act" is treated unevenly: a change to it gets a line in
        // "ShortcutChanges", but it is left out of the "Shortcuts" snapshot and of the registry.
        Add("CutMirror", "Cut", "Shift+Del");
        Add("ActToolbarSearch", "Search", "Ctrl+\\");
        Add("ActLineComment", "Line Comment", "");
        Add("ActGotoAnything", "Go to Anything", "Ctrl+`");
        // This command is kept out of the file altogether. The first test gives it Ctrl+K and
        // finds it in neither section, and after loading it has no key again.
        Add("ActAIClaudeCode", "Assistant", "");
        // Not in the table when full files were written.
        Add("ActNewCommand", "New Command", "Shift+Ctrl+J");
        // Replaces the message box, so no test waits for a user. Each message is kept as
        // "caption|text" and answered with Ok.
        KBShortcutAsk = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                               QMessageBox::StandardButtons) {
            FMessages.append(Caption + u'|' + Text);
            return QMessageBox::Ok;
        };
    }
    // Reads the key from the action itself, not from the file, so it shows what Load really
    // applied. An action without a key gives an empty text.
    QString ShortcutText(const char* Name) const {
        return EasyShortCutToText(ActionShortCut(A(Name)));
    }

    // Truncates, so each case of a loop starts from exactly this text. The QFile closes when the
    // method returns, which puts the text on disk before Load reads it. A failed ASSERT_TRUE
    // leaves only this helper, not the test that called it.
    void WriteFile(const QString& Text) {
        QFile f(KeyboardFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text.toUtf8());
    }
    void Save() { WriteKeyboardShortcuts(FActions, nullptr); }
    // The move of Ctrl+` is made only when FirstRun is true, so the default of false keeps it out
    // of the tests about plain reading.
    void Load(bool FirstRun = false) { LoadKeyboardShortcuts(FActions, FirstRun); }
};

// A command gets a line in "ShortcutChanges" only when its key differs from its default. Removing
// a default counts as a difference and is written as a name with an empty value: ActFileSave goes
// from Ctrl+S to 0 and becomes "ActFileSave=".
TEST_F(ShortcutsTest, ChangesFileKeepsOnlyChangesAndRoundTrips) {
    SetActionShortCut(A("ActFind"), Key("Shift+Ctrl+F"));
    SetActionShortCut(A("ActFileSave"), 0);
    SetActionShortCut(A("ActLineComment"), Key("Ctrl+L"));
    SetActionShortCut(A("ActAIClaudeCode"), Key("Ctrl+K"));
    Save();
    EXPECT_EQ(Section("ShortcutChanges"),
              (QStringList{"ActFileSave=", "ActFind=Shift+Ctrl+F", "ActLineComment=Ctrl+L"}));
    // The snapshot older versions read: every listed command with a key.
    EXPECT_EQ(Section("Shortcuts"), (QStringList{"ActFind=Shift+Ctrl+F", "ActToolbarSearch=Ctrl+\\",
                                                 "ActLineComment=Ctrl+L", "ActGotoAnything=Ctrl+`",
                                                 "ActNewCommand=Shift+Ctrl+J"}));

    // Gives every command a wrong key first. A Load that merely skipped commands without a line
    // would leave Ctrl+9 on them and fail below.
    for (QAction* a : FActions)
        SetActionShortCut(a, Key("Ctrl+9"));
    Load();
    EXPECT_EQ(ShortcutText("ActFind"), "Shift+Ctrl+F");
    EXPECT_EQ(ShortcutText("ActFileSave"), "");
    EXPECT_EQ(ShortcutText("ActLineComment"), "Ctrl+L");
    // Unchanged commands take their defaults, whatever they held before.
    EXPECT_EQ(ShortcutText("CutMirror"), "Shift+Del");
    EXPECT_EQ(ShortcutText("ActNewCommand"), "Shift+Ctrl+J");
    // Both earlier keys are gone: Ctrl+K was not saved, and Ctrl+9 was replaced by the empty
    // default.
    EXPECT_EQ(ShortcutText("ActAIClaudeCode"), "");
}

// Storing differences lets a default added later reach users who have saved before. A command
// without a line follows the table as it is at load time, not as it was at save time.
TEST_F(ShortcutsTest, NewDefaultReachesAChangesFileWrittenBeforeIt) {
    Save(); // nothing changed: the changes section is empty
    EXPECT_TRUE(Section("ShortcutChanges").isEmpty());
    // A later version gives a key to a command that had none.
    SetActionDefaultShortCut(A("ActLineComment"), Key("Ctrl+/"));
    // Save wrote no ActLineComment line in either section. Read as a full file, that would mean
    // "no key"; read as a changes file, it means "take the default", now Ctrl+/.
    Load();
    EXPECT_EQ(ActionShortCut(A("ActLineComment")), Key("Ctrl+/"));
    EXPECT_EQ(ShortcutText("ActFileSave"), "Ctrl+S");
}

// A file with "Shortcuts" alone is a full listing, so a missing line means the command had no key.
// Only ActFind has a line here, and therefore Save and Cut lose their defaults, while a command
// that the old table did not have keeps its own.
TEST_F(ShortcutsTest, OldFullFileSpeaksForTheOldTableOnly) {
    WriteFile("[Shortcuts]\r\nActFind=Ctrl+F\r\n");
    Load();
    EXPECT_EQ(ShortcutText("ActFind"), "Ctrl+F");
    EXPECT_EQ(ShortcutText("ActFileSave"), "");
    EXPECT_EQ(ShortcutText("CutMirror"), "");
    // Added to the table since: its default holds.
    EXPECT_EQ(ShortcutText("ActNewCommand"), "Shift+Ctrl+J");
    // The next save turns it into a changes file.
    Save();
    // The keys lost through the missing lines are now recorded as removals. ActFind has no line
    // because Ctrl+F equals its default, and ActLineComment has none because no key is its
    // default.
    EXPECT_EQ(Section("ShortcutChanges"),
              (QStringList{"ActFileSave=", "CutMirror=", "ActToolbarSearch=", "ActGotoAnything="}));
    // Puts the key back in memory only, so the empty result after Load can come from nothing but
    // the "ActFileSave=" line.
    SetActionShortCut(A("ActFileSave"), Key("Ctrl+S"));
    Load();
    EXPECT_EQ(ShortcutText("ActFileSave"), "");
    EXPECT_EQ(ShortcutText("ActNewCommand"), "Shift+Ctrl+J");
}

// An empty value and a text that cannot be parsed end the same way: the command has no key, and
// does not fall back to its default Ctrl+F. The line after it is still read.
TEST_F(ShortcutsTest, EmptyOrUnreadableValueRemovesTheKey) {
    struct Case {
        const char* File;
    } cases[] = {
        {"[Shortcuts]\nActFind=\nActFileSave=Ctrl+S\n"},
        {"[Shortcuts]\nActFind=Ctrl+Nonsense\nActFileSave=Ctrl+S\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        WriteFile(QString::fromLatin1(c.File));
        Load();
        EXPECT_EQ(ShortcutText("ActFind"), "");
        EXPECT_EQ(ShortcutText("ActFileSave"), "Ctrl+S");
    }
    // In a changes file the empty value removes the default and the rest keep theirs.
    for (QAction* a : FActions)
        SetActionShortCut(a, ActionDefaultShortCut(a));
    // The full files above left commands such as ActToolbarSearch without a key. Unless the
    // defaults are put back first, Save would record those as removals too and the last check
    // would fail.
    SetActionShortCut(A("ActFind"), 0);
    Save();
    // Restores the key in memory so that Load has something to take away.
    SetActionShortCut(A("ActFind"), Key("Ctrl+F"));
    Load();
    EXPECT_EQ(ShortcutText("ActFind"), "");
    EXPECT_EQ(ShortcutText("ActToolbarSearch"), "Ctrl+\\");
}

// The two sections have to agree before the changes are believed. Here the changes say
// Shift+Ctrl+F and the snapshot says Alt+F, so the snapshot wins and is read by the rules of a
// full file.
TEST_F(ShortcutsTest, SnapshotRewrittenByAnOlderVersionIsReadAsAFullFile) {
    SetActionShortCut(A("ActFind"), Key("Shift+Ctrl+F"));
    Save();
    // An older version rewrites "Shortcuts" only; the changes beside it are stale.
    TMemDataFile file(KeyboardFileName());
    // Erasing the section first leaves ActFind as its only line. That is why ActFileSave ends
    // without a key although its default is Ctrl+S and the stale changes do not mention it.
    file.EraseSection(QStringLiteral("Shortcuts"));
    file.WriteString(QStringLiteral("Shortcuts"), QStringLiteral("ActFind"),
                     QStringLiteral("Alt+F"));
    // Has to come before Load, which reads the file by its name and knows nothing of this object.
    file.UpdateFile();
    Load();
    EXPECT_EQ(ShortcutText("ActFind"), "Alt+F");
    EXPECT_EQ(ShortcutText("ActFileSave"), "");
    EXPECT_EQ(ShortcutText("ActNewCommand"), "Shift+Ctrl+J");
}

// The main key and the keypad key for "/" have different codes, vkOem2 and vkDivide, and a
// shortcut value holds one of them. "Ctrl+/" therefore sets Ctrl with vkOem2 as the shortcut and
// adds the text "Ctrl+/" to the secondary ones. "Ctrl+Num /" names the keypad key outright and
// needs no secondary entry.
TEST_F(ShortcutsTest, SlashTextBindsTheMainKeyAndKeepsTheTextForTheKeypad) {
    struct Case {
        const char* Text;
        quint16 ShortCut;
        QStringList Secondary;
    } cases[] = {
        {"Ctrl+/", quint16(scCtrl | quint16(vkOem2)), {"Ctrl+/"}},
        {"Shift+Alt+/", quint16(scShift | scAlt | quint16(vkOem2)), {"Shift+Alt+/"}},
        {"Ctrl+Num /", quint16(scCtrl | quint16(vkDivide)), {}},
        {"Ctrl+L", quint16(scCtrl | 'L'), {}},
    };
    SetActionSecondaryShortCuts(A("ActLineComment"), {"Ctrl+M"}); // the table's own stays
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        WriteFile(QStringLiteral("[Shortcuts]\nActLineComment=%1\n").arg(QLatin1String(c.Text)));
        Load();
        EXPECT_EQ(ActionShortCut(A("ActLineComment")), c.ShortCut);
        // The same action is loaded four times, so this also checks that the text of the previous
        // case is dropped. After "Shift+Alt+/" the list is "Ctrl+M", "Shift+Alt+/", with no
        // "Ctrl+/" left in it.
        EXPECT_EQ(ActionSecondaryShortCuts(A("ActLineComment")),
                  QStringList{"Ctrl+M"} + c.Secondary);
    }
}

// The move needs three things at once: a first run, ActToolbarSearch holding Ctrl+`, and
// ActGotoAnything having no line of its own. Each later case breaks one of them and expects the
// file to stay as it was.
TEST_F(ShortcutsTest, FirstRunOfVersionMovesCtrlBackQuoteToGotoAnything) {
    struct Case {
        const char* Name;
        const char* File;
        bool FirstRun;
        // The lines of "Shortcuts" after loading, in file order. In the first case the
        // ActToolbarSearch line disappears and the ActGotoAnything line is added at the end.
        QStringList After;
        // Empty where the file has no ActGotoAnything line: these are full files, so its default
        // Ctrl+` does not apply.
        const char* GotoKey;
    } cases[] = {
        {"moved",
         "[Shortcuts]\nActToolbarSearch=Ctrl+`\nActFind=Ctrl+F\n",
         true,
         {"ActFind=Ctrl+F", "ActGotoAnything=Ctrl+`"},
         "Ctrl+`"},
        {"goto already bound",
         "[Shortcuts]\nActToolbarSearch=Ctrl+`\nActGotoAnything=F9\n",
         true,
         {"ActToolbarSearch=Ctrl+`", "ActGotoAnything=F9"},
         "F9"},
        {"other key",
         "[Shortcuts]\nActToolbarSearch=Ctrl+\\\n",
         true,
         {"ActToolbarSearch=Ctrl+\\"},
         ""},
        {"not the first run",
         "[Shortcuts]\nActToolbarSearch=Ctrl+`\n",
         false,
         {"ActToolbarSearch=Ctrl+`"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(QString::fromLatin1(c.File));
        Load(c.FirstRun);
        // Reads the file again, since the move must be written back and not just applied to the
        // actions. Otherwise the next start, no longer a first run, would bring the old key back.
        EXPECT_EQ(Section("Shortcuts"), c.After);
        EXPECT_EQ(ShortcutText("ActGotoAnything"), QLatin1String(c.GotoKey));
    }
}

// Without a file, Load touches no key at all. ActFind keeps the Alt+F set just before and is not
// put back to Ctrl+F, and even a first run creates no file.
TEST_F(ShortcutsTest, MissingFileLeavesTheDefaults) {
    SetActionShortCut(A("ActFind"), Key("Alt+F"));
    Load(true);
    EXPECT_EQ(ShortcutText("ActFind"), "Alt+F");
    EXPECT_FALSE(QFile::exists(KeyboardFileName()));
}

TEST_F(ShortcutsTest, RegistryOrderAndDescriptions) {
    // A source is a function that returns its list, so the fixed list is wrapped in one. It is
    // captured by value because the inner function outlives the call to items.
    auto items = [](QList<TKBShortcutItem> Items) { return [Items] { return Items; }; };
    // A reference to the one shared set of sources: assigning to its members changes what the
    // registry reads from then on.
    TKBShortcutSources& s = KBShortcutSources();
    // The second snippet has key 0, which means "none", and is not entered in the registry.
    s.JavaScriptSnippets = items({{Key("Ctrl+1"), "for loop", [] {}}, {0, "unbound", [] {}}});
    s.PhpSnippets = items({{Key("Ctrl+2"), "echo", [] {}}});
    s.LibrarySnippets = items({{Key("Ctrl+3"), "Header", [] {}}});
    s.Macros = items({{Key("Ctrl+4"), "Tidy up", {}}});
    SetActionShortCut(A("ActFind"), 0);
    // Has to follow the changes to the sources and keys, because the list is a copy taken at this
    // moment.
    BuildKBShortcutList();
    // The leading number is the kind of holder: 0 for JavaScript and PHP snippets, 1 for library
    // snippets, 2 for macros and 3 for commands. Only kind 0 gets its language before the name,
    // and a command's title loses its "&".
    QStringList got;
    for (const TKBShortcutData& d : KBShortcutList())
        got << QStringLiteral("%1 %2 %3")
                   .arg(int(d.AssignedType))
                   .arg(EasyShortCutToText(d.Shortcut), d.Description);
    // Commands without "Act" (CutMirror) and without a key (ActFind) are not entered.
    EXPECT_EQ(got, (QStringList{"0 Ctrl+1 JavaScript - for loop", "0 Ctrl+2 PHP - echo",
                                "1 Ctrl+3 Header", "2 Ctrl+4 Tidy up", "3 Ctrl+S Save",
                                "3 Ctrl+\\ Search", "3 Ctrl+` Go to Anything",
                                "3 Shift+Ctrl+J New Command"}));
    TKBShortcutData found;
    // Key 0 is never found, otherwise every command without a key would seem to clash with the
    // others.
    EXPECT_FALSE(FindKBShortcut(0, found));
    ASSERT_TRUE(FindKBShortcut(Key("Ctrl+S"), found));
    EXPECT_EQ(found.Description, "Save");
}

// The sources are changed here without a call to BuildKBShortcutList, so CheckKBShortcutFree has
// to take them into account by itself. It returns false after one message that names the kind and
// title of the holder, and true without a message for a free key.
TEST_F(ShortcutsTest, CheckKBShortcutFreeNamesTheHolder) {
    auto items = [](QList<TKBShortcutItem> Items) { return [Items] { return Items; }; };
    TKBShortcutSources& s = KBShortcutSources();
    s.PhpSnippets = items({{Key("Ctrl+1"), "echo", [] {}}});
    s.LibrarySnippets = items({{Key("Ctrl+2"), "Header", [] {}}});
    s.Macros = items({{Key("Ctrl+3"), "Tidy up", {}}});
    const QString rest = QStringLiteral("\r\n\r\nPlease enter a different key combination.");
    struct Case {
        const char* Key;
        QString Message;
    } cases[] = {
        {"Ctrl+1", "The specified key combination is already assigned to the snippet "
                   "\"PHP - echo\"." +
                       rest},
        {"Ctrl+2", "The specified key combination is already assigned to the snippet "
                   "\"Header\"." +
                       rest},
        {"Ctrl+3", "The specified key combination is already assigned to the macro "
                   "\"Tidy up\"." +
                       rest},
        {"Ctrl+S", "The specified key combination is already assigned to the command "
                   "\"Save\"." +
                       rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        // Each case compares the whole list, so a message left from the case before would make it
        // fail.
        FMessages.clear();
        EXPECT_FALSE(CheckKBShortcutFree(Key(c.Key)));
        EXPECT_EQ(FMessages, QStringList{AppTitle + u'|' + c.Message});
    }
    FMessages.clear();
    EXPECT_TRUE(CheckKBShortcutFree(Key("Ctrl+9")));
    EXPECT_TRUE(FMessages.isEmpty());
}

// Everything bound to the key runs, across the sources and in their order, and the result tells
// whether anything used the key. Commands are not run from here, even though the registry lists
// them.
TEST_F(ShortcutsTest, ExecuteRunsEverySnippetAndMacroOnTheKey) {
    QStringList ran;
    bool document = true;
    TKBShortcutSources& s = KBShortcutSources();
    // Holds document by reference, so setting the variable to false later changes the answer
    // without touching the source again.
    s.HasActiveDocument = [&document] { return document; };
    s.JavaScriptSnippets = [&ran] {
        return QList<TKBShortcutItem>{{Key("Ctrl+1"), "one", [&ran] { ran << "one"; }},
                                      {Key("Ctrl+2"), "other", [&ran] { ran << "other"; }}};
    };
    s.LibrarySnippets = [&ran] {
        return QList<TKBShortcutItem>{{Key("Ctrl+1"), "two", [&ran] { ran << "two"; }}};
    };
    // Two macros on one key: each runs by its own title, not the first one twice.
    s.Macros = [] {
        return QList<TKBShortcutItem>{{Key("Ctrl+3"), "first", {}}, {Key("Ctrl+3"), "second", {}}};
    };
    // Macro items carry no function of their own; they are played through this call, by title. The
    // result says whether the macro played: "first" does and "second" does not.
    s.RunMacroByKey = [&ran](const QString& Title, quint16) {
        ran << Title;
        return Title == QLatin1String("first");
    };

    // "one" and "two" come from different sources but share Ctrl+1, so both run. "other" is on
    // Ctrl+2 and stays out.
    EXPECT_TRUE(ExecuteKBShortcut(Key("Ctrl+1")));
    EXPECT_EQ(ran, (QStringList{"one", "two"}));
    ran.clear();
    // The second macro cannot play; the first ran, so the key was used.
    EXPECT_TRUE(ExecuteKBShortcut(Key("Ctrl+3")));
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
    ran.clear();
    EXPECT_FALSE(ExecuteKBShortcut(Key("Ctrl+S"))); // commands run through the lists
    EXPECT_FALSE(ExecuteKBShortcut(0));
    document = false;
    // Without an active document the snippets are not run, and false leaves the key to others.
    EXPECT_FALSE(ExecuteKBShortcut(Key("Ctrl+1")));
    EXPECT_TRUE(ran.isEmpty());
}

// Expected is true when the main window may take the key and false when the window in front keeps
// it. The function gets the windows as arguments, so none has to be shown or have the focus.
TEST(CanHandleMainShortcutTest, WindowsThatKeepKeys) {
    // Declared before its children on purpose: locals are destroyed in reverse order, so the
    // children leave their parent before it goes. The other way round, the parent would delete
    // objects that live on the stack.
    QWidget main;
    QWidget findBar(&main);
    // The find bar lies inside the main window, so Form is the same for both edits and only the
    // focused widget tells them apart. The kind set here is what marks the bar.
    SetShortcutFormKind(&findBar, sfkFindBar);
    QLineEdit inFindBar(&findBar);
    QLineEdit inMain(&main);
    QWidget sql;
    // This window and the one for "GotoAnything" are recognised by object name, so renaming either
    // changes which keys it keeps.
    sql.setObjectName(QStringLiteral("SqlBrowser"));
    QWidget find;
    SetShortcutFormKind(&find, sfkFindDialog);
    QWidget gotoAnything;
    gotoAnything.setObjectName(QStringLiteral("GotoAnything"));
    QDialog modal;
    modal.setModal(true);

    const int ctrl = ssCtrlFlag;
    const int shiftCtrl = ssShiftFlag | ssCtrlFlag;
    struct Case {
        const char* Name;
        const QWidget* Form;
        const QWidget* Focused;
        quint16 Key;
        int Shift;
        bool Expected;
    } cases[] = {
        {"main Ctrl+C", &main, &inMain, 'C', ctrl, true},
        {"find bar Ctrl+C", &main, &inFindBar, 'C', ctrl, false},
        {"find bar Ctrl+Ins", &main, &inFindBar, vkInsert, ctrl, false},
        {"find bar Shift+Enter", &main, &inFindBar, vkReturn, ssShiftFlag, false},
        {"find bar Shift+Ctrl+C", &main, &inFindBar, 'C', shiftCtrl, true},
        {"find bar F3", &main, &inFindBar, vkF1 + 2, 0, true},
        {"find dialog Ctrl+V", &find, nullptr, 'V', ctrl, false},
        {"find dialog F3", &find, nullptr, vkF1 + 2, 0, true},
        {"find dialog Ctrl+B", &find, nullptr, 'B', ctrl, true},
        {"go to anything Ctrl+Z", &gotoAnything, nullptr, 'Z', ctrl, false},
        {"sql browser F3", &sql, nullptr, vkF1 + 2, 0, false},
        {"sql browser Ctrl+S", &sql, nullptr, 'S', ctrl, false},
        {"modal Ctrl+A", &modal, nullptr, 'A', ctrl, false},
        {"modal Alt+A", &modal, nullptr, 'A', ssAltFlag, true},
        {"no window Enter", nullptr, nullptr, vkReturn, 0, true},
    };
    // Find windows keep editing keys only with the exact modifiers: Ctrl+C stays in the find bar,
    // but Shift+Ctrl+C goes to the main window, as do F3 and Ctrl+B. The SQL window keeps F3 and
    // Ctrl+S as well. Without any window, even Enter is let through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CanHandleMainShortcut(c.Key, c.Shift, c.Form, c.Focused), c.Expected);
    }
}

// The same with the program's own table.
class ShortcutsTableTest : public ::testing::Test {
protected:
    // The file name is pointed at a temporary folder before anything is loaded or saved. The
    // sources are shared by the whole process, so they start from the defaults here, without
    // macros, and the list is emptied.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        SetKeyboardFileName(FDir.filePath(QStringLiteral("keyboard.ini")));
        KBShortcutSources() = DefaultKBShortcutSources();
        KBShortcutSources().Macros = nullptr;
        ClearKBShortcutList();
    }
    // Runs before FTable is destroyed. Sources set by a test would otherwise stay in place for the
    // tests that follow.
    void TearDown() override {
        KBShortcutSources() = DefaultKBShortcutSources();
        ClearKBShortcutList();
        SetKeyboardFileName(QString());
    }
    QTemporaryDir FDir;
    TDataActions FTable;
};

// Every command of the table was in the full files: one with a single line leaves every other
// command without a key (and the defaults are back once a changes file is written).
TEST_F(ShortcutsTableTest, OldFullFileCoversTheWholeTable) {
    const QList<QAction*> all = FTable.AllActions();
    // The registry's own command list must be the table's, with the same actions in the same
    // order, or the checks below would cover something else.
    ASSERT_EQ(KBShortcutActions(), all);
    {
        // The block around this closes the file, and so flushes it, before LoadKeyboardShortcuts
        // opens it.
        QFile f(KeyboardFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Shortcuts]\nActFind=Ctrl+F\n");
    }
    LoadKeyboardShortcuts(all, false);
    QStringList keyed;
    for (QAction* a : all)
        if (ActionShortCut(a) != 0)
            keyed << a->objectName();
    EXPECT_EQ(keyed, QStringList{"ActFind"});

    for (QAction* a : all)
        SetActionShortCut(a, ActionDefaultShortCut(a));
    WriteKeyboardShortcuts(all, nullptr);
    for (QAction* a : all)
        SetActionShortCut(a, 0);
    // All keys were just set to 0, so each default found afterwards was put there by this call.
    LoadKeyboardShortcuts(all, false);
    for (QAction* a : all)
        EXPECT_EQ(ActionShortCut(a), ActionDefaultShortCut(a)) << a->objectName().toStdString();
    TMemDataFile file(KeyboardFileName());
    QStringList changes;
    file.ReadSectionValues(QStringLiteral("ShortcutChanges"), changes);
    EXPECT_TRUE(changes.isEmpty());
}

// A run-time command asks the registry: a key a snippet holds is taken as well as a command's.
TEST_F(ShortcutsTableTest, RunTimeCommandsAskTheRegistry) {
    // Comes before the AddUserAction calls, which then check their keys against the registry.
    BindShortcutsToCommandTable(FTable);
    KBShortcutSources().PhpSnippets = [] {
        return QList<TKBShortcutItem>{{Key("Shift+Ctrl+E"), "echo", [] {}}};
    };
    QAction* save = FTable.AddUserAction(nullptr, QStringLiteral("ActPluginA__Save"), 0,
                                         QStringLiteral("Plugins"), QStringLiteral("Ctrl+S"), false,
                                         QStringLiteral("Save"), nullptr);
    QAction* echo = FTable.AddUserAction(nullptr, QStringLiteral("ActPluginA__Echo"), 0,
                                         QStringLiteral("Plugins"), QStringLiteral("Shift+Ctrl+E"),
                                         false, QStringLiteral("Echo"), nullptr);
    QAction* free = FTable.AddUserAction(
        nullptr, QStringLiteral("ActPluginA__Free"), 0, QStringLiteral("Plugins"),
        QStringLiteral("Shift+Ctrl+Alt+E"), false, QStringLiteral("Free"), nullptr);
    // A taken key does not stop the command from being added; it only ends up without a key.
    // Ctrl+S is held by a command of the table and Shift+Ctrl+E by the snippet above.
    EXPECT_EQ(ActionShortCut(save), 0);
    EXPECT_EQ(ActionShortCut(echo), 0);
    EXPECT_EQ(ActionShortCut(free), Key("Shift+Ctrl+Alt+E"));
}

// Ctrl+Q is bound twice; the lists' order gives it to the markup command while it is enabled.
TEST_F(ShortcutsTableTest, KeyBoundTwiceGoesToTheFirstListThatCanRunIt) {
    const QList<QAction*> all = FTable.AllActions();
    QAction* selectTag = FTable.Action(QStringLiteral("ActSelectTag"));
    QAction* cssSelSel = FTable.Action(QStringLiteral("ActCSSSelSel"));
    selectTag->setEnabled(true);
    cssSelSel->setEnabled(true);
    // FindAction takes the first enabled action in list order that has the key. Reordering the
    // lists would therefore change what Ctrl+Q does.
    EXPECT_EQ(TShortcutRouter::FindAction(all, Key("Ctrl+Q")), selectTag);
    selectTag->setEnabled(false);
    EXPECT_EQ(TShortcutRouter::FindAction(all, Key("Ctrl+Q")), cssSelSel);
}

} // namespace
