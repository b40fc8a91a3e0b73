// Downloads and the notification feed against a loopback PHP server.
#include "commands/tests/phpserver.h"
#include "commands/urldownload.h"
#include "documents/tests/documenttesting.h"
#include "foundation/messagetexts.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "shell/downloadthr.h"
#include "shell/notificationcenter.h"
#include "shell/statustexts.h"
#include "tests/support/eventwait.h"

#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString FixturePath(const QString& Name) {
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR))
        .absoluteFilePath(QStringLiteral("commands/tests/fixtures/web/") + Name);
}

class WebTest : public DocumentTest {
protected:
    static void SetUpTestSuite() {
        FeedDir = std::make_unique<QTemporaryDir>();
        QProcessEnvironment env;
        env.insert(QStringLiteral("CORVEL_FEED_FILE"), FeedDir->filePath(QStringLiteral("feed")));
        Server = std::make_unique<TPhpTestServer>();
        ServerUp = Server->Start(FixturePath(QStringLiteral("router.php")), env);
    }
    static void TearDownTestSuite() {
        Server.reset();
        FeedDir.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(ServerUp) << "php -S did not start";
        DocumentTest::SetUp();
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Errors << Text; });
        SetStatusText(QString());
    }
    void TearDown() override {
        SetErrorMessageHandler(nullptr);
        DocumentTest::TearDown();
    }
    static void WriteFeed(const QByteArray& Json) {
        QFile f(FeedDir->filePath(QStringLiteral("feed")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Json);
    }
    // Opens Path with the open-URL download and waits for its end.
    void Download(const QString& Path, int Timeout = OpenUrlTimeout) {
        StartOpenUrlDownload(Server->Url(Path), Timeout);
        ASSERT_TRUE(WaitUntil([] { return OpenUrlDownload() == nullptr; }, 15000));
    }

    QStringList Errors;
    static inline std::unique_ptr<QTemporaryDir> FeedDir;
    static inline std::unique_ptr<TPhpTestServer> Server;
    static inline bool ServerUp = false;
};

// Each answer ends as a document with the page's text, or as the error and no document.
TEST_F(WebTest, OpenUrlMakesADocumentOrReportsTheError) {
    const struct {
        const char* Path;
        int Timeout;
        const char* Text;   // the document's text; null: no document
        const char* Status; // the status bar afterwards
        const char* Name;   // the untitled document's extension
    } cases[] = {
        {"/utf8.html", OpenUrlTimeout, "<p>Grüße – café</p>", "Download complete", "html"},
        {"/cp1252.html", OpenUrlTimeout, "<meta charset=\"windows-1252\"><p>café € “quoted”</p>",
         "Download complete", "html"},
        // The redirect is followed: its own body never becomes the document; an address
        // without a known extension opens as HTML.
        {"/moved", OpenUrlTimeout, "<p>Grüße – café</p>", "Download complete", "htm"},
        {"/style.css", OpenUrlTimeout, "a { color: red }", "Download complete", "css"},
        {"/missing.html", OpenUrlTimeout, nullptr, "HTTP Error - 404 Not Found", ""},
        {"/slow", 1000, nullptr, "HTTP Error - Operation timed out", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        Errors.clear();
        const int before = ChildFormManager->FormCount();
        Download(QString::fromLatin1(c.Path), c.Timeout);
        EXPECT_EQ(GetStatusText().toStdString(), c.Status);
        if (!c.Text) {
            EXPECT_EQ(ChildFormManager->FormCount(), before);
            EXPECT_EQ(Errors, QStringList{GetFailure});
            continue;
        }
        ASSERT_EQ(ChildFormManager->FormCount(), before + 1);
        TChildForm* form = ChildFormManager->ActiveChild();
        EXPECT_EQ(form->Editor()->Lines().Text().trimmed().toStdString(), c.Text);
        EXPECT_EQ(form->FName, QStringLiteral("*.") + QLatin1String(c.Name));
        EXPECT_TRUE(Errors.isEmpty());
    }
}

// A page larger than a file may be is stopped and reported, whether its length is declared or
// only shows as it arrives; a page within the limit still opens.
TEST_F(WebTest, APageOverTheLoadLimitIsRefused) {
    const qint64 limit = MaxFileLoadSize();
    SetMaxFileLoadSize(100 * 1024);
    for (const char* path : {"/big", "/bigstream"}) {
        SCOPED_TRACE(path);
        Errors.clear();
        const int before = ChildFormManager->FormCount();
        Download(QString::fromLatin1(path));
        const QString status = GetStatusText();
        EXPECT_TRUE(status.startsWith(QLatin1String("HTTP Error - The page is")) &&
                    status.contains(QLatin1String("more than the limit of")))
            << status.toStdString();
        EXPECT_EQ(ChildFormManager->FormCount(), before);
    }
    SetMaxFileLoadSize(400 * 1024);
    const int before = ChildFormManager->FormCount();
    Download(QStringLiteral("/bigstream"));
    EXPECT_EQ(GetStatusText().toStdString(), "Download complete");
    ASSERT_EQ(ChildFormManager->FormCount(), before + 1);
    EXPECT_EQ(ChildFormManager->ActiveChild()->Editor()->Lines().Text().trimmed(),
              QString(307200, u'y'));
    SetMaxFileLoadSize(limit);
}

// Stop URL Download: nothing is created and nothing is said; the debugger's request reports a
// failure in the status bar only.
TEST_F(WebTest, StoppedAndDebuggerDownloads) {
    StartOpenUrlDownload(Server->Url(QStringLiteral("/slow")));
    StopUrlDownload();
    ASSERT_TRUE(WaitUntil([] { return OpenUrlDownload() == nullptr; }));
    QTest::qWait(50);
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(GetStatusText().isEmpty());

    StartDebuggerDownload(Server->Url(QStringLiteral("/missing.html")), true);
    ASSERT_TRUE(WaitUntil([] { return DebuggerDownload() == nullptr; }));
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(GetStatusText(), HTTPError + QStringLiteral("404 Not Found"));
    StartDebuggerDownload(Server->Url(QStringLiteral("/utf8.html")), false);
    ASSERT_TRUE(WaitUntil([] { return DebuggerDownload() == nullptr; }));
    EXPECT_EQ(GetStatusText(), HTTPOK);
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
}

// A debugger request that a later Run replaced before it ended is still the debugger's: its
// failure reaches the status bar only, never a message box.
TEST_F(WebTest, ReplacedDebuggerRequestStaysTheDebuggers) {
    const QPointer<TDownloadThr> first =
        StartDebuggerDownload(Server->Url(QStringLiteral("/missing.html")), true);
    StartDebuggerDownload(Server->Url(QStringLiteral("/utf8.html")), false);
    ASSERT_TRUE(WaitUntil([&first] { return !first && DebuggerDownload() == nullptr; }));
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
}

TEST(DownloadAddress, SchemeAddedOnlyWhenMissing) {
    EXPECT_EQ(TDownloadThr::RequestAddress(QStringLiteral("example.org/a.php")),
              QStringLiteral("http://example.org/a.php"));
    EXPECT_EQ(TDownloadThr::RequestAddress(QStringLiteral("HTTPS://example.org/")),
              QStringLiteral("HTTPS://example.org/"));
}

// ---- notifications -------------------------------------------------------------------------

class NotificationTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        Clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
        TNotificationCenter::Now = [this] { return Clock; };
    }
    void TearDown() override {
        if (TNotificationForm* f = TNotificationCenter::ShowingForm())
            delete f;
        Center.reset();
        TNotificationCenter::Now = [] { return QDateTime::currentDateTime(); };
        WebTest::TearDown();
    }
    // One program start: a centre over the server's feed, waited for until its download ends.
    TNotificationForm* StartFromServer() {
        Center = std::make_unique<TNotificationCenter>(Window.get(), QStringLiteral("Corvel PHP"),
                                                       Key, Server->Url(QStringLiteral("/feed")),
                                                       QStringLiteral("en"), QString());
        WaitUntil([this] { return !Center->Downloading(); }, 5000);
        QTest::qWait(20);
        return TNotificationCenter::ShowingForm();
    }
    // One start with the feed given directly.
    TNotificationForm* Start(const QByteArray& Json) {
        Center = std::make_unique<TNotificationCenter>(Window.get(), QStringLiteral("Corvel PHP"),
                                                       Key, QString(), QString(), QString());
        Center->FeedArrived(QString::fromUtf8(Json));
        return TNotificationCenter::ShowingForm();
    }
    static TfmNotificationSimple* Toast(TNotificationForm* F) {
        return qobject_cast<TfmNotificationSimple*>(F);
    }
    static QString Title(TNotificationForm* F) {
        return Toast(F) ? Toast(F)->lbTitle()->text() : F ? F->windowTitle() : QString();
    }
    void Settle() {
        QTest::qWait(10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString Key = QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\");
    QDateTime Clock;
    std::unique_ptr<TNotificationCenter> Center;
};

TEST_F(NotificationTest, TwoLaunchNotificationsOverTwoStarts) {
    WriteFeed(R"({"first": {"when": "launch", "title": "First", "message": "<b>one</b>"},
                  "second": {"when": "launch", "title": "Second"},
                  "later": {"when": "exit", "title": "Bye"}})");
    TNotificationForm* f = StartFromServer();
    ASSERT_TRUE(f);
    EXPECT_EQ(Title(f), QStringLiteral("First"));
    EXPECT_EQ(Toast(f)->lbCaption()->text(), QStringLiteral("Corvel PHP"));
    // The close glyph: gone for good.
    Toast(f)->btnClose()->click();
    Settle();
    EXPECT_FALSE(TNotificationCenter::ShowingForm());
    EXPECT_TRUE(TNotificationCenter::IsNotificationSuppressed(QStringLiteral("first")));
    TRegistryAPI reg;
    ASSERT_TRUE(reg.OpenKey(Key + QStringLiteral("notify"), false));
    EXPECT_EQ(reg.ReadDate(QStringLiteral("notification-first")).date().year(), 2226);

    f = StartFromServer();
    ASSERT_TRUE(f);
    EXPECT_EQ(Title(f), QStringLiteral("Second"));
    // At the exit, unless the session is ending.
    Toast(f)->btnClose()->click();
    Settle();
    Center->SkipExitNotification = true;
    Center->OfferExitNotification();
    EXPECT_FALSE(TNotificationCenter::ShowingForm());
}

TEST_F(NotificationTest, MalformedFeedShowsNothing) {
    for (const char* json : {"{\"a\": {\"when\": \"launch\", \"title\": \"A\"", "[1, 2]", ""}) {
        WriteFeed(json);
        EXPECT_FALSE(StartFromServer()) << json;
        EXPECT_FALSE(Center->HasFeed()) << json;
    }
}

// The close path shows "exit" modally and goes on once it is answered; a session that is ending
// gets none.
TEST_F(NotificationTest, ExitNotificationOnTheClosePath) {
    const QByteArray feed = R"({"bye": {"when": "exit", "title": "Bye"}})";
    EXPECT_FALSE(Start(feed)); // not at the start
    Center->SkipExitNotification = true;
    Center->OfferExitNotification();
    EXPECT_FALSE(TNotificationCenter::ShowingForm());
    Center->SkipExitNotification = false;
    QString shown;
    QTimer::singleShot(50, [&shown] {
        if (auto* t = Toast(TNotificationCenter::ShowingForm())) {
            shown = t->lbTitle()->text();
            t->btnClose()->click();
        }
    });
    Center->OfferExitNotification();
    EXPECT_EQ(shown, QStringLiteral("Bye"));
    EXPECT_FALSE(TNotificationCenter::ShowingForm());
    EXPECT_TRUE(TNotificationCenter::IsNotificationSuppressed(QStringLiteral("bye")));
}

// A question the program is asking comes first: the notification follows once it is answered.
TEST_F(NotificationTest, NeverOverAQuestion) {
    QDialog question(Window.get());
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 2000));
    EXPECT_FALSE(Start(R"({"n": {"when": "launch", "title": "T"}})"));
    question.hide();
    EXPECT_TRUE(WaitUntil([] { return TNotificationCenter::ShowingForm() != nullptr; }, 3000));
}

// "later" with 3 days: back only once more than 72 hours passed.
TEST_F(NotificationTest, LaterComesBackAfterItsDays) {
    const QByteArray feed = R"({"n": {"when": "launch", "title": "T", "buttons": {
        "btnAction": {"caption": "Read", "action": "https://example.org/"},
        "btnCancel": {"caption": "Not now", "action": "later", "actionLaterDays": 3}}}})";
    TNotificationForm* f = Start(feed);
    ASSERT_TRUE(Toast(f));
    EXPECT_EQ(Toast(f)->btnAction()->text(), QStringLiteral("Read"));
    EXPECT_FALSE(Toast(f)->btnAction()->isHidden());
    Toast(f)->btnCancel()->click();
    Settle();
    Clock = Clock.addSecs(71 * 3600);
    EXPECT_FALSE(Start(feed));
    Clock = Clock.addSecs(2 * 3600);
    EXPECT_TRUE(Start(feed));
}

// A toast without buttons goes after 20 seconds and comes again at the next start; clicking
// its body with no action of its own shows the main window and ends it for good.
TEST_F(NotificationTest, TimeoutAndClick) {
    const QByteArray feed = R"({"n": {"when": "launch", "title": "T", "url": ""}})";
    QPointer<TNotificationForm> f = Start(feed);
    ASSERT_TRUE(Toast(f)); // an empty "url" is a toast
    QTest::qWait(250);
    EXPECT_TRUE(f && f->isVisible());
    Clock = Clock.addSecs(20);
    ASSERT_TRUE(WaitUntil([&] { return !f || !f->isVisible(); }, 2000));
    Settle();
    EXPECT_FALSE(TNotificationCenter::IsNotificationSuppressed(QStringLiteral("n")));

    f = Start(feed);
    ASSERT_TRUE(Toast(f));
    Window->showMinimized();
    QTest::mouseClick(Toast(f)->lbMessage(), Qt::LeftButton);
    Settle();
    EXPECT_FALSE(f);
    EXPECT_FALSE(Window->isMinimized());
    EXPECT_TRUE(TNotificationCenter::IsNotificationSuppressed(QStringLiteral("n")));
}

// Escape closes a notification with its close action, and the next one may come.
TEST_F(NotificationTest, EscapeRunsTheCloseAction) {
    const QByteArray feed =
        R"({"n": {"when": "launch", "title": "T", "closeAction": "later", "closeLaterDays": 1}})";
    QPointer<TNotificationForm> f = Start(feed);
    ASSERT_TRUE(f);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f, &escape);
    Settle();
    EXPECT_FALSE(f);
    EXPECT_FALSE(TNotificationCenter::ShowingForm());
    Clock = Clock.addSecs(23 * 3600);
    EXPECT_FALSE(Start(feed));
    Clock = Clock.addSecs(2 * 3600);
    EXPECT_TRUE(Start(feed));
}

// Dragging: never to the left; let go half its width to the right it is dismissed, a tenth
// and it jumps back.
TEST_F(NotificationTest, DragToDismiss) {
    const QByteArray feed = R"({"n": {"when": "launch", "title": "T", "message": "m"}})";
    QPointer<TNotificationForm> f = Start(feed);
    TfmNotificationSimple* t = Toast(f);
    ASSERT_TRUE(t);
    const QPoint start = t->StartPos();
    const auto drag = [&](int Dx) {
        QWidget* w = t->lbTitle();
        const QPoint from(5, 5);
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(Dx, 3)),
                         QPointF(w->mapToGlobal(from) + QPoint(Dx, 3)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
    };
    const struct {
        int Dx;
        bool Dismissed;
    } cases[] = {{-60, false}, {t->width() / 10, false}, {t->width() / 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dx);
        drag(c.Dx);
        EXPECT_EQ(t->pos(), QPoint(qMax(start.x(), start.x() + c.Dx), start.y()));
        QTest::mouseRelease(t->lbTitle(), Qt::LeftButton, {}, QPoint(5, 5));
        Settle();
        EXPECT_EQ(!f, c.Dismissed);
        if (f) {
            EXPECT_EQ(t->pos(), start);
        }
    }
    EXPECT_TRUE(TNotificationCenter::IsNotificationSuppressed(QStringLiteral("n")));
}

} // namespace
