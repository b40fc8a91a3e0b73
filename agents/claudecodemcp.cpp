#include "agents/claudecodemcp.h"

#include "agents/claudecodehttp.h"
#include "terminal/terminalpanel.h"

#include <QTcpServer>
#include <QUuid>

// One accepted connection.
class TWsConn : public QObject {
    Q_OBJECT
public:
    bool Alive = true;
    bool Handshaked = false;
};

namespace {
TClaudeCodeMcpServer* GServer = nullptr;
} // namespace

TClaudeCodeMcpServer::TClaudeCodeMcpServer()
    : FAuthToken(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    FSelTimer.setInterval(250);
    FSelTimer.setSingleShot(true);
    FReloadTimer.setInterval(500);
    connect(&FReloadTimer, &QTimer::timeout, this, &TClaudeCodeMcpServer::ReloadTick);
    FReloadTimer.start();
}

TClaudeCodeMcpServer::~TClaudeCodeMcpServer() { Stop(); }

bool TClaudeCodeMcpServer::Start() { return false; }
void TClaudeCodeMcpServer::Stop() {}
void TClaudeCodeMcpServer::RefreshLockFile() {}
int TClaudeCodeMcpServer::ClientCount() const { return 0; }
void TClaudeCodeMcpServer::SelectionPing() {}

TClaudeCodeMcpServer* CurrentAgentServer() { return GServer; }
void StartAgentServers() {}
bool IsAgentServerRunning() { return GServer && GServer->Port() != 0; }
quint16 AgentServerPort() { return IsAgentServerRunning() ? GServer->Port() : 0; }
void ShutdownAgentServers() { ShutdownTerminals(); }
void NotifyAgentSelectionChanged() {
    if (GServer)
        GServer->SelectionPing();
}

#include "claudecodemcp.moc"
