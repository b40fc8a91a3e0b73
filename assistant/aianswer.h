#pragma once
// The end of an "ai-prompt" request: a cancel, an error or an answer. An answer carries the
// whole new conversation, which replaces the stored one; its text and thought go to the chat
// panel, tool calls to the tool round, the conversation is saved, long-conversation warnings are
// given, and for write, modify, simplify and comment the answer's one code block goes into the
// editor through the code preview. Compression ("Summarize & Continue") is a request whose
// answer replaces the conversation by its summary and keeps the files marked essential.
// User-interface thread.
#include "assistant/aiservice.h"
#include "assistant/conversation.h"

#include <QString>
#include <QStringList>

#include <functional>

class TfmAICodePreview;
class TCustomEasyEdit;

// The "credits_spent" of the last answer.
extern int CreditsSpent;

void HandleAIPromptResult(int Action, const THttpRequestResult& Result, bool FromDialog);
// Answer: the parsed body, or null when it is not a JSON object.
void HandleAIErrorResponse(const THttpRequestResult& Result, const TAIJson* Answer,
                           bool FromDialog);
// False when a required key is missing (the chat then shows the error).
bool HandleAIAnswer(int Action, const TAIJson& Answer, bool FromDialog);

// The language and code of the text's only fenced code block; both empty unless there is
// exactly one.
void ExtractSingleCodeBlock(const QString& Text, QString& Language, QString& Code);

// Starts a compression of the current conversation (nothing when it is empty).
void CompressConversation();
// The text that asks the model for the summary; the transcript follows it.
QString CompressionInstructionText();
// The conversation as readable text (without its system message).
QString BuildConversationTranscript(const TAIMessagesHistory& Messages);

// One file the compression summary marks as essential: the attached file it names, and why.
struct TEssentialFile {
    QString Path;
    QString Reason;
};
// The files of an <attached_files> list that are "essential" and were really attached (one of
// Sent); Root is the project root the model's relative names start from.
std::vector<TEssentialFile> ParseEssentialFiles(const QString& AttachedFiles,
                                                const QStringList& Sent, const QString& Root);

// The editor an editor action (write, modify, simplify, comment) was asked for; its answer goes
// only there.
void RememberAIRequestEditor(int Action, TCustomEasyEdit* Editor);

// Called with the code preview just before it is shown modally for an answer, and with null
// after it closed (tests close it from here).
extern std::function<void(TfmAICodePreview*)> OnAnswerPreviewShown;
