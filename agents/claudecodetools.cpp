#include "agents/claudecodemcp.h"

#include "agents/agenttools.h"

TMcpJson TClaudeCodeMcpServer::BuildToolList() { return TMcpJson::array(); }

bool TClaudeCodeMcpServer::CallTool(TWsConn*, const QString&, const TMcpJson*,
                                    const QString& ToolName, TMcpJson& Result) {
    Result = ToolErrorResult(QStringLiteral("Unknown tool: ") + ToolName);
    return true;
}

TMcpJson TClaudeCodeMcpServer::SelectionSnapshot(bool& HasEditor) {
    HasEditor = false;
    return TMcpJson::object();
}

void TClaudeCodeMcpServer::CancelDiffsOfRequest(const QString&) {}
void TClaudeCodeMcpServer::CancelDiffsOfConnection(TWsConn*) {}
void TClaudeCodeMcpServer::ReloadTick() {}
