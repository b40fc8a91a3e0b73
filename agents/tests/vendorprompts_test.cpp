// The launchers' argument lists given to the agents themselves: the pinned Claude Code and Codex
// (installed from npm by vendoragents/install.sh; label agents, left out of scripts/test.sh and
// CI) run on a pseudo-terminal of tmux, started exactly as a terminal panel would start the
// profile the launcher built, and the screen shows whether the prompt was taken: submitted into
// the agent's transcript above its input box, not left in the box, not read as an option, the
// attached picture as the one picture. No agent reaches its model server here (its address is a
// closed loopback port), so what is checked is what the agent shows before any answer; it still
// connects to the editor's own servers, which run in this process.
#include "agents/claudecodemcp.h"
#include "agents/claudelauncher.h"
#include "agents/codexlauncher.h"
#include "agents/codexmcp.h"
#include "documents/tests/documenttesting.h"
#include "tests/support/loopbackports.h"
#include "tests/support/tmuxscreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The agents' programs as npm links them (the tests run from the bin folder).
QString VendorProgram(const char* Name) {
    return QFileInfo(QStringLiteral(CORVEL_SOURCE_DIR "agents/tests/vendoragents/node_modules/"
                                                      ".bin/") +
                     QLatin1String(Name))
        .absoluteFilePath();
}

// A dummy key for each agent: with it neither asks to log in, and no request ever leaves the
// machine (the model server's address is a closed port).
const char ClaudeKey[] = "sk-ant-api03-corvel-agents-test-0000000000000000000000000000000000";
const char CodexKey[] = "sk-corvel-agents-test-0000000000000000";

// The agent's transcript line of the submitted prompt: Marker and the prompt's first line, above
// the agent's input box (the last two rules of the screen frame the box). False while the prompt
// is missing or still sits in the box.
bool PromptSubmitted(const QString& Screen, const QString& Marker, const QString& Prompt) {
    const QString start = Marker + u' ' + Prompt.section(u'\n', 0, 0).left(40);
    const QStringList lines = Screen.split(u'\n');
    QList<qsizetype> rules;
    qsizetype prompt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.size() > 20 && line.count(QChar(0x2500)) == line.size())
            rules << i;
        else if (prompt < 0 && line.startsWith(start))
            prompt = i;
    }
    return prompt >= 0 && rules.size() >= 2 && prompt < rules[rules.size() - 2];
}

class VendorPromptTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Claude = VendorProgram("claude");
        Codex = VendorProgram("codex");
        ASSERT_TRUE(QFileInfo(Claude).isExecutable() && QFileInfo(Codex).isExecutable())
            << "the pinned agents are not installed: run agents/tests/vendoragents/install.sh";
        FOldHome = qgetenv("HOME");
        FOldClaudeConfig = qgetenv("CLAUDE_CONFIG_DIR");
        Home = QDir::cleanPath(Box.Path(QStringLiteral("home")));
        ClaudeConfig = Box.Path(QStringLiteral("claude-config"));
        CodexHome = Box.Path(QStringLiteral("codex-home"));
        for (const QString& folder :
             {Home + QStringLiteral("/.local/bin"), ClaudeConfig, CodexHome})
            QDir().mkpath(folder);
        qputenv("HOME", Home.toUtf8());
        // The WebSocket server's lock file goes where the agent looks for it.
        qputenv("CLAUDE_CONFIG_DIR", ClaudeConfig.toUtf8());
        // The agents where the install offers put them, and so where the launchers look first.
        ASSERT_TRUE(QFile::link(Claude, Home + QStringLiteral("/.local/bin/claude")));
        ASSERT_TRUE(QFile::link(Codex, Home + QStringLiteral("/.local/bin/codex")));

        // Each agent past its first-run questions (onboarding, the key, trusting the folder),
        // as after a person has answered them once.
        const QString key = QString::fromLatin1(ClaudeKey);
        WriteFile(ClaudeConfig + QStringLiteral("/.claude.json"),
                  QStringLiteral("{\"hasCompletedOnboarding\": true, \"theme\": \"dark\", "
                                 "\"customApiKeyResponses\": {\"approved\": [\"%1\"], "
                                 "\"rejected\": []}, \"projects\": {\"%2\": "
                                 "{\"hasTrustDialogAccepted\": true, "
                                 "\"hasCompletedProjectOnboarding\": true}}}")
                      .arg(key.right(20), Home)
                      .toUtf8());
        WriteFile(CodexHome + QStringLiteral("/auth.json"),
                  QByteArray("{\"auth_mode\": \"apikey\", \"OPENAI_API_KEY\": \"") + CodexKey +
                      "\"}");
        // No background server outliving the test.
        WriteFile(CodexHome + QStringLiteral("/config.toml"),
                  ("[features]\ndaemon_auto_start = false\n\n[projects.\"" + Home +
                   "\"]\ntrust_level = \"trusted\"\n")
                      .toUtf8());

        AppSettings.AIToolsWritePermission = 1;
        TAgentLaunchHooks& hooks = AgentLaunchHooks();
        hooks.TerminalAvailable = [] { return true; };
        hooks.PanelState = [](const QString&) { return TAgentPanelState(); };
        hooks.OpenPanel = [this](const TTerminalProfile& Profile, bool) { Profiles << Profile; };
        hooks.AskYesNo = [](const QString&) { return false; };
        hooks.ShowError = [this](const QString& Text) { Errors << Text; };
    }
    void TearDown() override {
        ShutdownCodexServers();
        ShutdownAgentServers();
        AgentLaunchHooks() = TAgentLaunchHooks();
        qputenv("HOME", FOldHome);
        if (FOldClaudeConfig.isNull())
            qunsetenv("CLAUDE_CONFIG_DIR");
        else
            qputenv("CLAUDE_CONFIG_DIR", FOldClaudeConfig);
        DocumentTest::TearDown();
    }

    // The profile's argv in its folder, with its variables, in a clean environment that holds
    // nothing of the caller's; a line says when the agent ends, and the screen stays readable.
    bool Start(TTmuxScreen& Screen, const TTerminalProfile& Profile) {
        const int closed = BindableLoopbackPort(0);
        const QString models = QStringLiteral("http://127.0.0.1:%1").arg(closed);
        const QString node =
            QFileInfo(QStandardPaths::findExecutable(QStringLiteral("node"))).path();
        QStringList argv{QStringLiteral("sh"),
                         QStringLiteral("-c"),
                         QStringLiteral(R"("$@"; echo "[exited with $?]"; exec sleep 600)"),
                         QStringLiteral("sh"),
                         QStringLiteral("env"),
                         QStringLiteral("-i")};
        argv << QStringLiteral("HOME=") + Home << QStringLiteral("PATH=%1:/usr/bin:/bin").arg(node)
             << QStringLiteral("TERM=tmux-256color") << QStringLiteral("LANG=C.UTF-8")
             << QStringLiteral("CLAUDE_CONFIG_DIR=") + ClaudeConfig
             << QStringLiteral("ANTHROPIC_API_KEY=") + QString::fromLatin1(ClaudeKey)
             << QStringLiteral("ANTHROPIC_BASE_URL=") + models
             << QStringLiteral("DISABLE_AUTOUPDATER=1") << QStringLiteral("CODEX_HOME=") + CodexHome
             << QStringLiteral("OPENAI_BASE_URL=") + models + QStringLiteral("/v1");
        for (qsizetype i = 0; i < Profile.EnvNames.size(); ++i)
            argv << Profile.EnvNames[i] + u'=' + Profile.EnvValues[i];
        argv << Profile.Argv;
        return Screen.Start(argv, 160, 60, Profile.WorkDir);
    }

    QString Claude, Codex, Home, ClaudeConfig, CodexHome;
    QList<TTerminalProfile> Profiles;
    QStringList Errors;

private:
    QByteArray FOldHome, FOldClaudeConfig;
};

TEST_F(VendorPromptTest, EachAgentTakesThePromptItIsStartedWith) {
    const QString picture = File(QStringLiteral("shot.png"), QByteArray());
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    struct Case {
        const char* Name;
        bool Claude;
        const char* Prompt;
        bool Picture;
    };
    const Case cases[] = {
        {"Claude Code: a prompt written as a list", true, "- rename $a to $b\n- keep the tests",
         false},
        {"Codex: a picture attached to a prompt written as a list", false, "- describe the picture",
         true},
        {"Codex: no picture", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Profiles.clear();
        const QString prompt = QString::fromLatin1(c.Prompt);
        if (c.Claude)
            LaunchClaudeCode(prompt);
        else
            LaunchCodexSession(prompt, c.Picture ? QStringList{picture} : QStringList());
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        ASSERT_EQ(Profiles.size(), 1);
        const TTerminalProfile profile = Profiles[0];
        EXPECT_EQ(profile.Argv.first(), Home + (c.Claude ? QStringLiteral("/.local/bin/claude")
                                                         : QStringLiteral("/.local/bin/codex")));
        // What the agent shows as its first prompt: the user's for Claude Code; for Codex its
        // instructions (the request itself waits in the launch context).
        const QString marker = c.Claude ? QStringLiteral("\u276F") : QStringLiteral("\u203A");
        const QString shown = c.Claude ? EscapeAgentPrompt(prompt, true) : CodexInstructions();

        TTmuxScreen screen;
        ASSERT_TRUE(Start(screen, profile)) << screen.Error().toStdString();
        const QString last = screen.WaitForScreen(
            [&](const QString& s) {
                return PromptSubmitted(s, marker, shown) || s.contains(QStringLiteral("[exited"));
            },
            120000);
        const std::string seen = last.toStdString();
        EXPECT_TRUE(PromptSubmitted(last, marker, shown)) << seen;
        EXPECT_FALSE(last.contains(QStringLiteral("unknown option"))) << seen;
        EXPECT_FALSE(last.contains(QStringLiteral("[exited"))) << seen;
        EXPECT_EQ(last.contains(QStringLiteral("[Image #1]")), c.Picture) << seen;
        EXPECT_FALSE(last.contains(QStringLiteral("[Image #2]"))) << seen;
        if (c.Claude) { // the list's second line went with it
            EXPECT_TRUE(last.contains(QStringLiteral("- keep the tests"))) << seen;
        }
        ShutdownCodexServers();
    }
}

} // namespace
