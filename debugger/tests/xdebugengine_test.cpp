// The client against the real engine: PHP with Xdebug, started from the command line and behind
// the built-in web server, on a free loopback port. Each test drives a session the way the
// program does (breakpoints and "run" when the session starts, stack and variables at a break)
// and checks what the events deliver. With CORVEL_RECORD_DBGP set to a folder, the packets the
// headless tests read as fixtures are written there.
#include "debugger/dbgpprotocol.h"
#include "debugger/debugpanel.h"
#include "debugger/xdebugclient.h"
#include "documents/debuggerglue.h"
#include "webserver/cgirunner.h"
#include "webserver/httpserver.h"
#include "webserver/webserverhandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

constexpr int LongWaitMs = 60000;
const QString Key = QStringLiteral("corvel-test");

bool XdebugAvailable() {
    QProcess php;
    php.start(QStringLiteral("php"),
              {QStringLiteral("-d"), QStringLiteral("zend_extension=xdebug.so"),
               QStringLiteral("-r"), QStringLiteral("echo extension_loaded('xdebug') ? 1 : 0;")});
    if (!php.waitForFinished(60000))
        return false;
    return php.readAllStandardOutput().trimmed() == "1";
}

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

// Writes Packet as a fixture of the headless tests when recording is asked for.
void Record(const QString& Name, const QString& Packet) {
    const QString folder = qEnvironmentVariable("CORVEL_RECORD_DBGP");
    if (!folder.isEmpty() && !Packet.isEmpty())
        WriteFile(folder + u'/' + Name, Packet.toUtf8());
}

// Everything the client reports, in order of arrival.
struct TRecorder {
    int Connects = 0;
    int Disconnects = 0;
    int SessionsStarted = 0;
    int SessionsEnded = 0;
    int Breaks = 0;
    QStringList Raw;
    QList<QStringList> Responses;
    QList<TXDErrorData> Errors;
    QList<QList<TXDStackData>> Stacks;
    QList<QList<TXDContextItem>> Contexts;
    QList<TXDContextItem> Properties;
    QList<TXDContextItem> Evaluations;

    void Attach(TXDebugClient& Client) {
        Client.OnConnect = [this] { ++Connects; };
        Client.OnDisconnect = [this] { ++Disconnects; };
        Client.OnSessionStarted = [this] { ++SessionsStarted; };
        Client.OnSessionEnded = [this] { ++SessionsEnded; };
        Client.OnBreak = [this] { ++Breaks; };
        Client.OnRawDataReceived = [this](const QString& Data) { Raw << Data; };
        Client.OnResponse = [this](const QStringList& Lines) { Responses << Lines; };
        Client.OnError = [this](const TXDErrorData& E) { Errors << E; };
        Client.OnStackDataReceived = [this](const QList<TXDStackData>& S) { Stacks << S; };
        Client.OnContextDataReceived = [this](const QList<TXDContextItem>& C) { Contexts << C; };
        Client.OnPropertyDataReceived = [this](const TXDContextItem& I) { Properties << I; };
        Client.OnEvaluateDataReceived = [this](const TXDContextItem& I) { Evaluations << I; };
    }
    // The last raw packet that holds Text.
    QString LastRawWith(const QString& Text) const {
        for (qsizetype i = Raw.size() - 1; i >= 0; --i)
            if (Raw[i].contains(Text))
                return Raw[i];
        return QString();
    }
};

// A PHP command-line run with the engine switched on for this run only; ended at the latest
// when the object goes.
class TEngine {
public:
    void Start(const QString& Script, int Port, const QString& IdeKey) {
        const QStringList settings = {
            QStringLiteral("zend_extension=xdebug.so"),
            QStringLiteral("xdebug.mode=debug"),
            QStringLiteral("xdebug.start_with_request=yes"),
            QStringLiteral("xdebug.client_host=127.0.0.1"),
            QStringLiteral("xdebug.client_port=%1").arg(Port),
            QStringLiteral("xdebug.idekey=") + IdeKey,
            // A refused engine waits this long before it gives up on us.
            QStringLiteral("xdebug.connect_timeout_ms=5000"),
        };
        QStringList arguments;
        for (const QString& setting : settings)
            arguments << QStringLiteral("-d") << setting;
        arguments << Script;
        FProcess.setWorkingDirectory(QFileInfo(Script).absolutePath());
        FProcess.start(QStringLiteral("php"), arguments);
    }
    bool Finished() const { return FProcess.state() == QProcess::NotRunning; }
    QByteArray Output() { return FOutput += FProcess.readAllStandardOutput(); }
    ~TEngine() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

private:
    QProcess FProcess;
    QByteArray FOutput;
};

// The script of the long session. Line numbers are named below.
const char* const MainScript = R"PHP(<?php
class Box { public $x = 1; }
function tick($k) {
    return $k + 1;
}
function inner($n) {
    $café = "é€"; $bytes = ["x\0y" => 1, "ctl\x01" => 2];
    $o = new Box();
    $o->{'a b'} = "blank";
    $a = ["k" => "v", 3 => [1, 2], "&lt;" => "amp"];
    $long = str_repeat("0123456789", 2000);
    $big = [];
    for ($i = 0; $i < 32; $i++) {
        $row = [];
        for ($j = 0; $j < 32; $j++) {
            $row[] = str_pad("$i-$j", 40, "x");
        }
        $big[] = $row;
    }
    $n = $n + 1;
    $n = $n * 2;
    $n = $n - 3;
    return $n;
}
function outer($n) {
    return inner($n);
}
echo outer(5), "\n";
tick(1);
tick(2);
echo "done\n";
)PHP";
constexpr int TickBodyLine = 4;
constexpr int BreakLine = 20; // $n = $n + 1;
constexpr int OuterCallLine = 26;
constexpr int MainCallLine = 28;

class XdebugEngine : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty() || !XdebugAvailable())
            GTEST_SKIP() << "php with the Xdebug extension is not installed";
        ASSERT_TRUE(FDir.isValid());
        // A folder with a blank and a letter outside ASCII: the file URIs must carry them.
        Folder = QFileInfo(FDir.path()).canonicalFilePath() + QStringLiteral("/dir with blank é");
        Script = Folder + QStringLiteral("/main.php");
        ASSERT_TRUE(WriteFile(Script, MainScript));
        Events.Attach(Client);
        ASSERT_EQ(Client.Listen(0, Key), TDbgListener::lrListening);
    }

    bool WaitFor(const std::function<bool()>& Condition) {
        return QTest::qWaitFor(Condition, LongWaitMs);
    }

    QTemporaryDir FDir;
    QString Folder;
    QString Script;
    TXDebugClient Client;
    TRecorder Events;
};

TEST_F(XdebugEngine, FullSessionFromTheCommandLine) {
    Client.OnSessionStarted = [this] {
        ++Events.SessionsStarted;
        Client.DoAddBreakpoint(BreakLine, Script, 0);
        Client.DoAddBreakpoint(3, Folder + QStringLiteral("/missing.php"), 1);
        Client.DoAddTempBreakpoint(TickBodyLine, Script, XDUnmatchedTransaction);
        Client.DoRun();
    };
    TEngine engine;
    engine.Start(Script, Client.Port(), Key);
    ASSERT_TRUE(WaitFor([&] { return Events.Breaks == 1; }));
    Record(QStringLiteral("init.xml"), Events.Raw.value(0));
    Record(QStringLiteral("break.xml"), Events.LastRawWith(QStringLiteral("status=\"break\"")));
    EXPECT_EQ(Events.Connects, 1);
    EXPECT_EQ(Events.SessionsStarted, 1);
    EXPECT_TRUE(Client.SessionActive());

    // The breakpoint on the existing file came back with its engine id under its transaction.
    bool breakpointAnswered = false;
    for (const QStringList& response : Events.Responses)
        if (response.contains(QStringLiteral("command=breakpoint_set")) &&
            response.contains(QStringLiteral("transaction_id=0")))
            breakpointAnswered = true;
    EXPECT_TRUE(breakpointAnswered);
    Record(QStringLiteral("breakpoint_set.xml"),
           Events.LastRawWith(QStringLiteral("transaction_id=\"0\"")));
    // The one on a missing file went without a file, and the engine said no to it.
    ASSERT_FALSE(Events.Errors.isEmpty());
    EXPECT_EQ(Events.Errors.first().ErrorLevel, xdeNormal);

    Client.DoRequestStackList(XDUnmatchedTransaction);
    ASSERT_TRUE(WaitFor([&] { return Events.Stacks.size() == 1; }));
    Record(QStringLiteral("stack.xml"), Events.LastRawWith(QStringLiteral("<stack ")));
    const QList<TXDStackData>& stack = Events.Stacks.first();
    ASSERT_EQ(stack.size(), 3);
    EXPECT_EQ(stack[0].Where, QStringLiteral("inner"));
    EXPECT_EQ(stack[0].LineNo, BreakLine);
    EXPECT_EQ(stack[0].FileName, Script);
    EXPECT_EQ(stack[1].Where, QStringLiteral("outer"));
    EXPECT_EQ(stack[1].LineNo, OuterCallLine);
    EXPECT_EQ(stack[2].Where, QStringLiteral("{main}"));
    EXPECT_EQ(stack[2].LineNo, MainCallLine);
    EXPECT_EQ(stack[2].Level, 2);

    Client.DoRequestContext(XDUnmatchedTransaction, 0);
    ASSERT_TRUE(WaitFor([&] { return Events.Contexts.size() == 1; }));
    const QString contextPacket = Events.LastRawWith(QStringLiteral("command=\"context_get\""));
    Record(QStringLiteral("context.xml"), contextPacket);
    EXPECT_GT(contextPacket.toUtf8().size(), 100 * 1024);
    const QList<TXDContextItem>& context = Events.Contexts.first();
    const TXDContextItem* cafe = FindXDContextItem(context, QStringLiteral("$café"));
    ASSERT_TRUE(cafe);
    EXPECT_EQ(cafe->VarData, QStringLiteral("é€"));
    const TXDContextItem* big = FindXDContextItem(context, QStringLiteral("$big"));
    ASSERT_TRUE(big);
    ASSERT_EQ(big->Children.size(), 32);
    ASSERT_EQ(big->Children[31].Children.size(), 32);
    EXPECT_EQ(big->Children[31].Children[31].VarName, QStringLiteral("$big[31][31]"));
    EXPECT_EQ(big->Children[31].Children[31].VarData,
              QStringLiteral("31-31").leftJustified(40, u'x'));
    const TXDContextItem* entity = FindXDContextItem(context, QStringLiteral("$a[\"&lt;\"]"));
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->VarSName, QStringLiteral("&lt;"));
    const TXDContextItem* blank = FindXDContextItem(context, QStringLiteral("$o->a b"));
    ASSERT_TRUE(blank);
    // Keys with bytes XML cannot carry do not cost the rest of the reply.
    const TXDContextItem* bytes = FindXDContextItem(context, QStringLiteral("$bytes"));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->Children.size(), 2);
    EXPECT_EQ(bytes->Children[1].VarData, QStringLiteral("2"));
    // The engine keeps long strings short unless asked otherwise.
    const TXDContextItem* longText = FindXDContextItem(context, QStringLiteral("$long"));
    ASSERT_TRUE(longText);
    EXPECT_LT(longText->VarData.size(), 20000);

    // Property requests by the names the engine gave: a key in quotes, a name with a blank, a
    // key that looks like an entity, a name outside ASCII.
    struct TPropertyCase {
        QString Name;
        QString Value;
        const char* Fixture;
    };
    const TPropertyCase properties[] = {
        {QStringLiteral("$a[\"k\"]"), QStringLiteral("v"), "property_key.xml"},
        {blank->VarName, QStringLiteral("blank"), "property_blank.xml"},
        {QStringLiteral("$a[\"&lt;\"]"), QStringLiteral("amp"), "property_entity.xml"},
        {QStringLiteral(" $café "), QStringLiteral("é€"), "property_utf8.xml"},
    };
    for (const TPropertyCase& c : properties) {
        const qsizetype before = Events.Properties.size();
        Client.DoRequestProperty(c.Name, XDUnmatchedTransaction);
        ASSERT_TRUE(WaitFor([&] { return Events.Properties.size() == before + 1; })) << c.Fixture;
        EXPECT_EQ(Events.Properties.last().VarData, c.Value) << c.Fixture;
        EXPECT_EQ(Events.Properties.last().VarName, c.Name.trimmed()) << c.Fixture;
        Record(QString::fromLatin1(c.Fixture), Events.Raw.last());
    }

    // With the engine's data limit raised the whole string arrives.
    Client.SendRawCommand(QStringLiteral("feature_set -i 777 -n max_data -v 100000"));
    Client.DoRequestProperty(QStringLiteral("$long"), XDUnmatchedTransaction);
    ASSERT_TRUE(
        WaitFor([&] { return Events.Properties.last().VarName == QStringLiteral("$long"); }));
    EXPECT_EQ(Events.Properties.last().VarData, QStringLiteral("0123456789").repeated(2000));
    Record(QStringLiteral("property_long.xml"), Events.Raw.last());

    const qsizetype errorsBefore = Events.Errors.size();
    Client.DoRequestProperty(QStringLiteral("$nothing"), XDUnmatchedTransaction);
    ASSERT_TRUE(WaitFor([&] { return Events.Errors.size() == errorsBefore + 1; }));
    EXPECT_EQ(Events.Errors.last().ErrorCode, 300);
    EXPECT_EQ(Events.Errors.last().ErrorLevel, xdeNormal);
    Record(QStringLiteral("error_normal.xml"), Events.Raw.last());

    struct TEvalCase {
        QString Expression;
        QString Value;
    };
    const TEvalCase evaluations[] = {
        {QStringLiteral("\"ü\""), QStringLiteral("ü")},
        {QStringLiteral("$café . \"!\""), QStringLiteral("é€!")},
        {QStringLiteral("strlen(\"€\")"), QStringLiteral("3")},
    };
    for (const TEvalCase& c : evaluations) {
        const qsizetype before = Events.Evaluations.size();
        Client.DoEval(c.Expression, XDUnmatchedTransaction);
        ASSERT_TRUE(WaitFor([&] { return Events.Evaluations.size() == before + 1; }));
        EXPECT_EQ(Events.Evaluations.last().VarData, c.Value) << c.Expression.toStdString();
        if (before == 0)
            Record(QStringLiteral("eval_utf8.xml"), Events.Raw.last());
    }

    // Three steps over the next lines.
    for (int step = 1; step <= 3; ++step) {
        Client.DoStepOver();
        ASSERT_TRUE(WaitFor([&] { return Events.Breaks == 1 + step; }));
        Client.DoRequestStack(XDUnmatchedTransaction);
        ASSERT_TRUE(WaitFor([&] { return Events.Stacks.size() == 1 + step; }));
        ASSERT_EQ(Events.Stacks.last().size(), 1);
        EXPECT_EQ(Events.Stacks.last().first().LineNo, BreakLine + step);
    }

    // The temporary breakpoint in tick() stops once, not at the second call. At the end the
    // engine says "stopping"; a stack request then is refused softly, and the client's own
    // "run" lets the script end.
    Client.DoRun();
    ASSERT_TRUE(WaitFor([&] { return Events.Breaks == 5; }));
    Client.DoRequestStackList(XDUnmatchedTransaction);
    ASSERT_TRUE(WaitFor([&] { return Events.Stacks.size() == 5; }));
    EXPECT_EQ(Events.Stacks.last().first().LineNo, TickBodyLine);
    EXPECT_EQ(Events.Stacks.last().first().Where, QStringLiteral("tick"));
    Client.OnResponse = [this](const QStringList& Lines) {
        Events.Responses << Lines;
        if (Lines.contains(QStringLiteral("status=stopping")))
            Client.DoRequestStackList(XDUnmatchedTransaction);
    };
    Client.DoRun();
    ASSERT_TRUE(WaitFor([&] { return Events.SessionsEnded == 1 && engine.Finished(); }));
    EXPECT_EQ(Events.Breaks, 5);
    Record(QStringLiteral("stopping.xml"),
           Events.LastRawWith(QStringLiteral("status=\"stopping\"")));
    ASSERT_FALSE(Events.Errors.isEmpty());
    EXPECT_EQ(Events.Errors.last().ErrorCode, 5);
    EXPECT_EQ(Events.Errors.last().ErrorLevel, xdeSoft);
    Record(QStringLiteral("error_soft.xml"), Events.LastRawWith(QStringLiteral("code=\"5\"")));
    EXPECT_EQ(Events.Disconnects, 1);
    EXPECT_FALSE(Client.SessionActive());
    EXPECT_FALSE(Client.Listening());
    EXPECT_EQ(engine.Output(), "9\ndone\n");
}

TEST_F(XdebugEngine, AnotherIdeKeyIsRefusedAndTheScriptRunsOn) {
    TEngine engine;
    engine.Start(Script, Client.Port(), QStringLiteral("someone-else"));
    ASSERT_TRUE(WaitFor([&] { return engine.Finished(); }));
    EXPECT_EQ(engine.Output(), "9\ndone\n");
    EXPECT_EQ(Events.SessionsStarted, 0);
    EXPECT_EQ(Events.SessionsEnded, 0);
    EXPECT_TRUE(Events.Raw.isEmpty());
    // A refused engine served no session: the client still listens, and the right key is
    // served.
    EXPECT_TRUE(Client.Listening());
    TEngine second;
    second.Start(Script, Client.Port(), Key);
    ASSERT_TRUE(WaitFor([&] { return Events.SessionsStarted == 1; }));
    Client.DoRun();
    ASSERT_TRUE(WaitFor([&] { return Events.SessionsEnded == 1 && second.Finished(); }));
    EXPECT_EQ(second.Output(), "9\ndone\n");
}

TEST_F(XdebugEngine, ASecondEngineIsRefusedWhileASessionRuns) {
    TEngine first;
    first.Start(Script, Client.Port(), Key);
    ASSERT_TRUE(WaitFor([&] { return Events.SessionsStarted == 1; }));
    // The first engine waits for our commands; the second is turned away and runs on alone.
    TEngine second;
    second.Start(Script, Client.Port(), Key);
    ASSERT_TRUE(WaitFor([&] { return second.Finished(); }));
    EXPECT_EQ(second.Output(), "9\ndone\n");
    EXPECT_EQ(Events.Connects, 1);
    EXPECT_EQ(Events.SessionsStarted, 1);
    EXPECT_TRUE(Client.SessionActive());
    EXPECT_FALSE(first.Finished());

    Client.DoRun();
    ASSERT_TRUE(WaitFor([&] { return Events.SessionsEnded == 1 && first.Finished(); }));
    EXPECT_EQ(first.Output(), "9\ndone\n");
    EXPECT_EQ(Events.Disconnects, 1);
}

// A local program that connects and says nothing holds the debugger's place until its time
// is up (the test's clock); then the real engine is served.
TEST_F(XdebugEngine, AnIdleConnectionIsDroppedAndTheEngineServed) {
    std::vector<std::function<void()>> deadlines;
    Client.StartInitWait = [&](std::function<void()> Expired) {
        deadlines.push_back(std::move(Expired));
    };
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, quint16(Client.Port()));
    ASSERT_TRUE(WaitFor([&] { return Events.Connects == 1; }));
    ASSERT_EQ(deadlines.size(), 1u);
    deadlines[0]();
    ASSERT_TRUE(WaitFor([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(Client.Listening());

    TEngine engine;
    engine.Start(Script, Client.Port(), Key);
    ASSERT_TRUE(WaitFor([&] { return Events.SessionsStarted == 1; }));
    Client.DoRun();
    ASSERT_TRUE(WaitFor([&] { return Events.SessionsEnded == 1 && engine.Finished(); }));
    EXPECT_EQ(engine.Output(), "9\ndone\n");
}

// The Context Variables page at a break in a script with range(1, 10000) and a binary string:
// the array says how many it holds, and further pages come as the person expands it and
// scrolls through it.
TEST_F(XdebugEngine, ALargeArrayIsCountedAndPagedInTheVariablesTree) {
    const QString script = Folder + QStringLiteral("/large.php");
    ASSERT_TRUE(WriteFile(script, "<?php\n"
                                  "$r = range(1, 10000);\n"
                                  "$bin = \"\\x89PNG\\r\\n\\0\\xff\";\n"
                                  "$n = 1;\n"
                                  "echo \"done\\n\";\n"));
    TpnDebug panel;
    panel.resize(500, 300);
    panel.SetActivePage(TpnDebug::pgContext);
    panel.show();
    // The panel asks the engine through the program's debugger glue.
    DebuggerGlue().SetServer(&Client);
    Events.Attach(Client);
    Client.OnSessionStarted = [&] {
        ++Events.SessionsStarted;
        Client.DoAddBreakpoint(4, script, 0);
        Client.DoRun();
    };
    Client.OnContextDataReceived = [&](const QList<TXDContextItem>& Items) {
        Events.Contexts << Items;
        panel.OnContextDataReceived(Items);
    };
    Client.OnPropertyDataReceived = [&](const TXDContextItem& Item) {
        Events.Properties << Item;
        panel.UpdateWatchValue(Item);
    };
    TEngine engine;
    engine.Start(script, Client.Port(), Key);
    ASSERT_TRUE(WaitFor([&] { return Events.Breaks == 1; }));
    Client.DoRequestContext(XDUnmatchedTransaction, 0);
    ASSERT_TRUE(WaitFor([&] { return Events.Contexts.size() == 1; }));

    TDebugTreeModel* model = panel.ContextModel;
    QModelIndex r;
    QModelIndex bin;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex row = model->index(i, 0);
        if (model->Text(row, 0) == QStringLiteral("$r"))
            r = row;
        if (model->Text(row, 0) == QStringLiteral("$bin"))
            bin = row;
    }
    ASSERT_TRUE(r.isValid());
    ASSERT_TRUE(bin.isValid());
    EXPECT_EQ(model->Text(r, 1), QStringLiteral("array"));
    EXPECT_EQ(model->Text(r, 2), QStringLiteral("array(10000)"));
    EXPECT_EQ(model->rowCount(r), 32);
    EXPECT_EQ(model->Text(bin, 2), QStringLiteral("\\x89PNG\\x0D\\x0A\\x00\\xFF"));

    // Expanding the array brings its second page.
    panel.vstContext->expand(r);
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(r) == 64; }));
    EXPECT_EQ(model->Text(model->index(63, 0, r), 0), QStringLiteral("$r[63]"));
    EXPECT_EQ(model->Text(model->index(63, 0, r), 2), QStringLiteral("64"));
    // Scrolling to the last row delivered brings the third.
    panel.vstContext->scrollTo(model->index(63, 0, r));
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(r) == 96; }));
    EXPECT_EQ(model->Text(model->index(95, 0, r), 2), QStringLiteral("96"));
    // Each page was asked for once.
    EXPECT_EQ(Events.Properties.size(), 2);

    Client.DoRun();
    ASSERT_TRUE(WaitFor([&] { return Events.SessionsEnded == 1 && engine.Finished(); }));
    DebuggerGlue().SetServer(nullptr);
}

// A page of the built-in web server, started with the session name in its address as the Run
// command does. The engine is loaded by the interpreter's options alone: the system's PHP
// configuration (which does not load it) is left as it is.
TEST_F(XdebugEngine, SessionOfAPageOfTheBuiltInWebServer) {
    const QString phpCgi = QStandardPaths::findExecutable(QStringLiteral("php-cgi"));
    if (phpCgi.isEmpty())
        GTEST_SKIP() << "php-cgi is not installed";
    // No folder of extra configuration files from this environment either.
    qunsetenv("PHP_INI_SCAN_DIR");
    QProcess probe;
    probe.start(phpCgi, {QStringLiteral("-m")});
    ASSERT_TRUE(probe.waitForFinished(LongWaitMs));
    if (probe.readAllStandardOutput().toLower().contains("xdebug"))
        GTEST_SKIP() << "this system's PHP configuration loads Xdebug itself";
    TidCGIRunner runner;
    runner.TimeOut = LongWaitMs;
    QStringList options;
    runner.OnInterpreterOptions = [&] {
        options = XdebugInterpreterOptions(Client.Port());
        return options;
    };
    TWebServerHandler handler;
    THttpServer server;
    handler.WebRootFolder = Folder;
    handler.PhpPath = phpCgi;
    handler.CGIRunner = &runner;
    handler.Sessions = &server.Sessions();
    handler.MessagesFolder = FDir.path() + QStringLiteral("/no-messages");
    server.OnRequest = [&](const std::shared_ptr<THttpExchange>& Exchange) {
        handler.Answer(Exchange);
    };
    ASSERT_TRUE(server.Start(0)) << server.ErrorText().toStdString();

    Client.OnSessionStarted = [this] {
        ++Events.SessionsStarted;
        Client.DoAddBreakpoint(BreakLine, Script, 0);
        Client.DoRun();
    };
    QTcpSocket browser;
    QByteArray page;
    QObject::connect(&browser, &QTcpSocket::readyRead, [&] { page += browser.readAll(); });
    browser.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(browser.waitForConnected(LongWaitMs));
    browser.write("GET /main.php?XDEBUG_SESSION_START=" + Key.toUtf8() +
                  " HTTP/1.0\r\nHost: localhost\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return Events.Breaks == 1; }));
    Client.DoRequestStackList(XDUnmatchedTransaction);
    ASSERT_TRUE(WaitFor([&] { return Events.Stacks.size() == 1; }));
    ASSERT_EQ(Events.Stacks.first().size(), 3);
    EXPECT_EQ(Events.Stacks.first().first().FileName, Script);
    EXPECT_EQ(Events.Stacks.first().first().LineNo, BreakLine);
    Client.DoRun();
    ASSERT_TRUE(WaitFor([&] {
        return Events.SessionsEnded == 1 && browser.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(page.startsWith("HTTP/1.")) << page.toStdString();
    EXPECT_TRUE(page.endsWith("9\ndone\n")) << page.toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("xdebug.client_port=%1").arg(Client.Port())));
    EXPECT_TRUE(options.contains(QStringLiteral("xdebug.start_with_request=trigger")));
    server.Stop();
    runner.Stop();
}

} // namespace
