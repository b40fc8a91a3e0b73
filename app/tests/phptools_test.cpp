// The PHP check and the user tools in the assembled program, with the real php: Script > PHP >
// Syntax Check on class.php with an error on line 12 puts the caret on that line and names the
// document; a clean one says so; without php the question comes and No runs nothing. Preferences
// > External Tools: Add... fills the Add Tool dialog with keys, OK keeps the entry, and the entry
// runs from the External Programs menu with the current file (label slow: real programs run).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/preferencesdialog.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"
#include "tests/support/eventwait.h"
#include "tools/addtool.h"
#include "tools/phpsyntaxcheck.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// The class of the command census with its greeting broken on line 12.
const QByteArray BrokenClass = "|<?php\n"
                               "class Greeter\n"
                               "{\n"
                               "    private $name;\n"
                               "\n"
                               "    public function __construct($name)\n"
                               "    {\n"
                               "        $this->name = $name;\n"
                               "    }\n"
                               "\n"
                               "    public function greet() {\n"
                               "        return 'Hello ' . ;\n"
                               "    }\n"
                               "}\n";

class PhpCheckScenario : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = ScenarioSkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable(S("php")).isEmpty());
        OldPhp = AppSettings.PHPExe;
        AppSettings.PHPExe.clear();
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Caption + S(" | ") + Text;
            return Replies.isEmpty() ? QMessageBox::Ok : Replies.takeFirst();
        };
    }
    void TearDown() override {
        UserPrompts() = {};
        AppSettings.PHPExe = OldPhp;
        CloseAllTestDocuments();
    }
    // Script > PHP > Syntax Check clicked, then the box it shows.
    QString SyntaxCheck() {
        EXPECT_TRUE(ClickMenuCommand("ActPHPSyntaxCheck"));
        EXPECT_TRUE(WaitUntil([] { return !PhpSyntaxCheckRunning(); }, 60000));
        return Boxes.isEmpty() ? QString() : Boxes.takeFirst();
    }
    QString OldPhp;
    QStringList Boxes;
    QList<QMessageBox::StandardButton> Replies;
};

TEST_F(PhpCheckScenario, TheCaretGoesToTheLineWithTheError) {
    TChildForm* f = OpenMarked("class.php", BrokenClass);
    ASSERT_NE(f, nullptr);
    const QString box = SyntaxCheck();
    EXPECT_TRUE(box.startsWith(S("PHP Syntax Check | "))) << box.toStdString();
    EXPECT_TRUE(box.contains(S("in class.php on line 12"))) << box.toStdString();
    EXPECT_EQ(f->Editor()->CaretPos(), QPoint(0, 11));
    EXPECT_TRUE(Boxes.isEmpty());

    // Mended, the check says the file is clean.
    f->Editor()->Lines().SetText(
        QString::fromUtf8(BrokenClass).remove(u'|').replace(S(". ;"), S(". $this->name;")));
    EXPECT_EQ(SyntaxCheck().toStdString(), "PHP Syntax Check | No syntax errors were found.")
        << MarkedText(f->Editor()).toStdString();
}

TEST_F(PhpCheckScenario, WithoutPhpTheQuestionComesAndNoRunsNothing) {
    ASSERT_NE(OpenMarked("class.php", BrokenClass), nullptr);
    AppSettings.PHPExe = TestHome() + S("/no-such-php");
    Replies = {QMessageBox::No};
    const QString box = SyntaxCheck();
    EXPECT_TRUE(box.contains(S("you must specify a path to your php file"))) << box.toStdString();
    EXPECT_FALSE(PhpSyntaxCheckRunning());
    EXPECT_TRUE(Boxes.isEmpty());
}

// The check while typing: an "=" typed at the end of line 2 and the line left with Down. A short
// file gets the check, which marks line 2; a file longer than the live check's limit (the same
// class after a comment that makes it long) is checked on demand only: nothing is scheduled,
// nothing is marked, and the status bar says why.
TEST_F(PhpCheckScenario, TheLiveCheckRunsOnFilesItCanCheckWhileTheUserTypes) {
    const QByteArray code = "|<?php\n$a = 1;\n$b = 2;\n";
    const QByteArray padding =
        "/*" + QByteArray(int(TChildForm::LiveSyntaxCheckMaxLength), 'x') + "*/\n";
    const struct {
        const char* Name;
        QByteArray Text;
        bool Checked;
    } cases[] = {
        {"short", code, true},
        {"over the limit", code + padding, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* f = OpenMarked("live.php", c.Text);
        ASSERT_NE(f, nullptr);
        RunSteps(f->Editor(), S("Down End '=' Down"));
        if (c.Checked) {
            EXPECT_TRUE(f->SyntaxCheckPending());
            ASSERT_TRUE(
                WaitUntil([f] { return f->EditSource()->InvalidSyntaxLine() >= 0; }, 60000));
            EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), 1);
        } else {
            EXPECT_FALSE(f->SyntaxCheckPending());
            EXPECT_FALSE(f->SilentSyntaxCheckTimer().isActive());
            EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), -1);
            EXPECT_TRUE(GetStatusText().contains(S("not checked while you type")))
                << GetStatusText().toStdString();
        }
        CloseAllTestDocuments();
    }
}

// Writes its working folder and arguments, one a line, to the file named by RECORD.
const QByteArray Recorder = "#!/bin/sh\n"
                            "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                            "> \"$RECORD.tmp\" && mv \"$RECORD.tmp\" \"$RECORD\"\n";

TEST(AddToolScenario, AnAddedToolRunsFromTheExternalProgramsMenu) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString tool = TestHome() + S("/tools/record tool");
    const QString record = TestHome() + S("/tools/record.txt");
    QDir().mkpath(TestHome() + S("/tools"));
    {
        QFile file(tool);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Recorder);
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("RECORD", record.toUtf8());
    TChildForm* page = OpenMarked("my page.html", "<p>|x</p>\n");
    ASSERT_NE(page, nullptr);

    QString id;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr);
        preferences->SelectPage(S("External Tools - External Programs"));
        auto* add = preferences->findChild<QPushButton*>(S("btnToolAdd"));
        auto* list = preferences->findChild<QTreeWidget*>(S("lvTools"));
        ASSERT_NE(add, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(add->isEnabled());
        const int before = list->topLevelItemCount();
        AnswerNextModal([&](QWidget* Shown) {
            auto* dialog = qobject_cast<TfmAddTool*>(Shown);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), S("Add Tool"));
            // The dialog is shown before the window system activates it: the focus arrives
            // with the activation.
            WaitUntil([&] { return QApplication::focusWidget() == dialog->edName; });
            EXPECT_EQ(QApplication::focusWidget(), dialog->edName);
            QTest::keyClicks(dialog->edName, S("Recorder"));
            QTest::keyClicks(dialog->edPath, tool);
            QTest::keyClicks(dialog->edParams, S("%file"));
            QTest::keyClick(dialog->edParams, Qt::Key_Return);
        });
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_EQ(list->topLevelItemCount(), before + 1);
        QTreeWidgetItem* row = list->topLevelItem(before);
        EXPECT_EQ(row->text(1), S("Recorder"));
        EXPECT_EQ(row->text(2), tool);
        // The lone placeholder is kept quoted.
        EXPECT_EQ(row->text(3), S("\"%file\""));
        id = row->text(0);
        QTest::mouseClick(preferences->btnOK, Qt::LeftButton);
    });
    QAction* preferences = ProgramAction("ActPreferences");
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    ASSERT_TRUE(WaitUntil([] { return !TfmPreferences::Instance(); }, 20000));
    ASSERT_FALSE(id.isEmpty());
    QApplication::setActiveWindow(&TestProgram().Window());

    // The entry is in the menu under its title, and runs from there.
    ASSERT_NE(ProgramAction(("ActUserTool" + id.toUtf8()).constData()), nullptr);
    // Opened as a person opens it (the entries get their access keys), the entry clicked.
    auto* menu = TestProgram().Window().findChild<QMenu*>(S("MenuExternalPrograms"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isEnabled());
    emit menu->aboutToShow();
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (QString(a->text()).remove(u'&') == S("Recorder"))
            entry = a;
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isEnabled());
    entry->trigger();
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record); }, 60000));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList seen = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_EQ(seen.join(u'|').toStdString(),
              (QStringList{QFileInfo(page->FName).absolutePath(), page->FName, QString()})
                  .join(u'|')
                  .toStdString());
    qunsetenv("RECORD");
    CloseAllTestDocuments();
}

} // namespace
