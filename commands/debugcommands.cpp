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
#include "platform/userinterface.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/larkwellservices.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QFileInfo>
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
    if (AppSettings.DbgPHPOutput == 1) {
        OpenDesktopUrl(address.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
                           ? QUrl(address)
                           : QUrl::fromLocalFile(address));
    } else if (DebugCommandHooks().RequestPage) {
        DebugCommandHooks().RequestPage(address, AppSettings.DbgPHPOutput);
    } else {
        StartDebuggerDownload(address, AppSettings.DbgPHPOutput == 0);
    }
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
        // Run asked a page whose engine never came: Stop ends the wait, and the port is let go
        // unless sessions started elsewhere are listened for.
        DebuggerGlue().XDSessionEnded();
        if (server && !AppSettings.DbgPHPListen)
            server->StopListening();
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
