// The Debug commands over a fake debugger client: which documents may run, the address a session
// requests, Run during a session, and Run to Cursor before and during one.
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
        DebugCommandHooks().RequestPage = [this](const QString& Address, int Mode) {
            Requests << QStringLiteral("%1 %2").arg(Mode).arg(Address);
        };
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
