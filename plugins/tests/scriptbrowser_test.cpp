// Plug-ins' browser pages and JavaScript runners on the real engine under a private X server:
// the events a page's load, console and status texts give the script with their arguments, the
// channel messages both ways with answers, channels shared by two plug-ins, the runners' own
// channels and their answers, the page source, a page whose view went, and a plug-in's pages
// freed with it.
#include "plugins/pluginscript.h"
#include "plugins/scriptbrowser.h"
#include "plugins/scriptvalues.h"
#include "webbridge/chromiumdatapipe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// The page every visible browser here shows. Larkwell_OnData keeps what the host sends in the
// title and answers with the two texts joined ("ask" answers whether a page callback ran).
const char PageHtml[] = R"HTML(<!DOCTYPE html>
<html><head><title>start</title></head>
<body style="margin:0">
<a id="link" href="http://hover.invalid/target"
   style="display:block;width:400px;height:200px;background:#ccc">link</a>
<script>
var got = [];
var answered = false;
function Larkwell_OnData(a, b) {
    if (a === 'ask') return String(answered);
    got.push(a + ':' + b);
    document.title = got.join(',');
    return a + b;
}
function pageGot(r) { LarkwellData.Send('report', 'answer ' + r); }
function pageGotNobody(r) { answered = true; }
console.log('page says hi');
</script>
</body></html>
)HTML";

// The line of the page's console call (1-based).
int ConsoleLine() {
    const QByteArray page(PageHtml);
    return int(page.left(page.indexOf("console.log")).count('\n')) + 1;
}

// What every test script starts with: a log of what reached the script.
const char LogPrelude[] =
    "var log = [];\n"
    "function rec() { log.push(Array.prototype.join.call(arguments, '|')); }\n";

class ScriptBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Root = new QTemporaryDir;
        PagePath = Root->filePath(QStringLiteral("page.html"));
        QFile f(PagePath);
        if (f.open(QIODevice::WriteOnly))
            f.write(PageHtml);
        PageUrl = QUrl::fromLocalFile(PagePath).toString();
    }
    static void TearDownTestSuite() {
        delete Root;
        Root = nullptr;
    }
    void TearDown() override {
        Scripts.clear();
        Parents.clear();
    }

    // A plug-in running Source, with the globals Parent (a shown widget of its own), PageUrl
    // and Folder (a folder for files).
    TPluginScript* Plugin(const QString& Name, const QString& Source) {
        auto parent = std::make_unique<QWidget>();
        parent->resize(600, 400);
        parent->show();
        auto ps = std::make_unique<TPluginScript>(Root->filePath(Name) + u'/', Name);
        ps->RegisterScriptApi();
        QJSEngine& engine = ps->Engine();
        engine.globalObject().setProperty(QStringLiteral("Parent"),
                                          WrapObject(engine, parent.get()));
        engine.globalObject().setProperty(QStringLiteral("PageUrl"), PageUrl);
        engine.globalObject().setProperty(QStringLiteral("Folder"), Root->path() + u'/');
        EXPECT_TRUE(ps->RunMainProgram(QLatin1String(LogPrelude) + Source,
                                       QStringLiteral("init.js"), true));
        TPluginScript* result = ps.get();
        Scripts.push_back(std::move(ps));
        Parents.push_back(std::move(parent));
        return result;
    }
    QWidget* ParentOf(TPluginScript* PS) const {
        for (size_t i = 0; i < Scripts.size(); ++i)
            if (Scripts[i].get() == PS)
                return Parents[i].get();
        return nullptr;
    }
    // Frees the plug-in as its unloading does.
    void Unload(TPluginScript* PS) {
        for (size_t i = 0; i < Scripts.size(); ++i)
            if (Scripts[i].get() == PS)
                Scripts[i].reset();
    }

    static QJSValue Eval(TPluginScript* PS, const QString& Source) {
        const QJSValue v = PS->Engine().evaluate(Source);
        EXPECT_FALSE(v.isError()) << Source.toStdString() << " -> " << v.toString().toStdString();
        return v;
    }
    static QStringList Log(TPluginScript* PS) {
        return PS->Engine()
            .globalObject()
            .property(QStringLiteral("log"))
            .toVariant()
            .toStringList();
    }
    // Waits until the script's log has an entry starting with Prefix; that entry, or "" when
    // none came.
    static QString WaitFor(TPluginScript* PS, const QString& Prefix, int Ms = 30000) {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& entry : Log(PS))
                    if (entry.startsWith(Prefix)) {
                        found = entry;
                        return true;
                    }
                return false;
            },
            Ms);
        return found;
    }
    static int Count(TPluginScript* PS, const QString& Prefix) {
        int n = 0;
        for (const QString& entry : Log(PS))
            n += entry.startsWith(Prefix);
        return n;
    }

    static QTemporaryDir* Root;
    static QString PagePath;
    static QString PageUrl;
    std::vector<std::unique_ptr<TPluginScript>> Scripts;
    std::vector<std::unique_ptr<QWidget>> Parents;
};

QTemporaryDir* ScriptBrowserTest::Root = nullptr;
QString ScriptBrowserTest::PagePath;
QString ScriptBrowserTest::PageUrl;

// The visible page's own events: created, load end and console with the positions the script
// expects, and the page's messages on a subscribed channel, its answers, the host's requests and
// the source.
TEST_F(ScriptBrowserTest, PageEventsAndChannelMessages) {
    TPluginScript* ps = Plugin(QStringLiteral("Page"), QStringLiteral(R"JS(
var b = Script.CreateScriptableWebkit(Parent, PageUrl, "created");
b.OnLoadEnd = "loaded";
b.OnConsoleMessage = "onConsole";
function created(c, z) { rec('created', c === b.Webkit, z, arguments.length); }
function loaded(c, z, frame, status, z2) {
    rec('load', c === b.Webkit, z, frame.Url, status, z2, arguments.length);
}
function onConsole(c, z, msg, src, line, t) {
    rec('console', c === b.Webkit, z, msg, src, line, t, arguments.length);
}
function onChan(channel, value) { rec('chan', channel, value); return 'R:' + value; }
function onReport(channel, value) { rec('report', value); }
function answer(r) { rec('answer', r, arguments.length); }
function src(s) { rec('src', s.indexOf('<title>a:b,x:y</title>') >= 0); }
function secret() { rec('secret'); }
b.Subscribe("chan", "onChan");
b.Subscribe("report", "onReport");
)JS"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("created")), QStringLiteral("created|true|0|2"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("load")),
              QStringLiteral("load|true|0|%1|200|0|5").arg(PageUrl));
    EXPECT_EQ(
        WaitFor(ps, QStringLiteral("console")),
        QStringLiteral("console|true|0|page says hi|%1|%2|true|6").arg(PageUrl).arg(ConsoleLine()));
    EXPECT_EQ(Eval(ps, QStringLiteral("b.Url")).toString(), PageUrl);

    // The page sends on a subscribed channel, and asks with a callback: the subscriber's result
    // goes back to the page's function.
    Eval(ps, QStringLiteral("b.ExecuteJavaScript(\"LarkwellData.Send('chan', 'v1');"
                            "LarkwellData.SendWithCallback('chan', 'v2', 'pageGot')\")"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("report")), QStringLiteral("report|answer R:v2"));
    EXPECT_EQ(Log(ps).filter(QStringLiteral("chan|")),
              QStringList({QStringLiteral("chan|chan|v1"), QStringLiteral("chan|chan|v2")}));

    // The host's request with a callback, then a plain send; the page's title shows both.
    Eval(ps, QStringLiteral("b.SendWithCallback('a', 'b', 'answer'); b.Send('x', 'y')"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("answer")), QStringLiteral("answer|ab|1"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Eval(ps, QStringLiteral("b.GetSource('src')"));
            return !WaitFor(ps, QStringLiteral("src|true"), 500).isEmpty();
        },
        30000));

    // An answer the script never asked for names a function of the script: nothing is called.
    Eval(ps,
         QStringLiteral("b.ExecuteJavaScript(\"__larkwellHost.request('', '', 'secret', 1);"
                        "LarkwellData.SendCompleted(); LarkwellData.Send('report', 'after')\")"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("report|after")), QStringLiteral("report|after"));
    EXPECT_EQ(Count(ps, QStringLiteral("secret")), 0);

    // The component loads a text as a page.
    Eval(ps, QStringLiteral("b.Webkit.LoadString('<html><head><title>from string</title></head>"
                            "</html>', 'http://base.invalid/')"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Eval(ps, QStringLiteral("function src2(s) { rec('src2', s.indexOf('from string') > 0) }"
                                    "b.GetSource('src2')"));
            return !WaitFor(ps, QStringLiteral("src2|true"), 500).isEmpty();
        },
        30000));
}

// What the plug-in guide's example does: it sends at once and from the browser's created
// function, before the page has loaded. The sends wait for the page and reach it in their order,
// the answer to the one with a callback comes back; too many waiting raise an error the script
// catches.
TEST_F(ScriptBrowserTest, SendsBeforeThePageHasLoadedWaitForIt) {
    TPluginScript* ps = Plugin(QStringLiteral("Early"), QStringLiteral(R"JS(
var b = Script.CreateScriptableWebkit(Parent, PageUrl, "created");
b.Send("at", "once");
function created(c, z) { b.Send("hello", "from the plug-in"); b.SendWithCallback("p", "q", "answer"); }
function answer(r) { rec('answer', r); }
function src(s) { var m = /<title>([^<]*)<\/title>/.exec(s); rec('title', m ? m[1] : ''); }
)JS"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("answer")), QStringLiteral("answer|pq"));
    QString title;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Eval(ps, QStringLiteral("log = []; b.GetSource('src')"));
            title = WaitFor(ps, QStringLiteral("title"), 500);
            return title == u"title|at:once,hello:from the plug-in,p:q";
        },
        30000))
        << title.toStdString();

    // A page not loaded yet holds a bounded number: the first hundred wait, the next send
    // raises an error the script catches, and the page gets the hundred in order.
    const QString flood = Eval(ps, QStringLiteral(R"JS(
        var c = Script.CreateScriptableWebkit(Parent, PageUrl, "");
        (function () {
            var i = 0;
            try {
                for (; i < 5000; ++i) c.Send('n', String(i));
                return 'all sent';
            } catch (e) { return e.name + ' at ' + i; }
        })())JS"))
                              .toString();
    EXPECT_EQ(flood, QStringLiteral("RangeError at 100"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Eval(ps, QStringLiteral("log = []; c.GetSource('src')"));
            const QString got = WaitFor(ps, QStringLiteral("title"), 500);
            if (!got.isEmpty())
                title = got;
            return title.startsWith(u"title|n:0,n:1,") && title.endsWith(u",n:98,n:99");
        },
        30000))
        << title.left(100).toStdString() << " ... " << title.right(100).toStdString();
}

// A page asking on a channel nobody subscribed gets no answer: its callback never runs.
TEST_F(ScriptBrowserTest, UnsubscribedChannelGetsNoAnswer) {
    TPluginScript* ps = Plugin(QStringLiteral("Nobody"), QStringLiteral(R"JS(
var b = Script.CreateScriptableWebkit(Parent, PageUrl, "");
b.OnLoadEnd = "loaded";
function loaded() { rec('load'); }
function onReport(channel, value) { rec('report', value); }
function asked(r) { rec('asked', r); }
b.Subscribe("report", "onReport");
)JS"));
    ASSERT_FALSE(WaitFor(ps, QStringLiteral("load")).isEmpty());
    Eval(ps, QStringLiteral("b.ExecuteJavaScript(\"LarkwellData.SendWithCallback('nobody', 'v', "
                            "'pageGotNobody'); LarkwellData.Send('report', 'done')\")"));
    ASSERT_EQ(WaitFor(ps, QStringLiteral("report")), QStringLiteral("report|done"));
    // An answer would have reached the page before this request.
    Eval(ps, QStringLiteral("b.SendWithCallback('ask', '', 'asked')"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("asked")), QStringLiteral("asked|false"));
}

// The status text of a hovered link is kept without a handler; with one, the handler gets it.
TEST_F(ScriptBrowserTest, StatusTextWithAndWithoutHandler) {
    TPluginScript* ps = Plugin(QStringLiteral("Status"), QStringLiteral(R"JS(
var b = Script.CreateScriptableWebkit(Parent, PageUrl, "");
b.OnLoadEnd = "loaded";
function loaded() { rec('load'); }
function onStatus(c, z, text, z2, z3) {
    rec('status', c === b.Webkit, z, text, z2, z3, arguments.length);
}
)JS"));
    ASSERT_FALSE(WaitFor(ps, QStringLiteral("load")).isEmpty());
    auto* view = ParentOf(ps)->findChild<QWebEngineView*>();
    ASSERT_TRUE(view);
    // Moves the mouse onto the link, or off it, until the status says so.
    const auto hover = [&](bool OnLink) {
        return QTest::qWaitFor(
            [&] {
                QWidget* target = view->focusProxy() ? view->focusProxy() : view;
                QTest::mouseMove(target, OnLink ? QPoint(100, 100) : QPoint(500, 300));
                QTest::qWait(20);
                return Eval(ps, QStringLiteral("b.Status")).toString().isEmpty() != OnLink;
            },
            30000);
    };
    ASSERT_TRUE(hover(true));
    EXPECT_EQ(Eval(ps, QStringLiteral("b.Status")).toString(),
              QStringLiteral("http://hover.invalid/target"));
    ASSERT_TRUE(hover(false));
    EXPECT_EQ(Count(ps, QStringLiteral("status")), 0);

    Eval(ps, QStringLiteral("b.OnStatusMessage = 'onStatus'"));
    ASSERT_TRUE(hover(true));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("status")),
              QStringLiteral("status|true|0|http://hover.invalid/target|0|0|5"));
}

// Two plug-ins on one channel: the later subscriber gets every message; the first one's
// unsubscribing, and its unloading, leave the second in place.
TEST_F(ScriptBrowserTest, TwoPluginsOnOneChannel) {
    const QString source = QStringLiteral(R"JS(
var b = Script.CreateScriptableWebkit(Parent, PageUrl, "");
b.OnLoadEnd = "loaded";
function loaded() { rec('load'); }
function onShared(channel, value) { rec('shared', value); }
b.Subscribe("shared", "onShared");
)JS");
    TPluginScript* first = Plugin(QStringLiteral("First"), source);
    TPluginScript* second = Plugin(QStringLiteral("Second"), source);
    ASSERT_FALSE(WaitFor(first, QStringLiteral("load")).isEmpty());
    ASSERT_FALSE(WaitFor(second, QStringLiteral("load")).isEmpty());

    Eval(first, QStringLiteral("b.ExecuteJavaScript(\"LarkwellData.Send('shared', 'one')\")"));
    EXPECT_EQ(WaitFor(second, QStringLiteral("shared")), QStringLiteral("shared|one"));
    Eval(first, QStringLiteral("b.Unsubscribe('shared')"));
    Eval(first, QStringLiteral("b.ExecuteJavaScript(\"LarkwellData.Send('shared', 'two')\")"));
    EXPECT_EQ(WaitFor(second, QStringLiteral("shared|two")), QStringLiteral("shared|two"));

    QWidget* firstParent = ParentOf(first);
    Unload(first);
    EXPECT_EQ(firstParent->findChild<QWebEngineView*>(), nullptr);
    Eval(second, QStringLiteral("b.ExecuteJavaScript(\"LarkwellData.Send('shared', 'three')\")"));
    EXPECT_EQ(WaitFor(second, QStringLiteral("shared|three")), QStringLiteral("shared|three"));
    EXPECT_GE(ChromiumDataPipe()->GetSubscriberIndex(QStringLiteral("shared")), 0);
    EXPECT_EQ(Count(second, QStringLiteral("shared")), 3);
}

// Runners: created and load end, requests on their own channels answered with the page's value
// and extra in that order, the file forms, a console line of a simple run, the source.
TEST_F(ScriptBrowserTest, RunnersAnswerOnTheirOwnChannels) {
    QFile file(Root->filePath(QStringLiteral("request.js")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("function Larkwell_OnData(c, p) { LarkwellData.SendNative(c, 'file:' + p, 'fx'); }");
    file.close();
    TPluginScript* ps = Plugin(QStringLiteral("Runner"), QStringLiteral(R"JS(
function runner(n) {
    var r = Script.CreateScriptableJsExecuter("");
    r.OnCreated = "created" + n;
    r.OnLoadEnd = "loaded" + n;
    return r;
}
var r1 = runner(1), r2 = runner(2);
var early = [r1.Created, r1.Ready];
function created1(c) { rec('created1', c === r1.WebkitOSR, r1.Created, arguments.length); }
function created2(c) { rec('created2', c === r2.WebkitOSR, r2.Created, arguments.length); }
function loaded1(c, z, frame, status, z2) {
    rec('loaded1', c === r1.WebkitOSR, z, frame.Url, status, z2, r1.Ready);
}
function loaded2(c, z, frame) { rec('loaded2', frame.Url); }
function answer1() { rec('answer1', Array.prototype.join.call(arguments, ',')); }
function answer2() { rec('answer2', Array.prototype.join.call(arguments, ',')); }
function answerFile() { rec('answerFile', Array.prototype.join.call(arguments, ',')); }
function onConsole(c, z, msg, src, line, t) {
    rec('console', c === r1.WebkitOSR, z, msg, src, line, t);
}
function src(s) { rec('src', s.indexOf('<p id="x">simple</p>') >= 0); }
)JS"));
    EXPECT_EQ(Eval(ps, QStringLiteral("early.join()")).toString(), QStringLiteral("false,false"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("created1")), QStringLiteral("created1|true|true|1"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("created2")), QStringLiteral("created2|true|true|1"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("loaded1")),
              QStringLiteral("loaded1|true|0|about:blank|200|0|true"));
    ASSERT_FALSE(WaitFor(ps, QStringLiteral("loaded2")).isEmpty());

    Eval(ps,
         QStringLiteral(
             "r1.ExecuteJavaScriptRequest(\"function Larkwell_OnData(c, p) {"
             " LarkwellData.SendNative(c, 'one:' + p, 'extra one'); }\", '', 'P1', 'answer1');"
             "r2.ExecuteJavaScriptRequest(\"function Larkwell_OnData(c, p) {"
             " LarkwellData.SendNative(c, 'two:' + p, 'extra two'); }\", '', 'P2', 'answer2');"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("answer1")), QStringLiteral("answer1|one:P1,extra one"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("answer2")), QStringLiteral("answer2|two:P2,extra two"));
    EXPECT_EQ(Count(ps, QStringLiteral("answer")), 2);

    // A named channel and a script from a file; a missing file sends the parameters all the same
    // (the page's function from before answers).
    Eval(ps, QStringLiteral("r1.ExecuteJavaScriptFileRequest(Folder + 'request.js', 'named', 'F1',"
                            " 'answerFile')"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("answerFile")), QStringLiteral("answerFile|file:F1,fx"));
    Eval(ps, QStringLiteral("r1.ExecuteJavaScriptFileRequest(Folder + 'missing.js', '', 'F2',"
                            " 'answerFile')"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("answerFile|file:F2")),
              QStringLiteral("answerFile|file:F2,fx"));

    // A simple run's console line, its page changes in the source; a missing file is the
    // calling script's error.
    Eval(ps, QStringLiteral("r1.OnConsoleMessage = 'onConsole';"
                            "r1.ExecuteJavaScriptSimple(\"console.log('from simple');"
                            " document.body.innerHTML = '<p id=x>simple</p>'\")"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("console")),
              QStringLiteral("console|true|0|from simple|jsexec|1|true"));
    Eval(ps, QStringLiteral("r1.GetSource('src')"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("src")), QStringLiteral("src|true"));
    EXPECT_EQ(Eval(ps, QStringLiteral("try { r1.ExecuteJavaScriptFileSimple(Folder + 'missing.js');"
                                      " 'no error' } catch (e) { 'error' }"))
                  .toString(),
              QStringLiteral("error"));

    // The hidden page's component loads another address.
    Eval(ps, QStringLiteral("r2.WebkitOSR.Load(PageUrl)"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("loaded2|file:")), QStringLiteral("loaded2|") + PageUrl);
    EXPECT_EQ(Eval(ps, QStringLiteral("r2.Url")).toString(), PageUrl);
}

// A page whose view went with its panel: every member does nothing and reads empty, and what
// it had queued reaches nobody.
TEST_F(ScriptBrowserTest, MembersDoNothingOnceTheViewIsGone) {
    TPluginScript* ps = Plugin(QStringLiteral("Gone"), QStringLiteral(R"JS(
var b = Script.CreateScriptableWebkit(Parent, PageUrl, "");
b.OnLoadEnd = "loaded";
b.OnConsoleMessage = "onConsole";
function loaded() { rec('load'); }
function onConsole() { rec('console'); }
function src() { rec('src'); }
function answer() { rec('answer'); }
)JS"));
    ASSERT_FALSE(WaitFor(ps, QStringLiteral("load")).isEmpty());
    Eval(ps, QStringLiteral("b.GetSource('src'); b.SendWithCallback('a', 'b', 'answer');"
                            "b.ExecuteJavaScript(\"console.log('late')\")"));
    const int before = Log(ps).size();
    for (size_t i = 0; i < Scripts.size(); ++i)
        if (Scripts[i].get() == ps)
            Parents[i].reset();
    EXPECT_EQ(Eval(ps, QStringLiteral("b.Url")).toString(), QString());
    EXPECT_TRUE(Eval(ps, QStringLiteral("b.Webkit")).isNull());
    Eval(ps,
         QStringLiteral("b.Url = PageUrl; b.Send('a', 'b'); b.SendWithCallback('a', 'b', 'answer');"
                        "b.ExecuteJavaScript('1'); b.GetSource('src'); b.Subscribe('c', 'src')"));
    EXPECT_EQ(Eval(ps, QStringLiteral("b.Url")).toString(), QString());
    EXPECT_LT(ChromiumDataPipe()->GetSubscriberIndex(QStringLiteral("c")), 0);
    // A runner's round trip lets whatever the engine still had for the page go by.
    Eval(ps, QStringLiteral("var r = Script.CreateScriptableJsExecuter('');"
                            "r.ExecuteJavaScriptRequest(\"function Larkwell_OnData(c, p) {"
                            " LarkwellData.SendNative(c, p, ''); }\", '', 'x', 'rec')"));
    EXPECT_EQ(WaitFor(ps, QStringLiteral("x")), QStringLiteral("x|"));
    EXPECT_EQ(Log(ps).size(), before + 1) << Log(ps).join(u'\n').toStdString();
}

// Unloading frees the plug-in's pages and runners: the view leaves its panel, the channels are
// given up, and the events still on their way reach no script.
TEST_F(ScriptBrowserTest, UnloadingFreesPagesAndRunners) {
    TPluginScript* ps = Plugin(QStringLiteral("Leaving"), QStringLiteral(R"JS(
var b = Script.CreateScriptableWebkit(Parent, PageUrl, "");
var r = Script.CreateScriptableJsExecuter("");
b.OnLoadEnd = "loaded"; b.OnConsoleMessage = "loaded";
r.OnLoadEnd = "loaded"; r.OnConsoleMessage = "loaded";
function loaded() { rec('load'); }
b.Subscribe("leaving", "loaded");
)JS"));
    TPluginScript* other = Plugin(QStringLiteral("Staying"), QStringLiteral(R"JS(
var b = Script.CreateScriptableWebkit(Parent, PageUrl, "");
b.OnLoadEnd = "loaded";
function loaded() { rec('load'); }
function onMark(c, v) { rec('mark', v); }
b.Subscribe("mark", "onMark");
)JS"));
    ASSERT_FALSE(WaitFor(ps, QStringLiteral("load")).isEmpty());
    ASSERT_FALSE(WaitFor(other, QStringLiteral("load")).isEmpty());
    // Events under way: console lines of both pages, and the other page sending on the
    // channel of the plug-in about to go.
    Eval(ps,
         QStringLiteral(
             "b.ExecuteJavaScript(\"setInterval(function () { console.log('x') }, 5)\");"
             "r.ExecuteJavaScriptSimple(\"setInterval(function () { console.log('y') }, 5)\")"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log(ps).size() > 3; }, 30000));
    QWidget* parent = ParentOf(ps);
    Unload(ps);
    EXPECT_EQ(parent->findChild<QWebEngineView*>(), nullptr);
    EXPECT_LT(ChromiumDataPipe()->GetSubscriberIndex(QStringLiteral("leaving")), 0);
    Eval(other, QStringLiteral("b.ExecuteJavaScript(\"LarkwellData.Send('leaving', 'v');"
                               "LarkwellData.Send('mark', 'end')\")"));
    EXPECT_EQ(WaitFor(other, QStringLiteral("mark")), QStringLiteral("mark|end"));
}

} // namespace
