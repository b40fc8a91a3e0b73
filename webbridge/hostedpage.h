#pragma once
// A page of the program's own hosted in a view of a panel (the AI Chat page, the terminal page):
// the page bridge installed, only the page's own address loaded (every other navigation refused
// and handed to OnRefusedNavigation), the page's "sendtobrowser" messages on one channel handed
// to OnChannelMessage, and the end of its render process reported. What the panels share of
// hosting their page lives here; what they do with it is theirs.
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class TPageBridge;

class THostedPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Channel: the first argument of the page's "sendtobrowser" messages that are this host's.
    THostedPage(const QString& Channel, QObject* Parent);
    ~THostedPage() override;

    // Loads Url as the page's own address (its fragment aside).
    void LoadOwn(const QUrl& Url);
    const QUrl& OwnUrl() const { return FOwn; }
    TPageBridge* Bridge() const { return FBridge; }

    // A script in the page's main frame: "if(window.Larkwell_OnData)Larkwell_OnData(C,D);"
    // with the command and its data as string literals ("senddirect" of the page bridge).
    void SendDirectData(const QString& Command, const QString& Data);

    // The data (second argument) of a "sendtobrowser" message on the channel; messages of other
    // names, of another channel or with fewer than two arguments are not taken.
    std::function<void(const QString& Data)> OnChannelMessage;
    // A navigation away from the page's own address, refused; LinkClicked when a link of the
    // page asked for it. Only main-frame navigations are reported.
    std::function<void(const QUrl& Url, bool LinkClicked)> OnRefusedNavigation;
    // The page's render process ended (Status as the engine reports it).
    std::function<void(RenderProcessTerminationStatus Status, int ExitCode)> OnRendererGone;

protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;

private:
    QString FChannel;
    QUrl FOwn;
    TPageBridge* FBridge = nullptr;
};
