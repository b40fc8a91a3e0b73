#pragma once
// How the document service asks the user and tells of failures: message boxes over the main
// window, the save confirmation for several modified documents, and the save dialog. Each goes
// through a hook that tests set to answer in the user's place.
#include <QMessageBox>
#include <QString>

#include <functional>

class TChildForm;

// The answer of the save confirmation's "No to All" button.
inline constexpr int mrNoToAll = 13;

// A question or message: the answer is the standard button chosen.
using TDocumentAsk = std::function<QMessageBox::StandardButton(
    const QString& Text, QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons)>;
extern TDocumentAsk DocumentAsk;
QMessageBox::StandardButton AskDocumentQuestion(const QString& Text, QMessageBox::Icon Icon,
                                                QMessageBox::StandardButtons Buttons);
void ShowDocumentError(const QString& Text);

// "Do you want to save the changes you made to <name>?" with Yes, No, Cancel and No to All:
// QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel or mrNoToAll.
extern std::function<int(const QString& DisplayName)> OnShowSaveConfirm;
int ShowSaveConfirm(const QString& DisplayName);

// The save dialog: FileName starts as the proposed name (and folder), EncodingCode as the
// document's encoding code; true with both set when the user chose a name.
extern std::function<bool(TChildForm* Form, const QString& Title, QString& FileName,
                          int& EncodingCode)>
    OnAskSaveFileName;
bool AskSaveFileName(TChildForm* Form, const QString& Title, QString& FileName, int& EncodingCode);
