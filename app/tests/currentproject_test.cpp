// The current project in the assembled program: the one chosen in an earlier run is current
// again when the window is made, and choosing another in the toolbar's project list moves the
// code index, the file dialogs and the searches to it.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "foundation/registryapi.h"
#include "language/codeindexproject.h"
#include "remote/projectindex.h"
#include "remote/projectrecord.h"
#include "search/findinfiles.h"
#include "search/gotoanything.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString ProjectRoot(const char* Name) {
    return TestHome() + u'/' + QLatin1String(Name);
}

// An earlier run's projects and its choice of Shop, in the stores the program reads as it
// starts.
const bool ProjectsStored = BeforeTestProgram([] {
    // The program sets the same folders again from the same environment.
    InitAppFolders();
    for (const char* name : {"shop", "blog"})
        QDir().mkpath(ProjectRoot(name));
    QDir().mkpath(SettingsFolder());
    QFile ini(ProjectsIniFile());
    if (!ini.open(QIODevice::WriteOnly))
        return;
    ini.write(QStringLiteral("[Shop]\nRootFolder=%1\nFileTypes=*.php\n\n"
                             "[Blog]\nRootFolder=%2\nFileTypes=*.php;*.css\n")
                  .arg(ProjectRoot("shop"), ProjectRoot("blog"))
                  .toUtf8());
    TRegistryAPI store(PortableMode);
    if (store.OpenKey(SettingsRootPath + QStringLiteral("Settings"), true))
        store.WriteString(QStringLiteral("SelectedProject"), QStringLiteral("Shop"));
});

QString Folder(QFileDialog* Dialog) {
    return Dialog->directory().absolutePath();
}

} // namespace

TEST(CurrentProject, TheEarlierChoiceIsCurrentWhenTheWindowIsMade) {
    ASSERT_TRUE(ProjectsStored);
    TLarkwell& window = TestProgram().Window();
    EXPECT_EQ(AppSettings.SelectedProject, QStringLiteral("Shop"));
    EXPECT_EQ(window.StatusPanelProject()->text(), QStringLiteral("Shop"));
    TCodeIndexProject index;
    ASSERT_TRUE(GetCurrentProject(index));
    EXPECT_EQ(index.Name, QStringLiteral("Shop"));
    EXPECT_EQ(index.RootFolder, ProjectRoot("shop"));
    EXPECT_EQ(Folder(DataMain()->OpenDialog()), ProjectRoot("shop"));
    EXPECT_EQ(Folder(DataMain()->SaveDialog()), ProjectRoot("shop"));
}

TEST(CurrentProject, AnotherChosenInTheToolbarListMovesIndexDialogsAndSearches) {
    ASSERT_TRUE(ProjectsStored);
    TLarkwell& window = TestProgram().Window();
    // Find in files searching "the project", and Go to Anything listing its files.
    TfmFindInFiles* files = TfmFindInFiles::Instance();
    files->show();
    QTest::mouseClick(files->rbProject, Qt::LeftButton);
    EXPECT_EQ(files->edDirectory->currentText(), ProjectRoot("shop"));
    ShowGotoAnything(0);
    ASSERT_TRUE(TfmGotoAnything::Instance());
    EXPECT_TRUE(TfmGotoAnything::Instance()->isVisible());

    // The list as the program fills it: the projects sorted, the current one selected.
    QComboBox* list = window.cbxProjects();
    list->clear();
    list->addItems(ProjectNamesSorted());
    ASSERT_EQ(list->count(), 2);
    list->setCurrentIndex(list->findText(QStringLiteral("Shop")));
    // Blog comes first: Up chooses it.
    PressKey(list, Qt::Key_Up);
    ASSERT_EQ(list->currentText(), QStringLiteral("Blog"));

    EXPECT_EQ(AppSettings.SelectedProject, QStringLiteral("Blog"));
    EXPECT_EQ(window.StatusPanelProject()->text(), QStringLiteral("Blog"));
    TCodeIndexProject index;
    ASSERT_TRUE(GetCurrentProject(index));
    EXPECT_EQ(index.Name, QStringLiteral("Blog"));
    EXPECT_EQ(index.FileTypes, QStringLiteral("*.php;*.css"));
    EXPECT_EQ(Folder(DataMain()->OpenDialog()), ProjectRoot("blog"));
    EXPECT_EQ(files->edDirectory->currentText(), ProjectRoot("blog"));
    EXPECT_EQ(files->edFilter->currentText(), QStringLiteral("*.php;*.css"));
    EXPECT_TRUE(!TfmGotoAnything::Instance() || !TfmGotoAnything::Instance()->isVisible());
    files->hide();
}
