// Keyboard macros with real key events on the sandboxed main window: recording in one document
// and stopping from another, Ctrl+S recorded making the macro save, Save Macro asking again for a
// name in use, the macro manager running a number of times and to the end of the file, renaming,
// deleting and keys through the registry, and the last used macro kept in the settings.
#include "commands/dataactions.h"
#include "commands/filecommands.h"
#include "commands/macrocommands.h"
#include "commands/shortcutrouter.h"
#include "commands/shortcuts.h"
#include "commands/tests/librarytesting.h"
#include "documents/tests/documenttesting.h"
#include "documents/tests/keytyping.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "editor/view/macrosutils.h"
#include "foundation/messagetexts.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class MacroCommandsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        FreeMacrosStore();
        MacrosStore().SetSettingsFolder(SettingsFolder());
        MacroSettings() = TMacroSettings();
        Actions = std::make_unique<TDataActions>();
        Connected =
            ConnectFileCommands(*Actions, *Window) + ConnectMacroCommands(*Actions, Window.get());
        Router = std::make_unique<TShortcutRouter>(Window.get());
        qApp->installEventFilter(Router.get());
        ClearKBShortcutList();
    }
    void TearDown() override {
        ResetMacroRecording();
        qApp->removeEventFilter(Router.get());
        Router.reset();
        CloseAll();
        Actions.reset();
        FreeMacrosStore();
        MacroSettings() = TMacroSettings();
        ClearKBShortcutList();
        DocumentTest::TearDown();
    }
    TChildForm* Doc(const char* Name, const char* Text) {
        const QString path = File(QLatin1String(Name), Text);
        EXPECT_TRUE(OpenFile(path, false));
        TChildForm* f = FindDocumentByFileName(path);
        f->FormActivate();
        return f;
    }
    void Activate(TChildForm* F) {
        UpdateDocumentCaption(F, 2);
        F->FormActivate();
    }
    static std::string Text(TChildForm* F) {
        return F->Editor()->Lines().ToStringList().join(u'\n').toStdString();
    }
    static void Type(TChildForm* F, const char* Keys) {
        TypeKeys(F->Editor(), QString::fromUtf8(Keys));
    }
    static void CtrlS(TChildForm* F) {
        SendKey(F->Editor(), Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    }
    QAction* Act(const char* Name) const { return Actions->Action(QLatin1String(Name)); }
    // Records Keys typed in F and saves the macro under Name, the prompt answered by Answers.
    void RecordAndSave(TChildForm* F, const char* Keys, const char* Name, TPromptAnswers& Answers) {
        Act("ActMacroRecord")->trigger();
        Type(F, Keys);
        Act("ActMacroRecord")->trigger();
        Answers.Inputs << QString::fromUtf8(Name);
        Act("ActMacroSave")->trigger();
    }

    std::unique_ptr<TDataActions> Actions;
    std::unique_ptr<TShortcutRouter> Router;
    QStringList Connected;
};

TEST_F(MacroCommandsTest, RecordInOneDocumentAndStopFromAnother) {
    for (const char* name : {"ActMacroRecord", "ActMacroRun", "ActMacroSave", "ActMacroManager"})
        EXPECT_TRUE(Connected.contains(QLatin1String(name))) << name;
    TChildForm* a = Doc("a.txt", "one\ntwo\n");
    TChildForm* b = Doc("b.txt", "xyz\n");
    Activate(a);
    Act("ActMacroRecord")->trigger();
    EXPECT_TRUE(IsMacroRecording());
    EXPECT_TRUE(Act("ActMacroRecord")->isChecked());
    EXPECT_FALSE(Act("ActMacroRun")->isEnabled());
    EXPECT_FALSE(Act("ActMacroSave")->isEnabled());
    EXPECT_FALSE(Act("ActMacroManager")->isEnabled());
    EXPECT_EQ(GetStatusText(), strMacroRecording);
    SetStatusText(QStringLiteral("another message"));
    EXPECT_EQ(GetStatusText(), strMacroRecording) << "the recording message stays in view";
    Type(a, "{End}!");
    EXPECT_EQ(Text(a), "one!\ntwo");

    // Stopping while another document is active goes back to the recording one.
    Activate(b);
    Act("ActMacroRecord")->trigger();
    EXPECT_FALSE(IsMacroRecording());
    EXPECT_FALSE(Act("ActMacroRecord")->isChecked());
    EXPECT_EQ(ChildFormManager->ActiveChild(), a);
    EXPECT_TRUE(Act("ActMacroRun")->isEnabled());
    EXPECT_TRUE(GetStatusText().isEmpty());
    EXPECT_GT(Data->RecordedMacro->Count(), 0);

    // Run Current Macro plays it once in the active document.
    Activate(b);
    Act("ActMacroRun")->trigger();
    EXPECT_EQ(Text(b), "xyz!");

    // A recording whose window closed meanwhile only clears the state: the macro stays.
    const int recorded = Data->RecordedMacro->Count();
    Activate(b);
    Act("ActMacroRecord")->trigger();
    Type(b, "zz");
    b->Editor()->SetModified(false);
    b->CloseForm();
    Settle();
    Act("ActMacroRecord")->trigger();
    EXPECT_FALSE(IsMacroRecording());
    EXPECT_EQ(Data->RecordedMacro->Count(), recorded);
    Activate(a);
    a->Editor()->SetCurrentPosition(QPoint(0, 1));
    Act("ActMacroRun")->trigger();
    EXPECT_EQ(Text(a), "one!\ntwo!");
}

TEST_F(MacroCommandsTest, ARecordedSaveMakesTheMacroSave) {
    TPromptAnswers answers;
    TChildForm* a = Doc("a.txt", "a\nb\nc\n");
    Activate(a);
    Act("ActMacroRecord")->trigger();
    Type(a, "{Home}-{Down}");
    CtrlS(a);
    EXPECT_FALSE(a->Editor()->Modified()) << "Ctrl+S reached the Save command";
    EXPECT_TRUE(MacroSettings().gbSaveMacroAfterExec);
    // Save Macro stops the recording and stores what it holds, with its flag. (Its command is
    // off while recording; the handler is what a plug-in or the menu's bar reaches.)
    EXPECT_FALSE(Act("ActMacroSave")->isEnabled());
    answers.Inputs << QStringLiteral("Dash down");
    SaveCurrentMacro();
    EXPECT_FALSE(IsMacroRecording());
    EXPECT_EQ(answers.Prompted, QStringList{"Enter Value|Macro Name:|"});
    EXPECT_EQ(MacroSettings().gsMacroLastUsed, QStringLiteral("Dash down"));
    {
        QString title = QStringLiteral("Dash down");
        bool save = false;
        TEasyUndoList steps;
        ASSERT_TRUE(MacrosStore().ReadMacro(title, -1, save, steps));
        EXPECT_TRUE(save);
    }
    // Run Current Macro saves after playing.
    Act("ActMacroRun")->trigger();
    EXPECT_EQ(Text(a), "-a\n-b\nc");
    EXPECT_FALSE(a->Editor()->Modified());
    EXPECT_EQ(FileBytes(a->FName), "-a\n-b\nc\n");
    // So does a run from the manager.
    answers.Dialogs << [](QDialog& D) {
        auto& m = dynamic_cast<TfmMacrosEdit&>(D);
        m.show();
        EXPECT_EQ(m.SelectedRow()->text(0), QStringLiteral("Dash down")) << "the last used";
        m.btnRun->click();
        return m.result();
    };
    Act("ActMacroManager")->trigger();
    EXPECT_EQ(FileBytes(a->FName), "-a\n-b\n-c\n");

    // A recording without a save clears the flag.
    Act("ActMacroRecord")->trigger();
    Type(a, "x");
    Act("ActMacroRecord")->trigger();
    EXPECT_FALSE(MacroSettings().gbSaveMacroAfterExec);
}

TEST_F(MacroCommandsTest, SaveMacroAsksAgainForANameInUse) {
    TPromptAnswers answers;
    TChildForm* a = Doc("a.txt", "text\n");
    RecordAndSave(a, "q", "First", answers);
    // The name in use gives the message and the prompt again with the typed text; cancel
    // stores nothing.
    answers.Prompted.clear();
    answers.Inputs << QStringLiteral("First");
    Act("ActMacroSave")->trigger();
    EXPECT_EQ(answers.Prompted,
              (QStringList{"Enter Value|Macro Name:|", "Enter Value|Macro Name:|First"}));
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_TRUE(answers.Asked[0].endsWith(strMacroExists));
    EXPECT_EQ(MacrosStore().ReadMacrosTitles().size(), 1);
    answers.Inputs << QStringLiteral("First") << QStringLiteral("Second");
    Act("ActMacroSave")->trigger();
    const TArrMacrosSignature titles = MacrosStore().ReadMacrosTitles();
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[1].Name, QStringLiteral("Second"));
    EXPECT_TRUE(XmlLintAccepts(MacrosStore().FileName()));
}

TEST_F(MacroCommandsTest, TheManagerRunsTimesOrToTheEndOfTheFile) {
    TPromptAnswers answers;
    TChildForm* a = Doc("a.txt", "1\n2\n3\n4\n5\n6\n");
    RecordAndSave(a, "{Home}#{Down}", "Comment", answers);
    EXPECT_EQ(Text(a), "#1\n2\n3\n4\n5\n6");

    const auto run = [](int Times, bool Count) {
        return [Times, Count](QDialog& D) {
            auto& m = dynamic_cast<TfmMacrosEdit&>(D);
            m.show();
            if (Count)
                m.sedRunCnt->setValue(Times);
            (Count ? m.rbRunTimes : m.rbEndOfFile)->setChecked(true);
            m.lvMacros->setCurrentItem(m.lvMacros->topLevelItem(0));
            m.btnRun->click();
            return m.result();
        };
    };
    answers.Dialogs << run(2, true);
    Act("ActMacroManager")->trigger();
    EXPECT_EQ(Text(a), "#1\n#2\n#3\n4\n5\n6");
    // The count and mode are remembered for the next opening.
    answers.Dialogs << [](QDialog& D) {
        auto& m = dynamic_cast<TfmMacrosEdit&>(D);
        m.show();
        EXPECT_EQ(m.sedRunCnt->value(), 2);
        EXPECT_TRUE(m.rbRunTimes->isChecked());
        // Entering the count chooses the count mode.
        m.rbEndOfFile->setChecked(true);
        m.sedRunCnt->setFocus();
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(m.sedRunCnt, &in);
        EXPECT_TRUE(m.rbRunTimes->isChecked());
        m.btnClose->click();
        return m.result();
    };
    Act("ActMacroManager")->trigger();
    EXPECT_EQ(Text(a), "#1\n#2\n#3\n4\n5\n6") << "Close runs nothing";
    answers.Dialogs << run(0, false);
    Act("ActMacroManager")->trigger();
    EXPECT_EQ(Text(a), "#1\n#2\n#3\n#4\n#5\n#6");
    EXPECT_FALSE(MacroSettings().gbMacroRunTimes);
    EXPECT_EQ(MacroSettings().gsMacroLastUsed, QStringLiteral("Comment"));

    // The last used macro is kept in the settings store and read back at the next start.
    SaveGlobalSettings();
    MacroSettings() = TMacroSettings();
    LoadGlobalSettings();
    EXPECT_EQ(MacroSettings().gsMacroLastUsed, QStringLiteral("Comment"));
}

// Run takes the count the box shows: a box the user cleared counts as once, not as the value it
// held before.
TEST_F(MacroCommandsTest, TheManagerRunsTheCountTheBoxShows) {
    TPromptAnswers answers;
    TChildForm* a = Doc("a.txt", "1\n2\n");
    RecordAndSave(a, "#", "Hash", answers);

    const struct {
        const char* Typed; // after the box is cleared; null: left as opened
        int Times;
    } cases[] = {{nullptr, 5}, {"", 1}, {"3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed ? c.Typed : "(untouched)");
        TfmMacrosEdit m(nullptr, QStringLiteral("Hash"), 5, true);
        m.show();
        m.lvMacros->setCurrentItem(m.lvMacros->topLevelItem(0));
        if (c.Typed) {
            m.sedRunCnt->clear();
            QTest::keyClicks(m.sedRunCnt, QLatin1String(c.Typed));
        }
        m.btnRun->click();
        EXPECT_EQ(m.result(), QDialog::Accepted);
        EXPECT_EQ(m.giRunTimes, c.Times);
        EXPECT_TRUE(m.gbRunTimes);
    }
}

TEST_F(MacroCommandsTest, RenameDeleteAndKeysThroughTheRegistry) {
    TPromptAnswers answers;
    TChildForm* a = Doc("a.txt", "x\n");
    for (const char* name : {"Alpha", "Beta"}) {
        RecordAndSave(a, name, name, answers);
    }
    a->Editor()->Lines().SetText(QStringLiteral("x"));
    TfmMacrosEdit m(nullptr, QStringLiteral("Beta"), 1, true);
    m.show();
    const auto rows = [&] {
        QStringList r;
        for (int i = 0; i < m.lvMacros->topLevelItemCount(); ++i)
            r << m.lvMacros->topLevelItem(i)->text(0) + u'=' + m.lvMacros->topLevelItem(i)->text(1);
        return r.join(u',').toStdString();
    };
    EXPECT_EQ(rows(), "Alpha=,Beta=");
    EXPECT_EQ(m.SelectedRow()->text(0), QStringLiteral("Beta"));

    // Rename: a name in use gives the message and changes nothing; a new one is stored.
    answers.Inputs << QStringLiteral("Alpha");
    m.btnRename->click();
    EXPECT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Prompted.last(), QStringLiteral("Enter Value|Macro Name:|Beta"));
    EXPECT_EQ(rows(), "Alpha=,Beta=");
    answers.Inputs << QStringLiteral("Gamma");
    m.btnRename->click();
    EXPECT_EQ(rows(), "Alpha=,Gamma=");
    EXPECT_TRUE(MacrosStore().MacroExists(QStringLiteral("Gamma")));

    // Keys: one a command holds and the macro's own are refused (the dialog asked again), a
    // free one is stored and runs the macro; none clears it.
    QAction* save = Act("ActFileSave");
    ASSERT_TRUE(save);
    KBShortcutSources().Actions = [save] { return QList<QAction*>{save}; };
    QList<quint16> keys = {EasyTextToShortCut(QStringLiteral("Ctrl+S")),
                           EasyTextToShortCut(QStringLiteral("Shift+Ctrl+F9"))};
    m.OnAskShortcut = [&](quint16& Key) {
        if (keys.isEmpty())
            return false;
        Key = keys.takeFirst();
        return true;
    };
    KBShortcutAsk = [&](const QString&, const QString& Text, QMessageBox::Icon,
                        QMessageBox::StandardButtons) {
        answers.Asked << Text;
        return QMessageBox::Ok;
    };
    answers.Asked.clear();
    m.btnAssign->click();
    EXPECT_EQ(rows(), "Alpha=,Gamma=Shift+Ctrl+F9");
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_TRUE(answers.Asked[0].contains(QStringLiteral("command")))
        << answers.Asked[0].toStdString();
    TKBShortcutData held;
    ASSERT_TRUE(FindKBShortcut(EasyTextToShortCut(QStringLiteral("Shift+Ctrl+F9")), held));
    EXPECT_EQ(held.AssignedType, kbsMacro);
    EXPECT_EQ(held.Description, QStringLiteral("Gamma"));
    keys = {EasyTextToShortCut(QStringLiteral("Shift+Ctrl+F9"))};
    m.btnAssign->click();
    EXPECT_EQ(answers.Asked.size(), 2) << "its own key is taken too";
    EXPECT_TRUE(answers.Asked[1].contains(QStringLiteral("macro \"Gamma\"")));
    // The key runs the macro in the active document.
    a->Editor()->SetCurrentPosition(QPoint(1, 0));
    SendKey(a->Editor(), Qt::Key_F9, Qt::ShiftModifier | Qt::ControlModifier, QString());
    EXPECT_EQ(Text(a), "xBeta");
    // A renamed macro keeps answering its key.
    answers.Inputs << QStringLiteral("Delta");
    m.btnRename->click();
    EXPECT_EQ(rows(), "Alpha=,Delta=Shift+Ctrl+F9");
    SendKey(a->Editor(), Qt::Key_F9, Qt::ShiftModifier | Qt::ControlModifier, QString());
    EXPECT_EQ(Text(a), "xBetaBeta");
    keys = {0};
    m.btnAssign->click();
    EXPECT_EQ(rows(), "Alpha=,Delta=");
    EXPECT_FALSE(FindKBShortcut(EasyTextToShortCut(QStringLiteral("Shift+Ctrl+F9")), held));

    // Delete asks; No keeps the macro, Yes removes it and its row.
    m.lvMacros->setCurrentItem(m.lvMacros->topLevelItem(0));
    answers.Asked.clear();
    answers.Replies << QMessageBox::No << QMessageBox::Yes;
    m.btnDelete->click();
    EXPECT_EQ(answers.Asked,
              QStringList{QStringLiteral("Macro|") + strDeleteMacro + QStringLiteral(" - Alpha")});
    EXPECT_EQ(rows(), "Alpha=,Delta=");
    m.btnDelete->click();
    EXPECT_EQ(rows(), "Delta=");
    EXPECT_FALSE(MacrosStore().MacroExists(QStringLiteral("Alpha")));
    KBShortcutAsk = nullptr;
    KBShortcutSources() = DefaultKBShortcutSources();
}

} // namespace
