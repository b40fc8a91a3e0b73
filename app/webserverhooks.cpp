#include "app/webserverhooks.h"

#include "commands/debugcommands.h"
#include "commands/preferenceservices.h"
#include "debugger/xdebugclient.h"
#include "preview/previewwindow.h"
#include "remote/currentproject.h"
#include "remote/projectrecord.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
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
        HookedWindow = nullptr;
    }
    DebugCommandHooks().StopWebServerScript = nullptr;
    PreferencesServices().OnWebServerSettings = nullptr;
    FreePreviewWindow();
    FreeWebServer();
}
