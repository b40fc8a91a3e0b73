/*
 * Expands one message list twice, into the global strings and into a table of their keys and
 * addresses, so translating through the table changes the globals themselves.
 */
#include "foundation/messagetexts.h"

#include <iterator>

#define CORVEL_MESSAGE(Name, Text) QString Name = QStringLiteral(Text);
#define CORVEL_MESSAGE_NOKEY(Name, Text) QString Name = QStringLiteral(Text);
#include "foundation/messagetexts.inc"
#undef CORVEL_MESSAGE
#undef CORVEL_MESSAGE_NOKEY

namespace {

// The key is the global's own name turned into text, so renaming a message also changes the key
// passed to Translate.
const TMessageText Catalogue[] = {
#define CORVEL_MESSAGE(Name, Text) {#Name, &Name},
#define CORVEL_MESSAGE_NOKEY(Name, Text) {"", &Name},
#include "foundation/messagetexts.inc"
#undef CORVEL_MESSAGE
#undef CORVEL_MESSAGE_NOKEY
};

} // namespace

std::span<const TMessageText> MessageCatalogue() {
    return std::span<const TMessageText>(Catalogue, std::size(Catalogue));
}

void TranslateMessages(
    const std::function<QString(const QString& Key, const QString& Current)>& Translate) {
    for (const TMessageText& message : Catalogue) {
        // An empty key starts with its terminating zero, which tests false.
        if (*message.Key)
            *message.Text = Translate(QString::fromLatin1(message.Key), *message.Text);
    }
}
