#pragma once
// The Debug menu's commands: Run starts a session by requesting the active PHP page with the
// debugger's session trigger while the program listens for the engine (and says so when the
// engine never comes), or lets a paused script go on; Stop, the steps and Run to Cursor drive a
// running session; breakpoints are toggled and cleared; the Debugger Settings change the port
// and listening. They talk to the debugger client (TXDebugServer, the main window's listener)
// and to the documents' debugger glue.
#include <QString>
#include <QStringList>

#include <functional>

class TDataActions;
class TLarkwell;

struct TDebugCommandHooks {
    // The page request of a session: OutputMode 0 opens the reply as a new document, 2 only
    // reports in the status bar; Done runs when the request has ended, with whether the page
    // came. Empty: the debugger's download (StartDebuggerDownload).
    std::function<void(const QString& Address, int OutputMode,
                       std::function<void(bool PageCame)> Done)>
        RequestPage;
    // The wait for the engine of a page opened in the browser, which tells us nothing of its
    // request: Expired runs once the wait is over. Empty: DebuggerBrowserWaitMs on the clock.
    std::function<void(std::function<void()> Expired)> StartBrowserWait;
    // Tells the person that no debugging session came for a run: Text says why and what to do,
    // the debugger's notice adds the way to the guide's debugger page. Empty: an information
    // message with the text alone.
    std::function<void(const QString& Text)> TellNoSession;
    // The Debugger Settings dialog with its Run button shown or not: 0 cancelled, 1 OK, 2 closed
    // with Run. Without it the command stays off.
    std::function<int(bool ShowRun)> DebuggerSettings;
    // The Preferences dialog is open (the settings dialog then hides its Run button).
    std::function<bool()> PreferencesOpen;
    // The built-in web server ends the script it runs.
    std::function<void()> StopWebServerScript;
};
TDebugCommandHooks& DebugCommandHooks();

// How long Run waits for the engine of a page it opened in the browser before it says that
// none came: the browser has to start and ask for the page first.
constexpr int DebuggerBrowserWaitMs = 20000;

// The address a debugging session requests for FileName: through the folder mappings when
// UseMappings, then the built-in server's address when WebServerUrl gives one and the address
// is not a web address yet, then "XDEBUG_SESSION_START=" + Session + "&" + Params appended
// after "?", or after "&" when the address already has a query.
QString DebugRequestAddress(const QString& FileName, bool UseMappings, const QStringList& Mappings,
                            const std::function<QString(const QString&)>& WebServerUrl,
                            const QString& Session, const QString& Params);

// The command table's breakpoint toggle on the active document's caret line; with
// "DbgPHPListen" the listener is made to run.
void ToggleBreakpoint(TLarkwell& Window);
// Run; FromRunToCursor keeps the pending run-to-cursor place. A run whose engine does not
// connect says so once (TellNoSession) when its page has come back, which also ends its wait as
// Stop does, or, in the browser, after DebuggerBrowserWaitMs; not after Stop or a later Run.
void DebugRun(TLarkwell& Window, bool FromRunToCursor = false);
void DebugStop(TLarkwell& Window);
void DebugRunToCursor(TLarkwell& Window);
void DebugSettings(TLarkwell& Window);

// Connects the Debug commands; the names connected.
QStringList ConnectDebugCommands(TDataActions& Actions, TLarkwell& Window);
