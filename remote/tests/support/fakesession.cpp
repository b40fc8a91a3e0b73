/*
 * Plays a remote server from a script in memory. Each factory-made session shares one TFakeServer,
 * and its commands pass through TFakeServer::Enter, which journals the call, checks that the
 * session is open, holds it at a block and throws a queued failure, in that order; only then does
 * the session answer from the server's public fields. Close and KeepAlive are noexcept and write
 * to the journal themselves. One mutex guards the script and journal, and one condition variable
 * carries the signals between the test and the worker.
 */
#include "remote/tests/support/fakesession.h"

#include <chrono>

namespace {

// Long enough for a loaded machine; only a broken worker ever waits this out.
std::chrono::steady_clock::time_point FakeWaitLimit() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(20);
}

} // namespace

// Holds the server by shared_ptr, so the script outlives the session. FOpen is lent to the
// server's Enter by reference, which lets a scripted failure close the session.
class TFakeSession final : public TRemoteSession {
public:
    TFakeSession(std::shared_ptr<TFakeServer> Server, TFtpServerType Type,
                 TRemoteSessionHooks Hooks)
        : S(std::move(Server)), FType(Type), H(std::move(Hooks)) {}

    bool IsSftp() const override { return FType == fstSFTP; }

    void Open(const TFtpConnectionData& Connection, const TFtpConnectionSettings&,
              TFtpTransferMode Mode) override {
        // Enter wants a flag to clear on failure, but FOpen becomes true only at the end of a
        // successful Open.
        bool ignored = true;
        S->Enter(QStringLiteral("OPEN"),
                 Connection.Server + QLatin1Char(':') + QString::number(Connection.Port) +
                     (Mode == fmodeAscii ? QStringLiteral(" ascii") : QStringLiteral(" binary")),
                 H, ignored);
        // Runs after Enter has let go of the lock, so the callback may use the server's own
        // methods without a deadlock.
        if (S->DuringOpen && !S->DuringOpen(H))
            throw ERemote(TRemoteFailureKind::HostKeyRejected,
                          QStringLiteral("The server's key was not accepted."));
        FOpen = true;
        FDir = S->Home;
    }
    void Close() noexcept override {
        // Only an open session journals CLOSE, so a repeated Close adds no second line.
        if (FOpen) {
            std::lock_guard<std::mutex> lock(S->FLock);
            S->FJournal << QStringLiteral("CLOSE");
            S->FChanged.notify_all();
        }
        FOpen = false;
    }
    bool IsOpen() const noexcept override { return FOpen; }
    QString HomeDir() override {
        Enter(QStringLiteral("PWD"), QString());
        return S->Home;
    }
    QString ChangeDir(const QString& Dir) override {
        Enter(QStringLiteral("CWD"), Dir);
        QString known;
        {
            std::lock_guard<std::mutex> lock(S->FLock);
            QString bare = Dir;
            // "/www/" is looked up as "/www", while "/" keeps its only slash.
            while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
                bare.chop(1);
            if (S->Dirs.contains(bare))
                known = bare;
        }
        if (known.isEmpty())
            throw ERemote(TRemoteFailureKind::Protocol,
                          QStringLiteral("550 %1: No such file or directory").arg(Dir), 550);
        FDir = known;
        return known;
    }
    // The same Listing comes back for every Dir; only the journal tells which one was asked for.
    TRemoteFileList List(const QString& Dir) override {
        Enter(QStringLiteral("LIST"), Dir);
        std::lock_guard<std::mutex> lock(S->FLock);
        return S->Listing;
    }
    std::optional<TRemoteFileItem> Stat(const QString& Path) override {
        Enter(QStringLiteral("STAT"), Path);
        return std::nullopt;
    }
    qint64 Size(const QString& Path) override {
        Enter(QStringLiteral("SIZE"), Path);
        return S->DownloadSize;
    }
    void MakeDir(const QString& Dir) override { Enter(QStringLiteral("MKD"), Dir); }
    void RemoveDir(const QString& Dir) override { Enter(QStringLiteral("RMD"), Dir); }
    void DeleteFile(const QString& Path) override { Enter(QStringLiteral("DELE"), Path); }
    void Rename(const QString& From, const QString& To) override {
        Enter(QStringLiteral("RNFR"), From + QStringLiteral(" -> ") + To);
    }
    void Chmod(const QString& Path, int Permissions) override {
        Enter(QStringLiteral("CHMOD"), QString::number(Permissions) + QLatin1Char(' ') + Path);
    }
    void Download(const QString& Path, QIODevice& Sink, qint64 ResumeAt, bool) override {
        Enter(QStringLiteral("RETR"), Path);
        const qint64 total = S->DownloadSize;
        // At least one step, which also keeps the division below from dividing by zero.
        const int steps = qMax(1, S->DownloadSteps);
        qint64 done = ResumeAt;
        for (int i = 1; i <= steps; ++i) {
            // Multiplied before dividing, so the last step lands exactly on the total: 1000 bytes
            // in 3 steps end at 333, 666 and 1000.
            const qint64 upTo = total * i / steps;
            if (upTo > done)
                Sink.write(QByteArray(upTo - done, 'x'));
            done = upTo;
            if (H.OnTransfer)
                H.OnTransfer(total, done);
        }
    }
    void Upload(QIODevice& Source, const QString& Path, bool, bool) override {
        // The source is read in one go, so an upload gives a single progress report, already
        // complete.
        Enter(QStringLiteral("STOR"), Path);
        const QByteArray bytes = Source.readAll();
        if (H.OnTransfer)
            H.OnTransfer(bytes.size(), bytes.size());
    }
    void KeepAlive(int Choice) noexcept override {
        {
            // Without Enter, neither a block nor a queued failure applies to a keep-alive;
            // DropOnKeepAlive is the way to script one.
            std::lock_guard<std::mutex> lock(S->FLock);
            S->FJournal << QStringLiteral("KEEPALIVE %1").arg(Choice);
            S->FChanged.notify_all();
        }
        if (S->DropOnKeepAlive)
            FOpen = false;
    }
    int CommandCount(const QString& Verb) const override { return S->Count(Verb); }

private:
    void Enter(const QString& Verb, const QString& Argument) { S->Enter(Verb, Argument, H, FOpen); }

    std::shared_ptr<TFakeServer> S;
    TFtpServerType FType;
    TRemoteSessionHooks H;
    bool FOpen = false;
    QString FDir;
};

TRemoteSessionFactory TFakeServer::Factory() {
    // The factory does not keep the server alive: once the test drops it, the factory returns
    // null. The server must itself be held by a shared_ptr, or the weak pointer is empty from the
    // start.
    std::weak_ptr<TFakeServer> weak = weak_from_this();
    return [weak](TFtpServerType Type,
                  const TRemoteSessionHooks& Hooks) -> std::unique_ptr<TRemoteSession> {
        auto server = weak.lock();
        if (!server)
            return nullptr;
        {
            std::lock_guard<std::mutex> lock(server->FLock);
            ++server->FSessionsMade;
            server->FLastType = Type;
        }
        return std::make_unique<TFakeSession>(server, Type, Hooks);
    };
}

void TFakeServer::Enter(const QString& Verb, const QString& Argument,
                        const TRemoteSessionHooks& Hooks, bool& Open) {
    std::unique_lock<std::mutex> lock(FLock);
    // Journaled before any check, so calls that are refused, held or failed show up as well.
    FJournal << (Argument.isEmpty() ? Verb : Verb + QLatin1Char(' ') + Argument);
    FChanged.notify_all();
    if (Verb != QLatin1String("OPEN") && !Open)
        throw ERemote(TRemoteFailureKind::Closed, QStringLiteral("Not connected."));
    if (FBlockVerb &&
        (FBlockVerb->isEmpty() ? Verb != QLatin1String("OPEN") : *FBlockVerb == Verb)) {
        // A block holds one call only. Clearing FReleased here means that a Release made earlier
        // does not let this call through.
        FBlockVerb.reset();
        FBlocked = true;
        FReleased = false;
        FChanged.notify_all();
        const auto limit = FakeWaitLimit();
        // The abort flag is nobody's to signal: looked at every few milliseconds.
        while (!FReleased && !(Hooks.Abort && Hooks.Abort->load()) &&
               std::chrono::steady_clock::now() < limit)
            FChanged.wait_for(lock, std::chrono::milliseconds(5));
        FBlocked = false;
        // An abort and a wait that ran out end alike: the session is closed and the call throws.
        if (!FReleased) {
            Open = false;
            throw ERemote(TRemoteFailureKind::Aborted,
                          QStringLiteral("Operation was aborted by an application callback"));
        }
    }
    // A call let go by Release still meets a failure queued for its verb.
    auto it = FFailures.find(Verb);
    if (it != FFailures.end() && !it->empty()) {
        auto& [error, times] = it->front();
        // Copied first, because pop_front destroys the entry that error refers to.
        const ERemote thrown = error;
        // With Times 2 the first call leaves 1 and the second removes the entry. A negative count
        // never changes, so that entry stays at the front and later ones for the verb are not
        // reached.
        if (times > 0 && --times == 0)
            it->pop_front();
        // These kinds mean the connection is gone, so the next command throws "Not connected.";
        // after other kinds the session stays usable.
        const TRemoteFailureKind kind = thrown.Kind();
        if (kind == TRemoteFailureKind::Closed || kind == TRemoteFailureKind::SocketDropped ||
            kind == TRemoteFailureKind::Aborted)
            Open = false;
        throw thrown;
    }
}

void TFakeServer::Fail(const QString& Verb, const ERemote& Error, int Times) {
    std::lock_guard<std::mutex> lock(FLock);
    // Zero counts as one, and any negative number is stored as -1.
    FFailures[Verb].emplace_back(Error, Times < 0 ? -1 : qMax(1, Times));
}

void TFakeServer::BlockAt(const QString& Verb) {
    std::lock_guard<std::mutex> lock(FLock);
    FBlockVerb = Verb;
}

// Takes effect only on a call already held, so a test waits for WaitBlocked first.
void TFakeServer::Release() {
    std::lock_guard<std::mutex> lock(FLock);
    FReleased = true;
    FChanged.notify_all();
}

bool TFakeServer::WaitBlocked() {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_until(lock, FakeWaitLimit(), [this] { return FBlocked; });
}

// Lines are matched by their start: "CWD /www" also counts "CWD /www/img".
bool TFakeServer::WaitForJournal(const QString& Prefix, int Count) {
    std::unique_lock<std::mutex> lock(FLock);
    // Runs with FLock held. Calling Count here instead would lock the same mutex twice.
    auto seen = [&] {
        int n = 0;
        for (const QString& line : std::as_const(FJournal))
            if (line.startsWith(Prefix))
                ++n;
        return n >= Count;
    };
    return FChanged.wait_until(lock, FakeWaitLimit(), seen);
}

QStringList TFakeServer::Journal() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FJournal;
}

int TFakeServer::Count(const QString& Prefix) const {
    std::lock_guard<std::mutex> lock(FLock);
    int n = 0;
    for (const QString& line : std::as_const(FJournal))
        if (line.startsWith(Prefix))
            ++n;
    return n;
}

int TFakeServer::SessionsMade() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FSessionsMade;
}

TFtpServerType TFakeServer::LastType() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLastType;
}
