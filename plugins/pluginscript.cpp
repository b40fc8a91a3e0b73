#include "plugins/pluginscript.h"

#include "plugins/editorapi.h"
#include "plugins/globalfunctions.h"
#include "plugins/pluginsignalevents.h"

namespace {
int TimeLimitMs = 5000;
} // namespace

void SetScriptTimeLimit(int Ms) {
    TimeLimitMs = Ms;
}

int ScriptTimeLimit() {
    return TimeLimitMs;
}

TPluginScript::TPluginScript(const QString& Folder, const QString& Name, QObject* AParent)
    : QObject(AParent), PluginName(Name), FPath(Folder),
      PluginIniFile(Folder + QStringLiteral("plugin.ini")),
      PropertiesIniFile(Folder + QStringLiteral("properties.ini")),
      FS(std::make_unique<QJSEngine>()) {
    FS->installExtensions(QJSEngine::ConsoleExtension);
}

TPluginScript::~TPluginScript() = default;

void TPluginScript::RegisterScriptApi() {
    RegisterScriptEnumerations(*this);
    QJSValue self = FS->newQObject(this);
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    FS->globalObject().setProperty(QStringLiteral("Script"), self);
    RegisterEditorObjects(*this);
    RegisterGlobalFunctions(*this);
}

QJSValue TPluginScript::CallValue(QJSValue Function, const QJSValueList& Args, bool* Failed,
                                  const QJSValue& This) {
    QJSValue result =
        This.isUndefined() ? Function.call(Args) : Function.callWithInstance(This, Args);
    const bool failed = result.isError();
    if (failed) {
        FLastSourcePos = result.property(QStringLiteral("lineNumber")).toString();
        OutputScriptError(
            QStringLiteral("Line %1: %2")
                .arg(FLastSourcePos, result.property(QStringLiteral("message")).toString()),
            true);
        result = QJSValue();
    }
    if (Failed)
        *Failed = failed;
    return result;
}

QJSValue TPluginScript::CallFunction(const QString& Name, const QJSValueList& Args, bool* Called,
                                     bool* Failed) {
    const QJSValue function = FS->globalObject().property(Name);
    if (Called)
        *Called = function.isCallable();
    if (!function.isCallable()) {
        if (Failed)
            *Failed = false;
        return QJSValue();
    }
    return CallValue(function, Args, Failed);
}

void TPluginScript::OutputMessage(const QString&, const QString&, bool) {}

void TPluginScript::OutputScriptError(const QString& Err, bool IsAppReady) {
    OutputMessage(QStringLiteral("Script Errors and Warnings"),
                  QStringLiteral("Plugin \"%1\": %2").arg(PluginName, Err), IsAppReady);
}

void TPluginScript::ConnectSignal(const QString& Signal, const QString& Method) {
    AddSignalEvent(Signal, this, Method);
}

void TPluginScript::Message(const QString& Msg) {
    OutputMessage(QStringLiteral("Messages"), Msg, true);
}

void TPluginScript::ClearMessages() {}
