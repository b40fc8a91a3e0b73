/*
 * Wraps one web view for a preview window and turns what its page does into calls of the owner's
 * handlers. Create wires everything once: a page on the shared profile, the page bridge, the
 * scroll script and the signal connections; only then is the view stored. Until Create succeeds,
 * and again after Discard, loading, scripting and zooming do nothing. Handlers are looked up when
 * an event arrives, so they may be set or changed after Create, and an unset one is skipped.
 * Refused requests are blocked in the profile and never reach these handlers.
 */
#include "preview/webpreview.h"

#include "preview/previewrules.h"
#include "webbridge/pagebridge.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <atomic>
#include <exception>

namespace {

// One tally for all previews, as they share the profile. It is never set back to zero, so a caller
// measures by comparing two readings.
std::atomic<int> RefusedCount{0};

// Refuses the file addresses of other machines, for every page of the profile.
class TPreviewRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Sees the images, styles and frames a page asks for as well as its navigations, which
    // acceptNavigationRequest alone would not cover. A request that is not blocked here goes on
    // unchanged.
    void interceptRequest(QWebEngineUrlRequestInfo& Info) override {
        if (IsRefusedPreviewUrl(Info.requestUrl())) {
            Info.block(true);
            ++RefusedCount;
        }
    }
};

// A view whose context menu offers "Inspect Element" besides the engine's own entries.
class TPreviewView : public QWebEngineView {
public:
    TPreviewView(TWebPreview* Owner, QWidget* Parent) : QWebEngineView(Parent), FOwner(Owner) {}

protected:
    // popup returns at once, so the menu lives on the heap and deletes itself when closed. The
    // entry may be chosen later, hence the guarded pointer to the owner.
    void contextMenuEvent(QContextMenuEvent* Event) override {
        QMenu* menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        QAction* inspect = menu->addAction(QStringLiteral("Inspect Element"));
        inspect->setObjectName(QStringLiteral("InspectElement"));
        QObject::connect(inspect, &QAction::triggered, this,
                         [owner = QPointer<TWebPreview>(FOwner)] {
                             if (owner && owner->OnInspectElement)
                                 owner->OnInspectElement();
                         });
        menu->popup(Event->globalPos());
    }

private:
    // A plain pointer is enough: the owner's destructor deletes its view through Discard.
    TWebPreview* FOwner;
};

} // namespace

// The preview page: navigations the window may refuse, console lines reported.
class TPreviewPage : public QWebEnginePage {
public:
    TPreviewPage(TWebPreview* Owner, QObject* Parent)
        : QWebEnginePage(TWebPreview::Profile(), Parent), FOwner(Owner) {}

protected:
    // Frames inside the page navigate without asking; only the main frame's address is the
    // window's concern.
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override {
        if (!IsMainFrame || !FOwner || !FOwner->OnAcceptNavigation)
            return true;
        // Reloads, back and forward, typed addresses and redirects give false.
        const bool userStarted = Type == NavigationTypeLinkClicked ||
                                 Type == NavigationTypeFormSubmitted || Type == NavigationTypeOther;
        return FOwner->OnAcceptNavigation(Url, userStarted);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message, int,
                                  const QString&) override {
        if (!FOwner)
            return;
        // Queued, so the handler runs after the engine's callback has returned and may itself
        // change or discard the view. The text is copied into the call, and the owner is checked
        // again when it runs.
        QMetaObject::invokeMethod(
            FOwner,
            [owner = FOwner, Message] {
                if (owner && owner->OnConsoleMessage)
                    owner->OnConsoleMessage(Message);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<TWebPreview> FOwner;
};

TWebPreview::TWebPreview(QObject* AParent) : QObject(AParent) {}

TWebPreview::~TWebPreview() {
    // The view belongs to the widget given to Create, not to this object, so it must be deleted
    // here or it would stay on screen without its owner.
    Discard();
}

QWebEngineProfile* TWebPreview::Profile() {
    static QPointer<QWebEngineProfile> profile;
    // The guarded pointer turns null when the application deletes the profile, so a later
    // application object gets a new one.
    if (!profile) {
        // In memory: previews leave no cache or cookies behind. Parented to the application
        // so that it outlives every page.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        // The profile does not take ownership of its interceptor; making it a child gives both the
        // same lifetime.
        profile->setUrlRequestInterceptor(new TPreviewRequestInterceptor(profile));
    }
    return profile;
}

int TWebPreview::RefusedRequests() {
    return RefusedCount.load();
}

// The first scroll event starts the timer and further ones are ignored until it fires, so a long
// scroll reports about every 50 ms, with the position at that moment. At 0 across and 600.4 down
// the message is "store_scroll:0:600".
QString TWebPreview::ScrollReportScript() {
    // The page says where it is scrolled to, so that a refresh can put it back: once a scroll
    // has rested for 50 ms, through the page bridge's postMessage.
    return QStringLiteral(R"JS(
(function () {
    var timer = null;
    window.addEventListener('scroll', function () {
        if (timer) return;
        timer = setTimeout(function () {
            timer = null;
            if (window.chrome && window.chrome.webview && window.chrome.webview.postMessage)
                window.chrome.webview.postMessage('store_scroll:' +
                    Math.round(window.pageXOffset) + ':' + Math.round(window.pageYOffset));
        }, 50);
    }, {passive: true});
})();
)JS");
}

bool TWebPreview::Create(QWidget* Parent) {
    if (FView)
        return true;
    try {
        auto* view = new TPreviewView(this, Parent);
        view->setObjectName(QStringLiteral("WebkitBrowser"));
        auto* page = new TPreviewPage(this, view);
        // The preview's scripts post their messages through the page bridge.
        TPageBridge* bridge = TPageBridge::Install(page);
        connect(bridge, &TPageBridge::WebMessage, this, &TWebPreview::PageMessage);
        QWebEngineScript scroll;
        scroll.setName(QStringLiteral("PreviewScrollReport"));
        scroll.setInjectionPoint(QWebEngineScript::DocumentCreation);
        scroll.setWorldId(QWebEngineScript::MainWorld);
        // Main frame only, so a scrolled inner frame cannot overwrite the page's own position.
        scroll.setRunsOnSubFrames(false);
        scroll.setSourceCode(ScrollReportScript());
        // Inserted before anything is loaded, as a script takes effect only for documents created
        // afterwards.
        page->scripts().insert(scroll);
        view->setPage(page);
        connect(page, &QWebEnginePage::loadFinished, this, [this](bool Ok) {
            if (OnLoadEnd)
                OnLoadEnd(Ok);
        });
        connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& Url) {
            if (OnStatusText)
                OnStatusText(Url);
        });
        connect(page, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& Request) {
                    // No window opens: the request is left unanswered.
                    if (OnNewWindow)
                        OnNewWindow(Request.requestedUrl(), Request.isUserInitiated());
                });
        connect(page, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus Status, int) {
                    if (Status != QWebEnginePage::NormalTerminationStatus && OnEngineFailed)
                        OnEngineFailed();
                });
        // Stored last: after an exception FView is still null, so Create can be tried again.
        FView = view;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The tools are detached before either view goes. Both pointers turn null on deletion, so a second
// call is harmless and Create can build a new view.
void TWebPreview::Discard() {
    HideDevTools();
    delete FDevTools.data();
    delete FView.data();
}

void TWebPreview::Load(const QUrl& Url) {
    if (FView)
        FView->page()->load(Url);
}

void TWebPreview::Reload() {
    if (FView)
        FView->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

QUrl TWebPreview::Location() const {
    return FView ? FView->page()->url() : QUrl();
}

void TWebPreview::RunScript(const QString& Code) {
    if (FView)
        FView->page()->runJavaScript(Code);
}

void TWebPreview::SetZoomFactor(double Factor) {
    if (FView)
        FView->page()->setZoomFactor(Factor);
}

QWebEngineView* TWebPreview::ShowDevTools(QWidget* Parent) {
    if (!FView)
        return nullptr;
    // Parent counts only the first time; later calls reuse the same tools view.
    if (!FDevTools) {
        FDevTools = new QWebEngineView(Parent);
        FDevTools->setObjectName(QStringLiteral("DevTools"));
        FDevTools->setPage(new QWebEnginePage(Profile(), FDevTools));
    }
    // Attached on every call, because HideDevTools detaches the page but keeps the view.
    FView->page()->setDevToolsPage(FDevTools->page());
    FDevTools->show();
    return FDevTools;
}

void TWebPreview::HideDevTools() {
    if (FView && FView->page()->devToolsPage())
        FView->page()->setDevToolsPage(nullptr);
    if (FDevTools)
        FDevTools->hide();
}

void TWebPreview::InspectElement() {
    // Does nothing until ShowDevTools has attached the tools, so a handler of OnInspectElement
    // must show them first.
    if (FView && FView->page()->devToolsPage())
        FView->page()->triggerAction(QWebEnginePage::InspectElement);
}

void TWebPreview::PageMessage(const QString& Text) {
    if (OnPageMessage)
        OnPageMessage(Text);
}
