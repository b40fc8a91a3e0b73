#pragma once
// The current project's files and its site: uploads keeping the path below the root, reloads,
// comparisons and deletions, and the upload dates recorded in projects_upload.ini.
#include "commands/featureservices.h"
#include "remote/transferwindow.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Where a local file of a project lives on its site: the path below the root with "/", split
// into the remote sub-folder ("css/themes/", empty for a file in the root) and the file name.
struct TProjectFilePlace {
    QString Relative;
    QString SubFolder;
    QString Name;
};
// False when File does not lie below Root. Whole path components compare, with letter case:
// "/srv/shop2/a.css" and "/srv/Shop/a.css" are not in "/srv/shop".
bool ProjectFilePlace(const QString& Root, const QString& File, TProjectFilePlace& Place);
// The root as the base folder of a publish: with one "/" at its end.
QString ProjectRootPrefix(const QString& Root);

void UploadProjectFile(const QString& FileName, const TProjectFolder& Project,
                       const QString& ProjectName);
void UploadOpenProjectFiles(const QStringList& FileNames, const TProjectFolder& Project,
                            const QString& ProjectName);
// Files (relative to BaseFolders) published below RemoteFolder for ProjectName; the dates of
// those that arrived are recorded under ProjectName, each key behind Prefix (the published
// folder's path below the root, "" for files named from the root) when the transfer ends.
void PublishProjectFiles(const QStringList& Files, const QStringList& BaseFolders,
                         const QString& RemoteFolder, const QString& ProjectName,
                         const QString& Prefix = QString());
// The Reload from FTP command for a saved local file: tells the user when there is no current
// project or the file is outside its root; otherwise ReloadProjectFileFromFtp.
void ReloadFileFromFtpCommand(const QString& FileName);
// Reload from FTP of a file of the project (an open document asks before its edits go).
void ReloadProjectFileFromFtp(const QString& FileName, const TProjectFolder& Project,
                              const QString& ProjectName);
// The remote copy of a project file fetched byte for byte into the compare folder, at its own
// sub-folder there ("lw_ftpcompare/css/site.css"); OnSuccess gets the local file and the copy,
// OnFailure runs when the server did not send it.
void DownloadProjectFileForCompare(
    const QString& FileName, const TProjectFolder& Project,
    std::function<void(const QString& Local, const QString& Downloaded)> OnSuccess,
    std::function<void()> OnFailure);
// Where DownloadProjectFileForCompare puts its copies: the private temporary folder's
// "lw_ftpcompare", without a "/" at its end.
QString ProjectCompareFolder();
// Deletes the file from the site, then locally.
void DeleteProjectFileLocalAndRemote(const QString& FileName, const TProjectFolder& Project,
                                     const QString& ProjectName);
// Writes each "name=date" line of Results (the first of a name wins) as Prefix + name, every
// "/" turned "\", into the project's section of projects_upload.ini; the file is written once.
// Names compare with letter case: "A.css" and "a.css" keep a date each.
void RecordUploadDates(const QString& ProjectName, const QStringList& Results,
                       const QString& Prefix);
// The completion that records dropped files' upload dates under Prefix (bound now, not read
// when the transfer ends).
TFtpPublishFinishedEvent RecordDroppedUploadDates(const QString& ProjectName,
                                                  const QString& Prefix);
// The documents open on the files of Results (a local path a line) take their new text; a
// modified one asks first and keeps its text and mark on No. Each document asks once.
void ReloadDownloadedDocuments(const QStringList& Results);
// A local time as a DOS date-time number (2-second steps), as the upload dates are kept; times
// before 1980 give 1980-01-01 00:00, an invalid time 0.
quint32 DateTimeToDosDateTime(const QDateTime& Time);
// The local time a DOS date-time number stands for; invalid when the number names no time.
QDateTime DosDateTimeToDateTime(quint32 Dos);

// The folder of the items the publish dialog lists, below the project's root, with "/" between
// folders and at its end ("img/"; empty for the root and for a project publish). The dialog reads
// its keys behind it; a transfer is handed its own copy when it starts, so a later dialog cannot
// change where an earlier transfer records its dates.
extern QString UploadPathPrefix;

// The File Transfer window's starters as these operations reach them; tests put their own in to
// see the lists handed over and to play the window's completions.
struct TProjectTransferStarters {
    std::function<void(const QStringList& Files, const QStringList& BaseFolders,
                       const QString& RemoteFolder, const QString& TransferID,
                       TFtpPublishFinishedEvent Done)>
        Publish;
    std::function<void(const QStringList& Files, const QString& LocalBaseDir,
                       const QString& RemoteFolder, const QString& RemoteSubFolder,
                       const QString& TransferID, TFtpPublishFinishedEvent Done)>
        Reload;
    std::function<void(const QString& File, const QString& LocalBaseDir,
                       const QString& RemoteFolder, const QString& RemoteSubFolder,
                       const QString& TransferID, TFtpDeleteFinishedEvent Done)>
        Delete;
    // One file fetched as its bytes (no text conversion, whatever the site's ASCII list says)
    // into a temporary copy handed to Done; Missing when the server did not send it.
    std::function<void(const QString& File, const QString& RemoteFolder,
                       const QString& RemoteSubFolder, const QString& TransferID,
                       TFtpFileDownloadedEvent Done, TFtpFileNotDownloadedEvent Missing)>
        Fetch;
};
// The starters in use (the File Transfer window's own unless a test set others).
TProjectTransferStarters& ProjectTransferStarters();
// Puts the File Transfer window's own starters back.
void ResetProjectTransferStarters();
