#include "app/databasehooks.h"

#include "app/mainhandlers.h"
#include "database/sqlbrowser.h"
#include "database/sqlpanel.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

void InstallDatabaseHooks(TLarkwell& Window) {
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelSQL"), [] { return new TpnSql; });
    // The SQL Browser windows are windows of their own: the exit asks before it stops a run in
    // one of them and closes them, or the program would go on running behind them with their
    // connections open.
    JoinToolWindowToExit(Window, MayCloseSqlBrowsers, CloseSqlBrowsers);
}

void FinishDatabase() {
    // Whatever ended the event loop, no window's connection outlives it.
    CloseSqlBrowsers();
    if (TpnSql* panel = TpnSql::Instance())
        panel->SaveSites();
}
