/*
 * Runs remote file transfers on one worker thread per TFtpThread and brings the results back to
 * the user-interface thread. A public method packs its arguments and posts them into a one-place
 * command slot. The worker loop takes them out, runs them against a session through TFtpOperations
 * and reports through TFtpThreadPrivate, which acts as the operations' host. Events and questions
 * go back through a gate that the owner detaches before it dies, so the handlers run on the
 * owner's side and not on the worker. State seen from both sides is guarded by FLock or atomic,
 * while the session, its log and the error memory belong to the worker alone. Connect has to come
 * before the other commands, and Stop or the destructor ends the thread.
 */
#include "remote/ftpthread.h"

#include "remote/localtargets.h"
#include "remote/sessionlog.h"
#include "remote/uicall.h"
#include "shell/appfolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The first keep-alive after a command, then 20 to 39 seconds apart, so that a server that
// drops idle sessions on a fixed clock does not see a fixed rhythm either.
constexpr qint64 FirstKeepAliveMs = 30000;
// The gap is this base plus a whole number of seconds from 0 to KeepAliveSteps - 1: a drawn 7
// gives 20000 + 7 * 1000 = 27000 ms.
constexpr qint64 KeepAliveBaseMs = 20000;
constexpr int KeepAliveSteps = 20;
// The session's KeepAlive receives a number from 0 to 3, drawn afresh for each keep-alive.
constexpr int KeepAliveChoices = 4;

// A function-local static is made on first use, so a worker constructed during static
// initialisation in another source file still finds the lock ready.
QMutex& RegistryLock() {
    static QMutex lock;
    return lock;
}

// Live workers, entered by the constructor and taken out by the destructor. The pointers are not
// owned and may be followed only while RegistryLock is held.
std::set<TFtpThreadPrivate*>& Registry() {
    static std::set<TFtpThreadPrivate*> workers;
    return workers;
}

// Id is the value AddRemoteWriteListener returned. It finds the entry again when the vector has
// grown or shrunk and iterators or indexes no longer hold.
struct TWriteListener {
    int Id = 0;
    std::function<void(const TRemoteWriteNotice&)> Listener;
};

// Touched on the user-interface thread only.
std::vector<TWriteListener>& WriteListeners() {
    static std::vector<TWriteListener> listeners;
    return listeners;
}

// Calls the listeners one after another on the thread that owns the list. One that is added during
// the round waits for the next notice, and one removed during it before its turn is skipped.
void AnnounceRemoteWrite(const TRemoteWriteNotice& Notice) {
    // A listener may add or remove listeners: the ones present now are called, by id.
    std::vector<int> ids;
    for (const TWriteListener& l : WriteListeners())
        ids.push_back(l.Id);
    for (int id : ids) {
        auto& all = WriteListeners();
        const auto it = std::find_if(all.begin(), all.end(),
                                     [id](const TWriteListener& l) { return l.Id == id; });
        if (it == all.end())
            continue;
        // The copy keeps the function alive while it runs: a listener that removes itself would
        // otherwise destroy its own closure, and one that adds another could make the vector move
        // it.
        const auto listener = it->Listener;
        listener(Notice);
    }
}

} // namespace

// The events reach the owner through this gate; a queued call reads the owner's handler on the
// user-interface thread, where Detach (and so the owner's destructor) also runs.
struct TFtpGate : TEventGate {
    // Set once by the constructor and not cleared on Detach. The queued closures follow it without
    // a null test, so they depend on the gate running none of them after it was detached.
    TFtpThread* Owner = nullptr;
};
using TGatePtr = std::shared_ptr<TFtpGate>;

// How a failure reaches the owner: the error kind, its text, whether OnError is raised and
// whether the session counts as lost (closed, OnDisconnected).
struct TFtpErrorReport {
    // The defaults describe a failure that is shown and leaves the session usable; the two report
    // functions below change what differs.
    TFtpError Code = feUnknown;
    QString Text;
    bool RaiseError = true;
    bool Disconnected = false;
};

// FTP family: a refused command is the server's word (protocol); a lost or closed connection
// ends the session; our own Abort is no error to show, only a closed session.
static TFtpErrorReport FtpFamilyReport(const ERemote& Error) {
    TFtpErrorReport r;
    r.Text = Error.Text();
    switch (Error.Kind()) {
    case TRemoteFailureKind::Protocol:
    case TRemoteFailureKind::WriteFailed:
    case TRemoteFailureKind::LoginDenied:
        r.Code = feProtocolError;
        break;
    case TRemoteFailureKind::Closed:
        r.Code = feUnknown;
        r.Disconnected = true;
        break;
    case TRemoteFailureKind::SocketDropped:
        r.Code = feSocketError;
        r.Disconnected = true;
        break;
    // The name was never turned into an address, so no session was lost and Disconnected stays
    // false. DoConnect closes the session object itself after a failed login.
    case TRemoteFailureKind::Resolve:
        r.Code = feSocketError;
        r.Text += QStringLiteral("; Could not resolve hostname.");
        break;
    case TRemoteFailureKind::Socket:
        r.Code = feSocketError;
        break;
    case TRemoteFailureKind::Aborted:
        r.Code = feSocketError;
        // ReportError then only records the text as the last error and goes straight on to closing
        // the session.
        r.RaiseError = false;
        r.Disconnected = true;
        break;
    case TRemoteFailureKind::NoCommonAlgorithm:
    case TRemoteFailureKind::HostKeyRejected:
    case TRemoteFailureKind::CertificateRejected:
    case TRemoteFailureKind::Other:
        r.Code = feUnknown;
        break;
    }
    return r;
}

// SFTP: every failure is shown, as feUnknown; an aborted command and a lost connection close the
// session. A refused login reads "Access Denied." whatever the library said.
static TFtpErrorReport SftpReport(const ERemote& Error, bool Aborting, const QString& Prefix) {
    TFtpErrorReport r;
    r.Code = feUnknown;
    if (Aborting || Error.Kind() == TRemoteFailureKind::Aborted)
        r.Text = QStringLiteral("Operation aborted.");
    else if (Error.Kind() == TRemoteFailureKind::LoginDenied)
        r.Text = QStringLiteral("Access Denied.");
    else
        r.Text = Error.Text();
    // The prefix names what failed: "a.txt:" and a refused login give "a.txt: Access Denied.".
    if (!Prefix.isEmpty())
        r.Text = Prefix + QLatin1Char(' ') + r.Text;
    // Goes by the kind alone, not by Aborting. An abort that surfaced as another kind leaves
    // Disconnected false here, and the loop closes the session once the command has returned.
    r.Disconnected = Error.Kind() == TRemoteFailureKind::Aborted ||
                     Error.Kind() == TRemoteFailureKind::Closed ||
                     Error.Kind() == TRemoteFailureKind::SocketDropped;
    return r;
}

// The two halves of a worker in one object. The owner side only posts requests, sets flags and
// joins; the host and worker methods run on the thread, where alone the session may be used. A new
// field belongs in one of the groups below according to which threads touch it.
class TFtpThreadPrivate final : public TFtpOperationHost {
public:
    explicit TFtpThreadPrivate(TFtpThread* Owner);
    ~TFtpThreadPrivate() override;

    // Owner side.
    void Start();
    void Terminate();
    void Wait();
    void Abort();
    void Detach();
    // Detach, Abort, Terminate and Wait; safe to call more than once.
    void Stop() noexcept;
    // Batch marks commands that are dropped while another batch is running; Fill writes the
    // command's arguments.
    void Post(TFtpCommand Command, bool Batch, const std::function<void(TFtpCommandArgs&)>& Fill);

    // TFtpOperationHost, on the worker thread.
    TRemoteSession& Session() override;
    TFtpServerType ServerType() const override;
    QString CurrentDir() const override;
    void SetCurrentDir(const QString& Dir) override;
    void SetFileList(const TRemoteFileList& List) override;
    bool AutoList() const override;
    bool VeryBusy() const override { return FVeryBusy.load(); }
    void SetVeryBusy(bool Busy) override;
    const std::atomic<bool>& AbortFlag() const override { return FAbort; }
    void ClearAbort() override { FAbort.store(false); }
    void Raise(TFtpEventKind Kind) override;
    void RaiseProgress(qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal, qint64 ItemsDone,
                       const QString& ItemName, TFtpInfoType InfoType) override;
    void RaiseFileAltered(const QString& FileName) override;
    TOverwriteAnswer AskOverwrite(const QString& FileName, const QString& LocalDate,
                                  const QString& RemoteDate) override;
    void ReportError(const ERemote& Error, const QString& SftpPrefix = QString()) override;
    void ReportMessage(TFtpError Kind, const QString& Text) override;
    void SetSkipEqualErrors(bool Skip) override;
    QString AsciiExts() const override;
    TFtpTransferMode TransferMode() const override;
    QString Username() const override;

    // The worker.
    void Loop();
    void RunCommand(TFtpCommand Command, const TFtpCommandArgs& Args);
    void DoConnect();
    void DoDisconnect();
    void DoKeepAlive();
    // True when a name was refused, in which case the error is already reported and the command
    // must not run.
    bool RefuseUnsafeNames(TFtpCommand Command, const TFtpCommandArgs& Args);
    // Tells the program's windows which remote files an upload command wrote.
    void AnnounceWrites(TFtpCommand Command, const TFtpCommandArgs& Args, const QString& StartDir);
    void EnsureSession(TFtpServerType Type);
    TRemoteSessionHooks MakeHooks();
    // Closes the session; OnDisconnected once per pass when Raise is set.
    void CloseSession(bool RaiseDisconnected);
    void RaiseDisconnected();
    // Takes a pointer to the handler member instead of the handler, so that the worker thread
    // never reads a std::function the owner may be assigning.
    void Emit(std::function<void()> TFtpThread::*Event);
    void EmitError(TFtpError Code, const QString& Text);
    int Random(int Bound);
    qint64 NowMs();

    TFtpThread* FOwner;
    TGatePtr FGate;
    std::shared_ptr<TProgressThrottle> FProgress;
    TRemoteSessionFactory FFactory;
    TFtpWorkerClock FClock;
    QElapsedTimer FElapsed;

    // Guarded by FLock. Standard ones: ThreadSanitizer follows them through a wait.
    mutable std::mutex FLock;
    std::condition_variable FWake;
    // A single slot, not a queue: a command posted before the worker took the last one replaces
    // it. fcNone means empty.
    TFtpCommand FCommand = fcNone;
    TFtpCommandArgs FArgs;
    TFtpConnectionData FConnection;
    TFtpConnectionSettings FSettings;
    QString FAsciiExts = DefaultAsciiExts;
    TFtpTransferMode FTransferMode = fmodeBinary;
    QString FInitialDir;
    bool FAutoList = false;
    // Taken from FConnection when a connect is posted. Data set for another type of server
    // therefore does not change how the commands of the present session are run until Connect is
    // called.
    TFtpServerType FServerType = fstFTP;
    QString FCurrentDir;
    TRemoteFileList FFileList;
    bool FTerminateAsked = false;

    // Atomic because the session and the waiting questions look at it without FLock, through the
    // pointer handed to them.
    std::atomic<bool> FAbort{false};
    // Changed under FLock although atomic, so that Post can test it and store its command as one
    // step.
    std::atomic<bool> FVeryBusy{false};
    // A copy of the session's state for the owner's threads, which may not touch FSession.
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FRunning{false};

    // Guards FThread itself. Two threads joining the same std::thread, or one joining while
    // another starts it, would be undefined behaviour.
    QMutex FJoinLock;
    std::thread FThread;

    // The worker's own; touched by the worker thread only (and by the destructor after the
    // join).
    std::unique_ptr<TRemoteSession> FSession;
    TFtpServerType FSessionType = fstFTP;
    // Made when a command first needs it and thrown away at each successful login.
    std::unique_ptr<TFtpOperations> FOperations;
    TFtpSessionLog FLog;
    // True from a successful login until CloseSession. When it is still true but the session is no
    // longer open, the connection was lost without a report.
    bool FLoggedIn = false;
    // Reset at the start of each pass, so several paths may report the same lost session and the
    // owner still hears of it once.
    bool FDisconnectRaised = false;
    bool FInKeepAlive = false;
    bool FSkipEqualErrors = false;
    TFtpError FLastErrorCode = feUnknown;
    QString FLastErrorMsg;
    // The figures last given by the operations. The session's transfer callback knows only bytes,
    // and takes the item name and the counts from here.
    TProgressValues FProgressContext;
};

// The gate must exist before the progress throttle, which is built on it.
TFtpThreadPrivate::TFtpThreadPrivate(TFtpThread* Owner)
    : FOwner(Owner), FGate(std::make_shared<TFtpGate>()), FFactory(MakeRemoteSession) {
    FGate->Owner = Owner;
    FElapsed.start();
    // The handler closure shares ownership of the gate instead of holding this, because it may
    // still be queued when the worker object is gone.
    TGatePtr gate = FGate;
    FProgress = std::make_shared<TProgressThrottle>(
        FGate, [this] { return NowMs(); },
        [gate](const TProgressValues& v) {
            auto handler = gate->Owner->OnProgress;
            if (handler)
                handler(v.WorkTotal, v.WorkDone, v.ItemsTotal, v.ItemsDone, v.ItemName,
                        static_cast<TFtpInfoType>(v.InfoType));
        });
    // Registered last: from here on StopFtpWorkers may call Stop on this object, which uses the
    // gate and the locks.
    QMutexLocker lock(&RegistryLock());
    Registry().insert(this);
}

TFtpThreadPrivate::~TFtpThreadPrivate() {
    {
        // Leaving the registry comes before stopping. If StopFtpWorkers is running, this waits
        // until it has finished; afterwards it can no longer find the object.
        QMutexLocker lock(&RegistryLock());
        Registry().erase(this);
    }
    Stop();
    // After the join the worker's session is ours; a loop that never started left it here.
    try {
        // Closing can fail on a dead connection, and an exception leaving a destructor would end
        // the program.
        if (FSession)
            FSession->Close();
        FSession.reset();
        FLog.Close();
    } catch (...) {
    }
}

// Does nothing while a thread exists, and one that has ended counts until Wait has joined it.
// Restarting a worker thus takes Terminate, Wait and Start in that order.
void TFtpThreadPrivate::Start() {
    QMutexLocker join(&FJoinLock);
    if (FThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // A request left over from the previous run would end the new loop as soon as it found no
        // command.
        FTerminateAsked = false;
    }
    // Set before the thread exists, so IsRunning is true as soon as Start returns. Set afterwards,
    // it could overwrite the false of a loop that has already ended.
    FRunning.store(true);
    FThread = std::thread([this] { Loop(); });
}

// Asks the loop to end and returns at once. A command still in the slot is run first, because the
// loop looks at the slot before this flag; call Abort beforehand to drop it.
void TFtpThreadPrivate::Terminate() {
    std::lock_guard<std::mutex> lock(FLock);
    FTerminateAsked = true;
    FWake.notify_all();
}

void TFtpThreadPrivate::Wait() {
    QMutexLocker join(&FJoinLock);
    // A thread cannot join itself, so a call from the worker returns without waiting, as does a
    // call when nothing was started.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

// Drops a command not yet taken and asks the running one to give up. It does not wait: the command
// ends when it next looks at the flag.
void TFtpThreadPrivate::Abort() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Emptied together with setting the flag. A command left here would be taken later with
        // the flag cleared, and would run in spite of the Abort.
        FCommand = fcNone;
        // Under the lock the worker takes a command with: an Abort is never lost between a
        // command being taken and the flag being cleared for it.
        FAbort.store(true);
    }
    // A question in wait is answered "no"; the session's transfer callback answers the flag.
    FGate->ReleaseQuestions();
}

void TFtpThreadPrivate::Detach() {
    FGate->Detach();
}

void TFtpThreadPrivate::Stop() noexcept {
    // The order matters. Detach first, so no handler of a dying owner is called; then Abort, which
    // empties the slot and releases a question the worker may be blocked in; then Terminate.
    // Waiting any earlier could hang, with the worker waiting for an answer from the very thread
    // that is joining it.
    try {
        Detach();
        Abort();
        Terminate();
        Wait();
    } catch (...) {
    }
}

// Puts a command into the slot and wakes the worker. Fill runs before this returns, so the
// callers' closures may hold their arguments by reference; it also runs under FLock and must not
// call anything that takes that lock.
void TFtpThreadPrivate::Post(TFtpCommand Command, bool Batch,
                             const std::function<void(TFtpCommandArgs&)>& Fill) {
    std::lock_guard<std::mutex> lock(FLock);
    // A refused batch is dropped without an event. Other commands are accepted during a batch and
    // wait in the slot for its end.
    if (Batch && FVeryBusy.load())
        return;
    // Each command carries only its own arguments: nothing of an earlier one, such as its safe
    // mode, lingers for the next.
    FArgs = TFtpCommandArgs();
    if (Fill)
        Fill(FArgs);
    // Fixed at posting time, in the same locked step as the command. DoConnect later uses this
    // type whatever SetConnection has stored since.
    if (Command == fcConnect)
        FServerType = FConnection.ServerType;
    FCommand = Command;
    FWake.notify_all();
}

// --- the host -------------------------------------------------------------------------------

TRemoteSession& TFtpThreadPrivate::Session() {
    EnsureSession(ServerType());
    return *FSession;
}

TFtpServerType TFtpThreadPrivate::ServerType() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FServerType;
}

QString TFtpThreadPrivate::CurrentDir() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FCurrentDir;
}

void TFtpThreadPrivate::SetCurrentDir(const QString& Dir) {
    std::lock_guard<std::mutex> lock(FLock);
    FCurrentDir = Dir;
}

void TFtpThreadPrivate::SetFileList(const TRemoteFileList& List) {
    std::lock_guard<std::mutex> lock(FLock);
    FFileList = List;
}

bool TFtpThreadPrivate::AutoList() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FAutoList;
}

void TFtpThreadPrivate::SetVeryBusy(bool Busy) {
    std::lock_guard<std::mutex> lock(FLock);
    FVeryBusy.store(Busy);
}

// Queues an owner's event that has no arguments. The worker does not wait for the handler, so it
// may already be further on when the handler runs.
void TFtpThreadPrivate::Emit(std::function<void()> TFtpThread::*Event) {
    // The figures so far go first: an owner that ends on this event has seen every file's end.
    FProgress->Flush();
    FGate->Post([gate = FGate, Event] {
        // A copy: the handler may destroy the owner.
        auto handler = gate->Owner->*Event;
        if (handler)
            handler();
    });
}

void TFtpThreadPrivate::Raise(TFtpEventKind Kind) {
    switch (Kind) {
    case TFtpEventKind::List:
        Emit(&TFtpThread::OnList);
        break;
    case TFtpEventKind::NeedRefresh:
        Emit(&TFtpThread::OnNeedRefresh);
        break;
    case TFtpEventKind::FileReceived:
        Emit(&TFtpThread::OnFileReceived);
        break;
    case TFtpEventKind::FileNotReceived:
        Emit(&TFtpThread::OnFileNotReceived);
        break;
    case TFtpEventKind::FileSent:
        Emit(&TFtpThread::OnFileSent);
        break;
    case TFtpEventKind::FileDeleted:
        Emit(&TFtpThread::OnFileDeleted);
        break;
    }
}

void TFtpThreadPrivate::RaiseProgress(qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal,
                                      qint64 ItemsDone, const QString& ItemName,
                                      TFtpInfoType InfoType) {
    // Kept as well as posted, since OnTransfer updates the byte counts in this record while the
    // item is under way.
    FProgressContext = {WorkTotal, WorkDone, ItemsTotal, ItemsDone, ItemName, InfoType};
    FProgress->Post(FProgressContext);
}

void TFtpThreadPrivate::RaiseFileAltered(const QString& FileName) {
    // The name is captured by value because the call runs after the operation has gone on to other
    // files.
    FGate->Post([gate = FGate, FileName] {
        auto handler = gate->Owner->OnFileAltered;
        if (handler)
            handler(FileName);
    });
}

// Blocks the worker until the owner's handler has answered. foaCancel, not for all, is the answer
// given to the gate for when none can be had, so a missing handler does not lead to overwriting.
TOverwriteAnswer TFtpThreadPrivate::AskOverwrite(const QString& FileName, const QString& LocalDate,
                                                 const QString& RemoteDate) {
    TGatePtr gate = FGate;
    return FGate->Ask<TOverwriteAnswer>(
        [gate, FileName, LocalDate, RemoteDate]() -> std::optional<TOverwriteAnswer> {
            auto handler = gate->Owner->OnOverwrite;
            if (!handler)
                return std::nullopt;
            // The handler writes its decision into this record through references.
            TOverwriteAnswer answer;
            handler(FileName, answer.Action, answer.ForAll, LocalDate, RemoteDate);
            return answer;
        },
        TOverwriteAnswer{foaCancel, false}, &FAbort);
}

void TFtpThreadPrivate::EmitError(TFtpError Code, const QString& Text) {
    // The previous error is copied out first and the new one stored even when it is then
    // suppressed, so the comparison is with the error just before. With skipping on, A, A, B, A
    // raises A, B, A.
    const TFtpError previousCode = FLastErrorCode;
    const QString previousMsg = FLastErrorMsg;
    FLastErrorCode = Code;
    FLastErrorMsg = Text;
    if (FSkipEqualErrors && previousCode == Code && previousMsg == Text)
        return;
    // What was sent before the failure is reported before it: an owner that lets the worker go
    // on an error still records those files.
    FProgress->Flush();
    FGate->Post([gate = FGate, Code, Text] {
        auto handler = gate->Owner->OnError;
        if (handler)
            handler(Code, Text);
    });
}

// The common way out for failures of the remote side. The error event is queued before the session
// is closed, so the owner learns the reason before OnDisconnected.
void TFtpThreadPrivate::ReportError(const ERemote& Error, const QString& SftpPrefix) {
    const bool sftp = ServerType() == fstSFTP;
    const TFtpErrorReport report =
        sftp ? SftpReport(Error, FAbort.load(), SftpPrefix) : FtpFamilyReport(Error);
    // Only SFTP failures are written here. A curl code of 0 appears as "N/A".
    if (sftp)
        FLog.Line(
            QStringLiteral("ERROR: %1 ErrorCode=%2 Msg=%3")
                .arg(QLatin1String(RemoteFailureKindName(Error.Kind())),
                     Error.CurlCode() ? QString::number(Error.CurlCode()) : QStringLiteral("N/A"),
                     report.Text));
    if (report.RaiseError) {
        EmitError(report.Code, report.Text);
    } else {
        // Remembered though not shown, so that the next error is compared with this one.
        FLastErrorCode = report.Code;
        FLastErrorMsg = report.Text;
    }
    if (report.Disconnected)
        CloseSession(true);
}

// For failures that did not come from the server: shown like the others, but the session is left
// as it is.
void TFtpThreadPrivate::ReportMessage(TFtpError Kind, const QString& Text) {
    EmitError(Kind, Text);
}

void TFtpThreadPrivate::SetSkipEqualErrors(bool Skip) {
    FSkipEqualErrors = Skip;
    // Forgetting the text lets the first error of a new batch be raised even when it repeats the
    // last one before the batch.
    if (Skip)
        FLastErrorMsg.clear();
}

QString TFtpThreadPrivate::AsciiExts() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FAsciiExts;
}

TFtpTransferMode TFtpThreadPrivate::TransferMode() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FTransferMode;
}

QString TFtpThreadPrivate::Username() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FConnection.Username;
}

// --- the worker -----------------------------------------------------------------------------

int TFtpThreadPrivate::Random(int Bound) {
    // A supplied source is held to 0 to Bound - 1: for a Bound of 20, 25 becomes 19 and -3 becomes
    // 0. Bound must be at least 1.
    if (FClock.Random)
        return qBound(0, FClock.Random(Bound), Bound - 1);
    return static_cast<int>(QRandomGenerator::global()->bounded(Bound));
}

qint64 TFtpThreadPrivate::NowMs() {
    // Milliseconds since this object was made, unless a clock was supplied; only differences
    // between two readings mean anything.
    return FClock.NowMs ? FClock.NowMs() : FElapsed.elapsed();
}

// Each pass takes one command or, after enough idle time, a keep-alive. It runs it, reports a
// failure, brings the session state in line and sets the next deadline. The inner loop leaves
// command at fcNone only when the end was asked for and nothing waits.
void TFtpThreadPrivate::Loop() {
    using TClock = std::chrono::steady_clock;
    qint64 idleLimit = FirstKeepAliveMs;
    TClock::time_point idleDeadline = TClock::now() + std::chrono::milliseconds(idleLimit);
    for (;;) {
        TFtpCommand command = fcNone;
        TFtpCommandArgs args;
        {
            std::unique_lock<std::mutex> lock(FLock);
            for (;;) {
                if (FCommand != fcNone) {
                    command = FCommand;
                    // Emptied before the command runs, so a command posted meanwhile is kept for
                    // the next pass.
                    FCommand = fcNone;
                    args = FArgs;
                    FAbort.store(false);
                    break;
                }
                if (FTerminateAsked)
                    break;
                if (FClock.IdleWait) {
                    // Released because the supplied wait may itself post a command or ask for the
                    // end, and both take FLock.
                    lock.unlock();
                    FClock.IdleWait(idleLimit);
                    lock.lock();
                    // Whatever arrived during the wait goes before the keep-alive.
                    if (FCommand != fcNone || FTerminateAsked)
                        continue;
                    command = fcKeepAlive;
                    FAbort.store(false);
                    break;
                }
                // A post wakes the wait at once; only the idle deadline ends it otherwise.
                FWake.wait_until(lock, idleDeadline);
                // A wait may end without cause, so the slot, the end request and the clock are all
                // looked at again; if none applies, the loop simply waits on for the same
                // deadline.
                if (FCommand == fcNone && !FTerminateAsked && TClock::now() >= idleDeadline) {
                    command = fcKeepAlive;
                    FAbort.store(false);
                    break;
                }
            }
        }
        if (command == fcNone)
            break;

        FDisconnectRaised = false;
        if (command == fcKeepAlive) {
            // Each keep-alive draws its own gap; the first command after it sets the limit back to
            // 30 seconds. OnBusy is not raised, so the owner does not notice a keep-alive.
            idleLimit = KeepAliveBaseMs + 1000 * qint64(Random(KeepAliveSteps));
        } else {
            idleLimit = FirstKeepAliveMs;
            Emit(&TFtpThread::OnBusy);
        }
        // Nothing may escape from here: an exception leaving a thread's function ends the program.
        // After a failure the loop goes on and the worker can take the next command.
        try {
            RunCommand(command, args);
        } catch (const ERemote& error) {
            ReportError(error);
        } catch (const std::exception& error) {
            ReportMessage(feUnknown, QString::fromUtf8(error.what()));
        } catch (...) {
            ReportMessage(feUnknown, QStringLiteral("Unexpected failure."));
        }

        // An aborted command leaves no half-finished transfer on the session: it is closed.
        if (command != fcKeepAlive && FAbort.load() && FSession && FSession->IsOpen()) {
            FLog.Line(QStringLiteral("Closing the session after an abort"));
            CloseSession(true);
        }
        // The session went away under a command or a keep-alive without a failure reported.
        const bool open = FSession && FSession->IsOpen();
        // FLoggedIn is already false when a reported failure or the abort above closed the
        // session, so this does not close it again.
        if (FLoggedIn && !open)
            CloseSession(true);
        // Brought up to date before OnReady is queued, so a handler asking Connected gets the
        // state after the command.
        FConnected.store(open);
        FProgress->Flush();
        // Last of the pass: an Abort after it finds the worker idle.
        if (command != fcDisconnect && command != fcKeepAlive && open)
            Emit(&TFtpThread::OnReady);
        // Counted from the end of the command: a transfer of ten minutes does not use up the idle
        // time.
        idleDeadline = TClock::now() + std::chrono::milliseconds(idleLimit);
        std::lock_guard<std::mutex> lock(FLock);
        // A command posted during this pass is still run before the thread ends.
        if (FTerminateAsked && FCommand == fcNone)
            break;
    }
    try {
        // The end of the thread is told by OnTerminate alone, without OnDisconnected.
        CloseSession(false);
        FSession.reset();
        FLog.Close();
    } catch (...) {
    }
    // Cleared before the event is queued, so an OnTerminate handler finds IsRunning false.
    FRunning.store(false);
    Emit(&TFtpThread::OnTerminate);
}

// Connect, disconnect and keep-alive manage the session themselves. Everything else is checked for
// unsafe names and handed to the operations.
void TFtpThreadPrivate::RunCommand(TFtpCommand Command, const TFtpCommandArgs& Args) {
    switch (Command) {
    case fcNone:
        return;
    case fcConnect:
        DoConnect();
        return;
    case fcDisconnect:
        DoDisconnect();
        return;
    case fcKeepAlive:
        DoKeepAlive();
        return;
    default:
        break;
    }
    if (RefuseUnsafeNames(Command, Args))
        return;
    // Makes sure there is a session object, not that it is open.
    EnsureSession(ServerType());
    if (!FOperations)
        FOperations = std::make_unique<TFtpOperations>(*this);
    // A batch that ended by a failure it did not catch must not leave the worker refusing every
    // batch from then on.
    auto batchOver = qScopeGuard([this] {
        // Runs on every way out of Run, an exception included.
        if (FVeryBusy.load())
            SetVeryBusy(false);
        FSkipEqualErrors = false;
    });
    // Read before the command: a lost session empties the current folder, and the names announced
    // afterwards are relative to where the command began.
    const QString startDir = CurrentDir();
    FOperations->Run(Command, Args);
    AnnounceWrites(Command, Args, startDir);
}

// Builds a notice naming the server, the account and the absolute remote paths of an upload.
// Commands that upload nothing return early.
void TFtpThreadPrivate::AnnounceWrites(TFtpCommand Command, const TFtpCommandArgs& Args,
                                       const QString& StartDir) {
    QStringList names;
    switch (Command) {
    case fcPutFile:
    case fcGetAndPutFile:
        names << Args.PutFileRemote;
        break;
    case fcPutFiles:
    case fcPutFilesAndDirs:
        names = Args.FilesRemote;
        break;
    default:
        return;
    }
    // Also after a failure or a stop: what was written before it is on the server.
    TRemoteWriteNotice notice;
    {
        // Copied in one locked step, so the server and the account in the notice belong together.
        std::lock_guard<std::mutex> lock(FLock);
        notice.Server = FConnection.Server;
        notice.Port = FConnection.Port;
        notice.Username = FConnection.Username;
        notice.ServerType = FServerType;
    }
    const QString start = AbsoluteRemotePath(StartDir, QString());
    QSet<QString> folders;
    for (const QString& name : std::as_const(names)) {
        if (name.isEmpty())
            continue;
        // A folder upload names its files below the folder: the folders it made on the way
        // are news for whoever lists their parents.
        QString path = AbsoluteRemotePath(StartDir, name);
        notice.Paths << path;
        // Climbs from the file to the start folder. From "/www", the name "img/a/x.png" adds
        // "/www/img/a" and then "/www/img", and stops at "/www". It also stops at a folder already
        // added, whose parents were added with it, and adds none for a path outside the start
        // folder.
        for (QString up = RemoteParentDir(path);
             up != start && up.startsWith(start) && up.size() > 1 && !folders.contains(up);
             up = RemoteParentDir(up)) {
            folders.insert(up);
            notice.Paths << up;
        }
    }
    // Good for comparing, not for calling: the worker may have been destroyed by the time the
    // queued notice is delivered.
    notice.Writer = FOwner;
    if (notice.Paths.isEmpty() || !QCoreApplication::instance())
        return;
    // Queued to the application object, so the listeners run on its thread, the only one allowed
    // to touch their list.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [notice] { AnnounceRemoteWrite(notice); },
        Qt::QueuedConnection);
}

bool TFtpThreadPrivate::RefuseUnsafeNames(TFtpCommand Command, const TFtpCommandArgs& Args) {
    // Remote names end up in commands on the control channel: a line break there would start a
    // command of its own. Local names are the operations' concern.
    QStringList remote = {Args.ChangeDir,       Args.MakeDir,        Args.RemoveDir,
                          Args.RenameParentDir, Args.RenameSource,   Args.RenameDest,
                          Args.MoveDest,        Args.MoveParentDir,  Args.Delete,
                          Args.GetFileRemote,   Args.PutFileRemote,  Args.ChmodFile,
                          Args.DownloadDir,     Args.DeleteParentDir};
    // One bad name refuses the whole command: if the second of three files holds a line break,
    // none of the three is sent.
    remote += Args.FilesRemote;
    // These commands carry remote folder names in the second list.
    if (Command == fcRemoveDirs || Command == fcDeleteFilesAndDirs || Command == fcMoveFilesAndDirs)
        remote += Args.FilesLocal;
    for (const QString& name : std::as_const(remote)) {
        if (HasLineBreakOrNul(name)) {
            ReportMessage(feUnknown,
                          QStringLiteral("The name \"%1\" holds a line break or a NUL character "
                                         "and was not sent to the server.")
                              .arg(VisibleName(name)));
            return true;
        }
    }
    return false;
}

// Gives a session its ways back to the worker. The hooks point into this object, so the session
// must be gone before it is; the destructor sees to that after the join.
TRemoteSessionHooks TFtpThreadPrivate::MakeHooks() {
    TRemoteSessionHooks hooks;
    hooks.Abort = &FAbort;
    hooks.OnTransfer = [this](qint64 Total, qint64 Done) {
        // Bytes moved by a keep-alive belong to no file and would disturb the figures shown.
        if (FInKeepAlive)
            return;
        // A total of 0 means the session does not know the size, so the one the operation gave is
        // kept: after 5000 from RaiseProgress, a callback with 0 and 1200 shows 1200 of 5000.
        if (Total > 0)
            FProgressContext.WorkTotal = Total;
        FProgressContext.WorkDone = Done;
        FProgress->Post(FProgressContext);
    };
    TGatePtr gate = FGate;
    // Called on the worker in the middle of a login, which stands still until the person answers.
    // With no handler or after an Abort the answer is false, so an unknown key is refused. The
    // three questions below work the same way.
    hooks.AskHostKey = [this, gate](const THostKeyQuestion& Question) {
        return gate->Ask<bool>(
            [gate, Question]() -> std::optional<bool> {
                auto handler = gate->Owner->OnHostKey;
                if (!handler)
                    return std::nullopt;
                return handler(Question);
            },
            false, &FAbort);
    };
    hooks.AskCertificate = [this, gate](const TCertificateQuestion& Question) {
        return gate->Ask<bool>(
            [gate, Question]() -> std::optional<bool> {
                auto handler = gate->Owner->OnCertificate;
                if (!handler)
                    return std::nullopt;
                return handler(Question);
            },
            false, &FAbort);
    };
    hooks.AskHostKeyChange = [this, gate](const THostKeyQuestion& Question) {
        return gate->Ask<bool>(
            [gate, Question]() -> std::optional<bool> {
                auto handler = gate->Owner->OnHostKeyChanged;
                if (!handler)
                    return std::nullopt;
                return handler(Question);
            },
            false, &FAbort);
    };
    hooks.AskCertificateChange = [this, gate](const TCertificateQuestion& Question) {
        return gate->Ask<bool>(
            [gate, Question]() -> std::optional<bool> {
                auto handler = gate->Owner->OnCertificateChanged;
                if (!handler)
                    return std::nullopt;
                return handler(Question);
            },
            false, &FAbort);
    };
    hooks.OnCertificatePinned = [this, gate](const QString& Sha256, const QByteArray& Der) {
        {
            // The next connect of this worker trusts it without asking again.
            std::lock_guard<std::mutex> lock(FLock);
            FConnection.CertSha256 = Sha256;
            FConnection.Certificate = Der;
        }
        // Lasting storage is left to the owner's handler.
        gate->Post([gate, Sha256, Der] {
            auto handler = gate->Owner->OnCertificatePinned;
            if (handler)
                handler(Sha256, Der);
        });
    };
    hooks.Log = [this](const QString& Line) { FLog.Line(Line); };
    // Without the program's folders (a tool run) no file is named: never one in the current
    // folder.
    if (!SettingsFolder().isEmpty())
        hooks.KnownHostsFile = SettingsFolder() + QStringLiteral("ftp_known_hosts");
    return hooks;
}

// Keeps the session when its type fits and otherwise closes it and makes a new one through the
// factory. It does not connect.
void TFtpThreadPrivate::EnsureSession(TFtpServerType Type) {
    if (FSession && FSessionType == Type)
        return;
    if (FSession)
        FSession->Close();
    // The old session is destroyed before the new one is made. Should the factory give none,
    // FSession is null and the next call tries again.
    FSession.reset();
    FSession = FFactory(Type, MakeHooks());
    FSessionType = Type;
    if (!FSession)
        throw ERemote(TRemoteFailureKind::Other,
                      QStringLiteral("This kind of server cannot be reached."));
}

void TFtpThreadPrivate::RaiseDisconnected() {
    if (FDisconnectRaised)
        return;
    FDisconnectRaised = true;
    Emit(&TFtpThread::OnDisconnected);
}

// Ends the connection but keeps the session object for the next login. The current folder becomes
// empty while the last file list stays readable. Calling it with nothing open does no harm.
void TFtpThreadPrivate::CloseSession(bool RaiseEvent) {
    if (FSession)
        FSession->Close();
    FLoggedIn = false;
    FConnected.store(false);
    SetCurrentDir(QString());
    if (RaiseEvent)
        RaiseDisconnected();
}

void TFtpThreadPrivate::DoConnect() {
    TFtpConnectionData connection;
    TFtpConnectionSettings settings;
    TFtpTransferMode mode;
    QString initialDir;
    TFtpServerType type;
    {
        // One locked copy of everything the login needs: what the owner changes during a slow
        // login counts for the next Connect and cannot mix with this one.
        std::lock_guard<std::mutex> lock(FLock);
        connection = FConnection;
        settings = FSettings;
        mode = FTransferMode;
        initialDir = FInitialDir;
        type = FServerType;
    }
    // Filled in only in the local copy; FConnection keeps the 0.
    if (connection.Port <= 0)
        connection.Port = DefaultPort(type);
    connection.ServerType = type;

    if (FSession && FSession->IsOpen()) {
        FLog.Line(QStringLiteral("Closing existing connection"));
        CloseSession(true);
        // OnDisconnected may have made the owner show itself idle, although the login is still to
        // come.
        Emit(&TFtpThread::OnBusy);
        // The closed session's end was reported; the login that follows is another session,
        // and its own end (a Stop during the login, say) must reach the owner too.
        FDisconnectRaised = false;
    }
    // These texts become part of commands or of the login. The check comes before anything is
    // opened, but an earlier session has been closed by now.
    for (const QString* text : {&connection.Server, &connection.Username, &connection.Password,
                                &initialDir, &settings.ListFilter}) {
        if (HasLineBreakOrNul(*text)) {
            ReportMessage(feUnknown, QStringLiteral("The login data holds a line break or a NUL "
                                                    "character; nothing was sent."));
            return;
        }
    }

    EnsureSession(type);
    // Opened before the login, so that a failed attempt is in the log too.
    if (FtpLogEnabled() && FLog.Open(LogsFolder(), connection))
        FLog.Line(QStringLiteral("Connecting"));
    try {
        FSession->Open(connection, settings, mode);
    } catch (const ERemote& error) {
        FLog.Line(QStringLiteral("Connection failed"));
        ReportError(error);
        // ReportError closes the session only for kinds that count as a loss. A refused login is
        // not one of them, so it is closed here in each case.
        FSession->Close();
        FConnected.store(false);
        FLog.Close();
        return;
    }
    FLog.Line(QStringLiteral("Successfully connected"));
    // What the operations learned of the last login (its owner name) is not this one's.
    FOperations.reset();
    FLoggedIn = true;
    FConnected.store(true);

    // Where the login put us; without it nothing later has a folder to work in.
    QString home;
    try {
        home = FSession->HomeDir();
    } catch (const ERemote& error) {
        ReportError(error);
        return;
    }
    if (home.isEmpty())
        home = QStringLiteral("/");
    // Set even when another folder is wanted, so a failing change leaves the worker in a known
    // place.
    SetCurrentDir(home);
    if (!initialDir.isEmpty()) {
        // A relative initial folder starts at the login folder: "www" with the home "/home/a"
        // gives "/home/a/www".
        const QString wanted = AbsoluteRemotePath(home, initialDir);
        try {
            const QString named = FSession->ChangeDir(wanted);
            // The session's own name for the folder is preferred, and an empty one falls back to
            // the path asked for.
            SetCurrentDir(named.isEmpty() ? wanted : named);
        } catch (const ERemote& error) {
            // Reported; the session stays in the login folder.
            ReportError(error);
            // A refused folder is no reason to give up the login, but after a lost connection
            // neither OnConnected nor a listing may follow.
            if (!FSession->IsOpen())
                return;
        }
    }

    // Queued ahead of OnConnected, so a password proved by this login is remembered before other
    // handlers react to it.
    FGate->Post([gate = FGate] {
        TFtpThread* owner = gate->Owner;
        // Taken out before it is called: it then runs for one login only, and a new one set by the
        // handler is not wiped out. The null is needed because a moved-from function need not be
        // empty.
        auto once = std::move(owner->OnConnectedOnce);
        owner->OnConnectedOnce = nullptr;
        if (once)
            once();
    });
    Emit(&TFtpThread::OnConnected);
    // The listing runs within the same pass, so the owner gets OnReady after the list and not
    // between login and list.
    if (AutoList()) {
        if (!FOperations)
            FOperations = std::make_unique<TFtpOperations>(*this);
        FOperations->Run(fcList, TFtpCommandArgs());
    } else {
        Emit(&TFtpThread::OnNeedRefresh);
    }
}

// Raises OnDisconnected even when nothing was open, so an owner waiting for it is not left
// waiting.
void TFtpThreadPrivate::DoDisconnect() {
    FLog.Line(QStringLiteral("Disconnecting"));
    CloseSession(false);
    FLog.Close();
    RaiseDisconnected();
}

void TFtpThreadPrivate::DoKeepAlive() {
    // Nothing to keep while there is no session: no request, no event.
    if (!FSession || !FLoggedIn || !FSession->IsOpen())
        return;
    FInKeepAlive = true;
    // The number lets the session vary what it sends, as the changing gaps vary when.
    FSession->KeepAlive(Random(KeepAliveChoices));
    FInKeepAlive = false;
}

// --- TFtpThread -----------------------------------------------------------------------------

TFtpThread::TFtpThread() : d(std::make_unique<TFtpThreadPrivate>(this)) {}

TFtpThread::~TFtpThread() {
    // Stopped in the body, while the handler members still exist. The private object's destructor
    // stops again, which then has nothing left to do.
    d->Stop();
}

void TFtpThread::Start() {
    d->Start();
}

void TFtpThread::Terminate() {
    d->Terminate();
}

void TFtpThread::Wait() {
    d->Wait();
}

bool TFtpThread::IsRunning() const {
    return d->FRunning.load();
}

void TFtpThread::Abort() {
    d->Abort();
}

void TFtpThread::Detach() {
    d->Detach();
}

TFtpConnectionData TFtpThread::Connection() const {
    std::lock_guard<std::mutex> lock(d->FLock);
    return d->FConnection;
}

// Only stored: the worker reads it at the next Connect, and a session already open goes on as it
// is.
void TFtpThread::SetConnection(const TFtpConnectionData& Value) {
    std::lock_guard<std::mutex> lock(d->FLock);
    d->FConnection = Value;
}

TFtpConnectionSettings TFtpThread::ConnectionSettings() const {
    std::lock_guard<std::mutex> lock(d->FLock);
    return d->FSettings;
}

void TFtpThread::SetConnectionSettings(const TFtpConnectionSettings& Value) {
    std::lock_guard<std::mutex> lock(d->FLock);
    d->FSettings = Value;
}

QString TFtpThread::AsciiExts() const {
    return d->AsciiExts();
}

void TFtpThread::SetAsciiExts(const QString& Value) {
    std::lock_guard<std::mutex> lock(d->FLock);
    d->FAsciiExts = Value;
}

TFtpTransferMode TFtpThread::TransferMode() const {
    return d->TransferMode();
}

// A login passes the mode to the session, while the operations ask for the current value through
// the host.
void TFtpThread::SetTransferMode(TFtpTransferMode Value) {
    std::lock_guard<std::mutex> lock(d->FLock);
    d->FTransferMode = Value;
}

QString TFtpThread::InitialDirectory() const {
    std::lock_guard<std::mutex> lock(d->FLock);
    return d->FInitialDir;
}

void TFtpThread::SetInitialDirectory(const QString& Value) {
    std::lock_guard<std::mutex> lock(d->FLock);
    d->FInitialDir = Value;
}

bool TFtpThread::AutoList() const {
    return d->AutoList();
}

void TFtpThread::SetAutoList(bool Value) {
    std::lock_guard<std::mutex> lock(d->FLock);
    d->FAutoList = Value;
}

bool TFtpThread::Connected() const {
    return d->FConnected.load();
}

QString TFtpThread::CurrentDirectory() const {
    return d->CurrentDir();
}

QString TFtpThread::Url() const {
    TFtpConnectionData connection;
    QString dir;
    {
        std::lock_guard<std::mutex> lock(d->FLock);
        connection = d->FConnection;
        dir = d->FCurrentDir;
    }
    QString scheme = QStringLiteral("ftp://");
    if (connection.ServerType == fstSFTP)
        scheme = QStringLiteral("sftp://");
    else if (connection.ServerType == fstFTPSImplicit)
        scheme = QStringLiteral("ftps://");
    QString host = connection.Server;
    // An IPv6 address goes in brackets, as its colons could not be told from the one before the
    // port.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString url = scheme + host;
    if (connection.Port > 0 && connection.Port != DefaultPort(connection.ServerType))
        url += QLatin1Char(':') + QString::number(connection.Port);
    url += QLatin1Char('/');
    // At the root, or with no folder known, the single "/" already added is enough.
    if (!dir.isEmpty() && dir != QLatin1String("/")) {
        QString tail = dir.startsWith(QLatin1Char('/')) ? dir.mid(1) : dir;
        url += tail;
        if (!tail.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
    }
    return url;
}

// The list last stored by the operations, as a copy. It may be from a session that has since
// closed.
TRemoteFileList TFtpThread::FileList() const {
    std::lock_guard<std::mutex> lock(d->FLock);
    return d->FFileList;
}

// The second argument of Post is false for this and the next simple commands: they are taken
// during a batch too, and the last one posted wins the slot.
void TFtpThread::Connect() {
    d->Post(fcConnect, false, {});
}

void TFtpThread::Disconnect() {
    d->Post(fcDisconnect, false, {});
}

void TFtpThread::List() {
    d->Post(fcList, false, {});
}

void TFtpThread::ChangeDir(const QString& DirName) {
    d->Post(fcChangeDir, false, [&](TFtpCommandArgs& a) { a.ChangeDir = DirName; });
}

void TFtpThread::MakeDir(const QString& DirName) {
    d->Post(fcMakeDir, false, [&](TFtpCommandArgs& a) { a.MakeDir = DirName; });
}

void TFtpThread::RemoveDir(const QString& DirName) {
    d->Post(fcRemoveDir, false, [&](TFtpCommandArgs& a) { a.RemoveDir = DirName; });
}

void TFtpThread::Rename(const QString& SourceName, const QString& DestName) {
    d->Post(fcRename, false, [&](TFtpCommandArgs& a) {
        a.RenameSource = SourceName;
        a.RenameDest = DestName;
    });
}

void TFtpThread::RenameCustomDir(const QString& ParentDir, const QString& SourceName,
                                 const QString& DestName) {
    d->Post(fcRenameCustomDir, false, [&](TFtpCommandArgs& a) {
        a.RenameParentDir = ParentDir;
        a.RenameSource = SourceName;
        a.RenameDest = DestName;
    });
}

void TFtpThread::DeleteFile(const QString& FileName) {
    d->Post(fcDeleteFile, false, [&](TFtpCommandArgs& a) { a.Delete = FileName; });
}

// The two lists run in parallel, one remote name for each local one. As a batch the call has no
// effect while another is running.
void TFtpThread::PutFilesAndDirs(const QStringList& LocalNames, const QStringList& RemoteNames,
                                 bool SafeMode) {
    d->Post(fcPutFilesAndDirs, true, [&](TFtpCommandArgs& a) {
        a.FilesLocal = LocalNames;
        a.FilesRemote = RemoteNames;
        a.PutSafeMode = SafeMode;
    });
}

void TFtpThread::GetFilesAndDirs(const QStringList& LocalNames, const QStringList& RemoteNames) {
    d->Post(fcGetFilesAndDirs, true, [&](TFtpCommandArgs& a) {
        a.FilesLocal = LocalNames;
        a.FilesRemote = RemoteNames;
    });
}

void TFtpThread::GetFilesAndDirsFromFolder(const QStringList& LocalNames,
                                           const QStringList& RemoteNames, const QString& Dir) {
    d->Post(fcGetFilesAndDirsFromFolder, true, [&](TFtpCommandArgs& a) {
        a.FilesLocal = LocalNames;
        a.FilesRemote = RemoteNames;
        a.DownloadDir = Dir;
    });
}

void TFtpThread::RemoveDirs(const QStringList& DirNames) {
    // Folder names travel in FilesLocal although they are remote; RefuseUnsafeNames knows this
    // command and checks that list as well.
    d->Post(fcRemoveDirs, true, [&](TFtpCommandArgs& a) { a.FilesLocal = DirNames; });
}

void TFtpThread::DeleteFiles(const QStringList& FileNames) {
    d->Post(fcDeleteFiles, true, [&](TFtpCommandArgs& a) { a.FilesRemote = FileNames; });
}

void TFtpThread::DeleteFilesAndDirs(const QStringList& FileNames, const QStringList& DirNames,
                                    const QString& ParentDir) {
    d->Post(fcDeleteFilesAndDirs, true, [&](TFtpCommandArgs& a) {
        // Files and folders are kept apart, in the two lists, because the server removes them with
        // different commands.
        a.FilesRemote = FileNames;
        a.FilesLocal = DirNames;
        a.DeleteParentDir = ParentDir;
    });
}

void TFtpThread::MoveFilesAndDirs(const QStringList& FileNames, const QStringList& DirNames,
                                  const QString& ParentDir, const QString& TargetDir) {
    d->Post(fcMoveFilesAndDirs, true, [&](TFtpCommandArgs& a) {
        a.FilesRemote = FileNames;
        a.FilesLocal = DirNames;
        a.MoveParentDir = ParentDir;
        a.MoveDest = TargetDir;
    });
}

void TFtpThread::GetFile(const QString& LocalName, const QString& RemoteName) {
    d->Post(fcGetFile, true, [&](TFtpCommandArgs& a) {
        a.GetFileLocal = LocalName;
        a.GetFileRemote = RemoteName;
    });
}

void TFtpThread::GetFiles(const QStringList& LocalNames, const QStringList& RemoteNames) {
    d->Post(fcGetFiles, true, [&](TFtpCommandArgs& a) {
        a.FilesLocal = LocalNames;
        a.FilesRemote = RemoteNames;
    });
}

void TFtpThread::PutFile(const QString& LocalName, const QString& RemoteName, bool SafeMode) {
    d->Post(fcPutFile, true, [&](TFtpCommandArgs& a) {
        a.PutFileLocal = LocalName;
        a.PutFileRemote = RemoteName;
        a.PutSafeMode = SafeMode;
    });
}

void TFtpThread::PutFiles(const QStringList& LocalNames, const QStringList& RemoteNames,
                          bool SafeMode) {
    d->Post(fcPutFiles, true, [&](TFtpCommandArgs& a) {
        a.FilesLocal = LocalNames;
        a.FilesRemote = RemoteNames;
        a.PutSafeMode = SafeMode;
    });
}

// The local file is the stop between the two transfers: the download writes it and the upload
// reads it. Only the target is announced as written.
void TFtpThread::GetAndPutFile(const QString& LocalName, const QString& RemoteNameSource,
                               const QString& RemoteFileTarget, bool SafeMode) {
    d->Post(fcGetAndPutFile, true, [&](TFtpCommandArgs& a) {
        a.GetFileRemote = RemoteNameSource;
        a.GetFileLocal = LocalName;
        a.PutFileLocal = LocalName;
        a.PutFileRemote = RemoteFileTarget;
        a.PutSafeMode = SafeMode;
    });
}

void TFtpThread::Chmod(const QString& RemoteName, int ChmodValue, bool ChmodRecursively) {
    d->Post(fcChmod, true, [&](TFtpCommandArgs& a) {
        a.ChmodFile = RemoteName;
        a.ChmodValue = ChmodValue;
        a.ChmodRecursively = ChmodRecursively;
    });
}

void TFtpThread::Chmods(const QStringList& RemoteNames, int ChmodValue, bool ChmodRecursively) {
    d->Post(fcChmods, true, [&](TFtpCommandArgs& a) {
        a.FilesRemote = RemoteNames;
        a.ChmodValue = ChmodValue;
        a.ChmodRecursively = ChmodRecursively;
    });
}

// Not locked, so call it before Start. An empty factory restores the built-in one, and a session
// already made stays in use until the server type changes.
void TFtpThread::SetSessionFactory(TRemoteSessionFactory Factory) {
    d->FFactory = Factory ? std::move(Factory) : TRemoteSessionFactory(MakeRemoteSession);
}

// Read by the worker without a lock, so this too must be set before Start.
void TFtpThread::SetWorkerClock(const TFtpWorkerClock& Clock) {
    d->FClock = Clock;
}

// Tells whether a window showing Folder over Connection should list again. The host is compared
// without regard to case, the user name exactly, and all FTP types count as one family apart from
// SFTP.
bool TRemoteWriteNotice::Touches(const TFtpConnectionData& Connection,
                                 const QString& Folder) const {
    if (Folder.isEmpty() || Connection.Server.compare(Server, Qt::CaseInsensitive) != 0 ||
        Connection.Port != Port || Connection.Username != Username ||
        (Connection.ServerType == fstSFTP) != (ServerType == fstSFTP))
        return false;
    QString folder = Folder;
    // "/www//" becomes "/www", while "/" alone is kept.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QString inside = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QString& path : Paths) {
        // For "/www/img" this is true for "/www/img/a.png", which lies in it, and for "/www/img"
        // or "/www", which are the folder or above it. "/www/im" does not match, thanks to the
        // added "/", nor does "/www/img/sub/x.png", which lies deeper.
        if (RemoteParentDir(path) == folder || inside.startsWith(path + u'/'))
            return true;
    }
    return false;
}

// Ids start at 1 and are not given out twice, so a caller may use 0 for none.
int AddRemoteWriteListener(std::function<void(const TRemoteWriteNotice&)> Listener) {
    static int lastId = 0;
    WriteListeners().push_back({++lastId, std::move(Listener)});
    return lastId;
}

// An id that is unknown or already removed changes nothing.
void RemoveRemoteWriteListener(int Id) {
    auto& all = WriteListeners();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [Id](const TWriteListener& l) { return l.Id == Id; }),
              all.end());
}

void StopFtpWorkers() {
    // Held while joining: a worker being destroyed elsewhere waits here rather than vanish
    // under us. Worker threads never take this lock.
    QMutexLocker lock(&RegistryLock());
    // Each worker is stopped and joined in turn and stays registered until its owner destroys it;
    // Stop can be repeated then without harm.
    for (TFtpThreadPrivate* worker : Registry())
        worker->Stop();
}
