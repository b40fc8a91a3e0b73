// The WebSocket server's round trip as an agent meets it: 1,000 tools/call of getWorkspaceFolders
// by the MCP SDK's client (median and 99th percentile), and one 10 MB text frame read, unmasked,
// parsed and answered.
#include "agents/claudecodemcp.h"
#include "shell/appfolders.h"
#include "tests/support/benchgoal.h"
#include "tests/support/eventwait.h"
#include "tests/support/privatehome.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <random>

namespace {

// Shared by both benchmarks, so the second does not pay for another start.
std::unique_ptr<TClaudeCodeMcpServer> GServer;

// Null when the start fails; nothing is kept then, so the next call tries again.
TClaudeCodeMcpServer* Server() {
    if (!GServer) {
        GServer = std::make_unique<TClaudeCodeMcpServer>();
        if (!GServer->Start())
            GServer.reset();
    }
    return GServer.get();
}

void BM_SdkToolCalls(benchmark::State& State) {
    TClaudeCodeMcpServer* server = Server();
    if (!server) {
        State.SkipWithError("the server did not start");
        return;
    }
    // The time of this loop includes starting node. The figures that matter are measured by the
    // client and passed on as counters.
    for (auto _ : State) {
        QProcess node;
        node.start(QStringLiteral("node"),
                   {QDir(QStringLiteral(CORVEL_SOURCE_DIR))
                        .absoluteFilePath(QStringLiteral("agents/tests/clients/sdkclient.mjs")),
                    QStringLiteral("ws"), QString::number(server->Port()), server->AuthToken(),
                    QStringLiteral("1000")});
        // The server runs in this same process, so the wait must let its events run; blocking
        // until node ends would leave the calls unanswered.
        if (!node.waitForStarted(10000) ||
            !WaitUntil([&] { return node.state() == QProcess::NotRunning; }, 300000)) {
            State.SkipWithError("node did not run");
            return;
        }
        // Parsing with exceptions off turns bad output into a value that is not an object, which
        // the next test catches.
        const TMcpJson r =
            TMcpJson::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
        if (!r.is_object() || !r.contains("median")) {
            // Static, so the characters behind the pointer outlive this block.
            static std::string why;
            why = "the client failed: " + r.dump();
            State.SkipWithError(why.c_str());
            return;
        }
        State.counters["median_ms"] = r["median"].get<double>();
        State.counters["p99_ms"] = r["p99"].get<double>();
    }
}
BENCHMARK(BM_SdkToolCalls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A masked client frame of Text.
QByteArray ClientFrame(const QByteArray& Text) {
    QByteArray frame;
    // The final-fragment bit with the text opcode, then the mask bit with 127, which announces a
    // 64-bit length. That form is meant for payloads above 65,535 bytes, so this helper suits only
    // large texts.
    frame.append(char(0x81));
    frame.append(char(0x80 | 127));
    const quint64 n = quint64(Text.size());
    // The length goes out with its highest byte first, as WebSocket requires.
    for (int shift = 56; shift >= 0; shift -= 8)
        frame.append(char((n >> shift) & 0xFF));
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    const qsizetype head = frame.size();
    frame.append(Text);
    // Taken after the last append, which may move the buffer. The payload starts at byte 14: 2
    // header, 8 length and 4 mask bytes.
    char* d = frame.data() + head;
    for (qsizetype i = 0; i < Text.size(); ++i)
        d[i] = char(d[i] ^ mask[i % 4]);
    return frame;
}

void BM_TenMegabyteFrame(benchmark::State& State) {
    TClaudeCodeMcpServer* server = Server();
    if (!server) {
        State.SkipWithError("the server did not start");
        return;
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->Port());
    if (!WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        State.SkipWithError("no connection");
        return;
    }
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server->Port()) +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                 "dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 "Sec-WebSocket-Version: 13\r\nx-claude-code-ide-authorization: " +
                 server->AuthToken().toUtf8() + "\r\n\r\n");
    QByteArray in;
    const auto readSome = [&] {
        in.append(socket.readAll());
        // Returns false so that "||" goes on to test the bytes just added.
        return false;
    };
    if (!WaitUntil([&] { return readSome() || in.contains("\r\n\r\n"); })) {
        State.SkipWithError("no handshake");
        return;
    }
    // Only the handshake is cut off; bytes that came after it stay.
    in.remove(0, in.indexOf("\r\n\r\n") + 4);
    QByteArray text = "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\",\"params\":{\"pad\":\"";
    // The 3 bytes left out are the closing quote and braces, so the message is exactly 10,485,760
    // bytes.
    text.append(10 * 1024 * 1024 - text.size() - 3, 'a');
    text.append("\"}}");
    // Built once outside the loop, so masking on the client side is not timed.
    const QByteArray frame = ClientFrame(text);
    for (auto _ : State) {
        socket.write(frame);
        // The answer: a small text frame with the ping's id.
        if (!WaitUntil([&] { return readSome() || in.contains("\"id\":9"); }, 60000)) {
            State.SkipWithError("no answer");
            return;
        }
        // Without this the old answer would satisfy the next wait at once.
        in.clear();
    }
}
BENCHMARK(BM_TenMegabyteFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is built, so this comes first. A value already set
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // The folders are redirected before InitAppFolders and before any server starts, so the run
    // uses the temporary home.
    PutUserFoldersUnder(home.path());
    qputenv("CLAUDE_CONFIG_DIR", home.filePath(QStringLiteral("claude")).toLocal8Bit());
    InitAppFolders();
    benchmark::Initialize(&argc, argv);
    // Names must match the benchmark functions, and "median_ms" the counter set in
    // BM_SdkToolCalls.
    const int code = benchgoal::RunBenchmarks(
        {{"BM_SdkToolCalls", "median_ms", 5}, {"BM_TenMegabyteFrame", "", 200}});
    // Destroyed while the application and temporary folder still exist; as a global it would
    // otherwise outlive both.
    GServer.reset();
    return code;
}
