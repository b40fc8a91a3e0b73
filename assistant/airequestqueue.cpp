#include "assistant/airequestqueue.h"

#include "assistant/aianswer.h"
#include "assistant/aichathooks.h"
#include "assistant/aichatview.h"
#include "assistant/aicontentsearch.h"
#include "assistant/aiengines.h"
#include "assistant/aierrors.h"
#include "assistant/airequest.h"
#include "assistant/aiservice.h"
#include "documents/activeeditor.h"
#include "editor/view/easyeditor.h"
#include "foundation/stringprocs.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QWidget>

#include <set>

Q_LOGGING_CATEGORY(lcAIQueue, "corvel.ai.queue")

TAIRequestQueue AIRequestQueue;
// Not recursive: a function that holds it must let go before calling anything that locks again,
// which is why the lock scopes below are so short.
QMutex AIRequestLock;
// While set, it counts as busy: new requests that are not blocking wait in the queue, and the
// queue is not drained.
bool AIResponseTagsBusy = false;

namespace {

// A coding agent is the engine: the request goes to its session instead.
bool HandOverToCodingAgent(const QString& Prompt, int Action, const QStringList& Files) {
    const QString& engine = AppSettings.AIEngine;
    const bool codex = engine == QLatin1String("OpenAI Codex");
    const bool claudeCode = engine == QLatin1String("Claude Code");
    if (!codex && !claudeCode)
        return false;
    TAIChatHooks& hooks = AIChatHooks();
    // The hook is optional; without it the prompt goes to the agent unchanged.
    const QString prompt =
        hooks.DefaultSelectionPrompt ? hooks.DefaultSelectionPrompt(Prompt, Action) : Prompt;
    if (codex) {
        // Only the Codex session receives the file list; the Claude Code hook takes the prompt
        // alone.
        if (hooks.LaunchCodexSession)
            hooks.LaunchCodexSession(prompt, Files);
    } else if (hooks.LaunchClaudeCode) {
        hooks.LaunchClaudeCode(prompt);
    }
    // True even when no launch hook is installed, so the callers stop here and do not go on to the
    // service.
    return true;
}

// True when the request was handed to the open tool round (or refused) and must not be sent.
bool RouteIntoOpenRound(const QString& Prompt, const QString& ShownPrompt, int Action,
                        bool FromDialog, const QStringList& Files, TAIHistoryMode HistoryMode) {
    // Tool results pass straight through; only other requests are diverted while a round is open.
    if (!AIChatPanel || !AIChatPanel->HasOpenRound() || Action == 102)
        return false;
    // The open round belongs to the conversation being left, so it is cancelled without asking and
    // the request goes on as usual.
    if (HistoryMode == ahmNewConversation) {
        AIChatPanel->CancelRoundSilently(QStringLiteral("new conversation"));
        return false;
    }
    // A custom history or a summary would replace the conversation under the running tools. The
    // request is refused with a chat error, and true tells the caller to drop it.
    if (HistoryMode == ahmCustom || Action == 103) {
        AIChatPanel->AddAIChatError(AIChatTr("Finish or abort the pending tool requests before "
                                             "summarizing the conversation."));
        return true;
    }
    // An ordinary message takes the place of the pending round. The last argument is the only
    // difference from the added-files call further down.
    if (Action != 101) {
        qCDebug(lcAIQueue) << "Tool round: user message routed into the open round";
        AIChatPanel->ReplyInsteadOfRound(Prompt, ShownPrompt, Action, Files, FromDialog, true);
        return true;
    }
    // Text files can join the round. An existing image or PDF cannot, so that case needs the
    // user's decision.
    if (!HasBinaryAttachment(Files)) {
        qCDebug(lcAIQueue) << "Tool round: added files routed into the open round";
        AIChatPanel->ReplyInsteadOfRound(Prompt, ShownPrompt, Action, Files, FromDialog, false);
        return true;
    }
    // Without the hook the answer counts as no: the files are not sent and the round carries on.
    const bool yes =
        AIChatHooks().AskYesNo &&
        AIChatHooks().AskYesNo(AIChatTr("Tool requests are still in progress and images or PDFs "
                                        "cannot be added until they finish. Stop the pending tool "
                                        "requests and send the files now?"));
    if (!yes)
        return true;
    AIChatPanel->CancelRoundSilently(QStringLiteral("files added"));
    return false;
}

// Builds a complete item that may outlive the caller's arguments. The custom messages are cloned
// one by one, so a waiting item does not depend on the caller's list.
TAIRequestQueueItem MakeItem(const QString& Prompt, const QString& ShownPrompt, int Action,
                             const TPromptMetaAnalysisResult& Meta, bool CanUseTools,
                             bool FromDialog, bool Blocking, const QStringList& Files,
                             const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    TAIRequestQueueItem item;
    MakeAIRequestQueueItem(Prompt, ShownPrompt, Action, item, CanUseTools, FromDialog, Files,
                           HistoryMode);
    item.Meta = Meta;
    item.Blocking = Blocking;
    for (const TAIMessage& m : CustomMessages)
        item.CustomMessages.push_back(CloneMessage(m));
    return item;
}

void Enqueue(bool AtFront, const QString& Prompt, const QString& ShownPrompt, int Action,
             const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
             bool Blocking, const QStringList& Files, const TAIMessagesHistory& CustomMessages,
             TAIHistoryMode HistoryMode) {
    // These two checks also run in SubmitAIRequest, but the public enqueue functions can be called
    // directly, so they are needed here as well.
    if (HandOverToCodingAgent(Prompt, Action, Files))
        return;
    if (RouteIntoOpenRound(Prompt, ShownPrompt, Action, FromDialog, Files, HistoryMode))
        return;
    // Any request other than a tool result ends the "cancelled by user" state. A tool result
    // arriving in that state is a late answer to a round that was given up, and is dropped before
    // an item is built.
    if (Action != 102)
        RoundCancelledByUser = false;
    else if (RoundCancelledByUser) {
        qCDebug(lcAIQueue) << "Tool result dropped: the round was cancelled by the user";
        return;
    }
    TAIRequestQueueItem item = MakeItem(Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog,
                                        Blocking, Files, CustomMessages, HistoryMode);
    QMutexLocker lock(&AIRequestLock);
    // An item put in front leaves the waiting ones alone, whatever its history mode; the clearing
    // below applies only to items added at the back.
    if (AtFront) {
        AIRequestQueue.insert(AIRequestQueue.begin(), std::move(item));
        return;
    }
    // A request that replaces the conversation makes earlier waiting ones pointless. With three
    // items waiting, a new conversation leaves a queue of one.
    if (HistoryMode == ahmNewConversation || HistoryMode == ahmCustom)
        AIRequestQueue.clear();
    AIRequestQueue.push_back(std::move(item));
}

// Second half of the analysis path, shared by the blocking and the asynchronous call. Only a
// cancelled analysis stops the request: after a code such as 500 the error is shown and the
// question is still submitted, with an empty Meta.
void ContinueAfterMeta(const QString& Prompt, const QString& ShownPrompt, int Action,
                       bool CanUseTools, bool FromDialog, bool Blocking, const QStringList& Files,
                       const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode,
                       const THttpRequestResult& Result) {
    TPromptMetaAnalysisResult meta;
    bool mustAbort = false;
    HandleMetaAnalysisResult(Action, Result, FromDialog, meta, mustAbort);
    if (!mustAbort)
        SubmitAIRequest(Prompt, ShownPrompt, Action, meta, CanUseTools, FromDialog, Blocking, Files,
                        CustomMessages, HistoryMode);
}

} // namespace

// The match is exact and case-sensitive, so "no", an empty field and any unexpected wording all
// mean not needed. A request sent without analysis therefore asks for nothing extra.
bool IsMetaNeeded(const QString& Value) {
    return Value == QLatin1String("essential") || Value == QLatin1String("might_help");
}

// Drops only what is waiting; a request already under way is not touched.
void ClearAIRequestQueue() {
    QMutexLocker lock(&AIRequestLock);
    AIRequestQueue.clear();
}

void MakeAIRequestQueueItem(const QString& Prompt, const QString& ShownPrompt, int Action,
                            TAIRequestQueueItem& Item, bool CanUseTools, bool FromDialog,
                            const QStringList& Files, TAIHistoryMode HistoryMode) {
    // Resets the item first, so a reused one keeps no old values. Meta, Blocking and
    // CustomMessages stay at their defaults for the caller to fill in.
    Item = TAIRequestQueueItem();
    Item.Prompt = Prompt;
    Item.ShowPrompt = ShownPrompt;
    Item.Action = Action;
    Item.CanUseTools = CanUseTools;
    Item.FromDialog = FromDialog;
    Item.SendingFiles = Files;
    Item.HistoryMode = HistoryMode;
}

// Adds ready-made items at the back in their given order, without the routing checks of Enqueue.
// An empty list changes nothing, not even the cancelled flag.
void AppendToAIRequestQueue(const TAIRequestQueue& Items) {
    if (Items.empty())
        return;
    RoundCancelledByUser = false;
    QMutexLocker lock(&AIRequestLock);
    for (const TAIRequestQueueItem& item : Items) {
        TAIRequestQueueItem copy = item;
        // The copied history is replaced by clones, message by message, as in MakeItem.
        copy.CustomMessages.clear();
        for (const TAIMessage& m : item.CustomMessages)
            copy.CustomMessages.push_back(CloneMessage(m));
        AIRequestQueue.push_back(std::move(copy));
    }
}

// Splits the queue in one locked step: tool results stay, everything else moves to Items, and both
// keep their order. A queue with actions 102, 3, 102 gives Items one entry and keeps two. Whatever
// Items held before is discarded.
void TakeNonToolQueueItems(TAIRequestQueue& Items) {
    Items.clear();
    QMutexLocker lock(&AIRequestLock);
    TAIRequestQueue tools;
    for (TAIRequestQueueItem& item : AIRequestQueue)
        (item.Action == 102 ? tools : Items).push_back(std::move(item));
    AIRequestQueue = std::move(tools);
}

// Entry point for requests that may need an analysis first. If the engine needs none, the request
// goes straight to SubmitAIRequest; otherwise a small separate request asks which context the
// question requires, and ContinueAfterMeta submits the real one.
void AIRequestWithMeta(const QString& Prompt, const QString& ShownPrompt, int Action,
                       bool CanUseTools, bool FromDialog, bool Blocking, const QStringList& Files,
                       const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    if (HandOverToCodingAgent(Prompt, Action, Files))
        return;
    const QString engine = AppSettings.AIEngine;
    // All three must hold: the caller allows tools, the switch is on and the engine supports them.
    // The result decides whether an analysis is needed, while the plain CanUseTools is what
    // travels on.
    const bool toolsMayBeUsed = CanUseTools && AIToolRoundsAvailable && EngineSupportsTools(engine);
    if (!EngineNeedsMetaAnalysis(engine, toolsMayBeUsed)) {
        SubmitAIRequest(Prompt, ShownPrompt, Action, TPromptMetaAnalysisResult(), CanUseTools,
                        FromDialog, Blocking, Files, CustomMessages, HistoryMode);
        return;
    }

    // The stored conversation is replaced now, before the analysis answers; other history modes
    // leave it alone. SetConversation takes over its list, so it gets clones: CustomMessages is
    // needed again for the request that follows.
    if (HistoryMode == ahmNewConversation)
        SetConversation({});
    else if (HistoryMode == ahmCustom) {
        TAIMessagesHistory custom;
        for (const TAIMessage& m : CustomMessages)
            custom.push_back(CloneMessage(m));
        SetConversation(std::move(custom));
    }
    QString selection;
    if (TEasyEdit* editor = GetActiveEditor()) {
        // This changes the selection in the editor itself, so it is skipped for the actions that
        // must keep it as it is.
        if (!IsAIEditorAction(Action))
            ExtendSelectionToLineStart(*editor);
        selection = LimitSelectionText(editor->GetSelText());
    }
    // Showing the panel may fail without notice, so every later use still checks the pointer.
    if (!AIChatPanel)
        ShowAIChatPanelIgnoringErrors(true);

    // A local list for the analysis alone: the system message and perhaps one about files. The
    // question travels in the "prompt" field, and the stored conversation is not included.
    TAIMessagesHistory messages;
    TAIMessage system;
    system.role = QStringLiteral("system");
    system.content =
        QStringLiteral("You are LLM agent analyzing user's prompt and providing meta information.");
    messages.push_back(std::move(system));
    // A continued conversation keeps what the chat shows; the question appears with the request
    // that follows the analysis.
    const bool startsOver = HistoryMode == ahmNewConversation;
    if (AIChatPanel && startsOver)
        AIChatPanel->ClearAIChat();
    const QString root = Files.isEmpty() ? QString() : CurrentProjectRoot();
    if (!Files.isEmpty()) {
        TAIMessage files;
        files.role = QStringLiteral("user");
        files.attached_files = Files;
        files.attached_files_base = root;
        files.is_file_content = true;
        TAIJson clientMeta = TAIJson::object();
        clientMeta["is_file_content"] = true;
        files.client_meta = clientMeta;
        // A summary (103) lists only the names of the files, while other actions include the text
        // files' contents.
        files.content = Action == 103
                            ? AIChatTr("Files that were attached during this conversation:") +
                                  QStringLiteral("\n\r") + BuildFileNameList(Files, root)
                            : AIChatTr("Added files:") + QStringLiteral("\n\r") +
                                  BuildFileContentsBlock(Files, root);
        messages.push_back(std::move(files));
    }

    TAIJson body = TAIJson::object();
    body["prompt"] = Prompt.toStdString();
    body["metaprompt"] = MetaAnalysisPromptText().toStdString();
    body["selcode"] = selection.toStdString();
    // A summary is sent with an empty action name instead of its usual one.
    body["action"] = (Action == 103 ? QString() : AIActionName(Action)).toStdString();
    body["engine"] = engine.toStdString();
    body["vers"] = "2";
    body["language"] = AppSettings.InterfaceLanguage.toStdString();
    // Without an account token the field is left out rather than sent empty.
    if (!AppSettings.AccountToken.isEmpty())
        body["token"] = AppSettings.AccountToken.toStdString();
    TAIJson list = TAIJson::array();
    for (const TAIMessage& m : messages)
        list.push_back(AIMessageToRequestJson(m, false));
    body["messages"] = std::move(list);
    const QString json = AIRequestJsonText(body);
    // The JSON text is complete by now, so the temporary messages can go.
    FreeConversation(messages);

    if (AIChatPanel) {
        AIChatPanel->AddToolsStatus();
        // The chat was cleared above for a new conversation, so the selected code and then the
        // question are put back here. Without a shown prompt, actions 3 to 6 use their fixed
        // question; other actions show none.
        if (startsOver) {
            if (!IsAIEditorAction(Action) && !selection.isEmpty())
                AIChatPanel->AddAIChatCode(selection);
            if (!ShownPrompt.isEmpty())
                AIChatPanel->AddAIChatQuestion(ShownPrompt, FromDialog);
            else if (!FixedAIQuestion(Action).isEmpty())
                AIChatPanel->AddAIChatQuestion(FixedAIQuestion(Action), true);
        }
    }
    ShowAIChatPanelIgnoringErrors(Action != 101 && Action != 102 && Action != 103);
    // As with the question, files are listed here only for a new conversation. Each name is
    // reported singly, then all of them joined by "|" in the order of Files.
    if (AIChatPanel && !Files.isEmpty() && startsOver) {
        QStringList names;
        for (const QString& file : Files) {
            names << RelativeDisplayPath(file, root);
            AIChatPanel->SendFileSentInfo(names.last());
        }
        AIChatPanel->AddAISentFiles(names.join(u'|'));
    }

    // The blocking form waits for the answer and submits the real request before returning, so the
    // caller's references remain valid throughout.
    if (Blocking) {
        if (AIChatPanel)
            AIChatPanel->SendGPT40Hint();
        THttpRequestResult result;
        RunBlockingMetaRequest(json, result);
        ContinueAfterMeta(Prompt, ShownPrompt, Action, CanUseTools, FromDialog, Blocking, Files,
                          CustomMessages, HistoryMode, result);
        return;
    }
    if (AIChatPanel) {
        AIChatPanel->ShowAbortButton();
        AIChatPanel->SendGPT40Hint();
    }
    // The completion runs later: it keeps copies of everything it needs.
    auto custom = std::make_shared<TAIMessagesHistory>();
    for (const TAIMessage& m : CustomMessages)
        custom->push_back(CloneMessage(m));
    // The by-value capture copies the strings and lists behind the reference parameters, as the
    // caller's variables may be gone when the answer comes. The history sits behind a shared
    // pointer, so copies of the callback share one set of clones.
    AIServerMetaRequestAsync(json, [=](const THttpRequestResult& Result) {
        ContinueAfterMeta(Prompt, ShownPrompt, Action, CanUseTools, FromDialog, Blocking, Files,
                          *custom, HistoryMode, Result);
    });
    // Focus moves to the editor only if it was still in the chat panel or the prompt dialog; a
    // user who has gone elsewhere is not disturbed.
    if (GetActiveEditor() && AIInputHasFocus())
        SetAIEditorFocus();
}

// Chooses between sending and queueing once agent sessions and open rounds are ruled out. This is
// where both the direct path and the path after an analysis arrive.
void SubmitAIRequest(const QString& Prompt, const QString& ShownPrompt, int Action,
                     const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                     bool Blocking, const QStringList& Files,
                     const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    if (HandOverToCodingAgent(Prompt, Action, Files))
        return;
    if (RouteIntoOpenRound(Prompt, ShownPrompt, Action, FromDialog, Files, HistoryMode))
        return;
    if (Action != 102)
        RoundCancelledByUser = false;
    bool busy;
    {
        QMutexLocker lock(&AIRequestLock);
        // A non-empty queue counts as busy even when nothing is running, so a new request cannot
        // overtake those already waiting. The lock ends with this block because the enqueue path
        // takes it again.
        busy = CurrentAIRequest || AIResultPending || !AIRequestQueue.empty();
    }
    busy = busy || AIResponseTagsBusy;
    // A blocking request does not wait its turn: it is sent even while another is running.
    if (!busy || Blocking)
        SendAIRequestNow(Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog, Blocking,
                         Files, CustomMessages, HistoryMode);
    else
        EnqueueAIRequest(Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog, Blocking,
                         Files, CustomMessages, HistoryMode);
}

void SendAIRequestNow(const QString& Prompt, const QString& ShownPrompt, int Action,
                      const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                      bool Blocking, const QStringList& Files,
                      const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    // Checked again because this function can be called directly. Unlike SubmitAIRequest, it tests
    // neither for a busy state nor for a coding agent.
    if (RouteIntoOpenRound(Prompt, ShownPrompt, Action, FromDialog, Files, HistoryMode))
        return;
    TAIRequestQueue batch;
    batch.push_back(MakeItem(Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog, Blocking,
                             Files, CustomMessages, HistoryMode));
    DoAIRequestBatch(std::move(batch));
}

void EnqueueAIRequest(const QString& Prompt, const QString& ShownPrompt, int Action,
                      const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                      bool Blocking, const QStringList& Files,
                      const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    Enqueue(false, Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog, Blocking, Files,
            CustomMessages, HistoryMode);
}

// Each call goes to the very front, so putting A first and then B leaves B before A.
void EnqueueAIRequestFirst(const QString& Prompt, const QString& ShownPrompt, int Action,
                           const TPromptMetaAnalysisResult& Meta, bool CanUseTools, bool FromDialog,
                           bool Blocking, const QStringList& Files,
                           const TAIMessagesHistory& CustomMessages, TAIHistoryMode HistoryMode) {
    Enqueue(true, Prompt, ShownPrompt, Action, Meta, CanUseTools, FromDialog, Blocking, Files,
            CustomMessages, HistoryMode);
}

// Sends everything waiting as a single batch. If something is still running it does nothing and
// the items stay, so it has to be called again once the work is done.
void ProcessAIRequestQueue() {
    TAIRequestQueue batch;
    {
        QMutexLocker lock(&AIRequestLock);
        if (CurrentAIRequest || AIResultPending || AIResponseTagsBusy)
            return;
        // The swap empties the queue under the lock, and the sending happens after its release.
        // Items queued meanwhile land in the fresh queue and wait for the next call.
        batch.swap(AIRequestQueue);
    }
    if (!batch.empty())
        DoAIRequestBatch(std::move(batch));
}

// A wider test than the one in SubmitAIRequest: running tool searches and unfinished slots of the
// open round count as well. The lock covers only the first part and is released before the other
// code is called.
bool IsAIBusy() {
    {
        QMutexLocker lock(&AIRequestLock);
        if (CurrentAIRequest || AIResultPending || !AIRequestQueue.empty())
            return true;
    }
    if (AIResponseTagsBusy || AnyToolSearchRunning())
        return true;
    return AIChatPanel && AIChatPanel->RoundHasRunningSlots();
}

QString BuildToolResponseJson(const QString& Id, const QString& Name, const QString& Content,
                              bool IsError) {
    TAIJson object = TAIJson::object();
    // An id starting with "gen_", such as the "gen_repair" used below for a call that has none, is
    // not written out, so the result then carries no tool_use_id.
    if (!Id.startsWith(QLatin1String("gen_")))
        object["tool_use_id"] = Id.toStdString();
    if (!Name.isEmpty())
        object["name"] = Name.toStdString();
    object["content"] = Content.toStdString();
    object["is_error"] = IsError;
    return AIJsonText(object);
}

// Makes sure each tool call in the last assistant message gets a result. If it holds calls a, b
// and c and the batch answers only b, the outcome is cancelled results for a and c, followed by
// the batch unchanged. When nothing is missing, the batch comes back as it was.
TAIRequestQueue RepairToolRound(const TAIRequestQueue& Batch,
                                const TAIMessagesHistory& Conversation) {
    if (Conversation.empty())
        return Batch;
    const TAIMessage& last = Conversation.back();
    // Calls can be open only if the conversation ends with an assistant message that made some;
    // otherwise there is nothing to repair.
    if (last.role != QLatin1String("assistant") || !last.tool_use || !last.tool_use->is_array() ||
        last.tool_use->empty())
        return Batch;
    std::set<std::string> answered;
    bool anyResult = false;
    for (const TAIRequestQueueItem& item : Batch) {
        if (item.Action != 102)
            continue;
        anyResult = true;
        // Parsing without exceptions: malformed text gives a value that is no object, so it adds
        // no id. It still counts as a result through anyResult.
        const TAIJson result = TAIJson::parse(item.Prompt.toStdString(), nullptr, false);
        if (result.is_object() && result.contains("tool_use_id") &&
            result["tool_use_id"].is_string())
            answered.insert(result["tool_use_id"].get<std::string>());
    }
    TAIRequestQueue repaired;
    for (const TAIJson& call : *last.tool_use) {
        if (!call.is_object())
            continue;
        std::string id;
        if (call.contains("id") && call["id"].is_string())
            id = call["id"].get<std::string>();
        std::string name;
        // The name may sit inside a "function" object or directly in the call; both layouts are
        // accepted, and without either the name stays empty.
        if (call.contains("function") && call["function"].is_object()) {
            const TAIJson& function = call["function"];
            if (function.contains("name") && function["name"].is_string())
                name = function["name"].get<std::string>();
        } else if (call.contains("name") && call["name"].is_string()) {
            name = call["name"].get<std::string>();
        }
        // A call without an id cannot be matched, so any tool result in the batch is taken as its
        // answer. It counts as open only when the batch has none at all.
        const bool unanswered = id.empty() ? !anyResult : !answered.contains(id);
        if (!unanswered)
            continue;
        if (id.empty())
            id = "gen_repair";
        const QString qid = QString::fromStdString(id);
        const QString qname = QString::fromStdString(name);
        TAIRequestQueueItem item;
        MakeAIRequestQueueItem(BuildToolResponseJson(qid, qname,
                                                     QStringLiteral("Request cancelled by user "
                                                                    "before it was executed."),
                                                     false),
                               QString(), 102, item, true, false, {}, ahmContinueLast);
        qCDebug(lcAIQueue).noquote()
            << "Tool round repair: answering unanswered tool_use " + qid + " (" + qname + ")";
        repaired.push_back(std::move(item));
    }
    if (repaired.empty())
        return Batch;
    // The added results go first, so they stand ahead of any user message in the batch.
    for (const TAIRequestQueueItem& item : Batch)
        repaired.push_back(item);
    return repaired;
}

// The labels before the colons must stay in step with those ParseMetaAnalysis looks for, and the
// words "essential" and "might_help" with IsMetaNeeded. A change on one side alone would lose the
// answer.
QString MetaAnalysisPromptText() {
    static const char* const lines[] = {
        "Let's analyze this user's question, fill in this file:",
        "",
        "```plaintext",
        "* Question nature: codebase_specific|programming_general|how_to_use_ide|non_technical",
        "",
        "* Question task: write|modify|explain|analyze|debug|optimize|refactor|answer",
        "",
        "* Programming language detection: "
        "[specific_language]|multiple_languages|undetermined|not_applicable",
        "",
        "What information you need to answer it properly?",
        "",
        "* Current filename: essential|might_help|no",
        "",
        "* Full source of current file: essential|might_help|no",
        "",
        "* List of headers in current file: essential|might_help|no",
        "",
        "* Project files: essential|might_help|no",
        "",
        "* Related files: essential|might_help|no",
        "```",
        "",
        "Do not attempt to answer the question, just provide the requested meta file.",
        "Use the format shown here, don't add extra comments or formatting.",
        "",
        "The question to analyze starts here",
        "",
        "---",
        "",
    };
    QString text;
    for (const char* line : lines)
        text += QString::fromLatin1(line) + QStringLiteral("\r\n");
    return text;
}

TPromptMetaAnalysisResult ParseMetaAnalysis(const QString& Analysis) {
    QString text = Analysis;
    // Turns LF into CR so that one end mark fits both kinds of line end. "Current filename:
    // essential" followed by CR LF then ends at the first CR, and trimming leaves "essential".
    text.replace(u'\n', u'\r');
    const auto field = [&text](const char* Label) {
        return ExtractBetween(QString::fromLatin1(Label), QStringLiteral("\r"), text).trimmed();
    };
    TPromptMetaAnalysisResult meta;
    meta.QuestionNature = field("Question nature:");
    meta.QuestionTask = field("Question task:");
    meta.QuestionScope = field("Question scope:");
    meta.ProgrammingLanguage = field("Programming language detection:");
    meta.CurrentFilenameNeeded = field("Current filename:");
    meta.CurrentTagnameNeeded = field("Current tag name:");
    meta.CurrentFileSourceNeeded = field("Full source of current file:");
    meta.CurrentFunctionSourceNeeded = field("Full source of current function:");
    meta.CurrentHeadersNeeded = field("List of headers in current file:");
    meta.ProjectFilesNeeded = field("Project files:");
    meta.RelatedFilesNeeded = field("Related files:");
    return meta;
}

void HandleMetaAnalysisResult(int Action, const THttpRequestResult& Result, bool FromDialog,
                              TPromptMetaAnalysisResult& Meta, bool& MustAbort) {
    (void)Action;
    // Both results are set before any return, so a failed or unreadable answer leaves an empty
    // Meta and lets the request go on.
    Meta = TPromptMetaAnalysisResult();
    MustAbort = false;
    // Code -1 means cancelled and is the only case that sets MustAbort. A question from the prompt
    // dialog brings that dialog back, if it still exists.
    if (Result.Code == -1) {
        if (AIChatPanel)
            AIChatPanel->AddAIChatError(AIChatTr("Request cancelled."));
        if (FromDialog && AIPromptDialogExists()) {
            ShowAIChatPanelIgnoringErrors(true);
            ShowAIPromptDialogAgain();
        }
        MustAbort = true;
        return;
    }
    // Parsed before the code is examined, since the error text further down also draws on the
    // body. It is passed there only if it is an object, otherwise as null.
    const TAIJson answer = ParseModelJson(Result.Content.toUtf8());
    if (Result.Code == 200) {
        if (answer.is_object() && answer.contains("analysis") && answer["analysis"].is_string())
            Meta = ParseMetaAnalysis(QString::fromStdString(answer["analysis"].get<std::string>()));
        else if (AIChatPanel)
            AIChatPanel->AddAIChatError(AIChatTr("Server response error."));
        return;
    }
    if (AIChatPanel)
        AIChatPanel->AddAIChatError(
            AIErrorText(Result, answer.is_object() ? &answer : nullptr).Text);
}

bool AIInputHasFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // The cast reaches the widget behind the panel pointer. It gives null for a missing panel or
    // one that is no widget, and the test then moves on to the dialog.
    if (auto* panel = dynamic_cast<QWidget*>(AIChatPanel))
        if (panel == focus || panel->isAncestorOf(focus))
            return true;
    // Both the hook and the dialog it returns may be missing, and a hidden dialog does not count.
    if (AIChatHooks().PromptDialogWidget)
        if (QWidget* dialog = AIChatHooks().PromptDialogWidget())
            if (dialog->isVisible() && (dialog == focus || dialog->isAncestorOf(focus)))
                return true;
    return false;
}
