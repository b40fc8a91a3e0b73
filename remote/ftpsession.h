#pragma once
// The FTP and FTPS session over one libcurl handle. Every command names an absolute path from
// the server's root ("ftp://host/%2F..."), so the folder the login started in never changes what
// a command touches. Verbs without a data transfer go out as quote commands on a request that
// moves no body, their replies read back from the header callback; a refused one leaves the
// connection open because curl is told to let it fail and we judge the reply ourselves.

#include "remote/curleasy.h"
#include "remote/hostchecks.h"
#include "remote/remotesession.h"

#include <QStringList>

// How the login runs through an FTP proxy: whom curl logs in as, and the commands that then take
// the proxy on to the site.
struct TFtpLoginPlan {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
    QStringList Commands;
};
// The login for the proxy kind of Settings (the FTP proxies; a SOCKS proxy or none logs in at the
// site directly).
TFtpLoginPlan FtpLoginPlan(const TFtpConnectionData& Connection,
                           const TFtpConnectionSettings& Settings);

// The proxy URL of a SOCKS proxy ("socks4://host:port", "socks5h://host:port" so that the
// proxy resolves the server's name), empty for any other kind.
QByteArray SocksProxyUrl(const TFtpConnectionSettings& Settings);

// The folder a "257" reply names ("257 "/a ""b"" c" -> /a "b" c); empty when none.
QString ParsePwdReply(const QString& Line);

class TFtpSession : public TRemoteSession {
public:
    TFtpSession(TFtpServerType Type, const TRemoteSessionHooks& Hooks);
    ~TFtpSession() override;

    bool IsSftp() const override { return false; }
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

    // The server's feature lines (FEAT), trimmed.
    const QStringList& Features() const { return FFeatures; }
    // Control connections opened so far (one for a session that was never dropped).
    int ConnectCount() const { return FEasy.ConnectCount(); }

private:
    struct TRequest {
        QString Path = QStringLiteral("/");
        bool Folder = true;
        QStringList Quote;
        QStringList PostQuote;
        QByteArray CustomRequest;
        bool Body = false;
        bool Upload = false;
        bool Append = false;
        bool Ascii = false;
        bool DirListOnly = false;
        qint64 ResumeAt = 0;
        qint64 UploadSize = -1;
        bool Progress = false;
    };
    void ApplyConnectionOptions();
    void Run(const TRequest& Request, bool Connecting = false);
    // The quote commands of the last request that the server refused, as an error; the reply of
    // each is found by its command in the exchanges.
    void CheckQuoteReplies(const QStringList& Quote);
    TFtpExchange ExchangeOf(const QString& Command) const;
    void RunQuote(const QStringList& Commands);
    QByteArray ListBytes(const QString& Dir, const QByteArray& Command);
    void RequireOpen() const;
    void CheckPath(const QString& Path) const;
    QByteArray Url(const QString& Path, bool Folder) const;
    void Login();
    // After a refused upload whose connection the library closed: the same login again on a new
    // connection; throws Closed with Failure's text when that fails.
    void LoginAgain(const ERemote& Failure);

    TFtpServerType FType;
    TRemoteSessionHooks FHooks;
    TCurlEasy FEasy;
    TCertificateCheck FCertificate;
    TFtpConnectionData FConnection;
    TFtpConnectionSettings FSettings;
    TFtpTransferMode FMode = fmodeBinary;
    TFtpLoginPlan FLogin;
    bool FOpen = false;
    bool FOpening = false;
    QString FHome;
    QStringList FFeatures;
    bool FUseMlsd = false;
    bool FClearData = false;
    // The transfer type the server is in as far as we know ('A', 'I'), 0 when unknown, and the
    // one curl last sent itself (0 on a new connection, where it sends TYPE I before the first
    // transfer; '?' after a failure): a transfer sends our TYPE only when it needs another.
    char FWireType = 0;
    char FCurlType = 0;
    // The folder the last request changed to: quote commands reuse it so curl sends no CWD.
    QString FLastFolder = QStringLiteral("");
    bool FLastFolderKnown = false;
};
