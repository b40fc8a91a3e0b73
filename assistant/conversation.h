#pragma once
// The AI conversation as the client holds it: the messages in the form the AI service exchanges
// them, and their files.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

using TAIJson = nlohmann::ordered_json;

// JSON as the services and the conversation files take it: plain ASCII, whatever is not becomes
// a "\u" escape (text that is not valid UTF-8 is replaced, never thrown on).
QByteArray AIJsonAscii(const TAIJson& Value);
// JSON as UTF-8 text (a message's content, the estimates).
QString AIJsonText(const TAIJson& Value);

struct TAIMessage {
    // "system", "user" or "assistant".
    QString role;
    // Text, or the JSON text of a content-block array.
    QString content;
    // The tool calls of an assistant message; the tool results a user message carries.
    std::optional<TAIJson> tool_use;
    std::optional<TAIJson> tool_response;
    QString thought;
    // Thinking data the service returned, kept as it came.
    std::optional<TAIJson> thinking_blocks;
    // Files attached to this message (not sent as such: they become content blocks) and the
    // project root their shown names are made relative to.
    QStringList attached_files;
    QString attached_files_base;
    // The message only carries attached files.
    bool is_file_content = false;
    // The service's data for this message; the client's (e.g. {"is_file_content": true}).
    std::optional<TAIJson> meta;
    std::optional<TAIJson> client_meta;
};

using TAIMessagesHistory = std::vector<TAIMessage>;

// ---- the current conversation ----------------------------------------------------------------

// The conversation as the service last returned it, or as set for a new or custom one: sent
// with the next request. It changes only through SetConversation.
extern TAIMessagesHistory AIConversation;
// The full paths of the files attached in this conversation, each once.
extern QStringList AIFilesSent;

// Messages becomes the conversation.
void SetConversation(TAIMessagesHistory Messages);
// Drops the message's JSON parts; empties the list.
void FreeMessageJson(TAIMessage& Message);
void FreeConversation(TAIMessagesHistory& Messages);
TAIMessage CloneMessage(const TAIMessage& Message);
// Copies of the first Count messages of the conversation (all of them when it has fewer).
TAIMessagesHistory CopyConversationPrefix(qsizetype Count);
// The conversation up to, not including, the user question Question that the user edited:
// the Ordinal-th question (counted from 0, attached-files messages and tool results not
// counted) when its text still matches, else the last question with that text. The
// attached-files messages right before the question go with it. The whole conversation when no
// question matches.
TAIMessagesHistory TruncateConversationAtQuestion(const QString& Question, int Ordinal);
qsizetype CountUserMessages(const TAIMessagesHistory& Messages);
// One line of at most 120 characters (then "..." follows).
QString MakeConversationTitle(const QString& Text);

// ---- content blocks --------------------------------------------------------------------------

// The content is the JSON text of a content-block array holding an image or a document.
bool LooksLikeContentBlocks(const QString& Content);
// The same array without the base64 data of its image and document blocks (their source keeps
// "type", "media_type" and "path"), so that saved files stay small; anything else unchanged.
QString StripContentBlockData(const QString& Content);

// ---- the conversation's files ----------------------------------------------------------------
// Each conversation has a display history file (the history recorder's) and a companion file
// with the API messages and the files sent, both in the folder "aichat/" of the settings folder.

// The folder, "/" at the end.
QString ConversationFolder();
// Saves the display history, its index entry and the companion file, when there is a display
// history and the service has answered at least once (or EvenUnanswered: a question that ended
// in an error or an abort is kept too). FileName (its bare name is used; the
// index's, "current.json" and a companion's are refused) names the file; without one the current
// conversation's file, and for a new conversation a new name from the local time
// ("yyyymmdd_hhnnss.json.gz"), which becomes the current one at once. False when nothing was saved
// or a file could not be written (the old file then stays).
bool SaveCurrentConversation(const QString& FileName = QString(), bool EvenUnanswered = false);
// Loads the current conversation's files into the history recorder, AIConversation and
// AIFilesSent, then tells the chat panel (OnRestoreConversationHistory). A file that is gone
// clears the current name. A pair that cannot be read (a display history or a companion that
// is not what the program writes) is moved aside under "<name>.damaged" beside it and the
// conversation starts empty; nothing is deleted.
void RestoreCurrentConversation();
// The chat panel's replay of the restored display history; none until the panel exists.
extern std::function<void()> OnRestoreConversationHistory;
// Deletes the conversation files (with their companions) of the folder that are more than six
// calendar months older than Now (invalid: the current time) by the time in their name, and
// drops the index entries whose files are gone. The current conversation, "index.json",
// "current.json", the companions and names without a time are never deleted.
void PruneConversationFiles(const QDateTime& Now = QDateTime());
// The local time of a name "yyyymmdd_hhnnss...": invalid when the ninth character is not "_",
// a field is not all digits or the date or time does not exist.
QDateTime ParseConversationFileTime(const QString& FileName);
