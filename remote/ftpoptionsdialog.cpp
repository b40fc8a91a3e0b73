/*
 * Builds a three-page options dialog in code, fills its widgets from a TFtpSettings and writes
 * them back. The widgets hold the edits while the dialog is open, so Cancel leaves the settings as
 * they were. ShowFtpOptions drives it: ReadFrom, the modal loop, then WriteTo, with OK closing the
 * dialog only once both ports pass CheckPorts. The proxy radio buttons decide which of two panels
 * is visible, and the SOCKS version decides whether authentication can be ticked.
 */
#include "remote/ftpoptionsdialog.h"

#include "shell/constants.h"
#include "shell/larkwell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* NewEdit(QWidget* Parent, const char* Name) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    return edit;
}

// The label takes the field's parent, so a caption in the FTP or SOCKS panel disappears with that
// panel. As the label's buddy, the field gets the focus from the shortcut letter after the
// ampersand. Both panels use H, O, S and P, which do not clash because ProxyChanged shows at most
// one panel.
void AddOptionsRow(QGridLayout* Grid, int Row, const QString& Caption, QWidget* Field) {
    auto* label = new QLabel(Caption, Field->parentWidget());
    label->setBuddy(Field);
    Grid->addWidget(label, Row, 0);
    Grid->addWidget(Field, Row, 1);
}

// Zero and negative ports become an empty box, which PortOf reads back as 0. A literal "0" must
// not be shown here, since PortOf refuses it.
QString PortText(int Port) {
    return Port > 0 ? QString::number(Port) : QString();
}

// A port as stored: an empty box is 0 (none); -1 for anything but a whole number up to 65535.
int PortOf(const QLineEdit* Edit) {
    const QString text = Edit->text().trimmed();
    if (text.isEmpty())
        return 0;
    // Only the digits 0 to 9 pass, so "+21", which toInt would accept as 21, is refused, as is "2
    // 1".
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    // toInt gives 0 for a number too large for an int, so an overflow fails the range test below
    // just as 0 and 65536 do.
    const int value = text.toInt();
    return value >= 1 && value <= 65535 ? value : -1;
}

} // namespace

TfrmOptions::TfrmOptions(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl"));

    // The page starts without a parent; addTab hands it to FPages, so it and its children are
    // destroyed with the dialog.
    auto* general = new QWidget;
    FcbOverwritePrompt = new QCheckBox(QStringLiteral("&Display Overwrite prompt"), general);
    FcbOverwritePrompt->setObjectName(QStringLiteral("cbOverwritePrompt"));
    FcbSafeOverwrite = new QCheckBox(QStringLiteral("&Use safe overwrite"), general);
    FcbSafeOverwrite->setObjectName(QStringLiteral("cbSafeOverwrite"));
    FedListFilter = new QComboBox(general);
    FedListFilter->setObjectName(QStringLiteral("edListFilter"));
    // The two entries are only suggestions and other text can be typed, which is why ReadFrom uses
    // setEditText and WriteTo uses currentText rather than an index.
    FedListFilter->setEditable(true);
    FedListFilter->addItems({QStringLiteral("-al"), QStringLiteral("-a")});
    auto* generalGrid = new QGridLayout(general);
    generalGrid->addWidget(FcbOverwritePrompt, 0, 0, 1, 2);
    generalGrid->addWidget(FcbSafeOverwrite, 1, 0, 1, 2);
    AddOptionsRow(generalGrid, 2, QStringLiteral("&LIST Filter:"), FedListFilter);
    generalGrid->setRowStretch(3, 1);
    FPages->addTab(general, QStringLiteral("General"));

    auto* transfer = new QWidget;
    auto* ascii = new QGroupBox(QStringLiteral("ASCII Extensions"), transfer);
    auto* note = new QLabel(QStringLiteral("Only files with the following extensions will be "
                                           "transferred in ASCII mode."),
                            ascii);
    note->setWordWrap(true);
    FedExtension = NewEdit(ascii, "edExtension");
    FlbExtensions = new QListWidget(ascii);
    FlbExtensions->setObjectName(QStringLiteral("lbExtensions"));
    FbtnAdd = new QPushButton(QStringLiteral("Add"), ascii);
    FbtnAdd->setObjectName(QStringLiteral("btnAdd"));
    FbtnRemove = new QPushButton(QStringLiteral("Remove"), ascii);
    FbtnRemove->setObjectName(QStringLiteral("btnRemove"));
    // Push buttons in a dialog are auto-default, so either of these could become the one that
    // Enter presses; with this off, Enter stays with OK.
    FbtnAdd->setAutoDefault(false);
    FbtnRemove->setAutoDefault(false);
    auto* asciiGrid = new QGridLayout(ascii);
    asciiGrid->addWidget(note, 0, 0, 1, 2);
    asciiGrid->addWidget(FedExtension, 1, 0);
    asciiGrid->addWidget(FbtnAdd, 1, 1);
    asciiGrid->addWidget(FlbExtensions, 2, 0);
    asciiGrid->addWidget(FbtnRemove, 2, 1, Qt::AlignTop);
    auto* transferLayout = new QVBoxLayout(transfer);
    transferLayout->addWidget(ascii);
    FPages->addTab(transfer, QStringLiteral("Transfer Mode"));

    auto* proxy = new QWidget;
    // Radio buttons exclude one another among children of one parent. These three share the page
    // while the SOCKS versions share FpnSocks, so picking a version does not clear the proxy
    // choice.
    FrbNoProxy = new QRadioButton(QStringLiteral("Direct Connection"), proxy);
    FrbFtpProxy = new QRadioButton(QStringLiteral("Use FTP Proxy"), proxy);
    FrbSocksProxy = new QRadioButton(QStringLiteral("Use SOCKS Proxy"), proxy);
    FrbNoProxy->setObjectName(QStringLiteral("rbNoProxy"));
    FrbFtpProxy->setObjectName(QStringLiteral("rbFtpProxy"));
    FrbSocksProxy->setObjectName(QStringLiteral("rbSocksProxy"));
    FrbNoProxy->setChecked(true);

    FpnProxy = new QWidget(proxy);
    FpnProxy->setObjectName(QStringLiteral("pnProxy"));
    FedProxyHost = NewEdit(FpnProxy, "edProxyHost");
    FedProxyPort = NewEdit(FpnProxy, "edProxyPort");
    // Five characters are enough for 65535; a value such as 70000 still fits and is left for
    // PortOf to refuse.
    FedProxyPort->setMaxLength(5);
    FedProxyUser = NewEdit(FpnProxy, "edProxyUser");
    FedProxyPassword = NewEdit(FpnProxy, "edProxyPassword");
    FedProxyPassword->setEchoMode(QLineEdit::Password);
    FcbxProxyType = new QComboBox(FpnProxy);
    FcbxProxyType->setObjectName(QStringLiteral("cbxProxyType"));
    // In the order of TFtpProxyType from proxUserSite.
    FcbxProxyType->addItems(
        {QStringLiteral("USER user@site"), QStringLiteral("SITE site"), QStringLiteral("OPEN site"),
         QStringLiteral("USER user@proxyuser@site"), QStringLiteral("Transparent")});
    auto* proxyGrid = new QGridLayout(FpnProxy);
    proxyGrid->setContentsMargins(0, 0, 0, 0);
    AddOptionsRow(proxyGrid, 0, QStringLiteral("&Host:"), FedProxyHost);
    AddOptionsRow(proxyGrid, 1, QStringLiteral("P&ort:"), FedProxyPort);
    AddOptionsRow(proxyGrid, 2, QStringLiteral("U&sername:"), FedProxyUser);
    AddOptionsRow(proxyGrid, 3, QStringLiteral("&Password:"), FedProxyPassword);
    AddOptionsRow(proxyGrid, 4, QStringLiteral("&Auth Type:"), FcbxProxyType);

    FpnSocks = new QWidget(proxy);
    FpnSocks->setObjectName(QStringLiteral("pnSocks"));
    FedSocksHost = NewEdit(FpnSocks, "edSocksHost");
    FedSocksPort = NewEdit(FpnSocks, "edSocksPort");
    FedSocksPort->setMaxLength(5);
    FrbSocks4 = new QRadioButton(QStringLiteral("SOCKS &4"), FpnSocks);
    FrbSocks5 = new QRadioButton(QStringLiteral("SOCKS &5"), FpnSocks);
    FrbSocks4->setObjectName(QStringLiteral("rbSocks4"));
    FrbSocks5->setObjectName(QStringLiteral("rbSocks5"));
    FrbSocks4->setChecked(true);
    FcbSocksAuth = new QCheckBox(QStringLiteral("Use &Authentication"), FpnSocks);
    FcbSocksAuth->setObjectName(QStringLiteral("cbSocksAuth"));
    FedSocksUser = NewEdit(FpnSocks, "edSocksUser");
    FedSocksPassword = NewEdit(FpnSocks, "edSocksPassword");
    FedSocksPassword->setEchoMode(QLineEdit::Password);
    auto* versions = new QHBoxLayout;
    versions->addWidget(FrbSocks4);
    versions->addWidget(FrbSocks5);
    auto* socksGrid = new QGridLayout(FpnSocks);
    socksGrid->setContentsMargins(0, 0, 0, 0);
    AddOptionsRow(socksGrid, 0, QStringLiteral("&Host:"), FedSocksHost);
    AddOptionsRow(socksGrid, 1, QStringLiteral("P&ort:"), FedSocksPort);
    socksGrid->addWidget(new QLabel(QStringLiteral("Socks Version:"), FpnSocks), 2, 0);
    socksGrid->addLayout(versions, 2, 1);
    socksGrid->addWidget(FcbSocksAuth, 3, 1);
    AddOptionsRow(socksGrid, 4, QStringLiteral("U&sername:"), FedSocksUser);
    AddOptionsRow(socksGrid, 5, QStringLiteral("&Password:"), FedSocksPassword);

    auto* proxyLayout = new QVBoxLayout(proxy);
    proxyLayout->addWidget(FrbNoProxy);
    proxyLayout->addWidget(FrbFtpProxy);
    proxyLayout->addWidget(FrbSocksProxy);
    proxyLayout->addWidget(FpnProxy);
    proxyLayout->addWidget(FpnSocks);
    proxyLayout->addStretch();
    // This has to stay the third page, because CheckPort selects it by index 2.
    FPages->addTab(proxy, QStringLiteral("Proxy"));

    auto* buttons = new QDialogButtonBox(this);
    FbtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    FbtnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    FbtnOK->setObjectName(QStringLiteral("btnOK"));
    FbtnCancel->setObjectName(QStringLiteral("btnCancel"));
    FbtnOK->setDefault(true);
    // The signal is not tied straight to accept: a bad port keeps the dialog open with everything
    // typed still in place.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (CheckPorts())
            QDialog::accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addWidget(buttons);

    for (QRadioButton* radio : {FrbNoProxy, FrbFtpProxy, FrbSocksProxy})
        connect(radio, &QRadioButton::toggled, this, [this](bool On) {
            // One change of choice raises two toggles, from the button going off and from the
            // button going on. Acting on the second alone runs ProxyChanged once, with the new
            // choice in place.
            if (On)
                ProxyChanged();
        });
    // FrbSocks5 changes state on a switch in either direction, so watching it alone covers both
    // versions.
    connect(FrbSocks5, &QRadioButton::toggled, this, &TfrmOptions::SocksChanged);
    connect(FbtnAdd, &QPushButton::clicked, this, &TfrmOptions::AddExtension);
    connect(FbtnRemove, &QPushButton::clicked, this, &TfrmOptions::RemoveExtension);
    // Direct Connection was checked before the signals were connected, so no toggle has hidden the
    // panels yet.
    ProxyChanged();
}

// With Direct Connection both panels are hidden. Hidden fields keep their text, and WriteTo stores
// them whichever proxy is chosen.
void TfrmOptions::ProxyChanged() {
    FpnProxy->setVisible(FrbFtpProxy->isChecked());
    FpnSocks->setVisible(FrbSocksProxy->isChecked());
    if (FrbSocksProxy->isChecked())
        SocksChanged();
}

// SOCKS 4 clears the tick as well as disabling the box, so WriteTo then stores SocksAuth as false.
// Going back to SOCKS 5 enables the box but does not bring the tick back.
void TfrmOptions::SocksChanged() {
    if (FrbSocks4->isChecked())
        FcbSocksAuth->setChecked(false);
    FcbSocksAuth->setEnabled(!FrbSocks4->isChecked());
}

// Keeps the list sorted and free of duplicates, both without regard to case; ReadFrom relies on
// this too. An extension already listed leaves the list and the typed text alone.
void TfrmOptions::AddExtension() {
    const QString text = FedExtension->text();
    if (text.isEmpty())
        return;
    int at = 0;
    for (; at < FlbExtensions->count(); ++at) {
        const int order =
            QString::compare(FlbExtensions->item(at)->text(), text, Qt::CaseInsensitive);
        if (order == 0)
            return;
        // This is the first item that sorts after the new one: with css and txt listed, HTM stops
        // at txt and goes in at 1. If none does, the loop ends at count() and the text is
        // appended.
        if (order > 0)
            break;
    }
    FlbExtensions->insertItem(at, text);
    FedExtension->clear();
    FedExtension->setFocus();
}

void TfrmOptions::RemoveExtension() {
    const QList<QListWidgetItem*> selected = FlbExtensions->selectedItems();
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    if (!selected.isEmpty())
        delete selected.first();
    FlbExtensions->setFocus();
}

void TfrmOptions::ReadFrom(const TFtpSettings& Settings) {
    FlbExtensions->clear();
    FedExtension->clear();
    // Each piece goes through AddExtension as if typed, which sorts it in: "txt,,HTM, css" is
    // listed as css, HTM, txt, and WriteTo stores "css,HTM,txt".
    for (const QString& ext : Settings.AsciiExts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        FedExtension->setText(ext.trimmed());
        AddExtension();
    }
    FcbOverwritePrompt->setChecked(Settings.OverwritePrompt);
    FcbSafeOverwrite->setChecked(Settings.SafeOverwrite);
    FedListFilter->setEditText(Settings.ListFilter);
    (Settings.UseProxy == 1   ? FrbFtpProxy
     : Settings.UseProxy == 2 ? FrbSocksProxy
                              : FrbNoProxy)
        ->setChecked(true);
    FedProxyHost->setText(Settings.ProxyHost);
    FedProxyPort->setText(PortText(Settings.ProxyPort));
    FedProxyUser->setText(Settings.ProxyUser);
    FedProxyPassword->setText(Settings.ProxyPassword);
    // The box counts from 0 and the stored type from 1, so type 3 selects index 2, "OPEN site".
    // The bounds keep an out-of-range type on one of the five entries.
    FcbxProxyType->setCurrentIndex(qBound(0, int(Settings.ProxyType) - 1, 4));
    FedSocksHost->setText(Settings.SocksHost);
    FedSocksPort->setText(PortText(Settings.SocksPort));
    FedSocksUser->setText(Settings.SocksUser);
    FedSocksPassword->setText(Settings.SocksPassword);
    FcbSocksAuth->setChecked(Settings.SocksAuth);
    (Settings.SocksType == proxSocks4 ? FrbSocks4 : FrbSocks5)->setChecked(true);
    // Checking a button that is already checked raises no toggle, so the panels are brought into
    // line here in any case.
    ProxyChanged();
}

// Returns true without touching the dialog when the port is empty or valid. Radio is the proxy
// choice whose panel holds Edit.
bool TfrmOptions::CheckPort(QLineEdit* Edit, QRadioButton* Radio) {
    if (PortOf(Edit) >= 0)
        return true;
    // The field may sit on a hidden panel: show the panel it belongs to.
    FPages->setCurrentIndex(2);
    // The toggle runs ProxyChanged, which makes the panel visible; without it the focus set below
    // would go to a hidden field.
    Radio->setChecked(true);
    QMessageBox::warning(this, AppTitle,
                         QStringLiteral("'%1' is not a valid port number. Type a whole number "
                                        "from 1 to 65535.")
                             .arg(Edit->text()));
    Edit->setFocus();
    Edit->selectAll();
    return false;
}

// The second port is not looked at once the first fails, so the person gets one warning at a time.
bool TfrmOptions::CheckPorts() {
    return CheckPort(FedProxyPort, FrbFtpProxy) && CheckPort(FedSocksPort, FrbSocksProxy);
}

bool TfrmOptions::WriteTo(TFtpSettings& Settings) {
    // Every port first: a refusal leaves the settings as they were.
    if (!CheckPorts())
        return false;
    QStringList exts;
    for (int i = 0; i < FlbExtensions->count(); ++i)
        exts.append(FlbExtensions->item(i)->text());
    Settings.AsciiExts = exts.join(QLatin1Char(','));
    Settings.OverwritePrompt = FcbOverwritePrompt->isChecked();
    Settings.SafeOverwrite = FcbSafeOverwrite->isChecked();
    Settings.ListFilter = FedListFilter->currentText();
    // The same coding as in ReadFrom: 1 is the FTP proxy, 2 the SOCKS proxy and 0 a direct
    // connection.
    Settings.UseProxy = FrbFtpProxy->isChecked() ? 1 : FrbSocksProxy->isChecked() ? 2 : 0;
    Settings.ProxyHost = FedProxyHost->text();
    Settings.ProxyPort = PortOf(FedProxyPort);
    Settings.ProxyUser = FedProxyUser->text();
    Settings.ProxyPassword = FedProxyPassword->text();
    // Undoes the shift made in ReadFrom: index 2 is passed on as 3.
    Settings.ProxyType = ProxyTypeFromStored(FcbxProxyType->currentIndex() + 1);
    Settings.SocksHost = FedSocksHost->text();
    Settings.SocksPort = PortOf(FedSocksPort);
    Settings.SocksUser = FedSocksUser->text();
    Settings.SocksPassword = FedSocksPassword->text();
    Settings.SocksAuth = FcbSocksAuth->isChecked();
    Settings.SocksType = FrbSocks4->isChecked() ? proxSocks4 : proxSocks5;
    return true;
}

bool ShowFtpOptions(QWidget* Owner) {
    if (!Owner)
        Owner = TLarkwell::MainForm();
    TfrmOptions dialog(Owner);
    dialog.ReadFrom(FtpSettings);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // WriteTo checks the ports again, but the fields have not changed since OK passed the same
    // check.
    return dialog.WriteTo(FtpSettings);
}
