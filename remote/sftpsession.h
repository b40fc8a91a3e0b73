#pragma once
// The SFTP session over one libcurl handle (libssh2 underneath). The server's key is checked on
// every connect against our own known-hosts file; folder listings come as the server's long
// names; verbs without a transfer go out as curl's SFTP quote commands. libssh2 gives curl no
// "lstat", so an entry's own attributes come from its parent folder's listing.

#include "remote/curleasy.h"
#include "remote/hostchecks.h"
#include "remote/remotesession.h"

// A path as one argument of an SFTP quote command: in double quotes, with '"' and '\' escaped.
QString SftpQuotedPath(const QString& Path);

class TSftpSession : public TRemoteSession {
public:
    explicit TSftpSession(const TRemoteSessionHooks& Hooks);
    ~TSftpSession() override;

    bool IsSftp() const override { return true; }
    void Open(const TFtpConnectionData& Connection, const TFtpConnectionSettings& Settings,
              TFtpTransferMode Mode) override;
    void Close() noexcept override;
    bool IsOpen() const noexcept override { return FOpen; }
    QString HomeDir() override;
    QString ChangeDir(const QString& Dir) override;
    TRemoteFileList List(const QString& Dir) override;
    std::optional<TRemoteFileItem> Stat(const QString& Path) override;
    qint64 Size(const QString& Path) override;
    void MakeDir(const QString& Dir) override;
    void RemoveDir(const QString& Dir) override;
    void DeleteFile(const QString& Path) override;
    void Rename(const QString& From, const QString& To) override;
    void Chmod(const QString& Path, int Permissions) override;
    void Download(const QString& Path, QIODevice& Sink, qint64 ResumeAt, bool Ascii) override;
    void Upload(QIODevice& Source, const QString& Path, bool Append, bool Ascii) override;
    void KeepAlive(int Choice) noexcept override;
    int CommandCount(const QString& Verb) const override;

    // SSH connections opened so far (one for a session that was never dropped).
    int ConnectCount() const { return FEasy.ConnectCount(); }

private:
    struct TRequest {
        QByteArray Url;
        QStringList Quote;
        bool Body = false;
        bool Upload = false;
        bool Append = false;
        qint64 ResumeAt = 0;
        qint64 UploadSize = -1;
        bool Progress = false;
    };
    void ApplyConnectionOptions();
    // A fresh host-key check for the next connection to the site.
    void PrepareHostKeyCheck();
    // After a refused write whose connection the library closed: the same login again on a new
    // connection; throws Closed with Failure's text when that fails.
    void LoginAgain(const ERemote& Failure);
    void Run(const TRequest& Request, bool Connecting = false);
    void RunQuote(const QString& Verb, const QString& Command);
    void RequireOpen() const;
    void CheckPath(const QString& Path) const;
    QByteArray Url(const QString& Path, bool Folder) const;

    TRemoteSessionHooks FHooks;
    TCurlEasy FEasy;
    THostKeyCheck FHostKey;
    TFtpConnectionData FConnection;
    TFtpConnectionSettings FSettings;
    bool FOpen = false;
    bool FOpening = false;
    QString FHome;
};
