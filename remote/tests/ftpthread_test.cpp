// The remote worker over a scripted server: the one pending command, batch refusal, the connect
// and disconnect flows with their events, the error table, keep-alive by counted idle passes,
// Detach and Abort, the shut-down of workers waiting for an answer, and the worker's URL.
#include "editor/model/tests/qstringprint.h"
#include "remote/ftpthread.h"
#include "remote/tests/support/fakesession.h"
#include "shell/tests/shelltesting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>

namespace {

bool SpinUntil(const std::function<bool()>& Done) {
    const QDeadlineTimer limit(20000);
    while (!Done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

void Drain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TFtpConnectionData Login(TFtpServerType Type = fstFTP) {
    TFtpConnectionData c;
    c.Server = QStringLiteral("example");
    c.Username = QStringLiteral("bob");
    c.Password = QStringLiteral("secret");
    c.Port = DefaultPort(Type);
    c.ServerType = Type;
    return c;
}

class FtpWorker : public ::testing::Test {
protected:
    std::shared_ptr<TFakeServer> Server = std::make_shared<TFakeServer>();
    QStringList Events;
    std::unique_ptr<TFtpThread> W = MakeWorker();

    std::unique_ptr<TFtpThread> MakeWorker(TFtpServerType Type = fstFTP) {
        auto w = std::make_unique<TFtpThread>();
        w->SetSessionFactory(Server->Factory());
        w->SetConnection(Login(Type));
        auto add = [this](const char* Name) { return [this, Name] { Events << Name; }; };
        w->OnBusy = add("Busy");
        w->OnReady = add("Ready");
        w->OnConnected = add("Connected");
        w->OnDisconnected = add("Disconnected");
        w->OnList = add("List");
        w->OnNeedRefresh = add("NeedRefresh");
        w->OnFileDeleted = add("FileDeleted");
        w->OnTerminate = add("Terminate");
        w->OnError = [this](TFtpError Code, const QString& Text) {
            Events << QStringLiteral("Error %1 %2").arg(int(Code)).arg(Text);
        };
        return w;
    }

    int Seen(const QString& Event) const { return Events.count(Event); }
    bool SpinUntilSeen(const QString& Event, int Times = 1) {
        return SpinUntil([&] { return Seen(Event) >= Times; });
    }
    // Runs what was posted, then lets the worker end and collects every event it raised.
    void RunToEnd() {
        W->Start();
        W->Terminate();
        W->Wait();
        ASSERT_TRUE(SpinUntilSeen("Terminate"));
    }
    // Runs until the worker's clock ends the loop (idle passes counted, not waited for).
    void RunUntilTheClockEndsIt() {
        W->Start();
        W->Wait();
        ASSERT_TRUE(SpinUntilSeen("Terminate"));
    }
    void ConnectAndSettle() {
        W->Start();
        W->Connect();
        ASSERT_TRUE(SpinUntilSeen("Ready"));
    }
    QStringList Errors() const {
        QStringList out;
        for (const QString& e : Events)
            if (e.startsWith("Error"))
                out << e;
        return out;
    }
};

} // namespace

// Posted before the worker woke: the second command replaced the first.
TEST_F(FtpWorker, ASecondPostReplacesThePendingCommand) {
    W->MakeDir("made");
    W->Connect();
    RunToEnd();
    EXPECT_EQ(Server->Count("MKD"), 0);
    EXPECT_EQ(Server->Count("OPEN"), 1);

    Events.clear();
    W = MakeWorker();
    W->Connect();
    W->Disconnect();
    RunToEnd();
    EXPECT_EQ(Server->Count("OPEN"), 1) << "the replaced connect never ran";
    EXPECT_EQ(Events, QStringList({"Busy", "Disconnected", "Terminate"}));
}

TEST_F(FtpWorker, ConnectRaisesConnectedOnceOnlyOnce) {
    int once = 0;
    W->OnConnectedOnce = [&] { ++once; };
    ConnectAndSettle();
    EXPECT_EQ(Events, QStringList({"Busy", "Connected", "NeedRefresh", "Ready"}));
    EXPECT_TRUE(W->Connected());
    EXPECT_EQ(W->CurrentDirectory(), "/home/user");

    // A second login on a connected worker closes the first session and logs in again.
    Events.clear();
    W->Connect();
    ASSERT_TRUE(SpinUntilSeen("Ready"));
    EXPECT_EQ(Events,
              QStringList({"Busy", "Disconnected", "Busy", "Connected", "NeedRefresh", "Ready"}));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(Server->Journal(), QStringList({"OPEN example:21 binary", "PWD", "CLOSE",
                                              "OPEN example:21 binary", "PWD"}));

    // Set again, it fires for the next login.
    W->OnConnectedOnce = [&] { ++once; };
    W->Connect();
    ASSERT_TRUE(SpinUntilSeen("Ready", 2));
    EXPECT_EQ(once, 2);
}

// A login on a connected worker that is stopped (or fails and closes) ends with its own
// disconnect event: the owner is never left waiting for the end of a command.
TEST_F(FtpWorker, ASecondLoginStoppedOnTheWayReportsItsEnd) {
    ConnectAndSettle();
    Events.clear();
    Server->Fail("OPEN", ERemote(TRemoteFailureKind::Aborted, "Callback aborted."));
    W->Connect();
    ASSERT_TRUE(SpinUntilSeen("Disconnected", 2));
    EXPECT_EQ(Events, QStringList({"Busy", "Disconnected", "Busy", "Disconnected"}));
    EXPECT_FALSE(W->Connected());
}

TEST_F(FtpWorker, DisconnectClosesAndReports) {
    ConnectAndSettle();
    Events.clear();
    W->Disconnect();
    ASSERT_TRUE(SpinUntilSeen("Disconnected"));
    EXPECT_FALSE(W->Connected());
    EXPECT_EQ(W->CurrentDirectory(), "");
    EXPECT_EQ(Events, QStringList({"Busy", "Disconnected"}));
    EXPECT_EQ(Server->Journal().last(), "CLOSE");
}

TEST_F(FtpWorker, InitialDirectoryIsCheckedAfterLogin) {
    const struct {
        const char* Initial;
        const char* Dir;
        const char* Error;
    } rows[] = {
        {"/www", "/www", nullptr},
        {"/missing", "/home/user", "Error 1 550 /missing: No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Initial);
        Events.clear();
        W = MakeWorker();
        W->SetInitialDirectory(row.Initial);
        ConnectAndSettle();
        EXPECT_EQ(W->CurrentDirectory(), row.Dir);
        EXPECT_TRUE(W->Connected());
        EXPECT_EQ(Seen("Connected"), 1);
        EXPECT_EQ(Errors(), row.Error ? QStringList{row.Error} : QStringList{});
    }
}

// How each kind of failure reaches the owner: which error kind and text, and whether the session
// counts as lost. A failing login is the easiest place to make each of them happen.
TEST_F(FtpWorker, FailuresReachTheOwnerAsTheErrorTableSays) {
    using K = TRemoteFailureKind;
    const struct {
        TFtpServerType Type;
        K Kind;
        const char* Text;
        const char* Error; // nullptr: no OnError
        bool Disconnected;
    } rows[] = {
        {fstFTP, K::Protocol, "530 Login incorrect.", "Error 1 530 Login incorrect.", false},
        {fstFTP, K::LoginDenied, "530 Not logged in.", "Error 1 530 Not logged in.", false},
        {fstFTP, K::Closed, "Connection closed.", "Error 0 Connection closed.", true},
        {fstFTP, K::SocketDropped, "Connection reset.", "Error 2 Connection reset.", true},
        {fstFTP, K::Resolve, "Could not resolve host: nowhere",
         "Error 2 Could not resolve host: nowhere; Could not resolve hostname.", false},
        {fstFTP, K::Socket, "Connection refused.", "Error 2 Connection refused.", false},
        {fstFTP, K::Aborted, "Callback aborted.", nullptr, true},
        {fstFTPSExplicit, K::CertificateRejected, "Certificate refused.",
         "Error 0 Certificate refused.", false},
        {fstFTPSImplicit, K::Socket, "Timed out.", "Error 2 Timed out.", false},
        {fstSFTP, K::LoginDenied, "Authentication failed.", "Error 0 Access Denied.", false},
        {fstSFTP, K::Closed, "Connection lost.", "Error 0 Connection lost.", true},
        {fstSFTP, K::SocketDropped, "Socket recv failed.", "Error 0 Socket recv failed.", true},
        {fstSFTP, K::Aborted, "Callback aborted.", "Error 0 Operation aborted.", true},
        {fstSFTP, K::NoCommonAlgorithm, "Unable to exchange encryption keys",
         "Error 0 Unable to exchange encryption keys", false},
        {fstSFTP, K::HostKeyRejected, "Host key changed.", "Error 0 Host key changed.", false},
        {fstSFTP, K::Protocol, "No such file.", "Error 0 No such file.", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        Events.clear();
        Server = std::make_shared<TFakeServer>();
        W = MakeWorker(row.Type);
        Server->Fail("OPEN", ERemote(row.Kind, row.Text));
        W->Connect();
        RunToEnd();
        QStringList expected = {"Busy"};
        if (row.Error)
            expected << row.Error;
        if (row.Disconnected)
            expected << "Disconnected";
        expected << "Terminate";
        EXPECT_EQ(Events, expected);
        // Never a second try with weaker settings.
        EXPECT_EQ(Server->Count("OPEN"), 1);
        EXPECT_FALSE(W->Connected());
    }
}

TEST_F(FtpWorker, EqualErrorsAreReportedOnceInABatch) {
    ConnectAndSettle();
    Server->Fail("DELE", ERemote(TRemoteFailureKind::Protocol, "550 Permission denied.", 550), -1);
    Events.clear();
    W->DeleteFiles({"a.txt", "b.txt", "c.txt"});
    ASSERT_TRUE(SpinUntilSeen("Ready"));
    EXPECT_EQ(Server->Count("DELE"), 3);
    EXPECT_EQ(Errors(), QStringList({"Error 1 550 Permission denied."}));

    // Outside a batch each failure is its own.
    for (int i = 1; i <= 3; ++i) {
        W->DeleteFile(QStringLiteral("single%1.txt").arg(i));
        ASSERT_TRUE(SpinUntilSeen("Ready", 1 + i));
    }
    EXPECT_EQ(Errors().size(), 4);
}

TEST_F(FtpWorker, BatchCommandsAreRefusedWhileABatchRuns) {
    ConnectAndSettle();
    // Each batch is posted after a folder change: had it been taken, it would have replaced the
    // folder change in the one slot.
    const struct {
        const char* Name;
        std::function<void(TFtpThread&)> Post;
    } batches[] = {
        {"second.txt", [](TFtpThread& w) { w.DeleteFiles({"second.txt"}); }},
        {"remote.txt", [](TFtpThread& w) { w.PutFile("/tmp/local.txt", "remote.txt", false); }},
        {"chmodded.txt", [](TFtpThread& w) { w.Chmods({"chmodded.txt"}, 644, false); }},
        {"got.txt", [](TFtpThread& w) { w.GetFile("/tmp/got.txt", "got.txt"); }},
    };
    int ready = 1;
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.Name);
        Server->BlockAt(QString());
        W->DeleteFiles({"first.txt"});
        ASSERT_TRUE(Server->WaitBlocked());
        W->ChangeDir("/www");
        batch.Post(*W);
        Server->Release();
        ASSERT_TRUE(SpinUntilSeen("Ready", ready += 2));
        EXPECT_FALSE(Server->Journal().join('\n').contains(batch.Name));
        EXPECT_EQ(W->CurrentDirectory(), "/www");
        W->ChangeDir("/home/user");
        ASSERT_TRUE(SpinUntilSeen("Ready", ++ready));
    }
    // Once the batch is over, batches are taken again.
    W->DeleteFiles({"later.txt"});
    ASSERT_TRUE(Server->WaitForJournal("DELE /home/user/later.txt"));
}

TEST_F(FtpWorker, AfterDetachNothingReachesTheOwner) {
    W->Start();
    W->Connect();
    // The connect has raised its events by now, all still queued: the loop was not run.
    ASSERT_TRUE(Server->WaitForJournal("PWD"));
    W->Detach();
    W->Disconnect();
    ASSERT_TRUE(Server->WaitForJournal("CLOSE"));
    W->Terminate();
    W->Wait();
    Drain();
    EXPECT_TRUE(Events.isEmpty()) << qPrintable(Events.join(','));
}

TEST_F(FtpWorker, AbortWhileIdleDoesNotDisturbTheNextCommand) {
    ConnectAndSettle();
    W->Abort();
    EXPECT_TRUE(W->Connected());
    Events.clear();
    W->List();
    ASSERT_TRUE(SpinUntilSeen("Ready"));
    EXPECT_EQ(Events, QStringList({"Busy", "List", "Ready"}));
    EXPECT_TRUE(W->Connected());
}

// An Abort in the middle of a command drops what was posted behind it and closes the session;
// over FTP it is no error to show, over SFTP it reads "Operation aborted.".
TEST_F(FtpWorker, AbortWhileRunningDropsThePendingCommandAndCloses) {
    const struct {
        TFtpServerType Type;
        const char* Error;
    } rows[] = {{fstFTP, nullptr}, {fstSFTP, "Error 0 Operation aborted."}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.Type));
        Events.clear();
        Server = std::make_shared<TFakeServer>();
        W = MakeWorker(row.Type);
        Server->BlockAt("OPEN");
        W->Start();
        W->Connect();
        ASSERT_TRUE(Server->WaitBlocked());
        W->List();
        W->Abort();
        W->Terminate();
        W->Wait();
        ASSERT_TRUE(SpinUntilSeen("Terminate"));
        QStringList expected = {"Busy"};
        if (row.Error)
            expected << row.Error;
        expected << "Disconnected"
                 << "Terminate";
        EXPECT_EQ(Events, expected);
        EXPECT_EQ(Server->Count("LIST"), 0);
        EXPECT_FALSE(W->Connected());
    }
}

namespace {

// Idle time as counted passes: each idle wait is recorded and returns at once, as if the time
// had passed; chance comes from a fixed list.
struct TCountedClock {
    std::mutex Lock;
    QList<qint64> Waits;
    QList<int> Bounds;
    QList<int> Chances;
    std::function<void(int Pass)> OnPass;

    TFtpWorkerClock Make() {
        TFtpWorkerClock clock;
        clock.IdleWait = [this](qint64 Ms) {
            int pass;
            {
                std::lock_guard<std::mutex> lock(Lock);
                Waits << Ms;
                pass = int(Waits.size());
            }
            if (OnPass)
                OnPass(pass);
        };
        clock.Random = [this](int Bound) {
            std::lock_guard<std::mutex> lock(Lock);
            Bounds << Bound;
            return Chances.isEmpty() ? 0 : Chances.takeFirst();
        };
        return clock;
    }
};

} // namespace

TEST_F(FtpWorker, KeepAliveAfterThirtySecondsThenTwentyToThirtyNine) {
    TCountedClock clock;
    clock.Chances = {5, 2, 19, 3};
    TFtpThread* worker = W.get();
    clock.OnPass = [worker](int Pass) {
        // A command in the second idle stretch: the next keep-alive is 30 s after it again.
        if (Pass == 2)
            worker->List();
        if (Pass == 4)
            worker->Terminate();
    };
    W->SetWorkerClock(clock.Make());
    W->Connect();
    RunUntilTheClockEndsIt();
    EXPECT_EQ(clock.Waits, QList<qint64>({30000, 25000, 30000, 39000}));
    EXPECT_EQ(clock.Bounds, QList<int>({20, 4, 20, 4}));
    const QStringList journal = Server->Journal();
    EXPECT_EQ(journal.mid(2),
              QStringList({"KEEPALIVE 2", "LIST /home/user", "KEEPALIVE 3", "CLOSE"}));
    // Keep-alives are no commands to the owner: no Busy, no Ready.
    EXPECT_EQ(Seen("Busy"), 2);
    EXPECT_EQ(Seen("Ready"), 2);
}

TEST_F(FtpWorker, KeepAliveWhileDisconnectedSendsAndRaisesNothing) {
    TCountedClock clock;
    TFtpThread* worker = W.get();
    clock.OnPass = [worker](int Pass) {
        if (Pass == 3)
            worker->Terminate();
    };
    W->SetWorkerClock(clock.Make());
    RunUntilTheClockEndsIt();
    EXPECT_EQ(clock.Waits.size(), 3);
    EXPECT_EQ(Server->SessionsMade(), 0);
    EXPECT_TRUE(Server->Journal().isEmpty());
    EXPECT_EQ(Events, QStringList({"Terminate"}));
}

TEST_F(FtpWorker, KeepAliveThatFindsTheSessionGoneReportsItOnce) {
    TCountedClock clock;
    TFtpThread* worker = W.get();
    clock.OnPass = [worker](int Pass) {
        if (Pass == 3)
            worker->Terminate();
    };
    Server->DropOnKeepAlive = true;
    W->SetWorkerClock(clock.Make());
    W->Connect();
    RunUntilTheClockEndsIt();
    EXPECT_EQ(Server->Count("KEEPALIVE"), 1);
    EXPECT_EQ(Events, QStringList({"Busy", "Connected", "NeedRefresh", "Ready", "Disconnected",
                                   "Terminate"}));
}

TEST_F(FtpWorker, NamesWithLineBreaksAreRefusedBeforeAnyCommand) {
    ConnectAndSettle();
    Events.clear();
    W->MakeDir("x\r\nDELE /etc/passwd");
    ASSERT_TRUE(SpinUntilSeen("Ready"));
    W->DeleteFiles({"fine.txt", QString("bad") + QChar(u'\0') + "name"});
    ASSERT_TRUE(SpinUntilSeen("Ready", 2));
    W->RemoveDirs({"dir\nRMD /"});
    ASSERT_TRUE(SpinUntilSeen("Ready", 3));
    EXPECT_EQ(Server->Count("MKD"), 0);
    EXPECT_EQ(Server->Count("DELE"), 0);
    EXPECT_EQ(Server->Count("RMD"), 0);
    ASSERT_EQ(Errors().size(), 3);
    EXPECT_TRUE(Errors()[0].contains("x\\r\\nDELE")) << qPrintable(Errors()[0]);

    // The login data too: nothing reaches the server.
    TFtpConnectionData login = Login();
    login.Username = "bob\r\nSITE EXEC rm";
    W->SetConnection(login);
    W->Connect();
    ASSERT_TRUE(SpinUntil([&] { return Errors().size() == 4; }));
    EXPECT_EQ(Server->Count("OPEN"), 1);
}

TEST_F(FtpWorker, ConnectLatchesTheServerType) {
    W->SetConnection(Login(fstSFTP));
    W->Connect();
    // Changing the connection after the post does not change the family of that connect.
    W->SetConnection(Login(fstFTP));
    RunToEnd();
    EXPECT_EQ(Server->SessionsMade(), 1);
    EXPECT_EQ(Server->LastType(), fstSFTP);
}

TEST_F(FtpWorker, AutoListListsAfterLogin) {
    TRemoteFileItem item;
    item.Name = "index.php";
    item.Size = 6'000'000'000LL;
    Server->Listing = {item};
    W->SetAutoList(true);
    ConnectAndSettle();
    EXPECT_EQ(Events, QStringList({"Busy", "Connected", "List", "Ready"}));
    ASSERT_EQ(W->FileList().size(), 1);
    EXPECT_EQ(W->FileList()[0].Size, 6'000'000'000LL);
}

TEST_F(FtpWorker, HostKeyQuestionIsAnsweredOnTheOwnersThread) {
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        Events.clear();
        Server = std::make_shared<TFakeServer>();
        Server->DuringOpen = [](const TRemoteSessionHooks& Hooks) {
            THostKeyQuestion q;
            q.Host = "example";
            q.Port = 22;
            q.KeyType = "ssh-ed25519";
            q.Sha256 = "SHA256:abc";
            return Hooks.AskHostKey && Hooks.AskHostKey(q);
        };
        W = MakeWorker(fstSFTP);
        QString shown;
        W->OnHostKey = [&](const THostKeyQuestion& q) {
            shown = q.Sha256;
            return accept;
        };
        W->Start();
        W->Connect();
        // Not joined while the question may wait: the owner's loop has to run to answer it.
        ASSERT_TRUE(SpinUntil([&] { return Seen("Ready") + Errors().size() > 0; }));
        EXPECT_EQ(shown, "SHA256:abc");
        EXPECT_EQ(Seen("Connected"), accept ? 1 : 0);
    }
}

// The window closes while the worker waits for the person's answer: the worker is released with
// "no", finishes and is joined; nothing is asked or raised afterwards.
TEST_F(FtpWorker, DestroyingAWorkerThatWaitsForAnAnswerDoesNotHang) {
    Server->DuringOpen = [](const TRemoteSessionHooks& Hooks) {
        return Hooks.AskHostKey(THostKeyQuestion());
    };
    W = MakeWorker(fstSFTP);
    bool asked = false;
    W->OnHostKey = [&](const THostKeyQuestion&) {
        asked = true;
        return true;
    };
    W->Start();
    W->Connect();
    ASSERT_TRUE(Server->WaitForJournal("OPEN"));
    W.reset();
    Drain();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(Events.isEmpty()) << qPrintable(Events.join(','));
    EXPECT_EQ(Server->Count("PWD"), 0);
}

TEST_F(FtpWorker, StopFtpWorkersJoinsEveryLiveWorker) {
    Server->DuringOpen = [](const TRemoteSessionHooks& Hooks) {
        return Hooks.AskHostKey(THostKeyQuestion());
    };
    auto waiting = MakeWorker(fstSFTP);
    auto idle = MakeWorker();
    waiting->OnHostKey = [](const THostKeyQuestion&) { return true; };
    waiting->Start();
    waiting->Connect();
    idle->Start();
    ASSERT_TRUE(Server->WaitForJournal("OPEN"));
    StopFtpWorkers();
    EXPECT_FALSE(waiting->IsRunning());
    EXPECT_FALSE(idle->IsRunning());
    Drain();
    EXPECT_TRUE(Events.isEmpty()) << qPrintable(Events.join(','));
}

// What the session reports of a transfer reaches the owner on its thread, whole 64-bit figures,
// at most 20 reports a second, the last figure last.
TEST_F(FtpWorker, TransferProgressReachesTheOwnerBoundedByCount) {
    std::atomic<qint64> now{0};
    TFtpWorkerClock clock;
    clock.NowMs = [&] { return now.load(); };
    W->SetWorkerClock(clock);
    Server->DuringOpen = [&](const TRemoteSessionHooks& Hooks) {
        // One second of a 6 GB transfer reporting every millisecond.
        for (qint64 ms = 0; ms < 1000; ++ms) {
            now = ms;
            Hooks.OnTransfer(6'000'000'000LL, (ms + 1) * 6'000'000LL);
        }
        return true;
    };
    QList<qint64> done;
    bool onMain = true;
    W->OnProgress = [&](qint64 Total, qint64 Done, qint64, qint64, const QString&, TFtpInfoType) {
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        EXPECT_EQ(Total, 6'000'000'000LL);
        done << Done;
    };
    // The owner's loop runs meanwhile, taking each report as it comes.
    W->Start();
    W->Connect();
    ASSERT_TRUE(SpinUntilSeen("Ready"));
    Drain();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_LE(done.size(), 21);
    EXPECT_EQ(done.last(), 6'000'000'000LL);
    EXPECT_TRUE(onMain);
}

// Started with "-ftplog": a session writes its log into the logs folder, private, with the
// header and footer around what the session said, and no password in it.
TEST_F(FtpWorker, SessionLogWhenAskedForOnTheCommandLine) {
    TShellSandbox box;
    ASSERT_TRUE(box.Valid());
    ASSERT_TRUE(InitAppFolders(false, true));
    auto off = qScopeGuard([] { InitAppFolders(false, false); });
    Server->DuringOpen = [](const TRemoteSessionHooks& Hooks) {
        Hooks.Log("> USER bob");
        Hooks.Log("> PASS secret");
        Hooks.Log("< 230 Welcome, secret agent");
        return true;
    };
    W->Connect();
    W->Start();
    ASSERT_TRUE(SpinUntilSeen("Ready"));
    W->Disconnect();
    ASSERT_TRUE(SpinUntilSeen("Disconnected"));

    const QString name = LogsFolder() + "ftp.example.log";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QString text = QString::fromUtf8(ReadFile(name));
    EXPECT_FALSE(text.contains("secret")) << qPrintable(text);
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[0], QString(40, '='));
    EXPECT_TRUE(lines[1].startsWith("FTP Log Started: "));
    EXPECT_EQ(lines[2], "Server: example:21");
    EXPECT_EQ(lines[3], "Username: bob");
    for (const char* said : {"> USER bob", "> PASS ***", "< 230 Welcome, *** agent",
                             "Successfully connected", "Disconnecting"})
        EXPECT_TRUE(text.contains(said)) << said;
    EXPECT_TRUE(lines[lines.size() - 3].startsWith("FTP Log Ended: "));
    EXPECT_EQ(lines[lines.size() - 2], QString(40, '='));
}

TEST(FtpWorkerUrl, SchemeHostPortAndFolder) {
    const struct {
        TFtpServerType Type;
        const char* Server;
        int Port;
        const char* Home;
        const char* Url;
    } rows[] = {
        {fstFTP, "example", 21, "/", "ftp://example/"},
        {fstFTP, "example", 21, "/www", "ftp://example/www/"},
        {fstFTP, "example", 21, "/www/", "ftp://example/www/"},
        {fstFTP, "example", 2121, "/www", "ftp://example:2121/www/"},
        {fstFTP, "example", 0, "/", "ftp://example/"},
        {fstFTPSExplicit, "example", 21, "/a b", "ftp://example/a b/"},
        {fstFTPSImplicit, "example", 990, "/", "ftps://example/"},
        {fstFTPSImplicit, "example", 21, "/", "ftps://example:21/"},
        {fstSFTP, "example", 22, "/home/bob", "sftp://example/home/bob/"},
        {fstSFTP, "example", 2222, "/", "sftp://example:2222/"},
        {fstFTP, "::1", 2121, "/", "ftp://[::1]:2121/"},
        {fstSFTP, "fe80::1", 22, "/srv", "sftp://[fe80::1]/srv/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Url);
        auto server = std::make_shared<TFakeServer>();
        server->Home = row.Home;
        TFtpThread w;
        w.SetSessionFactory(server->Factory());
        TFtpConnectionData c = Login(row.Type);
        c.Server = row.Server;
        c.Port = row.Port;
        w.SetConnection(c);
        bool ready = false;
        w.OnReady = [&] { ready = true; };
        // Before any login there is no folder yet.
        EXPECT_EQ(w.Url(), QString(row.Url).left(QString(row.Url).indexOf('/', 8) + 1));
        w.Start();
        w.Connect();
        ASSERT_TRUE(SpinUntil([&] { return ready; }));
        EXPECT_EQ(w.Url(), row.Url);
        EXPECT_EQ(w.CurrentDirectory(), row.Home);
    }
}
