/*
 * Each prompt looks in one shared hook table first and, with no hook set, blocks in a modal box or
 * dialog until the user answers.
 */
#include "database/dbprompts.h"

#include "shell/constants.h"

#include <QApplication>
#include <QDialog>

TDbPrompts& DbPrompts() {
    // Built on the first call and kept until exit, so a hook stays set until someone clears it.
    static TDbPrompts prompts;
    return prompts;
}

namespace {

QWidget* OwnerOf(QWidget* Parent) {
    // May still be null when no window is active; the box then has no owner.
    return Parent ? Parent->window() : QApplication::activeWindow();
}

void ShowBox(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text) {
    if (DbPrompts().Message) {
        DbPrompts().Message(Parent, Icon, Text);
        return;
    }
    QMessageBox box(Icon, AppTitle, Text, QMessageBox::Ok, OwnerOf(Parent));
    box.exec();
}

} // namespace

void DbInformation(QWidget* Parent, const QString& Text) {
    ShowBox(Parent, QMessageBox::Information, Text);
}

void DbError(QWidget* Parent, const QString& Text) {
    ShowBox(Parent, QMessageBox::Critical, Text);
}

bool DbConfirm(QWidget* Parent, const QString& Text) {
    if (DbPrompts().Confirm)
        return DbPrompts().Confirm(Parent, Text);
    QMessageBox box(QMessageBox::Question, AppTitle, Text, QMessageBox::Yes | QMessageBox::No,
                    OwnerOf(Parent));
    // Enter answers No, and Escape does too, so only a deliberate Yes returns true.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int DbExec(QDialog& Dialog) {
    return DbPrompts().Exec ? DbPrompts().Exec(Dialog) : Dialog.exec();
}
