#include "remote/transferwindow.h"

bool FtpTransferInProgress() {
    return false;
}
void FinishTransferWindows() {}
int OverallProgress(TFtpInfoType, qint64, qint64, qint64, qint64, int) {
    return 0;
}
