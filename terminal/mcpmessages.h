#pragma once
// The JSON-RPC 2.0 messages the three MCP servers share (the WebSocket server of the Claude Code
// agent, its HTTP endpoint for the extra tools, and the server of each Codex session): reading an
// incoming message, the request keys that tie a cancellation to its request, result and error
// responses, tool descriptions and tool results, the "initialize" answer of each server, and the
// texts the servers write to the agent log for their traffic.
//
// Plain functions without shared state: any server thread may call them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

using TMcpJson = nlohmann::ordered_json;

// Which of the three servers answers; they differ in a few answers of the common methods.
enum class TMcpServerKind {
    // The WebSocket server of the Claude Code agent.
    WebSocket,
    // The HTTP endpoint with the two extra tools for the same agent.
    HttpEndpoint,
    // The HTTP server of one Codex session.
    Codex,
};

// The deepest nesting of arrays and objects an incoming message may have. Deeper text is refused
// while it is parsed, before anything walks it: dumping a value (its request key, the log) and
// copying it (a tool's arguments) recurse once per level, and a message nested 100,000 deep
// would overflow the stack.
constexpr int McpMaxJsonDepth = 512;

// Parses untrusted JSON text: discarded when it is not JSON or nests deeper than
// McpMaxJsonDepth (TooDeep then tells which).
TMcpJson McpParseUntrusted(const char* Begin, const char* End, bool* TooDeep = nullptr);

// An incoming message as the servers read it.
struct TMcpMessage {
    // False when the text is not a JSON object; the rest is then empty.
    bool IsObject = false;
    // The text nests deeper than McpMaxJsonDepth (IsObject is false then).
    bool TooDeep = false;
    // Whether the message has an "id" member (of any type). A message without one is a
    // notification.
    bool HasId = false;
    // The request key: the "id" as compact JSON text (a number as its digits, a string with its
    // quotes); empty without an "id".
    QString IdKey;
    // "method" when it is a string, else empty.
    QString Method;
    bool HasMethod = false;
    // "params" when it is an object, else an empty object.
    TMcpJson Params = TMcpJson::object();
    bool HasParams = false;
};

// Reads a message from its UTF-8 text (what arrives over the socket or as an HTTP body). Text
// that is not JSON, JSON that is not an object, or JSON nested too deep gives IsObject false.
TMcpMessage ParseMcpMessage(const QByteArray& Utf8);
TMcpMessage ParseMcpMessage(const QString& Text);

// The request key of a JSON value: its compact JSON text.
QString McpRequestKey(const TMcpJson& Value);
// The key of the request a "notifications/cancelled" names: the "requestId" of its "params"
// as a request key; empty when there is none.
QString McpCancelledRequestKey(const TMcpMessage& Message);
// The "id" of an answer from a request key: the key parsed back, so that numbers stay numbers
// and strings strings; null for an empty key or one that is not JSON.
TMcpJson McpIdFromKey(const QString& Key);

// "arguments" of a tools/call's params when it is an object, else an empty object (the tools
// treat a missing or mistyped "arguments" as no arguments). HasArguments tells which.
TMcpJson McpToolArguments(const TMcpMessage& Message, bool* HasArguments = nullptr);
// A string member of a tool's arguments; empty when Args is not an object or the member is
// missing or not a string.
QString McpStringArg(const TMcpJson& Args, const char* Name);
// "name" of a tools/call's params when it is a string, else empty.
QString McpToolName(const TMcpMessage& Message);

// {"jsonrpc": "2.0", "id": id, "result": Result}, the id taken from the request key.
TMcpJson McpResultResponse(const QString& IdKey, const TMcpJson& Result);
// {"jsonrpc": "2.0", "id": id, "error": {"code": Code, "message": Message}}.
TMcpJson McpErrorResponse(const QString& IdKey, int Code, const QString& Message);
// {"jsonrpc": "2.0", "method": Method, "params": Params}: what the WebSocket server pushes.
TMcpJson McpNotification(const QString& Method, const TMcpJson& Params);
// The answer to a method the server does not know: code -32601 with the method named (the
// Codex server names none).
TMcpJson McpMethodNotFound(TMcpServerKind Kind, const QString& IdKey, const QString& Method);
// The answer of the HTTP servers to a message that is not a JSON object, as its exact text.
QByteArray McpParseErrorText();

// The result of "initialize" for the server: the protocol version (the client's "protocolVersion"
// from Params where the server accepts it, else "2025-06-18"), the server's capabilities and its
// name and version.
TMcpJson McpInitializeResult(TMcpServerKind Kind, const TMcpJson& Params);
// The protocol version alone.
QString McpProtocolVersion(TMcpServerKind Kind, const TMcpJson& Params);

// An element of a tools/list result: {"name", "description", "inputSchema": {"type": "object",
// "properties", "required"}}. Required is a comma-separated list of names (blank for none);
// PropertiesJson the properties as JSON object text, where anything but an object gives an empty
// object.
TMcpJson McpToolDescription(const QString& Name, const QString& Description,
                            const QString& Required, const QString& PropertiesJson);

// A successful tool result: one {"type": "text", "text"} item per text, in order, and no
// "isError".
TMcpJson ToolTextResult(const QStringList& Texts);
TMcpJson ToolTextResult(const QString& Text);
// A failed tool result: one text item with Message and "isError": true.
TMcpJson ToolErrorResult(const QString& Message);

// Compact JSON text of a message, UTF-8 (text that is not valid UTF-8 is replaced, never thrown
// on).
QByteArray McpJsonUtf8(const TMcpJson& Value);
QString McpJsonText(const TMcpJson& Value);

// The longest text written to the agent log as it stands.
constexpr int McpLogCutLength = 4000;
// A text for the agent log: up to McpLogCutLength characters as they are; a longer one cut to
// them (never inside a surrogate pair) followed by "...[" + its full length + " chars total]".
QString McpCutForLog(const QString& Text);

// Which way a logged message went.
enum class TMcpTraffic {
    // Sent over the WebSocket: ">> ".
    WebSocketSent,
    // Received over the WebSocket: "<< ".
    WebSocketReceived,
    // An HTTP request body: "http<< ".
    HttpRequest,
    // An HTTP response body: "http>> ".
    HttpResponse,
};
QString McpTrafficPrefix(TMcpTraffic Way);
// The log line's text for a message: the prefix and the text cut for the log.
QString McpTrafficLine(TMcpTraffic Way, const QString& Text);
