#pragma once
// The small modal dialogs of the remote-site client: the login password prompt, the key
// passphrase prompt, and the questions about an unknown or changed SSH host key and an untrusted
// or changed server certificate, each showing the SHA-256 fingerprints the person can compare.

#include "remote/remotesession.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The password of a site that has none saved.
class TfmInputPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfmInputPassword(QWidget* AParent = nullptr);

    QLabel* lbPassword() const { return FLabel; }
    QLineEdit* edPassword() const { return FPassword; }
    QPushButton* btnOK() const { return FOK; }
    QPushButton* btnCancel() const { return FCancel; }

private:
    QLabel* FLabel;
    QLineEdit* FPassword;
    QPushButton* FOK;
    QPushButton* FCancel;
};

// Shows TfmInputPassword starting with Password; on OK Password is what was typed and the
// answer is true, otherwise Password stays as it was.
bool InputPassword(QWidget* Owner, QString& Password);

// The passphrase of a protected private key file.
class TfrmPasswordQuery : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPasswordQuery(QWidget* AParent = nullptr);

    QLabel* lbPassword() const { return FInfo; }
    QLabel* lbEnterPassword() const { return FPrompt; }
    QLineEdit* edPassphrase() const { return FPassphrase; }
    QPushButton* btnOK() const { return FOK; }
    QPushButton* btnCancel() const { return FCancel; }

private:
    QLabel* FInfo;
    QLabel* FPrompt;
    QLineEdit* FPassphrase;
    QPushButton* FOK;
    QPushButton* FCancel;
};

// The program's passphrase prompt: after a wrong passphrase the warning "Invalid passphrase",
// then TfrmPasswordQuery. True with Passphrase set on OK.
bool AskKeyPassphrase(const QString& KeyFile, bool AfterWrong, QString& Passphrase);

// An SSH server whose key we do not know: true when the person trusts it. A key that changed
// since it was remembered is refused: the box only informs, with both fingerprints, and the
// answer is false.
bool AskUnknownHostKey(QWidget* Owner, const THostKeyQuestion& Question);
// A certificate the system does not trust: true when the person accepts it for the site.
bool AskCertificate(QWidget* Owner, const TCertificateQuestion& Question);
// An SSH server whose key is not the one remembered for it, both keys shown: true only when the
// person chose Replace; No, the default, and Escape keep refusing it.
bool AskHostKeyChange(QWidget* Owner, const THostKeyQuestion& Question);
// A site's server showing another certificate than the pinned one (a renewal, or an attacker's):
// both shown with subject, issuer, validity and fingerprint; true only on Replace.
bool AskCertificateChange(QWidget* Owner, const TCertificateQuestion& Question);
