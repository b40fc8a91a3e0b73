#pragma once
// A tool round: the model's tool calls of one answer, each a slot with the consent it needs and the
// state it has reached. The chat panel keeps the open round (at most one), shows its cards in the
// chat page, runs the consented calls and, once every slot is final, sends all results and the
// user's reply back to the model together. User-interface thread only.
#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <vector>

// How a call gets to run.
enum TToolConsent {
    tcAuto,    // runs without asking
    tcAsk,     // waits for the user
    tcInvalid, // malformed: answered with an error at once
    tcNone,    // informational: runs at once
    tcChoice,  // "user_choice" with options: waits for the user's choice
};

// A slot's state; from tsDone on a state is final.
enum TToolSlotState {
    tsPending,
    tsRunning,
    tsDone,
    tsDenied,
    tsDeniedReplied,
    tsError,
    tsStopped,
    tsCancelled,
};

// The names the chat page knows them by ("auto", "ask", ...; "pending", "running", ...).
QString ToolConsentName(TToolConsent Consent);
QString ToolSlotStateName(TToolSlotState State);
bool IsFinalSlotState(TToolSlotState State);

struct TToolRoundSlot {
    QString ToolCallId;
    QString FunctionName;
    QString Arguments;   // the arguments text ("{}" when missing)
    QString RequestJson; // the whole call, with the generated id when it had none
    TToolConsent Consent = tcAsk;
    TToolSlotState State = tsPending;
    QString Message; // the question on the card ("AI wants to ...")
    QString Title;   // the card's short title
    QStringList Options;
    bool CanStop = false; // a search the user may stop
    QString ResultJson;   // the tool result to send
    QString DisplayStatus;
    QStringList AttachFiles;
    // Paths the call names outside the folder the tools work in (real locations): the call is
    // asked for whatever the permissions say, and allowing it lets only this call reach them.
    QStringList OutsidePaths;
};

class TToolRound {
public:
    QString Id; // "r<generation>", then "-<first slot's id>" when there are slots
    int Generation = 0;
    std::vector<TToolRoundSlot> Slots;
    bool HasReply = false;
    QString ReplyPrompt;
    QString ReplyShowPrompt;
    int ReplyAction = 0;
    QStringList ReplyFiles;
    bool ReplyFromDialog = false;

    // The first slot with exactly this id; -1 for an empty id or none.
    int IndexOf(const QString& ToolCallId) const;
    // Every slot final (true without slots).
    bool AllTerminal() const;
    int PendingCount() const;
    int RunningCount() const;
};

// A JSON value as compact UTF-8 text (invalid text replaced).
QString ToolJsonText(const nlohmann::ordered_json& Value);

// "gen_" and 8 upper-case hex digits of a rotate-and-xor hash over the text's UTF-16 units.
QString GenerateToolCallId(const QString& Text);

// Fills the rest of Slot (whose ToolCallId, RequestJson and State are set) from one call object:
// function name and arguments, the card's title and message, the options, whether it can be
// stopped and the consent the call needs under the current tool permissions.
void BuildToolSlot(const nlohmann::ordered_json& Call, TToolRoundSlot& Slot);

// A file's name on a card: relative to the selected project's root when below it, else as
// written; the bare file name when that leaves nothing.
QString ToolDisplayName(const QString& FileName);
