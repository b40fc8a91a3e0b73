#pragma once
// The entry points that start one File Transfer window each; they return at once and the
// result arrives through the callback (never, after an error or a Cancel).
#include "remote/transferwindow.h"

// A project transfer needs a folder reference naming a defined site: false, after telling the
// person so, when RemoteFolder is empty or names none. The publishing dialogs ask before they
// list anything, so that nobody picks files for a folder that cannot take them.
bool CheckProjectFolder(const QString& RemoteFolder);

// Connects Window for the remote name's site (its login, a password asked for when none is
// known, or the Quick Connect dialog when no defined site has that name), shows it and lets it
// wait its turn. AsBytes: the file travels unchanged (binary), whatever the site's text
// extensions say; otherwise they decide. False when the person cancelled the password or the
// connection dialog: the window is gone, nothing is called back.
bool StartTransfer(TfrmTransfer* Window, const QString& Name, bool AsBytes);

// Uploads Text in Encoding (with its byte-order mark when it has one) as the remote document
// Name; the bytes the site gets are those a local save of the same text writes.
void SaveTextToFtp(const QString& Name, const QString& Text, const TEncodingPtr& Encoding,
                   TFtpSaveTextFinishedEvent Done);
// Downloads the remote document Name and hands its text to Done.
void OpenTextFromFtp(const QString& Name, TFtpOpenTextFinishedEvent Done, bool Silent);
// Downloads the remote document Name and opens it as a document window (or gives its text to
// the window that has it), with the encoding, byte-order mark and line breaks it has there.
void OpenRemoteDocument(const QString& Name, bool Background);
// Files (relative to their BaseFolders, one each) uploaded below the folder reference
// RemoteFolder; Done gets the results.
void PublishFilesToFtp(const QStringList& Files, const QStringList& BaseFolders,
                       const QString& RemoteFolder, const QString& TransferID,
                       TFtpPublishFinishedEvent Done);
void ReloadFilesFromFtp(const QStringList& Files, const QString& LocalBaseDir,
                        const QString& RemoteFolder, const QString& RemoteSubFolder,
                        const QString& TransferID, TFtpPublishFinishedEvent Done);
void DeleteFtpFile(const QString& File, const QString& LocalBaseDir, const QString& RemoteFolder,
                   const QString& RemoteSubFolder, const QString& TransferID,
                   TFtpDeleteFinishedEvent Done);
void DownloadFtpFileText(const QString& File, const QString& LocalBaseDir,
                         const QString& RemoteFolder, const QString& RemoteSubFolder,
                         const QString& TransferID, bool Silent, TFtpOpenTextFinishedEvent Done,
                         TFtpFileNotDownloadedEvent NotDownloaded);

// The start folder and local base folder of a transfer into a remote sub-folder: the folder part
// of RemoteFolder with SubFolder appended ("/www" + "css/" gives "/www/css/"), and LocalBaseDir
// with SubFolder appended (a rooted SubFolder replaces it).
void CombineStartFolder(const QString& RemoteFolder, const QString& SubFolder, QString& StartFolder,
                        QString& LocalBaseDir);
// File of the project folder RemoteFolder (below RemoteSubFolder) downloaded as its bytes; Done
// gets the local copy.
void FetchProjectFileFromFtp(const QString& File, const QString& RemoteFolder,
                             const QString& RemoteSubFolder, const QString& TransferID,
                             TFtpFileDownloadedEvent Done, TFtpFileNotDownloadedEvent Missing);
