#pragma once
// The Add Folder Mapping dialog: a local or FTP folder and the web-server path it is served
// under, both normalised on OK.
#include <QString>

class QWidget;

// True on OK with Path and WebPath normalised; false leaves both as they were.
bool EditFolderMapping(QWidget* Owner, QString& Path, QString& WebPath);
