/*
 * Puts each message, value prompt and modal dialog to its hook in one shared TUserPrompts first,
 * and falls back to a real dialog only when that hook is empty.
 */
#include "commands/userprompts.h"

#include "shell/datamain.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>

TUserPrompts& UserPrompts() {
    static TUserPrompts prompts;
    return prompts;
}

QMessageBox::StandardButton AskUser(const QString& Caption, const QString& Text,
                                    QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons) {
    if (UserPrompts().Ask)
        return UserPrompts().Ask(Caption, Text, Icon, Buttons);
    QMessageBox box(Icon, Caption, Text, Buttons, QApplication::activeWindow());
    return QMessageBox::StandardButton(box.exec());
}

bool InputValue(const QString& Caption, const QString& Prompt, QString& Value) {
    if (UserPrompts().Input)
        return UserPrompts().Input(Caption, Prompt, Value);
    // The second && keeps an unset InputQuery from being called, so the plain dialog below takes
    // over.
    if (TDataMain* data = DataMain(); data && data->InputQuery)
        return data->InputQuery(Caption, Prompt, Value);
    bool ok = false;
    // getText gives an empty string on cancel too, so only ok tells a cancel from a confirmed
    // empty value.
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), Caption, Prompt,
                                                 QLineEdit::Normal, Value, &ok);
    if (ok)
        Value = answer;
    return ok;
}

int ExecModal(QDialog& Dialog) {
    return UserPrompts().Exec ? UserPrompts().Exec(Dialog) : Dialog.exec();
}
