#pragma once
// One logged-in session with a server, FTP, FTPS or SFTP, driven by one worker thread. Every
// path given to a session is absolute ("/a/b"); a failure throws ERemote, whose kind the worker's
// error reporting turns into the events its owner sees. A session raises no events of its own:
// what it needs from the person (a host key, a certificate) it asks through its hooks.

#include "remote/remotetypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

enum class TRemoteFailureKind {
    Protocol,            // the server answered a command with an error reply
    WriteFailed,         // the server took a file's bytes but could not store them (full disk)
    Closed,              // the session is closed, or the server closed it without a word
    SocketDropped,       // the connection broke in the middle (reset, aborted)
    Resolve,             // the host or proxy name did not resolve
    Socket,              // could not connect, timed out, any other network failure
    Aborted,             // our own Abort stopped the command
    LoginDenied,         // user name, password or key refused
    NoCommonAlgorithm,   // SSH key exchange failed
    HostKeyRejected,     // an SSH host key that is unknown (and refused) or changed
    CertificateRejected, // a TLS certificate that failed and was not accepted
    Other
};

class ERemote : public std::runtime_error {
public:
    ERemote(TRemoteFailureKind Kind, const QString& Text, int ReplyCode = 0, int CurlCode = 0);
    TRemoteFailureKind Kind() const { return FKind; }
    const QString& Text() const { return FText; }
    // The server's reply code (FTP), 0 when none.
    int ReplyCode() const { return FReplyCode; }
    // The library's result code behind the failure, 0 when none.
    int CurlCode() const { return FCurlCode; }

private:
    TRemoteFailureKind FKind;
    QString FText;
    int FReplyCode;
    int FCurlCode;
};

struct THostKeyQuestion {
    QString Host;
    int Port = 0;
    QString KeyType;
    QString Sha256;    // "SHA256:..." of the key the server showed
    QString OldSha256; // the remembered one when it changed; empty for an unknown host
    QString OldKeyType;
};

struct TCertificateQuestion {
    QString Host;
    QString Sha256; // "AB:CD:..." of the server's certificate
    QString Subject;
    QString Issuer;
    QDateTime ValidFrom, ValidTo;
    QString Reason; // why the system's check refused it
    // The certificate pinned for the site when the server now shows another: its fingerprint
    // always, the rest only when the site kept the certificate itself.
    QString OldSha256;
    QString OldSubject;
    QString OldIssuer;
    QDateTime OldValidFrom, OldValidTo;
};

// What a session may call while it works; all on the worker thread.
struct TRemoteSessionHooks {
    // Set by the owner's Abort; the transfer callback answers it by stopping the command.
    const std::atomic<bool>* Abort = nullptr;
    // Bytes of the running transfer (total -1 when unknown).
    std::function<void(qint64 Total, qint64 Done)> OnTransfer;
    // An unknown SSH host key: true remembers it and goes on. Blocks for the person's answer.
    std::function<bool(const THostKeyQuestion&)> AskHostKey;
    // A certificate the system does not trust: true pins it for the site and goes on.
    std::function<bool(const TCertificateQuestion&)> AskCertificate;
    // A host key or certificate other than the one remembered for the server: true replaces
    // the remembered one and goes on. Unset or false, the connection is refused.
    std::function<bool(const THostKeyQuestion&)> AskHostKeyChange;
    std::function<bool(const TCertificateQuestion&)> AskCertificateChange;
    // A certificate was accepted and should be stored with the site: its SHA-256 ("AB:CD:...")
    // and the certificate itself (DER), from which a later change question shows what it was.
    std::function<void(const QString& Sha256, const QByteArray& Certificate)> OnCertificatePinned;
    // One line of the session log; never holds a password or passphrase.
    std::function<void(const QString&)> Log;
    // Our own known-hosts file for SSH servers (kept 0600).
    QString KnownHostsFile;
};

class TRemoteSession {
public:
    virtual ~TRemoteSession() = default;
    virtual bool IsSftp() const = 0;
    // Connects and logs in; throws on failure with the session closed.
    virtual void Open(const TFtpConnectionData& Connection, const TFtpConnectionSettings& Settings,
                      TFtpTransferMode Mode) = 0;
    virtual void Close() noexcept = 0;
    virtual bool IsOpen() const noexcept = 0;
    // The folder the login started in.
    virtual QString HomeDir() = 0;
    // Checks that Dir exists and is a folder; returns the server's name for it.
    virtual QString ChangeDir(const QString& Dir) = 0;
    // The entries of Dir ("." and ".." left out), in the server's order.
    virtual TRemoteFileList List(const QString& Dir) = 0;
    // The entry itself, a link not followed; nothing when it does not exist.
    virtual std::optional<TRemoteFileItem> Stat(const QString& Path) = 0;
    // Size in bytes, -1 when the server cannot tell.
    virtual qint64 Size(const QString& Path) = 0;
    virtual void MakeDir(const QString& Dir) = 0;
    virtual void RemoveDir(const QString& Dir) = 0;
    // Removes a file or a link (the link itself).
    virtual void DeleteFile(const QString& Path) = 0;
    virtual void Rename(const QString& From, const QString& To) = 0;
    // Octal digits as a decimal number: 644 = rw-r--r--.
    virtual void Chmod(const QString& Path, int Permissions) = 0;
    // Writes the file's bytes from ResumeAt on into Sink. Ascii: a text transfer, the bytes
    // arrive with LF line ends.
    virtual void Download(const QString& Path, QIODevice& Sink, qint64 ResumeAt, bool Ascii) = 0;
    // Stores Source's bytes, unchanged, as Path (appended when Append).
    virtual void Upload(QIODevice& Source, const QString& Path, bool Append, bool Ascii) = 0;
    // Keeps the connection alive; Choice picks the request (0..3). Never changes transfer
    // settings; failures are left to the next command.
    virtual void KeepAlive(int Choice) noexcept = 0;
    // How many times a verb ("LIST", "CWD", "STOR", ...) went to the server: counted work for
    // tests and benchmarks.
    virtual int CommandCount(const QString& Verb) const = 0;
};

// A failure after which the connection is gone or in an unknown state: the session that met it
// closes (aborted, closed by the server, dropped).
bool RemoteFailureEndsSession(TRemoteFailureKind Kind);

// The kind's name as logs and test reports show it ("SocketDropped").
const char* RemoteFailureKindName(TRemoteFailureKind Kind);

// The entry of Path as its folder's listing shows it, a link not followed; "/" is a folder.
// Nothing when the folder cannot be listed (a refused reply) or does not hold it.
std::optional<TRemoteFileItem> StatFromParentListing(TRemoteSession& Session, const QString& Path);

using TRemoteSessionFactory =
    std::function<std::unique_ptr<TRemoteSession>(TFtpServerType, const TRemoteSessionHooks&)>;

// The real sessions: libcurl for FTP, FTPS and SFTP.
std::unique_ptr<TRemoteSession> MakeRemoteSession(TFtpServerType Type,
                                                  const TRemoteSessionHooks& Hooks);
