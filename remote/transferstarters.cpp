#include "remote/transferstarters.h"

void SaveTextToFtp(const QString&, const QString&, const TEncodingPtr&,
                   TFtpSaveTextFinishedEvent) {}
void OpenTextFromFtp(const QString&, TFtpOpenTextFinishedEvent, bool) {}
void OpenRemoteDocument(const QString&, bool) {}
void PublishFilesToFtp(const QStringList&, const QStringList&, const QString&, const QString&,
                       TFtpPublishFinishedEvent) {}
void ReloadFilesFromFtp(const QStringList&, const QString&, const QString&, const QString&,
                        const QString&, TFtpPublishFinishedEvent) {}
void DeleteFtpFile(const QString&, const QString&, const QString&, const QString&,
                   const QString&, TFtpDeleteFinishedEvent) {}
void DownloadFtpFileText(const QString&, const QString&, const QString&, const QString&,
                         const QString&, bool, TFtpOpenTextFinishedEvent,
                         TFtpFileNotDownloadedEvent) {}
