// The projects as a person keeps them through the Project menu: made in the Project Properties
// dialog, deleted in the project manager, renamed as the current project; checked in
// projects.ini on disk, in the toolbar's project list and in the status bar.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/webcommands.h"
#include "language/codeindexproject.h"
#include "remote/projectdialogs.h"
#include "remote/projectstore.h"
#include "remote/remotesitesservice.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

QStringList ListItems(const QComboBox* List) {
    QStringList items;
    for (int i = 0; i < List->count(); ++i)
        items << List->itemText(i);
    return items;
}

// The command's item in the Project menu of the menu bar, clicked: the menu opens and closes
// (what it prepares as it opens runs) and the item's command runs.
void ClickProjectMenuItem(const char* ActionName) {
    QAction* action = TestProgram().Actions().Action(QLatin1String(ActionName));
    ASSERT_NE(action, nullptr) << ActionName;
    QMenu* projectMenu = nullptr;
    for (QAction* top : TestProgram().Window().menuBar()->actions())
        if (top->menu() && top->text().remove(u'&') == L1("Project"))
            projectMenu = top->menu();
    ASSERT_NE(projectMenu, nullptr);
    ASSERT_TRUE(projectMenu->actions().contains(action)) << ActionName;
    emit projectMenu->aboutToShow();
    emit projectMenu->aboutToHide();
    ASSERT_TRUE(action->isEnabled()) << ActionName << " " << action->statusTip().toStdString();
    action->trigger();
    QCoreApplication::processEvents();
}

// Selects everything in the field and types Text over it, key by key.
void Retype(QLineEdit* Field, const QString& Text) {
    PressKey(Field, Qt::Key_A, Qt::ControlModifier);
    PressKey(Field, Qt::Key_Backspace);
    TypeText(Field, Text);
}

void ClickRow(QTreeWidget* List, const QString& Name) {
    const QList<QTreeWidgetItem*> found = List->findItems(Name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << Name.toStdString();
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {},
                      List->visualItemRect(found.first()).center());
}

class Projects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScenarioSkipReason().isEmpty());
        CloseAllTestDocuments();
        FOld = ExchangeRemoteSites(std::make_unique<TRemoteSitesService>());
        TLarkwell& window = TestProgram().Window();
        window.SwitchProject(QString());
        QFile::remove(ProjectsIniFile());
        Sites = TestHome() + L1("/sites/");
        QDir().mkpath(Sites + L1("shop"));
        QDir().mkpath(Sites + L1("blog"));
        Log = std::make_unique<TPluginSignalLog>();
    }
    void TearDown() override {
        Log.reset();
        TLarkwell& window = TestProgram().Window();
        window.SwitchProject(QString());
        QFile::remove(ProjectsIniFile());
        window.cbxProjects()->clear();
        ExchangeRemoteSites(std::move(FOld));
        // The dialogs took the keyboard; the window gets it back as it had it before them.
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }

    // projects.ini as an earlier session left it.
    void WriteProjects() {
        QFile f(ProjectsIniFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Shop]\nRootFolder=%1shop\nFileTypes=*.php\nExcludeFilters=\n"
                               "FtpFolder=\nLibraryPaths=%1shop|\nProjectContext=\n"
                               "BrowseFolder=%1shop\nTemporary=0\n\n"
                               "[Blog]\nRootFolder=%1blog\nFileTypes=*.*\nExcludeFilters=\n"
                               "FtpFolder=\nLibraryPaths=%1blog|\nProjectContext=\n"
                               "BrowseFolder=%1blog\nTemporary=0\n")
                    .arg(Sites)
                    .toUtf8());
    }

    QString Sites;
    std::unique_ptr<TPluginSignalLog> Log;

private:
    std::unique_ptr<TRemoteSites> FOld;
};

} // namespace

// Project > New Project...: the name and root typed, the AI page's description in two lines, OK;
// the project is on disk with the library list the dialog showed, in the toolbar's list and
// current in the status bar.
TEST_F(Projects, ANewProjectTypedIntoTheDialogIsStoredAndCurrent) {
    AnswerNextModal([this](QWidget* Modal) {
        auto* editor = dynamic_cast<TfmProjectEditor*>(Modal);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), L1("Project Properties"));
        // What is typed first is the name.
        EXPECT_EQ(editor->focusWidget(), editor->edName);
        TypeText(editor->edName, L1("Shop"));
        Retype(editor->edRoot, Sites + L1("shop"));
        QTabBar* tabs = editor->PageControl->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(editor->PageControl->indexOf(editor->tsAI)).center());
        ASSERT_EQ(editor->PageControl->currentWidget(), editor->tsAI);
        TypeText(editor->edAIProjectContext, L1("PHP shop.\nUses PDO."));
        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
    });
    ClickProjectMenuItem("ActProjectNew");

    const QString root = Sites + L1("shop");
    EXPECT_EQ(QString::fromUtf8(FileBytes(ProjectsIniFile())),
              QStringLiteral("[Shop]\nRootFolder=%1\nFileTypes=*\nExcludeFilters=\n"
                             "FtpFolder=\nLastFolder=\nLibraryPaths=%1|\n"
                             "ProjectContext=PHP shop.|||Uses PDO.\nBrowseFolder=%1\n"
                             "Temporary=0\n\n")
                  .arg(root));
    TLarkwell& window = TestProgram().Window();
    EXPECT_EQ(ListItems(window.cbxProjects()), QStringList{L1("Shop")});
    EXPECT_EQ(window.cbxProjects()->currentText(), L1("Shop"));
    EXPECT_EQ(window.StatusPanelProject()->text(), L1("Shop"));
    EXPECT_EQ(AppSettings.SelectedProject, L1("Shop"));
}

// A name that another project has in another letter case is refused where it was typed; the
// dialog stays open until the name is changed.
TEST_F(Projects, ANewProjectNamedLikeAnotherIsRefused) {
    WriteProjects();
    const QByteArray before = FileBytes(ProjectsIniFile());
    QString refusal;
    AnswerNextModal([&](QWidget* Modal) {
        auto* editor = dynamic_cast<TfmProjectEditor*>(Modal);
        ASSERT_NE(editor, nullptr);
        TypeText(editor->edName, L1("BLOG"));
        Retype(editor->edRoot, Sites + L1("blog"));
        AnswerQuestion(QMessageBox::Ok, &refusal);
        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->focusWidget(), editor->edName);
        QTest::mouseClick(editor->btnCancel, Qt::LeftButton);
    });
    ClickProjectMenuItem("ActProjectNew");
    EXPECT_EQ(refusal, L1("A project with the specified name already exists. Please enter a "
                          "different name."));
    EXPECT_EQ(FileBytes(ProjectsIniFile()), before);
}

// Project > Manage Projects...: the Delete key on a project asks first; No keeps every byte,
// Yes erases it and tells the plug-ins once.
TEST_F(Projects, TheManagerDeletesAProjectOnlyWhenTheQuestionIsAnsweredYes) {
    WriteProjects();
    RefillProjects(TestProgram().Window());
    const QByteArray before = FileBytes(ProjectsIniFile());
    QString noQuestion;
    QString yesQuestion;
    bool managerSeen = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* manager = dynamic_cast<TfmProjects*>(Modal);
        ASSERT_NE(manager, nullptr);
        managerSeen = true;
        ClickRow(manager->lvProjects, L1("Blog"));
        AnswerQuestion(QMessageBox::No, &noQuestion);
        PressKey(manager->lvProjects, Qt::Key_Delete);
        EXPECT_EQ(FileBytes(ProjectsIniFile()), before);
        EXPECT_TRUE(Log->Signals.isEmpty());
        EXPECT_EQ(manager->lvProjects->topLevelItemCount(), 2);

        AnswerQuestion(QMessageBox::Yes, &yesQuestion);
        PressKey(manager->lvProjects, Qt::Key_Delete);
        EXPECT_EQ(manager->lvProjects->topLevelItemCount(), 1);
        QTest::mouseClick(manager->btnOK, Qt::LeftButton);
    });
    ClickProjectMenuItem("ActProjectManage");
    ASSERT_TRUE(managerSeen);
    EXPECT_EQ(noQuestion, L1("Delete project Blog?"));
    EXPECT_EQ(yesQuestion, L1("Delete project Blog?"));
    EXPECT_EQ(Log->Signals.count(L1("project_deleted")), 1);
    const QByteArray after = FileBytes(ProjectsIniFile());
    EXPECT_FALSE(after.contains("[Blog]")) << after.constData();
    EXPECT_TRUE(after.startsWith("[Shop]\n")) << after.constData();
    EXPECT_EQ(ListItems(TestProgram().Window().cbxProjects()), QStringList{L1("Shop")});
}

// Project > Edit Current Project...: a new name typed over the old one renames the project
// where it stands in projects.ini, and it stays the current project under that name.
TEST_F(Projects, EditingTheCurrentProjectRenamesItInPlace) {
    WriteProjects();
    TLarkwell& window = TestProgram().Window();
    RefillProjects(window);
    window.SwitchProject(L1("Shop"));
    ASSERT_EQ(window.StatusPanelProject()->text(), L1("Shop"));
    Log->Signals.clear();
    AnswerNextModal([](QWidget* Modal) {
        auto* editor = dynamic_cast<TfmProjectEditor*>(Modal);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->edName->text(), L1("Shop"));
        Retype(editor->edName, L1("Market"));
        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
    });
    ClickProjectMenuItem("ActProjectEditCurrent");
    const QByteArray after = FileBytes(ProjectsIniFile());
    EXPECT_TRUE(after.startsWith("[Market]\n")) << after.constData();
    EXPECT_FALSE(after.contains("[Shop]"));
    EXPECT_TRUE(after.contains("[Blog]"));
    EXPECT_EQ(Log->Signals, QStringList{L1("project_edited")});
    EXPECT_EQ(AppSettings.SelectedProject, L1("Market"));
    EXPECT_EQ(window.StatusPanelProject()->text(), L1("Market"));
    EXPECT_EQ(window.cbxProjects()->currentText(), L1("Market"));
    EXPECT_EQ(ListItems(window.cbxProjects()), (QStringList{L1("Blog"), L1("Market")}));
    // The code index works for the project under its new name.
    TCodeIndexProject indexed;
    ASSERT_TRUE(GetCurrentProject(indexed));
    EXPECT_EQ(indexed.Name, L1("Market"));
    EXPECT_EQ(indexed.RootFolder, Sites + L1("shop"));
}
