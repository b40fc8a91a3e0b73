/*
 * Answers the tool calls of one session bound to a working folder: some tools are handled here,
 * the rest go to an editor server object that the bridge owns. Paths that a tool acts on pass
 * ResolveSessionPath first, which throws TAgentToolError on a broken rule, while refusals found
 * later in a review come back as error results. ReviewAndSave puts an entry in the server's
 * ActiveDiffs before it shows a dialog. CancelRequest, called while that dialog is open, finds the
 * entry by request id, marks it and closes the dialog, so the two methods meet only through that
 * list.
 */
#include "agents/agentbridge.h"

#include "agents/agenttools.h"
#include "agents/claudecodemcp.h"
#include "assistant/aicodepreview.h"
#include "assistant/aifiletools.h"
#include "commands/viewcommands.h"
#include "documents/childform.h"
#include "documents/documentfiles.h"
#include "documents/documentservice.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "shell/globalsettings.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// readDocument reads no file past this size that is not open in the editor.
constexpr qint64 MaxSessionReadBytes = 8388608;

// Tools puts this in place of the server's own text for openDiff, because here ReviewAndSave does
// the saving. An agent that wrote its proposal again would undo what the user edited in the
// dialog.
const char* const SessionOpenDiffDescription =
    "Review proposed complete file contents in an editable IDE diff dialog. On acceptance the IDE "
    "SAVES the file and returns the actual saved contents. Do not write it again. On rejection no "
    "changes are applied. old_file_path and new_file_path must name the same file (also for new "
    "files). Use readDocument first to include any unsaved editor changes.";

// Parsed by Tools on each call, so the literal must stay valid JSON or parse throws there. It
// takes no arguments: Call answers from its LaunchContext parameter.
const char* const SessionLaunchContextTool =
    "{\"name\":\"getLaunchContext\",\"description\":\"Get this session's initial IDE state, full "
    "selected text, project notes, user preferences and original user request.\","
    "\"inputSchema\":{\"type\":\"object\",\"properties\":{}}}";

const char* const SessionReadDocumentTool =
    "{\"name\":\"readDocument\",\"description\":\"Read the full live editor buffer including "
    "unsaved changes, or read a project text file from disk. Use before proposing an "
    "edit.\",\"inputSchema\":{\"type\":\"object\",\"properties\":{\"filePath\":{\"type\":"
    "\"string\"}},\"required\":[\"filePath\"]}}";

// The live text of a document window, lines joined by LF.
QString SessionWindowText(TChildForm* Form) {
    auto& lines = Form->Editor()->Lines();
    QString text = lines.ToStringList().join(u'\n');
    // The join puts breaks only between lines, so the last one is added here: lines "a" and "b"
    // with a final break give "a\nb\n". The count test keeps an empty buffer from turning into a
    // lone line break.
    if (lines.FinalLineBreak() && lines.Count() > 0)
        text += u'\n';
    return text;
}

// The encoding found is dropped, as callers only compare or return the text. An exception from the
// decoder passes through to the caller.
QString SessionDiskText(const QString& Path) {
    TEncodingPtr encoding;
    bool recognised = false;
    return DecodeTextFile(Path, encoding, recognised);
}

// False for a folder or a pipe as well as for a missing path, so false alone does not mean that
// the name is free.
bool SessionFileExists(const QString& Path) {
    return QFileInfo(Path).isFile();
}

// A pipe, a device or a folder is never read or written as a document: opening a pipe would
// hold the program until something writes into it.
void RequireSessionFile(const QString& Path) {
    const QFileInfo info(Path);
    if (!info.exists())
        throw TAgentToolError(QStringLiteral("File not found: ") + Path);
    if (!info.isFile())
        throw TAgentToolError(QStringLiteral("Not a regular file: ") + Path);
}

// The session folder as a full path without trailing "/".
QString SessionFolder(const QString& WorkDir) {
    // A relative WorkDir is resolved against the process's current folder.
    QString dir = NormalizeLocalPath(QDir(WorkDir).absolutePath());
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

bool IsSessionEditorTool(const QString& Name) {
    // Built on the first call and kept. It holds the server's tools only, so Call has to answer
    // the bridge's own two tools before it asks here.
    static const QStringList names = [] {
        QStringList list;
        for (const TMcpJson& tool : TClaudeCodeMcpServer::BuildToolList())
            list << QString::fromStdString(tool.value("name", std::string()));
        return list;
    }();
    return names.contains(Name);
}

} // namespace

// With the folder "/x/proj", "src\a.php" becomes "/x/proj/src/a.php". The result is never empty: a
// path that breaks a rule throws instead.
QString ResolveSessionPath(const QString& WorkDir, const QString& Text) {
    const QString trimmed = Text.trimmed();
    if (trimmed.isEmpty())
        throw TAgentToolError(QStringLiteral("A file path is required."));
    // Tested before the join with the root, since "*.php" would then look like an ordinary file in
    // the session's folder.
    if (IsRemoteDocumentName(trimmed) || trimmed.startsWith(u'*'))
        throw TAgentToolError(QStringLiteral("This tool requires a named local file."));
    // Agents on every system may write Windows separators; here a path has only "/".
    QString path = trimmed;
    path.replace(u'\\', u'/');
    const QString root = SessionFolder(WorkDir);
    if (!path.startsWith(u'/'))
        path = root + u'/' + path;
    // Normalised before the comparisons below, which work on plain text and need both sides in the
    // same form.
    path = NormalizeLocalPath(path);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // Letter case counts: on this system "/x/Proj" and "/x/proj" are two folders.
    const QString prefix = root == QLatin1String("/") ? root : root + u'/';
    // The prefix ends in "/", so "/x/proj2/a.php" does not count as inside "/x/proj". A root of
    // "/" is used as it is, because "//" would match nothing.
    if (path == root || path.startsWith(prefix))
        return path;
    // This depends on the moment: the same outside path is refused once its window is closed.
    if (FindDocumentByFileName(path))
        return path;
    throw TAgentToolError(
        QStringLiteral("File is outside this session's project. Open it in the IDE first."));
}

TIDEAgentBridge::TIDEAgentBridge(const QString& WorkDir)
    : FImpl(std::make_unique<TClaudeCodeMcpServer>()), FWorkDir(SessionFolder(WorkDir)) {
    // The server gets the same cleaned folder that ResolveSessionPath checks against.
    FImpl->SetWorkspaceOverride(FWorkDir);
}

// Defined here because the header only forward-declares the server class, and unique_ptr needs the
// full type to delete it.
TIDEAgentBridge::~TIDEAgentBridge() = default;

TMcpJson TIDEAgentBridge::Tools() const {
    TMcpJson tools = TClaudeCodeMcpServer::BuildToolList();
    for (TMcpJson& tool : tools) {
        if (tool.value("name", std::string()) == "openDiff") {
            tool.erase("description");
            tool["description"] = SessionOpenDiffDescription;
        }
    }
    tools.push_back(TMcpJson::parse(SessionLaunchContextTool));
    tools.push_back(TMcpJson::parse(SessionReadDocumentTool));
    return tools;
}

// Each branch answered here fills Result and returns true, even for an error; only the forwarded
// CallTool can return false. When a path rule throws, Result is left as it was.
bool TIDEAgentBridge::Call(const QString& RequestId, const QString& ToolName,
                           const QString& LaunchContext, const TMcpJson* Args, TMcpJson& Result) {
    const TMcpJson args = Args && Args->is_object() ? *Args : TMcpJson::object();
    if (ToolName == QLatin1String("getLaunchContext")) {
        Result = ToolTextResult(LaunchContext);
        return true;
    }
    if (ToolName == QLatin1String("readDocument")) {
        Result = ReadDocument(McpStringArg(args, "filePath"));
        return true;
    }
    // The server lists an openDiff too, so this branch must come before the forwarding or the
    // review would skip the session's rules.
    if (ToolName == QLatin1String("openDiff")) {
        Result = ReviewAndSave(RequestId, args);
        return true;
    }
    if (!IsSessionEditorTool(ToolName)) {
        Result = ToolErrorResult(QStringLiteral("Unknown tool: ") + ToolName);
        return true;
    }
    // The server receives the checked full path instead of the agent's text, so both sides mean
    // the same file. Arguments of other tools go on unchanged.
    TMcpJson copy = args;
    if (ToolName == QLatin1String("openFile") || ToolName == QLatin1String("saveDocument") ||
        ToolName == QLatin1String("checkDocumentDirty"))
        copy["filePath"] =
            ResolveSessionPath(FWorkDir, McpStringArg(args, "filePath")).toStdString();
    if (ToolName == QLatin1String("search_php_symbols")) {
        // AgentWorkspaceRoot follows the project selected in the IDE, while FWorkDir stays fixed
        // for the session. When they differ, the search would answer from another project.
        if (!SamePath(AgentWorkspaceRoot(), FWorkDir)) {
            Result = ToolErrorResult(
                QStringLiteral("The active IDE project changed. Switch back to this session's "
                               "project to search its symbols."));
            return true;
        }
        if (McpStringArg(args, "symbol").isEmpty()) {
            Result = ToolErrorResult(QStringLiteral("symbol is required"));
            return true;
        }
    }
    return FImpl->CallTool(nullptr, RequestId, &copy, ToolName, Result);
}

// An open window wins over the disk, so the agent sees unsaved edits. The size limit holds only
// for the disk branch, and dirty can be true only for a window.
TMcpJson TIDEAgentBridge::ReadDocument(const QString& FilePath) const {
    const QString path = ResolveSessionPath(FWorkDir, FilePath);
    QString text;
    bool dirty = false;
    if (TChildForm* form = FindDocumentByFileName(path)) {
        text = SessionWindowText(form);
        dirty = form->Editor()->Modified();
    } else {
        RequireSessionFile(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw TAgentToolError(QStringLiteral("Cannot read file: ") + path);
        if (file.size() > MaxSessionReadBytes)
            throw TAgentToolError(
                QStringLiteral("File is too large for the editor tool (8 MB limit)."));
        // No more than the limit, even from a file that grows while it is read.
        const QByteArray bytes = file.read(MaxSessionReadBytes + 1);
        // The extra byte tells the cases apart: 8388608 bytes read is a file exactly at the limit
        // and passes, 8388609 means there is more.
        if (bytes.size() > MaxSessionReadBytes)
            throw TAgentToolError(
                QStringLiteral("File is too large for the editor tool (8 MB limit)."));
        TEncodingPtr encoding;
        bool recognised = false;
        text = DecodeTextBytes(bytes, encoding, recognised);
    }
    TMcpJson answer = TMcpJson::object();
    answer["filePath"] = path.toStdString();
    answer["text"] = text.toStdString();
    answer["dirty"] = dirty;
    return ToolTextResult(McpJsonText(answer));
}

// Works in a fixed order: note the editor text, disk text and existence, show the review, compare
// all three again, fill a window, save, read the file back. The second comparison is needed
// because events run while the dialog is open, so the user or another program may change the file
// meanwhile.
TMcpJson TIDEAgentBridge::ReviewAndSave(const QString& RequestId, const TMcpJson& Args) {
    const QString path = ResolveSessionPath(FWorkDir, McpStringArg(Args, "new_file_path"));
    const QString oldText = McpStringArg(Args, "old_file_path");
    // Resolved forms are compared, so "a.php" and its full path agree. A blank old path is
    // accepted.
    if (!oldText.trimmed().isEmpty() && ResolveSessionPath(FWorkDir, oldText) != path)
        return ToolErrorResult(
            QStringLiteral("Renaming through openDiff is not supported; use the same path."));
    const auto contents = Args.find("new_file_contents");
    if (contents == Args.end() || !contents->is_string())
        return ToolErrorResult(
            QStringLiteral("new_file_contents is required (an empty string is allowed)."));
    const QString proposal = QString::fromStdString(contents->get<std::string>());

    // A missing path is let through as a new file; only something that exists must be a regular
    // file.
    if (QFileInfo::exists(path))
        RequireSessionFile(path);
    const bool existed = SessionFileExists(path);
    const QString diskText = existed ? SessionDiskText(path) : QString();
    TChildForm* window = FindDocumentByFileName(path);
    // Unsaved edits are the base when a window is open, so the diff shows what acceptance would
    // really replace.
    const QString base = window ? SessionWindowText(window) : diskText;

    auto owned = std::make_unique<TActiveDiff>();
    owned->TabName = McpStringArg(Args, "tab_name");
    owned->RequestKey = RequestId;
    // The entry lives on the heap, so this pointer stays good while the list grows, but only until
    // the entry is erased.
    TActiveDiff* diff = owned.get();
    FImpl->ActiveDiffs().push_back(std::move(owned));

    TAgentReview review;
    review.FileName = path;
    review.BaseText = base;
    review.ProposedText = proposal;
    // A file removed from disk but still open in a window is not treated as new.
    review.IsNewFile = !existed && !window;
    review.AllowDenyWithMessage = true;
    TAgentReviewResult outcome;
    const auto shown = [diff](QDialog* Dialog) { diff->Form = Dialog; };
    if (AgentToolHooks().Review) {
        outcome = AgentToolHooks().Review(review, shown);
    } else {
        // Used when no hook is set; it fills the outcome just as DefaultAgentReview does, but
        // gives the dialog the bare file name.
        const TPreviewFileResult r =
            PreviewFileChange(QFileInfo(path).fileName(), base, proposal, review.IsNewFile, false,
                              [&shown](TfmAICodePreview* Dialog) { shown(Dialog); });
        outcome.Result = r.Outcome;
        outcome.FinalText = r.FinalText;
        outcome.Message = r.Message;
    }
    bool cancelled = diff->Cancelled;
    auto& diffs = FImpl->ActiveDiffs();
    // Searched by address, since other entries may have come or gone while the dialog was open.
    const auto it = std::find_if(diffs.begin(), diffs.end(),
                                 [diff](const auto& Item) { return Item.get() == diff; });
    if (it != diffs.end()) {
        // Copied first: erase destroys the entry, and diff must not be used after it.
        cancelled = (*it)->Cancelled;
        diffs.erase(it);
    }
    // Tested before the outcome, so a cancelled request saves nothing even if the user had
    // accepted.
    if (cancelled)
        return ToolErrorResult(QStringLiteral("Diff review was cancelled; no file was saved."));
    if (outcome.Result != 0)
        return ToolTextResult(QStringList{QStringLiteral("DIFF_REJECTED"),
                                          outcome.Result == 2 ? outcome.Message : QString()});

    // What the review showed must still hold, or the user accepted something else than what
    // would be saved.
    if (TChildForm* now = FindDocumentByFileName(path); now && SessionWindowText(now) != base)
        return ToolErrorResult(QStringLiteral(
            "Editor changed during review. Read it again and propose a fresh diff."));
    if (SessionFileExists(path) != existed)
        return ToolErrorResult(
            QStringLiteral("File was created or removed during review. Read it again."));
    if (existed) {
        QString current;
        try {
            current = SessionDiskText(path);
        } catch (const std::exception&) {
            return ToolErrorResult(
                QStringLiteral("File changed on disk during review. Read it again."));
        }
        // Decoded text is compared, so a file rewritten with the same text still passes.
        if (current != diskText)
            return ToolErrorResult(
                QStringLiteral("File changed on disk during review. Read it again."));
    }

    QString finalText = outcome.FinalText;
    // For the proposal "a\nb", a final "a\r\nb" becomes "a\nb". A proposal without line breaks
    // sets no style, and the final text keeps its own.
    if (proposal.contains(u'\n') && !proposal.contains(QLatin1String("\r\n")))
        finalText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (TextsEqualIgnoringTrailingSpaces(finalText, proposal))
        finalText = proposal;

    // Looked up afresh, as the window found before the review may have been closed since.
    TChildForm* form = FindDocumentByFileName(path);
    if (!form && existed) {
        OpenFile(path, false);
        form = FindDocumentByFileName(path);
    }
    bool filled = false;
    if (!form && !existed) {
        // Missing folders are made only after acceptance, so a rejected review leaves none behind.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A new document takes the text as a loaded file would: its lines and final break.
        form = CreateDocumentWindow(QStringLiteral("*.") + QFileInfo(path).suffix().toLower(),
                                    QString(), finalText,
                                    EncodingFromCode(AppSettings.DefaultEncoding), true, false);
        filled = form != nullptr;
    }
    if (!form)
        return ToolErrorResult(QStringLiteral("Could not open the document to save it."));

    if (!filled)
        ReloadDocumentText(form, finalText, true, true, true);
    form->Editor()->Lines().SetFinalLineBreak(EndsWithLineBreak(finalText));
    // Set before saving so that the test of Modified below means something: the flag must have
    // been cleared by the save. After a failure the window still counts as unsaved.
    form->Editor()->SetModified(true);
    form->FlagIsDirty = true;
    const bool saved = form->SaveFile(path, false);
    if (!saved || form->Editor()->Modified() || !SessionFileExists(path))
        return ToolErrorResult(
            QStringLiteral("Save failed. The accepted changes remain unsaved in the IDE."));
    if (ViewCommandHooks().OnRefreshPreviews)
        ViewCommandHooks().OnRefreshPreviews();
    QString savedText;
    try {
        // The agent is told what the file now holds, which may differ from its proposal through
        // the user's edits or the document's encoding.
        savedText = SessionDiskText(path);
    } catch (const std::exception&) {
        return ToolErrorResult(
            QStringLiteral("Save failed. The accepted changes remain unsaved in the IDE."));
    }
    return ToolTextResult(QStringList{
        QStringLiteral("FILE_SAVED"), savedText,
        QStringLiteral(
            "The IDE saved this content. Respect any user changes and do not write it again.")});
}

void TIDEAgentBridge::CancelRequest(const QString& RequestId) {
    // Marked first, closed after: closing ends the dialog's loop, whose caller looks at the mark.
    QList<QPointer<QDialog>> shown;
    // Dialogs are gathered before any is closed, because a closing review erases its entry from
    // this list. The guarded pointers turn null if a dialog is destroyed in between.
    for (const auto& diff : FImpl->ActiveDiffs()) {
        if (diff->RequestKey != RequestId)
            continue;
        diff->Cancelled = true;
        if (diff->Form)
            shown << diff->Form;
    }
    for (const QPointer<QDialog>& dialog : shown)
        if (dialog)
            dialog->done(QDialog::Rejected);
}

void TIDEAgentBridge::SetReloadEnabled(bool Enabled) {
    FImpl->SetAgentReloadEnabled(Enabled);
}
