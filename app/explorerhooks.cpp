#include "app/explorerhooks.h"

#include "commands/dataactions.h"
#include "commands/filecommands.h"
#include "commands/workspacecommands.h"
#include "documents/childform.h"
#include "remote/filexpanel.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

void InstallExplorerHooks(TLarkwell& Window) {
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelFileExplorer"),
                                   [] { return new TpnFilex; });
    // The "Projects" item of the panel shows the window's Project menu.
    TpnFilex::OnProjectMenu = [&Window]() -> QMenu* {
        return Window.menuBar() ? Window.menuBar()->findChild<QMenu*>(QStringLiteral("MenuProject"))
                                : nullptr;
    };

    // Switching projects: the panel keeps the folder it showed and turns to the new project.
    Window.OnFileExplorerChecked = [] {
        TDataActions* actions = DataActions();
        QAction* toggle = actions ? actions->Action(QStringLiteral("ActFileExplorer")) : nullptr;
        return TpnFilex::Instance() && toggle && toggle->isChecked();
    };
    Window.OnFileExplorerRememberFolder = [] {
        if (TpnFilex* explorer = TpnFilex::Instance()) {
            explorer->RememberProjectLastFolder();
            explorer->RememberLastFolder();
        }
    };
    Window.OnFileExplorerActivateProject = [](const QString& Name) {
        if (TpnFilex* explorer = TpnFilex::Instance())
            explorer->ActivateProject(Name);
    };
    FileCommandHooks().OnRefreshFileExplorer = [] {
        if (TpnFilex* explorer = TpnFilex::Instance())
            explorer->RefreshFileExplorer();
    };
    // The command opens the panel first, so the panel is there.
    WorkspaceCommandHooks().OnFileExplorerShowFolder = [](const QString&) {
        if (TpnFilex* explorer = TpnFilex::Instance())
            explorer->CmdCurrDirExecute();
    };
    // A file or folder of the tree or the list dropped on a document becomes a reference there.
    PanelDropHandlers().insert(QStringLiteral("FileExplorer"),
                               [](TChildForm* Form, const QString& Item, bool Drop) {
                                   TpnFilex* explorer = TpnFilex::Instance();
                                   if (!explorer || !Form || Item.isEmpty())
                                       return false;
                                   if (Drop)
                                       explorer->DragInPath(Item);
                                   return true;
                               });
}
