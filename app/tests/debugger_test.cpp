// The PHP debugger in the assembled program, against an engine played by the test over TCP
// (the DBGp packets the engine sends, answered command by command): Debug > Run on a saved PHP
// file with a breakpoint stops at its line, Debug Tools opened during the break shows the
// stack and the locals, a watch gets its value, and the Debugger Settings move the listener to
// another port. Saves a picture of the window at the break beside the tests (debugpanel.png).
// Then Run on a page of the built-in web server with the real engine, and with a php-cgi that
// leaves it out: only the run that got no session says so, with a link to the guide's page.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/debugcommands.h"
#include "debugger/dbgnosession.h"
#include "debugger/dbgsettings.h"
#include "debugger/debugpanel.h"
#include "debugger/xdebugclient.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/debuggerglue.h"
#include "platform/qmlinklabel.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"
#include "webserver/cgirunner.h"
#include "webserver/webserverform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The PHP engine with the debugger extension, as the IDE meets it: it connects, introduces
// its session and answers each command with the reply a real engine gives.
class TTestEngine {
public:
    QString FileName; // the script it runs
    int BreakLine = 0;
    QStringList Commands; // every command received, in order

    bool Connect(quint16 Port) {
        FSocket.connectToHost(QHostAddress::LocalHost, Port);
        return WaitUntil([this] { return FSocket.state() == QAbstractSocket::ConnectedState; });
    }
    bool Connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    void Close() { FSocket.abort(); }

    void SendInit(const QString& IdeKey) {
        Send(QStringLiteral("<init xmlns=\"urn:debugger_protocol_v1\" "
                            "xmlns:xdebug=\"https://xdebug.org/dbgp/xdebug\" "
                            "fileuri=\"%1\" language=\"PHP\" xdebug:language_version=\"8.2.7\" "
                            "protocol_version=\"1.0\" appid=\"4242\" idekey=\"%2\">"
                            "<engine version=\"3.2.0\"><![CDATA[Xdebug]]></engine></init>")
                 .arg(Uri(), IdeKey)
                 .toUtf8());
    }

    // Answers every command that came until Done holds.
    bool ServeUntil(const std::function<bool()>& Done, int Ms = 20000) {
        return WaitUntil(
            [&] {
                FPending += FSocket.readAll();
                qsizetype end;
                while ((end = FPending.indexOf('\0')) >= 0) {
                    const QString command = QString::fromLatin1(FPending.left(end));
                    FPending.remove(0, end + 1);
                    Commands << command;
                    Answer(command);
                }
                return Done();
            },
            Ms);
    }
    bool Received(const QString& Start) const {
        return std::any_of(Commands.begin(), Commands.end(),
                           [&](const QString& C) { return C.startsWith(Start); });
    }

private:
    QString Uri() const { return QUrl::fromLocalFile(FileName).toString(QUrl::FullyEncoded); }
    static QString Arg(const QString& Command, const char* Option) {
        const QStringList words = Command.split(u' ');
        const qsizetype at = words.indexOf(QLatin1String(Option));
        return at >= 0 && at + 1 < words.size() ? words[at + 1] : QString();
    }
    void Send(const QByteArray& Xml) {
        const QByteArray packet = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n" + Xml;
        FSocket.write(QByteArray::number(packet.size()) + '\0' + packet + '\0');
        FSocket.flush();
    }
    void Answer(const QString& Command) {
        const QString name = Command.section(u' ', 0, 0);
        const QString head =
            QStringLiteral("<response xmlns=\"urn:debugger_protocol_v1\" "
                           "xmlns:xdebug=\"https://xdebug.org/dbgp/xdebug\" command=\"%1\" "
                           "transaction_id=\"%2\"")
                .arg(name, Arg(Command, "-i"));
        QString reply;
        if (name == QLatin1String("feature_set")) {
            reply =
                head + QStringLiteral(" feature=\"%1\" success=\"1\"/>").arg(Arg(Command, "-n"));
        } else if (name == QLatin1String("breakpoint_set")) {
            reply = head + QStringLiteral(" id=\"42010001\"/>");
        } else if (name == QLatin1String("run") || name.startsWith(QLatin1String("step"))) {
            reply = head + QStringLiteral(" status=\"break\" reason=\"ok\"><xdebug:message "
                                          "filename=\"%1\" lineno=\"%2\"/></response>")
                               .arg(Uri())
                               .arg(BreakLine);
        } else if (name == QLatin1String("stack_get")) {
            reply = head + QStringLiteral("><stack where=\"total\" level=\"0\" type=\"file\" "
                                          "filename=\"%1\" lineno=\"%2\"/>"
                                          "<stack where=\"{main}\" level=\"1\" type=\"file\" "
                                          "filename=\"%1\" lineno=\"7\"/></response>")
                               .arg(Uri())
                               .arg(BreakLine);
        } else if (name == QLatin1String("context_get")) {
            reply =
                head + QStringLiteral(" context=\"0\">"
                                      "<property name=\"$n\" fullname=\"$n\" type=\"int\">"
                                      "<![CDATA[3]]></property>"
                                      "<property name=\"$list\" fullname=\"$list\" type=\"array\" "
                                      "children=\"1\" numchildren=\"2\" page=\"0\" pagesize=\"32\">"
                                      "<property name=\"0\" fullname=\"$list[0]\" type=\"int\">"
                                      "<![CDATA[10]]></property>"
                                      "<property name=\"k\" fullname=\"$list[&quot;k&quot;]\" "
                                      "type=\"string\" size=\"5\" encoding=\"base64\">"
                                      "<![CDATA[dmFsdWU=]]></property></property></response>");
        } else if (name == QLatin1String("property_get")) {
            reply = head + QStringLiteral("><property name=\"%1\" fullname=\"%1\" type=\"int\">"
                                          "<![CDATA[3]]></property></response>")
                               .arg(Arg(Command, "-n"));
        } else if (name == QLatin1String("stop")) {
            reply = head + QStringLiteral(" status=\"stopped\" reason=\"ok\"/>");
            Send(reply.toUtf8());
            FSocket.disconnectFromHost();
            return;
        } else {
            reply = head + QStringLiteral(" status=\"break\" reason=\"ok\"/>");
        }
        Send(reply.toUtf8());
    }

    QTcpSocket FSocket;
    QByteArray FPending;
};

QString Row(const QTreeView* Tree, int Row) {
    const auto* model = static_cast<const TDebugTreeModel*>(Tree->model());
    const QModelIndex index = model->index(Row, 0);
    return model->Text(index, 0) + u'|' + model->Text(index, 1) + u'|' + model->Text(index, 2);
}

class DebuggerScenario : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = AppSettings;
        FOldRequest = DebugCommandHooks().RequestPage;
        ASSERT_TRUE(ScenarioSkipReason().isEmpty());
        if (!CreateXDebugClient())
            GTEST_SKIP() << "this build has no DBGp client";
        CloseAllTestDocuments();
        AppSettings.UseWebServer = false;
        AppSettings.DbgPHPOutput = 2;
        AppSettings.DbgPHPSession = S("larkwell");
        AppSettings.DbgPHPListen = false;
        AppSettings.DbgPHPPort = FreePort();
        DebugCommandHooks().RequestPage = [this](const QString& Address, int,
                                                 std::function<void(bool)>) {
            Requested << Address;
        };
    }
    void TearDown() override {
        DebuggerGlue().DUIClearAllBreakpoints();
        if (TXDebugServer* server = DebuggerGlue().Server())
            server->StopListening();
        if (TToolPanels* panels = TestProgram().Window().ToolPanels())
            panels->ClosePanel(S("dockPanelDebug"));
        CloseAllTestDocuments();
        DebugCommandHooks().RequestPage = FOldRequest;
        AppSettings = FSaved;
        QApplication::setActiveWindow(&TestProgram().Window());
        QCoreApplication::processEvents();
    }
    QStringList Requested;

private:
    TAppSettings FSaved;
    decltype(TDebugCommandHooks::RequestPage) FOldRequest;
};

} // namespace

TEST_F(DebuggerScenario, RunStopsAtTheBreakpointAndTheDebugToolsShowTheBreak) {
    TChildForm* form = OpenMarked("total.php", "<?php\n"
                                               "function total($list) {\n"
                                               "    $n = count($list);\n"
                                               "|    return $n;\n"
                                               "}\n"
                                               "$list = [10, 'k' => 'value'];\n"
                                               "echo total($list);\n");
    ASSERT_NE(form, nullptr);
    const int breakLine = 4;
    // The breakpoint on the caret line, from the Debug menu.
    ASSERT_TRUE(ClickMenuCommand("ActDbgToggleBreak"));
    EXPECT_EQ(form->EditSource()->GetLineStyle(breakLine - 1), lsBreakpoint);

    // Run: the program listens and requests the page with the session's trigger.
    ASSERT_TRUE(ClickMenuCommand("ActDbgRun"));
    ASSERT_EQ(Requested.size(), 1);
    EXPECT_TRUE(Requested[0].startsWith(form->FName + S("?XDEBUG_SESSION_START=larkwell&")))
        << Requested[0].toStdString();

    TTestEngine engine;
    engine.FileName = form->FName;
    engine.BreakLine = breakLine;
    ASSERT_TRUE(engine.Connect(quint16(AppSettings.DbgPHPPort)));
    engine.SendInit(S("larkwell"));
    // The session gets the breakpoint, runs, and at the break asks for the stack; the line
    // shows the break.
    ASSERT_TRUE(engine.ServeUntil([&] {
        return form->EditSource()->GetLineStyle(breakLine - 1) == lsDebuggerBreak;
    })) << engine.Commands.join(u'\n').toStdString();
    EXPECT_TRUE(engine.Received(S("breakpoint_set -i ")))
        << engine.Commands.join(u'\n').toStdString();
    EXPECT_TRUE(engine.Received(S("run -i 777")));
    EXPECT_TRUE(engine.Received(S("stack_get -i 777")));
    // The panel is closed: nobody asked for the variables.
    EXPECT_FALSE(engine.Received(S("context_get")));

    // View > Debug Tools during the break: the panel fills without another step.
    ASSERT_TRUE(ClickMenuCommand("ActDebugTools"));
    TpnDebug* panel = TpnDebug::Instance();
    ASSERT_NE(panel, nullptr);
    QDockWidget* dock = TestProgram().Window().ToolPanels()->Panel(S("dockPanelDebug"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    ASSERT_TRUE(engine.ServeUntil([&] {
        return panel->ContextModel->rowCount() == 2 && panel->StackModel->rowCount() == 2;
    })) << engine.Commands.join(u'\n').toStdString();
    EXPECT_EQ(Row(panel->vstStack, 0), S("total|%1|").arg(breakLine) + form->FName);
    EXPECT_EQ(Row(panel->vstStack, 1), S("{main}|7|") + form->FName);
    EXPECT_EQ(Row(panel->vstContext, 0), S("$n|int|3"));
    EXPECT_EQ(Row(panel->vstContext, 1), S("$list|array|array(2)"));
    const QModelIndex list = panel->ContextModel->index(1, 0);
    ASSERT_EQ(panel->ContextModel->rowCount(list), 2);
    EXPECT_EQ(panel->ContextModel->Text(panel->ContextModel->index(1, 0, list), 2), S("value"));

    // The Watches page, Add Watch... from its popup's command, "$n" typed into the input box.
    QTest::mouseClick(panel->BottomBar->widgetForAction(panel->PageButton(TpnDebug::pgWatches)),
                      Qt::LeftButton);
    EXPECT_EQ(panel->ActivePage(), int(TpnDebug::pgWatches));
    EXPECT_EQ(dock->windowTitle(), S("PHP Debugger - Watches"));
    EXPECT_TRUE(panel->WatchesPopup->actions().contains(panel->ActDbgAddWatch));
    AnswerNextModal([](QWidget* Modal) {
        auto* edit = Modal->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, S("$n"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    panel->ActDbgAddWatch->trigger();
    ASSERT_TRUE(engine.ServeUntil([&] {
        return panel->WatchesModel->rowCount() == 1 &&
               !panel->WatchesModel->Text(panel->WatchesModel->index(0, 0), 1).isEmpty();
    }));
    EXPECT_TRUE(engine.Received(S("property_get -n $n -d 0 -i 777")));
    EXPECT_EQ(Row(panel->vstWatches, 0), S("$n|int|3"));

    // A double click on the outer frame opens its line.
    form->Editor()->SetCurrentPosition(QPoint(0, 0));
    const QModelIndex outer = panel->StackModel->index(1, 0);
    panel->SetActivePage(TpnDebug::pgStack);
    QCoreApplication::processEvents();
    const QRect r = panel->vstStack->visualRect(outer);
    ASSERT_TRUE(panel->vstStack->isVisible() && r.isValid());
    // A double click as the window system delivers it: a click, then the second press.
    QTest::mouseClick(panel->vstStack->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(panel->vstStack->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(form->Editor()->CurrentPosition().y(), 6);

    panel->SetActivePage(TpnDebug::pgContext);
    QCoreApplication::processEvents();
    TestProgram().Window().grab().save(QCoreApplication::applicationDirPath() +
                                       S("/debugpanel.png"));

    // The settings wait for the session's end, also past a document opened during the break.
    QAction* settings = TestProgram().Actions().Action(S("ActDbgSettings"));
    EXPECT_FALSE(settings->isEnabled());
    ASSERT_NE(OpenMarked("during the break.php", "<?php\n|echo 1;\n"), nullptr);
    EXPECT_FALSE(settings->isEnabled());

    // Stop: the engine ends the session; the break's data goes, the watch stays.
    ASSERT_TRUE(ClickMenuCommand("ActDbgStop"));
    ASSERT_TRUE(engine.ServeUntil([&] { return !DebuggerGlue().SessionActive(); }));
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_TRUE(engine.Received(S("stop -i 777")));
    EXPECT_TRUE(WaitUntil([&] { return panel->StackModel->rowCount() == 0; }));
    EXPECT_EQ(panel->ContextModel->rowCount(), 0);
    EXPECT_EQ(panel->WatchesModel->rowCount(), 1);
    EXPECT_NE(form->EditSource()->GetLineStyle(breakLine - 1), lsDebuggerBreak);
}

// Debug > Debugger Settings: a new port typed and "Listen to external sessions" checked; after
// OK the listener has left the old port for the new one.
TEST_F(DebuggerScenario, TheSettingsMoveTheListenerToTheNewPort) {
    ASSERT_NE(OpenMarked("settings.php", "<?php\necho 1;|\n"), nullptr);
    const int oldPort = AppSettings.DbgPHPPort;
    ASSERT_TRUE(ClickMenuCommand("ActDbgRun"));
    {
        TTestEngine probe;
        ASSERT_TRUE(probe.Connect(quint16(oldPort)));
        probe.Close();
    }
    // The run that never came is stopped.
    ASSERT_TRUE(ClickMenuCommand("ActDbgStop"));

    const quint16 newPort = FreePort();
    bool shown = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmDbgSettings*>(Modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), S("Debugger Settings"));
        EXPECT_EQ(dialog->edPort->text(), QString::number(oldPort));
        EXPECT_TRUE(dialog->btnRun->isVisible());
        dialog->edPort->selectAll();
        QTest::keyClicks(dialog->edPort, QString::number(newPort));
        QTest::mouseClick(dialog->cbListenExternal, Qt::LeftButton, {},
                          QPoint(5, dialog->cbListenExternal->height() / 2));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActDbgSettings"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(AppSettings.DbgPHPPort, int(newPort));
    EXPECT_TRUE(AppSettings.DbgPHPListen);
    TTestEngine onNew;
    EXPECT_TRUE(onNew.Connect(newPort));
    onNew.Close();
    QTcpSocket onOld;
    onOld.connectToHost(QHostAddress::LocalHost, quint16(oldPort));
    EXPECT_TRUE(WaitUntil([&] { return onOld.state() == QAbstractSocket::UnconnectedState; }));
}

// The built-in web server's PHP runs load the debugging engine through their own command line
// while the debugger listens, pointed at the port of Debugger Settings; at other times they
// run without it.
TEST_F(DebuggerScenario, TheServersPhpRunsLoadTheEngineWhileTheDebuggerListens) {
    TLarkwell& window = TestProgram().Window();
    ASSERT_TRUE(window.OnEnsureWebServer);
    window.OnEnsureWebServer(false);
    ASSERT_NE(WebServerWindow(), nullptr);
    TidCGIRunner* runner = WebServerWindow()->CGIRunner();
    ASSERT_TRUE(runner->OnInterpreterOptions);
    EXPECT_TRUE(runner->OnInterpreterOptions().isEmpty());

    ASSERT_NE(OpenMarked("options.php", "<?php\necho 1;|\n"), nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActDbgRun"));
    const QStringList options = runner->OnInterpreterOptions();
    const QStringList expected = {
        S("-d"), S("zend_extension=xdebug.so"),
        S("-d"), S("xdebug.mode=debug"),
        S("-d"), S("xdebug.start_with_request=trigger"),
        S("-d"), S("xdebug.client_host=localhost"),
        S("-d"), S("xdebug.client_port=%1").arg(AppSettings.DbgPHPPort),
    };
    EXPECT_EQ(options, expected);

    // The run that never came is stopped: the next runs go without the engine.
    ASSERT_TRUE(ClickMenuCommand("ActDbgStop"));
    EXPECT_TRUE(runner->OnInterpreterOptions().isEmpty());
}

namespace {

// Whether Php (a php-cgi) loads the debugging engine given the options the built-in server
// gives it while the debugger listens.
bool LoadsXdebug(const QString& Php) {
    QProcess php;
    QStringList arguments = XdebugInterpreterOptions(9);
    arguments << S("-m");
    php.start(Php, arguments);
    return php.waitForFinished(60000) && php.readAllStandardOutput().contains("xdebug");
}

// A php-cgi of the test's: the system's, run as on a system without php-xdebug, the engine the
// server asks for left out of its command line.
QString PhpCgiWithoutXdebug(const QString& Real) {
    const QString file = TestHome() + S("/without-xdebug/php-cgi");
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile script(file);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    script.write("#!/bin/sh\n"
                 "for a do\n"
                 "    shift\n"
                 "    [ \"$a\" = zend_extension=xdebug.so ] && a=corvel.left_out=xdebug\n"
                 "    set -- \"$@\" \"$a\"\n"
                 "done\n"
                 "exec '" +
                 Real.toLocal8Bit() + "' \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return file;
}

// The debugger's notices of runs that got no session, each answered as it comes up: its text
// kept, its link to the guide clicked, then OK.
class TNoSessionNotices {
public:
    TNoSessionNotices() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* notice = qobject_cast<TfmDbgNoSession*>(QApplication::activeModalWidget());
            if (!notice || !notice->isVisible() || notice == FLast)
                return;
            FLast = notice;
            Texts << notice->lbMessage->text();
            EXPECT_EQ(notice->windowTitle(), S("PHP Debugger"));
            EXPECT_TRUE(notice->lbGuide->isVisible());
            QTest::mouseClick(notice->lbGuide, Qt::LeftButton, {},
                              QPoint(3, notice->lbGuide->height() / 2));
            QTest::mouseClick(notice->btnOK, Qt::LeftButton);
        });
        FTimer.start(5);
    }
    TNoSessionNotices(const TNoSessionNotices&) = delete;
    TNoSessionNotices& operator=(const TNoSessionNotices&) = delete;
    QStringList Texts;
    TOpenedAddresses Opened;

private:
    QTimer FTimer;
    QPointer<QWidget> FLast;
};

// Run with the output opened in the editor, through the built-in web server on a free port and
// the program's own page request, with the php-cgi a case chooses in the server's window.
class DebuggerPageScenario : public DebuggerScenario {
protected:
    void SetUp() override {
        DebuggerScenario::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RealPhpCgi = QStandardPaths::findExecutable(S("php-cgi"));
        if (RealPhpCgi.isEmpty())
            GTEST_SKIP() << "php-cgi is not installed";
        if (!LoadsXdebug(RealPhpCgi))
            GTEST_SKIP() << "php-cgi cannot load Xdebug here";
        DebugCommandHooks().RequestPage = nullptr;
        AppSettings.UseWebServer = true;
        AppSettings.DbgPHPOutput = 0;
        TLarkwell& window = TestProgram().Window();
        ASSERT_TRUE(window.OnEnsureWebServer);
        window.OnEnsureWebServer(false);
        TfmWebServer* server = WebServerWindow();
        ASSERT_NE(server, nullptr);
        if (server->Running())
            server->StartStop();
        server->edPort->setText(QString::number(FreePort()));
        FOldPhpCgi = server->edPhpPath->text();
    }
    void TearDown() override {
        if (TfmWebServer* server = WebServerWindow()) {
            if (server->Running())
                server->StartStop();
            if (!FOldPhpCgi.isNull())
                server->edPhpPath->setText(FOldPhpCgi);
        }
        DebuggerScenario::TearDown();
    }
    // The php-cgi of the server's "Path to php-cgi" box.
    static void UsePhpCgi(const QString& Php) { WebServerWindow()->edPhpPath->setText(Php); }

    // Debug > Run on a saved page that says whether it runs with the engine; the document the
    // page's output opened as, once it is there.
    TChildForm* RunThePage() {
        TChildForm* page =
            OpenMarked("engine.php", "<?php\necho extension_loaded('xdebug') ? 'with' : 'without', "
                                     "' Xdebug';|\n");
        if (!page)
            return nullptr;
        if (!ClickMenuCommand("ActDbgRun"))
            return nullptr;
        TChildForm* output = nullptr;
        WaitUntil(
            [&] {
                output = ChildFormManager->ActiveChild();
                return output && output != page;
            },
            60000);
        return output != page ? output : nullptr;
    }

    QString RealPhpCgi;

private:
    QString FOldPhpCgi;
};

QString DocumentText(TChildForm* Form) {
    return Form->Editor()->Lines().Text().trimmed();
}

// Runs the events already posted (a notice queued by the page's end comes up in them) a few
// times over.
void SettleEvents() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// php-cgi without Xdebug: the page's output opens as before, and then the notice says that no
// session started and what to install or set, with the port; its link opens the guide's
// debugger page beside the program. The wait is over: Stop is greyed and the port let go.
TEST_F(DebuggerPageScenario, RunWithoutXdebugSaysNoSessionStartedAndLinksTheGuide) {
    const QString php = PhpCgiWithoutXdebug(RealPhpCgi);
    ASSERT_FALSE(php.isEmpty());
    if (LoadsXdebug(php))
        GTEST_SKIP() << "this system's PHP configuration loads Xdebug itself";
    UsePhpCgi(php);
    const int sessions = DebuggerGlue().SessionsStarted();
    TNoSessionNotices notices;
    TChildForm* output = RunThePage();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(DocumentText(output), S("without Xdebug"));
    EXPECT_TRUE(output->FName.startsWith(u'*')) << output->FName.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !notices.Texts.isEmpty(); }, 30000));
    SettleEvents();
    ASSERT_EQ(notices.Texts.size(), 1) << notices.Texts.join(u'\n').toStdString();
    const QString& text = notices.Texts.first();
    EXPECT_TRUE(text.startsWith(S("No debugging session started: PHP did not connect to the "
                                  "debugger on port %1.")
                                    .arg(AppSettings.DbgPHPPort)))
        << text.toStdString();
    for (const char* said : {"sudo apt install php-xdebug", "the built-in web server loads it",
                             "xdebug.mode=debug", "xdebug.start_with_request=trigger"})
        EXPECT_TRUE(text.contains(QLatin1String(said))) << said;
    EXPECT_TRUE(text.contains(S("xdebug.client_port=%1").arg(AppSettings.DbgPHPPort)));
    ExpectGuidePage(notices.Opened.Urls, S("debugger.html"));
    EXPECT_EQ(GetStatusText(), S("Download complete"));
    EXPECT_EQ(DebuggerGlue().SessionsStarted(), sessions);
    EXPECT_FALSE(TestProgram().Actions().Action(S("ActDbgStop"))->isEnabled());
    ASSERT_NE(DebuggerGlue().Server(), nullptr);
    EXPECT_FALSE(DebuggerGlue().Server()->IsListening());
}

// The real engine, loaded by the server's own command line: the session starts, runs the page
// to its end, and its output opens; nothing is said about a missing session.
TEST_F(DebuggerPageScenario, RunWithXdebugGetsASessionAndSaysNothingOfIt) {
    UsePhpCgi(RealPhpCgi);
    const int sessions = DebuggerGlue().SessionsStarted();
    TNoSessionNotices notices;
    TChildForm* output = RunThePage();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(DocumentText(output), S("with Xdebug"));
    SettleEvents();
    EXPECT_EQ(DebuggerGlue().SessionsStarted(), sessions + 1);
    EXPECT_TRUE(notices.Texts.isEmpty()) << notices.Texts.join(u'\n').toStdString();
    EXPECT_EQ(GetStatusText(), S("Download complete"));
    EXPECT_FALSE(DebuggerGlue().SessionActive());
}
