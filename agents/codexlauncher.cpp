/*
 * Finds the Codex program, gives each session its own local MCP server and starts the agent in a
 * terminal panel or, without panels, in an external console. A launch request settles the program,
 * the folder and a session Id, then LaunchCodex starts the server before the agent, because the
 * agent's arguments and environment carry that server's address and token. The user's prompt stays
 * off the command line: it goes to the server, and the fixed instructions tell the agent to fetch
 * it. The Id ties panel and server together, so reuse, restart and revocation all go by it.
 */
#include "agents/codexlauncher.h"

#include "agents/claudelauncher.h"
#include "agents/codexmcp.h"
#include "commands/featureservices.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "terminal/agentlog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace {

// Where the vendor explains installing the agent, for those without npm.
const char CodexProductPage[] = "https://developers.openai.com/codex/cli";
const char CodexNpmPackage[] = "@openai/codex";

QString CodexIdText(int Index) {
    return QStringLiteral("codex%1").arg(Index);
}

// Makes folders comparable as plain text: "/srv/app/../app/" becomes "/srv/app". Symbolic links
// are not resolved, so two routes to one folder still count as different.
QString CodexCleanFolder(const QString& Folder) {
    return QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
}

bool StartCodexSessionServer(const QString& Id, const QString& WorkDir, const QString& Request,
                             QString& Url, QString& Token) {
    if (const auto& hook = AgentLaunchHooks().StartCodexServer)
        return hook(Id, WorkDir, Request, Url, Token);
    return StartCodexServer(Id, WorkDir, Request, Url, Token);
}

bool HasLiveSessionServer(const QString& Id) {
    if (const auto& hook = AgentLaunchHooks().HasLiveCodexServer)
        return hook(Id);
    return HasLiveCodexServer(Id);
}

} // namespace

bool IsCodexEngineSelected() {
    return AppSettings.AIEngine == QLatin1String("OpenAI Codex");
}

// Also quotes the address inside the "-c" value, which Codex reads as TOML. The escapes used here
// are valid in both notations.
QString JsonQuote(const QString& Text) {
    QString out = QStringLiteral("\"");
    for (QChar c : Text) {
        switch (c.unicode()) {
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        default:
            if (c.unicode() < 32 || c.unicode() == 127)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

// CODEX_INSTALL_DIR is the folder that holds the program itself, and it wins over the usual
// search. When it has no runnable "codex", the search goes on as if it were unset.
QString FindCodexExecutable() {
    const QString installDir = qEnvironmentVariable("CODEX_INSTALL_DIR");
    if (!installDir.isEmpty()) {
        const QString candidate = QDir(installDir).filePath(QStringLiteral("codex"));
        if (IsAgentProgramFile(candidate))
            return candidate;
    }
    return FindAgentProgram(QStringLiteral("codex"));
}

QString CodexWorkDir() {
    // The same folder the Claude Code agent starts in, as a full path.
    return CodexCleanFolder(ClaudeWorkDir());
}

// Holds nothing of the user's request, only the order to call getLaunchContext for it. The server
// name quillmere_ide must match the one in CodexServerOption.
QString CodexInstructions() {
    return QStringLiteral("You are running inside ") + AppTitle +
           QStringLiteral(
               ". First call the quillmere_ide getLaunchContext tool and carry out the "
               "user request it contains. It includes the project, initial selection "
               "and user preferences. If no task is supplied, briefly say you are ready. "
               "Use getCurrentSelection for subsequent references to selected code, "
               "readDocument to read live editor buffers, and getDiagnostics for IDE errors. "
               "Use openDiff for proposed file changes: it shows an editable approval "
               "dialog and SAVES the accepted content itself. Do not write it again. "
               "Respect rejections and user modifications. Never overwrite unsaved "
               "editor changes with a disk-only version. Use absolute paths in IDE tools. "
               "Native Codex commands retain their own permissions and approvals.");
}

// Names the environment variable that holds the token rather than the token itself. That variable
// must be the one LaunchCodex sets, and x-ide-auth the header TCodexMcp checks. The tool timeout
// of 3600 s lies 1 ms above the server's CallTimeoutMs of 3599999, so a call can wait for a
// person's review.
QString CodexServerOption(const QString& Url) {
    return QStringLiteral("mcp_servers.quillmere_ide={url=") + JsonQuote(Url) +
           QStringLiteral(",env_http_headers={\"x-ide-auth\"=\"QUILLMERE_CODEX_IDE_TOKEN\"}"
                          ",startup_timeout_sec=30,tool_timeout_sec=3600,required=true}");
}

QString LaunchCodex(const QString& Exe, const QString& Id, const QString& WorkDir,
                    const QStringList& Files, const QString& Prompt) {
    QString request = Prompt;
    if (!Files.isEmpty()) {
        request += QStringLiteral("\r\n\r\nFiles attached by the user:");
        for (const QString& file : Files)
            request += QStringLiteral("\r\n") + file;
    }
    QString url, token;
    // Any earlier server of this Id is revoked by StartCodexServer, so a relaunch leaves the old
    // token useless.
    if (!StartCodexSessionServer(Id, WorkDir, request, url, token))
        return QStringLiteral("Could not start the Codex editor connection.");

    TTerminalProfile profile;
    profile.Id = Id;
    profile.Title = QStringLiteral("OpenAI Codex");
    profile.WorkDir = WorkDir;
    profile.ShiftEnterNewline = true;
    profile.ThemeMode = ttmFollowIde;
    // The token reaches the agent through its environment only, never its command line.
    profile.EnvNames << QStringLiteral("QUILLMERE_CODEX_IDE_TOKEN");
    profile.EnvValues << token;
    profile.Argv << Exe << QStringLiteral("--no-alt-screen") << QStringLiteral("-C") << WorkDir
                 << QStringLiteral("-c") << CodexServerOption(url);
    static const QStringList Pictures{QStringLiteral("png"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("webp")};
    for (const QString& file : Files) {
        const QFileInfo info(file);
        // Only existing pictures are passed as images. With "a.PNG" and "b.php" attached, both are
        // listed in the request, but only "a.PNG" gets an --image argument.
        if (info.exists() && Pictures.contains(info.suffix().toLower()))
            profile.Argv << QStringLiteral("--image") << file;
    }
    // After "--": without it the option list would take the instructions for another picture.
    profile.Argv << QStringLiteral("--") << CodexInstructions();
    WriteAgentLog(QStringLiteral("launching Codex in %1, folder %2").arg(Id, WorkDir));

    if (AgentTerminalAvailable()) {
        // Several agents stack as tabs: each names the folder it works in.
        profile.Title = AgentPanelTitle(profile.Title, WorkDir);
        profile.TitleAfterCaption = true;
        OpenAgentPanel(profile, false);
        return QString();
    }
    QString error;
    if (!RunExternalConsole(profile, error)) {
        // An external session has no panel whose end would revoke its server, so a failed start
        // has to do it here or the server would keep listening.
        RevokeCodexServer(Id);
        return error;
    }
    return QString();
}

void LaunchCodexSession(const QString& Prompt, const QStringList& Files) {
    const QString exe = FindCodexExecutable();
    if (exe.isEmpty()) {
        WriteAgentLog(QStringLiteral("codex not found"));
        OfferCodexInstall();
        return;
    }
    const QString workDir = CodexWorkDir();
    // Only a launch without a task may join a running session, since a server's request is fixed
    // when it is created.
    const bool plain = Prompt.trimmed().isEmpty() && Files.isEmpty();
    QString id;
    if (AgentTerminalAvailable()) {
        // Notes the first free Id but keeps looking for a session to reuse. With codex1 busy
        // elsewhere, codex2 free and codex3 busy in this folder with a live server, a plain launch
        // shows codex3, while one with a prompt starts codex2.
        for (int i = 1; i <= 20; ++i) {
            const QString candidate = CodexIdText(i);
            const TAgentPanelState state = AgentPanelState(candidate);
            if (state.Exists && state.Busy) {
                if (plain && HasLiveSessionServer(candidate) &&
                    CodexCleanFolder(state.Profile.WorkDir) == workDir) {
                    OpenAgentPanel(state.Profile, true);
                    return;
                }
            } else if (id.isEmpty()) {
                id = candidate;
            }
        }
    } else {
        // No panel can tell whether an Id is taken, so a random one keeps sessions apart. The
        // server recognises the prefix and does not tie its life to a panel.
        id = QStringLiteral("codex-external-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    QString error;
    if (id.isEmpty())
        error = QStringLiteral("All 20 Codex terminals are running. Exit a session first.");
    else
        error = LaunchCodex(exe, id, workDir, Files, Prompt);
    if (!error.isEmpty())
        ShowAgentError(QStringLiteral("Could not open OpenAI Codex:\r\n") + error);
}

void OpenCodexSession() {
    LaunchCodexSession(QString(), QStringList());
}

// The result says whether Id was a Codex session, not whether the restart worked: a failure is
// shown here and still gives true. The request starts empty, so the earlier task is not repeated.
bool RestartCodexSession(const QString& Id, const QString& WorkDir) {
    if (!Id.startsWith(QLatin1String("codex")) || Id == QLatin1String("codex-install") ||
        Id.startsWith(QLatin1String("codex-external-")))
        return false;
    const QString exe = FindCodexExecutable();
    const QString error = exe.isEmpty() ? QStringLiteral("The OpenAI Codex program was not found.")
                                        : LaunchCodex(exe, Id, WorkDir, QStringList(), QString());
    if (!error.isEmpty())
        ShowAgentError(QStringLiteral("Could not restart OpenAI Codex:\r\n") + error);
    return true;
}

// Does not go on to start a session: the install runs on its own in the terminal. It lands in
// ~/.local/bin, which FindAgentProgram searches, so the next launch finds it even when PATH lacks
// that folder.
void OfferCodexInstall() {
    if (!AskAgentQuestion(QStringLiteral(
            "OpenAI Codex CLI was not found. Install it now?\r\n\r\nThe official OpenAI installer "
            "will run in a terminal. When it finishes, open Codex again and sign in with your own "
            "ChatGPT account or API key.")))
        return;
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    if (npm.isEmpty()) {
        // Nothing here can install it: the vendor's page explains how.
        OpenAgentAddress(QString::fromLatin1(CodexProductPage));
        return;
    }
    const TTerminalProfile profile = AgentInstallProfile(
        QStringLiteral("codex-install"), QStringLiteral("Install OpenAI Codex"), npm,
        CodexNpmPackage, QStringLiteral("codex"), QStringLiteral("OpenAI Codex"));
    if (AgentTerminalAvailable()) {
        OpenAgentPanel(profile, false);
        return;
    }
    QString error;
    if (!RunExternalConsole(profile, error))
        ShowAgentError(QStringLiteral("Could not open OpenAI Codex:\r\n") + error);
}
