#pragma once
// The entry points that start one File Transfer window each; they return at once and the
// result arrives through the callback (never, after an error or a Cancel).
#include "remote/transferwindow.h"

// Uploads Text in Encoding as the remote document Name.
void SaveTextToFtp(const QString& Name, const QString& Text, const TEncodingPtr& Encoding,
                   TFtpSaveTextFinishedEvent Done);
// Downloads the remote document Name and hands its text to Done.
void OpenTextFromFtp(const QString& Name, TFtpOpenTextFinishedEvent Done, bool Silent);
// Downloads the remote document Name and opens it as a document window (or gives its text to
// the window that has it).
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
