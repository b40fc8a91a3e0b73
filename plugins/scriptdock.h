#pragma once
// A plug-in's dock panels: "TDockPanel.Create(Name, DefaultZoneName)" gives the panel
// "ScriptDock" + Name, docked beside the program's panel DefaultZoneName (for example
// "dockPanelLibrary") or in the default area, and never part of a saved layout. A plug-in's
// user interface is a browser page in such a panel (Script.CreateScriptableWebkit).
//
// The panel is one of the main window's run-time panels and stays when its plug-in goes
// (closed, its contents left to whoever put them there). What a script holds is this object,
// one per panel and plug-in: its events call that plug-in only, and at the plug-in's unloading
// they are cut off before the panel closes, so that nothing shows the panel into a script
// that is gone (a layout being loaded, a later plug-in making the same panel).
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
    // A function of the script, or the name of one, called with this object when the panel
    // shows (also when its tab comes to the front) and when it hides.
    Q_PROPERTY(QJSValue OnShow READ OnShow WRITE SetOnShow)
    Q_PROPERTY(QJSValue OnHide READ OnHide WRITE SetOnHide)
public:
    using QObject::QObject;
    TScriptDockPanel(TPluginScript& PS, QDockWidget* APanel);
    ~TScriptDockPanel() override;

    QPointer<QDockWidget> Panel;
    QString DefaultZoneName;
    // The widget a plug-in's contents go into (it has a vertical layout without margins);
    // null once the panel is gone.
    QWidget* Form() const;
    TPluginScript* Script() const { return FPS; }

    // Shows the panel and brings it to the front; AShowParentForm also raises the main window.
    Q_INVOKABLE void Activate(bool AShowParentForm = false);
    // Takes the focus out of the panel, back to the main window's editor.
    Q_INVOKABLE void Deactivate();
    // Whether the panel may close: always.
    Q_INVOKABLE bool CloseQuery();
    Q_INVOKABLE void Close();
    // Docks the panel again when the user closed it, then shows it in front.
    Q_INVOKABLE void Show();
    // Whether the focus is in the panel.
    Q_INVOKABLE bool Active();
    // Docks the panel again, beside its default zone, when the user closed it.
    Q_INVOKABLE void ReDock();

    QJSValue OnShow() const { return FOnShow; }
    void SetOnShow(const QJSValue& Value) { FOnShow = Value; }
    QJSValue OnHide() const { return FOnHide; }
    void SetOnHide(const QJSValue& Value) { FOnHide = Value; }

    // Cuts the events off the script: none is called again.
    void Release();

private:
    void VisibilityChanged(bool Visible);
    void Fire(const QJSValue& Event);

    QPointer<TPluginScript> FPS;
    QJSValue FOnShow;
    QJSValue FOnHide;
    QMetaObject::Connection FVisibility;
    bool FShown = false;
};

// The script's "TDockPanel" class object.
class TScriptDockPanelClass : public QObject {
    Q_OBJECT
public:
    explicit TScriptDockPanelClass(TPluginScript& PS);
    // Finds or makes the panel "ScriptDock" + Name; null without a main window.
    Q_INVOKABLE QJSValue Create(const QString& Name, const QString& DefaultZoneName = QString());

private:
    TPluginScript& FPS;
};

// The panel "ScriptDock" + Name for PS: the one the main window has (unchanged), else a new
// run-time panel docked beside the panel DefaultZoneName, or in the default area when the
// main window has no docked panel of that name. Null without a main window.
TScriptDockPanel* CreateScriptDockPanel(TPluginScript& PS, const QString& Name,
                                        const QString& DefaultZoneName);
// The faces PS holds (for tests).
QList<TScriptDockPanel*> ScriptDockPanels(const TPluginScript& PS);

// Gives PS's engine the "TDockPanel" class object.
void RegisterScriptDockObjects(TPluginScript& PS);
// Closes PS's panels and cuts their events off PS's script (its unloading).
void ReleaseScriptDockPanels(TPluginScript& PS);

// The widget a script's Parent argument stands for: a dock panel's form, or a widget the
// program handed to the script; null for anything else.
QWidget* ScriptParentWidget(const QJSValue& Parent);
