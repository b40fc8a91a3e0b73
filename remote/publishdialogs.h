#pragma once
// Publishing to FTP: the publish dialog in its project and folder modes, the File Explorer's
// upload command, and the Upload Linked Files dialog. The dialogs only choose files; the
// uploads run in the File Transfer window.
#include "commands/featureservices.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;
class QWidget;

// "Publish Project to FTP": true on "Publish", with the checked files (relative to their base
// folders) and their base folders in tree order.
bool SelectFilesToPublish(QWidget* Owner, QStringList& Files, QStringList& BaseFolders,
                          bool SelectUnpublished, const TProjectFolder& Project,
                          const QString& ProjectName);
// "Publish files to FTP" for the given folders and files.
bool SelectFolderFilesToPublish(QWidget* Owner, QStringList& Files, QStringList& BaseFolders,
                                bool MarkAll, const QString& ProjectName, const QString& Prefix,
                                const QStringList& Items);
// The File Explorer's "&Upload to FTP" / "Publish to FTP..." on its selected path.
void PublishExplorerPath(QWidget* Owner, const QString& Path);
// "Upload Linked Files": Files keeps the ticked ones (empty after "Skip").
void SelectLinkedFilesToUpload(QWidget* Owner, QStringList& Files);

// The colour of a ticked file in both publishing dialogs (a lighter blue in the dark style).
QColor CheckedFileColor();

// "Upload Linked Files": the files a document links to, each with a check box.
class TfmPublish : public QDialog {
    Q_OBJECT
public:
    explicit TfmPublish(QWidget* Owner);
    // One unchecked row per file.
    void SetFiles(const QStringList& Files);
    QStringList CheckedFiles() const;

    QListWidget* FileList() const { return lvFiles; }
    QPushButton* MarkAllButton() const { return btnMarkAll; }
    QPushButton* OkButton() const { return btnOk; }
    QPushButton* SkipButton() const { return btnSkip; }

private:
    QListWidget* lvFiles = nullptr;
    QPushButton* btnMarkAll = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnSkip = nullptr;
};
