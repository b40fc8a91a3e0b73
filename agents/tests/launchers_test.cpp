// The Claude Code and Codex launchers with stand-in agents: shell scripts named "claude",
// "codex", "npm" and "x-terminal-emulator" in a folder put first on PATH, each recording the
// arguments, folder and environment it was started with. Panels are recorded by the launch
// hooks, and a panel's profile is run as the panel runs it: its argv in its folder with its
// variables on top of the program's environment.
#include "agents/claudecodehttp.h"
#include "agents/claudecodemcp.h"
#include "agents/claudelauncher.h"
#include "agents/codexlauncher.h"
#include "agents/codexmcp.h"
#include "commands/dataactions.h"
#include "documents/tests/documenttesting.h"
#include "editor/model/tests/qstringprint.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "terminal/agentlog.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Records its run into <log>/<name>.argv (arguments ended by NUL), .pwd and .env, then, for the
// terminal emulator, runs what follows "-e".
QByteArray StandIn(const QString& LogFolder, const QString& Name, bool RunAfterE = false) {
    // The log path stands between single quotes, so the shell takes spaces in it literally. printf
    // repeats its format for each argument, so "a b" and "c" are written as "a b", NUL, "c", NUL,
    // and arguments holding blanks or line breaks stay apart. The .env file is written last, which
    // is why Argv() waits for that one.
    QByteArray script = "#!/bin/sh\nlog='" + LogFolder.toUtf8() + "/" + Name.toUtf8() + "'\n" +
                        "printf '%s\\0' \"$@\" > \"$log.argv\"\npwd > \"$log.pwd\"\n" +
                        "env > \"$log.env\"\n";
    // Drops everything up to and including "-e": from "-T Title -e prog x" it runs prog with x.
    // exec hands on the environment the terminal was given, so the agent's own record shows what
    // reached it through the terminal.
    if (RunAfterE)
        script += "while [ $# -gt 0 ] && [ \"$1\" != -e ]; do shift; done\nshift\nexec \"$@\"\n";
    return script;
}

// The fixture behind all the tests. Its launch hooks answer from plain members (Panels, Yes,
// ServerStarts, State, LiveServers) and record into others (Opened, Asked, Errors, Addresses,
// Servers). The members are read when a hook is called, so a test sets them just before the launch
// it wants to steer.
class LauncherTest : public DocumentTest {
protected:
    // The base class goes first because the paths below come from Box. The old variables have to
    // be read before the qputenv calls overwrite them, since TearDown() puts them back.
    void SetUp() override {
        DocumentTest::SetUp();
        FOldHome = qgetenv("HOME");
        FOldPath = qgetenv("PATH");
        // Tests compare Home as text with what pwd prints and with launch arguments, so redundant
        // slashes or dots have to be gone from it.
        Home = QDir::cleanPath(Box.Path(QStringLiteral("home")));
        Bin = Box.Path(QStringLiteral("bin"));
        Log = Box.Path(QStringLiteral("log"));
        QDir().mkpath(Home);
        QDir().mkpath(Log);
        qputenv("HOME", Home.toUtf8());
        // The WebSocket server's lock file stays in the sandbox.
        FOldClaudeConfig = qgetenv("CLAUDE_CONFIG_DIR");
        qputenv("CLAUDE_CONFIG_DIR", Box.Path(QStringLiteral("claude-config")).toUtf8());
        qputenv("PATH", (Bin + u':').toUtf8() + FOldPath);
        WriteFile(Bin + QStringLiteral("/claude"), StandIn(Log, QStringLiteral("claude")), true);
        WriteFile(Bin + QStringLiteral("/codex"), StandIn(Log, QStringLiteral("codex")), true);
        // The starting permission for every test; the first test shows 1 becoming
        // "--permission-mode manual".
        AppSettings.AIToolsWritePermission = 1;
        TAgentLaunchHooks& hooks = AgentLaunchHooks();
        hooks.TerminalAvailable = [this] { return Panels; };
        // value() returns a default state for an unknown id and inserts nothing, so after
        // State.clear() every panel counts as free.
        hooks.PanelState = [this](const QString& Id) { return State.value(Id); };
        // Stands in for opening a panel. Opened gets the id, with " shown" added when the launcher
        // asked to keep a busy panel. The profile is run to its end before the hook returns, so a
        // panel launch has left its record by the time the launcher comes back.
        hooks.OpenPanel = [this](const TTerminalProfile& Profile, bool KeepBusy) {
            Opened << Profile.Id + (KeepBusy ? QStringLiteral(" shown") : QString());
            TAgentPanelState& s = State[Profile.Id];
            // A busy panel is only brought up and its program is left alone. Without KeepBusy the
            // same panel is taken over and its profile replaced.
            if (KeepBusy && s.Busy)
                return;
            // Busy is set here and not reset when the program ends. A second launch in the same
            // test therefore sees a running panel unless State is cleared or another id is used.
            s = TAgentPanelState{true, true, Profile};
            Run(Profile);
        };
        hooks.AskYesNo = [this](const QString& Q) {
            Asked << Q;
            return Yes;
        };
        hooks.ShowError = [this](const QString& Text) { Errors << Text; };
        hooks.OpenAddress = [this](const QString& A) {
            Addresses << A;
            return true;
        };
        // Url and Token are filled in for the launcher, even when ServerStarts makes the call
        // fail. The request is appended before the token is numbered, so the first call gives
        // "tok-1", and clearing Servers starts the count again.
        hooks.StartCodexServer = [this](const QString& Id, const QString& WorkDir,
                                        const QString& Request, QString& Url, QString& Token) {
            Servers << QStringList{Id, WorkDir, Request};
            Url = QStringLiteral("http://127.0.0.1:4321/mcp");
            Token = QStringLiteral("tok-%1").arg(Servers.size());
            return ServerStarts;
        };
        hooks.HasLiveCodexServer = [this](const QString& Id) { return LiveServers.contains(Id); };
    }
    void TearDown() override {
        // A launch starts the agent servers; each test ends with them.
        ShutdownAgentServers();
        // The hooks hold a pointer to this fixture, which ends with the test, so they are replaced
        // by empty ones before it goes.
        AgentLaunchHooks() = TAgentLaunchHooks();
        qputenv("HOME", FOldHome);
        // qgetenv gives a null array for a variable that was not set, and an empty one for a
        // variable set to nothing. Putting null back with qputenv would leave the variable
        // defined, so that case is unset instead.
        if (FOldClaudeConfig.isNull())
            qunsetenv("CLAUDE_CONFIG_DIR");
        else
            qputenv("CLAUDE_CONFIG_DIR", FOldClaudeConfig);
        qputenv("PATH", FOldPath);
        DocumentTest::TearDown();
    }

    // What a panel does with a profile; what the program printed goes to Printed.
    void Run(const TTerminalProfile& Profile) {
        // The environment is copied at each run, so PATH and HOME as the test has set them by then
        // reach the program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Names and values are parallel lists, and the values must be at least as many as the
        // names. insert() overwrites, so the profile wins over a variable of the same name in the
        // program's environment.
        for (qsizetype i = 0; i < Profile.EnvNames.size(); ++i)
            env.insert(Profile.EnvNames[i], Profile.EnvValues[i]);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Profile.WorkDir);
        // npm's error goes to standard error and the installer's own text to standard output;
        // merged, Printed shows both in the order they came.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Profile.Argv.first(), Profile.Argv.mid(1));
        // A failed ASSERT leaves only this function. The launch and the test go on, and Printed
        // keeps the text of an earlier run.
        ASSERT_TRUE(p.waitForFinished(30000)) << Profile.Argv.first().toStdString();
        Printed = QString::fromUtf8(p.readAll());
    }
    // What the stand-in Name recorded (waits for it: the console starts it detached).
    QStringList Argv(const QString& Name) {
        const QString file = Log + u'/' + Name + QStringLiteral(".argv");
        QElapsedTimer t;
        t.start();
        // .argv may exist while the script is still running, so the wait is for .env, which it
        // creates last. After 20 seconds the wait ends and whatever is there is read.
        while (!QFileInfo::exists(Log + u'/' + Name + QStringLiteral(".env")) &&
               t.elapsed() < 20000)
            QThread::msleep(20);
        // The shell creates .env before env has filled it, so a short pause follows for the
        // benefit of Env().
        QThread::msleep(50);
        // Each argument ends with a NUL, so "a", NUL, "b", NUL splits into "a", "b" and an empty
        // tail. The tail is dropped, while arguments that are empty themselves are kept.
        QStringList args = QString::fromUtf8(ReadFile(file)).split(QChar(0));
        if (!args.isEmpty())
            args.removeLast();
        return args;
    }
    QString Pwd(const QString& Name) {
        return QString::fromUtf8(ReadFile(Log + u'/' + Name + QStringLiteral(".pwd"))).trimmed();
    }
    // The variable as the stand-in saw it; "<unset>" when it had none.
    QString Env(const QString& Name, const QString& Var) {
        // The "=" belongs to the match, so asking for HOME does not find HOME_DIR. Of a value that
        // spans several lines only the first is returned. Like Pwd(), this does not wait.
        for (const QString& line :
             QString::fromUtf8(ReadFile(Log + u'/' + Name + QStringLiteral(".env"))).split(u'\n'))
            if (line.startsWith(Var + u'='))
                return line.mid(Var.size() + 1);
        return QStringLiteral("<unset>");
    }
    // Needed before a launch whose record is to be read by Argv(): an old .env would end its wait
    // at once and give the arguments of the earlier run. Removing a file that is not there does no
    // harm.
    void Forget(const QString& Name) {
        for (const char* ext : {".argv", ".pwd", ".env"})
            QFile::remove(Log + u'/' + Name + QLatin1String(ext));
    }
    QString DataFile(const char* Name) const {
        return QDir(UserDataFolder()).filePath(QString::fromLatin1(Name));
    }
    // Marks a panel as running without starting anything. An empty WorkDir means Home, the folder
    // a launch uses when no document is open; Codex compares this folder when it looks for a panel
    // to show again.
    void SetBusy(const QString& Id, const QString& WorkDir = QString()) {
        TAgentPanelState& s = State[Id];
        s.Exists = true;
        s.Busy = true;
        s.Profile.Id = Id;
        s.Profile.WorkDir = WorkDir.isEmpty() ? Home : WorkDir;
    }

    QString Home, Bin, Log;
    // What the hooks answer: whether terminal panels exist, the reply to each question, and
    // whether a Codex server starts.
    bool Panels = true;
    bool Yes = true;
    bool ServerStarts = true;
    // Panel ids whose Codex server counts as running.
    QStringList LiveServers;
    // Keyed by panel id. Holds the profile last run in a panel, so tests can look at its title and
    // folder after a launch.
    QHash<QString, TAgentPanelState> State;
    QStringList Opened, Asked, Errors, Addresses;
    // One entry for each start of a Codex server: panel id, working folder, request text.
    QList<QStringList> Servers;
    // Replaced by each Run(); the output is not collected over several runs.
    QString Printed;

private:
    QByteArray FOldHome, FOldPath, FOldClaudeConfig;
};

// ---- Claude Code
// ---------------------------------------------------------------------------------

TEST_F(LauncherTest, ClaudeCodeGetsItsArgumentsFilesAndVariables) {
    struct Case {
        int Permission;
        const char* Mode;
    };
    for (const Case& c : {Case{0, "plan"}, Case{1, "manual"}, Case{2, "acceptEdits"}}) {
        SCOPED_TRACE(c.Mode);
        // The panel of the round before still counts as busy, and with a prompt the launcher would
        // then open "claude2".
        State.clear();
        Forget(QStringLiteral("claude"));
        AppSettings.AIToolsWritePermission = c.Permission;
        // One prompt with blanks at both ends, quotes, a CRLF break and a backslash at its end.
        // The expected last argument has the blanks trimmed and the break turned into a line feed,
        // while the quotes and the backslash stay.
        LaunchClaudeCode(QStringLiteral("  Fix \"this\"\r\nand that\\  "));
        const QString context = DataFile("claudecode_context.md");
        QStringList expected{Bin + QStringLiteral("/claude"),
                             QStringLiteral("--append-system-prompt"), AgentSystemPrompt(context)};
        // The HTTP endpoint's configuration only while it runs.
        TClaudeCodeHttpMcp* endpoint = CurrentAgentHttpEndpoint();
        // The endpoint is looked up after the launch because the launch starts it. Port 0 means it
        // does not listen; then neither the option nor its file may be there.
        if (endpoint && endpoint->Port() != 0)
            expected << QStringLiteral("--mcp-config") << DataFile("claudecode_mcp.json");
        else
            EXPECT_FALSE(QFileInfo::exists(DataFile("claudecode_mcp.json")));
        expected << QStringLiteral("--settings") << DataFile("claudecode_settings.json")
                 << QStringLiteral("--permission-mode") << QString::fromLatin1(c.Mode)
                 << QStringLiteral("--") << QStringLiteral("Fix \"this\"\nand that\\");
        // The stand-in sees the arguments after its own name.
        EXPECT_EQ(Argv(QStringLiteral("claude")), expected.mid(1));
        // takeLast() removes the entry, so each round looks at its own launch.
        EXPECT_EQ(Opened.takeLast(), QStringLiteral("claude"));
        EXPECT_EQ(Pwd(QStringLiteral("claude")), Home);
    }
    // The integration variables reach the agent while the WebSocket server runs, and never the
    // program's own environment.
    ASSERT_TRUE(IsAgentServerRunning());
    // These read the record of the last round, since Forget() removed the earlier ones.
    EXPECT_EQ(Env(QStringLiteral("claude"), QStringLiteral("ENABLE_IDE_INTEGRATION")), "true");
    EXPECT_EQ(Env(QStringLiteral("claude"), QStringLiteral("CLAUDE_CODE_SSE_PORT")),
              QString::number(AgentServerPort()));
    // The endpoint's token is in its configuration file and never in the agent log.
    TClaudeCodeHttpMcp* endpoint = CurrentAgentHttpEndpoint();
    // Stops the test here when there is no listening endpoint, as the lines below use the pointer.
    ASSERT_TRUE(endpoint && endpoint->Port());
    {
        EXPECT_TRUE(ReadFile(DataFile("claudecode_mcp.json")).contains(endpoint->Token().toUtf8()));
        // 0x0077 covers the read, write and execute bits of group (0x0070) and others (0x0007) in
        // Qt's permission flags. The token is in this file, so none of them may be set.
        EXPECT_EQ(QFile::permissions(DataFile("claudecode_mcp.json")) & 0x0077, 0);
        EXPECT_FALSE(ReadFile(AgentLogFileName()).contains(endpoint->Token().toUtf8()));
        const QJsonObject servers =
            QJsonDocument::fromJson(ReadFile(DataFile("claudecode_mcp.json")))
                .object()[QStringLiteral("mcpServers")]
                .toObject();
        const QJsonObject server = servers[QStringLiteral("corvelphp-ide")].toObject();
        EXPECT_EQ(server["type"].toString(), "http");
        EXPECT_EQ(server["url"].toString(),
                  QStringLiteral("http://127.0.0.1:%1/mcp").arg(endpoint->Port()));
        EXPECT_EQ(server["headers"].toObject()["x-ide-auth"].toString(), endpoint->Token());
    }
    // The variables travel in the panel's profile. Set in the program itself, they would be
    // inherited by every other process it starts.
    EXPECT_FALSE(qEnvironmentVariableIsSet("ENABLE_IDE_INTEGRATION"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("CLAUDE_CODE_SSE_PORT"));
    // The system prompt names the context file and is the fixed text before it.
    const QString prompt = AgentSystemPrompt(QString());
    // The length is counted in code points because the speech balloon sign below takes two UTF-16
    // units, so size() on the QString would be larger. The number pins the text: a change to the
    // prompt has to change it here too.
    EXPECT_EQ(prompt.toUcs4().size(), 1322);
    EXPECT_TRUE(prompt.contains(QStringLiteral("`[\U0001F4AC Skip this file]`")));
    EXPECT_TRUE(AgentSystemPrompt(QStringLiteral("/x/c.md"))
                    .endsWith(QStringLiteral("context file '/x/c.md' - it lists the files open in "
                                             "the IDE, the current selection, project notes and "
                                             "user preferences. Honor it like project memory.")));
}

// A chat prompt written as a Markdown list, or one that looks like an option, stays the prompt:
// it follows "--", in a panel and in the console.
TEST_F(LauncherTest, ClaudeCodePromptsBeginningWithADash) {
    WriteFile(Bin + QStringLiteral("/x-terminal-emulator"),
              StandIn(Log, QStringLiteral("term"), true), true);
    struct Case {
        const char* Prompt;
        bool Panels;
    };
    // The first prompt is a Markdown list, the second a real option name, and the third an option
    // with a value, which has to arrive as the single argument "-p hi". The third goes through the
    // console.
    const Case cases[] = {
        {"- rename $a to $b\n- keep the tests", true}, {"--help", true}, {"-p hi", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Prompt);
        Panels = c.Panels;
        State.clear();
        // The console case starts the agent detached, so an old record would be taken for the new
        // one.
        Forget(QStringLiteral("claude"));
        LaunchClaudeCode(QString::fromLatin1(c.Prompt));
        const QStringList argv = Argv(QStringLiteral("claude"));
        // Without two arguments the start index below would be negative.
        ASSERT_GE(argv.size(), 2);
        EXPECT_EQ(argv.mid(argv.size() - 2), (QStringList{"--", QString::fromLatin1(c.Prompt)}));
        // A second "--" would mean that the separator was added twice on the way, or that the
        // prompt had been taken apart.
        EXPECT_EQ(argv.count(QStringLiteral("--")), 1);
    }
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(LauncherTest, ClaudeCodeSettingsAndHookFiles) {
    // A note left over from an earlier session. The launch has to delete it, or the PostToolUse
    // hook would hand its text to the new agent.
    WriteFile(DataFile("claudecode_editnote.txt"), "old note");
    // A global that the launch reads for the "theme" setting. It is set back straight after, so
    // other tests do not inherit it.
    DarkInterfaceActive = true;
    LaunchClaudeCode(QString());
    DarkInterfaceActive = false;
    EXPECT_FALSE(QFileInfo::exists(DataFile("claudecode_editnote.txt")));
    const QString pre = DataFile("claudecode_hook.sh");
    const QString post = DataFile("claudecode_posthook.sh");
    const QByteArray settingsBytes = ReadFile(DataFile("claudecode_settings.json"));
    const QJsonObject settings = QJsonDocument::fromJson(settingsBytes).object();
    // The keys in their order.
    const qsizetype hooksAt = settingsBytes.indexOf("\"hooks\"");
    // The order is checked by byte positions in the file, because a parsed QJsonObject keeps its
    // keys sorted by name and cannot show how they were written.
    const qsizetype themeAt = settingsBytes.indexOf("\"theme\"");
    const qsizetype permissionsAt = settingsBytes.indexOf("\"permissions\"");
    // indexOf() gives -1 for a missing key. With the first at 0 or more and each next one larger,
    // the chain also proves that all three are there.
    EXPECT_TRUE(hooksAt >= 0 && hooksAt < themeAt && themeAt < permissionsAt);
    const QJsonObject preEntry = settings["hooks"]["PreToolUse"][0].toObject();
    EXPECT_EQ(preEntry["matcher"].toString(), "Bash");
    EXPECT_EQ(preEntry["hooks"][0]["type"].toString(), "command");
    // The script is handed to sh as an argument, so it needs no execute permission. Its path is
    // quoted when it has to be, since the data folder may contain a space.
    EXPECT_EQ(preEntry["hooks"][0]["command"].toString(), "sh " + QuoteIfNeeded(pre));
    const QJsonObject postEntry = settings["hooks"]["PostToolUse"][0].toObject();
    EXPECT_EQ(postEntry["matcher"].toString(), "Edit|Write|MultiEdit");
    EXPECT_EQ(postEntry["hooks"][0]["command"].toString(), "sh " + QuoteIfNeeded(post));
    EXPECT_EQ(settings["theme"].toString(), "dark");
    // The path is absolute, so for /d/c.md the two rules read "Read(//d/c.md)" and
    // "Read(/d/c.md)". The third rule ends in the server's key, which is also its name in
    // claudecode_mcp.json; a new key has to change in all of these places.
    const QString context = DataFile("claudecode_context.md");
    EXPECT_EQ(
        settings["permissions"]["allow"].toArray(),
        (QJsonArray{"Read(/" + context + ")", "Read(" + context + ")", "mcp__corvelphp-ide"}));
    // Only this user reads what the agent is given.
    for (const QString& f : {pre, post, context, DataFile("claudecode_settings.json")})
        EXPECT_EQ(QFile::permissions(f) & 0x0077, 0) << f.toStdString();
    // sh reads the scripts: no carriage returns.
    EXPECT_FALSE(ReadFile(pre).contains('\r'));
    EXPECT_FALSE(ReadFile(post).contains('\r'));
    EXPECT_TRUE(ReadFile(pre).startsWith("#!/bin/sh\n# Claude Code PreToolUse hook, generated by " +
                                         AppTitle.toUtf8() + "."));
    EXPECT_EQ(AgentMcpServerKey(), "corvelphp-ide");
}

TEST_F(LauncherTest, ClaudeCodeLaunchContext) {
    // The blanks at both ends are there to be trimmed: the context must end with "Answer briefly."
    // on a line of its own.
    AppSettings.AIUserContext = QStringLiteral("  Answer briefly.  ");
    const QString name = File(QStringLiteral("page.php"));
    // The first line is longer than the 600 characters that Claude Code is given of a selection,
    // so selecting it shows the cut.
    TChildForm* form = Open(name, QString(1000, u'x') + QStringLiteral("\nsecond\nthird\n"));
    ASSERT_NE(form, nullptr);
    Settle();
    form->Editor()->SetCurrentPosition(QPoint(0, 1));
    // The agent's name is put into the heading text and also decides whether a long selection is
    // cut.
    QString context = BuildLaunchContext(QStringLiteral("Claude Code"));
    EXPECT_TRUE(context.startsWith(QStringLiteral("# IDE launch context\r\nGenerated by ") +
                                   AppTitle +
                                   QStringLiteral(" when this Claude Code session was launched."
                                                  "\r\nThis is a snapshot - use the IDE MCP tools "
                                                  "for current editor state.\r\n\r\n## Workspace"
                                                  "\r\n- No IDE project open; working folder: ")));
    EXPECT_TRUE(context.contains(QStringLiteral("\r\n\r\n## Active file\r\n- ") + name +
                                 QStringLiteral("\r\n- Cursor at line 2\r\n")));
    EXPECT_TRUE(context.endsWith(
        QStringLiteral("\r\n\r\n## User preferences (set by the user in the IDE AI settings)\r\n"
                       "Always honor communication-style preferences; apply technical "
                       "preferences to implementation tasks.\r\nAnswer briefly.\r\n")));
    // A selection of 1000 characters on lines 1-2: cut to 600 for Claude Code, whole for others.
    form->Editor()->SetSelection(QRect(QPoint(0, 0), QPoint(0, 1)), slStream);
    ASSERT_EQ(form->Editor()->SelText().size(), 1002);
    context = BuildLaunchContext(QStringLiteral("Claude Code"));
    EXPECT_TRUE(context.contains(QStringLiteral("- User selection: lines 1-2\r\n```\r\n") +
                                 QString(600, u'x') +
                                 QStringLiteral("\r\n[...selection truncated]\r\n```\r\n")));
    // The selection's own line break comes out before the one that precedes the closing fence,
    // which is why two breaks follow the letters.
    context = BuildLaunchContext(QStringLiteral("OpenAI Codex"));
    EXPECT_TRUE(context.contains(QStringLiteral("\r\n```\r\n") + QString(1000, u'x') +
                                 QStringLiteral("\r\n\r\n```\r\n")));
    EXPECT_FALSE(context.contains(QStringLiteral("truncated")));
    // The launch writes the Claude Code form and starts in the document's folder.
    LaunchClaudeCode(QString());
    EXPECT_EQ(QString::fromUtf8(ReadFile(DataFile("claudecode_context.md"))),
              BuildLaunchContext(QStringLiteral("Claude Code")));
    // With a document open, its folder takes the place of Home as the working folder.
    EXPECT_EQ(Pwd(QStringLiteral("claude")), QFileInfo(name).absolutePath());
    AppSettings.AIUserContext.clear();
    CloseAll();
}

TEST_F(LauncherTest, ClaudeCodePanelIds) {
    struct Case {
        const char* Name;
        QStringList Busy, Idle;
        const char* Prompt;
        const char* Opened;
    };
    // The first panel has no number: claude, claude2, and so on up to claude20 make twenty.
    QStringList all;
    all << QStringLiteral("claude");
    for (int i = 2; i <= 20; ++i)
        all << QStringLiteral("claude%1").arg(i);
    // Without a prompt a running panel is shown instead of a new one being started, even when a
    // lower one is idle: claude idle and claude2 busy gives "claude2 shown". With a prompt the
    // first panel that is not busy is used, and when all twenty run, claude20 is taken over.
    const Case cases[] = {
        {"nothing runs", {}, {}, "", "claude"},
        {"two run, no prompt: the first is shown", {"claude", "claude2"}, {}, "", "claude shown"},
        {"two run, a prompt: a third", {"claude", "claude2"}, {}, "go", "claude3"},
        {"an idle first panel is reused", {}, {"claude"}, "", "claude"},
        {"idle first, busy second, no prompt: the first runs again",
         {"claude2"},
         {"claude"},
         "",
         "claude2 shown"},
        {"all twenty busy with a prompt: the last is replaced", all, {}, "go", "claude20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        State.clear();
        Opened.clear();
        for (const QString& id : c.Busy)
            SetBusy(id);
        // A panel that exists but whose program has ended.
        for (const QString& id : c.Idle)
            State[id] = TAgentPanelState{true, false, {}};
        LaunchClaudeCode(QString::fromLatin1(c.Prompt));
        // Comparing the whole list also proves that the launch opened one panel and no more.
        EXPECT_EQ(Opened, QStringList{QString::fromLatin1(c.Opened)});
    }
}

TEST_F(LauncherTest, PromptEscaping) {
    struct Case {
        const char* Prompt;
        bool Keep;
        const char* Escaped;
    };
    // CRLF, a lone CR and a lone LF each count as one break. With Keep they become a line feed;
    // without it each becomes a backslash and an "n" with a blank on both sides, so the prompt is
    // a single line. Blanks at the ends are trimmed, and quotes and backslashes pass unchanged.
    const Case cases[] = {
        {"  say \"hi\"  ", true, "say \"hi\""},
        {"a\r\nb\rc\nd", true, "a\nb\nc\nd"},
        {"a\r\nb\rc\nd", false, "a \\n b \\n c \\n d"},
        {"ends in \\", true, "ends in \\"},
        {"ends in \\\\", false, "ends in \\\\"},
        {"\\ in the middle", true, "\\ in the middle"},
        {"", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeAgentPrompt(QString::fromLatin1(c.Prompt), c.Keep),
                  QString::fromLatin1(c.Escaped))
            << c.Prompt;
}

TEST_F(LauncherTest, DefaultSelectionPromptsAndEngines) {
    // The user's own prompt wins whatever the number is, and is trimmed. The defaults belong to
    // the numbers 3 to 6.
    EXPECT_EQ(DefaultSelectionPrompt(QStringLiteral("  mine "), 3), "mine");
    EXPECT_EQ(DefaultSelectionPrompt(QString(), 3),
              "Check the code I have selected in the IDE for errors and problems.");
    EXPECT_EQ(DefaultSelectionPrompt(QString(), 4), "Explain the code I have selected in the IDE.");
    EXPECT_EQ(DefaultSelectionPrompt(QString(), 5),
              "Simplify the code I have selected in the IDE.");
    EXPECT_EQ(DefaultSelectionPrompt(QString(), 6),
              "Add explanatory comments to the code I have selected in the IDE.");
    // A prompt of blanks counts as none, and 2 has no default, so the result is empty.
    EXPECT_EQ(DefaultSelectionPrompt(QStringLiteral(" "), 2), "");

    TDataActions actions;
    EXPECT_FALSE(actions.Action(QStringLiteral("ActAICodex"))->isVisible());
    // This list is a global. Its old text is both the base for the comparison and what the test
    // puts back at its end.
    const QString before = AIModelListText;
    // Called twice on purpose: the second call must not append the two names again.
    UpdateAgentEngines();
    UpdateAgentEngines();
    EXPECT_EQ(AIModelListText, before + QStringLiteral("\r\nOpenAI Codex\r\nClaude Code"));
    EXPECT_TRUE(actions.Action(QStringLiteral("ActAICodex"))->isVisible());
    EXPECT_TRUE(actions.Action(QStringLiteral("ActAIClaudeCode"))->isVisible());
    AppSettings.AIEngine = QStringLiteral("Claude Code");
    EXPECT_TRUE(IsClaudeCodeEngineSelected());
    EXPECT_FALSE(IsCodexEngineSelected());
    AppSettings.AIEngine = QStringLiteral("OpenAI Codex");
    EXPECT_TRUE(IsCodexEngineSelected());
    AIModelListText = before;
}

// ---- the hook scripts
// ----------------------------------------------------------------------------

// Runs a hook script with Input on its standard input; its standard output.
QByteArray RunHook(const QString& Script, const QByteArray& Input) {
    QProcess p;
    p.start(QStringLiteral("sh"), {Script});
    p.write(Input);
    // Ends the script's input. A script that reads its input to the end would otherwise wait until
    // the time limit. The checks around it are EXPECTs because ASSERT cannot be used in a function
    // that returns a value.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(20000));
    // The exit code is 0 even when the hook denies a command; the decision is in the JSON it
    // prints.
    EXPECT_EQ(p.exitCode(), 0);
    return p.readAllStandardOutput();
}

TEST_F(LauncherTest, PreToolUseHookDeniesInPlaceEditing) {
    // The call writes the hook scripts along with the settings, and an empty result means that it
    // failed. No agent has to be launched for the scripts to be there.
    ASSERT_FALSE(WriteAgentSettings().isEmpty());
    const QString hook = DataFile("claudecode_hook.sh");
    struct Case {
        const char* Tool;
        const char* Command; // as JSON text
        bool Denied;
    };
    // The denied commands hide the in-place switch in other options, after the script, behind a
    // pipe or on a second line. The allowed ones come close: the -i belongs to grep, stands inside
    // a quoted script, or is the start of -Ilib. Letter case matters differently for each tool:
    // "SED -I" is denied but "perl -Ilib" is not. The last row has a denied command under another
    // tool name, which must pass.
    const Case cases[] = {
        {"Bash", "sed -i 's/a/b/' f.php", true},
        {"Bash", "sed -n -i.bak s/a/b/ f", true},
        {"Bash", "SED -I x f", true},
        {"Bash", "ls && sed --in-place=.b s/a/b/ f", true},
        {"Bash", "awk -i inplace '{print}' f", true},
        {"Bash", "gawk -i inplace 1 f", true},
        {"Bash", "perl -p -i.bak -e 's/a/b/' f", true},
        {"Bash", "cd src\\nsed -i s/a/b/ f", true},
        // Bundled, after other options and after the script, and with a suffix.
        {"Bash", "sed -Ei s/a/b/ f", true},
        {"Bash", "sed -ni.bak p f", true},
        {"Bash", "sed -ibak s/a/b/ f", true},
        {"Bash", "sed -e 's/a/b/;s/c/d/' -i f", true},
        {"Bash", "/usr/bin/sed --expression=s/a/b/ -i f", true},
        {"Bash", "gawk -iinplace 1 f", true},
        {"Bash", "gawk --include=inplace 1 f", true},
        {"Bash", "perl -pi -e 's/a/b/' f", true},
        {"Bash", "perl -i -pe 's/a/b/' f", true},
        {"Bash", "perl -i.bak -pe 's/a/b/' f", true},
        {"Bash", "perl -0pi -e 's/a/b/' f", true},
        {"Bash", "perl -0777 -pi -e 's/a/b/' f", true},
        {"Bash", "perl -pie 's/a/b/' f", true},
        {"Bash", "/usr/bin/perl5.36 -lpi -e 's/a/b/' f", true},
        {"Bash", "perl -p -e 's/a/b/; s/c/d/' -i f", true},
        {"Bash", "find . -name '*.php' | xargs perl -pi -e 's/a/b/'", true},
        {"Bash", "ruby -pi -e 'sub(/a/, %q(b))' f", true},
        {"Bash", "ruby -i.bak -pe '$_.upcase!' f", true},
        {"Bash", "sed -e s/a/b/ f.php", false},
        {"Bash", "perl -e 1 f", false},
        {"Bash", "echo \\\"sed\\\" -x", false},
        {"Bash", "grep -i sed f", false},
        {"Bash", "sed -n p f | grep -i x", false},
        {"Bash", "sed -e 's/-i/x/' f", false},
        {"Bash", "perl -ne 'print if /-i/' f", false},
        {"Bash", "perl -Ilib t/a.t", false},
        {"Bash", "perl -MList::Util=min -e 'print min 1, 2'", false},
        {"Bash", "perl -le 'print 1' f; grep -i x f", false},
        {"Bash", "perlcritic -i f.pl", false},
        {"Bash", "ruby -w -Ilib t.rb", false},
        {"Bash", "ruby -e 'puts 1'", false},
        {"Bash", "awk '{print}' f | grep -i inplace", false},
        {"Bash", "", false},
        {"Edit", "sed -i s/a/b/ f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        // Command goes in as it stands, so it has to be valid inside a JSON string: the row with
        // "\\n" puts a backslash and an "n" into the event, which JSON reads as a line break.
        const QByteArray input = QByteArray("{\"session_id\":\"s\",\"tool_name\":\"") + c.Tool +
                                 "\",\"tool_input\":{\"command\":\"" + c.Command +
                                 "\",\"description\":\"x\"}}";
        const QByteArray out = RunHook(hook, input);
        // Allowing is silence: the hook prints nothing.
        if (!c.Denied) {
            EXPECT_EQ(out, "");
            continue;
        }
        const QJsonObject o =
            QJsonDocument::fromJson(out).object()["hookSpecificOutput"].toObject();
        EXPECT_EQ(o["hookEventName"].toString(), "PreToolUse");
        EXPECT_EQ(o["permissionDecision"].toString(), "deny");
        EXPECT_EQ(
            o["permissionDecisionReason"].toString(),
            "In-place shell file editing (sed -i / awk inplace / perl -i) is disabled in this "
            "IDE session because it bypasses the IDE. Use the dedicated Edit or Write tools "
            "instead.");
    }
    // Pretty-printed events, as another version may send them, and text that is no JSON.
    EXPECT_FALSE(RunHook(hook, "{\n  \"tool_name\": \"Bash\",\n  \"tool_input\": {\n    "
                               "\"command\": \"sed -i s/a/b/ f\"\n  }\n}\n")
                     .isEmpty());
    // The text contains "sed -i" but no tool name or command field, so there is nothing to deny.
    EXPECT_EQ(RunHook(hook, "not json at all sed -i"), "");
}

TEST_F(LauncherTest, PostToolUseHookHandsTheNoteOverOnce) {
    ASSERT_FALSE(WriteAgentSettings().isEmpty());
    const QString hook = DataFile("claudecode_posthook.sh");
    const QString note = DataFile("claudecode_editnote.txt");
    // The usual case: no note is waiting and the hook prints nothing.
    EXPECT_EQ(RunHook(hook, "{\"tool_name\":\"Edit\"}"), "");
    // The text holds what breaks hand-made JSON: double quotes, CRLF and a lone LF, a tab,
    // backslashes, single quotes and a letter outside ASCII. It has to come back from the parser
    // exactly as it went in.
    const QString text =
        QStringLiteral("The user edited \"f.php\":\r\n\tC:\\path\\ 'quoted' \u00fc\n"
                       "line 3");
    WriteFile(note, text.toUtf8());
    const QByteArray out = RunHook(hook, "{\"tool_name\":\"Edit\"}");
    const QJsonObject o = QJsonDocument::fromJson(out).object()["hookSpecificOutput"].toObject();
    EXPECT_EQ(o["hookEventName"].toString(), "PostToolUse");
    EXPECT_EQ(o["additionalContext"].toString(), text) << out.toStdString();
    // The note is gone once it has been handed over, so the next edit gets no second copy.
    EXPECT_FALSE(QFileInfo::exists(note));
    EXPECT_EQ(RunHook(hook, "{\"tool_name\":\"Edit\"}"), "");
    // An empty note is deleted without a word.
    WriteFile(note, "");
    EXPECT_EQ(RunHook(hook, "{}"), "");
    EXPECT_FALSE(QFileInfo::exists(note));
}

// ---- without terminal panels, and without the agents -------------------------------------------

TEST_F(LauncherTest, ConsoleFallbackGivesTheVariablesToTheChildOnly) {
    // With panels off, the launchers go through x-terminal-emulator.
    Panels = false;
    WriteFile(Bin + QStringLiteral("/x-terminal-emulator"),
              StandIn(Log, QStringLiteral("term"), true), true);
    LaunchCodexSession(QStringLiteral("task"), {});
    ASSERT_EQ(Servers.size(), 1);
    EXPECT_TRUE(Servers[0][0].startsWith(QStringLiteral("codex-external-")));
    // The prefix has 15 characters and 36 more follow it. There is no panel whose id could be
    // used, so the server gets an id of its own.
    EXPECT_EQ(Servers[0][0].size(), 15 + 36);
    const QStringList term = Argv(QStringLiteral("term"));
    ASSERT_GE(term.size(), 4);
    // The terminal's own arguments are the title and "-e"; the program follows at index 3 and its
    // arguments from index 4, which is where the comparison with the codex record starts.
    EXPECT_EQ(term.mid(0, 3), (QStringList{"-T", "OpenAI Codex", "-e"}));
    EXPECT_EQ(term[3], Bin + QStringLiteral("/codex"));
    EXPECT_EQ(Argv(QStringLiteral("codex")), term.mid(4));
    // The token gets through two processes, from the terminal to the agent. The check after it
    // makes sure it was not set in this program on the way.
    EXPECT_EQ(Env(QStringLiteral("codex"), QStringLiteral("QUILLMERE_CODEX_IDE_TOKEN")), "tok-1");
    EXPECT_FALSE(qEnvironmentVariableIsSet("QUILLMERE_CODEX_IDE_TOKEN"));
    EXPECT_EQ(Pwd(QStringLiteral("codex")), Home);

    LaunchClaudeCode(QStringLiteral("two\nlines"));
    EXPECT_EQ(Argv(QStringLiteral("claude")).last(), "two\nlines");
    EXPECT_EQ(Argv(QStringLiteral("term")).mid(0, 3), (QStringList{"-T", "Claude Code", "-e"}));
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Errors.isEmpty());

    // No terminal emulator: the error box.
    QFile::remove(Bin + QStringLiteral("/x-terminal-emulator"));
    // The rest of PATH may hold a real terminal emulator, which would then be started, so the
    // error is tested only where there is none.
    if (QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator")).isEmpty()) {
        LaunchClaudeCode(QString());
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Failed to start Claude Code:\r\n")));
    }
}

TEST_F(LauncherTest, MissingAgentsAreOfferedForInstallation) {
    QFile::remove(Bin + QStringLiteral("/claude"));
    QFile::remove(Bin + QStringLiteral("/codex"));
    // PATH holds only our folder (and the system's tools, which hold no agent).
    qputenv("PATH", (Bin + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    // The launchers look in more places than PATH, so an agent may still be found. The test needs
    // both to be missing.
    if (!FindClaudeCli().isEmpty() || !FindCodexExecutable().isEmpty())
        GTEST_SKIP() << "an agent is installed on this machine";
    // npm as it installs a package globally under --prefix: the package's program lands in the
    // prefix's bin folder. At its worst the folder cannot be written (EACCES, exit 243), as /usr
    // for a normal user.
    const QString standIns = Box.Path(QStringLiteral("agents"));
    QDir().mkpath(standIns);
    WriteFile(standIns + QStringLiteral("/claude"), StandIn(Log, QStringLiteral("claude")), true);
    WriteFile(standIns + QStringLiteral("/codex"), StandIn(Log, QStringLiteral("codex")), true);
    // The call is recorded first, so a failing run can be checked too. While npm.fails exists, the
    // script reports the error and exits with 243. Otherwise it insists on "install -g --prefix",
    // takes the prefix from the fourth argument and the package from the fifth, and copies the
    // matching agent: a package ending in "claude-code" gives claude, any other codex.
    WriteFile(Bin + QStringLiteral("/npm"),
              StandIn(Log, QStringLiteral("npm")) + "[ -e '" + Log.toUtf8() +
                  "/npm.fails' ] && { echo 'npm error code EACCES' >&2; exit 243; }\n"
                  "[ \"$1 $2 $3\" = 'install -g --prefix' ] || exit 1\n"
                  "case $5 in *claude-code) name=claude ;; *) name=codex ;; esac\n"
                  "mkdir -p \"$4/bin\" && cp '" +
                  standIns.toUtf8() + "'/$name \"$4/bin/$name\" || exit 243\n" +
                  "echo 'added 1 package in 2s'\n",
              true);
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    // Has to hold before any case runs, or a real npm on the machine would install a real package.
    ASSERT_EQ(npm, Bin + QStringLiteral("/npm"));
    const QString prefix = Home + QStringLiteral("/.local");
    EXPECT_EQ(AgentInstallPrefix(), prefix);

    struct Case {
        const char* Agent;
        bool Fails;
    };
    // Each agent fails first and is installed after that. The failed run must leave no program
    // behind, or the next case would find the agent and ask nothing.
    const Case cases[] = {{"Claude Code", true},
                          {"Claude Code", false},
                          {"OpenAI Codex", true},
                          {"OpenAI Codex", false}};
    for (const Case& c : cases) {
        const bool claude = QLatin1String(c.Agent) == QLatin1String("Claude Code");
        SCOPED_TRACE(std::string(c.Agent) + (c.Fails ? ", npm fails" : ", npm installs"));
        const QString id =
            claude ? QStringLiteral("claude-install") : QStringLiteral("codex-install");
        const QString program = claude ? QStringLiteral("claude") : QStringLiteral("codex");
        const QString package =
            claude ? QStringLiteral("@anthropic-ai/claude-code") : QStringLiteral("@openai/codex");
        Asked.clear();
        Opened.clear();
        Printed.clear();
        Forget(QStringLiteral("npm"));
        if (c.Fails)
            WriteFile(Log + QStringLiteral("/npm.fails"), "");
        else
            QFile::remove(Log + QStringLiteral("/npm.fails"));
        if (claude)
            LaunchClaudeCode(QStringLiteral("go"));
        else
            LaunchCodexSession(QString(), {});
        // Guards the access to Asked[0] below.
        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked[0].startsWith(
            claude ? QStringLiteral("Claude Code CLI was not found on this computer.\r\n\r\n"
                                    "Install it now?")
                   : QStringLiteral("OpenAI Codex CLI was not found. Install it now?")));
        // Only the install panel opens; the launch that offered the installation does not go on to
        // start the agent.
        EXPECT_EQ(Opened, QStringList{id});
        EXPECT_EQ(State[id].Profile.Title, claude ? "Install Claude Code" : "Install OpenAI Codex");
        EXPECT_EQ(State[id].Profile.WorkDir, Home);
        // For this user, into ~/.local, whatever npm's own global folder is.
        EXPECT_EQ(Argv(QStringLiteral("npm")),
                  (QStringList{"install", "-g", "--prefix", prefix, package}));
        const QString where = prefix + QStringLiteral("/bin/") + program;
        const QString said = QString::fromLatin1(c.Agent) +
                             QStringLiteral(" was installed for this user as ") + where + u'.';
        // A message printed after a failed npm would hide the error, so the output has to end with
        // npm's own line.
        if (c.Fails) {
            // npm's own error stays the last word, and nothing claims an install.
            EXPECT_TRUE(Printed.endsWith(QStringLiteral("npm error code EACCES\n")))
                << Printed.toStdString();
            EXPECT_FALSE(Printed.contains(QStringLiteral("was installed")))
                << Printed.toStdString();
            EXPECT_FALSE(QFileInfo::exists(where));
            continue;
        }
        // npm's line, a blank line, then the sentence with the full path of the program.
        EXPECT_EQ(Printed, QStringLiteral("added 1 package in 2s\n\n") + said + u'\n');
        // Where the installer put it is the first place the launchers look.
        EXPECT_EQ(claude ? FindClaudeCli() : FindCodexExecutable(), where);
        Opened.clear();
        Asked.clear();
        if (claude)
            LaunchClaudeCode(QStringLiteral("go"));
        else
            LaunchCodexSession(QStringLiteral("go"), {});
        // The agent is found now, so the same launch asks nothing and opens the ordinary panel.
        EXPECT_TRUE(Asked.isEmpty());
        EXPECT_EQ(Opened,
                  QStringList{claude ? QStringLiteral("claude") : QStringLiteral("codex1")});
        // Claude Code gets the prompt as its last argument. Codex always gets the fixed
        // instructions there; its request goes to the server that is started for it.
        EXPECT_EQ(Argv(program).last(), claude ? QStringLiteral("go") : CodexInstructions());
        // Takes the agent away again, so the next agent's cases and the checks after the loop
        // start without one.
        QFile::remove(where);
    }
    QFile::remove(Log + QStringLiteral("/npm.fails"));
    EXPECT_TRUE(FindClaudeCli().isEmpty());

    // Answered No: nothing runs.
    Yes = false;
    Opened.clear();
    LaunchCodexSession(QString(), {});
    LaunchClaudeCode(QString());
    EXPECT_TRUE(Opened.isEmpty());

    // Without npm (and so without a way to install here) the vendor's page is offered.
    QFile::remove(Bin + QStringLiteral("/npm"));
    // /usr/bin is left out as well, since a system npm there would bring back the offer to
    // install.
    qputenv("PATH", Bin.toUtf8());
    Yes = true;
    Asked.clear();
    LaunchClaudeCode(QString());
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].endsWith(QStringLiteral(" and log in with your own Anthropic account, "
                                                 "then try again.\r\n\r\nOpen the installation "
                                                 "page now?")));
    ASSERT_EQ(Addresses.size(), 1);
    // The question names the same page that is opened on Yes.
    EXPECT_TRUE(Asked[0].contains(Addresses[0]));
    LaunchCodexSession(QString(), {});
    EXPECT_EQ(Addresses.size(), 2);
    EXPECT_TRUE(Opened.isEmpty());
}

// ---- Codex
// ---------------------------------------------------------------------------------------

TEST_F(LauncherTest, CodexGetsItsServerImagesAndToken) {
    // The extension is in capitals and the file still has to be passed as an image.
    const QString png = File(QStringLiteral("shot.PNG"));
    const QString txt = File(QStringLiteral("notes.txt"));
    // Only a path; nothing creates this file. It is listed in the request like the others but gets
    // no --image, although its extension is that of an image.
    const QString missing = Box.Path(QStringLiteral("docs/gone.webp"));
    LaunchCodexSession(QStringLiteral("Look at these"), {png, txt, missing});
    ASSERT_EQ(Servers.size(), 1);
    // The request is the prompt, an empty line and the attached files in the order given, with
    // CRLF breaks.
    EXPECT_EQ(Servers[0], (QStringList{"codex1", Home,
                                       "Look at these\r\n\r\nFiles attached by the user:\r\n" +
                                           png + "\r\n" + txt + "\r\n" + missing}));
    // The option holds the server's address and, for the header, the name of the variable with the
    // token rather than the token itself. "--" ends the options, so --image does not take the
    // instructions for another file.
    const QStringList expected{
        Bin + QStringLiteral("/codex"),
        "--no-alt-screen",
        "-C",
        Home,
        "-c",
        "mcp_servers.quillmere_ide={url=\"http://127.0.0.1:4321/mcp\",env_http_headers={"
        "\"x-ide-auth\"=\"QUILLMERE_CODEX_IDE_TOKEN\"},startup_timeout_sec=30,"
        "tool_timeout_sec=3600,required=true}",
        "--image",
        png,
        "--",
        CodexInstructions()};
    EXPECT_EQ(Argv(QStringLiteral("codex")), expected.mid(1));
    EXPECT_EQ(Env(QStringLiteral("codex"), QStringLiteral("QUILLMERE_CODEX_IDE_TOKEN")), "tok-1");
    // The arguments of a process can be seen by other programs, so the token must not be among
    // them.
    EXPECT_FALSE(Argv(QStringLiteral("codex")).join(u' ').contains(QStringLiteral("tok-1")));
    EXPECT_EQ(Pwd(QStringLiteral("codex")), Home);
    EXPECT_EQ(State["codex1"].Profile.Title, "OpenAI Codex - " + QDir(Home).dirName());
    EXPECT_TRUE(State["codex1"].Profile.ShiftEnterNewline);
    EXPECT_TRUE(CodexInstructions().startsWith(QStringLiteral("You are running inside ") +
                                               AppTitle +
                                               QStringLiteral(". First call the quillmere_ide")));
    EXPECT_TRUE(CodexInstructions().endsWith(
        QStringLiteral("absolute paths in IDE tools. Native Codex commands retain their own "
                       "permissions and approvals.")));
}

TEST_F(LauncherTest, CodexReachesItsOwnServerWithTheTokenItWasGiven) {
    // With these hooks empty the launcher uses its own server, so the address and the token below
    // are real ones.
    AgentLaunchHooks().StartCodexServer = nullptr;
    AgentLaunchHooks().HasLiveCodexServer = nullptr;
    LaunchCodexSession(QStringLiteral("task"), {});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    const QStringList argv = Argv(QStringLiteral("codex"));
    // Without the program's name the arguments are --no-alt-screen, -C, the folder, -c and, at
    // index 4, the server option.
    ASSERT_GE(argv.size(), 5);
    static const QRegularExpression option(QStringLiteral(
        "^mcp_servers\\.quillmere_ide=\\{url=\"(http://127\\.0\\.0\\.1:\\d+/mcp)\","));
    const QRegularExpressionMatch m = option.match(argv[4]);
    ASSERT_TRUE(m.hasMatch()) << argv[4].toStdString();
    const QString token = Env(QStringLiteral("codex"), QStringLiteral("QUILLMERE_CODEX_IDE_TOKEN"));
    ASSERT_FALSE(token.isEmpty());
    // Env() says "<unset>" for a missing variable, which would pass the check for an empty token.
    ASSERT_NE(token, "<unset>");
    EXPECT_FALSE(argv.join(u' ').contains(token));
    EXPECT_TRUE(HasLiveCodexServer(QStringLiteral("codex1")));
    // The agent's first call, as it makes it: the header named in the option, with the token.
    QProcess curl;
    // curl throws the body away and prints only the status code, so its whole output is "200" when
    // the server accepts the token.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("-H"),
                QStringLiteral("x-ide-auth: ") + token, QStringLiteral("-H"),
                QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                QStringLiteral("Accept: application/json, text/event-stream"), QStringLiteral("-d"),
                QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\","
                               "\"params\":{\"protocolVersion\":\"2025-03-26\","
                               "\"capabilities\":{},\"clientInfo\":{\"name\":\"t\","
                               "\"version\":\"1\"}}}"),
                m.captured(1)});
    QElapsedTimer t;
    t.start();
    // The server answers from this program's event loop. One long wait for curl would block that
    // loop and neither side would get on, so events are handled between waits of 10 ms.
    while (curl.state() != QProcess::NotRunning && t.elapsed() < 30000) {
        QCoreApplication::processEvents();
        curl.waitForFinished(10);
    }
    EXPECT_EQ(curl.readAllStandardOutput(), "200");
    ShutdownCodexServers();
    EXPECT_FALSE(HasLiveCodexServer(QStringLiteral("codex1")));
}

TEST_F(LauncherTest, CodexPanelIds) {
    const QString other = Box.Path(QStringLiteral("docs"));
    QDir().mkpath(other);
    struct Case {
        const char* Name;
        QString BusyFolder; // codex1 busy in it (empty: codex1 is free)
        bool Live;
        const char* Prompt;
        const char* Opened;
    };
    // Codex shows a running panel again only when three things hold: the same folder, a live
    // server and no prompt. When one is missing, it goes on to the next free number.
    const Case cases[] = {
        {"free", QString(), false, "", "codex1"},
        {"same folder, no prompt: shown", Home, true, "", "codex1 shown"},
        {"same folder, a prompt: a second", Home, true, "do it", "codex2"},
        {"same folder but its server is gone", Home, false, "", "codex2"},
        {"another folder", other, true, "", "codex2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        State.clear();
        Opened.clear();
        LiveServers.clear();
        if (!c.BusyFolder.isEmpty())
            SetBusy(QStringLiteral("codex1"), c.BusyFolder);
        if (c.Live)
            LiveServers << QStringLiteral("codex1");
        LaunchCodexSession(QString::fromLatin1(c.Prompt), {});
        EXPECT_EQ(Opened, QStringList{QString::fromLatin1(c.Opened)});
    }
    // All twenty busy.
    Opened.clear();
    // The panels are busy in another folder, so none of them can be shown again.
    for (int i = 1; i <= 20; ++i)
        SetBusy(QStringLiteral("codex%1").arg(i), other);
    LaunchCodexSession(QStringLiteral("x"), {});
    EXPECT_TRUE(Opened.isEmpty());
    // Unlike Claude Code, which takes over its last panel, Codex refuses when all twenty run and
    // leaves them alone.
    EXPECT_EQ(Errors, QStringList{"Could not open OpenAI Codex:\r\nAll 20 Codex terminals are "
                                  "running. Exit a session first."});
    // A server that does not start.
    State.clear();
    Errors.clear();
    // State was cleared first; with the twenty panels still busy the launch would stop at the
    // earlier message and not reach the server.
    ServerStarts = false;
    LaunchCodexSession(QString(), {});
    EXPECT_EQ(Errors, QStringList{"Could not open OpenAI Codex:\r\nCould not start the Codex "
                                  "editor connection."});
}

TEST_F(LauncherTest, CodexRestart) {
    struct Case {
        const char* Id;
        bool Relaunched;
    };
    // Only "codex" followed by a number is a panel that can be restarted. Capitals, the install
    // panel and the console ids do not match.
    const Case cases[] = {{"codex3", true},  {"codex-install", false},
                          {"Codex3", false}, {"codex-external-1234", false},
                          {"claude", false}, {"bash", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        Servers.clear();
        Opened.clear();
        // The result says whether the id was taken. For a refused id no server may be started and
        // no panel opened.
        EXPECT_EQ(RestartCodexSession(QString::fromLatin1(c.Id), Home), c.Relaunched);
        EXPECT_EQ(Servers.size(), c.Relaunched ? 1 : 0);
        EXPECT_EQ(Opened, c.Relaunched ? QStringList{QString::fromLatin1(c.Id)} : QStringList());
    }
    // The record is from codex3, the one case that ran. Servers was empty at that point, so its
    // token was the first.
    EXPECT_EQ(Env(QStringLiteral("codex"), QStringLiteral("QUILLMERE_CODEX_IDE_TOKEN")), "tok-1");
}

TEST_F(LauncherTest, JsonQuote) {
    struct Case {
        QString Text;
        const char* Quoted;
    };
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:5/mcp"), "\"http://127.0.0.1:5/mcp\""},
        {QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {QStringLiteral("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\""},
        {QString(QChar(1)) + QChar(31) + QChar(127), "\"\\u0001\\u001f\\u007f\""},
        {QStringLiteral("\u00fc/"), "\"\u00fc/\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonQuote(c.Text), QString::fromUtf8(c.Quoted));
}

} // namespace
