// The notification dialog's page on the real engine.
#include "platform/userinterface.h"
#include "preview/notificationbrowser.h"
#include "shell/notificationcenter.h"
#include "shell/tests/shelltesting.h"
#include "tests/support/eventwait.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// A notification with "url" shows the page in the dialog; links that open new windows go to
// the desktop (web and mail addresses only); the ticked box ends it for good at the close.
TEST(NotificationBrowser, DialogShowsThePageAndHandsNewWindowsToTheDesktop) {
    // The order below matters: the desktop opener and the browser hooks are in place before the
    // feed arrives, because the dialog is already showing when FeedArrived returns.
    TShellSandbox box;
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("news.html"));
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><h1 id='h'>News</h1>"
                "<a id='web' href='https://example.org/more' target='_blank'>more</a>"
                "<a id='file' href='file:///etc/hostname' target='_blank'>file</a>"
                "</body></html>");
    }
    QStringList opened;
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url.toString();
        return true;
    });
    InstallNotificationBrowser();
    {
        TNotificationCenter center(nullptr, QStringLiteral("Corvel PHP"),
                                   QStringLiteral("\\Software\\Test"), QString(), QString(),
                                   QString());
        // The key "w" is the notification's id, which IsNotificationSuppressed is asked for at the
        // end. Title, width and height are checked on the dialog below.
        center.FeedArrived(QStringLiteral(
                               R"({"w": {"when": "launch", "title": "What is new", "url": "%1",
                                 "closeCheckboxTitle": "Do not show this anymore",
                                 "closeCheckboxChecked": true, "width": 600, "height": 400}})")
                               .arg(QUrl::fromLocalFile(page).toString()));
        // QPointer turns null when the dialog is destroyed, which the last check of this block
        // relies on.
        QPointer<TfmNotificationWeb> dialog =
            qobject_cast<TfmNotificationWeb*>(TNotificationCenter::ShowingForm());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("What is new"));
        EXPECT_EQ(dialog->size(), QSize(600, 400));
        EXPECT_TRUE(dialog->btnClose()->isHidden());
        EXPECT_FALSE(dialog->BottomPanel()->isHidden());
        auto* view = qobject_cast<QWebEngineView*>(dialog->Browser());
        ASSERT_TRUE(view);
        // Loaded once the page answers for its link.
        bool ready = false;
        // runJavaScript answers later through its callback, so a round usually returns the answer
        // to an earlier one. That is why ready lives outside the polled lambda.
        ASSERT_TRUE(WaitUntil([&] {
            view->page()->runJavaScript(QStringLiteral("!!document.getElementById('web')"),
                                        [&ready](const QVariant& V) { ready = V.toBool(); });
            return ready;
        }));
        // A click() made by script is no user gesture, so without this setting the engine would
        // block the new windows before the dialog saw them.
        view->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
        // The file link goes first: once the web address has arrived, the file link's turn has
        // passed. The 300 ms that follow leave time for a late one, so the exact one-entry list
        // shows it was turned away.
        for (const char* id : {"file", "web"})
            view->page()->runJavaScript(
                QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
        ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }));
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/more")});

        dialog->close();
        EXPECT_TRUE(TNotificationCenter::IsNotificationSuppressed(QStringLiteral("w")));
        EXPECT_FALSE(TNotificationCenter::ShowingForm());
        // deleteLater only posts an event, and no event loop runs here to deliver it, so it is
        // sent by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
    }
    // These hooks outlive the test, and the opener holds a reference to the local list opened.
    SetDesktopUrlOpener(nullptr);
    TNotificationCenter::OnCreateBrowser = nullptr;
    TNotificationCenter::OnNavigateBrowser = nullptr;
}

} // namespace
