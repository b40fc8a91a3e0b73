#include "app/pluginhooks.h"

#include "commands/shortcutsdialog.h"
#include "commands/workspacecommands.h"
#include "plugins/plugininstall.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginsdialog.h"
#include "plugins/pluginsignalevents.h"
#include "shell/larkwell.h"

void InstallPluginHooks(TLarkwell& Window, TDataActions& Actions, const QStringList& Arguments) {
    ConnectPluginSignalFirers(Window, Actions);
    InstallPluginLoader(Window, Arguments);
    WorkspaceCommandHooks().OnManagePlugins = [&Window] { ManagePlugins(&Window); };
    // The archives left in "plugins_to_install" are installed silently as the window is first
    // shown, before its "ready" reaches the plug-ins (the new ones among them); their commands'
    // keys are written to "keyboard.ini" then.
    auto previous = Window.OnPluginSignal;
    Window.OnPluginSignal = [previous, pending = true](const QString& Signal,
                                                       const QVariant& Data) mutable {
        if (pending && Signal == u"ready") {
            pending = false;
            if (InstallPendingPlugins())
                SaveKeyboardShortcuts();
        }
        if (previous)
            previous(Signal, Data);
    };
}
