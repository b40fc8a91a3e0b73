/*
 * Confines a web page to one address and passes its messages on one channel to the host's
 * callbacks. LoadOwn stores the address before loading, because acceptNavigationRequest compares
 * every request with it. The callbacks are looked up when an event arrives, so they can be set
 * after construction, and an empty one is skipped.
 */
#include "webbridge/hostedpage.h"

#include "webbridge/pagebridge.h"

THostedPage::THostedPage(const QString& Channel, QObject* Parent)
    : QWebEnginePage(Parent), FChannel(Channel) {
    FBridge = TPageBridge::Install(this);
    connect(FBridge, &TPageBridge::PageMessage, this,
            [this](const QString& Name, const QVariantList& Args) {
                if (Name != QLatin1String("sendtobrowser") || Args.size() < 2 ||
                    Args[0].toString() != FChannel)
                    return;
                if (OnChannelMessage)
                    OnChannelMessage(Args[1].toString());
            });
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus Status, int ExitCode) {
                if (OnRendererGone)
                    OnRendererGone(Status, ExitCode);
            });
}

THostedPage::~THostedPage() = default;

void THostedPage::LoadOwn(const QUrl& Url) {
    FOwn = Url;
    FOwn.setFragment(QString());
    load(Url);
}

void THostedPage::SendDirectData(const QString& Command, const QString& Data) {
    // A page that has not defined the function ignores the call, and the data is not kept for
    // later.
    FBridge->SendDirect(QStringLiteral("if(window.Larkwell_OnData)Larkwell_OnData(") +
                        TPageBridge::JsString(Command) + QLatin1Char(',') +
                        TPageBridge::JsString(Data) + QStringLiteral(");"));
}

bool THostedPage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) {
    // Fragments do not count: a reload of "p.html#top" compares as "p.html" and passes.
    QUrl bare = Url;
    bare.setFragment(QString());
    // The page itself loads (also again, on a reload); a link of the page that names it (an
    // empty or cleaned-out address) would only throw away what the page shows.
    if (bare == FOwn)
        return Type != NavigationTypeLinkClicked;
    if (IsMainFrame && OnRefusedNavigation)
        OnRefusedNavigation(Url, Type == NavigationTypeLinkClicked);
    return false;
}
