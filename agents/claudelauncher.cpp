/*
 * Finds the Claude Code command-line program, prepares what it reads at startup and runs it in a
 * terminal panel, or in an external console when no panel is available. LaunchClaudeCode drives
 * the sequence: locate the program or offer an install, start the IDE's servers, write the
 * context, MCP and settings files, then assemble the arguments and choose a panel. The file
 * writers return a path, and an empty path makes the launch drop the matching option instead of
 * stopping. Dialogs, panels and links go through small wrappers that consult one shared set of
 * hooks first, so the same flow can run without real windows.
 */
#include "agents/claudelauncher.h"

#include "agents/agenttools.h"
#include "agents/claudecodehttp.h"
#include "agents/claudecodemcp.h"
#include "agents/codexlauncher.h"
#include "assistant/aiidetools.h"
#include "commands/dataactions.h"
#include "commands/featureservices.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "terminal/agentlog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace {

using TAgentJson = nlohmann::ordered_json;

// The line end used for the context text and for lines added to the model list. The shell scripts
// are joined with a plain LF instead.
const QString AgentCrlf = QStringLiteral("\r\n");

// Where the vendor explains installing the agent, for those who cannot install it from here.
const char ClaudeProductPage[] = "https://docs.anthropic.com/en/docs/claude-code/setup";
const char ClaudeNpmPackage[] = "@anthropic-ai/claude-code";

// These names are fixed, so a new launch overwrites the files of the previous one. The hook paths
// are also written into the settings file, which is why WriteAgentSettings and the script files
// must use the same constants.
const char ContextFileName[] = "claudecode_context.md";
const char McpConfigFileName[] = "claudecode_mcp.json";
const char SettingsFileName[] = "claudecode_settings.json";
const char PreHookFileName[] = "claudecode_hook.sh";
const char PostHookFileName[] = "claudecode_posthook.sh";

// Gives an empty path when the user data folder is unknown. Callers may pass that on unchecked,
// because WriteLauncherFile turns an empty name into an error text.
QString AgentDataFile(const char* Name) {
    const QString folder = UserDataFolder();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QString::fromLatin1(Name));
}

// The JSON library takes its strings as UTF-8 std::string, so text from Qt passes through here
// before it is stored in a TAgentJson.
std::string AgentUtf8(const QString& Text) {
    return Text.toStdString();
}

// Writes Text as UTF-8 without byte-order mark; only this user may read it (the files hold the
// endpoint's token and the user's code). False with Error on failure.
bool WriteLauncherFile(const QString& FileName, const QString& Text, QString& Error) {
    if (FileName.isEmpty()) {
        Error = QStringLiteral("the user data folder is not known");
        return false;
    }
    // Creates missing parent folders first; mkpath also succeeds when the folder is already there.
    QDir().mkpath(QFileInfo(FileName).path());
    return WriteFileAtomic(FileName, Text.toUtf8(), true, Error);
}

// A text trimmed and, past 15000 characters, cut with a mark.
QString LimitAgentContextText(const QString& Text) {
    // Trimming comes before the length test, so surrounding blanks do not use up the limit. The
    // mark is added on top: a text of 15010 characters becomes its first 15000 plus the mark,
    // while one of exactly 15000 stays whole.
    QString t = Text.trimmed();
    if (t.size() > 15000)
        t = t.left(15000) + QStringLiteral("\r\n[...truncated by the IDE]");
    return t;
}

// The selected project, when one is selected and loads.
bool SelectedAgentProject(TProjectFolder& Project) {
    // Clears the caller's project first, so with no project selected it holds default values and
    // nothing left over. The name is tested before LoadProject, which is therefore not called with
    // an empty name.
    Project = TProjectFolder();
    return !AppSettings.SelectedProject.isEmpty() &&
           RemoteSites().LoadProject(AppSettings.SelectedProject, Project);
}

// The active document window with a local file and an editor, or none.
TChildForm* ActiveLocalDocument() {
    // The tests run in this order because each relies on the one before: a manager, a form, then
    // an editor and a name. A non-null result thus has an editor, which BuildLaunchContext uses
    // without checking again.
    TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    if (!form || !form->Editor() || form->FName.startsWith(u'*') ||
        IsRemoteDocumentName(form->FName))
        return nullptr;
    return form;
}

// Panel Ids run "claude", "claude2", "claude3" and so on; the first has no number.
// LaunchClaudeCode walks these Ids to find free and busy panels, so the pattern must stay the same
// in both of its loops.
QString ClaudeIdText(int Index) {
    return Index <= 1 ? QStringLiteral("claude") : QStringLiteral("claude%1").arg(Index);
}

// The prompt as the agent's last argument: one argument, line breaks as LF, after "--" so that
// a prompt beginning with "-" (a Markdown list) is not read as an option.
void AppendAgentPrompt(QStringList& Argv, const QString& Prompt) {
    // A blank prompt adds nothing, not even the "--". Callers must have added all their options
    // before this call, since whatever follows "--" is no longer read as an option.
    if (Prompt.trimmed().isEmpty())
        return;
    Argv << QStringLiteral("--") << EscapeAgentPrompt(Prompt, true);
}

// Maps the IDE's write permission setting to the value for --permission-mode. Values other than 0
// and 2 share the default branch, so an unexpected number does not switch on automatic acceptance
// of edits.
QString AgentPermissionMode() {
    switch (AppSettings.AIToolsWritePermission) {
    case 0:
        return QStringLiteral("plan");
    case 2:
        return QStringLiteral("acceptEdits");
    default:
        return QStringLiteral("manual");
    }
}

// A path inside single quotes for a POSIX shell script.
QString AgentShellQuoted(const QString& Text) {
    QString quoted = Text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

// Both tests are needed: folders normally carry the execute permission too, so isExecutable alone
// would accept a folder that has the program's name.
bool IsAgentProgramFile(const QString& Path) {
    const QFileInfo info(Path);
    return info.isFile() && info.isExecutable();
}

// ---- shared by both launchers ------------------------------------------------------------------

TAgentLaunchHooks& AgentLaunchHooks() {
    // One object for the whole process, created on first use and returned by reference, so a hook
    // set through it takes effect in the wrappers below. A wrapper whose hook is empty uses the
    // real terminal, message box or link function.
    static TAgentLaunchHooks hooks;
    return hooks;
}

bool AgentTerminalAvailable() {
    const auto& hook = AgentLaunchHooks().TerminalAvailable;
    return hook ? hook() : IsTerminalAvailable();
}

// Without a panel of this Id the default state is returned. LaunchClaudeCode reads Exists before
// it trusts Busy or Profile, which are filled in only for a panel that was found.
TAgentPanelState AgentPanelState(const QString& Id) {
    if (const auto& hook = AgentLaunchHooks().PanelState)
        return hook(Id);
    TAgentPanelState state;
    if (TpnTerminal* panel = FindTerminalPanel(Id)) {
        state.Exists = true;
        state.Busy = panel->SessionBusy();
        state.Profile = panel->Profile();
    }
    return state;
}

void OpenAgentPanel(const TTerminalProfile& Profile, bool KeepBusy) {
    // Logged ahead of the choice between hook and real panel, so the log shows the request in both
    // cases.
    WriteAgentLog(QStringLiteral("terminal panel %1: %2").arg(Profile.Id, Profile.Title));
    if (const auto& hook = AgentLaunchHooks().OpenPanel)
        hook(Profile, KeepBusy);
    else
        OpenTerminalPanel(Profile, KeepBusy);
}

// True only for an explicit Yes; closing the box counts as a refusal, so callers can start an
// install or open a page on the result alone.
bool AskAgentQuestion(const QString& Question) {
    if (const auto& hook = AgentLaunchHooks().AskYesNo)
        return hook(Question);
    return QMessageBox::question(QApplication::activeWindow(), AppTitle, Question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ShowAgentError(const QString& Text) {
    if (const auto& hook = AgentLaunchHooks().ShowError)
        hook(Text);
    else
        QMessageBox::critical(QApplication::activeWindow(), AppTitle, Text);
}

bool OpenAgentAddress(const QString& Address) {
    if (const auto& hook = AgentLaunchHooks().OpenAddress)
        return hook(Address);
    return OpenLinkAddress(Address, QApplication::activeWindow());
}

// The install and the search must agree on this folder: AgentInstallProfile passes it to npm as
// --prefix, and FindAgentProgram looks in its bin folder. Changing it in one place only would
// leave a fresh install unfound.
QString AgentInstallPrefix() {
    return QDir::homePath() + QStringLiteral("/.local");
}

TTerminalProfile AgentInstallProfile(const QString& Id, const QString& Title, const QString& Npm,
                                     const char* Package, const QString& Program,
                                     const QString& AgentName) {
    TTerminalProfile profile;
    profile.Id = Id;
    profile.Title = Title;
    profile.WorkDir = QDir::homePath();
    // npm's own global folder is under /usr on Debian, which a normal user cannot write: the
    // agent goes into ~/.local instead, whose bin folder FindAgentProgram looks in first. sh only
    // runs npm and then says where the program went; every value reaches it as an argument.
    const QString prefix = AgentInstallPrefix();
    // The three values are filled in by one arg call, so a "%1" that happens to occur in the home
    // path is not taken for a placeholder.
    const QString installed = QStringLiteral("%1 was installed for this user as %2/bin/%3.")
                                  .arg(AgentName, prefix, Program);
    // The argument after the script becomes $0 ("sh"), so npm's path is $1, the prefix $2, the
    // package $3 and the closing message $4. Because they are quoted parameters and not part of
    // the script text, blanks or quotes in a path cannot change the command. The "&&" keeps the
    // message from appearing when npm fails.
    profile.Argv =
        QStringList{QStringLiteral("/bin/sh"),
                    QStringLiteral("-c"),
                    QStringLiteral(R"("$1" install -g --prefix "$2" "$3" && printf '\n%s\n' "$4")"),
                    QStringLiteral("sh"),
                    Npm,
                    prefix,
                    QString::fromLatin1(Package),
                    installed};
    profile.ShiftEnterNewline = false;
    profile.ThemeMode = ttmFollowIde;
    return profile;
}

// Searches from the most specific place to the most general: the IDE's own install folder, then
// PATH, then usual npm folders that PATH may not name. The first hit wins, so a copy in
// ~/.local/bin takes precedence over another version on PATH. An empty result means the program
// was not found.
QString FindAgentProgram(const QString& Name) {
    const QString home = QDir::homePath();
    // Where the install offers put the agents.
    const QString local = AgentInstallPrefix() + QStringLiteral("/bin/") + Name;
    if (IsAgentProgramFile(local))
        return local;
    const QString found = QStandardPaths::findExecutable(Name);
    if (!found.isEmpty())
        return found;
    QStringList folders;
    // A prefix set by the user is tried before the two fixed folders. When the variable is unset
    // it must be skipped, or the candidate would become "/bin" plus the name.
    const QString npmPrefix = qEnvironmentVariable("NPM_CONFIG_PREFIX");
    if (!npmPrefix.isEmpty())
        folders << npmPrefix + QStringLiteral("/bin");
    folders << home + QStringLiteral("/.npm-global/bin") << QStringLiteral("/usr/local/bin");
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(Name);
        if (IsAgentProgramFile(candidate))
            return candidate;
    }
    return QString();
}

bool RunExternalConsole(const TTerminalProfile& Profile, QString& Error) {
    const QString emulator = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (emulator.isEmpty()) {
        Error = QStringLiteral("No terminal emulator (x-terminal-emulator) was found.");
        return false;
    }
    // The variables go to the new program only; the program's own environment stays as it is.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Names and values are parallel lists paired by index; the loop ends with the shorter one, so
    // a name without a value is left out. An inserted name replaces a variable of the same name
    // from the system environment.
    for (qsizetype i = 0; i < Profile.EnvNames.size() && i < Profile.EnvValues.size(); ++i)
        env.insert(Profile.EnvNames[i], Profile.EnvValues[i]);
    QProcess process;
    process.setProgram(emulator);
    // The emulator takes what follows -e as the command to run, so Profile.Argv has to come last,
    // after the title.
    process.setArguments(QStringList{QStringLiteral("-T"), Profile.Title, QStringLiteral("-e")} +
                         Profile.Argv);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(Profile.WorkDir);
    qint64 pid = 0;
    // Detached, because process is a local object: destroying a QProcess that was started normally
    // would kill the console when this function returns. Success means that the emulator started
    // and says nothing about the agent inside it.
    if (!process.startDetached(&pid)) {
        Error = process.errorString();
        return false;
    }
    WriteAgentLog(QStringLiteral("console started: %1 (pid %2)").arg(Profile.Title).arg(pid));
    return true;
}

// ---- the Claude Code launcher ------------------------------------------------------------------

bool IsClaudeCodeEngineSelected() {
    // An exact comparison, letter case included, with the same text that UpdateAgentEngines adds
    // to the model list. The two must be changed together.
    return AppSettings.AIEngine == QLatin1String("Claude Code");
}

// The user's own text takes precedence over the text of the action. An action without a default
// gives an empty string, which LaunchClaudeCode treats as having no prompt.
QString DefaultSelectionPrompt(const QString& Prompt, int Action) {
    const QString trimmed = Prompt.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    switch (Action) {
    case 3:
        return QStringLiteral("Check the code I have selected in the IDE for errors and problems.");
    case 4:
        return QStringLiteral("Explain the code I have selected in the IDE.");
    case 5:
        return QStringLiteral("Simplify the code I have selected in the IDE.");
    case 6:
        return QStringLiteral("Add explanatory comments to the code I have selected in the IDE.");
    default:
        return QString();
    }
}

// Shows the engine's menu action and adds its name to the model list. It can be called repeatedly,
// since a name already in the list is not added again. The list is extended even when the action
// does not exist.
static void AddEngine(const QString& Engine, const char* ActionName) {
    if (TDataActions* actions = DataActions())
        if (QAction* action = actions->Action(QString::fromLatin1(ActionName)))
            action->setVisible(true);
    // Splitting into lines makes the test compare whole names, so a longer name that merely
    // contains this one does not count. The two-character line end stands first in the pattern;
    // otherwise a CRLF would be split twice and yield an empty line.
    const QStringList lines =
        AIModelListText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!lines.contains(Engine))
        AIModelListText += AgentCrlf + Engine;
}

void UpdateCodexEngine() {
    AddEngine(QStringLiteral("OpenAI Codex"), "ActAICodex");
}

void UpdateAgentEngines() {
    UpdateCodexEngine();
    AddEngine(QStringLiteral("Claude Code"), "ActAIClaudeCode");
}

// The key appears in two files, as the server's name in the MCP config and after "mcp__" in the
// permission rule of the settings. Both take it from here, because the rule applies only when the
// names agree. The result is in lower case and has no blanks.
QString AgentMcpServerKey() {
    // The product's name, not the window title: the key stays the same across versions.
    return QStringLiteral("Corvel PHP").toLower().remove(u' ') + QStringLiteral("-ide");
}

// The prompt goes to the agent as one argument of its own, never through a shell's command line:
// double quotes and trailing backslashes need no escaping and stay as the user wrote them.
QString EscapeAgentPrompt(const QString& Prompt, bool KeepLineBreaks) {
    QString text = Prompt.trimmed();
    if (KeepLineBreaks) {
        // CRLF is replaced before single CR, otherwise one line break would turn into two.
        // "a\r\nb" thus becomes two lines separated by one LF.
        text.replace(AgentCrlf, QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    } else {
        // This is a visible backslash and "n" between blanks, not a line break: "a\r\nb" becomes
        // "a \n b" on one line. As it holds no real CR or LF, the later replacements leave it
        // alone.
        const QString oneLine = QStringLiteral(" \\n ");
        text.replace(AgentCrlf, oneLine);
        text.replace(u'\r', oneLine);
        text.replace(u'\n', oneLine);
    }
    return text;
}

QString FindClaudeCli() {
    return FindAgentProgram(QStringLiteral("claude"));
}

// Tries the selected project's root folder, then the folder of the active local document, then the
// home folder. A chosen folder that does not exist is replaced by the home folder directly, so the
// agent is not started in a missing directory.
QString ClaudeWorkDir() {
    QString folder;
    TProjectFolder project;
    if (SelectedAgentProject(project))
        folder = project.RootFolder;
    if (folder.isEmpty())
        if (TChildForm* form = ActiveLocalDocument())
            folder = QFileInfo(form->FName).absolutePath();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder.clear();
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

// Builds a Markdown text in which a section is left out when it has nothing to show; Workspace is
// always present. An empty line precedes each heading after the first. The agent's name goes into
// the introduction and also decides whether the selection is shortened.
QString BuildLaunchContext(const QString& AgentName) {
    QStringList lines;
    lines << QStringLiteral("# IDE launch context")
          << QStringLiteral("Generated by ") + AppTitle + QStringLiteral(" when this ") +
                 AgentName + QStringLiteral(" session was launched.")
          << QStringLiteral("This is a snapshot - use the IDE MCP tools for current editor state.");
    lines << QString() << QStringLiteral("## Workspace");
    TProjectFolder project;
    const bool hasProject = SelectedAgentProject(project);
    if (hasProject)
        lines << QStringLiteral("- IDE project \"") + AppSettings.SelectedProject +
                     QStringLiteral("\", root folder: ") + project.RootFolder;
    else
        lines << QStringLiteral("- No IDE project open; working folder: ") + AgentWorkspaceRoot();

    if (TChildForm* form = ActiveLocalDocument()) {
        TEasyEdit* editor = form->Editor();
        lines << QString() << QStringLiteral("## Active file")
              << QStringLiteral("- ") + form->FName;
        if (!editor->SelAvail()) {
            lines << QStringLiteral("- Cursor at line %1").arg(editor->CurrentPosition().y() + 1);
        } else {
            const QRect selected = editor->SelRect();
            const int first = std::min(selected.top(), selected.bottom());
            const int last = std::max(selected.top(), selected.bottom());
            QString selection = editor->SelText();
            // For Claude Code a long selection is cut to its first 600 characters plus a mark; for
            // another agent name it goes in whole. The line range below still describes the full
            // selection, so the agent can read the rest from the file.
            if (AgentName == QLatin1String("Claude Code") && selection.size() > 600)
                selection = selection.left(600) + QStringLiteral("\r\n[...selection truncated]");
            lines << QStringLiteral("- User selection: lines %1-%2").arg(first + 1).arg(last + 1)
                  << QStringLiteral("```") << selection << QStringLiteral("```");
        }
    }

    const QString open = GetOpenDocumentsList(1500);
    if (!open.isEmpty())
        lines << QString() << QStringLiteral("## Files open in the IDE") << open;

    if (hasProject && !project.ProjectContext.trimmed().isEmpty())
        lines << QString()
              << QStringLiteral("## Project context (set by the user in the IDE project settings)")
              << LimitAgentContextText(project.ProjectContext);

    if (!AppSettings.AIUserContext.trimmed().isEmpty())
        lines << QString()
              << QStringLiteral("## User preferences (set by the user in the IDE AI settings)")
              << QStringLiteral("Always honor communication-style preferences; apply technical "
                                "preferences to implementation tasks.")
              << LimitAgentContextText(AppSettings.AIUserContext);
    return lines.join(AgentCrlf) + AgentCrlf;
}

// Returns the path only after a successful write. On failure the empty result makes
// AgentSystemPrompt leave out the sentence that sends the agent to this file. The log gets the
// length, not the user's text.
QString WriteLaunchContextFile() {
    const QString path = AgentDataFile(ContextFileName);
    const QString text = BuildLaunchContext(QStringLiteral("Claude Code"));
    QString error;
    if (!WriteLauncherFile(path, text, error)) {
        WriteAgentLog(QStringLiteral("launch context write FAILED: ") + error);
        return QString();
    }
    WriteAgentLog(
        QStringLiteral("launch context written: %1 (%2 chars)").arg(path).arg(text.size()));
    return path;
}

// The script reads the event from standard input and turns real line breaks into blanks, so that
// the line-based tools see a single line. An event for another tool, or one without a command,
// ends with exit 0 and no output, which leaves the decision to the agent's normal rules. A denial
// also exits with 0, because the refusal is carried by the printed JSON. A key counts only when no
// backslash stands before its quote, so JSON quoted inside a command is not mistaken for the
// event's own fields.
QString PreToolUseHookScript() {
    // The command is matched on the JSON text of the event: escaped line breaks and tabs count
    // as blanks, escaped quotes as quotes. The patterns of sed and awk ignore letter case.
    const QStringList lines{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("# Claude Code PreToolUse hook, generated by ") + AppTitle + u'.',
        QStringLiteral("# Denies in-place shell file editing so edits go through the IDE-aware "
                       "tools."),
        QStringLiteral("raw=$(cat | tr '\\n\\r' '  ')"),
        QStringLiteral("printf '%s' \"$raw\" | grep -Eq "
                       "'(^|[^\\\\])\"tool_name\"[[:space:]]*:[[:space:]]*\"Bash\"' || exit 0"),
        QStringLiteral(
            "cmd=$(printf '%s' \"$raw\" | sed -n -E "
            "'s/.*(^|[^\\\\])\"command\"[[:space:]]*:[[:space:]]*\"(([^\"\\\\]|\\\\.)*)\".*/"
            "\\2/p' | sed -e 's/\\\\[ntr]/ /g' -e 's/\\\\\"/\"/g')"),
        QStringLiteral("[ -n \"$cmd\" ] || exit 0"),
        QStringLiteral("deny() {"),
        QStringLiteral(
            "  printf '%s\\n' '{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\","
            "\"permissionDecision\":\"deny\",\"permissionDecisionReason\":\"In-place "
            "shell file editing (sed -i / awk inplace / perl -i) is disabled in this IDE "
            "session because it bypasses the IDE. Use the dedicated Edit or Write tools "
            "instead.\"}}'"),
        QStringLiteral("  exit 0"),
        QStringLiteral("}"),
        // The rest of one command: quoted text may hold "|", ";" and "&" (a script's "s/a/b/;
        // s/c/d/" before a trailing -i), unquoted they end the command (a grep -i after a pipe
        // is not the editor's option).
        QStringLiteral("r=\"([^|;&'\\\"]|'[^']*'|\\\"[^\\\"]*\\\")*\""),
        // A name ends at a word boundary: /usr/bin/sed counts, used or perlcritic do not.
        QStringLiteral("b='(^|[^[:alnum:]_])'"),
        // sed: -i anywhere among the options, alone or bundled after options that take no
        // argument (-ni, -Ei, -i.bak, -ibak, "-ie" is -i with the suffix "e"), or --in-place;
        // awk and gawk: the inplace extension however it is loaded.
        QStringLiteral("for p in \\"),
        QStringLiteral("  \"${b}sed(\\.exe)?([[:space:]]$r)?[[:space:]]-[bEnrsuz]*i\" \\"),
        QStringLiteral("  \"${b}sed(\\.exe)?[[:space:]]$r--in-place\" \\"),
        QStringLiteral("  \"${b}g?awk(\\.exe)?[[:space:]]$r(-i[[:space:]]*|--include[=[:space:]]+)"
                       "['\\\"]?inplace\""),
        QStringLiteral("do"),
        QStringLiteral("  printf '%s\\n' \"$cmd\" | grep -Eiq \"$p\" && deny"),
        QStringLiteral("done"),
        // perl and ruby, where the letter case matters (-I names a library folder): -i alone or
        // bundled after switches that take no argument (-pi, -0pi, -lpi, -pie, -i.bak).
        QStringLiteral("p=\"${b}(perl|ruby)[0-9.]*(\\.exe)?([[:space:]]$r)?[[:space:]]"
                       "-[0-9acdlnpsStTuUvwWXy]*i\""),
        QStringLiteral("printf '%s\\n' \"$cmd\" | grep -Eq \"$p\" && deny"),
        QStringLiteral("exit 0"),
    };
    // Joined with LF because a POSIX shell would take a CR before the line break as part of the
    // command.
    return lines.join(u'\n') + u'\n';
}

// The note is handed over once: the script reads the file, deletes it and then prints it, so the
// next edit does not report it again. A missing or empty note produces no output. Backslashes are
// escaped before quotes and tabs, or the backslashes added for those would be doubled. The note is
// an argument of printf, not part of its format, so a "%" in it stays as it is.
QString PostToolUseHookScript(const QString& NoteFile) {
    const QStringList lines{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("# Claude Code PostToolUse hook, generated by ") + AppTitle + u'.',
        QStringLiteral("# Feeds IDE diff-dialog outcomes back to the model as additionalContext."),
        QStringLiteral("cat > /dev/null"),
        QStringLiteral("f=") + AgentShellQuoted(NoteFile),
        QStringLiteral("[ -f \"$f\" ] || exit 0"),
        // The note as a JSON string: backslashes and quotes escaped, tabs and carriage returns
        // as escapes, other control characters dropped, the lines joined by "\n".
        QStringLiteral(
            "note=$(tr -d '\\000-\\010\\013\\014\\016-\\037' < \"$f\" | "
            "sed -e 's/\\\\/\\\\\\\\/g' -e 's/\"/\\\\\"/g' "
            "-e \"s/$(printf '\\t')/\\\\\\\\t/g\" -e \"s/$(printf '\\r')/\\\\\\\\r/g\" | "
            "sed -e ':a' -e 'N' -e '$!ba' -e 's/\\n/\\\\n/g')"),
        QStringLiteral("rm -f \"$f\""),
        QStringLiteral("[ -n \"$note\" ] || exit 0"),
        QStringLiteral("printf '{\"hookSpecificOutput\":{\"hookEventName\":\"PostToolUse\","
                       "\"additionalContext\":\"%s\"}}\\n' \"$note\""),
        QStringLiteral("exit 0"),
    };
    return lines.join(u'\n') + u'\n';
}

// Writes the two hook scripts first and the settings that refer to them last, so the settings
// never name a script whose write failed. A failure at any step gives an empty path, and
// LaunchClaudeCode then starts the agent without --settings, thus without these hooks and
// permission rules.
QString WriteAgentSettings() {
    const QString note = AgentEditNoteFileName().isEmpty()
                             ? AgentDataFile("claudecode_editnote.txt")
                             : AgentEditNoteFileName();
    // Removes a note left from before, since the first edit of the new session would otherwise
    // report its outcome to the model.
    if (QFileInfo::exists(note))
        QFile::remove(note);
    const QString preHook = AgentDataFile(PreHookFileName);
    const QString postHook = AgentDataFile(PostHookFileName);
    QString error;
    if (!WriteLauncherFile(preHook, PreToolUseHookScript(), error) ||
        !WriteLauncherFile(postHook, PostToolUseHookScript(note), error)) {
        WriteAgentLog(QStringLiteral("hook script write FAILED: ") + error);
        return QString();
    }
    const QString context = AgentDataFile(ContextFileName);
    const QString key = AgentMcpServerKey();
    TAgentJson settings = TAgentJson::object();
    // Builds the nested shape of a hook entry: an array with one object that holds the matcher and
    // an array with one command. The arrays are made explicitly so that the braces cannot be read
    // as a plain copy of the single element. Running the script through sh means the file needs no
    // execute permission.
    const auto hook = [](const QString& Matcher, const QString& Script) {
        TAgentJson command = TAgentJson::object();
        command["type"] = "command";
        command["command"] = AgentUtf8(QStringLiteral("sh ") + QuoteIfNeeded(Script));
        TAgentJson entry = TAgentJson::object();
        entry["matcher"] = AgentUtf8(Matcher);
        entry["hooks"] = TAgentJson::array({command});
        return TAgentJson::array({entry});
    };
    // The matcher limits when the agent runs a script: the first before shell commands, the second
    // after the edit tools named here. Indexing with a missing key creates the object, so "hooks"
    // needs no setup.
    settings["hooks"]["PreToolUse"] = hook(QStringLiteral("Bash"), preHook);
    settings["hooks"]["PostToolUse"] = hook(QStringLiteral("Edit|Write|MultiEdit"), postHook);
    settings["theme"] = DarkInterfaceActive ? "dark" : "light";
    // "//" marks an absolute path in a rule; ours starts with its own "/".
    QString p = context;
    p.replace(u'\\', u'/');
    const QString absolute = p.startsWith(u'/') ? u'/' + p : QStringLiteral("//") + p;
    settings["permissions"]["allow"] = TAgentJson::array(
        {AgentUtf8(QStringLiteral("Read(") + absolute + u')'),
         AgentUtf8(QStringLiteral("Read(") + p + u')'), AgentUtf8(QStringLiteral("mcp__") + key)});
    const QString path = AgentDataFile(SettingsFileName);
    if (!WriteLauncherFile(path, QString::fromStdString(settings.dump(2)), error)) {
        WriteAgentLog(QStringLiteral("settings write FAILED: ") + error);
        return QString();
    }
    WriteAgentLog(QStringLiteral("settings file written: ") + path);
    return path;
}

// Needs an endpoint that already has its port, so StartAgentServers has to run first. Without an
// endpoint or with port 0 nothing is written and the agent starts without the IDE's tools. The
// address is the loopback one, and the token travels in a request header.
QString WriteAgentMcpConfig() {
    TClaudeCodeHttpMcp* endpoint = CurrentAgentHttpEndpoint();
    if (!endpoint || endpoint->Port() == 0)
        return QString();
    TAgentJson server = TAgentJson::object();
    server["type"] = "http";
    server["url"] = AgentUtf8(QStringLiteral("http://127.0.0.1:%1/mcp").arg(endpoint->Port()));
    server["headers"]["x-ide-auth"] = AgentUtf8(endpoint->Token());
    TAgentJson config = TAgentJson::object();
    config["mcpServers"][AgentUtf8(AgentMcpServerKey())] = server;
    // Written without indentation, which also keeps the log entry below on a single line.
    const QString json = QString::fromStdString(config.dump());
    const QString path = AgentDataFile(McpConfigFileName);
    QString error;
    if (!WriteLauncherFile(path, json, error)) {
        WriteAgentLog(QStringLiteral("mcp-config write FAILED: ") + error);
        return QString();
    }
    // The token stays out of the log.
    QString logged = json;
    // An empty token must be skipped, because replacing an empty string would insert the stars
    // between all the characters of the text.
    if (!endpoint->Token().isEmpty())
        logged.replace(endpoint->Token(), QStringLiteral("***"));
    WriteAgentLog(QStringLiteral("mcp-config written: ") + path + QStringLiteral(" -> ") + logged);
    return path;
}

// The text is passed as one argument, so its quotes and backticks need no escaping. The bracket
// form for quick replies is described to the model as the format the IDE turns into buttons;
// changing it here means changing the code that recognises it as well. The context file is
// mentioned only when its path is not empty.
QString AgentSystemPrompt(const QString& ContextFile) {
    QString text = QStringLiteral(
        "Always prefer your dedicated tools over the shell: Read for reading files, Edit/Write "
        "for editing, Glob for finding/listing files, Grep for searching content. Use shell "
        "commands only for what those tools cannot do (builds, tests, package managers, running "
        "programs) - never to read, edit, list or search files (no sed, awk, grep, find, cat, dir "
        "or echo redirection). In general run the plainest command that does the job: no "
        "pipelines, combined one-liners or PowerShell cmdlet constructs where a short simple "
        "command exists, even at some cost in efficiency or output precision. The user reads "
        "every command in a narrow terminal - short readable commands over clever ones. When you "
        "end a reply by offering choices, options or a decision, list each option at the very "
        "end, each on its own line, wrapped in markdown inline code, in the exact format "
        "`[\U0001F4AC option text]` (one space after the symbol). The IDE renders these as "
        "clickable button-like quick replies that send the option text back verbatim as the next "
        "user message - so make each option text self-explanatory on its own (e.g. "
        "`[\U0001F4AC Yes, apply the fix]` or `[\U0001F4AC Skip this file]`, not just a bare "
        "number or word that only makes sense next to your question). Keep each under 6 words, "
        "offer at most 6, and include them whenever you ask a would-you-like-me-to style "
        "question.");
    if (!ContextFile.isEmpty())
        text += QStringLiteral(" At the start of the session read the IDE launch context file '") +
                ContextFile +
                QStringLiteral("' - it lists the files open in the IDE, the current selection, "
                               "project notes and user preferences. Honor it like project "
                               "memory.");
    return text;
}

// Installing from here needs both a terminal panel and npm; if either is missing, the user is
// offered the web page instead. Declining the install ends the matter without a second question.
// The agent is not started afterwards, as the user must log in first and then use the menu again.
void OfferClaudeInstall() {
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    if (AgentTerminalAvailable() && !npm.isEmpty()) {
        if (!AskAgentQuestion(QStringLiteral(
                "Claude Code CLI was not found on this computer.\r\n\r\nInstall it now? The "
                "official installer will run in the terminal panel; afterwards log in with your "
                "own Anthropic account and use the menu again.")))
            return;
        // This Id is not one that ClaudeIdText produces, so the install panel is not counted as a
        // session when LaunchClaudeCode looks for busy ones.
        OpenAgentPanel(AgentInstallProfile(QStringLiteral("claude-install"),
                                           QStringLiteral("Install Claude Code"), npm,
                                           ClaudeNpmPackage, QStringLiteral("claude"),
                                           QStringLiteral("Claude Code")),
                       false);
        return;
    }
    const QString page = QString::fromLatin1(ClaudeProductPage);
    if (AskAgentQuestion(QStringLiteral("Claude Code CLI was not found on this computer.\r\n\r\n"
                                        "Install it from ") +
                         page +
                         QStringLiteral(" and log in with your own Anthropic account, then try "
                                        "again.\r\n\r\nOpen the installation page now?")))
        OpenAgentAddress(page);
}

// Starts a session with the given prompt, or with a blank prompt returns to a session that is
// still busy. The options are gathered once and serve both the panel and the external console. The
// prompt is appended last in both cases.
void LaunchClaudeCode(const QString& Prompt) {
    const QString exe = FindClaudeCli();
    if (exe.isEmpty()) {
        WriteAgentLog(QStringLiteral("claude not found"));
        OfferClaudeInstall();
        return;
    }
    const QString workDir = ClaudeWorkDir();
    // Must come before the MCP config and the environment variables, which both depend on the
    // running servers' ports.
    StartAgentServers();

    QStringList argv{exe};
    // The context file is written before the system prompt is built, because the prompt contains
    // its path.
    const QString contextFile = WriteLaunchContextFile();
    argv << QStringLiteral("--append-system-prompt") << AgentSystemPrompt(contextFile);
    const QString mcpConfig = WriteAgentMcpConfig();
    if (!mcpConfig.isEmpty())
        argv << QStringLiteral("--mcp-config") << mcpConfig;
    const QString settings = WriteAgentSettings();
    if (!settings.isEmpty())
        argv << QStringLiteral("--settings") << settings;
    argv << QStringLiteral("--permission-mode") << AgentPermissionMode();

    QStringList envNames, envValues;
    // The port is announced only while the server runs; otherwise both lists stay empty and the
    // agent gets no variables for the IDE connection.
    if (IsAgentServerRunning()) {
        envNames << QStringLiteral("ENABLE_IDE_INTEGRATION")
                 << QStringLiteral("CLAUDE_CODE_SSE_PORT");
        envValues << QStringLiteral("true") << QString::number(AgentServerPort());
    }
    const bool hasPrompt = !Prompt.trimmed().isEmpty();

    if (AgentTerminalAvailable()) {
        // The first busy panel, walking up to the first Id that has none.
        QString busyId;
        TAgentPanelState busy;
        // Stops at the first Id without a panel, so busy panels after a gap are not seen: with
        // "claude" closed and "claude2" busy, busyId stays empty.
        for (int i = 1; i <= 20; ++i) {
            const TAgentPanelState state = AgentPanelState(ClaudeIdText(i));
            if (!state.Exists)
                break;
            if (state.Busy) {
                busyId = ClaudeIdText(i);
                busy = state;
                break;
            }
        }
        // A prompt needs a panel that is not in the middle of other work, so it does not go to the
        // busy one. Without a prompt, a new session is opened only when the walk found none busy.
        if (hasPrompt || busyId.isEmpty()) {
            QString id = ClaudeIdText(20);
            for (int i = 1; i <= 20; ++i) {
                const TAgentPanelState state = AgentPanelState(ClaudeIdText(i));
                // Takes the first Id that is unused or whose session has ended. With "claude" busy
                // and no "claude2", a prompt goes to "claude2"; with "claude" idle, that panel is
                // reused.
                if (!state.Exists || !state.Busy) {
                    id = ClaudeIdText(i);
                    break;
                }
            }
            TTerminalProfile profile;
            profile.Id = id;
            profile.Title = AgentPanelTitle(QStringLiteral("Claude Code"), workDir);
            profile.TitleAfterCaption = true;
            profile.ShiftEnterNewline = true;
            profile.ThemeMode = ttmFollowIde;
            profile.WorkDir = workDir;
            profile.Argv = argv;
            AppendAgentPrompt(profile.Argv, Prompt);
            profile.EnvNames = envNames;
            profile.EnvValues = envValues;
            WriteAgentLog(
                QStringLiteral("launching Claude Code in panel %1, folder %2").arg(id, workDir));
            OpenAgentPanel(profile, false);
        } else {
            // Reopens the panel with the profile it was started with and asks to keep its session,
            // so the arguments built above are not used here.
            OpenAgentPanel(busy.Profile, true);
        }
        return;
    }

    // There are no panels to look through outside the IDE, so a new console is started on each
    // call, with or without a prompt. A start that fails is shown to the user, since no panel
    // would reveal it.
    TTerminalProfile profile;
    profile.Id = QStringLiteral("claude-external");
    profile.Title = QStringLiteral("Claude Code");
    profile.WorkDir = workDir;
    profile.Argv = argv;
    AppendAgentPrompt(profile.Argv, Prompt);
    profile.EnvNames = envNames;
    profile.EnvValues = envValues;
    QString error;
    if (!RunExternalConsole(profile, error))
        ShowAgentError(QStringLiteral("Failed to start Claude Code:\r\n") + error);
}

void OpenClaudeCodeSession() {
    // An empty prompt lets LaunchClaudeCode bring back a busy session instead of opening a second
    // one beside it.
    LaunchClaudeCode(QString());
}
