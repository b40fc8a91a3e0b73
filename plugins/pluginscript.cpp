#include "plugins/pluginscript.h"
#include "plugins/pluginloader.h"

#include "foundation/datafiles.h"
#include "platform/qmlistview.h"
#include "plugins/editorapi.h"
#include "plugins/globalfunctions.h"
#include "plugins/languageapi.h"
#include "plugins/pluginsignalevents.h"
#include "plugins/scriptactions.h"
#include "plugins/scriptbrowser.h"
#include "plugins/scriptdock.h"
#include "plugins/scriptjson.h"
#include "plugins/scripttimers.h"
#include "plugins/scriptvalues.h"
#include "search/outputpanel.h"
#include "shell/crashreport.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> GScriptTimeLimitMs{5000};
int GBudgetWindowMs = 10000;
int GBudgetPercent = 50;
bool GPluginsAppReady = false;
bool GMustShowOutput = false;

const QString PluginOutputPanel = QStringLiteral("dockPanelOutput");
const QString ScriptMessagesTitle = QStringLiteral("Plug-in Messages, Errors and Warnings");

} // namespace

namespace plugincalls {

using TClock = std::chrono::steady_clock;

// The one watchdog of the process. Every call into a script is registered here with its
// deadline; a call past it has its engine interrupted. Calls nest (a handler of one plug-in may
// make the program fire a signal into another), each with its own deadline; an engine stays
// interrupted while any stopped call of it is still unwinding. A call's clock stands still while
// it is held: by a nested call (whose time is its own) or by a wait for the person (a dialog, a
// command); what is left of its time is kept and counts on when the last hold ends.
class TScriptWatchdog {
public:
    struct TCall {
        QJSEngine* Engine;
        TClock::time_point Deadline;
        TClock::time_point Started;
        bool Stopped = false;
        int Holds = 0;
        TClock::duration Remaining{};
        TClock::time_point HeldSince{};
        TClock::duration Held{};
        // The outer call this one held while it ran.
        TCall* HeldOuter = nullptr;
    };

    ~TScriptWatchdog() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FQuit = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    void SetClock(std::function<TClock::time_point()> Clock) {
        std::lock_guard<std::mutex> lock(FMutex);
        FClock = std::move(Clock);
    }

    TCall* Begin(QJSEngine* Engine, int LimitMs) {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto now = Now();
        auto call =
            std::make_unique<TCall>(TCall{Engine, now + std::chrono::milliseconds(LimitMs), now});
        TCall* result = call.get();
        if (!FThread.joinable())
            FThread = std::thread([this] { Watch(); });
        if (!FCalls.empty() && !FCalls.back()->Stopped) {
            result->HeldOuter = FCalls.back().get();
            HoldLocked(*result->HeldOuter, now);
        }
        FCalls.push_back(std::move(call));
        FWake.notify_all();
        return result;
    }

    // Ends the call; true when the watchdog stopped it. Spent receives its own script time
    // (without the time it was held) and Now the clock's time.
    bool End(TCall* Call, TClock::duration& Spent, TClock::time_point& NowAt) {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto now = Now();
        NowAt = now;
        Spent = now - Call->Started - Call->Held;
        const bool stopped = Call->Stopped;
        QJSEngine* engine = Call->Engine;
        TCall* outer = Call->HeldOuter;
        FCalls.erase(std::find_if(FCalls.begin(), FCalls.end(),
                                  [Call](const auto& c) { return c.get() == Call; }));
        if (stopped) {
            const bool outerStopped =
                std::any_of(FCalls.begin(), FCalls.end(),
                            [engine](const auto& c) { return c->Engine == engine && c->Stopped; });
            if (!outerStopped)
                engine->setInterrupted(false);
        }
        if (outer && Alive(outer))
            ReleaseLocked(*outer, now);
        FWake.notify_all();
        return stopped;
    }

    // Holds the innermost call; what Release is given back.
    TCall* Hold() {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FCalls.empty())
            return nullptr;
        TCall* call = FCalls.back().get();
        HoldLocked(*call, Now());
        return call;
    }

    void Release(TCall* Call) {
        std::lock_guard<std::mutex> lock(FMutex);
        if (Call && Alive(Call))
            ReleaseLocked(*Call, Now());
        FWake.notify_all();
    }

    TClock::time_point ClockNow() {
        std::lock_guard<std::mutex> lock(FMutex);
        return Now();
    }

    // Stops, on the calling thread, what has run out of time by now.
    void CheckNow() {
        std::lock_guard<std::mutex> lock(FMutex);
        Check(Now());
    }

private:
    TClock::time_point Now() const { return FClock ? FClock() : TClock::now(); }

    bool Alive(const TCall* Call) const {
        return std::any_of(FCalls.begin(), FCalls.end(),
                           [Call](const auto& c) { return c.get() == Call; });
    }

    static void HoldLocked(TCall& Call, TClock::time_point Now) {
        if (Call.Holds++ == 0) {
            Call.Remaining = Call.Deadline - Now;
            Call.HeldSince = Now;
        }
    }

    static void ReleaseLocked(TCall& Call, TClock::time_point Now) {
        if (Call.Holds > 0 && --Call.Holds == 0) {
            Call.Deadline = Now + Call.Remaining;
            Call.Held += Now - Call.HeldSince;
        }
    }

    TClock::time_point Check(TClock::time_point Now) {
        auto next = TClock::time_point::max();
        for (const auto& call : FCalls) {
            if (call->Stopped || call->Holds > 0)
                continue;
            if (call->Deadline <= Now) {
                call->Stopped = true;
                call->Engine->setInterrupted(true);
            } else {
                next = std::min(next, call->Deadline);
            }
        }
        return next;
    }

    void Watch() {
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FQuit) {
            const auto now = Now();
            const auto next = Check(now);
            if (next == TClock::time_point::max())
                FWake.wait(lock);
            else
                // Waited for in real time: with a clock of the tests' own this only looks again.
                FWake.wait_for(lock, next - now);
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<std::unique_ptr<TCall>> FCalls;
    std::thread FThread;
    std::function<TClock::time_point()> FClock;
    bool FQuit = false;
};

TScriptWatchdog& Watchdog() {
    static TScriptWatchdog watchdog;
    return watchdog;
}

} // namespace plugincalls

namespace {

// The line of a thrown value: an error object's own, else none (-1).
int ScriptErrorLine(const QJSValue& Error) {
    const int line = Error.property(QStringLiteral("lineNumber")).toInt();
    return Error.isError() && line > 0 ? line : -1;
}

QString ScriptErrorMessage(const QJSValue& Error) {
    return Error.isError() ? Error.property(QStringLiteral("message")).toString()
                           : Error.toString();
}

} // namespace

void SetScriptTimeLimit(int Ms) {
    GScriptTimeLimitMs = Ms;
}

int ScriptTimeLimit() {
    return GScriptTimeLimitMs;
}

void SetScriptClock(TScriptClock Clock) {
    plugincalls::Watchdog().SetClock(std::move(Clock));
}

void ScriptClockMoved() {
    plugincalls::Watchdog().CheckNow();
}

void SetScriptBudget(int WindowMs, int Percent) {
    GBudgetWindowMs = WindowMs;
    GBudgetPercent = Percent;
}

TScriptWait::TScriptWait() : FCall(plugincalls::Watchdog().Hold()) {}

TScriptWait::~TScriptWait() {
    plugincalls::Watchdog().Release(static_cast<plugincalls::TScriptWatchdog::TCall*>(FCall));
}

void SetPluginsAppReady(bool Ready) {
    GPluginsAppReady = Ready;
}

bool PluginsAppReady() {
    return GPluginsAppReady;
}

bool TakeMustShowOutputAfterStartup() {
    return std::exchange(GMustShowOutput, false);
}

QString PluginCrashNote(const QString& Folder, const QString& SourcePos) {
    const QString name = QDir(Folder).dirName();
    return (QStringLiteral("00000000 +000 PLUGIN").leftJustified(27) + name.left(12))
               .leftJustified(54) +
           SourcePos;
}

// Around every call into the script: the watchdog's deadline, the crash note naming this
// plug-in (the note of an outer call comes back afterwards) and the call depth.
class TPluginScript::TCallGuard {
public:
    TCallGuard(TPluginScript& PS, const QString& Where)
        : FPS(PS), FOuterNote(CrashNote()), FOuterCulprit(CrashCulprit()),
          FCall(plugincalls::Watchdog().Begin(PS.FS.get(), ScriptTimeLimit())) {
        ++FPS.FCallDepth;
        FPS.FLastSourcePos = Where;
        SetCrashNote(FPS.FCrashNotePrefix + Where);
        SetCrashCulprit(FPS.FPath);
    }
    ~TCallGuard() { Finish(); }
    // True when the watchdog stopped the call.
    bool Finish() {
        if (FCall) {
            std::chrono::steady_clock::duration spent{};
            std::chrono::steady_clock::time_point now{};
            FStopped = plugincalls::Watchdog().End(FCall, spent, now);
            FCall = nullptr;
            --FPS.FCallDepth;
            SetCrashNote(FOuterNote);
            SetCrashCulprit(FOuterCulprit);
            FPS.ChargeTime(now, spent);
        }
        return FStopped;
    }

private:
    TPluginScript& FPS;
    QString FOuterNote;
    QString FOuterCulprit;
    plugincalls::TScriptWatchdog::TCall* FCall;
    bool FStopped = false;
};

TPluginScript::TPluginScript(const QString& Folder, const QString& Name, QObject* AParent)
    : QObject(AParent), PluginName(Name), FPath(Folder),
      PluginIniFile(Folder + QStringLiteral("plugin.ini")),
      PropertiesIniFile(Folder + QStringLiteral("properties.ini")),
      FS(std::make_unique<QJSEngine>()), FCrashNotePrefix(PluginCrashNote(Folder, QString())) {
    FS->installExtensions(QJSEngine::ConsoleExtension);
    FCallWrapper = FS->evaluate(
        QStringLiteral("(function (f, t, a) { try { return { ok: true, value: f.apply(t, a) }; }"
                       " catch (e) { return { ok: false, error: e }; } })"));
}

TPluginScript::~TPluginScript() {
    // Commands still bound to this script (it was freed without being unloaded, as at the
    // program's end) go with it: none may call into the engine about to go.
    ReleasePluginActions(*this, false);
    ReleaseScriptTimers(*this);
    ReleaseScriptBrowsers(*this);
    ReleaseScriptDockPanels(*this);
}

void TPluginScript::RegisterScriptApi() {
    RegisterScriptEnumerations(*this);
    QJSValue self = FS->newQObject(this);
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    FS->globalObject().setProperty(QStringLiteral("Script"), self);
    RegisterEditorObjects(*this);
    RegisterGlobalFunctions(*this);
    RegisterScriptActionObjects(*this);
    RegisterLanguageApiObjects(*this);
    RegisterScriptTimerObjects(*this);
    RegisterScriptDockObjects(*this);
    RegisterScriptBrowserObjects(*this);
    RegisterScriptJsonObjects(*this);
}

void TPluginScript::ChargeTime(std::chrono::steady_clock::time_point Now,
                               std::chrono::steady_clock::duration Spent) {
    if (UnloadPending || GBudgetWindowMs <= 0)
        return;
    const auto window = std::chrono::milliseconds(GBudgetWindowMs);
    FSpent.emplace_back(Now, Spent);
    while (!FSpent.empty() && FSpent.front().first < Now - window)
        FSpent.pop_front();
    std::chrono::steady_clock::duration total{};
    for (const auto& [ended, spent] : FSpent)
        // A call that began before the window counts only with its part inside it.
        total += std::min(spent, std::chrono::steady_clock::duration(window - (Now - ended)));
    if (total * 100 <= window * GBudgetPercent)
        return;
    // Its calls would hold the program for good (a timer that re-arms itself, a slow key
    // handler): no further call goes into it, and it is disabled once the running code returns.
    FSpent.clear();
    UnloadPending = true;
    OutputScriptError(
        QStringLiteral("it used more than %1 % of the program's time over %2 s and was disabled")
            .arg(GBudgetPercent)
            .arg(QString::number(GBudgetWindowMs / 1000.0, 'g', 3)),
        PluginsAppReady());
    QTimer::singleShot(0, QCoreApplication::instance(), [ps = QPointer<TPluginScript>(this)] {
        if (ps) {
            ps->UnloadPending = false;
            UnloadPlugin(ps, true, false, false);
        }
    });
}

QString TPluginScript::RunawayText() const {
    return QStringLiteral("The script ran longer than %1 s and was stopped.")
        .arg(QString::number(ScriptTimeLimit() / 1000.0, 'g', 3));
}

void TPluginScript::ReportFailure(const QJSValue& Error, bool Stopped, const QString& StoppedAt) {
    if (Stopped) {
        FLastSourcePos = StoppedAt;
        OutputScriptError(StoppedAt.isEmpty()
                              ? RunawayText()
                              : QStringLiteral("Line %1: %2").arg(StoppedAt, RunawayText()),
                          PluginsAppReady());
        return;
    }
    const int line = ScriptErrorLine(Error);
    if (line > 0)
        FLastSourcePos = QString::number(line);
    OutputScriptError(line > 0
                          ? QStringLiteral("Line %1: %2").arg(line).arg(ScriptErrorMessage(Error))
                          : ScriptErrorMessage(Error),
                      PluginsAppReady());
}

bool TPluginScript::RunMainProgram(const QString& Source, const QString& FileName,
                                   bool IsAppReady) {
    FSource = Source;
    QStringList trace;
    QJSValue result;
    bool stopped = false;
    {
        TCallGuard guard(*this, QDir(FPath).relativeFilePath(FileName));
        result = FS->evaluate(Source, FileName, 1, &trace);
        stopped = guard.Finish();
    }
    if (stopped) {
        OutputScriptError(RunawayText(), IsAppReady);
        return false;
    }
    if (trace.isEmpty())
        return true;
    // A syntax error of the source itself is reported from no function at all (":line:column").
    const bool compile =
        result.errorType() == QJSValue::SyntaxError && trace.first().startsWith(QLatin1Char(':'));
    QString line = QString::number(ScriptErrorLine(result));
    if (ScriptErrorLine(result) < 0) {
        // A thrown value that is no error object: its line from the trace ("name:line:...").
        const QStringList parts = trace.first().split(QLatin1Char(':'));
        line = parts.value(1);
    }
    FLastSourcePos = line;
    if (compile)
        OutputScriptError(QStringLiteral("Line %1: ").arg(line) +
                              QStringLiteral(" Compile error: ") + ScriptErrorMessage(result),
                          IsAppReady);
    else
        OutputScriptError(QStringLiteral("Line %1: %2").arg(line, ScriptErrorMessage(result)),
                          IsAppReady);
    return false;
}

QJSValue TPluginScript::CallValue(QJSValue Function, const QJSValueList& Args, bool* Failed,
                                  const QJSValue& This) {
    if (Failed)
        *Failed = false;
    FLastCallStopped = false;
    if (UnloadPending || !Function.isCallable())
        return QJSValue();
    QJSValue arguments = FS->newArray(uint(Args.size()));
    for (qsizetype i = 0; i < Args.size(); ++i)
        arguments.setProperty(quint32(i), Args[i]);
    QJSValue outcome;
    bool stopped = false;
    const QString name = Function.property(QStringLiteral("name")).toString();
    {
        TCallGuard guard(*this,
                         name.isEmpty() ? QStringLiteral("function") : name + QStringLiteral("()"));
        outcome = FCallWrapper.call({Function, This, arguments});
        stopped = guard.Finish();
    }
    FLastCallStopped = stopped;
    if (!stopped && FS->isInterrupted()) {
        // An outer call into this engine ran out of time: it reports when it has unwound.
        if (Failed)
            *Failed = true;
        return QJSValue();
    }
    if (!stopped && outcome.property(QStringLiteral("ok")).toBool())
        return outcome.property(QStringLiteral("value"));
    QString stoppedAt;
    if (stopped) {
        // Where the stopped function is declared in the source, when its name finds it (the
        // engine keeps no source text of its functions and an interrupted call no line).
        if (!name.isEmpty()) {
            const QString n = QRegularExpression::escape(name);
            const QRegularExpressionMatch m =
                QRegularExpression(
                    QStringLiteral("\\bfunction\\s+%1\\s*\\(|\\b%1\\s*[:=]\\s*function\\b").arg(n))
                    .match(FSource);
            if (m.hasMatch())
                stoppedAt =
                    QString::number(FSource.left(m.capturedStart()).count(QLatin1Char('\n')) + 1);
        }
    }
    ReportFailure(outcome.property(QStringLiteral("error")), stopped, stoppedAt);
    if (Failed)
        *Failed = true;
    return QJSValue();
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

void TPluginScript::OutputMessage(const QString& Source, const QString& Msg, bool IsAppReady) {
    TpnOutput* panel = nullptr;
    if (TLarkwell* window = TLarkwell::MainForm(); window && window->ToolPanels()) {
        // Opening makes the panel's form; during the start-up the panels are only marked open.
        window->ToolPanels()->ShowDockPanel(PluginOutputPanel, false);
        panel = qobject_cast<TpnOutput*>(window->ToolPanels()->PanelForm(PluginOutputPanel));
    }
    if (!panel)
        panel = TpnOutput::Instance();
    if (!panel)
        return;
    TQmListView* list = panel->lvOutput();
    // One list for every plug-in's messages and errors, each row naming its plug-in: a row is
    // never cleared by another one of another kind, only when the person (or a tool they run)
    // resets the panel.
    bool keep = list->columnCount() == PluginOutputColumns().size() && !list->isHidden() &&
                !list->isHeaderHidden();
    for (int i = 0; keep && i < PluginOutputColumns().size(); ++i)
        keep = list->headerItem()->text(i) == PluginOutputColumns()[i];
    if (!keep) {
        panel->Initialize();
        list->setColumnCount(int(PluginOutputColumns().size()));
        list->setHeaderLabels(PluginOutputColumns());
        list->setHeaderHidden(false);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    }
    // The same row again (a handler failing at every key) only counts up.
    const int count = list->topLevelItemCount();
    QTreeWidgetItem* last = count > 0 ? list->topLevelItem(count - 1) : nullptr;
    if (last && last->text(0) == Msg && last->text(1) == Source) {
        last->setText(2, QString::number(std::max(1, last->text(2).toInt()) + 1));
        list->scrollToItem(last);
    } else {
        QTreeWidgetItem* item = panel->AddMessage(Msg, {Source});
        list->scrollToItem(item);
    }
    if (!IsAppReady)
        GMustShowOutput = true;
}

const QStringList& PluginOutputColumns() {
    static const QStringList columns = {ScriptMessagesTitle, QStringLiteral("Plug-in"),
                                        QStringLiteral("Count")};
    return columns;
}

void TPluginScript::OutputScriptError(const QString& Err, bool IsAppReady) {
    OutputMessage(PluginName, QStringLiteral("Plugin \"%1\": %2").arg(PluginName, Err), IsAppReady);
}

void TPluginScript::ConnectSignal(const QString& Signal, const QString& Method) {
    AddSignalEvent(Signal, this, Method);
}

void TPluginScript::Message(const QString& Msg) {
    // Written during the start-up scan, the message waits for the start-up's end like an error.
    OutputMessage(PluginName, Msg, PluginsAppReady());
}

void TPluginScript::ClearMessages() {
    // Only this plug-in's own rows: another plug-in's errors stay for the person to read.
    TpnOutput* panel = TpnOutput::Instance();
    if (!panel || panel->lvOutput()->columnCount() != PluginOutputColumns().size())
        return;
    TQmListView* list = panel->lvOutput();
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (list->topLevelItem(i)->text(1) == PluginName)
            delete list->takeTopLevelItem(i);
}

QString TPluginScript::RegisterAction(const QString& Category, const QString& Caption,
                                      const QString& Shortcut, const QString& Method) {
    return RegisterActionEx(*this, Category, Caption, false, Method, Shortcut);
}

QString TPluginScript::RegisterDocumentAction(const QString& Category, const QString& Caption,
                                              const QString& Shortcut, const QString& Method) {
    return RegisterActionEx(*this, Category, Caption, true, Method, Shortcut);
}

// ---- settings -----------------------------------------------------------------------------------

QString TPluginScript::PropertiesIniStamp() const {
    const QFileInfo info(PropertiesIniFile);
    return QString::number(info.lastModified().toMSecsSinceEpoch()) + u'/' +
           QString::number(info.size());
}

bool TPluginScript::LoadSettingsCache() {
    if (PropertiesIniFile.isEmpty() || !QFileInfo(PropertiesIniFile).isFile()) {
        FPropertiesIni.reset();
        return false;
    }
    const QString stamp = PropertiesIniStamp();
    if (FPropertiesIni && stamp == FPropertiesIniStamp)
        return true;
    try {
        FPropertiesIni = std::make_unique<TMemDataFile>(PropertiesIniFile);
        FPropertiesIniStamp = stamp;
    } catch (const EProgramError&) {
        // An unreadable file stores nothing, as a missing one.
        FPropertiesIni.reset();
        return false;
    }
    return true;
}

QString TPluginScript::ReadSetting(const QString& name, const QString& DefaultVal) {
    if (!LoadSettingsCache())
        return DefaultVal;
    return FPropertiesIni->ReadString(PluginValuesSection, name, DefaultVal);
}

void TPluginScript::WriteSetting(const QString& name, const QString& Value) {
    if (!LoadSettingsCache())
        return;
    // A file that cannot be written raises the error in the script instead of losing the value
    // quietly.
    RunForScript(this, [this, &name, &Value] {
        FPropertiesIni->WriteString(PluginValuesSection, name, Value);
        FPropertiesIni->UpdateFile();
        FPropertiesIniStamp = PropertiesIniStamp();
    });
}

void TPluginScript::ResetSettingsCache() {
    FPropertiesIni.reset();
}

QString TPluginScript::GetStatus() const {
    return GetStatusText();
}

void TPluginScript::SetStatus(const QString& Value) {
    SetStatusText(Value, false);
}

double TPluginScript::DpiScale() const {
    return GetDpiScale();
}

bool TPluginScript::IsDarkTheme() const {
    return DarkInterfaceActive;
}
