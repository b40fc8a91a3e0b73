#include "shell/downloadthr.h"
#include "foundation/myunicode.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>

TDownloadThr::TDownloadThr(int Timeout, QObject* AParent) : QObject(AParent), FTimeout(Timeout) {}

TDownloadThr::~TDownloadThr() {
    // Freed with its parent while still running (the main window closing): the request ends
    // here, without waiting for the network and without a handler.
    OnFinished = nullptr;
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
    }
}

QString TDownloadThr::RequestAddress(const QString& Url) {
    const QString lower = Url.toLower();
    if (lower.contains(QLatin1String("http://")) || lower.contains(QLatin1String("https://")))
        return Url;
    return QStringLiteral("http://") + Url;
}

QNetworkAccessManager& TDownloadThr::Network() {
    // One manager per thread: a manager may only be used on the thread that made it.
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

void TDownloadThr::Start() {
    QNetworkRequest request{QUrl(RequestAddress(FURL))};
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("InetURL:/1.0"));
    // Never from a cache, and never from https down to plain http.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(FTimeout);
    FReply = Network().get(request);
    connect(FReply, &QNetworkReply::finished, this, &TDownloadThr::ReplyFinished);
}

void TDownloadThr::Abort() {
    if (!FReply || FDone)
        return;
    FAborted = true;
    FReply->abort(); // finished follows at once
}

void TDownloadThr::ReplyFinished() {
    if (FDone)
        return;
    FDone = true;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    FStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (FAborted) {
        // Nothing to show for a request the user stopped.
    } else if (reply->error() == QNetworkReply::NoError && FStatus == 200) {
        FOutput = DecodeBytesLossless(reply->readAll()).Text;
    } else if (FStatus != 0) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        FError =
            reason.isEmpty() ? QString::number(FStatus) : QString::number(FStatus) + u' ' + reason;
    } else {
        // No answer: the connection failed or the time-out ran out (Qt reports that as an
        // abort of its own).
        FError = reply->error() == QNetworkReply::OperationCanceledError
                     ? QStringLiteral("Operation timed out")
                     : reply->errorString();
    }
    reply->deleteLater();
    if (OnFinished)
        OnFinished(this);
    deleteLater();
}
