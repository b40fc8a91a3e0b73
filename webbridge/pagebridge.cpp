/*
 * Carries calls between the program and a page's scripts in both directions. Towards the page,
 * SendProcessMessage turns a named message into a script and Run executes it; the values are
 * parked in the page script's closure, where LarkwellData's getters read them. From the page,
 * posts travel over the web channel to TPageBridgeHost, which queues them to Arrived and
 * PostedText, and these emit the signals. The bridge has to be installed before the page loads,
 * because its script is injected when a document is created.
 */
#include "webbridge/pagebridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonValue>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// The page's side. Transfer values, the request's callback and recipient and the stored scroll
// offsets live here, so that the getters answer at once; the host reaches them through
// window.__larkwellHost (the scripts below). Values become text as the host's VariantToText
// makes them: null and undefined empty, integers in decimal digits.
const char PageScriptText[] = R"JS(
(function () {
    if (window.LarkwellData) return;
    var inValue = null, inValue2 = null, out1 = null, out2 = null;
    var callback = '', recipient = 0, top = 0, left = 0;
    function text(v) {
        if (v === null || v === undefined) return '';
        if (typeof v === 'number' && Number.isInteger(v) && Math.abs(v) < 1e21)
            return v.toFixed(0);
        return String(v);
    }
    var pending = [], host = null, tries = 0;
    function post(name, args) {
        if (host) host.pageMessage(name, args); else pending.push([name, args]);
    }
    function postText(t) {
        if (host) host.postMessage(t); else pending.push([null, t]);
    }
    var data = {
        GetInTransferVariable: function () { return text(inValue); },
        GetInTransferVariable2: function () { return text(inValue2); },
        GetOutTransferVariable1: function () { return text(out1); },
        GetOutTransferVariable2: function () { return text(out2); },
        SetInTransferVariable: function (v) { inValue = text(v); },
        SetInTransferVariable2: function (v) { inValue2 = text(v); },
        SetOutTransferVariable1: function (v) { out1 = text(v); },
        SetOutTransferVariable2: function (v) { out2 = text(v); },
        Send: function (c, v) { post('sendtobrowser', [text(c), text(v)]); },
        SendNative: function (c, v, e) {
            post('sendtobrowsernative', [text(c), text(v), text(e)]);
        },
        SendWithCallback: function (c, v, cb) {
            post('sendtobrowserwithcallback', [text(c), text(v), text(cb)]);
        },
        SendCompleted: function () {
            post('sendcallback', [text(inValue), recipient, text(callback)]);
        }
    };
    Object.defineProperty(window, 'LarkwellData', {value: Object.freeze(data), enumerable: true});
    Object.defineProperty(window, '__larkwellHost', {value: Object.freeze({
        out: function (c, d) { out1 = c; out2 = d; },
        request: function (c, d, cb, r) {
            out1 = c; out2 = d; inValue = null; callback = cb; recipient = r;
        },
        result: function (v) { inValue = v; },
        store: function () {
            top = Math.trunc(Number(window.pageYOffset)) || 0;
            left = Math.trunc(Number(window.pageXOffset)) || 0;
        },
        restore: function () {
            if (top === 0 && left === 0) return false;
            inValue = top; inValue2 = left; top = 0; left = 0;
            return true;
        }
    })});
    window.chrome = window.chrome || {};
    window.chrome.webview = {
        larkwell: true,
        postMessage: function (m) { postText(String(m)); }
    };
    function connect() {
        if (typeof QWebChannel === 'undefined' || !window.qt || !qt.webChannelTransport) {
            if (++tries < 1000) setTimeout(connect, 10);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            var h = channel.objects.LarkwellBridge;
            var waiting = pending;
            pending = [];
            host = h;
            waiting.forEach(function (m) {
                if (m[0] === null) h.postMessage(m[1]); else h.pageMessage(m[0], m[1]);
            });
        });
    }
    connect();
})();
)JS";

// The page function calls of the host messages, as the pages expect them.
const char SendNoWaitScript[] =
    "if(Larkwell_OnData){var d1 = LarkwellData.GetOutTransferVariable1();"
    "var d2 = LarkwellData.GetOutTransferVariable2();Larkwell_OnData(d1, d2);}";
// The request is answered once whether or not the page's function throws: the catch sends the
// completion and rethrows, which skips the one at the end. After a throw the value sent is empty,
// since request() has cleared it, unless the function set one itself.
const char SendScript[] =
    "if(Larkwell_OnData){try {var d1 = LarkwellData.GetOutTransferVariable1();"
    "var d2 = LarkwellData.GetOutTransferVariable2();"
    "LarkwellData.SetInTransferVariable(Larkwell_OnData(d1, d2));} "
    "catch(e) {LarkwellData.SendCompleted();throw e;}}LarkwellData.SendCompleted();";
// The horizontal offset goes first. (Assigning window.pageXOffset here, as an older form of this
// script did, replaces the browser's property with a plain value, and every later
// "store_scroll" then read that value back as the horizontal offset.)
const char RestoreScrollScript[] = "try{window.scroll(LarkwellData.GetInTransferVariable2(), "
                                   "LarkwellData.GetInTransferVariable());}catch(e){}";

// The page property under which the constructor leaves the bridge and Of finds it again.
const char BridgeProperty[] = "larkwellPageBridge";

} // namespace

// The object the page's channel talks to: each message is handed on from the event loop, not
// inside the channel's own call, so that a receiver may do anything with the page.
class TPageBridgeHost : public QObject {
    Q_OBJECT
public:
    explicit TPageBridgeHost(TPageBridge* Owner) : QObject(Owner), FOwner(Owner) {}
    // The page script calls this and postMessage by name through the channel, so the names have to
    // match on both sides.
    Q_INVOKABLE void pageMessage(const QString& Name, const QJsonArray& Args) {
        QVariantList args;
        for (const QJsonValue& v : Args) {
            // Numbers lose their fraction, 7.9 becoming 7; this is how the recipient of
            // "sendcallback" arrives as an int. A value that is neither number nor string, such as
            // true or null, becomes an empty string.
            if (v.isDouble())
                args << int(v.toDouble());
            else
                args << v.toString();
        }
        // With FOwner as the context, the queued call is dropped if the bridge is destroyed before
        // the event loop reaches it.
        QMetaObject::invokeMethod(
            FOwner, [owner = FOwner, Name, args] { owner->Arrived(Name, args); },
            Qt::QueuedConnection);
    }
    // Queued to the same object as pageMessage, so messages of both kinds keep the order in which
    // they came.
    Q_INVOKABLE void postMessage(const QString& Text) {
        QMetaObject::invokeMethod(
            FOwner, [owner = FOwner, Text] { owner->PostedText(Text); }, Qt::QueuedConnection);
    }

private:
    TPageBridge* FOwner;
};

TPageBridge::TPageBridge(QWebEnginePage* Page) : QObject(Page), FPage(Page) {
    // Stored as QObject* because Of reads the property back as exactly that type before casting.
    Page->setProperty(BridgeProperty, QVariant::fromValue<QObject*>(this));
    QWebEngineScript script;
    script.setName(QStringLiteral("LarkwellData"));
    // Runs ahead of the page's own scripts, which can therefore use LarkwellData from their first
    // line.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's scripts, this one and those of Run have to share one world; in an isolated one
    // the page would not see the objects.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(PageScript());
    Page->scripts().insert(script);
    FChannel = new QWebChannel(this);
    // The page script looks the object up under this name in channel.objects.
    FChannel->registerObject(QStringLiteral("LarkwellBridge"), new TPageBridgeHost(this));
    Page->setWebChannel(FChannel, QWebEngineScript::MainWorld);
}

TPageBridge::~TPageBridge() = default;

// Calling it again for the same page returns the bridge already there, so the script and the
// channel are set up once.
TPageBridge* TPageBridge::Install(QWebEnginePage* Page) {
    if (TPageBridge* bridge = Of(Page))
        return bridge;
    return new TPageBridge(Page);
}

TPageBridge* TPageBridge::Of(QWebEnginePage* Page) {
    if (!Page)
        return nullptr;
    // A page without the property yields a null pointer, which the cast passes on.
    return qobject_cast<TPageBridge*>(Page->property(BridgeProperty).value<QObject*>());
}

QString TPageBridge::PageScript() {
    // Built on the first call and shared by all pages. The channel library goes in front because
    // the page script needs its QWebChannel. If the resource cannot be opened, the getters and
    // setters still work, but posts stay pending and connect() stops after 1000 tries, at least
    // some 10 seconds.
    static const QString script = [] {
        QString channel;
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (file.open(QIODevice::ReadOnly))
            channel = QString::fromUtf8(file.readAll());
        return channel + QString::fromUtf8(PageScriptText);
    }();
    return script;
}

QString TPageBridge::JsString(const QString& Text) {
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(Text.size() + 2);
    out += u'"';
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            out += QLatin1String("\\u");
            out += QLatin1Char(hex[(u >> 12) & 15]);
            out += QLatin1Char(hex[(u >> 8) & 15]);
            out += QLatin1Char(hex[(u >> 4) & 15]);
            out += QLatin1Char(hex[u & 15]);
        }
    }
    out += u'"';
    return out;
}

// The result tells whether the message was taken. An unknown name and a "send" with fewer than
// four arguments give false; the other names give true even when missing arguments mean that
// nothing runs.
bool TPageBridge::SendProcessMessage(const QString& Name, const QVariantList& Args) {
    const auto arg = [&](int I) { return JsString(Args.value(I).toString()); };
    if (Name == QLatin1String("sendnowait")) {
        // Both values are filled in by one arg() call; with chained calls a "%2" inside the first
        // value would be taken for a place marker.
        if (Args.size() >= 2)
            Run(QStringLiteral("__larkwellHost.out(%1,%2);").arg(arg(0), arg(1)) +
                QLatin1String(SendNoWaitScript));
        return true;
    }
    if (Name == QLatin1String("senddirect")) {
        // Runs as code just as it stands, so data inside it has to be quoted with JsString
        // beforehand, as THostedPage::SendDirectData does.
        if (!Args.isEmpty())
            Run(Args[0].toString());
        return true;
    }
    if (Name == QLatin1String("send")) {
        if (Args.size() < 4)
            return false;
        // Storing the request and calling the page's function form one script, so no other message
        // can replace the values in between. The recipient goes in as a bare number and comes back
        // as one.
        Run(QStringLiteral("__larkwellHost.request(%1,%2,%3,%4);")
                .arg(arg(0), arg(1), arg(2), QString::number(Args[3].toInt())) +
            QLatin1String(SendScript));
        return true;
    }
    if (Name == QLatin1String("sendres")) {
        // The value is quoted but the function name is not: "ok" and "f" give
        // __larkwellHost.result("ok");f(LarkwellData.GetInTransferVariable()). An empty name
        // leaves only the bracketed getter, which has no effect.
        if (Args.size() >= 2)
            Run(QStringLiteral("__larkwellHost.result(%1);").arg(arg(0)) + Args[1].toString() +
                QLatin1String("(LarkwellData.GetInTransferVariable())"));
        return true;
    }
    if (Name == QLatin1String("store_scroll")) {
        Run(QStringLiteral("__larkwellHost.store();"));
        return true;
    }
    if (Name == QLatin1String("restore_scroll")) {
        // restore() hands out the stored offsets once and resets them; with both at 0 it returns
        // false and the page is not scrolled. They belong to the document that stored them, as a
        // newly loaded one starts with its own zeros.
        Run(QStringLiteral("if(__larkwellHost.restore()){") + QLatin1String(RestoreScrollScript) +
            u'}');
        return true;
    }
    return false;
}

void TPageBridge::SendNoWait(const QString& Channel, const QString& Data) {
    SendProcessMessage(QStringLiteral("sendnowait"), {Channel, Data});
}

void TPageBridge::SendDirect(const QString& Code) {
    SendProcessMessage(QStringLiteral("senddirect"), {Code});
}

void TPageBridge::Send(const QString& Channel, const QString& Data, const QString& Callback,
                       int Recipient) {
    SendProcessMessage(QStringLiteral("send"), {Channel, Data, Callback, Recipient});
}

void TPageBridge::SendRes(const QString& Value, const QString& FunctionName) {
    SendProcessMessage(QStringLiteral("sendres"), {Value, FunctionName});
}

void TPageBridge::StoreScroll() {
    SendProcessMessage(QStringLiteral("store_scroll"));
}

void TPageBridge::RestoreScroll() {
    SendProcessMessage(QStringLiteral("restore_scroll"));
}

void TPageBridge::Run(const QString& Script) {
    // Returns before the script has run, and its result is not collected; what a page answers
    // comes back through the channel.
    if (FPage)
        FPage->runJavaScript(Script, QWebEngineScript::MainWorld);
}

void TPageBridge::Arrived(const QString& Name, const QVariantList& Args) {
    emit PageMessage(Name, Args);
}

// The page's window.chrome.webview.postMessage ends here. Its argument has been through String(),
// so a plain object arrives as "[object Object]" unless the page serialised it.
void TPageBridge::PostedText(const QString& Text) {
    emit WebMessage(Text);
}

#include "pagebridge.moc"
