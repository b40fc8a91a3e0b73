#pragma once
// The message catalogue: every message, caption and prompt the program shows is one global text
// here, English at start and replaced by the interface translation whenever the language is
// set. Code reads the global when it shows the message; placeholders ("%s", "%d") are filled
// with QString::asprintf or arg(). The texts are set on the main thread only.
#include <QString>

#include <functional>
#include <span>

#define CORVEL_MESSAGE(Name, Text) extern QString Name;
#define CORVEL_MESSAGE_NOKEY(Name, Text) extern QString Name;
#include "foundation/messagetexts.inc"
#undef CORVEL_MESSAGE
#undef CORVEL_MESSAGE_NOKEY

// One catalogue entry: the translation key (empty for a text the translation leaves alone) and
// the global that holds the current text.
struct TMessageText {
    const char* Key;
    QString* Text;
};

// Every text of the catalogue, in catalogue order.
std::span<const TMessageText> MessageCatalogue();

// Sets every keyed text to Translate(key, current text). Translate returns the current text
// when its translation has none, so such a message keeps what it had.
void TranslateMessages(
    const std::function<QString(const QString& Key, const QString& Current)>& Translate);
