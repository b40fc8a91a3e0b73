#pragma once
// Plug-in commands: a script's RegisterAction and RegisterDocumentAction put a command into the
// Plugins menu (or a sub-menu of it per category) that runs one of its functions; the
// "Actions" object reaches the program's command table by action name; the "PluginManager"
// object enables and disables plug-ins.
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class TPluginScript;

// Registers the command Caption of Category (may be empty) that calls the script's function
// Method; gives the action name, empty when nothing was registered. The same plug-in
// registering the same category and caption again replaces its command; a command of another
// plug-in or caption whose name comes out the same keeps it, and the new one gets the name
// with "_2", "_3" ... after it.
QString RegisterActionEx(TPluginScript& PS, const QString& Category, const QString& Caption,
                         bool IsDocumentAction, const QString& Method, const QString& Shortcut);

// The action name a plug-in's command gets: "ActPlugin" + PluginName + "__" + Category + "__" +
// Caption, every character outside a-z, A-Z and 0-9 made "_".
QString PluginActionName(const QString& PluginName, const QString& Category,
                         const QString& Caption);
// The name of a category's sub-menu: "PluginCategory__" + Category, made safe the same way.
QString PluginCategoryId(const QString& Category);

// Gives the engine the objects "Actions" and "PluginManager".
void RegisterScriptActionObjects(TPluginScript& PS);

// The commands of PS greyed (Disable: they stay in the menus, doing nothing, until the plug-in
// registers them again) or taken out of the menus (otherwise), with their sub-menus when no
// other command is left in them. Either way no command calls into PS afterwards.
void ReleasePluginActions(TPluginScript& PS, bool Disable);
// Takes every command of the plug-in Name out of the menus, greyed ones too (its removal).
void RemovePluginActions(const QString& PluginName);
// The names of the commands registered and not yet taken away (greyed ones too), in
// registration order; of the plug-in PluginName only when it is given.
QStringList PluginActionNames(const QString& PluginName = QString());

// Commands registered before the main window had its Plugins menu (the plug-ins load while the
// window is being assembled) are put into it; done by itself when the main window is first
// shown.
void PlacePluginActions();

// The "Actions" object: the program's command table by action name. An unknown name reads
// empty or false and changes nothing.
class TScriptableActions : public QObject {
    Q_OBJECT
public:
    explicit TScriptableActions(TPluginScript& PS);

    Q_INVOKABLE QStringList List() const;
    Q_INVOKABLE QString GetCaption(const QString& Actn) const;
    Q_INVOKABLE bool IsChecked(const QString& Actn) const;
    Q_INVOKABLE void SetChecked(const QString& Actn, bool Value);
    Q_INVOKABLE bool IsEnabled(const QString& Actn) const;
    Q_INVOKABLE void SetEnabled(const QString& Actn, bool Value);
    Q_INVOKABLE void Execute(const QString& Actn);
    // Icon: a picture made with TBitmap.Create() and LoadFileToBitmap, a picture file's name
    // or a "data:" address of one. 16, 24 or 32 pixels square; any other size raises
    // "Invalid action icon size, expected <w>x<h>" with the size the menus show at the
    // present display scale.
    Q_INVOKABLE void SetIcon(const QString& Actn, const QJSValue& Icon);

private:
    TPluginScript& FPS;
};

// The "PluginManager" object: enables and disables plug-ins as the Plugins dialog does,
// without asking.
class TScriptablePlugins : public QObject {
    Q_OBJECT
public:
    explicit TScriptablePlugins(TPluginScript& PS);
    Q_INVOKABLE void DisablePlugin(const QString& Name);
    Q_INVOKABLE void EnablePlugin(const QString& Name);
};

// The size of the action pictures at the present display scale: 16, 24 or 32.
int ActionIconSize();
