#pragma once
// The desktop's file manager, asked over the session bus (org.freedesktop.FileManager1) to show
// a folder, to show files selected in their folder, or to show an item's properties. Without
// a file manager on the bus a folder opens through the desktop instead (OpenDesktopUrl), and
// properties cannot be shown.
#include <QString>
#include <QStringList>

enum class TFileManagerRequest { ShowFolders, ShowItems, ShowItemProperties };

// True when the request went to the file manager (or the folder to the desktop).
bool AskFileManager(TFileManagerRequest Request, const QStringList& Paths);
