#include "remote/sftpsession.h"

#include "remote/ftpsession.h"
#include "remote/remoteerrors.h"
#include "remote/remotelisting.h"

#include <QFileInfo>

#include <curl/curl.h>

QString SftpQuotedPath(const QString& Path) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : Path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

TSftpSession::TSftpSession(const TRemoteSessionHooks& Hooks) : FHooks(Hooks) {}

TSftpSession::~TSftpSession() {
    Close();
}

void TSftpSession::Close() noexcept {
    FEasy.Reset();
    FOpen = false;
    FHome.clear();
}

void TSftpSession::RequireOpen() const {
    if (!FOpen && !FOpening)
        throw ERemote(TRemoteFailureKind::Closed, QStringLiteral("Not connected."));
}

void TSftpSession::CheckPath(const QString& Path) const {
    if (HasLineBreakOrNul(Path))
        throw ERemote(TRemoteFailureKind::Other,
                      QStringLiteral("The name holds a line break and cannot be sent."));
}

QByteArray TSftpSession::Url(const QString& Path, bool Folder) const {
    return RemoteUrl("sftp", FConnection.Server, FConnection.Port, Path, Folder);
}

void TSftpSession::ApplyConnectionOptions() {
    CURL* curl = FEasy.Handle();
    FEasy.LogLibraryText = true;
    FEasy.ApplySessionOptions(FHooks, FConnection.Username, FConnection.Password,
                              SocksProxyUrl(FSettings), FSettings);
    // Without a known-hosts file curl accepts any key: it is always set, to our own file.
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS,
                     QFile::encodeName(FHooks.KnownHostsFile).constData());
    curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, &HostKeyCallback);
    curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, &FHostKey);
    // Compression costs more time than it saves on any link faster than a few MB/s, and most of
    // a site's bytes (images, archives) do not shrink: only where the site asks for it.
    curl_easy_setopt(curl, CURLOPT_SSH_COMPRESSION, FConnection.Compression ? 1L : 0L);
    long auth = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
    if (!FConnection.KeyFile.isEmpty() && QFileInfo(FConnection.KeyFile).isFile()) {
        auth |= CURLSSH_AUTH_PUBLICKEY;
        curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE,
                         QFile::encodeName(FConnection.KeyFile).constData());
        curl_easy_setopt(curl, CURLOPT_KEYPASSWD, FConnection.KeyPassPhrase.toUtf8().constData());
        // libssh2 derives the public half from the private key; curl's default would read a
        // file of the user's own ~/.ssh instead.
        curl_easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE, "");
    }
    // Only the site's own key: never one of the home folder's keys curl would look for.
    curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, auth);
}

void TSftpSession::Open(const TFtpConnectionData& Connection,
                        const TFtpConnectionSettings& Settings, TFtpTransferMode) {
    Close();
    FConnection = Connection;
    if (FConnection.Port <= 0)
        FConnection.Port = DefaultPort(fstSFTP);
    FSettings = Settings;
    if (FConnection.Server.isEmpty())
        throw ERemote(TRemoteFailureKind::Resolve, QStringLiteral("No server name given."));
    QString error;
    if (!PrepareKnownHostsFile(FHooks.KnownHostsFile, error))
        throw ERemote(TRemoteFailureKind::HostKeyRejected, error);
    FOpening = true;
    try {
        bool retried = false;
        for (;;) {
            PrepareHostKeyCheck();
            ApplyConnectionOptions();
            try {
                TRequest request;
                request.Url = Url(QStringLiteral("/"), true);
                Run(request, true);
                break;
            } catch (const ERemote& failure) {
                if (failure.Kind() == TRemoteFailureKind::HostKeyRejected && FHostKey.Remembered &&
                    !retried) {
                    // The person accepted (or replaced) the key and it is in the file now:
                    // connect again.
                    retried = true;
                    FEasy.Reset();
                    continue;
                }
                throw;
            }
        }
        char* entry = nullptr;
        if (curl_easy_getinfo(FEasy.Handle(), CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
            FHome = QString::fromUtf8(entry);
        if (FHome.isEmpty())
            FHome = QStringLiteral("/");
    } catch (...) {
        FOpening = false;
        Close();
        throw;
    }
    FOpening = false;
    FOpen = true;
}

void TSftpSession::PrepareHostKeyCheck() {
    FHostKey = THostKeyCheck();
    FHostKey.Host = FConnection.Server;
    FHostKey.Port = FConnection.Port;
    FHostKey.KnownHostsFile = FHooks.KnownHostsFile;
    FHostKey.AskHostKey = FHooks.AskHostKey;
    FHostKey.AskHostKeyChange = FHooks.AskHostKeyChange;
}

void TSftpSession::LoginAgain(const ERemote& Failure) {
    // The server answered the write and the session was sound; only the library gave the
    // connection up after the failed transfer. The same login on a new connection lets the
    // session go on (and remove what arrived of the file).
    if (FHooks.Log)
        FHooks.Log(QStringLiteral("The connection was closed after the refused write; logging "
                                  "in again."));
    FOpening = true;
    try {
        FEasy.Reset();
        PrepareHostKeyCheck();
        ApplyConnectionOptions();
        TRequest request;
        request.Url = Url(QStringLiteral("/"), true);
        Run(request, true);
    } catch (const ERemote& error) {
        FOpening = false;
        Close();
        throw ERemote(TRemoteFailureKind::Closed,
                      Failure.Text() + QStringLiteral(" Logging in again failed: ") + error.Text(),
                      Failure.ReplyCode(), Failure.CurlCode());
    }
    FOpening = false;
}

void TSftpSession::Run(const TRequest& Request, bool Connecting) {
    RequireOpen();
    CURL* curl = FEasy.Handle();
    curl_easy_setopt(curl, CURLOPT_URL, Request.Url.constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, Request.Body || Request.Upload ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, Request.Upload ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_APPEND, Request.Append ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(Request.ResumeAt));
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(Request.UploadSize));
    const TCurlStringList quote(Request.Quote);
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote.Get());
    FEasy.SetReportProgress(Request.Progress);
    const int result = FEasy.Perform();
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    // A download that brings no bytes over a kept connection looks to curl like a connection
    // that died, and it fetches the file again over a new one, logged in and its host key
    // checked like any login: an empty file, not a lost session.
    curl_off_t received = 0;
    const bool emptyDownload =
        Request.Body && result == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK && received == 0;
    if (!Connecting && FEasy.LastConnects() > 0 && !emptyDownload) {
        Close();
        throw ERemote(TRemoteFailureKind::Closed,
                      QStringLiteral("The connection to the server was lost."));
    }
    if (result == CURLE_OK)
        return;
    if (FEasy.SinkFailed())
        throw ERemote(TRemoteFailureKind::Other,
                      QStringLiteral("The downloaded bytes could not be written."), 0, result);
    if (FEasy.SourceFailed()) {
        // curl ends the connection of an upload stopped this way.
        Close();
        throw ERemote(TRemoteFailureKind::Other,
                      QStringLiteral("The local file could not be read."), 0, result);
    }
    TCurlFailure failure;
    failure.CurlCode = result;
    failure.ErrorBuffer = FEasy.ErrorBuffer();
    // The library gives a write the server answered with a failure status (a full disk: "failure"
    // or "no space on the file system") as an error of the SSH layer, the status dropped, and
    // closes the connection. Once the file's bytes were flowing, an SSH connection that was
    // still sound when it closed tells that failure from a connection that broke.
    failure.WriteRefused = Request.Upload && result == CURLE_SSH && FEasy.SourceRead() &&
                           (!FEasy.ConnectionDropped() || FEasy.DroppedInOrder());
    ERemote error = RemoteError(TCurlFamily::Sftp, failure);
    if (FHostKey.Refused) {
        const QString where = KnownHostName(FConnection.Server, FConnection.Port);
        QString text;
        if (!FHostKey.WriteError.isEmpty())
            text = QStringLiteral("The host key of %1 could not be remembered: %2")
                       .arg(where, FHostKey.WriteError);
        else if (FHostKey.Changed && !FHostKey.Replaced)
            text = QStringLiteral("The host key of %1 has changed: the server shows %2, the key "
                                  "remembered for it is %3. The connection was refused.")
                       .arg(where, FHostKey.Fingerprint, FHostKey.OldFingerprint);
        else if (FHostKey.Remembered)
            text = QStringLiteral("The host key of %1 (%2) was remembered.")
                       .arg(where, FHostKey.Fingerprint);
        else
            text = QStringLiteral("The host key of %1 (%2) was not accepted.")
                       .arg(where, FHostKey.Fingerprint);
        error = ERemote(TRemoteFailureKind::HostKeyRejected, text, 0, result);
    }
    if (RemoteFailureEndsSession(error.Kind()))
        Close();
    else if (error.Kind() == TRemoteFailureKind::WriteFailed && FEasy.ConnectionDropped())
        LoginAgain(error);
    throw error;
}

void TSftpSession::RunQuote(const QString& Verb, const QString& Command) {
    TRequest request;
    request.Url = Url(QStringLiteral("/"), true);
    request.Quote = {Command};
    FEasy.CountCommand(Verb);
    Run(request);
}

QString TSftpSession::HomeDir() {
    RequireOpen();
    return FHome;
}

QString TSftpSession::ChangeDir(const QString& Dir) {
    CheckPath(Dir);
    // Opening "dir/." succeeds only for a folder (or a link to one); "%2E" keeps curl from
    // folding the dot away.
    TRequest request;
    request.Url = Url(Dir, true) + (Url(Dir, true).endsWith('/') ? "%2E" : "/%2E");
    FEasy.CountCommand(QStringLiteral("CWD"));
    Run(request);
    return AbsoluteRemotePath(QStringLiteral("/"), Dir);
}

TRemoteFileList TSftpSession::List(const QString& Dir) {
    CheckPath(Dir);
    QByteArray bytes;
    TRequest request;
    request.Url = Url(Dir, true);
    request.Body = true;
    FEasy.SetSink([&bytes](const char* Data, size_t Size) {
        bytes.append(Data, static_cast<qsizetype>(Size));
        return true;
    });
    FEasy.CountCommand(QStringLiteral("LIST"));
    Run(request);
    return ParseListing(bytes, QDate::currentDate());
}

std::optional<TRemoteFileItem> TSftpSession::Stat(const QString& Path) {
    CheckPath(Path);
    return StatFromParentListing(*this, Path);
}

qint64 TSftpSession::Size(const QString& Path) {
    CheckPath(Path);
    TRequest request;
    request.Url = Url(Path, false);
    FEasy.CountCommand(QStringLiteral("SIZE"));
    try {
        Run(request);
    } catch (const ERemote& error) {
        if (error.Kind() == TRemoteFailureKind::Protocol)
            return -1;
        throw;
    }
    curl_off_t size = -1;
    if (curl_easy_getinfo(FEasy.Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK)
        return -1;
    return size;
}

void TSftpSession::MakeDir(const QString& Dir) {
    CheckPath(Dir);
    RunQuote(QStringLiteral("MKDIR"), QStringLiteral("mkdir ") + SftpQuotedPath(Dir));
}

void TSftpSession::RemoveDir(const QString& Dir) {
    CheckPath(Dir);
    RunQuote(QStringLiteral("RMDIR"), QStringLiteral("rmdir ") + SftpQuotedPath(Dir));
}

void TSftpSession::DeleteFile(const QString& Path) {
    CheckPath(Path);
    RunQuote(QStringLiteral("RM"), QStringLiteral("rm ") + SftpQuotedPath(Path));
}

void TSftpSession::Rename(const QString& From, const QString& To) {
    CheckPath(From);
    CheckPath(To);
    RunQuote(QStringLiteral("RENAME"), QStringLiteral("rename ") + SftpQuotedPath(From) +
                                           QLatin1Char(' ') + SftpQuotedPath(To));
}

void TSftpSession::Chmod(const QString& Path, int Permissions) {
    CheckPath(Path);
    RunQuote(QStringLiteral("CHMOD"),
             QStringLiteral("chmod %1 %2").arg(QString::number(Permissions), SftpQuotedPath(Path)));
}

void TSftpSession::Download(const QString& Path, QIODevice& Sink, qint64 ResumeAt, bool Ascii) {
    CheckPath(Path);
    TRequest request;
    request.Url = Url(Path, false);
    request.Body = true;
    request.ResumeAt = ResumeAt;
    request.Progress = true;
    // SFTP has no text mode here: a text download turns CR LF into LF on our side.
    TCrLfToLf lineEnds;
    QByteArray converted;
    FEasy.SetSink([&](const char* Data, size_t Size) {
        if (!Ascii)
            return Sink.write(Data, static_cast<qint64>(Size)) == static_cast<qint64>(Size);
        converted.clear();
        lineEnds.Convert(Data, Size, converted);
        return Sink.write(converted) == converted.size();
    });
    FEasy.CountCommand(QStringLiteral("RETR"));
    Run(request);
    if (Ascii) {
        converted.clear();
        lineEnds.Finish(converted);
        if (!converted.isEmpty() && Sink.write(converted) != converted.size())
            throw ERemote(TRemoteFailureKind::Other,
                          QStringLiteral("The downloaded bytes could not be written."));
    }
}

void TSftpSession::Upload(QIODevice& Source, const QString& Path, bool Append, bool) {
    CheckPath(Path);
    TRequest request;
    request.Url = Url(Path, false);
    request.Upload = true;
    request.Append = Append;
    request.UploadSize = Source.isSequential() ? -1 : Source.size() - Source.pos();
    request.Progress = true;
    FEasy.SetSource([&Source](char* Buffer, size_t Size) -> qint64 {
        return Source.read(Buffer, static_cast<qint64>(Size));
    });
    FEasy.CountCommand(QStringLiteral("STOR"));
    Run(request);
}

void TSftpSession::KeepAlive(int Choice) noexcept {
    if (!FOpen)
        return;
    // Some traffic the server sees; transfer settings are never touched here.
    if (Choice % 4 == 3)
        return;
    try {
        ChangeDir(FHome);
    } catch (...) {
        // A lost connection closed the session; the next command reports it.
    }
}

int TSftpSession::CommandCount(const QString& Verb) const {
    return FEasy.CommandCount(Verb);
}
