/*
 * Turns a failed request into the sentences the chat shows, and parses model server JSON under a
 * nesting limit. AIErrorText takes its message from the AI service's own error answer, else from
 * the HTTP status with the words AIServerMessage finds in the body, else from the transport's
 * text; it then adds a hint that leads to the Preferences page. AIServerMessage parses through
 * ParseModelJson, so an error body meets the depth limit too. The functions share no state.
 */
#include "assistant/aierrors.h"

#include "assistant/aichathooks.h"

namespace {

// Thrown out of the parser at the first array or object past the limit.
struct TTooDeep {};

// The reason phrase of the statuses model servers answer with.
QString StatusWords(int Status) {
    switch (Status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 408:
        return QStringLiteral("Request Timeout");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 422:
        return QStringLiteral("Unprocessable Entity");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return {};
    }
}

// The text of a sentence that ends as one.
QString Sentence(QString Text) {
    Text = Text.trimmed();
    if (!Text.isEmpty() && !Text.endsWith(u'.') && !Text.endsWith(u'!') && !Text.endsWith(u'?'))
        Text += u'.';
    return Text;
}

// The code must match exactly, while the words are looked for in any letter case and anywhere in
// the message, so a server that sends no such code is still recognised by its text.
bool SaysContextTooLong(const QString& Message, const QString& Code) {
    if (Code == QLatin1String("context_length_exceeded"))
        return true;
    const QString lower = Message.toLower();
    for (const char* words :
         {"conversation has become too long", "conversation is too long", "context length",
          "context_length_exceeded", "context window", "maximum context"})
        if (lower.contains(QLatin1String(words)))
            return true;
    return false;
}

} // namespace

TAIJson ParseModelJson(const char* Begin, const char* End, bool* TooDeep) {
    // Cleared first, so that after a discarded result false means malformed JSON and true means
    // too much nesting.
    if (TooDeep)
        *TooDeep = false;
    // The parser keeps its open values on a heap stack and frees a value without recursion;
    // Depth is the number of values open around the one starting.
    const auto depthCheck = [](int Depth, TAIJson::parse_event_t Event, TAIJson&) {
        // The outermost value starts at Depth 0, so 512 nested arrays pass with depths 0 to 511
        // and the 513th opening bracket throws.
        if ((Event == TAIJson::parse_event_t::object_start ||
             Event == TAIJson::parse_event_t::array_start) &&
            Depth >= AIMaxJsonDepth)
            throw TTooDeep();
        // Returning false would only drop this value and let the parser go on; the throw above
        // ends the parse at once.
        return true;
    };
    try {
        // The last argument turns the parser's own exceptions off: malformed text comes back as a
        // discarded value, and TTooDeep is what the catch below has to handle.
        return TAIJson::parse(Begin, End, depthCheck, false);
    } catch (const TTooDeep&) {
        if (TooDeep)
            *TooDeep = true;
        return TAIJson(TAIJson::value_t::discarded);
    }
}

TAIJson ParseModelJson(const QByteArray& Utf8, bool* TooDeep) {
    return ParseModelJson(Utf8.constData(), Utf8.constData() + Utf8.size(), TooDeep);
}

QString AIPreferencesPageText() {
    return AIChatTr("the AI page of Preferences");
}

TAIErrorText AIErrorText(const THttpRequestResult& Result, const TAIJson* Answer) {
    TAIErrorText out;
    const QString head = AIChatTr("Request error.");
    QString message, code, hint;
    if (Answer && Answer->contains("is_error") && !AIJsonText(*Answer, "error").isEmpty()) {
        // The AI service's own error answer: its text as it is.
        message = Sentence(AIJsonText(*Answer, "error"));
    } else if (Result.Code > 0) {
        const QString said = AIServerMessage(Result.Content, &code);
        const QString words = StatusWords(Result.Code);
        // A status without a known phrase stands alone: 429 gives "429 (Too Many Requests)", 418
        // gives "418".
        const QString status = words.isEmpty()
                                   ? QString::number(Result.Code)
                                   : QStringLiteral("%1 (%2)").arg(Result.Code).arg(words);
        // Both values go into one arg call, which fills the places in a single pass, so a "%1"
        // inside the server's words stays as text.
        message = said.isEmpty()
                      ? AIChatTr("The AI server answered %1.").arg(status)
                      : AIChatTr("The AI server answered %1: %2").arg(status, Sentence(said));
        if (Result.Code == 401 || Result.Code == 403)
            hint = AIChatTr("Check the key on %1.");
        else if (Result.Code == 404)
            hint = AIChatTr("Check the address and the model on %1.");
        else if (Result.Code == 429)
            hint = AIChatTr("The server is busy or its limit is reached: ask again later, or "
                            "check the model and the key on %1.");
    } else {
        message = Sentence(Result.Content);
    }
    // Tested on the finished message, so the service's own text and a transport text count too;
    // when it holds, its hint replaces the one chosen by status.
    out.ContextTooLong = SaysContextTooLong(message, code);
    if (out.ContextTooLong)
        hint = AIChatTr("Summarize & Continue makes the conversation short enough, or choose a "
                        "model that takes more on %1.");
    else if (hint.isEmpty())
        hint = AIChatTr("Check the address, the key and the model on %1.");
    out.Text = message.isEmpty() ? head : head + u' ' + message;
    // A text that already names the place (the address not set up) says it once.
    if (!message.contains(AIPreferencesPageText()))
        out.Text += u' ' + hint.arg(AIPreferencesPageText());
    return out;
}

QString AIServerMessage(const QString& Body, QString* Code) {
    QString code;
    const QByteArray utf8 = Body.toUtf8();
    bool tooDeep = false;
    const TAIJson json = ParseModelJson(utf8, &tooDeep);
    if (tooDeep)
        return AIChatTr("Its answer is nested too deeply to be read.");
    if (json.is_object()) {
        const auto error = json.find("error");
        if (error != json.end() && error->is_object()) {
            code = AIJsonText(*error, "code");
            if (code.isEmpty())
                code = AIJsonText(*error, "type");
            // Handed out before the message is looked for, so the caller gets the code even when
            // the error object has no text.
            if (Code)
                *Code = code;
            if (const QString text = AIJsonText(*error, "message"); !text.isEmpty())
                return text;
        }
        // An "error" that is an object reads as empty text here, so the search moves on to
        // "message" and "detail".
        for (const char* key : {"error", "message", "detail"})
            if (const QString text = AIJsonText(json, key); !text.isEmpty())
                return text;
        return {};
    }
    const QString text = Body.trimmed();
    if (text.isEmpty() || text.startsWith(u'<') || text.contains(u'\n') || text.size() > 300)
        return {};
    return text;
}

QString AIJsonText(const TAIJson& Value, const char* Key) {
    if (!Value.is_object())
        return {};
    const auto it = Value.find(Key);
    if (it == Value.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}
