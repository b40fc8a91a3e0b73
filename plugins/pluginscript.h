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

#include <memory>

// How long one call into a script may run before the watchdog stops it (milliseconds; tests
// shorten it).
void SetScriptTimeLimit(int Ms);
int ScriptTimeLimit();

class TPluginScript : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Path READ GetPath)
public:
    // Folder ends with "/".
    TPluginScript(const QString& Folder, const QString& Name, QObject* AParent = nullptr);
    ~TPluginScript() override;

    QJSEngine& Engine() { return *FS; }
    // Gives the engine the program's script API, in its fixed order: enumerations, the
    // "Script" object, "Editor", "Document" and "Documents", the global functions.
    void RegisterScriptApi();

    // Calls Function with Args (This as the receiver when given) under the watchdog. An error
    // raised by the script (or its being stopped) is reported with OutputScriptError as "Line "
    // + its line + ": " + its message and an undefined value comes back; Failed tells.
    QJSValue CallValue(QJSValue Function, const QJSValueList& Args, bool* Failed = nullptr,
                       const QJSValue& This = QJSValue());
    // The script's own global function Name called so; not called (and Called false) when the
    // script has no such function.
    QJSValue CallFunction(const QString& Name, const QJSValueList& Args, bool* Called = nullptr,
                          bool* Failed = nullptr);

    // A message row under the Output panel's column Title; IsAppReady false during start-up
    // (the panel is made, shown once the start-up has finished).
    void OutputMessage(const QString& Title, const QString& Msg, bool IsAppReady);
    // "Plugin \"<name>\": " + Err under "Script Errors and Warnings".
    void OutputScriptError(const QString& Err, bool IsAppReady);

    // ---- the "Script" object's members reached by scripts ----
    QString GetPath() const { return FPath; }
    Q_INVOKABLE QString getPath() const { return FPath; }
    Q_INVOKABLE void ConnectSignal(const QString& Signal, const QString& Method);
    Q_INVOKABLE void Message(const QString& Msg);
    Q_INVOKABLE void ClearMessages();

    QString PluginName;
    QString FPath;
    QString PluginIniFile;
    QString PropertiesIniFile;
    // "line:column" of the last script error or stop, for the crash note and error rows.
    QString FLastSourcePos;

private:
    std::unique_ptr<QJSEngine> FS;
};
