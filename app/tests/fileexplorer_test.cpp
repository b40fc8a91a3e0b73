// The File Explorer in the assembled program: View > File Explorer shows it on a folder of
// the test; a double click on a picture in its list puts an <img> tag with the picture's size
// into the open page, which Ctrl+S writes to disk; a double click on a PHP file opens it; and
// with a project made current the panel turns to the Project view on the project's root.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "remote/filexpanel.h"
#include "remote/projectstore.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool WaitUntil(const std::function<bool()>& Done) {
    QDeadlineTimer deadline(20000);
    while (!Done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// The row of the view's folder that shows Name; invalid until the view lists it.
QModelIndex RowNamed(QTreeView* View, const QModelIndex& Folder, const QString& Name) {
    const QAbstractItemModel* model = View->model();
    for (int r = 0; r < model->rowCount(Folder); ++r)
        if (model->index(r, 0, Folder).data().toString() == Name)
            return model->index(r, 0, Folder);
    return QModelIndex();
}

// A person's double click on the row of the list's folder that shows Name.
bool DoubleClickInList(TpnFilex* Panel, const QString& Name) {
    QTreeView* list = Panel->FileList();
    QModelIndex row;
    if (!WaitUntil([&] { return (row = RowNamed(list, list->rootIndex(), Name)).isValid(); }))
        return false;
    list->scrollTo(row);
    const QPoint at = list->visualRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

} // namespace

TEST(FileExplorer, ADoubleClickInsertsAPictureAndOpensAScript) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    TChildForm* page = OpenMarked("index.html", "<p>|</p>\n");
    ASSERT_NE(page, nullptr);
    const QString site = QFileInfo(page->FName).absolutePath();
    QDir().mkpath(site + QStringLiteral("/img"));
    QDir().mkpath(site + QStringLiteral("/lib"));
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(site + QStringLiteral("/img/logo.png")));
    WriteTestFile((QFileInfo(site).fileName() + QStringLiteral("/lib/code.php")).toUtf8(),
                  "<?php\necho 'code';\n");
    // The panel's tree starts at the site, as its settings would have it.
    const QString oldRoot = std::exchange(AppSettings.FilexTreeRoot, site);
    AppSettings.FilexView = 0;

    ASSERT_TRUE(ClickMenuCommand("ActFileExplorer"));
    TpnFilex* panel = TpnFilex::Instance();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }));
    // The Folders view, whatever an earlier scenario left chosen.
    if (!panel->cmdLocal->isChecked())
        panel->cmdLocal->trigger();
    panel->CmdViewCombined->trigger();
    EXPECT_EQ(panel->TreeRootPath(), site);

    // A click on the img folder in the tree shows its pictures in the list.
    QTreeView* tree = panel->ShellTree();
    ASSERT_TRUE(WaitUntil([&] { return panel->TreeNames(site).contains(QStringLiteral("img")); }))
        << panel->TreeRootPath().toStdString() << " "
        << panel->TreeNames(site).join(u',').toStdString();
    const QModelIndex img = panel->TreeProxy()->IndexOf(site + QStringLiteral("/img"));
    ASSERT_TRUE(img.isValid());
    tree->scrollTo(img);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualRect(img).center());
    EXPECT_EQ(panel->ListRootPath(), site + QStringLiteral("/img"));

    // The page in front, the picture double-clicked: the tag goes in at the caret.
    ChildFormManager->SetActiveChild(page);
    ASSERT_TRUE(DoubleClickInList(panel, QStringLiteral("logo.png")));
    TCustomEasyEdit* editor = page->Editor();
    EXPECT_EQ(MarkedText(editor).toStdString(),
              "<p><img src=\"img/logo.png\" width=\"120\" height=\"40\" alt=\"\">|</p>");
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(FileBytes(page->FName),
              QByteArray("<p><img src=\"img/logo.png\" width=\"120\" height=\"40\" "
                         "alt=\"\"></p>\n"));

    // A PHP file double-clicked opens as a document.
    panel->TreeBrowseTo(site + QStringLiteral("/lib"));
    EXPECT_EQ(panel->ListRootPath(), site + QStringLiteral("/lib"));
    ASSERT_TRUE(DoubleClickInList(panel, QStringLiteral("code.php")));
    ASSERT_NE(ChildFormManager->ActiveChild(), nullptr);
    EXPECT_EQ(ChildFormManager->ActiveChild()->FName, site + QStringLiteral("/lib/code.php"));

    // A style sheet of the list dragged onto the page: the drag carries the panel's item, and
    // the page's drop makes it a link element at the drop point.
    WriteTestFile((QFileInfo(site).fileName() + QStringLiteral("/lib/site.css")).toUtf8(), "a{}");
    QModelIndex sheet;
    ASSERT_TRUE(WaitUntil([&] {
        return (sheet = RowNamed(panel->FileList(), panel->FileList()->rootIndex(),
                                 QStringLiteral("site.css")))
            .isValid();
    }));
    std::unique_ptr<QMimeData> drag(panel->FileList()->model()->mimeData({sheet}));
    ASSERT_TRUE(drag);
    ChildFormManager->SetActiveChild(page);
    // Dropped before the paragraph (column 0 of the first line).
    const QPoint dropAt = editor->TextToPixelPoint(QPoint(0, 0)) + QPoint(1, 2);
    bool accepted = false;
    page->EditorDragOver(drag.get(), dropAt, accepted);
    EXPECT_TRUE(accepted);
    page->EditorDragDrop(drag.get(), dropAt);
    EXPECT_EQ(MarkedText(editor).toStdString(),
              "<link rel=\"stylesheet\" href=\"lib/site.css\" type=\"text/css\">|<p><img "
              "src=\"img/logo.png\" width=\"120\" height=\"40\" alt=\"\"></p>");

    CloseAllTestDocuments();
    ASSERT_TRUE(ClickMenuCommand("ActFileExplorer"));
    AppSettings.FilexTreeRoot = oldRoot;
}

TEST(FileExplorer, ACurrentProjectTurnsThePanelToItsRoot) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const QString root = TestHome() + QStringLiteral("/fxshop");
    QDir().mkpath(root + QStringLiteral("/css"));
    QDir().mkpath(root + QStringLiteral("/cache"));
    WriteTestFile("fxshop/index.php", "<?php\n");
    TProjectFolder project;
    project.RootFolder = root;
    project.FileTypes = QStringLiteral("*.*");
    project.ExcludeFilters = QStringLiteral("cache\\*.*|");
    SaveProject(QStringLiteral("FxShop"), project);

    TLarkwell& window = TestProgram().Window();
    if (!window.ToolPanels()->IsPanelOpen(QStringLiteral("dockPanelFileExplorer"))) {
        ASSERT_TRUE(ClickMenuCommand("ActFileExplorer"));
    }
    TpnFilex* panel = TpnFilex::Instance();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }));

    window.SwitchProject(QStringLiteral("FxShop"));
    EXPECT_TRUE(panel->cmdProject->isChecked());
    EXPECT_EQ(panel->TreeRootPath(), root);
    EXPECT_TRUE(panel->ProjectMenu->isVisible());
    EXPECT_TRUE(WaitUntil([&] {
        return panel->TreeNames(root) == QStringList{QStringLiteral("css")};
    })) << panel->TreeNames(root).join(u',').toStdString();

    // The project gone, the panel goes back to its folders.
    window.SwitchProject(QString());
    panel->ShowFolders();
    EXPECT_TRUE(panel->cmdLocal->isChecked());
    EXPECT_FALSE(AppSettings.FilexProject);
    ASSERT_TRUE(ClickMenuCommand("ActFileExplorer"));
}
