/*
 * Answers JSON-RPC messages sent by HTTP POST on a random local port, for callers that present the
 * endpoint's token. A request goes through HandleRequest, which checks it and sends the answer, to
 * Process, which picks the reply by method name, and for a tool call on to CallExtraTool. Failures
 * inside a tool come back as tool results, other exceptions as status 500. One global pointer
 * holds the running endpoint; the free functions at the end start it, hand it out and free it.
 */
#include "agents/claudecodehttp.h"

#include "agents/claudecodemcp.h"
#include "assistant/aiidetools.h"
#include "terminal/agentlog.h"
#include "terminal/mcpmessages.h"
#include "webserver/httpserver.h"

#include <QRandomGenerator>
#include <QUuid>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace {

std::unique_ptr<TClaudeCodeHttpMcp> GEndpoint;

// The readable name of an exception's class.
QString ClassName(const std::exception& E) {
    const char* mangled = typeid(E).name();
    int status = 0;
    // The demangled name is allocated with malloc, hence the free below, which accepts null. When
    // demangling fails the raw name is used.
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

// The two extra tools as the editor tools describe them.
TMcpJson ExtraTools() {
    // Filtered from the full list rather than written out again, so both servers describe these
    // tools alike. A tool without a name reads as "" and is left out.
    TMcpJson tools = TMcpJson::array();
    for (const auto& tool : TClaudeCodeMcpServer::BuildToolList()) {
        const std::string name = tool.value("name", std::string());
        if (name == "search_php_symbols" || name == "ide_info")
            tools.push_back(tool);
    }
    return tools;
}

// One tool's result. The tools run here, on the main thread, like every editor tool.
TMcpJson CallExtraTool(const QString& Name, const TMcpJson& Arguments) {
    // An exception from a tool becomes an error result inside a normal reply with status 200, so
    // the agent can read the reason. HandleRequest's own catch would give it only "Internal
    // error".
    try {
        if (Name == QLatin1String("search_php_symbols")) {
            const QString symbol = McpStringArg(Arguments, "symbol");
            if (symbol.isEmpty())
                return ToolErrorResult(QStringLiteral("symbol parameter is required"));
            return ToolTextResult(SearchPhpSymbols(symbol));
        }
        if (Name == QLatin1String("ide_info"))
            return ToolTextResult(BuildIdeInfo(McpStringArg(Arguments, "keywords")));
    } catch (const std::exception& e) {
        return ToolErrorResult(QStringLiteral("Tool failed: ") + QString::fromUtf8(e.what()));
    }
    return ToolErrorResult(QStringLiteral("Unknown tool: ") + Name);
}

void AnswerText(THttpExchange& Exchange, int Status, const QByteArray& Text) {
    Exchange.Response.Status = Status;
    Exchange.Response.ContentType = "text/plain; charset=utf-8";
    Exchange.Response.Body = Text;
}

} // namespace

// A new token for each object: one read from an earlier endpoint is refused by the next.
TClaudeCodeHttpMcp::TClaudeCodeHttpMcp()
    : FToken(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

TClaudeCodeHttpMcp::~TClaudeCodeHttpMcp() {
    // The flag is set before Stop, so a request still handled during the stop gets a 503. The
    // server must stop before the members go, because its handler captures this.
    FShuttingDown = true;
    if (FServer)
        FServer->Stop();
}

bool TClaudeCodeHttpMcp::Start() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        // bounded excludes its upper limit, so the ports run from 30000 to 59999. A failed bind
        // draws another, up to 20 times.
        const quint16 port = quint16(30000 + QRandomGenerator::global()->bounded(30000));
        auto server = std::make_unique<THttpServer>();
        server->AutoStartSessions = false;
        if (!server->Start(port)) {
            WriteAgentLog(QStringLiteral("http-mcp bind failed on port ") + QString::number(port) +
                          QStringLiteral(": ") + server->ErrorText());
            continue;
        }
        server->OnRequest = [this](const std::shared_ptr<THttpExchange>& Exchange) {
            HandleRequest(Exchange);
        };
        // FServer and FPort are set only after a successful start; until then Port() gives 0.
        FServer = std::move(server);
        FPort = port;
        WriteAgentLog(QStringLiteral("=== http-mcp server started on 127.0.0.1:") +
                      QString::number(port) + QStringLiteral(" ==="));
        return true;
    }
    WriteAgentLog(QStringLiteral("=== http-mcp server FAILED to start ==="));
    return false;
}

// The order of the checks decides the answer: a GET with a wrong token gets 401, not 405, so a
// caller without the token learns nothing about the methods. Every branch only fills the response,
// and the one Send at the end delivers it.
void TClaudeCodeHttpMcp::HandleRequest(const std::shared_ptr<THttpExchange>& Exchange) {
    THttpExchange& x = *Exchange;
    if (FShuttingDown) {
        AnswerText(x, 503, "Shutting down");
    } else if (QString::fromUtf8(x.Request.Header("x-ide-auth"))
                   .compare(FToken, Qt::CaseInsensitive) != 0) {
        WriteAgentLog(QStringLiteral("http-mcp: rejected request with bad auth"));
        AnswerText(x, 401, "Unauthorized");
    } else if (x.Request.Method.toUpper() != "POST") {
        AnswerText(x, 405, "Method Not Allowed");
    } else {
        try {
            WriteAgentLog(
                McpTrafficLine(TMcpTraffic::HttpRequest, QString::fromUtf8(x.Request.Body)));
            int status = 200;
            // Process sets status through the reference. On 202 the reply is empty and neither
            // stored nor logged.
            const QByteArray reply = Process(x.Request.Body, status);
            x.Response.Status = status;
            // Also on a 202: with no type the server would send a page of its own as the body.
            x.Response.ContentType = "application/json; charset=utf-8";
            if (status == 200) {
                x.Response.Body = reply;
                WriteAgentLog(McpTrafficLine(TMcpTraffic::HttpResponse, QString::fromUtf8(reply)));
            }
        } catch (const std::exception& e) {
            WriteAgentLog(QStringLiteral("http-mcp EXCEPTION: ") + ClassName(e) +
                          QStringLiteral(": ") + QString::fromUtf8(e.what()));
            // Starts from an empty response, so that no JSON type or partial body is left beside
            // the 500. The exception's text goes to the log alone.
            x.Response = THttpResponse();
            AnswerText(x, 500, "Internal error");
        }
    }
    x.Send();
}

QByteArray TClaudeCodeHttpMcp::Process(const QByteArray& Body, int& Status) {
    Status = 200;
    const TMcpMessage m = ParseMcpMessage(Body);
    // Tested before the id: an unreadable body has no id either, and would otherwise pass for a
    // notification and get a silent 202. The parse error goes out with status 200.
    if (!m.IsObject)
        return McpParseErrorText();
    // Nothing without an id is carried out, not even a "tools/call".
    if (!m.HasId) {
        Status = 202;
        return {};
    }
    const QString& method = m.Method;
    TMcpJson response;
    if (method == QLatin1String("initialize")) {
        response =
            McpResultResponse(m.IdKey, McpInitializeResult(TMcpServerKind::HttpEndpoint, m.Params));
    } else if (method == QLatin1String("ping")) {
        response = McpResultResponse(m.IdKey, TMcpJson::object());
    } else if (method == QLatin1String("tools/list")) {
        TMcpJson result = TMcpJson::object();
        result["tools"] = ExtraTools();
        response = McpResultResponse(m.IdKey, result);
    } else if (method == QLatin1String("tools/call")) {
        response = McpResultResponse(m.IdKey, CallExtraTool(McpToolName(m), McpToolArguments(m)));
    } else {
        response = McpMethodNotFound(TMcpServerKind::HttpEndpoint, m.IdKey, method);
    }
    return McpJsonUtf8(response);
}

TClaudeCodeHttpMcp* CurrentAgentHttpEndpoint() {
    return GEndpoint.get();
}

void StartAgentHttpEndpoint() {
    if (GEndpoint)
        return;
    auto endpoint = std::make_unique<TClaudeCodeHttpMcp>();
    // Stored only once it listens, so a non-null GEndpoint has a port. A failed one is destroyed
    // here, and the next call tries again.
    if (endpoint->Start())
        GEndpoint = std::move(endpoint);
}

void FreeAgentHttpEndpoint() {
    // Moved out of the global first, so CurrentAgentHttpEndpoint already gives null while the
    // server stops.
    std::unique_ptr<TClaudeCodeHttpMcp> endpoint = std::move(GEndpoint);
    endpoint.reset();
}
