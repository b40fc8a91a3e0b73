#include "assistant/chatcompletions.h"

#include "assistant/aierrors.h"
#include "assistant/servicepost.h"
#include "shell/globalsettings.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

// How the AI service's requests become chat-completions requests:
//
// - "system" messages go as they are; content-block arrays become text, or, in a user message,
//   "text", "image_url" (a data: address) and "file" parts.
// - An assistant message's "tool_use" calls become its "tool_calls"; its "thought" and thinking
//   data stay at home (the protocol has no place for them in a request).
// - A user message's "tool_response" results become "tool" messages answering the calls by id;
//   a result without an id answers the first call still open; a call left without a result is
//   answered "No result was given for this call." so that the conversation stays one the
//   protocol accepts. The message's own text follows as a user message.
// - The batch items make the user's turn: tool results ("action" "tool") one user message with
//   "tool_response", the other prompts, joined by an empty line, and the selection (in a fenced
//   block, with its file name and first line when known) one user message with that text. The
//   same two messages go into the "history" of the answer, so the next request sends them back.
// - A meta-analysis sends its messages and one user message made of the "metaprompt", the
//   prompt and the selection, not streamed; the model's text is the "analysis".

namespace chatwire {

using TJson = TAIJson;

std::string Std(const QString& Text) {
    return Text.toStdString();
}

QString DumpText(const TJson& Value) {
    return QString::fromStdString(
        Value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

const char* const NoResultText = "No result was given for this call.";
const qint64 MaxAnswerBytes = qint64(64) * 1024 * 1024;

// A content value ("content" of a message) as plain text: a string as it is, the text blocks
// of an array joined by an empty line.
QString ContentText(const TJson& Content) {
    if (Content.is_string())
        return QString::fromStdString(Content.get<std::string>());
    if (!Content.is_array())
        return {};
    QStringList parts;
    for (const TJson& block : Content) {
        const QString text = AIJsonText(block, "text");
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral("\n\n"));
}

// A content value as the content of a chat-completions user message: text, or parts when it
// holds an image or a document.
TJson UserContent(const TJson& Content) {
    if (!Content.is_array())
        return Std(ContentText(Content));
    TJson parts = TJson::array();
    bool media = false;
    for (const TJson& block : Content) {
        if (!block.is_object())
            continue;
        const QString type = AIJsonText(block, "type");
        const TJson source = block.value("source", TJson::object());
        const QString data = AIJsonText(source, "data");
        if ((type == QLatin1String("image") || type == QLatin1String("document")) &&
            !data.isEmpty()) {
            QString mediaType = AIJsonText(source, "media_type");
            if (mediaType.isEmpty())
                mediaType = type == QLatin1String("image") ? QStringLiteral("image/png")
                                                           : QStringLiteral("application/pdf");
            const std::string address =
                Std(QStringLiteral("data:%1;base64,%2").arg(mediaType, data));
            media = true;
            if (type == QLatin1String("image")) {
                parts.push_back({{"type", "image_url"}, {"image_url", {{"url", address}}}});
            } else {
                QString name = QFileInfo(AIJsonText(source, "path")).fileName();
                if (name.isEmpty())
                    name = QStringLiteral("document.pdf");
                parts.push_back({{"type", "file"},
                                 {"file", {{"filename", Std(name)}, {"file_data", address}}}});
            }
        } else if (const QString text = AIJsonText(block, "text"); !text.isEmpty()) {
            parts.push_back({{"type", "text"}, {"text", Std(text)}});
        }
    }
    if (!media)
        return Std(ContentText(Content));
    return parts;
}

bool HasElements(const TJson& Message, const char* Key) {
    const auto it = Message.find(Key);
    return it != Message.end() && it->is_array() && !it->empty();
}

// One stored tool call in either shape ({"id", "function": {"name", "arguments"}} or
// {"id", "name", "input"}) as a chat-completions tool call; Id is given when the call has none.
TJson ToolCall(const TJson& Call, const QString& Id) {
    QString name, arguments;
    if (const auto fn = Call.find("function"); fn != Call.end() && fn->is_object()) {
        name = AIJsonText(*fn, "name");
        const auto args = fn->find("arguments");
        if (args != fn->end())
            arguments = args->is_string() ? QString::fromStdString(args->get<std::string>())
                                          : DumpText(*args);
    } else {
        name = AIJsonText(Call, "name");
        const auto input = Call.find("input");
        if (input != Call.end())
            arguments = input->is_string() ? QString::fromStdString(input->get<std::string>())
                                           : DumpText(*input);
    }
    if (arguments.trimmed().isEmpty())
        arguments = QStringLiteral("{}");
    return {{"id", Std(Id)},
            {"type", "function"},
            {"function", {{"name", Std(name)}, {"arguments", Std(arguments)}}}};
}

QString ToolResultText(const TJson& Result) {
    const auto content = Result.find("content");
    if (content == Result.end())
        return {};
    return content->is_string() || content->is_array() ? ContentText(*content) : DumpText(*content);
}

// Next appended to a user message's content: texts joined by an empty line, parts one after
// the other when either has parts of its own.
void JoinUserContent(TJson& Content, const TJson& Next) {
    if (Content.is_string() && Next.is_string()) {
        Content = Content.get<std::string>() + "\n\n" + Next.get<std::string>();
        return;
    }
    const auto parts = [](const TJson& C) {
        return C.is_string() ? TJson::array({{{"type", "text"}, {"text", C}}}) : C;
    };
    TJson joined = parts(Content);
    for (const TJson& part : parts(Next))
        joined.push_back(part);
    Content = std::move(joined);
}

// The conversation in the AI service's message shape as chat-completions messages.
TJson ChatMessages(const TJson& Messages) {
    TJson out = TJson::array();
    // The calls of the last assistant message that no "tool" message has answered yet.
    std::vector<QString> open;
    auto closeOpen = [&] {
        for (const QString& id : open)
            out.push_back({{"role", "tool"}, {"tool_call_id", Std(id)}, {"content", NoResultText}});
        open.clear();
    };
    int generated = 0;
    for (const TJson& message : Messages) {
        if (!message.is_object())
            continue;
        QString role = AIJsonText(message, "role");
        const TJson content = message.value("content", TJson(""));
        if (role == QLatin1String("system")) {
            closeOpen();
            out.push_back({{"role", "system"}, {"content", Std(ContentText(content))}});
        } else if (role == QLatin1String("assistant")) {
            closeOpen();
            TJson m = {{"role", "assistant"}};
            const QString text = ContentText(content);
            TJson calls = TJson::array();
            if (HasElements(message, "tool_use"))
                for (const TJson& call : message["tool_use"]) {
                    if (!call.is_object())
                        continue;
                    QString id = AIJsonText(call, "id");
                    if (id.isEmpty())
                        id = QStringLiteral("call_unnamed_%1").arg(++generated);
                    calls.push_back(ToolCall(call, id));
                    open.push_back(id);
                }
            m["content"] = text.isEmpty() && !calls.empty() ? TJson(nullptr) : TJson(Std(text));
            if (!calls.empty())
                m["tool_calls"] = calls;
            out.push_back(m);
        } else {
            QStringList unmatched;
            if (HasElements(message, "tool_response"))
                for (const TJson& result : message["tool_response"]) {
                    if (!result.is_object())
                        continue;
                    QString id = AIJsonText(result, "tool_use_id");
                    auto it = std::find(open.begin(), open.end(), id);
                    if (it == open.end() && id.isEmpty() && !open.empty())
                        it = open.begin();
                    QString text = ToolResultText(result);
                    // Call-level errors of the tools already begin with "Error: ".
                    if (result.value("is_error", false) == true &&
                        !text.startsWith(QLatin1String("Error:")))
                        text = QStringLiteral("Error: ") + text;
                    if (it == open.end()) {
                        // A result for no call of the previous message: told as text.
                        const QString name = AIJsonText(result, "name");
                        unmatched << (name.isEmpty()
                                          ? QStringLiteral("Tool result:\n")
                                          : QStringLiteral("Result of %1:\n").arg(name)) +
                                         text;
                        continue;
                    }
                    out.push_back(
                        {{"role", "tool"}, {"tool_call_id", Std(*it)}, {"content", Std(text)}});
                    open.erase(it);
                }
            closeOpen();
            TJson user = UserContent(content);
            if (!unmatched.isEmpty()) {
                const QString extra = unmatched.join(QStringLiteral("\n\n"));
                if (user.is_string()) {
                    const QString text = QString::fromStdString(user.get<std::string>());
                    user = Std(text.isEmpty() ? extra : extra + QStringLiteral("\n\n") + text);
                } else {
                    user.insert(user.begin(), {{"type", "text"}, {"text", Std(extra)}});
                }
            }
            const bool empty = user.is_string() ? user.get<std::string>().empty() : user.empty();
            if (!empty && !out.empty() && out.back().value("role", "") == "user")
                // The attached files, the project overview and the question are one turn: chat
                // templates that insist on alternating roles refuse two user messages in a row.
                JoinUserContent(out.back()["content"], user);
            else if (!empty)
                out.push_back({{"role", "user"}, {"content", user}});
        }
    }
    closeOpen();
    return out;
}

// Tool definitions of either style as function-style ones.
TJson FunctionTools(const TJson& Tools) {
    TJson out = TJson::array();
    for (const TJson& tool : Tools) {
        if (!tool.is_object())
            continue;
        if (tool.contains("function")) {
            out.push_back({{"type", "function"}, {"function", tool["function"]}});
            continue;
        }
        const QString name = AIJsonText(tool, "name");
        if (name.isEmpty())
            continue;
        TJson fn = {{"name", Std(name)}};
        if (tool.contains("description"))
            fn["description"] = tool["description"];
        fn["parameters"] = tool.value("input_schema", TJson{{"type", "object"}});
        out.push_back({{"type", "function"}, {"function", fn}});
    }
    return out;
}

QString SelectionBlock(const TJson& Body) {
    const QString code = AIJsonText(Body, "selcode");
    if (code.isEmpty())
        return {};
    QString head = QStringLiteral("Selected code");
    if (const QString file = AIJsonText(Body, "selcode_filename"); !file.isEmpty())
        head += QStringLiteral(" from %1").arg(file);
    if (const auto line = Body.find("selcode_line");
        line != Body.end() && line->is_number_integer())
        head += QStringLiteral(" (starting at line %1)").arg(line->get<qint64>() + 1);
    return head + QStringLiteral(":\n```\n") + code + QStringLiteral("\n```");
}

// The user's turn of an "ai-prompt" request in the AI service's message shape: at most a user
// message carrying the tool results and a user message with the prompts and the selection.
TJson UserTurn(const TJson& Body) {
    TJson turn = TJson::array();
    TJson results = TJson::array();
    TJson media = TJson::array();
    QStringList prompts;
    for (const TJson& item : Body.value("batch_items", TJson::array())) {
        if (!item.is_object())
            continue;
        const QString prompt = AIJsonText(item, "prompt");
        if (AIJsonText(item, "action") == QLatin1String("tool")) {
            TJson result = TJson::parse(Std(prompt), nullptr, false);
            if (!result.is_object())
                result = {{"content", Std(prompt)}, {"is_error", false}};
            results.push_back(result);
            if (const auto blocks = item.find("content");
                blocks != item.end() && blocks->is_array())
                for (const TJson& block : *blocks)
                    media.push_back(block);
        } else if (!prompt.trimmed().isEmpty()) {
            prompts << prompt;
        }
    }
    if (!results.empty()) {
        TJson m = {{"role", "user"}};
        m["content"] = media.empty() ? TJson("") : media;
        m["tool_response"] = results;
        turn.push_back(m);
    }
    if (const QString selection = SelectionBlock(Body); !selection.isEmpty())
        prompts << selection;
    if (!prompts.isEmpty())
        turn.push_back({{"role", "user"}, {"content", Std(prompts.join(QStringLiteral("\n\n")))}});
    return turn;
}

// The conversation the answer's "history" starts with: the messages sent and the user's turn.
TJson PromptConversation(const TJson& Body) {
    TJson all = TJson::array();
    for (const TJson& m : Body.value("messages", TJson::array()))
        all.push_back(m);
    for (const TJson& m : UserTurn(Body))
        all.push_back(m);
    return all;
}

TJson MetaConversation(const TJson& Body) {
    TJson all = TJson::array();
    for (const TJson& m : Body.value("messages", TJson::array()))
        all.push_back(m);
    QString text = AIJsonText(Body, "metaprompt") + AIJsonText(Body, "prompt");
    if (const QString selection = SelectionBlock(Body); !selection.isEmpty())
        text += QStringLiteral("\n\n") + selection;
    all.push_back({{"role", "user"}, {"content", Std(text)}});
    return all;
}

bool IsMeta(const QString& ApiMethod) {
    return ApiMethod == QLatin1String("ai-meta-analysis");
}

struct TToolCallParts {
    QString Id, Name, Arguments;
};

QString NewCallId() {
    return QStringLiteral("call_") +
           QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
}

} // namespace chatwire

QUrl ChatCompletionsUrl(const QString& Address) {
    QString base = Address.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/chat/completions"));
}

QByteArray ChatCompletionsRequestBody(const QString& ApiMethod, const QByteArray& Json,
                                      const QString& Model, QString& Error) {
    using namespace chatwire;
    Error.clear();
    const TJson body = TJson::parse(Json.begin(), Json.end(), nullptr, false);
    if (!body.is_object() || (ApiMethod != QLatin1String("ai-prompt") && !IsMeta(ApiMethod))) {
        Error = QStringLiteral("The request for the AI endpoint could not be read.");
        return {};
    }
    const bool meta = IsMeta(ApiMethod);
    TJson out = {{"model", Std(Model)}};
    out["messages"] = ChatMessages(meta ? MetaConversation(body) : PromptConversation(body));
    out["stream"] = !meta;
    // Streaming endpoints count the tokens only when asked to, in a last chunk of their own.
    if (!meta)
        out["stream_options"] = {{"include_usage", true}};
    if (!meta)
        if (const auto tools = body.find("tools"); tools != body.end() && tools->is_array()) {
            TJson converted = FunctionTools(*tools);
            if (!converted.empty())
                out["tools"] = converted;
        }
    return QByteArray::fromStdString(
        out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// ---- The events ---------------------------------------------------------------------------

QList<QByteArray> TServerEvents::Feed(const QByteArray& Bytes) {
    QList<QByteArray> events;
    FBuffer += Bytes;
    const char* const begin = FBuffer.constData();
    const qsizetype size = FBuffer.size();
    qsizetype lineStart = 0;
    qsizetype i = FScan;
    while (i < size) {
        const char c = begin[i];
        if (c != '\n' && c != '\r') {
            ++i;
            ++FScanned;
            continue;
        }
        // A line ends with LF, CR LF or CR: a CR at the end of what came so far may be the first
        // half of a CR LF.
        if (c == '\r' && i + 1 == size)
            break;
        ++FScanned;
        TakeLine(begin + lineStart, begin + i, events);
        if (c == '\r' && begin[i + 1] == '\n') {
            ++i;
            ++FScanned;
        }
        ++i;
        lineStart = i;
    }
    // Only the line not complete yet stays: what is moved here came in this read.
    if (lineStart > 0)
        FBuffer.remove(0, lineStart);
    FScan = i - lineStart;
    return events;
}

QList<QByteArray> TServerEvents::End() {
    // A CR followed by an LF is one line end, as a CR alone is.
    if (FBuffer.endsWith('\r'))
        return Feed(QByteArrayLiteral("\n"));
    return {};
}

void TServerEvents::TakeLine(const char* Begin, const char* End, QList<QByteArray>& Events) {
    if (Begin == End) {
        if (FHasData && !FData.isEmpty())
            Events.append(FData);
        FData.clear();
        FHasData = false;
        return;
    }
    // "data:" lines make the event; comments (":") and the other fields ("event:", "id:",
    // "retry:") say nothing the answer needs.
    constexpr qsizetype field = 5;
    if (End - Begin < field || std::memcmp(Begin, "data:", field) != 0)
        return;
    const char* value = Begin + field;
    if (value < End && *value == ' ')
        ++value;
    if (FHasData)
        FData += '\n';
    FData.append(value, End - value);
    FHasData = true;
}

// ---- The exchange -----------------------------------------------------------------------

struct TCompatibleExchange::TState {
    enum TMode { Unknown, Events, Whole, ErrorBody };
    TMode Mode = Unknown;
    bool Started = false;
    bool Over = false;
    // The events (Events); the whole answer (Whole, ErrorBody) or the first bytes while the mode
    // is not known yet.
    TServerEvents Reader;
    QByteArray Raw;
    QString Content, Thought;
    QString ToldContent, ToldThought;
    std::map<int, chatwire::TToolCallParts> Calls;
    qint64 Received = 0;
    bool SawDone = false;
    bool SawFinish = false;
    QString Failure;
    TAIJson History = TAIJson::array();
    // The "usage" the endpoint reported (its last chunk when streaming), -1 when none came.
    qint64 PromptTokens = -1, CompletionTokens = -1;
};

namespace {

void TakeUsage(const TAIJson& Answer, qint64& PromptTokens, qint64& CompletionTokens) {
    const auto usage = Answer.find("usage");
    if (usage == Answer.end() || !usage->is_object())
        return;
    const auto in = usage->find("prompt_tokens");
    const auto out = usage->find("completion_tokens");
    if (in != usage->end() && in->is_number_integer())
        PromptTokens = in->get<qint64>();
    if (out != usage->end() && out->is_number_integer())
        CompletionTokens = out->get<qint64>();
}

} // namespace

TCompatibleExchange::TCompatibleExchange(QNetworkAccessManager& Net,
                                         const TCompatibleEndpoint& Endpoint,
                                         const QString& ApiMethod, const QByteArray& Json,
                                         QObject* Parent)
    : QObject(Parent), FNet(Net), FEndpoint(Endpoint), FApiMethod(ApiMethod), FJson(Json),
      FState(std::make_unique<TState>()) {}

TCompatibleExchange::~TCompatibleExchange() {
    if (FReply) {
        disconnect(FReply, nullptr, this, nullptr);
        FReply->abort();
        FReply->deleteLater();
    }
}

void TCompatibleExchange::Start() {
    using namespace chatwire;
    if (FState->Started)
        return;
    FState->Started = true;
    QString error;
    const QByteArray body = ChatCompletionsRequestBody(FApiMethod, FJson, FEndpoint.Model, error);
    if (error.isEmpty() && !FEndpoint.IsSet())
        error = QStringLiteral("No address is set for the AI endpoint.");
    if (!error.isEmpty()) {
        // Told from the event loop, as an answer would be: the caller may set up after Start.
        const THttpRequestResult result{0, error};
        QMetaObject::invokeMethod(
            this, [this, result] { Finish(result); }, Qt::QueuedConnection);
        return;
    }
    if (!IsMeta(FApiMethod)) {
        const TJson request = TJson::parse(FJson.begin(), FJson.end(), nullptr, false);
        FState->History = PromptConversation(request);
    }
    FBody = body;
    Post();
}

void TCompatibleExchange::Post() {
    using namespace chatwire;
    QString error;
    QNetworkReply* reply = nullptr;
    const QUrl url = ChatCompletionsUrl(FEndpoint.Address);
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        headers.append({QByteArrayLiteral("Accept"), IsMeta(FApiMethod)
                                                         ? QByteArrayLiteral("application/json")
                                                         : QByteArrayLiteral("text/event-stream")});
        if (!FEndpoint.Key.trimmed().isEmpty())
            headers.append({QByteArrayLiteral("Authorization"),
                            QByteArrayLiteral("Bearer ") + FEndpoint.Key.trimmed().toUtf8()});
        // A local model can think for minutes before its first word; only a transfer that
        // stops moving for this long is given up.
        const int timeoutMs = std::max(1, int(300000 * AITimeScale));
        // The person set this address: plain http may go to their server on another machine.
        reply = PostServiceJson(FNet, url, FBody, timeoutMs, error, headers, TPlainHttp::Anywhere);
    }
    if (!reply) {
        const THttpRequestResult result{0, error};
        QMetaObject::invokeMethod(
            this, [this, result] { Finish(result); }, Qt::QueuedConnection);
        return;
    }
    // The address and the model name only: never the key, never a body.
    qDebug().noquote() << "AI endpoint request:" << FApiMethod << "to"
                       << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) << "model"
                       << FEndpoint.Model;
    FReply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &TCompatibleExchange::ReadMore);
    connect(reply, &QNetworkReply::finished, this, &TCompatibleExchange::Ended);
}

void TCompatibleExchange::Abort() {
    using namespace chatwire;
    FState->Over = true;
    if (FReply) {
        QNetworkReply* reply = FReply;
        FReply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void TCompatibleExchange::Finish(const THttpRequestResult& Result) {
    using namespace chatwire;
    if (FState->Over)
        return;
    FState->Over = true;
    qDebug().noquote() << "AI endpoint request finished:" << FApiMethod << "code" << Result.Code;
    // Called last: the callback may free this exchange.
    if (const TAIServerRequestCallback done = OnFinished)
        done(Result);
}

void TCompatibleExchange::ReadMore() {
    using namespace chatwire;
    if (!FReply || FState->Over)
        return;
    TState& s = *FState;
    const QByteArray data = FReply->readAll();
    // A server that never stops talking must not fill the memory: no answer is near this.
    s.Received += data.size();
    if (s.Received > MaxAnswerBytes) {
        Abort();
        FState->Over = false;
        Finish({0, QStringLiteral("The AI endpoint's answer is larger than %1 MB.")
                       .arg(MaxAnswerBytes / (1024 * 1024))});
        return;
    }
    // Nothing after the end of the answer counts, in this read or a later one.
    if (s.SawDone)
        return;
    QByteArray bytes = data;
    if (s.Mode == TState::Unknown) {
        const int status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray type =
            FReply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
        s.Raw += data;
        if (status != 0 && (status < 200 || status > 299))
            s.Mode = TState::ErrorBody;
        else if (type.contains("text/event-stream"))
            s.Mode = TState::Events;
        else if (type.contains("json"))
            s.Mode = TState::Whole;
        else {
            // No telling type: the first bytes decide, once there are enough of them to tell
            // an event's field from a JSON text.
            const QByteArray head = s.Raw.trimmed();
            if (head.isEmpty())
                return;
            bool known = false;
            for (const QByteArray& field :
                 {QByteArrayLiteral("data:"), QByteArrayLiteral(":"), QByteArrayLiteral("event:"),
                  QByteArrayLiteral("id:"), QByteArrayLiteral("retry:")}) {
                if (head.startsWith(field)) {
                    s.Mode = TState::Events;
                    known = true;
                    break;
                }
                if (field.startsWith(head))
                    return;
            }
            if (!known)
                s.Mode = TState::Whole;
        }
        if (s.Mode != TState::Events)
            return;
        bytes = std::exchange(s.Raw, QByteArray());
    }
    if (s.Mode != TState::Events) {
        s.Raw += data;
        return;
    }
    for (const QByteArray& event : s.Reader.Feed(bytes)) {
        TakeEvent(event);
        if (s.SawDone || !s.Failure.isEmpty())
            break;
    }
    TellPartials();
    if (s.SawDone && s.Failure.isEmpty() && FReply && !FState->Over) {
        // The answer is complete: whatever the server sends after its end is not waited for.
        QNetworkReply* reply = FReply;
        FReply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        Finish(Answer());
    }
}

void TCompatibleExchange::TakeEvent(const QByteArray& Data) {
    using namespace chatwire;
    TState& s = *FState;
    if (Data.trimmed() == "[DONE]") {
        s.SawDone = true;
        return;
    }
    bool tooDeep = false;
    const TJson event = ParseModelJson(Data, &tooDeep);
    if (tooDeep) {
        s.Failure = QStringLiteral("The AI endpoint sent an answer nested deeper than %1 levels; "
                                   "it was refused.")
                        .arg(AIMaxJsonDepth);
        return;
    }
    if (!event.is_object()) {
        s.Failure = QStringLiteral("The AI endpoint sent an event that is not JSON.");
        return;
    }
    if (const auto error = event.find("error"); error != event.end() && !error->is_null()) {
        QString text = error->is_string() ? QString::fromStdString(error->get<std::string>())
                                          : AIJsonText(*error, "message");
        if (text.isEmpty())
            text = DumpText(*error);
        s.Failure = QStringLiteral("The AI endpoint reported an error: ") + text;
        return;
    }
    TakeUsage(event, s.PromptTokens, s.CompletionTokens);
    if (const auto choices = event.find("choices");
        choices != event.end() && choices->is_array() && !choices->empty())
        TakeMessage(choices->front(), true);
}

void TCompatibleExchange::TakeMessage(const TAIJson& Choice, bool Delta) {
    using namespace chatwire;
    if (!Choice.is_object())
        return;
    TState& s = *FState;
    const TJson message = Choice.value(Delta ? "delta" : "message", TJson::object());
    s.Content += AIJsonText(message, "content");
    QString thought = AIJsonText(message, "reasoning_content");
    if (thought.isEmpty())
        thought = AIJsonText(message, "reasoning");
    s.Thought += thought;
    if (const auto calls = message.find("tool_calls");
        calls != message.end() && calls->is_array()) {
        int position = 0;
        for (const TJson& call : *calls) {
            const auto index = call.find("index");
            const QString id = AIJsonText(call, "id");
            int i = position;
            if (index != call.end() && index->is_number_integer()) {
                i = index->get<int>();
            } else if (!id.isEmpty() || !Delta) {
                // Servers that number no calls send each whole, with its id: a new id is a
                // new call.
                i = s.Calls.empty() ? 0 : s.Calls.rbegin()->first + 1;
                for (const auto& [n, parts] : s.Calls)
                    if (!id.isEmpty() && parts.Id == id)
                        i = n;
            } else if (!s.Calls.empty()) {
                i = s.Calls.rbegin()->first;
            }
            ++position;
            TToolCallParts& parts = s.Calls[i];
            if (!id.isEmpty())
                parts.Id = id;
            const TJson fn = call.value("function", TJson::object());
            parts.Name += AIJsonText(fn, "name");
            if (const auto args = fn.find("arguments"); args != fn.end())
                parts.Arguments += args->is_string()
                                       ? QString::fromStdString(args->get<std::string>())
                                       : DumpText(*args);
        }
    }
    if (const auto finish = Choice.find("finish_reason");
        finish != Choice.end() && finish->is_string())
        s.SawFinish = true;
}

void TCompatibleExchange::TellPartials() {
    using namespace chatwire;
    TState& s = *FState;
    if (s.Thought != s.ToldThought) {
        s.ToldThought = s.Thought;
        if (OnPartialThought)
            OnPartialThought(s.Thought);
    }
    if (FState->Over)
        return;
    if (s.Content != s.ToldContent) {
        s.ToldContent = s.Content;
        if (OnPartialResponse)
            OnPartialResponse(s.Content);
    }
}

void TCompatibleExchange::Ended() {
    using namespace chatwire;
    if (!FReply || FState->Over)
        return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    reply->deleteLater();
    disconnect(reply, nullptr, this, nullptr);
    if (reply->bytesAvailable() > 0) {
        FReply = reply;
        ReadMore();
        FReply = nullptr;
        if (FState->Over)
            return;
    }
    TState& s = *FState;
    if (s.Mode == TState::Events && !s.SawDone && s.Failure.isEmpty()) {
        for (const QByteArray& event : s.Reader.End()) {
            TakeEvent(event);
            if (s.SawDone || !s.Failure.isEmpty())
                break;
        }
        TellPartials();
        if (FState->Over)
            return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool transport = error != QNetworkReply::NoError && int(error) < 200;
    if (s.Mode == TState::ErrorBody || (!transport && status > 299)) {
        if (status == 429 && RetryLater(*reply))
            return;
        Finish({status, QString::fromUtf8(s.Raw)});
        return;
    }
    if (!s.Failure.isEmpty()) {
        Finish({0, s.Failure});
        return;
    }
    const bool complete = s.Mode == TState::Events ? s.SawDone || s.SawFinish : !transport;
    if (transport && !complete) {
        THttpRequestResult result = ServiceReplyResult(reply);
        if (s.Mode == TState::Events)
            result.Content = QStringLiteral("The AI endpoint's answer stopped before its end (%1)")
                                 .arg(result.Content);
        Finish(result);
        return;
    }
    if (s.Mode == TState::Events) {
        if (!complete) {
            Finish({0, QStringLiteral("The AI endpoint's answer stopped before its end.")});
            return;
        }
    } else {
        bool tooDeep = false;
        const TJson whole = ParseModelJson(s.Raw, &tooDeep);
        if (tooDeep) {
            Finish({0, QStringLiteral("The AI endpoint's answer is nested deeper than %1 levels; "
                                      "it was refused.")
                           .arg(AIMaxJsonDepth)});
            return;
        }
        const auto choices = whole.is_object() ? whole.find("choices") : whole.end();
        if (whole.is_object() && whole.contains("error") && !whole["error"].is_null()) {
            s.Failure = QStringLiteral("The AI endpoint reported an error.");
            const TJson& e = whole["error"];
            const QString text = e.is_string() ? QString::fromStdString(e.get<std::string>())
                                               : AIJsonText(e, "message");
            if (!text.isEmpty())
                s.Failure = QStringLiteral("The AI endpoint reported an error: ") + text;
            Finish({0, s.Failure});
            return;
        }
        if (!whole.is_object() || choices == whole.end() || !choices->is_array() ||
            choices->empty()) {
            Finish({0, QStringLiteral("The AI endpoint's answer is not a chat-completions "
                                      "answer.")});
            return;
        }
        TakeUsage(whole, s.PromptTokens, s.CompletionTokens);
        TakeMessage(choices->front(), false);
        TellPartials();
        if (FState->Over)
            return;
    }
    Finish(Answer());
}

// A 429 with a Retry-After of at most a minute: said, waited, and asked once more. The first
// answer's bytes are dropped; a second 429 is the answer.
bool TCompatibleExchange::RetryLater(QNetworkReply& Reply) {
    using namespace chatwire;
    constexpr qint64 MaxWaitSeconds = 60;
    if (FRetried || !Reply.hasRawHeader("Retry-After"))
        return false;
    const QByteArray value = Reply.rawHeader("Retry-After").trimmed();
    bool number = false;
    qint64 seconds = value.toLongLong(&number);
    if (!number) {
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
        if (!at.isValid())
            return false;
        seconds = std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(at));
    }
    if (seconds < 0 || seconds > MaxWaitSeconds)
        return false;
    FRetried = true;
    TAIJson history = std::move(FState->History);
    FState = std::make_unique<TState>();
    FState->Started = true;
    FState->History = std::move(history);
    qDebug().noquote() << "AI endpoint request:" << FApiMethod << "answered 429, asked again in"
                       << seconds << "s";
    if (OnWaitNotice)
        OnWaitNotice(QStringLiteral("The AI server is busy (429 Too Many Requests): asking "
                                    "again in %1 s, as it asked.")
                         .arg(seconds));
    const int waitMs = std::max(1, int(std::llround(double(seconds) * 1000 * AITimeScale)));
    QTimer::singleShot(waitMs, this, [this] {
        if (!FState->Over)
            Post();
    });
    return true;
}

THttpRequestResult TCompatibleExchange::Answer() {
    using namespace chatwire;
    TState& s = *FState;
    TJson answer;
    if (IsMeta(FApiMethod)) {
        answer = {{"analysis", Std(s.Content)}};
        return {200, DumpText(answer)};
    }
    TJson calls = TJson::array();
    for (auto& [index, parts] : s.Calls) {
        if (parts.Name.isEmpty())
            continue;
        if (parts.Id.isEmpty())
            parts.Id = NewCallId();
        calls.push_back(ToolCall(
            {{"id", Std(parts.Id)},
             {"function", {{"name", Std(parts.Name)}, {"arguments", Std(parts.Arguments)}}}},
            parts.Id));
    }
    TJson assistant = {{"role", "assistant"}, {"content", Std(s.Content)}};
    if (!calls.empty())
        assistant["tool_use"] = calls;
    if (!s.Thought.isEmpty())
        assistant["thought"] = Std(s.Thought);
    TJson history = s.History;
    history.push_back(assistant);
    answer["response"] = Std(s.Content);
    answer["history"] = history;
    // An endpoint of this kind counts no credits: the balance stays what it was.
    answer["remaining_credits"] = AppSettings.AICreditsLeft;
    answer["credits_spent"] = 0;
    if (!s.Thought.isEmpty())
        answer["thought"] = Std(s.Thought);
    if (!calls.empty())
        answer["tool_use"] = Std(DumpText(calls));
    if (s.PromptTokens >= 0 || s.CompletionTokens >= 0)
        answer["usage"] = {{"prompt_tokens", s.PromptTokens},
                           {"completion_tokens", s.CompletionTokens}};
    return {200, DumpText(answer)};
}
