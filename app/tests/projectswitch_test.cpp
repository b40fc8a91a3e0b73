// Switching projects as a person does it, from the status bar's project pane: everything that
// follows the current project moves with it. (Apart from projects_test.cpp: the searches' project
// record and the project commands' one share a name and cannot meet in one file.)
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "language/codeindexproject.h"
#include "remote/projectrecord.h"
#include "search/gotoanything.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

class ProjectSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScenarioSkipReason().isEmpty());
        CloseAllTestDocuments();
        TLarkwell& window = TestProgram().Window();
        window.SwitchProject(QString());
        Sites = TestHome() + L1("/sites/");
        QDir().mkpath(Sites + L1("shop"));
        QDir().mkpath(Sites + L1("blog"));
        QFile f(ProjectsIniFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Shop]\nRootFolder=%1shop\nFileTypes=*.php\n"
                               "LibraryPaths=%1shop|\nBrowseFolder=%1shop\n\n"
                               "[Blog]\nRootFolder=%1blog\nFileTypes=*.*\n"
                               "LibraryPaths=%1blog|\nBrowseFolder=%1blog\n")
                    .arg(Sites)
                    .toUtf8());
        f.close();
        Log = std::make_unique<TPluginSignalLog>();
    }
    void TearDown() override {
        Log.reset();
        TLarkwell& window = TestProgram().Window();
        window.SwitchProject(QString());
        QFile::remove(ProjectsIniFile());
        window.cbxProjects()->clear();
        if (TfmGotoAnything* gotoAnything = TfmGotoAnything::Instance())
            gotoAnything->close();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }

    QString Sites;
    std::unique_ptr<TPluginSignalLog> Log;
};

} // namespace

// A click on the status bar's project pane and on another project in the menu it opens: that
// project is current for everything that follows the current project (the status pane, the
// code index, the open dialog's folder), an open Go to Anything (the old project's files)
// closes, and the plug-ins hear of the switch before and after.
TEST_F(ProjectSwitch, SwitchingFromTheStatusPaneMovesEveryScope) {
    TLarkwell& window = TestProgram().Window();
    window.SwitchProject(L1("Shop"));
    ASSERT_EQ(window.StatusPanelProject()->text(), L1("Shop"));
    ShowGotoAnything(0);
    ASSERT_NE(TfmGotoAnything::Instance(), nullptr);
    ASSERT_TRUE(TfmGotoAnything::Instance()->isVisible());
    Log->Signals.clear();

    QLabel* pane = window.StatusPanelProject();
    QTest::mouseClick(pane, Qt::LeftButton, {}, pane->rect().center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* blog = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == L1("Blog"))
            blog = a;
    ASSERT_NE(blog, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(blog).center());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(pane->text(), L1("Blog"));
    EXPECT_EQ(AppSettings.SelectedProject, L1("Blog"));
    EXPECT_EQ(window.cbxProjects()->currentText(), L1("Blog"));
    TCodeIndexProject indexed;
    ASSERT_TRUE(GetCurrentProject(indexed));
    EXPECT_EQ(indexed.Name, L1("Blog"));
    EXPECT_EQ(indexed.RootFolder, Sites + L1("blog"));
    EXPECT_EQ(DataMain()->OpenDialog()->directory().absolutePath(), Sites + L1("blog"));
    const TfmGotoAnything* gotoAnything = TfmGotoAnything::Instance();
    EXPECT_TRUE(!gotoAnything || !gotoAnything->isVisible());
    EXPECT_EQ(Log->Signals, (QStringList{L1("project_before_select"), L1("project_after_select")}));
}
