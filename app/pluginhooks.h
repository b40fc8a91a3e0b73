#pragma once
// The plug-ins joined to the program: their signals fired where the program raises them, the
// loading of the plug-in folders (none with "-safe-mode"), their end with the program's.
#include <QStringList>

class TDataActions;
class TLarkwell;

void InstallPluginHooks(TLarkwell& Window, TDataActions& Actions, const QStringList& Arguments);
