// The editor tools of the coding agents, the review dialogs in progress (the active diffs) and
// the reload of documents an agent changed on disk: the tool half of TClaudeCodeMcpServer.
// Everything here runs on the main thread; a review's dialog runs its own loop, in which further
// requests (close_tab, cancellations, other tools) are handled and may end it.
#include "agents/claudecodemcp.h"

#include "agents/agenttools.h"
#include "assistant/aifiletools.h"
#include "assistant/aiidetools.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "documents/documentpreview.h"
#include "documents/documentservice.h"
#include "editor/model/easyclasses.h"
#include "shell/globalsettings.h"
#include "terminal/agentlog.h"

#include <QDialog>
#include <QFileInfo>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace {

// One row of the tool table. BuildToolList turns each row into the description a client sees,
// while CallTool picks the code by comparing the name itself, so a tool added here also needs a
// branch there; otherwise calls to it end in "Unknown tool".
struct TToolEntry {
    const char* Name;
    // Names of the arguments a call must have, separated by commas without blanks; empty when the
    // tool needs none.
    const char* Required;
    // JSON text of an object with one member per argument, "{}" for a tool without arguments.
    const char* Properties;
    const char* Description;
};

// Shared by the tools whose single argument is a file path.
const char* const FilePathProperties = R"({"filePath":{"type":"string"}})";

// The tools in the order tools/list gives them.
const TToolEntry ToolTable[] = {
    {"openDiff", "old_file_path,new_file_path,new_file_contents,tab_name",
     R"({"old_file_path":{"type":"string"},"new_file_path":{"type":"string"},)"
     R"("new_file_contents":{"type":"string"},"tab_name":{"type":"string"}})",
     "Open a diff view comparing a file with proposed new contents. Blocks until the user "
     "accepts or rejects the change."},
    {"openFile", "filePath",
     R"({"filePath":{"type":"string"},"preview":{"type":"boolean"},)"
     R"("startText":{"type":"string"},"endText":{"type":"string"},)"
     R"("selectToEndOfLine":{"type":"boolean"},"makeFrontmost":{"type":"boolean"}})",
     "Open a file in the IDE editor and optionally select a range of text."},
    {"getCurrentSelection", "", "{}", "Get the current text selection in the active editor."},
    {"getLatestSelection", "", "{}", "Get the most recent text selection in the editor."},
    {"getOpenEditors", "", "{}", "Get the list of files currently open in the IDE."},
    {"getWorkspaceFolders", "", "{}", "Get the current workspace/project folders."},
    {"getDiagnostics", "", R"({"uri":{"type":"string"}})",
     "Get syntax-check diagnostics from the IDE's background checker for open files "
     "(PHP/JavaScript/Ruby, depending on product). Pass uri to check one file, omit it for all "
     "open files. An empty result means no errors are currently flagged."},
    {"checkDocumentDirty", "filePath", FilePathProperties,
     "Check if a document open in the IDE has unsaved changes."},
    {"saveDocument", "filePath", FilePathProperties, "Save a document open in the IDE."},
    {"close_tab", "tab_name", R"({"tab_name":{"type":"string"}})",
     "Close a tab/dialog by name (used to dismiss diff views)."},
    {"closeAllDiffTabs", "", "{}", "Close all open diff views."},
    {"search_php_symbols", "symbol",
     R"({"symbol":{"type":"string","description":"Symbol name or partial name to search for"}})",
     "Search PHP symbol declarations (classes, methods, functions, constants) known to the IDE's "
     "code intelligence across the whole project. Much faster than grepping when looking for "
     "where a PHP symbol is declared."},
    {"ide_info", "",
     R"({"keywords":{"type":"string","description":"Space separated keywords to filter by"}})",
     "Get information about this IDE: menu structure, preferences, keyboard shortcuts and "
     "features. Useful when the user asks how to do something in the IDE. Optional keywords "
     "filter the information."},
};

QString Str(const char* Text) {
    return QString::fromUtf8(Text);
}

// A Boolean member; Default when missing or not a Boolean.
bool BoolArg(const TMcpJson& Args, const char* Name, bool Default) {
    // The value's type is tested before it is read, so a wrong type falls back instead of
    // throwing: the string "false" for a member with Default true yields true.
    if (!Args.is_object())
        return Default;
    const auto it = Args.find(Name);
    return it != Args.end() && it->is_boolean() ? it->get<bool>() : Default;
}

std::string Utf8(const QString& Text) {
    return Text.toStdString();
}

// The line break a document saves with.
QString DocumentBreak(const TEasyStrings& Lines) {
    // Any kind other than CR LF and CR counts as LF, so the result is never empty and can be used
    // to join lines.
    switch (Lines.LineBreak()) {
    case lbCRLF:
        return QStringLiteral("\r\n");
    case lbCR:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\n");
    }
}

// A window's text as its file would hold it: its own line breaks and final break.
QString WindowText(TChildForm* Form) {
    // The text is rebuilt from the lines, so unsaved edits are in it. Lines "a" and "b" with CR LF
    // give "a\r\nb", plus a last "\r\n" when the document ends with a break.
    const TEasyStrings& lines = Form->Editor()->Lines();
    const QString br = DocumentBreak(lines);
    QString text = lines.ToStringList().join(br);
    // A document without lines stays an empty text; without the count test it would turn into a
    // lone line break.
    if (lines.FinalLineBreak() && lines.Count() > 0)
        text += br;
    return text;
}

// typeid on the reference gives the thrown object's own class, not std::exception, but as a
// mangled name. The demangler turns it into readable form; when it fails, the raw name is used.
QString ExceptionClassName(const std::exception& E) {
    const char* raw = typeid(E).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : raw);
    // The demangler allocates its result with malloc, so it is freed here, after QString has
    // copied it. After a failure the pointer is null, which free accepts.
    std::free(demangled);
    return name;
}

// The program's own exceptions carry their message as a QString, which is taken directly; for
// others what() is read as UTF-8.
QString ExceptionMessage(const std::exception& E) {
    if (const auto* error = dynamic_cast<const EProgramError*>(&E))
        return error->Message();
    return QString::fromUtf8(E.what());
}

// Shows a document window's tab and the window.
void ShowDocumentWindow(TChildForm* Form) {
    UpdateDocumentCaption(Form, 2);
    Form->FormShow();
}

// (line, column) of a 0-based offset into Text, whose lines end with LF only.
QPoint TextPoint(const QString& Text, qsizetype Offset) {
    const int line = int(Text.left(Offset).count(u'\n'));
    const qsizetype lineStart = Text.lastIndexOf(u'\n', Offset - 1) + 1;
    // x is the column and y the line, the order editor positions have throughout this code.
    return QPoint(int(Offset - lineStart), line);
}

QString WithLfBreaks(QString Text) {
    // The pairs have to go first. If single CRs were replaced before them, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(u'\r', u'\n');
    return Text;
}

} // namespace

// ---- the tool list ------------------------------------------------------------------------------

TMcpJson TClaudeCodeMcpServer::BuildToolList() {
    // Built anew from the table at each call; no server state is needed, so an unstarted server
    // gives the same list.
    TMcpJson tools = TMcpJson::array();
    for (const TToolEntry& entry : ToolTable)
        tools.push_back(McpToolDescription(Str(entry.Name), Str(entry.Description),
                                           Str(entry.Required), Str(entry.Properties)));
    return tools;
}

// ---- the lifetime of the tool state -------------------------------------------------------------

TClaudeCodeMcpServer::TToolsLifetime::TToolsLifetime(TClaudeCodeMcpServer* AOwner) : Owner(AOwner) {
    // Queued, so the handler runs from the event loop and not inside the code that emitted the
    // signal. Owner is the context object, which ends the connection when the server is destroyed.
    QObject::connect(
        &DocumentFileEvents(), &TDocumentFileEvents::FileChanged, Owner,
        [owner = Owner](const QString& Path) { owner->DocumentFileChanged(Path); },
        Qt::QueuedConnection);
}

// Closing a dialog does not run the rest of its review here: that continues when control is back
// in the dialog's loop. By then the server is gone, and the review finds its guarded pointer null
// and returns without touching a member.
TClaudeCodeMcpServer::TToolsLifetime::~TToolsLifetime() {
    for (const auto& diff : Owner->FActiveDiffs) {
        diff->Cancelled = true;
        if (QDialog* dialog = diff->Form.data())
            dialog->done(AgentReviewClosedWithNo);
    }
}

// ---- reviews ------------------------------------------------------------------------------------

bool TClaudeCodeMcpServer::ReviewAsActiveDiff(TWsConn* Conn, const QString& RequestKey,
                                              const QString& TabName, const TAgentReview& Review,
                                              TAgentReviewResult& Result) {
    // The review is listed before the dialog exists, so a cancellation that arrives during
    // preparation already finds an entry to mark.
    auto owned = std::make_unique<TActiveDiff>();
    owned->TabName = TabName;
    owned->RequestKey = RequestKey;
    owned->Conn = Conn;
    // The list owns the entry through a unique_ptr, so this raw pointer stays valid when another
    // openDiff, handled inside this dialog's loop, makes the vector grow. It ends with the erase
    // below or with the server.
    TActiveDiff* diff = owned.get();
    FActiveDiffs.push_back(std::move(owned));
    // The dialog runs its own loop: this server may be freed before it returns.
    const QPointer<TClaudeCodeMcpServer> alive(this);
    // The entry belongs to the server, so the callback tests that the server still exists before
    // it touches the entry. Both are captured by value, as the callback is handed to the review
    // code.
    const auto onShown = [alive, diff](QDialog* Dialog) {
        if (!alive)
            return;
        // From here on close_tab and cancellations can reach the dialog. The guarded pointer
        // becomes null by itself when the dialog is destroyed.
        diff->Form = Dialog;
        // Given up while the dialog was being prepared: it closes as soon as its loop runs.
        if (Dialog && diff->Cancelled)
            QMetaObject::invokeMethod(
                Dialog, [Dialog] { Dialog->done(AgentReviewClosedWithNo); }, Qt::QueuedConnection);
    };
    try {
        Result = AgentToolHooks().Review ? AgentToolHooks().Review(Review, onShown)
                                         : DefaultAgentReview(Review, onShown);
    } catch (...) {
        // A failed review must not leave its entry behind, or later cancellations and close_tab
        // calls would keep finding it. If the server is gone, the list went with it. The exception
        // goes on to CallTool, which turns it into a tool error.
        if (alive)
            std::erase_if(FActiveDiffs, [diff](const auto& d) { return d.get() == diff; });
        throw;
    }
    // This test comes before any use of a member: after the server's end even the list of active
    // diffs may not be read.
    if (!alive)
        return false;
    // The entry is looked up by its address, not by a remembered index, because other reviews may
    // have joined or left the list while the dialog ran.
    const auto it = std::find_if(FActiveDiffs.begin(), FActiveDiffs.end(),
                                 [diff](const auto& d) { return d.get() == diff; });
    // Read before the erase, which frees the entry. A cancellation outweighs the dialog's outcome:
    // even if the user accepted, a request that was given up gets no answer. An entry no longer in
    // the list counts as cancelled too.
    const bool cancelled = it == FActiveDiffs.end() || (*it)->Cancelled;
    if (it != FActiveDiffs.end())
        FActiveDiffs.erase(it);
    return !cancelled;
}

// Keys are compared as JSON text, so the number 5 and the string "5" are different requests. When
// the dialog is not shown yet, just the flag is set, and ReviewAsActiveDiff closes the dialog once
// it appears.
void TClaudeCodeMcpServer::CancelDiffsOfRequest(const QString& RequestKey) {
    for (const auto& diff : FActiveDiffs) {
        if (diff->RequestKey != RequestKey)
            continue;
        diff->Cancelled = true;
        if (QDialog* dialog = diff->Form.data())
            dialog->done(AgentReviewClosedWithNo);
    }
}

void TClaudeCodeMcpServer::CancelDiffsOfConnection(TWsConn* Conn) {
    // Reviews without a connection have a null Conn, so a null argument would otherwise match and
    // cancel every one of them.
    if (!Conn)
        return;
    for (const auto& diff : FActiveDiffs) {
        if (diff->Conn != Conn)
            continue;
        diff->Cancelled = true;
        // The connection is going: nothing may reach it through this diff afterwards.
        diff->Conn = nullptr;
        if (QDialog* dialog = diff->Form.data())
            dialog->done(AgentReviewClosedWithNo);
    }
}

void TClaudeCodeMcpServer::RevealFirstChange(const QString& FileName, const QString& OldText,
                                             const QString& NewText) {
    TChildForm* form = FindDocumentByFileName(FileName);
    if (!form)
        return;
    // Finds the first differing line by comparing both texts from the top: "a, b, c" against "a,
    // x, c" gives index 1.
    const QStringList oldLines = SplitTextLines(OldText);
    const QStringList newLines = SplitTextLines(NewText);
    const qsizetype common = std::min(oldLines.size(), newLines.size());
    qsizetype target = -1;
    for (qsizetype i = 0; i < common; ++i)
        if (oldLines[i] != newLines[i]) {
            target = i;
            break;
        }
    // No difference within the shared length. Equal line counts then mean there is nothing to
    // show; otherwise the change starts right after the shorter text, so 3 old lines that grew to
    // 5 give index 3.
    if (target < 0) {
        if (oldLines.size() == newLines.size())
            return;
        target = common;
    }
    TEasyEdit* editor = form->Editor();
    // openDiff calls this before its answer goes out, so the window can still hold the old text
    // and lack the target line. With 3 lines in the editor, index 3 becomes 2; an empty document
    // gives 0.
    const int line = std::clamp(int(target), 0, std::max(editor->Lines().Count() - 1, 0));
    ShowDocumentWindow(form);
    // The window's first and last visible lines are counted in display lines, so the document line
    // is converted before the comparison. If it is in view already, the caret and the scroll
    // position stay as the user left them.
    const int row = editor->LineToDisplayLine(line);
    if (row >= editor->WindowLine() && row <= editor->WindowLastLine())
        return;
    const QPoint old = editor->CurrentPosition();
    editor->SetCurrentPosition(QPoint(0, line));
    CenterEditorLine(*editor, line);
    // The position is read back rather than assumed. If the caret stood there already and was
    // merely scrolled out of view, there was no jump and no marks are set.
    const QPoint now = editor->CurrentPosition();
    if (now != old) {
        editor->EditSource()->PlaceNavigateBackMark(old.y(), old.x(), old, true);
        editor->EditSource()->PlaceNavigateBackMark(now.y(), now.x(), old, true);
    }
}

// ---- the selection ------------------------------------------------------------------------------

TMcpJson TClaudeCodeMcpServer::SelectionSnapshot(bool& HasEditor) {
    TChildForm* form = ChildFormManager->ActiveChild();
    TEasyEdit* editor = form ? form->Editor() : nullptr;
    HasEditor = editor != nullptr;
    if (!editor)
        return TMcpJson::object();
    // Without a selection both ends are the caret's position and the text is empty, so the agent
    // still learns where the user is.
    QPoint start = editor->CurrentPosition();
    QPoint end = start;
    QString text;
    const bool selected = editor->SelAvail();
    if (selected) {
        const QRect r = editor->SelRect();
        start = QPoint(r.left(), r.top());
        end = QPoint(r.right(), r.bottom());
        // The editor hands its selection out with CR LF breaks; the agent gets the document's.
        text = editor->SelText();
        const QString br = DocumentBreak(editor->Lines());
        if (br != QLatin1String("\r\n"))
            text.replace(QLatin1String("\r\n"), br);
    }
    // Lines and characters go out counted from 0, as the editor holds them.
    const auto point = [](QPoint P) {
        TMcpJson p = TMcpJson::object();
        p["line"] = P.y();
        p["character"] = P.x();
        return p;
    };
    TMcpJson snapshot = TMcpJson::object();
    snapshot["text"] = Utf8(text);
    snapshot["filePath"] = Utf8(form->FName);
    snapshot["fileUrl"] = Utf8(FileUrl(form->FName));
    TMcpJson selection = TMcpJson::object();
    selection["start"] = point(start);
    selection["end"] = point(end);
    selection["isEmpty"] = !selected;
    snapshot["selection"] = selection;
    return snapshot;
}

// ---- the tools ----------------------------------------------------------------------------------

bool TClaudeCodeMcpServer::CallTool(TWsConn* Conn, const QString& RequestKey,
                                    const TMcpJson* Arguments, const QString& ToolName,
                                    TMcpJson& Result) {
    // Missing arguments, or ones that are not an object, become an empty object, so each tool sees
    // them as arguments not given. It is a copy, so it does not depend on the caller's JSON while
    // a review dialog runs its loop.
    const TMcpJson args = Arguments && Arguments->is_object() ? *Arguments : TMcpJson::object();
    const QPointer<TClaudeCodeMcpServer> alive(this);
    try {
        if (ToolName == QLatin1String("openDiff")) {
            // The new path names the file under review and the old one stands in when it is
            // missing. With neither there is nothing to show, and the agent gets an error.
            const QString old = ResolveAgentPath(McpStringArg(args, "old_file_path"));
            QString path = ResolveAgentPath(McpStringArg(args, "new_file_path"));
            if (path.isEmpty())
                path = old;
            if (path.isEmpty()) {
                Result = ToolErrorResult(QStringLiteral("openDiff: no file path provided"));
                return true;
            }
            const QString tab = McpStringArg(args, "tab_name");
            const QString proposal = McpStringArg(args, "new_file_contents");
            TAgentReview review;
            review.FileName = path;
            review.ProposedText = proposal;
            // The file the change is made to: without an old path that is the new one (an
            // existing file must not be shown as created).
            const QString base = old.isEmpty() ? path : old;
            // An open window goes before the file on disk, so the review compares the proposal
            // with what the user sees, unsaved edits included.
            if (TChildForm* open = FindDocumentByFileName(base)) {
                review.BaseText = WindowText(open);
            } else if (QFileInfo(base).isFile()) {
                TEncodingPtr encoding;
                bool recognised = false;
                review.BaseText = DecodeTextFile(base, encoding, recognised);
            } else {
                // Neither open in a window nor an ordinary file on disk: the review shows the file
                // as created.
                review.IsNewFile = true;
            }
            TAgentReviewResult outcome;
            // False can also mean that the server was freed while the dialog ran. The lines up to
            // the return therefore use local values and free functions, and no member.
            if (!ReviewAsActiveDiff(Conn, RequestKey, tab, review, outcome)) {
                WriteAgentLog(QStringLiteral("openDiff \"") + tab +
                              QStringLiteral("\" cancelled, no response sent"));
                return false;
            }
            // Zero is acceptance; any other outcome is answered as a rejection. The answer carries
            // just the marker and the tab name, so a message the user typed reaches the agent
            // through the edit note instead.
            if (outcome.Result != 0) {
                if (outcome.Result == 2 && !outcome.Message.trimmed().isEmpty())
                    WriteAgentEditNote(
                        QStringLiteral("IDE note about the rejected edit of \"") + path +
                        QStringLiteral("\": the user rejected the change in the IDE diff dialog "
                                       "with this message: \"") +
                        outcome.Message +
                        QStringLiteral("\". Address the user's feedback before retrying."));
                WriteAgentLog(QStringLiteral("openDiff \"") + tab +
                              QStringLiteral("\": DIFF_REJECTED"));
                Result = ToolTextResult(QStringList{QStringLiteral("DIFF_REJECTED"), tab});
                return true;
            }
            const QString final = AcceptedReviewText(outcome.FinalText, proposal);
            // Equal texts mean that the user accepted the proposal as it was. Otherwise a note
            // tells the agent about the changes, so that its next edit does not bring back what
            // the user took out.
            if (final == proposal) {
                WriteAgentLog(QStringLiteral("openDiff \"") + tab +
                              QStringLiteral("\": FILE_SAVED (harness writes)"));
            } else {
                WriteAgentEditNote(
                    QStringLiteral("IDE note about the last edit of \"") + path +
                    QStringLiteral("\": the user reviewed the proposed change in the IDE diff "
                                   "dialog and modified it before accepting. The saved file must "
                                   "contain the user's version (as returned by openDiff). Respect "
                                   "the user's modifications - do not re-apply what they changed "
                                   "or removed."));
                WriteAgentLog(QStringLiteral("openDiff \"") + tab +
                              QStringLiteral("\": FILE_SAVED (user-modified, harness writes)"));
            }
            // For a new file there was no earlier text in which a changed line could be found.
            if (!review.IsNewFile)
                RevealFirstChange(path, review.BaseText, final);
            // Nothing is written to disk here. The second item is the accepted text for the
            // agent's side to write, so it has to be the user's version and not the proposal.
            Result = ToolTextResult(QStringList{QStringLiteral("FILE_SAVED"), final});
            return true;
        }

        if (ToolName == QLatin1String("openFile")) {
            const QString path = ResolveAgentPath(McpStringArg(args, "filePath"));
            if (path.isEmpty() || !QFileInfo::exists(path)) {
                Result = ToolErrorResult(QStringLiteral("File not found: ") + path);
                return true;
            }
            const bool front = BoolArg(args, "makeFrontmost", true);
            // A file that is open already is not opened again. The window is then looked up by
            // name in either case, and a null result there means that opening failed.
            if (!FindDocumentByFileName(path))
                OpenFile(path, !front);
            TChildForm* form = FindDocumentByFileName(path);
            if (!form) {
                Result = ToolErrorResult(QStringLiteral("Could not open file in editor: ") + path);
                return true;
            }
            if (front)
                ShowDocumentWindow(form);
            // The breaks are unified because the document's lines are joined with LF below; a text
            // sent with CR LF would not be found across lines. When it is not found, the file
            // still counts as opened, just without a selection.
            const QString startText = WithLfBreaks(McpStringArg(args, "startText"));
            if (!startText.isEmpty()) {
                TEasyEdit* editor = form->Editor();
                const QString text = editor->Lines().ToStringList().join(u'\n');
                const qsizetype start = text.indexOf(startText);
                if (start >= 0) {
                    qsizetype end = start + startText.size();
                    const QString endText = WithLfBreaks(McpStringArg(args, "endText"));
                    if (!endText.isEmpty()) {
                        // In "a\nfoo();\nbar();" the start text "foo" is found at 2 and ends at 5.
                        // The end text "bar();" is found at 9 and moves the end to 15. If it is
                        // missing, the selection stays on the start text alone.
                        const qsizetype at = text.indexOf(endText, start);
                        if (at >= 0)
                            end = at + endText.size();
                    }
                    // TextPoint counts characters within a line, while the caret and the selection
                    // take the editor's columns; GetRelativeChar converts one into the other.
                    const auto column = [editor](QPoint P) {
                        return QPoint(editor->EditSource()->GetRelativeChar(P.y(), P.x()), P.y());
                    };
                    const QPoint from = column(TextPoint(text, start));
                    const QPoint to = column(TextPoint(text, end));
                    editor->SetCurrentPosition(from);
                    editor->SetSelection(QRect(from, to), slStream);
                    editor->EnsureCaretVisible();
                    // Some lines above the selection show where it stands.
                    if (editor->LineToDisplayLine(from.y()) == editor->WindowLine())
                        editor->LineScroll(0, -5);
                }
            }
            Result = ToolTextResult(QStringLiteral("Opened file: ") + path);
            return true;
        }

        if (ToolName == QLatin1String("getCurrentSelection") ||
            ToolName == QLatin1String("getLatestSelection")) {
            // Both tools read the selection at the time of the call; no earlier selection is
            // remembered for getLatestSelection.
            bool hasEditor = false;
            TMcpJson snapshot = SelectionSnapshot(hasEditor);
            if (!hasEditor) {
                // No editor is an ordinary answer with success false, not a tool error.
                snapshot = TMcpJson::object();
                snapshot["success"] = false;
                snapshot["message"] = "No active editor";
            } else {
                snapshot["success"] = true;
            }
            Result = ToolTextResult(McpJsonText(snapshot));
            return true;
        }

        if (ToolName == QLatin1String("getOpenEditors")) {
            TMcpJson tabs = TMcpJson::array();
            TChildForm* active = ChildFormManager->ActiveChild();
            for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
                TChildForm* form = ChildFormManager->GetChild(i);
                // Windows whose name is not that of a local file are left out, as the entries are
                // built from a file path. Two windows on one file give two entries, unlike in
                // getDiagnostics.
                if (!IsLocalDocumentName(form->FName))
                    continue;
                TMcpJson tab = TMcpJson::object();
                tab["uri"] = Utf8(FileUrl(form->FName));
                tab["isActive"] = form == active;
                tab["label"] = Utf8(QFileInfo(form->FName).fileName());
                tab["languageId"] = Utf8(LanguageIdForFile(form->FName));
                tab["isDirty"] = form->Editor()->Modified();
                tabs.push_back(tab);
            }
            TMcpJson answer = TMcpJson::object();
            answer["tabs"] = tabs;
            Result = ToolTextResult(McpJsonText(answer));
            return true;
        }

        if (ToolName == QLatin1String("getWorkspaceFolders")) {
            // A bridge reports the folder of its own session; without one the general workspace
            // root applies.
            const QString root =
                FWorkspaceOverride.isEmpty() ? AgentWorkspaceRoot() : FWorkspaceOverride;
            TMcpJson folder = TMcpJson::object();
            folder["name"] = Utf8(QFileInfo(root).fileName());
            folder["uri"] = Utf8(FileUrl(root));
            folder["path"] = Utf8(root);
            TMcpJson answer = TMcpJson::object();
            answer["success"] = true;
            answer["folders"] = TMcpJson::array({folder});
            answer["rootPath"] = Utf8(root);
            Result = ToolTextResult(McpJsonText(answer));
            return true;
        }

        if (ToolName == QLatin1String("getDiagnostics")) {
            const QString uri = McpStringArg(args, "uri");
            // An empty path means that no filter applies and every open local document is looked
            // at.
            const QString wanted = uri.isEmpty() ? QString() : FileUrlToPath(uri);
            TMcpJson list = TMcpJson::array();
            // Two views of one document report its error once.
            QList<const TEasyEditSource*> seen;
            for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
                TChildForm* form = ChildFormManager->GetChild(i);
                if (!IsLocalDocumentName(form->FName) || seen.contains(form->EditSource()))
                    continue;
                if (!wanted.isEmpty() && !SameDocumentFile(form->FName, wanted))
                    continue;
                // A negative line means that no error is flagged. The source holds a single error
                // line, so a document contributes at most one diagnostic.
                const int line = form->EditSource()->InvalidSyntaxLine();
                if (line < 0)
                    continue;
                seen << form->EditSource();
                const auto point = [line](int Character) {
                    TMcpJson p = TMcpJson::object();
                    p["line"] = line;
                    p["character"] = Character;
                    return p;
                };
                TMcpJson range = TMcpJson::object();
                // The checker gives a line but no column, so the range starts at character 0 and
                // ends at a fixed 1000, whatever the line's real length.
                range["start"] = point(0);
                range["end"] = point(1000);
                const QString hint = form->SyntaxCheckErrorHint();
                TMcpJson diagnostic = TMcpJson::object();
                diagnostic["range"] = range;
                diagnostic["severity"] = 1;
                diagnostic["message"] = hint.isEmpty() ? std::string("Syntax error") : Utf8(hint);
                diagnostic["source"] = "ide";
                TMcpJson entry = TMcpJson::object();
                entry["uri"] = Utf8(FileUrl(form->FName));
                entry["diagnostics"] = TMcpJson::array({diagnostic});
                list.push_back(entry);
            }
            // The answer is the bare array, which is empty when nothing is flagged.
            Result = ToolTextResult(McpJsonText(list));
            return true;
        }

        if (ToolName == QLatin1String("checkDocumentDirty")) {
            const QString path = ResolveAgentPath(McpStringArg(args, "filePath"));
            // An empty path is never looked up. A document that is not open gives success false
            // here, while saveDocument answers the same case with a tool error.
            TChildForm* form = path.isEmpty() ? nullptr : FindDocumentByFileName(path);
            TMcpJson answer = TMcpJson::object();
            if (form) {
                answer["success"] = true;
                answer["filePath"] = Utf8(path);
                answer["isDirty"] = form->Editor()->Modified();
            } else {
                answer["success"] = false;
                answer["message"] = Utf8(QStringLiteral("Document not open: ") + path);
            }
            Result = ToolTextResult(McpJsonText(answer));
            return true;
        }

        if (ToolName == QLatin1String("saveDocument")) {
            const QString path = ResolveAgentPath(McpStringArg(args, "filePath"));
            TChildForm* form = path.isEmpty() ? nullptr : FindDocumentByFileName(path);
            // The document is saved under the window's own name, not under the spelling the agent
            // sent.
            if (!form)
                Result = ToolErrorResult(QStringLiteral("Document not open: ") + path);
            else if (form->SaveFile(form->FName, false))
                Result = ToolTextResult(QStringLiteral("Saved: ") + path);
            else
                Result = ToolErrorResult(QStringLiteral("Save failed for: ") + path);
            return true;
        }

        if (ToolName == QLatin1String("close_tab")) {
            // Closing this way does not mark the review as cancelled, so the openDiff that waits
            // for it still gets an answer. The reply here is the same whether or not a review had
            // that name.
            const QString tab = McpStringArg(args, "tab_name");
            // done() only asks the dialog's loop to end: its review leaves the list once control
            // is back in that loop, so the list stays as it is while it is walked.
            for (const auto& diff : FActiveDiffs)
                if (diff->TabName == tab)
                    if (QDialog* dialog = diff->Form.data())
                        dialog->done(AgentReviewClosedWithNo);
            Result = ToolTextResult(QStringLiteral("TAB_CLOSED"));
            return true;
        }

        if (ToolName == QLatin1String("closeAllDiffTabs")) {
            for (const auto& diff : FActiveDiffs)
                if (QDialog* dialog = diff->Form.data())
                    dialog->done(AgentReviewClosedWithNo);
            Result = ToolTextResult(QStringLiteral("CLOSED_ALL_DIFF_TABS"));
            return true;
        }

        if (ToolName == QLatin1String("search_php_symbols")) {
            const QString symbol = McpStringArg(args, "symbol");
            if (symbol.isEmpty())
                Result = ToolErrorResult(QStringLiteral("symbol parameter is required"));
            else
                Result = ToolTextResult(SearchPhpSymbols(symbol));
            return true;
        }

        if (ToolName == QLatin1String("ide_info")) {
            Result = ToolTextResult(BuildIdeInfo(McpStringArg(args, "keywords")));
            return true;
        }

        // An unknown name is answered as a failed tool call; the result is true because there is
        // something to send.
        Result = ToolErrorResult(QStringLiteral("Unknown tool: ") + ToolName);
        return true;
    } catch (const std::exception& e) {
        // An exception from any tool ends here, so the agent gets an error result instead of
        // waiting for an answer. The class name goes to the log alone; the agent sees just the
        // message.
        WriteAgentLog(QStringLiteral("tool ") + ToolName + QStringLiteral(" EXCEPTION: ") +
                      ExceptionClassName(e) + QStringLiteral(": ") + ExceptionMessage(e));
        Result = ToolErrorResult(QStringLiteral("Tool failed: ") + ExceptionMessage(e));
        return true;
    }
}

// ---- documents changed on disk ------------------------------------------------------------------

bool TClaudeCodeMcpServer::AgentReloadActive() const {
    return FAgentReloadEnabled || ClientCount() > 0;
}

void TClaudeCodeMcpServer::DocumentFileChanged(const QString& Path) {
    if (!AgentReloadActive() || ChildFormManager->FormCount() == 0)
        return;
    // The remembered root is empty until the first active tick, so until then it is worked out the
    // same way as ReloadTick does.
    QString root = FWatchedRoot;
    if (root.isEmpty())
        root = FWorkspaceOverride.isEmpty() ? AgentWorkspaceRoot() : FWorkspaceOverride;
    // The slash keeps neighbours apart: with the root "/work/app" a change in "/work/app2/a.php"
    // must not match.
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (Path != root && !Path.startsWith(prefix))
        return;
    // Read at once: before the watcher's own look at the active document, which would ask
    // whether to reload what the agent wrote.
    if (FInReload)
        FChangeNoticed = true;
    else
        ScanChangedDocuments();
}

void TClaudeCodeMcpServer::ReloadTick() {
    if (!AgentReloadActive() || ChildFormManager->FormCount() == 0)
        return;
    // The root is asked for at each tick, as it can change while the server runs;
    // DocumentFileChanged then filters by the new one.
    const QString root = FWorkspaceOverride.isEmpty() ? AgentWorkspaceRoot() : FWorkspaceOverride;
    if (!SameDocumentFile(root, FWatchedRoot))
        FWatchedRoot = root;
    // Read and cleared in one step, so one notice brings one early scan and not a scan at every
    // later tick.
    const bool noticed = std::exchange(FChangeNoticed, false);
    // Ticks without an agent or an open document returned above and are not counted. Without
    // notices, scans come at counts 4, 8, 12 and so on, which is every 2 seconds at 500 ms a tick.
    ++FReloadTick;
    if ((noticed || FReloadTick % 4 == 0) && !FInReload)
        ScanChangedDocuments();
}

void TClaudeCodeMcpServer::ScanChangedDocuments() {
    if (FInReload)
        return;
    // The flag keeps a scan from starting inside another one. The small guard object clears it on
    // every way out, exceptions included; if it stayed set, no document would be reloaded again.
    FInReload = true;
    struct TEndReload {
        bool& Flag;
        ~TEndReload() { Flag = false; }
    } endReload{FInReload};

    // The windows are collected first, because the list of forms may change while documents are
    // reloaded. The guarded pointers turn null for a window destroyed meanwhile, and the loop
    // skips those.
    QList<QPointer<TChildForm>> forms;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        forms << ChildFormManager->GetChild(i);
    for (const QPointer<TChildForm>& form : std::as_const(forms)) {
        if (!form || form->FlagClosed)
            continue;
        const QString name = form->FName;
        // A window with no recorded file age has no version to compare the disk with.
        if (!IsLocalDocumentName(name) || form->FAge == 0)
            continue;
        // One look at the file: 0 when it is missing.
        const qint64 age = TChildForm::FileAgeOf(name);
        // A window with unsaved edits is never overwritten. Its recorded age stays as it is too,
        // so the difference is still there for a later scan once the window is unmodified.
        if (age == 0 || age == form->FAge || form->Editor()->Modified())
            continue;
        // The document reader, as an opened file is read; a file that cannot be read now is
        // looked at again on the next scan.
        std::unique_ptr<TEasyEditSource> loaded = NewDocumentSource();
        try {
            loaded->LoadFromFile(name);
        } catch (const std::exception&) {
            continue;
        }
        // This refers to the strings inside the loaded source and is no copy, so the encoding set
        // on them below is also the one the reload gets.
        const TEasyStrings& fileLines = loaded->Strings();
        const TEasyStrings& lines = form->Editor()->Lines();
        // Line texts alone are compared. A file that was touched, or rewritten with the same
        // lines, leaves the editor as it is and merely has its new age recorded.
        bool same = fileLines.Count() == lines.Count();
        for (int i = 0; same && i < lines.Count(); ++i)
            same = fileLines.Get(i) == lines.Get(i);
        if (!same) {
            WriteAgentLog(QStringLiteral("auto-reload (changed on disk while CLI connected): ") +
                          name);
            // With this setting on, a file read as single-byte text goes on as UTF-8 without a
            // byte order mark. It has to happen before the reload, which is handed these lines.
            if (AppSettings.AnsiUtf8 && fileLines.Encoding() &&
                fileLines.Encoding()->IsSingleByte())
                loaded->Strings().SetEncoding(NoBOMUtf8Encoding());
            ReloadDocumentFromLines(form, fileLines, true);
        }
        // Every window of the file (one document: the views of it) now knows this version; the
        // previews read it again.
        const qint64 recorded = same ? age : form->FAge;
        // Giving the other views the same age also keeps this scan from loading the file once more
        // when it comes to them.
        for (TChildForm* other : form->DocumentViews()) {
            other->FAge = recorded;
            if (!same && other->Preview())
                other->Preview()->DocumentSaved(other->FName);
        }
    }
}
