// The first start of a new user, in a program of its own (an empty profile: no settings, no
// layout): the window shows the File Explorer and the Code Explorer, and the untitled document
// says where the work begins, with the menu ways and keys of Open Folder and New Project.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Nothing of an earlier run: the settings the test main writes for the other scenarios go.
const bool EmptyProfile = BeforeTestProgram([] {
    QFile::remove(TestHome() + QStringLiteral("/XDG_CONFIG_HOME/Quillmere Works/registry.dat"));
});

} // namespace

TEST(FirstStart, TheWindowShowsTheExplorersAndWhereToBegin) {
    ASSERT_TRUE(EmptyProfile);
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    TLarkwell& window = TestProgram().Window();
    ASSERT_TRUE(window.FirstStart());
    TToolPanels& panels = *window.ToolPanels();
    const struct {
        const char* Panel;
        const char* Action;
    } shown[] = {{"dockPanelFileExplorer", "ActFileExplorer"},
                 {"dockPanelCodeExplorer", "ActCodeExplorer"}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.Panel);
        EXPECT_TRUE(panels.IsPanelOpen(QLatin1String(s.Panel)));
        EXPECT_TRUE(panels.Panel(QLatin1String(s.Panel))->isVisible());
        EXPECT_NE(panels.PanelForm(QLatin1String(s.Panel)), nullptr);
        EXPECT_TRUE(TestProgram().Actions().Action(QLatin1String(s.Action))->isChecked());
    }
    // The File Explorer is the tab in front: its form is on screen.
    EXPECT_TRUE(panels.PanelForm(QStringLiteral("dockPanelFileExplorer"))->isVisible());
    // The rest stay closed as before.
    EXPECT_FALSE(panels.IsPanelOpen(QStringLiteral("dockPanelLibrary")));
    EXPECT_FALSE(panels.IsPanelOpen(QStringLiteral("dockPanelInspector")));

    // One untitled PHP document, its hint a comment under the opening tag, the template after.
    ASSERT_EQ(ChildFormManager->FormCount(), 1);
    TChildForm* first = ChildFormManager->ActiveChild();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->FName.startsWith(u'*'));
    EXPECT_FALSE(first->Editor()->Modified());
    const QString text = first->Editor()->Lines().Text();
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("<?php"));
    EXPECT_EQ(lines[1], QStringLiteral("// Where to begin:"));
    // The ways into the commands: the menu, the item, the keys that lead to it alone.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("//   File > Open Folder...")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("//   Project > New Project... (Alt+P, N)")))
        << lines[4].toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("echo \"Hello World!\";"))) << text.toStdString();
    // A PHP comment, as the highlighter reads it: no line of the hint is code.
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("//"))) << lines[i].toStdString();
}
