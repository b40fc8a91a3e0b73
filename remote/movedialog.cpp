/*
 * Builds a form that asks for one remote path; the constructor does all the work and the class
 * itself checks no input. A caller can fill the combo box through the accessors, run the dialog
 * and, once it was accepted, read the path from the edit text; an empty path is accepted as well.
 */
#include "remote/movedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMove::TfrmMove(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("frmMove"));
    setWindowTitle(QStringLiteral("Move"));
    FedMoveTo = new QComboBox(this);
    FedMoveTo->setObjectName(QStringLiteral("edMoveTo"));
    FedMoveTo->setEditable(true);
    // The history is the caller's; what is typed is not added to the list by Return.
    FedMoveTo->setInsertPolicy(QComboBox::NoInsert);
    // Only the edit line gets this starting text; it is no entry of the list, so filling the
    // history does not have to remove it.
    FedMoveTo->setEditText(QStringLiteral("/home/user/public_html/index.html"));
    FlbMove = new QLabel(QStringLiteral("Target remote path:"), this);
    FlbMove->setObjectName(QStringLiteral("lbMove"));
    FlbMove->setBuddy(FedMoveTo);
    auto* buttons = new QDialogButtonBox(this);
    FOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    FCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    FOK->setObjectName(QStringLiteral("OKbutt"));
    FCancel->setObjectName(QStringLiteral("Cancelbutt"));
    FOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FlbMove);
    layout->addWidget(FedMoveTo);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumWidth(400);
    FedMoveTo->setFocus();
}
