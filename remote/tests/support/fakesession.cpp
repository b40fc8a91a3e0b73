#include "remote/tests/support/fakesession.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {

// Long enough for a loaded machine; only a broken worker ever waits this out.
constexpr int FakeWaitMs = 20000;

} // namespace

class TFakeSession final : public TRemoteSession {
public:
    TFakeSession(std::shared_ptr<TFakeServer> Server, TFtpServerType Type,
                 TRemoteSessionHooks Hooks)
        : S(std::move(Server)), FType(Type), H(std::move(Hooks)) {}

    bool IsSftp() const override { return FType == fstSFTP; }

    void Open(const TFtpConnectionData& Connection, const TFtpConnectionSettings&,
              TFtpTransferMode Mode) override {
        bool ignored = true;
        S->Enter(QStringLiteral("OPEN"),
                 Connection.Server + QLatin1Char(':') + QString::number(Connection.Port) +
                     (Mode == fmodeAscii ? QStringLiteral(" ascii") : QStringLiteral(" binary")),
                 H, ignored);
        if (S->DuringOpen && !S->DuringOpen(H))
            throw ERemote(TRemoteFailureKind::HostKeyRejected,
                          QStringLiteral("The server's key was not accepted."));
        FOpen = true;
        FDir = S->Home;
    }
    void Close() noexcept override {
        if (FOpen) {
            QMutexLocker lock(&S->FLock);
            S->FJournal << QStringLiteral("CLOSE");
            S->FChanged.wakeAll();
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
            QMutexLocker lock(&S->FLock);
            QString bare = Dir;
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
    TRemoteFileList List(const QString& Dir) override {
        Enter(QStringLiteral("LIST"), Dir);
        QMutexLocker lock(&S->FLock);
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
        const int steps = qMax(1, S->DownloadSteps);
        qint64 done = ResumeAt;
        for (int i = 1; i <= steps; ++i) {
            const qint64 upTo = total * i / steps;
            if (upTo > done)
                Sink.write(QByteArray(upTo - done, 'x'));
            done = upTo;
            if (H.OnTransfer)
                H.OnTransfer(total, done);
        }
    }
    void Upload(QIODevice& Source, const QString& Path, bool, bool) override {
        Enter(QStringLiteral("STOR"), Path);
        const QByteArray bytes = Source.readAll();
        if (H.OnTransfer)
            H.OnTransfer(bytes.size(), bytes.size());
    }
    void KeepAlive(int Choice) noexcept override {
        {
            QMutexLocker lock(&S->FLock);
            S->FJournal << QStringLiteral("KEEPALIVE %1").arg(Choice);
            S->FChanged.wakeAll();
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
    std::weak_ptr<TFakeServer> weak = weak_from_this();
    return [weak](TFtpServerType Type,
                  const TRemoteSessionHooks& Hooks) -> std::unique_ptr<TRemoteSession> {
        auto server = weak.lock();
        if (!server)
            return nullptr;
        {
            QMutexLocker lock(&server->FLock);
            ++server->FSessionsMade;
            server->FLastType = Type;
        }
        return std::make_unique<TFakeSession>(server, Type, Hooks);
    };
}

void TFakeServer::Enter(const QString& Verb, const QString& Argument,
                        const TRemoteSessionHooks& Hooks, bool& Open) {
    QMutexLocker lock(&FLock);
    FJournal << (Argument.isEmpty() ? Verb : Verb + QLatin1Char(' ') + Argument);
    FChanged.wakeAll();
    if (Verb != QLatin1String("OPEN") && !Open)
        throw ERemote(TRemoteFailureKind::Closed, QStringLiteral("Not connected."));
    if (FBlockVerb &&
        (FBlockVerb->isEmpty() ? Verb != QLatin1String("OPEN") : *FBlockVerb == Verb)) {
        FBlockVerb.reset();
        FBlocked = true;
        FReleased = false;
        FChanged.wakeAll();
        const QDeadlineTimer limit(FakeWaitMs);
        while (!FReleased && !(Hooks.Abort && Hooks.Abort->load()) && !limit.hasExpired())
            FChanged.wait(&FLock, QDeadlineTimer(5));
        FBlocked = false;
        if (!FReleased) {
            Open = false;
            throw ERemote(TRemoteFailureKind::Aborted,
                          QStringLiteral("Operation was aborted by an application callback"));
        }
    }
    auto it = FFailures.find(Verb);
    if (it != FFailures.end() && !it->empty()) {
        auto& [error, times] = it->front();
        const ERemote thrown = error;
        if (times > 0 && --times == 0)
            it->pop_front();
        const TRemoteFailureKind kind = thrown.Kind();
        if (kind == TRemoteFailureKind::Closed || kind == TRemoteFailureKind::SocketDropped ||
            kind == TRemoteFailureKind::Aborted)
            Open = false;
        throw thrown;
    }
}

void TFakeServer::Fail(const QString& Verb, const ERemote& Error, int Times) {
    QMutexLocker lock(&FLock);
    FFailures[Verb].emplace_back(Error, Times < 0 ? -1 : qMax(1, Times));
}

void TFakeServer::BlockAt(const QString& Verb) {
    QMutexLocker lock(&FLock);
    FBlockVerb = Verb;
}

void TFakeServer::Release() {
    QMutexLocker lock(&FLock);
    FReleased = true;
    FChanged.wakeAll();
}

bool TFakeServer::WaitBlocked() {
    QMutexLocker lock(&FLock);
    const QDeadlineTimer limit(FakeWaitMs);
    while (!FBlocked)
        if (!FChanged.wait(&FLock, limit))
            return FBlocked;
    return true;
}

bool TFakeServer::WaitForJournal(const QString& Prefix, int Count) {
    QMutexLocker lock(&FLock);
    const QDeadlineTimer limit(FakeWaitMs);
    auto seen = [&] {
        int n = 0;
        for (const QString& line : std::as_const(FJournal))
            if (line.startsWith(Prefix))
                ++n;
        return n >= Count;
    };
    while (!seen())
        if (!FChanged.wait(&FLock, limit))
            return seen();
    return true;
}

QStringList TFakeServer::Journal() const {
    QMutexLocker lock(&FLock);
    return FJournal;
}

int TFakeServer::Count(const QString& Prefix) const {
    QMutexLocker lock(&FLock);
    int n = 0;
    for (const QString& line : std::as_const(FJournal))
        if (line.startsWith(Prefix))
            ++n;
    return n;
}

int TFakeServer::SessionsMade() const {
    QMutexLocker lock(&FLock);
    return FSessionsMade;
}

TFtpServerType TFakeServer::LastType() const {
    QMutexLocker lock(&FLock);
    return FLastType;
}
