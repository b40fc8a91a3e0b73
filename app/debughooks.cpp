#include "app/debughooks.h"

#include "commands/dataactions.h"
#include "commands/debugcommands.h"
#include "commands/preferencesdialog.h"
#include "commands/servicefeatures.h"
#include "debugger/dbgnosession.h"
#include "debugger/dbgsettings.h"
#include "debugger/debugpanel.h"
#include "debugger/xdebugclient.h"
#include "documents/debuggerglue.h"
#include "foundation/sysprocs.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

namespace {

// The debugging commands that wait for a session: greyed, their status tip says for what.
struct TSessionNeed {
    const char* Action;
    const char* Reason;
};
const TSessionNeed SessionNeeds[] = {
    {"ActDbgStop", "Needs a running debugging session"},
    {"ActDbgStepOver", "Needs a debugging session paused at a line"},
    {"ActDbgStepInto", "Needs a debugging session paused at a line"},
    {"ActDbgStepOut", "Needs a debugging session paused at a line"},
    {"ActDbgSettings", "Not while a debugging session runs"},
};

void ExplainSessionNeeds() {
    TDataActions* actions = DataActions();
    if (!actions)
        return;
    for (const TSessionNeed& need : SessionNeeds) {
        QPointer<QAction> a = actions->Action(QLatin1String(need.Action));
        if (!a)
            continue;
        const QString own = a->statusTip();
        const QString reason = QLatin1String(need.Reason);
        const auto explain = [a, own, reason, name = QLatin1String(need.Action)] {
            // A missing part of the program is the reason that counts first.
            if (!a || !MissingCommandNeed(name).isEmpty())
                return;
            const QString tip = a->isEnabled() ? own : reason;
            if (a->statusTip() != tip)
                a->setStatusTip(tip);
        };
        QObject::connect(a, &QAction::enabledChanged, a, explain);
        // After the command table has set the status tips of the services it found, at start
        // and whenever a service comes or goes.
        const auto later = [explain] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), explain, Qt::QueuedConnection);
        };
        AddServicesListener(later);
        later();
    }
}

} // namespace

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
    // Shown from the event loop, as the program's messages are, not inside the end of the page
    // request that brought it.
    DebugCommandHooks().TellNoSession = [&Window](const QString& Text) {
        RunOnMainThreadLater(&Window, [&Window, Text] {
            TfmDbgNoSession notice(Text, &Window);
            notice.exec();
        });
    };
    ExplainSessionNeeds();
}
