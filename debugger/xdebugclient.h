#pragma once
// The DBGp client: listens for the PHP engine (Xdebug), serves one debugging session at a time,
// sends the session's commands and turns the engine's replies into the events of
// TXDebugServer, all on the UI thread.
#include "debugger/dbgpprotocol.h"
#include "shell/xdebugserver.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

// The listening side of DBGp: the engine connects to us. Listens on 127.0.0.1 and ::1 (where
// the machine has IPv6), takes the first connection as the served one and refuses every other
// while it lives; an init packet must carry the expected IDE key. A connection that brings no
// acceptable init within InitTimeoutMs is dropped, and one that ends without a session leaves
// the client listening, so no local program can hold the debugger's one place. After a session
// ends no new connection is taken until Listen is called again. Event-driven on the thread that
// owns it.
class TXDebugClient : public QObject, public TXDebugServer {
public:
    explicit TXDebugClient(QObject* Parent = nullptr);
    ~TXDebugClient() override;

    // Only sessions whose script is this local file are accepted (empty: any script).
    QString AcceptFile;
    // Packets longer than this drop the connection.
    qint64 MaxPacketBytes = TDbgpFramer::DefaultMaxPacketBytes;
    // How long a new connection may take to introduce itself with an init packet.
    int InitTimeoutMs = 5000;
    // Starts the wait for a new connection's init packet; Expired drops the connection unless a
    // session was accepted on it meanwhile (it does nothing for a connection already gone). The
    // default is a timer of InitTimeoutMs; tests hand in their own clock.
    std::function<void(std::function<void()> Expired)> StartInitWait;

    bool SessionActive() const override;
    // Port 0 takes a free port (see Port). lrPortInUse whenever the port cannot be bound.
    TListenResult Listen(int APort, const QString& Session) override;
    // The port listened on, else the one last asked for.
    int Port() const override;
    void StopListening() override;
    // New connections are taken now.
    bool Listening() const;
    bool IsListening() const override { return Listening(); }
    // A connection is being served (with or without an accepted session).
    bool Connected() const;

    void DoRun() override;
    void DoStop() override;
    void DoStepOver() override;
    void DoStepInto() override;
    void DoStepOut() override;
    void DoBreak() override;
    void DoDetach() override;
    void DoAddBreakpoint(int Line, const QString& FileName, int TransactionId) override;
    void DoAddTempBreakpoint(int Line, const QString& FileName, int TransactionId) override;
    void DoRemoveBreakpoint(int BreakId) override;
    void DoRequestStack(int TransactionId) override;
    void DoRequestStackList(int TransactionId) override;
    void DoRequestContext(int TransactionId, int ContextId) override;
    void DoRequestProperty(const QString& Expression, int TransactionId) override;
    void DoEval(const QString& Expression, int TransactionId) override;
    void SendRawCommand(const QString& Command) override;

private:
    void Accept(QTcpServer* Listener);
    void ReadPackets();
    void ConnectionClosed();
    void HandlePacket(const QByteArray& Packet);
    bool AcceptInit(const TDbgpElement& Init);
    void Dispatch(const TDbgpElement& Root, quint64 Serial);
    // Ends the served connection; with RaiseEvents (and unless stopping) the session's end and
    // the disconnection are reported.
    void EndConnection(bool RaiseEvents);
    // The connection that was served as Serial still is, and nobody stopped listening.
    bool StillServing(quint64 Serial) const;
    void Send(const QString& Command);

    std::vector<std::unique_ptr<QTcpServer>> FListeners;
    QPointer<QTcpSocket> FSocket;
    TDbgpFramer FFramer;
    QString FAcceptSession;
    int FPort = 9000;
    bool FSessionActive = false;
    bool FListen = false;
    bool FStopping = false;
    // Counts served connections, so that code running after an event can tell whether the
    // handler ended the connection it was serving.
    quint64 FSerial = 0;
};

// The PHP interpreter's options that load the engine for a run and point it at a client
// listening on Port: debugging, started by the trigger in a request (XDEBUG_SESSION_START or
// its cookie), so runs without it pay nothing but the loading.
QStringList XdebugInterpreterOptions(int Port);

// The program's debugger client, made on the first debugging command.
std::unique_ptr<TXDebugServer> CreateXDebugClient();
