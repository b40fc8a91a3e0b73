// The engine table, the token and credit estimates with their edge cases, the long-conversation
// warning levels, the Preferences' engine names, and the credit balance asked of a loopback
// stand-in of the AI service.
#include "assistant/aiengines.h"
#include "commands/preferenceservices.h"
#include "shell/globalsettings.h"
#include "tests/support/accountstandin.h"
#include "tests/support/aistandin.h"
#include "tests/support/chatstandin.h"
#include "tests/support/eventwait.h"

#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

// The settings the credit request reads, put back after each test.
class EnginesCredits : public ::testing::Test {
protected:
    // The old settings are saved before the ASSERT, because a failed start leaves SetUp early
    // while TearDown still runs and writes FToken and FAddress back. Saved any later, they would
    // overwrite the settings with empty strings.
    void SetUp() override {
        FToken = AppSettings.AccountToken;
        FAddress = AppSettings.AIServiceAddress;
        ASSERT_TRUE(Server.Start());
        AppSettings.AIServiceAddress = Service.AIAddress();
    }
    // AppSettings is shared by the whole test program, so a token or address left behind here
    // would be seen by the tests that follow.
    void TearDown() override {
        AppSettings.AccountToken = FToken;
        AppSettings.AIServiceAddress = FAddress;
    }
    // The result of one credit request; none when the completion never ran.
    // Waits up to WaitMs for the completion.
    std::optional<THttpRequestResult> AskCredits(int WaitMs = 5000) {
        // An optional tells "no completion" from a completion whose result happens to be blank;
        // calls counts separately, because a second completion would simply overwrite got.
        std::optional<THttpRequestResult> got;
        int calls = 0;
        RequestRemainingCredits([&](const THttpRequestResult& Result) {
            ++calls;
            got = Result;
        });
        // The request has just been started and no event has run yet, so a result here would mean
        // the completion was called from inside RequestRemainingCredits.
        EXPECT_FALSE(got) << "the completion ran inside the call";
        // Ends at the first completion or after WaitMs, whichever comes first. The return value is
        // ignored on purpose: a test that expects no completion runs into the time limit.
        WaitUntil([&] { return calls > 0; }, WaitMs);
        // Events run a little longer after the first completion, so that a second one would still
        // be counted. The check below allows zero calls, which is the right outcome without a
        // token.
        RunEventsFor(50);
        EXPECT_LE(calls, 1);
        return got;
    }

    // Server must stay declared before Service: Service is built from it, and members are
    // constructed in the order of declaration and destroyed in reverse.
    TAIStandIn Server;
    TAccountStandIn Service{Server};

private:
    QString FToken, FAddress;
};

// Piece is read as UTF-8 before it is repeated, so "é" taken 20 times gives 20 characters, not 40
// bytes. The lengths in the token table depend on that.
QString Repeated(const char* Piece, int Times) {
    return QString::fromUtf8(Piece).repeated(Times);
}

} // namespace

// The expected numbers follow from the text's length divided by the engine's characters per token,
// cut to a whole number, with 1 as the least. Code words (0.8), braces at both ends (0.85) and
// many characters above 127 (0.7) shrink the divisor and so raise the count; a thinking engine
// multiplies the result by 1.5. Row "all three factors": 28 characters / (4.0 * 0.8 * 0.85 * 0.7)
// is 14.7, so 14.
TEST(AIEngines, TokenEstimates) {
    // Most texts have a length that divides evenly, so a wrong factor shows as a different whole
    // number: 32 characters give 10 tokens at 4.0 * 0.8, but 8 at plain 4.0.
    const struct {
        const char* Why;
        QString Text;
        const char* Engine;
        int Tokens;
    } cases[] = {
        {"empty text is one token", QString(), "OpenAI GPT Luna", 1},
        {"3 / 2.9 truncated", QStringLiteral("abc"), "Claude Opus", 1},
        {"plain text", Repeated("a", 40), "OpenAI GPT Luna", 10},
        {"plain text, 3.8 per token", Repeated("a", 38), "OpenAI GPT Sol", 10},
        {"truncated, not rounded", Repeated("a", 39), "OpenAI GPT Luna", 9},
        {"a code word: 0.8", QStringLiteral("class") + Repeated("a", 27), "OpenAI GPT Luna", 10},
        {"\"var\" inside \"variable\" counts", QStringLiteral("variable") + Repeated("a", 24),
         "OpenAI GPT Luna", 10},
        {"code words are case-sensitive", QStringLiteral("CLASS") + Repeated("a", 27),
         "OpenAI GPT Luna", 8},
        {"several code words: 0.8 once", QStringLiteral("public function") + Repeated("a", 17),
         "OpenAI GPT Luna", 10},
        {"braces at both ends: 0.85", QStringLiteral("{") + Repeated("a", 32) + u'}',
         "OpenAI GPT Luna", 10},
        {"a brace at one end only", QStringLiteral("{") + Repeated("a", 33), "OpenAI GPT Luna", 8},
        {"3 of 10 above 127 (0.3): 0.7", QStringLiteral("äöüaaaaaaa"), "OpenAI GPT Luna", 3},
        {"1 of 10 above 127 (0.1)", QStringLiteral("äaaaaaaaaa"), "OpenAI GPT Luna", 2},
        {"2 of 10 above 127 is not more than 0.2", QStringLiteral("äöaaaaaaaa"), "OpenAI GPT Luna",
         2},
        {"all three factors", QStringLiteral("{const ") + Repeated("é", 20) + u'}',
         "OpenAI GPT Luna", 14},
        {"Claude Fable thinks: x1.5", Repeated("a", 29), "Claude Fable", 15},
        {"Claude Opus thinking: x1.5", Repeated("a", 29), "Claude Opus thinking", 15},
        {"Claude Sonnet thinking: x1.5", Repeated("a", 29), "Claude Sonnet thinking", 15},
        {"Claude Opus does not", Repeated("a", 29), "Claude Opus", 10},
        {"Claude Haiku does not (3.9)", Repeated("a", 39), "Claude Haiku", 10},
        {"o3-mini-high thinks", Repeated("a", 40), "OpenAI o3-mini-high", 15},
        {"an unknown engine: 4.0", Repeated("a", 40), "Some Engine", 10},
        {"names are case-sensitive", Repeated("a", 29), "claude fable", 7},
    };
    // The checks in the loop are EXPECTs, so one wrong row does not hide the rows after it; the
    // trace names the row that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(EstimateTokenCount(c.Text, QLatin1String(c.Engine)), c.Tokens);
    }
}

// A cost is input / (4 * divisor) plus output / divisor, rounded once at the end and never below
// 1. With the divisor 120 of "Claude Fable", 480 in and 240 out give 1 + 2 = 3, and 300 out give
// 2.5, which goes to the even 2, while 420 out give 3.5 and go to the even 4.
TEST(AIEngines, CreditEstimatesRoundHalvesToEven) {
    // The last rows test the limits: a negative input still costs 1, and 2^62 tokens over a
    // divisor of 1000 are far beyond an int, so the result stops at INT_MAX instead of wrapping.
    const struct {
        const char* Engine;
        qint64 Input, Output;
        int Credits;
    } cases[] = {
        {"OpenAI GPT Astra", 0, 0, 1},            // at least 1
        {"OpenAI GPT Terra", 2400, 0, 1},         // 2400 / 600 / 4
        {"Claude Fable", 0, 300, 2},              // 2.5 to the even 2
        {"Claude Fable", 0, 420, 4},              // 3.5 to the even 4
        {"Claude Fable", 0, 301, 3},              // just above the half
        {"Claude Fable", 0, 299, 2},              // just below
        {"Claude Fable", 480, 240, 3},            // 1 + 2
        {"Claude Opus thinking", 0, 600, 2},      // 2.5
        {"Claude Haiku", 0, 1500 * 7, 7},         //
        {"Google Gemini 3 Flash", 0, 3200, 1},    //
        {"OpenAI GPT-4.1 nano", 0, 12000 * 9, 9}, //
        {"Unknown", 0, 4500, 4},                  // 4.5 to the even 4, divisor 1000
        {"Unknown", 0, 5500, 6},                  // 5.5 to 6
        {"Unknown", -4000, 0, 1},                 // nothing below 1
        {"Unknown", 0, qint64(1) << 62, INT_MAX},
    };
    for (const auto& c : cases) {
        // These rows carry no description, so the engine and both token counts identify the one
        // that failed.
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(c.Engine))
                         .arg(c.Input)
                         .arg(c.Output)
                         .toStdString());
        EXPECT_EQ(EstimateCreditCost(QLatin1String(c.Engine), c.Input, c.Output), c.Credits);
    }
}

// Walks a fixed list of names and sorts them by the facts the table gives for each. A new engine
// in the table has to be added to names as well, in its place, or the comparison with the
// Preferences' list fails once that engine is listed.
TEST(AIEngines, TheTableOfEngines) {
    QStringList withTools;
    QStringList listed;
    const char* const names[] = {
        "Claude Fable",          "Claude Opus thinking",  "Claude Sonnet thinking",
        "Claude Haiku",          "OpenAI GPT Astra",      "OpenAI GPT Sol",
        "OpenAI GPT Terra",      "OpenAI GPT Luna",       "Google Gemini 3 Pro",
        "Google Gemini 3 Flash", "Claude Opus",           "Claude Sonnet",
        "OpenAI GPT-5",          "OpenAI GPT-4o",         "OpenAI GPT-4.1",
        "OpenAI GPT-5 mini",     "OpenAI GPT-4o mini",    "OpenAI GPT-4.1 mini",
        "OpenAI o3-mini",        "OpenAI o3-mini-high",   "OpenAI o4-mini",
        "OpenAI o4-mini-high",   "Google Gemini 2.5 Pro", "OpenAI GPT-4.1 nano",
        "DeepSeek-R1 on AWS",    "ChatGPT 3.5",           "Claude Code",
    };
    for (const char* name : names) {
        const QString n = QLatin1String(name);
        // Tool support and being listed are independent facts, so a name may land in both lists,
        // in one or in neither.
        if (EngineSupportsTools(n))
            withTools << n;
        if (AIEngineFacts(n).Listed)
            listed << n;
    }
    // 19 of the 27 names support tools. The joined names are printed on failure, because the
    // number alone would not tell which engine changed.
    EXPECT_EQ(withTools.size(), 19) << withTools.join(u',').toStdString();
    // The engine list the Preferences offer is the listed rows, in the table's order.
    EXPECT_EQ(listed, AIModelListText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    // The engines whose tools are declared in the NameInputSchema style must be exactly these six.
    // "Claude Code" is among the names too but must not turn up here, so the style cannot be
    // derived from the prefix "Claude".
    QStringList claude;
    for (const char* name : names)
        if (AIEngineFacts(QLatin1String(name)).Tools == TAIToolStyle::NameInputSchema)
            claude << QLatin1String(name);
    EXPECT_EQ(claude, QStringList({"Claude Fable", "Claude Opus thinking", "Claude Sonnet thinking",
                                   "Claude Haiku", "Claude Opus", "Claude Sonnet"}));
    // The meta-analysis: before every prompt, never, or only when tools are off.
    const struct {
        // The two flags together give the three answers: true with true is before every prompt,
        // false with false is never, and false with true is only when tools are off. The last row
        // shows that an unknown name is treated like the first of these.
        const char* Engine;
        bool WithTools, WithoutTools;
    } meta[] = {
        {"OpenAI GPT Luna", false, true},     {"OpenAI GPT-4o", true, true},
        {"OpenAI GPT-4o mini", false, false}, {"ChatGPT 3.5", false, false},
        {"DeepSeek-R1 on AWS", true, true},   {"Not an engine", true, true},
    };
    for (const auto& m : meta) {
        SCOPED_TRACE(m.Engine);
        // The second argument says whether tools are on, so each engine is asked both ways.
        EXPECT_EQ(EngineNeedsMetaAnalysis(QLatin1String(m.Engine), true), m.WithTools);
        EXPECT_EQ(EngineNeedsMetaAnalysis(QLatin1String(m.Engine), false), m.WithoutTools);
    }
}

// The two functions go in opposite directions, and each leaves a name alone that is already in the
// wanted form. Only Opus and Sonnet have a thinking twin here: "Claude Haiku" and the lower-case
// "claude opus" come back unchanged from both, so the match is exact and case-sensitive.
TEST(AIEngines, ThePreferencesEngineNames) {
    const struct {
        const char* Name;
        const char* Plain;
        const char* Thinking;
    } cases[] = {
        {"Claude Opus thinking", "Claude Opus", "Claude Opus thinking"},
        {"Claude Sonnet thinking", "Claude Sonnet", "Claude Sonnet thinking"},
        {"Claude Opus", "Claude Opus", "Claude Opus thinking"},
        {"Claude Sonnet", "Claude Sonnet", "Claude Sonnet thinking"},
        {"Claude Haiku", "Claude Haiku", "Claude Haiku"},
        {"claude opus", "claude opus", "claude opus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PlainEngineName(QLatin1String(c.Name)), QLatin1String(c.Plain));
        EXPECT_EQ(ThinkingEngineName(QLatin1String(c.Name)), QLatin1String(c.Thinking));
    }
    QStringList expected = AIModelListText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Cuts the suffix out of each entry in place and keeps the number and order of the entries, so
    // the function under test may not drop, merge or sort any.
    expected.replaceInStrings(QStringLiteral(" thinking"), QString());
    EXPECT_EQ(EngineListWithoutThinking(), expected);
    // The positions are checked as well, because the plain names have to stand where the thinking
    // rows stood, directly after the first entry.
    EXPECT_EQ(EngineListWithoutThinking().indexOf(QStringLiteral("Claude Opus")), 1);
    EXPECT_EQ(EngineListWithoutThinking().indexOf(QStringLiteral("Claude Sonnet")), 2);
}

TEST(AIEngines, ConversationEstimatesAndWarnings) {
    // This engine takes 4.0 characters per token and has a credit divisor of 1500, so the plain
    // texts below are easy to reckon.
    const QString luna = QStringLiteral("OpenAI GPT Luna");
    // Two messages, so that the sum over a conversation is tested and not just one estimate.
    TAIMessagesHistory chat(2);
    chat[0].role = QStringLiteral("user");
    chat[0].content = Repeated("a", 400);
    chat[1].role = QStringLiteral("assistant");
    chat[1].content = QString();
    // 100 + the empty answer's 1.
    EXPECT_EQ(EstimateConversationTokens(luna, chat), 101);
    // An empty tool array adds nothing; a filled one adds its JSON text.
    chat[1].tool_use = TAIJson::array();
    // Both fields now hold arrays without elements. If their text "[]" were estimated, each would
    // add at least 1 and the sum would be 103.
    chat[1].tool_response = TAIJson::array();
    EXPECT_EQ(EstimateConversationTokens(luna, chat), 101);
    chat[1].tool_use = TAIJson::array({{{"id", "t1"}, {"name", "read_file"}}});
    // The JSON is expected in its compact form, without spaces. Its tokens are reckoned with
    // EstimateTokenCount instead of a fixed number, so this test checks what is added up and
    // leaves the factors to TokenEstimates.
    const QString useText = QStringLiteral("[{\"id\":\"t1\",\"name\":\"read_file\"}]");
    const int useTokens = EstimateTokenCount(useText, luna);
    EXPECT_EQ(EstimateConversationTokens(luna, chat), 101 + useTokens);
    chat[1].tool_response = TAIJson::array({"done"});
    // Content, tool call and tool response are estimated one by one and then added. Estimating one
    // joined text could give another sum, since each estimate is cut to a whole number by itself.
    EXPECT_EQ(EstimateConversationTokens(luna, chat),
              101 + useTokens + EstimateTokenCount(QStringLiteral("[\"done\"]"), luna));
    // A little over a hundred input tokens are a small fraction of a credit at 4 * 1500 tokens
    // each, so the lower limit of 1 applies.
    EXPECT_EQ(EstimateConversationCredits(luna, chat), 1);

    // The warning levels: strong from 200,000 tokens whatever was spent; mild when the
    // conversation costs more than 60 credits and so did the last answer.
    const struct {
        const char* Why;
        int Characters; // one message of that many plain characters (4 per token)
        int Spent;
        TLongConversationWarning Level;
    } cases[] = {
        {"short", 400, 500, TLongConversationWarning::NoWarning},
        {"199,999 tokens, cheap answer", 799996, 0, TLongConversationWarning::NoWarning},
        {"200,000 tokens", 800000, 0, TLongConversationWarning::Strong},
        // 61 credits as input: 61 * 4 * 1500 tokens.
        {"61 credits, answer of 61", 61 * 4 * 1500 * 4, 61, TLongConversationWarning::Strong},
        {"61 credits (366,000 tokens) is strong first", 61 * 4 * 1500 * 4, 0,
         TLongConversationWarning::Strong},
    };
    // With this engine the mild level is out of reach: more than 60 credits of input need over
    // 360,000 tokens, and the strong level already starts at 200,000, which cost about 33 credits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TAIMessagesHistory one(1);
        // 799,996 characters at 4 per token are 199,999 tokens, one short of the limit; four more
        // characters reach it.
        one[0].content = QString(c.Characters, u'a');
        EXPECT_EQ(LongConversationWarning(luna, one, c.Spent), c.Level);
    }
    // Mild is only reached on engines with a small divisor: 61 credits of "OpenAI GPT Astra"
    // (divisor 120) is 29,280 tokens.
    const QString astra = QStringLiteral("OpenAI GPT Astra");
    // Astra takes 3.8 characters per token, written as * 38 / 10 to stay in whole numbers: 61 * 4
    // * 120 = 29,280 tokens, which need 111,264 characters.
    TAIMessagesHistory costly(1);
    costly[0].content = QString(61 * 4 * 120 * 38 / 10, u'a');
    // The warning checks below mean nothing unless the cost is exactly 61, the first whole number
    // above the limit, so the test stops here if it is not.
    ASSERT_EQ(EstimateConversationCredits(astra, costly), 61);
    EXPECT_EQ(LongConversationWarning(astra, costly, 61), TLongConversationWarning::Mild);
    // An answer of exactly 60 credits is not more than 60, so the second condition fails although
    // the conversation is dear enough.
    EXPECT_EQ(LongConversationWarning(astra, costly, 60), TLongConversationWarning::NoWarning);
    // Now the other condition fails: 28,800 tokens cost exactly 60, and even an answer of 500
    // credits brings no warning.
    costly[0].content = QString(60 * 4 * 120 * 38 / 10, u'a');
    EXPECT_EQ(LongConversationWarning(astra, costly, 500), TLongConversationWarning::NoWarning);
}

// The balance is asked with the stored token, once, off the AI client's request tracking; the
// completion runs later on the UI thread with the service's status and body.
TEST_F(EnginesCredits, TheBalanceOfTheStoredToken) {
    Service.TokenValid = true;
    AppSettings.AccountToken = Service.Token;
    std::optional<THttpRequestResult> got = AskCredits();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Code, 200);
    // The body is handed on as the service sent it. Reading the number out of the JSON is left to
    // the caller.
    EXPECT_EQ(got->Content, QStringLiteral("{\"remaining\":1234}"));
    // An ASSERT, because the next line takes the first element; the count also proves that one
    // call sends one request.
    ASSERT_EQ(Service.RequestsTo(QStringLiteral("remaining-credits")).size(), 1);
    const TStandInRequest sent = Service.RequestsTo(QStringLiteral("remaining-credits"))[0];
    EXPECT_EQ(sent.Method, "POST");
    // The whole body is compared, so a further field, or a space in the JSON, fails the test.
    EXPECT_EQ(sent.Body, "{\"token\":\"tok-4f1c9a\"}");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(EnginesCredits, WithoutATokenNothingIsSentAndNothingCalled) {
    AppSettings.AccountToken.clear();
    // The short wait is enough to notice a completion and is used up in full when none comes. An
    // empty optional means the completion never ran, which differs from the failures below, where
    // it runs with a result.
    EXPECT_FALSE(AskCredits(200));
    EXPECT_TRUE(Server.Requests().isEmpty());
}

// Code is 0 where no HTTP status was received, whether the request was refused before sending or
// the connection broke; the content then holds the explanation. Sent tells these two apart by what
// reached the server.
TEST_F(EnginesCredits, FailuresComeBackAsResults) {
    AppSettings.AccountToken = Service.Token;
    const struct {
        const char* Why;
        std::function<void()> Arrange;
        int Code;
        const char* Contains;
        bool Sent;
    } cases[] = {
        {"a token the service does not know", [] {}, 401, "Not authenticated", true},
        {"a connection closed without an answer",
         [this] {
             TStandInReply closed;
             closed.CloseWithoutAnswer = true;
             Service.Replies[QStringLiteral("remaining-credits")] = closed;
         },
         0, "", true},
        {"no service address", [] { AppSettings.AIServiceAddress.clear(); }, 0, "not set up",
         false},
        {"plain http across the network",
         [] { AppSettings.AIServiceAddress = QStringLiteral("http://192.0.2.7/api/"); }, 0,
         "not encrypted", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // Each row starts from an empty request list, the normal replies and a valid address, and
        // only then is Arrange run. In another order the resets would undo what it set up, and
        // without them a row would inherit the previous row's failure.
        Server.ClearRequests();
        Service.Replies.clear();
        AppSettings.AIServiceAddress = Service.AIAddress();
        c.Arrange();
        std::optional<THttpRequestResult> got = AskCredits();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->Code, c.Code);
        EXPECT_TRUE(got->Content.contains(QLatin1String(c.Contains))) << got->Content.toStdString();
        // Without a status the text is the sole sign of what went wrong, so it must not be blank.
        if (c.Code == 0) {
            EXPECT_FALSE(got->Content.isEmpty());
        }
        // A connection closed without a word is tried again by the network layer: sent at
        // least once.
        EXPECT_EQ(Server.Requests().isEmpty(), !c.Sent);
    }
}

// The Preferences ask the endpoint itself: its models by a GET of "<address>/models" with the
// key, and one small question; every failure comes back as a sentence with the server's own
// words, never as its JSON.
TEST(EndpointProbe, ModelsAndTestConnectionAgainstTheStandIn) {
    // A plain TEST is enough, as the endpoint is passed as an argument and no shared setting has
    // to be put back.
    TAIStandIn server;
    ASSERT_TRUE(server.Start());
    TChatStandIn chat(server);
    // One model is served twice on purpose; the list expected below holds it once, at its first
    // place.
    chat.ServeModels({QStringLiteral("qwen2.5-coder"), QStringLiteral("llama3.1"),
                      QStringLiteral("qwen2.5-coder")});
    TCompatibleEndpoint endpoint;
    endpoint.Address = chat.Address();
    endpoint.Key = QStringLiteral("sk-probe");
    endpoint.Model = QStringLiteral("qwen2.5-coder");

    // The optional separates "not answered yet" from an answer with an empty list and an error
    // text.
    std::optional<std::pair<QStringList, QString>> listed;
    ListEndpointModels(endpoint, [&](const QStringList& Models, const QString& Error) {
        listed = {Models, Error};
    });
    EXPECT_FALSE(listed) << "the answer comes from the event loop";
    ASSERT_TRUE(WaitUntil([&] { return listed.has_value(); }));
    EXPECT_EQ(listed->first, (QStringList{"qwen2.5-coder", "llama3.1"}));
    EXPECT_TRUE(listed->second.isEmpty());
    ASSERT_EQ(chat.ModelRequests().size(), 1);
    EXPECT_EQ(chat.ModelRequests()[0].Method, QByteArray("GET"));
    EXPECT_EQ(chat.ModelRequests()[0].Header("Authorization"), QByteArray("Bearer sk-probe"));

    // Shown is compared as a whole sentence. The 401 row quotes the message found in the server's
    // JSON, while the 404 row leaves the HTML page out and gives a hint about the address. The
    // nested row sends 100,000 opening brackets, which must end in a sentence and not in endless
    // recursion.
    const struct {
        const char* Name;
        TStandInReply Reply;
        bool Answered;
        const char* Shown;
    } cases[] = {
        {"answer", TChatStandIn::Whole(QStringLiteral("OK.")), true, "The endpoint answered: OK."},
        {"401",
         TChatStandIn::Error(401, R"({"error": {"message": "Incorrect API key provided.",)"
                                  R"( "type": "invalid_request_error"}})"),
         false,
         "The endpoint answered with status 401: Incorrect API key provided. Check the key."},
        {"404", TChatStandIn::Error(404, "<html><body>Not Found</body></html>"), false,
         "The endpoint answered with status 404. Check the address: it usually ends in /v1/."},
        {"nested", TChatStandIn::Error(500, "{\"error\":" + QByteArray(100000, '[')), false,
         "The endpoint answered with status 500: Its answer is nested too deeply to be read."},
        {"not chat", TStandInReply::Json(R"({"object": "list"})"), false,
         "The endpoint answered, but not as a chat-completions server does."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        chat.Answer(c.Reply);
        std::optional<std::pair<bool, QString>> result;
        TestEndpointConnection(endpoint, [&](bool Answered, const QString& Text) {
            result = {Answered, Text};
        });
        // An ASSERT, since the result is dereferenced right after it.
        ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->first, c.Answered);
        EXPECT_EQ(result->second, QString::fromUtf8(c.Shown));
    }
    ASSERT_FALSE(chat.Requests().isEmpty());
    // The first recorded question stands for the rest, as the endpoint does not change between the
    // rows. It asks for the chosen model and for one whole answer instead of a stream.
    const QByteArray body = chat.Requests()[0].Body;
    EXPECT_TRUE(body.contains("\"model\":\"qwen2.5-coder\"")) << body.toStdString();
    EXPECT_TRUE(body.contains("\"stream\":false")) << body.toStdString();
    EXPECT_EQ(chat.Requests()[0].Header("Authorization"), QByteArray("Bearer sk-probe"));

    // Nothing listens: the transport's failure in words.
    quint16 port = 0;
    {
        // A server is started just to get a port number; it is destroyed at the end of the block,
        // so nothing listens on that port when the address is used.
        TAIStandIn gone;
        ASSERT_TRUE(gone.Start());
        port = gone.Port();
    }
    endpoint.Address = QStringLiteral("http://127.0.0.1:%1/v1/").arg(port);
    std::optional<QString> error;
    ListEndpointModels(endpoint, [&](const QStringList&, const QString& Error) { error = Error; });
    ASSERT_TRUE(WaitUntil([&] { return error.has_value(); }));
    // The words after the colon come from the transport and may differ between systems, so just
    // the beginning is compared.
    EXPECT_TRUE(error->startsWith(QStringLiteral("The endpoint could not be reached: ")))
        << error->toStdString();
}
