#pragma once
// One web address fetched as text for the open-URL commands, the debugger's start request and
// the scripts: an HTTP GET on the user-interface thread's network manager (no worker thread,
// nothing blocks), redirects followed, certificates verified, a time-out per request. When
// the answer is complete (or failed, or was aborted) OnFinished runs on the same thread; the
// object frees itself afterwards, so nobody may keep it past its handler. The body goes to a
// scratch file in the private temporary folder as it arrives and may not exceed the limit of
// opening a file (MaxFileLoadSize): a larger answer is stopped and fails.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QTemporaryFile;
#include <QNetworkReply>

class TDownloadThr : public QObject {
    Q_OBJECT
public:
    // Timeout: milliseconds without any data before the request is given up.
    explicit TDownloadThr(int Timeout, QObject* AParent = nullptr);
    ~TDownloadThr() override;

    // Set by the creator before Start.
    QString FURL;
    // The page's text, decoded by the foundation's detection (byte-order mark, UTF-8 test, the
    // page's declared charset); empty unless the request succeeded.
    QString FOutput;
    int FTimeout = 0;
    std::function<void(TDownloadThr* Sender)> OnFinished;

    // What became of the request, valid in OnFinished. A request succeeded when the last
    // answer (after the redirects) was 200; FStatus is its status code (0 without an answer)
    // and FError, for a failure, the status with its reason ("404 Not Found") or the network
    // error when no answer came ("Operation timed out").
    int FStatus = 0;
    QString FError;
    // Abort was called: neither output nor error, and nothing is to be shown.
    bool FAborted = false;
    bool Succeeded() const { return !FAborted && FError.isEmpty(); }

    // Sends the request. The address gets "http://" in front when it names no scheme.
    void Start();
    // Stops a running request; OnFinished still runs (with FAborted) so that references to the
    // object are cleared.
    void Abort();
    bool Running() const { return FReply != nullptr; }

    // The address as requested: unchanged when its lower-cased form contains "http://" or
    // "https://", else with "http://" in front.
    static QString RequestAddress(const QString& Url);
    // The manager every download of this thread shares.
    static QNetworkAccessManager& Network();

private:
    void ReplyFinished();
    // Takes what has arrived into the scratch file; false (and the request stopped) past the
    // limit or when the file cannot take it.
    bool TakeArrived(QNetworkReply* Reply);
    void Refuse(const QString& Error);

    QPointer<QNetworkReply> FReply;
    std::unique_ptr<QTemporaryFile> FBody;
    qint64 FReceived = 0;
    QString FRefused; // why the body was refused, set before the abort it causes
    bool FDone = false;
};
