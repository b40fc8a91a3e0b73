// Open Claude Code in the assembled program on a real X server (its own Xvfb), with a stand-in
// agent first on the search path (agents/tests/clients/standin-claude.cjs, run by node): the
// command opens a terminal tab running it in the open document's folder; the stand-in connects
// to the program's WebSocket server with the lock file's token and proposes a change with
// openDiff; the AI Code Preview shows it, OK accepts it, the stand-in writes the accepted text
// as the agent does, and the open document shows it. Without Xvfb the test is skipped.
#include "agents/claudecodemcp.h"
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "assistant/aicodepreview.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/model/tests/qstringprint.h"
#include "editor/view/easyeditor.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "terminal/terminalpanel.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace agents_scenario {

constexpr int EngineWait = 60000;

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// "claude" on the search path runs the stand-in; the agent's configuration folder (the lock
// files) lies in the test's folder.
const bool StandInInstalled = BeforeTestProgram([] {
    // The source folder is given relative to the folder the test starts in.
    const QString script =
        QDir(S(CORVEL_SOURCE_DIR)).absoluteFilePath(S("agents/tests/clients/standin-claude.cjs"));
    InstallStandInClaude("#!/bin/sh\nexec node '" + script.toUtf8() + "' \"$@\"\n");
});

QString Screen(TpnTerminal* Panel) {
    QString text;
    bool done = false;
    Panel->Page()->runJavaScript(S("window.Larkwell_TerminalText()"), [&](const QVariant& V) {
        text = V.toString();
        done = true;
    });
    WaitUntil([&] { return done; }, 20000);
    return text;
}

QString EditorText(TChildForm* Form) {
    return Form->Editor()->Lines().ToStringList().join(u'\n');
}

TEST(AgentsScenario, OpenClaudeCodeRunsTheAgentWhoseProposalIsReviewedAndAccepted) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(IsTerminalAvailable()) << TerminalDir().toStdString();
    TLarkwell& window = TestProgram().Window();
    window.showMaximized();
    QApplication::setActiveWindow(&window);

    const QString work = TestHome() + S("/agent-work");
    ASSERT_TRUE(QDir().mkpath(work));
    const QString file = work + S("/a.php");
    {
        QFile php(file);
        ASSERT_TRUE(php.open(QIODevice::WriteOnly));
        php.write("<?php\necho 'old';\n");
    }
    TChildForm* form = OpenTestFile(file);
    ASSERT_NE(form, nullptr);
    qputenv("STANDIN_DIFF_FILE", file.toUtf8());
    qputenv("STANDIN_DIFF_TEXT", "<?php\necho 'new';\n");

    // The review: the AI Code Preview, accepted with OK once its page shows the proposal.
    bool reviewed = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmAICodePreview*>(Modal);
        ASSERT_NE(dialog, nullptr) << Modal->metaObject()->className();
        reviewed = true;
        ASSERT_TRUE(WaitUntil(
            [&] {
                return EvalInPage(dialog->WebkitBrowser,
                                  S("window.corvelDiffView ? 'shown' : ''")) == S("shown");
            },
            EngineWait));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });

    // The command, offered in the AI menu once the window was shown.
    QAction* open = TestProgram().Actions().Action(S("ActAIClaudeCode"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    ASSERT_TRUE(ClickMenuCommand("ActAIClaudeCode"));

    TpnTerminal* panel = FindTerminalPanel(S("claude"));
    ASSERT_NE(panel, nullptr);
    QDockWidget* dock = window.ToolPanels()->FindRunTimePanel(S("dockPanelTerm_claude"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(panel->Profile().WorkDir, work);
    ASSERT_TRUE(
        WaitUntil([panel] { return panel->PageReady() && panel->SessionRunning(); }, 30000));
    ASSERT_TRUE(WaitUntil([panel] { return Screen(panel).contains(S("STANDIN READY")); }, 30000))
        << Screen(panel).toStdString();

    // The agent reached the program's WebSocket server with the port it was given.
    ASSERT_TRUE(IsAgentServerRunning());
    ASSERT_TRUE(WaitUntil([panel] { return Screen(panel).contains(S("STANDIN DONE")); }, 90000))
        << Screen(panel).toStdString();
    EXPECT_TRUE(reviewed);
    EXPECT_TRUE(Screen(panel).contains(S("STANDIN CONNECTED")));
    EXPECT_TRUE(Screen(panel).contains(S("STANDIN ANSWER FILE_SAVED")));
    // The agent wrote the file; the open document follows it.
    ASSERT_TRUE(WaitUntil([form] { return EditorText(form).contains(S("echo 'new';")); }, 20000))
        << EditorText(form).toStdString();
    CloseAllTestDocuments();
}

} // namespace agents_scenario
