/*
 * Gives plug-in scripts a visible browser page and a hidden page that runs JavaScript, and carries
 * events and messages between those pages and the scripts. Reports from the engine enter per-kind
 * queues through Queue, and a timer runs Deliver, which calls script functions by name; the
 * runner's request answers skip the queues. A map from plug-in to its page objects owns them all,
 * so RegisterScriptBrowserObjects must run before either Create method and ReleaseScriptBrowsers
 * ends their life. Any script call may free the object that made it, so the code checks a QPointer
 * to itself before going on.
 */
#include "plugins/scriptbrowser.h"

#include "foundation/myunicode.h"
#include "foundation/stringprocs.h"
#include "plugins/pluginscript.h"
#include "plugins/scriptdock.h"
#include "plugins/scriptvalues.h"
#include "preview/webpreview.h"
#include "tools/jsexecuter.h"
#include "webbridge/chromiumdatapipe.h"
#include "webbridge/pagebridge.h"

#include <QFileInfo>
#include <QLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>
#include <vector>

namespace {

// The browsers and runners of one plug-in, freed at its unloading.
struct TScriptBrowsers {
    // These lists own the page objects; scripts hold only wrappers around them. Dropping an entry
    // therefore destroys its pages.
    std::vector<std::unique_ptr<TScriptableChromium>> Webkits;
    std::vector<std::unique_ptr<TScriptableJsExecuter>> JsExecuters;
};

std::map<TPluginScript*, TScriptBrowsers>& Browsers() {
    // Built on first use. A plug-in has an entry from RegisterScriptBrowserObjects until
    // ReleaseScriptBrowsers, and both Create methods take a missing entry as a reason to return
    // null.
    static std::map<TPluginScript*, TScriptBrowsers> browsers;
    return browsers;
}

// The plug-in whose engine E is; null when it has none here (any more).
TPluginScript* ScriptOfEngine(const QJSEngine* E) {
    if (!E)
        return nullptr;
    // E is only compared by address and never dereferenced, so a listener may still name an engine
    // whose plug-in has been released: the search just finds nothing.
    for (const auto& [ps, lists] : Browsers())
        if (&ps->Engine() == E)
            return ps;
    return nullptr;
}

QString ScriptText(const QJSValue& V) {
    return VariantToText(V.toVariant());
}

// The HTTP status of a finished load: the server's when the engine tells it, else 200 for a
// load that succeeded and 0 for one that failed.
int StatusCodeOf(const QWebEngineLoadingInfo& Info) {
    // In this domain the error code is the HTTP status itself, so a page answered with 404 reports
    // 404 whether or not the engine counts the load as failed.
    if (Info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return Info.errorCode();
    // A failure below HTTP, such as a host that cannot be reached, lies in another error domain;
    // its own code is dropped and the script sees 0.
    return Info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ? 200 : 0;
}

// Appended to code that is run without a request, so that console lines name "jsexec" as their
// source. The leading newline keeps the marker on a line of its own even when the code ends in a
// line comment.
const char ScriptAddress[] = "\n//# sourceURL=jsexec";

int NextBrowserId() {
    static int id = 0;
    // The first id is 1 and no two browsers share one, across plug-ins too, so an answer can be
    // matched to the object that asked.
    return ++id;
}

// The visible page: its console lines go to its browser object.
class TScriptBrowserPage : public QWebEnginePage {
public:
    // The page uses the same web profile as the preview, and so shares the profile's state with
    // it.
    TScriptBrowserPage(QObject* AParent, std::function<void(const QString&, const QString&, int)> C)
        : QWebEnginePage(TWebPreview::Profile(), AParent), FConsole(std::move(C)) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message,
                                  int LineNumber, const QString& SourceID) override {
        // The message level is dropped. The source goes before the line number here, the reverse
        // of the engine's parameter order.
        if (FConsole)
            FConsole(Message, SourceID, LineNumber);
    }

private:
    std::function<void(const QString&, const QString&, int)> FConsole;
};

// The answer procedure's name of a runner's request, kept with its channel by the runner.
class TScriptableJsExecuterCallbackInfo : public TJsExtraObject {
public:
    explicit TScriptableJsExecuterCallbackInfo(const QString& Proc) : ProcToCall(Proc) {}
    QString ProcToCall;
};

} // namespace

// ---- the engine components ----------------------------------------------------------------------

TChromium::TChromium(QObject* AParent, QWebEnginePage* Page) : QObject(AParent), FPage(Page) {}

QWebEnginePage* TChromium::Page() const {
    return FPage;
}

void TChromium::Load(const QString& url) {
    // fromUserInput completes loosely written addresses, for instance a host name without a
    // scheme, while LoadString below takes its address strictly as written.
    if (FPage)
        FPage->load(QUrl::fromUserInput(url));
}

void TChromium::LoadString(const QString& str, const QString& url) {
    // The address serves as the base against which relative links in the text are resolved; it is
    // not fetched itself.
    if (FPage)
        FPage->setHtml(str, QUrl(url));
}

// ---- what both page objects share ---------------------------------------------------------------

TScriptablePageObject::TScriptablePageObject(TPluginScript& Script)
    : FScript(&Script), FTempFrame(this) {
    // Events reach the script from this timer, not from inside the engine's own signal, so a
    // script function may close the panel or start another load without doing so in the middle of
    // the engine's report.
    FSafeEventsTimer.setInterval(1);
    FSafeEventsTimer.setSingleShot(true);
    connect(&FSafeEventsTimer, &QTimer::timeout, this, [this] { Deliver(); });
}

TScriptablePageObject::~TScriptablePageObject() = default;

QString TScriptablePageObject::GetUrl() const {
    QWebEnginePage* page = Page();
    return page ? page->url().toString() : QString();
}

void TScriptablePageObject::SetUrl(const QString& Value) {
    if (QWebEnginePage* page = Page())
        page->load(QUrl::fromUserInput(Value));
}

void TScriptablePageObject::GetSource(const QString& Callback) {
    QWebEnginePage* page = Page();
    if (!page)
        return;
    // The engine answers on this thread, from the event loop, after this call has returned.
    page->toHtml([self = QPointer<TScriptablePageObject>(this), Callback](const QString& Html) {
        // A page freed before it answered answers empty, from its destruction: no call then.
        if (self && !self->FClosing && self->Page())
            self->Call(Callback, {QJSValue(Html)});
    });
}

void TScriptablePageObject::LoadEnded(const QString& Url, int StatusCode) {
    // The check is made when the load ends: a function name set afterwards does not hear of this
    // load. The name is read again at delivery, so changing it in between redirects the event, and
    // clearing it drops the event.
    if (!FOnLoadEnd.isEmpty())
        Queue(qLoadEnd, {Url, {}, {}, {}, StatusCode});
}

void TScriptablePageObject::StatusChanged(const QString& Text) {
    FLastStatus = Text;
    if (!FOnStatusMessage.isEmpty())
        Queue(qStatus, {Text, {}, {}, {}, 0});
}

void TScriptablePageObject::ConsoleLine(const QString& Message, const QString& Source, int Line) {
    if (!FOnConsoleMessage.isEmpty())
        Queue(qConsole, {Message, Source, {}, {}, Line});
}

void TScriptablePageObject::Queue(TQueue Kind, TEvent Event) {
    // Also covers reports made while the derived destructor runs, when a started timer would have
    // nothing left to deliver to.
    if (FClosing)
        return;
    FQueues[Kind].push_back(std::move(Event));
    // A running timer is left alone. Restarting it for each event would let a steady stream of
    // reports push the delivery back again and again.
    if (!FSafeEventsTimer.isActive())
        FSafeEventsTimer.start();
}

bool TScriptablePageObject::Alive() const {
    // UnloadPending counts as gone although the plug-in still exists: a script about to be
    // unloaded gets no further calls.
    return !FClosing && FScript && !FScript->UnloadPending;
}

QJSValue TScriptablePageObject::Wrap(QObject* Object) {
    return FScript ? WrapObject(FScript->Engine(), Object) : QJSValue();
}

bool TScriptablePageObject::Call(const QString& Name, const QJSValueList& Args) {
    // True means that this object still exists, not that a function ran, so an empty name or a
    // departing script does not stop Deliver from emptying its queues.
    if (Name.isEmpty() || !Alive())
        return true;
    // The called function may unload its plug-in and free this object. The local pointer turns
    // null then, and after the call only it may be looked at, no member.
    const QPointer<TScriptablePageObject> self(this);
    FScript->CallFunction(Name, Args);
    return self != nullptr;
}

void TScriptablePageObject::Deliver() {
    // Whatever a script call does meanwhile (freeing this object with its plug-in, queueing
    // more), every step checks that this object is still there.
    for (int kind = 0; kind < qCount; ++kind) {
        // The queue is looked at afresh each time round, so events the script causes in this queue
        // or a later one go out in the same pass. One added to an earlier queue waits for the
        // timer, which Queue has started again.
        while (!FQueues[kind].empty()) {
            const TEvent event = std::move(FQueues[kind].front());
            // Removed before the script is called: should that function run an event loop of its
            // own, a nested Deliver must not hand out the same event twice.
            FQueues[kind].pop_front();
            // Without a page or a live script the events are discarded, not kept for later; the
            // loop goes on only to empty the queues.
            if (!Page() || !Alive())
                continue;
            QObject* component = Component();
            bool alive = true;
            switch (TQueue(kind)) {
            case qCreated:
                alive = Call(CreatedFunction(), CreatedArguments());
                break;
            case qLoadEnd:
                // There is one frame object per page object, rewritten for each load. A script
                // that keeps the frame reads the address of the latest delivered load from it, not
                // of the one it was given for.
                FTempFrame.Url = event.Text1;
                alive = Call(FOnLoadEnd, {Wrap(component), 0, Wrap(&FTempFrame), event.Number, 0});
                break;
            case qStatus:
                alive = Call(FOnStatusMessage, {Wrap(component), 0, event.Text1, 0, 0});
                break;
            case qConsole:
                alive = Call(FOnConsoleMessage,
                             {Wrap(component), 0, event.Text1, event.Text2, event.Number, true});
                break;
            case qMessage:
                alive = DeliverMessage(event);
                break;
            case qCount:
                break;
            }
            // The object is gone, queues included, so the loops must not touch anything more.
            if (!alive)
                return;
        }
    }
}

bool TScriptablePageObject::DeliverMessage(const TEvent&) {
    return true;
}

// ---- the visible browser ------------------------------------------------------------------------

TScriptableChromium::TScriptableChromium(TPluginScript& Script, QWidget* Parent, const QString& Url,
                                         const QString& OnCreated)
    : TScriptablePageObject(Script), FStartUrl(Url.isEmpty() ? QStringLiteral("about:blank") : Url),
      FOnCreated(OnCreated), FId(NextBrowserId()) {
    // Without a parent no view or page is made. Page() then stays null, which turns the other
    // methods into no-ops.
    if (!Parent)
        return;
    auto* view = new QWebEngineView(Parent);
    const QPointer<TScriptableChromium> self(this);
    // The page is this object's, not the view's: the view may go with its panel, and a page
    // freed inside the view's destruction would answer its pending requests from there.
    auto* page = new TScriptBrowserPage(this, [self](const QString& M, const QString& S, int L) {
        if (self)
            self->ConsoleLine(M, S, L);
    });
    view->setPage(page);
    FChromium = view;
    FPage = page;
    // Covers the panel being closed by the user as well as the destructor below, which deletes the
    // view itself.
    connect(view, &QObject::destroyed, this, [this] {
        // From here on this object has no browser (the pointer to the view going is cleared
        // only after this signal).
        FChromium.clear();
        // Deleting the page also clears FPage and the pointer inside FWebkit, so a component the
        // script still holds does nothing instead of reaching a dead page.
        delete FPage.data();
    });
    FWebkit = new TChromiumWindow(this, page);
    // The page fills the panel: beside what the panel's layout holds already, or in a layout
    // of its own.
    if (QLayout* layout = Parent->layout()) {
        layout->addWidget(view);
    } else {
        auto* own = new QVBoxLayout(Parent);
        own->setContentsMargins(0, 0, 0, 0);
        own->addWidget(view);
    }
    view->show();
    TPageBridge* bridge = TPageBridge::Install(page);
    connect(bridge, &TPageBridge::PageMessage, this,
            [this](const QString& Name, const QVariantList& Args) { Intake(Name, Args); });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& I) {
        // Every new navigation closes the gate again: sends made during a reload or after
        // following a link wait for the new page instead of going to the one being replaced.
        if (I.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            PageLoading(false);
        } else if (I.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                   I.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            // A failed load opens the gate too, so waiting messages do not stay behind after an
            // error. The gate opens before the load's end is queued.
            PageLoading(true);
            LoadEnded(I.url().toString(), StatusCodeOf(I));
        }
    });
    connect(page, &QWebEnginePage::linkHovered, this,
            [this](const QString& Text) { StatusChanged(Text); });
    // Started last, when the bridge and the signal handlers are in place, so the first load's
    // start and end are both seen.
    page->load(QUrl::fromUserInput(FStartUrl));
    // The browser exists at once; the script hears of it from the event loop, as of the rest.
    if (!FOnCreated.isEmpty())
        Queue(qCreated, {});
}

TScriptableChromium::~TScriptableChromium() {
    // Must happen here and not in the base destructor: by then Page() and Component() of this
    // class can no longer be called, while the deletions below may still trigger reports.
    FClosing = true;
    if (TChromiumDataPipe* pipe = ChromiumDataPipe(); pipe && FScript)
        for (const QString& channel : std::as_const(FSubscribedChannels))
            pipe->Unsubscribe(&FScript->Engine(), channel);
    // The view's destroyed handler normally deletes the page as well and clears FPage, so the next
    // delete gets null and does nothing.
    delete FChromium.data();
    delete FPage.data();
}

QWebEnginePage* TScriptableChromium::Page() const {
    // Decided by the view, not the page: while a closing view is being torn down the page may
    // exist for a moment longer, but counts as gone already.
    return FChromium ? FPage.data() : nullptr;
}

QObject* TScriptableChromium::Component() const {
    return FWebkit;
}

QJSValueList TScriptableChromium::CreatedArguments() {
    return {Wrap(Component()), 0};
}

QJSValue TScriptableChromium::GetWebkit() {
    return Page() ? Wrap(FWebkit) : QJSValue(QJSValue::NullValue);
}

void TScriptableChromium::Subscribe(const QString& ChannelName, const QString& Method) {
    if (!FScript || !Page())
        return;
    // Has to come before the pipe is used two lines further on, which happens without the null
    // test made elsewhere.
    InitializeChromeHandlers();
    FSubscribedChannels.append(ChannelName);
    // The pipe records the script's engine, not this object. DeliverMessage goes back from engine
    // to plug-in with ScriptOfEngine, which is how a page can reach a function of another plug-in.
    ChromiumDataPipe()->Subscribe(&FScript->Engine(), ChannelName, Method);
}

void TScriptableChromium::Unsubscribe(const QString& ChannelName) {
    if (TChromiumDataPipe* pipe = ChromiumDataPipe(); pipe && FScript)
        pipe->Unsubscribe(&FScript->Engine(), ChannelName);
}

void TScriptableChromium::SendWithCallback(const QJSValue& V1, const QJSValue& V2,
                                           const QJSValue& Callback) {
    QWebEnginePage* page = Page();
    if (!page)
        return;
    const QString callback = ScriptText(Callback);
    // Counted only when the message was sent or accepted for waiting; a refused one will bring no
    // answer. Two requests naming the same function make its count 2.
    if (SendWhenLoaded({QStringLiteral("send"), ScriptText(V1), ScriptText(V2), callback}))
        ++FAwaitedCallbacks[callback];
}

void TScriptableChromium::Send(const QJSValue& V1, const QJSValue& V2) {
    if (Page())
        SendWhenLoaded({QStringLiteral("sendnowait"), ScriptText(V1), ScriptText(V2)});
}

bool TScriptableChromium::SendWhenLoaded(const QVariantList& Message) {
    QWebEnginePage* page = Page();
    if (!page)
        return false;
    if (FPageLoaded) {
        TPageBridge* bridge = TPageBridge::Install(page);
        if (Message[0].toString() == u"send")
            bridge->Send(Message[1].toString(), Message[2].toString(), Message[3].toString(), FId);
        else
            bridge->SendNoWait(Message[1].toString(), Message[2].toString());
        return true;
    }
    // The kind word counts along with the arguments: Send("chat", "hello") waiting for a load adds
    // 10 + 4 + 5 = 19 characters.
    qsizetype chars = 0;
    for (const QVariant& part : Message)
        chars += part.toString().size();
    // With 100 messages waiting the next one is refused, however short. The character limit is
    // inclusive: a message that brings the total exactly to MaxWaitingChars still fits.
    if (int(FWaitingSends.size()) >= MaxWaitingSends || FWaitingChars + chars > MaxWaitingChars) {
        // throwError only marks the error for the script call in progress, so the method must
        // still return by itself. The refused message is lost; those already waiting stay.
        if (FScript)
            FScript->Engine().throwError(
                QJSValue::RangeError,
                QStringLiteral("The page has not loaded yet and already has %1 messages (%2 "
                               "characters) waiting for it")
                    .arg(FWaitingSends.size())
                    .arg(FWaitingChars));
        return false;
    }
    FWaitingSends.push_back(Message);
    FWaitingChars += chars;
    return true;
}

void TScriptableChromium::PageLoading(bool Loaded) {
    FPageLoaded = Loaded;
    if (!Loaded)
        return;
    // The page's object and its Larkwell_OnData exist now: what waited goes, in its order.
    std::vector<QVariantList> waiting;
    // Taken out of the member before sending, and the character count reset with it, so the two
    // always agree and the loop does not walk a list that SendWhenLoaded may append to.
    waiting.swap(FWaitingSends);
    FWaitingChars = 0;
    for (const QVariantList& message : waiting)
        SendWhenLoaded(message);
}

void TScriptableChromium::ExecuteJavaScript(const QString& js) {
    // Runs in the page's own world, so the code sees the page's globals. Unlike Send it does not
    // wait for the load, and the result is discarded.
    if (QWebEnginePage* page = Page())
        page->runJavaScript(js, QWebEngineScript::MainWorld);
}

void TScriptableChromium::Intake(const QString& Name, const QVariantList& Args) {
    if (Name != QLatin1String("sendcallback") && Name != QLatin1String("sendtobrowser") &&
        Name != QLatin1String("sendtobrowserwithcallback"))
        return;
    // Args.value gives an invalid variant for an argument the page left out, so a short message is
    // not read past its end.
    Queue(qMessage, {Name, VariantToText(Args.value(0)), VariantToText(Args.value(1)),
                     VariantToText(Args.value(2)), 0});
}

bool TScriptableChromium::DeliverMessage(const TEvent& Event) {
    const QString& name = Event.Text1;
    if (name == QLatin1String("sendcallback")) {
        // Only the answer to a request of this object calls its callback: the page could
        // otherwise name any function of the script.
        const auto awaited = FAwaitedCallbacks.find(Event.Text4);
        // Arguments here are result, id and callback name. With FId 3 and two requests naming
        // GotIt, the answers (x, 3, GotIt) and (y, 3, GotIt) take the count from 2 to 0; a third
        // one, or one carrying id 4, is ignored.
        if (Event.Text3 != QString::number(FId) || awaited == FAwaitedCallbacks.end())
            return true;
        // Settled before the call, since the function may send a new request under the same name
        // or free this object along with the map.
        if (--awaited->second == 0)
            FAwaitedCallbacks.erase(awaited);
        return Call(Event.Text4, {Event.Text2});
    }
    TChromiumDataPipe* pipe = ChromiumDataPipe();
    // For the other two messages argument 0 is the channel, argument 1 the value and, with a
    // callback, argument 2 the page's name for it. A channel without a subscriber is dropped
    // silently.
    const int index = pipe ? pipe->GetSubscriberIndex(Event.Text2) : -1;
    if (index < 0)
        return true;
    // A copy, because the called function may subscribe or unsubscribe and so change the pipe's
    // list.
    const TChromiumDataListener listener = pipe->Subscribers()[index];
    TPluginScript* subscriber = ScriptOfEngine(listener.FS);
    if (!subscriber || subscriber->UnloadPending)
        return true;
    // Call cannot be used, as it runs functions of this object's own script only; its check for
    // having been freed is therefore repeated here.
    const QPointer<TScriptableChromium> self(this);
    const QJSValue result = subscriber->CallFunction(listener.Method, {Event.Text2, Event.Text3});
    if (!self)
        return false;
    if (name == QLatin1String("sendtobrowserwithcallback")) {
        // The page is asked for again: the subscriber's function may have closed the panel, and
        // then there is nobody to answer.
        if (QWebEnginePage* page = Page())
            TPageBridge::Install(page)->SendRes(ScriptText(result), Event.Text4);
    }
    return true;
}

// ---- the hidden runner --------------------------------------------------------------------------

TScriptableJsExecuter::TScriptableJsExecuter(TPluginScript& Script, const QString& DefaultUrl)
    : TScriptablePageObject(Script), FDefaultUrl(DefaultUrl),
      FDefaultChannelName(QUuid::createUuid().toString().toUpper()) {
    FJsExecuter = std::make_unique<TChromiumJsExecuter>(nullptr, QUrl::fromUserInput(DefaultUrl),
                                                        TWebPreview::Profile());
    QWebEnginePage* page = FJsExecuter->Page();
    // A runner without a page keeps no executer either, so its methods and properties behave like
    // those of a browser without a view.
    if (!page) {
        FJsExecuter.reset();
        return;
    }
    FWebkitOSR = new TChromium(this, page);
    FJsExecuter->OnConsoleEntry = [this](const QString& M, const QString& S, int L) {
        ConsoleLine(M, S, L);
    };
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& I) {
        if (I.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
            I.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        // Set by the first load that ends, even a failed one, and not reset by later loads.
        FReady = true;
        LoadEnded(I.url().toString(), StatusCodeOf(I));
    });
    connect(page, &QWebEnginePage::linkHovered, this,
            [this](const QString& Text) { StatusChanged(Text); });
    // The hidden browser counts as created from the event loop on, so that a script setting
    // OnCreated right after making the runner hears of it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // FOnCreated is read here, one turn of the event loop after the constructor, and once
            // more when the queued event is delivered.
            FChromiumCreated = true;
            if (!FOnCreated.isEmpty())
                Queue(qCreated, {});
        },
        Qt::QueuedConnection);
}

TScriptableJsExecuter::~TScriptableJsExecuter() {
    // The executer is freed only after this body, as a member, and its page may report until then;
    // the flag stops those reports at Queue.
    FClosing = true;
    if (FJsExecuter)
        FJsExecuter->OnConsoleEntry = nullptr;
}

QWebEnginePage* TScriptableJsExecuter::Page() const {
    return FJsExecuter ? FJsExecuter->Page() : nullptr;
}

QObject* TScriptableJsExecuter::Component() const {
    return FWebkitOSR;
}

QJSValueList TScriptableJsExecuter::CreatedArguments() {
    return {Wrap(Component())};
}

QJSValue TScriptableJsExecuter::GetWebkitOSR() {
    return Page() ? Wrap(FWebkitOSR) : QJSValue(QJSValue::NullValue);
}

void TScriptableJsExecuter::Subscribe(const QString&, const QString&) {}
void TScriptableJsExecuter::Unsubscribe(const QString&) {}
void TScriptableJsExecuter::SendWithCallback(const QJSValue&, const QJSValue&, const QJSValue&) {}
void TScriptableJsExecuter::Send(const QJSValue&, const QJSValue&) {}

void TScriptableJsExecuter::ExecuteJavaScriptRequest(const QString& Js, const QString& Channelname,
                                                     const QString& Params,
                                                     const QString& Callback) {
    if (!FJsExecuter || !Page())
        return;
    const QString channel = Channelname.isEmpty() ? FDefaultChannelName : Channelname;
    const QPointer<TScriptableJsExecuter> self(this);
    // The handler is registered before the code runs, so that an answer sent straight away already
    // finds it. It holds a QPointer because the executer keeps it beyond this call.
    FJsExecuter->RegisterEvent(
        channel,
        [self](const TJsReplyMessage& Msg, const TJsExtra& Extra) {
            const auto* info = dynamic_cast<const TScriptableJsExecuterCallbackInfo*>(Extra.get());
            // The first argument of the reply is left out: from (a, b, c) the script's function
            // gets b and c. A reply with no arguments gives an empty list.
            if (self && info)
                self->Answer(Msg.Args.mid(1), info->ProcToCall);
        },
        std::make_shared<TScriptableJsExecuterCallbackInfo>(Callback));
    FJsExecuter->ExecJavaScript(Js, channel, Params);
}

void TScriptableJsExecuter::ExecuteJavaScriptFileRequest(const QString& FileName,
                                                         const QString& Channelname,
                                                         const QString& Params,
                                                         const QString& Callback) {
    QString js;
    if (QFileInfo(FileName).isFile()) {
        try {
            js = ReadTextFile(FileName).Text;
        } catch (const ETextFileError&) {
            // An unreadable file runs nothing, as a missing one.
        }
    }
    // Reached with empty code as well, so Params is still handed to the page when the file gave
    // nothing.
    ExecuteJavaScriptRequest(js, Channelname, Params, Callback);
}

void TScriptableJsExecuter::ExecuteJavaScriptSimple(const QString& Js) {
    if (FJsExecuter && Page() && !Js.isEmpty())
        FJsExecuter->RunJavaScript(Js + QLatin1String(ScriptAddress));
}

void TScriptableJsExecuter::ExecuteJavaScriptFileSimple(const QString& FileName) {
    RunForScript(this, [&] {
        // The read error is not caught here, unlike in the request above; it leaves the lambda and
        // ends in RunForScript.
        const QString js = ReadTextFile(FileName).Text;
        ExecuteJavaScriptSimple(js);
    });
}

void TScriptableJsExecuter::Answer(const QStringList& Args, const QString& ProcToCall) {
    if (!Page())
        return;
    QJSValueList args;
    for (const QString& a : Args)
        args << QJSValue(a);
    // Called directly from the reply, not through the queues, so an answer can reach the script
    // ahead of console lines or load ends that are still queued.
    Call(ProcToCall, args);
}

// ---- the plug-in's side -------------------------------------------------------------------------

void RegisterScriptBrowserObjects(TPluginScript& PS) {
    // Indexing creates the empty entry; for a plug-in that already has one, its lists are left as
    // they are.
    Browsers()[&PS];
}

void ReleaseScriptBrowsers(TPluginScript& PS) {
    const auto it = Browsers().find(&PS);
    if (it == Browsers().end())
        return;
    // Taken out first: a page freed here finds no script of this plug-in to call any more.
    TScriptBrowsers lists = std::move(it->second);
    // From here ScriptOfEngine no longer finds the plug-in and the Create methods return null for
    // it, so nothing new can be added while the old pages are being freed.
    Browsers().erase(it);
    lists.Webkits.clear();
    lists.JsExecuters.clear();
}

QJSValue TPluginScript::CreateScriptableWebkit(const QJSValue& Parent, const QString& Url,
                                               const QString& OnCreated) {
    auto it = Browsers().find(this);
    if (it == Browsers().end())
        return QJSValue(QJSValue::NullValue);
    // When ScriptParentWidget finds no widget the script still gets an object, only one without a
    // browser.
    auto browser =
        std::make_unique<TScriptableChromium>(*this, ScriptParentWidget(Parent), Url, OnCreated);
    TScriptableChromium* result = browser.get();
    it->second.Webkits.push_back(std::move(browser));
    return WrapObject(*FS, result);
}

QJSValue TPluginScript::CreateScriptableJsExecuter(const QString& DefaultUrl) {
    auto it = Browsers().find(this);
    if (it == Browsers().end())
        return QJSValue(QJSValue::NullValue);
    auto runner = std::make_unique<TScriptableJsExecuter>(*this, DefaultUrl);
    TScriptableJsExecuter* result = runner.get();
    it->second.JsExecuters.push_back(std::move(runner));
    return WrapObject(*FS, result);
}
