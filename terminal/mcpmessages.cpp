/*
 * Turns the text of JSON-RPC messages into TMcpMessage values and builds the JSON of replies,
 * notifications, tool descriptions and tool results. Incoming text goes through a depth-limited
 * parser, and the fields of the message are then picked out by type, so a wrong field is left
 * unset instead of throwing. A request id travels as its JSON text, the key, and is parsed back
 * when a response is built, so it returns with the type it came with. Outgoing values become text
 * in one serializer, which the keys use too. The functions share no mutable state and can be
 * called in any order.
 */
#include "terminal/mcpmessages.h"

#include "shell/constants.h"

#include <string>

namespace {

const char* const JsonRpcVersion = "2.0";
const char* const DefaultProtocolVersion = "2025-06-18";

std::string Utf8String(const QString& Text) {
    return Text.toStdString();
}

QString FromUtf8(const std::string& Text) {
    return QString::fromStdString(Text);
}

// The last argument turns exceptions off: bad text yields a discarded value, which callers must
// test for before using it.
TMcpJson ParseOrDiscarded(const char* Begin, const char* End) {
    return TMcpJson::parse(Begin, End, nullptr, false);
}

// Thrown out of the parser at the first array or object past the limit.
struct TTooDeep {};

} // namespace

// Bad syntax and excessive nesting both return a discarded value; TooDeep, which may be null,
// tells them apart.
TMcpJson McpParseUntrusted(const char* Begin, const char* End, bool* TooDeep) {
    if (TooDeep)
        *TooDeep = false;
    // The parser itself keeps its open values on a heap stack and frees a value without
    // recursion; Depth is the number of values open around the one starting.
    const auto depthCheck = [](int Depth, TMcpJson::parse_event_t Event, TMcpJson&) {
        // Depth is 0 for the outermost value, so exactly McpMaxJsonDepth levels pass. With a limit
        // of 3, "[[[" starts at depths 0, 1 and 2, and a fourth bracket at depth 3 throws.
        if ((Event == TMcpJson::parse_event_t::object_start ||
             Event == TMcpJson::parse_event_t::array_start) &&
            Depth >= McpMaxJsonDepth)
            throw TTooDeep();
        // True keeps the value; false would drop it from the result without stopping the parse.
        return true;
    };
    try {
        // Turning the parser's exceptions off covers its own syntax errors only, so TTooDeep
        // thrown by the callback still gets out to the handler below.
        return TMcpJson::parse(Begin, End, depthCheck, false);
    } catch (const TTooDeep&) {
        if (TooDeep)
            *TooDeep = true;
        return TMcpJson(TMcpJson::value_t::discarded);
    }
}

TMcpMessage ParseMcpMessage(const QByteArray& Utf8) {
    TMcpMessage message;
    // Not const, because the parameters are moved out of it further down; from a const value the
    // move would silently become a copy.
    TMcpJson json =
        McpParseUntrusted(Utf8.constData(), Utf8.constData() + Utf8.size(), &message.TooDeep);
    // Discarded text, scalars and arrays, so also a batch of messages, end here with IsObject
    // false.
    if (!json.is_object())
        return message;
    message.IsObject = true;
    if (const auto id = json.find("id"); id != json.end()) {
        // An id of null counts as present and gets the key "null", whereas a message without an id
        // keeps HasId unset.
        message.HasId = true;
        message.IdKey = McpRequestKey(*id);
    }
    if (const auto method = json.find("method"); method != json.end() && method->is_string()) {
        message.HasMethod = true;
        message.Method = FromUtf8(method->get<std::string>());
    }
    if (const auto params = json.find("params"); params != json.end() && params->is_object()) {
        message.HasParams = true;
        // Moved, not copied: a message may carry megabytes of file text.
        message.Params = std::move(*params);
    }
    return message;
}

TMcpMessage ParseMcpMessage(const QString& Text) {
    return ParseMcpMessage(Text.toUtf8());
}

// The key is the id's JSON text, quotes included: the number 7 gives 7 and the string "7" gives
// "7" in quotes, so the two never collide.
QString McpRequestKey(const TMcpJson& Value) {
    return McpJsonText(Value);
}

// The key is built the same way as IdKey, so it can be compared with the key of the request to
// cancel. It is empty when there is no requestId.
QString McpCancelledRequestKey(const TMcpMessage& Message) {
    const auto id = Message.Params.find("requestId");
    if (id == Message.Params.end())
        return QString();
    return McpRequestKey(*id);
}

// Reverses McpRequestKey. An empty or unparsable key gives a JSON null, the id JSON-RPC uses when
// the request's own is unknown.
TMcpJson McpIdFromKey(const QString& Key) {
    if (Key.isEmpty())
        return nullptr;
    const QByteArray utf8 = Key.toUtf8();
    TMcpJson id = ParseOrDiscarded(utf8.constData(), utf8.constData() + utf8.size());
    if (id.is_discarded())
        return nullptr;
    return id;
}

// Missing arguments and arguments of another type both come back as an empty object, so lookups
// need no check; HasArguments, which may be null, tells whether real ones were there.
TMcpJson McpToolArguments(const TMcpMessage& Message, bool* HasArguments) {
    const auto arguments = Message.Params.find("arguments");
    const bool has = arguments != Message.Params.end() && arguments->is_object();
    if (HasArguments)
        *HasArguments = has;
    return has ? *arguments : TMcpJson::object();
}

QString McpToolName(const TMcpMessage& Message) {
    const auto name = Message.Params.find("name");
    if (name == Message.Params.end() || !name->is_string())
        return QString();
    return FromUtf8(name->get<std::string>());
}

TMcpJson McpResultResponse(const QString& IdKey, const TMcpJson& Result) {
    TMcpJson response = TMcpJson::object();
    response["jsonrpc"] = JsonRpcVersion;
    response["id"] = McpIdFromKey(IdKey);
    response["result"] = Result;
    return response;
}

TMcpJson McpErrorResponse(const QString& IdKey, int Code, const QString& Message) {
    TMcpJson error = TMcpJson::object();
    error["code"] = Code;
    error["message"] = Utf8String(Message);
    TMcpJson response = TMcpJson::object();
    response["jsonrpc"] = JsonRpcVersion;
    response["id"] = McpIdFromKey(IdKey);
    response["error"] = std::move(error);
    return response;
}

TMcpJson McpNotification(const QString& Method, const TMcpJson& Params) {
    TMcpJson notification = TMcpJson::object();
    notification["jsonrpc"] = JsonRpcVersion;
    notification["method"] = Utf8String(Method);
    notification["params"] = Params;
    return notification;
}

TMcpJson McpMethodNotFound(TMcpServerKind Kind, const QString& IdKey, const QString& Method) {
    const QString message = Kind == TMcpServerKind::Codex
                                ? QStringLiteral("Method not found")
                                : QStringLiteral("Method not found: ") + Method;
    return McpErrorResponse(IdKey, -32601, message);
}

QByteArray McpParseErrorText() {
    return QByteArrayLiteral(
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
}

// A Codex client asking for the default version fails the list test below but gets the same string
// back. If the default changes, the old one has to join that list to stay accepted.
QString McpProtocolVersion(TMcpServerKind Kind, const TMcpJson& Params) {
    QString client;
    if (Params.is_object()) {
        const auto version = Params.find("protocolVersion");
        if (version != Params.end() && version->is_string())
            client = FromUtf8(version->get<std::string>());
    }
    if (client.isEmpty())
        return QString::fromLatin1(DefaultProtocolVersion);
    // A Codex session's server speaks only the versions it knows; the Claude Code servers take
    // whatever the client asks for.
    if (Kind == TMcpServerKind::Codex && client != QLatin1String("2024-11-05") &&
        client != QLatin1String("2025-03-26"))
        return QString::fromLatin1(DefaultProtocolVersion);
    return client;
}

TMcpJson McpInitializeResult(TMcpServerKind Kind, const TMcpJson& Params) {
    // Starts as an object, not null, so kinds that add nothing to it still announce "tools":{}.
    TMcpJson tools = TMcpJson::object();
    QString name;
    switch (Kind) {
    case TMcpServerKind::WebSocket:
        tools["listChanged"] = true;
        name = AppTitle;
        break;
    case TMcpServerKind::HttpEndpoint:
        name = AppTitle + QStringLiteral(" extras");
        break;
    case TMcpServerKind::Codex:
        name = QStringLiteral("Quillmere IDE");
        break;
    }
    TMcpJson capabilities = TMcpJson::object();
    capabilities["tools"] = std::move(tools);
    TMcpJson serverInfo = TMcpJson::object();
    serverInfo["name"] = Utf8String(name);
    serverInfo["version"] = "1.0";
    TMcpJson result = TMcpJson::object();
    result["protocolVersion"] = Utf8String(McpProtocolVersion(Kind, Params));
    result["capabilities"] = std::move(capabilities);
    result["serverInfo"] = std::move(serverInfo);
    return result;
}

// Required is a comma-separated list: "path, line," gives ["path","line"], as blanks are trimmed
// and empty parts skipped. An empty string gives [].
TMcpJson McpToolDescription(const QString& Name, const QString& Description,
                            const QString& Required, const QString& PropertiesJson) {
    const QByteArray utf8 = PropertiesJson.toUtf8();
    TMcpJson properties = ParseOrDiscarded(utf8.constData(), utf8.constData() + utf8.size());
    // A schema whose properties are not an object would be refused by the agent as a whole.
    if (!properties.is_object())
        properties = TMcpJson::object();
    TMcpJson required = TMcpJson::array();
    for (const QString& part : Required.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            required.push_back(Utf8String(name));
    }
    TMcpJson schema = TMcpJson::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    schema["required"] = std::move(required);
    TMcpJson tool = TMcpJson::object();
    tool["name"] = Utf8String(Name);
    tool["description"] = Utf8String(Description);
    tool["inputSchema"] = std::move(schema);
    return tool;
}

TMcpJson ToolTextResult(const QStringList& Texts) {
    TMcpJson content = TMcpJson::array();
    for (const QString& text : Texts) {
        TMcpJson item = TMcpJson::object();
        item["type"] = "text";
        item["text"] = Utf8String(text);
        content.push_back(std::move(item));
    }
    TMcpJson result = TMcpJson::object();
    result["content"] = std::move(content);
    return result;
}

TMcpJson ToolTextResult(const QString& Text) {
    return ToolTextResult(QStringList{Text});
}

// A failed tool call is still a result, marked with isError, and not a JSON-RPC error as
// McpErrorResponse builds.
TMcpJson ToolErrorResult(const QString& Message) {
    TMcpJson result = ToolTextResult(Message);
    result["isError"] = true;
    return result;
}

// Without the replace handler, dump would throw on a string holding invalid UTF-8; here the bad
// bytes become U+FFFD. An indent of -1 keeps the text on one line.
QByteArray McpJsonUtf8(const TMcpJson& Value) {
    const std::string text = Value.dump(-1, ' ', false, TMcpJson::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString McpJsonText(const TMcpJson& Value) {
    return QString::fromUtf8(McpJsonUtf8(Value));
}

QString McpCutForLog(const QString& Text) {
    if (Text.size() <= McpLogCutLength)
        return Text;
    // With a limit of 10, a surrogate pair at indexes 9 and 10 moves the cut back to 9. Index cut
    // exists because the text is longer than the limit. The total appended is the uncut length in
    // UTF-16 units.
    qsizetype cut = McpLogCutLength;
    // Half a character would end the line in text that is no longer valid UTF-16.
    if (Text.at(cut - 1).isHighSurrogate() && Text.at(cut).isLowSurrogate())
        --cut;
    return Text.left(cut) + QStringLiteral("...[") + QString::number(Text.size()) +
           QStringLiteral(" chars total]");
}

QString McpTrafficPrefix(TMcpTraffic Way) {
    switch (Way) {
    case TMcpTraffic::WebSocketSent:
        return QStringLiteral(">> ");
    case TMcpTraffic::WebSocketReceived:
        return QStringLiteral("<< ");
    case TMcpTraffic::HttpRequest:
        return QStringLiteral("http<< ");
    case TMcpTraffic::HttpResponse:
        return QStringLiteral("http>> ");
    }
    // Reached only by a value outside the enumerators above.
    return QString();
}

QString McpTrafficLine(TMcpTraffic Way, const QString& Text) {
    return McpTrafficPrefix(Way) + McpCutForLog(Text);
}

// A missing argument, one of another type and an empty string all look the same to the caller.
QString McpStringArg(const TMcpJson& Args, const char* Name) {
    if (!Args.is_object())
        return QString();
    const auto it = Args.find(Name);
    if (it == Args.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}
