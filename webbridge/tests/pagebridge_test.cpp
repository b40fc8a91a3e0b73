// The page bridge on the real engine: a test page drives every message both ways, and the edge
// cases of the host messages (missing arguments, a throwing page function, the scroll pair).
#include "webbridge/pagebridge.h"

#include "tests/support/eventwait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <utility>
#include <vector>

// Drives a page bridge on a live web page in both directions and compares what each side recorded.
// The page notes the host's calls in its calls array, while the fixture collects the bridge's
// signals in Messages and Posted. Scripts go through Eval, which waits for their value, and Settle
// waits until earlier page messages have arrived, so a typical test resets the records, acts,
// settles and compares. PrintTo shows a QString as text when a comparison fails; it stands outside
// the unnamed namespace so that GoogleTest finds it through the argument's type.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// The page records what Larkwell_OnData and the "sendres" callback received; its own inline
// script sends one message of each kind while it loads, before the channel can be up.
const char TestPage[] = R"HTML(<!DOCTYPE html>
<html><head><style>body { margin: 0; width: 6000px; height: 6000px; }</style></head>
<body><script>
var calls = [];
var throwing = false;
function Larkwell_OnData(d1, d2) {
    calls.push(d1 + '|' + d2);
    if (throwing) throw new Error('spy failure');
    return 'answer:' + d2;
}
function Answer(v) { calls.push('answer|' + v); }
LarkwellData.Send('early', 'while loading');
window.chrome.webview.postMessage('early post');
</script></body></html>
)HTML";

// Console lines of the page.
class TConsolePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList Lines;

protected:
    // Keeps the text alone; the test with the throwing page function looks for its error among
    // these lines.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message, int,
                                  const QString&) override {
        Lines << Message;
    }
};

using TMessage = std::pair<QString, QVariantList>;

// Gives each test its own view, page and bridge, with the test page loaded and the channel up. The
// signal handlers keep adding to Messages and Posted during the test.
class PageBridgeTest : public ::testing::Test {
protected:
    // The bridge has to be installed before the load: its script enters at document creation, and
    // the page's inline script uses LarkwellData at once. A failed ASSERT ends SetUp, and
    // GoogleTest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        QFile file(Dir.filePath(QStringLiteral("page.html")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestPage);
        // Closing writes out the buffered bytes, so the engine finds the complete page.
        file.close();
        View = std::make_unique<QWebEngineView>();
        // With the view as parent, resetting View deletes the page too, and with it the bridge,
        // which is the page's child.
        Page = new TConsolePage(View.get());
        View->setPage(Page);
        // At 800 by 600 the 6000-pixel body can scroll by roughly 5200 and 5400, well beyond the
        // largest offsets the scroll test uses, 70 and 900.
        View->resize(800, 600);
        View->show();
        Bridge = TPageBridge::Install(Page);
        // The handlers capture the fixture without a context object, so these connections last as
        // long as the bridge.
        QObject::connect(Bridge, &TPageBridge::PageMessage,
                         [this](const QString& Name, const QVariantList& Args) {
                             Messages.emplace_back(Name, Args);
                         });
        QObject::connect(Bridge, &TPageBridge::WebMessage,
                         [this](const QString& Text) { Posted << Text; });
        bool loaded = false;
        QObject::connect(Page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        Page->load(QUrl::fromLocalFile(file.fileName()));
        ASSERT_TRUE(WaitUntil([&] { return loaded; }));
        // The messages the page sent while it loaded say the channel is up.
        ASSERT_TRUE(WaitUntil([&] { return !Messages.empty() && !Posted.isEmpty(); }));
        // Without this the two messages of the load would be counted as the test's own.
        Messages.clear();
        Posted.clear();
    }
    // Ends the view, the page and the bridge while the lists their handlers write to still exist.
    void TearDown() override { View.reset(); }

    // Turns the asynchronous runJavaScript into a plain call by waiting until the callback has set
    // done. The tests count on scripts running in the order they were handed over, so an Eval
    // after a bridge call sees that call's effect. Statements without a value of interest end in
    // "; 1".
    QString Eval(const QString& Script) {
        bool done = false;
        QString result;
        Page->runJavaScript(Script, [&](const QVariant& V) {
            result = V.toString();
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done; })) << Script.toStdString();
        return result;
    }
    // Waits until every page message sent so far has arrived: the page sends a marker and the
    // messages keep their order. The marker is taken out again.
    void Settle() {
        Eval(QStringLiteral("LarkwellData.Send('marker', ''); 1"));
        ASSERT_TRUE(WaitUntil([&] {
            return !Messages.empty() && Messages.back().first == QLatin1String("sendtobrowser") &&
                   Messages.back().second.value(0) == QLatin1String("marker");
        }));
        Messages.pop_back();
    }
    QString Calls() { return Eval(QStringLiteral("calls.join(';')")); }
    // Joins the four values with slashes, so an empty one shows as a gap: "/42//x" has an empty
    // first and third value.
    QString State() {
        return Eval(QStringLiteral(
            "[LarkwellData.GetInTransferVariable(), LarkwellData.GetInTransferVariable2(),"
            " LarkwellData.GetOutTransferVariable1(), LarkwellData.GetOutTransferVariable2()]"
            ".join('/')"));
    }

    // Declared first and so destroyed last: the folder outlives the view that shows a file from
    // it.
    QTemporaryDir Dir;
    std::unique_ptr<QWebEngineView> View;
    // Page and Bridge are borrowed pointers, valid until View is reset.
    TConsolePage* Page = nullptr;
    TPageBridge* Bridge = nullptr;
    std::vector<TMessage> Messages;
    QStringList Posted;
};

// A second Install hands back the bridge from SetUp, and Of answers null for a page without one
// instead of making it.
TEST_F(PageBridgeTest, OneBridgePerPage) {
    EXPECT_EQ(TPageBridge::Of(Page), Bridge);
    EXPECT_EQ(TPageBridge::Install(Page), Bridge);
    QWebEnginePage bare;
    EXPECT_EQ(TPageBridge::Of(&bare), nullptr);
}

// Calls the Send members from the page and compares name and arguments with what PageMessage
// carried, then goes past them to the channel itself with numbers that are no proper integers.
TEST_F(PageBridgeTest, PageMessagesReachTheHost) {
    struct Case {
        const char* Script;
        QString Name;
        QVariantList Args;
    };
    const std::vector<Case> cases = {
        {"LarkwellData.Send('ch', 'value')",
         QStringLiteral("sendtobrowser"),
         {QStringLiteral("ch"), QStringLiteral("value")}},
        {"LarkwellData.SendWithCallback('ch', 'v', 'Done')",
         QStringLiteral("sendtobrowserwithcallback"),
         {QStringLiteral("ch"), QStringLiteral("v"), QStringLiteral("Done")}},
        // Any script value: an integer gives its digits, null and undefined nothing.
        {"LarkwellData.SendNative('ch', 1234567, null)",
         QStringLiteral("sendtobrowsernative"),
         {QStringLiteral("ch"), QStringLiteral("1234567"), QString()}},
        {"LarkwellData.SendNative('ch', undefined, -3)",
         QStringLiteral("sendtobrowsernative"),
         {QStringLiteral("ch"), QString(), QStringLiteral("-3")}},
        {"LarkwellData.SendNative('ch', 'a\"b\\\\c\\n\\u00e9\\u2028\\ud834\\udd1e', 1.5)",
         QStringLiteral("sendtobrowsernative"),
         {QStringLiteral("ch"), QStringLiteral("a\"b\\c\n\u00e9\u2028\U0001D11E"),
          QStringLiteral("1.5")}},
        // The page's answer to a host request it never got: its current result, recipient 0.
        {"LarkwellData.SetInTransferVariable(12); LarkwellData.SendCompleted()",
         QStringLiteral("sendcallback"),
         {QStringLiteral("12"), 0, QString()}},
    };
    for (const Case& c : cases) {
        Messages.clear();
        Eval(QString::fromUtf8(c.Script) + QStringLiteral("; 1"));
        Settle();
        // Settle has taken its marker out, so a message sent twice would show up as a count of 2.
        ASSERT_EQ(Messages.size(), 1u) << c.Script;
        EXPECT_EQ(Messages[0].first, c.Name) << c.Script;
        EXPECT_EQ(Messages[0].second, c.Args) << c.Script;
    }
    // The recipient arrives as an integer.
    Eval(QStringLiteral("LarkwellData.SendCompleted(); 1"));
    Settle();
    // The last case's message is still in the list, because nothing cleared it; the new one is at
    // index 1.
    ASSERT_EQ(Messages.size(), 2u);
    // QVariant compares numbers of different types by value, so the 0 in the table would also
    // match a double. The type needs a check of its own.
    EXPECT_EQ(Messages[1].second.value(1).typeId(), QMetaType::Int);
    // A page calling the channel itself with numbers out of range or not whole.
    Messages.clear();
    Eval(QStringLiteral("qt.webChannelTransport && 1"));
    // A second channel object on the same transport calls pageMessage directly, without
    // LarkwellData in between, so it is the bridge that has to turn these numbers into an int.
    Eval(QStringLiteral("new QWebChannel(qt.webChannelTransport, function (c) {"
                        " c.objects.LarkwellBridge.pageMessage('sendcallback', ['r', 1e300, 'f']);"
                        " c.objects.LarkwellBridge.pageMessage('sendcallback', ['r', -7.5, 'f']);"
                        "}); 1"));
    // The calls are made only once the new channel is ready, possibly after a marker sent now, so
    // the count is awaited here in place of Settle.
    ASSERT_TRUE(WaitUntil([&] { return Messages.size() >= 2; }));
    // A number too large is held at the limit, so 1e300 becomes the largest int; a fraction is cut
    // towards zero, so -7.5 becomes -7 and not -8.
    EXPECT_EQ(Messages[0].second.value(1), QVariant(std::numeric_limits<int>::max()));
    EXPECT_EQ(Messages[1].second.value(1), QVariant(-7));

    Eval(QStringLiteral("window.chrome.webview.postMessage('store_scroll:1:2'); 1"));
    EXPECT_TRUE(
        WaitUntil([&] { return Posted == QStringList{QStringLiteral("store_scroll:1:2")}; }));
}

// The setters turn what they get into text: null and undefined become empty, and the number 42
// comes back as a string.
TEST_F(PageBridgeTest, TransferValuesAreTextInThePage) {
    EXPECT_EQ(Eval(QStringLiteral("LarkwellData.SetInTransferVariable(null);"
                                  "LarkwellData.SetInTransferVariable2(42);"
                                  "LarkwellData.SetOutTransferVariable1(undefined);"
                                  "LarkwellData.SetOutTransferVariable2('x');"
                                  "[typeof LarkwellData.GetInTransferVariable2(), "
                                  "LarkwellData.GetInTransferVariable2()].join(':')")),
              QStringLiteral("string:42"));
    EXPECT_EQ(State(), QStringLiteral("/42//x"));
}

// Sends the host messages with full and with missing arguments and compares four things for each:
// the return value, what the page's functions received, the transfer values afterwards and what
// the page sent back.
TEST_F(PageBridgeTest, HostMessagesCallThePage) {
    // Quotes, a backslash or a line break would end or alter a script string if they went in
    // unescaped, so this text arrives whole only through proper escaping.
    const QString odd = QStringLiteral("q\"u\\o'te\nline\u00e9\U0001D11E</script>");
    struct Case {
        QString Name;
        QVariantList Args;
        bool Handled;
        QString Calls; // what Larkwell_OnData and Answer received
        QString State; // the transfer values afterwards (set to "i/i2/o1/o2" before)
        std::vector<TMessage> Sent;
    };
    // Taking "send" with ch, d, OnDone and 77: the out values become ch and d, Larkwell_OnData
    // returns "answer:d", which goes into the first in value, and the page sends "sendcallback"
    // with that answer, 77 and OnDone. "sendnowait" sets the same out values but leaves the in
    // values at i and i2, and sends nothing back.
    const std::vector<Case> cases = {
        {QStringLiteral("sendnowait"),
         {QStringLiteral("ch"), odd},
         true,
         QStringLiteral("ch|") + odd,
         QStringLiteral("i/i2/ch/") + odd,
         {}},
        {QStringLiteral("sendnowait"),
         {QStringLiteral("ch")},
         true,
         QString(),
         QStringLiteral("i/i2/o1/o2"),
         {}},
        {QStringLiteral("sendnowait"), {}, true, QString(), QStringLiteral("i/i2/o1/o2"), {}},
        {QStringLiteral("senddirect"),
         {QStringLiteral("calls.push('direct')")},
         true,
         QStringLiteral("direct"),
         QStringLiteral("i/i2/o1/o2"),
         {}},
        {QStringLiteral("senddirect"), {}, true, QString(), QStringLiteral("i/i2/o1/o2"), {}},
        {QStringLiteral("send"),
         {QStringLiteral("ch"), QStringLiteral("d"), QStringLiteral("OnDone"), 77},
         true,
         QStringLiteral("ch|d"),
         QStringLiteral("answer:d/i2/ch/d"),
         {{QStringLiteral("sendcallback"),
           {QStringLiteral("answer:d"), 77, QStringLiteral("OnDone")}}}},
        // Three arguments: not handled, nothing changes.
        {QStringLiteral("send"),
         {QStringLiteral("ch"), QStringLiteral("d"), QStringLiteral("OnDone")},
         false,
         QString(),
         QStringLiteral("i/i2/o1/o2"),
         {}},
        {QStringLiteral("sendres"),
         {odd, QStringLiteral("Answer")},
         true,
         QStringLiteral("answer|") + odd,
         odd + QStringLiteral("/i2/o1/o2"),
         {}},
        {QStringLiteral("sendres"), {odd}, true, QString(), QStringLiteral("i/i2/o1/o2"), {}},
        {QStringLiteral("something_else"),
         {QStringLiteral("ch"), QStringLiteral("d")},
         false,
         QString(),
         QStringLiteral("i/i2/o1/o2"),
         {}},
    };
    for (const Case& c : cases) {
        // Name and argument count tell the cases apart in a failure, such as send/4 and send/3.
        const std::string label = c.Name.toStdString() + "/" + std::to_string(c.Args.size());
        // Fresh values before each case, so that nothing left by the previous one can pass for a
        // result.
        Eval(QStringLiteral("calls = []; LarkwellData.SetInTransferVariable('i');"
                            "LarkwellData.SetInTransferVariable2('i2');"
                            "LarkwellData.SetOutTransferVariable1('o1');"
                            "LarkwellData.SetOutTransferVariable2('o2'); 1"));
        Messages.clear();
        // The call returns before the page has run the script; Calls() below is queued behind it
        // and so sees the outcome.
        EXPECT_EQ(Bridge->SendProcessMessage(c.Name, c.Args), c.Handled) << label;
        EXPECT_EQ(Calls(), c.Calls) << label;
        EXPECT_EQ(State(), c.State) << label;
        // Only after Settle does an empty list mean that nothing was sent, rather than nothing
        // yet.
        Settle();
        EXPECT_EQ(Messages, c.Sent) << label;
    }
}

// The answer is given from inside the PageMessage handler, so this also covers calling into the
// page while one of its messages is being delivered.
TEST_F(PageBridgeTest, PageRequestAnsweredByTheHost) {
    // The host answers a page's request with "sendres" to the callback the page named.
    QObject::connect(Bridge, &TPageBridge::PageMessage,
                     [this](const QString& Name, const QVariantList& Args) {
                         if (Name == QLatin1String("sendtobrowserwithcallback"))
                             Bridge->SendRes(QStringLiteral("result for ") + Args[1].toString(),
                                             Args[2].toString());
                     });
    Eval(QStringLiteral("LarkwellData.SendWithCallback('ch', 'q', 'Answer'); 1"));
    // Several asynchronous steps lie between request and answer, so the page's record is read
    // again and again until it matches.
    EXPECT_TRUE(WaitUntil([&] { return Calls() == QLatin1String("answer|result for q"); }));
}

// Larkwell_OnData records its call and then throws. The page still sends its "sendcallback", with
// an empty result but the right recipient and callback; comparing the whole list would reveal a
// second answer.
TEST_F(PageBridgeTest, ThrowingPageFunctionAnswersOnceAndRethrows) {
    Eval(QStringLiteral("throwing = true; 1"));
    Bridge->Send(QStringLiteral("ch"), QStringLiteral("d"), QStringLiteral("OnDone"), 5);
    Settle();
    const std::vector<TMessage> expected = {
        {QStringLiteral("sendcallback"), {QString(), 5, QStringLiteral("OnDone")}}};
    EXPECT_EQ(Messages, expected);
    EXPECT_EQ(Calls(), QStringLiteral("ch|d"));
    // The error goes on to the page's console as an uncaught one.
    EXPECT_TRUE(
        WaitUntil([&] { return Page->Lines.filter(QStringLiteral("spy failure")).size() == 1; }));
}

// The steps share one page and build on each other, so their order matters: each begins with what
// the one before left stored.
TEST_F(PageBridgeTest, ScrollPairStoredAndRestoredOnce) {
    // Offsets can be fractions of a pixel on a scaled display, hence the rounding.
    const auto at = [&] {
        return Eval(QStringLiteral("Math.round(window.pageXOffset) + ',' + "
                                   "Math.round(window.pageYOffset)"));
    };
    // Before any store: nothing moves and the transfer values stay.
    Eval(QStringLiteral("window.scrollTo(10, 20); LarkwellData.SetInTransferVariable('keep'); 1"));
    Bridge->RestoreScroll();
    EXPECT_EQ(at(), QStringLiteral("10,20"));
    EXPECT_EQ(Eval(QStringLiteral("LarkwellData.GetInTransferVariable()")), QStringLiteral("keep"));

    Eval(QStringLiteral("window.scrollTo(30, 400); 1"));
    Bridge->StoreScroll();
    Eval(QStringLiteral("window.scrollTo(0, 0); 1"));
    Bridge->RestoreScroll();
    EXPECT_EQ(at(), QStringLiteral("30,400"));
    // The restore leaves the vertical offset in the first in value and the horizontal one in the
    // second, so (30, 400) reads as 400/30.
    EXPECT_EQ(Eval(QStringLiteral("LarkwellData.GetInTransferVariable() + '/' + "
                                  "LarkwellData.GetInTransferVariable2()")),
              QStringLiteral("400/30"));
    // A second restore finds nothing stored.
    Eval(QStringLiteral("window.scrollTo(0, 0); 1"));
    // Starting from the top makes a pair used twice visible: it would move the page to 30,400
    // again.
    Bridge->RestoreScroll();
    EXPECT_EQ(at(), QStringLiteral("0,0"));
    // After a restore the page still reports its own horizontal offset to the next store.
    Eval(QStringLiteral("window.scrollTo(50, 100); 1"));
    Bridge->StoreScroll();
    Eval(QStringLiteral("window.scrollTo(0, 0); 1"));
    Bridge->RestoreScroll();
    EXPECT_EQ(at(), QStringLiteral("50,100"));
    // The offsets outlive a navigation of the page (a restore right after its store waits for
    // the offsets).
    Eval(QStringLiteral("window.scrollTo(70, 900); 1"));
    // The first restore uses up the first pair, perhaps while its offsets are still on their way.
    // The second store provides the pair that the new document is to get.
    Bridge->StoreScroll();
    Bridge->RestoreScroll();
    Bridge->StoreScroll();
    bool loaded = false;
    const auto connection =
        QObject::connect(Page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    // The added query gives the same file another address, so a new document is loaded and its
    // script variables start over. The pair can come back only if it is kept outside the document.
    Page->load(QUrl(Page->url().toString() + QStringLiteral("?again")));
    ASSERT_TRUE(WaitUntil([&] { return loaded; }));
    QObject::disconnect(connection);
    // The new document may take a moment past "loaded" to be the one scripts reach.
    EXPECT_TRUE(WaitUntil([&] { return at() == QLatin1String("0,0"); })) << at().toStdString();
    Bridge->RestoreScroll();
    EXPECT_EQ(at(), QStringLiteral("70,900"));
    // A page at the top stores nothing to restore.
    Eval(QStringLiteral("window.scrollTo(0, 0); 1"));
    Bridge->StoreScroll();
    Eval(QStringLiteral("window.scrollTo(5, 5); 1"));
    Bridge->RestoreScroll();
    EXPECT_EQ(at(), QStringLiteral("5,5"));
}

// Reloading runs the page's inline script again, which sends and posts before the channel can be
// up. What waited in the page must then come out once, not be lost or repeated.
TEST_F(PageBridgeTest, MessagesSentBeforeTheChannelIsUpArriveInOrder) {
    Messages.clear();
    Posted.clear();
    Page->triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(WaitUntil([&] { return !Messages.empty() && !Posted.isEmpty(); }));
    const std::vector<TMessage> expected = {
        {QStringLiteral("sendtobrowser"),
         {QStringLiteral("early"), QStringLiteral("while loading")}}};
    EXPECT_EQ(Messages, expected);
    EXPECT_EQ(Posted, QStringList{QStringLiteral("early post")});
}

TEST(PageBridge, JsStringKeepsEveryCharacter) {
    EXPECT_EQ(TPageBridge::JsString(QStringLiteral("a\"\\\n\u00e9")),
              QStringLiteral("\"a\\\"\\\\\\u000a\\u00e9\""));
    // Put together from a QChar because C++ does not accept a lone surrogate as an escape in a
    // string literal.
    QString lone;
    lone += QChar(0xd800);
    EXPECT_EQ(TPageBridge::JsString(lone), QStringLiteral("\"\\ud800\""));
}

} // namespace
