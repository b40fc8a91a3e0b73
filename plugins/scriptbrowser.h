#pragma once
// Browser pages of plug-ins: a visible page inside a plug-in's panel that exchanges channel
// messages with its script (Script.CreateScriptableWebkit), and a hidden page that runs
// JavaScript for it (Script.CreateScriptableJsExecuter). Both call the script's functions by
// name, on the user-interface thread.
//
// What the engine reports (a load's end, a status text, a console line, a page message) is
// queued per kind and handed to the script by a 1 ms timer, the queues drained in a fixed order:
// created, load end, status, console, page messages. The objects belong to their plug-in: they
// are freed when it unloads, and none calls into the script afterwards. A page object whose view
// went (its panel was closed for good) does nothing from then on and reads empty.
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>

class QJSEngine;
class QWebEnginePage;
class QWebEngineView;
class QWidget;
class TChromiumJsExecuter;
class TPluginScript;

// Gives PS's engine what its browser objects need.
void RegisterScriptBrowserObjects(TPluginScript& PS);
// Frees PS's browsers and runners: none calls into PS afterwards (its unloading).
void ReleaseScriptBrowsers(TPluginScript& PS);

// The engine component a script reaches through Webkit or WebkitOSR (and gets as the first
// argument of the events): loads an address, or a text as the page of an address. Does nothing
// once its page is gone.
class TChromium : public QObject {
    Q_OBJECT
public:
    TChromium(QObject* AParent, QWebEnginePage* Page);
    Q_INVOKABLE void Load(const QString& url);
    Q_INVOKABLE void LoadString(const QString& str, const QString& url);
    QWebEnginePage* Page() const;

private:
    QPointer<QWebEnginePage> FPage;
};

// The visible browser's window component: the same two methods, on the window's page.
class TChromiumWindow : public TChromium {
    Q_OBJECT
public:
    using TChromium::TChromium;
};

// The frame of a load's end: its address (Source is not filled by the engine here).
class TScriptableChromiumFrame : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Url MEMBER Url)
    Q_PROPERTY(QString Source MEMBER Source)
public:
    using QObject::QObject;
    QString Url;
    QString Source;
};

// What the two page objects share: the script's event function names, the last status text,
// the event queues and their delivery, the page's address and its source.
class TScriptablePageObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString OnLoadEnd MEMBER FOnLoadEnd)
    Q_PROPERTY(QString OnStatusMessage MEMBER FOnStatusMessage)
    Q_PROPERTY(QString OnConsoleMessage MEMBER FOnConsoleMessage)
    Q_PROPERTY(QString Url READ GetUrl WRITE SetUrl)
    Q_PROPERTY(QString Status READ GetStatus)
public:
    TScriptablePageObject(TPluginScript& Script);
    ~TScriptablePageObject() override;

    // Asks the page for its HTML; the script's function Callback gets it as its one argument.
    Q_INVOKABLE void GetSource(const QString& Callback);

    QString GetUrl() const;
    void SetUrl(const QString& Value);
    QString GetStatus() const { return FLastStatus; }
    // The page, null without one (never made, or gone with its view).
    virtual QWebEnginePage* Page() const = 0;

protected:
    // One queued event.
    struct TEvent {
        QString Text1;  // the address, status text, console message or message name
        QString Text2;  // the console source, or the message's argument 0
        QString Text3;  // the message's argument 1
        QString Text4;  // the message's argument 2
        int Number = 0; // the HTTP status or console line
    };
    enum TQueue { qCreated, qLoadEnd, qStatus, qConsole, qMessage, qCount };

    // The engine's reports: queued only when the script has a function for them (the status
    // text is kept in any case).
    void LoadEnded(const QString& Url, int StatusCode);
    void StatusChanged(const QString& Text);
    void ConsoleLine(const QString& Message, const QString& Source, int Line);
    void Queue(TQueue Kind, TEvent Event);
    // The component handed to the script with the events.
    virtual QObject* Component() const = 0;
    virtual QString CreatedFunction() const = 0;
    virtual QJSValueList CreatedArguments() = 0;
    // A page message; false when this object's script went meanwhile.
    virtual bool DeliverMessage(const TEvent& Event);
    // Calls the script's function Name (nothing when empty or the script is gone); false when
    // this object was freed by the call.
    bool Call(const QString& Name, const QJSValueList& Args);
    QJSValue Wrap(QObject* Object);
    bool Alive() const;

    QPointer<TPluginScript> FScript;
    // Set as the object starts to go: a page going with it may still report (a source asked
    // for is answered empty then), and nothing of that reaches the script.
    bool FClosing = false;
    QString FOnLoadEnd;
    QString FOnStatusMessage;
    QString FOnConsoleMessage;
    QString FLastStatus;
    TScriptableChromiumFrame FTempFrame;

private:
    void Deliver();
    QTimer FSafeEventsTimer;
    std::deque<TEvent> FQueues[qCount];
};

// A visible browser page inside a plug-in's panel, with the page bridge: the page's messages
// reach the script's functions, the script's reach the page's Larkwell_OnData.
class TScriptableChromium : public TScriptablePageObject {
    Q_OBJECT
    Q_PROPERTY(QJSValue Webkit READ GetWebkit)
public:
    // Parent null: an object without browser. Url empty: "about:blank".
    TScriptableChromium(TPluginScript& Script, QWidget* Parent, const QString& Url,
                        const QString& OnCreated);
    ~TScriptableChromium() override;

    // Method of this script receives what pages send on ChannelName (the channel's last
    // subscriber wins, whichever plug-in it belongs to).
    Q_INVOKABLE void Subscribe(const QString& ChannelName, const QString& Method);
    // Takes the channel's subscriber away when it is this script's.
    Q_INVOKABLE void Unsubscribe(const QString& ChannelName);
    // The page's Larkwell_OnData(V1, V2) runs; its result goes to the script's function
    // Callback.
    Q_INVOKABLE void SendWithCallback(const QJSValue& V1, const QJSValue& V2,
                                      const QJSValue& Callback);
    // The page's Larkwell_OnData(V1, V2) runs. Before the page has loaded (the page object
    // and its function do not exist yet) Send and SendWithCallback wait, in their order, and
    // go once it has; past MaxWaitingSends or MaxWaitingChars they raise a range error.
    Q_INVOKABLE void Send(const QJSValue& V1, const QJSValue& V2);
    Q_INVOKABLE void ExecuteJavaScript(const QString& js);
    static constexpr int MaxWaitingSends = 100;
    static constexpr qsizetype MaxWaitingChars = qsizetype(1) << 24;

    QJSValue GetWebkit();
    QWebEnginePage* Page() const override;

protected:
    QObject* Component() const override;
    QString CreatedFunction() const override { return FOnCreated; }
    QJSValueList CreatedArguments() override;
    bool DeliverMessage(const TEvent& Event) override;

private:
    void Intake(const QString& Name, const QVariantList& Args);
    // Sends Message now, or once the page has loaded; false (a script error raised) when the
    // waiting ones are too many.
    bool SendWhenLoaded(const QVariantList& Message);
    void PageLoading(bool Loaded);
    QPointer<QWebEngineView> FChromium;
    bool FPageLoaded = false;
    // The sends waiting for the load: "send" or "sendnowait" and their arguments.
    std::vector<QVariantList> FWaitingSends;
    qsizetype FWaitingChars = 0;
    // The view's page, this object's own: it outlives the view only as long as it takes to
    // free it.
    QPointer<QWebEnginePage> FPage;
    QPointer<TChromiumWindow> FWebkit;
    QString FStartUrl;
    QStringList FSubscribedChannels;
    QString FOnCreated;
    // This object's identity in its "send" requests, and the callbacks whose answers are awaited
    // (by name, with how many).
    int FId = 0;
    std::map<QString, int> FAwaitedCallbacks;
};

// A hidden page running JavaScript for a plug-in: requests answered by the page's
// LarkwellData.SendNative on the request's channel (its own GUID channel when none is named).
class TScriptableJsExecuter : public TScriptablePageObject {
    Q_OBJECT
    Q_PROPERTY(QString OnCreated MEMBER FOnCreated)
    Q_PROPERTY(QJSValue WebkitOSR READ GetWebkitOSR)
    Q_PROPERTY(bool Ready MEMBER FReady)
    Q_PROPERTY(bool Created MEMBER FChromiumCreated)
public:
    TScriptableJsExecuter(TPluginScript& Script, const QString& DefaultUrl);
    ~TScriptableJsExecuter() override;

    // Declared for scripts written for the visible browser: a runner has no subscribers and
    // sends nothing on its own, so these do nothing.
    Q_INVOKABLE void Subscribe(const QString& ChannelName, const QString& Method);
    Q_INVOKABLE void Unsubscribe(const QString& ChannelName);
    Q_INVOKABLE void SendWithCallback(const QJSValue& V1, const QJSValue& V2,
                                      const QJSValue& Callback);
    Q_INVOKABLE void Send(const QJSValue& V1, const QJSValue& V2);

    // Runs Js (when not empty) and then hands Params to the page's Larkwell_OnData on the
    // channel (this object's own when empty); the page's SendNative on that channel calls the
    // script's function Callback with the answer's texts (value, extra).
    Q_INVOKABLE void ExecuteJavaScriptRequest(const QString& Js, const QString& Channelname,
                                              const QString& Params, const QString& Callback);
    // The same with a file's text (none when the file is missing).
    Q_INVOKABLE void ExecuteJavaScriptFileRequest(const QString& FileName,
                                                  const QString& Channelname, const QString& Params,
                                                  const QString& Callback);
    Q_INVOKABLE void ExecuteJavaScriptSimple(const QString& Js);
    // A missing or unreadable file is an error of the calling script.
    Q_INVOKABLE void ExecuteJavaScriptFileSimple(const QString& FileName);

    QJSValue GetWebkitOSR();
    QWebEnginePage* Page() const override;

protected:
    QObject* Component() const override;
    QString CreatedFunction() const override { return FOnCreated; }
    QJSValueList CreatedArguments() override;

private:
    void Answer(const QStringList& Args, const QString& ProcToCall);
    std::unique_ptr<TChromiumJsExecuter> FJsExecuter;
    QPointer<TChromium> FWebkitOSR;
    QString FOnCreated;
    QString FDefaultUrl;
    QString FDefaultChannelName;
    bool FReady = false;
    bool FChromiumCreated = false;
};
