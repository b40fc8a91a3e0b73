#include "remote/ftpsession.h"

#include "remote/remoteerrors.h"
#include "remote/remotelisting.h"
#include "remote/sftpsession.h"

#include <curl/curl.h>

namespace {

bool HasFeature(const QStringList& Features, const char* Name) {
    for (const QString& feature : Features)
        if (feature.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// How long a dropped control connection may still bring the final reply of an upload. The server
// sends it right after closing the data connection, so it is there at once when it comes at
// all; a connection that broke ends the wait with its reset.
constexpr int LateReplyWaitMs = 5000;

// The reply to an upload command in Exchanges: the server accepted the transfer ("150 Ok to send
// data") and then refused to keep what came ("451 Failure writing to local file").
bool UploadRefusedAfterData(const QList<TFtpExchange>& Exchanges) {
    for (qsizetype i = Exchanges.size() - 1; i >= 0; --i) {
        const TFtpExchange& exchange = Exchanges[i];
        const QByteArray verb = exchange.Command.left(4).toUpper();
        if (verb != "STOR" && verb != "APPE" && verb != "STOU")
            continue;
        if (exchange.Code < 400)
            return false;
        for (const QString& line : exchange.Lines)
            if (line.size() >= 3 && line[0] == u'1' && line[1].isDigit() && line[2].isDigit())
                return true;
        return false;
    }
    return false;
}

QString SiteName(const TFtpConnectionData& Connection) {
    const int port = Connection.Port > 0 ? Connection.Port : DefaultPort(Connection.ServerType);
    return port == 21 ? Connection.Server
                      : Connection.Server + QLatin1Char(':') + QString::number(port);
}

} // namespace

TFtpLoginPlan FtpLoginPlan(const TFtpConnectionData& Connection,
                           const TFtpConnectionSettings& Settings) {
    TFtpLoginPlan plan;
    plan.Host = Connection.Server;
    plan.Port = Connection.Port > 0 ? Connection.Port : DefaultPort(Connection.ServerType);
    plan.User = Connection.Username;
    plan.Password = Connection.Password;
    const QString site = SiteName(Connection);
    const QString user = QStringLiteral("USER ") + Connection.Username;
    const QString pass = QStringLiteral("PASS ") + Connection.Password;
    auto throughProxy = [&] {
        plan.Host = Settings.ProxyServer;
        plan.Port = Settings.ProxyPort > 0 ? Settings.ProxyPort : 21;
    };
    switch (Settings.ProxyType) {
    case proxUserSite: // USER user@site, PASS pass
        throughProxy();
        plan.User = Connection.Username + QLatin1Char('@') + site;
        break;
    case proxSite: // proxy login, SITE site, then the user's login
        throughProxy();
        plan.User = Settings.ProxyUsername;
        plan.Password = Settings.ProxyPassword;
        plan.Commands = {QStringLiteral("SITE ") + site, user, pass};
        break;
    case proxOpen: // proxy login, OPEN site, then the user's login
        throughProxy();
        plan.User = Settings.ProxyUsername;
        plan.Password = Settings.ProxyPassword;
        plan.Commands = {QStringLiteral("OPEN ") + site, user, pass};
        break;
    case proxUserPass: // USER user@proxyuser@site, PASS pass@proxypass
        throughProxy();
        plan.User = Connection.Username + QLatin1Char('@') + Settings.ProxyUsername +
                    QLatin1Char('@') + site;
        plan.Password = Connection.Password + QLatin1Char('@') + Settings.ProxyPassword;
        break;
    case proxTransparent:
        // The connection goes to the site itself; the firewall on the way wants its own login
        // first when it has one.
        if (!Settings.ProxyUsername.isEmpty()) {
            plan.User = Settings.ProxyUsername;
            plan.Password = Settings.ProxyPassword;
            plan.Commands = {user, pass};
        }
        break;
    default:
        break;
    }
    return plan;
}

QByteArray SocksProxyUrl(const TFtpConnectionSettings& Settings) {
    if (Settings.ProxyType != proxSocks4 && Settings.ProxyType != proxSocks5)
        return QByteArray();
    const QByteArray scheme = Settings.ProxyType == proxSocks4 ? "socks4" : "socks5h";
    const int port = Settings.ProxyPort > 0 ? Settings.ProxyPort : 1080;
    return scheme + "://" + UrlHost(Settings.ProxyServer).toUtf8() + ':' + QByteArray::number(port);
}

QString ParsePwdReply(const QString& Line) {
    const qsizetype open = Line.indexOf(QLatin1Char('"'));
    if (open < 0)
        return QString();
    QString result;
    for (qsizetype i = open + 1; i < Line.size(); ++i) {
        if (Line[i] == QLatin1Char('"')) {
            if (i + 1 < Line.size() && Line[i + 1] == QLatin1Char('"')) {
                result += QLatin1Char('"');
                ++i;
                continue;
            }
            return result;
        }
        result += Line[i];
    }
    return QString();
}

TFtpSession::TFtpSession(TFtpServerType Type, const TRemoteSessionHooks& Hooks)
    : FType(Type), FHooks(Hooks) {}

TFtpSession::~TFtpSession() {
    Close();
}

void TFtpSession::Close() noexcept {
    // Cleaning the handle up sends QUIT on a live connection.
    FEasy.Reset();
    FOpen = false;
    FHome.clear();
    FLastFolderKnown = false;
    FCurlType = 0;
    FWireType = 0;
}

void TFtpSession::RequireOpen() const {
    if (!FOpen && !FOpening)
        throw ERemote(TRemoteFailureKind::Closed, QStringLiteral("Not connected."));
}

void TFtpSession::CheckPath(const QString& Path) const {
    // A CR or LF would end the command early and start another one of the server's choosing.
    if (HasLineBreakOrNul(Path))
        throw ERemote(TRemoteFailureKind::Other,
                      QStringLiteral("The name holds a line break and cannot be sent: %1")
                          .arg(QString(Path)
                                   .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                                   .replace(QLatin1Char('\n'), QLatin1String("\\n"))
                                   .remove(QChar(0))));
}

QByteArray TFtpSession::Url(const QString& Path, bool Folder) const {
    const QByteArray scheme = FType == fstFTPSImplicit ? "ftps" : "ftp";
    if (Path.isEmpty()) // the login folder: no CWD at all
        return scheme + "://" + UrlHost(FLogin.Host).toUtf8() + ':' +
               QByteArray::number(FLogin.Port) + '/';
    return RemoteUrl(scheme, FLogin.Host, FLogin.Port, Path, Folder);
}

void TFtpSession::ApplyConnectionOptions() {
    CURL* curl = FEasy.Handle();
    FEasy.CountGreetings = true;
    // The control connection can be read beside the library only when it is not encrypted.
    FEasy.LateReplyMs = FType == fstFTP ? LateReplyWaitMs : 0;
    const QByteArray socks = SocksProxyUrl(FSettings);
    FEasy.ApplySessionOptions(FHooks, FLogin.User, FLogin.Password, socks, FSettings);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
    // Through a SOCKS proxy the server cannot connect back to us: always passive there.
    const bool passive = FConnection.Passive || !socks.isEmpty();
    curl_easy_setopt(curl, CURLOPT_FTPPORT, passive ? nullptr : "-");
    if (FType != fstFTP) {
        ApplyTlsOptions(curl, FCertificate);
        // Both TLS kinds protect the data channel too, unless the server asked for a clear one.
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         long(FClearData ? CURLUSESSL_CONTROL : CURLUSESSL_ALL));
    } else {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    }
}

void TFtpSession::Open(const TFtpConnectionData& Connection, const TFtpConnectionSettings& Settings,
                       TFtpTransferMode Mode) {
    Close();
    FConnection = Connection;
    if (FConnection.Port <= 0)
        FConnection.Port = DefaultPort(FType);
    FSettings = Settings;
    FMode = Mode;
    FClearData = false;
    FUseMlsd = false;
    FFeatures.clear();
    FCertificate = TCertificateCheck();
    FCertificate.Pin = Connection.CertSha256;
    FLogin = FtpLoginPlan(FConnection, FSettings);
    for (const QString& text : {FLogin.User, FLogin.Password, FLogin.Host})
        if (HasLineBreakOrNul(text))
            throw ERemote(TRemoteFailureKind::Other,
                          QStringLiteral("The server, user name or password holds a line break."));
    if (FLogin.Host.isEmpty())
        throw ERemote(TRemoteFailureKind::Resolve, QStringLiteral("No server name given."));
    FOpening = true;
    try {
        bool asked = false;
        for (;;) {
            try {
                Login();
                break;
            } catch (const ERemote& error) {
                // A pinned site whose server shows another certificate (a renewal, or someone
                // in between) is asked about as a change: refused unless the person replaces
                // the pin on purpose.
                const bool changed = !FCertificate.Pin.isEmpty();
                const auto& ask = changed ? FHooks.AskCertificateChange : FHooks.AskCertificate;
                if (error.Kind() != TRemoteFailureKind::CertificateRejected || asked ||
                    FCertificate.LeafSha256.isEmpty() || (changed && !FCertificate.PinMismatch) ||
                    !ask)
                    throw;
                // Asked once per connect: a yes pins exactly this certificate for the site and
                // the connect starts again; the password has not been sent yet.
                asked = true;
                TCertificateQuestion question;
                question.Host = FConnection.Server;
                question.Sha256 = FCertificate.LeafSha256;
                question.Subject = FCertificate.Subject;
                question.Issuer = FCertificate.Issuer;
                question.ValidFrom = FCertificate.ValidFrom;
                question.ValidTo = FCertificate.ValidTo;
                question.Reason =
                    FCertificate.Reason.isEmpty() ? error.Text() : FCertificate.Reason;
                if (changed) {
                    question.OldSha256 = FCertificate.Pin;
                    // The kept certificate speaks for the pin only when it is the pinned one.
                    const TCertificateDetails old = DescribeCertificate(FConnection.Certificate);
                    if (old.Sha256.compare(FCertificate.Pin, Qt::CaseInsensitive) == 0) {
                        question.OldSubject = old.Subject;
                        question.OldIssuer = old.Issuer;
                        question.OldValidFrom = old.ValidFrom;
                        question.OldValidTo = old.ValidTo;
                    }
                }
                const QByteArray der = FCertificate.LeafDer;
                if (!ask(question))
                    throw;
                FCertificate.Pin = question.Sha256;
                FConnection.CertSha256 = question.Sha256;
                FConnection.Certificate = der;
                if (FHooks.OnCertificatePinned)
                    FHooks.OnCertificatePinned(question.Sha256, der);
                FEasy.Reset();
            }
        }
    } catch (...) {
        FOpening = false;
        Close();
        throw;
    }
    FOpening = false;
    FOpen = true;
}

void TFtpSession::Login() {
    ApplyConnectionOptions();
    TRequest request;
    request.Path = QString(); // the login folder: nothing but the login and our commands
    request.Quote = FLogin.Commands;
    request.Quote << QStringLiteral("FEAT");
    if (!FLogin.Commands.isEmpty())
        request.Quote << QStringLiteral("PWD"); // curl's own PWD saw the proxy's folder
    Run(request, true);
    FFeatures.clear();
    const TFtpExchange feat = ExchangeOf(QStringLiteral("FEAT"));
    if (feat.Code >= 200 && feat.Code < 300)
        for (qsizetype i = 1; i + 1 < feat.Lines.size(); ++i)
            FFeatures << feat.Lines[i].trimmed();
    FUseMlsd = HasFeature(FFeatures, "MLSD") && !HasFeature(FFeatures, "LIST");
    FHome.clear();
    for (const TFtpExchange& exchange : FEasy.Exchanges())
        if (exchange.Command == "PWD" && exchange.Code == 257 && !exchange.Lines.isEmpty())
            FHome = ParsePwdReply(exchange.Lines.last());
    if (FHome.isEmpty())
        FHome = QStringLiteral("/");
    FLastFolderKnown = false;
    // Names are UTF-8 on the wire; a server that offers the switch is asked to expect them.
    if (HasFeature(FFeatures, "UTF8")) {
        TRequest utf8;
        utf8.Path = QString();
        utf8.Quote = {QStringLiteral("OPTS UTF8 ON")};
        try {
            Run(utf8, true);
        } catch (const ERemote& error) {
            // Some servers list the feature and still refuse the switch: UTF-8 is their default.
            if (error.Kind() != TRemoteFailureKind::Protocol)
                throw;
        }
    }
}

TFtpExchange TFtpSession::ExchangeOf(const QString& Command) const {
    const QByteArray command = Command.toUtf8();
    for (const TFtpExchange& exchange : FEasy.Exchanges())
        if (exchange.Command == command)
            return exchange;
    return TFtpExchange();
}

void TFtpSession::CheckQuoteReplies(const QStringList& Quote) {
    for (const QString& command : Quote) {
        const TFtpExchange exchange = ExchangeOf(command);
        if (exchange.Code > 0 && exchange.Code < 400)
            continue;
        QStringList texts;
        for (const QString& line : exchange.Lines)
            texts << (line.size() > 4 && line[0].isDigit() ? line.mid(4) : line);
        QString text = texts.join(QLatin1Char(' ')).trimmed();
        if (text.isEmpty())
            text =
                QStringLiteral("No reply to %1.").arg(TCurlEasy::LoggedCommand(command.toUtf8()));
        throw ERemote(TRemoteFailureKind::Protocol, text, exchange.Code, CURLE_QUOTE_ERROR);
    }
}

void TFtpSession::Run(const TRequest& Request, bool Connecting) {
    RequireOpen();
    CURL* curl = FEasy.Handle();
    const QByteArray url = Url(Request.Path, Request.Folder);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, Request.Body || Request.Upload ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, Request.Upload ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_APPEND, Request.Append ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST,
                     Request.CustomRequest.isEmpty() ? nullptr : Request.CustomRequest.constData());
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, Request.DirListOnly ? 1L : 0L);
    // curl's own text mode would also turn a lone CR into LF; the type goes to the server as a
    // command right before the transfer instead, and the line ends are ours to convert.
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // curl sends its own TYPE I (or TYPE A before a listing) only when its last one differs;
    // ours, sent after it, sets what the file needs when the server may be in another type.
    // Every command between the data connection's opening and the transfer costs a round
    // trip, which some TLS servers answer late: no TYPE and no SIZE when not needed.
    const bool fileTransfer = !Request.Folder && (Request.Body || Request.Upload);
    const char wantType = Request.Ascii ? 'A' : 'I';
    // The type the server is in once curl has sent its own (0 when nobody can tell).
    const char typeAfterCurl = FCurlType == '?' ? 0 : FCurlType != 'I' ? 'I' : FWireType;
    QStringList preQuoteItems;
    if (fileTransfer && typeAfterCurl != wantType)
        preQuoteItems << (Request.Ascii ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I"));
    // The size is known from the listing, and a text download's size on the wire is not the
    // file's anyway: curl neither asks for it (some servers refuse SIZE in text mode) nor holds
    // the transfer to it. A binary resume needs it: curl finds where to go on from there.
    curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH,
                     fileTransfer && (Request.Ascii || Request.ResumeAt == 0) ? 1L : 0L);
    const TCurlStringList preQuote(preQuoteItems, true);
    curl_easy_setopt(curl, CURLOPT_PREQUOTE, preQuote.Get());
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(Request.ResumeAt));
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(Request.UploadSize));
    const TCurlStringList quote(Request.Quote, true);
    const TCurlStringList postQuote(Request.PostQuote, true);
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote.Get());
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, postQuote.Get());
    FEasy.SetReportProgress(Request.Progress);
    FCertificate.Clear();
    const int result = FEasy.Perform();
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_PREQUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    // A listing has curl switch to TYPE A, a file's transfer (or its details) to TYPE I before
    // ours; commands alone change nothing; after a failure nobody can tell.
    if (result != CURLE_OK) {
        FCurlType = '?';
        FWireType = 0;
    } else if (Request.Folder && Request.Body) {
        FCurlType = 'A';
        FWireType = 'A';
    } else if (!Request.Folder) {
        FCurlType = 'I';
        FWireType = fileTransfer ? wantType : 'I';
    }
    if (!Connecting && FEasy.LastConnects() > 0) {
        // The connection had gone and curl made a new one: our login state (UTF-8, proxy
        // commands) is not on it. The session counts as lost rather than silently renewed.
        Close();
        throw ERemote(TRemoteFailureKind::Closed,
                      QStringLiteral("The connection to the server was lost."));
    }
    if (result != CURLE_OK) {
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
        failure.ReplyCode = FEasy.LastReplyCode();
        failure.ReplyText = FEasy.LastReplyText();
        // The library words a refusal that came after the data as a broken transfer ("server
        // did not report OK", or the reset of the data connection the server closed).
        failure.WriteRefused = Request.Upload && result != CURLE_ABORTED_BY_CALLBACK &&
                               UploadRefusedAfterData(FEasy.Exchanges());
        ERemote error = RemoteError(TCurlFamily::Ftp, failure);
        if (error.Kind() == TRemoteFailureKind::WriteFailed && FEasy.ConnectionDropped())
            LoginAgain(error);
        if (error.Kind() == TRemoteFailureKind::CertificateRejected || FCertificate.PinMismatch) {
            // Worded as a changed SSH host key is: a changed certificate may be an attacker's,
            // so it is refused, not asked about.
            const QString where = FConnection.Server + u':' + QString::number(FConnection.Port);
            QString text =
                FCertificate.PinMismatch
                    ? QStringLiteral("The certificate of %1 has changed: the server shows "
                                     "SHA-256 %2, the certificate accepted for it is SHA-256 "
                                     "%3. The connection was refused.")
                          .arg(where, FCertificate.LeafSha256, FCertificate.Pin)
                    : QStringLiteral("The server's certificate was refused: %1 "
                                     "(SHA-256 %2).")
                          .arg(FCertificate.Reason.isEmpty() ? error.Text() : FCertificate.Reason,
                               FCertificate.LeafSha256);
            error = ERemote(TRemoteFailureKind::CertificateRejected, text, 0, result);
        }
        if (RemoteFailureEndsSession(error.Kind()))
            Close();
        throw error;
    }
    if (Request.Folder && !Request.Path.isEmpty()) {
        FLastFolder = Request.Path;
        FLastFolderKnown = true;
    } else if (!Request.Path.isEmpty()) {
        FLastFolder = RemoteParentDir(Request.Path);
        FLastFolderKnown = true;
    }
    CheckQuoteReplies(Request.Quote);
    CheckQuoteReplies(preQuoteItems);
}

void TFtpSession::LoginAgain(const ERemote& Failure) {
    // The server is there and answered; only the library gave the connection up. The same
    // login on a new connection lets the session go on (and remove what arrived of the file).
    if (FHooks.Log)
        FHooks.Log(QStringLiteral("The connection was closed after the refused upload; "
                                  "logging in again."));
    FOpening = true;
    try {
        FEasy.Reset();
        FCurlType = 0;
        FWireType = 0;
        Login();
    } catch (const ERemote& error) {
        FOpening = false;
        Close();
        throw ERemote(TRemoteFailureKind::Closed,
                      Failure.Text() + QStringLiteral(" Logging in again failed: ") + error.Text(),
                      Failure.ReplyCode(), Failure.CurlCode());
    }
    FOpening = false;
}

void TFtpSession::RunQuote(const QStringList& Commands) {
    TRequest request;
    // The folder of the last request: curl sees the same path and sends no CWD before them.
    request.Path = FLastFolderKnown ? FLastFolder : QStringLiteral("/");
    request.Quote = Commands;
    Run(request);
}

QString TFtpSession::HomeDir() {
    RequireOpen();
    return FHome;
}

QString TFtpSession::ChangeDir(const QString& Dir) {
    CheckPath(Dir);
    // Our own CWD checks the folder even when curl, seeing the path of its last request, would
    // send none; the request's path keeps curl's idea of the server's folder the true one.
    TRequest request;
    request.Path = Dir;
    request.Quote = {QStringLiteral("CWD ") + Dir, QStringLiteral("PWD")};
    Run(request);
    const TFtpExchange pwd = ExchangeOf(QStringLiteral("PWD"));
    const QString name =
        pwd.Code == 257 && !pwd.Lines.isEmpty() ? ParsePwdReply(pwd.Lines.last()) : QString();
    return name.isEmpty() ? AbsoluteRemotePath(QStringLiteral("/"), Dir) : name;
}

QByteArray TFtpSession::ListBytes(const QString& Dir, const QByteArray& Command) {
    QByteArray bytes;
    TRequest request;
    request.Path = Dir;
    request.Body = true;
    request.CustomRequest = Command;
    FEasy.SetSink([&bytes](const char* Data, size_t Size) {
        bytes.append(Data, static_cast<qsizetype>(Size));
        return true;
    });
    Run(request);
    return bytes;
}

TRemoteFileList TFtpSession::List(const QString& Dir) {
    CheckPath(Dir);
    QByteArray listCommand = "LIST";
    if (!FSettings.ListFilter.trimmed().isEmpty())
        listCommand += ' ' + FSettings.ListFilter.trimmed().toUtf8();
    try {
        if (FUseMlsd)
            return ParseMlsdListing(ListBytes(Dir, "MLSD"));
        return ParseListing(ListBytes(Dir, listCommand), QDate::currentDate());
    } catch (const ERemote& error) {
        if (!IsClearDataFallback(error) || FType == fstFTP || FClearData)
            throw;
    }
    // The server will not protect the data channel: a new connection asks for a clear one
    // (kept until the next connect) and the listing is sent once more.
    FClearData = true;
    FOpening = true;
    try {
        FEasy.Reset();
        Login();
    } catch (...) {
        FOpening = false;
        Close();
        throw;
    }
    FOpening = false;
    return ParseListing(ListBytes(Dir, listCommand), QDate::currentDate());
}

std::optional<TRemoteFileItem> TFtpSession::Stat(const QString& Path) {
    CheckPath(Path);
    return StatFromParentListing(*this, Path);
}

qint64 TFtpSession::Size(const QString& Path) {
    CheckPath(Path);
    const QString command = QStringLiteral("SIZE ") + Path;
    try {
        // After a text transfer the server may still be in text mode, where many refuse SIZE.
        FWireType = 0;
        RunQuote({QStringLiteral("TYPE I"), command});
        FWireType = 'I';
    } catch (const ERemote& error) {
        if (error.Kind() == TRemoteFailureKind::Protocol)
            return -1;
        throw;
    }
    const TFtpExchange exchange = ExchangeOf(command);
    if (exchange.Code != 213 || exchange.Lines.isEmpty())
        return -1;
    bool ok = false;
    const qint64 size = exchange.Lines.last().mid(4).trimmed().toLongLong(&ok);
    return ok ? size : -1;
}

void TFtpSession::MakeDir(const QString& Dir) {
    CheckPath(Dir);
    RunQuote({QStringLiteral("MKD ") + Dir});
}

void TFtpSession::RemoveDir(const QString& Dir) {
    CheckPath(Dir);
    RunQuote({QStringLiteral("RMD ") + Dir});
}

void TFtpSession::DeleteFile(const QString& Path) {
    CheckPath(Path);
    RunQuote({QStringLiteral("DELE ") + Path});
}

void TFtpSession::Rename(const QString& From, const QString& To) {
    CheckPath(From);
    CheckPath(To);
    RunQuote({QStringLiteral("RNFR ") + From, QStringLiteral("RNTO ") + To});
}

void TFtpSession::Chmod(const QString& Path, int Permissions) {
    CheckPath(Path);
    RunQuote({QStringLiteral("SITE CHMOD %1 %2")
                  .arg(QString::number(Permissions).rightJustified(3, QLatin1Char('0')), Path)});
}

void TFtpSession::Download(const QString& Path, QIODevice& Sink, qint64 ResumeAt, bool Ascii) {
    CheckPath(Path);
    TRequest request;
    request.Path = Path;
    request.Folder = false;
    request.Body = true;
    request.Ascii = Ascii;
    request.ResumeAt = ResumeAt;
    request.Progress = true;
    TCrLfToLf lineEnds;
    QByteArray converted;
    FEasy.SetSink([&](const char* Data, size_t Size) {
        if (!Ascii)
            return Sink.write(Data, static_cast<qint64>(Size)) == static_cast<qint64>(Size);
        converted.clear();
        lineEnds.Convert(Data, Size, converted);
        return Sink.write(converted) == converted.size();
    });
    Run(request);
    if (Ascii) {
        converted.clear();
        lineEnds.Finish(converted);
        if (!converted.isEmpty() && Sink.write(converted) != converted.size())
            throw ERemote(TRemoteFailureKind::Other,
                          QStringLiteral("The downloaded bytes could not be written."));
    }
}

void TFtpSession::Upload(QIODevice& Source, const QString& Path, bool Append, bool Ascii) {
    CheckPath(Path);
    TRequest request;
    request.Path = Path;
    request.Folder = false;
    request.Upload = true;
    request.Append = Append;
    // The local bytes go out as they are; TYPE A only tells the server they are text.
    request.Ascii = Ascii;
    request.UploadSize = Source.isSequential() ? -1 : Source.size() - Source.pos();
    request.Progress = true;
    FEasy.SetSource([&Source](char* Buffer, size_t Size) -> qint64 {
        return Source.read(Buffer, static_cast<qint64>(Size));
    });
    Run(request);
}

void TFtpSession::KeepAlive(int Choice) noexcept {
    if (!FOpen)
        return;
    try {
        RunQuote({QStringLiteral("NOOP")});
        const QString dir = FLastFolderKnown ? FLastFolder : QStringLiteral("/");
        const QByteArray command = Choice % 2 ? QByteArray("NLST -a") : QByteArray("NLST");
        try {
            ListBytes(dir, command);
        } catch (const ERemote& error) {
            if (!IsClearDataFallback(error) || FType == fstFTP || FClearData)
                throw;
            FClearData = true;
            FOpening = true;
            FEasy.Reset();
            Login();
            FOpening = false;
            ListBytes(dir, command);
        }
    } catch (...) {
        FOpening = false;
        // Left to the next command to find out.
    }
}

int TFtpSession::CommandCount(const QString& Verb) const {
    return FEasy.CommandCount(Verb);
}

std::unique_ptr<TRemoteSession> MakeRemoteSession(TFtpServerType Type,
                                                  const TRemoteSessionHooks& Hooks) {
    if (Type == fstSFTP)
        return std::make_unique<TSftpSession>(Hooks);
    return std::make_unique<TFtpSession>(Type, Hooks);
}
