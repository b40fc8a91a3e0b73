/*
 * Turns one tool call from the model into a filled slot for a card, and answers questions about
 * the slots of a round. BuildToolSlot checks the call's shape, lets a helper chosen by function
 * name write the texts, gathers paths outside the base folder through NamedPaths and OutsideOf,
 * and derives the consent last, because it depends on all of these. The helpers hand back a
 * TSlotTexts and never see the slot. A malformed call or a thrown std::exception ends as a
 * tcInvalid slot instead of reaching the caller. Base folder, project root and permissions are
 * read while building, so a later change does not alter a finished slot.
 */
#include "assistant/aitoolround.h"

#include "assistant/aichathooks.h"
#include "assistant/airequest.h"
#include "assistant/aitoolexec.h"
#include "assistant/aitoolpaths.h"
#include "foundation/proclib.h"
#include "shell/globalsettings.h"

#include <QFileInfo>

#include <stdexcept>

namespace toolround {

using TJson = nlohmann::ordered_json;

// Anything but an array, null included, gives an empty list, so callers can pass a missing
// parameter as a null value. Elements that are not strings are kept as their JSON text instead of
// being dropped: ["a", 12] becomes "a" and "12", and the counts on the cards stay those of the
// array.
QStringList StringList(const TJson& Value) {
    QStringList list;
    if (!Value.is_array())
        return list;
    for (const TJson& e : Value)
        list << (e.is_string() ? QString::fromStdString(e.get<std::string>()) : ToolJsonText(e));
    return list;
}

// "", ".", "./" and ".\" name the project root: no directory given.
QString DirectoryArg(const QString& Value) {
    // Blanks are trimmed for the comparison alone: " . " counts as the root, while a real
    // directory goes back exactly as the model wrote it.
    const QString v = Value.trimmed();
    if (v.isEmpty() || v == QLatin1String(".") || v == QLatin1String("./") ||
        v == QLatin1String(".\\"))
        return QString();
    return Value;
}

QString FileLink(const QString& Name) {
    return QStringLiteral("<file_link>") + ToolDisplayName(Name) + QStringLiteral("</file_link>");
}

QString LineLink(const QString& Name, int Line) {
    return QStringLiteral("<file_link line=\"%1\">").arg(Line) + ToolDisplayName(Name) +
           QStringLiteral("</file_link>");
}

QString Tr(const char* Text) {
    return AIChatTr(Text);
}

// The real locations of the names outside the folder the tools work in.
QStringList OutsideOf(const QStringList& Names, bool Folders) {
    QStringList outside;
    // The base folder is read once, so all names of a call are judged against the same one.
    const QString base = GetToolBaseFolder();
    for (const QString& name : Names) {
        // DirectoryArg turns the project root into an empty name, and a blank name would resolve
        // to the base folder itself, so there is nothing to check.
        if (name.trimmed().isEmpty())
            continue;
        const QString path = Folders ? ResolveToolFolder(name, base) : ResolveToolPath(name, base);
        // Without a base folder a relative name is refused by the tool itself.
        if (path.isEmpty())
            continue;
        // A path named twice, or in two spellings that resolve to the same text, is listed once,
        // since the list is shown to the user in the card's message.
        if (!ToolPathRefusal(path, base).isEmpty() && !outside.contains(path))
            outside << path;
    }
    return outside;
}

// What a helper tells BuildToolSlot about a call. With Invalid set, Message holds the error and
// Title may stay empty; BuildToolSlot then uses the message as title, and the slot becomes
// tcInvalid whatever else is known about the call.
struct TSlotTexts {
    QString Title;
    QString Message;
    bool Invalid = false;
};

TSlotTexts ReadFileTexts(const TJson& Args) {
    TSlotTexts t;
    const QString name = ToolStringArg(Args, "filename");
    if (!Args.is_object() || name.isEmpty()) {
        t.Invalid = true;
        t.Message = Tr("AI wants to read a file but provided invalid parameters");
        return t;
    }
    // Zero stands for a limit that was not given, which selects one of the four wordings below:
    // both limits, start only, end only, or the whole file.
    const int first = ToolLineArg(Args, "line_from");
    int last = ToolLineArg(Args, "line_to");
    // A range that ends before it starts is shown as 50 lines further from the start: 100 to 20
    // becomes 100 to 150, and the message counts 150 - 100 + 1 = 51 lines. Without this the count
    // would come out negative or zero.
    if (first > 0 && last > 0 && last < first)
        last = first + 50;
    if (first != 0 && last != 0) {
        t.Title = Tr("Read file %1 (lines %2-%3)").arg(LineLink(name, first)).arg(first).arg(last);
        t.Message = Tr("AI wants to read file %1 (lines %2 to %3, %4 lines total)")
                        .arg(LineLink(name, first))
                        .arg(first)
                        .arg(last)
                        .arg(last - first + 1);
    } else if (first != 0) {
        t.Title = Tr("Read file %1 (lines %2-end)").arg(LineLink(name, first)).arg(first);
        t.Message = Tr("AI wants to read file %1 (from line %2 to end)")
                        .arg(LineLink(name, first))
                        .arg(first);
    } else if (last != 0) {
        t.Title = Tr("Read file %1 (lines 1-%2)").arg(FileLink(name)).arg(last);
        t.Message = Tr("AI wants to read file %1 (from beginning to line %2)")
                        .arg(FileLink(name))
                        .arg(last);
    } else {
        t.Title = Tr("Read file %1").arg(FileLink(name));
        t.Message = Tr("AI wants to read entire file %1").arg(FileLink(name));
    }
    return t;
}

TSlotTexts SearchContentTexts(const TJson& Args) {
    TSlotTexts t;
    // The text has to be present and a string, but an empty string passes, unlike the empty file
    // name in ReadFileTexts.
    if (!Args.is_object() || !Args.contains("text") || !Args.at("text").is_string()) {
        t.Invalid = true;
        t.Message = Tr("AI wants to search for content but provided invalid parameters");
        return t;
    }
    const QString text = ToolStringArg(Args, "text");
    const QString kind = ToolBoolArg(Args, "is_regex", false) ? QStringLiteral("regex pattern")
                                                              : QStringLiteral("text");
    TJson args = Args;
    // A missing "files" becomes a null value and then an empty list, so it reads the same as an
    // empty array.
    const QStringList files = StringList(GetJsonArrayParam(args, "files").value_or(TJson()));
    // Named files take precedence: with one or more of them the function returns early, and
    // directories or filename patterns in the same call are not mentioned on the card.
    if (files.size() == 1) {
        // The form of arg with several strings replaces its places in one pass, so a search text
        // that itself contains "%3" is shown unchanged instead of receiving the file link.
        t.Title = Tr("Search for %1 \"%2\" in file %3").arg(kind, text, FileLink(files[0]));
        t.Message =
            Tr("AI wants to search for %1 \"%2\" in file %3").arg(kind, text, FileLink(files[0]));
        return t;
    }
    if (files.size() > 1) {
        t.Title = Tr("Search for %1 \"%2\" in %3 specific files").arg(kind, text).arg(files.size());
        t.Message = Tr("AI wants to search for %1 \"%2\" in %3 specific files")
                        .arg(kind, text)
                        .arg(files.size());
        return t;
    }
    t.Title = Tr("Search for %1 \"%2\" in files").arg(kind, text);
    t.Message = Tr("AI wants to search for %1 \"%2\" in files").arg(kind, text);
    QStringList dirs = StringList(GetJsonArrayParam(args, "directories").value_or(TJson()));
    // A single directory that means the project root adds nothing to the text. Among several
    // directories it stays in and is counted, so "." and "src" read as 2 directories.
    if (dirs.size() == 1 && DirectoryArg(dirs[0]).isEmpty())
        dirs.clear();
    QString where;
    if (dirs.size() == 1)
        where = Tr("in directory \"%1\"").arg(dirs[0]);
    else if (dirs.size() > 1)
        where = Tr("in %1 directories").arg(dirs.size());
    if (!where.isEmpty()) {
        t.Title += u' ' + where;
        t.Message += u' ' + where;
    }
    const QStringList patterns =
        StringList(GetJsonArrayParam(args, "filename_patterns").value_or(TJson()));
    if (!patterns.isEmpty()) {
        const QString p = QStringLiteral(" (%1)").arg(patterns.join(QStringLiteral(", ")));
        t.Title += p;
        t.Message += p;
    }
    return t;
}

TSlotTexts GlobTexts(const TJson& Args) {
    TSlotTexts t;
    const QString pattern = ToolStringArg(Args, "pattern");
    if (!Args.is_object() || pattern.isEmpty()) {
        t.Invalid = true;
        t.Message = QStringLiteral(
            "AI wants to find files using glob pattern but provided invalid parameters");
        return t;
    }
    const QString cwd = DirectoryArg(ToolStringArg(Args, "cwd"));
    if (cwd.isEmpty()) {
        t.Title = Tr("Glob \"%1\"").arg(pattern);
        t.Message =
            Tr("AI wants to find files matching glob pattern \"%1\" in project root").arg(pattern);
    } else {
        t.Title = Tr("Glob \"%1\" in directory \"%2\"").arg(pattern, cwd);
        t.Message = Tr("AI wants to find files matching glob pattern \"%1\" in directory \"%2\"")
                        .arg(pattern, cwd);
    }
    return t;
}

TSlotTexts ListFilesTexts(const TJson& Given) {
    // Arguments that are not an object count as no arguments, because no parameter of this call is
    // required. The function therefore never sets Invalid; a call with unreadable arguments is
    // shown as "List all files (*.*)".
    const TJson args = Given.is_object() ? Given : TJson::object();
    TSlotTexts t;
    const QString path = DirectoryArg(ToolStringArg(args, "path"));
    const QString pattern = ToolStringArg(args, "pattern", QStringLiteral("*.*"));
    const QString regex = ToolStringArg(args, "filename_regex");
    // The trailing blank belongs to the word: the templates say "%1files", which gives "all files"
    // or plain "files" with no double blank.
    const QString all = ToolBoolArg(args, "recursive", true) ? QStringLiteral("all ") : QString();
    if (!path.isEmpty() && !regex.isEmpty()) {
        t.Title = Tr("List %1files (%2) with regex filter \"%3\" in directory \"%4\"")
                      .arg(all, pattern, regex, path);
        t.Message = Tr("AI wants to list %1files matching pattern \"%2\" with regex filter \"%3\" "
                       "in directory \"%4\"")
                        .arg(all, pattern, regex, path);
    } else if (!path.isEmpty()) {
        t.Title = Tr("List %1files (%2) in directory \"%3\"").arg(all, pattern, path);
        t.Message = Tr("AI wants to list %1files matching pattern \"%2\" in directory \"%3\"")
                        .arg(all, pattern, path);
    } else if (!regex.isEmpty()) {
        t.Title = Tr("List %1files (%2) with regex filter \"%3\"").arg(all, pattern, regex);
        t.Message = Tr("AI wants to list %1files matching pattern \"%2\" with regex filter \"%3\" "
                       "in project root")
                        .arg(all, pattern, regex);
    } else {
        t.Title = Tr("List %1files (%2)").arg(all, pattern);
        t.Message = Tr("AI wants to list %1files matching pattern \"%2\" in project root")
                        .arg(all, pattern);
    }
    return t;
}

// The paths a call names, files and folders apart.
void NamedPaths(const QString& Name, const TJson& Given, QStringList& Files, QStringList& Folders) {
    // A function without a branch here contributes no paths, so OutsidePaths stays empty and the
    // consent is decided without them. A new tool that takes a file or folder name needs a branch
    // here as well as its texts in BuildToolSlot. Files and folders stay apart because OutsideOf
    // resolves them with different functions.
    if (!Given.is_object())
        return;
    TJson args = Given;
    if (Name == QLatin1String("read_file") || Name == QLatin1String("write_entire_file") ||
        Name == QLatin1String("apply_diff")) {
        Files << ToolStringArg(args, "filename");
    } else if (Name == QLatin1String("list_files")) {
        Folders << DirectoryArg(ToolStringArg(args, "path"));
    } else if (Name == QLatin1String("glob")) {
        Folders << DirectoryArg(ToolStringArg(args, "cwd"));
    } else if (Name == QLatin1String("search_content")) {
        Files << StringList(GetJsonArrayParam(args, "files").value_or(TJson()));
        Folders << StringList(GetJsonArrayParam(args, "directories").value_or(TJson()));
    }
}

} // namespace toolround

using namespace toolround;

// The arguments -1 and false give one line without indentation and leave non-ASCII characters
// unescaped. The replace handler matters because the default one throws on invalid UTF-8, and this
// text also comes from model output.
QString ToolJsonText(const nlohmann::ordered_json& Value) {
    return QString::fromStdString(
        Value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QString ToolConsentName(TToolConsent Consent) {
    // There is no default branch, so a compiler can warn when a new consent has no name here. The
    // return after the switch serves only values outside the enumeration.
    switch (Consent) {
    case tcAuto:
        return QStringLiteral("auto");
    case tcAsk:
        return QStringLiteral("ask");
    case tcInvalid:
        return QStringLiteral("invalid");
    case tcNone:
        return QStringLiteral("none");
    case tcChoice:
        return QStringLiteral("choice");
    }
    return QString();
}

QString ToolSlotStateName(TToolSlotState State) {
    switch (State) {
    case tsPending:
        return QStringLiteral("pending");
    case tsRunning:
        return QStringLiteral("running");
    case tsDone:
        return QStringLiteral("done");
    case tsDenied:
        return QStringLiteral("denied");
    case tsDeniedReplied:
        return QStringLiteral("denied_replied");
    case tsError:
        return QStringLiteral("error");
    case tsStopped:
        return QStringLiteral("stopped");
    case tsCancelled:
        return QStringLiteral("cancelled");
    }
    return QString();
}

bool IsFinalSlotState(TToolSlotState State) {
    // Depends on the order of TToolSlotState: pending and running stand before tsDone. A new state
    // that is not final has to be declared before tsDone, or AllTerminal would count its slot as
    // finished.
    return State >= tsDone;
}

int TToolRound::IndexOf(const QString& ToolCallId) const {
    // Without this test an empty id would match the first slot that has no id of its own.
    if (ToolCallId.isEmpty())
        return -1;
    for (size_t i = 0; i < Slots.size(); ++i)
        if (Slots[i].ToolCallId == ToolCallId)
            return int(i);
    return -1;
}

bool TToolRound::AllTerminal() const {
    // Pending and running are the two states that are not final, so this is true exactly when
    // PendingCount and RunningCount are both zero.
    return std::all_of(Slots.begin(), Slots.end(),
                       [](const TToolRoundSlot& S) { return IsFinalSlotState(S.State); });
}

int TToolRound::PendingCount() const {
    return int(std::count_if(Slots.begin(), Slots.end(),
                             [](const TToolRoundSlot& S) { return S.State == tsPending; }));
}

int TToolRound::RunningCount() const {
    return int(std::count_if(Slots.begin(), Slots.end(),
                             [](const TToolRoundSlot& S) { return S.State == tsRunning; }));
}

QString GenerateToolCallId(const QString& Text) {
    quint32 h = 0;
    // Each step rotates the 32 bits left by 5 and mixes in one UTF-16 unit. For "AB": 0x41 after
    // the first unit, then 0x820 xor 0x42 = 0x862, giving "gen_00000862". The same text gives the
    // same id, and an empty text gives eight zeros.
    for (const QChar c : Text)
        h = ((h << 5) | (h >> 27)) ^ quint32(c.unicode());
    return QStringLiteral("gen_") + QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0')).toUpper();
}

QString ToolDisplayName(const QString& FileName) {
    const QString root = CurrentProjectRoot();
    QString shown = FileName;
    if (!root.isEmpty()) {
        // A result that differs from the input is the sign that the file lies below the root. Both
        // sides of the comparison use "/", otherwise the changed separators alone would look like
        // a removed root; a name that is not shortened keeps the separators it came with.
        const QString relative = RemoveBasePath(root, QString(FileName).replace(u'\\', u'/'));
        if (relative != QString(FileName).replace(u'\\', u'/'))
            shown = relative;
    }
    if (shown.isEmpty())
        shown = QFileInfo(FileName).fileName();
    return shown;
}

void BuildToolSlot(const nlohmann::ordered_json& Call, TToolRoundSlot& Slot) {
    // Results are gathered in locals and copied to the slot after the try block, so a call that
    // throws halfway still leaves a slot with name, arguments and texts as far as they were known.
    QString name;
    QString arguments = QStringLiteral("{}");
    TSlotTexts t;
    QStringList options;
    try {
        const QString type =
            Call.is_object() && Call.contains("type") && Call.at("type").is_string()
                ? QString::fromStdString(Call.at("type").get<std::string>())
                : QString();
        if (type != QLatin1String("function")) {
            t.Invalid = true;
            t.Message = QStringLiteral("Unsupported tool request type \"%1\"").arg(type);
        } else if (!Call.contains("function") || !Call.at("function").is_object()) {
            t.Invalid = true;
            t.Message = QStringLiteral("Tool request without a function object");
        } else {
            const TJson& function = Call.at("function");
            name = ToolStringArg(function, "name");
            // Arguments arrive either as a string holding JSON or as a JSON value; both end up as
            // text. Missing or null arguments leave the "{}" set above.
            if (function.contains("arguments") && !function.at("arguments").is_null())
                arguments =
                    function.at("arguments").is_string()
                        ? QString::fromStdString(function.at("arguments").get<std::string>())
                        : ToolJsonText(function.at("arguments"));
            if (name.isEmpty()) {
                t.Invalid = true;
                t.Message = QStringLiteral("Tool request without a function name");
            }
        }
        if (!t.Invalid) {
            // With exceptions switched off, unreadable JSON yields a discarded value, which is
            // replaced by null. Functions that need a parameter then report invalid parameters,
            // while Slot.Arguments keeps the text as received.
            TJson args = TJson::parse(arguments.toStdString(), nullptr, false);
            if (args.is_discarded())
                args = TJson();
            if (name == QLatin1String("ide_info")) {
                t.Title = t.Message = Tr("Get IDE info");
            } else if (name == QLatin1String("status_update")) {
                t.Title = t.Message =
                    ToolStringArg(args, "message", Tr("Reporting progress...")).trimmed();
            } else if (name == QLatin1String("search_php_symbols")) {
                const QString symbol = ToolStringArg(args, "symbol");
                t.Title = Tr("Search PHP symbol \"%1\"")
                              .arg(args.is_object() ? symbol : QStringLiteral("(invalid)"));
                t.Message = Tr("AI wants to search for PHP symbol \"%1\"").arg(symbol);
                if (!args.is_object() || symbol.isEmpty()) {
                    t.Invalid = true;
                    t.Message =
                        Tr("AI wants to search for PHP symbols but provided invalid parameters");
                }
            } else if (name == QLatin1String("search_content")) {
                t = SearchContentTexts(args);
            } else if (name == QLatin1String("read_file")) {
                t = ReadFileTexts(args);
            } else if (name == QLatin1String("glob")) {
                t = GlobTexts(args);
            } else if (name == QLatin1String("list_files")) {
                t = ListFilesTexts(args);
            } else if (name == QLatin1String("write_entire_file") ||
                       name == QLatin1String("apply_diff")) {
                const QString file = ToolStringArg(args, "filename");
                if (file.isEmpty()) {
                    t.Invalid = true;
                    t.Message = Tr("AI wants to write a file but provided invalid parameters: ") +
                                arguments;
                } else {
                    t.Title = t.Message =
                        (name == QLatin1String("apply_diff") ? Tr("Receive File Changes")
                                                             : Tr("Receive File Content")) +
                        QStringLiteral(": ") + FileLink(file);
                }
            } else if (name == QLatin1String("user_choice")) {
                const QString fallback = Tr("AI wants to execute function: %1").arg(name);
                // A question without usable options is still shown, but it does not get tcChoice:
                // the chain at the end lets it fall through to tcAsk.
                if (args.is_object()) {
                    TJson copy = args;
                    options = StringList(GetJsonArrayParam(copy, "options").value_or(TJson()));
                }
                t.Title = t.Message = ToolStringArg(args, "question", fallback);
            } else {
                // An unknown function name is not an error here. It gets a general text and,
                // matching none of the consent rules below, ends as tcAsk.
                t.Message = Tr("AI wants to execute function: %1").arg(name);
                t.Title = t.Message;
            }
            if (!t.Invalid) {
                QStringList files;
                QStringList folders;
                NamedPaths(name, args, files, folders);
                Slot.OutsidePaths = OutsideOf(files, false) + OutsideOf(folders, true);
            }
        }
    } catch (const std::exception& E) {
        t.Invalid = true;
        t.Message = QString::fromUtf8(E.what());
    }

    Slot.FunctionName = name;
    Slot.Arguments = arguments;
    Slot.Options = options;
    Slot.CanStop = name == QLatin1String("search_content") || name == QLatin1String("glob");
    // Neither text may stay empty on a card. A status_update whose message is all blanks trims to
    // nothing and is shown under its function name.
    if (t.Message.isEmpty())
        t.Message = t.Invalid ? QStringLiteral("Invalid tool request") : name;
    if (t.Title.isEmpty())
        t.Title = t.Message;
    Slot.Title = t.Title;
    Slot.Message = t.Message;
    // A tcInvalid call is answered with an error and does not run, so it carries no paths, and its
    // error text gets no addition about the project.
    if (t.Invalid)
        Slot.OutsidePaths.clear();
    // A call that reaches outside the project is always asked for, and says where it reaches.
    if (!Slot.OutsidePaths.isEmpty())
        Slot.Message += QStringLiteral(" (") + Tr("outside the project:") + u' ' +
                        Slot.OutsidePaths.join(QStringLiteral(", ")) + u')';

    const int read = AppSettings.AIToolsReadPermission;
    const int search = AppSettings.AIToolsSearchPermission;
    const int browse = AppSettings.AIToolsBrowsePermission;
    // The first matching rule wins, so the order carries meaning. Outside paths come before the
    // write and permission rules: read_file on a path outside the base folder ends as tcAsk even
    // with a read setting of 2, and so does a write. Inside it, a write gets tcAuto without
    // looking at the three settings, and the search and browse functions get tcAuto at the value 2
    // of their own setting.
    if (t.Invalid)
        Slot.Consent = tcInvalid;
    else if (name == QLatin1String("ide_info") || name == QLatin1String("status_update"))
        Slot.Consent = tcNone;
    else if (name == QLatin1String("user_choice") && !options.isEmpty())
        Slot.Consent = tcChoice;
    else if (!Slot.OutsidePaths.isEmpty())
        Slot.Consent = tcAsk;
    else if (name == QLatin1String("write_entire_file") || name == QLatin1String("apply_diff"))
        Slot.Consent = tcAuto;
    else if ((name == QLatin1String("read_file") && read == 2) ||
             ((name == QLatin1String("search_content") ||
               name == QLatin1String("search_php_symbols")) &&
              search == 2) ||
             ((name == QLatin1String("glob") || name == QLatin1String("list_files")) &&
              browse == 2))
        Slot.Consent = tcAuto;
    else
        Slot.Consent = tcAsk;
}
