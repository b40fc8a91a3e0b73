/*
 * Drives the find-in-files dialog against a fixture folder, or against temporary folders where a
 * test needs its own texts or rewrites files. The dialog is one shared instance whose surroundings
 * are replaced by static hooks: they record messages and command states, answer the Replace All
 * question and supply a fake project. A test sets the fields, starts a run, waits for it to end
 * and then reads the results from the Output panel's tree. Hooks, settings and the instance
 * outlive a single test, so they are set up before each one and the hooks and instance are dropped
 * after it.
 */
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

// Has no trailing slash, so cutting its length off a file's path leaves a remainder that begins
// with "/". ReplaceAllReportsItsCount relies on this.
const QString Fixture = QDir(QStringLiteral(CORVEL_TEST_DATA "/findfiles")).absolutePath();

class FindInFilesTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // A failed ASSERT here also keeps the test body from running, so no test goes on with
        // saved searches outside the temporary folder.
        ASSERT_TRUE(Saved.isValid());
        SetSavedSearchesFile(Saved.filePath(QStringLiteral("savedsearches.ini")));
        TfmFindInFiles::Hooks() = {};
        TfmFindInFiles::Hooks().OnMessage = [this](const QString&, const QString& Text) {
            Messages << Text;
        };
        // Yes is the default answer; a test for the refusal has to replace this hook before it
        // presses Replace All.
        TfmFindInFiles::Hooks().OnConfirmReplaceAll = [] { return true; };
        TfmFindInFiles::Hooks().OnEnableCommands = [this](bool E) { CommandStates << E; };
        ProjectHooks() = {};
        AppSettings.SelectedProject.clear();
        Output = std::make_unique<TpnOutput>();
        Dialog = TfmFindInFiles::Instance();
    }
    void TearDown() override {
        // Freeing the instance gives the next test a new dialog, without the check boxes and texts
        // set here. The hooks capture this fixture and must be emptied before it is destroyed.
        TfmFindInFiles::FreeInstance();
        TfmFindInFiles::Hooks() = {};
        ProjectHooks() = {};
        Output.reset();
        SetSavedSearchesFile(QString());
        DocumentTest::TearDown();
    }
    // A project named "shop" over Root that excludes "vendor".
    void FakeProject(const QString& Root) {
        // Root is captured by value because the hook is called long after FakeProject has
        // returned.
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
        // The handler is called directly with the button as its argument, which selects between
        // finding and replacing. Refused runs come through here too, so WaitForRun has to return
        // when nothing was started.
        Dialog->btnFindClick(Button);
        Dialog->WaitForRun();
    }
    QStringList FileNodes() const {
        QStringList names;
        // Keeps only the part after the last "/". Without a slash lastIndexOf gives -1, so mid(0)
        // keeps the whole name.
        for (const auto& n : Output->Model()->Root().Children)
            names << n->Name.mid(n->Name.lastIndexOf(u'/') + 1);
        return names;
    }

    QTemporaryDir Saved;
    std::unique_ptr<TpnOutput> Output;
    // Not owned here: Instance() hands it out and FreeInstance() ends it.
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
    // The checks from here to WaitForRun describe the running state and must stay before that
    // call, since each of these states is reversed after it.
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
    // Of the 12 files searched one has no match, which leaves the 11 file nodes; 15 matches in 11
    // files means that some hold more than one.
    EXPECT_EQ(SearchStatusText(Output->SearchStatus),
              QStringLiteral("12 files searched, 15 matches found in 11 files (2 files excluded "
                             "by filters)"));
    EXPECT_EQ(LastFileSearch().LastSearch, QStringLiteral("needle"));
    EXPECT_TRUE(Messages.isEmpty());
    // The histories took the texts.
    EXPECT_EQ(Dialog->FindHistory().value(0), QStringLiteral("needle"));
    // value(0) yields an empty string for an empty list, so a missing entry fails the comparison
    // instead of stopping the program.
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
    // This points at the shared fixture itself, so the hook answering No must already be in place;
    // with the answer from SetUp the test data would be rewritten.
    Press(Dialog->btnReplaceAll, Fixture, QStringLiteral("needle"));
    // A completed Replace All reports its count as a message, so an empty list also shows that no
    // replacement ran.
    EXPECT_TRUE(Messages.isEmpty());
}

// Whole words applies to a word of any script; a text with a "$" searches as without them.
TEST_F(FindInFilesTest, WholeWordsAndLastSearch) {
    Dialog->cbWholeWord->setChecked(true);
    Press(Dialog->btnFind, Fixture, QStringLiteral("über"));
    EXPECT_TRUE(LastFileSearch().LastWholeWord);
    EXPECT_EQ(FileNodes(), QStringList{QStringLiteral("über.txt")});
    Press(Dialog->btnFind, Fixture, QStringLiteral("$needle"));
    // The check box is still ticked; it is the "$" in the text that turns whole words off for this
    // run. The single file node below also shows that the earlier result was replaced, not added
    // to.
    EXPECT_FALSE(LastFileSearch().LastWholeWord);
    EXPECT_EQ(FileNodes(), QStringList{QStringLiteral("name with blanks.php")});
}

// The detailed results of a plain text read each match's line from the file's bytes: the texts,
// places and counts shown are those of the whole text, at a line's start and end, in long
// lines (the 100 characters and the "..." either side), after characters of several bytes and
// of two UTF-16 units, with every style of line break.
TEST_F(FindInFilesTest, DetailedResultsReadEachMatchAsInTheWholeText) {
    const QString longX = QString(300, u'x');
    // The sequences take 2, 3 and 4 bytes but 1, 1 and 2 UTF-16 units, so 9 bytes stand for 4
    // units. After 40 repeats a byte offset is 360 where the unit offset is 160, which exposes any
    // mixing of the two.
    const QString wide = QString::fromUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"); // 4 units
    // In wide-cut.txt, 100 units after the match are the "b", 24 whole groups of 4 and 3 units of
    // the next group, so a cut there would fall between the two units of one character.
    const struct {
        const char* Name;
        QString Text;
    } files[] = {
        {"start.txt", QStringLiteral("needle") + longX},
        {"end.txt", QStringLiteral("first\n") + longX + QStringLiteral("needle\nlast")},
        {"lastline.txt", QStringLiteral("a\n") + longX + QStringLiteral("needle")},
        {"hundred.txt", QString(100, u'q') + QStringLiteral("needle") + QString(100, u'w') +
                            QStringLiteral("\n") + QString(100, u'q') + QStringLiteral("needle")},
        {"tail.txt", QStringLiteral("needle") + QString(100, u'w') + QStringLiteral("\nrest")},
        {"wide.txt", wide.repeated(40) + QStringLiteral(" needle ") + wide.repeated(40) +
                         QStringLiteral("\r\n") + wide + QStringLiteral("needle\r\n")},
        {"wide-cut.txt", QStringLiteral("a") + wide.repeated(30) + QStringLiteral("needle") +
                             QStringLiteral("b") + wide.repeated(30)},
        {"crlf.txt", QStringLiteral("a needle b needle\r\n\r\nneedle\r\n")},
        {"cr.txt", QStringLiteral("x\rneedle\ry needle\r")},
        {"mixed.txt", QStringLiteral("\n\r\nneedle\n\tneedle\tneedle\r\n") + longX +
                          QStringLiteral("needle") + longX + QStringLiteral("\n")},
    };
    QTemporaryDir dir;
    for (const auto& f : files) {
        QFile out(dir.filePath(QLatin1String(f.Name)));
        // Opened without the Text flag, so the line breaks reach the disk exactly as written above
        // on every platform. The file is closed at the end of each pass, before the search reads
        // it.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.Text.toUtf8());
    }
    Dialog->cbAdvResults->setChecked(true);
    Dialog->cbMatchCase->setChecked(true);
    Press(Dialog->btnFind, dir.path(), QStringLiteral("needle"));
    const TOutputTreeModel& model = *Output->Model();
    ASSERT_EQ(model.Root().Children.size(), std::size(files));
    int all = 0;
    for (const auto& node : model.Root().Children) {
        const QString name = node->Name.mid(node->Name.lastIndexOf(u'/') + 1);
        // Nodes are matched to their cases by name, so the order in which the files were found
        // does not matter.
        const auto f = std::find_if(std::begin(files), std::end(files),
                                    [&](const auto& F) { return name == QLatin1String(F.Name); });
        const std::string at = name.toStdString();
        ASSERT_NE(f, std::end(files)) << at;
        // What the whole text, its breaks made CR LF, gives.
        const QString crlf = NormalizeLineBreaks(f->Text);
        const TIntegerArray records =
            FindMatchesPlain(crlf, QStringLiteral("needle"), false, false, false, false, 0, 0);
        const std::unique_ptr<TOutputNode> whole =
            TpnOutput::MakeFindResultsNode(node->Name, crlf, true, false, records, 0);
        // Must stop the test on a difference, as the loop indexes both lists by the size of one.
        ASSERT_EQ(node->Children.size(), whole->Children.size()) << at;
        EXPECT_EQ(node->itCount, whole->itCount) << at;
        for (size_t i = 0; i < whole->Children.size(); ++i) {
            const TOutputNode& got = *node->Children[i];
            const TOutputNode& want = *whole->Children[i];
            EXPECT_EQ(model.Column0Text(got), model.Column0Text(want)) << at << " " << i;
            EXPECT_EQ(model.Column1Text(got), model.Column1Text(want)) << at << " " << i;
            EXPECT_EQ(got.FragmentStart().toString(), want.FragmentStart().toString())
                << at << " " << i;
            EXPECT_EQ(got.Matched().toString(), QStringLiteral("needle")) << at << " " << i;
            EXPECT_EQ(got.Position, want.Position) << at << " " << i;
            EXPECT_EQ(got.Length, want.Length) << at << " " << i;
        }
        all += int(whole->Children.size());
    }
    EXPECT_EQ(Output->SearchStatus.MatchCount, all);
    // A fixed total, so that both ways of computing cannot agree on a wrong count: 1 + 1 + 1 + 2 +
    // 1 in the first five files, then 2 + 1 + 3 + 2 + 4.
    EXPECT_EQ(all, 18);
    // The cuts the cases are made for.
    const auto row = [&](const char* File, int Child) {
        // The "/" in front makes the whole file name match, not just the end of a longer one.
        for (const auto& node : model.Root().Children)
            if (node->Name.endsWith(u'/' + QLatin1String(File)))
                return model.Column1Text(*node->Children[size_t(Child)]);
        return QString();
    };
    EXPECT_EQ(row("start.txt", 0),
              QStringLiteral("needle") + QString(100, u'x') + QStringLiteral("..."));
    EXPECT_EQ(row("lastline.txt", 0),
              QStringLiteral("...") + QString(100, u'x') + QStringLiteral("needle"));
    // Both sides have exactly 100 characters. The left is the start of the file and gets no "...";
    // the right is followed by a line break and does. The second row is the reverse: a break
    // before its 100 characters, the end of the file after the match.
    EXPECT_EQ(row("hundred.txt", 0), QString(100, u'q') + QStringLiteral("needle") +
                                         QString(100, u'w') + QStringLiteral("..."));
    EXPECT_EQ(row("hundred.txt", 1),
              QStringLiteral("...") + QString(100, u'q') + QStringLiteral("needle"));
    EXPECT_EQ(row("tail.txt", 0),
              QStringLiteral("needle") + QString(100, u'w') + QStringLiteral("..."));
}

TEST_F(FindInFilesTest, ReplaceAllReportsItsCount) {
    QTemporaryDir dir;
    // Works on a copy because the run rewrites files. The relative folders are created first,
    // since QFile::copy does not make them.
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
    // The same 15 that FindRunFillsTheOutputPanel counts as matches in the fixture.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("15 replacements were made.")});
    EXPECT_TRUE(Output->Model()->Root().Children.empty());
}

// "Current project": without a project the message and "Folder" again; with one its root and
// file types, the folder field disabled, and its exclusion filter applied to the run.
TEST_F(FindInFilesTest, CurrentProject) {
    Dialog->show();
    // click() goes through the button's clicked signal as a user's press does; setChecked() would
    // not emit it.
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
    // Press is not used here, because it would write the folder field that the project has just
    // filled.
    Dialog->btnFindClick(Dialog->btnFind);
    Dialog->WaitForRun();
    EXPECT_FALSE(FileNodes().contains(QStringLiteral("lib.php")));
    // Shows that the run did produce results, so the absence of lib.php comes from the filter and
    // not from an empty list.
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
    // Sorted so that the check does not depend on the order of groups and files.
    items.sort();
    EXPECT_EQ(items, (QStringList{"CHANGED: renamed", "FIXME: last line without break",
                                  "TODO: check the needle"}));
}

} // namespace
