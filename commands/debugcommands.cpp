#include "commands/debugcommands.h"

#include "commands/dataactions.h"
#include "commands/urldownload.h"
#include "documents/actionstates.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/debuggerglue.h"
#include "documents/documentprompts.h"
#include "documents/documentsave.h"
#include "foundation/messagetexts.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/larkwellservices.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

TDebugCommandHooks& DebugCommandHooks() {
    static TDebugCommandHooks hooks;
    return hooks;
}

QString DebugRequestAddress(const QString& FileName, bool UseMappings, const QStringList& Mappings,
                            const std::function<QString(const QString&)>& WebServerUrl,
                            const QString& Session, const QString& Params) {
    QString address = FileName;
    if (UseMappings)
        address = ApplyFolderMappings(address, Mappings);
    if (!address.startsWith(QLatin1String("http"), Qt::CaseInsensitive) && WebServerUrl) {
        const QString url = WebServerUrl(address);
        if (!url.isEmpty())
            address = url;
    }
    // An address with a query of its own takes the trigger as one more parameter.
    address += address.contains(u'?') ? u'&' : u'?';
    return address + QStringLiteral("XDEBUG_SESSION_START=") + Session + u'&' + Params;
}

namespace {
TXDebugServer* Server(TLarkwell& Window) {
    auto* server = dynamic_cast<TXDebugServer*>(Window.DbgListener());
    // The client made on the first debugging command answers to the glue from now on.
    if (server && DebuggerGlue().Server() != server) {
        DebuggerGlue().SetServer(server);
        DebuggerGlue().OnListenAgain = [&Window] { Window.DbgStartListening(); };
    }
    return server;
}

bool SessionActive(TLarkwell& Window) {
    TXDebugServer* server = Server(Window);
    return server && server->SessionActive();
}

void Enable(const char* Name, bool Enabled) {
    SetDocumentActionEnabled(QString::fromLatin1(Name), Enabled);
}

// The run that waits for its engine: it counts as answered once a session starts after it.
// Stop, the wait's end and a later Run end it; Serial 0 is no run.
struct TRunWait {
    quint64 Serial = 0;
    int SessionsBefore = 0;
};
TRunWait RunWait;
quint64 LastRunSerial = 0;

quint64 StartRunWait() {
    RunWait = {++LastRunSerial, DebuggerGlue().SessionsStarted()};
    return RunWait.Serial;
}

// The run Serial is still the one waiting and no session came for it.
bool NoSessionCame(quint64 Serial) {
    return Serial != 0 && Serial == RunWait.Serial && !DebuggerGlue().SessionActive() &&
           DebuggerGlue().SessionsStarted() == RunWait.SessionsBefore;
}

// The wait of a run whose engine never came ends: the commands go back to no session, and the
// port is let go unless sessions started elsewhere are listened for.
void EndRunWait(TLarkwell& Window) {
    RunWait = {};
    DebuggerGlue().XDSessionEnded();
    TXDebugServer* server = Server(Window);
    if (server && !AppSettings.DbgPHPListen)
        server->StopListening();
}

QString NoSessionText(int Port, bool InBrowser) {
    const QString port = QString::number(Port);
    QString text = QStringLiteral("No debugging session started: PHP did not connect to the "
                                  "debugger on port %1")
                       .arg(port);
    if (InBrowser)
        text += QStringLiteral(" within %1 seconds of the page's opening in the browser")
                    .arg(DebuggerBrowserWaitMs / 1000);
    return text + QStringLiteral(
                      ".\n\nPHP connects through its Xdebug extension. Install Debian's "
                      "php-xdebug package (sudo apt install php-xdebug): the built-in web server "
                      "loads it by itself while the debugger listens.\n\nA web server of your "
                      "own needs Xdebug in its PHP configuration: zend_extension=xdebug.so, "
                      "xdebug.mode=debug, xdebug.start_with_request=trigger and "
                      "xdebug.client_port=%1, the port of Debugger Settings.")
                      .arg(port);
}

// Said once per run, and only while nobody stopped it and no session came.
void TellNoSession(TLarkwell& Window, quint64 Serial, bool InBrowser) {
    if (!NoSessionCame(Serial))
        return;
    TXDebugServer* server = Server(Window);
    const QString text = NoSessionText(server ? server->Port() : AppSettings.DbgPHPPort, InBrowser);
    if (InBrowser)
        RunWait = {}; // a late engine is still taken; Stop still ends the wait
    else
        EndRunWait(Window); // the page has come: no engine comes for it any more
    if (DebugCommandHooks().TellNoSession)
        DebugCommandHooks().TellNoSession(text);
    else
        ShowInformationMessage(QStringLiteral("PHP Debugger"), text);
}

void SaveLikeTheCommand() {
    TDataActions* actions = TDataActions::Instance();
    if (QAction* save = actions ? actions->Action(QStringLiteral("ActFileSave")) : nullptr)
        save->trigger();
    else
        SaveActiveDocument();
}
} // namespace

void ToggleBreakpoint(TLarkwell& Window) {
    DebuggerGlue().DUIToggleBreakpoint();
    if (AppSettings.DbgPHPListen && Window.DbgStartListening())
        Server(Window);
}

void DebugRun(TLarkwell& Window, bool FromRunToCursor) {
    TDebuggerGlue& glue = DebuggerGlue();
    if (!FromRunToCursor)
        glue.MemRunToCursorFileName.clear();
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form || form->DocType != 9) {
        AskDocumentQuestion(strPHPDbgPHPOnly, QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    if (form->FName.startsWith(u'*') || !QFileInfo(form->FName).isFile()) {
        // Saved or not, the user runs again.
        if (AskDocumentQuestion(strPHPDbgNoFile, QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            SaveLikeTheCommand();
        return;
    }
    if (form->Editor()->Modified()) {
        if (AskDocumentQuestion(strPHPDbgMustSave, QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        SaveLikeTheCommand();
        // A save that did not happen starts nothing.
        if (form->Editor()->Modified())
            return;
    }
    if (!Window.DbgStartListening())
        return;
    TXDebugServer* server = Server(Window);
    const bool active = server && server->SessionActive();
    if (active)
        server->DoRun();
    glue.DUIClearPreviousBreak();
    for (const char* name : {"ActDbgStepOver", "ActDbgStepInto", "ActDbgStepOut", "ActDbgSettings"})
        Enable(name, false);
    Enable("ActDbgStop", true);
    if (active)
        return;
    std::function<QString(const QString&)> serverUrl;
    if (AppSettings.UseWebServer && Window.OnEnsureWebServer && Window.OnEnsureWebServer(true) &&
        Window.OnGetWebServerUrl)
        serverUrl = Window.OnGetWebServerUrl;
    const QString address =
        DebugRequestAddress(form->FName, AppSettings.UseMappings, Environment().FolderMappings,
                            serverUrl, AppSettings.DbgPHPSession, AppSettings.DbgPHPParams);
    // A run whose engine does not come says so: once its page has come back, or, in the
    // browser, after a while.
    const quint64 serial = StartRunWait();
    if (AppSettings.DbgPHPOutput == 1) {
        OpenDesktopUrl(address.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
                           ? QUrl(address)
                           : QUrl::fromLocalFile(address));
        const auto expired = [&Window, serial] { TellNoSession(Window, serial, true); };
        if (DebugCommandHooks().StartBrowserWait)
            DebugCommandHooks().StartBrowserWait(expired);
        else
            QTimer::singleShot(DebuggerBrowserWaitMs, &Window, expired);
        return;
    }
    auto done = [&Window, serial](bool PageCame) {
        if (PageCame)
            TellNoSession(Window, serial, false);
        else if (NoSessionCame(serial))
            EndRunWait(Window); // the status bar has told why
    };
    if (DebugCommandHooks().RequestPage)
        DebugCommandHooks().RequestPage(address, AppSettings.DbgPHPOutput, std::move(done));
    else
        StartDebuggerDownload(address, AppSettings.DbgPHPOutput == 0, std::move(done));
}

void DebugStop(TLarkwell& Window) {
    TXDebugServer* server = Server(Window);
    if (server && server->SessionActive()) {
        // A script that runs rather than waits at a line is ended by the server running it.
        const QAction* stepOver = DocumentAction(QStringLiteral("ActDbgStepOver"));
        const bool running = !stepOver || !stepOver->isEnabled();
        server->DoStop();
        if (running && DebugCommandHooks().StopWebServerScript)
            DebugCommandHooks().StopWebServerScript();
    } else {
        // Run asked a page whose engine never came: Stop ends the wait, and nothing is said
        // about it later.
        EndRunWait(Window);
    }
}

void DebugRunToCursor(TLarkwell& Window) {
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form)
        return;
    const int line = form->Editor()->CurrentPosition().y() + 1;
    if (!SessionActive(Window)) {
        DebuggerGlue().MemRunToCursorFileName = form->FName;
        DebuggerGlue().MemRunToCursorLine = line;
    } else if (QFileInfo(form->FName).isFile()) {
        Server(Window)->DoAddTempBreakpoint(line, form->FName, XDUnmatchedTransaction);
    }
    DebugRun(Window, true);
}

void DebugSettings(TLarkwell& Window) {
    if (SessionActive(Window) || !DebugCommandHooks().DebuggerSettings)
        return;
    const bool preferences =
        DebugCommandHooks().PreferencesOpen && DebugCommandHooks().PreferencesOpen();
    const int result = DebugCommandHooks().DebuggerSettings(!preferences);
    if (result == 0)
        return;
    // A listener that waits for a run's engine (Stop ends that wait) or for sessions started
    // elsewhere goes on waiting, on the port now set; any other takes the port when it next
    // listens.
    TXDebugServer* server = Server(Window);
    const QAction* stop = DocumentAction(QStringLiteral("ActDbgStop"));
    const bool runWaits = server && server->IsListening() && stop && stop->isEnabled();
    const bool keep = runWaits || AppSettings.DbgPHPListen;
    if (server && !(keep && server->IsListening() && server->Port() == AppSettings.DbgPHPPort))
        server->StopListening();
    if (result == 2)
        DebugRun(Window);
    else if (keep)
        Window.DbgStartListening();
}

QStringList ConnectDebugCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void()> Run) {
        Actions.ConnectCommand(QString::fromLatin1(Name), &Window, std::move(Run), &connected);
    };
    // The settings wait for a session's end (its port and key are in use), also when documents
    // open meanwhile.
    Actions.HeldGreyed = [&Window](const QString& Name) {
        return Name == QLatin1String("ActDbgSettings") && SessionActive(Window);
    };
    connect("ActDbgRun", [&Window] { DebugRun(Window); });
    connect("ActDbgStop", [&Window] { DebugStop(Window); });
    connect("ActDbgStepOver", [&Window] {
        if (TXDebugServer* s = Server(Window))
            s->DoStepOver();
    });
    connect("ActDbgStepInto", [&Window] {
        if (TXDebugServer* s = Server(Window))
            s->DoStepInto();
    });
    connect("ActDbgStepOut", [&Window] {
        if (TXDebugServer* s = Server(Window))
            s->DoStepOut();
    });
    connect("ActDbgRunToCursor", [&Window] { DebugRunToCursor(Window); });
    connect("ActDbgToggleBreak", [&Window] { ToggleBreakpoint(Window); });
    connect("ActDbgClearBreakpoints", [] { DebuggerGlue().DUIClearAllBreakpoints(); });
    if (DebugCommandHooks().DebuggerSettings)
        connect("ActDbgSettings", [&Window] { DebugSettings(Window); });
    // A gutter click in a saved PHP file is the same toggle.
    ChildFormHooks().ToggleBreakpoint = [&Window] { ToggleBreakpoint(Window); };
    return connected;
}
