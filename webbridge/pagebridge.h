#pragma once
// The page bridge every embedded page of the program talks to its host through (the preview,
// the hidden tool page, chat, terminal and plug-in pages). One TPageBridge per QWebEnginePage:
// it injects, at document creation and into the main world, Qt's channel library and our page
// script, which defines window.LarkwellData (four transfer values held in the page so that the
// getters answer at once, and the Send... members) and window.chrome.webview.postMessage.
// Page-to-host messages ("sendtobrowser", "sendtobrowserwithcallback", "sendtobrowsernative",
// "sendcallback") travel over the page's QWebChannel, waiting in the page until the channel is
// up, and come out as PageMessage on the user-interface thread, one queued signal each, in the
// order the page sent them. Host-to-page messages ("sendnowait", "senddirect", "send",
// "sendres", "store_scroll", "restore_scroll") are scripts run in the page's main frame.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWebEnginePage>

class QWebChannel;

class TPageBridge : public QObject {
    Q_OBJECT
public:
    // Installs the bridge on Page, whatever its profile (the script goes into the page's own
    // collection, the channel is the page's). The bridge is a child of the page. A page that has
    // one already keeps it: use Install.
    explicit TPageBridge(QWebEnginePage* Page);
    ~TPageBridge() override;

    // The page's bridge, made on first call.
    static TPageBridge* Install(QWebEnginePage* Page);
    // The page's bridge, null when it has none.
    static TPageBridge* Of(QWebEnginePage* Page);

    QWebEnginePage* Page() const { return FPage; }

    // Sends a host message to the page by its name; Args by position (strings, the recipient of
    // "send" an integer). Answers whether the message was handled: false for a name the bridge
    // does not know and for "send" with fewer than four arguments; the others are handled even
    // when they lack arguments (and then do nothing).
    bool SendProcessMessage(const QString& Name, const QVariantList& Args = {});

    void SendNoWait(const QString& Channel, const QString& Data);
    void SendDirect(const QString& Code);
    void Send(const QString& Channel, const QString& Data, const QString& Callback, int Recipient);
    void SendRes(const QString& Value, const QString& FunctionName);
    void StoreScroll();
    void RestoreScroll();

    // The script injected into the page: Qt's channel library followed by ours.
    static QString PageScript();
    // Text as a script string literal (every character outside printable ASCII escaped, so
    // that any text, lone surrogates included, arrives unchanged).
    static QString JsString(const QString& Text);

signals:
    // A message of the page: its name and arguments ("sendcallback"'s recipient an integer,
    // every other argument a string).
    void PageMessage(const QString& Name, const QVariantList& Args);
    // A text the page handed to window.chrome.webview.postMessage.
    void WebMessage(const QString& Text);

private:
    friend class TPageBridgeHost;
    void Run(const QString& Script);
    void Arrived(const QString& Name, const QVariantList& Args);
    void PostedText(const QString& Text);
    QPointer<QWebEnginePage> FPage;
    QWebChannel* FChannel = nullptr;
};
