#pragma once
// What ties the PHP debugger to the documents: the program's breakpoint list, the breakpoint,
// current-line and syntax-error marks in the documents' line styles, and the answers to the
// debugger's events (a break shows its line, a session start sends the breakpoints, replies give
// the breakpoints their engine ids). The debugger client knows nothing of documents; the
// client is handed over with SetServer, which routes its events here.
//
// Line styles of every document editor, by index: 0 "Bookmarked", 1 "Debugger Break",
// 2 "Breakpoint", 3 "Error"; -1 none. A line carries one style; SetLineStyle decides which.
//
// A breakpoint lives on its line's mark, which moves with the text; the list's entries of an
// open document are made again from its marks before a session gets them. Each breakpoint
// request carries an id of its own, and the engine's reply is matched by it.
#include "editor/view/easyeditor.h"
#include "shell/xdebugserver.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class TCustomEasyEdit;
class TCustomEasyEditSource;
class TChildForm;

inline constexpr int lsBookmarked = 0;
inline constexpr int lsDebuggerBreak = 1;
inline constexpr int lsBreakpoint = 2;
inline constexpr int lsError = 3;

struct TBreakpointListItem {
    QString FileName;
    int LineNo = 0;    // from 1
    int BreakId = 0;   // the engine's id, 0 until it answered
    int RequestId = 0; // the transaction id of the request that sent it, 0 when not sent
};

// The program's breakpoints; file names compare exactly.
class TBreakpointList {
public:
    // Removes an equal entry, then appends {FName, LineN}.
    void AddItem(const QString& FName, int LineN);
    // Removes the first entry of that file and line.
    void DeleteItem(const QString& FName, int LineN);
    void DeleteItems(const QString& FName);
    // The last matching entry; -1 when none.
    int GetBreakpointIndex(const QString& FName, int LineN) const;
    bool BreakpointExists(const QString& FName, int LineN) const;
    // The entry a request id belongs to; -1 when none.
    int IndexOfRequest(int RequestId) const;
    int Count() const { return int(FItems.size()); }
    const TBreakpointListItem& Items(int Index) const { return FItems[Index]; }
    TBreakpointListItem& Item(int Index) { return FItems[Index]; }
    void Clear() { FItems.clear(); }

private:
    QVector<TBreakpointListItem> FItems;
};

class TDebuggerGlue {
public:
    TDebuggerGlue();
    TBreakpointList& Breakpoints() { return FBreakpoints; }

    // The debugger client, null before the first debugging command. Its events are set to the
    // handlers below.
    void SetServer(TXDebugServer* Server);
    TXDebugServer* Server() const { return FServer; }
    bool SessionActive() const { return FServer && FServer->SessionActive(); }
    // How many sessions have started in this run of the program: a command that waits for one
    // compares the count from before its wait with the count after it.
    int SessionsStarted() const { return FSessionsStarted; }

    // ---- marks ----------------------------------------------------------------------------------
    // Value: the mark wanted; OldValue: the mark being removed (-1 for none).
    void SetLineStyle(const QString& FName, TCustomEasyEditSource& Source, int LineNo, int Value,
                      int OldValue);
    void SetInvalidSyntaxLine(const QString& FName, TCustomEasyEditSource& Source);
    void ClearInvalidSyntaxLine(const QString& FName, TCustomEasyEditSource& Source);

    // ---- breakpoints ----------------------------------------------------------------------------
    // On the active document's caret line; an untitled or missing file is offered a save first.
    void DUIToggleBreakpoint();
    void DUIToggleBreakpointEx(const QString& FName, TCustomEasyEdit& Editor, int ZeroBasedLineNo,
                               bool TurnOn);
    // The active document's breakpoints painted again.
    void DUIRefreshBreakpoints();
    // The breakpoints of the file FName painted into its document.
    void PaintBreakpoints(const QString& FName, TCustomEasyEditSource& Source);
    // The entries of every open document made again from its breakpoint marks.
    void DUIFixBreakpoints();
    void DUIClearAllBreakpoints();

    // ---- the current line -----------------------------------------------------------------------
    void DUIDisplayBreak(const QString& FileName, int LineNo);
    void DUIClearPreviousBreak();
    // The editor that shows the current-line mark and the style its line had before.
    TCustomEasyEdit* MemOldBreakEditor() const { return FMemOldBreakEditor; }

    // A pending run to cursor: the next session stops there (Line from 1).
    QString MemRunToCursorFileName;
    int MemRunToCursorLine = 0;

    // ---- debugger events ------------------------------------------------------------------------
    void XDBreak();
    void XDGetStackData(const QList<TXDStackData>& StackList);
    void XDGetContextData(const QList<TXDContextItem>& ContextItems);
    void XDEvaluateDataReceived(const TXDContextItem& ContextItem);
    void XDGetPropertyData(const TXDContextItem& ContextItem);
    void XDSessionStarted();
    void XDSessionEnded();
    void XDResponse(const QStringList& ResponseStrings);
    void XDError(const TXDErrorData& ErrorData);
    void XDDisconnected();

    // The debug panel, while it is not part of the program (empty: skipped). It shows when the
    // "ActDebugTools" command is checked.
    std::function<void(const QList<TXDStackData>&)> OnPanelStackData;
    std::function<void(const QList<TXDContextItem>&)> OnPanelContextData;
    std::function<void(const TXDContextItem&)> OnPanelEvalData;
    std::function<void(const TXDContextItem&)> OnPanelWatchValue;
    std::function<void()> OnPanelClear;
    // Listening again after a disconnection ("DbgPHPListen"); false while the main window goes.
    std::function<void()> OnListenAgain;

private:
    int NextRequestId();
    void SendBreakpoint(int Index);

    TBreakpointList FBreakpoints;
    TXDebugServer* FServer = nullptr;
    QPointer<TCustomEasyEdit> FMemOldBreakEditor;
    int FMemOldBreakStyle = -1;
    int FLastRequestId = 0;
    int FSessionsStarted = 0;
};

// The program's one glue.
TDebuggerGlue& DebuggerGlue();

// The hover hint's text for a debugger variable: its type, a blank, its name, " = " and its
// value (a string in quotes); "name = null" for a null value.
QString FormatXDVariable(const QString& Name, const QString& Data, const QString& Type);
// True when one of the document's bookmarks lies on Line.
bool LineHasBookmark(const TCustomEasyEditSource& Source, int Line);
