/*
 * Runs the tool calls of a round and puts each result into the slot the host keeps for that call.
 * ExecuteToolAction is the entry: it checks the slot, gathers the call's facts in a shared state
 * and hands over to the choice handler or to the dispatcher by function name. Both searches finish
 * later in a callback that holds the state; the other tools answer before they return. While a
 * file change runs, the global AIResponseTagsBusy is set, and calls arriving then wait in the
 * host's list until it ends. Argument readers throw, and the dispatcher turns that into an error
 * answer.
 */
#include "assistant/aitoolexec.h"

#include "assistant/aichathooks.h"
#include "assistant/aicontentsearch.h"
#include "assistant/aidiffedit.h"
#include "assistant/aifiletools.h"
#include "assistant/aiglobsearch.h"
#include "assistant/aiidetools.h"
#include "assistant/airequest.h"
#include "assistant/airequestqueue.h"
#include "foundation/programerror.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

Q_LOGGING_CATEGORY(lcToolExec, "corvel.ai.tools")

TToolRoundHost::~TToolRoundHost() = default;

namespace {

using TJson = nlohmann::ordered_json;

const QString ExecCrLf = QStringLiteral("\r\n");

// A problem with the call's arguments: it ends the execution with the general error, whose text
// carries this message.
class EToolArgumentError : public std::runtime_error {
public:
    // Keeps the text twice: as a QString for ErrorMessageOf, and in the base class so that code
    // catching std::exception can read it too.
    explicit EToolArgumentError(const QString& Message)
        : std::runtime_error(Message.toStdString()), FMessage(Message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Passes the length along, so text with a zero byte inside is not cut short there.
QString FromStd(const std::string& Text) {
    return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

// The message of whatever was thrown, without a closing full stop (the result texts add one).
QString ErrorMessageOf(const std::exception_ptr& Error) {
    QString message;
    try {
        // Throwing the stored error again is the way to sort it by type. EToolArgumentError has to
        // be caught before std::exception, its base, or its own message would never be used.
        std::rethrow_exception(Error);
    } catch (const EToolArgumentError& e) {
        message = e.Message();
    } catch (const EProgramError& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown error");
    }
    message = message.trimmed();
    // Takes off all closing full stops: "Cannot open file..." becomes "Cannot open file". A
    // message of nothing but stops ends up as "unknown error".
    while (message.endsWith(u'.'))
        message.chop(1);
    return message.isEmpty() ? QStringLiteral("unknown error") : message;
}

// A JSON number as text (an integer without a fraction part).
QString NumberText(const TJson& Value) {
    // Lets a model that sends 42 where a text is expected still be understood, as "42".
    if (Value.is_number_integer() || Value.is_number_unsigned())
        return FromStd(Value.dump());
    // A whole number written with a fraction loses it: 3.0 gives "3", whereas 2.5 keeps its JSON
    // form. The limit of 1e15 keeps the cast within qint64 and in the range where a double holds
    // whole numbers exactly.
    const double d = Value.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return FromStd(Value.dump());
}

// ---- argument reading --------------------------------------------------------------------------

const TJson* Member(const TJson& Object, const char* Key) {
    // Looks a key up without ever adding it. A missing key, a null value and an Object that is no
    // object all give a null pointer, so the readers below treat them alike as "not given".
    if (!Object.is_object())
        return nullptr;
    const auto it = Object.find(Key);
    if (it == Object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A text argument: a string, or a number's text; missing or null gives Default.
QString StringArg(const TJson& Object, const char* Key, const QString& Default = QString()) {
    const TJson* value = Member(Object, Key);
    if (!value)
        return Default;
    if (value->is_string())
        return FromStd(value->get_ref<const std::string&>());
    if (value->is_number())
        return NumberText(*value);
    // Booleans, arrays and objects are refused rather than converted. The exception ends the call,
    // and its message tells the model which parameter to correct.
    throw EToolArgumentError(
        QStringLiteral("parameter \"%1\" must be a string").arg(QLatin1String(Key)));
}

// Accepts only real JSON booleans; the text "true" or the number 1 raises the argument error.
bool BoolArg(const TJson& Object, const char* Key, bool Default) {
    const TJson* value = Member(Object, Key);
    if (!value)
        return Default;
    if (value->is_boolean())
        return value->get<bool>();
    throw EToolArgumentError(
        QStringLiteral("parameter \"%1\" must be true or false").arg(QLatin1String(Key)));
}

// An integer argument: a JSON number (a fraction is cut off, the value kept within 32 bits).
int IntArg(const TJson& Object, const char* Key, int Default) {
    const TJson* value = Member(Object, Key);
    if (!value)
        return Default;
    // The JSON library counts unsigned numbers as integers too, hence the second test. Parsed
    // negative numbers come this way; a plain 20 is stored unsigned and takes the next branch.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        const auto v = value->get<std::int64_t>();
        return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max()));
    }
    // Read as unsigned so that huge values do not turn negative: 5000000000 is brought down to
    // 2147483647. No lower limit is needed.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return int(std::min<std::uint64_t>(v, std::uint64_t(std::numeric_limits<int>::max())));
    }
    // NaN must be ruled out first, as clamping cannot bring it into range and converting it to int
    // is undefined. Otherwise 7.9 gives 7 and -2.5 gives -2.
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isnan(d))
            throw EToolArgumentError(
                QStringLiteral("parameter \"%1\" must be a number").arg(QLatin1String(Key)));
        return int(std::clamp(std::trunc(d), double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    }
    throw EToolArgumentError(
        QStringLiteral("parameter \"%1\" must be a number").arg(QLatin1String(Key)));
}

// Default when below 1, Maximum when above it.
int Limited(int Value, int Default, int Maximum) {
    // With Default 20 and Maximum 100, a value of 0 or -5 gives 20, 50 stays 50 and 500 gives 100.
    if (Value < 1)
        return Default;
    return std::min(Value, Maximum);
}

// An array argument of texts (the array, or the text of one); none gives an empty list.
QStringList StringListArg(TJson& Args, const char* Key) {
    QStringList list;
    // This may replace a text in Args by the array it contains, which is why Args is not const. A
    // value that is neither, such as the plain text "src/", counts as no list and raises no error.
    const std::optional<TJson> array = GetJsonArrayParam(Args, Key);
    if (!array)
        return list;
    // Null elements are skipped and numbers become text; an object, array or boolean inside the
    // list raises the argument error.
    for (const TJson& element : *array) {
        if (element.is_string())
            list << FromStd(element.get_ref<const std::string&>());
        else if (element.is_number())
            list << NumberText(element);
        else if (!element.is_null())
            throw EToolArgumentError(QStringLiteral("parameter \"%1\" must be an array of strings")
                                         .arg(QLatin1String(Key)));
    }
    return list;
}

// The text of a choice's option.
QString OptionText(const TJson& Option) {
    if (Option.is_string())
        return FromStd(Option.get_ref<const std::string&>());
    if (Option.is_number())
        return NumberText(Option);
    // An option that is an object is shown as its JSON text, so the model can still recognise
    // which one was chosen.
    return FromStd(Option.dump());
}

// ---- one execution -----------------------------------------------------------------------------

// What an execution knows about its call; the search completions keep it alive.
struct TToolCallState {
    // A plain pointer that does not keep the host alive. Completions that run later must check
    // HostAlive before they use it.
    TToolRoundHost* Host = nullptr;
    QPointer<QObject> Context; // the panel: gone means the completions do nothing
    // Remembers whether there was a panel at the start. Without it, a panel that has been
    // destroyed could not be told from a host that never had one, as Context is null in both
    // cases.
    bool HadContext = false;
    // The round's number when the execution began. It goes with each result, so the host can tell
    // which round the result belongs to.
    int Gen = 0;
    QString ToolCallId;
    QString FunctionName;
    QString SearchText;
    QString GlobPattern;

    // A completion may still tell the host: its panel exists and the program is not closing.
    bool HostAlive() const { return !Context.isNull() && !QCoreApplication::closingDown(); }
    // The panel ended while a modal review ran (a host without a panel object never ends).
    bool HostGone() const { return HadContext && Context.isNull(); }

    // The one way to a finished slot. Done and Error are short forms for results without files or
    // a status text; handlers that have these call it directly.
    void Finish(const QStringList& Files, const QString& Status, bool IsError,
                const QString& Content, const QString& Name) const {
        Host->FinishSlot(Gen, ToolCallId, Files, Status, IsError, Content, Name);
    }
    void Done(const QString& Text) const { Finish({}, QString(), false, Text, FunctionName); }
    void Error(const QString& Text) const { Finish({}, QString(), true, Text, FunctionName); }
};
using TToolCallStatePtr = std::shared_ptr<TToolCallState>;

// Clears the running file change's mark however the change ends.
class TFileChangeBusy {
public:
    // Everything that reaches ExecuteToolAction while this object exists is put off instead of
    // run. Being tied to a scope, the mark is also cleared when the back end throws. Copying is
    // forbidden, since a second object would clear the mark too early.
    TFileChangeBusy() { AIResponseTagsBusy = true; }
    ~TFileChangeBusy() { AIResponseTagsBusy = false; }
    TFileChangeBusy(const TFileChangeBusy&) = delete;
    TFileChangeBusy& operator=(const TFileChangeBusy&) = delete;
};

// Runs the calls that were put off during a file change, in the order they came. The mark must be
// cleared by then, or ExecuteToolAction would just queue them again.
void RunDeferred(TToolRoundHost& Host, const TToolCallState& State) {
    if (State.HostGone())
        return;
    std::vector<TDeferredToolAction>& waiting = Host.DeferredToolActions();
    if (waiting.empty())
        return;
    // The list is emptied before the first entry runs, because an entry may itself change a file
    // and cause new calls to be queued in it. Iterating over the host's own list would then be
    // invalid, and entries could run twice. clear() makes sure that the moved-from vector is
    // empty.
    const std::vector<TDeferredToolAction> copy = std::move(waiting);
    waiting.clear();
    for (const TDeferredToolAction& entry : copy) {
        // A file change run by an earlier entry may have ended the panel (a modal review).
        if (State.HostGone() || QCoreApplication::closingDown())
            return;
        // If this entry changes a file, the calls put off meanwhile are run inside this call,
        // before the next entry of the copy.
        ExecuteToolAction(Host, entry.Action, entry.CommandJson);
    }
}

// The completion both searches share: the stopped search's partial result, the result, or the
// tool's "nothing found" text.
void CompleteSearch(const TToolCallStatePtr& State, const QString& Text, bool Valid,
                    const QString& NothingFound) {
    // The mark is taken in any case so that it does not outlive the call.
    const bool stopped = TakeSearchCancelled(State->ToolCallId);
    // Comes before any use of Host, which may no longer exist when a search ends late.
    if (!State->HostAlive())
        return;
    // An invalid result and an empty one are treated the same: both lead to a "nothing found" text
    // instead of an error.
    const bool hasResult = Valid && !Text.isEmpty();
    if (stopped) {
        const QString content =
            hasResult ? QStringLiteral("Search stopped by the user before it finished. Partial "
                                       "results:\r\n%1")
                            .arg(Text)
                      : QStringLiteral("Search stopped by the user before it finished. No "
                                       "matches found so far.");
        // A stopped search sets its slot directly so that it gets the state tsStopped. It is not
        // marked as an error, and the text says that the results are partial, so the model does
        // not take them for complete.
        State->Host->SetSlotResult(
            State->Gen, State->ToolCallId, tsStopped, {}, AIChatTr("Stopped, partial result"),
            BuildToolResponseJson(State->ToolCallId, State->FunctionName, content, false));
        return;
    }
    State->Done(hasResult ? Text : NothingFound);
}

QString ReadFileErrorText(const QString& FileName) {
    return QStringLiteral("Error reading file \"%1\". The file may not exist or is not accessible.")
        .arg(FileName);
}

// Names both the parameter and the function, so the model can repair the call without further
// explanation.
QString InvalidParameterText(const char* Parameter, const char* Function) {
    return QStringLiteral("Error: Invalid or missing parameter \"%1\" for %2 function.")
        .arg(QLatin1String(Parameter), QLatin1String(Function));
}

const QString BusyFileText =
    QStringLiteral("Skipped: this file is already being processed by another tool call in this "
                   "turn.");

// Works from the code index and answers at once. The argument is read before Invalid is looked at,
// so a value of the wrong type gets the more precise message of the reader.
void RunSearchPhpSymbols(const TToolCallStatePtr& S, const TJson& Args, bool Invalid) {
    const QString symbol = StringArg(Args, "symbol");
    if (Invalid || symbol.isEmpty()) {
        S->Error(InvalidParameterText("symbol", "search_php_symbols"));
        return;
    }
    // An empty result is replaced by advice to try search_content, since a symbol missing from the
    // index may still exist in the files.
    QString text = SearchPhpSymbols(symbol);
    if (text.isEmpty())
        text = QStringLiteral("No PHP symbols found matching \"") + symbol +
               QStringLiteral("\". If you're certain this symbol exists, consider using "
                              "search_content instead, as the symbol index may not include all "
                              "files or might need updating.");
    S->Done(text);
}

// Starts a text search and returns before its result is there; the slot stays open until the
// callback runs. Refused arguments are answered at once, without starting a search.
void RunSearchContent(const TToolCallStatePtr& S, TJson& Args, bool Invalid) {
    const QString text = StringArg(Args, "text");
    const bool isRegex = BoolArg(Args, "is_regex", false);
    const bool caseSensitive = BoolArg(Args, "case_sensitive", true);
    // Brings the model's wish into bounds: missing or below 1 gives 20, and more than 100 gives
    // 100. The line length below is treated the same way, with 1000 and 10000.
    const int maxResults = Limited(IntArg(Args, "max_results", 20), 20, 100);
    const int maxLineLength = Limited(IntArg(Args, "max_line_length", 1000), 1000, 10000);
    const QStringList directories = StringListArg(Args, "directories");
    const QStringList patterns = StringListArg(Args, "filename_patterns");
    const QStringList files = StringListArg(Args, "files");
    S->SearchText = text;
    if (Invalid || text.isEmpty()) {
        S->Error(InvalidParameterText("text", "search_content"));
        return;
    }
    // Prepared now and copied into the callback, because the local text is gone by the time the
    // search ends.
    const QString nothing = AIChatTr("No text matches found for") + QStringLiteral(" \"") + text +
                            QStringLiteral("\".");
    SearchContentAsync(
        text, isRegex, caseSensitive,
        [S, nothing](const QString& Result, bool Valid) {
            // The captured S keeps the state alive until this call. The id passed to the search is
            // the one under which a stop by the user is looked up here.
            CompleteSearch(S, Result, Valid, nothing);
        },
        directories, patterns, maxResults, 300, files, maxLineLength, S->ToolCallId);
}

// The file name counterpart of the content search, with the same later completion. Its matching
// ignores case unless asked otherwise, whereas the content search respects it.
void RunGlob(const TToolCallStatePtr& S, TJson& Args, bool Invalid) {
    const QString pattern = StringArg(Args, "pattern");
    const QString cwd = StringArg(Args, "cwd");
    const int maxResults = Limited(IntArg(Args, "max_results", 100), 100, 500);
    const bool caseSensitive = BoolArg(Args, "case_sensitive", false);
    const QStringList ignore = StringListArg(Args, "ignore");
    S->GlobPattern = pattern;
    if (Invalid || pattern.isEmpty()) {
        S->Error(InvalidParameterText("pattern", "glob"));
        return;
    }
    const QString nothing = AIChatTr("No files found matching pattern") + QStringLiteral(" \"") +
                            pattern + QStringLiteral("\".");
    GlobAsync(
        pattern, cwd, ignore, maxResults, caseSensitive,
        [S, nothing](const QString& Result, bool Valid) {
            CompleteSearch(S, Result, Valid, nothing);
        },
        30, S->ToolCallId);
}

// A line argument of read_file: the number when the key is there (null gives 1), else 0.
qint64 LineArg(const TJson& Args, const char* Key) {
    if (!Args.is_object() || !Args.contains(Key))
        return 0;
    return IntArg(Args, Key, 1);
}

// Sends attachments such as images as a file to go with the result, and other files as numbered
// lines of text.
void RunReadFile(const TToolCallStatePtr& S, const TJson& Args, bool Invalid) {
    const QString fileName = StringArg(Args, "filename");
    if (Invalid || fileName.isEmpty()) {
        S->Error(InvalidParameterText("filename", "read_file"));
        return;
    }
    // Attachments skip the line handling; line_from and line_to are ignored for them. Existence is
    // checked after the refusal, so a refused path does not reveal whether the file is there.
    if (IsBinaryAttachment(fileName)) {
        const TToolFile file = ResolveToolFile(fileName);
        // A file outside the project travels to the service only when the tools may touch it.
        if (!file.Refusal.isEmpty()) {
            S->Error(QStringLiteral("Error: ") + file.Refusal);
            return;
        }
        if (!file.Exists) {
            S->Error(ReadFileErrorText(fileName));
            return;
        }
        // The result text only names the file; the full path in the list is what stands for its
        // content.
        S->Finish({file.FullPath}, QString(), false,
                  QStringLiteral("Here is the content of ") + file.DisplayName,
                  QStringLiteral("read_file"));
        return;
    }
    // Read as 64-bit numbers so that the additions below cannot overflow. A value of 0 means that
    // the bound was not given.
    qint64 first = LineArg(Args, "line_from");
    qint64 last = LineArg(Args, "line_to");
    // Corrects only a range with both ends. From 10 to 5 becomes 10 to 60, and 1 to 9000 becomes 1
    // to 5001. A single bound is passed on as it is.
    if (first > 0 && last > 0) {
        if (last < first)
            last = first + 50;
        if (last - first > 5000)
            last = first + 5000;
    }
    // Needed because the corrected end can exceed 32 bits: first 2147483647 with last 5 gives
    // 2147483697, which is brought back to 2147483647.
    const auto toInt = [](qint64 Value) {
        return int(std::clamp<qint64>(Value, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    };
    QString text = ReadFileWithLineNumbers(fileName, toInt(first), toInt(last));
    // Ensures that the model gets a sentence instead of an empty result, which it could take for
    // an empty file.
    if (text.isEmpty())
        text = ReadFileErrorText(fileName);
    S->Done(text);
}

// Needs no check for missing parameters, as each of them has a default. A call without arguments
// lists the project root.
void RunListFiles(const TToolCallStatePtr& S, const TJson& Args) {
    const QString path = StringArg(Args, "path");
    QString pattern = StringArg(Args, "pattern", QStringLiteral("*.*"));
    // The default of StringArg covers a missing pattern only; one sent as an empty text has to be
    // replaced separately.
    if (pattern.isEmpty())
        pattern = QStringLiteral("*.*");
    const QString regex = StringArg(Args, "filename_regex");
    const bool recursive = BoolArg(Args, "recursive", true);
    // Without the upper limits a single call could walk a very deep tree or return a huge list:
    // depth 50 is cut to 20 and 5000 files to 1000.
    const int maxDepth = Limited(IntArg(Args, "max_depth", 5), 5, 20);
    const int maxFiles = Limited(IntArg(Args, "max_files", 200), 200, 1000);
    const bool includeHidden = BoolArg(Args, "include_hidden", false);
    QString text =
        ListDirectory(path, pattern, regex, 60, true, includeHidden, maxFiles, maxDepth, recursive);
    // Tells the two cases apart because a given directory may be misspelt, which cannot be the
    // reason for the root.
    if (text.isEmpty())
        text = path.isEmpty()
                   ? QStringLiteral("No files found matching the specified criteria in the "
                                    "project root.")
                   : QStringLiteral("No files found matching the specified criteria in directory "
                                    "\"%1\". The directory may not exist or is empty.")
                         .arg(path);
    S->Done(text);
}

// The content's end as asked: with a line break (CR LF added when it has none), or without any.
QString WithFinalLineBreak(QString Content, bool EndsWithoutNewline) {
    // "abc" becomes "abc" with CR LF, while "abc" with a lone LF stays as it is; the existing
    // style of line break is not converted.
    if (!EndsWithoutNewline) {
        if (!Content.endsWith(u'\n') && !Content.endsWith(u'\r'))
            Content += ExecCrLf;
        return Content;
    }
    // Removes all closing breaks, not just one, and takes CR LF as a pair. Content made only of
    // line breaks ends up empty.
    while (Content.endsWith(u'\n') || Content.endsWith(u'\r')) {
        if (Content.endsWith(ExecCrLf))
            Content.chop(2);
        else
            Content.chop(1);
    }
    return Content;
}

// Changed becomes true once the file change has begun: the executions put off meanwhile are then
// run by the caller, also when the back end throws.
void RunWriteEntireFile(const TToolCallStatePtr& S, const TJson& Args, bool Invalid,
                        bool& Changed) {
    // The checks go from the cheapest to the change itself. Each refusal leaves Changed false, so
    // nothing that was put off is run on its account.
    const QString fileName = StringArg(Args, "filename");
    const QString content = StringArg(Args, "content");
    const bool endsWithoutNewline = BoolArg(Args, "ends_without_newline", false);
    if (Invalid || fileName.isEmpty()) {
        S->Error(InvalidParameterText("filename", "write_entire_file"));
        return;
    }
    // Stops two calls of one turn from working on the same file, where the second would be based
    // on content the first is about to change.
    if (IsFileBusyInTurn(fileName)) {
        S->Finish({}, QStringLiteral("Skipped"), true, BusyFileText, S->FunctionName);
        return;
    }
    // Missing and empty content are the same here, so this tool cannot be used to empty a file.
    if (content.isEmpty()) {
        S->Error(QStringLiteral("Error: Missing content for write_entire_file function."));
        return;
    }
    // Set before the back end is called, not after, so that the caller also learns of the change
    // when an exception leaves this function.
    Changed = true;
    // Lives until the function returns. The caller runs the waiting calls only after that, when
    // the mark is cleared.
    const TFileChangeBusy busy;
    const TToolWriteResult result =
        WriteEntireFile(fileName, WithFinalLineBreak(content, endsWithoutNewline));
    // The review is modal: the panel may have gone while it was open.
    if (!S->HostGone())
        S->Finish({}, result.Summary, result.IsError, result.Text,
                  QStringLiteral("write_entire_file"));
}

// Follows the same pattern as writing a whole file: refuse first, then mark the change, then
// report unless the panel has gone.
void RunApplyDiff(const TToolCallStatePtr& S, TJson& Args, bool Invalid, bool& Changed) {
    const QString fileName = StringArg(Args, "filename");
    const QString reason = StringArg(Args, "reason");
    if (Invalid || fileName.isEmpty()) {
        S->Error(InvalidParameterText("filename", "apply_diff"));
        return;
    }
    if (IsFileBusyInTurn(fileName)) {
        S->Finish({}, QStringLiteral("Skipped"), true, BusyFileText, S->FunctionName);
        return;
    }
    // Accepts the blocks as an array or as the text of one. Both an unreadable and an empty list
    // are refused before the change begins.
    const std::optional<TJson> blocks = GetJsonArrayParam(Args, "diff_blocks");
    if (!blocks || blocks->empty()) {
        S->Error(QStringLiteral("Error: Missing or empty diff_blocks array for apply_diff "
                                "function."));
        return;
    }
    QString result;
    QString summary;
    bool isError = false;
    Changed = true;
    const TFileChangeBusy busy;
    ApplyJsonDiffBlocks(fileName, *blocks, reason, result, summary, isError);
    // Checked after the call, since the panel may have been destroyed during it and Host is then
    // no longer usable.
    if (!S->HostGone())
        S->Finish({}, summary, isError, result, QStringLiteral("apply_diff"));
}

// The call's "function" object; null when it has none.
const TJson* FunctionObject(const TJson& Command) {
    const auto it = Command.find("function");
    return it != Command.end() && it->is_object() ? &*it : nullptr;
}

// The "arguments" of a function object as text ("{}" when missing; an object some services send
// instead of its text is taken as it is).
QString ArgumentsText(const TJson& Function) {
    // Arguments may arrive as a JSON text or already as an object. The latter is turned back into
    // text, so both forms take the same path through the parser in the callers.
    const TJson* value = Member(Function, "arguments");
    if (value && value->is_structured())
        return FromStd(value->dump());
    return StringArg(Function, "arguments", QStringLiteral("{}"));
}

// Answers a user_choice call with the option the user clicked. Action carries the position, so
// "choice_2" selects the third option.
void RunChoice(const TToolCallStatePtr& S, const QString& Action, const TJson& Command) {
    try {
        bool ok = false;
        // 7 is the length of "choice_". If the prefix tested in ExecuteToolAction changes, this
        // number has to change with it.
        const QString indexText = Action.mid(7);
        const int index = indexText.toInt(&ok);
        if (!ok)
            throw EToolArgumentError(
                QStringLiteral("\"%1\" is not a valid option index").arg(indexText));
        const TJson* function = FunctionObject(Command);
        if (!function) {
            S->Finish({}, QString(), true,
                      QStringLiteral("Error: tool call without a function object."), QString());
            return;
        }
        S->FunctionName = StringArg(*function, "name");
        const QString arguments = ArgumentsText(*function);
        S->ToolCallId = StringArg(Command, "id", S->ToolCallId);
        // The action comes from outside the call, so it is compared with the call's own name; a
        // choice must not answer some other tool.
        if (S->FunctionName != QLatin1String("user_choice")) {
            S->Error(
                QStringLiteral("Error: a choice was sent for a tool that is not user_choice."));
            return;
        }
        TJson args = TJson::parse(arguments.toStdString(), nullptr, false);
        if (!args.is_object()) {
            S->Error(QStringLiteral("Error: user_choice has no readable arguments."));
            return;
        }
        const std::optional<TJson> options = GetJsonArrayParam(args, "options");
        if (!options) {
            S->Error(QStringLiteral("Error: user_choice has no options array."));
            return;
        }
        // The negative case is tested first, because -1 converted to an unsigned size would become
        // a huge number.
        if (index < 0 || std::size_t(index) >= options->size()) {
            S->Error(QStringLiteral("Error: invalid option index."));
            return;
        }
        const QString option = OptionText((*options)[std::size_t(index)]);
        // The status text is for display and is translated, while the content for the model stays
        // in English.
        S->Finish({}, AIChatTr("Selected:") + u' ' + option, false,
                  QStringLiteral("User selected option: ") + option, QStringLiteral("user_choice"));
    } catch (...) {
        S->Error(QStringLiteral("Error: Tool call failed: ") +
                 ErrorMessageOf(std::current_exception()) + u'.');
    }
}

// Finds the handler by function name and is the single place where what a handler throws becomes
// an answer. It also runs the calls put off by a file change, so handlers need do no more than
// report that one began.
void RunToolCall(TToolRoundHost& Host, const TToolCallStatePtr& S, const QString& Action,
                 TJson& Command) {
    bool fileChange = false;
    try {
        // The id is read first, since an error can only be answered once it is known. The value
        // found by ExecuteToolAction serves as the default.
        S->ToolCallId = StringArg(Command, "id", S->ToolCallId);
        const TJson* function = FunctionObject(Command);
        if (!function) {
            S->Finish({}, QString(), true,
                      QStringLiteral("Error: tool call without a function object."), QString());
            return;
        }
        S->FunctionName = StringArg(*function, "name");
        const QString arguments = ArgumentsText(*function);
        if (S->FunctionName.isEmpty()) {
            S->Error(QStringLiteral("Error: tool call without a function name."));
            return;
        }
        // A call can be marked as invalid beforehand. Its arguments are then still read, but the
        // handlers with a required parameter refuse it.
        const bool invalid = BoolArg(Command, "invalid_request", false);
        // Unreadable arguments become an empty object. Tools with required parameters then name
        // what is missing, while ide_info and list_files simply run with their defaults.
        TJson args = TJson::parse(arguments.toStdString(), nullptr, false);
        if (!args.is_object())
            args = TJson::object();
        if (Action != QLatin1String("allow")) {
            S->Error(QStringLiteral("Error: unsupported tool action \"") + Action +
                     QStringLiteral("\"."));
            return;
        }
        const QString& name = S->FunctionName;
        if (name == QLatin1String("ide_info")) {
            // More lenient than StringArg: keywords of another type are ignored and the unfiltered
            // information is returned, where StringArg would throw.
            const TJson* keywords = Member(args, "keywords");
            S->Done(BuildIdeInfo(keywords && keywords->is_string()
                                     ? FromStd(keywords->get_ref<const std::string&>()).trimmed()
                                     : QString()));
        } else if (name == QLatin1String("status_update")) {
            // The message is not read here. The fixed answer fills the slot, so the round is not
            // held up by a progress report.
            S->Done(QStringLiteral("Continue"));
        } else if (name == QLatin1String("search_php_symbols")) {
            RunSearchPhpSymbols(S, args, invalid);
        } else if (name == QLatin1String("search_content")) {
            RunSearchContent(S, args, invalid);
        } else if (name == QLatin1String("glob")) {
            RunGlob(S, args, invalid);
        } else if (name == QLatin1String("read_file")) {
            RunReadFile(S, args, invalid);
        } else if (name == QLatin1String("list_files")) {
            RunListFiles(S, args);
        } else if (name == QLatin1String("write_entire_file")) {
            RunWriteEntireFile(S, args, invalid, fileChange);
        } else if (name == QLatin1String("apply_diff")) {
            RunApplyDiff(S, args, invalid, fileChange);
        } else {
            // Answered like any other error, so a model that invents a tool hears about it and the
            // slot is still filled.
            S->Error(
                QStringLiteral("Unknown function: %1. This function is not supported.").arg(name));
        }
    } catch (...) {
        // An error before the name is known still answers the call: a slot left running would
        // hold the whole round back.
        if (!S->HostGone() && !QCoreApplication::closingDown() && !S->ToolCallId.isEmpty())
            S->Error(QStringLiteral("Error: Tool call failed: ") +
                     ErrorMessageOf(std::current_exception()) +
                     QStringLiteral(". Check the parameter values/types and retry."));
    }
    // Outside the try block, so it runs after a failed change as well. The handler has returned by
    // now and its mark is cleared.
    if (fileChange)
        RunDeferred(Host, *S);
}

} // namespace

// Reads an array that some models send as text. The caller gets its own copy, which later changes
// to Args do not touch. No value means that the key is missing or holds nothing that can be read
// as an array; this function does not throw for it.
std::optional<nlohmann::ordered_json> GetJsonArrayParam(nlohmann::ordered_json& Args,
                                                        const std::string& Key) {
    if (!Args.is_object())
        return std::nullopt;
    const auto it = Args.find(Key);
    if (it == Args.end())
        return std::nullopt;
    if (it->is_array())
        return *it;
    if (!it->is_string())
        return std::nullopt;
    QString s = FromStd(it->get_ref<const std::string&>()).trimmed();
    // A closing tag can be left behind the array by a model that writes calls as markup. It has 9
    // characters. Trimming again matters, as a line break often stands before the tag and the
    // check below wants "]" at the very end.
    if (s.endsWith(QLatin1String("</invoke>"))) {
        s.chop(9);
        s = s.trimmed();
    }
    // Sorts out ordinary text before the parser sees it, so a plain path is turned down without a
    // log entry.
    if (!s.startsWith(u'[') || !s.endsWith(u']'))
        return std::nullopt;
    // A diff block list given as text is taken only when it holds the blocks' two fields.
    if (Key == "diff_blocks" && !(s.contains(QLatin1String("search_content")) &&
                                  s.contains(QLatin1String("replace_content"))))
        return std::nullopt;
    TJson parsed = TJson::parse(s.toStdString(), nullptr, false);
    // The text had brackets but was no valid JSON. Only its length is logged, not the content,
    // which may be long or private.
    if (!parsed.is_array()) {
        qCDebug(lcToolExec).noquote()
            << QStringLiteral("Warning: Could not parse %1 parameter as JSON array (%2 characters)")
                   .arg(FromStd(Key))
                   .arg(s.size());
        return std::nullopt;
    }
    *it = parsed;
    // The parsed array has also replaced the text in Args, so a second read of the same key takes
    // the short way at the top.
    return parsed;
}

// Runs waiting calls when no tool call is there to do it. The temporary state carries only the
// panel, which is all RunDeferred asks of it; its Host is not set, so it must not be used to
// finish a slot.
void RunDeferredToolActions(TToolRoundHost& Host) {
    TToolCallState state;
    state.Context = Host.RoundContext();
    state.HadContext = !state.Context.isNull();
    RunDeferred(Host, state);
}

void ExecuteToolAction(TToolRoundHost& Host, const QString& Action, const QString& CommandJson) {
    // The call is kept as unparsed text and goes through this function again later. The round and
    // the slot are therefore checked when it runs, not when it was queued.
    if (AIResponseTagsBusy) {
        Host.DeferredToolActions().push_back({Action, CommandJson});
        return;
    }
    // Text that is no JSON object has no id, so there is no slot to answer and the call is
    // dropped.
    TJson command = TJson::parse(CommandJson.toStdString(), nullptr, false);
    if (!command.is_object())
        return;
    auto state = std::make_shared<TToolCallState>();
    state->Host = &Host;
    state->Context = Host.RoundContext();
    // Must be recorded now, while the panel is known to be there or not; later the pointer alone
    // cannot tell.
    state->HadContext = !state->Context.isNull();
    state->Gen = Host.RoundGeneration();
    // Done by hand because StringArg would throw on an id of another type, and no try block
    // protects this part. Such an id stays empty.
    if (const TJson* id = Member(command, "id")) {
        if (id->is_string())
            state->ToolCallId = FromStd(id->get_ref<const std::string&>());
        else if (id->is_number())
            state->ToolCallId = NumberText(*id);
    }
    // Keeps late or repeated calls from running at all, which matters most for file changes: the
    // check comes before any handler.
    if (!Host.RoundHasSlot(state->ToolCallId)) {
        qCDebug(lcToolExec).noquote() << QStringLiteral("ExecuteToolAction: no round slot for ") +
                                             state->ToolCallId + QStringLiteral(", ignored");
        return;
    }
    // Actions with this prefix answer a question put to the user; everything else goes to the
    // dispatcher, which accepts only "allow".
    if (Action.startsWith(QLatin1String("choice_")))
        RunChoice(state, Action, command);
    else
        RunToolCall(Host, state, Action, command);
}

// This and the two functions below open the readers above to other files, so that arguments are
// understood the same way everywhere. They throw the same argument error, which a caller can catch
// as std::exception.
QString ToolStringArg(const nlohmann::ordered_json& Args, const char* Key, const QString& Default) {
    return StringArg(Args, Key, Default);
}

bool ToolBoolArg(const nlohmann::ordered_json& Args, const char* Key, bool Default) {
    return BoolArg(Args, Key, Default);
}

int ToolLineArg(const nlohmann::ordered_json& Args, const char* Key) {
    // The cast loses nothing, since LineArg returns either 0 or a value IntArg has already kept
    // within an int.
    return int(LineArg(Args, Key));
}
