#pragma once
// The Add Folder Mapping dialog: a local or FTP folder and the web-server path it is served
// under, both normalised on OK.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// True on OK with Path and WebPath normalised; false leaves both as they were.
bool EditFolderMapping(QWidget* Owner, QString& Path, QString& WebPath);

// The two sides of a mapping as they are stored, so that joining a file's path below the folder
// to the web path keeps the address well formed: a local folder ends with "/"; an FTP reference
// ends with "/" (a final "|" becomes it); the web path is "/" when empty, else ends with "/".
void NormaliseFolderMapping(QString& Path, QString& WebPath);

class TfmAddMapping : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddMapping(QWidget* Owner);

    QLineEdit* PathEdit() const { return edtPath; }
    QLineEdit* WebPathEdit() const { return edtWebPath; }
    QPushButton* OkButton() const { return btnOk; }

private:
    void BrowseLocalFolder();
    void BrowseFtpFolderReference();

    QLineEdit* edtPath = nullptr;
    QLineEdit* edtWebPath = nullptr;
    QToolButton* btnLocal = nullptr;
    QToolButton* btnFtp = nullptr;
    QPushButton* btnOk = nullptr;
};
