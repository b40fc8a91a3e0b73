#pragma once
// Plug-in commands: a script's RegisterAction and RegisterDocumentAction put a command into the
// Plugins menu (or a sub-menu of it per category) that runs one of its functions; the
// "Actions" object reaches the program's command table by action name; the "PluginManager"
// object enables and disables plug-ins.
#include <QJSValue>
#include <QString>

class QAction;
class TPluginScript;

// Registers the command Caption of Category (may be empty) that calls the script's function
// Method; gives the action name, empty when nothing was registered.
QString RegisterActionEx(TPluginScript& PS, const QString& Category, const QString& Caption,
                         bool IsDocumentAction, const QString& Method, const QString& Shortcut);

// The action name a plug-in's command gets.
QString PluginActionName(const QString& PluginName, const QString& Category,
                         const QString& Caption);

// Gives the engine the objects "Actions" and "PluginManager".
void RegisterScriptActionObjects(TPluginScript& PS);

// The commands of PS greyed (Disable) or taken out of the menus (otherwise), with their
// sub-menus when no other command is left in them.
void ReleasePluginActions(TPluginScript& PS, bool Disable);
