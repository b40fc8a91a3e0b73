#pragma once
// The browser engine of a document window's preview: one QWebEngineView, made when the
// preview first needs it, over a profile the whole program shares (kept in memory, nothing on
// disk). Its page carries the page bridge (TPageBridge): the preview scripts' messages
// (window.chrome.webview.postMessage) reach OnPageMessage one call at a time, queued to the
// user-interface thread. It refuses file addresses of other machines, hands popups to the
// desktop, reports link targets, console lines and loads, keeps the developer tools view, and
// lets the window refuse navigations (OnAcceptNavigation).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include <QWebEngineView>

class QWebEngineProfile;
class TPreviewPage;

class TWebPreview : public QObject {
    Q_OBJECT
public:
    explicit TWebPreview(QObject* AParent = nullptr);
    ~TWebPreview() override;

    // The view, null until Create.
    QWebEngineView* View() const { return FView; }
    // Makes the view inside Parent (nothing when it exists); false when the engine could not
    // be started.
    bool Create(QWidget* Parent);
    // Frees the view and the developer tools page.
    void Discard();

    void Load(const QUrl& Url);
    // Reloads the page without the cache.
    void Reload();
    QUrl Location() const;
    // Runs script text in the page; no result is awaited and errors stay in the page.
    void RunScript(const QString& Code);
    void SetZoomFactor(double Factor);

    // The developer tools of the page in View (made inside Parent on first use); null without
    // a view.
    QWebEngineView* ShowDevTools(QWidget* Parent);
    void HideDevTools();
    QWebEngineView* DevToolsView() const { return FDevTools; }
    // The developer tools inspect the element of the page's last context menu.
    void InspectElement();

    // What a navigation of the main frame may do: the answer of OnAcceptNavigation (true when
    // unset). UserStarted: a link followed, a form sent or a script's navigation.
    std::function<bool(const QUrl& Url, bool UserStarted)> OnAcceptNavigation;
    std::function<void(bool Ok)> OnLoadEnd;
    std::function<void(const QString& Text)> OnStatusText;
    std::function<void(const QString& Text)> OnConsoleMessage;
    std::function<void(const QString& Text)> OnPageMessage;
    // A page asked for a new window; UserInitiated when a click or key of the user did.
    std::function<void(const QUrl& Url, bool UserInitiated)> OnNewWindow;
    // The page's process ended abnormally (the engine could not run it).
    std::function<void()> OnEngineFailed;
    // "Inspect Element" chosen in the page's context menu.
    std::function<void()> OnInspectElement;

    // The program-wide profile of every preview page, made on first use.
    static QWebEngineProfile* Profile();
    // Requests refused so far (file addresses of other machines), for tests and the log.
    static int RefusedRequests();
    // The page script that reports where the page is scrolled to ("store_scroll:x:y").
    static QString ScrollReportScript();

private:
    friend class TPreviewPage;
    void PageMessage(const QString& Text);
    QPointer<QWebEngineView> FView;
    QPointer<QWebEngineView> FDevTools;
};
