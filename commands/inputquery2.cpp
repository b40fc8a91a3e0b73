/*
 * Runs a modal form of two labelled line edits over Owner and writes their texts back to Value1
 * and Value2 only after OK. The widgets are children of the dialog, which lives on the stack, so
 * they go with it on return.
 */
#include "commands/inputquery2.h"

#include "commands/userprompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

bool InputQuery2(QWidget* Owner, const QString& Caption, const QString& Label1, QString& Value1,
                 const QString& Label2, QString& Value2) {
    QDialog dialog(Owner);
    dialog.setObjectName(QStringLiteral("fmInputQuery2"));
    dialog.setWindowTitle(Caption.isEmpty() ? QStringLiteral("Input") : Caption);
    auto* edit1 = new QLineEdit(Value1, &dialog);
    auto* edit2 = new QLineEdit(Value2, &dialog);
    edit1->setMinimumWidth(320);
    auto* form = new QFormLayout(&dialog);
    auto* label1 = new QLabel(Label1, &dialog);
    label1->setBuddy(edit1);
    auto* label2 = new QLabel(Label2, &dialog);
    label2->setBuddy(edit2);
    form->addRow(label1, edit1);
    form->addRow(label2, edit2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    // Both texts are read while the dialog still exists. The return above comes before either
    // assignment, so a cancelled dialog leaves the caller's strings untouched.
    Value1 = edit1->text();
    Value2 = edit2->text();
    return true;
}
