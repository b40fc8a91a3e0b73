#pragma once
// The online W3C checks: the active document's text uploaded to the W3C HTML checker or to the
// CSS validation service, the service's result page written to the temporary folder and opened
// in the default browser. TfmW3Validator is the small modal window that says it is connecting
// while the upload runs; it makes up to three attempts and, when none brought a page, says once
// after the last which address could not be reached and why.
#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

enum TW3ValidatorType { w3HTML = 0, w3CSS = 1 };

// The services' base addresses (scheme and host, no path) as the settings give them, https by
// default; the settings are "HtmlService" and "CssService" under "Tools\W3C Validator".
QString W3ServiceBase(TW3ValidatorType Kind);
// Where the form is posted: the base and "/nu/" or "/css-validator/validator".
QString W3PostAddress(TW3ValidatorType Kind);
// What the result page's relative links resolve against: the base and "/nu/" or
// "/css-validator/".
QString W3PageBase(TW3ValidatorType Kind);
// The upload file's name in the temporary folder: "w3test.htm" or "w3test.css".
QString W3UploadName(TW3ValidatorType Kind);

// The result page as it is saved: the page's name for the uploaded copy (from the first
// "file://" to the end of UploadName, when "file://" comes first) becomes "file://" and
// DocumentFile (only "file://" when DocumentFile is empty or no file), and every "<head>" gets a
// base element pointing at PageBase, so that the page's links and style sheets load from the
// service.
QString RewriteW3ResultPage(const QString& Page, const QString& UploadName,
                            const QString& DocumentFile, const QString& PageBase);

class TfmW3Validator : public QDialog {
public:
    explicit TfmW3Validator(QWidget* Owner);
    ~TfmW3Validator() override;

    int Retries = 0;
    TW3ValidatorType ValidatorKind = w3HTML;
    // The result page the last attempt wrote; empty when none.
    QString TempFile;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void TimerTimer();
    // Writes and posts the upload; the answer comes to AttemptDone.
    void StartAttempt();
    void AttemptDone(QNetworkReply* Reply);
    void Finish(const QString& Page);

    QLabel* MsgLabel = nullptr;
    QTimer* Timer = nullptr;
    QNetworkAccessManager* FHttp = nullptr;
    QString FUploadFile;
    QString FText;
    QString FDocumentFile;
    // Why the latest attempt failed; empty while none failed with an error.
    QString FLastError;
};

// The check of Kind on the active document, modal over the main window; TempFile the result
// page it leaves (empty when none). Nothing happens without an active editor.
void ShowW3Validator(TW3ValidatorType Kind, QString& TempFile);
