/*
 * Delivers named signals from the program to the plug-in script functions that subscribed to them.
 * ConnectPluginSignalFirers hooks the firers into the program; each firer packs its values into a
 * list, FireSignal offers that list to the subscriptions in order, and TSignalEvent::Call runs the
 * script function and writes its changes back into the list. The firer then copies the elements
 * that may change back to its caller. The subscription list and the count per name are shared
 * state and must change together, because firing starts by asking the counts.
 */
#include "plugins/pluginsignalevents.h"

#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/pluginsignals.h"
#include "plugins/editorapi.h"
#include "plugins/pluginscript.h"
#include "plugins/scriptvalues.h"
#include "plugins/signalobjects.h"
#include "shell/larkwell.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Every subscription in subscription order, and how many there are of each name: a signal
// nobody subscribed to costs one look-up.
std::vector<std::unique_ptr<TSignalEvent>>& Events() {
    // Events are held by pointer, so their addresses stay the same when the vector grows or moves
    // its elements during a handler.
    static std::vector<std::unique_ptr<TSignalEvent>> events;
    return events;
}

// Each count equals the number of events with that name, and an entry is erased at zero, so
// contains() alone tells whether anybody listens.
QHash<QString, int>& NameCounts() {
    static QHash<QString, int> counts;
    return counts;
}

// Call this before the event is erased, since it reads the name from the event itself.
void Forget(const TSignalEvent& Event) {
    QHash<QString, int>& counts = NameCounts();
    auto it = counts.find(Event.Signal());
    if (it != counts.end() && --it.value() <= 0)
        counts.erase(it);
}

// Matches only a variant typed exactly QObject*. One holding a pointer to a derived class has
// another type id, which is why the firers wrap objects with ObjectArg.
bool IsObject(const QVariant& V) {
    return V.metaType().id() == QMetaType::QObjectStar;
}

QVariant ObjectArg(QObject* Object) {
    return QVariant::fromValue(Object);
}

// An argument as a value of PS's engine: the document window as the shared document object,
// the completion list as its script object, other objects wrapped, the rest converted.
QJSValue ToScript(TPluginScript& PS, const QVariant& V) {
    if (!IsObject(V))
        return PS.Engine().toScriptValue(V);
    QObject* object = V.value<QObject*>();
    // A null object reaches the script as null and not as a wrapper around nothing.
    if (!object)
        return QJSValue(QJSValue::NullValue);
    if (auto* form = qobject_cast<TChildForm*>(object))
        return SharedDocumentObject(PS, form);
    if (auto* list = qobject_cast<TScriptStrings*>(object))
        return ScriptStringsValue(PS, list);
    return WrapObject(PS.Engine(), object);
}

// Hooks of the parts below are chained, the one found kept and called first; a hook already
// chained here (the program built again in one process) is left as it is.
template <class Fn, class... A> struct TChained {
    std::function<void(A...)> Old;
    Fn Ours;
    // Both calls get the same arguments, so where a parameter is a reference, Ours sees what Old
    // changed.
    void operator()(A... Args) const {
        if (Old)
            Old(Args...);
        Ours(Args...);
    }
};

template <class Fn, class... A> void Chain(std::function<void(A...)>& Hook, Fn Ours) {
    // Each lambda expression has a type of its own, so finding this exact wrapper in the hook
    // means that the same Chain line has already run. Without the test a second run would deliver
    // every signal twice.
    if (Hook.template target<TChained<Fn, A...>>())
        return;
    Hook = TChained<Fn, A...>{Hook, std::move(Ours)};
}

} // namespace

// ---- subscriptions ------------------------------------------------------------------------------

TSignalEvent::TCallOutcome TSignalEvent::Call(const QString& Signal, QVariantList& Args,
                                              QVariant& Result) {
    // The name is compared here, not in FireSignal, which offers a signal to every event that
    // passes its filter.
    if (Signal != FSignal || !FPS)
        return coNotCalled;
    QJSEngine& engine = FPS->Engine();
    if (FAnchor.isUndefined())
        FAnchor = engine.globalObject();
    // The handler gets each argument by itself and then an array of them all: "keydown" arrives as
    // (key, shift, [key, shift]). Script strings and numbers are passed by value, so writing to
    // the array is how a handler changes them.
    const int count = int(Args.size());
    QJSValue array = engine.newArray(uint(count));
    QJSValueList params;
    params.reserve(count + 1);
    for (int i = 0; i < count; ++i) {
        QJSValue v = ToScript(*FPS, Args[i]);
        array.setProperty(quint32(i), v);
        params << v;
    }
    params << array;
    bool called = false;
    bool failed = false;
    const QJSValue result = FPS->CallFunction(FFuncToCall, params, &called, &failed);
    // Nothing ran, so the arguments, the result and the error count stay as they were.
    if (!called)
        return coNotCalled;
    const bool stopped = failed && FPS->LastCallStopped();
    // Counts only consecutive failures: one successful call sets it back to zero.
    ErrorsInARow = failed ? ErrorsInARow + 1 : 0;
    // Objects stay the program's; the other elements are what the handler left.
    for (int i = 0; i < count; ++i)
        if (!IsObject(Args[i]))
            Args[i] = array.property(quint32(i)).toVariant();
    // Each handler that ran overwrites the result, so the last one decides what FireSignal
    // returns, even if it returned nothing. Elements written before an error are kept as well,
    // because the loop above does not look at failed.
    Result = result.toVariant();
    return stopped ? coStopped : failed ? coFailed : coDone;
}

// Duplicates are not filtered: the same function added twice for a signal is called twice, and the
// name's count is 2.
void AddSignalEvent(const QString& Signal, TPluginScript* PS, const QString& Method) {
    Events().push_back(std::make_unique<TSignalEvent>(Signal, PS, Method));
    ++NameCounts()[Signal];
}

void RemoveSignalEvents(TPluginScript* PS) {
    auto& events = Events();
    for (auto it = events.begin(); it != events.end();) {
        // Forget comes before erase, which destroys the event. The iterator returned by erase is
        // already the next one, so only the other branch advances.
        if ((*it)->PS() == PS) {
            Forget(**it);
            it = events.erase(it);
        } else {
            ++it;
        }
    }
}

int SignalEventCount() {
    return int(Events().size());
}

// Index must lie between 0 and SignalEventCount() - 1; it is not checked. The reference holds
// until that subscription is removed.
const TSignalEvent& SignalEvent(int Index) {
    return *Events()[size_t(Index)];
}

QVariant FireSignal(const QString& Signal, QVariantList& Args, TPluginScript* Filter) {
    QVariant result;
    if (!NameCounts().contains(Signal))
        return result;
    auto& events = Events();
    // A handler may unload a plug-in: the list may shrink while it is walked.
    const size_t count = events.size();
    // Walks by index because a handler may add subscriptions, and a growing vector would
    // invalidate iterators. All handlers share Args, so each sees what the ones before it changed.
    for (size_t i = 0; i < count; ++i) {
        if (i >= events.size())
            continue;
        TSignalEvent* event = events[i].get();
        if (Filter && event->PS() != Filter)
            continue;
        const TSignalEvent::TCallOutcome outcome = event->Call(Signal, Args, result);
        const bool failing =
            outcome == TSignalEvent::coFailed && event->ErrorsInARow >= HandlerErrorLimit;
        if (outcome != TSignalEvent::coStopped && !failing)
            continue;
        // Stopped by the watchdog, it would stop the program as long again at the next key;
        // failing each time, it would fill the Output panel with the same error.
        auto it = std::find_if(events.begin(), events.end(),
                               [event](const auto& E) { return E.get() == event; });
        // The handler may have removed its own subscription during the call; then there is nothing
        // left to drop.
        if (it == events.end())
            continue;
        if (TPluginScript* ps = event->PS())
            ps->OutputScriptError(
                (failing ? QStringLiteral("the function \"%1\" failed %2 times in a row and no "
                                          "longer hears \"%3\"")
                               .arg(event->FuncToCall(), QString::number(HandlerErrorLimit),
                                    event->Signal())
                         : QStringLiteral("the function \"%1\" was stopped and no longer hears "
                                          "\"%2\"")
                               .arg(event->FuncToCall(), event->Signal())),
                true);
        // The message above and Forget both read the event, so erasing it comes last.
        Forget(*event);
        events.erase(it);
    }
    return result;
}

QVariant FireSimpleSignal(const QString& Signal, TPluginScript* Filter) {
    QVariantList args;
    return FireSignal(Signal, args, Filter);
}

// ---- the firers ---------------------------------------------------------------------------------

QVariant FireDocumentSignal(const QString& Signal, TChildForm* Form) {
    // Tested here as well as in FireSignal, to spare building the arguments when nobody listens.
    if (!NameCounts().contains(Signal))
        return QVariant();
    QVariantList args{ObjectArg(Form)};
    return FireSignal(Signal, args);
}

void FireKeyPressSignal(QString& Text) {
    static const QString signal = QStringLiteral("keypress");
    if (!NameCounts().contains(signal))
        return;
    QVariantList args{Text};
    FireSignal(signal, args);
    // Takes whatever the handlers left in element 0: if one turned "a" into "b", the caller goes
    // on with "b". Without subscribers Text is not touched.
    Text = args[0].toString();
}

void FireKeyDownSignal(QString& KeyName, int Shift) {
    static const QString signal = QStringLiteral("keydown");
    if (!NameCounts().contains(signal))
        return;
    QVariantList args{KeyName, Shift};
    FireSignal(signal, args);
    // Only the key name is read back; a change to the shift value has no effect outside the
    // handlers.
    KeyName = args[0].toString();
}

void FireExitSignal() {
    FireSimpleSignal(QStringLiteral("exit"));
}

void FireReadySignal() {
    FireSimpleSignal(QStringLiteral("ready"));
}

void FireUpdateCodeTypeSignal(int CodeType) {
    static const QString signal = QStringLiteral("update_code_type");
    if (!NameCounts().contains(signal))
        return;
    QVariantList args{CodeType, QVariant()};
    FireSignal(signal, args);
}

namespace {

// One object serves all firings, which is why FireAutoCompleteSignal saves and restores its
// binding.
TScriptStrings& CompletionListObject() {
    static TScriptStrings list;
    return list;
}

} // namespace

const QStringList* LentCompletionList() {
    return CompletionListObject().List();
}

void FireAutoCompleteSignal(int CodeType, int ACType, QStringList& Strings, const QString& Key,
                            bool& AllowPopup, bool& ShowImages) {
    static const QString signal = QStringLiteral("auto_complete");
    if (!NameCounts().contains(signal))
        return;
    // The list is lent for this call only; a handler that kept it finds it empty later.
    TScriptStrings& list = CompletionListObject();
    // A handler may cause another completion signal while this one runs. That inner call binds its
    // own list and then puts this one back, so the outer handlers go on with the right list.
    QStringList* const outer = list.List();
    list.Bind(&Strings);
    QVariantList args{CodeType, ACType, ObjectArg(&list), Key, AllowPopup, ShowImages};
    FireSignal(signal, args);
    list.Bind(outer);
    // Changes to the entries were made directly in Strings through the bound object, so only the
    // two flags, elements 4 and 5, are copied back.
    AllowPopup = args[4].toBool();
    ShowImages = args[5].toBool();
}

void FireShowHintSignal(int CodeType, QString& Hint, const QString& Key, bool& AllowPopup) {
    static const QString signal = QStringLiteral("show_hint");
    if (!NameCounts().contains(signal))
        return;
    QVariantList args{CodeType, Hint, Key, AllowPopup};
    FireSignal(signal, args);
    // Elements 1 and 3 are the hint and the flag; changes to the code type or the key are ignored.
    Hint = args[1].toString();
    AllowPopup = args[3].toBool();
}

void FireAutoCompleteInsertSignal(int ACType, const QString& ListItem, QString& InsertText,
                                  int& WordStart, int& WordLength, int& LineOffset, bool& Handled) {
    static const QString signal = QStringLiteral("auto_complete_insert");
    // Set before the early return, so the caller gets a definite answer even when nobody listens.
    Handled = false;
    if (!NameCounts().contains(signal))
        return;
    QVariantList args{ACType, ListItem, InsertText, WordStart, WordLength, LineOffset, false};
    FireSignal(signal, args);
    InsertText = args[2].toString();
    // The numbers go through QVariant conversion: a handler that leaves the text "12" gives 12,
    // and text that is no number gives 0.
    WordStart = args[3].toInt();
    WordLength = args[4].toInt();
    LineOffset = args[5].toInt();
    Handled = args[6].toBool();
}

void FireGutterImageSignal(int Line, int Char, int Left, int Top, int Width, int Height,
                           QPainter& Canvas) {
    static const QString signal = QStringLiteral("gutter_image");
    if (!NameCounts().contains(signal))
        return;
    // The painter is lent for this call only: afterwards the object draws nothing.
    static TScriptCanvas canvas;
    // Saved and put back as with the completion list, so a nested drawing signal does not leave
    // the outer one without its painter.
    QPainter* const outer = canvas.Painter();
    canvas.Bind(&Canvas);
    QVariantList args{Line, Char, Left, Top, Width, Height, ObjectArg(&canvas)};
    FireSignal(signal, args);
    canvas.Bind(outer);
}

// ---- where the program raises them --------------------------------------------------------------

void ConnectPluginSignalFirers(TLarkwell& Window, TDataActions& Actions) {
    TPluginSignalHub& hub = PluginSignals();
    Chain(hub.KeyDown, [](QString& KeyName, int Shift) { FireKeyDownSignal(KeyName, Shift); });
    Chain(hub.KeyPress, [](QString& Text) { FireKeyPressSignal(Text); });
    Chain(hub.AutoComplete, [](int CodeType, int ACType, QStringList& List, const QString& Key,
                               bool& AllowPopup, bool& UseImages) {
        FireAutoCompleteSignal(CodeType, ACType, List, Key, AllowPopup, UseImages);
    });
    Chain(hub.AutoCompleteInsert,
          [](int ACType, const QString& ListItem, QString& Text, int& WordStart, int& WordLength,
             int& LineOffset, bool& Handled) {
              // What a hook before took over stays taken.
              bool handled = false;
              // The firer starts by clearing its flag, so it gets a local one. If an earlier hook
              // set Handled and the plug-ins report false, true || false keeps it true.
              FireAutoCompleteInsertSignal(ACType, ListItem, Text, WordStart, WordLength,
                                           LineOffset, handled);
              Handled = Handled || handled;
          });
    Chain(hub.ShowHint, [](int CodeType, QString& Hint, const QString& Key, bool& AllowPopup) {
        FireShowHintSignal(CodeType, Hint, Key, AllowPopup);
    });
    TChildFormHooks& hooks = ChildFormHooks();
    // The hook passes the form first and the firer takes the signal first, so the lambda swaps
    // them.
    Chain(hooks.DocumentSignal,
          [](TChildForm* Form, const QString& Signal) { FireDocumentSignal(Signal, Form); });
    Chain(hooks.GutterImageSignal,
          [](TChildForm*, int Line, int Char, const QRect& R, QPainter& Canvas) {
              FireGutterImageSignal(Line, Char, R.left(), R.top(), R.width(), R.height(), Canvas);
          });
    // The projects' signals, "ready" at the window's first showing and "exit" as it closes.
    Chain(Window.OnPluginSignal,
          [](const QString& Signal, const QVariant&) { FireSimpleSignal(Signal); });
    Chain(Actions.OnPluginSignal, [](const QString& Signal, int CodeType) {
        // Only this signal carries the code type to the plug-ins; the others are fired without
        // arguments and the number is dropped.
        if (Signal == u"update_code_type")
            FireUpdateCodeTypeSignal(CodeType);
        else
            FireSimpleSignal(Signal);
    });
}
