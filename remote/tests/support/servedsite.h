#pragma once
// One site held in memory that any number of sessions log in to, one per worker, as windows
// that each make their own connection do. The files live in a TMemorySession shared under a
// lock. The site can refuse a password, start logins in a home folder of its own, turn CR LF
// into LF in text-mode uploads (as a server with text conversion on does), and hold every
// upload and download until the test lets it go, so that a test decides what is running when
// without waiting for anything.
#include "remote/tests/support/memorysession.h"

#include <QBuffer>

#include <condition_variable>
#include <memory>
#include <mutex>

class TServedSite : public std::enable_shared_from_this<TServedSite> {
public:
    TServedSite() { Tree.SetUnixListing(true); }

    // The files; reach them only through With (the sessions use them from worker threads).
    template <typename F> auto With(F&& Do) {
        std::lock_guard<std::mutex> lock(FLock);
        return Do(Tree);
    }

    // Set before the sessions are made.
    QString Password;                   // empty: any password logs in
    QString Home = QStringLiteral("/"); // where a login starts
    bool ConvertsText = true;           // text uploads lose their CRs

    // Transfers stop at their start until released (or aborted).
    void Hold(bool On) {
        std::lock_guard<std::mutex> lock(FLock);
        FHolding = On;
        FWake.notify_all();
    }
    // Lets the transfers waiting now go on.
    void ReleaseHeld() {
        std::lock_guard<std::mutex> lock(FLock);
        ++FReleases;
        FWake.notify_all();
    }
    int HeldNow() const { return FHeld.load(); }
    int Logins() const { return FLogins.load(); }

    TRemoteSessionFactory Factory();

private:
    friend class TServedSession;
    TMemorySession Tree;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FHolding = false;
    int FReleases = 0;
    std::atomic<int> FHeld{0};
    std::atomic<int> FLogins{0};
};

class TServedSession : public TRemoteSession {
private:
    template <typename F> auto Locked(F&& Do) {
        if (!FOpen)
            throw ERemote(TRemoteFailureKind::Closed, QStringLiteral("Not connected."));
        return FSite->With(std::forward<F>(Do));
    }
    void WaitWhileHeld() {
        std::unique_lock<std::mutex> lock(FSite->FLock);
        if (!FSite->FHolding)
            return;
        const int releases = FSite->FReleases;
        ++FSite->FHeld;
        // Woken by a release, the end of holding, or an abort (checked on each wake-up and
        // every few milliseconds: the flag is set without the site's lock).
        while (FSite->FHolding && FSite->FReleases == releases &&
               !(FHooks.Abort && FHooks.Abort->load()))
            FSite->FWake.wait_for(lock, std::chrono::milliseconds(5));
        --FSite->FHeld;
        if (FHooks.Abort && FHooks.Abort->load())
            throw ERemote(TRemoteFailureKind::Aborted, QStringLiteral("Aborted."));
    }

public:
public:
    TServedSession(std::shared_ptr<TServedSite> Site, TFtpServerType Type,
                   const TRemoteSessionHooks& Hooks)
        : FSite(std::move(Site)), FSftp(Type == fstSFTP), FHooks(Hooks) {}

    bool IsSftp() const override { return FSftp; }
    void Open(const TFtpConnectionData& Connection, const TFtpConnectionSettings&,
              TFtpTransferMode) override {
        if (!FSite->Password.isEmpty() && Connection.Password != FSite->Password)
            throw ERemote(TRemoteFailureKind::LoginDenied, QStringLiteral("530 Login incorrect."),
                          530);
        ++FSite->FLogins;
        FOpen = true;
    }
    void Close() noexcept override { FOpen = false; }
    bool IsOpen() const noexcept override { return FOpen; }
    QString HomeDir() override {
        return Locked([&](TMemorySession&) { return FSite->Home; });
    }
    QString ChangeDir(const QString& Dir) override {
        return Locked([&](TMemorySession& t) { return t.ChangeDir(Dir); });
    }
    TRemoteFileList List(const QString& Dir) override {
        return Locked([&](TMemorySession& t) { return t.List(Dir); });
    }
    std::optional<TRemoteFileItem> Stat(const QString& Path) override {
        return Locked([&](TMemorySession& t) { return t.Stat(Path); });
    }
    qint64 Size(const QString& Path) override {
        return Locked([&](TMemorySession& t) { return t.Size(Path); });
    }
    void MakeDir(const QString& Dir) override {
        Locked([&](TMemorySession& t) {
            t.MakeDir(Dir);
            return 0;
        });
    }
    void RemoveDir(const QString& Dir) override {
        Locked([&](TMemorySession& t) {
            t.RemoveDir(Dir);
            return 0;
        });
    }
    void DeleteFile(const QString& Path) override {
        Locked([&](TMemorySession& t) {
            t.DeleteFile(Path);
            return 0;
        });
    }
    void Rename(const QString& From, const QString& To) override {
        Locked([&](TMemorySession& t) {
            t.Rename(From, To);
            return 0;
        });
    }
    void Chmod(const QString& Path, int Permissions) override {
        Locked([&](TMemorySession& t) {
            t.Chmod(Path, Permissions);
            return 0;
        });
    }
    void Download(const QString& Path, QIODevice& Sink, qint64 ResumeAt, bool Ascii) override {
        WaitWhileHeld();
        Locked([&](TMemorySession& t) {
            t.Download(Path, Sink, ResumeAt, Ascii);
            return 0;
        });
    }
    void Upload(QIODevice& Source, const QString& Path, bool Append, bool Ascii) override {
        WaitWhileHeld();
        QByteArray bytes = Source.readAll();
        if (Ascii && FSite->ConvertsText)
            bytes.replace("\r\n", "\n");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Locked([&](TMemorySession& t) {
            t.Upload(buffer, Path, Append, Ascii);
            return 0;
        });
        // As the library reports it: every byte of this file sent, whatever comes next.
        if (FHooks.OnTransfer)
            FHooks.OnTransfer(bytes.size(), bytes.size());
    }
    void KeepAlive(int) noexcept override {}
    int CommandCount(const QString& Verb) const override {
        return FSite->With([&](TMemorySession& t) { return t.CommandCount(Verb); });
    }

private:
    std::shared_ptr<TServedSite> FSite;
    bool FSftp;
    TRemoteSessionHooks FHooks;
    bool FOpen = false;
};

inline TRemoteSessionFactory TServedSite::Factory() {
    std::weak_ptr<TServedSite> weak = weak_from_this();
    return [weak](TFtpServerType Type,
                  const TRemoteSessionHooks& Hooks) -> std::unique_ptr<TRemoteSession> {
        auto site = weak.lock();
        if (!site)
            return nullptr;
        return std::make_unique<TServedSession>(site, Type, Hooks);
    };
}
