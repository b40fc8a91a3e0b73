/*
 * Turns a service address into a started request and a finished reply into a status and text. Both
 * senders first pass the address through the refusal check, then share one request builder, so no
 * request starts to an address that was refused. The caller waits for the reply to finish before
 * handing it to the last function, and stays responsible for deleting it.
 */
#include "assistant/servicepost.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

QString ServiceUrlRefusal(const QUrl& Url, TPlainHttp PlainHttp) {
    if (!Url.isValid() || Url.host().isEmpty())
        return QStringLiteral("The service address \"%1\" is not a valid address.")
            .arg(Url.toString());
    const QString scheme = Url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http")) {
        const QString host = Url.host().toLower();
        const QHostAddress address(host);
        if (PlainHttp == TPlainHttp::Anywhere || host == QLatin1String("localhost") ||
            (!address.isNull() && address.isLoopback()))
            return {};
        return QStringLiteral("The service address \"%1\" is not encrypted: only https "
                              "addresses are used, plain http only on this machine.")
            .arg(Url.toString());
    }
    return QStringLiteral("The service address \"%1\" is neither https nor http.")
        .arg(Url.toString());
}

QNetworkAccessManager& ServiceNetwork() {
    // Created on the first call and never deleted, so its destructor can't run during static
    // destruction, after the application object is gone.
    static QNetworkAccessManager* net = new QNetworkAccessManager();
    return *net;
}

namespace {

QNetworkRequest ServiceRequest(const QUrl& Url, int TransferTimeoutMs,
                               const QList<QPair<QByteArray, QByteArray>>& Headers) {
    QNetworkRequest request(Url);
    for (const auto& h : Headers)
        request.setRawHeader(h.first, h.second);
    if (TransferTimeoutMs > 0)
        request.setTransferTimeout(TransferTimeoutMs);
    // A redirect could lead a key or a token elsewhere: none is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (Url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setProtocol(QSsl::TlsV1_2OrLater);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
    }
    return request;
}

} // namespace

QNetworkReply* PostServiceJson(QNetworkAccessManager& Net, const QUrl& Url, const QByteArray& Body,
                               int TransferTimeoutMs, QString& Error,
                               const QList<QPair<QByteArray, QByteArray>>& Headers,
                               TPlainHttp PlainHttp) {
    Error = ServiceUrlRefusal(Url, PlainHttp);
    if (!Error.isEmpty())
        return nullptr;
    QNetworkRequest request = ServiceRequest(Url, TransferTimeoutMs, Headers);
    // Set after the caller's extra headers, so it replaces a Content-Type given among them.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=utf-8"));
    return Net.post(request, Body);
}

QNetworkReply* GetServiceJson(QNetworkAccessManager& Net, const QUrl& Url, int TransferTimeoutMs,
                              QString& Error, const QList<QPair<QByteArray, QByteArray>>& Headers,
                              TPlainHttp PlainHttp) {
    Error = ServiceUrlRefusal(Url, PlainHttp);
    if (!Error.isEmpty())
        return nullptr;
    QNetworkRequest request = ServiceRequest(Url, TransferTimeoutMs, Headers);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    return Net.get(request);
}

THttpRequestResult ServiceReplyResult(QNetworkReply* Reply) {
    THttpRequestResult result;
    const QNetworkReply::NetworkError error = Reply->error();
    // Without an HTTP answer the attribute is missing and toInt() gives 0.
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Errors below 200 are the connection's own (refused, closed early, TLS, time-out, proxy);
    // the others come with an HTTP status and a body worth passing on.
    const bool transport = error != QNetworkReply::NoError && int(error) < 200;
    if (!transport && status > 0) {
        result.Code = status;
        // This drains the reply: a second call on it would find an empty body.
        result.Content = QString::fromUtf8(Reply->readAll());
        return result;
    }
    result.Code = 0;
    // An expired transfer time-out aborts the reply, which Qt reports as a cancelled operation.
    if (error == QNetworkReply::OperationCanceledError)
        result.Content = QStringLiteral("The service did not answer in time.");
    else if (error != QNetworkReply::NoError)
        result.Content = Reply->errorString();
    else
        result.Content = QStringLiteral("The service sent no answer.");
    return result;
}
