/*
 * Uploads the active document's text to a W3C service as a multipart form and opens the rewritten
 * answer from the temporary folder. The window's constructor takes the text, showEvent starts a
 * single-shot timer, and each tick runs TimerTimer and StartAttempt; the network manager's
 * finished signal then leads to AttemptDone and Finish. Finish either accepts the dialog or starts
 * the timer again, so timer and reply take turns and attempts do not overlap. Retries, FLastError
 * and FUploadFile carry the state from step to step.
 */
#include "tools/w3validator.h"

#include "commands/commandediting.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace w3validator_cpp {

const QString UnreachableText = QStringLiteral("The remote web site could not be reached.");
const QString ResultName = QStringLiteral("w3valid.htm");
constexpr int ReadTimeoutMs = 20000;
// The first attempt waits this long too, since showEvent starts the same timer.
constexpr int RetryDelayMs = 100;

// A function: the root is a global of another file, not yet made while this file's are.
QString SettingsKey() {
    return SettingsRootPath + QStringLiteral("Tools\\W3C Validator");
}

QString ServiceSetting(TW3ValidatorType Kind) {
    return Kind == w3CSS ? QStringLiteral("CssService") : QStringLiteral("HtmlService");
}

QString DefaultService(TW3ValidatorType Kind) {
    return Kind == w3CSS ? QStringLiteral("https://jigsaw.w3.org")
                         : QStringLiteral("https://validator.w3.org");
}

// Name is put between the quotes unescaped, so it has to be free of quotes and line breaks, as the
// literals passed here are.
QHttpPart FieldPart(const QString& Name, const QByteArray& Value) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(Name));
    part.setBody(Value);
    return part;
}

} // namespace w3validator_cpp
using namespace w3validator_cpp;

QString W3ServiceBase(TW3ValidatorType Kind) {
    QString base;
    TRegistryAPI store(PortableMode);
    if (store.OpenKey(SettingsKey(), false) && store.ValueExists(ServiceSetting(Kind)))
        base = store.ReadString(ServiceSetting(Kind)).trimmed();
    // A missing key, a missing value and a value of nothing but spaces all arrive here as an empty
    // string.
    if (base.isEmpty())
        base = DefaultService(Kind);
    // The callers append paths that begin with a slash: a setting ending in "//" loses both, and
    // "/nu/" then follows with a single one.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString W3PostAddress(TW3ValidatorType Kind) {
    return W3ServiceBase(Kind) +
           (Kind == w3CSS ? QStringLiteral("/css-validator/validator") : QStringLiteral("/nu/"));
}

// For HTML this equals W3PostAddress. For CSS it stops at the folder; the final slash matters,
// because relative links resolve against everything up to the last slash.
QString W3PageBase(TW3ValidatorType Kind) {
    return W3ServiceBase(Kind) +
           (Kind == w3CSS ? QStringLiteral("/css-validator/") : QStringLiteral("/nu/"));
}

QString W3UploadName(TW3ValidatorType Kind) {
    return Kind == w3CSS ? QStringLiteral("w3test.css") : QStringLiteral("w3test.htm");
}

QString RewriteW3ResultPage(const QString& Page, const QString& UploadName,
                            const QString& DocumentFile, const QString& PageBase) {
    QString page = Page;
    // The name goes into markup: escaped, so that a name with "<" or "&" cannot change the page.
    QString replacement = QStringLiteral("file://");
    if (!DocumentFile.isEmpty() && QFileInfo(DocumentFile).isFile())
        replacement += DocumentFile.toHtmlEscaped();
    // The upload's address is the "file://" nearest before its name. Taking the page's first
    // "file://" instead would let a link earlier in the page stretch the span over the markup
    // between them, and every copy of that stretch would be cut out of the page.
    const qsizetype p2 = page.indexOf(UploadName);
    const qsizetype p1 = p2 > 0 ? page.lastIndexOf(QLatin1String("file://"), p2 - 1) : -1;
    if (p1 >= 0) {
        const QString uploaded = page.mid(p1, p2 + UploadName.size() - p1);
        // One of these characters inside the span means that it runs across a tag, an attribute or
        // a line and is no single address; the page's text then stays as it is.
        static const QRegularExpression markup(QStringLiteral("[<>\"\r\n]"));
        if (!uploaded.contains(markup))
            page.replace(uploaded, replacement);
    }
    // The page is opened from the temporary folder, where its relative links would find nothing.
    // The base element goes first in the head because it has to precede the links it resolves.
    page.replace(QStringLiteral("<head>"),
                 QStringLiteral("<head><base href=\"%1\">").arg(PageBase.toHtmlEscaped()));
    return page;
}

TfmW3Validator::TfmW3Validator(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle(QStringLiteral("Connecting"));
    auto* layout = new QVBoxLayout(this);
    MsgLabel = new QLabel(this);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(MsgLabel);
    layout->setContentsMargins(24, 18, 24, 18);
    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(RetryDelayMs);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    FHttp = new QNetworkAccessManager(this);
    // Redirects are followed, except from https to http.
    FHttp->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Connected once on the manager, so the reply of every attempt comes through here.
    connect(FHttp, &QNetworkAccessManager::finished, this,
            [this](QNetworkReply* Reply) { AttemptDone(Reply); });
    // The document as it is now: the window is modal, so it cannot change while it is shown.
    if (const TChildForm* form = ActiveDocumentForm(); form && form->Editor()) {
        FText = form->Editor()->Lines().Snapshot().Text();
        FDocumentFile = form->FName;
    }
}

TfmW3Validator::~TfmW3Validator() {
    // An answer still on its way (the window closed while waiting) goes nowhere.
    FHttp->disconnect(this);
    Timer->stop();
    // The name is set only while an attempt is unanswered, so this removes the copy of an upload
    // that was cut short.
    if (!FUploadFile.isEmpty())
        QFile::remove(FUploadFile);
}

void TfmW3Validator::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored; going on would reset the count and start another upload.
    if (Event->spontaneous())
        return;
    Retries = 0;
    FLastError.clear();
    // The text is set here and not in the constructor because ValidatorKind is assigned in
    // between.
    MsgLabel->setText(
        QStringLiteral("Connecting to W3 %1 Validator...\nPlease wait a moment.")
            .arg(ValidatorKind == w3CSS ? QStringLiteral("CSS") : QStringLiteral("HTML")));
    adjustSize();
    Timer->start();
}

void TfmW3Validator::TimerTimer() {
    ++Retries;
    Timer->stop();
    StartAttempt();
}

void TfmW3Validator::StartAttempt() {
    FUploadFile = GetTempDir() + W3UploadName(ValidatorKind);
    QString error;
    // A failed write counts as an attempt: Finish gets an empty page and retries or gives up. The
    // name is cleared first, so that no later clean-up removes a file this attempt did not write.
    if (!WriteFileAtomic(FUploadFile, FText.toUtf8(), true, error)) {
        FUploadFile.clear();
        FLastError = error;
        Finish(QString());
        return;
    }
    QString host;
    int port = 0;
    // Asked again for each attempt. Without a host or a positive port NoProxy is set explicitly,
    // since the manager would otherwise keep the proxy of the attempt before.
    GetInternetProxy(QStringLiteral("https"), host, port);
    FHttp->setProxy(!host.isEmpty() && port > 0
                        ? QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port))
                        : QNetworkProxy(QNetworkProxy::NoProxy));

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (ValidatorKind == w3CSS) {
        form->append(FieldPart(QStringLiteral("submit"), "Check"));
        form->append(FieldPart(QStringLiteral("usermedium"), "all"));
    }
    QHttpPart file;
    // RewriteW3ResultPage searches the answer for this same file name, so both have to come from
    // W3UploadName.
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"")
                       .arg(W3UploadName(ValidatorKind)));
    file.setHeader(QNetworkRequest::ContentTypeHeader, ValidatorKind == w3CSS
                                                           ? QStringLiteral("text/css")
                                                           : QStringLiteral("text/html"));
    file.setBody(FText.toUtf8());
    form->append(file);

    QNetworkRequest request{QUrl(W3PostAddress(ValidatorKind))};
    request.setRawHeader("Accept", "text/html, */*");
    // The limit applies to a pause without any data, not to the whole transfer, so a slow but
    // steady answer is not cut off.
    request.setTransferTimeout(ReadTimeoutMs);
    QNetworkReply* reply = FHttp->post(request, form);
    // The form has to live until the request is finished; as a child of the reply it goes with the
    // reply's deleteLater in AttemptDone.
    form->setParent(reply);
}

void TfmW3Validator::AttemptDone(QNetworkReply* Reply) {
    // Deferred, because the manager is still emitting its signal for this reply.
    Reply->deleteLater();
    // The upload went with the request; its copy on disk goes in every case.
    if (!FUploadFile.isEmpty()) {
        QFile::remove(FUploadFile);
        FUploadFile.clear();
    }
    QString page;
    // HTTP error statuses count as errors here too, so the body of an error page is not shown as a
    // result.
    if (Reply->error() != QNetworkReply::NoError)
        FLastError = Reply->errorString();
    else
        page = QString::fromUtf8(Reply->readAll());
    Finish(page);
}

void TfmW3Validator::Finish(const QString& Page) {
    if (!Page.isEmpty()) {
        const QString path = GetTempDir() + ResultName;
        QString error;
        const QString rewritten = RewriteW3ResultPage(Page, W3UploadName(ValidatorKind),
                                                      FDocumentFile, W3PageBase(ValidatorKind));
        if (WriteFileAtomic(path, rewritten.toUtf8(), true, error)) {
            OpenDesktopUrl(QUrl::fromLocalFile(path));
            TempFile = path;
            accept();
            return;
        }
        ShowErrorMessage(error);
    }
    // TimerTimer has already counted this attempt: after 1 and 2 the timer starts again, after 3
    // the check gives up.
    if (Retries > 2) {
        // One box for the whole check, after its last attempt: three identical boxes for one
        // click said nothing the first did not, and none said where the check was sent.
        if (!FLastError.isEmpty())
            AskUser(AppTitle,
                    QStringLiteral("%1\n\n%2\n%3")
                        .arg(UnreachableText, W3PostAddress(ValidatorKind), FLastError),
                    QMessageBox::Critical, QMessageBox::Ok);
        // Failure accepts the dialog as well; the caller recognises it by the empty TempFile.
        accept();
    } else
        Timer->start();
}

void ShowW3Validator(TW3ValidatorType Kind, QString& TempFile) {
    const TChildForm* form = ActiveDocumentForm();
    if (!form || !form->Editor())
        return;
    TfmW3Validator window(TLarkwell::MainForm());
    // Has to come before exec, whose showEvent and attempts read the kind.
    window.ValidatorKind = Kind;
    window.exec();
    TempFile = window.TempFile;
}
