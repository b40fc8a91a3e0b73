// The registry of script subscribers per channel, with real script engines.
#include "webbridge/chromiumdatapipe.h"

#include <QJSEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the registry that ties a channel name to a script engine and a function name, with live
// QJSEngine objects as subscribers. The first two tests change a registry of their own through
// Subscribe and Unsubscribe or by destroying an engine, then read entries back by index. The last
// one covers the shared registry.
std::unique_ptr<QJSEngine> Script(const char* Name) {
    auto engine = std::make_unique<QJSEngine>();
    engine->evaluate(QStringLiteral("function OnData(a, b) { return '%1:' + a + ':' + b; }")
                         .arg(QLatin1String(Name)));
    return engine;
}

TEST(ChromiumDataPipe, LaterSubscriberWinsAndOnlyTheOwnerUnsubscribes) {
    auto a = Script("a");
    auto b = Script("b");
    TChromiumDataPipe pipe;
    pipe.Subscribe(a.get(), QStringLiteral("first"), QStringLiteral("OnData"));
    pipe.Subscribe(a.get(), QStringLiteral("chat"), QStringLiteral("OnData"));
    pipe.Subscribe(b.get(), QStringLiteral("chat"), QStringLiteral("OnData"));
    // Three subscriptions leave two entries: the second one for "chat" takes over the first in
    // place, behind "first" at index 1.
    EXPECT_EQ(pipe.Subscribers().size(), 2);
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("chat")), 1);
    // Channel names are matched by case, and -1 means no entry.
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("Chat")), -1);
    EXPECT_EQ(pipe.Subscribers()[1].FS, b.get());
    // The earlier subscriber's unsubscribe changes nothing.
    pipe.Unsubscribe(a.get(), QStringLiteral("chat"));
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("chat")), 1);
    EXPECT_EQ(pipe.Subscribers()[1].FS, b.get());
    // Later entries move up when one goes.
    pipe.Unsubscribe(a.get(), QStringLiteral("first"));
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("chat")), 0);
    pipe.Unsubscribe(b.get(), QStringLiteral("chat"));
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("chat")), -1);
}

TEST(ChromiumDataPipe, ASubscriptionForgetsAScriptThatIsGone) {
    auto a = Script("a");
    TChromiumDataPipe pipe;
    pipe.Subscribe(a.get(), QStringLiteral("ch"), QStringLiteral("OnData"));
    a.reset();
    ASSERT_EQ(pipe.Subscribers().size(), 1);
    // The entry outlives its engine, and its pointer turns null.
    EXPECT_EQ(pipe.Subscribers()[0].FS, nullptr);
}

TEST(ChromiumDataPipe, OneProgramRegistry) {
    InitializeChromeHandlers();
    TChromiumDataPipe* pipe = ChromiumDataPipe();
    ASSERT_NE(pipe, nullptr);
    // Initializing twice keeps the registry already handed out.
    InitializeChromeHandlers();
    EXPECT_EQ(ChromiumDataPipe(), pipe);
}

} // namespace
