// The connected agent follows the editor in the assembled program: the WebSocket server started
// as an agent launch starts it, the MCP SDK's client (node, agents/tests/oracle) connected with
// the lock file's token as the agent connects, then the document tabs clicked and lines selected
// with real keys and mouse clicks. Each burst of changes reaches the client as one
// "selection_changed" naming the active document and what is selected in it.
#include "agents/claudecodemcp.h"
#include "app/program.h"
#include "app/tests/inspectorsteps.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <vector>

namespace agent_selection {

using TJson = nlohmann::ordered_json;

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// The agent's configuration folder (the lock files) lies in the test's folder.
const bool ConfigFolderSet = BeforeTestProgram(
    [] { qputenv("CLAUDE_CONFIG_DIR", (TestHome() + S("/claude-config")).toLocal8Bit()); });

// The SDK's client watching the server: every notification it was handed, in order.
class TWatchingAgent {
public:
    std::vector<TJson> Notifications;
    bool Connected = false;
    QByteArray Errors;

    TWatchingAgent(quint16 Port, const QString& Token) {
        const QString script =
            QDir(S(CORVEL_SOURCE_DIR)).absoluteFilePath(S("agents/tests/clients/sdkclient.mjs"));
        QObject::connect(&FNode, &QProcess::readyReadStandardOutput, [this] { Read(); });
        QObject::connect(&FNode, &QProcess::readyReadStandardError,
                         [this] { Errors += FNode.readAllStandardError(); });
        FNode.start(S("node"), {script, S("ws"), QString::number(Port), Token, S("watch")});
    }
    ~TWatchingAgent() {
        FNode.closeWriteChannel();
        if (!FNode.waitForFinished(10000))
            FNode.kill();
        FNode.waitForFinished(5000);
    }
    int Count() const { return int(Notifications.size()); }
    const TJson& Last() const { return Notifications.back(); }

private:
    QProcess FNode;
    QByteArray FPending;
    void Read() {
        FPending += FNode.readAllStandardOutput();
        for (qsizetype nl; (nl = FPending.indexOf('\n')) >= 0;) {
            const TJson line =
                TJson::parse(FPending.left(nl).toStdString(), nullptr, /*allow_exceptions=*/false);
            FPending.remove(0, nl + 1);
            if (line.is_object() && line.contains("connected"))
                Connected = true;
            else if (line.is_object() && line.contains("failed"))
                Errors += QByteArray::fromStdString(line.dump());
            else
                Notifications.push_back(line);
        }
    }
};

TJson Point(int Line, int Character) {
    return TJson{{"line", Line}, {"character", Character}};
}

TEST(AgentSelection, SelectionAndDocumentChangesReachTheConnectedAgentOncePerBurst) {
    if (QStandardPaths::findExecutable(S("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    TLarkwell& window = TestProgram().Window();
    window.showMaximized();
    QApplication::setActiveWindow(&window);

    const QString work = TestHome() + S("/selection-work");
    const QString a = work + S("/bad.php");
    const QString b = work + S("/good.php");
    WriteFileAt(a, "<?php\necho 'bad';\n");
    WriteFileAt(b, "<?php\n$first = 1;\n$second = 2;\n$third = 3;\n");
    TChildForm* formA = OpenTestFile(a);
    TChildForm* formB = OpenTestFile(b);
    ASSERT_NE(formA, nullptr);
    ASSERT_NE(formB, nullptr);
    ASSERT_TRUE(ClickDocumentTab(S("bad.php")));
    ASSERT_TRUE(WaitUntil([&] { return ChildFormManager->ActiveChild() == formA; }));

    // The server an agent launch starts, and its token from the lock file on disk.
    StartAgentServers();
    TClaudeCodeMcpServer* server = CurrentAgentServer();
    ASSERT_NE(server, nullptr);
    QFile lock(server->LockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << server->LockFilePath().toStdString();
    const TJson lockJson = TJson::parse(lock.readAll().toStdString(), nullptr, false);
    ASSERT_TRUE(lockJson.is_object());
    const QString token = QString::fromStdString(lockJson.value("authToken", std::string()));

    // Connected: the selection of the moment is pushed once.
    TWatchingAgent agent(server->Port(), token);
    ASSERT_TRUE(WaitUntil([&] { return agent.Count() == 1 || !agent.Errors.isEmpty(); }, 60000))
        << agent.Errors.toStdString();
    ASSERT_TRUE(agent.Connected) << agent.Errors.toStdString();
    EXPECT_EQ(agent.Last()["method"], "selection_changed");
    EXPECT_EQ(agent.Last()["params"]["filePath"], a.toStdString());

    // A pause after the last change far longer than any burst takes: the burst stays one burst
    // however slowly this machine runs it.
    server->SetSelectionDelay(3000);

    // Burst one: the other document's tab clicked, then its second and third lines selected
    // with the keys.
    ASSERT_TRUE(ClickDocumentTab(S("good.php")));
    ASSERT_TRUE(WaitUntil([&] { return ChildFormManager->ActiveChild() == formB; }));
    TCustomEasyEdit* editB = formB->Editor();
    PressKey(editB, Qt::Key_Home, Qt::ControlModifier);
    PressKey(editB, Qt::Key_Down);
    PressKey(editB, Qt::Key_Down, Qt::ShiftModifier);
    PressKey(editB, Qt::Key_End, Qt::ShiftModifier);
    ASSERT_TRUE(WaitUntil([&] { return agent.Count() >= 2; }, 30000));
    EXPECT_EQ(agent.Count(), 2);
    {
        const TJson& p = agent.Last()["params"];
        SCOPED_TRACE(p.dump());
        EXPECT_EQ(agent.Last()["method"], "selection_changed");
        EXPECT_EQ(p["filePath"], b.toStdString());
        EXPECT_EQ(p["text"], "$first = 1;\n$second = 2;");
        EXPECT_EQ(p["selection"]["start"], Point(1, 0));
        EXPECT_EQ(p["selection"]["end"], Point(2, 12));
        EXPECT_EQ(p["selection"]["isEmpty"], false);
    }

    // Burst two: back to the first document, the caret put on its second line with the mouse.
    ASSERT_TRUE(ClickDocumentTab(S("bad.php")));
    ASSERT_TRUE(WaitUntil([&] { return ChildFormManager->ActiveChild() == formA; }));
    ClickText(formA->Editor(), QPoint(5, 1), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return agent.Count() >= 3; }, 30000));
    EXPECT_EQ(agent.Count(), 3);
    {
        const TJson& p = agent.Last()["params"];
        SCOPED_TRACE(p.dump());
        EXPECT_EQ(p["filePath"], a.toStdString());
        EXPECT_EQ(p["text"], "");
        EXPECT_EQ(p["selection"]["start"], Point(1, 5));
        EXPECT_EQ(p["selection"]["end"], Point(1, 5));
        EXPECT_EQ(p["selection"]["isEmpty"], true);
    }

    // A tab click alone: the other document's selection, as it was left there.
    ASSERT_TRUE(ClickDocumentTab(S("good.php")));
    ASSERT_TRUE(WaitUntil([&] { return agent.Count() >= 4; }, 30000));
    EXPECT_EQ(agent.Count(), 4);
    {
        const TJson& p = agent.Last()["params"];
        SCOPED_TRACE(p.dump());
        EXPECT_EQ(p["filePath"], b.toStdString());
        EXPECT_EQ(p["text"], "$first = 1;\n$second = 2;");
        EXPECT_EQ(p["selection"]["start"], Point(1, 0));
        EXPECT_EQ(p["selection"]["end"], Point(2, 12));
    }

    // Nothing more follows a burst once it was sent.
    server->SetSelectionDelay(250);
    RunEventsFor(1000);
    EXPECT_EQ(agent.Count(), 4);
    EXPECT_TRUE(agent.Errors.isEmpty()) << agent.Errors.toStdString();
    CloseAllTestDocuments();
    ShutdownAgentServers();
}

} // namespace agent_selection
