/*
 * Fills the dialog from the global settings when it is built and writes them back only through
 * StoreSettings, which OK and Run call before they accept; Cancel rejects and leaves the settings
 * as they were. Until then the edits live in the controls alone. Run also raises FlagRun, which is
 * how a caller tells it from OK, as both end with the same accepted result. The guide opener is a
 * free function, so it can be used without a dialog.
 */
#include "debugger/dbgsettings.h"

#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

TfmDbgSettings::TfmDbgSettings(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmDbgSettings"));
    setWindowTitle(QStringLiteral("Debugger Settings"));
    auto* column = new QVBoxLayout(this);

    auto* output = new QGroupBox(QStringLiteral("Output"), this);
    auto* outputColumn = new QVBoxLayout(output);
    // The three buttons need no button group: radio buttons with the same parent exclude one
    // another, and the group box is that parent.
    rbOpenInEditor = new QRadioButton(QStringLiteral("Open output in editor"), output);
    rbShowInBrowser = new QRadioButton(QStringLiteral("Display output in Web browser"), output);
    rbNoOutput = new QRadioButton(QStringLiteral("Do not display output"), output);
    rbOpenInEditor->setObjectName(QStringLiteral("rbOpenInEditor"));
    rbShowInBrowser->setObjectName(QStringLiteral("rbShowInBrowser"));
    rbNoOutput->setObjectName(QStringLiteral("rbNoOutput"));
    for (QRadioButton* b : {rbOpenInEditor, rbShowInBrowser, rbNoOutput})
        outputColumn->addWidget(b);
    column->addWidget(output);

    auto* parameters = new QGroupBox(QStringLiteral("Parameters"), this);
    auto* parametersForm = new QFormLayout(parameters);
    edParams = new QLineEdit(parameters);
    edParams->setObjectName(QStringLiteral("edParams"));
    parametersForm->addRow(QStringLiteral("&Script parameters:"), edParams);
    column->addWidget(parameters);

    auto* connection = new QGroupBox(QStringLiteral("Debugger Connection"), this);
    auto* connectionForm = new QFormLayout(connection);
    edSession = new QLineEdit(connection);
    edSession->setObjectName(QStringLiteral("edSession"));
    // The box has no validator, so it can hold text of any kind; StoreSettings decides what counts
    // as a port.
    edPort = new QLineEdit(connection);
    edPort->setObjectName(QStringLiteral("edPort"));
    cbListenExternal = new QCheckBox(QStringLiteral("Listen to &external sessions"), connection);
    cbListenExternal->setObjectName(QStringLiteral("cbListenExternal"));
    connectionForm->addRow(QStringLiteral("&Session name:"), edSession);
    connectionForm->addRow(QStringLiteral("&Listen to port:"), edPort);
    connectionForm->addRow(cbListenExternal);
    column->addWidget(connection);

    auto* buttons = new QHBoxLayout;
    btnHelp = new QToolButton(this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Help"));
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnRun = new QPushButton(QStringLiteral("Run"), this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnRun);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);

    // Any mode other than 1 or 2 selects the editor, so a stored value out of range still leaves
    // one button checked. The numbers have to agree with those StoreSettings writes.
    const int mode = AppSettings.DbgPHPOutput;
    (mode == 1 ? rbShowInBrowser : mode == 2 ? rbNoOutput : rbOpenInEditor)->setChecked(true);
    edParams->setText(AppSettings.DbgPHPParams);
    edSession->setText(AppSettings.DbgPHPSession);
    edPort->setText(QString::number(AppSettings.DbgPHPPort));
    cbListenExternal->setChecked(AppSettings.DbgPHPListen);

    connect(btnOK, &QPushButton::clicked, this, [this] {
        StoreSettings();
        accept();
    });
    connect(btnRun, &QPushButton::clicked, this, [this] {
        StoreSettings();
        // Set before accept, because accept ends the dialog and a caller waiting on it may read
        // the flag straight away.
        FlagRun = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QToolButton::clicked, this, [] { OpenDebuggerGuide(); });
}

// Does nothing when there is no page to show, so an empty or malformed address never reaches the
// desktop.
void OpenDebuggerGuide() {
    const QUrl page = ProductHelpPage(TGuidePage::Debugger);
    if (page.isValid() && !page.isEmpty())
        OpenDesktopUrl(page);
}

void TfmDbgSettings::StoreSettings() {
    // The reverse of the choice made in the constructor: browser is 1, no output is 2, and 0
    // stands for the editor.
    AppSettings.DbgPHPOutput = rbShowInBrowser->isChecked() ? 1 : rbNoOutput->isChecked() ? 2 : 0;
    AppSettings.DbgPHPParams = edParams->text();
    AppSettings.DbgPHPSession = edSession->text();
    // Tells a real number from the 0 that toInt returns on failure. " 9003 " is trimmed and
    // stored; "abc", "0" and "70000" leave the earlier port in place, without a message.
    bool number = false;
    const int port = edPort->text().trimmed().toInt(&number);
    // A port the listener could never bind is no port either.
    if (number && port >= 1 && port <= 65535)
        AppSettings.DbgPHPPort = port;
    AppSettings.DbgPHPListen = cbListenExternal->isChecked();
}
