#pragma once
// The coding agents' editor server: a WebSocket server on 127.0.0.1 announced to the Claude Code
// agent by a lock file in its configuration folder, speaking JSON-RPC 2.0 (terminal/mcpmessages),
// running the editor tools on the main thread and pushing "selection_changed" when the editor's
// selection changes. One runs per process while agent sessions are in use (StartAgentServers,
// ShutdownAgentServers). An unstarted one is the tool implementation behind every Codex session
// (agents/agentbridge).
//
// Everything runs on the main thread: connections are read as their bytes arrive.
//
// The transport half (listening, the lock file, the handshake, frames, the JSON-RPC methods, the
// selection notifications) is in claudecodemcp.cpp; the tools, the active reviews and the reload
// of documents an agent changed on disk in claudecodetools.cpp.
#include "terminal/mcpmessages.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QTcpServer;
class TChildForm;
class TWsConn;
struct TAgentReview;
struct TAgentReviewResult;

// One review dialog in progress: in the server's list exactly while its dialog is prepared or
// shown.
struct TActiveDiff {
    QString TabName;         // the agent's name for the view
    QString RequestKey;      // the request id's JSON text
    QPointer<QDialog> Form;  // the review dialog while it is shown
    bool Cancelled = false;  // the agent gave the request up: no answer is sent
    TWsConn* Conn = nullptr; // the connection that asked, or none (cleared when it closes)
};

class TClaudeCodeMcpServer : public QObject {
    Q_OBJECT
public:
    TClaudeCodeMcpServer();
    ~TClaudeCodeMcpServer() override;

    // ---- transport (claudecodemcp.cpp)
    bool Start();
    void Stop();
    // (Re)writes the lock file while running.
    void RefreshLockFile();
    // Connections alive and past their handshake.
    int ClientCount() const;
    // Connections open now, whatever their state (a closed one leaves the list at once).
    int ConnectionCount() const { return int(FConns.size()); }
    // A debounced "selection_changed" (250 ms after the last ping).
    void SelectionPing();
    // The pause after the last ping (250 ms); tests lengthen it so that a burst never depends on
    // the machine's speed.
    void SetSelectionDelay(int Ms) { FSelTimer.setInterval(Ms); }
    quint16 Port() const { return FPort; }
    const QString& AuthToken() const { return FAuthToken; }
    const QString& LockFilePath() const { return FLockFilePath; }
    // Where the lock files go: "ide" in $CLAUDE_CONFIG_DIR, else in ~/.claude.
    static QString LockFolder();
    // Sends the notification to every connection alive and past its handshake.
    void Broadcast(const QString& Method, const TMcpJson& Params);
    // Handles one JSON-RPC message of Conn, its UTF-8 text (queued from its reader).
    void HandleRpcMessage(TWsConn* Conn, const QByteArray& Utf8);
    // The largest frame (and message) a client may send: 100 MiB.
    static constexpr quint64 MaxFrameBytes = 104857600;
    // The selection a notification reports; tests put their own in.
    std::function<TMcpJson(bool& HasEditor)> SelectionSource;

    // ---- tools (claudecodetools.cpp)
    // The 13 tool descriptions.
    static TMcpJson BuildToolList();
    // Runs a tool; false (nothing to answer) when an openDiff was cancelled, else Result holds
    // the tool result.
    bool CallTool(TWsConn* Conn, const QString& RequestKey, const TMcpJson* Arguments,
                  const QString& ToolName, TMcpJson& Result);
    // The active editor's selection; HasEditor false (and an empty object) without one.
    static TMcpJson SelectionSnapshot(bool& HasEditor);
    void CancelDiffsOfRequest(const QString& RequestKey);
    void CancelDiffsOfConnection(TWsConn* Conn);
    // The session folder of a bridge (empty for the WebSocket server).
    void SetWorkspaceOverride(const QString& Folder) { FWorkspaceOverride = Folder; }
    const QString& WorkspaceOverride() const { return FWorkspaceOverride; }
    // Set by a bridge while its session runs: documents changed on disk are reloaded even with no
    // WebSocket client.
    void SetAgentReloadEnabled(bool Enabled) { FAgentReloadEnabled = Enabled; }
    std::vector<std::unique_ptr<TActiveDiff>>& ActiveDiffs() { return FActiveDiffs; }
    // Shows a review as an active diff of this server (registered while it is prepared and
    // shown, so that close_tab and cancellations reach its dialog). False when the request was
    // cancelled meanwhile or the server went while the dialog was shown: nothing is to be
    // answered, and a false return after the server went must not touch it.
    bool ReviewAsActiveDiff(TWsConn* Conn, const QString& RequestKey, const QString& TabName,
                            const TAgentReview& Review, TAgentReviewResult& Result);
    // Shows the window holding FileName at the first line where NewText differs from OldText,
    // when that line is out of view (caret at its start, centred, navigate-back marks at both
    // ends of the jump).
    static void RevealFirstChange(const QString& FileName, const QString& OldText,
                                  const QString& NewText);
    // The reload timer's work (every 500 ms): documents an agent changed on disk are read again
    // every 4th tick, or at the next tick after the document watcher saw a change under the
    // workspace root.
    void ReloadTick();
    // One look at every document window: an unmodified one whose file changed on disk gets the
    // file's text, caret and scroll kept.
    void ScanChangedDocuments();
    quint64 ReloadTickCount() const { return FReloadTick; }
    // Runs from the start; tests stop it and tick by hand.
    QTimer& ReloadTimer() { return FReloadTimer; }
    // Whether the reload looks at all: a WebSocket client is connected or a bridge asked for it.
    bool AgentReloadActive() const;
    // The watcher's change notices under the root, and the folder that is the root now.
    const QString& WatchedRoot() const { return FWatchedRoot; }

private:
    // ---- transport state
    std::unique_ptr<QTcpServer> FServer;
    quint16 FPort = 0;
    QString FAuthToken;
    std::vector<std::unique_ptr<TWsConn>> FConns;
    QStringList FCancelledIds;
    QTimer FSelTimer;
    QString FLastSelectionJson;
    QString FLockFilePath;
    friend class TWsConn;
    void AcceptConnections();
    void DropConn(TWsConn* Conn);
    void SelectionTick();
    void RemoveStaleLockFiles(const QString& Folder);

    // ---- tool state
    std::vector<std::unique_ptr<TActiveDiff>> FActiveDiffs;
    QTimer FReloadTimer;
    QString FWatchedRoot;
    QString FWorkspaceOverride;
    bool FAgentReloadEnabled = false;
    quint64 FReloadTick = 0;
    bool FInReload = false;
    // The document watcher saw a file under the root change since the last tick.
    bool FChangeNoticed = false;
    void DocumentFileChanged(const QString& Path);
    // What the tools need from the server's birth to its end: the document watcher's change
    // notices from the start, and, when the server goes, the review dialogs still shown closed,
    // so that each review ends unanswered instead of returning into a server that is gone.
    // Declared after the active diffs: it ends while they exist.
    struct TToolsLifetime {
        explicit TToolsLifetime(TClaudeCodeMcpServer* AOwner);
        ~TToolsLifetime();
        TClaudeCodeMcpServer* Owner;
    } FToolsLifetime{this};
};

// The process's WebSocket server, or none.
TClaudeCodeMcpServer* CurrentAgentServer();

// Makes sure both agent servers run: the WebSocket server (its lock file refreshed when it runs
// already) and the HTTP endpoint of the extra tools.
void StartAgentServers();
bool IsAgentServerRunning();
quint16 AgentServerPort();
// Ends every terminal session, then frees the WebSocket server and the HTTP endpoint.
void ShutdownAgentServers();
// A document window's selection changed: a ping for the WebSocket server when there is one.
void NotifyAgentSelectionChanged();
