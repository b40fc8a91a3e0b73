#include "agents/agentbridge.h"

#include "agents/claudecodemcp.h"

TIDEAgentBridge::TIDEAgentBridge(const QString& WorkDir)
    : FImpl(std::make_unique<TClaudeCodeMcpServer>()), FWorkDir(WorkDir) {
    FImpl->SetWorkspaceOverride(WorkDir);
}
TIDEAgentBridge::~TIDEAgentBridge() = default;
TMcpJson TIDEAgentBridge::Tools() const { return TMcpJson::array(); }
bool TIDEAgentBridge::Call(const QString&, const QString& ToolName, const QString&,
                           const TMcpJson*, TMcpJson& Result) {
    Result = ToolErrorResult(QStringLiteral("Unknown tool: ") + ToolName);
    return true;
}
void TIDEAgentBridge::CancelRequest(const QString&) {}
void TIDEAgentBridge::SetReloadEnabled(bool Enabled) { FImpl->SetAgentReloadEnabled(Enabled); }
QString ResolveSessionPath(const QString&, const QString& Text) { return Text; }
