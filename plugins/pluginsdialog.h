#pragma once
// The Plugins dialog: the installed plug-ins with Enable, Disable, Remove, Options, About and
// Shortcuts, Install... from a zip archive, and the plug-in gallery page.
#include <QDialog>
#include <QString>

class TfmPlugins;

// The Plugins dialog while Manage Plugins... shows it, else none.
TfmPlugins* OpenPluginsDialog();

// Manage Plugins...: makes the dialog, shows it modally and frees it.
void ManagePlugins(QWidget* Parent);

// The "PluginManager" object's work: selects the plug-in Name in the open Plugins dialog (a
// hidden one when none is open) and runs its Enable or Disable command without asking.
void SetPluginEnabledByName(const QString& Name, bool Enable);

// The gallery address with the installed plug-ins: Base + "?installed=" + Name[Version],...
QString PluginGalleryAddress(const QString& Base);
