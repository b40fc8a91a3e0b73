/*
 * The Do methods turn requests into text lines appended to Sent, so a test can compare them in
 * call order; nothing here clears that list. Session and listening state are plain public fields.
 * A breakpoint round trip starts with DoAddBreakpoint, reads the id back from Sent through
 * LastBreakpointTransaction and ends with ReplyBreakpoint, which passes the answer to OnResponse.
 */
#pragma once
// A stand-in for the PHP debugger client: it records the commands it is asked to send as the
// DBGp lines the client would write, and plays the engine's replies through the events.
#include "shell/xdebugserver.h"

#include <QFileInfo>
#include <QStringList>

class TFakeDebugServer : public TXDebugServer {
public:
    // No method here changes this, so a test sets it itself; DoStop and DoDetach leave it as it
    // was.
    bool Active = false;
    bool Listening = false;
    int ListenPort = 0;
    QStringList Sent;

    bool SessionActive() const override { return Active; }
    TListenResult Listen(int APort, const QString&) override {
        Listening = true;
        ListenPort = APort;
        return lrListening;
    }
    bool IsListening() const override { return Listening; }
    int Port() const override { return ListenPort; }
    void StopListening() override { Listening = false; }
    void DoRun() override { Sent << QStringLiteral("run -i 777"); }
    void DoStop() override { Sent << QStringLiteral("stop -i 777"); }
    void DoStepOver() override { Sent << QStringLiteral("step_over -i 777"); }
    void DoStepInto() override { Sent << QStringLiteral("step_into -i 777"); }
    void DoStepOut() override { Sent << QStringLiteral("step_out -i 777"); }
    void DoBreak() override { Sent << QStringLiteral("break -i 777"); }
    void DoDetach() override { Sent << QStringLiteral("detach -i 777"); }
    void DoAddBreakpoint(int Line, const QString& FileName, int Id) override {
        Sent << QStringLiteral("breakpoint_set -i %1 -t line -n %2 -f %3")
                    .arg(Id)
                    .arg(Line)
                    .arg(QFileInfo(FileName).fileName());
    }
    // The path is checked on the real disk: a missing file or a folder records nothing.
    void DoAddTempBreakpoint(int Line, const QString& FileName, int Id) override {
        if (QFileInfo(FileName).isFile())
            Sent << QStringLiteral("breakpoint_set -i %1 -t line -r 1 -n %2 -f %3")
                        .arg(Id)
                        .arg(Line)
                        .arg(QFileInfo(FileName).fileName());
    }
    void DoRemoveBreakpoint(int BreakId) override {
        Sent << QStringLiteral("breakpoint_remove -i 777 -d %1").arg(BreakId);
    }
    void DoRequestStack(int Id) override { Sent << QStringLiteral("stack_get -d 0 -i %1").arg(Id); }
    void DoRequestStackList(int Id) override { Sent << QStringLiteral("stack_get -i %1").arg(Id); }
    void DoRequestContext(int Id, int Context) override {
        Sent << QStringLiteral("context_get -d 0 -c %1 -i %2").arg(Context).arg(Id);
    }
    // A blank expression records nothing, whereas DoEval still records its command with an empty
    // tail.
    void DoRequestProperty(const QString& Expression, int Id) override {
        if (!Expression.trimmed().isEmpty())
            Sent << QStringLiteral("property_get -n %1 -d 0 -i %2")
                        .arg(Expression.trimmed())
                        .arg(Id);
    }
    void DoEval(const QString& Expression, int Id) override {
        Sent << QStringLiteral("eval -i %1 -- %2").arg(Id).arg(Expression.trimmed());
    }
    void SendRawCommand(const QString& Command) override { Sent << Command; }

    // The engine's answer to a breakpoint_set sent with transaction Id.
    void ReplyBreakpoint(int TransactionId, int BreakId) {
        // Without a handler the reply is dropped.
        if (OnResponse)
            OnResponse({QStringLiteral("command=breakpoint_set"),
                        QStringLiteral("transaction_id=%1").arg(TransactionId),
                        QStringLiteral("id=%1").arg(BreakId)});
    }
    // The transaction id of the last sent breakpoint_set.
    int LastBreakpointTransaction() const {
        // Searching backwards finds the newest, temporary ones included. Split at spaces,
        // "breakpoint_set -i 5 -t line" has "5" as field 2.
        for (qsizetype i = Sent.size() - 1; i >= 0; --i)
            if (Sent[i].startsWith(QLatin1String("breakpoint_set -i ")))
                return Sent[i].section(u' ', 2, 2).toInt();
        return -1;
    }
};
