#include "app/debughooks.h"

#include "commands/debugcommands.h"
#include "commands/preferencesdialog.h"
#include "debugger/dbgsettings.h"
#include "debugger/debugpanel.h"
#include "debugger/xdebugclient.h"
#include "documents/debuggerglue.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QPushButton>

void InstallDebugHooks(TLarkwell& Window) {
    Window.OnCreateDbgListener = [&Window]() -> std::unique_ptr<TDbgListener> {
        std::unique_ptr<TXDebugServer> client = CreateXDebugClient();
        if (client) {
            // Whichever command made it, the client's events reach the glue from the start.
            DebuggerGlue().SetServer(client.get());
            DebuggerGlue().OnListenAgain = [&Window] { Window.DbgStartListening(); };
        }
        return client;
    };

    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelDebug"), [] { return new TpnDebug; });
    TDebuggerGlue& glue = DebuggerGlue();
    glue.OnPanelStackData = [](const QList<TXDStackData>& Stack) {
        if (TpnDebug* panel = TpnDebug::Instance())
            panel->OnStackDataReceived(Stack);
    };
    glue.OnPanelContextData = [](const QList<TXDContextItem>& Items) {
        if (TpnDebug* panel = TpnDebug::Instance())
            panel->OnContextDataReceived(Items);
    };
    glue.OnPanelEvalData = [](const TXDContextItem& Item) {
        if (TpnDebug* panel = TpnDebug::Instance())
            panel->OnEvalDataReceived(Item);
    };
    glue.OnPanelWatchValue = [](const TXDContextItem& Item) {
        if (TpnDebug* panel = TpnDebug::Instance())
            panel->UpdateWatchValue(Item);
    };
    glue.OnPanelClear = [] {
        if (TpnDebug* panel = TpnDebug::Instance())
            panel->ClearAllData();
    };

    DebugCommandHooks().DebuggerSettings = [&Window](bool ShowRun) {
        TfmDbgSettings dialog(&Window);
        dialog.btnRun->setVisible(ShowRun);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
        return dialog.FlagRun ? 2 : 1;
    };
    DebugCommandHooks().PreferencesOpen = [] { return TfmPreferences::Instance() != nullptr; };
}
