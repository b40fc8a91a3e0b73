/*
 * Turns a libcurl result into a failure kind and a text for the user, and packs both into an
 * ERemote. RemoteError is the full path: it settles the kind first, through RemoteFailureKind
 * unless the write was refused, and then passes that kind to RemoteFailureText. The text is the
 * server's own reply, a fixed sentence, or the library's description, which FailureWords may
 * precede with plain words. IsClearDataFallback later reads such an error back and depends on the
 * reply having been kept unchanged.
 */
#include "remote/remoteerrors.h"

#include <curl/curl.h>

namespace {

// Results that concern a command, a reply or a file rather than the loss of the connection. The
// family is not asked, so an SFTP request that ends in CURLE_REMOTE_FILE_NOT_FOUND is a Protocol
// failure too.
bool IsFtpProtocolResult(int Code) {
    switch (Code) {
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_FTP_BAD_FILE_LIST:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_FILESIZE_EXCEEDED:
        return true;
    default:
        return false;
    }
}

// CURLE_PEER_FAILED_VERIFICATION is left out because it has kinds of its own, for a rejected
// certificate or host key. FailureWords therefore adds nothing to it, and the library's
// description stands alone.
bool IsTlsResult(int Code) {
    switch (Code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// What a failure the library describes in its own terms means for the person, in words; empty
// where the library's text already says it (a server's refusal, a file it could not open).
QString FailureWords(int Code, TRemoteFailureKind Kind, bool Sftp) {
    // The result code is looked at before the kind, since it is the more precise of the two: a
    // failed name lookup has the kind Resolve for the server and for the proxy, but each gets its
    // own sentence.
    switch (Code) {
    case CURLE_RECV_ERROR:
        return QStringLiteral("The connection to the server was lost while waiting for its "
                              "answer.");
    case CURLE_SEND_ERROR:
        return QStringLiteral("The connection to the server was lost while sending to it.");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("The connection to the server was lost before the whole file "
                              "had arrived.");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The server closed the connection without answering.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The server's name could not be found.");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("The proxy server's name could not be found.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("The server could not be reached.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The server did not answer in time.");
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return QStringLiteral("The server did not open the connection for the data.");
    case CURLE_PROXY:
        return QStringLiteral("The proxy server did not pass the connection on.");
    case CURLE_INTERFACE_FAILED:
        return QStringLiteral("The network interface set for the connection could not be used.");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("There was not enough memory for the transfer.");
    default:
        break;
    }
    // From here the kind is needed, because CURLE_SSH alone does not tell a failed key exchange
    // from a session that ended.
    if (Kind == TRemoteFailureKind::NoCommonAlgorithm)
        return QStringLiteral("The server and this program have no encryption method in "
                              "common.");
    // CURLE_GOT_NOTHING also maps to Closed, but it has already returned above with its own
    // sentence.
    if (Sftp && Kind == TRemoteFailureKind::Closed)
        return QStringLiteral("The secure shell session with the server ended.");
    if (IsTlsResult(Code))
        return QStringLiteral("The secure connection with the server could not be set up.");
    return QString();
}

} // namespace

TRemoteFailureKind RemoteFailureKind(int CurlCode, TCurlFamily Family, const QString& ErrorBuffer) {
    const bool sftp = Family == TCurlFamily::Sftp;
    // Results with one clear meaning are settled in this switch; the wider groups are tested only
    // after it. A code added to both places would get its kind from here.
    switch (CurlCode) {
    case CURLE_ABORTED_BY_CALLBACK:
        return TRemoteFailureKind::Aborted;
    case CURLE_LOGIN_DENIED:
        return TRemoteFailureKind::LoginDenied;
    case CURLE_GOT_NOTHING:
        return TRemoteFailureKind::Closed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return TRemoteFailureKind::SocketDropped;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TRemoteFailureKind::Resolve;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_PROXY:
    case CURLE_INTERFACE_FAILED:
        return TRemoteFailureKind::Socket;
    // libcurl uses this one code for a certificate that fails verification and for an SSH host key
    // that does not match, so the family decides which was meant.
    case CURLE_PEER_FAILED_VERIFICATION:
        return sftp ? TRemoteFailureKind::HostKeyRejected : TRemoteFailureKind::CertificateRejected;
    case CURLE_SSH:
        // libssh2 words a failed key exchange this way; anything else from the SSH layer means
        // the session is gone.
        if (ErrorBuffer.contains(QLatin1String("exchange encryption keys"), Qt::CaseInsensitive) ||
            ErrorBuffer.contains(QLatin1String("key exchange"), Qt::CaseInsensitive))
            return TRemoteFailureKind::NoCommonAlgorithm;
        return TRemoteFailureKind::Closed;
    default:
        break;
    }
    if (IsFtpProtocolResult(CurlCode))
        return TRemoteFailureKind::Protocol;
    if (IsTlsResult(CurlCode))
        return TRemoteFailureKind::Other;
    return TRemoteFailureKind::Other;
}

QString RemoteFailureText(TRemoteFailureKind Kind, TCurlFamily Family,
                          const TCurlFailure& Failure) {
    const bool sftp = Family == TCurlFamily::Sftp;
    // An abort comes from the program's own callback, so neither the reply nor the error buffer is
    // consulted for it.
    if (Kind == TRemoteFailureKind::Aborted)
        return QStringLiteral("Operation aborted.");
    if (Kind == TRemoteFailureKind::WriteFailed) {
        // What the library said of the connection afterwards ("Send failure", "Error in the
        // SSH layer") would only mislead: the server's own reply is the detail, where one came.
        QString text = QStringLiteral("The server could not write the file (its disk may be "
                                      "full).");
        // Only the code and text are trimmed, which matters when the reply has no text: 552 with
        // "Disk full" gives "552 Disk full", and 552 alone gives "552" without a trailing space.
        if (!sftp && Failure.ReplyCode >= 400)
            text += QStringLiteral(" The server replied: ") +
                    QStringLiteral("%1 %2").arg(Failure.ReplyCode).arg(Failure.ReplyText).trimmed();
        return text;
    }
    if (sftp && Kind == TRemoteFailureKind::LoginDenied)
        return QStringLiteral("Access Denied.");
    // A refused FTP command reads as the server's own words, as every FTP client shows them.
    if (!sftp &&
        (Kind == TRemoteFailureKind::Protocol || Kind == TRemoteFailureKind::LoginDenied) &&
        Failure.ReplyCode >= 400 && !Failure.ReplyText.isEmpty())
        return Failure.ReplyText;
    // libcurl does not fill the error buffer for every failure; the general text for the code then
    // takes its place, so the message is not left empty.
    QString text = Failure.ErrorBuffer.trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(Failure.CurlCode)));
    // The library's words ("response reading failed (errno: 115)") stay as the detail for
    // whoever reports the fault, after what happened said plainly.
    const QString words = FailureWords(Failure.CurlCode, Kind, sftp);
    if (words.isEmpty())
        return text;
    return words + QStringLiteral(" Details: ") + text;
}

ERemote RemoteError(TCurlFamily Family, const TCurlFailure& Failure) {
    // WriteRefused wins over the library's code. A connection that breaks after the server refused
    // the data may end in CURLE_SEND_ERROR, which would otherwise be reported as SocketDropped.
    const TRemoteFailureKind kind =
        Failure.WriteRefused ? TRemoteFailureKind::WriteFailed
                             : RemoteFailureKind(Failure.CurlCode, Family, Failure.ErrorBuffer);
    // Only FTP replies from 400 up are failures. After a 226, or with SFTP, the error carries 0,
    // so a success code is not taken for the cause.
    const int reply =
        Family == TCurlFamily::Ftp && Failure.ReplyCode >= 400 ? Failure.ReplyCode : 0;
    return ERemote(kind, RemoteFailureText(kind, Family, Failure), reply, Failure.CurlCode);
}

// The match at the start of the text works because RemoteFailureText returns a refused FTP reply
// without any words before it. Putting a prefix there would stop this test from recognising the
// request.
bool IsClearDataFallback(const ERemote& Error) {
    return Error.Kind() == TRemoteFailureKind::Protocol &&
           Error.Text().trimmed().startsWith(QLatin1String("fallback to [c]"), Qt::CaseInsensitive);
}
