#include "remote/publishdialogs.h"

bool SelectFilesToPublish(QWidget*, QStringList&, QStringList&, bool, const TProjectFolder&,
                          const QString&) {
    return false;
}

bool SelectFolderFilesToPublish(QWidget*, QStringList&, QStringList&, bool, const QString&,
                                const QString&, const QStringList&) {
    return false;
}

void PublishExplorerPath(QWidget*, const QString&) {}

void SelectLinkedFilesToUpload(QWidget*, QStringList& Files) {
    Files.clear();
}
