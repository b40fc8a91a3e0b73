#pragma once
// The current project's files and its site: uploads keeping the path below the root, reloads,
// comparisons and deletions, and the upload dates recorded in projects_upload.ini.
#include "commands/featureservices.h"
#include "remote/transferwindow.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

void UploadProjectFile(const QString& FileName, const TProjectFolder& Project,
                       const QString& ProjectName);
void UploadOpenProjectFiles(const QStringList& FileNames, const TProjectFolder& Project,
                            const QString& ProjectName);
// Files (relative to BaseFolders) published below RemoteFolder for ProjectName, their upload
// dates recorded under ProjectName as each arrives.
void PublishProjectFiles(const QStringList& Files, const QStringList& BaseFolders,
                         const QString& RemoteFolder, const QString& ProjectName);
// The Reload from FTP command for a saved local file: tells the user when there is no current
// project or the file is outside its root; otherwise ReloadProjectFileFromFtp.
void ReloadFileFromFtpCommand(const QString& FileName);
// Reload from FTP of a file of the project (an open document asks before its edits go).
void ReloadProjectFileFromFtp(const QString& FileName, const TProjectFolder& Project,
                              const QString& ProjectName);
void DownloadProjectFileForCompare(
    const QString& FileName, const TProjectFolder& Project,
    std::function<void(const QString& Local, const QString& Downloaded)> OnSuccess,
    std::function<void()> OnFailure);
// Deletes the file from the site, then locally.
void DeleteProjectFileLocalAndRemote(const QString& FileName, const TProjectFolder& Project,
                                     const QString& ProjectName);
// The completion that records dropped files' upload dates under Prefix (bound now, not read
// when the transfer ends).
TFtpPublishFinishedEvent RecordDroppedUploadDates(const QString& ProjectName,
                                                  const QString& Prefix);
// A local time as a DOS date-time number (2-second steps), as the upload dates are kept.
quint32 DateTimeToDosDateTime(const QDateTime& Time);
