#pragma once
// The FTP options dialog: overwrite prompt, safe overwrite, LIST filter, the extensions sent as
// text, and the FTP and SOCKS proxies.
#include "remote/ftpsettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* AParent = nullptr);

    // Fills the fields from Settings.
    void ReadFrom(const TFtpSettings& Settings);
    // Stores the fields into Settings, all or nothing: false, with the page and the field of the
    // first port that is no whole number from 1 to 65535 shown and focused, when one is not
    // (an empty proxy port stores 0).
    bool WriteTo(TFtpSettings& Settings);
    // Whether both ports are whole numbers from 1 to 65535 or empty; otherwise the first bad
    // one is named in a warning box, shown on its page and panel, and focused.
    bool CheckPorts();

    QTabWidget* PageControl() const { return FPages; }
    QCheckBox* cbOverwritePrompt() const { return FcbOverwritePrompt; }
    QCheckBox* cbSafeOverwrite() const { return FcbSafeOverwrite; }
    QComboBox* edListFilter() const { return FedListFilter; }
    QLineEdit* edExtension() const { return FedExtension; }
    QListWidget* lbExtensions() const { return FlbExtensions; }
    QPushButton* btnAdd() const { return FbtnAdd; }
    QPushButton* btnRemove() const { return FbtnRemove; }
    QRadioButton* rbNoProxy() const { return FrbNoProxy; }
    QRadioButton* rbFtpProxy() const { return FrbFtpProxy; }
    QRadioButton* rbSocksProxy() const { return FrbSocksProxy; }
    QWidget* pnProxy() const { return FpnProxy; }
    QLineEdit* edProxyHost() const { return FedProxyHost; }
    QLineEdit* edProxyPort() const { return FedProxyPort; }
    QLineEdit* edProxyUser() const { return FedProxyUser; }
    QLineEdit* edProxyPassword() const { return FedProxyPassword; }
    QComboBox* cbxProxyType() const { return FcbxProxyType; }
    QWidget* pnSocks() const { return FpnSocks; }
    QLineEdit* edSocksHost() const { return FedSocksHost; }
    QLineEdit* edSocksPort() const { return FedSocksPort; }
    QRadioButton* rbSocks4() const { return FrbSocks4; }
    QRadioButton* rbSocks5() const { return FrbSocks5; }
    QCheckBox* cbSocksAuth() const { return FcbSocksAuth; }
    QLineEdit* edSocksUser() const { return FedSocksUser; }
    QLineEdit* edSocksPassword() const { return FedSocksPassword; }
    QPushButton* btnOK() const { return FbtnOK; }
    QPushButton* btnCancel() const { return FbtnCancel; }

private:
    void ProxyChanged();
    void SocksChanged();
    void AddExtension();
    void RemoveExtension();
    bool CheckPort(QLineEdit* Edit, QRadioButton* Radio);

    QTabWidget* FPages;
    QCheckBox* FcbOverwritePrompt;
    QCheckBox* FcbSafeOverwrite;
    QComboBox* FedListFilter;
    QLineEdit* FedExtension;
    QListWidget* FlbExtensions;
    QPushButton* FbtnAdd;
    QPushButton* FbtnRemove;
    QRadioButton* FrbNoProxy;
    QRadioButton* FrbFtpProxy;
    QRadioButton* FrbSocksProxy;
    QWidget* FpnProxy;
    QLineEdit* FedProxyHost;
    QLineEdit* FedProxyPort;
    QLineEdit* FedProxyUser;
    QLineEdit* FedProxyPassword;
    QComboBox* FcbxProxyType;
    QWidget* FpnSocks;
    QLineEdit* FedSocksHost;
    QLineEdit* FedSocksPort;
    QRadioButton* FrbSocks4;
    QRadioButton* FrbSocks5;
    QCheckBox* FcbSocksAuth;
    QLineEdit* FedSocksUser;
    QLineEdit* FedSocksPassword;
    QPushButton* FbtnOK;
    QPushButton* FbtnCancel;
};

// Shows TfrmOptions for FtpSettings and stores the values on OK (the store is written at
// shut-down or with the next change of the site list). Owner none means the main window. True
// on OK.
bool ShowFtpOptions(QWidget* Owner = nullptr);
