// A Codex session's HTTP server in the program's event loop with real documents: its answers to
// requests it refuses (curl), the MCP SDK's Streamable HTTP client calling the session's tools,
// the queue that runs one call at a time but lets an agent close the review it waits for, calls
// given up by the agent or by a client that went away, and the watchdog over the session's panel.
#include "agents/agentbridge.h"
#include "agents/codexmcp.h"
#include "agents/tests/codextesting.h"

#include "documents/childform.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// Each test talks to one server, started in SetUp under the name codex, over sockets or outside
// programs living in the same thread, so nothing is answered unless an event loop runs. A call to
// openDiff makes the server open the desk's modal dialog from inside the test's own Wait. The desk
// then runs WhileShown in the dialog's nested loop, which is where the tests send further calls,
// revoke or shut down. The desk's decision, or the server closing the dialog, ends that loop, and
// only then does the outer Wait see the answer.
class CodexServerTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // No test starts a panel, so the watchdog would revoke the server in the middle of a slow
        // test if the grace were short. The limits are statics of the class: a test that wants one
        // to expire lowers it itself, and TearDown puts both back for the next test.
        TCodexMcp::StartupGraceMs = 3600000;
        TCodexMcp::CallTimeoutMs = 3599999;
        Proj = Box.Path(QStringLiteral("proj"));
        QDir().mkpath(Proj);
        // A fatal failure here skips the test body, but TearDown still runs, so it must cope with
        // a Server that is still null.
        ASSERT_TRUE(StartCodexServer(QStringLiteral("codex"), Proj, QStringLiteral("please fix"),
                                     Url, Token));
        Server = FindCodexServer(QStringLiteral("codex"));
        ASSERT_TRUE(Server);
        Port = Server->Port();
        Desk.Install();
    }
    void TearDown() override {
        // The servers go first, while the desk and the sandboxed documents still exist, because a
        // call that is still running may need them.
        ShutdownCodexServers();
        Settle();
        TCodexMcp::StartupGraceMs = 120000;
        TCodexMcp::CallTimeoutMs = 3599999;
        DocumentTest::TearDown();
    }
    // The call is held by pointer because its socket handlers capture its address, so it must not
    // move. The request is buffered while the socket connects, and nothing reaches the server
    // before the event loop runs next.
    std::unique_ptr<TRawCall> Post(const QByteArray& Body) {
        return std::make_unique<TRawCall>(Port,
                                          HttpRequest("POST", "/mcp", Token.toLatin1(), Body));
    }
    // Sends only. The Id becomes the JSON-RPC id of the request, which a cancellation has to name
    // to reach this call.
    std::unique_ptr<TRawCall> Tool(int Id, const QString& Name,
                                   const nlohmann::json& Args = nlohmann::json::object()) {
        return Post(ToolCallBody(Id, Name, Args));
    }
    // The proposal says echo 2 while the tests write echo 1 to disk, so finding echo 1 afterwards
    // shows that nothing was saved.
    std::unique_ptr<TRawCall> OpenDiff(int Id, const QString& Path, const QString& Tab) {
        return Tool(Id, QStringLiteral("openDiff"),
                    {{"old_file_path", Path.toStdString()},
                     {"new_file_path", Path.toStdString()},
                     {"new_file_contents", "<?php\necho 2;\n"},
                     {"tab_name", Tab.toStdString()}});
    }
    // A stopped server lets its last answers out before it closes its port: true once a
    // connection is refused.
    bool PortClosed(quint16 P) {
        // Status gives 0 when no byte of an answer came, as after a refused connection. A server
        // that still listens answers with a real status, and the probe is repeated with a new
        // connection until the time runs out.
        return WaitUntil([this, P] {
            TRawCall probe(P, HttpRequest("POST", "/mcp", Token.toLatin1(), "{}"));
            return probe.Wait() && probe.Status() == 0;
        });
    }
    // The review dialog was closed by the server (it hides at once; its loop ends later).
    bool ReviewClosed() const { return !Desk.Current || !Desk.Current->isVisible(); }

    QString Proj, Url, Token;
    // Not owned here. The pointer dangles once the server is freed, so a test that ends or
    // replaces its server sets it to null or looks it up again. Port is a copy, so it can still be
    // probed after that.
    TCodexMcp* Server = nullptr;
    quint16 Port = 0;
    TTestReviewDesk Desk;
};

TEST_F(CodexServerTest, RefusedRequestsAnswerWithTheirStatus) {
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "curl is not installed";
    // Passed to curl as a file, since 17 * 1024 * 1024 = 17,825,792 bytes do not fit in a
    // command-line argument.
    const QString big = Box.Path(QStringLiteral("big.json"));
    WriteFile(big, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"x\":\"" +
                       QByteArray(17 * 1024 * 1024, 'a') + "\"}");
    // An id nested 100,000 deep: refused as unreadable before anything copies it.
    const QString deep = Box.Path(QStringLiteral("deep.json"));
    // The brackets are balanced, so the text is well-formed JSON and only its depth can be the
    // reason for refusing it.
    WriteFile(deep, "{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":" + QByteArray(100000, '[') +
                        QByteArray(100000, ']') + "}");
    const QString auth = QStringLiteral("x-ide-auth: ") + Token;
    const QString initialize =
        QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}");
    struct Case {
        const char* Name;
        QStringList Args;
        int Status;
        QByteArray Body; // null: not compared
    };
    // With -d curl sends a POST, so the GET case leaves it out and the PUT case overrides the
    // method with -X. Requests refused at the HTTP level get a 4xx status, while unreadable JSON
    // and an unknown method get 200 with the JSON-RPC error in the body.
    const Case cases[] = {
        {"missing auth, valid body", {QStringLiteral("-d"), initialize, Url}, 401, {}},
        {"token in other letter case",
         {QStringLiteral("-H"), QStringLiteral("x-ide-auth: ") + Token.toUpper(),
          QStringLiteral("-d"), initialize, Url},
         401,
         {}},
        {"GET", {QStringLiteral("-H"), auth, Url}, 405, {}},
        {"PUT",
         {QStringLiteral("-X"), QStringLiteral("PUT"), QStringLiteral("-H"), auth,
          QStringLiteral("-d"), initialize, Url},
         405,
         {}},
        {"Origin",
         {QStringLiteral("-H"), auth, QStringLiteral("-H"),
          QStringLiteral("Origin: http://example.com"), QStringLiteral("-d"), initialize, Url},
         401,
         {}},
        {"trailing slash",
         {QStringLiteral("-H"), auth, QStringLiteral("-d"), initialize, Url + u'/'},
         404,
         {}},
        {"empty body", {QStringLiteral("-H"), auth, QStringLiteral("-d"), QString(), Url}, 413, {}},
        {"17 MiB body",
         {QStringLiteral("-H"), auth, QStringLiteral("--data-binary"), u'@' + big, Url},
         413,
         {}},
        {"notification",
         {QStringLiteral("-H"), auth, QStringLiteral("-d"),
          QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}"), Url},
         202,
         QByteArray("")},
        {"not JSON",
         {QStringLiteral("-H"), auth, QStringLiteral("-d"), QStringLiteral("[1"), Url},
         200,
         McpParseErrorText()},
        {"id nested 100,000 deep",
         {QStringLiteral("-H"), auth, QStringLiteral("--data-binary"), u'@' + deep, Url},
         200,
         McpParseErrorText()},
        {"unknown method",
         {QStringLiteral("-H"), auth, QStringLiteral("-d"),
          QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"nope\"}"), Url},
         200,
         QByteArray(
             R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"Method not found"}})")},
    };
    for (const Case& c : cases) {
        QStringList args{QStringLiteral("-s"),
                         QStringLiteral("-o"),
                         QStringLiteral("-"),
                         QStringLiteral("-w"),
                         QStringLiteral("\n%{http_code}"),
                         QStringLiteral("-H"),
                         QStringLiteral("Content-Type: application/json")};
        args << c.Args;
        // The server answers from this thread's event loop, so a blocking wait for curl would
        // leave both sides waiting for each other.
        const TProcessRun run = RunOutside(QStringLiteral("curl"), args);
        // The body and the status share standard output, and the status follows the last newline,
        // even if the body has newlines of its own. For the notification the output is a newline
        // and 202: cut is 0 and the body is empty.
        const int cut = run.Out.lastIndexOf('\n');
        EXPECT_EQ(run.Out.mid(cut + 1).toInt(), c.Status) << c.Name << ": " << run.Err.data();
        // An empty body is not a null one: the notification's QByteArray("") is compared and
        // demands that nothing was sent, while {} skips the check.
        if (!c.Body.isNull()) {
            EXPECT_EQ(run.Out.left(cut), c.Body) << c.Name;
        }
    }
    // The refusals cost nothing: the server still answers.
    const TProcessRun run =
        RunOutside(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-H"), auth,
                                            QStringLiteral("-d"), initialize, Url});
    // Parsing without exceptions turns bad output into a discarded value, which is not an object,
    // so the next check fails and prints what curl received.
    const auto j = nlohmann::json::parse(run.Out.toStdString(), nullptr, false);
    ASSERT_TRUE(j.is_object()) << run.Out.data();
    EXPECT_EQ(j["result"]["serverInfo"]["name"], "Quillmere IDE");
}

TEST_F(CodexServerTest, SdkClientCallsTheSessionsTools) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    const QString a = Proj + QStringLiteral("/a.php");
    WriteFile(a, "<?php\necho 1;\n");
    ASSERT_TRUE(OpenFile(a, false));
    // The document now differs from its file: readDocument must return this unsaved text and
    // report it as dirty, not read echo 1 from disk.
    ReloadDocumentText(FindDocumentByFileName(a), QStringLiteral("<?php\necho 'typed';\n"), true,
                       true, true);
    // The results are checked by index, so the order counts. The relative a.php must be found in
    // the session's folder. No review settings are changed, so the desk accepts the last call with
    // the proposed text, which creates b.php.
    const nlohmann::json calls = {
        {{"name", "getLaunchContext"}},
        {{"name", "readDocument"}, {"arguments", {{"filePath", "a.php"}}}},
        {{"name", "readDocument"}, {"arguments", {{"filePath", "/etc/hostname"}}}},
        {{"name", "openDiff"},
         {"arguments",
          {{"old_file_path", "b.php"},
           {"new_file_path", "b.php"},
           {"new_file_contents", "<?php\n"},
           {"tab_name", "b"}}}},
    };
    const TProcessRun run = RunOutside(QStringLiteral("node"),
                                       {CodexClientScript(), Url, Token, QStringLiteral("calls"),
                                        QString::fromStdString(calls.dump())});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.data();
    const auto j = nlohmann::json::parse(run.Out.toStdString(), nullptr, false);
    ASSERT_TRUE(j.is_object()) << run.Out.data();
    EXPECT_EQ(j["server"]["name"], "Quillmere IDE");
    const auto& tools = j["tools"];
    ASSERT_EQ(tools.size(), Server->Bridge().Tools().size());
    // The number of tools depends on the build, so the first tool and its description are checked
    // only for a list of 15. The last two names are expected whatever the length.
    if (tools.size() == 15) {
        EXPECT_EQ(tools[0], "openDiff");
        EXPECT_NE(j["descriptions"]["openDiff"].get<std::string>().find("the IDE SAVES the file"),
                  std::string::npos);
    }
    EXPECT_EQ(tools[tools.size() - 2], "getLaunchContext");
    EXPECT_EQ(tools.back(), "readDocument");

    const auto& results = j["results"];
    ASSERT_EQ(results.size(), 4u);
    const std::string context = results[0]["content"][0]["text"];
    EXPECT_NE(context.find("## Session working folder\r\n" + Proj.toStdString() +
                           "\r\n\r\n"
                           "## User request\r\nplease fix"),
              std::string::npos);
    // The tool returns its JSON as a string inside the text of the result, so it has to be parsed
    // a second time.
    const auto doc = nlohmann::json::parse(results[1]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(doc["text"], "<?php\necho 'typed';\n");
    EXPECT_EQ(doc["dirty"], true);
    EXPECT_EQ(results[2]["isError"], true);
    EXPECT_EQ(results[2]["content"][0]["text"],
              "IDE tool failed: File is outside this session's project. Open it in the IDE "
              "first.");
    EXPECT_EQ(results[3]["content"][0]["text"], "FILE_SAVED");
    // Carriage returns are dropped before comparing, so the test does not depend on the line
    // endings the save chose.
    EXPECT_EQ(ReadBytes(Proj + QStringLiteral("/b.php")).replace('\r', ""), "<?php\n");
}

TEST_F(CodexServerTest, OneCallRunsAtATimeAndTheSeventeenthIsBusy) {
    const QString a = Proj + QStringLiteral("/a.php");
    WriteFile(a, "<?php\necho 1;\n");
    std::vector<std::unique_ptr<TRawCall>> waiting;
    std::unique_ptr<TRawCall> busy;
    bool othersRanDuringReview = false;
    Desk.Decision = 1;
    Desk.WhileShown = [&] {
        for (int i = 0; i < 15; ++i)
            waiting.push_back(Tool(100 + i, QStringLiteral("getLaunchContext")));
        // The running review counts as well: 1 + 15 = 16. All of them must have arrived before the
        // next call is sent, since separate connections have no fixed order and that call could
        // otherwise take one of the 16 places.
        EXPECT_TRUE(WaitUntil([&] { return Server->QueuedJobs() == 16; }));
        busy = Tool(200, QStringLiteral("getLaunchContext"));
        EXPECT_TRUE(busy->Wait());
        // Several timer ticks go by: the queued calls still wait for the review.
        RunEventsFor(350);
        for (const auto& call : waiting)
            othersRanDuringReview = othersRanDuringReview || call->Done();
    };
    auto diff = OpenDiff(1, a, QStringLiteral("t"));
    ASSERT_TRUE(diff->Wait());
    EXPECT_EQ(diff->Text().toStdString(), "DIFF_REJECTED");
    EXPECT_FALSE(othersRanDuringReview);
    ASSERT_TRUE(busy);
    // Being busy is reported as a tool result with isError set, not as an HTTP error, so the
    // status stays 200.
    EXPECT_EQ(busy->Status(), 200);
    EXPECT_TRUE(busy->IsError());
    EXPECT_EQ(busy->Text().toStdString(), "IDE is busy; retry later.");
    for (const auto& call : waiting) {
        ASSERT_TRUE(call->Wait());
        EXPECT_FALSE(call->IsError());
        EXPECT_TRUE(call->Text().contains(QStringLiteral("please fix")));
        EXPECT_TRUE(call->Head().contains("Connection: close"));
    }
    EXPECT_EQ(Server->QueuedJobs(), 0);
    EXPECT_EQ(ReadBytes(a), "<?php\necho 1;\n");
}

TEST_F(CodexServerTest, CloseTabRunsDuringTheReviewItDismisses) {
    bool known = false;
    for (const auto& tool : Server->Bridge().Tools())
        known = known || tool["name"] == "close_tab";
    if (!known)
        GTEST_SKIP() << "the editor tools are not in this build";
    const QString a = Proj + QStringLiteral("/a.php");
    WriteFile(a, "<?php\necho 1;\n");
    std::unique_ptr<TRawCall> close, later;
    bool closedByServer = false, laterWaited = false;
    // With -1 the desk never ends the dialog itself, so a closed review can only come from the
    // server or from the fallback below.
    Desk.Decision = -1;
    Desk.WhileShown = [&] {
        // Sent before close_tab to show that only the closing call may overtake the review, while
        // an ordinary call keeps waiting.
        later = Tool(3, QStringLiteral("getLaunchContext"));
        close = Tool(2, QStringLiteral("close_tab"), {{"tab_name", "review-a"}});
        EXPECT_TRUE(close->Wait());
        closedByServer = WaitUntil([this] { return ReviewClosed(); }, 5000);
        // Read while still inside the dialog's loop: openDiff has not returned yet, so the queued
        // call must not have run even though the review is already hidden.
        laterWaited = !later->Done();
        // Without this fallback a server that fails to close the review would leave exec running
        // forever, and the test would hang instead of failing.
        if (Desk.Current && Desk.Current->isVisible())
            Desk.Current->done(QDialog::Rejected);
    };
    auto diff = OpenDiff(1, a, QStringLiteral("review-a"));
    ASSERT_TRUE(diff->Wait());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->Text().toStdString(), "TAB_CLOSED");
    EXPECT_TRUE(closedByServer);
    EXPECT_TRUE(laterWaited);
    // Closing the tab counts as the user's rejection and is no error, unlike a cancelled call,
    // which gets an error result.
    EXPECT_EQ(diff->Text().toStdString(), "DIFF_REJECTED");
    EXPECT_FALSE(diff->IsError());
    ASSERT_TRUE(later->Wait());
    EXPECT_FALSE(later->IsError());
    EXPECT_EQ(ReadBytes(a), "<?php\necho 1;\n");
}

TEST_F(CodexServerTest, GivenUpCallsCloseTheirReviewAndSaveNothing) {
    const QString a = Proj + QStringLiteral("/a.php");
    enum Way { Notification, ClientGone, OneHour };
    for (const Way way : {Notification, ClientGone, OneHour}) {
        SCOPED_TRACE(int(way));
        WriteFile(a, "<?php\necho 1;\n");
        std::unique_ptr<TRawCall> diff, queued;
        std::vector<TRpcJob> finished;
        // Jobs are observed on the server because a client that has gone away cannot read its
        // answer.
        Server->OnJobFinished = [&finished](const TRpcJob& Job) { finished.push_back(Job); };
        bool closedByServer = false;
        Desk.Decision = -1;
        Desk.WhileShown = [&] {
            queued = Tool(50, QStringLiteral("getLaunchContext"));
            // Both calls must be known to the server before one is given up: the running diff and
            // the queued call make 2.
            EXPECT_TRUE(WaitUntil([this] { return Server->QueuedJobs() == 2; }));
            if (way == Notification) {
                auto note = Post(R"({"jsonrpc":"2.0","method":"notifications/cancelled",)"
                                 R"("params":{"requestId":41,"reason":"user"}})");
                EXPECT_TRUE(note->Wait());
                EXPECT_EQ(note->Status(), 202);
            } else if (way == ClientGone) {
                // diff is already set here although OpenDiff is called further down: the review
                // opens only once the wait after that call runs the event loop.
                diff->Abort();
                queued->Abort();
            } else {
                // Applies to calls already under way, so the diff and the queued call both run out
                // of time.
                TCodexMcp::CallTimeoutMs = 200;
            }
            closedByServer = WaitUntil([this] { return ReviewClosed(); });
            if (!closedByServer && Desk.Current)
                Desk.Current->done(QDialog::Rejected);
        };
        diff = OpenDiff(41, a, QStringLiteral("t"));
        ASSERT_TRUE(WaitUntil([&] { return finished.size() == 2; }, 30000));
        EXPECT_TRUE(closedByServer);
        EXPECT_EQ(finished[0].Id.toStdString(), "41");
        EXPECT_EQ(finished[0].Reply.dump(),
                  ToolErrorResult(QStringLiteral("Diff review was cancelled; no file was saved."))
                      .dump());
        // The notification names only request 41, so the queued call 50 still runs and returns the
        // launch context. In the other two rounds both calls are given up.
        const QString queuedAnswer =
            way == Notification ? QStringLiteral("please fix")
                                : QStringLiteral("Request cancelled or IDE access revoked.");
        EXPECT_TRUE(QString::fromStdString(finished[1].Reply.dump()).contains(queuedAnswer))
            << finished[1].Reply.dump();
        if (way == Notification) {
            ASSERT_TRUE(diff->Wait());
            EXPECT_TRUE(diff->IsError());
        }
        EXPECT_EQ(ReadBytes(a), "<?php\necho 1;\n");
        // Left at 200, the limit would also end the calls of whatever round comes next.
        TCodexMcp::CallTimeoutMs = 3599999;
        // The handler refers to this round's list, which is gone when the round ends.
        Server->OnJobFinished = nullptr;
    }
}

TEST_F(CodexServerTest, APanelThatNeverStartsRevokesAndLaterRequestsGet503) {
    const QString a = Proj + QStringLiteral("/a.php");
    WriteFile(a, "<?php\necho 1;\n");
    // The review cannot be closed by the server: the call stays pending after the revocation,
    // so the server still listens.
    Desk.Closable = false;
    Desk.Decision = -1;
    // Both start with the value that fails the checks below, so the test cannot pass if the review
    // was never shown.
    int refused = 0;
    bool live = true;
    Desk.WhileShown = [&] {
        // Lowered only now, with the review open, so that the revocation finds a call in progress.
        TCodexMcp::StartupGraceMs = 200;
        EXPECT_TRUE(WaitUntil([this] { return Server->Revoked(); }));
        live = HasLiveCodexServer(QStringLiteral("CODEX"));
        auto late = Tool(9, QStringLiteral("getLaunchContext"));
        EXPECT_TRUE(late->Wait());
        refused = late->Status();
        Desk.Current->done(QDialog::Rejected);
    };
    auto diff = OpenDiff(1, a, QStringLiteral("t"));
    ASSERT_TRUE(diff->Wait());
    EXPECT_FALSE(live);
    EXPECT_EQ(refused, 503);
    // The desk reported a plain rejection, but a call of a revoked session is answered as
    // cancelled.
    EXPECT_EQ(diff->Text().toStdString(), "Diff review was cancelled; no file was saved.");
    // Nothing pending: the server stops and is freed.
    EXPECT_TRUE(WaitUntil([] { return CodexServerCount() == 0; }));
    Server = nullptr;
    EXPECT_TRUE(PortClosed(Port));
    EXPECT_EQ(ReadBytes(a), "<?php\necho 1;\n");
}

TEST_F(CodexServerTest, ShuttingDownDuringAReviewClosesItAndAnswersTheQueue) {
    const QString a = Proj + QStringLiteral("/a.php");
    WriteFile(a, "<?php\necho 1;\n");
    std::unique_ptr<TRawCall> queued;
    bool closedByServer = false;
    Desk.Decision = -1;
    Desk.WhileShown = [&] {
        queued = Tool(5, QStringLiteral("getLaunchContext"));
        EXPECT_TRUE(WaitUntil([this] { return Server->QueuedJobs() == 2; }));
        // The program ends while the review is open: the server leaves the list at once, but
        // lives on until the running call has come back out of the review.
        ShutdownCodexServers();
        // The count covers the list only, so 0 does not mean that the server is gone: Server is
        // still in use by the running call.
        EXPECT_EQ(CodexServerCount(), 0);
        closedByServer = WaitUntil([this] { return ReviewClosed(); }, 5000);
        if (!closedByServer && Desk.Current)
            Desk.Current->done(QDialog::Rejected);
    };
    auto diff = OpenDiff(1, a, QStringLiteral("t"));
    ASSERT_TRUE(diff->Wait());
    EXPECT_TRUE(closedByServer);
    ASSERT_TRUE(queued->Wait());
    // The queued call is answered without being run, with a text of its own that differs from the
    // one for cancelled calls.
    EXPECT_EQ(queued->Text().toStdString(), "The IDE is shutting down.");
    EXPECT_EQ(ReadBytes(a), "<?php\necho 1;\n");
    Settle();
    Server = nullptr;
}

TEST_F(CodexServerTest, LaunchingThePanelAgainReplacesItsServer) {
    const QString a = Proj + QStringLiteral("/a.php");
    WriteFile(a, "<?php\necho 1;\n");
    // Launched again while a review of the old session is open: the old server is revoked but
    // kept until that call is answered.
    QString url2, token2;
    int countDuringReview = 0;
    bool oldRevoked = false;
    // If the server did not close the review, the desk would reject it and the answer would be
    // DIFF_REJECTED, so the cancellation text checked below proves who closed it.
    Desk.Decision = 1;
    Desk.WhileShown = [&] {
        // Panel names are matched without regard to case: Codex replaces the session started as
        // codex, and the lookup by codex later finds the new one.
        ASSERT_TRUE(
            StartCodexServer(QStringLiteral("Codex"), Proj, QStringLiteral("again"), url2, token2));
        oldRevoked = Server->Revoked();
        countDuringReview = CodexServerCount();
        EXPECT_TRUE(WaitUntil([this] { return ReviewClosed(); }));
    };
    auto diff = OpenDiff(1, a, QStringLiteral("t"));
    ASSERT_TRUE(diff->Wait());
    EXPECT_TRUE(oldRevoked);
    // The new server and the revoked one, which still has its diff to answer.
    EXPECT_EQ(countDuringReview, 2);
    EXPECT_NE(url2, Url);
    EXPECT_NE(token2, Token);
    // The old call was given up by the revocation.
    EXPECT_EQ(diff->Text().toStdString(), "Diff review was cancelled; no file was saved.");
    EXPECT_TRUE(WaitUntil([] { return CodexServerCount() == 1; }));
    Server = FindCodexServer(QStringLiteral("codex"));
    ASSERT_TRUE(Server);
    EXPECT_TRUE(PortClosed(Port));
    // Built by hand because Post uses the fixture's Port and Token, which still belong to the old
    // session.
    auto call = std::make_unique<TRawCall>(
        Server->Port(), HttpRequest("POST", "/mcp", token2.toLatin1(),
                                    ToolCallBody(1, QStringLiteral("getLaunchContext"))));
    ASSERT_TRUE(call->Wait());
    EXPECT_TRUE(call->Text().contains(QStringLiteral("## User request\r\nagain")));

    // Without pending calls the old server goes at once.
    QString url3, token3;
    ASSERT_TRUE(StartCodexServer(QStringLiteral("codex"), Proj, QString(), url3, token3));
    // Checked without running any events in between, so the idle server must be off the list by
    // the time StartCodexServer returns.
    EXPECT_EQ(CodexServerCount(), 1);
    Server = FindCodexServer(QStringLiteral("codex"));
}

} // namespace
