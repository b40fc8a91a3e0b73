#include "agents/claudecodehttp.h"

#include "webserver/httpserver.h"

#include <QUuid>

TClaudeCodeHttpMcp::TClaudeCodeHttpMcp()
    : FToken(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}
TClaudeCodeHttpMcp::~TClaudeCodeHttpMcp() = default;
bool TClaudeCodeHttpMcp::Start() { return false; }
TClaudeCodeHttpMcp* CurrentAgentHttpEndpoint() { return nullptr; }
