#pragma once
// How the database explorer and its query windows speak to the user: information and error
// boxes with the application title, the Yes/No question and the modal dialogs, each through a
// hook that tests set to answer in the user's place. Empty hooks show real message boxes over
// Parent (the active window when none is given).
#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

struct TDbPrompts {
    // An information or error box; Icon says which.
    std::function<void(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text)> Message;
    // A question with Yes and No; true for Yes.
    std::function<bool(QWidget* Parent, const QString& Text)> Confirm;
    // Runs a modal dialog and gives its result.
    std::function<int(QDialog& Dialog)> Exec;
};
TDbPrompts& DbPrompts();

void DbInformation(QWidget* Parent, const QString& Text);
void DbError(QWidget* Parent, const QString& Text);
bool DbConfirm(QWidget* Parent, const QString& Text);
int DbExec(QDialog& Dialog);
