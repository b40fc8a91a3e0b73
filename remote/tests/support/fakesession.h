#pragma once
// A scripted in-memory server for the worker's tests: every session the factory makes writes a
// journal of what it was asked ("OPEN host", "CWD /www", "KEEPALIVE 2", ...), throws the failures
// the test queued for a verb, and can hold a call until the test lets it go (or an Abort stops
// it). The test keeps the server; the worker owns the sessions.

#include "remote/remotesession.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TFakeServer : public std::enable_shared_from_this<TFakeServer> {
public:
    TRemoteSessionFactory Factory();

    // The next call of Verb throws Error; Times < 0: every call from now on.
    void Fail(const QString& Verb, const ERemote& Error, int Times = 1);
    // The next call of Verb ("" = any call but OPEN) waits until Release or an Abort.
    void BlockAt(const QString& Verb);
    void Release();
    // Waits (bounded) until a call is held at the block; false when none came.
    bool WaitBlocked();
    // Waits (bounded) until the journal holds a line starting with Prefix.
    bool WaitForJournal(const QString& Prefix, int Count = 1);

    QStringList Journal() const;
    int Count(const QString& Prefix) const;
    int SessionsMade() const;
    TFtpServerType LastType() const;

    // What the sessions see; set before the worker uses them.
    QString Home = QStringLiteral("/home/user");
    QSet<QString> Dirs = {QStringLiteral("/"), QStringLiteral("/home/user"),
                          QStringLiteral("/www")};
    TRemoteFileList Listing;
    // Called inside Open with the session's hooks (a host-key question, a pin); its false
    // refuses the login with HostKeyRejected.
    std::function<bool(const TRemoteSessionHooks&)> DuringOpen;
    // KeepAlive closes the session (the server dropped it).
    bool DropOnKeepAlive = false;
    // Bytes Download sends, in this many progress steps.
    qint64 DownloadSize = 1000;
    int DownloadSteps = 10;

private:
    friend class TFakeSession;
    // Journals the call, holds it at a block, and throws a queued failure.
    void Enter(const QString& Verb, const QString& Argument, const TRemoteSessionHooks& Hooks,
               bool& Open);

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    QStringList FJournal;
    QMap<QString, std::deque<std::pair<ERemote, int>>> FFailures;
    std::optional<QString> FBlockVerb;
    bool FBlocked = false;
    bool FReleased = false;
    int FSessionsMade = 0;
    TFtpServerType FLastType = fstFTP;
};
