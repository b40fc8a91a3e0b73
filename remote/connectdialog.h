#pragma once
// The connection dialog: Quick Connect, and the connection fields of a site being added or
// edited. Whatever its mode, OK remembers the connection (never the password) for the next
// Quick Connect of this run.
#include "remote/ftpsettings.h"
#include "remote/remotetypes.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The Quick Connect memory of this run; LastQuickConnect.Password is always empty.
extern bool LastQuickConnectSet;
extern TFtpConnectionData LastQuickConnect;

class TfrmConnect : public QDialog {
    Q_OBJECT
public:
    // Prompt asks for a key passphrase in the key check; empty asks with the program's dialog.
    explicit TfrmConnect(QWidget* AParent = nullptr, TKeyPassphrasePrompt Prompt = {});

    // Quick Connect mode: no label, no "Remember Last Directory", the tip shown, the fields
    // filled from the Quick Connect memory (a key file needing a passphrase asks for it here).
    void SetQuick();
    // Enables the passive box and the key file for the chosen server type.
    void UpdateGUI();

    // The connection as typed, valid after OK: the port text as a number, the server type's
    // default port for 0.
    TFtpConnectionData ConnectionData() const;

    // The passphrase that goes with edKeyFile.
    QString KeyPassPhrase;
    // While true, changing edKeyFile runs no key check.
    bool Updating = false;

    QLabel* lbLabel() const { return FlbLabel; }
    QLineEdit* edLabel() const { return FedLabel; }
    QCheckBox* cbRememberDir() const { return FcbRememberDir; }
    QComboBox* cbxServerType() const { return FcbxServerType; }
    QLineEdit* edHost() const { return FedHost; }
    QLineEdit* edPort() const { return FedPort; }
    QLineEdit* edUser() const { return FedUser; }
    QLineEdit* edPassword() const { return FedPassword; }
    QLineEdit* edKeyFile() const { return FedKeyFile; }
    QPushButton* btnBrowse() const { return FbtnBrowse; }
    QCheckBox* cbPassive() const { return FcbPassive; }
    // SFTP only.
    QCheckBox* cbCompression() const { return FcbCompression; }
    QLabel* Label2() const { return FLabel2; }
    QLineEdit* edInitialDir() const { return FedInitialDir; }
    QLabel* lbTip() const { return FlbTip; }
    // Where a saved password is kept; hidden in Quick Connect mode, which saves none.
    QLabel* lbPasswordPlace() const { return FlbPasswordPlace; }
    QPushButton* btnOK() const { return FbtnOK; }
    QPushButton* btnCancel() const { return FbtnCancel; }

    void accept() override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ServerTypeChanged(int Index);
    void UpdateOK();
    void KeyFileChanged();
    void Browse();

    TKeyPassphrasePrompt FPrompt;
    QLabel* FlbLabel;
    QLineEdit* FedLabel;
    QCheckBox* FcbRememberDir;
    QComboBox* FcbxServerType;
    QLineEdit* FedHost;
    QLineEdit* FedPort;
    QLineEdit* FedUser;
    QLineEdit* FedPassword;
    QLineEdit* FedKeyFile;
    QPushButton* FbtnBrowse;
    QCheckBox* FcbPassive;
    QCheckBox* FcbCompression;
    QLabel* FLabel2;
    QLineEdit* FedInitialDir;
    QLabel* FlbTip;
    QLabel* FlbPasswordPlace;
    QPushButton* FbtnOK;
    QPushButton* FbtnCancel;
};

// Asks for a connection in Quick Connect mode, the initial folder box showing InitialDir. True
// on Connect, with Data (password and key passphrase included) and InitialDir set; false on
// Cancel, both untouched.
bool QuickConnectDialog(QWidget* Owner, TFtpConnectionData& Data, QString& InitialDir,
                        const TKeyPassphrasePrompt& Prompt = {});
