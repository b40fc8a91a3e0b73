#pragma once
// The Claude Code agent's second server: plain HTTP MCP on 127.0.0.1 (the built server's
// framing, webserver/httpserver.h), the token in the header "x-ide-auth", offering only the two
// extra tools "search_php_symbols" and "ide_info". Started by StartAgentServers with the
// WebSocket server, freed by ShutdownAgentServers.
#include <QObject>
#include <QString>

#include <memory>

class THttpServer;

class TClaudeCodeHttpMcp : public QObject {
    Q_OBJECT
public:
    TClaudeCodeHttpMcp();
    ~TClaudeCodeHttpMcp() override;
    bool Start();
    quint16 Port() const { return FPort; }
    const QString& Token() const { return FToken; }

private:
    std::unique_ptr<THttpServer> FServer;
    quint16 FPort = 0;
    QString FToken;
    bool FShuttingDown = false;
};

// The process's HTTP endpoint, or none.
TClaudeCodeHttpMcp* CurrentAgentHttpEndpoint();
