#include "agents/codexmcp.h"

#include "agents/agentbridge.h"
#include "agents/claudelauncher.h"
#include "terminal/terminalpanel.h"
#include "webserver/httpserver.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <vector>

qint64 TCodexMcp::StartupGraceMs = 120000;
qint64 TCodexMcp::CallTimeoutMs = 3599999;

namespace {

std::vector<std::shared_ptr<TCodexMcp>>& CodexServers() {
    static std::vector<std::shared_ptr<TCodexMcp>> list;
    return list;
}

bool SameCodexPanel(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

void CodexAnswer(THttpExchange& Exchange, int Status, const QByteArray& ContentType,
                 const QByteArray& Body) {
    Exchange.Response.Status = Status;
    // A content type even without a body: an empty response is sent as it stands, not as the
    // server's default page.
    Exchange.Response.ContentType = ContentType.isEmpty() ? QByteArray("text/plain") : ContentType;
    Exchange.Response.Body = Body;
    Exchange.Send();
}

void CodexAnswerJson(THttpExchange& Exchange, const TMcpJson& Reply) {
    CodexAnswer(Exchange, 200, "application/json; charset=utf-8", McpJsonUtf8(Reply));
}

// Stops Server once no more than Waiting connections are open, or after Polls looks 20 ms apart.
void StopCodexServerWhenAnswered(const std::shared_ptr<THttpServer>& Server, int Waiting,
                                 int Polls) {
    if (Polls <= 0 || Server->OpenConnections() <= Waiting) {
        Server->Stop();
        return;
    }
    QTimer::singleShot(
        20, [Server, Waiting, Polls] { StopCodexServerWhenAnswered(Server, Waiting, Polls - 1); });
}

} // namespace

QString BuildCodexLaunchContext(const QString& WorkDir, const QString& Request) {
    return BuildLaunchContext(QStringLiteral("OpenAI Codex")) + QStringLiteral("\r\n") +
           QStringLiteral("## Session working folder\r\n") + WorkDir + QStringLiteral("\r\n\r\n") +
           QStringLiteral("## User request\r\n") + Request;
}

TCodexMcp::TCodexMcp(const QString& PanelId, const QString& WorkDir, const QString& Prompt)
    : FServer(std::make_shared<THttpServer>()), FBridge(std::make_unique<TIDEAgentBridge>(WorkDir)),
      FToken(QUuid::createUuid().toString(QUuid::WithoutBraces)), FPanelId(PanelId) {
    FClock.start();
    FTools = FBridge->Tools();
    FContext = BuildCodexLaunchContext(FBridge->WorkDir(), Prompt);
    FExternal = PanelId.startsWith(QLatin1String("codex-external-"), Qt::CaseInsensitive);
    FServer->ServerSoftware = QStringLiteral("Corvel PHP");
    FServer->MaxBodyBytes = MaxBodyBytes;
    FServer->AutoStartSessions = false;
    // Room for the queue and one more: the call past a full queue hears that the IDE is busy
    // instead of finding no connection.
    FServer->MaxConnections = 2 * MaxJobs;
    FServer->MaxConnectionsPerClient = 2 * MaxJobs;
    // A call waits for its review as long as the person takes: no idle limit while it waits.
    FServer->IdleTimeoutMs = int(std::min<qint64>(CallTimeoutMs + 60000, 0x7fffffff));
    FServer->OnRequest = [this](const std::shared_ptr<THttpExchange>& Exchange) {
        HandleRequest(Exchange);
    };
    FTimer.setInterval(100);
    connect(&FTimer, &QTimer::timeout, this, &TCodexMcp::TimerTick);
}

TCodexMcp::~TCodexMcp() {
    Stop();
}

bool TCodexMcp::Start() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const quint16 port = quint16(30000 + QRandomGenerator::global()->bounded(30000));
        if (FServer->Start(port)) {
            FPort = FServer->Port();
            FTimer.start();
            return true;
        }
        FServer->Stop();
    }
    return false;
}

void TCodexMcp::Revoke() {
    FRevoked = true;
    for (const auto& job : FJobs)
        job->Cancelled = true;
}

void TCodexMcp::Stop() {
    FTimer.stop();
    if (!FStopping) {
        FStopping = true;
        std::deque<std::shared_ptr<TRpcJob>> jobs;
        jobs.swap(FJobs);
        for (const auto& job : jobs) {
            if (job == FActive)
                continue;
            job->Reply = ToolErrorResult(QStringLiteral("The IDE is shutting down."));
            Finish(job);
        }
        // The running call's review is closed, so that its loop ends; its answer goes out then.
        if (FActive) {
            FActive->Cancelled = true;
            FBridge->CancelRequest(FActive->Id);
        }
    }
    StopServer();
}

void TCodexMcp::StopServer() {
    if (FServerClosing)
        return;
    FServerClosing = true;
    const std::shared_ptr<THttpServer> server = FServer;
    server->OnRequest = [](const std::shared_ptr<THttpExchange>& Exchange) {
        Exchange->Response.Headers.append({QByteArray("Connection"), QByteArray("close")});
        CodexAnswer(*Exchange, 503, {}, {});
    };
    // Stopping the server drops its connections with whatever they have not written yet; the
    // calls answered just now are let out first (an answered connection closes by itself).
    const int waiting = FActive && FActive->Exchange && !FActive->Exchange->Sent() ? 1 : 0;
    StopCodexServerWhenAnswered(server, waiting, 100);
}

void TCodexMcp::HandleRequest(const std::shared_ptr<THttpExchange>& Exchange) {
    THttpExchange& x = *Exchange;
    const THttpRequest& r = x.Request;
    x.Response.Headers.append({QByteArray("Connection"), QByteArray("close")});
    try {
        if (FStopping || FRevoked)
            return CodexAnswer(x, 503, {}, {});
        if (!r.HasHeader("x-ide-auth") || r.Header("x-ide-auth") != FToken.toLatin1())
            return CodexAnswer(x, 401, {}, "Unauthorized");
        // Web pages send an Origin; an agent never does.
        if (r.HasHeader("Origin"))
            return CodexAnswer(x, 401, {}, "Unauthorized");
        if (r.Path != QLatin1String("/mcp"))
            return CodexAnswer(x, 404, {}, "Not Found");
        if (r.Method != "POST")
            return CodexAnswer(x, 405, {}, "Method Not Allowed");
        if (r.Body.isEmpty() || r.Body.size() > MaxBodyBytes)
            return CodexAnswer(x, 413, {}, "Payload Too Large");
        Process(r.Body, Exchange);
    } catch (const std::exception&) {
        CodexAnswer(x, 500, {}, "IDE request failed");
    }
}

void TCodexMcp::Process(const QByteArray& Body, const std::shared_ptr<THttpExchange>& Exchange) {
    THttpExchange& x = *Exchange;
    const TMcpMessage m = ParseMcpMessage(Body);
    if (!m.IsObject)
        return CodexAnswer(x, 200, "application/json; charset=utf-8", McpParseErrorText());
    if (!m.HasId) {
        if (m.Method == QLatin1String("notifications/cancelled")) {
            const QString key = McpCancelledRequestKey(m);
            if (!key.isEmpty())
                CancelJobs(key);
        }
        return CodexAnswer(x, 202, {}, {});
    }
    if (m.Method == QLatin1String("initialize"))
        return CodexAnswerJson(
            x, McpResultResponse(m.IdKey, McpInitializeResult(TMcpServerKind::Codex, m.Params)));
    if (m.Method == QLatin1String("ping"))
        return CodexAnswerJson(x, McpResultResponse(m.IdKey, TMcpJson::object()));
    if (m.Method == QLatin1String("tools/list")) {
        TMcpJson result = TMcpJson::object();
        result["tools"] = FTools;
        return CodexAnswerJson(x, McpResultResponse(m.IdKey, result));
    }
    if (m.Method == QLatin1String("tools/call"))
        return QueueCall(m.IdKey, McpToolName(m), McpToolArguments(m), Exchange);
    CodexAnswerJson(x, McpMethodNotFound(TMcpServerKind::Codex, m.IdKey, m.Method));
}

void TCodexMcp::QueueCall(const QString& Key, const QString& ToolName, const TMcpJson& Arguments,
                          const std::shared_ptr<THttpExchange>& Exchange) {
    auto job = std::make_shared<TRpcJob>();
    job->Id = Key;
    job->ToolName = ToolName;
    job->Arguments = Arguments.is_object() ? Arguments : TMcpJson::object();
    job->QueuedAt = Now();
    job->Exchange = Exchange;
    if (FStopping || FRevoked) {
        job->Reply = ToolErrorResult(QStringLiteral("IDE access revoked."));
        return Finish(job);
    }
    if (int(FJobs.size()) >= MaxJobs) {
        job->Reply = ToolErrorResult(QStringLiteral("IDE is busy; retry later."));
        return Finish(job);
    }
    FJobs.push_back(job);
    // Its turn may be now: a tick right away rather than at the next beat of the timer, which
    // would add up to 100 ms to every call.
    QMetaObject::invokeMethod(this, &TCodexMcp::TimerTick, Qt::QueuedConnection);
    // A client gone while its call waits gives the call up; the call is still answered (to
    // nobody) when its turn comes.
    const QPointer<TCodexMcp> self(this);
    Exchange->OnClosed = [self, Key] {
        if (self)
            self->CancelJobs(Key);
    };
}

void TCodexMcp::CancelJobs(const QString& Key) {
    for (const auto& job : FJobs)
        if (job->Id == Key)
            job->Cancelled = true;
}

void TCodexMcp::Finish(const std::shared_ptr<TRpcJob>& Job) {
    Job->Done = true;
    if (OnJobFinished)
        OnJobFinished(*Job);
    if (!Job->Exchange)
        return;
    const std::shared_ptr<THttpExchange> exchange = std::move(Job->Exchange);
    exchange->OnClosed = nullptr;
    CodexAnswerJson(*exchange, McpResultResponse(Job->Id, Job->Reply));
}

void TCodexMcp::TimerTick() {
    // A nested tick inside a review may end the server's life in the list; this call keeps it
    // until it returns.
    const std::shared_ptr<TCodexMcp> keep = weak_from_this().lock();
    if (FStopping)
        return;
    // A timer does not fire again while its own handler runs, and a review's loop runs inside
    // this handler: started anew, it is another timer to Qt, and ticks inside that loop.
    FTimer.start();

    TpnTerminal* panel = FindTerminalPanel(FPanelId);
    const bool panelBusy = panel && panel->SessionBusy();
    if (!FExternal) {
        if (panelBusy)
            FSeenAlive = true;
        else if (FSeenAlive || Now() > StartupGraceMs)
            Revoke();
    }
    FBridge->SetReloadEnabled(!FRevoked && (panelBusy || FExternal));

    if (FRevoked && !Busy()) {
        FTimer.stop();
        StopServer();
        QTimer::singleShot(0, [] { DisposeRevokedCodexServers(); });
        return;
    }

    // Calls the agent has waited for too long are given up.
    for (const auto& job : FJobs)
        if (!job->Cancelled && Now() - job->QueuedAt > CallTimeoutMs)
            CancelJobs(job->Id);

    QString cancelKey;
    if (FActive && FActive->Cancelled)
        cancelKey = FActive->Id;
    std::shared_ptr<TRpcJob> picked;
    for (const auto& job : FJobs) {
        if (job->Started)
            continue;
        if (FBusy && job->ToolName != QLatin1String("close_tab") &&
            job->ToolName != QLatin1String("closeAllDiffTabs"))
            continue;
        picked = job;
        break;
    }
    if (picked) {
        picked->Started = true;
        if (!FBusy) {
            FActive = picked;
            FBusy = true;
        }
    }
    if (!cancelKey.isEmpty())
        FBridge->CancelRequest(cancelKey);
    if (!picked)
        return;

    if (picked->Cancelled || FRevoked) {
        picked->Reply = ToolErrorResult(QStringLiteral("Request cancelled or IDE access revoked."));
    } else {
        try {
            TMcpJson result;
            if (FBridge->Call(picked->Id, picked->ToolName, FContext, &picked->Arguments, result))
                picked->Reply = result;
            else
                picked->Reply = ToolErrorResult(QStringLiteral("Request cancelled."));
        } catch (const TAgentToolError& e) {
            picked->Reply = ToolErrorResult(QStringLiteral("IDE tool failed: ") + e.Text);
        } catch (const std::exception& e) {
            picked->Reply =
                ToolErrorResult(QStringLiteral("IDE tool failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (picked == FActive) {
        FActive.reset();
        FBusy = false;
    }
    if (FStopping) {
        // Answered all the same: the agent hears how its call ended.
        Finish(picked);
        return;
    }
    const auto it = std::find(FJobs.begin(), FJobs.end(), picked);
    if (it != FJobs.end())
        FJobs.erase(it);
    Finish(picked);
}

bool StartCodexServer(const QString& PanelId, const QString& WorkDir, const QString& Request,
                      QString& Url, QString& Token) {
    RevokeCodexServer(PanelId);
    DisposeRevokedCodexServers();
    auto server = std::make_shared<TCodexMcp>(PanelId, WorkDir, Request);
    if (!server->Start())
        return false;
    Url = QStringLiteral("http://127.0.0.1:") + QString::number(server->Port()) +
          QStringLiteral("/mcp");
    Token = server->Token();
    CodexServers().push_back(std::move(server));
    return true;
}

bool HasLiveCodexServer(const QString& PanelId) {
    return FindCodexServer(PanelId) != nullptr;
}

TCodexMcp* FindCodexServer(const QString& PanelId) {
    auto& list = CodexServers();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (SameCodexPanel((*it)->PanelId(), PanelId) && !(*it)->Revoked())
            return it->get();
    return nullptr;
}

int CodexServerCount() {
    return int(CodexServers().size());
}

void RevokeCodexServer(const QString& PanelId) {
    for (const auto& server : CodexServers())
        if (SameCodexPanel(server->PanelId(), PanelId))
            server->Revoke();
}

void RevokeAllCodexServers() {
    for (const auto& server : CodexServers())
        server->Revoke();
}

void DisposeRevokedCodexServers() {
    auto& list = CodexServers();
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        if (i >= int(list.size()) || !list[i]->CanDispose())
            continue;
        // Out of the list first: freeing it may run code that looks at the list.
        std::shared_ptr<TCodexMcp> gone = std::move(list[i]);
        list.erase(list.begin() + i);
        gone->Stop();
    }
}

void ShutdownCodexServers() {
    RevokeAllCodexServers();
    std::vector<std::shared_ptr<TCodexMcp>> list;
    list.swap(CodexServers());
    for (const auto& server : list)
        server->Stop();
}
