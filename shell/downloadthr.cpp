#include "shell/downloadthr.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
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
    // A declared length over the limit is refused before its body comes.
    connect(FReply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxFileLoadSize())
            Refuse(QStringLiteral("The page is %1, more than the limit of %2")
                       .arg(FileSizeText(length.toLongLong()), FileSizeText(MaxFileLoadSize())));
    });
    connect(FReply, &QNetworkReply::readyRead, this, [this] { TakeArrived(FReply); });
    connect(FReply, &QNetworkReply::finished, this, &TDownloadThr::ReplyFinished);
}

void TDownloadThr::Refuse(const QString& Error) {
    if (!FRefused.isEmpty() || !FReply)
        return;
    FRefused = Error;
    FReply->abort(); // finished follows at once
}

bool TDownloadThr::TakeArrived(QNetworkReply* Reply) {
    if (!Reply || !FRefused.isEmpty())
        return false;
    const QByteArray bytes = Reply->readAll();
    if (bytes.isEmpty())
        return true;
    FReceived += bytes.size();
    if (FReceived > MaxFileLoadSize()) {
        Refuse(QStringLiteral("The page is more than the limit of %1")
                   .arg(FileSizeText(MaxFileLoadSize())));
        return false;
    }
    if (!FBody) {
        FBody = std::make_unique<QTemporaryFile>(GetTempDir() + QStringLiteral("download-XXXXXX"));
        if (!FBody->open()) {
            Refuse(QStringLiteral("No scratch file for the page: %1").arg(FBody->errorString()));
            return false;
        }
    }
    if (FBody->write(bytes) != bytes.size()) {
        Refuse(QStringLiteral("The page could not be written to a scratch file: %1")
                   .arg(FBody->errorString()));
        return false;
    }
    return true;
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
    } else if (!FRefused.isEmpty() || (reply->error() == QNetworkReply::NoError && FStatus == 200 &&
                                       !TakeArrived(reply))) {
        FError = FRefused;
    } else if (reply->error() == QNetworkReply::NoError && FStatus == 200) {
        QByteArray bytes;
        if (FBody &&
            (!FBody->flush() || !FBody->seek(0) || (bytes = FBody->readAll()).size() != FReceived))
            FError = QStringLiteral("The page could not be read back from its scratch file: %1")
                         .arg(FBody->errorString());
        else
            FOutput = DecodeBytesLossless(bytes).Text;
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
    FBody.reset();
    if (OnFinished)
        OnFinished(this);
    deleteLater();
}
