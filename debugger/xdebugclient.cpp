/*
 * Runs a DBGp session over a loopback socket: bytes go from ReadPackets through the framer to
 * HandlePacket, and from there to AcceptInit and Dispatch, which raise the On... callbacks.
 * Replies are told apart by their command attribute, not by transaction id. A callback may end the
 * connection while its caller is still on the stack, so callers note FSerial before it and ask
 * StillServing after it. Listen has to be called again after a session, because EndConnection then
 * clears FListen although the listeners stay bound.
 */
#include "debugger/xdebugclient.h"

#include "shell/loopbacklisteners.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

TXDebugClient::TXDebugClient(QObject* Parent) : QObject(Parent) {}

TXDebugClient::~TXDebugClient() {
    FStopping = true;
    FListeners.clear();
    if (FSocket) {
        // abort() can emit disconnected at once, which would run ConnectionClosed on an object
        // being destroyed, so the signals are cut first.
        disconnect(FSocket, nullptr, this, nullptr);
        FSocket->abort();
        delete FSocket.data();
    }
}

// ---- Listening --------------------------------------------------------------------------------

bool TXDebugClient::SessionActive() const {
    // A flag left over from a connection that is already gone does not count.
    return FSessionActive && FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

TXDebugClient::TListenResult TXDebugClient::Listen(int APort, const QString& Session) {
    // Undoes an earlier StopListening; otherwise StillServing would stay false and EndConnection
    // would raise no events.
    FStopping = false;
    // The key of a running session stays what it was accepted with.
    if (!FSessionActive)
        FAcceptSession = Session;
    // Same port and still bound: taking connections again is enough. A second Listen(0) also ends
    // here, because FPort holds the requested 0, so the port the system picked is kept.
    if (!FListeners.empty() && APort == FPort) {
        FListen = true;
        return lrListening;
    }
    FListeners.clear();
    FListen = false;
    FPort = APort;
    // Checked before the cast to quint16, where 65536 would wrap to 0 and bind some free port
    // instead of failing.
    if (APort < 0 || APort > 65535)
        return lrPortInUse;
    FListeners = ListenOnLoopback(quint16(APort));
    if (FListeners.empty())
        return lrPortInUse;
    for (const auto& listener : FListeners) {
        QTcpServer* server = listener.get();
        connect(server, &QTcpServer::newConnection, this, [this, server] { Accept(server); });
    }
    FListen = true;
    return lrListening;
}

int TXDebugClient::Port() const {
    // After Listen(0) this is the port really bound, while FPort is still 0.
    if (!FListeners.empty())
        return FListeners.front()->serverPort();
    return FPort;
}

// FStopping stays set until the next Listen, so a handler that calls this makes the StillServing
// checks further up the stack fail and the reading stops. No end events are raised.
void TXDebugClient::StopListening() {
    FStopping = true;
    FListen = false;
    FListeners.clear();
    EndConnection(false);
}

bool TXDebugClient::Listening() const {
    // After a session the listeners are still bound but FListen is false; Accept then aborts
    // whatever connects.
    return FListen && !FListeners.empty();
}

bool TXDebugClient::Connected() const {
    return FSocket != nullptr;
}

void TXDebugClient::Accept(QTcpServer* Listener) {
    while (QTcpSocket* socket = Listener->nextPendingConnection()) {
        if (!FListen || FSocket) {
            // Not listening, or a connection is already served: refused without a word.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Ours now, not the listener's: the listener goes when the port changes.
        socket->setParent(this);
        FSocket = socket;
        ++FSerial;
        // A new framer keeps half a packet of the previous connection out of this one and takes up
        // the current MaxPacketBytes.
        FFramer = TDbgpFramer(MaxPacketBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this] { ReadPackets(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { ConnectionClosed(); });
        // Ties the wait to this connection. The first one has serial 1, its end raises FSerial to
        // 2 and the next one gets 3, so a late timer of the first finds 3 instead of 1 and leaves
        // the newcomer alone.
        const quint64 serial = FSerial;
        // A peer that says nothing (or nothing we accept) would hold the one place for good.
        auto expired = [this, serial] {
            if (FSocket && FSerial == serial && !FSessionActive)
                EndConnection(true);
        };
        if (StartInitWait)
            StartInitWait(std::move(expired));
        else
            QTimer::singleShot(InitTimeoutMs, this, std::move(expired));
        if (OnConnect)
            OnConnect();
        // Bytes that came with the connection are read at once.
        if (StillServing(serial) && socket->bytesAvailable() > 0)
            ReadPackets();
    }
}

bool TXDebugClient::StillServing(quint64 Serial) const {
    // A socket alone proves nothing: a handler may have ended the connection and another may have
    // taken its place, which only the serial shows.
    return FSocket && FSerial == Serial && !FStopping;
}

// ---- Reading ----------------------------------------------------------------------------------

void TXDebugClient::ReadPackets() {
    if (!FSocket)
        return;
    const quint64 serial = FSerial;
    // One read may bring several packets or part of one, hence the loop below. An unfinished
    // packet waits in the framer for the next readyRead.
    FFramer.Feed(FSocket->readAll());
    for (;;) {
        QByteArray packet;
        const TDbgpFramer::TResult result = FFramer.Next(packet);
        if (result == TDbgpFramer::frNeedMore)
            return;
        if (result == TDbgpFramer::frBroken) {
            // Garbage or an absurd length: nothing more from this peer can be trusted.
            EndConnection(true);
            return;
        }
        HandlePacket(packet);
        // A handler may have ended the connection, and EndConnection has then reset the framer
        // this loop reads from.
        if (!StillServing(serial))
            return;
    }
}

void TXDebugClient::ConnectionClosed() {
    // What arrived with the close still counts.
    if (FSocket && FSocket->bytesAvailable() > 0) {
        // Reading the rest may itself end the connection. Without the check, the EndConnection
        // below could hit a connection accepted since.
        const quint64 serial = FSerial;
        ReadPackets();
        if (!StillServing(serial))
            return;
    }
    EndConnection(true);
}

// An init is judged first, so a refused one never reaches OnRawDataReceived. A malformed packet is
// still shown there, but is not dispatched.
void TXDebugClient::HandlePacket(const QByteArray& Packet) {
    const quint64 serial = FSerial;
    TDbgpElement root;
    const bool wellFormed = ParseDbgpPacket(Packet, root);
    if (wellFormed && root.Name == QLatin1String("init")) {
        if (!AcceptInit(root)) {
            EndConnection(true);
            return;
        }
        if (!StillServing(serial))
            return;
    }
    if (OnRawDataReceived) {
        OnRawDataReceived(QString::fromUtf8(Packet));
        if (!StillServing(serial))
            return;
    }
    if (wellFormed)
        Dispatch(root, serial);
}

bool TXDebugClient::AcceptInit(const TDbgpElement& Init) {
    // The key must match exactly. A second init during a session is refused too, and HandlePacket
    // then ends the connection and the session with it.
    if (Init.Attribute(QStringLiteral("idekey")) != FAcceptSession || FSessionActive)
        return false;
    if (!AcceptFile.isEmpty() &&
        DbgpLocalPath(Init.Attribute(QStringLiteral("fileuri"))) != AcceptFile)
        return false;
    // Set before OnSessionStarted, so that the handler sees an active session and the init wait no
    // longer drops the connection.
    FSessionActive = true;
    // Both features are sent ahead of any command the OnSessionStarted handler issues. Their
    // replies match no command branch in Dispatch and reach OnResponse only.
    Send(QStringLiteral("feature_set -i 777 -n max_depth -v 3"));
    Send(QStringLiteral("feature_set -i 777 -n multiple_sessions -v 0"));
    if (OnSessionStarted)
        OnSessionStarted();
    return true;
}

void TXDebugClient::Dispatch(const TDbgpElement& Root, quint64 Serial) {
    TXDErrorData error;
    // An error reply goes to OnError alone; neither OnResponse nor a data event follows.
    if (DbgpFindError(Root, error)) {
        if (OnError)
            OnError(error);
        return;
    }
    // An accepted init ends here, as do other packets that are not responses.
    if (Root.Name.toLower() != QLatin1String("response"))
        return;
    if (OnResponse) {
        OnResponse(DbgpResponseStrings(Root));
        if (!StillServing(Serial))
            return;
    }
    const QString status = Root.Attribute(QStringLiteral("status"));
    const QString command = Root.Attribute(QStringLiteral("command"));
    // Raised before the data events below, and only if the handler left the connection alive does
    // the rest of the reply count.
    if (status == QLatin1String("break") && OnBreak) {
        OnBreak();
        if (!StillServing(Serial))
            return;
    }
    if (command == QLatin1String("stack_get") && Root.Child(QStringLiteral("stack")) &&
        OnStackDataReceived) {
        OnStackDataReceived(DbgpParseStack(Root));
    } else if (command == QLatin1String("context_get") && OnContextDataReceived) {
        OnContextDataReceived(DbgpParseProperties(Root));
    } else if (command == QLatin1String("eval") && OnEvaluateDataReceived) {
        const QList<TXDContextItem> items = DbgpParseProperties(Root);
        // Only the first item is passed on. A reply without items still raises the event, with a
        // default item, so the requester gets an answer.
        OnEvaluateDataReceived(items.isEmpty() ? TXDContextItem() : items.first());
    } else if (command == QLatin1String("property_get") && OnPropertyDataReceived) {
        const QList<TXDContextItem> items = DbgpParseProperties(Root);
        OnPropertyDataReceived(items.isEmpty() ? TXDContextItem() : items.first());
    }
    // The script has finished: let the engine end it, which closes the connection.
    if (status == QLatin1String("stopping") && StillServing(Serial))
        DoRun();
}

void TXDebugClient::EndConnection(bool RaiseEvents) {
    if (!FSocket)
        return;
    QTcpSocket* socket = FSocket;
    // Cleared and disconnected before abort(), whose disconnected signal would otherwise come back
    // here through ConnectionClosed.
    FSocket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    // Possibly inside one of the socket's own signals.
    socket->deleteLater();
    // Makes the serials held by callers up the stack stale, even before another connection
    // arrives.
    ++FSerial;
    FFramer.Reset();
    // Remembered because the flag is cleared before the events: their handlers find the client
    // idle and can call Listen again.
    const bool hadSession = FSessionActive;
    FSessionActive = false;
    // Only a session uses up the listening: a connection that never became one (silent, a
    // refused init, garbage) leaves the place to the engine that is still to come.
    if (hadSession)
        FListen = false;
    if (!RaiseEvents || FStopping)
        return;
    if (hadSession && OnSessionEnded)
        OnSessionEnded();
    if (OnDisconnect)
        OnDisconnect();
}

// ---- Commands ---------------------------------------------------------------------------------

void TXDebugClient::Send(const QString& Command) {
    // Without a live connection a command is dropped silently; the Do... methods report nothing
    // back to their callers.
    if (Command.isEmpty() || !FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray bytes = DbgpCommandBytes(Command);
    if (!bytes.isEmpty())
        FSocket->write(bytes);
}

void TXDebugClient::DoRun() {
    Send(QStringLiteral("run -i 777"));
}

void TXDebugClient::DoStop() {
    Send(QStringLiteral("stop -i 777"));
}

void TXDebugClient::DoStepOver() {
    Send(QStringLiteral("step_over -i 777"));
}

void TXDebugClient::DoStepInto() {
    Send(QStringLiteral("step_into -i 777"));
}

void TXDebugClient::DoStepOut() {
    Send(QStringLiteral("step_out -i 777"));
}

void TXDebugClient::DoBreak() {
    Send(QStringLiteral("break -i 777"));
}

void TXDebugClient::DoDetach() {
    Send(QStringLiteral("detach -i 777"));
}

void TXDebugClient::DoAddBreakpoint(int Line, const QString& FileName, int TransactionId) {
    Send(DbgpCommand::BreakpointSet(TransactionId, Line, FileName, false));
}

void TXDebugClient::DoAddTempBreakpoint(int Line, const QString& FileName, int TransactionId) {
    // The last argument is the only difference from DoAddBreakpoint: true asks for a temporary
    // breakpoint.
    Send(DbgpCommand::BreakpointSet(TransactionId, Line, FileName, true));
}

void TXDebugClient::DoRemoveBreakpoint(int BreakId) {
    Send(QStringLiteral("breakpoint_remove -i 777 -d %1").arg(BreakId));
}

void TXDebugClient::DoRequestStack(int TransactionId) {
    // Depth 0 limits the reply to the top frame; DoRequestStackList leaves the depth out and gets
    // the whole stack.
    Send(QStringLiteral("stack_get -d 0 -i %1").arg(TransactionId));
}

void TXDebugClient::DoRequestStackList(int TransactionId) {
    Send(QStringLiteral("stack_get -i %1").arg(TransactionId));
}

void TXDebugClient::DoRequestContext(int TransactionId, int ContextId) {
    // The context fills %1 and the transaction %2, the reverse of the parameter order:
    // DoRequestContext(12, 1) sends "context_get -d 0 -c 1 -i 12".
    Send(QStringLiteral("context_get -d 0 -c %1 -i %2").arg(ContextId).arg(TransactionId));
}

void TXDebugClient::DoRequestProperty(const QString& Expression, int TransactionId) {
    Send(DbgpCommand::PropertyGet(Expression, TransactionId));
}

void TXDebugClient::DoEval(const QString& Expression, int TransactionId) {
    Send(DbgpCommand::Eval(Expression, TransactionId));
}

void TXDebugClient::SendRawCommand(const QString& Command) {
    Send(Command);
}

QStringList XdebugInterpreterOptions(int Port) {
    const QStringList settings = {
        QStringLiteral("zend_extension=xdebug.so"),
        QStringLiteral("xdebug.mode=debug"),
        QStringLiteral("xdebug.start_with_request=trigger"),
        QStringLiteral("xdebug.client_host=localhost"),
        QStringLiteral("xdebug.client_port=%1").arg(Port),
    };
    // Each setting needs its own -d in front, as a separate argument, so the five settings give
    // ten entries.
    QStringList options;
    for (const QString& setting : settings)
        options << QStringLiteral("-d") << setting;
    return options;
}

std::unique_ptr<TXDebugServer> CreateXDebugClient() {
    // Made without a QObject parent, so the returned pointer is the sole owner.
    return std::make_unique<TXDebugClient>();
}
