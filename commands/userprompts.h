#pragma once
// The questions, messages, name prompts and modal dialogs of the snippet, library, template and
// macro tools, each through one hook so that tests answer in the user's place: a message box,
// the data module's one-line input dialog, and exec() of a dialog.
#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

struct TUserPrompts {
    // A message or question; the answer is the button chosen.
    std::function<QMessageBox::StandardButton(const QString& Caption, const QString& Text,
                                              QMessageBox::Icon Icon,
                                              QMessageBox::StandardButtons Buttons)>
        Ask;
    // A one-line value; false on cancel, Value unchanged then.
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> Input;
    // Runs a modal dialog and gives its result.
    std::function<int(QDialog& Dialog)> Exec;
};
// Empty hooks: message boxes over the active window, the data module's input dialog (a plain
// input dialog without one), QDialog::exec().
TUserPrompts& UserPrompts();

QMessageBox::StandardButton AskUser(const QString& Caption, const QString& Text,
                                    QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons);
bool InputValue(const QString& Caption, const QString& Prompt, QString& Value);
int ExecModal(QDialog& Dialog);
