#pragma once
// The AI errors in words: what a failed request shows in the chat (the server's status and its
// own message as a sentence, never its raw body) and the place that fixes it, the AI page of
// Preferences, whose name the chat page turns into a link to that page. Also the one way replies
// of a model server are parsed: nesting past AIMaxJsonDepth is refused while parsing, before
// anything copies or dumps the value.
#include "assistant/aiservice.h"
#include "assistant/conversation.h"

#include <QByteArray>
#include <QString>

// Copying or dumping a value recurses once per level; a reply nested deeper than this is refused.
constexpr int AIMaxJsonDepth = 512;

// Untrusted JSON of a model or AI server: discarded when it is not JSON or nests deeper than
// AIMaxJsonDepth (TooDeep then tells which).
TAIJson ParseModelJson(const char* Begin, const char* End, bool* TooDeep = nullptr);
TAIJson ParseModelJson(const QByteArray& Utf8, bool* TooDeep = nullptr);

// The string member Key of Value, or "" when Value is no object or the member no string.
QString AIJsonText(const TAIJson& Value, const char* Key);

// The server's own words in an error body: "error.message", "error" as text, "message" or
// "detail"; a body that is not JSON only when it is a short line of plain text (an HTML page
// says nothing a person can act on). Code, when given: "error.code" or "error.type".
QString AIServerMessage(const QString& Body, QString* Code = nullptr);

// The words naming the AI page of Preferences inside an error; the chat page makes them a link.
QString AIPreferencesPageText();

struct TAIErrorText {
    QString Text;
    // The conversation is longer than the model takes: Summarize & Continue is offered.
    bool ContextTooLong = false;
};

// What the chat shows for a failed request: Result as it came back (an HTTP status with the
// body the server sent, or 0 with the transport's text), Answer its parsed body when that is an
// object (the AI service's own error answers carry "is_error" and "error").
TAIErrorText AIErrorText(const THttpRequestResult& Result, const TAIJson* Answer = nullptr);
