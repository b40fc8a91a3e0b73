/*
 * Lets the user enter or change one tool's title, program path and parameters in a modal dialog.
 * ExecAddTool copies the caller's fields into the edits, runs the dialog and copies the edits back
 * only when it was accepted. In between, accept() decides whether OK may close the dialog, and it
 * may rewrite the parameters first. The edits are thus the only working copy, and cancelling
 * leaves the caller's fields as they were.
 */
#include "tools/addtool.h"

#include "commands/userprompts.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "tools/phptools.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString FilePlaceholder = QStringLiteral("%file");
} // namespace

TfmAddTool::TfmAddTool(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmAddTool"));
    setWindowTitle(QStringLiteral("Add Tool"));
    auto* grid = new QGridLayout;
    // Adds one captioned row to the grid. The buddy makes the caption's & shortcut move the focus
    // to the edit.
    const auto field = [&](int Row, const QString& Caption, const char* Name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(Name));
        auto* label = new QLabel(Caption, this);
        label->setBuddy(edit);
        grid->addWidget(label, Row, 0);
        grid->addWidget(edit, Row, 1);
        return edit;
    };
    edName = field(0, QStringLiteral("&Title:"), "edName");
    edPath = field(1, QStringLiteral("&Path:"), "edPath");
    edParams = field(2, QStringLiteral("P&arameters:"), "edParams");
    btnBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take the Enter key from OK.
    btnBrowse->setAutoDefault(false);
    grid->addWidget(btnBrowse, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* help = new QLabel(QStringLiteral("Available Parameters:\n%file - current file\n"
                                           "%dir - folder of current file"),
                            this);
    help->setObjectName(QStringLiteral("lblHelp"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(help, 1, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    bottom->addLayout(buttons);
    bottom->setAlignment(buttons, Qt::AlignBottom);

    auto* page = new QVBoxLayout(this);
    page->addLayout(grid);
    page->addStretch();
    page->addLayout(bottom);

    connect(btnOK, &QPushButton::clicked, this, &TfmAddTool::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfmAddTool::reject);
    // The path starts as the edit's text and is written back only when the browse call returns
    // true.
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        QString path = edPath->text();
        if (BrowseForProgram(this, QStringLiteral("Browse"), path))
            edPath->setText(path);
    });
    connect(btnHelp, &QPushButton::clicked, this, [] {
        // No help address configured: there is no page to open.
        if (const QUrl page = ProductHelpPage(TGuidePage::MenuTools); !page.isEmpty())
            OpenDesktopUrl(page);
    });

    // A fixed dialog of 532 x 188 at 96 dots per inch, wider where its texts need it.
    const qreal scale = logicalDpiX() / 96.0;
    // At 144 dots per inch the scale is 1.5, which gives 798 x 282; expandedTo then takes the
    // larger width and the larger height separately.
    const QSize want(int(532 * scale), int(188 * scale));
    setFixedSize(want.expandedTo(sizeHint()));
}

// Centres the dialog in the screen's available area at each show, relying on the size the
// constructor fixed.
void TfmAddTool::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    edName->setFocus();
}

void TfmAddTool::accept() {
    // The texts aren't trimmed, so a title or path of blanks alone counts as filled.
    const bool valid = !edName->text().isEmpty() && !edPath->text().isEmpty();
    if (!valid) {
        QApplication::beep();
        AskUser(AppTitle, QStringLiteral("Please specify Name and Path field values."),
                QMessageBox::Warning, QMessageBox::Ok);
        edName->setFocus();
    }
    // A lone placeholder is quoted, so that a file name with blanks reaches the tool whole.
    if (edParams->text() == FilePlaceholder)
        edParams->setText(u'"' + FilePlaceholder + u'"');
    if (valid)
        QDialog::accept();
}

bool ExecAddTool(QWidget* Parent, TToolFields& Fields) {
    TfmAddTool dialog(Parent);
    dialog.edName->setText(Fields.Name);
    dialog.edName->setReadOnly(Fields.NameReadOnly);
    dialog.edPath->setText(Fields.Path);
    dialog.edParams->setText(Fields.Params);
    // Disabling stops typing only: the text is still read back below, and accept() can still quote
    // it.
    dialog.edParams->setEnabled(!Fields.ParamsFixed);
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    Fields.Name = dialog.edName->text();
    Fields.Path = dialog.edPath->text();
    Fields.Params = dialog.edParams->text();
    return true;
}
