#pragma once
// Running one consented tool call of the open round: the call's arguments are read from the
// model's JSON with their defaults and limits, the tool's back end is called and the outcome is
// reported to the round as the result the model gets. Every problem becomes such a result;
// nothing is thrown to the caller. User-interface thread only; the two searches report later
// through completions that also run on it.
#include "assistant/aitoolround.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QObject;

// An execution put off while a file is being changed.
struct TDeferredToolAction {
    QString Action;
    QString CommandJson;
};

// What an execution needs of the chat panel and its open round.
class TToolRoundHost {
public:
    virtual ~TToolRoundHost();
    // The round generation now (results carry it; those of a closed round are ignored).
    virtual int RoundGeneration() const = 0;
    // A round is open and has a slot with this id.
    virtual bool RoundHasSlot(const QString& ToolCallId) const = 0;
    // Reports a result text: the slot becomes done (error when IsError) with the result JSON
    // built from Content.
    virtual void FinishSlot(int Generation, const QString& ToolCallId, const QStringList& Files,
                            const QString& DisplayStatus, bool IsError, const QString& Content,
                            const QString& FunctionName) = 0;
    virtual void SetSlotResult(int Generation, const QString& ToolCallId, TToolSlotState State,
                               const QStringList& Files, const QString& DisplayStatus,
                               const QString& ResultJson) = 0;
    // The executions put off while a file-changing tool runs.
    virtual std::vector<TDeferredToolAction>& DeferredToolActions() = 0;
    // The object whose end makes late search completions do nothing (the panel).
    virtual QObject* RoundContext() = 0;
};

// Runs the call CommandJson ({"id", "type", "function": {"name", "arguments"}}, maybe with
// "invalid_request") with Action "allow", or "choice_<index>" for "user_choice".
void ExecuteToolAction(TToolRoundHost& Host, const QString& Action, const QString& CommandJson);

// Runs, in order, the executions put off while AIResponseTagsBusy was set (the list is emptied
// first; an entry may be put off again). The file-changing tools call it when they end; whoever
// else sets and clears AIResponseTagsBusy (the answer's file-edit tags) calls it afterwards.
void RunDeferredToolActions(TToolRoundHost& Host);

// The array argument Key of Args: a JSON array, or the text of one (models send that; a trailing
// "</invoke>" is dropped), which then replaces the member in Args. None for anything else.
std::optional<nlohmann::ordered_json> GetJsonArrayParam(nlohmann::ordered_json& Args,
                                                        const std::string& Key);

// The call's arguments as the tools read them; a member of the wrong type throws (a
// std::exception whose text names the parameter). A text: a string or a number's text; missing
// or null gives Default. A flag: true or false. A line number of "read_file": 0 without the key,
// 1 for null, else the number (kept within 32 bits).
QString ToolStringArg(const nlohmann::ordered_json& Args, const char* Key,
                      const QString& Default = QString());
bool ToolBoolArg(const nlohmann::ordered_json& Args, const char* Key, bool Default);
int ToolLineArg(const nlohmann::ordered_json& Args, const char* Key);
