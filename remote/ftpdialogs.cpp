/*
 * Builds the two password dialogs and words the host key and certificate questions as modal
 * message boxes. The Ask functions for keys and certificates only return the answer; remembering
 * it is the caller's part. First-time questions take Yes or No, while replacing something
 * remembered goes through ExecReplaceBox with a button of its own. Typed text reaches the caller's
 * string only after OK, so a cancelled prompt changes nothing.
 */
#include "remote/ftpdialogs.h"

#include "shell/constants.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A dialog of fixed size, at least the size it was designed with.
void FixDialogSize(QDialog* Dialog, int Width, int Height) {
    // The hint counts only what the layout already holds, so this has to come after the last
    // widget is added. A design size of 337 x 97 and a hint of 300 x 120 give 337 x 120.
    const QSize hint = Dialog->sizeHint();
    Dialog->setFixedSize(qMax(Width, hint.width()), qMax(Height, hint.height()));
}

// Sets the caller's OK and Cancel pointers. The buttons belong to the box and the box to Dialog,
// so nobody deletes them. The default button lets Enter in the text field confirm.
QDialogButtonBox* AddOkCancel(QDialog* Dialog, QPushButton*& OK, QPushButton*& Cancel) {
    auto* buttons = new QDialogButtonBox(Dialog);
    OK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    OK->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return buttons;
}

// A port of 0 or less counts as not given and leaves the host as it is, without brackets.
// Otherwise "example.org" and 22 give "example.org:22", and "::1" and 22 give "[::1]:22".
QString ServerLabel(const QString& Host, int Port) {
    if (Port <= 0)
        return Host;
    // An IPv6 literal is bracketed so its colons are not read as the port's.
    const QString host = Host.contains(QLatin1Char(':')) ? u'[' + Host + u']' : Host;
    return host + u':' + QString::number(Port);
}

int ExecFingerprintBox(QMessageBox& Box) {
    // Fingerprints are compared character by character: let the person select and copy them.
    Box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return Box.exec();
}

// A question whose yes replaces what was remembered: a button of its own, so that a habit of
// answering Yes never replaces a key; No is the default and Escape answers it.
bool ExecReplaceBox(QMessageBox& Box) {
    QPushButton* replace = Box.addButton(QStringLiteral("&Replace"), QMessageBox::AcceptRole);
    Box.addButton(QMessageBox::No);
    Box.setDefaultButton(QMessageBox::No);
    Box.setEscapeButton(QMessageBox::No);
    ExecFingerprintBox(Box);
    // Compared by pointer, because the value exec() returns does not identify a button added with
    // its own text. Closing the box counts as its escape button, hence false.
    return Box.clickedButton() == replace;
}

// UTC keeps the text independent of the machine's time zone. The quotes in the format keep the
// letters of UTC from being read as format codes.
QString TimeText(const QDateTime& Time) {
    return Time.isValid() ? Time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                          : QStringLiteral("unknown");
}

QString CertificateText(const QString& Subject, const QString& Issuer, const QDateTime& From,
                        const QDateTime& To, const QString& Sha256) {
    // A site pinned before the certificate itself was kept knows only the fingerprint.
    const QString unknown = QStringLiteral("(not kept with the site)");
    // All values go into one arg() call, which fills the places in a single pass: a "%3" inside a
    // subject stays text and is not replaced by a date.
    return QStringLiteral("Subject: %1\nIssuer: %2\nValid from %3 to %4\nSHA-256 fingerprint:\n%5")
        .arg(Subject.isEmpty() ? unknown : Subject, Issuer.isEmpty() ? unknown : Issuer,
             TimeText(From), TimeText(To), Sha256);
}

} // namespace

TfmInputPassword::TfmInputPassword(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("Enter Password"));
    setObjectName(QStringLiteral("fmInputPassword"));
    FLabel = new QLabel(QStringLiteral("&Password:"), this);
    FPassword = new QLineEdit(this);
    FPassword->setObjectName(QStringLiteral("edPassword"));
    FPassword->setEchoMode(QLineEdit::Password);
    FLabel->setBuddy(FPassword);
    auto* row = new QGridLayout;
    row->addWidget(FLabel, 0, 0);
    row->addWidget(FPassword, 0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addWidget(AddOkCancel(this, FOK, FCancel));
    FixDialogSize(this, 337, 97);
    FPassword->setFocus();
}

// An empty password confirmed with OK is still an answer; only the returned bool tells it from
// Cancel.
bool InputPassword(QWidget* Owner, QString& Password) {
    TfmInputPassword dialog(Owner);
    dialog.edPassword()->setText(Password);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Password = dialog.edPassword()->text();
    return true;
}

TfrmPasswordQuery::TfrmPasswordQuery(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("Key passphrase"));
    setObjectName(QStringLiteral("frmPasswordQuery"));
    FInfo =
        new QLabel(QStringLiteral("The specified private key file is password protected."), this);
    FPrompt = new QLabel(QStringLiteral("Please enter the passphrase:"), this);
    FPassphrase = new QLineEdit(this);
    FPassphrase->setObjectName(QStringLiteral("edPassphrase"));
    FPassphrase->setEchoMode(QLineEdit::Password);
    FPrompt->setBuddy(FPassphrase);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FInfo);
    layout->addWidget(FPrompt);
    layout->addWidget(FPassphrase);
    layout->addWidget(AddOkCancel(this, FOK, FCancel));
    FixDialogSize(this, 337, 129);
    FPassphrase->setFocus();
}

// Asks once per call; another try is another call with AfterWrong set, which puts the warning
// before the prompt. The key file parameter is unnamed since no text shows it, and both windows
// open without an owner.
bool AskKeyPassphrase(const QString&, bool AfterWrong, QString& Passphrase) {
    if (AfterWrong)
        QMessageBox::warning(nullptr, AppTitle, QStringLiteral("Invalid passphrase"));
    TfrmPasswordQuery dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Passphrase = dialog.edPassphrase()->text();
    return true;
}

bool AskUnknownHostKey(QWidget* Owner, const THostKeyQuestion& Question) {
    const QString server = ServerLabel(Question.Host, Question.Port);
    // A remembered fingerprint means the key has changed, so this is tested before the trust
    // question: the box offers only OK, and the answer is false whatever the person does.
    if (!Question.OldSha256.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Host Key Changed"),
                        QStringLiteral("The host key of %1 is not the one remembered for it.\n\n"
                                       "Remembered: %2\nOffered now (%3): %4\n\n"
                                       "Someone may be intercepting the connection, or the "
                                       "server was reinstalled. The connection is refused; if "
                                       "the new key is right, remove the old one from the known "
                                       "hosts first.")
                            .arg(server, Question.OldSha256, Question.KeyType, Question.Sha256),
                        QMessageBox::Ok, Owner);
        ExecFingerprintBox(box);
        return false;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Unknown Host Key"),
                    QStringLiteral("The server %1 is not known yet. Its %2 key has the "
                                   "fingerprint\n\n%3\n\nCompare it with the one the server's "
                                   "administrator gave you. Trust this server and remember its "
                                   "key?")
                        .arg(server, Question.KeyType, Question.Sha256),
                    QMessageBox::Yes | QMessageBox::No, Owner);
    // Enter must not trust a server by habit. Escape means No as well, so only Yes itself gives
    // true.
    box.setDefaultButton(QMessageBox::No);
    return ExecFingerprintBox(box) == QMessageBox::Yes;
}

// The question's Old fields are not looked at here; showing an earlier certificate beside the new
// one is AskCertificateChange's work.
bool AskCertificate(QWidget* Owner, const TCertificateQuestion& Question) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Untrusted Certificate"),
                    QStringLiteral("The certificate of %1 is not trusted: %2\n\n"
                                   "Subject: %3\nIssuer: %4\nSHA-256 fingerprint:\n%5\n\n"
                                   "Accept this certificate for this site? Only this "
                                   "certificate will be accepted from now on.")
                        .arg(Question.Host, Question.Reason, Question.Subject, Question.Issuer,
                             Question.Sha256),
                    QMessageBox::Yes | QMessageBox::No, Owner);
    box.setDefaultButton(QMessageBox::No);
    return ExecFingerprintBox(box) == QMessageBox::Yes;
}

// Unlike the changed-key branch of AskUnknownHostKey, which can only refuse, this lets the person
// take the new key; the caller chooses which of the two runs. NoButton leaves the buttons to
// ExecReplaceBox.
bool AskHostKeyChange(QWidget* Owner, const THostKeyQuestion& Question) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Host Key Changed"),
                    QStringLiteral("The host key of %1 is not the one remembered for it.\n\n"
                                   "Remembered (%2):\n%3\n\nOffered now (%4):\n%5\n\n"
                                   "Someone may be intercepting the connection, or the server "
                                   "was given a new key. Compare the new fingerprint with the "
                                   "one the server's administrator gave you. Replace the "
                                   "remembered key with the new one?")
                        .arg(ServerLabel(Question.Host, Question.Port), Question.OldKeyType,
                             Question.OldSha256, Question.KeyType, Question.Sha256),
                    QMessageBox::NoButton, Owner);
    return ExecReplaceBox(box);
}

// Both certificates go through CertificateText, so they can be compared line by line. Where only
// the old fingerprint is known, the first block reads "(not kept with the site)" for subject and
// issuer and "Valid from unknown to unknown".
bool AskCertificateChange(QWidget* Owner, const TCertificateQuestion& Question) {
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Certificate Changed"),
        QStringLiteral("The certificate of %1 is not the one accepted for it.\n\n"
                       "Accepted before:\n%2\n\nOffered now:\n%3\n\n"
                       "A renewed certificate looks like this, and so does someone intercepting "
                       "the connection. Replace the accepted certificate with the new one? Only "
                       "the new certificate will be accepted from now on.")
            .arg(Question.Host,
                 CertificateText(Question.OldSubject, Question.OldIssuer, Question.OldValidFrom,
                                 Question.OldValidTo, Question.OldSha256),
                 CertificateText(Question.Subject, Question.Issuer, Question.ValidFrom,
                                 Question.ValidTo, Question.Sha256)),
        QMessageBox::NoButton, Owner);
    return ExecReplaceBox(box);
}
