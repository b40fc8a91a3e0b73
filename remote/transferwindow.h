#pragma once
// The File Transfer window: one connection, one command, one caller called back; the one
// transfer slot the windows take in turn.
#include "foundation/myunicode.h"
#include "remote/remotetypes.h"

#include <QString>
#include <QStringList>

#include <functional>

enum TFtpTransferCommand : int {
    cmdNone = 0,
    cmdUpload,
    cmdDownload,
    cmdPublish,
    cmdReload,
    cmdDeleteIfExists,
    cmdDownloadAndUpload
};

using TFtpSaveTextFinishedEvent = std::function<void(const QString& ID)>;
using TFtpOpenTextFinishedEvent = std::function<void(const QString& ID, const QString& Text,
                                                     const TEncodingPtr& Encoding, bool Silent)>;
using TFtpPublishFinishedEvent =
    std::function<void(const QString& ID, const QStringList& TransferResults)>;
using TFtpDeleteFinishedEvent = std::function<void(const QString& ID, const QString& Local)>;
using TFtpFileNotDownloadedEvent = std::function<void(const QString& ID)>;

// True while a File Transfer window holds the one transfer slot.
bool FtpTransferInProgress();
// At shut-down: every File Transfer window goes, its worker let go, and the temporary files this
// process made are deleted.
void FinishTransferWindows();
// The overall bar: folders made fill 0-20, the items 20-100.
int OverallProgress(TFtpInfoType Type, qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal,
                    qint64 ItemsDone, int Current);
