/*
 * Asks for a folder mapping and returns it in the form in which mappings are stored.
 * EditFolderMapping copies the caller's two strings into a TfmAddMapping, runs it modally, and on
 * OK copies the fields back and passes them through NormaliseFolderMapping. The dialog itself does
 * no normalising, so its fields hold the text as typed or browsed. Both browse buttons fill the
 * same path field, and its text alone decides whether OK is enabled.
 */
#include "remote/foldermappingdialog.h"

#include "commands/featureservices.h"
#include "commands/userprompts.h"
#include "foundation/proclib.h"
#include "platform/userinterface.h"
#include "remote/browseftpwindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// A path that starts with ftp in any letter case is handled as a remote reference, all others as
// local folders. A reference ending in Shop| ends in Shop/ afterwards, and one ending in img ends
// in img/; a web path /img becomes /img/. FTP and web paths already in this form come out
// unchanged.
void NormaliseFolderMapping(QString& Path, QString& WebPath) {
    if (Path.startsWith(QStringLiteral("ftp"), Qt::CaseInsensitive)) {
        // The bar is replaced before the slash test, so that test then finds a slash and adds no
        // second one.
        if (Path.endsWith(u'|'))
            Path[Path.size() - 1] = u'/';
        if (!Path.endsWith(u'/'))
            Path += u'/';
    } else {
        Path = IncludeTrailingSlash(Path);
    }
    if (WebPath.isEmpty())
        WebPath = QStringLiteral("/");
    else if (!WebPath.endsWith(u'/'))
        WebPath += u'/';
}

TfmAddMapping::TfmAddMapping(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("fmAddMapping"));
    setWindowTitle(QStringLiteral("Add Folder Mapping"));
    resize(520, 150);
    edtPath = new QLineEdit(this);
    edtWebPath = new QLineEdit(this);
    auto* lblPath = new QLabel(QStringLiteral("&Local or FTP Path:"), this);
    auto* lblWeb = new QLabel(QStringLiteral("&Web Server Path:"), this);
    lblPath->setBuddy(edtPath);
    lblWeb->setBuddy(edtWebPath);
    btnLocal = new QToolButton(this);
    btnLocal->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    btnLocal->setToolTip(QStringLiteral("Local Folder"));
    btnFtp = new QToolButton(this);
    btnFtp->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    btnFtp->setToolTip(QStringLiteral("FTP Folder"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Otherwise Cancel would become the default button while it has the focus, and Enter would
    // cancel instead of confirming.
    btnCancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(lblPath, 0, 0, 1, 3);
    grid->addWidget(edtPath, 1, 0);
    grid->addWidget(btnLocal, 1, 1);
    grid->addWidget(btnFtp, 1, 2);
    grid->addWidget(lblWeb, 2, 0, 1, 3);
    grid->addWidget(edtWebPath, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(btnLocal, &QToolButton::clicked, this, [this] { BrowseLocalFolder(); });
    connect(btnFtp, &QToolButton::clicked, this, [this] { BrowseFtpFolderReference(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // An empty path would become "/" and send every local file to the web server.
    const auto enableOk = [this] { btnOk->setEnabled(!edtPath->text().trimmed().isEmpty()); };
    connect(edtPath, &QLineEdit::textChanged, this, enableOk);
    // No textChanged has fired for the empty field, so the first state is set by hand.
    // EditFolderMapping fills in the path afterwards, and that signal enables OK for an existing
    // mapping.
    enableOk();
}

void TfmAddMapping::BrowseLocalFolder() {
    QString folder = edtPath->text();
    if (BrowseForFolder(folder,
                        QStringLiteral("Please select a local folder for mapping to web server "
                                       "path."),
                        false))
        edtPath->setText(folder);
    edtPath->setFocus();
}

void TfmAddMapping::BrowseFtpFolderReference() {
    QString name;
    // A mapping is matched against remote document names, and a quick connection's documents
    // are named after it too: every connection is offered.
    if (BrowseFtpFolder(name, false))
        edtPath->setText(name);
    // Sites may have been added in the window.
    RemoteSites().RefreshFtpConnections();
}

bool EditFolderMapping(QWidget* Owner, QString& Path, QString& WebPath) {
    TfmAddMapping dialog(Owner);
    dialog.PathEdit()->setText(Path);
    dialog.WebPathEdit()->setText(WebPath);
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    Path = dialog.PathEdit()->text();
    WebPath = dialog.WebPathEdit()->text();
    NormaliseFolderMapping(Path, WebPath);
    return true;
}
