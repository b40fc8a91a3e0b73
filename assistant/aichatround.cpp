// The chat panel's tool round: opening it from the model's calls, the user's decisions on its
// cards, the results of the calls, and sending everything back once every slot is final.
#include "assistant/aichathooks.h"
#include "assistant/aichatpanel.h"
#include "assistant/aicontentsearch.h"
#include "assistant/aiprompt.h"
#include "assistant/airequest.h"
#include "assistant/airequestqueue.h"
#include "assistant/aitoolexec.h"
#include "assistant/aitoolpaths.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace chatround {

Q_LOGGING_CATEGORY(lcRound, "corvel.ai.round")

using TJson = nlohmann::ordered_json;

// Shown when images or PDFs come with a reply to the open round, or with a denial that no slot was
// left to take.
const char* const PendingImagesMessage =
    "Images and PDFs cannot be attached while tool requests are pending. Add them again after the "
    "AI has answered.";

// toStdString gives UTF-8, the encoding the JSON library requires of its strings.
std::string U8(const QString& Text) {
    return Text.toStdString();
}

// The slot's state, and its status when it has one.
void AddSlotState(TJson& Object, const TToolRoundSlot& Slot) {
    Object["state"] = U8(ToolSlotStateName(Slot.State));
    if (!Slot.DisplayStatus.isEmpty())
        Object["status"] = U8(Slot.DisplayStatus);
}

// The parts of a slot that change during a round. round_update and round_close send these, while
// round_show sends FullSlot.
TJson BriefSlot(const TToolRoundSlot& Slot) {
    TJson o = TJson::object();
    o["id"] = U8(Slot.ToolCallId);
    AddSlotState(o, Slot);
    return o;
}

TJson FullSlot(const TToolRoundSlot& Slot) {
    TJson o = TJson::object();
    o["id"] = U8(Slot.ToolCallId);
    o["fn"] = U8(Slot.FunctionName);
    o["message"] = U8(Slot.Message);
    o["title"] = U8(Slot.Title);
    o["consent"] = U8(ToolConsentName(Slot.Consent));
    if (!Slot.Options.isEmpty()) {
        TJson options = TJson::array();
        for (const QString& option : Slot.Options)
            options.push_back(U8(option));
        o["options"] = options;
    }
    o["stoppable"] = Slot.CanStop;
    // The arguments go to the page for these two functions alone, and not when the call was found
    // invalid.
    if ((Slot.FunctionName == QLatin1String("write_entire_file") ||
         Slot.FunctionName == QLatin1String("apply_diff")) &&
        Slot.Consent != tcInvalid)
        o["args"] = U8(Slot.Arguments);
    AddSlotState(o, Slot);
    return o;
}

// A pending slot outranks running ones: with one waiting and two running, the phase is deciding.
// Executing is what remains when nothing waits but some slot is not final yet.
QString RoundPhase(const TToolRound& Round) {
    if (Round.PendingCount() > 0)
        return QStringLiteral("deciding");
    if (Round.AllTerminal())
        return QStringLiteral("sending");
    return QStringLiteral("executing");
}

// What "round_show" and "round_update" begin with.
TJson RoundHead(const TToolRound& Round) {
    TJson data = TJson::object();
    data["id"] = U8(Round.Id);
    data["phase"] = U8(RoundPhase(Round));
    data["reply_queued"] = Round.HasReply;
    return data;
}

QString IncludedFilesHeader(qsizetype Count) {
    return QStringLiteral("Included full content of %1:")
        .arg(Count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

// Lets the user-allowed paths of one call through while it starts.
class TAllowedForCall {
public:
    // The paths are on the shared list for as long as this object lives. The destructor takes them
    // off again, also when the call throws.
    explicit TAllowedForCall(const QStringList& Paths) : FPaths(Paths) {
        for (const QString& path : FPaths)
            AIToolAllowedPaths << path;
    }
    ~TAllowedForCall() {
        // Removes one entry for each path, so a path that was on the list already, or was added
        // again by a nested call, keeps its other entry.
        for (const QString& path : FPaths)
            AIToolAllowedPaths.removeOne(path);
    }
    // A copy would take the same paths off a second time.
    TAllowedForCall(const TAllowedForCall&) = delete;
    TAllowedForCall& operator=(const TAllowedForCall&) = delete;

private:
    QStringList FPaths;
};

// The calls as the debug output shows them: ids and tool names, never their arguments (the file
// contents the model proposes, the paths and texts it searches for).
QString CallsForTheLog(const TJson& Calls) {
    // ProcessToolsRequest logs before it has checked the parse, so a discarded value arrives here
    // too. It is no array and ends at this test.
    if (!Calls.is_array())
        return QStringLiteral("(not a list of calls)");
    QStringList parts;
    for (const TJson& call : Calls) {
        if (!call.is_object()) {
            parts << QStringLiteral("?");
            continue;
        }
        // Reading a number or null as a string would throw, so such a value is logged as empty
        // text.
        const auto text = [](const TJson* Value) {
            return Value && Value->is_string() ? QString::fromStdString(Value->get<std::string>())
                                               : QString();
        };
        const auto id = call.find("id");
        QString name;
        // The name is looked for in the function object first and, when there is no such object,
        // on the call itself. The id c1 with the name apply_diff is logged as c1 apply_diff.
        if (const auto fn = call.find("function"); fn != call.end() && fn->is_object()) {
            const auto n = fn->find("name");
            name = text(n != fn->end() ? &*n : nullptr);
        } else if (const auto n = call.find("name"); n != call.end()) {
            name = text(&*n);
        }
        parts << text(id != call.end() ? &*id : nullptr) + u' ' + name;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace chatround

using namespace chatround;

// ---- what the tool executions need -------------------------------------------------------------

int TpnAIChat::RoundGeneration() const {
    // Opening a round and discarding one both raise this number, so a result that carries it fits
    // just the round it was started for. The first round has 1, discarding it makes 2, and the
    // next round gets 3.
    return FRoundGeneration;
}

bool TpnAIChat::RoundHasSlot(const QString& ToolCallId) const {
    return FRound && FRound->IndexOf(ToolCallId) >= 0;
}

// Hands out the panel's own list, so callers change it in place. Discarding a round does not empty
// it.
std::vector<TDeferredToolAction>& TpnAIChat::DeferredToolActions() {
    return FDeferredToolActions;
}

QObject* TpnAIChat::RoundContext() {
    return this;
}

// The global qualifier picks the free function of the same name. Without it the method's own name
// would hide that function.
void TpnAIChat::ExecuteToolAction(const QString& Action, const QString& CommandJson) {
    ::ExecuteToolAction(*this, Action, CommandJson);
}

// ---- opening --------------------------------------------------------------------------------

bool TpnAIChat::HasOpenRound() const {
    return FRound != nullptr;
}

bool TpnAIChat::RoundHasRunningSlots() const {
    return FRound && FRound->RunningCount() > 0;
}

void TpnAIChat::ProcessToolsRequest(const QString& RequestJson) {
    try {
        // Parsing is told not to throw and yields a discarded value instead. The throw below then
        // sends broken JSON and JSON of the wrong kind to the same handler.
        const TJson calls = TJson::parse(U8(RequestJson), nullptr, false);
        qCDebug(lcRound).noquote() << "Tool calls: " + CallsForTheLog(calls);
        if (calls.is_discarded() || !calls.is_array())
            throw std::runtime_error("tool_use is not a JSON array");
        // The old round is closed before the new one is made, so that its round_close still
        // carries its own id and slots and its searches are cancelled.
        if (FRound)
            CancelRoundSilently(QStringLiteral("new tool round arrived"));
        StartToolRound(calls);
    } catch (const std::exception& E) {
        qCDebug(lcRound).noquote() << "ProcessToolsRequest: " + QString::fromUtf8(E.what());
        // The model gets its own text back to correct it. Exceptions thrown while the round is
        // being opened end here as well.
        EnqueueAIRequestFirst(QStringLiteral("Request error, please check if the JSON sent "
                                             "corresponds to the specifications:\r\n") +
                                  RequestJson,
                              QStringLiteral("Request error."), 100, TPromptMetaAnalysisResult(),
                              true, false, false, {}, {}, ahmContinueLast);
    }
}

// Opens the round in a fixed order: build the slots, mark those that need no consent as running,
// take in what the user sent meanwhile, show the cards, and only then execute. Executing may
// finish a slot at once, so what comes before must be complete by then.
void TpnAIChat::StartToolRound(const nlohmann::ordered_json& Calls) {
    FRound = std::make_unique<TToolRound>();
    FRound->Generation = ++FRoundGeneration;
    FRoundSubmitPending = false;
    // Each call is taken by value, because a generated id is written into it below. Entries that
    // are not objects are passed over and get no slot.
    for (TJson call : Calls) {
        if (!call.is_object())
            continue;
        QString id;
        if (call.contains("id") && call.at("id").is_string())
            id = QString::fromStdString(call.at("id").get<std::string>());
        else if (call.contains("id") && !call.at("id").is_null())
            id = ToolJsonText(call.at("id"));
        if (id.isEmpty()) {
            // A missing, null or empty id is replaced and also stored in the call, so that
            // RequestJson, made from it below, names the same id as the slot.
            id = GenerateToolCallId(ToolJsonText(call));
            call["id"] = U8(id);
        }
        TToolRoundSlot slot;
        slot.ToolCallId = id;
        slot.RequestJson = ToolJsonText(call);
        slot.State = tsPending;
        BuildToolSlot(call, slot);
        FRound->Slots.push_back(slot);
        qCDebug(lcRound).noquote() << QStringLiteral("Tool round: slot %1 %2 %3 consent=%4")
                                          .arg(FRound->Slots.size() - 1)
                                          .arg(id, slot.FunctionName)
                                          .arg(int(slot.Consent));
    }
    // The third generation with a first slot call_1 gives r3-call_1. A round without slots keeps
    // the bare r3.
    FRound->Id = QStringLiteral("r%1").arg(FRound->Generation);
    if (!FRound->Slots.empty())
        FRound->Id += u'-' + FRound->Slots.front().ToolCallId;
    // Marked before anything is shown or run, so the page's first view already has them running.
    // AllowSlot and DenySlot act on pending slots alone and therefore leave these be.
    for (TToolRoundSlot& slot : FRound->Slots)
        if (slot.Consent == tcAuto || slot.Consent == tcNone)
            slot.State = tsRunning;

    // What the user sent while the model was answering.
    TAIRequestQueue waiting;
    // Three things can happen to a waiting item: a new conversation goes back to the queue and
    // ends this round, a summary is refused with an error, and anything else joins the round as
    // its reply.
    TakeNonToolQueueItems(waiting);
    bool putBack = false;
    for (const TAIRequestQueueItem& item : waiting) {
        if (item.HistoryMode == ahmNewConversation) {
            AppendToAIRequestQueue({item});
            putBack = true;
        } else if (item.HistoryMode == ahmCustom || item.Action == 103) {
            AddAIChatError(QStringLiteral(
                "Finish or abort the pending tool requests before summarizing the conversation."));
        } else if (FRound) {
            // Pending calls are not denied here: the text was sent before the user could see these
            // cards, so the decisions stay open.
            ReplyInsteadOfRound(item.Prompt, item.ShowPrompt, item.Action, item.SendingFiles,
                                item.FromDialog, false);
        }
    }
    // The cancelling waits until the loop is through, so that the remaining items are still dealt
    // with. Nothing of this round has been executed at this point.
    if (putBack) {
        CancelRoundSilently(
            QStringLiteral("new conversation queued while the request was in flight"));
        return;
    }
    // The cards are posted before the loop runs the calls, since a call that finishes at once
    // posts a round_update for a card the page must already have.
    SendRoundShow(false);

    // A call may close the round, or close it and let another open. The loop therefore tests the
    // pointer and the generation before it touches the slots again.
    const int generation = FRound->Generation;
    for (size_t i = 0; FRound && FRound->Generation == generation && i < FRound->Slots.size();
         ++i) {
        // A copy, because the round and its slots may be gone by the time the call returns.
        const TToolRoundSlot slot = FRound->Slots[i];
        switch (slot.Consent) {
        case tcAuto:
        case tcNone:
            // Looks at the live slot and not at the copy: an earlier call in this loop may have
            // led to a final state for it.
            if (FRound->Slots[i].State == tsRunning)
                ExecuteToolAction(QStringLiteral("allow"), slot.RequestJson);
            break;
        case tcInvalid:
            // The call is never run. The model gets the reason as an error result and can try
            // again, while the other slots go on.
            FinishSlot(generation, slot.ToolCallId, {}, AIChatTr("Error, invalid parameters"), true,
                       QStringLiteral("Error: Invalid tool call parameters for \"") +
                           slot.FunctionName + QStringLiteral("\": ") + slot.Message +
                           QStringLiteral(". Fix the parameter values/types and retry."),
                       slot.FunctionName);
            break;
        case tcAsk:
        case tcChoice:
            break;
        }
    }
    // SetSlotResult keeps the flag current for each result; this covers a loop in which none was
    // reported.
    UpdateRoundSubmitPending();
}

// ---- the user's decisions ----------------------------------------------------------------------

void TpnAIChat::HandleRoundAction(const QString& Action, const QString& RoundId,
                                  const QString& ToolCallId) {
    if (!FRound)
        return;
    // A click on a card of a closed round must not reach the present one: an action for r1-a is
    // dropped while r3-b is open. An empty RoundId is taken to mean the open round.
    if (!RoundId.isEmpty() && RoundId != FRound->Id) {
        qCDebug(lcRound).noquote()
            << "Tool round: action " + Action + " for stale round " + RoundId + " ignored";
        return;
    }
    // This may be negative for an unknown id. AllowSlot, DenySlot and StopSlot check the range
    // themselves, and deny_msg checks it below.
    const int index = FRound->IndexOf(ToolCallId);
    const QString denied = QStringLiteral("Request denied by user.");
    if (Action == QLatin1String("allow")) {
        AllowSlot(index, Action);
    } else if (Action.startsWith(QLatin1String("choice_"))) {
        // The whole action text is passed on, since it tells ExecuteToolAction which choice was
        // made.
        AllowSlot(index, Action);
    } else if (Action == QLatin1String("deny")) {
        DenySlot(index, denied, {}, QString(), tsDenied);
    } else if (Action == QLatin1String("deny_msg")) {
        if (index >= 0 && FRound->Slots[size_t(index)].State == tsPending)
            OpenDenyMessagePrompt({ToolCallId});
    } else if (Action == QLatin1String("deny_all_msg")) {
        // Collected when the dialog opens. A slot decided before it is submitted is passed over by
        // DenyWithMessage.
        QStringList ids;
        for (const TToolRoundSlot& slot : FRound->Slots)
            if (slot.State == tsPending)
                ids << slot.ToolCallId;
        OpenDenyMessagePrompt(ids);
    } else if (Action == QLatin1String("allow_all")) {
        // Slots with a choice are left pending, as a plain allow does not say which option is
        // meant. The generation is compared because allowing a call runs it, which may end the
        // round.
        const int generation = FRound->Generation;
        for (size_t i = 0; FRound && FRound->Generation == generation && i < FRound->Slots.size();
             ++i)
            if (FRound->Slots[i].State == tsPending && FRound->Slots[i].Consent != tcChoice)
                AllowSlot(int(i), QStringLiteral("allow"));
    } else if (Action == QLatin1String("deny_all")) {
        const int generation = FRound->Generation;
        // No test of the state is needed, since DenySlot leaves slots that are not pending
        // untouched.
        for (size_t i = 0; FRound && FRound->Generation == generation && i < FRound->Slots.size();
             ++i)
            DenySlot(int(i), denied, {}, QString(), tsDenied);
    } else if (Action == QLatin1String("stop")) {
        StopSlot(index);
    } else if (Action == QLatin1String("abort")) {
        AbortRound();
    } else if (Action == QLatin1String("reply")) {
        if (const auto& hook = AIChatPanelHooks().ShowPromptDialog)
            hook(100);
        else
            FocusInput();
    } else {
        qCDebug(lcRound).noquote() << "Tool round: unknown action " + Action;
    }
}

// Acts on a pending slot only, so a second click on the same button does not run the call twice.
void TpnAIChat::AllowSlot(int Index, const QString& Action) {
    if (!FRound || Index < 0 || Index >= int(FRound->Slots.size()))
        return;
    TToolRoundSlot& slot = FRound->Slots[size_t(Index)];
    if (slot.State != tsPending)
        return;
    // Set before the call runs. Set afterwards, it would overwrite the final state of a call that
    // finishes at once.
    slot.State = tsRunning;
    // Both are copied because the call may end the round, which would leave the reference to the
    // slot dangling.
    const QString request = slot.RequestJson;
    const QStringList outside = slot.OutsidePaths;
    SendRoundUpdate(Index);
    // Lives until the function returns, so the paths outside are let through while
    // ExecuteToolAction runs and no longer.
    TAllowedForCall allowed(outside);
    ExecuteToolAction(Action, request);
}

void TpnAIChat::DenySlot(int Index, const QString& Reason, const QStringList& Files,
                         const QString& Status, TToolSlotState State) {
    if (!FRound || Index < 0 || Index >= int(FRound->Slots.size()))
        return;
    const TToolRoundSlot& slot = FRound->Slots[size_t(Index)];
    if (slot.State != tsPending)
        return;
    const QString id = slot.ToolCallId;
    // The denial goes to the model as an ordinary result, not as an error: the last argument is
    // the one FinishSlot fills with IsError.
    SetSlotResult(FRound->Generation, id, State, Files, Status,
                  BuildToolResponseJson(id, slot.FunctionName, Reason, false));
}

void TpnAIChat::StopSlot(int Index) {
    if (!FRound || Index < 0 || Index >= int(FRound->Slots.size()))
        return;
    const TToolRoundSlot& slot = FRound->Slots[size_t(Index)];
    if (slot.State != tsRunning || !slot.CanStop)
        return;
    // The id is tried with the content searches first, and with the glob searches only if that
    // cancelled nothing. The state of the slot is not changed here.
    if (!CancelContentSearch(slot.ToolCallId) && !CancelGlobSearch(slot.ToolCallId))
        qCDebug(lcRound).noquote()
            << "Tool round: nothing to stop for " + slot.ToolCallId + " (already finished)";
}

void TpnAIChat::AbortRound() {
    CloseRound(QStringLiteral("aborted"), QStringLiteral("user abort"));
}

void TpnAIChat::CancelRoundSilently(const QString& Why) {
    // For the page this is the same as the user's own abort; Why goes no further than the debug
    // output.
    CloseRound(QStringLiteral("aborted"), Why);
}

void TpnAIChat::OpenDenyMessagePrompt(const QStringList& Ids) {
    if (!FRound || Ids.isEmpty())
        return;
    const int generation = FRound->Generation;
    // The answer comes through a callback, by which time the panel may be gone or another round
    // open. The guarded pointer covers the first, the generation the second.
    QPointer<TpnAIChat> self(this);
    ShowCustomPromptDialog(
        [self, Ids, generation](const QString& Text, const QStringList& Files) {
            if (!self || !self->FRound || self->FRound->Generation != generation)
                return;
            self->DenyWithMessage(Ids, Text, Files);
        },
        AIChatTr("Deny Request"),
        AIChatTr("Enter reason for denying this request or tell AI what to do differently..."));
}

void TpnAIChat::DenyWithMessage(const QStringList& Ids, const QString& Text,
                                const QStringList& Files) {
    QString reason = QStringLiteral("Request denied by user.");
    QString status;
    // Blank text leaves the plain reason and no status. The text Use tabs gives the reason Request
    // denied by user: Use tabs, and a status line with the same words.
    if (!Text.trimmed().isEmpty()) {
        reason = QStringLiteral("Request denied by user: %1").arg(Text);
        status = AIChatTr("Request denied") + QStringLiteral(": ") + Text;
    }
    QStringList binaries;
    QStringList others;
    // Text files are written into the reason itself, while images and PDFs can only travel as
    // attachments of a slot's result.
    for (const QString& file : Files)
        (IsBinaryAttachment(file) ? binaries : others) << file;
    if (!others.isEmpty()) {
        reason += QStringLiteral("\r\n\r\n") + IncludedFilesHeader(others.size()) +
                  QStringLiteral("\r\n") + BuildFileContentsBlock(others, CurrentProjectRoot());
        for (const QString& file : others)
            AddSentFile(file);
    }
    // Attachments go with the first slot really denied, so they are sent once. If a of a, b and c
    // is already decided, b carries them and c gets none. Without such files this starts as true.
    bool attached = binaries.isEmpty();
    const int generation = FRound ? FRound->Generation : -1;
    // The state is tested again for each id, because slots may have been decided while the dialog
    // was open.
    for (const QString& id : Ids) {
        if (!FRound || FRound->Generation != generation)
            break;
        const int index = FRound->IndexOf(id);
        if (index < 0 || FRound->Slots[size_t(index)].State != tsPending)
            continue;
        if (!attached) {
            DenySlot(index, reason, binaries, status, tsDenied);
            attached = true;
        } else {
            DenySlot(index, reason, {}, status, tsDenied);
        }
    }
    // No slot was left to carry the images, so the user is told instead of losing them without a
    // word.
    if (!attached)
        AddAIChatError(QString::fromLatin1(PendingImagesMessage));
}

// ---- a reply during the round -----------------------------------------------------------------

void TpnAIChat::FoldFilesIntoReply(QString& Text, QStringList& Files) {
    // Moves the contents of text files into Text and always leaves Files empty, because a reply
    // within a round carries no attachments. Images and PDFs are not taken in; one error tells the
    // user so, however many there were.
    if (Files.isEmpty())
        return;
    const QString root = CurrentProjectRoot();
    QStringList others;
    bool binaries = false;
    for (const QString& file : Files) {
        if (IsBinaryAttachment(file))
            binaries = true;
        else
            others << file;
    }
    if (!others.isEmpty()) {
        if (!Text.isEmpty())
            Text += QStringLiteral("\r\n\r\n");
        Text += IncludedFilesHeader(others.size()) + QStringLiteral("\r\n") +
                BuildFileContentsBlock(others, root);
        // The page gets names relative to the project root, in one string with a bar between them,
        // so two files arrive as a.php|b.php.
        QStringList shown;
        for (const QString& file : others) {
            AddSentFile(file);
            const QString name = RelativeDisplayPath(file, root);
            SendFileSentInfo(name);
            shown << name;
        }
        AddAISentFiles(shown.join(u'|'));
    }
    if (binaries)
        AddAIChatError(QString::fromLatin1(PendingImagesMessage));
    Files.clear();
}

void TpnAIChat::ReplyInsteadOfRound(const QString& Prompt, const QString& ShownPrompt, int Action,
                                    const QStringList& Files, bool FromDialog, bool DenyPending) {
    if (!FRound)
        return;
    // The denied slots become final but nothing is sent yet: that is left to SubmitResolvedRound,
    // so the reply below still finds the round open and goes out with the denials.
    if (DenyPending) {
        const int generation = FRound->Generation;
        for (size_t i = 0; FRound && FRound->Generation == generation && i < FRound->Slots.size();
             ++i)
            DenySlot(int(i),
                     QStringLiteral("Request denied: the user replied with a new message instead."),
                     {}, AIChatTr("Denied, you replied instead"), tsDeniedReplied);
    }
    // Tested again because denying posts results, and the round may have ended meanwhile.
    if (!FRound)
        return;
    QString text = Prompt;
    QStringList files = Files;
    FoldFilesIntoReply(text, files);
    TToolRound& round = *FRound;
    // A second message is added to the first, with an empty line between them, so the model gets
    // both as one reply.
    if (round.HasReply) {
        if (!text.isEmpty())
            round.ReplyPrompt += QStringLiteral("\r\n\r\n") + text;
        if (!ShownPrompt.isEmpty())
            round.ReplyShowPrompt +=
                (round.ReplyShowPrompt.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) +
                ShownPrompt;
        round.ReplyFromDialog = round.ReplyFromDialog || FromDialog;
        // 101 gives way to the first other action, and that one then stays: 101 followed by 100
        // becomes 100, and 100 followed by 101 remains 100.
        if (round.ReplyAction == 101 && Action != 101)
            round.ReplyAction = Action;
    } else {
        round.HasReply = true;
        round.ReplyPrompt = text;
        round.ReplyShowPrompt = ShownPrompt;
        round.ReplyAction = Action;
        round.ReplyFromDialog = FromDialog;
    }
    round.ReplyFiles.clear();
    // With -1 no slot is included; the page just learns the phase and that a reply is queued.
    SendRoundUpdate(-1);
    UpdateRoundSubmitPending();
}

// ---- results ---------------------------------------------------------------------------------

void TpnAIChat::FinishSlot(int Generation, const QString& ToolCallId, const QStringList& Files,
                           const QString& DisplayStatus, bool IsError, const QString& Content,
                           const QString& FunctionName) {
    // Builds the result from plain text and leaves the checks to SetSlotResult, so a late call is
    // harmless here too.
    SetSlotResult(Generation, ToolCallId, IsError ? tsError : tsDone, Files, DisplayStatus,
                  BuildToolResponseJson(ToolCallId, FunctionName, Content, IsError));
}

void TpnAIChat::SetSlotResult(int Generation, const QString& ToolCallId, TToolSlotState State,
                              const QStringList& Files, const QString& DisplayStatus,
                              const QString& ResultJson) {
    // Executions may report after their round was closed. The generation keeps such a result out
    // of a newer round, even one with a slot of the same id.
    if (!FRound || Generation != FRound->Generation) {
        qCDebug(lcRound).noquote()
            << "Tool round: late result for " + ToolCallId + " ignored (round closed)";
        return;
    }
    const int index = FRound->IndexOf(ToolCallId);
    if (index < 0)
        return;
    TToolRoundSlot& slot = FRound->Slots[size_t(index)];
    // The first final state stands: a result that comes in for a slot already denied, finished or
    // cancelled changes nothing.
    if (IsFinalSlotState(slot.State))
        return;
    slot.State = State;
    slot.ResultJson = ResultJson;
    // An error without a status would leave the card with no explanation, so it gets a general
    // word.
    slot.DisplayStatus =
        State == tsError && DisplayStatus.isEmpty() ? AIChatTr("Error") : DisplayStatus;
    slot.AttachFiles = Files;
    qCDebug(lcRound).noquote()
        << QStringLiteral("Tool round: %1 -> %2").arg(ToolCallId, ToolSlotStateName(State));
    // The page hears of the slot first; the flag then lets the next tick send the round if this
    // was the last open slot.
    SendRoundUpdate(index);
    UpdateRoundSubmitPending();
}

// ---- closing and sending ---------------------------------------------------------------------

void TpnAIChat::CloseRound(const QString& Reason, const QString& Why) {
    if (!FRound)
        return;
    qCDebug(lcRound).noquote() << "Tool round " + FRound->Id + " closed without sending: " + Why;
    // Stopping the searches may bring in results and so change or end the round, hence the second
    // test of the pointer.
    CancelAllToolSearches();
    if (!FRound)
        return;
    // Slots that already have a final state keep it. The rest turn to cancelled, without the
    // status of a step that no longer runs.
    for (TToolRoundSlot& slot : FRound->Slots)
        if (slot.State == tsPending || slot.State == tsRunning) {
            slot.State = tsCancelled;
            slot.DisplayStatus.clear();
        }
    // Has to come before DiscardRound, because the message is built from the round. No results are
    // queued on this path, so the model does not receive them.
    SendRoundClose(Reason);
    DiscardRound();
}

void TpnAIChat::DiscardRound() {
    // Raised here too, so that results still under way no longer match even before another round
    // opens.
    ++FRoundGeneration;
    FRoundSubmitPending = false;
    FRound.reset();
}

// The flag only notes that the round is ready. Sending at once would destroy the round under
// callers that still hold its slots.
void TpnAIChat::UpdateRoundSubmitPending() {
    FRoundSubmitPending = FRound && FRound->AllTerminal();
}

void TpnAIChat::SubmitResolvedRound() {
    if (!FRoundSubmitPending || !FRound || QCoreApplication::closingDown())
        return;
    FRoundSubmitPending = false;
    // The flag may be out of date, so the slots themselves are asked once more before anything is
    // sent.
    if (!FRound->AllTerminal())
        return;
    // The results come first, in the order of the calls, and the reply last. Three slots and a
    // reply make four items.
    TAIRequestQueue items;
    for (const TToolRoundSlot& slot : FRound->Slots) {
        TAIRequestQueueItem item;
        MakeAIRequestQueueItem(slot.ResultJson, QString(), 102, item, true, false, slot.AttachFiles,
                               ahmContinueLast);
        items.push_back(item);
    }
    if (FRound->HasReply) {
        TAIRequestQueueItem item;
        MakeAIRequestQueueItem(FRound->ReplyPrompt, FRound->ReplyShowPrompt, FRound->ReplyAction,
                               item, true, FRound->ReplyFromDialog, FRound->ReplyFiles,
                               ahmContinueLast);
        items.push_back(item);
    }
    qCDebug(lcRound).noquote()
        << QStringLiteral("Tool round %1 resolved: submitting %2 tool result(s), reply=%3")
               .arg(FRound->Id)
               .arg(FRound->Slots.size())
               .arg(FRound->HasReply ? 1 : 0);
    // The items are complete copies by now, so the round can go. It is closed and discarded before
    // the queue gets them, so no open round stands when the requests are taken up.
    SendRoundClose(QStringLiteral("resolved"));
    DiscardRound();
    AppendToAIRequestQueue(items);
}

// ---- the page --------------------------------------------------------------------------------

void TpnAIChat::SendRoundShow(bool Direct) {
    if (!FRound)
        return;
    TJson data = RoundHead(*FRound);
    TJson list = TJson::array();
    for (const TToolRoundSlot& slot : FRound->Slots)
        list.push_back(FullSlot(slot));
    data["slots"] = list;
    // SendDirectly skips the recording and the waiting queue, while PostPageMessage goes through
    // both.
    if (Direct)
        SendDirectly(QStringLiteral("round_show"), ToolJsonText(data));
    else
        PostPageMessage(QStringLiteral("round_show"), ToolJsonText(data));
}

void TpnAIChat::SendRoundUpdate(int Index) {
    if (!FRound)
        return;
    TJson data = RoundHead(*FRound);
    // An index out of range, such as the -1 of a reply, leaves out the slots key, and just the
    // head is sent.
    if (Index >= 0 && Index < int(FRound->Slots.size()))
        data["slots"] = TJson::array({BriefSlot(FRound->Slots[size_t(Index)])});
    PostPageMessage(QStringLiteral("round_update"), ToolJsonText(data));
}

// Sends the last state of every slot, so that the page can settle the cards in one step. It must
// run while the round still exists.
void TpnAIChat::SendRoundClose(const QString& Reason) {
    if (!FRound)
        return;
    TJson data = TJson::object();
    data["id"] = U8(FRound->Id);
    data["reason"] = U8(Reason);
    TJson list = TJson::array();
    for (const TToolRoundSlot& slot : FRound->Slots)
        list.push_back(BriefSlot(slot));
    data["slots"] = list;
    PostPageMessage(QStringLiteral("round_close"), ToolJsonText(data));
}
