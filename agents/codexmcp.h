#pragma once
// The MCP server of one Codex session: HTTP on 127.0.0.1 (the built server's framing), its own
// port and token, the session's calls run one at a time on the main thread by a 100 ms timer
// through the session's TIDEAgentBridge. It watches the session's terminal panel and revokes its
// access when the session ends or never starts; a revoked server finishes its pending calls and
// is freed.
//
// Nothing blocks: a "tools/call" keeps its HTTP exchange in its job and is answered when the job
// ends. A review dialog of a running call is modal; the timer keeps firing inside its loop, so a
// nested tick may run "close_tab" or "closeAllDiffTabs", cancel the running review or revoke.
#include "terminal/mcpmessages.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class THttpExchange;
class THttpServer;
class TIDEAgentBridge;

// One tools/call of a session.
struct TRpcJob {
    QString Id; // the request key (JSON text of the id)
    QString ToolName;
    TMcpJson Arguments = TMcpJson::object();
    TMcpJson Reply; // the tool result once Done
    bool Done = false;
    bool Started = false;
    bool Cancelled = false;
    qint64 QueuedAt = 0; // the server's clock when queued
    // The request waiting for the answer (nothing when answered in-process).
    std::shared_ptr<THttpExchange> Exchange;
};

class TCodexMcp : public QObject, public std::enable_shared_from_this<TCodexMcp> {
    Q_OBJECT
public:
    // At most this many calls wait or run; one more is answered "IDE is busy; retry later.".
    static constexpr int MaxJobs = 16;
    // Bodies past this are answered 413.
    static constexpr qint64 MaxBodyBytes = 16777216;
    // A panel that has not been seen running this long after creation revokes the server.
    static qint64 StartupGraceMs;
    // A call still unanswered this long after queueing is cancelled (the agent's own timeout).
    static qint64 CallTimeoutMs;

    TCodexMcp(const QString& PanelId, const QString& WorkDir, const QString& Prompt);
    ~TCodexMcp() override;
    // Listens on a random port of 30000-59999 (20 attempts) and starts the timer.
    bool Start();
    // IDE access withdrawn: every queued call is cancelled; later requests get 503.
    void Revoke();
    // Stops for good: queued calls are answered "The IDE is shutting down.", the running
    // review closed, the listener and connections closed.
    void Stop();
    bool CanDispose() const { return FRevoked && !Busy(); }
    bool Busy() const { return FBusy || !FJobs.empty(); }
    bool Revoked() const { return FRevoked; }
    bool Stopping() const { return FStopping; }
    void TimerTick();

    quint16 Port() const { return FPort; }
    const QString& Token() const { return FToken; }
    const QString& PanelId() const { return FPanelId; }
    const QString& Context() const { return FContext; }
    bool SeenAlive() const { return FSeenAlive; }
    TIDEAgentBridge& Bridge() { return *FBridge; }
    THttpServer& Server() { return *FServer; }
    int QueuedJobs() const { return int(FJobs.size()); }
    // Every call as it is answered (tests see the answers of clients that went away).
    std::function<void(const TRpcJob&)> OnJobFinished;

    // The answer of one request body (what the HTTP handler does after its checks): the reply
    // now (Status 200 with Body, or 202 without), or, for a tools/call, later through Job.
    void Process(const QByteArray& Body, const std::shared_ptr<THttpExchange>& Exchange);

private:
    void HandleRequest(const std::shared_ptr<THttpExchange>& Exchange);
    void QueueCall(const QString& Key, const QString& ToolName, const TMcpJson& Arguments,
                   const std::shared_ptr<THttpExchange>& Exchange);
    void CancelJobs(const QString& Key);
    void Finish(const std::shared_ptr<TRpcJob>& Job);
    // Refuses every later request and closes the server once the answers just sent are out.
    void StopServer();
    qint64 Now() const { return FClock.elapsed(); }

    std::shared_ptr<THttpServer> FServer;
    QTimer FTimer;
    std::deque<std::shared_ptr<TRpcJob>> FJobs;
    std::unique_ptr<TIDEAgentBridge> FBridge;
    std::shared_ptr<TRpcJob> FActive;
    bool FBusy = false;
    bool FStopping = false;
    bool FRevoked = false;
    bool FServerClosing = false;
    quint16 FPort = 0;
    QString FToken;
    QString FPanelId;
    TMcpJson FTools;
    QString FContext;
    bool FSeenAlive = false;
    bool FExternal = false;
    QElapsedTimer FClock;
};

// The launch context of a session: the agents' common context, then the working folder and the
// user's request.
QString BuildCodexLaunchContext(const QString& WorkDir, const QString& Request);

// Revokes the servers of PanelId, frees those that can go, makes and starts a new one. False
// when it could not start.
bool StartCodexServer(const QString& PanelId, const QString& WorkDir, const QString& Request,
                      QString& Url, QString& Token);
bool HasLiveCodexServer(const QString& PanelId);
void RevokeCodexServer(const QString& PanelId);
void RevokeAllCodexServers();
void DisposeRevokedCodexServers();
// Revokes and frees every server (the program's shut-down).
void ShutdownCodexServers();
// The newest server of PanelId that is not revoked, or none.
TCodexMcp* FindCodexServer(const QString& PanelId);
// Servers in the list, revoked ones included.
int CodexServerCount();
