/*
 * Collects the settings of a remote connection and adapts its fields to the chosen server type. A
 * caller fills the widgets directly or calls SetQuick, runs the dialog, then takes the result from
 * ConnectionData; QuickConnectDialog wraps that whole sequence. On OK, accept settles the port and
 * stores the connection in the LastQuickConnect globals, from which SetQuick fills a later dialog.
 * The key passphrase has no widget: KeyFileChanged obtains it and keeps it in KeyPassPhrase.
 */
#include "remote/connectdialog.h"

#include "commands/userprompts.h"
#include "foundation/secretstore.h"
#include "shell/appfolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Shared by all dialogs of the process: accept writes both variables, and SetQuick reads the data
// only when this flag is set.
bool LastQuickConnectSet = false;
TFtpConnectionData LastQuickConnect;

namespace {

// The buddy link makes the caption's Alt shortcut move the focus to Field. The label is returned
// for callers that must enable or disable it along with the field.
QLabel* AddConnectRow(QGridLayout* Grid, int Row, const QString& Caption, QWidget* Field) {
    auto* label = new QLabel(Caption, Field->parentWidget());
    label->setBuddy(Field);
    Grid->addWidget(label, Row, 0);
    Grid->addWidget(Field, Row, 1);
    return label;
}

// Accepts ASCII digits only. An empty text counts as all digits, so accept tests for an empty port
// separately.
bool IsAllDigits(const QString& Text) {
    for (QChar c : Text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

TfrmConnect::TfrmConnect(QWidget* AParent, TKeyPassphrasePrompt Prompt)
    : QDialog(AParent), FPrompt(std::move(Prompt)) {
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("Connect"));

    FedLabel = new QLineEdit(this);
    FedLabel->setObjectName(QStringLiteral("edLabel"));
    FlbLabel = new QLabel(QStringLiteral("&Label:"), this);
    FlbLabel->setBuddy(FedLabel);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    // The list index doubles as the server type: UpdateGUI compares it with fstSFTP, and SetQuick
    // sets it from a stored type. A reordered list would break both.
    FcbxServerType = new QComboBox(panel);
    FcbxServerType->setObjectName(QStringLiteral("cbxServerType"));
    // In the order of TFtpServerType.
    FcbxServerType->addItems({QStringLiteral("FTP"), QStringLiteral("SFTP (SSH)"),
                              QStringLiteral("FTPS (TLS/SSL)"), QStringLiteral("FTPES (TLS/SSL)")});
    FedHost = new QLineEdit(panel);
    FedHost->setObjectName(QStringLiteral("edHost"));
    // Matches FTP, the entry selected at the start; ServerTypeChanged runs only once the user
    // picks a type.
    FedPort = new QLineEdit(QStringLiteral("21"), panel);
    FedPort->setObjectName(QStringLiteral("edPort"));
    // Five digits also keep the number small enough for toInt: the largest, 99999, still reaches
    // the range check in accept.
    FedPort->setMaxLength(5);
    FedPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), FedPort));
    FedUser = new QLineEdit(panel);
    FedUser->setObjectName(QStringLiteral("edUser"));
    FedPassword = new QLineEdit(panel);
    FedPassword->setObjectName(QStringLiteral("edPassword"));
    FedPassword->setEchoMode(QLineEdit::Password);
    FedKeyFile = new QLineEdit(panel);
    FedKeyFile->setObjectName(QStringLiteral("edKeyFile"));
    FbtnBrowse = new QPushButton(QStringLiteral("Browse..."), panel);
    FbtnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // Push buttons in a dialog are auto-default, so with the focus here Enter would press Browse
    // instead of Connect.
    FbtnBrowse->setAutoDefault(false);
    FcbPassive = new QCheckBox(QStringLiteral("P&assive Mode"), panel);
    FcbPassive->setObjectName(QStringLiteral("cbPassive"));
    FcbPassive->setChecked(true);
    FcbCompression = new QCheckBox(QStringLiteral("Co&mpression"), panel);
    FcbCompression->setObjectName(QStringLiteral("cbCompression"));
    FedInitialDir = new QLineEdit(panel);
    FedInitialDir->setObjectName(QStringLiteral("edInitialDir"));

    AddConnectRow(grid, 0, QStringLiteral("&Server Type:"), FcbxServerType);
    AddConnectRow(grid, 1, QStringLiteral("&Host:"), FedHost);
    AddConnectRow(grid, 2, QStringLiteral("P&ort:"), FedPort);
    AddConnectRow(grid, 3, QStringLiteral("&Username:"), FedUser);
    AddConnectRow(grid, 4, QStringLiteral("&Password:"), FedPassword);
    // Built by hand rather than with AddConnectRow, because the field shares its grid cell with
    // the Browse button.
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(FedKeyFile, 1);
    keyRow->addWidget(FbtnBrowse);
    auto* keyLabel = new QLabel(QStringLiteral("Key File:"), panel);
    keyLabel->setBuddy(FedKeyFile);
    grid->addWidget(keyLabel, 5, 0);
    grid->addLayout(keyRow, 5, 1);
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(FcbPassive);
    optionsRow->addWidget(FcbCompression);
    optionsRow->addStretch();
    grid->addLayout(optionsRow, 6, 1);
    FLabel2 = AddConnectRow(grid, 7, QStringLiteral("&Initial Dir:"), FedInitialDir);
    FLabel2->setObjectName(QStringLiteral("Label2"));

    FcbRememberDir = new QCheckBox(QStringLiteral("&Remember Last Directory"), this);
    FcbRememberDir->setObjectName(QStringLiteral("cbRememberDir"));
    FcbRememberDir->setChecked(true);
    // The toggled handler is connected further down, after the box is already checked, so the
    // matching disabled state is set by hand here.
    FLabel2->setEnabled(false);
    FedInitialDir->setEnabled(false);

    // A site's password is saved with it: the person sees where before typing it.
    FlbPasswordPlace = new QLabel(
        PortableMode ? QStringLiteral("A saved password is kept scrambled in the portable "
                                      "settings file beside the program.")
                     : SecretPlaceText(SecretPlace()),
        this);
    FlbPasswordPlace->setObjectName(QStringLiteral("lbPasswordPlace"));
    FlbPasswordPlace->setWordWrap(true);

    FlbTip = new QLabel(QStringLiteral("Quick Connect does not save FTP site info. To avoid "
                                       "re-entering the data, add FTP site."),
                        this);
    FlbTip->setObjectName(QStringLiteral("lbTip"));
    FlbTip->setWordWrap(true);
    FlbTip->hide();

    auto* buttons = new QDialogButtonBox(this);
    FbtnOK = buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    FbtnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    FbtnOK->setObjectName(QStringLiteral("btnOK"));
    FbtnCancel->setObjectName(QStringLiteral("btnCancel"));
    FbtnOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmConnect::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmConnect::reject);

    auto* labelRow = new QGridLayout;
    labelRow->addWidget(FlbLabel, 0, 0);
    labelRow->addWidget(FedLabel, 0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(labelRow);
    layout->addWidget(panel);
    layout->addWidget(FlbPasswordPlace);
    layout->addWidget(FcbRememberDir);
    layout->addWidget(FlbTip);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumWidth(380);

    // activated reports a choice by the user, not setCurrentIndex. Code that selects a type
    // therefore keeps the port it sets, but must refresh the enabled fields itself.
    connect(FcbxServerType, &QComboBox::activated, this, &TfrmConnect::ServerTypeChanged);
    connect(FedHost, &QLineEdit::textChanged, this, &TfrmConnect::UpdateOK);
    connect(FedLabel, &QLineEdit::textChanged, this, &TfrmConnect::UpdateOK);
    // Remembering the last directory and giving a fixed initial one exclude each other, so the
    // field and its caption are enabled only while the box is unchecked.
    connect(FcbRememberDir, &QCheckBox::toggled, this, [this](bool Checked) {
        FLabel2->setEnabled(!Checked);
        FedInitialDir->setEnabled(!Checked);
    });
    connect(FbtnBrowse, &QPushButton::clicked, this, &TfrmConnect::Browse);
    // Checked when the person leaves the box, not at every letter typed: a prefix of the path
    // can be another key file ("id_rsa" on the way to "id_rsa_work").
    connect(FedKeyFile, &QLineEdit::editingFinished, this, &TfrmConnect::KeyFileChanged);
    // No signal has fired yet for the initial values: with the host empty Connect starts disabled,
    // and the SFTP fields start disabled for FTP.
    UpdateOK();
    UpdateGUI();
}

// A caller may have selected the server type through cbxServerType() since construction, which
// does not run ServerTypeChanged, so the enabled states are brought up to date before display.
void TfrmConnect::showEvent(QShowEvent* Event) {
    UpdateGUI();
    QDialog::showEvent(Event);
}

// Only enabled states change; values in disabled fields stay, and ConnectionData still returns
// them. Going from SFTP to FTP and back therefore loses no key file path.
void TfrmConnect::UpdateGUI() {
    const bool sftp = FcbxServerType->currentIndex() == fstSFTP;
    FcbPassive->setEnabled(!sftp);
    FcbCompression->setEnabled(sftp);
    FedKeyFile->setEnabled(sftp);
    FbtnBrowse->setEnabled(sftp);
}

// Picking a type replaces whatever port was typed with that type's default.
void TfrmConnect::ServerTypeChanged(int Index) {
    FedPort->setText(QString::number(DefaultPort(ServerTypeFromStored(Index))));
    UpdateGUI();
}

void TfrmConnect::UpdateOK() {
    // Trimmed as in ConnectionData, so a host of blanks alone cannot be accepted with the button.
    FbtnOK->setEnabled(!FedHost->text().trimmed().isEmpty());
}

// Asks nothing while Updating is set or when the path is empty, a folder or not found. Otherwise
// the passphrase held so far is passed along with the file, and the result replaces it.
void TfrmConnect::KeyFileChanged() {
    if (Updating)
        return;
    const QString file = FedKeyFile->text();
    if (!QFileInfo(file).isFile())
        return;
    KeyPassPhrase = GetKeyPassphrase(file, KeyPassPhrase, FPrompt);
}

void TfrmConnect::Browse() {
    const QString file = QFileDialog::getOpenFileName(this, QString(), FedKeyFile->text(),
                                                      QStringLiteral("All files (*)"));
    if (file.isEmpty())
        return;
    FedKeyFile->setText(file);
    // setText does not emit editingFinished, so the check is run directly for the chosen file.
    KeyFileChanged();
}

void TfrmConnect::SetQuick() {
    setWindowTitle(QStringLiteral("Quick Connect"));
    FbtnOK->setText(QStringLiteral("Connect"));
    FlbLabel->hide();
    FedLabel->hide();
    FcbRememberDir->hide();
    // The box starts checked, so this emits toggled, and the handler enables the initial directory
    // field that Quick Connect needs.
    FcbRememberDir->setChecked(false);
    FlbPasswordPlace->hide();
    FlbTip->show();
    if (!LastQuickConnectSet)
        return;
    // Does not trigger ServerTypeChanged, so the port is filled in next and UpdateGUI is called at
    // the end.
    FcbxServerType->setCurrentIndex(LastQuickConnect.ServerType);
    // A remembered port 0 leaves the remembered type's own port, not the one of FTP.
    FedPort->setText(QString::number(LastQuickConnect.Port != 0
                                         ? LastQuickConnect.Port
                                         : DefaultPort(LastQuickConnect.ServerType)));
    FedHost->setText(LastQuickConnect.Server);
    FedUser->setText(LastQuickConnect.Username);
    Updating = true;
    FedKeyFile->setText(LastQuickConnect.KeyFile);
    // Must be cleared before the call below, which would otherwise return at once. That call is
    // needed because the memory holds the key file's path but not its passphrase.
    Updating = false;
    KeyFileChanged();
    FcbPassive->setChecked(LastQuickConnect.Passive);
    FcbCompression->setChecked(LastQuickConnect.Compression);
    UpdateGUI();
}

// The host is trimmed, while user name, password and key file are taken exactly as typed, since
// blanks may belong to them. An empty port text converts to 0 and so becomes the type's default.
TFtpConnectionData TfrmConnect::ConnectionData() const {
    TFtpConnectionData data;
    data.ServerType = ServerTypeFromStored(FcbxServerType->currentIndex());
    data.Server = FedHost->text().trimmed();
    data.Port = FedPort->text().toInt();
    if (data.Port <= 0)
        data.Port = DefaultPort(data.ServerType);
    data.Username = FedUser->text();
    data.Password = FedPassword->text();
    data.Passive = FcbPassive->isChecked();
    data.Compression = FcbCompression->isChecked();
    data.KeyFile = FedKeyFile->text();
    data.KeyPassPhrase = KeyPassPhrase;
    return data;
}

void TfrmConnect::accept() {
    const TFtpServerType type = ServerTypeFromStored(FcbxServerType->currentIndex());
    const QString port = FedPort->text();
    // A port the box could not have taken from the keyboard (set by a caller, pasted past the
    // validator) reads as the server type's own port, not as the FTP one.
    const bool remember = IsAllDigits(port);
    // Three cases: an empty port becomes the default and the connection is remembered; a text with
    // other characters becomes the default but is not remembered; digits are kept, with 70000,
    // say, refused and the dialog left open. A typed 0 passes, and ConnectionData later turns it
    // into the default.
    if (!remember || port.isEmpty()) {
        FedPort->setText(QString::number(DefaultPort(type)));
    } else if (port.toInt() > 65535) {
        QApplication::beep();
        FedPort->setFocus();
        FedPort->selectAll();
        return;
    }
    if (FedLabel->text().isEmpty())
        FedLabel->setText(FedHost->text());
    if (remember) {
        LastQuickConnectSet = true;
        // Starting from a fresh value drops everything of the earlier connection, and the password
        // and key passphrase are not copied in below.
        LastQuickConnect = TFtpConnectionData();
        LastQuickConnect.ServerType = type;
        LastQuickConnect.Server = FedHost->text().trimmed();
        // Read from the field again, not from port, because an empty text has been replaced by the
        // default above.
        LastQuickConnect.Port = FedPort->text().toInt();
        LastQuickConnect.Username = FedUser->text();
        LastQuickConnect.KeyFile = FedKeyFile->text();
        LastQuickConnect.Passive = FcbPassive->isChecked();
        LastQuickConnect.Compression = FcbCompression->isChecked();
    }
    QDialog::accept();
}

bool QuickConnectDialog(QWidget* Owner, TFtpConnectionData& Data, QString& InitialDir,
                        const TKeyPassphrasePrompt& Prompt) {
    TfrmConnect dialog(Owner, Prompt);
    dialog.SetQuick();
    dialog.edInitialDir()->setText(InitialDir);
    // The widgets keep their contents after the dialog closes, so the values are read here, before
    // dialog goes out of scope. Returning early on anything but Accepted is what leaves the
    // caller's variables unchanged.
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    Data = dialog.ConnectionData();
    InitialDir = dialog.edInitialDir()->text();
    return true;
}
