/*
 * Keeps breakpoints in step in three places: a list by file name and one-based line, the line
 * styles of open documents, and the debug server. Editor lines are zero-based, so each step
 * between list and editor adds or takes 1. A toggle changes style and list, and during a session
 * the server too. A session's start rebuilds the list from the styles, sends it and runs; a break
 * moves the current-line mark, and the session's end removes it. The server's answers arrive
 * through callbacks and go on to the editor, the hover hint and the panels.
 */
#include "documents/debuggerglue.h"

#include "documents/actionstates.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentprompts.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "editor/model/easyeditsource.h"
#include "editor/model/easyrtfexport.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

// ---- the list -----------------------------------------------------------------------------------

void TBreakpointList::AddItem(const QString& FName, int LineN) {
    // Deleting first keeps one entry for each file and line. The new entry is the last one, which
    // DUIToggleBreakpointEx relies on when it sends it.
    DeleteItem(FName, LineN);
    FItems.append({FName, LineN, 0, 0});
}

void TBreakpointList::DeleteItem(const QString& FName, int LineN) {
    // Stops at the first match, as AddItem lets no second one in. File names are compared with
    // case.
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (FItems[i].LineNo == LineN && FItems[i].FileName == FName) {
            FItems.remove(i);
            return;
        }
}

void TBreakpointList::DeleteItems(const QString& FName) {
    FItems.removeIf([&](const TBreakpointListItem& I) { return I.FileName == FName; });
}

int TBreakpointList::GetBreakpointIndex(const QString& FName, int LineN) const {
    // Gives -1 when there is no such entry; LineN is one-based here as in the whole list.
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
        if (FItems[i].LineNo == LineN && FItems[i].FileName == FName)
            return int(i);
    return -1;
}

bool TBreakpointList::BreakpointExists(const QString& FName, int LineN) const {
    return GetBreakpointIndex(FName, LineN) >= 0;
}

int TBreakpointList::IndexOfRequest(int RequestId) const {
    // An entry that was never sent has request id 0, so 0 must not match. It is also what toInt()
    // gives for text that is no number.
    if (RequestId <= 0)
        return -1;
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (FItems[i].RequestId == RequestId)
            return int(i);
    return -1;
}

// ---- helpers ------------------------------------------------------------------------------------

bool LineHasBookmark(const TCustomEasyEditSource& Source, int Line) {
    // Looks through the bookmarks 0 to 9; Line is zero-based like the positions they return.
    for (int n = 0; n <= 9; ++n) {
        QPoint p;
        if (Source.FindBookMark(n, p) && p.y() == Line)
            return true;
    }
    return false;
}

QString FormatXDVariable(const QString& Name, const QString& Data, const QString& Type) {
    // A null has neither type nor value to show: "$a = null". A string gets quotes, as in string
    // $s = "abc", and other data is shown as received.
    if (Type == QLatin1String("null"))
        return Name + QStringLiteral(" = null");
    const QString value = Type == QLatin1String("string") ? u'"' + Data + u'"' : Data;
    return Type + u' ' + Name + QStringLiteral(" = ") + value;
}

namespace {
// Such a document has no file on disk that a breakpoint could name.
bool Untitled(const QString& FName) {
    return FName.isEmpty() || FName.startsWith(u'*');
}

// The lines of a document that carry Style, in line order.
QList<int> LinesWithStyle(const TCustomEasyEditSource& Source, int Style) {
    // The result is a list of its own, so callers can change line styles while they walk through
    // it.
    QList<int> lines;
    const TEasyBookMarkList& styles = Source.LineStyles();
    for (int i = 0; i < styles.Count(); ++i)
        if (styles[i].Value == Style)
            lines << styles[i].Y;
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Doubles as a state: LoadingHint knows a waiting hint by this exact caption.
const QString LoadingText = QStringLiteral("Loading...");
} // namespace

// ---- the glue -----------------------------------------------------------------------------------

TDebuggerGlue::TDebuggerGlue() = default;

TDebuggerGlue& DebuggerGlue() {
    static TDebuggerGlue glue;
    return glue;
}

// Sends the server's events to the methods below. The callbacks hold this object's address, so it
// has to live as long as the server can call; DebuggerGlue() gives one that lasts for the run.
void TDebuggerGlue::SetServer(TXDebugServer* Server) {
    FServer = Server;
    if (!Server)
        return;
    Server->OnBreak = [this] { XDBreak(); };
    Server->OnStackDataReceived = [this](const QList<TXDStackData>& L) { XDGetStackData(L); };
    Server->OnContextDataReceived = [this](const QList<TXDContextItem>& L) { XDGetContextData(L); };
    Server->OnPropertyDataReceived = [this](const TXDContextItem& I) { XDGetPropertyData(I); };
    Server->OnEvaluateDataReceived = [this](const TXDContextItem& I) { XDEvaluateDataReceived(I); };
    Server->OnSessionStarted = [this] { XDSessionStarted(); };
    Server->OnSessionEnded = [this] { XDSessionEnded(); };
    Server->OnResponse = [this](const QStringList& R) { XDResponse(R); };
    Server->OnError = [this](const TXDErrorData& E) { XDError(E); };
    Server->OnDisconnect = [this] { XDDisconnected(); };
}

int TDebuggerGlue::NextRequestId() {
    // Every request its own id; the unmatched id is never handed out.
    if (++FLastRequestId == XDUnmatchedTransaction)
        ++FLastRequestId;
    return FLastRequestId;
}

void TDebuggerGlue::SendBreakpoint(int Index) {
    // A reference, so the new id is stored in the list itself. It is set before the request goes
    // out, because XDResponse finds the entry by it.
    TBreakpointListItem& item = FBreakpoints.Item(Index);
    item.RequestId = NextRequestId();
    FServer->DoAddBreakpoint(item.LineNo, item.FileName, item.RequestId);
}

// A line shows one style, so this decides which mark wins. Value is the wanted style, -1 for none,
// and OldValue is the mark being taken away, -1 when a mark is only added.
void TDebuggerGlue::SetLineStyle(const QString& FName, TCustomEasyEditSource& Source, int LineNo,
                                 int Value, int OldValue) {
    // A listed breakpoint can lie beyond the end of a text that has become shorter; it is left
    // unpainted.
    if (LineNo < 0 || LineNo >= Source.Strings().Count())
        return;
    const int current = Source.GetLineStyle(LineNo);
    if (Value == lsError) {
        // A breakpoint, bookmark or current-line mark wins over the error.
        if (current == -1 || OldValue == lsBreakpoint)
            Source.SetLineStyle(LineNo, lsError);
        return;
    }
    // When the error goes, the mark that it may have hidden comes forward: first a breakpoint,
    // then a bookmark if those are highlighted. The list counts lines from 1, hence LineNo + 1.
    if (OldValue == lsError) {
        if (!Untitled(FName) && FBreakpoints.BreakpointExists(FName, LineNo + 1))
            Source.SetLineStyle(LineNo, lsBreakpoint);
        else if (AppSettings.HighlightBookmarked && LineHasBookmark(Source, LineNo))
            Source.SetLineStyle(LineNo, lsBookmarked);
        else if (current == lsError)
            Source.SetLineStyle(LineNo, Value);
        else
            // The error line has moved with edits: its mark goes wherever it is now.
            for (const int line : LinesWithStyle(Source, lsError))
                Source.SetLineStyle(line, Value);
        return;
    }
    // The error mark comes back when another mark leaves its line.
    if (LineNo == Source.InvalidSyntaxLine() && Value == -1)
        Source.SetLineStyle(LineNo, lsError);
    else
        Source.SetLineStyle(LineNo, Value);
}

// Goes through SetLineStyle, so the error shows only on a line without another mark. A negative
// line means there is no error.
void TDebuggerGlue::SetInvalidSyntaxLine(const QString& FName, TCustomEasyEditSource& Source) {
    const int line = Source.InvalidSyntaxLine();
    if (line >= 0 && line < Source.Strings().Count())
        SetLineStyle(FName, Source, line, lsError, -1);
}

void TDebuggerGlue::ClearInvalidSyntaxLine(const QString& FName, TCustomEasyEditSource& Source) {
    const int line = Source.InvalidSyntaxLine();
    if (line >= 0 && line < Source.Strings().Count()) {
        SetLineStyle(FName, Source, line, -1, lsError);
        return;
    }
    // The error line was deleted with its text: its mark stayed on the line the deletion
    // joined.
    for (const int marked : LinesWithStyle(Source, lsError))
        SetLineStyle(FName, Source, marked, -1, lsError);
}

void TDebuggerGlue::DUIToggleBreakpoint() {
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form)
        return;
    // Asked again after saving, because the save may give the document its name and file.
    const auto missing = [form] {
        return Untitled(form->FName) || !QFileInfo(form->FName).isFile();
    };
    if (missing()) {
        if (AskDocumentQuestion(strNeedSave, QMessageBox::Information,
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        SaveActiveDocument();
        // The save can be cancelled or fail; without a file there is nothing to set a breakpoint
        // in.
        if (missing())
            return;
    }
    TCustomEasyEdit& editor = *form->Editor();
    const int line = editor.CurrentPosition().y();
    // Either sign of a breakpoint means "turn off". The style is checked too, since edits move it
    // with its text while the list keeps the old line until DUIFixBreakpoints runs.
    const bool on = !FBreakpoints.BreakpointExists(form->FName, line + 1) &&
                    editor.EditSource()->GetLineStyle(line) != lsBreakpoint;
    DUIToggleBreakpointEx(form->FName, editor, line, on);
}

void TDebuggerGlue::DUIToggleBreakpointEx(const QString& FName, TCustomEasyEdit& Editor,
                                          int ZeroBasedLineNo, bool TurnOn) {
    TCustomEasyEditSource& source = *Editor.EditSource();
    if (TurnOn) {
        SetLineStyle(FName, source, ZeroBasedLineNo, lsBreakpoint, -1);
        FBreakpoints.AddItem(FName, ZeroBasedLineNo + 1);
        // AddItem has just put the entry at the end. Outside a session nothing is sent:
        // XDSessionStarted sends the whole list.
        if (SessionActive())
            SendBreakpoint(FBreakpoints.Count() - 1);
    } else {
        // What the line shows once the breakpoint is gone. Together with the old value
        // lsBreakpoint, lsError is let through by SetLineStyle although the line is not plain at
        // that moment.
        const int value =
            AppSettings.HighlightBookmarked && LineHasBookmark(source, ZeroBasedLineNo)
                ? lsBookmarked
            : ZeroBasedLineNo == source.InvalidSyntaxLine() ? lsError
                                                            : -1;
        SetLineStyle(FName, source, ZeroBasedLineNo, value, lsBreakpoint);
        const int index = FBreakpoints.GetBreakpointIndex(FName, ZeroBasedLineNo + 1);
        // There may be no entry when only the style marked the line.
        if (index >= 0) {
            // Read before the entry is deleted. It is 0 as long as the server has not confirmed
            // the breakpoint, and then there is no id to remove it by.
            const int id = FBreakpoints.Items(index).BreakId;
            FBreakpoints.DeleteItem(FName, ZeroBasedLineNo + 1);
            if (SessionActive() && id > 0)
                FServer->DoRemoveBreakpoint(id);
        }
    }
    Editor.viewport()->update();
}

void TDebuggerGlue::DUIRefreshBreakpoints() {
    if (TChildForm* form = ChildFormManager->ActiveChild())
        PaintBreakpoints(form->FName, *form->EditSource());
}

void TDebuggerGlue::PaintBreakpoints(const QString& FName, TCustomEasyEditSource& Source) {
    // Exactly as the list compares: "a.php" and "A.php" are two files.
    for (int i = 0; i < FBreakpoints.Count(); ++i)
        if (FBreakpoints.Items(i).FileName == FName)
            SetLineStyle(FName, Source, FBreakpoints.Items(i).LineNo - 1, lsBreakpoint, -1);
}

// Brings the list up to the lines where the styles are now. Only open, named documents are read;
// entries of other files stay as they are. The rebuilt entries have no ids, so this has to run
// before the breakpoints are sent, as XDSessionStarted does.
void TDebuggerGlue::DUIFixBreakpoints() {
    QList<const TCustomEasyEditSource*> done;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* form = ChildFormManager->GetChild(i);
        const TCustomEasyEditSource* source = form->EditSource();
        // Two windows can show one source; its lines are taken only once.
        if (Untitled(form->FName) || done.contains(source))
            continue;
        done << source;
        QList<int> lines = LinesWithStyle(*source, lsBreakpoint);
        // The current-line mark covers a breakpoint that stays one.
        if (FMemOldBreakEditor && FMemOldBreakEditor->EditSource() == source &&
            FMemOldBreakStyle == lsBreakpoint)
            lines += LinesWithStyle(*source, lsDebuggerBreak);
        std::sort(lines.begin(), lines.end());
        FBreakpoints.DeleteItems(form->FName);
        for (const int line : std::as_const(lines))
            FBreakpoints.AddItem(form->FName, line + 1);
    }
}

void TDebuggerGlue::DUIClearAllBreakpoints() {
    // Runs backwards because each toggle takes its entry out of the list.
    for (int i = FBreakpoints.Count() - 1; i >= 0; --i) {
        if (i >= FBreakpoints.Count())
            continue;
        // A copy, since the toggle deletes the entry while its file name is still in use.
        const TBreakpointListItem item = FBreakpoints.Items(i);
        if (TChildForm* form = FindDocumentByFileName(item.FileName))
            DUIToggleBreakpointEx(item.FileName, *form->Editor(), item.LineNo - 1, false);
    }
}

// LineNo is zero-based here, while ShowDocumentAtPosition is given it from 1.
void TDebuggerGlue::DUIDisplayBreak(const QString& FileName, int LineNo) {
    // The caret's place is noted before the jump, so the user can navigate back to it.
    if (TChildForm* form = ChildFormManager->ActiveChild()) {
        const QPoint p = form->Editor()->CurrentPosition();
        form->EditSource()->PlaceNavigateBackMark(p.y(), p.x(), p, false);
    }
    if (!ShowDocumentAtPosition(FileName, LineNo + 1, 0))
        return;
    // Has to come before the new line's style is read: on a second break at the same line the old
    // mark would otherwise be remembered as the style to restore.
    DUIClearPreviousBreak();
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form)
        return;
    TCustomEasyEdit& editor = *form->Editor();
    TCustomEasyEditSource& source = *editor.EditSource();
    FMemOldBreakEditor = &editor;
    FMemOldBreakStyle = source.GetLineStyle(LineNo);
    editor.SetCurrentPosition(QPoint(0, LineNo));
    // Set on the source directly, so the current-line mark covers whatever the line showed;
    // FMemOldBreakStyle holds that for later.
    source.SetLineStyle(LineNo, lsDebuggerBreak);
    editor.setFocus();
}

void TDebuggerGlue::DUIClearPreviousBreak() {
    if (!FMemOldBreakEditor)
        return;
    TCustomEasyEditSource& source = *FMemOldBreakEditor->EditSource();
    // The mark is looked up by its style and not by a stored line, because edits may have moved
    // it. A second call finds no marked line and changes nothing.
    for (const int line : LinesWithStyle(source, lsDebuggerBreak))
        source.SetLineStyle(line, FMemOldBreakStyle);
}

// ---- debugger events ----------------------------------------------------------------------------

namespace {
bool DebugToolsShown() {
    return DocumentActionChecked(QStringLiteral("ActDebugTools"));
}

void EnableSteps(bool Enabled) {
    for (const char* name : {"ActDbgStepOver", "ActDbgStepInto", "ActDbgStepOut"})
        SetDocumentActionEnabled(QString::fromLatin1(name), Enabled);
}

// The active editor's hover hint while it waits for the debugger's answer.
TEasyHint* LoadingHint() {
    // Null unless the active editor shows a hint that still waits, so a late answer does not
    // overwrite a hint with other text.
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form || !form->Editor()->PopupHintVisible())
        return nullptr;
    TEasyHint* hint = form->Editor()->PopupHint();
    return hint->Caption() == LoadingText ? hint : nullptr;
}
} // namespace

void TDebuggerGlue::XDBreak() {
    if (!FServer)
        return;
    // The answer comes to XDGetStackData, which shows the line. These requests need no id of their
    // own, as only breakpoint answers are matched to an entry.
    FServer->DoRequestStackList(XDUnmatchedTransaction);
    if (DebugToolsShown())
        FServer->DoRequestContext(XDUnmatchedTransaction, 0);
}

void TDebuggerGlue::XDGetStackData(const QList<TXDStackData>& StackList) {
    // An engine that sends no frame leaves the session paused with nothing to show.
    if (!StackList.isEmpty())
        DUIDisplayBreak(StackList.first().FileName, StackList.first().LineNo - 1);
    // Enabled even when no frame came, so that the user can still step on.
    EnableSteps(true);
    if (DebugToolsShown() && OnPanelStackData)
        OnPanelStackData(StackList);
}

void TDebuggerGlue::XDGetContextData(const QList<TXDContextItem>& ContextItems) {
    if (DebugToolsShown() && OnPanelContextData)
        OnPanelContextData(ContextItems);
}

void TDebuggerGlue::XDEvaluateDataReceived(const TXDContextItem& ContextItem) {
    if (DebugToolsShown() && OnPanelEvalData)
        OnPanelEvalData(ContextItem);
}

void TDebuggerGlue::XDGetPropertyData(const TXDContextItem& ContextItem) {
    if (ChildFormManager->ActiveChild()) {
        // The client hands names over decoded: a key that holds "&#39;" is shown as it is.
        if (TEasyHint* hint = LoadingHint())
            hint->SetCaption(RtfEscape(
                FormatXDVariable(ContextItem.VarName, ContextItem.VarData, ContextItem.VarType)));
    }
    // Called whether or not the debug tools are shown, unlike the other panel callbacks.
    if (OnPanelWatchValue)
        OnPanelWatchValue(ContextItem);
}

void TDebuggerGlue::XDSessionStarted() {
    if (!FServer)
        return;
    ++FSessionsStarted;
    // The order matters: first the list is brought up to date, then the breakpoints are sent, and
    // only then does DoRun start the script, which could otherwise run past them.
    DUIFixBreakpoints();
    SetDocumentActionEnabled(QStringLiteral("ActDbgStop"), true);
    // The settings wait for the session's end (the port and the key are in use).
    SetDocumentActionEnabled(QStringLiteral("ActDbgSettings"), false);
    for (int i = 0; i < FBreakpoints.Count(); ++i)
        SendBreakpoint(i);
    if (!MemRunToCursorFileName.isEmpty() && QFileInfo(MemRunToCursorFileName).isFile())
        FServer->DoAddTempBreakpoint(MemRunToCursorLine, MemRunToCursorFileName,
                                     XDUnmatchedTransaction);
    // Running to the cursor applies to one session, even if its file was not found.
    MemRunToCursorFileName.clear();
    FServer->DoRun();
}

// Undoes what the start and the breaks set: the current-line mark, the step and stop actions, and
// the block on the settings.
void TDebuggerGlue::XDSessionEnded() {
    DUIClearPreviousBreak();
    EnableSteps(false);
    SetDocumentActionEnabled(QStringLiteral("ActDbgStop"), false);
    SetDocumentActionEnabled(QStringLiteral("ActDbgSettings"), true);
    if (DebugToolsShown() && OnPanelClear)
        OnPanelClear();
}

// Ties the server's id to a breakpoint. The lines "command=breakpoint_set", "transaction_id=7" and
// "id=42" give the entry whose RequestId is 7 the BreakId 42, which a later removal needs. Lines
// may come in whatever order, so all are read before anything is decided.
void TDebuggerGlue::XDResponse(const QStringList& ResponseStrings) {
    QString command, transaction, id;
    for (const QString& line : ResponseStrings) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("command"))
            command = value;
        else if (name == QLatin1String("transaction_id"))
            transaction = value;
        else if (name == QLatin1String("id"))
            id = value;
    }
    if (command != QLatin1String("breakpoint_set"))
        return;
    bool ok = false;
    const int breakId = id.toInt(&ok);
    // 0 means "not confirmed" in the list, so only a positive id is stored.
    if (!ok || breakId <= 0)
        return;
    // -1 when the breakpoint was removed while the answer was under way, or when the answer
    // belongs to the temporary breakpoint, whose id no entry has.
    const int index = FBreakpoints.IndexOfRequest(transaction.toInt());
    if (index >= 0)
        FBreakpoints.Item(index).BreakId = breakId;
}

void TDebuggerGlue::XDError(const TXDErrorData& ErrorData) {
    if (ErrorData.ErrorLevel == xdeSoft)
        return;
    // Answers a waiting hint with "undefined" and stays silent when none waits. Code 5 gets a
    // message box; other codes only beep.
    if (ErrorData.ErrorCode == 300) {
        if (TEasyHint* hint = LoadingHint())
            hint->SetCaption(QStringLiteral("undefined"));
    } else if (ErrorData.ErrorCode == 5) {
        AskDocumentQuestion(QStringLiteral("Debugger Error [Code: ") +
                                QString::number(ErrorData.ErrorCode) + QStringLiteral("]\r\n") +
                                ErrorData.ErrorMessage,
                            QMessageBox::Critical, QMessageBox::Ok);
    } else {
        QApplication::beep();
    }
}

void TDebuggerGlue::XDDisconnected() {
    // Listening starts again only while the setting is on and a handler is there to do it.
    if (AppSettings.DbgPHPListen && OnListenAgain)
        OnListenAgain();
}
