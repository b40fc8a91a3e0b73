#include "app/webserverhooks.h"

#include "commands/debugcommands.h"
#include "commands/preferenceservices.h"
#include "debugger/xdebugclient.h"
#include "preview/previewwindow.h"
#include "remote/currentproject.h"
#include "remote/projectrecord.h"
#include "search/outputpanel.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "webserver/cgirunner.h"
#include "webserver/webserverform.h"

namespace {

TLarkwell* HookedWindow = nullptr;

// The current project's pages may reach the whole project (a page in a sub-folder linking
// "../css/site.css"), not only their own folder: its root is handed out to the server.
// While the debugger listens, the server's PHP runs load the debugging engine, pointed at it.
void LetTheDebuggerIn(TLarkwell& Window) {
    TfmWebServer* w = WebServerWindow();
    if (!w || w->CGIRunner()->OnInterpreterOptions)
        return;
    w->CGIRunner()->OnInterpreterOptions = [&Window] {
        auto* debugger = dynamic_cast<TXDebugServer*>(Window.DbgListener());
        return debugger && debugger->IsListening() ? XdebugInterpreterOptions(debugger->Port())
                                                   : QStringList();
    };
}

void HandOutCurrentProjectRoot() {
    TStoredProject project;
    if (!AppSettings.SelectedProject.isEmpty() &&
        ReadStoredProject(AppSettings.SelectedProject, project))
        HandOutWebServerFolder(project.RootFolder);
}

} // namespace

void InstallWebServerHooks(TLarkwell& Window) {
    HookedWindow = &Window;
    Window.OnEnsureWebServer = [&Window](bool Start) {
        const bool running = EnsureWebServer(Start, &Window);
        LetTheDebuggerIn(Window);
        return running;
    };
    Window.OnGetWebServerUrl = [](const QString& FileName) { return GetWebServerURL(FileName); };
    Window.OnWebServerRunsPhp = [] { return WebServerFindsPhp(); };
    // What a script wrote to its error output (its warnings, a fatal error behind an empty
    // page) shows in the Output panel, each line a link to the place it names.
    WebServerHooks().OnScriptMessages = [&Window](const QList<TScriptMessage>& Messages) {
        const QString name = QStringLiteral("dockPanelOutput");
        Window.ToolPanels()->ShowDockPanel(name, false);
        auto* panel = qobject_cast<TpnOutput*>(Window.ToolPanels()->PanelForm(name));
        if (!panel)
            return;
        QList<TFileMessageRow> rows;
        for (const TScriptMessage& m : Messages)
            rows.append({m.Text, m.File, m.Line,
                         m.Kind == TScriptMessage::Error     ? int(TpnOutput::imgError)
                         : m.Kind == TScriptMessage::Warning ? int(TpnOutput::imgWarning)
                                                             : int(TpnOutput::imgInformation)});
        AddFileMessageRows(*panel, rows);
    };
    // The debugger's Stop while a script runs ends that script's run.
    DebugCommandHooks().StopWebServerScript = [] { StopWebServerScripts(); };
    PreferencesServices().OnWebServerSettings = [&Window](QWidget*) {
        EnsureWebServer(false, &Window);
        LetTheDebuggerIn(Window);
        if (TfmWebServer* w = WebServerWindow())
            w->exec();
    };
    // The project made current at start is already current; later ones are handed out as
    // they become current.
    HandOutCurrentProjectRoot();
    const auto changed = CurrentProjectHooks().OnCurrentProjectChanged;
    CurrentProjectHooks().OnCurrentProjectChanged = [changed] {
        if (changed)
            changed();
        HandOutCurrentProjectRoot();
    };
}

void FinishWebServer() {
    // Nothing that runs later in the shut-down makes the window again.
    if (HookedWindow) {
        HookedWindow->OnEnsureWebServer = nullptr;
        HookedWindow->OnGetWebServerUrl = nullptr;
        HookedWindow->OnWebServerRunsPhp = nullptr;
        HookedWindow = nullptr;
    }
    DebugCommandHooks().StopWebServerScript = nullptr;
    WebServerHooks().OnScriptMessages = nullptr;
    PreferencesServices().OnWebServerSettings = nullptr;
    FreePreviewWindow();
    FreeWebServer();
}
