#pragma once
// Turns a batch of queued requests into one "ai-prompt" request: the conversation it continues
// or starts (with the system prompt and the project overview), the attached files, the editor's
// selection as context, the JSON body, the chat panel's display of the question, and the send.
// The attachment helpers (file blocks, image and PDF content blocks) and the selection limit are
// shared with the answer handling and the queue. User-interface thread.
#include "assistant/airequestqueue.h"
#include "assistant/conversation.h"

#include <QString>
#include <QStringList>

#include <optional>

// Whether requests may carry the tool definitions (the chat panel runs the calls that come back).
// Tests switch it off to check requests without tools.
extern bool AIToolRoundsAvailable;

// Write and the typed, file and tool messages keep the selection as it is.
bool IsAIEditorAction(int Action);
// The name sent as "action" for an action code ("" for an unknown one).
QString AIActionName(int Action);
// The selection as sent: at most 100,000 characters, a longer one cut with a note.
QString LimitSelectionText(const QString& Text);
// The question the chat shows for a check, explain, simplify or comment request that names no
// text of its own (actions 3 to 6); empty for the others.
QString FixedAIQuestion(int Action);

// ---- attachments ----
bool IsImageAttachment(const QString& Path);
bool IsPdfAttachment(const QString& Path);
bool IsBinaryAttachment(const QString& Path);
// Some path of Paths names an existing image or PDF.
bool HasBinaryAttachment(const QStringList& Paths);
QString AttachmentMediaType(const QString& Path);
// The whole file in base64 (with padding, one line); empty when it cannot be read.
QString FileToBase64(const QString& Path);
// Path below Root (letter case ignored) without it, else the bare file name.
QString RelativeDisplayPath(const QString& Path, const QString& Root);
// "- " + display name of each existing file, joined by CR LF.
QString BuildFileNameList(const QStringList& Paths, const QString& Root);
// The text files' contents, each under a "---" / name / "---" head, CR LF line ends, "---" at
// the end. Images and PDFs are left out: they go as content blocks.
QString BuildFileContentsBlock(const QStringList& Paths, const QString& Root);
// Image and document blocks for the binary files, then one text block with the text files'
// contents and Text (none when both are empty).
TAIJson BuildContentBlocks(const QStringList& Paths, const QString& Text, const QString& Root);
// A stored content-block array with the data of its image and document blocks read again from
// their files; none when Content is not a JSON array.
std::optional<TAIJson> RehydrateContentBlocks(const QString& Content);
// Appends Path to AIFilesSent unless it is there.
void AddSentFile(const QString& Path);

// The file name sent as "selcode_filename": below the selected project's root without the root
// (letter case counts), a remote name as its remote part. IsFtp tells which.
QString SelectionFileName(const QString& FileName, const QString& ProjectRoot, bool* IsFtp);
// The current project's root folder ("" when no project is selected or it cannot load).
QString CurrentProjectRoot();

// A request body as the service takes it: ASCII JSON (see AIJsonAscii); SizeHint, the expected
// length, spares the copies of a growing text.
QString AIRequestJsonText(const TAIJson& Body, qsizetype SizeHint = 0);
// One message as the request body carries it.
TAIJson AIMessageToRequestJson(const TAIMessage& Message, bool WithToolFields);

// Sends one batch (at least one item) as one request.
void DoAIRequestBatch(TAIRequestQueue Batch);
