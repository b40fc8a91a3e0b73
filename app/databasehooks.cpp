#include "app/databasehooks.h"

#include "database/sqlpanel.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

void InstallDatabaseHooks(TLarkwell&) {
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelSQL"), [] { return new TpnSql; });
}

void FinishDatabase() {
    if (TpnSql* panel = TpnSql::Instance())
        panel->SaveSites();
}
