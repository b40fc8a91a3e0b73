// The AI service's requests over an OpenAI-compatible chat-completions endpoint: what is sent
// for each shape of conversation, the streamed answer through the partial callbacks, the answer
// handed back as the AI service would give it, the failures, abort, and where the key goes.
#include "assistant/aierrors.h"
#include "assistant/chatcompletions.h"
#include "assistant/conversation.h"
#include "shell/globalsettings.h"
#include "tests/support/aistandin.h"
#include "tests/support/chatstandin.h"
#include "tests/support/eventwait.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace chatcompat_test {

using TJson = TAIJson;

// Counts the requests that reach the network.
class TCountingNet : public QNetworkAccessManager {
public:
    // Raised in createRequest, which the public calls of QNetworkAccessManager go through, so zero
    // means that no request was even begun, not just that none was answered.
    int Requests = 0;

protected:
    QNetworkReply* createRequest(Operation Op, const QNetworkRequest& Request,
                                 QIODevice* Data) override {
        ++Requests;
        return QNetworkAccessManager::createRequest(Op, Request, Data);
    }
};

// Lines written to the debug output while it lives.
class TCapturedOutput {
public:
    TCapturedOutput() {
        // The message handler is a plain function pointer, so the lambda can capture nothing and
        // the lines have to live in a static list. The list is emptied here because it outlives
        // the object and may hold lines from an earlier capture.
        Lines().clear();
        FOld = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& Text) { Lines() << Text; });
    }
    // Puts back the handler that was installed before, so output after the scope goes where it
    // went. Captures must end in the reverse order of their start for this to hold.
    ~TCapturedOutput() { qInstallMessageHandler(FOld); }
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }

private:
    QtMessageHandler FOld = nullptr;
};

// One exchange run to its end against the stand-in, with everything it told.
struct TRun {
    // Stays empty when the exchange never finished, which is why the tests assert it before they
    // look at the code or the content.
    std::optional<THttpRequestResult> Result;
    // Counted rather than kept as a flag, so that an end which is told twice is noticed.
    int Finished = 0;
    // "T:" + thought so far, "R:" + answer so far, in the order they came.
    QStringList Partials;
    // What was said while waiting for a busy server.
    QStringList Notices;
};

TRun RunExchange(QNetworkAccessManager& Net, const TCompatibleEndpoint& Endpoint,
                 const QString& Method, const QByteArray& Json) {
    TRun run;
    // Declared after run, so it is destroyed before it, and its callbacks, which hold references
    // to run, cannot reach it once it is gone. The callbacks are set before Start, because a
    // refused request may be reported without waiting for the network.
    TCompatibleExchange exchange(Net, Endpoint, Method, Json);
    exchange.OnPartialThought = [&](const QString& T) { run.Partials << QStringLiteral("T:") + T; };
    exchange.OnPartialResponse = [&](const QString& R) {
        run.Partials << QStringLiteral("R:") + R;
    };
    exchange.OnWaitNotice = [&](const QString& N) { run.Notices << N; };
    exchange.OnFinished = [&](const THttpRequestResult& R) {
        ++run.Finished;
        run.Result = R;
    };
    exchange.Start();
    // Runs the event loop until the end is told. On a timeout this records a failure but still
    // returns, and the caller then finds Result empty.
    EXPECT_TRUE(WaitUntil([&] { return run.Finished > 0; }));
    return run;
}

TJson Parse(const QString& Text) {
    // With exceptions turned off, text that is not JSON gives a discarded value, for which
    // is_object() and is_array() are false. A bad answer thus fails an expectation instead of
    // ending the test program.
    return TJson::parse(Text.toStdString(), nullptr, false);
}

TJson Parse(const QByteArray& Text) {
    return TJson::parse(Text.begin(), Text.end(), nullptr, false);
}

class ChatCompletionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.Start());
        Chat = std::make_unique<TChatStandIn>(Server);
        Endpoint.Address = Chat->Address();
        Endpoint.Model = QStringLiteral("local-model");
        FCredits = AppSettings.AICreditsLeft;
        // The balance is set to a known number so that the exact answer text can be compared: a
        // compatible endpoint spends nothing, so the answer must repeat 17 with credits_spent 0.
        // TearDown puts the real value back.
        AppSettings.AICreditsLeft = 17;
    }
    void TearDown() override { AppSettings.AICreditsLeft = FCredits; }
    TRun Run(const QByteArray& Json, const QString& Method = QStringLiteral("ai-prompt")) {
        return RunExchange(Net, Endpoint, Method, Json);
    }

    TAIStandIn Server;
    // Built on Server and declared after it, so it is destroyed first.
    std::unique_ptr<TChatStandIn> Chat;
    TCountingNet Net;
    TCompatibleEndpoint Endpoint;
    int FCredits = 0;
};

} // namespace chatcompat_test

using namespace chatcompat_test;

// What is sent, as a table: the AI service's request and the exact chat-completions body.
TEST(ChatCompletionsRequest, TranslatesConversationsToolsAndSelection) {
    const struct {
        const char* Name;
        const char* Method;
        const char* Json;
        // Compared as text, so the order of the keys counts too. Adding a field to the request or
        // moving one means changing these rows.
        const char* Sent;
    } cases[] = {
        {"a continued conversation and a question", "ai-prompt",
         R"({"batch_items":[{"prompt":"And now?","action":"ask"}],"selcode":"","engine":"E",
             "vers":"2","queue":true,"language":"English","messages":[
             {"role":"system","content":"Be kind."},{"role":"user","content":"Hi"},
             {"role":"assistant","content":"Hello","thought":"greet back",
              "meta":{"x":1}}]})",
         R"({"model":"m","messages":[{"role":"system","content":"Be kind."},)"
         R"({"role":"user","content":"Hi"},{"role":"assistant","content":"Hello"},)"
         R"({"role":"user","content":"And now?"}],"stream":true,"stream_options":{"include_usage":true}})"},
        {"tool results of the batch answer the calls by id, in the order they came", "ai-prompt",
         R"({"batch_items":[
             {"prompt":"{\"tool_use_id\":\"c2\",\"name\":\"glob\",\"content\":\"a.php\",\"is_error\":false}","action":"tool"},
             {"prompt":"{\"tool_use_id\":\"c1\",\"name\":\"read_file\",\"content\":\"no such file\",\"is_error\":true}","action":"tool"},
             {"prompt":"Also look at b.php","action":"custom"}],
             "selcode":"","messages":[{"role":"user","content":"q"},
             {"role":"assistant","content":"","thought":"t","tool_use":[
               {"id":"c1","type":"function","function":{"name":"read_file","arguments":"{\"filename\":\"x\"}"}},
               {"id":"c2","type":"function","function":{"name":"glob","arguments":""}}]}]})",
         R"({"model":"m","messages":[{"role":"user","content":"q"},)"
         R"({"role":"assistant","content":null,"tool_calls":[)"
         R"({"id":"c1","type":"function","function":{"name":"read_file","arguments":"{\"filename\":\"x\"}"}},)"
         R"({"id":"c2","type":"function","function":{"name":"glob","arguments":"{}"}}]},)"
         R"({"role":"tool","tool_call_id":"c2","content":"a.php"},)"
         R"({"role":"tool","tool_call_id":"c1","content":"Error: no such file"},)"
         R"({"role":"user","content":"Also look at b.php"}],"stream":true,"stream_options":{"include_usage":true}})"},
        {"a tool's own error text is passed as it is, not prefixed twice", "ai-prompt",
         R"({"batch_items":[
             {"prompt":"{\"tool_use_id\":\"c1\",\"name\":\"apply_diff\",\"content\":\"Error: File not found: src/crlf.php\",\"is_error\":true}","action":"tool"}],
             "selcode":"","messages":[{"role":"user","content":"q"},
             {"role":"assistant","content":"","tool_use":[
               {"id":"c1","type":"function","function":{"name":"apply_diff","arguments":"{}"}}]}]})",
         R"({"model":"m","messages":[{"role":"user","content":"q"},)"
         R"({"role":"assistant","content":null,"tool_calls":[)"
         R"({"id":"c1","type":"function","function":{"name":"apply_diff","arguments":"{}"}}]},)"
         R"({"role":"tool","tool_call_id":"c1","content":"Error: File not found: src/crlf.php"}],)"
         R"("stream":true,"stream_options":{"include_usage":true}})"},
        {"stored results: one without an id answers the first open call, a call without a "
         "result is answered, the other style of call is read too",
         "ai-prompt",
         R"({"batch_items":[],"selcode":"","messages":[
             {"role":"assistant","content":"Looking.","tool_use":[
               {"id":"k1","name":"list_files","input":{"path":"src"}},
               {"id":"k2","type":"function","function":{"name":"glob","arguments":"{}"}}]},
             {"role":"user","content":"","tool_response":[{"content":"one.php","is_error":false}]},
             {"role":"assistant","content":"Done."}]})",
         R"({"model":"m","messages":[{"role":"assistant","content":"Looking.","tool_calls":[)"
         R"({"id":"k1","type":"function","function":{"name":"list_files","arguments":"{\"path\":\"src\"}"}},)"
         R"({"id":"k2","type":"function","function":{"name":"glob","arguments":"{}"}}]},)"
         R"({"role":"tool","tool_call_id":"k1","content":"one.php"},)"
         R"({"role":"tool","tool_call_id":"k2","content":"No result was given for this call."},)"
         R"({"role":"assistant","content":"Done."}],"stream":true,"stream_options":{"include_usage":true}})"},
        {"content blocks: images and documents as parts, a system array as text", "ai-prompt",
         R"({"batch_items":[],"selcode":"","messages":[
             {"role":"system","content":[{"type":"text","text":"A"},{"type":"text","text":"B"}]},
             {"role":"user","content":[
               {"type":"image","source":{"type":"base64","media_type":"image/png","data":"iVBO","path":"/p/shot.png"}},
               {"type":"document","source":{"type":"base64","media_type":"application/pdf","data":"JVBE","path":"/p/manual.pdf"}},
               {"type":"image","source":{"type":"base64","media_type":"image/png","path":"/gone.png"}},
               {"type":"text","text":"What is this?"}]},
             {"role":"user","content":[{"type":"text","text":"only text"}]}]})",
         R"({"model":"m","messages":[{"role":"system","content":"A\n\nB"},)"
         R"({"role":"user","content":[{"type":"image_url","image_url":{"url":"data:image/png;base64,iVBO"}},)"
         R"({"type":"file","file":{"filename":"manual.pdf","file_data":"data:application/pdf;base64,JVBE"}},)"
         R"({"type":"text","text":"What is this?"},{"type":"text","text":"only text"}]}],)"
         R"("stream":true,"stream_options":{"include_usage":true}})"},
        {"attached files and the project overview go in the question's own user message",
         "ai-prompt",
         R"({"batch_items":[{"prompt":"Why does it fail?","action":"ask"}],"selcode":"",
             "messages":[{"role":"system","content":"S"},
             {"role":"user","content":"Project overview:\r\nsrc/a.php"},
             {"role":"assistant","content":"Noted."},
             {"role":"user","content":"Project overview:\r\nsrc/b.php"},
             {"role":"user","content":"Included full content of file:\n\r<?php f();",
              "client_meta":{"is_file_content":true}}]})",
         R"({"model":"m","messages":[{"role":"system","content":"S"},)"
         R"({"role":"user","content":"Project overview:\r\nsrc/a.php"},)"
         R"({"role":"assistant","content":"Noted."},)"
         R"({"role":"user","content":"Project overview:\r\nsrc/b.php\n\n)"
         R"(Included full content of file:\n\r<?php f();\n\nWhy does it fail?"}],"stream":true,"stream_options":{"include_usage":true}})"},
        {"the selection with its file and first line follows the prompts", "ai-prompt",
         R"({"batch_items":[{"prompt":"Explain.","action":"explain"},{"prompt":"Briefly.","action":"custom"}],
             "selcode":"echo 1;","selcode_filename":"app/x.php","selcode_line":4,"messages":[]})",
         R"({"model":"m","messages":[{"role":"user","content":"Explain.\n\nBriefly.\n\n)"
         R"(Selected code from app/x.php (starting at line 5):\n```\necho 1;\n```"}],"stream":true,"stream_options":{"include_usage":true}})"},
        {"tools of both styles go as functions", "ai-prompt",
         R"({"batch_items":[{"prompt":"Go","action":"ask"}],"selcode":"","messages":[],"tools":[
             {"name":"read_file","description":"Read","input_schema":{"type":"object","properties":{"filename":{"type":"string"}},"required":["filename"]}},
             {"type":"function","function":{"name":"glob","description":"Find","strict":false,"parameters":{"type":"object","properties":{},"additionalProperties":false}}}]})",
         R"({"model":"m","messages":[{"role":"user","content":"Go"}],"stream":true,"stream_options":{"include_usage":true},"tools":[)"
         R"({"type":"function","function":{"name":"read_file","description":"Read","parameters":)"
         R"({"type":"object","properties":{"filename":{"type":"string"}},"required":["filename"]}}},)"
         R"({"type":"function","function":{"name":"glob","description":"Find","strict":false,)"
         R"("parameters":{"type":"object","properties":{},"additionalProperties":false}}}]})"},
        {"a meta-analysis asks once, not streamed", "ai-meta-analysis",
         R"({"prompt":"Fix it","metaprompt":"Fill in:\r\n---\r\n","selcode":"a();","action":"ask",
             "engine":"E","vers":"2","language":"English","messages":[
             {"role":"system","content":"You analyze."},
             {"role":"user","content":"Added files:","client_meta":{"is_file_content":true}}]})",
         R"({"model":"m","messages":[{"role":"system","content":"You analyze."},)"
         R"({"role":"user","content":"Added files:\n\n)"
         R"(Fill in:\r\n---\r\nFix it\n\nSelected code:\n```\na();\n```"}],)"
         R"("stream":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        const QByteArray sent = ChatCompletionsRequestBody(
            QString::fromLatin1(c.Method), QByteArray(c.Json), QStringLiteral("m"), error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Both sides are compared as std::string, so a failure prints readable JSON.
        EXPECT_EQ(sent.toStdString(), std::string(c.Sent));
    }
    // Not a request: refused with a reason.
    for (const char* bad : {"not json", "[1,2]"}) {
        // The second text is valid JSON but not an object, so a check that merely asks whether the
        // text parses would let it through. A refusal is an empty body together with a text in
        // error.
        QString error;
        EXPECT_TRUE(ChatCompletionsRequestBody(QStringLiteral("ai-prompt"), QByteArray(bad),
                                               QStringLiteral("m"), error)
                        .isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // The body is a valid object here, so the refusal comes from the method: a chat endpoint has
    // no counterpart for asking about the balance.
    EXPECT_TRUE(ChatCompletionsRequestBody(QStringLiteral("remaining-credits"), "{}",
                                           QStringLiteral("m"), error)
                    .isEmpty());
    // One "/" between the base address and the method, however the address ends.
    for (const char* base :
         {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1/", " http://127.0.0.1:8080/v1// "})
        EXPECT_EQ(ChatCompletionsUrl(QString::fromLatin1(base)).toString(),
                  QStringLiteral("http://127.0.0.1:8080/v1/chat/completions"));
}

// A streamed answer: thoughts and text pass on as they grow, in order; the end is the AI
// service's answer with the whole conversation and the balance unchanged.
TEST_F(ChatCompletionsTest, StreamedAnswerPassesPartialsAndEndsAsTheServiceAnswer) {
    // The two thoughts come under different keys, as servers do not agree on the name, and must
    // still join into one text. The answer is cut inside words, and its last piece holds a
    // character of two bytes in UTF-8.
    Chat->Answer(TChatStandIn::Stream({
        TChatPiece::Reasoning(QStringLiteral("Thinking")),
        TChatPiece::Reasoning(QStringLiteral(" hard"), 20, "reasoning"),
        TChatPiece::Content(QStringLiteral("Hel"), 20),
        TChatPiece::Content(QStringLiteral("lo, "), 20),
        TChatPiece::Content(QStringLiteral("wörld"), 20),
        TChatPiece::Finish(QStringLiteral("stop")),
    }));
    const QByteArray request =
        R"({"batch_items":[{"prompt":"Say hello","action":"ask"}],"selcode":"","engine":"E",)"
        R"("messages":[{"role":"system","content":"S"}]})";
    const TRun run = Run(request);
    ASSERT_TRUE(run.Result);
    ASSERT_EQ(run.Result->Code, 200) << run.Result->Content.toStdString();
    EXPECT_EQ(run.Finished, 1);

    // Each thought and each answer grows from the one before; the thoughts come first.
    ASSERT_FALSE(run.Partials.isEmpty());
    // The number of partials is not checked, because pieces that arrive in one read may be passed
    // on together. What has to hold is that each text starts with the one before and is longer, so
    // a repeated or shortened partial fails.
    QString lastThought, lastText;
    bool textSeen = false;
    for (const QString& p : run.Partials) {
        if (p.startsWith(QLatin1String("T:"))) {
            EXPECT_FALSE(textSeen) << p.toStdString();
            EXPECT_TRUE(p.mid(2).startsWith(lastThought) && p.mid(2) != lastThought);
            lastThought = p.mid(2);
        } else {
            textSeen = true;
            EXPECT_TRUE(p.mid(2).startsWith(lastText) && p.mid(2) != lastText);
            lastText = p.mid(2);
        }
    }
    // Checking the last texts as well makes sure that the tail is not lost when the stream ends
    // soon after its last piece.
    EXPECT_EQ(lastThought, QStringLiteral("Thinking hard"));
    EXPECT_EQ(lastText, QStringLiteral("Hello, wörld"));

    // The history is the request's messages, then the question, then the new answer, so the caller
    // can store it as the whole conversation. The thought appears twice: in the last history entry
    // and at the top level.
    EXPECT_EQ(
        run.Result->Content.toStdString(),
        std::string(R"({"response":"Hello, wörld","history":[{"role":"system","content":"S"},)"
                    R"({"role":"user","content":"Say hello"},)"
                    R"({"role":"assistant","content":"Hello, wörld","thought":"Thinking hard"}],)"
                    R"("remaining_credits":17,"credits_spent":0,"thought":"Thinking hard"})"));
    // What went out: the streamed chat-completions request.
    ASSERT_EQ(Chat->Requests().size(), 1);
    const TStandInRequest& sent = Chat->Requests().front();
    EXPECT_EQ(sent.Method, "POST");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json; charset=utf-8");
    // The fixture's endpoint has no key, and then the header is left out rather than sent with an
    // empty value.
    EXPECT_TRUE(sent.Header("Authorization").isEmpty());
    const TJson body = Parse(sent.Body);
    EXPECT_EQ(body["model"], "local-model");
    EXPECT_EQ(body["stream"], true);
}

// A tool round: the calls' fragments gather by index into the "tool_use" the chat panel reads,
// and the next request, carrying the results, answers them by id.
TEST_F(ChatCompletionsTest, ToolRoundAnswerAndItsResults) {
    // The fragments of the two calls are interleaved. After the first fragment the id and the name
    // are empty, so the index is all that links a fragment to its call: index 0 joins {"file and
    // name":"a.php"} into {"filename":"a.php"}. Joining them in order of arrival would mix the two
    // calls.
    Chat->Answer(TChatStandIn::Stream({
        TChatPiece::Content(QStringLiteral("Let me look.")),
        TChatPiece::ToolCall(0, QStringLiteral("call_a"), QStringLiteral("read_file"),
                             QStringLiteral("{\"file")),
        TChatPiece::ToolCall(1, QStringLiteral("call_b"), QStringLiteral("glob"),
                             QStringLiteral("{\"pattern\":"), 10),
        TChatPiece::ToolCall(0, QString(), QString(), QStringLiteral("name\":\"a.php\"}"), 10),
        TChatPiece::ToolCall(1, QString(), QString(), QStringLiteral("\"*.php\"}")),
        TChatPiece::Finish(QStringLiteral("tool_calls")),
    }));
    const TRun first = Run(
        R"({"batch_items":[{"prompt":"Check a.php","action":"ask"}],"selcode":"","messages":[]})");
    ASSERT_TRUE(first.Result);
    ASSERT_EQ(first.Result->Code, 200) << first.Result->Content.toStdString();
    const TJson answer = Parse(first.Result->Content);
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["response"], "Let me look.");
    // At the top level the calls are JSON text inside a string, while the history holds them as a
    // real array. The same text is therefore compared once with the string and once as part of the
    // dump.
    ASSERT_TRUE(answer["tool_use"].is_string());
    const std::string calls =
        R"([{"id":"call_a","type":"function","function":{"name":"read_file","arguments":"{\"filename\":\"a.php\"}"}},)"
        R"({"id":"call_b","type":"function","function":{"name":"glob","arguments":"{\"pattern\":\"*.php\"}"}}])";
    EXPECT_EQ(answer["tool_use"].get<std::string>(), calls);
    const TJson& history = answer["history"];
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].dump(),
              R"({"role":"assistant","content":"Let me look.","tool_use":)" + calls + "}");

    // The results come back as batch items continuing that history.
    TJson next = {
        {"batch_items",
         {{{"prompt",
            R"({"tool_use_id":"call_a","name":"read_file","content":"<?php","is_error":false})"},
           {"action", "tool"}},
          {{"prompt",
            R"({"tool_use_id":"call_b","name":"glob","content":"a.php","is_error":false})"},
           {"action", "tool"}}}},
        {"selcode", ""},
        {"messages", history}};
    Chat->Answer(TChatStandIn::Stream({TChatPiece::Content(QStringLiteral("It is empty."))}));
    const TRun second = Run(QByteArray::fromStdString(next.dump()));
    ASSERT_TRUE(second.Result);
    ASSERT_EQ(second.Result->Code, 200) << second.Result->Content.toStdString();
    ASSERT_EQ(Chat->Requests().size(), 2);
    const TJson sent = Parse(Chat->Requests()[1].Body);
    // The history's "tool_use" goes out as "tool_calls", and the batch items follow as messages
    // with the role "tool". The reused calls text shows that ids and arguments survive the way
    // there and back unchanged.
    EXPECT_EQ(sent["messages"].dump(),
              R"([{"role":"user","content":"Check a.php"},)"
              R"({"role":"assistant","content":"Let me look.","tool_calls":)" +
                  calls +
                  R"(},{"role":"tool","tool_call_id":"call_a","content":"<?php"},)"
                  R"({"role":"tool","tool_call_id":"call_b","content":"a.php"}])");
    // The new history keeps the results as the user message that carried them.
    const TJson after = Parse(second.Result->Content)["history"];
    // The four entries are the question, the answer with the calls, one user message for both
    // results, and the final answer. Sent to the endpoint, that one user message becomes two tool
    // messages.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2]["role"], "user");
    EXPECT_EQ(after[2]["tool_response"].size(), 2u);
    EXPECT_EQ(after[2]["tool_response"][0]["tool_use_id"], "call_a");
    EXPECT_EQ(after[3]["content"], "It is empty.");
    EXPECT_FALSE(after[3].contains("tool_use"));
}

// Servers that number no calls send each one whole, the arguments perhaps as an object.
TEST_F(ChatCompletionsTest, UnnumberedCallsEachWhole) {
    // Neither call has an index, so the second must open a new call and not be added to the first.
    // The arguments of u1 are an object and have to be turned into JSON text, since the chat panel
    // expects a string there.
    Chat->Answer(TChatStandIn::Stream({
        TChatPiece::Raw(
            R"({"choices":[{"delta":{"tool_calls":[{"id":"u1","function":{"name":"glob",)"
            R"("arguments":{"pattern":"*.js"}}}]}}]})"),
        TChatPiece::Raw(
            R"({"choices":[{"delta":{"tool_calls":[{"id":"u2","function":{"name":"ide_info",)"
            R"("arguments":"{}"}}]},"finish_reason":"tool_calls"}]})"),
    }));
    const TRun run = Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
    ASSERT_TRUE(run.Result);
    ASSERT_EQ(run.Result->Code, 200) << run.Result->Content.toStdString();
    EXPECT_EQ(Parse(run.Result->Content)["tool_use"].get<std::string>(),
              R"([{"id":"u1","type":"function","function":{"name":"glob","arguments":)"
              R"("{\"pattern\":\"*.js\"}"}},{"id":"u2","type":"function","function":)"
              R"({"name":"ide_info","arguments":"{}"}}])");
}

// An endpoint that answers in one piece, and the meta-analysis, which asks for one.
TEST_F(ChatCompletionsTest, WholeAnswersAndTheMetaAnalysis) {
    // The request asks for a stream, and the endpoint answers with one plain JSON object all the
    // same. The answer must come out in the same form as a streamed one.
    Chat->Answer(TChatStandIn::Whole(
        QStringLiteral("All at once"), QStringLiteral("quietly"),
        R"([{"id":"w1","type":"function","function":{"name":"ide_info","arguments":"{}"}}])"));
    const TRun prompt = Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
    ASSERT_TRUE(prompt.Result);
    ASSERT_EQ(prompt.Result->Code, 200);
    const TJson answer = Parse(prompt.Result->Content);
    EXPECT_EQ(answer["response"], "All at once");
    EXPECT_EQ(answer["thought"], "quietly");
    EXPECT_EQ(answer["tool_use"],
              R"([{"id":"w1","type":"function","function":{"name":"ide_info","arguments":"{}"}}])");
    // The text is also passed on as a partial, so whoever shows the answer as it grows needs no
    // special path for endpoints that do not stream.
    EXPECT_TRUE(prompt.Partials.contains(QStringLiteral("R:All at once")));

    const QString form = QStringLiteral("* Question nature: programming_general\n"
                                        "* Project files: no\n");
    Chat->Answer(TChatStandIn::Whole(form));
    const TRun meta = Run(R"({"prompt":"Why?","metaprompt":"Fill in:\r\n","selcode":"",)"
                          R"("messages":[{"role":"system","content":"You analyze."}]})",
                          QStringLiteral("ai-meta-analysis"));
    ASSERT_TRUE(meta.Result);
    ASSERT_EQ(meta.Result->Code, 200);
    // The answer to a meta-analysis has one field, "analysis", with the model's text unchanged.
    // History and balance are not part of it, and comparing the whole dump proves that.
    EXPECT_EQ(Parse(meta.Result->Content).dump(), TJson({{"analysis", form.toStdString()}}).dump());
    EXPECT_EQ(Parse(Chat->Requests().last().Body)["stream"], false);
    // The request is not streamed, so plain JSON is asked for in the header as well as in the
    // body.
    EXPECT_EQ(Chat->Requests().last().Header("Accept"), "application/json");
}

// Failures, as a table: the error status with its body, or 0 with a text.
TEST_F(ChatCompletionsTest, FailuresMapToStatusOrTransportError) {
    TStandInReply endsQuietly;
    endsQuietly.ContentType = "text/event-stream";
    // The response ends properly as far as HTTP goes, but the stream has neither a finish reason
    // nor [DONE]. Half an answer must not be taken for a whole one, so this counts as a failure
    // too.
    endsQuietly.Chunks = {
        {0, "data: " + TChatPiece::Content(QStringLiteral("half")).Data + "\n\n"}};
    TStandInReply closed;
    closed.CloseWithoutAnswer = true;
    TStandInReply cutWhole = TChatStandIn::Whole(QStringLiteral("long answer"));
    // The reply breaks off after 20 bytes, so the JSON cannot be complete whatever its text is.
    cutWhole.CutAfter = 20;
    const struct {
        const char* Name;
        TStandInReply Reply;
        // A status from the server is passed on as it is. Code 0 stands for the exchange having no
        // usable answer although the server may have replied with success, as in the rows with
        // broken streams.
        int Code;
        const char* Content; // exact for error statuses; a part of the text for code 0
    } cases[] = {
        {"unauthorised", TChatStandIn::Error(401, R"({"error":{"message":"bad key"}})"), 401,
         R"({"error":{"message":"bad key"}})"},
        {"server error", TChatStandIn::Error(500, "model crashed"), 500, "model crashed"},
        {"cut in the middle of the stream",
         TChatStandIn::Stream({TChatPiece::Content(QStringLiteral("partial"))}, true), 0,
         "stopped before its end"},
        {"a stream that ends without its end", endsQuietly, 0, "stopped before its end"},
        {"not JSON", TChatStandIn::NotJson(), 0, "not a chat-completions answer"},
        {"an error inside the stream",
         TChatStandIn::Stream({TChatPiece::Content(QStringLiteral("a")),
                               TChatPiece::Raw(R"({"error":{"message":"context too long"}})")}),
         0, "context too long"},
        {"an event that is not JSON", TChatStandIn::Stream({TChatPiece::Raw("{oops")}), 0,
         "not JSON"},
        {"closed without an answer", closed, 0, ""},
        {"a whole answer cut short", cutWhole, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Answers left over from the row before are dropped. The row that closes the connection
        // puts in two, and the second remains if the network layer does not ask again.
        Chat->ClearAnswers();
        Chat->Answer(c.Reply);
        // The network layer sends a request again once when the connection closed before any
        // answer: that one meets the same.
        if (c.Reply.CloseWithoutAnswer)
            Chat->Answer(c.Reply);
        const TRun run = Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
        ASSERT_TRUE(run.Result);
        EXPECT_EQ(run.Finished, 1);
        EXPECT_EQ(run.Result->Code, c.Code) << run.Result->Content.toStdString();
        // For a status the body must come through byte for byte, since the wording for the user is
        // made from it later. For code 0 a part of the text is enough; where the table has "", any
        // text matches and the check that it is not empty does the work.
        if (c.Code != 0)
            EXPECT_EQ(run.Result->Content, QString::fromUtf8(c.Content));
        else {
            EXPECT_FALSE(run.Result->Content.isEmpty());
            EXPECT_TRUE(run.Result->Content.contains(QString::fromUtf8(c.Content)))
                << run.Result->Content.toStdString();
        }
    }
}

// Abort closes the connection in the middle of the stream and the end is never told.
TEST_F(ChatCompletionsTest, AbortClosesTheConnectionWithoutFinishing) {
    // The second piece is due after ten minutes, far longer than the test runs, so the stream is
    // certain to be open when it is aborted.
    Chat->Answer(TChatStandIn::Stream({
        TChatPiece::Content(QStringLiteral("first words")),
        TChatPiece::Content(QStringLiteral(" never sent"), 600000),
    }));
    int finished = 0;
    QStringList partials;
    TCompatibleExchange exchange(
        Net, Endpoint, QStringLiteral("ai-prompt"),
        R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
    exchange.OnPartialResponse = [&](const QString& R) { partials << R; };
    exchange.OnFinished = [&](const THttpRequestResult&) { ++finished; };
    exchange.Start();
    // Aborting is tried once text has arrived. Aborting earlier would test a request that had not
    // been answered yet, which is a different state.
    ASSERT_TRUE(WaitUntil([&] { return !partials.isEmpty(); }));
    EXPECT_EQ(Server.OpenConnections(), 1);
    exchange.Abort();
    // The closing is seen on the server's side, so it is the connection that ends and not just the
    // callbacks that fall silent.
    EXPECT_TRUE(WaitUntil([&] { return Server.OpenConnections() == 0; }));
    // Gives a late end or a late partial the time to arrive. Without this wait the zero below
    // could merely mean that the event loop had not run yet.
    RunEventsFor(50);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(partials, QStringList{QStringLiteral("first words")});
    exchange.Abort(); // twice: nothing more
    EXPECT_EQ(finished, 0);
}

// The key goes only into the Authorization header: not into the body, not into any other
// header, not into the debug output. Without a key no Authorization header is sent.
TEST_F(ChatCompletionsTest, KeyOnlyInTheAuthorizationHeader) {
    const QString key = QStringLiteral("sk-test-5ecret-0123456789");
    Endpoint.Key = key;
    {
        // The capture covers one success and one failure, because an error path is where a reply
        // or a header would most easily slip into a message.
        TCapturedOutput output;
        Chat->Answer(TChatStandIn::Stream({TChatPiece::Content(QStringLiteral("ok"))}));
        const TRun run = Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
        ASSERT_TRUE(run.Result);
        EXPECT_EQ(run.Result->Code, 200);
        Chat->Answer(TChatStandIn::Error(401, R"({"error":"invalid key"})"));
        EXPECT_EQ(
            Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})").Result->Code,
            401);
        // The exchange does write to the debug output, and never the key or a body.
        EXPECT_FALSE(TCapturedOutput::Lines().isEmpty());
        // Three things are looked for: the key, a piece of the server's reply, and the prompt with
        // its quotes as it stands in the request body. The failed request has put a reply text in
        // play that the output could have repeated.
        for (const QString& line : TCapturedOutput::Lines()) {
            EXPECT_FALSE(line.contains(key)) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("invalid key"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("\"Q\""))) << line.toStdString();
        }
    }
    ASSERT_EQ(Chat->Requests().size(), 2);
    for (const TStandInRequest& r : Chat->Requests()) {
        EXPECT_EQ(r.Header("Authorization"), "Bearer " + key.toUtf8());
        EXPECT_FALSE(r.Body.contains(key.toUtf8()));
        // The headers that contain the key are counted, and one is expected. Together with the
        // Authorization check above, this shows that no second header carries it, whatever its
        // name.
        int carrying = 0;
        for (const auto& h : r.Headers)
            if (h.second.contains(key.toUtf8()))
                ++carrying;
        EXPECT_EQ(carrying, 1);
    }
    // The same endpoint object is used again without its key, so a header kept from the earlier
    // requests would be noticed.
    Endpoint.Key.clear();
    Chat->Answer(TChatStandIn::Stream({TChatPiece::Content(QStringLiteral("ok"))}));
    Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
    EXPECT_TRUE(Chat->Requests().last().Header("Authorization").isEmpty());
}

// Plain http to another machine is refused before anything is sent; so is a request that is
// not one, or an endpoint without an address.
TEST_F(ChatCompletionsTest, RefusedBeforeAnythingIsSent) {
    // The rows give three different reasons: a scheme that is neither https nor http, an empty
    // address, and a body that cannot be read. In the last row the address is acceptable, so the
    // refusal can come from the body alone.
    const struct {
        const char* Address;
        const char* Json;
        const char* Says;
    } cases[] = {
        {"ftp://127.0.0.1/v1/", R"({"batch_items":[],"messages":[]})", "neither https nor http"},
        {"", R"({"batch_items":[],"messages":[]})", "No address"},
        {"http://127.0.0.1:1/v1/", "not json", "could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        TCompatibleEndpoint endpoint;
        endpoint.Address = QString::fromLatin1(c.Address);
        // A key is set in each row, so the refusals are tested with something that would matter if
        // it went out.
        endpoint.Key = QStringLiteral("sk-never-sent");
        const TRun run = RunExchange(Net, endpoint, QStringLiteral("ai-prompt"), c.Json);
        ASSERT_TRUE(run.Result);
        // A refusal is told the same way as a failed transfer, with code 0, a text and one call of
        // OnFinished, so callers need no second way to learn of it.
        EXPECT_EQ(run.Result->Code, 0);
        EXPECT_TRUE(run.Result->Content.contains(QLatin1String(c.Says)))
            << run.Result->Content.toStdString();
        EXPECT_EQ(run.Finished, 1);
    }
    // The counter runs over the three rows together, and the fixture makes a new one for each
    // test. It counts at the network layer, so an attempt that failed to connect would also be
    // seen.
    EXPECT_EQ(Net.Requests, 0);
}

// The events of a stream are the same however its bytes are cut into reads: whole, at every
// point in two, one byte at a time (a CR LF pair split between two reads is one line end, a CR
// the stream ends with ends its line).
TEST(ServerEvents, TheSameEventsWhereverTheReadsEnd) {
    // Some rows hold finer rules. At most one space after the colon is removed, so "data:  third"
    // gives " third" with one space left. An event counts when its empty line has come, so "data:
    // b" with a single line end is not handed out, not even by End. Comment lines, id, retry and
    // event names produce nothing.
    const struct {
        const char* Name;
        QByteArray Stream;
        QList<QByteArray> Events;
    } cases[] = {
        {"LF", "data: {\"a\":1}\n\ndata: [DONE]\n\n", {"{\"a\":1}", "[DONE]"}},
        {"CR LF", "data: {\"a\":1}\r\n\r\ndata: [DONE]\r\n\r\n", {"{\"a\":1}", "[DONE]"}},
        {"CR alone", "data: one\r\rdata: two\r\r", {"one", "two"}},
        {"comments and the other fields say nothing",
         ": keep-alive\r\n\r\nid: 7\r\nretry: 3000\r\nevent: message\r\ndata: x\r\n\r\n",
         {"x"}},
        {"data lines joined by LF, the space after the colon optional",
         "data: first\ndata:second\r\ndata:  third\n\n",
         {"first\nsecond\n third"}},
        {"an event without its empty line is not complete", "data: a\n\ndata: b\n", {"a"}},
        {"empty data makes no event", "data:\n\ndata: z\n\n", {"z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TServerEvents whole;
            QList<QByteArray> got = whole.Feed(c.Stream);
            // End is added to the result because a stream may finish with a CR. Until then that CR
            // could still be the first half of a CR LF pair.
            got += whole.End();
            EXPECT_EQ(got, c.Events);
        }
        // The cut runs from 1 to the size less one, so both parts hold at least one byte. Among
        // the positions are those inside "data:", between CR and LF, and between the two line ends
        // that close an event.
        for (qsizetype cut = 1; cut < c.Stream.size(); ++cut) {
            // A new parser for each cut, since it keeps unfinished lines and events between reads,
            // and these would leak into the next attempt.
            TServerEvents two;
            QList<QByteArray> got = two.Feed(c.Stream.left(cut));
            got += two.Feed(c.Stream.mid(cut));
            got += two.End();
            EXPECT_EQ(got, c.Events) << "cut after " << cut;
        }
        TServerEvents bytes;
        QList<QByteArray> got;
        for (const char b : c.Stream)
            got += bytes.Feed(QByteArray(1, b));
        got += bytes.End();
        EXPECT_EQ(got, c.Events);
    }
}

// An event that never ends costs its length, not its square: every byte of 8 MB in 16 KB reads
// is looked at once, for one endless line and for endless CR LF lines with no empty line.
TEST(ServerEvents, AnEventThatNeverEndsIsLookedAtOnce) {
    constexpr qsizetype Total = 8 * 1024 * 1024;
    constexpr qsizetype Read = 16 * 1024;
    // One line is 6 + 58 + 2 = 66 bytes, so 248 of them fit into 16384 bytes and a read of this
    // kind has 16368. Whole lines per read keep the stream free of empty lines, which would end
    // the event.
    const QByteArray line = "data: " + QByteArray(58, 'x') + "\r\n";
    for (const QByteArray& unit : {QByteArray(Read, 'x'), line.repeated(Read / line.size())}) {
        TServerEvents events;
        // The field name is fed first, so that the bytes which follow belong to an event that has
        // begun. The 6 is the length of "data: ".
        qsizetype fed = events.Feed("data: ").isEmpty() ? 6 : -1;
        qsizetype reads = 1;
        while (fed < Total) {
            // No event may come out, since none has been closed by an empty line.
            EXPECT_TRUE(events.Feed(unit).isEmpty());
            fed += unit.size();
            ++reads;
        }
        // One byte per read is allowed on top, for a byte at the border of two reads that has to
        // be looked at again. Scanning the stored text anew at each of about 512 reads would come
        // to some 2 GB instead of 8 MB. The lower bound makes sure that the counter really follows
        // the bytes.
        EXPECT_LE(events.Scanned(), fed + reads);
        EXPECT_GE(events.Scanned(), fed - reads);
    }
}

// The stand-in streams as real servers do at their worst; the answer is the same every time.
TEST_F(ChatCompletionsTest, StreamsAsRealServersCutThem) {
    // The text holds characters of two and three bytes in UTF-8, so the small writes below cut
    // inside a character. Bytes decoded read by read would come out as replacement characters.
    const QString text = QStringLiteral("Grüße ✔ – done.");
    const auto delta = [](const QString& Piece) { return TChatPiece::Content(Piece).Data; };
    const QByteArray lf = "data: " + delta(QStringLiteral("Grüße ✔")) +
                          "\n\ndata: " + delta(QStringLiteral(" – done.")) + "\n\ndata: [DONE]\n\n";
    QByteArray crlf = lf;
    // The line breaks in this text are those between events, as a line break inside JSON text is
    // written as an escape. The replacement therefore changes the line ends and leaves the data
    // alone.
    crlf.replace("\n", "\r\n");
    const TStandInReply stream =
        TChatStandIn::Stream({TChatPiece::Content(QStringLiteral("Grüße ✔")),
                              TChatPiece::Content(QStringLiteral(" – done.")),
                              TChatPiece::Finish(QStringLiteral("stop"))});
    // What follows the end, in a later write, is not read: not as text, not as a fault, and
    // the answer does not wait for it.
    TStandInReply afterDone = TChatStandIn::RawStream(lf);
    // The first addition would lengthen the answer and the second would raise the "not JSON"
    // failure if they were read. The wait of 20 puts them in later writes, after [DONE] has been
    // seen.
    afterDone.Chunks.append({20, "data: " + delta(QStringLiteral(" more")) + "\n\n"});
    afterDone.Chunks.append({20, "data: {broken\n\n"});
    // A server that keeps the stream open after its end is not waited for.
    afterDone.Chunks.append({600000, "data: " + delta(QStringLiteral(" late")) + "\n\n"});
    // Where the content type is missing or says plain text, the stream has to be recognised from
    // its first bytes. In writes of 2 bytes the first read may be just "da", which decides nothing
    // yet, so the choice has to wait for more. A stream may also begin with an id or a retry line
    // instead of data.
    const struct {
        const char* Name;
        TStandInReply Reply;
    } cases[] = {
        {"events in 1-byte writes", TChatStandIn::InWrites(stream, 1)},
        {"events in 5-byte writes", TChatStandIn::InWrites(stream, 5)},
        {"CR LF split between writes", TChatStandIn::InWrites(TChatStandIn::RawStream(crlf), 1)},
        {"no content type and a first read shorter than \"data:\"",
         TChatStandIn::InWrites(TChatStandIn::RawStream(lf, QByteArray()), 2)},
        {"no content type, the stream starting with id:",
         TChatStandIn::InWrites(TChatStandIn::RawStream("id: 1\n" + lf, "text/plain"), 3)},
        {"no content type, the stream starting with retry:",
         TChatStandIn::RawStream("retry: 3000\n\n" + crlf, QByteArray())},
        {"data after [DONE] in a later write", afterDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Chat->ClearAnswers();
        Chat->Answer(c.Reply);
        const TRun run = Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
        ASSERT_TRUE(run.Result);
        ASSERT_EQ(run.Result->Code, 200) << run.Result->Content.toStdString();
        EXPECT_EQ(QString::fromStdString(Parse(run.Result->Content)["response"].get<std::string>()),
                  text);
        ASSERT_FALSE(run.Partials.isEmpty());
        // The last partial is the whole text, which also rules out that anything sent after the
        // end was passed on.
        EXPECT_EQ(run.Partials.last(), QStringLiteral("R:") + text);
    }
}

// Each error status of a server as the chat words it: the status and the server's own message
// as a sentence naming the place that fixes it, never the raw body. A 429 with a Retry-After of
// at most a minute is waited out once and said; a context-length error offers Summarize &
// Continue.
TEST_F(ChatCompletionsTest, ServerErrorsInWords) {
    const double scale = AITimeScale;
    // Restores the global time scale when the test is left, including by a failed ASSERT, which
    // returns at once. Other tests would otherwise run with shortened waits.
    const auto restore = qScopeGuard([scale] { AITimeScale = scale; });
    // A wait of 1 second takes about 10 milliseconds this way. The notice to the user still names
    // the real number of seconds, which the check of "asking again in 1 s" relies on.
    AITimeScale = 0.01;
    const QString place = QStringLiteral("the AI page of Preferences");
    const TStandInReply answer = TChatStandIn::Stream(
        {TChatPiece::Content(QStringLiteral("Fine.")), TChatPiece::Finish(QStringLiteral("stop"))});
    const QString busy = QStringLiteral("Request error. The AI server answered 429 (Too Many "
                                        "Requests): Rate limit reached for requests. The server "
                                        "is busy or its limit is reached: ask again later, or "
                                        "check the model and the key on ") +
                         place + u'.';
    // The first 30 bytes of the event's data are sent and then the stream is cut, so the event has
    // neither its full JSON nor its empty line.
    TStandInReply cut = TChatStandIn::RawStream(
        "data: " + TChatPiece::Content(QStringLiteral("Hal")).Data.left(30));
    cut.CutStream = true;
    const struct {
        const char* Name;
        // Served in this order, one for each request. A row with two replies expects the second to
        // be fetched by the exchange itself.
        QList<TStandInReply> Replies;
        int Requests;
        int Code;
        // Empty when the exact wording is not checked: for a success there is none, and the cut
        // stream is held to the general checks at the end of the loop.
        QString Shown;
        bool Compress;
        // How many times the user is told about a wait. It is 1 where Retry-After is 1, and 0
        // where the server asks for 120 seconds or names no time, since the failure is then
        // reported straight away.
        int Notices;
    } cases[] = {
        {"401 wrong key",
         {TChatStandIn::WrongKey()},
         1,
         401,
         QStringLiteral("Request error. The AI server answered 401 (Unauthorized): Incorrect API "
                        "key provided. Check the key on ") +
             place + u'.',
         false,
         0},
        {"429 with Retry-After: 1, then the answer",
         {TChatStandIn::Busy(1), answer},
         2,
         200,
         QString(),
         false,
         1},
        {"429 twice: asked again once only",
         {TChatStandIn::Busy(1), TChatStandIn::Busy(1)},
         2,
         429,
         busy,
         false,
         1},
        {"429 asking for more than a minute is not waited",
         {TChatStandIn::Busy(120)},
         1,
         429,
         busy,
         false,
         0},
        {"429 without Retry-After", {TChatStandIn::Busy(-1)}, 1, 429, busy, false, 0},
        {"500 with a plain line",
         {TChatStandIn::Error(500, "model crashed")},
         1,
         500,
         QStringLiteral("Request error. The AI server answered 500 (Internal Server Error): model "
                        "crashed. Check the address, the key and the model on ") +
             place + u'.',
         false,
         0},
        {"502 with an HTML page",
         {TChatStandIn::BadGatewayPage()},
         1,
         502,
         QStringLiteral("Request error. The AI server answered 502 (Bad Gateway). Check the "
                        "address, the key and the model on ") +
             place + u'.',
         false,
         0},
        {"400 context_length_exceeded",
         {TChatStandIn::ContextTooLong()},
         1,
         400,
         QStringLiteral("Request error. The AI server answered 400 (Bad Request): This model's "
                        "maximum context length is 8192 tokens. However, your messages resulted "
                        "in 9120 tokens. Please reduce the length of the messages. Summarize & "
                        "Continue makes the conversation short enough, or choose a model that "
                        "takes more on ") +
             place + u'.',
         true,
         0},
        {"cut in the middle of an event", {cut}, 1, 0, QString(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Chat->ClearAnswers();
        // The recorded requests are cleared with the answers, so the count below belongs to this
        // row alone.
        Server.ClearRequests();
        for (const TStandInReply& r : c.Replies)
            Chat->Answer(r);
        const TRun run = Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
        ASSERT_TRUE(run.Result);
        EXPECT_EQ(Chat->Requests().size(), c.Requests);
        EXPECT_EQ(run.Result->Code, c.Code) << run.Result->Content.toStdString();
        EXPECT_EQ(run.Notices.size(), c.Notices);
        if (c.Notices > 0) {
            EXPECT_EQ(run.Notices.first(), QStringLiteral("The AI server is busy (429 Too Many "
                                                          "Requests): asking again in 1 s, as it "
                                                          "asked."));
        }
        // The same request both times.
        if (c.Requests == 2) {
            // Asking again must repeat the body exactly. The conversation has not moved on, and a
            // changed body would be a new question.
            EXPECT_EQ(Chat->Requests()[0].Body, Chat->Requests()[1].Body);
        }
        // The rest of the loop is about the wording of failures, and a result with code 200 is not
        // an error to be worded.
        if (c.Code == 200)
            continue;
        const TAIErrorText shown = AIErrorText(*run.Result);
        if (!c.Shown.isEmpty()) {
            EXPECT_EQ(shown.Text, c.Shown);
        }
        EXPECT_TRUE(shown.Text.contains(place)) << shown.Text.toStdString();
        // A brace would mean that the JSON of the reply had got into the sentence. This holds for
        // the rows without an exact text as well.
        EXPECT_FALSE(shown.Text.contains(u'{')) << shown.Text.toStdString();
        // The flag tells the chat to offer shortening the conversation. Of the rows here it is
        // expected for the context-length error and not for other failures, where a shorter
        // conversation would not help.
        EXPECT_EQ(shown.ContextTooLong, c.Compress);
    }
}

// A reply nested deeper than the limit is refused with a plain error before anything copies or
// dumps it: a delta 50,000 deep, an error value 100,000 deep, in a stream, a whole answer and an
// error body.
TEST_F(ChatCompletionsTest, RepliesNestedTooDeepAreRefused) {
    // Gives that many opening brackets and then as many closing ones, so nested(3) is "[[[]]]".
    // The text is valid JSON, so a refusal is due to the depth and not to a fault in the syntax.
    const auto nested = [](int Depth) { return QByteArray(Depth, '[') + QByteArray(Depth, ']'); };
    const QByteArray deepDelta = R"({"choices":[{"delta":{"x":)" + nested(50000) + "}}]}";
    const QByteArray deepError = R"({"error":)" + nested(100000) + "}";
    // The same value as in the error event, sent as one JSON reply rather than in a stream, so it
    // takes the path for whole answers.
    TStandInReply deepWhole = TStandInReply::Json(deepError);
    const struct {
        const char* Name;
        TStandInReply Reply;
        int Code;
    } cases[] = {
        {"a delta 50,000 deep", TChatStandIn::Stream({TChatPiece::Raw(deepDelta)}), 0},
        {"an error event 100,000 deep", TChatStandIn::Stream({TChatPiece::Raw(deepError)}), 0},
        {"a whole answer 100,000 deep", deepWhole, 0},
        {"an error body 100,000 deep", TChatStandIn::Error(400, deepError), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Chat->ClearAnswers();
        Chat->Answer(c.Reply);
        const TRun run = Run(R"({"batch_items":[{"prompt":"Q","action":"ask"}],"messages":[]})");
        ASSERT_TRUE(run.Result);
        EXPECT_EQ(run.Result->Code, c.Code);
        // The plain error is expected where the exchange had to read the reply itself. An error
        // status is passed on with its body unread, so the 400 row is checked through the wording
        // for the user below.
        if (c.Code == 0) {
            EXPECT_TRUE(run.Result->Content.contains(QStringLiteral("nested deeper than 512")))
                << run.Result->Content.left(200).toStdString();
        }
        const TAIErrorText shown = AIErrorText(*run.Result);
        // The limit on the length shows that the nested body is not copied into the message,
        // including in the row where the result still carries it.
        EXPECT_LT(shown.Text.size(), 400) << shown.Text.left(400).toStdString();
    }
    // 512 levels are still read.
    bool tooDeep = true;
    // The limit itself is allowed: AIMaxJsonDepth arrays inside one another still parse to an
    // array, and one level more gives a value that is not an array.
    EXPECT_TRUE(ParseModelJson(nested(AIMaxJsonDepth)).is_array());
    EXPECT_FALSE(ParseModelJson(nested(AIMaxJsonDepth + 1), &tooDeep).is_array());
    EXPECT_TRUE(tooDeep);
}
