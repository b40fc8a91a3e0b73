// Stand-in of the AI request queue until the request code lands: requests wait in the queue and
// go nowhere. Temporary.
#include "assistant/airequestqueue.h"

#include "assistant/aiservice.h"

TAIRequestQueue AIRequestQueue;
QMutex AIRequestLock;
bool AIResponseTagsBusy = false;

// The comparison is case-sensitive, so "Essential", "no" and the empty fields of a
// default-constructed meta all count as not needed.
bool IsMetaNeeded(const QString& Value) {
    return Value == QLatin1String("essential") || Value == QLatin1String("might_help");
}

void ClearAIRequestQueue() {
    // AIRequestLock is a non-recursive QMutex: a caller that already holds it would deadlock here,
    // as it would in the enqueue functions and IsAIBusy.
    QMutexLocker lock(&AIRequestLock);
    AIRequestQueue.clear();
}

namespace {
// Copies the arguments into an item and takes no lock itself, so both enqueue functions can call
// it while they hold AIRequestLock.
TAIRequestQueueItem MakeItem(const QString& Prompt, const QString& ShownPrompt, int Action,
                             const TPromptMetaAnalysisResult& Meta, bool CanUseTools,
                             bool FromDialog, bool Blocking, const QStringList& Files,
                             const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    TAIRequestQueueItem item;
    item.Prompt = Prompt;
    item.ShowPrompt = ShownPrompt;
    item.Action = Action;
    item.Meta = Meta;
    item.CanUseTools = CanUseTools;
    item.FromDialog = FromDialog;
    item.Blocking = Blocking;
    item.SendingFiles = Files;
    item.CustomMessages = CustomMessages;
    item.HistoryMode = HistoryMode;
    return item;
}
} // namespace

void AIRequestWithMeta(const QString& Prompt, const QString& ShownPrompt, int Action,
                       bool CanUseTools, bool FromDialog, bool Blocking, const QStringList& Files,
                       const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    // The meta passed on has only empty strings, and IsMetaNeeded answers false for each of them.
    SubmitAIRequest(Prompt, ShownPrompt, Action, TPromptMetaAnalysisResult(), CanUseTools,
                    FromDialog, Blocking, Files, CustomMessages, HistoryMode);
}

void SubmitAIRequest(const QString& Prompt, const QString& ShownPrompt, int Action,
                     const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                     bool Blocking, const QStringList& Files,
                     const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    EnqueueAIRequest(Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog, Blocking, Files,
                     CustomMessages, HistoryMode);
}

void SendAIRequestNow(const QString& Prompt, const QString& ShownPrompt, int Action,
                      const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                      bool Blocking, const QStringList& Files,
                      const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    EnqueueAIRequest(Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog, Blocking, Files,
                     CustomMessages, HistoryMode);
}

void EnqueueAIRequest(const QString& Prompt, const QString& ShownPrompt, int Action,
                      const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                      bool Blocking, const QStringList& Files,
                      const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    QMutexLocker lock(&AIRequestLock);
    // Adding at the back keeps the order of submission. The locker spans the whole push, because
    // growing the vector can move its items while another thread looks at them.
    AIRequestQueue.push_back(MakeItem(Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog,
                                      Blocking, Files, CustomMessages, HistoryMode));
}

void EnqueueAIRequestFirst(const QString& Prompt, const QString& ShownPrompt, int Action,
                           const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                           bool Blocking, const QStringList& Files,
                           const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    QMutexLocker lock(&AIRequestLock);
    // Waiting items move back by one: with A and B queued, adding C gives C, A, B. Two calls in a
    // row therefore leave the later request in front of the earlier one, so a caller with several
    // items to put first must add them in reverse.
    AIRequestQueue.insert(AIRequestQueue.begin(),
                          MakeItem(Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog,
                                   Blocking, Files, CustomMessages, HistoryMode));
}

void ProcessAIRequestQueue() {}

bool IsAIBusy() {
    // The lock is held over both reads. A single queued item is enough to report busy, whatever
    // the state of AIResponseTagsBusy, so emptying the queue alone does not make the assistant
    // idle while answer tags are carried out.
    QMutexLocker lock(&AIRequestLock);
    return !AIRequestQueue.empty() || AIResponseTagsBusy;
}

// The answer code's compression; nothing to compress without it.
void CompressConversation() {}
