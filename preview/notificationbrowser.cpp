/*
 * Supplies TNotificationCenter with two hooks, one creating a web view and one loading an address
 * into it. A request for a new window is answered with a short-lived page that learns the target,
 * hands it to the desktop and refuses to load it. Both page classes use one shared profile.
 */
#include "preview/notificationbrowser.h"
#include "platform/userinterface.h"
#include "shell/datamain.h"
#include "shell/notificationcenter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

QWebEngineProfile* NotificationProfile() {
    // The application object owns the profile; QPointer turns null when it is deleted, where a
    // plain pointer would dangle.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance()); // off the record
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    }
    return profile;
}

// Stands in for a new window: its first navigation goes to the desktop, then it goes.
class TExternalLinkPage : public QWebEnginePage {
public:
    explicit TExternalLinkPage(QObject* Parent) : QWebEnginePage(NotificationProfile(), Parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType, bool IsMainFrame) override {
        if (IsMainFrame) {
            const QString scheme = Url.scheme().toLower();
            if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                scheme == QLatin1String("mailto"))
                OpenDesktopUrl(Url);
            // The engine is still inside a call on this page, so deletion must wait for the event
            // loop.
            deleteLater();
        }
        return false;
    }
};

class TNotificationPage : public QWebEnginePage {
public:
    explicit TNotificationPage(QObject* Parent) : QWebEnginePage(NotificationProfile(), Parent) {}

protected:
    // The parent cleans the page up if no navigation ever arrives.
    QWebEnginePage* createWindow(WebWindowType) override { return new TExternalLinkPage(this); }
};

} // namespace

void InstallNotificationBrowser() {
    TNotificationCenter::OnCreateBrowser = [](QWidget* Parent) -> QWidget* {
        auto* view = new QWebEngineView(Parent);
        view->setObjectName(QStringLiteral("NotificationBrowser"));
        view->setPage(new TNotificationPage(view));
        QObject::connect(view, &QWebEngineView::loadFinished, view,
                         [view](bool) { view->setZoomFactor(GetDpiScale()); });
        return view;
    };
    TNotificationCenter::OnNavigateBrowser = [](QWidget* Browser, const QString& Url) {
        // A widget of another class casts to null and is ignored.
        if (auto* view = qobject_cast<QWebEngineView*>(Browser))
            view->load(QUrl::fromUserInput(Url));
    };
}
