#pragma once
// The AI engines: what each engine name means on the client (tool definitions, meta-analysis,
// the numbers of the token and credit estimates), the estimates themselves, the long-conversation
// warning levels, the remaining credit balance, and what an engine's OpenAI-compatible endpoint
// says when the Preferences ask it (its models, one small question). Engine names are compared
// exactly; a name the table does not know behaves as the table's default row. The names offered to
// the user and the plain/thinking name mapping of the Preferences live with the Preferences
// (commands/preferenceservices.h: PlainEngineName, ThinkingEngineName,
// EngineListWithoutThinking).
#include "assistant/aiservice.h"
#include "assistant/conversation.h"
#include "commands/aiendpoints.h"

#include <QString>
#include <QStringList>

#include <functional>

// How an engine is offered the model's tools.
enum class TAIToolStyle {
    NoTools,         // no tools at all
    Function,        // {"type": "function", "function": {...}} definitions
    NameInputSchema, // {"name", "description", "input_schema"} definitions (the Claude family)
};

// When a prompt first goes through the meta-analysis request.
enum class TAIMetaAnalysis {
    Always,
    WhenToolsOff, // only when tools may not be used for this request
    Never,
};

// One row of the engine table.
struct TAIEngineFacts {
    const char* Name;
    // Offered in the engine list (the others are older names still met in stored settings and
    // conversations).
    bool Listed;
    double CharsPerToken;
    // Thinking engines spend half again as many tokens.
    bool Thinking;
    // The credit divisor k of the cost estimate.
    int CreditDivisor;
    TAIToolStyle Tools;
    TAIMetaAnalysis MetaAnalysis;
};

// The row of Engine; the default row for a name the table does not hold.
const TAIEngineFacts& AIEngineFacts(const QString& Engine);
// Whether the engine is offered tools (any style but none).
bool EngineSupportsTools(const QString& Engine);
// Whether a prompt for Engine first goes through the meta-analysis, when tools may or may not be
// used for it.
bool EngineNeedsMetaAnalysis(const QString& Engine, bool ToolsMayBeUsed);

// The estimated token count of Text for Engine; at least 1.
int EstimateTokenCount(const QString& Text, const QString& Engine);
// The estimated credits of a request of that many input and output tokens: input tokens cost a
// quarter of output tokens, rounded to the nearest whole credit (halves to the even one); at
// least 1.
int EstimateCreditCost(const QString& Engine, qint64 InputTokens, qint64 OutputTokens);
// The tokens of every message's content and of its non-empty tool call and tool result arrays
// (as JSON text); a sum beyond the int range stays at its largest value.
int EstimateConversationTokens(const QString& Engine, const TAIMessagesHistory& Conversation);
// The credits the whole conversation would cost as the input of one request.
int EstimateConversationCredits(const QString& Engine, const TAIMessagesHistory& Conversation);

// The warning shown after an answer when a conversation grows long.
enum class TLongConversationWarning { NoWarning, Mild, Strong };
// Strong from 200,000 estimated tokens; otherwise mild when the conversation would cost more than
// 60 credits as input and the last answer spent more than 60 credits.
TLongConversationWarning LongConversationWarning(const QString& Engine,
                                                 const TAIMessagesHistory& Conversation,
                                                 int LastCreditsSpent);

// The remaining credit balance of the stored account: posts {"token"} to the AI service's
// "remaining-credits" and calls Completion on the UI thread with the result; without a stored
// account token nothing is sent and Completion is never called. The request is not the AI
// client's current request: an abort of a prompt leaves it alone.
void RequestRemainingCredits(TAIServerRequestCallback Completion);

// An endpoint's answer that is no success, as a sentence: the status with the server's own
// "error.message" (or "message", "detail"), and where the fix lies for a refused key or a wrong
// address; for a failed transport, what failed.
QString EndpointFailureText(const THttpRequestResult& Result);
// The model ids of an OpenAI-compatible "models" answer ({"data": [{"id": ...}, ...]}), in the
// server's order, each once; empty with Error set when Body is no such answer.
QStringList EndpointModelsOfReply(const QByteArray& Body, QString& Error);
// The models Endpoint serves: a GET of "<address>/models" with its key. Completion runs later
// on the UI thread, once, with the models or the error in words.
void ListEndpointModels(
    const TCompatibleEndpoint& Endpoint,
    std::function<void(const QStringList& Models, const QString& Error)> Completion);
// One small question to Endpoint's model (a short chat-completions request, not streamed).
// Completion runs later on the UI thread, once: whether it answered, and the answer or the
// error in words.
void TestEndpointConnection(const TCompatibleEndpoint& Endpoint,
                            std::function<void(bool Answered, const QString& Text)> Completion);
