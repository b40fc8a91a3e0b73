#pragma once
// The question asked when a transfer meets a file that already exists at its target; Return
// answers Skip.
#include "remote/remotetypes.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

class TfrmConfirm : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfirm(QWidget* AParent = nullptr);

    // The button that closed the dialog: 1 Overwrite, 2 Skip, 3 Overwrite All, 4 Skip All; 0
    // when it was closed otherwise (title bar, Escape).
    int Answer() const { return FAnswer; }

    QLabel* Label1() const { return FLabel; }
    QPushButton* btnOverwrite() const { return FOverwrite; }
    QPushButton* btnOverwriteAll() const { return FOverwriteAll; }
    QPushButton* btnSkip() const { return FSkip; }
    QPushButton* btnSkipAll() const { return FSkipAll; }
    QCheckBox* cbNoConfirm() const { return FNoConfirm; }

private:
    void Choose(int Tag);

    int FAnswer = 0;
    QLabel* FLabel;
    QPushButton* FOverwrite;
    QPushButton* FOverwriteAll;
    QPushButton* FSkip;
    QPushButton* FSkipAll;
    QCheckBox* FNoConfirm;
};

// Answers a worker's overwrite question (TFtpThread::OnOverwrite takes it as is). With
// FtpSettings.OverwritePrompt off: Overwrite, nothing shown, ForAll untouched. Otherwise
// TfrmConfirm asks; a dialog closed by its title bar leaves Action and sets ForAll false.
// Ticking "Do not show this confirmation" turns the prompt setting off at once.
void ConfirmOverwrite(QWidget* Owner, const QString& FileName, TFtpOverwriteAction& Action,
                      bool& ForAll, const QString& LocalDate, const QString& RemoteDate);
