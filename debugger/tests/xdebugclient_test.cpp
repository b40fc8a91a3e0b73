// The client over a real loopback socket, with the test playing the engine: which connections
// and init packets are served, what the client writes, what it reports, and that it stops
// listening after each served connection.
#include "debugger/xdebugclient.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int WaitMs = 30000;
const QString Key = QStringLiteral("larkwell");

QByteArray Fixture(const QString& Name) {
    QFile f(QStringLiteral(CORVEL_TEST_DATA "/") + Name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    return f.readAll();
}

QByteArray Init(const QString& IdeKey, const QString& FileUri = QStringLiteral("file:///w/a.php")) {
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<init "
           "xmlns=\"urn:debugger_protocol_v1\""
           " fileuri=\"" +
           FileUri.toUtf8() + "\" language=\"PHP\" protocol_version=\"1.0\" idekey=\"" +
           IdeKey.toUtf8() + "\"><engine version=\"3.2.0\"><![CDATA[Xdebug]]></engine></init>";
}

QByteArray Framed(const QByteArray& Xml) {
    return QByteArray::number(Xml.size()) + '\0' + Xml + '\0';
}

// The engine's side of a connection: sends packets, collects the client's commands.
class TFakeEngine {
public:
    bool Connect(quint16 Port) {
        FSocket.connectToHost(QHostAddress::LocalHost, Port);
        return FSocket.waitForConnected(WaitMs);
    }
    void Send(const QByteArray& Xml) { Write(Framed(Xml)); }
    void Write(const QByteArray& Bytes) {
        FSocket.write(Bytes);
        FSocket.flush();
    }
    // Commands received so far (each without its NUL).
    QStringList Commands() {
        FReceived += FSocket.readAll();
        QStringList commands;
        for (const QByteArray& piece : FReceived.split('\0'))
            commands << QString::fromUtf8(piece);
        commands.removeLast(); // after the last NUL
        return commands;
    }
    bool WaitForCommands(qsizetype Count) {
        return QTest::qWaitFor([&] { return Commands().size() >= Count; }, WaitMs);
    }
    bool WaitForClose() {
        return QTest::qWaitFor([&] { return FSocket.state() == QAbstractSocket::UnconnectedState; },
                               WaitMs);
    }
    void Close() { FSocket.disconnectFromHost(); }

private:
    QTcpSocket FSocket;
    QByteArray FReceived;
};

struct TCounts {
    int Connects = 0;
    int Disconnects = 0;
    int Started = 0;
    int Ended = 0;
    int Raw = 0;
    int Responses = 0;
    int Breaks = 0;
    QList<TXDContextItem> Context;
};

class XDebugClient : public ::testing::Test {
protected:
    void SetUp() override {
        Client.OnConnect = [this] { ++Counts.Connects; };
        Client.OnDisconnect = [this] { ++Counts.Disconnects; };
        Client.OnSessionStarted = [this] { ++Counts.Started; };
        Client.OnSessionEnded = [this] { ++Counts.Ended; };
        Client.OnRawDataReceived = [this](const QString&) { ++Counts.Raw; };
        Client.OnResponse = [this](const QStringList&) { ++Counts.Responses; };
        Client.OnBreak = [this] { ++Counts.Breaks; };
        Client.OnContextDataReceived = [this](const QList<TXDContextItem>& Items) {
            Counts.Context = Items;
        };
        ASSERT_EQ(Client.Listen(0, Key), TDbgListener::lrListening);
        ASSERT_NE(Client.Port(), 0);
    }

    bool WaitFor(const std::function<bool()>& Condition) {
        return QTest::qWaitFor(Condition, WaitMs);
    }

    // Connects an engine and has its init accepted.
    void StartSession(TFakeEngine& Engine) {
        ASSERT_TRUE(Engine.Connect(Client.Port()));
        Engine.Send(Init(Key));
        ASSERT_TRUE(WaitFor([&] { return Counts.Started == 1; }));
    }

    TXDebugClient Client;
    TCounts Counts;
};

TEST_F(XDebugClient, AnAcceptedSessionFromInitToTheEngineClosing) {
    TFakeEngine engine;
    StartSession(engine);
    EXPECT_EQ(Counts.Connects, 1);
    EXPECT_TRUE(Client.SessionActive());
    ASSERT_TRUE(engine.WaitForCommands(2));
    EXPECT_EQ(engine.Commands(),
              QStringList({QStringLiteral("feature_set -i 777 -n max_depth -v 3"),
                           QStringLiteral("feature_set -i 777 -n multiple_sessions -v 0")}));

    // Commands go out as UTF-8.
    Client.DoRequestProperty(QStringLiteral("$café"), XDUnmatchedTransaction);
    Client.DoStepOver();
    ASSERT_TRUE(engine.WaitForCommands(4));
    EXPECT_EQ(engine.Commands()[2], QStringLiteral("property_get -n $café -d 0 -i 777"));
    EXPECT_EQ(engine.Commands()[3], QStringLiteral("step_over -i 777"));

    engine.Send(Fixture(QStringLiteral("break.xml")));
    ASSERT_TRUE(WaitFor([&] { return Counts.Breaks == 1; }));
    EXPECT_EQ(Counts.Responses, 1);

    // A recorded context reply of more than 100 KB, trickled in small pieces.
    const QByteArray context = Framed(Fixture(QStringLiteral("context.xml")));
    for (qsizetype at = 0; at < context.size(); at += 7001) {
        engine.Write(context.mid(at, 7001));
        QTest::qWait(1);
    }
    ASSERT_TRUE(WaitFor([&] { return !Counts.Context.isEmpty(); }));
    EXPECT_GE(Counts.Context.size(), 5);

    // "stopping" is answered with "run" by the client itself.
    engine.Send(Fixture(QStringLiteral("stopping.xml")));
    ASSERT_TRUE(engine.WaitForCommands(5));
    EXPECT_EQ(engine.Commands()[4], QStringLiteral("run -i 777"));

    engine.Close();
    ASSERT_TRUE(WaitFor([&] { return Counts.Disconnects == 1; }));
    EXPECT_EQ(Counts.Ended, 1);
    EXPECT_FALSE(Client.SessionActive());
    EXPECT_FALSE(Client.Listening());

    // Until told to listen again, the next engine is turned away unheard.
    TFakeEngine next;
    ASSERT_TRUE(next.Connect(Client.Port()));
    next.Send(Init(Key));
    ASSERT_TRUE(next.WaitForClose());
    EXPECT_EQ(Counts.Connects, 1);
    EXPECT_EQ(Counts.Started, 1);

    ASSERT_EQ(Client.Listen(Client.Port(), Key), TDbgListener::lrListening);
    TFakeEngine again;
    ASSERT_TRUE(again.Connect(Client.Port()));
    again.Send(Init(Key));
    ASSERT_TRUE(WaitFor([&] { return Counts.Started == 2; }));
}

TEST_F(XDebugClient, InitPacketsThatAreRefused) {
    struct TCase {
        const char* Name;
        QByteArray Init;
        QString AcceptFile;
    } cases[] = {
        {"another IDE key", Init(QStringLiteral("someone")), QString()},
        {"the key in other letter case", Init(Key.toUpper()), QString()},
        {"no key", Init(QString()), QString()},
        {"another script than the accepted one", Init(Key, QStringLiteral("file:///w/b.php")),
         QStringLiteral("/w/a.php")},
    };
    for (const TCase& c : cases) {
        Counts = TCounts();
        Client.AcceptFile = c.AcceptFile;
        ASSERT_EQ(Client.Listen(Client.Port(), Key), TDbgListener::lrListening) << c.Name;
        TFakeEngine engine;
        ASSERT_TRUE(engine.Connect(Client.Port())) << c.Name;
        // The init and a break right behind it in the same chunk: nothing after a refused init
        // is looked at.
        engine.Write(Framed(c.Init) +
                     Framed("<response command=\"run\" status=\"break\" transaction_id=\"1\"/>"));
        ASSERT_TRUE(engine.WaitForClose()) << c.Name;
        QTest::qWait(20);
        EXPECT_EQ(Counts.Started, 0) << c.Name;
        EXPECT_EQ(Counts.Ended, 0) << c.Name;
        EXPECT_EQ(Counts.Raw, 0) << c.Name;
        EXPECT_EQ(Counts.Responses, 0) << c.Name;
        EXPECT_EQ(Counts.Breaks, 0) << c.Name;
        EXPECT_TRUE(engine.Commands().isEmpty()) << c.Name;
        EXPECT_FALSE(Client.SessionActive()) << c.Name;
        // No session was served: the place stays open for the engine to come.
        EXPECT_TRUE(Client.Listening()) << c.Name;
    }
    // The matching script is served.
    Counts = TCounts();
    Client.AcceptFile = QStringLiteral("/w/a.php");
    ASSERT_EQ(Client.Listen(Client.Port(), Key), TDbgListener::lrListening);
    TFakeEngine engine;
    StartSession(engine);
}

// A local program that connects and never introduces itself would hold the one place the
// engine needs. When its time is up (the test's clock) it is dropped and the engine served.
TEST_F(XDebugClient, AConnectionWithoutInitIsDroppedWhenItsTimeIsUp) {
    std::vector<std::function<void()>> deadlines;
    Client.StartInitWait = [&](std::function<void()> Expired) {
        deadlines.push_back(std::move(Expired));
    };
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"nothing at all", QByteArray()},
        {"a reply instead of an init", Framed("<response command=\"run\" status=\"break\"/>")},
        {"half a packet", QByteArray("120\0<?xml", 9)},
    };
    for (const TCase& c : cases) {
        Counts = TCounts();
        deadlines.clear();
        TFakeEngine idle;
        ASSERT_TRUE(idle.Connect(Client.Port())) << c.Name;
        idle.Write(c.Bytes);
        ASSERT_TRUE(WaitFor([&] { return Counts.Connects == 1; })) << c.Name;
        // Meanwhile an engine is turned away: the place is taken.
        TFakeEngine early;
        ASSERT_TRUE(early.Connect(Client.Port())) << c.Name;
        early.Send(Init(Key));
        ASSERT_TRUE(early.WaitForClose()) << c.Name;
        EXPECT_EQ(Counts.Started, 0) << c.Name;

        ASSERT_EQ(deadlines.size(), 1u) << c.Name;
        deadlines[0]();
        ASSERT_TRUE(idle.WaitForClose()) << c.Name;
        EXPECT_EQ(Counts.Disconnects, 1) << c.Name;
        EXPECT_EQ(Counts.Ended, 0) << c.Name;
        EXPECT_TRUE(Client.Listening()) << c.Name;

        TFakeEngine engine;
        StartSession(engine);
        // The served session's own deadline, and the dropped one's called again, change nothing.
        ASSERT_EQ(deadlines.size(), 2u) << c.Name;
        deadlines[1]();
        deadlines[0]();
        QTest::qWait(20);
        EXPECT_TRUE(Client.SessionActive()) << c.Name;
        EXPECT_TRUE(engine.Commands().size() >= 2) << c.Name;
        Client.StopListening();
        ASSERT_EQ(Client.Listen(Client.Port(), Key), TDbgListener::lrListening) << c.Name;
    }
}

TEST_F(XDebugClient, ASecondEngineIsRefusedWithoutDisturbingTheSession) {
    TFakeEngine first;
    StartSession(first);
    TFakeEngine second;
    ASSERT_TRUE(second.Connect(Client.Port()));
    second.Send(Init(Key));
    ASSERT_TRUE(second.WaitForClose());
    EXPECT_EQ(Counts.Connects, 1);
    EXPECT_EQ(Counts.Started, 1);
    EXPECT_TRUE(Client.SessionActive());

    // A second init on the served connection is refused as well, and ends it.
    first.Send(Init(Key));
    ASSERT_TRUE(first.WaitForClose());
    ASSERT_TRUE(WaitFor([&] { return Counts.Disconnects == 1; }));
    EXPECT_EQ(Counts.Ended, 1);
}

TEST_F(XDebugClient, AHostileOrBrokenStreamDropsTheConnection) {
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"an absurd length", QByteArray("999999999999\0", 13)},
        {"a length just past the cap", QByteArray::number(Client.MaxPacketBytes + 1) + '\0'},
        {"text without a length", QByteArray("<?xml version=\"1.0\"?><response/>\0", 34)},
    };
    for (const TCase& c : cases) {
        Counts = TCounts();
        ASSERT_EQ(Client.Listen(Client.Port(), Key), TDbgListener::lrListening) << c.Name;
        TFakeEngine engine;
        StartSession(engine);
        engine.Write(c.Bytes);
        ASSERT_TRUE(engine.WaitForClose()) << c.Name;
        ASSERT_TRUE(WaitFor([&] { return Counts.Disconnects == 1; })) << c.Name;
        EXPECT_EQ(Counts.Ended, 1) << c.Name;
        EXPECT_FALSE(Client.SessionActive()) << c.Name;
    }
}

TEST_F(XDebugClient, StoppingEndsTheSessionWithoutEvents) {
    TFakeEngine engine;
    StartSession(engine);
    Client.StopListening();
    ASSERT_TRUE(engine.WaitForClose());
    QTest::qWait(20);
    EXPECT_EQ(Counts.Ended, 0);
    EXPECT_EQ(Counts.Disconnects, 0);
    EXPECT_FALSE(Client.SessionActive());
    // Commands without a connection go nowhere.
    Client.DoRun();

    // The port is free again and can be listened on anew.
    ASSERT_EQ(Client.Listen(0, Key), TDbgListener::lrListening);
    TFakeEngine next;
    ASSERT_TRUE(next.Connect(Client.Port()));
    next.Send(Init(Key));
    ASSERT_TRUE(WaitFor([&] { return Counts.Started == 2; }));
}

TEST_F(XDebugClient, APortHeldByAnotherProgramIsReported) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    TXDebugClient second;
    EXPECT_EQ(second.Listen(other.serverPort(), Key), TDbgListener::lrPortInUse);
    EXPECT_FALSE(second.Listening());
    // The client of the fixture holds its port too.
    EXPECT_EQ(second.Listen(Client.Port(), Key), TDbgListener::lrPortInUse);
}

TEST_F(XDebugClient, TheEngineIsHeardOnIpv6LoopbackToo) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHostIPv6, Client.Port());
    if (!probe.waitForConnected(WaitMs))
        GTEST_SKIP() << "no IPv6 loopback here";
    probe.write(Framed(Init(Key)));
    ASSERT_TRUE(WaitFor([&] { return Counts.Started == 1; }));
}

} // namespace
