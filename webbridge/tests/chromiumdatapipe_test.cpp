// The registry of script subscribers per channel, with real script engines.
#include "webbridge/chromiumdatapipe.h"

#include <QJSEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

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
    EXPECT_EQ(pipe.Subscribers().size(), 2);
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("chat")), 1);
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("Chat")), -1);
    EXPECT_EQ(pipe.CallSubscriberMethod(1, {QStringLiteral("x"), 2}).toString(),
              QStringLiteral("b:x:2"));
    // The earlier subscriber's unsubscribe changes nothing.
    pipe.Unsubscribe(a.get(), QStringLiteral("chat"));
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("chat")), 1);
    EXPECT_EQ(pipe.CallSubscriberMethod(1, {QStringLiteral("y"), 3}).toString(),
              QStringLiteral("b:y:3"));
    // Later entries move up when one goes.
    pipe.Unsubscribe(a.get(), QStringLiteral("first"));
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("chat")), 0);
    pipe.Unsubscribe(b.get(), QStringLiteral("chat"));
    EXPECT_EQ(pipe.GetSubscriberIndex(QStringLiteral("chat")), -1);
}

TEST(ChromiumDataPipe, GoneScriptOrBadIndexGivesUndefined) {
    auto a = Script("a");
    TChromiumDataPipe pipe;
    pipe.Subscribe(a.get(), QStringLiteral("ch"), QStringLiteral("Missing"));
    EXPECT_TRUE(pipe.CallSubscriberMethod(0, {}).isUndefined());
    EXPECT_TRUE(pipe.CallSubscriberMethod(5, {}).isUndefined());
    pipe.Subscribe(a.get(), QStringLiteral("ch"), QStringLiteral("OnData"));
    a.reset();
    EXPECT_TRUE(pipe.CallSubscriberMethod(0, {1, 2}).isUndefined());
}

TEST(ChromiumDataPipe, OneProgramRegistry) {
    InitializeChromeHandlers();
    TChromiumDataPipe* pipe = ChromiumDataPipe();
    ASSERT_NE(pipe, nullptr);
    InitializeChromeHandlers();
    EXPECT_EQ(ChromiumDataPipe(), pipe);
}

} // namespace
