// The Claude Code agent's WebSocket server and HTTP endpoint, reached as the agent reaches them:
// npm `ws` and raw sockets for the handshake and the frames on the wire, the MCP SDK's client for
// the protocol, Qt's WebSocket client where the test steers the editor side meanwhile, curl for
// the HTTP statuses; the lock file and the agent log as bytes on disk.
#include "agents/claudecodehttp.h"
#include "agents/claudecodemcp.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "terminal/agentlog.h"
#include "tests/support/eventwait.h"
#include "tests/support/privatehome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path starts from the source folder that the build passes in CORVEL_SOURCE_DIR, so the
// scripts are found whatever the working directory of the test run. The macro has to expand to a
// string literal, since QStringLiteral takes nothing else.
QString ClientScript(const char* Name) {
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR))
        .absoluteFilePath(QStringLiteral("agents/tests/clients/") + QLatin1String(Name));
}

// Runs a program while the event loop serves the servers of this process; its standard output.
QByteArray RunClient(const QString& Program, const QStringList& Args, int Ms = 300000) {
    QProcess p;
    // Standard output is parsed by the callers as JSON or as an HTTP answer, so warnings on
    // standard error must not be mixed into it.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(Program, Args);
    // A program that does not start within 10 seconds gives an empty result without a failure
    // recorded here. The callers notice it: RunNode finds no JSON object in it, and the status
    // table finds no newline.
    if (!p.waitForStarted(10000))
        return {};
    // The servers under test run on this process's event loop. A blocking waitForFinished would
    // keep them from answering while the program waits for them, so the state is polled through
    // WaitUntil instead. The default limit of 300000 ms is five minutes; the curl calls pass 30
    // seconds.
    const bool done = WaitUntil([&] { return p.state() == QProcess::NotRunning; }, Ms);
    if (!done) {
        // After the limit the program is killed and given five seconds to go away. Whatever it had
        // written until then is still read and returned below.
        p.kill();
        p.waitForFinished(5000);
    }
    const QByteArray err = p.readAllStandardError();
    // Output on standard error fails the test even when the results look right. The exit code is
    // not looked at, so this and the checks on the output are what reveal a program that broke.
    if (!err.isEmpty())
        ADD_FAILURE() << Program.toStdString() << ": " << err.toStdString();
    return p.readAllStandardOutput();
}

// The script's output must be one JSON object. Parsing is done without exceptions: unreadable text
// gives a discarded value, which is not an object, so the failure shows the raw output, and an
// empty object is returned in its place.
TMcpJson RunNode(const char* Script, const QStringList& Args) {
    const QByteArray out =
        RunClient(QStringLiteral("node"), QStringList{ClientScript(Script)} + Args);
    TMcpJson result = TMcpJson::parse(out.toStdString(), nullptr, false);
    EXPECT_TRUE(result.is_object()) << out.toStdString();
    return result.is_object() ? result : TMcpJson::object();
}

// The order of the array is kept, because the tests compare this list with the one a client
// received, element by element. A tool without a name gives an empty string and so stays visible
// as a difference.
std::vector<std::string> ToolNames(const TMcpJson& Tools) {
    std::vector<std::string> names;
    for (const auto& t : Tools)
        names.push_back(t.value("name", std::string()));
    return names;
}

// A client of the WebSocket server run by the test itself: what it received, in order.
class TTestClient {
public:
    // Messages are parsed without exceptions. An unreadable one is stored as a discarded value:
    // CountOf and Reply pass over it, but it still counts in size(), so the tests that compare the
    // size notice it too.
    std::vector<TMcpJson> Received;
    // Declared after Received and therefore destroyed first. The receiving lambda is connected
    // without a context object and lives as long as this socket, so it cannot outlive the list it
    // appends to.
    QWebSocket Ws;

    TTestClient() {
        QObject::connect(&Ws, &QWebSocket::textMessageReceived, [this](const QString& Text) {
            Received.push_back(TMcpJson::parse(Text.toStdString(), nullptr, false));
        });
    }
    bool Open(quint16 Port, const QString& Token) {
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(Port)));
        // The token travels as a header of the HTTP upgrade request, so it has to be set before
        // open() sends that request.
        request.setRawHeader("x-claude-code-ide-authorization", Token.toUtf8());
        Ws.open(request);
        // False when the connected state is not reached within WaitUntil's default limit, which is
        // how a refused handshake would show up here.
        return WaitUntil([this] { return Ws.state() == QAbstractSocket::ConnectedState; });
    }
    void Send(const std::string& Json) { Ws.sendTextMessage(QString::fromStdString(Json)); }
    // Counts requests and notifications by method name. Answers carry no method, read as the empty
    // string and are not counted.
    int CountOf(const std::string& Method) const {
        int n = 0;
        for (const auto& m : Received)
            if (m.is_object() && m.value("method", std::string()) == Method)
                ++n;
        return n;
    }
    // The first message with this id, or null when there is none yet. Ids are compared as JSON
    // values, so the number 101 and the string "101" are different. The pointer leads into
    // Received and may dangle once another message has been appended, so it is to be used at once
    // and not kept across a wait.
    const TMcpJson* Reply(const TMcpJson& Id) const {
        for (const auto& m : Received)
            if (m.is_object() && m.contains("id") && m["id"] == Id)
                return &m;
        return nullptr;
    }
};

// Each test in private user folders and an agent configuration folder of its own.
class AgentServerTest : public ::testing::Test {
protected:
    // The private folders and the configuration variable are set before InitAppFolders and before
    // a test starts a server, so the lock file and the log land under FHome. The log must have a
    // name, as LogText opens it by that name.
    void SetUp() override {
        ASSERT_TRUE(FHome.isValid());
        PutUserFoldersUnder(FHome.path());
        FConfig = FHome.filePath(QStringLiteral("claude"));
        // The folder is passed with a slash at its end, while LockFolder builds its path without
        // one. The lock file test compares whole paths, so a doubled slash in the server's path
        // would show there.
        qputenv("CLAUDE_CONFIG_DIR", (FConfig + u'/').toLocal8Bit());
        PortableMode = false;
        InitAppFolders();
        ASSERT_FALSE(AgentLogFileName().isEmpty());
    }
    // Runs after a failed assertion too, so that servers started through StartAgentServers do not
    // live on into the next test. Servers that a test holds as a local variable are already gone
    // by then.
    void TearDown() override {
        ShutdownAgentServers();
        qunsetenv("CLAUDE_CONFIG_DIR");
    }
    QString LockFolder() const { return FConfig + QStringLiteral("/ide"); }
    // Read afresh at each call, so a test sees what has been written up to that moment. A file
    // that cannot be opened gives an empty array.
    static QByteArray LogText() {
        QFile f(AgentLogFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir FHome;
    QString FConfig;
};

// The handshake and the frames, case by case as the wire shows them.
TEST_F(AgentServerTest, HandshakeAndFramesOnTheWire) {
    // This server is a local object started directly, without the HTTP endpoint that
    // StartAgentServers brings along.
    TClaudeCodeMcpServer server;
    ASSERT_TRUE(server.Start());
    // The port lies in 30000 to 59999, both ends included. The Host test below relies on this
    // range when it picks a neighbouring port.
    EXPECT_GE(server.Port(), 30000);
    EXPECT_LE(server.Port(), 59999);
    // The script gets the port, the token and then the names of the cases to run; its answer is
    // one object with an entry for each case under the same name.
    const TMcpJson r = RunNode(
        "wscases.mjs",
        {QString::number(server.Port()), server.AuthToken(), QStringLiteral("noToken"),
         QStringLiteral("tokenOtherCase"), QStringLiteral("postUpgrade"),
         QStringLiteral("subprotocols"), QStringLiteral("fragments"), QStringLiteral("ping3"),
         QStringLiteral("tooLarge"), QStringLiteral("lengthForms"), QStringLiteral("closeFrame")});
    // Adds the whole answer of the script to each failure below, so that a wrong field can be read
    // together with its neighbours.
    SCOPED_TRACE(r.dump());

    EXPECT_EQ(r["noToken"]["opened"], false);
    EXPECT_EQ(r["noToken"]["status"], 401);

    // The letter case of the token does not matter: this handshake opens, and the request sent on
    // it gets its empty result.
    EXPECT_EQ(r["tokenOtherCase"]["opened"], true);
    EXPECT_EQ(r["tokenOtherCase"]["reply"],
              TMcpJson::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));

    // Refused while the connection still speaks plain HTTP, so the answer is a status line and not
    // a frame; the connection is closed after it.
    EXPECT_TRUE(
        r["postUpgrade"]["answer"].get<std::string>().starts_with("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_EQ(r["postUpgrade"]["closed"], true);

    EXPECT_EQ(r["subprotocols"]["opened"], true);
    EXPECT_EQ(r["subprotocols"]["protocol"], "mcp");

    // The three fragments make one request, answered once, before the next one's answer.
    EXPECT_EQ(r["fragments"]["replies"], TMcpJson::parse("[41, 42]"));

    // 138 is 0x8A: the final-fragment bit 0x80 plus opcode 0xA, a pong. The second byte, 3, is the
    // payload length with the mask bit clear, as a server's frames go unmasked. The three payload
    // bytes must be those of the ping.
    EXPECT_EQ(r["ping3"]["header"], TMcpJson::parse("[138, 3]"));
    EXPECT_EQ(r["ping3"]["payload"], TMcpJson::parse("[1, 2, 3]"));

    // The connection ends with no message sent back, so the client cannot expect an error reply
    // for a frame over the limit.
    EXPECT_EQ(r["tooLarge"]["closed"], true);
    EXPECT_EQ(r["tooLarge"]["received"], 0);

    // The second byte of a frame gives lengths up to 125 directly. 126 announces a 16-bit length,
    // for 126 to 65535 bytes, and 127 a 64-bit one for more. The large answer has over 70000
    // bytes, which is past 65535, so it needs the 127 form.
    EXPECT_EQ(r["lengthForms"]["small"]["lengthForm"], 126);
    EXPECT_EQ(r["lengthForms"]["small"]["id"], "small");
    // The JSON-RPC code for an unknown method: these requests are answered with errors, which is
    // enough to measure the frames that carry them.
    EXPECT_EQ(r["lengthForms"]["small"]["code"], -32601);
    EXPECT_EQ(r["lengthForms"]["large"]["lengthForm"], 127);
    EXPECT_GT(r["lengthForms"]["large"]["bytes"].get<int>(), 70000);
    EXPECT_EQ(r["lengthForms"]["large"]["id"], "large");

    // 136 is 0x88: the final-fragment bit plus opcode 8, a close frame. Length 0 means that no
    // status code is sent with it.
    EXPECT_EQ(r["closeFrame"]["header"], TMcpJson::parse("[136, 0]"));
    EXPECT_EQ(r["closeFrame"]["closed"], true);

    // Every client has gone: none is left in the list.
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 0; }));
    EXPECT_EQ(server.ClientCount(), 0);

    // Read after the connection count has reached zero, since the lines looked for include the one
    // about a client that left.
    const QByteArray log = LogText();
    // One log line for each way a connection went above. The size in the frame line is 100 * 1024
    // * 1024 + 1 = 104857601, one byte over 100 MiB; the size is logged from the frame that was
    // refused.
    for (const char* line :
         {"handshake rejected: bad auth token", "handshake rejected: not a websocket upgrade",
          "handshake OK (subprotocol: mcp)", "handshake OK (no subprotocol requested)",
          "frame too large (104857601), disconnecting", "close frame received",
          "client disconnected"})
        EXPECT_TRUE(log.contains(line)) << line;
}

// The answer's head to a handshake with the agent's token and these other header lines, sent on
// a socket of its own.
QByteArray HandshakeAnswer(quint16 Port, const QString& Token, const QByteArray& Headers) {
    // A plain socket, because a WebSocket client writes Host and other handshake headers by
    // itself. Here the bytes are under the test's control, down to leaving Host out.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, Port);
    // The text returned here begins with no HTTP status, so the caller's comparison fails and
    // prints what happened.
    if (!WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return "no connection";
    // Headers goes in as it is, directly before the Upgrade line, so each line in it must bring
    // its own CR LF. An empty value sends a handshake without a Host.
    socket.write("GET / HTTP/1.1\r\n" + Headers +
                 "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                 "x-claude-code-ide-authorization: " +
                 Token.toUtf8() + "\r\n\r\n");
    QByteArray in;
    // The answer may come in pieces, so they are collected until the blank line after the headers
    // or until the server closes. The read comes before the look at the state, so bytes that
    // arrive together with the close are kept.
    WaitUntil([&] {
        in += socket.readAll();
        return in.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
    });
    return in.left(in.indexOf("\r\n\r\n"));
}

// A page in the user's browser sends an Origin, and one that reached this port through a name
// of its own sends that name as the Host: both are refused even with the right token. Only the
// agent's handshake (loopback Host with this server's port, no Origin) opens, and the refusals
// leave the server answering.
TEST_F(AgentServerTest, HandshakeRefusesPagesAndForeignHosts) {
    TClaudeCodeMcpServer server;
    ASSERT_TRUE(server.Start());
    const QByteArray port = QByteArray::number(server.Port());
    // Another port of the same range: 41000 gives 41001, and 59999, the last one, wraps to 30000.
    // It is sure to differ from the server's own port, which is what that case needs.
    const QByteArray otherPort =
        QByteArray::number(server.Port() == 59999 ? 30000 : server.Port() + 1);
    struct TCase {
        const char* What;
        QByteArray Headers;
        const char* Status;
    };
    // Each case breaks one rule only. The three with an Origin carry a correct Host, so the 403
    // must come from the Origin; the five answered with 421 have no Origin. An empty Origin counts
    // as one, and 127.1 is refused although it means the loopback address, so the Host is matched
    // by its text. The last two cases must open.
    const std::vector<TCase> cases = {
        {"a page's Origin", "Host: 127.0.0.1:" + port + "\r\nOrigin: https://example.com\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"a loopback page's Origin",
         "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"an empty Origin", "Host: 127.0.0.1:" + port + "\r\nOrigin:\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"a foreign Host", "Host: rebound.example:" + port + "\r\n",
         "HTTP/1.1 421 Misdirected Request"},
        {"a loopback Host with another port", "Host: 127.0.0.1:" + otherPort + "\r\n",
         "HTTP/1.1 421 Misdirected Request"},
        {"a loopback Host without a port", "Host: 127.0.0.1\r\n",
         "HTTP/1.1 421 Misdirected Request"},
        {"127.1 with the port", "Host: 127.1:" + port + "\r\n", "HTTP/1.1 421 Misdirected Request"},
        {"no Host", "", "HTTP/1.1 421 Misdirected Request"},
        {"the agent's", "Host: 127.0.0.1:" + port + "\r\n", "HTTP/1.1 101 Switching Protocols"},
        {"localhost with the port", "Host: localhost:" + port + "\r\n",
         "HTTP/1.1 101 Switching Protocols"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case has its own connection and the right token, so a refusal cannot be blamed on
        // the token.
        const QByteArray head = HandshakeAnswer(server.Port(), server.AuthToken(), c.Headers);
        // Compared as a prefix, so the headers after the status line are free to change; the whole
        // head is printed on a failure.
        EXPECT_TRUE(head.startsWith(c.Status)) << head.toStdString();
    }
    TTestClient client;
    ASSERT_TRUE(client.Open(server.Port(), server.AuthToken()));
    client.Send(R"({"jsonrpc":"2.0","id":"after","method":"ping"})");
    EXPECT_TRUE(WaitUntil([&] { return client.Reply("after") != nullptr; }));
    const QByteArray log = LogText();
    EXPECT_TRUE(log.contains("handshake rejected: Origin header"));
    EXPECT_TRUE(log.contains("handshake rejected: Host rebound.example:" + port));
}

// A message nested 100,000 deep (200 KB), its id or its arguments: refused unread on the
// WebSocket and answered as unreadable over HTTP, and both servers go on answering. Nesting up to
// the limit is read as ever.
TEST_F(AgentServerTest, DeepNestingIsRefusedAndTheServersKeepAnswering) {
    // Builds opening brackets followed by as many closing ones: 2 gives [[]], and 100000 gives
    // 200000 bytes. The result is valid JSON, so only its depth can be the reason for a refusal.
    const auto nested = [](int Depth) {
        return std::string(size_t(Depth), '[') + std::string(size_t(Depth), ']');
    };
    const std::string deepId = R"({"jsonrpc":"2.0","method":"ping","id":)" + nested(100000) + "}";
    const std::string deepArguments =
        R"({"jsonrpc":"2.0","id":"args","method":"tools/call","params":{"name":"getWorkspaceFolders","arguments":{"a":)" +
        nested(100000) + "}}}";
    // The message's object is the first level.
    const std::string idAtTheLimit =
        R"({"jsonrpc":"2.0","method":"ping","id":)" + nested(McpMaxJsonDepth - 1) + "}";
    ASSERT_GE(deepId.size(), 200000u);

    // Starts both the WebSocket server and the HTTP endpoint; the test fetches each of them
    // through its Current function and sends both the same messages.
    StartAgentServers();
    TClaudeCodeMcpServer* server = CurrentAgentServer();
    ASSERT_NE(server, nullptr);
    TTestClient client;
    ASSERT_TRUE(client.Open(server->Port(), server->AuthToken()));
    client.Send(deepId);
    client.Send(deepArguments);
    client.Send(idAtTheLimit);
    // Sent last on the same connection, so its answer tells that the earlier messages have been
    // dealt with. Without it, a missing reply could just be a late one.
    client.Send(R"({"jsonrpc":"2.0","id":"after","method":"ping"})");
    ASSERT_TRUE(WaitUntil([&] { return client.Reply("after") != nullptr; }));
    EXPECT_EQ(client.Reply("args"), nullptr);
    // The two are the answer to the id at the limit and the one to the closing ping. An error
    // reply to either deep message would make it three, even one without an id.
    ASSERT_EQ(client.Received.size(), 2u);
    // With the 512 levels named in the log line, the id has 511 nested arrays, and the object
    // around it is the 512th level. The id must come back whole, so it is both parsed and written
    // at that depth.
    EXPECT_EQ(client.Received[0]["id"], TMcpJson::parse(nested(McpMaxJsonDepth - 1)));
    EXPECT_TRUE(LogText().contains("message nested deeper than 512 levels refused"));

    TClaudeCodeHttpMcp* http = CurrentAgentHttpEndpoint();
    ASSERT_NE(http, nullptr);
    const QString url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(http->Port());
    // The bodies go through files: one is longer than a command-line argument may be.
    const auto post = [&](const std::string& Body) {
        // One file serves all the posts, one after the other. It is closed before curl starts,
        // which puts the buffered bytes on disk for curl to read.
        const QString file = FHome.filePath(QStringLiteral("body.json"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Body.data(), qint64(Body.size()));
        f.close();
        return RunClient(QStringLiteral("curl"),
                         {QStringLiteral("-s"), QStringLiteral("-H"),
                          QStringLiteral("x-ide-auth: ") + http->Token(), QStringLiteral("-H"),
                          QStringLiteral("Content-Type: application/json"),
                          QStringLiteral("--data-binary"), u'@' + file, url},
                         30000);
    };
    // The HTTP side answers with the fixed parse error text, where the WebSocket side stays
    // silent. The comparison is byte for byte.
    EXPECT_EQ(post(deepId), McpParseErrorText());
    EXPECT_EQ(post(deepArguments), McpParseErrorText());
    EXPECT_EQ(
        TMcpJson::parse(post(R"({"jsonrpc":"2.0","id":"after","method":"ping"})").toStdString(),
                        nullptr, false),
        TMcpJson::parse(R"({"jsonrpc":"2.0","id":"after","result":{}})"));
}

// A message of exactly the limit is read and answered.
TEST_F(AgentServerTest, MessageOfExactlyTheLimitAccepted) {
    TClaudeCodeMcpServer server;
    ASSERT_TRUE(server.Start());
    // Run in a test of its own, against a fresh server; the script uses id 77 for its request, and
    // that id in the answer shows that the message was parsed and not merely received.
    const TMcpJson r = RunNode("wscases.mjs", {QString::number(server.Port()), server.AuthToken(),
                                               QStringLiteral("exactLimit")});
    EXPECT_EQ(r["exactLimit"]["reply"], TMcpJson::parse(R"({"jsonrpc":"2.0","id":77,"result":{}})"))
        << r.dump();
}

// The SDK's client over a WebSocket transport that adds the token: initialize, the tool list,
// each tool without required arguments called.
TEST_F(AgentServerTest, SdkClientOverWebSocket) {
    TClaudeCodeMcpServer server;
    ASSERT_TRUE(server.Start());
    // The same script serves both transports: its first argument selects ws or http, then come the
    // port and the token of the server in question.
    const TMcpJson r =
        RunNode("sdkclient.mjs",
                {QStringLiteral("ws"), QString::number(server.Port()), server.AuthToken()});
    SCOPED_TRACE(r.dump());
    // An entry named "failed" ends the test here, since the fields read below are then not to be
    // relied on.
    ASSERT_FALSE(r.contains("failed"));
    EXPECT_EQ(r["server"]["name"], AppTitle.toStdString());
    // Names and order must both match the server's own table.
    EXPECT_EQ(r["tools"].get<std::vector<std::string>>(),
              ToolNames(TClaudeCodeMcpServer::BuildToolList()));
    for (const auto& [name, call] : r["calls"].items())
        EXPECT_TRUE(call["text"].is_string()) << name;
    // Looked at only if the script called this tool, as the script chooses which tools to call.
    if (r["calls"].contains("getWorkspaceFolders")) {
        // The tool's text is itself a JSON document inside the result, hence the second parse.
        const TMcpJson folders =
            TMcpJson::parse(r["calls"]["getWorkspaceFolders"]["text"].get<std::string>());
        EXPECT_EQ(folders["success"], true);
    }
    // An unknown tool is reported as a tool result marked as an error, with a text for the agent
    // to read.
    EXPECT_EQ(r["unknown"]["isError"], true);
    EXPECT_EQ(r["unknown"]["text"], "Unknown tool: noSuchTool");
}

// Selection changes reach a client once per burst, never unchanged, again after ide_connected.
TEST_F(AgentServerTest, SelectionNotificationsDebounced) {
    StartAgentServers();
    TClaudeCodeMcpServer* server = CurrentAgentServer();
    ASSERT_NE(server, nullptr);
    // Counts how often the server asks for the selection. Together with the messages received it
    // tells "looked and found nothing new" apart from "did not look".
    int snapshots = 0;
    QString selected = QStringLiteral("first");
    server->SelectionSource = [&](bool& HasEditor) {
        ++snapshots;
        HasEditor = true;
        TMcpJson s = TMcpJson::object();
        s["text"] = selected.toStdString();
        return s;
    };
    // No client: a change costs nothing.
    NotifyAgentSelectionChanged();
    // Events run for a while, so that a timer started by the change would get the chance to fire
    // and raise the count.
    RunEventsFor(400);
    EXPECT_EQ(snapshots, 0);

    TTestClient client;
    ASSERT_TRUE(client.Open(server->Port(), server->AuthToken()));
    client.Send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // The first selection goes out on the client's initialized message, without a further change
    // in the editor.
    ASSERT_TRUE(WaitUntil([&] { return client.CountOf("selection_changed") == 1; }));
    EXPECT_EQ(client.Received.back()["params"]["text"], "first");

    // 100 changes, the events of each handled before the next; the pause made long enough that
    // however slowly the burst runs, it stays one burst.
    server->SetSelectionDelay(2000);
    for (int i = 0; i < 100; ++i) {
        selected = QStringLiteral("change %1").arg(i);
        NotifyAgentSelectionChanged();
        QCoreApplication::processEvents();
    }
    // Right after the burst nothing has been sent yet. The one message that follows carries
    // "change 99", because the source reads the text when the server asks, at the end of the
    // pause.
    EXPECT_EQ(client.CountOf("selection_changed"), 1);
    ASSERT_TRUE(WaitUntil([&] { return client.CountOf("selection_changed") == 2; }));
    EXPECT_EQ(client.Received.back()["params"]["text"], "change 99");

    // Unchanged: asked for, not sent.
    server->SetSelectionDelay(250);
    // Waiting until the count passes this value proves that the pause ended and the server looked.
    // The 300 ms after it leave time for a message that must not come.
    const int asked = snapshots;
    NotifyAgentSelectionChanged();
    ASSERT_TRUE(WaitUntil([&] { return snapshots > asked; }));
    RunEventsFor(300);
    EXPECT_EQ(client.CountOf("selection_changed"), 2);

    // After ide_connected the same selection goes out again.
    client.Send(R"({"jsonrpc":"2.0","method":"ide_connected","params":{"pid":1}})");
    // The count rises although the text is the same as before, so this message makes the server
    // forget what it last sent to the client.
    ASSERT_TRUE(WaitUntil([&] { return client.CountOf("selection_changed") == 3; }));
    EXPECT_EQ(client.Received.back()["params"]["text"], "change 99");
}

// A call whose cancellation came first gets no answer; the cancelled list keeps the 50 newest.
TEST_F(AgentServerTest, CancelledCallsUnanswered) {
    TClaudeCodeMcpServer server;
    ASSERT_TRUE(server.Start());
    TTestClient client;
    ASSERT_TRUE(client.Open(server.Port(), server.AuthToken()));
    // Ids 100..150: 51 keys, so 100 falls out of the list again.
    for (int id = 100; id <= 150; ++id)
        client.Send(
            R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" +
            std::to_string(id) + "}}");
    // Ends right before the value of the id, so each line below adds an id and the closing brace:
    // a number, a string, or a number no longer in the list.
    const std::string call =
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"x"},"id":)";
    // With the 50 newest kept, 101 is the oldest id still in the list, just at its edge, while 100
    // is just outside. What the tool x would answer does not matter here, only whether an answer
    // comes.
    client.Send(call + "101}");
    client.Send(call + R"("101"})");
    client.Send(call + "100}");
    client.Send(R"({"jsonrpc":"2.0","id":"last","method":"ping"})");
    ASSERT_TRUE(WaitUntil([&] { return client.Reply("last") != nullptr; }));
    EXPECT_EQ(client.Reply(101), nullptr);
    // A string id is another key than the number.
    EXPECT_NE(client.Reply("101"), nullptr);
    EXPECT_NE(client.Reply(100), nullptr);
    // The answers to "101", 100 and "last"; a reply to the cancelled 101 under whatever id would
    // make it four.
    EXPECT_EQ(client.Received.size(), 3u);
    EXPECT_TRUE(LogText().contains("skipping already-cancelled call 101"));
}

// The lock file as the agent reads it, the stale ones of others removed, the live ones kept,
// the token in it and nowhere in the log.
TEST_F(AgentServerTest, LockFileAndLog) {
    // The folder and the files of other servers must be there before StartAgentServers, which does
    // the tidying.
    QDir().mkpath(LockFolder());
    const auto writeLock = [&](const QString& Name, const QByteArray& Text) {
        QFile f(LockFolder() + u'/' + Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    };
    // A process that has ended: its pid, read from itself.
    QProcess gone;
    // The shell prints its own pid and ends. waitForFinished also collects the ended process, so
    // the pid is no longer in use when the server checks it.
    gone.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(gone.waitForFinished(10000));
    const QByteArray gonePid = gone.readAllStandardOutput().trimmed();
    ASSERT_FALSE(gonePid.isEmpty());
    // Three files are to go: one with the pid of an ended process, one that is not JSON, and one
    // with pid 0. The parent process is alive, so 1004 stays, and other.txt stays because it is no
    // lock file.
    writeLock(QStringLiteral("1001.lock"), "{\"pid\":" + gonePid + ",\"transport\":\"ws\"}");
    writeLock(QStringLiteral("1002.lock"), "not json");
    writeLock(QStringLiteral("1003.lock"), "{\"pid\":0}");
    writeLock(QStringLiteral("1004.lock"), "{\"pid\":" + QByteArray::number(getppid()) + "}");
    writeLock(QStringLiteral("other.txt"), "{}");

    StartAgentServers();
    TClaudeCodeMcpServer* server = CurrentAgentServer();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(IsAgentServerRunning());
    const quint16 port = server->Port();
    EXPECT_EQ(AgentServerPort(), port);
    const QString lockPath = LockFolder() + u'/' + QString::number(port) + QStringLiteral(".lock");
    EXPECT_EQ(server->LockFilePath(), lockPath);

    // Sorted by name, the server's own file falls between the others: its port begins with 3, 4 or
    // 5, after 1004.lock and before other.txt.
    const QStringList left = QDir(LockFolder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("1004.lock"), QString::number(port) + ".lock",
                                 QStringLiteral("other.txt")}));

    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    const QByteArray bytes = lock.readAll();
    lock.close();
    // No byte order mark in front: the file has to begin with the JSON itself.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const TMcpJson doc = TMcpJson::parse(bytes.toStdString());
    // The keys are compared in the order of the file, which is not alphabetical. This works
    // because TMcpJson keeps the order in which keys were read.
    std::vector<std::string> keys;
    for (const auto& item : doc.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"pid", "workspaceFolders", "ideName", "transport",
                                              "runningInWindows", "authToken"}));
    EXPECT_EQ(doc["pid"], getpid());
    EXPECT_TRUE(doc["workspaceFolders"].is_array());
    // There is one folder even though no project is open in this test.
    EXPECT_EQ(doc["workspaceFolders"].size(), 1u);
    EXPECT_EQ(doc["ideName"], AppTitle.toStdString());
    EXPECT_EQ(doc["transport"], "ws");
    EXPECT_EQ(doc["runningInWindows"], false);
    EXPECT_EQ(doc["authToken"], server->AuthToken().toStdString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &st), 0);
    // Readable and writable by the owner alone, since the file holds the token. The mask leaves
    // out the bits that tell the kind of file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Traffic with the token in its handshake.
    {
        // The block ends the client's connection before the second launch below.
        TTestClient client;
        ASSERT_TRUE(client.Open(port, server->AuthToken()));
        client.Send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
        ASSERT_TRUE(WaitUntil([&] { return client.Reply(1) != nullptr; }));
        EXPECT_EQ((*client.Reply(1))["result"]["serverInfo"]["name"], AppTitle.toStdString());
    }

    // A second launch keeps the port and the token and writes the file again.
    const QString token = server->AuthToken();
    // Removed first, so that finding the file afterwards proves it was written again and is not
    // the one from the first launch.
    QFile::remove(lockPath);
    StartAgentServers();
    EXPECT_EQ(CurrentAgentServer(), server);
    EXPECT_EQ(server->Port(), port);
    EXPECT_EQ(server->AuthToken(), token);
    EXPECT_TRUE(QFile::exists(lockPath));

    ShutdownAgentServers();
    EXPECT_EQ(CurrentAgentServer(), nullptr);
    EXPECT_EQ(CurrentAgentHttpEndpoint(), nullptr);
    EXPECT_FALSE(IsAgentServerRunning());
    EXPECT_FALSE(QFile::exists(lockPath));
    // Shutting down removes the server's own lock file and leaves that of the other live process.
    EXPECT_TRUE(QFile::exists(LockFolder() + QStringLiteral("/1004.lock")));

    // The log may name the header that carried the token but not its value. The token is looked
    // for as it is and in upper case, as a logged header might have been changed in case.
    const QByteArray log = LogText();
    EXPECT_TRUE(log.contains("handshake header: x-claude-code-ide-authorization")) << log.data();
    EXPECT_TRUE(log.contains("lock file written: "));
    EXPECT_TRUE(log.contains("removing stale lock file: 1001.lock"));
    EXPECT_FALSE(log.contains(token.toUtf8()));
    EXPECT_FALSE(log.contains(token.toUpper().toUtf8()));
}

// The HTTP endpoint's statuses with curl, as a table.
TEST_F(AgentServerTest, HttpEndpointStatuses) {
    StartAgentServers();
    TClaudeCodeHttpMcp* http = CurrentAgentHttpEndpoint();
    ASSERT_NE(http, nullptr);
    ASSERT_NE(http->Port(), 0);
    // The two servers listen on ports of their own, and the lock file is named after the WebSocket
    // one.
    ASSERT_NE(http->Port(), AgentServerPort());
    // The path plays no part: this test posts to /anything and the nesting test to /mcp.
    const QString url = QStringLiteral("http://127.0.0.1:%1/anything").arg(http->Port());
    const QString auth = QStringLiteral("x-ide-auth: ") + http->Token();
    const QString authUpper = QStringLiteral("x-ide-auth: ") + http->Token().toUpper();
    // The endpoint offers just these two of the tools. They are taken from the full table, so
    // descriptions, schemas and order must agree with what the WebSocket side lists.
    const TMcpJson expectedTools = [] {
        TMcpJson tools = TMcpJson::array();
        for (const auto& t : TClaudeCodeMcpServer::BuildToolList())
            if (t["name"] == "search_php_symbols" || t["name"] == "ide_info")
                tools.push_back(t);
        return tools;
    }();

    struct TCase {
        const char* What;
        QString Method;
        QString Header;
        QByteArray Body;
        int Status;
        // What the body must hold: empty for none; "json" checks parsed below.
        std::function<void(const QByteArray&)> Check;
    };
    // Problems with the request itself get an HTTP status: 401 for the token, 405 for the method.
    // Once a POST is let in, bad JSON, unknown methods and failing tools all answer 200 and carry
    // the error in the body. A notification gets 202 and an empty body.
    const std::vector<TCase> cases = {
        {"no token", "POST", QString(), R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 401,
         [](const QByteArray& b) { EXPECT_EQ(b, "Unauthorized"); }},
        {"wrong token", "POST", QStringLiteral("x-ide-auth: nope"),
         R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 401, nullptr},
        {"GET", "GET", auth, QByteArray(), 405, nullptr},
        {"PUT", "PUT", auth, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 405, nullptr},
        {"notification", "POST", auth, R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
         202, [](const QByteArray& b) { EXPECT_TRUE(b.isEmpty()); }},
        {"tools/list, token in other case", "POST", authUpper,
         R"({"jsonrpc":"2.0","id":"t","method":"tools/list"})", 200,
         [&](const QByteArray& b) {
             const TMcpJson j = TMcpJson::parse(b.toStdString());
             EXPECT_EQ(j["id"], "t");
             EXPECT_EQ(j["result"]["tools"], expectedTools);
         }},
        {"not JSON", "POST", auth, "{oops", 200,
         [](const QByteArray& b) { EXPECT_EQ(b, McpParseErrorText()); }},
        {"unknown method", "POST", auth, R"({"jsonrpc":"2.0","id":3,"method":"nope"})", 200,
         [](const QByteArray& b) {
             const TMcpJson j = TMcpJson::parse(b.toStdString());
             EXPECT_EQ(j["error"]["code"], -32601);
             EXPECT_EQ(j["error"]["message"], "Method not found: nope");
         }},
        {"ide_info", "POST", auth,
         R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"ide_info"}})", 200,
         [](const QByteArray& b) {
             const TMcpJson j = TMcpJson::parse(b.toStdString());
             EXPECT_FALSE(j["result"].contains("isError"));
             EXPECT_TRUE(
                 j["result"]["content"][0]["text"].get<std::string>().starts_with("# IDE name"));
         }},
        {"search without symbol", "POST", auth,
         R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"search_php_symbols","arguments":{"symbol":""}}})",
         200,
         [](const QByteArray& b) {
             const TMcpJson j = TMcpJson::parse(b.toStdString());
             EXPECT_EQ(j["result"]["isError"], true);
             EXPECT_EQ(j["result"]["content"][0]["text"], "symbol parameter is required");
         }},
        {"other tool", "POST", auth,
         R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"openFile"}})", 200,
         [](const QByteArray& b) {
             const TMcpJson j = TMcpJson::parse(b.toStdString());
             EXPECT_EQ(j["result"]["isError"], true);
             EXPECT_EQ(j["result"]["content"][0]["text"], "Unknown tool: openFile");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // curl is told to write a newline and the status code after the body, so one output
        // carries both: "Unauthorized", a newline, "401".
        QStringList args{QStringLiteral("-s"),
                         QStringLiteral("-X"),
                         c.Method,
                         QStringLiteral("-w"),
                         QStringLiteral("\n%{http_code}"),
                         url};
        if (!c.Header.isEmpty())
            args << QStringLiteral("-H") << c.Header;
        if (!c.Body.isEmpty())
            args << QStringLiteral("-H") << QStringLiteral("Content-Type: application/json")
                 << QStringLiteral("--data-binary") << QString::fromUtf8(c.Body);
        const QByteArray out = RunClient(QStringLiteral("curl"), args, 30000);
        // The last newline is the one added by curl, so a body with line breaks of its own is
        // still cut in the right place.
        const qsizetype nl = out.lastIndexOf('\n');
        ASSERT_GE(nl, 0) << out.data();
        EXPECT_EQ(out.mid(nl + 1).toInt(), c.Status);
        if (c.Check)
            c.Check(out.left(nl));
    }
    const QByteArray log = LogText();
    EXPECT_TRUE(log.contains("http-mcp: rejected request with bad auth"));
    EXPECT_TRUE(
        log.contains("http<< {\"jsonrpc\":\"2.0\",\"id\":\"t\",\"method\":\"tools/list\"}"));
    // The request bodies are logged word for word, but the token from the header must not appear.
    EXPECT_FALSE(log.contains(http->Token().toUtf8()));
}

// The SDK's Streamable HTTP client with the token header.
TEST_F(AgentServerTest, SdkClientOverHttp) {
    StartAgentServers();
    TClaudeCodeHttpMcp* http = CurrentAgentHttpEndpoint();
    ASSERT_NE(http, nullptr);
    const TMcpJson r = RunNode(
        "sdkclient.mjs", {QStringLiteral("http"), QString::number(http->Port()), http->Token()});
    SCOPED_TRACE(r.dump());
    ASSERT_FALSE(r.contains("failed"));
    EXPECT_EQ(r["server"]["name"], (AppTitle + QStringLiteral(" extras")).toStdString());
    // The two tools of the endpoint, filtered from the full table with the order kept, since the
    // lists are compared element by element.
    std::vector<std::string> expected;
    for (const auto& name : ToolNames(TClaudeCodeMcpServer::BuildToolList()))
        if (name == "search_php_symbols" || name == "ide_info")
            expected.push_back(name);
    EXPECT_EQ(r["tools"].get<std::vector<std::string>>(), expected);
    if (r["calls"].contains("ide_info")) {
        EXPECT_EQ(r["calls"]["ide_info"]["isError"], false);
        EXPECT_TRUE(r["calls"]["ide_info"]["text"].get<std::string>().starts_with("# IDE name"));
    }
    EXPECT_EQ(r["unknown"]["text"], "Unknown tool: noSuchTool");
    // An empty symbol is a tool error with a text to read, as in the table of statuses, here seen
    // through the SDK's client.
    EXPECT_EQ(r["noSymbol"]["isError"], true);
    EXPECT_EQ(r["noSymbol"]["text"], "symbol parameter is required");
}

} // namespace
