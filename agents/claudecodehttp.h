#pragma once
// The Claude Code agent's second server: plain HTTP MCP on 127.0.0.1 (the built server's
// framing, webserver/httpserver.h), the token in the header "x-ide-auth", offering only the two
// extra tools "search_php_symbols" and "ide_info". Started by StartAgentServers with the
// WebSocket server, freed by ShutdownAgentServers.
#include <QObject>
#include <QString>

#include <memory>

class THttpExchange;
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
    // The answer to one message (a body of a POST): Status 202 for a notification (no body),
    // else 200 and the JSON text.
    QByteArray Process(const QByteArray& Body, int& Status);
    void HandleRequest(const std::shared_ptr<THttpExchange>& Exchange);
    std::unique_ptr<THttpServer> FServer;
    quint16 FPort = 0;
    QString FToken;
    bool FShuttingDown = false;
};

// The process's HTTP endpoint, or none.
TClaudeCodeHttpMcp* CurrentAgentHttpEndpoint();
// Makes and starts the process's endpoint when there is none (none again when it cannot start).
void StartAgentHttpEndpoint();
void FreeAgentHttpEndpoint();
