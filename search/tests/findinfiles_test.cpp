#include "documents/tests/documenttesting.h"
#include "editor/model/tests/qstringprint.h"
#include "foundation/messagetexts.h"
#include "search/findinfiles.h"
#include "search/outputpanel.h"
#include "search/savedsearches.h"
#include "shell/globalsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Fixture = QDir(QStringLiteral(CORVEL_TEST_DATA "/findfiles")).absolutePath();

class FindInFilesTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ASSERT_TRUE(Saved.isValid());
        SetSavedSearchesFile(Saved.filePath(QStringLiteral("savedsearches.ini")));
        TfmFindInFiles::Hooks() = {};
        TfmFindInFiles::Hooks().OnMessage = [this](const QString&, const QString& Text) {
            Messages << Text;
        };
        TfmFindInFiles::Hooks().OnConfirmReplaceAll = [] { return true; };
        TfmFindInFiles::Hooks().OnEnableCommands = [this](bool E) { CommandStates << E; };
        ProjectHooks() = {};
        AppSettings.SelectedProject.clear();
        Output = std::make_unique<TpnOutput>();
        Dialog = TfmFindInFiles::Instance();
    }
    void TearDown() override {
        TfmFindInFiles::FreeInstance();
        TfmFindInFiles::Hooks() = {};
        ProjectHooks() = {};
        Output.reset();
        SetSavedSearchesFile(QString());
        DocumentTest::TearDown();
    }
    // A project named "shop" over Root that excludes "vendor".
    void FakeProject(const QString& Root) {
        ProjectHooks().OnLoadProject = [Root](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("shop"))
                return false;
            P.RootFolder = Root;
            P.FileTypes = QStringLiteral("*.php;*.txt");
            P.ExcludeFilters = {QStringLiteral("vendor/*.*")};
            return true;
        };
        AppSettings.SelectedProject = QStringLiteral("shop");
    }
    // Fills the fields and presses Button; the run is waited for.
    void Press(QPushButton* Button, const QString& Folder, const QString& Search) {
        Dialog->edDirectory->setEditText(Folder);
        Dialog->edFind->setText(Search);
        Dialog->btnFindClick(Button);
        Dialog->WaitForRun();
    }
    QStringList FileNodes() const {
        QStringList names;
        for (const auto& n : Output->Model()->Root().Children)
            names << n->Name.mid(n->Name.lastIndexOf(u'/') + 1);
        return names;
    }

    QTemporaryDir Saved;
    std::unique_ptr<TpnOutput> Output;
    TfmFindInFiles* Dialog = nullptr;
    QStringList Messages;
    QList<bool> CommandStates;
};

// A run disables its controls and the close button cancels; the results stream into the
// Output panel with the status; everything comes back afterwards.
TEST_F(FindInFilesTest, FindRunFillsTheOutputPanel) {
    Dialog->show();
    Dialog->edDirectory->setEditText(Fixture);
    Dialog->edFind->setText(QStringLiteral("needle"));
    EXPECT_TRUE(Dialog->btnFind->isEnabled());
    Dialog->btnFindClick(Dialog->btnFind);
    EXPECT_TRUE(Dialog->Running());
    EXPECT_FALSE(Dialog->edFind->isEnabled());
    EXPECT_FALSE(Dialog->pnlOptions->isEnabled());
    EXPECT_FALSE(Dialog->btnFind->isEnabled());
    EXPECT_EQ(Dialog->btnClose->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(Dialog->Progress->isHidden());
    Dialog->WaitForRun();
    EXPECT_FALSE(Dialog->Running());
    EXPECT_TRUE(Dialog->edFind->isEnabled());
    EXPECT_TRUE(Dialog->btnFind->isEnabled());
    EXPECT_EQ(Dialog->btnClose->text(), QStringLiteral("Close"));
    EXPECT_TRUE(Dialog->Progress->isHidden());
    EXPECT_EQ(FileNodes().size(), 11);
    EXPECT_EQ(SearchStatusText(Output->SearchStatus),
              QStringLiteral("12 files searched, 15 matches found in 11 files (2 files excluded "
                             "by filters)"));
    EXPECT_EQ(LastFileSearch().LastSearch, QStringLiteral("needle"));
    EXPECT_TRUE(Messages.isEmpty());
    // The histories took the texts.
    EXPECT_EQ(Dialog->FindHistory().value(0), QStringLiteral("needle"));
    EXPECT_EQ(Dialog->FolderHistory().value(0), Fixture);
}

TEST_F(FindInFilesTest, RefusedRuns) {
    // A folder that does not exist.
    Press(Dialog->btnFind, Fixture + QStringLiteral("/missing"), QStringLiteral("needle"));
    EXPECT_EQ(Messages, QStringList{strFolderNotExist});
    Messages.clear();
    // An invalid pattern: one message, nothing runs.
    Dialog->cbRegExpr->setChecked(true);
    Press(Dialog->btnFind, Fixture, QStringLiteral("needle("));
    EXPECT_FALSE(Dialog->Running());
    EXPECT_TRUE(FileNodes().isEmpty());
    // (The pattern message goes through the program's message handler, not this hook.)
    EXPECT_TRUE(Messages.isEmpty());
    // Replace All answered No: nothing changes.
    TfmFindInFiles::Hooks().OnConfirmReplaceAll = [] { return false; };
    Dialog->cbRegExpr->setChecked(false);
    Press(Dialog->btnReplaceAll, Fixture, QStringLiteral("needle"));
    EXPECT_TRUE(Messages.isEmpty());
}

// Whole words applies to a word of any script; a text with a "$" searches as without them.
TEST_F(FindInFilesTest, WholeWordsAndLastSearch) {
    Dialog->cbWholeWord->setChecked(true);
    Press(Dialog->btnFind, Fixture, QStringLiteral("über"));
    EXPECT_TRUE(LastFileSearch().LastWholeWord);
    EXPECT_EQ(FileNodes(), QStringList{QStringLiteral("über.txt")});
    Press(Dialog->btnFind, Fixture, QStringLiteral("$needle"));
    EXPECT_FALSE(LastFileSearch().LastWholeWord);
    EXPECT_EQ(FileNodes(), QStringList{QStringLiteral("name with blanks.php")});
}

TEST_F(FindInFilesTest, ReplaceAllReportsItsCount) {
    QTemporaryDir dir;
    QDirIterator it(Fixture, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = dir.path() + file.mid(Fixture.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
    Dialog->Replace = true;
    Dialog->UpdateLayout();
    Dialog->edReplace->setText(QStringLiteral("pin"));
    Press(Dialog->btnReplaceAll, dir.path(), QStringLiteral("needle"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("15 replacements were made.")});
    EXPECT_TRUE(Output->Model()->Root().Children.empty());
}

// "Current project": without a project the message and "Folder" again; with one its root and
// file types, the folder field disabled, and its exclusion filter applied to the run.
TEST_F(FindInFilesTest, CurrentProject) {
    Dialog->show();
    Dialog->rbProject->click();
    EXPECT_EQ(Messages, QStringList{strNoProjectSelected});
    EXPECT_TRUE(Dialog->rbFolder->isChecked());
    EXPECT_TRUE(Dialog->edDirectory->isEnabled());
    EXPECT_FALSE(AppSettings.FindCurrentProjectPreselected);
    Messages.clear();
    FakeProject(Fixture);
    Dialog->rbProject->click();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(Dialog->rbProject->isChecked());
    EXPECT_FALSE(Dialog->edDirectory->isEnabled());
    EXPECT_FALSE(Dialog->btnBrowse->isEnabled());
    EXPECT_EQ(Dialog->edDirectory->currentText(), Fixture);
    EXPECT_EQ(Dialog->edFilter->currentText(), QStringLiteral("*.php;*.txt"));
    Dialog->edFind->setText(QStringLiteral("needle"));
    Dialog->btnFindClick(Dialog->btnFind);
    Dialog->WaitForRun();
    EXPECT_FALSE(FileNodes().contains(QStringLiteral("lib.php")));
    EXPECT_TRUE(FileNodes().contains(QStringLiteral("lf.php")));
    EXPECT_FALSE(Dialog->edDirectory->isEnabled()) << "still the project's folder";
    EXPECT_FALSE(Dialog->LastSearchedFolder);
}

TEST_F(FindInFilesTest, TodoList) {
    FakeProject(Fixture);
    TSearchProject project;
    ASSERT_TRUE(LoadCurrentProject(project));
    Dialog->ToDoSearch(project);
    EXPECT_EQ(CommandStates, QList<bool>{false});
    Dialog->WaitForRun();
    EXPECT_EQ(CommandStates, (QList<bool>{false, true}));
    QStringList items;
    for (const auto& group : Output->Model()->Root().Children)
        for (const auto& item : group->Children)
            items << group->Name + u':' + item->Name;
    items.sort();
    EXPECT_EQ(items, (QStringList{"CHANGED: renamed", "FIXME: last line without break",
                                  "TODO: check the needle"}));
}

} // namespace
