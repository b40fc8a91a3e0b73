// The plug-ins in the assembled program: the sample plug-in of the plug-in guide, written into
// the plugins folder before the program starts, says hello in the Output panel once the start-up
// has finished and turns a typed "x" into "X" (on screen and on disk); a plug-in whose key
// handler throws leaves typing working and its error shows in the Output panel.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "platform/qmlistview.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "search/outputpanel.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// The sample of the plug-in guide, as a person would copy it, and a plug-in with a broken key
// handler.
const bool PluginsWritten = BeforeTestProgram([] {
    const QString plugins = DefaultUserDataFolder() + QStringLiteral("plugins/");
    WriteFileAt(plugins + QStringLiteral("upper-x/plugin.ini"),
                "[Quillmere Larkwell Plugin]\n"
                "name=Upper X\n"
                "version=1.0\n"
                "author=Example\n"
                "about=Types a capital X for every x.\n"
                "enabled=1\n");
    WriteFileAt(plugins + QStringLiteral("upper-x/init.js"),
                "// The typed character comes first, the shared argument array last: what\n"
                "// the handler puts into Args[0] is what the editor types.\n"
                "function OnKeyPress(Key, Args) {\n"
                "    if (Key == \"x\")\n"
                "        Args[0] = \"X\";\n"
                "}\n"
                "\n"
                "Script.ConnectSignal(\"keypress\", \"OnKeyPress\");\n"
                "Script.Message(\"hello\");\n");
    WriteFileAt(plugins + QStringLiteral("broken-keys/plugin.ini"),
                "[Quillmere Larkwell Plugin]\nname=Broken keys\nenabled=1\n");
    WriteFileAt(plugins + QStringLiteral("broken-keys/init.js"),
                "function OnKey(Key, Args) {\n"
                "    if (Key == \"q\") throw new Error(\"no q here\");\n"
                "}\n"
                "Script.ConnectSignal(\"keypress\", \"OnKey\");\n");
});

TpnOutput* OutputPanel() {
    return qobject_cast<TpnOutput*>(
        TestProgram().Window().ToolPanels()->PanelForm(QStringLiteral("dockPanelOutput")));
}

QStringList OutputRows() {
    QStringList rows;
    if (TpnOutput* panel = OutputPanel())
        for (int i = 0; i < panel->lvOutput()->topLevelItemCount(); ++i)
            rows << panel->lvOutput()->topLevelItem(i)->text(0);
    return rows;
}

QString OutputColumn() {
    TpnOutput* panel = OutputPanel();
    return panel && panel->lvOutput()->columnCount() == PluginOutputColumns().size()
               ? panel->lvOutput()->headerItem()->text(0)
               : QString();
}

class PluginScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PluginsWritten);
        if (!ScenarioSkipReason().isEmpty())
            GTEST_SKIP() << ScenarioSkipReason().toStdString();
    }
    void TearDown() override { CloseAllTestDocuments(); }
};

// The hello of the sample's start stands in the Output panel, which is open once the program
// has started.
TEST_F(PluginScenario, TheSampleSaysHelloAtTheStart) {
    ASSERT_EQ(LoadedPlugins().size(), 2u);
    EXPECT_GE(FindPluginInfo(QStringLiteral("Upper X")), 0);
    EXPECT_TRUE(
        TestProgram().Window().ToolPanels()->IsPanelOpen(QStringLiteral("dockPanelOutput")));
    EXPECT_EQ(OutputColumn(), PluginOutputColumns()[0]);
    EXPECT_EQ(OutputRows(), QStringList{QStringLiteral("hello")});
}

TEST_F(PluginScenario, ATypedXBecomesACapitalOnScreenAndOnDisk) {
    const QString name = WriteTestFile("plugin-typing.txt", "ab\n");
    TChildForm* form = OpenTestFile(name);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    PressKey(editor, Qt::Key_End);
    TypeText(editor, QStringLiteral("xyx"));
    EXPECT_EQ(MarkedText(editor), QStringLiteral("abXyX|"));
    PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(FileBytes(name), QByteArray("abXyX\n"));
}

TEST_F(PluginScenario, AThrowingKeyHandlerLeavesTypingWorking) {
    TChildForm* form = OpenMarked("plugin-throwing.txt", "|");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    TypeText(editor, QStringLiteral("aqxq"));
    // The broken handler's error is reported for each q; the other plug-in still runs.
    EXPECT_EQ(MarkedText(editor), QStringLiteral("aqXq|"));
    EXPECT_EQ(OutputColumn(), PluginOutputColumns()[0]);
    const QString row = QStringLiteral("Plugin \"Broken keys\": Line 2: no q here");
    // The start's hello stays; the second error of the same handler folds into the first row
    // with a count.
    EXPECT_EQ(OutputRows(), (QStringList{QStringLiteral("hello"), row}));
    EXPECT_EQ(OutputPanel()->lvOutput()->topLevelItem(1)->text(2), QStringLiteral("2"));
    EXPECT_TRUE(
        TestProgram().Window().ToolPanels()->IsPanelOpen(QStringLiteral("dockPanelOutput")));
}

} // namespace
