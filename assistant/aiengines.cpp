/*
 * Looks up fixed facts about a model by its name and turns them into estimates of tokens and
 * credits, and talks to the AI service and to a user's own chat-completions endpoint. The
 * estimates build on one another: text length gives tokens, the messages' tokens are summed, the
 * sum gives credits, and both decide how strongly a long conversation is warned about. The network
 * calls return at once and hand their outcome to a callback from the event loop, with a request
 * that could not be sent reported as a result with code 0. Status 200 replies from an endpoint are
 * parsed as JSON; other outcomes become a sentence for the user.
 */
#include "assistant/aiengines.h"

#include "assistant/aierrors.h"

#include "assistant/chatcompletions.h"
#include "assistant/servicepost.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <array>
#include <climits>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcEngines, "corvel.aiengines")

using enum TAIToolStyle;
using enum TAIMetaAnalysis;

// Every engine the client knows; the last row stands for any other name.
const std::array<TAIEngineFacts, 27> EngineTable{{
    {"Claude Fable", true, 2.9, true, 120, NameInputSchema, WhenToolsOff},
    {"Claude Opus thinking", true, 2.9, true, 240, NameInputSchema, WhenToolsOff},
    {"Claude Sonnet thinking", true, 2.9, true, 400, NameInputSchema, WhenToolsOff},
    {"Claude Haiku", true, 3.9, false, 1500, NameInputSchema, WhenToolsOff},
    {"OpenAI GPT Astra", true, 3.8, false, 120, Function, WhenToolsOff},
    {"OpenAI GPT Sol", true, 3.8, false, 300, Function, WhenToolsOff},
    {"OpenAI GPT Terra", true, 3.8, false, 600, Function, WhenToolsOff},
    {"OpenAI GPT Luna", true, 4.0, false, 1500, Function, WhenToolsOff},
    {"Google Gemini 3 Pro", true, 4.0, false, 600, Function, WhenToolsOff},
    {"Google Gemini 3 Flash", true, 4.0, false, 3200, Function, WhenToolsOff},
    {"Claude Opus", false, 2.9, false, 240, NameInputSchema, WhenToolsOff},
    {"Claude Sonnet", false, 2.9, false, 400, NameInputSchema, WhenToolsOff},
    {"OpenAI GPT-5", false, 3.8, false, 600, Function, WhenToolsOff},
    {"OpenAI GPT-4o", false, 3.8, false, 500, NoTools, Always},
    {"OpenAI GPT-4.1", false, 3.8, false, 600, Function, WhenToolsOff},
    {"OpenAI GPT-5 mini", false, 4.0, false, 3200, Function, WhenToolsOff},
    {"OpenAI GPT-4o mini", false, 4.0, false, 8000, NoTools, Never},
    {"OpenAI GPT-4.1 mini", false, 4.0, false, 3000, Function, WhenToolsOff},
    {"OpenAI o3-mini", false, 4.0, false, 1000, NoTools, Always},
    {"OpenAI o3-mini-high", false, 4.0, true, 1000, Function, WhenToolsOff},
    {"OpenAI o4-mini", false, 4.0, false, 1000, NoTools, Always},
    {"OpenAI o4-mini-high", false, 4.0, false, 1000, Function, WhenToolsOff},
    {"Google Gemini 2.5 Pro", false, 4.0, false, 1000, Function, WhenToolsOff},
    {"OpenAI GPT-4.1 nano", false, 4.0, false, 12000, NoTools, Always},
    {"DeepSeek-R1 on AWS", false, 4.0, false, 1000, NoTools, Always},
    {"ChatGPT 3.5", false, 4.0, false, 1000, NoTools, Never},
    {"", false, 4.0, false, 1000, NoTools, Always},
}};

// Words that mark program code, which packs fewer characters into a token.
const char* const CodeWords[] = {"function", "class",   "def",       "var",    "const",  "let",
                                 "import",   "package", "namespace", "public", "private"};

// Converts an estimate to int by dropping the fraction, with INT_MAX as the ceiling, because
// converting a double that int cannot hold is undefined in C++.
int Saturated(double Value) {
    // The negated comparison also catches NaN, for which every ordered comparison is false; it
    // ends as INT_MAX too.
    if (!(Value < double(INT_MAX)))
        return INT_MAX;
    return int(Value);
}

// Rounds to the nearest integer, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfToEven(double Value) {
    const double below = std::floor(Value);
    const double rest = Value - below;
    if (rest > 0.5)
        return below + 1;
    if (rest < 0.5)
        return below;
    // Only an exact half gets here. For 2.5 below is 2, which is even and stays; for 3.5 below is
    // 3, so the result is 4.
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// Gives the bearer header for an endpoint, or no header at all when the key is blank, so a server
// that needs no key is not sent an empty credential.
QList<QPair<QByteArray, QByteArray>> KeyHeader(const TCompatibleEndpoint& Endpoint) {
    if (Endpoint.Key.trimmed().isEmpty())
        return {};
    return {{QByteArrayLiteral("Authorization"),
             QByteArrayLiteral("Bearer ") + Endpoint.Key.trimmed().toUtf8()}};
}

// Runs Done from the event loop with Result: a refused address answers as late as a reply.
void Later(std::function<void(const THttpRequestResult&)> Done, const THttpRequestResult& Result) {
    // Both values are captured by copy, since the caller's frame is gone by the time the timer
    // fires.
    QTimer::singleShot(0, qApp, [Done, Result] { Done(Result); });
}

// Result of a GET or POST to an endpoint, given to Done once the reply has finished.
void WhenFinished(QNetworkReply* Reply, const QString& Error,
                  std::function<void(const THttpRequestResult&)> Done) {
    // A null reply means that nothing was sent; Error then carries the reason and becomes the
    // content of a code 0 result.
    if (!Reply) {
        Later(Done, {0, Error});
        return;
    }
    QObject::connect(Reply, &QNetworkReply::finished, qApp, [Reply, Done] {
        const THttpRequestResult result = ServiceReplyResult(Reply);
        // The reply is still emitting its signal here, so it is released through the event loop
        // instead of being deleted on the spot. The result was taken out before that.
        Reply->deleteLater();
        Done(result);
    });
}

// An absent value, a value that is not an array and an empty array all count as nothing to
// estimate.
bool NonEmptyArray(const std::optional<TAIJson>& Json) {
    return Json && Json->is_array() && !Json->empty();
}

} // namespace

// Names are compared exactly, including case, and the empty name of the last row is skipped in the
// loop. An unknown or empty name therefore falls through to that row. The reference points into a
// constant table, so callers may keep it.
const TAIEngineFacts& AIEngineFacts(const QString& Engine) {
    for (const TAIEngineFacts& facts : EngineTable)
        if (*facts.Name && Engine == QLatin1String(facts.Name))
            return facts;
    return EngineTable.back();
}

bool EngineSupportsTools(const QString& Engine) {
    return AIEngineFacts(Engine).Tools != TAIToolStyle::NoTools;
}

// ToolsMayBeUsed matters only for engines marked WhenToolsOff; the other two settings decide
// alone.
bool EngineNeedsMetaAnalysis(const QString& Engine, bool ToolsMayBeUsed) {
    switch (AIEngineFacts(Engine).MetaAnalysis) {
    case TAIMetaAnalysis::Always:
        return true;
    case TAIMetaAnalysis::WhenToolsOff:
        return !ToolsMayBeUsed;
    case TAIMetaAnalysis::Never:
        return false;
    }
    return true;
}

// Divides the length by a characters-per-token figure that shrinks for text that packs tokens
// densely; the reductions multiply. With "Claude Opus", 1000 plain characters containing "class"
// give 2.9 * 0.8 = 2.32 characters per token, so 431 tokens. "Claude Opus thinking" adds half
// again before the fraction is dropped, giving 646.
int EstimateTokenCount(const QString& Text, const QString& Engine) {
    const TAIEngineFacts& facts = AIEngineFacts(Engine);
    const qsizetype length = Text.size();
    double perToken = facts.CharsPerToken;
    for (const char* word : CodeWords)
        if (Text.contains(QLatin1String(word))) {
            // One code word is enough: stopping here keeps the factor from being applied again for
            // each further word.
            perToken *= 0.8;
            break;
        }
    // Text wrapped in braces is taken for JSON. The length test comes first because front() and
    // back() must not be called on an empty string.
    if (length > 0 && Text.front() == u'{' && Text.back() == u'}')
        perToken *= 0.85;
    qsizetype wide = 0;
    for (const QChar c : Text)
        if (c.unicode() > 127)
            ++wide;
    // More than a fifth of the UTF-16 units must lie outside ASCII: 200 of 1000 is not enough, 201
    // is. The floor of 1 avoids dividing zero by zero for empty text.
    if (double(wide) / double(std::max<qsizetype>(length, 1)) > 0.2)
        perToken *= 0.7;
    double tokens = double(length) / perToken;
    if (facts.Thinking)
        tokens *= 1.5;
    // Even empty text counts as one token.
    return std::max(1, Saturated(std::trunc(tokens)));
}

// Input tokens weigh a quarter of output tokens. With a divisor of 240, 2400 input and 240 output
// tokens make 2.5 + 1 = 3.5, rounded to 4 credits; the input alone makes 2.5, rounded to 2. The
// least answer is 1, even for no tokens.
int EstimateCreditCost(const QString& Engine, qint64 InputTokens, qint64 OutputTokens) {
    const double k = AIEngineFacts(Engine).CreditDivisor;
    const double credits = double(InputTokens) / k / 4 + double(OutputTokens) / k;
    return std::max(1, Saturated(RoundHalfToEven(credits)));
}

// Adds up the content, tool calls and tool responses of each message, every part estimated
// separately. An empty conversation gives 0, but a message with empty content still adds 1.
int EstimateConversationTokens(const QString& Engine, const TAIMessagesHistory& Conversation) {
    qint64 sum = 0;
    for (const TAIMessage& message : Conversation) {
        sum += EstimateTokenCount(message.content, Engine);
        if (NonEmptyArray(message.tool_use))
            sum += EstimateTokenCount(AIJsonText(*message.tool_use), Engine);
        if (NonEmptyArray(message.tool_response))
            sum += EstimateTokenCount(AIJsonText(*message.tool_response), Engine);
        // The sum is 64 bits wide and is checked after each message, so it cannot overflow and the
        // final conversion to int keeps its value.
        if (sum >= INT_MAX)
            return INT_MAX;
    }
    return int(sum);
}

int EstimateConversationCredits(const QString& Engine, const TAIMessagesHistory& Conversation) {
    return EstimateCreditCost(Engine, EstimateConversationTokens(Engine, Conversation), 0);
}

// The strong warning depends on size alone and is tested first. The mild one needs both the
// estimate and the last actual spending above 60 credits: at a divisor of 240, 58080 tokens make
// 60.5, which rounds to 60 and gives no warning, while 58081 tokens make 61.
TLongConversationWarning LongConversationWarning(const QString& Engine,
                                                 const TAIMessagesHistory& Conversation,
                                                 int LastCreditsSpent) {
    if (EstimateConversationTokens(Engine, Conversation) >= 200000)
        return TLongConversationWarning::Strong;
    if (EstimateConversationCredits(Engine, Conversation) > 60 && LastCreditsSpent > 60)
        return TLongConversationWarning::Mild;
    return TLongConversationWarning::NoWarning;
}

// Without an account token nothing is sent and Completion is not called, so a caller must not wait
// for it in that case.
void RequestRemainingCredits(TAIServerRequestCallback Completion) {
    const QString token = AppSettings.AccountToken;
    if (token.isEmpty())
        return;
    // The completion always runs from the event loop, never inside the caller.
    const auto finish = [Completion](const THttpRequestResult& Result) {
        qCDebug(lcEngines) << "remaining-credits:" << Result.Code;
        if (Completion)
            Completion(Result);
    };
    if (AppSettings.AIServiceAddress.isEmpty()) {
        const THttpRequestResult refused{0,
                                         QStringLiteral("The AI service's address is not set up.")};
        QTimer::singleShot(0, qApp, [finish, refused] { finish(refused); });
        return;
    }
    TAIJson body = TAIJson::object();
    body["token"] = token.toStdString();
    // The path is appended as it stands, so the configured address has to bring its own trailing
    // slash.
    const QUrl url(AppSettings.AIServiceAddress + QStringLiteral("remaining-credits"));
    QString error;
    // The lower limit of 1 keeps a very small AITimeScale from truncating the scaled time to 0.
    QNetworkReply* reply = PostServiceJson(ServiceNetwork(), url, AIJsonAscii(body),
                                           std::max(1, int(30000 * AITimeScale)), error);
    if (!reply) {
        const THttpRequestResult refused{0, error};
        QTimer::singleShot(0, qApp, [finish, refused] { finish(refused); });
        return;
    }
    QObject::connect(reply, &QNetworkReply::finished, qApp, [reply, finish] {
        const THttpRequestResult result = ServiceReplyResult(reply);
        reply->deleteLater();
        finish(result);
    });
}

// Builds the sentence for a request that did not end in status 200. Codes of 0 or less mean no
// HTTP answer, and Content then holds the reason. A 401 with the message "bad key" reads "The
// endpoint answered with status 401: bad key. Check the key."
QString EndpointFailureText(const THttpRequestResult& Result) {
    if (Result.Code <= 0)
        return Result.Content.isEmpty()
                   ? QStringLiteral("The endpoint could not be reached.")
                   : QStringLiteral("The endpoint could not be reached: %1").arg(Result.Content);
    QString text = QStringLiteral("The endpoint answered with status %1").arg(Result.Code);
    // The server's message is flattened to one line and cut at 400 characters, so a long error
    // page cannot flood the text.
    const QString message = AIServerMessage(Result.Content).simplified().left(400);
    text += message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + message;
    if (!text.endsWith(u'.'))
        text += u'.';
    if (Result.Code == 401 || Result.Code == 403)
        text += QStringLiteral(" Check the key.");
    else if (Result.Code == 404)
        text += QStringLiteral(" Check the address: it usually ends in /v1/.");
    return text;
}

// Takes the ids from the "data" array of a model list. Error is set only when the reply has no
// such array or is nested too deeply; an empty array gives an empty list with no error.
QStringList EndpointModelsOfReply(const QByteArray& Body, QString& Error) {
    Error.clear();
    bool tooDeep = false;
    const TAIJson reply = ParseModelJson(Body, &tooDeep);
    if (tooDeep) {
        Error = QStringLiteral("The endpoint's list of models is nested too deeply to be read.");
        return {};
    }
    // find() is called only on an object, and the same test leads the condition below, so data is
    // not dereferenced for any other kind of reply.
    const auto data = reply.is_object() ? reply.find("data") : reply.end();
    if (!reply.is_object() || data == reply.end() || !data->is_array()) {
        Error = QStringLiteral("The endpoint's answer holds no list of models.");
        return {};
    }
    QStringList models;
    for (const TAIJson& entry : *data) {
        // Entries with a blank id are dropped and repeated ids kept once, in the server's order.
        const QString id = AIJsonText(entry, "id").trimmed();
        if (!id.isEmpty() && !models.contains(id))
            models.append(id);
    }
    return models;
}

void ListEndpointModels(
    const TCompatibleEndpoint& Endpoint,
    std::function<void(const QStringList& Models, const QString& Error)> Completion) {
    // Trailing slashes are removed so that an address ending in /v1 and one ending in /v1/ both
    // lead to /v1/models.
    QString base = Endpoint.Address.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    const auto done = [Completion](const THttpRequestResult& Result) {
        qCDebug(lcEngines) << "models:" << Result.Code;
        QString error;
        QStringList models;
        if (Result.Code == 200)
            models = EndpointModelsOfReply(Result.Content.toUtf8(), error);
        else
            error = EndpointFailureText(Result);
        if (Completion)
            Completion(models, error);
    };
    QString error;
    QNetworkReply* reply = GetServiceJson(ServiceNetwork(), QUrl(base + QStringLiteral("/models")),
                                          std::max(1, int(30000 * AITimeScale)), error,
                                          KeyHeader(Endpoint), TPlainHttp::Anywhere);
    // A refused request and a finished one both end in done, so Completion has a single path.
    WhenFinished(reply, error, done);
}

void TestEndpointConnection(const TCompatibleEndpoint& Endpoint,
                            std::function<void(bool Answered, const QString& Text)> Completion) {
    // One short question with a short answer: the test costs next to nothing.
    const QJsonObject body{
        {QStringLiteral("model"), Endpoint.Model.trimmed()},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), QStringLiteral("Say OK.")}}}},
        {QStringLiteral("max_tokens"), 16},
        {QStringLiteral("stream"), false}};
    const auto done = [Completion](const THttpRequestResult& Result) {
        qCDebug(lcEngines) << "test connection:" << Result.Code;
        bool answered = false;
        QString text;
        if (Result.Code == 200) {
            // A discarded (not JSON or too deep) reply has no choices either.
            const TAIJson reply = ParseModelJson(Result.Content.toUtf8());
            // The checks run from the outside in: front() needs a non-empty array, and value()
            // throws on anything but an object. If one fails, message stays null and the reply is
            // reported as not coming from a chat-completions server.
            const auto choices = reply.is_object() ? reply.find("choices") : reply.end();
            TAIJson message;
            if (reply.is_object() && choices != reply.end() && choices->is_array() &&
                !choices->empty() && choices->front().is_object())
                message = choices->front().value("message", TAIJson());
            if (!message.is_object() || message.empty()) {
                text = QStringLiteral("The endpoint answered, but not as a chat-completions "
                                      "server does.");
            } else {
                // A message object with at least one member counts as an answer even without text.
                // Blank content falls back to "reasoning_content", and at most 200 characters are
                // shown.
                answered = true;
                QString said = AIJsonText(message, "content").simplified();
                if (said.isEmpty())
                    said = AIJsonText(message, "reasoning_content").simplified();
                text = said.isEmpty()
                           ? QStringLiteral("The endpoint answered (with no text).")
                           : QStringLiteral("The endpoint answered: %1").arg(said.left(200));
            }
        } else {
            text = EndpointFailureText(Result);
        }
        if (Completion)
            Completion(answered, text);
    };
    QString error;
    QNetworkReply* reply = PostServiceJson(ServiceNetwork(), ChatCompletionsUrl(Endpoint.Address),
                                           QJsonDocument(body).toJson(QJsonDocument::Compact),
                                           std::max(1, int(60000 * AITimeScale)), error,
                                           KeyHeader(Endpoint), TPlainHttp::Anywhere);
    WhenFinished(reply, error, done);
}
