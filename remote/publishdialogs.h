#pragma once
// Publishing to FTP: the publish dialog in its project and folder modes, the File Explorer's
// upload command, and the Upload Linked Files dialog. The dialogs only choose files; the
// uploads run in the File Transfer window.
#include "commands/featureservices.h"

#include <QString>
#include <QStringList>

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
