#pragma once
// One loaded plug-in: its own script engine, its folder and manifest files, and the guarded way
// every call into its script goes (the runaway-script watchdog, the crash note naming the
// plug-in, errors reported in the Output panel instead of reaching the code that called). The
// object is also the script's "Script" object.
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class TMemDataFile;

// How long one call into a script may run before the watchdog stops it (milliseconds; tests
// shorten it).
void SetScriptTimeLimit(int Ms);
int ScriptTimeLimit();

// The clock script time is measured by: steady_clock when empty. Tests put their own here and
// call ScriptClockMoved() after moving it, which stops at once every call that ran out of time.
using TScriptClock = std::function<std::chrono::steady_clock::time_point()>;
void SetScriptClock(TScriptClock Clock);
void ScriptClockMoved();

// Each plug-in's share of the program's time: a plug-in whose calls took more than Percent of
// the last WindowMs (10 s, 50 % unless set) is stopped and disabled.
void SetScriptBudget(int WindowMs, int Percent);

// While one lives, the innermost running script call's clock stands still: the time a dialog,
// a question or a command the script waits for takes is the person's, not the script's. A call
// made meanwhile (a timer of another plug-in) runs with a clock of its own.
class TScriptWait {
public:
    TScriptWait();
    ~TScriptWait();
    TScriptWait(const TScriptWait&) = delete;
    TScriptWait& operator=(const TScriptWait&) = delete;

private:
    void* FCall;
};

// Whether the program's start-up has finished (the main window was shown): until then the
// Output panel is only made and marked, and shown once the start-up is over.
void SetPluginsAppReady(bool Ready);
bool PluginsAppReady();
// Set by a message written during the start-up: the Output panel is to be shown when the
// start-up has finished. Taken (and cleared) by whoever shows it.
bool TakeMustShowOutputAfterStartup();

// The crash report's line for a plug-in whose script was running: "00000000 +000 PLUGIN" in 27
// characters, the first 12 characters of the folder's name up to the 54th, then SourcePos.
QString PluginCrashNote(const QString& Folder, const QString& SourcePos);

// The columns of the Output panel's plug-in list: the message, its plug-in, its count.
const QStringList& PluginOutputColumns();

class TPluginScript : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Path READ GetPath)
    Q_PROPERTY(QString Status READ GetStatus WRITE SetStatus)
    Q_PROPERTY(QStringList RegisteredMenuActions READ RegisteredMenuActions)
    Q_PROPERTY(double DpiScale READ DpiScale)
    Q_PROPERTY(bool IsDarkTheme READ IsDarkTheme)
    Q_PROPERTY(QJSValue Settings READ SettingsObject)
    Q_PROPERTY(QJSValue ProjectSettings READ ProjectSettingsObject)
    Q_PROPERTY(QJSValue IdeOptions READ IdeOptionsObject)
public:
    // Folder ends with "/".
    TPluginScript(const QString& Folder, const QString& Name, QObject* AParent = nullptr);
    ~TPluginScript() override;

    QJSEngine& Engine() { return *FS; }
    // Gives the engine the program's script API, in its fixed order: enumerations, the
    // "Script" object, "Editor", "Document" and "Documents", the global functions.
    void RegisterScriptApi();

    // Compiles and runs the (precompiled) source once as the plug-in's main program under the
    // watchdog. A syntax error is reported as "Line <n>:  Compile error: <message>", an error
    // of the running program as "Line <n>: <message>"; false then.
    bool RunMainProgram(const QString& Source, const QString& FileName, bool IsAppReady);

    // Calls Function with Args (This as the receiver when given) under the watchdog. An error
    // raised by the script (or its being stopped) is reported with OutputScriptError as "Line "
    // + its line + ": " + its message and an undefined value comes back; Failed tells.
    QJSValue CallValue(QJSValue Function, const QJSValueList& Args, bool* Failed = nullptr,
                       const QJSValue& This = QJSValue());
    // The script's own global function Name called so; not called (and Called false) when the
    // script has no such function.
    QJSValue CallFunction(const QString& Name, const QJSValueList& Args, bool* Called = nullptr,
                          bool* Failed = nullptr);
    // Whether a call into this plug-in's script is running (also further down the stack).
    bool InCall() const { return FCallDepth > 0; }
    // Whether the last CallValue or CallFunction was stopped by the watchdog.
    bool LastCallStopped() const { return FLastCallStopped; }
    // Set when the plug-in is to be unloaded as soon as its running call has returned: no
    // further call goes into its script.
    bool UnloadPending = false;

    // A row of the Output panel's plug-in list: Msg, the plug-in Source it comes from, and how
    // many times it came in a row (the same row again only counts up). IsAppReady false during
    // start-up (the panel is made, shown once the start-up has finished).
    static void OutputMessage(const QString& Source, const QString& Msg, bool IsAppReady);
    // "Plugin \"<name>\": " + Err, from this plug-in.
    void OutputScriptError(const QString& Err, bool IsAppReady);

    // ---- the "Script" object's members reached by scripts ----
    Q_INVOKABLE QString GetPath() const { return FPath; }
    Q_INVOKABLE QString getPath() const { return FPath; }
    Q_INVOKABLE void ConnectSignal(const QString& Signal, const QString& Method);
    Q_INVOKABLE void Message(const QString& Msg);
    Q_INVOKABLE void ClearMessages();
    // A command in the Plugins menu (a sub-menu of it for a Category) running the script's
    // function Method; its action name, empty when Caption or Method is empty. Shortcut is a
    // key text ("Ctrl+Shift+Y"), used when no other command has the key and "keyboard.ini"
    // says nothing else.
    Q_INVOKABLE QString RegisterAction(const QString& Category, const QString& Caption,
                                       const QString& Shortcut, const QString& Method);
    // The same, for a command that needs a document (greyed while none is open).
    Q_INVOKABLE QString RegisterDocumentAction(const QString& Category, const QString& Caption,
                                               const QString& Shortcut, const QString& Method);
    // The key name of section [Values] of the plug-in's "properties.ini"; DefaultVal when the
    // file or the key is missing.
    Q_INVOKABLE QString ReadSetting(const QString& name, const QString& DefaultVal = QString());
    // Writes it and saves the file at once; a plug-in without "properties.ini" stores nothing.
    Q_INVOKABLE void WriteSetting(const QString& name, const QString& Value);
    // The next ReadSetting reads the file again (after the options dialog has saved it).
    Q_INVOKABLE void ResetSettingsCache();
    // The editor options, the selected project and the program's options (languageapi.cpp).
    QJSValue SettingsObject();
    QJSValue ProjectSettingsObject();
    QJSValue IdeOptionsObject();
    // A one-shot timer calling OnTimer, and a download whose text goes to OnComplete
    // (scripttimers.cpp).
    Q_INVOKABLE QJSValue TimeOut(int MilliSeconds, const QString& OnTimer);
    Q_INVOKABLE QJSValue HTTPGet(const QString& Url, const QString& OnComplete);
    // A browser page inside Parent, and a hidden page running JavaScript (scriptbrowser.cpp).
    Q_INVOKABLE QJSValue CreateScriptableWebkit(const QJSValue& Parent, const QString& Url,
                                                const QString& OnCreated = QString());
    Q_INVOKABLE QJSValue CreateScriptableJsExecuter(const QString& DefaultUrl = QString());
    QString GetStatus() const;
    void SetStatus(const QString& Value);
    QStringList RegisteredMenuActions() const { return FRegisteredMenuActions; }
    double DpiScale() const;
    bool IsDarkTheme() const;

    // The commands this plug-in registered, by action name, and the sub-menus it asked for.
    QStringList FRegisteredMenuActions;
    QStringList FRegisteredMenuCategories;

    QString PluginName;
    QString FPath;
    QString PluginIniFile;
    QString PropertiesIniFile;
    // Where the plug-in's script was last known to be: the function being called, or the
    // "line:column" of its last error or stop; for the crash note and error rows.
    QString FLastSourcePos;

private:
    class TCallGuard;
    // Reports a failed call: Stopped when the watchdog stopped it.
    void ReportFailure(const QJSValue& Error, bool Stopped, const QString& StoppedAt);
    QString RunawayText() const;

    std::unique_ptr<QJSEngine> FS;
    // The engine's own try/catch around every call, so that a thrown value of any kind is told
    // from a returned one.
    QJSValue FCallWrapper;
    QString FSource;
    // "properties.ini" as read on the first ReadSetting or WriteSetting, and the file's time and
    // size then: a file changed since (Plugin Properties saved it) is read again, so that a
    // WriteSetting never writes older values back over the person's.
    std::unique_ptr<TMemDataFile> FPropertiesIni;
    QString FPropertiesIniStamp;
    bool LoadSettingsCache();
    QString PropertiesIniStamp() const;
    // The crash note up to the position, made once.
    QString FCrashNotePrefix;
    int FCallDepth = 0;
    bool FLastCallStopped = false;
    // The script time of this plug-in's recent calls (when each ended, how long it ran), for its
    // share of the program's time; past the budget the plug-in is disabled.
    std::deque<
        std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::duration>>
        FSpent;
    void ChargeTime(std::chrono::steady_clock::time_point Now,
                    std::chrono::steady_clock::duration Spent);
};
