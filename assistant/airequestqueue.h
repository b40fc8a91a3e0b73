#pragma once
// Every request to the AI assistant enters here: from the chat panel, the AI commands, tool
// rounds and compression. A request goes to a coding agent when one is the engine, first through
// the meta-analysis when the engine wants one, into the open tool round when there is one, and is
// sent at once or waits in the queue, which the chat panel's timer drains as one batch whenever
// the assistant is idle. User-interface thread, except where a function says otherwise.
#include "assistant/conversation.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <vector>

enum TAIHistoryMode {
    ahmNewConversation, // start a new conversation
    ahmContinueLast,    // continue the stored conversation
    ahmCustom,          // replace the conversation by the supplied messages
};

// The filled-in form of the meta-analysis; the "needed" fields hold "essential", "might_help" or
// "no".
struct TPromptMetaAnalysisResult {
    QString QuestionNature;
    QString QuestionTask;
    QString QuestionScope;
    QString ProgrammingLanguage;
    QString CurrentFilenameNeeded;
    QString CurrentTagnameNeeded;
    QString CurrentFileSourceNeeded;
    QString CurrentFunctionSourceNeeded;
    QString CurrentHeadersNeeded;
    QString ProjectFilesNeeded;
    QString RelatedFilesNeeded;
};
// "essential" or "might_help" (exact case).
bool IsMetaNeeded(const QString& Value);

// Action codes: 0 ask, 1 write, 2 modify, 3 check, 4 explain, 5 simplify, 6 comment, 100 a typed
// message, 101 files added to the chat, 102 a tool result, 103 compression.
struct TAIRequestQueueItem {
    QString Prompt;
    QString ShowPrompt;
    int Action = 0;
    TAIHistoryMode HistoryMode = ahmContinueLast;
    TAIMessagesHistory CustomMessages;
    QStringList SendingFiles;
    bool Blocking = false;
    bool FromDialog = false;
    bool CanUseTools = false;
    TPromptMetaAnalysisResult Meta;
};
using TAIRequestQueue = std::vector<TAIRequestQueueItem>;

// The queue and its lock (the lock also guards CurrentAIRequest's reads by IsAIBusy).
extern TAIRequestQueue AIRequestQueue;
extern QMutex AIRequestLock;
// Set by the chat panel while it carries out the file-edit tags of an answer.
extern bool AIResponseTagsBusy;
// Empties the queue under the lock.
void ClearAIRequestQueue();

// The prompt dialog's entry (and editing the first question): the meta-analysis first when the
// engine wants it.
void AIRequestWithMeta(const QString& Prompt, const QString& ShownPrompt, int Action,
                       bool CanUseTools, bool FromDialog, bool Blocking, const QStringList& Files,
                       const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode);
// The entry when the meta is known or not wanted: sent now when idle or blocking, else queued.
void SubmitAIRequest(const QString& Prompt, const QString& ShownPrompt, int Action,
                     const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                     bool Blocking, const QStringList& Files,
                     const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode);
void SendAIRequestNow(const QString& Prompt, const QString& ShownPrompt, int Action,
                      const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                      bool Blocking, const QStringList& Files,
                      const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode);
void EnqueueAIRequest(const QString& Prompt, const QString& ShownPrompt, int Action,
                      const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                      bool Blocking, const QStringList& Files,
                      const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode);
// The same, at the front of the queue, which it never empties.
void EnqueueAIRequestFirst(const QString& Prompt, const QString& ShownPrompt, int Action,
                           const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                           bool Blocking, const QStringList& Files,
                           const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode);
// The chat panel's 100 ms tick: everything waiting goes as one batch when the assistant is idle.
void ProcessAIRequestQueue();
// A request runs or waits, answer tags are being carried out, a tool search runs, or a tool
// round has running calls.
bool IsAIBusy();

// ---- the pieces of the above, also used by tool rounds and the chat panel ----

struct THttpRequestResult;

// Item emptied, then the given fields set (not blocking, no custom messages, empty meta).
void MakeAIRequestQueueItem(const QString& Prompt, const QString& ShownPrompt, int Action,
                            TAIRequestQueueItem& Item, bool CanUseTools, bool FromDialog,
                            const QStringList& Files, TAIHistoryMode HistoryMode);
// Appends the items under the lock (a submission: the user's abort of a round is forgotten).
void AppendToAIRequestQueue(const TAIRequestQueue& Items);
// Takes every queued item but the tool results, in order; the tool results stay queued.
void TakeNonToolQueueItems(TAIRequestQueue& Items);
// A batch continuing Conversation, preceded by a cancellation result for every tool call of its
// last assistant message that the batch does not answer.
TAIRequestQueue RepairToolRound(const TAIRequestQueue& Batch,
                                const TAIMessagesHistory& Conversation);
// The JSON text of one tool result (the prompt of an action-102 item); "tool_use_id" is left
// out for an id of our own making ("gen_..."), "name" when it is empty.
QString BuildToolResponseJson(const QString& Id, const QString& Name, const QString& Content,
                              bool IsError);
// The fixed text that asks the model to fill in the analysis form.
QString MetaAnalysisPromptText();
// The form the model filled in, read into its fields.
TPromptMetaAnalysisResult ParseMetaAnalysis(const QString& Analysis);
// The end of a meta-analysis request: Meta is what was read; MustAbort when the request was
// cancelled and nothing more may be sent.
void HandleMetaAnalysisResult(int Action, const THttpRequestResult& Result, bool FromDialog,
                              TPromptMetaAnalysisResult& Meta, bool& MustAbort);
// The keyboard focus is in the chat panel, or in the prompt dialog while it is visible.
bool AIInputHasFocus();
