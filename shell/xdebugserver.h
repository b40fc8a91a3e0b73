#pragma once
// The PHP debugger client as the rest of the program sees it: it listens for the engine, sends
// the session's commands and reports what the engine answers. The client itself belongs to the
// debugger's own library; the breakpoint list, the marks in the documents and the debugger
// commands talk to it only through this interface, and the tests through a fake of it. It is the
// main window's debugger listener too (TLarkwell::DbgStartListening).
#include "shell/larkwellservices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The transaction id of requests whose answers need no matching.
inline constexpr int XDUnmatchedTransaction = 777;

// One frame of the call stack; LineNo from 1 (0 when the engine sent none), Level 0 the
// innermost frame.
struct TXDStackData {
    QString FileName;
    int LineNo = 0;
    QString Where;
    int Level = 0;
};

// One variable, property or evaluated expression: VarName the full PHP expression, VarSName
// the short name (key, property or variable name). An array or object may come with only some
// of its members: NumChildren says how many it has (-1 when the engine did not say), and the
// members delivered are page Page of PageSize each.
struct TXDContextItem {
    QString VarName;
    QString VarSName;
    QString VarType;
    QString VarData;
    QList<TXDContextItem> Children;
    int NumChildren = -1;
    int Page = 0;
    int PageSize = 0;
};

enum TXDErrorLevel { xdeNormal, xdeSoft };

struct TXDErrorData {
    TXDErrorLevel ErrorLevel = xdeNormal;
    int ErrorCode = 0;
    QString ErrorMessage;
};

class TXDebugServer : public TDbgListener {
public:
    virtual int Port() const = 0;
    virtual void StopListening() = 0;
    // The session's commands, each sent with the transaction id 777.
    virtual void DoRun() = 0;
    virtual void DoStop() = 0;
    virtual void DoStepOver() = 0;
    virtual void DoStepInto() = 0;
    virtual void DoStepOut() = 0;
    // Interrupts a running script (where the engine supports it).
    virtual void DoBreak() = 0;
    // Lets the script run on without the debugger and ends the session.
    virtual void DoDetach() = 0;
    // A line breakpoint (Line from 1); the file goes with it when it exists.
    virtual void DoAddBreakpoint(int Line, const QString& FileName, int TransactionId) = 0;
    // A breakpoint that fires once; sent only when the file exists.
    virtual void DoAddTempBreakpoint(int Line, const QString& FileName, int TransactionId) = 0;
    virtual void DoRemoveBreakpoint(int BreakId) = 0;
    // The innermost frame only, and the whole stack.
    virtual void DoRequestStack(int TransactionId) = 0;
    virtual void DoRequestStackList(int TransactionId) = 0;
    virtual void DoRequestContext(int TransactionId, int ContextId) = 0;
    // The value of a variable expression; a blank expression sends nothing.
    virtual void DoRequestProperty(const QString& Expression, int TransactionId) = 0;
    // Evaluates a PHP expression in the current frame.
    virtual void DoEval(const QString& Expression, int TransactionId) = 0;
    // Sends a command line as it stands (no NUL inside; the terminating NUL is added).
    virtual void SendRawCommand(const QString& Command) = 0;

    // Raised on the UI thread.
    std::function<void()> OnBreak;
    std::function<void(const QList<TXDStackData>& StackList)> OnStackDataReceived;
    std::function<void(const QList<TXDContextItem>& Items)> OnContextDataReceived;
    std::function<void(const TXDContextItem& Item)> OnPropertyDataReceived;
    std::function<void(const TXDContextItem& Item)> OnEvaluateDataReceived;
    std::function<void()> OnSessionStarted;
    std::function<void()> OnSessionEnded;
    // The engine's reply as name=value lines ("command", "transaction_id", "id" ...).
    std::function<void(const QStringList& ResponseStrings)> OnResponse;
    std::function<void(const TXDErrorData& ErrorData)> OnError;
    // A connection was taken as the served one (before its init packet is checked).
    std::function<void()> OnConnect;
    // The served connection ended (not when listening was stopped).
    std::function<void()> OnDisconnect;
    // Every packet of an accepted connection, as text, before it is dispatched.
    std::function<void(const QString& RawData)> OnRawDataReceived;
};
