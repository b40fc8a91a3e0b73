#include "assistant/aiengines.h"

#include "assistant/servicepost.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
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

int Saturated(double Value) {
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
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

bool NonEmptyArray(const std::optional<TAIJson>& Json) {
    return Json && Json->is_array() && !Json->empty();
}

} // namespace

const TAIEngineFacts& AIEngineFacts(const QString& Engine) {
    for (const TAIEngineFacts& facts : EngineTable)
        if (*facts.Name && Engine == QLatin1String(facts.Name))
            return facts;
    return EngineTable.back();
}

bool EngineSupportsTools(const QString& Engine) {
    return AIEngineFacts(Engine).Tools != TAIToolStyle::NoTools;
}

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

int EstimateTokenCount(const QString& Text, const QString& Engine) {
    const TAIEngineFacts& facts = AIEngineFacts(Engine);
    const qsizetype length = Text.size();
    double perToken = facts.CharsPerToken;
    for (const char* word : CodeWords)
        if (Text.contains(QLatin1String(word))) {
            perToken *= 0.8;
            break;
        }
    if (length > 0 && Text.front() == u'{' && Text.back() == u'}')
        perToken *= 0.85;
    qsizetype wide = 0;
    for (const QChar c : Text)
        if (c.unicode() > 127)
            ++wide;
    if (double(wide) / double(std::max<qsizetype>(length, 1)) > 0.2)
        perToken *= 0.7;
    double tokens = double(length) / perToken;
    if (facts.Thinking)
        tokens *= 1.5;
    return std::max(1, Saturated(std::trunc(tokens)));
}

int EstimateCreditCost(const QString& Engine, qint64 InputTokens, qint64 OutputTokens) {
    const double k = AIEngineFacts(Engine).CreditDivisor;
    const double credits = double(InputTokens) / k / 4 + double(OutputTokens) / k;
    return std::max(1, Saturated(RoundHalfToEven(credits)));
}

int EstimateConversationTokens(const QString& Engine, const TAIMessagesHistory& Conversation) {
    qint64 sum = 0;
    for (const TAIMessage& message : Conversation) {
        sum += EstimateTokenCount(message.content, Engine);
        if (NonEmptyArray(message.tool_use))
            sum += EstimateTokenCount(AIJsonText(*message.tool_use), Engine);
        if (NonEmptyArray(message.tool_response))
            sum += EstimateTokenCount(AIJsonText(*message.tool_response), Engine);
        if (sum >= INT_MAX)
            return INT_MAX;
    }
    return int(sum);
}

int EstimateConversationCredits(const QString& Engine, const TAIMessagesHistory& Conversation) {
    return EstimateCreditCost(Engine, EstimateConversationTokens(Engine, Conversation), 0);
}

TLongConversationWarning LongConversationWarning(const QString& Engine,
                                                 const TAIMessagesHistory& Conversation,
                                                 int LastCreditsSpent) {
    if (EstimateConversationTokens(Engine, Conversation) >= 200000)
        return TLongConversationWarning::Strong;
    if (EstimateConversationCredits(Engine, Conversation) > 60 && LastCreditsSpent > 60)
        return TLongConversationWarning::Mild;
    return TLongConversationWarning::NoWarning;
}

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
    const QUrl url(AppSettings.AIServiceAddress + QStringLiteral("remaining-credits"));
    QString error;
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
