/*
 * Checks how JSON-RPC messages are read and how answers, tool results, notifications and log lines
 * are built, mostly by comparing exact JSON text. ParseMcpMessage turns the text into a
 * TMcpMessage whose IdKey holds the id as JSON text, and the answer builders make the id again
 * from that key alone. The other readers take the tool name, the arguments or the cancelled
 * request from the parsed message, and treat a member of the wrong type as absent. Answers that
 * depend on the server are checked for each TMcpServerKind. The tests share no state and can run
 * in any order.
 */
#include "terminal/mcpmessages.h"

#include "shell/constants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Comparing text instead of JSON values makes the order of the members count, as well as the
// difference between 7 and "7".
std::string Dump(const TMcpJson& Value) {
    return McpJsonUtf8(Value).toStdString();
}

TMcpJson Json(const char* Text) {
    return TMcpJson::parse(Text);
}

// What a request's id becomes on its way through a server: its key, and the id of the answer
// made from that key.
struct TIdCase {
    const char* Name;
    const char* Message;
    bool HasId;
    // The id as JSON text, quotes included, so a string and a number with the same digits get
    // different keys.
    const char* Key;
    const char* Answer;
};

TEST(McpMessages, RequestIdIsEchoedWithItsType) {
    const std::vector<TIdCase> cases = {
        {"string", R"({"jsonrpc":"2.0","id":"a1","method":"ping"})", true, R"("a1")",
         R"({"jsonrpc":"2.0","id":"a1","result":{}})"},
        {"number", R"({"jsonrpc":"2.0","id":7,"method":"ping"})", true, "7",
         R"({"jsonrpc":"2.0","id":7,"result":{}})"},
        {"digits as a string", R"({"id":"7","method":"ping"})", true, R"("7")",
         R"({"jsonrpc":"2.0","id":"7","result":{}})"},
        {"escaped string", R"({"id":"q\"\\\u00e9","method":"ping"})", true, R"("q\"\\é")",
         R"({"jsonrpc":"2.0","id":"q\"\\é","result":{}})"},
        {"null", R"({"id":null,"method":"ping"})", true, "null",
         R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {"absent", R"({"jsonrpc":"2.0","method":"ping"})", false, "",
         R"({"jsonrpc":"2.0","id":null,"result":{}})"},
    };
    for (const TIdCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMcpMessage message = ParseMcpMessage(QByteArray(c.Message));
        ASSERT_TRUE(message.IsObject);
        EXPECT_EQ(message.HasId, c.HasId);
        EXPECT_EQ(message.IdKey.toStdString(), c.Key);
        // Only the key is handed over, so this shows that it carries everything needed to give the
        // id back with its type.
        EXPECT_EQ(Dump(McpResultResponse(message.IdKey, TMcpJson::object())), c.Answer);
    }
}

TEST(McpMessages, KeyThatIsNotJsonAnswersNull) {
    // "7 8" begins with a valid value, but the key has to be one JSON value and nothing more. The
    // bare a1 fails because a JSON string needs its quotes.
    for (const char* key : {"", "a1", "{\"open\":", "7 8"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(McpIdFromKey(QString::fromUtf8(key)).is_null());
    }
    // The same fallback seen through a whole answer: a bad key does not stop the error from being
    // built, it only turns the id into null.
    EXPECT_EQ(Dump(McpErrorResponse(QStringLiteral("not json"), -32601, QStringLiteral("x"))),
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"x"}})");
}

// A cancellation names its request by the JSON text of "requestId": the string "a1" matches the
// request "a1", the number 7 the request 7, and the string "7" is not the number 7.
TEST(McpMessages, CancellationMatchesItsRequestByKey) {
    // Both keys come from parsing real requests, so the test compares what a server would have
    // stored with what it gets from the cancellation.
    const QString keyA1 = ParseMcpMessage(QByteArray(R"({"id":"a1","method":"tools/call"})")).IdKey;
    const QString key7 = ParseMcpMessage(QByteArray(R"({"id":7,"method":"tools/call"})")).IdKey;
    struct TCase {
        const char* Params;
        const char* Key;
        bool MatchesA1;
        bool Matches7;
    };
    // The last row has no requestId. Its key is empty and so matches neither request, since a
    // request that has an id never gets an empty key here.
    const std::vector<TCase> cases = {
        {R"({"requestId":"a1"})", R"("a1")", true, false},
        {R"({"requestId":7})", "7", false, true},
        {R"({"requestId":"7"})", R"("7")", false, false},
        {R"({"reason":"user"})", "", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Params);
        const QByteArray text =
            QByteArray(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":)") +
            c.Params + "}";
        const TMcpMessage message = ParseMcpMessage(text);
        ASSERT_TRUE(message.IsObject);
        // A cancellation is a notification: the request it names stands in its params and must not
        // be taken for an id of its own.
        EXPECT_FALSE(message.HasId);
        const QString key = McpCancelledRequestKey(message);
        EXPECT_EQ(key.toStdString(), c.Key);
        EXPECT_EQ(key == keyA1, c.MatchesA1);
        EXPECT_EQ(key == key7, c.Matches7);
    }
    // "params" that is no object names no request.
    EXPECT_TRUE(
        McpCancelledRequestKey(ParseMcpMessage(QByteArray(R"({"method":"notifications/cancelled",)"
                                                          R"("params":["a1"]})")))
            .isEmpty());
}

TEST(McpMessages, MembersCountOnlyWithTheirType) {
    struct TCase {
        const char* Message;
        bool HasMethod;
        const char* Method;
        bool HasParams;
        bool HasArguments;
        const char* Arguments;
        const char* ToolName;
    };
    // A member of the wrong type counts as missing and does not make the message invalid.
    // Arguments given as a string stay unread even when the string holds JSON, and params given as
    // an array leave no tool name, although an object inside that array has one. The method 42
    // clears HasMethod but leaves HasParams as it is.
    const std::vector<TCase> cases = {
        {R"({"id":1,"method":"tools/call","params":{"name":"openFile","arguments":{"a":1}}})", true,
         "tools/call", true, true, R"({"a":1})", "openFile"},
        {R"({"id":1,"method":"tools/call","params":{"name":"openFile","arguments":[1,2]}})", true,
         "tools/call", true, false, "{}", "openFile"},
        {R"({"id":1,"method":"tools/call","params":{"name":"x","arguments":"{\"a\":1}"}})", true,
         "tools/call", true, false, "{}", "x"},
        {R"({"id":1,"method":"tools/call","params":{"name":5,"arguments":null}})", true,
         "tools/call", true, false, "{}", ""},
        {R"({"id":1,"method":"tools/call","params":[{"name":"openFile"}]})", true, "tools/call",
         false, false, "{}", ""},
        {R"({"id":1,"method":"tools/call"})", true, "tools/call", false, false, "{}", ""},
        {R"({"id":1,"method":42,"params":{}})", false, "", true, false, "{}", ""},
        {R"({"id":1,"method":["ping"]})", false, "", false, false, "{}", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        const TMcpMessage message = ParseMcpMessage(QByteArray(c.Message));
        ASSERT_TRUE(message.IsObject);
        EXPECT_EQ(message.HasMethod, c.HasMethod);
        EXPECT_EQ(message.Method.toStdString(), c.Method);
        EXPECT_EQ(message.HasParams, c.HasParams);
        // Params is an object even when the message had none or one of another type, so readers
        // can look up members without checking first.
        EXPECT_TRUE(message.Params.is_object());
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails.
        bool hasArguments = !c.HasArguments;
        EXPECT_EQ(Dump(McpToolArguments(message, &hasArguments)), c.Arguments);
        EXPECT_EQ(hasArguments, c.HasArguments);
        EXPECT_EQ(McpToolName(message).toStdString(), c.ToolName);
    }
}

TEST(McpMessages, TextThatIsNoObjectIsAParseError) {
    // An array, a string or a number is valid JSON but no message, and is refused like broken
    // text. The same goes for an object with anything but white space after it.
    const std::vector<QByteArray> texts = {
        QByteArray(),
        QByteArray("   "),
        QByteArray("[1,2]"),
        QByteArray("\"ping\""),
        QByteArray("42"),
        QByteArray("{\"id\":1,"),
        QByteArray("{\"id\":1} trailing"),
        // Not UTF-8 inside a string.
        QByteArray("{\"method\":\"p\xff\"}"),
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const TMcpMessage message = ParseMcpMessage(text);
        EXPECT_FALSE(message.IsObject);
        // Even when the text began with an id, as in the cut-off object, nothing of it is kept.
        // The parse error is therefore answered with a null id.
        EXPECT_FALSE(message.HasId);
        EXPECT_FALSE(message.HasMethod);
    }
    // Text the WebSocket server decoded is read as the same message.
    const TMcpMessage decoded =
        ParseMcpMessage(QStringLiteral("{\"id\":\"é\",\"method\":\"ping\"}"));
    // The text overload has to give the same key as the byte form: the letter outside ASCII stays
    // as it is, inside its quotes.
    ASSERT_TRUE(decoded.IsObject);
    EXPECT_EQ(decoded.IdKey, QStringLiteral("\"é\""));

    EXPECT_EQ(McpParseErrorText().toStdString(),
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    // Parsing the text and writing it again gives the same bytes, so this ready-made answer has
    // the same compact form as the ones built from values.
    EXPECT_EQ(Dump(Json(McpParseErrorText().constData())), McpParseErrorText().toStdString());
}

// A request whose member Name holds Depth arrays or objects one inside the other (the message's
// own object is one level more).
QByteArray Nested(const char* Name, int Depth, char Open) {
    // Nested("id", 2, '[') gives {"jsonrpc":"2.0","method":"ping","id":[[0]]}, which is three
    // levels with the outer object. With '{' the same call gives {"a":{"a":1}} as the id.
    const bool object = Open == '{';
    QByteArray text = QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"") + Name + "\":";
    for (int i = 0; i < Depth; ++i)
        text += object ? QByteArray("{\"a\":") : QByteArray("[");
    // The innermost value is a plain number, so it adds no level of its own.
    text += object ? "1" : "0";
    text += QByteArray(Depth, object ? '}' : ']');
    return text + '}';
}

// Nesting is refused past the limit while the text is parsed; up to it the message is read as
// ever. The message's own object counts as a level. Brackets inside strings are text.
TEST(McpMessages, NestingPastTheLimitIsRefused) {
    struct TCase {
        const char* What;
        QByteArray Text;
        bool Read;
    };
    // The limit includes the message's own object, so McpMaxJsonDepth - 1 levels inside a member
    // are the most that is read, and one more is refused. The text that is never closed must still
    // be reported as too deep and not as broken, which works only if the depth is judged while
    // reading and not after the whole text has parsed.
    const std::vector<TCase> cases = {
        {"id of arrays at the limit", Nested("id", McpMaxJsonDepth - 1, '['), true},
        {"id of arrays one past", Nested("id", McpMaxJsonDepth, '['), false},
        {"id of objects one past", Nested("id", McpMaxJsonDepth, '{'), false},
        {"params at the limit", Nested("params", McpMaxJsonDepth - 1, '{'), true},
        {"id 100,000 deep", Nested("id", 100000, '['), false},
        {"id 100,000 deep, never closed", QByteArray("{\"id\":") + QByteArray(100000, '['), false},
        {"brackets in a string", "{\"id\":\"" + QByteArray(100000, '[') + "\",\"method\":\"ping\"}",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TMcpMessage m = ParseMcpMessage(c.Text);
        EXPECT_EQ(m.IsObject, c.Read);
        // TooDeep tells this refusal apart from an ordinary parse error, as both leave IsObject
        // false.
        EXPECT_EQ(m.TooDeep, !c.Read);
        if (c.Read) {
            EXPECT_TRUE(m.HasMethod);
            // What a server does with a message it reads: the key dumped, the id made again.
            EXPECT_FALSE(McpJsonText(McpResultResponse(m.IdKey, m.Params)).isEmpty());
        }
    }
    // Starts as true, so the first call has to clear it for the check to pass.
    bool tooDeep = true;
    const QByteArray empty("{}");
    EXPECT_TRUE(McpParseUntrusted(empty.begin(), empty.end(), &tooDeep).is_object());
    EXPECT_FALSE(tooDeep);
    const QByteArray broken("{\"id\":");
    // Broken text is discarded as well, but the flag stays false because it reports depth only.
    EXPECT_TRUE(McpParseUntrusted(broken.begin(), broken.end(), &tooDeep).is_discarded());
    EXPECT_FALSE(tooDeep);
}

TEST(McpMessages, UnknownMethodAnswerPerServer) {
    // The id is passed as a key: 3 comes back as a number, and "b" with its quotes as a string.
    // The WebSocket and HTTP servers name the method in the message, while the Codex one answers
    // with a fixed text.
    EXPECT_EQ(Dump(McpMethodNotFound(TMcpServerKind::WebSocket, QStringLiteral("3"),
                                     QStringLiteral("resources/list"))),
              R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,)"
              R"("message":"Method not found: resources/list"}})");
    EXPECT_EQ(Dump(McpMethodNotFound(TMcpServerKind::HttpEndpoint, QStringLiteral("\"b\""),
                                     QStringLiteral("x"))),
              R"({"jsonrpc":"2.0","id":"b","error":{"code":-32601,)"
              R"("message":"Method not found: x"}})");
    EXPECT_EQ(
        Dump(McpMethodNotFound(TMcpServerKind::Codex, QStringLiteral("3"), QStringLiteral("x"))),
        R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found"}})");
}

TEST(McpMessages, InitializeProtocolVersionPerServer) {
    struct TCase {
        const char* Params;
        const char* WebSocket;
        const char* HttpEndpoint;
        const char* Codex;
    };
    // The WebSocket and HTTP servers return whatever non-empty string the client asked for, even
    // the unknown 2099-01-01. The Codex server returns the three listed versions and answers the
    // unknown one with 2025-06-18. A version that is missing, empty or not a string gives
    // 2025-06-18 from all three.
    const std::vector<TCase> cases = {
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05", "2024-11-05", "2024-11-05"},
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26", "2025-03-26", "2025-03-26"},
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18", "2025-06-18", "2025-06-18"},
        {R"({"protocolVersion":"2099-01-01"})", "2099-01-01", "2099-01-01", "2025-06-18"},
        {R"({})", "2025-06-18", "2025-06-18", "2025-06-18"},
        {R"({"protocolVersion":20241105})", "2025-06-18", "2025-06-18", "2025-06-18"},
        {R"({"protocolVersion":""})", "2025-06-18", "2025-06-18", "2025-06-18"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Params);
        const TMcpJson params = Json(c.Params);
        EXPECT_EQ(McpInitializeResult(TMcpServerKind::WebSocket, params)["protocolVersion"],
                  c.WebSocket);
        EXPECT_EQ(McpInitializeResult(TMcpServerKind::HttpEndpoint, params)["protocolVersion"],
                  c.HttpEndpoint);
        EXPECT_EQ(McpInitializeResult(TMcpServerKind::Codex, params)["protocolVersion"], c.Codex);
    }
    // An initialize without "params" reads as empty params.
    const TMcpMessage bare = ParseMcpMessage(QByteArray(R"({"id":0,"method":"initialize"})"));
    // Params is an empty object here, so this takes the same path as the {} row above.
    EXPECT_EQ(McpProtocolVersion(TMcpServerKind::WebSocket, bare.Params), "2025-06-18");
}

TEST(McpMessages, InitializeAnswerPerServer) {
    // The title is put into the expected JSON as it stands, so these comparisons hold only while
    // it has no character that JSON escapes.
    const std::string title = AppTitle.toStdString();
    const TMcpJson params = Json(R"({"protocolVersion":"2024-11-05"})");
    // The three answers differ in two places. Only the WebSocket one announces listChanged for its
    // tools, and the server name is the application's title, the title with a suffix, or a fixed
    // text that does not follow the title.
    EXPECT_EQ(Dump(McpInitializeResult(TMcpServerKind::WebSocket, params)),
              R"({"protocolVersion":"2024-11-05","capabilities":{"tools":{"listChanged":true}},)"
              R"("serverInfo":{"name":")" +
                  title + R"(","version":"1.0"}})");
    EXPECT_EQ(Dump(McpInitializeResult(TMcpServerKind::HttpEndpoint, params)),
              R"({"protocolVersion":"2024-11-05","capabilities":{"tools":{}},)"
              R"("serverInfo":{"name":")" +
                  title + R"( extras","version":"1.0"}})");
    EXPECT_EQ(Dump(McpInitializeResult(TMcpServerKind::Codex, params)),
              R"({"protocolVersion":"2024-11-05","capabilities":{"tools":{}},)"
              R"("serverInfo":{"name":"Quillmere IDE","version":"1.0"}})");
}

TEST(McpMessages, ToolDescriptionFromItsTexts) {
    struct TCase {
        const char* Required;
        const char* Properties;
        const char* Schema;
    };
    // Required is a list separated by commas: " a , b,," loses its spaces and its empty entries
    // and becomes ["a","b"]. Properties is JSON text, and anything that is not a complete object,
    // the array included, is replaced by {} so that the schema stays usable. The properties keep
    // the order in which they were written, here b before a.
    const std::vector<TCase> cases = {
        {"filePath", R"({"filePath":{"type":"string"}})",
         R"({"type":"object","properties":{"filePath":{"type":"string"}},)"
         R"("required":["filePath"]})"},
        {" a , b,,", R"({"b":{"type":"integer"},"a":{"type":"string"}})",
         R"({"type":"object","properties":{"b":{"type":"integer"},"a":{"type":"string"}},)"
         R"("required":["a","b"]})"},
        {"", "{}", R"({"type":"object","properties":{},"required":[]})"},
        {"", "{\"filePath\":", R"({"type":"object","properties":{},"required":[]})"},
        {"", "not json", R"({"type":"object","properties":{},"required":[]})"},
        {"x", R"(["x"])", R"({"type":"object","properties":{},"required":["x"]})"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Properties);
        // The quotes in the description show that texts are escaped on the way into the JSON.
        const TMcpJson tool =
            McpToolDescription(QStringLiteral("openFile"), QStringLiteral("Open a \"file\"."),
                               QString::fromUtf8(c.Required), QString::fromUtf8(c.Properties));
        EXPECT_EQ(Dump(tool), std::string(R"({"name":"openFile","description":"Open a \"file\".",)"
                                          R"("inputSchema":)") +
                                  c.Schema + "}");
    }
}

TEST(McpMessages, ToolResults) {
    // Each string of the list becomes its own content entry; a line break inside a string does not
    // split it.
    EXPECT_EQ(Dump(ToolTextResult(
                  QStringList{QStringLiteral("FILE_SAVED"), QStringLiteral("line 1\nline 2")})),
              R"({"content":[{"type":"text","text":"FILE_SAVED"},)"
              R"({"type":"text","text":"line 1\nline 2"}]})");
    // A result that is itself JSON is still sent as text, with its quotes escaped, and not as a
    // nested object.
    EXPECT_EQ(Dump(ToolTextResult(QStringLiteral(R"({"a":1})"))),
              R"({"content":[{"type":"text","text":"{\"a\":1}"}]})");
    // Has the shape of a text result with isError added, so the failure travels inside a result
    // and not as a JSON-RPC error.
    EXPECT_EQ(Dump(ToolErrorResult(QStringLiteral("Unknown tool: x"))),
              R"({"content":[{"type":"text","text":"Unknown tool: x"}],"isError":true})");
    // A text that is not valid UTF-16 still gives JSON every client can read.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    // 0xD800 is the first half of a surrogate pair without its second, and has no valid UTF-8
    // form. Parsing the output again proves that it was replaced or dropped and not written out as
    // broken bytes.
    const TMcpJson back = Json(McpJsonUtf8(ToolTextResult(lone)).constData());
    EXPECT_EQ(back["content"].size(), 1u);
}

TEST(McpMessages, LongTextsAreCutForTheLog) {
    // Together the two halves form one character, U+1F600, which takes two code units in a
    // QString. Cutting between them would leave half a character in the log.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    struct TCase {
        const char* Name;
        QString Text;
        QString Expected;
    };
    const QString x4000(4000, QLatin1Char('x'));
    // The pair takes units 4000 and 4001, so the cut at 4000 would fall between its halves. The
    // length is 3999 + 2 + 1 = 4002.
    const QString pairAcross = QString(3999, QLatin1Char('y')) + high + low + QStringLiteral("z");
    // The suffix gives the full length in code units, not the number kept. In the last row the
    // pair takes units 3999 and 4000 and so just fits, and the total is 3998 + 2 + 4000 = 8000. A
    // text of exactly 4000 gets no suffix.
    const std::vector<TCase> cases = {
        {"short", QStringLiteral("ping"), QStringLiteral("ping")},
        {"exactly 4000", x4000, x4000},
        {"4001", x4000 + QLatin1Char('!'), x4000 + QStringLiteral("...[4001 chars total]")},
        {"5000", QString(5000, QLatin1Char('a')),
         QString(4000, QLatin1Char('a')) + QStringLiteral("...[5000 chars total]")},
        // The 4000th code unit is the first half of a character: the cut leaves it out whole.
        {"pair across the cut", pairAcross,
         QString(3999, QLatin1Char('y')) + QStringLiteral("...[4002 chars total]")},
        {"pair before the cut", QString(3998, QLatin1Char('y')) + high + low + x4000,
         QString(3998, QLatin1Char('y')) + high + low + QStringLiteral("...[8000 chars total]")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(McpCutForLog(c.Text), c.Expected);
    }
}

TEST(McpMessages, TrafficLines) {
    struct TCase {
        TMcpTraffic Way;
        const char* Prefix;
    };
    // The arrows give the direction as seen from this side: ">>" for what is sent and "<<" for
    // what is received, with "http" in front for the HTTP traffic.
    const std::vector<TCase> cases = {
        {TMcpTraffic::WebSocketSent, ">> "},
        {TMcpTraffic::WebSocketReceived, "<< "},
        {TMcpTraffic::HttpRequest, "http<< "},
        {TMcpTraffic::HttpResponse, "http>> "},
    };
    // Longer than the 4000 units that McpCutForLog keeps, so the comparison below covers a line
    // that is cut.
    const QString body(5000, QLatin1Char('b'));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Prefix);
        EXPECT_EQ(McpTrafficLine(c.Way, QStringLiteral("{}")).toStdString(),
                  std::string(c.Prefix) + "{}");
        // The prefix is added after the cut and does not count towards the 4000 units of the body.
        EXPECT_EQ(McpTrafficLine(c.Way, body), QString::fromLatin1(c.Prefix) + McpCutForLog(body));
    }
}

TEST(McpMessages, NotificationShape) {
    // A notification expects no answer, so the JSON has no id member at all, not even a null one.
    // The params go in as given, with the empty text kept.
    EXPECT_EQ(Dump(McpNotification(QStringLiteral("selection_changed"),
                                   Json(R"({"text":"","filePath":"/a.php"})"))),
              R"({"jsonrpc":"2.0","method":"selection_changed",)"
              R"("params":{"text":"","filePath":"/a.php"}})");
}

} // namespace
