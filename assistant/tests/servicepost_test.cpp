#include "assistant/servicepost.h"
#include "tests/support/aistandin.h"
#include "tests/support/eventwait.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

// The stand-in answers, cuts, streams and records; the post refuses plain http to another machine.
TEST(ServicePost, StandInAnswersCutsAndStreams) {
    TAIStandIn s;
    ASSERT_TRUE(s.Start());
    s.Route("api/a", [](const TStandInRequest& r) {
        return TStandInReply::Json("{\"got\":" + r.Body + "}");
    });
    s.Route("api/cut", [](const TStandInRequest&) {
        TStandInReply r = TStandInReply::Json("0123456789");
        // Only 3 of the 10 bytes are sent, so the reply breaks off; the test expects code 0 for
        // it, not 200.
        r.CutAfter = 3;
        return r;
    });
    s.Route("api/chunks", [](const TStandInRequest&) {
        TStandInReply r;
        // The second part comes later than the first, so "abcd" shows that the result holds both
        // parts.
        r.Chunks = {{0, "ab"}, {50, "cd"}};
        return r;
    });
    s.Route("api/e", [](const TStandInRequest&) { return TStandInReply::Json("{\"x\":1}", 429); });
    auto run = [&](const QString& p) {
        QString err;
        QNetworkReply* r =
            PostServiceJson(ServiceNetwork(), QUrl(s.BaseUrl("api/") + p), "[1]", 5000, err);
        EXPECT_TRUE(err.isEmpty());
        // The result is read only from a finished reply, and the reply is deleted after that.
        EXPECT_TRUE(WaitUntil([&] { return r->isFinished(); }));
        THttpRequestResult res = ServiceReplyResult(r);
        r->deleteLater();
        return res;
    };
    auto a = run("a");
    EXPECT_EQ(a.Code, 200);
    EXPECT_EQ(a.Content, "{\"got\":[1]}");
    EXPECT_EQ(run("cut").Code, 0);
    auto c = run("chunks");
    EXPECT_EQ(c.Code, 200);
    EXPECT_EQ(c.Content, "abcd");
    auto e = run("e");
    EXPECT_EQ(e.Code, 429);
    EXPECT_EQ(e.Content, "{\"x\":1}");
    EXPECT_EQ(run("none").Code, 404);
    EXPECT_EQ(s.RequestsTo("api/a").size(), 1);
    EXPECT_EQ(s.RequestsTo("api/a")[0].Header("content-type"), "application/json; charset=utf-8");
    QString err;
    // A refusal gives no reply object at all, only the error text, so there is nothing to wait for
    // or delete here.
    EXPECT_EQ(PostServiceJson(ServiceNetwork(), QUrl("http://example.com/x"), "{}", 0, err),
              nullptr);
    EXPECT_FALSE(err.isEmpty());
}

// Plain http to another machine goes only to an address the person set up; https and this
// machine always; other schemes never.
TEST(ServicePost, PlainHttpElsewhereOnlyForThePersonsAddress) {
    const struct {
        const char* Url;
        bool ThisMachine;
        bool Anywhere;
    } cases[] = {
        {"https://models.example.org/v1/chat/completions", true, true},
        {"http://127.0.0.1:8080/v1/models", true, true},
        {"http://localhost:11434/v1/models", true, true},
        {"http://192.168.1.20:8080/v1/models", false, true},
        {"ftp://192.168.1.20/v1/models", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(ServiceUrlRefusal(QUrl(c.Url)).isEmpty(), c.ThisMachine);
        EXPECT_EQ(ServiceUrlRefusal(QUrl(c.Url), TPlainHttp::Anywhere).isEmpty(), c.Anywhere);
    }
}
