#pragma once
// A plug-in's dock panels: "TDockPanel.Create(Name, DefaultZoneName)" gives the panel
// "ScriptDock" + Name, docked beside the program's panel DefaultZoneName (for example
// "dockPanelLibrary") or in the default area, and never part of a saved layout. A plug-in's
// user interface is a browser page in such a panel (Script.CreateScriptableWebkit).
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>

class QDockWidget;
class QWidget;
class TPluginScript;

// The script's face of one panel. The panel itself belongs to the main window; this object
// forgets it when it goes.
class TScriptDockPanel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QPointer<QDockWidget> Panel;
    QString DefaultZoneName;
    // The widget a plug-in's contents go into; null once the panel is gone.
    QWidget* Form() const;
};

// Gives PS's engine the "TDockPanel" class object.
void RegisterScriptDockObjects(TPluginScript& PS);
// Closes PS's panels and cuts their events off PS's script (its unloading).
void ReleaseScriptDockPanels(TPluginScript& PS);

// The widget a script's Parent argument stands for: a dock panel's form, or a widget the
// program handed to the script; null for anything else.
QWidget* ScriptParentWidget(const QJSValue& Parent);
