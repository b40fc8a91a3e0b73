// The Debug commands over a fake debugger client: which documents may run, the address a session
// requests, Run during a session, Run to Cursor before and during one, and what a run that got
// no session says.
#include "commands/dataactions.h"
#include "commands/debugcommands.h"
#include "documents/actionstates.h"
#include "documents/activeeditor.h"
#include "documents/debuggerglue.h"
#include "documents/tests/documenttesting.h"
#include "documents/tests/fakedebugserver.h"
#include "foundation/messagetexts.h"
#include "platform/userinterface.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"

#include <QAction>

namespace {
class DebugCommandsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Actions = std::make_unique<TDataActions>();
        ConnectDebugCommands(*Actions, *Window);
        // The save the questions offer is the File menu's.
        Actions->ConnectCommand(QStringLiteral("ActFileSave"), Window.get(),
                                [] { SaveActiveDocument(); });
        // The listener made on first use is a fake the test keeps an eye on.
        Window->OnCreateDbgListener = [this]() -> std::unique_ptr<TDbgListener> {
            auto server = std::make_unique<TFakeDebugServer>();
            Server = server.get();
            return server;
        };
        DebugCommandHooks().RequestPage = [this](const QString& Address, int Mode,
                                                 std::function<void(bool)> Done) {
            Requests << QStringLiteral("%1 %2").arg(Mode).arg(Address);
            RequestDone = std::move(Done);
        };
        DebugCommandHooks().StartBrowserWait = [this](std::function<void()> Expired) {
            BrowserWaits.push_back(std::move(Expired));
        };
        DebugCommandHooks().TellNoSession = [this](const QString& Text) { Told << Text; };
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Requests << QStringLiteral("browser ") + Url.toString();
            return true;
        });
        DebuggerGlue().Breakpoints().Clear();
    }
    void TearDown() override {
        DebuggerGlue().SetServer(nullptr);
        DebuggerGlue().Breakpoints().Clear();
        DebuggerGlue().MemRunToCursorFileName.clear();
        DebugCommandHooks() = {};
        ChildFormHooks().ToggleBreakpoint = nullptr;
        SetDesktopUrlOpener(nullptr);
        Actions.reset();
        ClearDocumentActions();
        DocumentTest::TearDown();
    }
    void Run(const char* Name) {
        QAction* a = Actions->Action(QString::fromLatin1(Name));
        ASSERT_TRUE(a) << Name;
        a->setEnabled(true);
        a->trigger();
    }
    TChildForm* OpenSaved(const QString& Name) {
        EXPECT_TRUE(OpenFile(File(Name, "<?php\n$a = 1;\n$b = 2;\n$c = 3;\n"), false));
        return ChildFormManager->ActiveChild();
    }

    std::unique_ptr<TDataActions> Actions;
    TFakeDebugServer* Server = nullptr;
    QStringList Requests;
    // The end of the last page request, run by the test.
    std::function<void(bool)> RequestDone;
    // The ends of the browser's waits, in order.
    std::vector<std::function<void()>> BrowserWaits;
    // What the person was told of runs that got no session.
    QStringList Told;
};

// Untitled, modified and non-PHP documents start no session.
TEST_F(DebugCommandsTest, DocumentsThatCannotRun) {
    OpenSaved(QStringLiteral("page.html"));
    Run("ActDbgRun");
    EXPECT_EQ(Asked, QStringList{strPHPDbgPHPOnly});

    // Untitled: the save question, and no session even after saving.
    Asked.clear();
    NewDocument(QStringLiteral("*.php"), QStringLiteral("<?php\n"), false);
    Answers = {QMessageBox::Yes};
    SaveAsNames = {Box.Path(QStringLiteral("docs/saved.php"))};
    Run("ActDbgRun");
    EXPECT_EQ(Asked.first(), strPHPDbgNoFile);
    EXPECT_EQ(Server, nullptr);
    EXPECT_TRUE(Requests.isEmpty());

    // Modified, answered No: nothing.
    Asked.clear();
    TChildForm* f = OpenSaved(QStringLiteral("mod.php"));
    f->Editor()->SetCurrentPosition(QPoint(0, 1));
    InsertTextAtCaret(*f->Editor(), QStringLiteral("x"));
    Answers = {QMessageBox::No};
    Run("ActDbgRun");
    EXPECT_EQ(Asked, QStringList{strPHPDbgMustSave});
    EXPECT_EQ(Server, nullptr);
    // Answered Yes: saved, then the page is requested.
    Answers = {QMessageBox::Yes};
    Run("ActDbgRun");
    EXPECT_FALSE(f->Editor()->Modified());
    ASSERT_NE(Server, nullptr);
    EXPECT_TRUE(Server->Listening);
    EXPECT_EQ(Requests.size(), 1);
}

// The address: the folder mappings, the built-in server, and a query already there.
TEST_F(DebugCommandsTest, RequestAddress) {
    const QStringList mappings{QStringLiteral("/srv/www/=http://localhost/")};
    const auto server = [](const QString& File) {
        return QStringLiteral("http://127.0.0.1:8000/") + File.section(u'/', -1);
    };
    const struct {
        const char* File;
        bool Mappings;
        bool WebServer;
        const char* Expected;
    } cases[] = {
        {"/srv/www/app/index.php", true, false,
         "http://localhost/app/index.php?XDEBUG_SESSION_START=larkwell&x=1"},
        {"/home/u/site/index.php", false, true,
         "http://127.0.0.1:8000/index.php?XDEBUG_SESSION_START=larkwell&x=1"},
        // A mapped address is used as it is, not the built-in server's.
        {"/srv/www/a.php", true, true, "http://localhost/a.php?XDEBUG_SESSION_START=larkwell&x=1"},
        // An address with a query gets the trigger as one more parameter.
        {"/srv/www/list.php?page=2", true, false,
         "http://localhost/list.php?page=2&XDEBUG_SESSION_START=larkwell&x=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DebugRequestAddress(QString::fromLatin1(c.File), c.Mappings, mappings,
                                      c.WebServer ? std::function<QString(const QString&)>(server)
                                                  : nullptr,
                                      QStringLiteral("larkwell"), QStringLiteral("x=1")),
                  QString::fromLatin1(c.Expected))
            << c.File;

    // Through the command, with the output in the default browser.
    TChildForm* f = OpenSaved(QStringLiteral("run.php"));
    AppSettings.UseMappings = true;
    Environment().FolderMappings = {QFileInfo(f->FName).absolutePath() +
                                    QStringLiteral("/=http://localhost/dev/")};
    AppSettings.DbgPHPOutput = 1;
    Run("ActDbgRun");
    EXPECT_EQ(Requests,
              QStringList{QStringLiteral(
                  "browser http://localhost/dev/run.php?XDEBUG_SESSION_START=larkwell&")});
    EXPECT_TRUE(Actions->Action(QStringLiteral("ActDbgStop"))->isEnabled());
    EXPECT_FALSE(Actions->Action(QStringLiteral("ActDbgStepOver"))->isEnabled());

    // No engine came: Stop ends the wait and lets the port go, unless sessions started
    // elsewhere are listened for.
    ASSERT_NE(Server, nullptr);
    for (const bool listenExternal : {false, true}) {
        SCOPED_TRACE(listenExternal);
        AppSettings.DbgPHPListen = listenExternal;
        Run("ActDbgRun");
        ASSERT_TRUE(Server->Listening);
        Run("ActDbgStop");
        EXPECT_FALSE(Actions->Action(QStringLiteral("ActDbgStop"))->isEnabled());
        EXPECT_EQ(Server->Listening, listenExternal);
        EXPECT_TRUE(Server->Sent.isEmpty()) << Server->Sent.join(u'|').toStdString();
    }
}

// Run while paused continues the script and requests no page; Run to Cursor before a session
// remembers the place, during one it sets a one-time breakpoint.
TEST_F(DebugCommandsTest, RunAndRunToCursor) {
    TChildForm* f = OpenSaved(QStringLiteral("cursor.php"));
    f->Editor()->SetCurrentPosition(QPoint(0, 2));
    Run("ActDbgRunToCursor");
    EXPECT_EQ(DebuggerGlue().MemRunToCursorFileName, f->FName);
    EXPECT_EQ(DebuggerGlue().MemRunToCursorLine, 3);
    ASSERT_NE(Server, nullptr);
    EXPECT_EQ(Requests.size(), 1);
    // The session starts: the place goes as a one-time breakpoint, then run.
    Server->Active = true;
    Server->OnSessionStarted();
    EXPECT_EQ(Server->Sent,
              (QStringList{"breakpoint_set -i 777 -t line -r 1 -n 3 -f cursor.php", "run -i 777"}));
    EXPECT_TRUE(DebuggerGlue().MemRunToCursorFileName.isEmpty());

    // During the session.
    Server->Sent.clear();
    Requests.clear();
    f->Editor()->SetCurrentPosition(QPoint(0, 3));
    Run("ActDbgRunToCursor");
    EXPECT_EQ(Server->Sent,
              (QStringList{"breakpoint_set -i 777 -t line -r 1 -n 4 -f cursor.php", "run -i 777"}));
    EXPECT_TRUE(Requests.isEmpty());
    EXPECT_TRUE(DebuggerGlue().MemRunToCursorFileName.isEmpty());

    // The steps and Stop go to the client.
    Server->Sent.clear();
    Run("ActDbgStepOver");
    Run("ActDbgStepInto");
    Run("ActDbgStepOut");
    Run("ActDbgStop");
    EXPECT_EQ(Server->Sent, (QStringList{"step_over -i 777", "step_into -i 777", "step_out -i 777",
                                         "stop -i 777"}));
}

// A run whose engine never came says so once, when its page has come back (or, in the browser,
// when the wait is over), and the page's end ends the wait; a run that got a session, was
// stopped, failed or was followed by another run says nothing.
TEST_F(DebugCommandsTest, ARunWithoutASessionSaysSoOnce) {
    const struct {
        const char* Name;
        int Output; // DbgPHPOutput
        bool ListenExternal;
        // Run; the engine comes and goes ("session"); Stop; the end of request n with the page
        // ("page1") or failed ("fail1"); the end of browser wait n ("wait1").
        const char* Steps;
        int Told;
        bool StillWaits; // Stop lit afterwards
        bool Listens;
    } cases[] = {
        {"the page came, no session", 0, false, "run page1", 1, false, false},
        {"only reported, listening on", 2, true, "run page1", 1, false, true},
        {"a session came", 0, false, "run session page1", 0, false, true},
        {"stopped by the person", 0, false, "run stop page1", 0, false, false},
        {"the request failed", 0, false, "run fail1", 0, false, false},
        // The page of a run that another replaced ends nothing: the later run still waits.
        {"a later run", 0, false, "run run page1", 0, true, true},
        {"a later run's page", 0, false, "run run page2 page1", 1, false, false},
        {"run again after it was said", 0, false, "run page1 run page2", 2, false, false},
        // The browser tells nothing of its request: a late engine is still taken.
        {"browser, the wait passed", 1, false, "run wait1", 1, true, true},
        {"browser, a session came", 1, false, "run session wait1", 0, false, true},
        {"browser, stopped", 1, false, "run stop wait1", 0, false, false},
    };
    OpenSaved(QStringLiteral("nosession.php"));
    QAction* stop = Actions->Action(QStringLiteral("ActDbgStop"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        AppSettings.DbgPHPOutput = c.Output;
        AppSettings.DbgPHPListen = c.ListenExternal;
        AppSettings.DbgPHPPort = 9123;
        Told.clear();
        BrowserWaits.clear();
        std::vector<std::function<void(bool)>> requests;
        for (const QString& step : QString::fromLatin1(c.Steps).split(u' ')) {
            const int n = step.right(1).toInt();
            if (step == QLatin1String("run")) {
                RequestDone = nullptr;
                Run("ActDbgRun");
                if (RequestDone)
                    requests.push_back(RequestDone);
            } else if (step == QLatin1String("session")) {
                ASSERT_NE(Server, nullptr);
                Server->Active = true;
                Server->OnSessionStarted();
                Server->Active = false;
                Server->OnSessionEnded();
            } else if (step == QLatin1String("stop")) {
                Run("ActDbgStop");
            } else if (step.startsWith(QLatin1String("wait"))) {
                ASSERT_GE(int(BrowserWaits.size()), n);
                BrowserWaits[n - 1]();
            } else {
                ASSERT_GE(int(requests.size()), n);
                requests[n - 1](step.startsWith(QLatin1String("page")));
            }
        }
        ASSERT_EQ(Told.size(), c.Told);
        for (const QString& text : std::as_const(Told)) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("No debugging session started: PHP did "
                                                       "not connect to the debugger on port "
                                                       "9123")))
                << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("within 20 seconds")), c.Output == 1);
            for (const char* needed :
                 {"php-xdebug", "xdebug.mode=debug", "xdebug.start_with_request=trigger",
                  "xdebug.client_port=9123"})
                EXPECT_TRUE(text.contains(QLatin1String(needed))) << needed;
        }
        EXPECT_EQ(stop->isEnabled(), c.StillWaits);
        ASSERT_NE(Server, nullptr);
        EXPECT_EQ(Server->Listening, c.Listens);
        // Whatever was left waiting is ended before the next case.
        Run("ActDbgStop");
    }
}

// The toggle command and the gutter both toggle on the caret line; listening starts with it
// when "DbgPHPListen" is on.
TEST_F(DebugCommandsTest, ToggleAndClearAll) {
    AppSettings.DbgPHPListen = true;
    TChildForm* f = OpenSaved(QStringLiteral("toggle.php"));
    f->Editor()->SetCurrentPosition(QPoint(0, 1));
    Run("ActDbgToggleBreak");
    EXPECT_EQ(f->EditSource()->GetLineStyle(1), lsBreakpoint);
    ASSERT_NE(Server, nullptr);
    EXPECT_TRUE(Server->Listening);
    f->Editor()->SetCurrentPosition(QPoint(0, 3));
    ChildFormHooks().ToggleBreakpoint();
    EXPECT_EQ(DebuggerGlue().Breakpoints().Count(), 2);
    Run("ActDbgClearBreakpoints");
    EXPECT_EQ(DebuggerGlue().Breakpoints().Count(), 0);
    EXPECT_EQ(f->EditSource()->GetLineStyle(1), -1);
}
} // namespace
