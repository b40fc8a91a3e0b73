#include "remote/projecttransfers.h"

void UploadProjectFile(const QString&, const TProjectFolder&, const QString&) {}
void UploadOpenProjectFiles(const QStringList&, const TProjectFolder&, const QString&) {}
void PublishProjectFiles(const QStringList&, const QStringList&, const QString&,
                         const QString&) {}
void ReloadFileFromFtpCommand(const QString&) {}
void ReloadProjectFileFromFtp(const QString&, const TProjectFolder&, const QString&) {}
void DownloadProjectFileForCompare(const QString&, const TProjectFolder&,
                                   std::function<void(const QString&, const QString&)>,
                                   std::function<void()> OnFailure) {
    if (OnFailure)
        OnFailure();
}
void DeleteProjectFileLocalAndRemote(const QString&, const TProjectFolder&, const QString&) {}
TFtpPublishFinishedEvent RecordDroppedUploadDates(const QString&, const QString&) {
    return {};
}
quint32 DateTimeToDosDateTime(const QDateTime&) {
    return 0;
}
