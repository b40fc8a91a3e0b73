// Opening work in the assembled program, as a new user meets it: Open Folder shows the folder's
// tree in the File Explorer (opened when closed) under a name written with "/"; New Project
// starts at the opened folder and says which files it takes; Find in Files looks in the opened
// folder and lists its results relative to it, one match counted as one; the View menu's
// Activate commands open a closed panel before they focus it; and the Edit > Selection submenu
// stays open to its items without a selection.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "remote/filexpanel.h"
#include "remote/projectdialogs.h"
#include "remote/projectrecord.h"
#include "search/findbars.h"
#include "search/findinfiles.h"
#include "search/outputpanel.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString FileExplorer = QStringLiteral("dockPanelFileExplorer");

TToolPanels& Panels() {
    return *TestProgram().Window().ToolPanels();
}

// The panel closed as a person closes it, through its View menu command.
void ClosePanel(const QString& Panel, const char* Toggle) {
    if (Panels().IsPanelOpen(Panel)) {
        ASSERT_TRUE(ClickMenuCommand(Toggle));
    }
    ASSERT_FALSE(Panels().IsPanelOpen(Panel));
}

// A small PHP project as a person unpacks one: enough files for the index to report its
// progress, one file without an extension.
QString ConsoleApp() {
    static const QString root = [] {
        const QString r = TestHome() + QStringLiteral("/work/consoleapp");
        QDir().mkpath(r + QStringLiteral("/src/Console"));
        QDir().mkpath(r + QStringLiteral("/src/Command"));
        WriteTestFile("work/consoleapp/src/Console/Application.php",
                      "<?php\nnamespace App;\nclass Application {\n    // needle\n"
                      "    public function getVersion() { return 'needle'; }\n}\n");
        WriteTestFile("work/consoleapp/src/Console/Output.php",
                      "<?php\nclass Output { /* needle */ }\n");
        WriteTestFile("work/consoleapp/README", "A console application.\n");
        for (int i = 0; i < 52; ++i)
            WriteTestFile(QStringLiteral("work/consoleapp/src/Command/Command%1.php")
                              .arg(i, 2, 10, QLatin1Char('0'))
                              .toUtf8(),
                          QStringLiteral("<?php\nclass Command%1 {}\n").arg(i).toUtf8());
        return r;
    }();
    return root;
}

// The folder dialog answered as a person answers it: the folder picked, then Choose.
std::function<void(QWidget*)> ChooseFolder(const QString& Folder, QString* Offered = nullptr) {
    return [Folder, Offered](QWidget* Modal) {
        auto* files = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(files, nullptr);
        if (Offered)
            *Offered = files->directory().absolutePath();
        PickInFileDialog(files, Folder);
        auto* buttons = files->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    };
}

// What projects.ini holds for a project, as the file on disk says.
QString StoredProjectValue(const QString& Project, const char* Key) {
    const QByteArray bytes = FileBytes(ProjectsIniFile());
    const QString section = u'[' + Project + u']';
    const qsizetype at = bytes.indexOf(section.toUtf8());
    if (at < 0)
        return QStringLiteral("<no section>");
    const QByteArray key = QByteArray("\n") + Key + '=';
    const qsizetype k = bytes.indexOf(key, at);
    const qsizetype next = bytes.indexOf("\n[", at + 1);
    if (k < 0 || (next >= 0 && k > next))
        return QStringLiteral("<no key>");
    const qsizetype end = bytes.indexOf('\n', k + 1);
    return QString::fromUtf8(bytes.mid(k + key.size(), end - k - key.size()));
}

// The File Explorer shows Root's tree in its Project view.
void ExpectProjectTree(const QString& Root, const QString& Child) {
    EXPECT_TRUE(Panels().IsPanelOpen(FileExplorer));
    TpnFilex* panel = TpnFilex::Instance();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return panel->isVisible(); }));
    EXPECT_TRUE(panel->cmdProject->isChecked());
    EXPECT_EQ(panel->TreeRootPath(), Root);
    EXPECT_TRUE(WaitUntil([&] { return panel->TreeNames(Root).contains(Child); }))
        << panel->TreeNames(Root).join(u',').toStdString();
}

} // namespace

// Open Folder with the File Explorer closed: the panel opens on the folder's tree, the folder
// is the current project under "/" and its name, which the index's status text and
// projects.ini write the same way.
TEST(OpeningWork, OpenFolderShowsTheFolderInTheFileExplorer) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const QString root = ConsoleApp();
    ClosePanel(FileExplorer, "ActFileExplorer");
    // The Code Explorer open where the File Explorer goes: the folder still comes to the front.
    if (!Panels().IsPanelOpen(QStringLiteral("dockPanelCodeExplorer"))) {
        ASSERT_TRUE(ClickMenuCommand("ActCodeExplorer"));
    }

    AnswerNextModal(ChooseFolder(root));
    ASSERT_TRUE(ClickMenuCommand("ActFolderOpen"));

    TLarkwell& window = TestProgram().Window();
    EXPECT_EQ(AppSettings.SelectedProject, QStringLiteral("/consoleapp"));
    EXPECT_EQ(window.StatusPanelProject()->text(), QStringLiteral("/consoleapp"));
    EXPECT_EQ(window.cbxProjects()->currentText(), QStringLiteral("/consoleapp"));
    ExpectProjectTree(root, QStringLiteral("src"));
    EXPECT_TRUE(AppSettings.FilexProject);
    // The action's check follows the panel it opened.
    EXPECT_TRUE(TestProgram().Actions().Action(QStringLiteral("ActFileExplorer"))->isChecked());
    EXPECT_TRUE(WaitUntil([] {
        return GetStatusText() == QStringLiteral("Indexed /consoleapp: 54 files");
    })) << GetStatusText().toStdString();

    EXPECT_EQ(StoredProjectValue(QStringLiteral("/consoleapp"), "RootFolder"), root);
    EXPECT_EQ(StoredProjectValue(QStringLiteral("/consoleapp"), "Temporary"), QStringLiteral("1"));

    // Opened again with the panel open on its Folders view, behind the Code Explorer's tab:
    // it turns to the project and comes to the front.
    TpnFilex::Instance()->ShowFolders();
    Panels().Panel(QStringLiteral("dockPanelCodeExplorer"))->raise();
    AnswerNextModal(ChooseFolder(root));
    ASSERT_TRUE(ClickMenuCommand("ActFolderOpen"));
    ExpectProjectTree(root, QStringLiteral("src"));
    ASSERT_TRUE(ClickMenuCommand("ActCodeExplorer"));
}

// New Project while a folder is open and a file deep in it is in front: the root starts at the
// opened folder, the types say every file; OK makes it the current project, shown in the File
// Explorer though that was closed.
TEST(OpeningWork, NewProjectStartsAtTheOpenedFolder) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const QString root = ConsoleApp();
    AnswerNextModal(ChooseFolder(root));
    ASSERT_TRUE(ClickMenuCommand("ActFolderOpen"));
    ASSERT_EQ(AppSettings.SelectedProject, QStringLiteral("/consoleapp"));
    ASSERT_NE(OpenTestFile(root + QStringLiteral("/src/Console/Application.php")), nullptr);
    ClosePanel(FileExplorer, "ActFileExplorer");

    QString offeredRoot, offeredTypes;
    AnswerNextModal([&](QWidget* Modal) {
        auto* editor = dynamic_cast<TfmProjectEditor*>(Modal);
        ASSERT_NE(editor, nullptr);
        offeredRoot = editor->edRoot->text();
        offeredTypes = editor->edFileTypes->currentText();
        editor->edName->setFocus();
        TypeText(editor->edName, QStringLiteral("Console App"));
        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActProjectNew"));
    EXPECT_EQ(offeredRoot, root);
    EXPECT_EQ(offeredTypes, QStringLiteral("*"));

    EXPECT_EQ(StoredProjectValue(QStringLiteral("Console App"), "RootFolder"), root);
    EXPECT_EQ(StoredProjectValue(QStringLiteral("Console App"), "FileTypes"), QStringLiteral("*"));
    EXPECT_EQ(AppSettings.SelectedProject, QStringLiteral("Console App"));
    ExpectProjectTree(root, QStringLiteral("src"));
    // "*" takes the file without an extension too.
    EXPECT_TRUE(WaitUntil([&] {
        return TpnFilex::Instance()->ListNames().contains(QStringLiteral("README"));
    })) << TpnFilex::Instance()->ListNames().join(u',').toStdString();
    CloseAllTestDocuments();
}

// Find in Files with the folder open and a file of a subfolder in front: it looks in the
// folder, lists each file relative to it, and counts one match as one.
TEST(OpeningWork, FindInFilesLooksInTheOpenedFolder) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const QString root = ConsoleApp();
    AnswerNextModal(ChooseFolder(root));
    ASSERT_TRUE(ClickMenuCommand("ActFolderOpen"));
    ASSERT_NE(OpenTestFile(root + QStringLiteral("/src/Console/Output.php")), nullptr);

    ASSERT_TRUE(ClickMenuCommand("ActFindInFiles"));
    auto* bar = TestProgram().Window().findChild<TfmFindInFilesFlat*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->edDirectory->currentText(), root);
    bar->edFind->selectAll();
    TypeText(bar->edFind, QStringLiteral("needle"));
    if (QWidget* list = QApplication::activePopupWidget())
        PressKey(list, Qt::Key_Escape);
    QTest::mouseClick(bar->btnFind, Qt::LeftButton);
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    ASSERT_TRUE(WaitUntil([&] { return !files->Running(); }));
    QCoreApplication::processEvents();

    TpnOutput* output = TpnOutput::Instance();
    ASSERT_NE(output, nullptr);
    TOutputTreeModel* model = output->Model();
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r)
        shown << model->index(r, 0).data().toString().simplified();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("src/Console/Application.php 2 matches"),
                                  QStringLiteral("src/Console/Output.php 1 match")}));
    // Copying still gives the whole name, which means something outside the program.
    for (const auto& node : model->Root().Children)
        EXPECT_TRUE(model->CopyText(*node).contains(root + QStringLiteral("/src/Console/")));
    EXPECT_EQ(output->vstOutput()->toolTip(),
              QStringLiteral("55 files searched, 3 matches found in 2 files"));

    PressKey(bar->edFind, Qt::Key_Escape);
    CloseAllTestDocuments();
}

// View > Activate File Explorer and Activate Library with their panels closed: the panel opens
// and the focus goes into it.
TEST(OpeningWork, ActivateOpensAClosedPanelAndFocusesIt) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const struct {
        const char* Activate;
        const char* Toggle;
        const char* Panel;
    } rows[] = {
        {"ActFileExplorerFocus", "ActFileExplorer", "dockPanelFileExplorer"},
        {"ActLibraryFocus", "ActLibrary", "dockPanelLibrary"},
    };
    // The commands work on the document in front's window.
    TChildForm* page = OpenMarked("activate.php", "<?php\n|echo 1;\n");
    ASSERT_NE(page, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Activate);
        const QString panel = QLatin1String(row.Panel);
        ClosePanel(panel, row.Toggle);
        page->Editor()->setFocus();
        ASSERT_TRUE(ClickMenuCommand(row.Activate));
        EXPECT_TRUE(Panels().IsPanelOpen(panel));
        EXPECT_TRUE(TestProgram().Actions().Action(QLatin1String(row.Toggle))->isChecked());
        QWidget* form = Panels().PanelForm(panel);
        ASSERT_NE(form, nullptr);
        // The window's focus widget: where the keys go once the window is active.
        QWidget& window = TestProgram().Window();
        EXPECT_TRUE(WaitUntil([&] { return form->isAncestorOf(window.focusWidget()); }))
            << (window.focusWidget() ? window.focusWidget()->metaObject()->className()
                                     : "no focus");
        // Asked again while open, it only focuses: the panel stays open.
        page->Editor()->setFocus();
        ASSERT_TRUE(ClickMenuCommand(row.Activate));
        EXPECT_TRUE(Panels().IsPanelOpen(panel));
        EXPECT_TRUE(form->isAncestorOf(window.focusWidget()));
        ClosePanel(panel, row.Toggle);
    }
    CloseAllTestDocuments();
}

// Edit > Selection without a selection: Select Content in it is reached from the menu and
// selects the element's content.
TEST(OpeningWork, TheSelectionSubmenuWorksWithoutASelection) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    TChildForm* page = OpenMarked("select.html", "<div>\n<p>one t|wo</p>\n</div>\n");
    ASSERT_NE(page, nullptr);
    TCustomEasyEdit* editor = page->Editor();
    ASSERT_FALSE(editor->SelAvail());
    ASSERT_TRUE(ClickMenuCommand("ActSelectContent"));
    EXPECT_EQ(editor->SelText(), QStringLiteral("one two"));
    CloseAllTestDocuments();
}
