// The coding agents as the AI engine in the assembled window: Script > AI > Explain on a
// selection starts a Claude Code session whose prompt is the canned one, View > AI Chat opens a
// Codex session without a prompt, and the agents' commands are offered once the window shows.
// The panels are recorded by the launchers' hooks; "claude" and "codex" are stand-ins on the
// search path.
#include "agents/claudelauncher.h"
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/servicefeatures.h"
#include "documents/childform.h"
#include "editor/model/tests/qstringprint.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace agent_handover {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

const bool StandInsInstalled = BeforeTestProgram([] {
    const QString bin = TestHome() + S("/agent-standins");
    QDir().mkpath(bin);
    for (const char* name : {"claude", "codex"}) {
        QFile f(bin + u'/' + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", bin.toLocal8Bit() + ':' + qgetenv("PATH"));
    // The agent's lock file goes to a folder of the test's, not the person's ~/.claude.
    qputenv("CLAUDE_CONFIG_DIR", (TestHome() + S("/claude-config")).toLocal8Bit());
});

TEST(AgentHandOver, TheSelectedAgentEngineTakesTheRequests) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const QString engine = AppSettings.AIEngine;
    QList<TTerminalProfile> opened;
    QStringList errors;
    const auto restore = qScopeGuard([&engine] {
        AgentLaunchHooks() = TAgentLaunchHooks();
        AppSettings.AIEngine = engine;
        CloseAllTestDocuments();
    });
    TAgentLaunchHooks& hooks = AgentLaunchHooks();
    hooks.TerminalAvailable = [] { return true; };
    hooks.PanelState = [](const QString&) { return TAgentPanelState(); };
    hooks.OpenPanel = [&opened](const TTerminalProfile& Profile, bool) { opened << Profile; };
    hooks.ShowError = [&errors](const QString& Text) { errors << Text; };
    hooks.StartCodexServer = [](const QString&, const QString&, const QString&, QString& Url,
                                QString& Token) {
        Url = S("http://127.0.0.1:1/mcp");
        Token = S("t");
        return true;
    };

    // Offered once the window was shown (with a document, as the other AI commands).
    TChildForm* form = OpenMarked("handover.php", "<?php\n|echo 1;\n");
    ASSERT_NE(form, nullptr);
    for (const char* name : {"ActAIClaudeCode", "ActAICodex"}) {
        QAction* action = ProgramAction(name);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible()) << name;
        EXPECT_TRUE(action->isEnabled()) << name;
    }
    const QStringList engines = AIModelListText.split(S("\r\n"));
    EXPECT_TRUE(engines.contains(S("Claude Code")));
    EXPECT_TRUE(engines.contains(S("OpenAI Codex")));

    RunSteps(form->Editor(), S("Shift+End"));
    AppSettings.AIEngine = S("Claude Code");
    ASSERT_TRUE(ClickMenuCommand("ActAIExplain"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].Id, S("claude"));
    EXPECT_EQ(opened[0].Argv.last(), S("Explain the code I have selected in the IDE."));
    EXPECT_EQ(QDir(opened[0].WorkDir), QFileInfo(form->FName).absoluteDir());

    AppSettings.AIEngine = S("OpenAI Codex");
    ASSERT_TRUE(ClickMenuCommand("ActAIChat"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].Id, S("codex1"));
    EXPECT_EQ(opened[1].Argv.mid(1, 2), (QStringList{S("--no-alt-screen"), S("-C")}));
    EXPECT_EQ(opened[1].EnvNames, QStringList{S("QUILLMERE_CODEX_IDE_TOKEN")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace agent_handover
