/*
 * Shows three fields of AppSettings, FilexFilter, FilexTreeRoot and ShowHiddenFiles, as a form and
 * writes them back on OK. The constructor builds the controls and loads the settings into them;
 * accept is the one place here that stores, so Cancel changes nothing. The tree root is a single
 * string behind three radio buttons: empty for My Computer, the word Desktop for the desktop, and
 * otherwise a folder path. The constructor and accept must agree on that coding.
 */
#include "remote/filexsettingsdialog.h"

#include "platform/userinterface.h"
#include "shell/globalsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfmFilexSettings::TfmFilexSettings(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmFilexSettings"));
    setWindowTitle(QStringLiteral("File Explorer Settings"));
    auto* root = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral("Folder Tree Root"), this);
    auto* grid = new QGridLayout(group);
    rbMyComputer = new QRadioButton(QStringLiteral("&My Computer"), group);
    rbDesktop = new QRadioButton(QStringLiteral("&Desktop"), group);
    rbCustom = new QRadioButton(QStringLiteral("&Custom Folder:"), group);
    edCustomFolder = new QLineEdit(group);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), group);
    browse->setToolTip(QStringLiteral("Local Folder"));
    grid->addWidget(rbMyComputer, 0, 0, 1, 3);
    grid->addWidget(rbDesktop, 1, 0, 1, 3);
    grid->addWidget(rbCustom, 2, 0);
    grid->addWidget(edCustomFolder, 2, 1);
    grid->addWidget(browse, 2, 2);
    root->addWidget(group);

    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("&Show Files of Type:"), this);
    cbxFilter = new QComboBox(this);
    // Editable, so the entries are suggestions: accept stores the text as it stands, including
    // masks typed by hand.
    cbxFilter->setEditable(true);
    cbxFilter->addItems({
        QStringLiteral("*"),
        QStringLiteral("*.htm;*.html;*.css;*.js;*.php;*.php3;*.asp;*.aspx;*.txt;*.inc;"),
        QStringLiteral(
            "*.htm;*.html;*.css;*.js;*.php;*.php3;*.asp;*.aspx;*.txt;*.inc;*.gif;*.jpg;*.png;"),
        QStringLiteral("*.gif;*.jpg;*.png;"),
        QStringLiteral("*.htm;*.html;*.php;*.php3;*.asp;*.aspx;"),
    });
    cbxFilter->setMinimumWidth(260);
    filterLabel->setBuddy(cbxFilter);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(cbxFilter, 1);
    root->addLayout(filterRow);

    chkHidden = new QCheckBox(QStringLiteral("S&how Hidden Files and Folders"), this);
    root->addWidget(chkHidden);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmFilexSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &TfmFilexSettings::BrowseClick);
    // The clicked signal comes from the user's action and not from setChecked, so loading a custom
    // root below does not move the focus.
    connect(rbCustom, &QRadioButton::clicked, this, [this] { edCustomFolder->setFocus(); });

    cbxFilter->setCurrentText(AppSettings.FilexFilter);
    const QString treeRoot = AppSettings.FilexTreeRoot;
    if (treeRoot.isEmpty()) {
        rbMyComputer->setChecked(true);
    } else if (treeRoot == u"Desktop") {
        rbDesktop->setChecked(true);
    } else {
        rbCustom->setChecked(true);
        edCustomFolder->setText(treeRoot);
    }
    chkHidden->setChecked(AppSettings.ShowHiddenFiles);
}

// The folder starts as the field's text and comes back through the same variable when one is
// chosen. Checking rbCustom with it matters, since accept ignores the field while another root is
// checked.
void TfmFilexSettings::BrowseClick() {
    QString folder = edCustomFolder->text();
    if (BrowseForFolder(folder, QStringLiteral("Select Folder:"), true)) {
        edCustomFolder->setText(folder);
        rbCustom->setChecked(true);
    }
    edCustomFolder->setFocus();
}

void TfmFilexSettings::accept() {
    AppSettings.FilexFilter = cbxFilter->currentText();
    // The radio buttons of one group exclude each other and the constructor checks one, so the
    // last branch means rbCustom.
    if (rbMyComputer->isChecked()) {
        AppSettings.FilexTreeRoot.clear();
    } else if (rbDesktop->isChecked()) {
        AppSettings.FilexTreeRoot = QStringLiteral("Desktop");
    } else {
        // A folder that does not exist leaves the root as it was.
        const QString folder = edCustomFolder->text().trimmed();
        // The test also refuses a path that names a file. With Desktop stored and a missing folder
        // typed, Desktop stays, while the other two settings are still saved and the dialog
        // closes.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            AppSettings.FilexTreeRoot = folder;
    }
    AppSettings.ShowHiddenFiles = chkHidden->isChecked();
    QDialog::accept();
}
