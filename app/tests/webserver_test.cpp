// The built-in web server in the assembled program: its window reached from the Preferences
// and started and stopped there, a saved PHP page previewed through it in split view, the
// current project's folders served, and the debugger's Stop ending a script that runs.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/debugcommands.h"
#include "commands/preferencesdialog.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "platform/qmlistview.h"
#include "preview/childformpreview.h"
#include "preview/webpreview.h"
#include "remote/projectrecord.h"
#include "search/outputpanel.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"
#include "webserver/cgirunner.h"
#include "webserver/webserverform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

void WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(Name.left(Name.lastIndexOf(u'/')));
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// A port nobody holds now, below the range the system hands out to outgoing connections: one
// picked there can be taken by a client of another test before the server binds it, and the
// server then asks, in a box no scenario answers, whether to move to the next one.
quint16 FreePort() {
    for (int tries = 0; tries < 200; ++tries) {
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32000));
        QTcpServer probe;
        if (port != DefaultWebServerPort && probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// An address asked for as a browser asks (no proxy: the server is on this machine); the reply
// once it has finished.
struct TFetch {
    QNetworkAccessManager Manager;
    QNetworkReply* Reply = nullptr;
    explicit TFetch(const QString& Url) {
        Manager.setProxy(QNetworkProxy::NoProxy);
        Reply = Manager.get(QNetworkRequest(QUrl(Url)));
    }
    bool Wait() {
        return WaitUntil([this] { return Reply->isFinished(); }, 30000);
    }
    int Status() const {
        return Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

QByteArray FetchBody(const QString& Url, int* Status = nullptr) {
    TFetch f(Url);
    if (!f.Wait())
        return "(no answer)";
    if (Status)
        *Status = f.Status();
    return f.Reply->readAll();
}

class WebServerScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScenarioSkipReason().isEmpty());
        CloseAllTestDocuments();
        AppSettings.UseWebServer = true;
        // A port nobody holds: stored before the window is made, or put into its box.
        const quint16 port = FreePort();
        if (TfmWebServer* w = WebServerWindow()) {
            if (w->Running())
                w->StartStop();
            w->edPort->setText(QString::number(port));
        } else {
            TRegistryAPI store;
            ASSERT_TRUE(
                store.OpenKey(L1("\\Software\\Quillmere Works\\Common\\BuiltInWebServer\\"), true));
            store.WriteInteger(L1("Port"), port);
        }
    }
    void TearDown() override {
        CloseAllTestDocuments();
        QApplication::setActiveWindow(&TestProgram().Window());
        QCoreApplication::processEvents();
    }
};

} // namespace

// Preferences, the Script Preview page, "Web Server Settings...": the server's window comes up
// over them; Start and Stop change its caption and the server with it.
TEST_F(WebServerScenario, ThePreferencesButtonShowsTheWindowWhereStartAndStopWork) {
    QStringList captions;
    QString sessionPage;
    bool windowSeen = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr);
        preferences->SelectPage(L1("Preview - Script Preview"));
        auto* button = preferences->findChild<QPushButton*>(L1("btnWebServerSettings"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        AnswerNextModal([&](QWidget* Shown) {
            auto* w = qobject_cast<TfmWebServer*>(Shown);
            ASSERT_NE(w, nullptr);
            windowSeen = true;
            EXPECT_EQ(w->parentWidget(), &TestProgram().Window());
            captions << w->windowTitle();
            QTest::mouseClick(w->btnStartStop, Qt::LeftButton);
            captions << w->windowTitle();
            EXPECT_FALSE(w->edPort->isEnabled());
            int status = 0;
            sessionPage = QString::fromUtf8(
                FetchBody(QStringLiteral("http://localhost:%1/sessions").arg(w->Port()), &status));
            EXPECT_EQ(status, 200);
            QTest::mouseClick(w->btnStartStop, Qt::LeftButton);
            captions << w->windowTitle();
            EXPECT_TRUE(w->edPort->isEnabled());
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        preferences->reject();
    });
    QAction* preferences = TestProgram().Actions().Action(L1("ActPreferences"));
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    ASSERT_TRUE(WaitUntil([] { return !TfmPreferences::Instance(); }));
    EXPECT_TRUE(windowSeen);
    EXPECT_EQ(captions,
              QStringList({L1("Built-in Web Server - Stopped"), L1("Built-in Web Server - Running"),
                           L1("Built-in Web Server - Stopped")}));
    EXPECT_TRUE(sessionPage.contains(L1("<title>Virtual folder</title>")))
        << sessionPage.toStdString();
    ASSERT_NE(WebServerWindow(), nullptr);
    EXPECT_FALSE(WebServerWindow()->Running());
    EXPECT_FALSE(WebServerWindow()->isVisible());
}

// A saved PHP page shown in split view: the preview loads the page's address on the built-in
// server (started for it), and what comes back is the script's output, not the notice that a
// server page cannot be shown as a file.
TEST_F(WebServerScenario, ASavedPhpPageInSplitViewIsRunThroughTheServer) {
    const QString file = TestHome() + L1("/web site/caf\u00e9/hello page.php");
    WriteBytes(file, "<?php echo \"Hello \".(6*7); ?>\n");
    TChildFormPreview* preview = PreviewInMode(file, tabVSplitPreview);
    ASSERT_NE(preview, nullptr);

    TfmWebServer* w = WebServerWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Running());
    const QString expected =
        QStringLiteral("http://localhost:%1/~").arg(w->Port()) +
        QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/"));
    const QString location = QUrl(preview->GetPreviewLocation()).toString(QUrl::FullyEncoded);
    EXPECT_EQ(location, expected);
    EXPECT_FALSE(location.endsWith(L1("preview.htm")));

    // What the page shows, and what the address gives anyone who asks for it.
    QString shown;
    bool done = false;
    preview->Engine().View()->page()->runJavaScript(
        L1("document.body ? document.body.innerText : ''"), [&](const QVariant& V) {
            shown = V.toString();
            done = true;
        });
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_EQ(shown.trimmed(), L1("Hello 42"));
    int status = 0;
    EXPECT_EQ(FetchBody(location, &status).trimmed(), QByteArray("Hello 42"));
    EXPECT_EQ(status, 200);
}

// The current project's whole folder is served, not only the folder of a page previewed: a
// page in a sub-folder reaches the project's style sheets. Before the project is current the
// same address is refused.
TEST_F(WebServerScenario, TheCurrentProjectsFoldersAreServed) {
    TLarkwell& window = TestProgram().Window();
    const QString root = TestHome() + L1("/projects/shop");
    WriteBytes(root + L1("/css/site.css"), "p { color: red }\n");
    {
        QFile f(ProjectsIniFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Shop]\nRootFolder=%1\nFileTypes=*.*\n").arg(root).toUtf8());
    }
    ASSERT_TRUE(window.OnEnsureWebServer && window.OnEnsureWebServer(true));
    const QString css = QStringLiteral("http://localhost:%1/~").arg(WebServerWindow()->Port()) +
                        QFileInfo(root).absoluteFilePath() + L1("/css/site.css");
    int status = 0;
    FetchBody(css, &status);
    EXPECT_EQ(status, 403);
    window.SwitchProject(L1("Shop"));
    EXPECT_EQ(FetchBody(css, &status), QByteArray("p { color: red }\n"));
    EXPECT_EQ(status, 200);
    window.SwitchProject(QString());
    QFile::remove(ProjectsIniFile());
    window.cbxProjects()->clear();
}

// The debugger's Stop while a script runs (no line shown): the script's run ends and the page
// gets the server's "terminated" answer.
TEST_F(WebServerScenario, TheDebuggersStopEndsARunningScript) {
    const QString file = TestHome() + L1("/slow/wait.php");
    WriteBytes(file, "<?php sleep(600); echo 'late';\n");
    TLarkwell& window = TestProgram().Window();
    ASSERT_TRUE(window.OnEnsureWebServer && window.OnEnsureWebServer(true));
    TFetch page(window.OnGetWebServerUrl(file));
    TidCGIRunner* runner = WebServerWindow()->CGIRunner();
    ASSERT_TRUE(WaitUntil([&] { return runner->RunningCount() == 1; }, 30000));
    ASSERT_TRUE(DebugCommandHooks().StopWebServerScript);
    DebugCommandHooks().StopWebServerScript();
    ASSERT_TRUE(page.Wait());
    EXPECT_EQ(page.Status(), 500);
    EXPECT_TRUE(page.Reply->readAll().contains("Process is terminated."));
    // The answer goes out as the process group is killed; the run counts until it is reaped.
    EXPECT_TRUE(WaitUntil([&] { return runner->RunningCount() == 0; }, 30000));
}

// A page whose script dies of a fatal error: the browser gets the empty 500 the interpreter
// answers, and the Output panel shows the message with the script and its line as a link; a
// double click on the link opens the script with the caret on that line.
TEST_F(WebServerScenario, AFatalErrorShowsInTheOutputPanelWithALinkToItsLine) {
    const QString file = TestHome() + L1("/errors/broken page.php");
    WriteBytes(file, "<?php\n"
                     "// Nothing defines the function called below.\n"
                     "echo 'started';\n"
                     "call_to_a_missing_function();\n");
    TLarkwell& window = TestProgram().Window();
    ASSERT_TRUE(window.OnEnsureWebServer && window.OnEnsureWebServer(true));
    int status = 0;
    const QByteArray body = FetchBody(window.OnGetWebServerUrl(file), &status);
    EXPECT_EQ(status, 500);
    EXPECT_FALSE(body.contains("Content-type")) << body.constData();

    const QString script = QFileInfo(file).canonicalFilePath();
    QTreeWidgetItem* row = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            TpnOutput* output = TpnOutput::Instance();
            if (!output)
                return false;
            QTreeWidget* list = output->lvOutput();
            for (int i = 0; i < list->topLevelItemCount() && !row; ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                if (item->text(1).contains(L1("call_to_a_missing_function")))
                    row = item;
            }
            return row != nullptr;
        },
        30000));
    TpnOutput* output = TpnOutput::Instance();
    EXPECT_TRUE(output->isVisible());
    EXPECT_EQ(row->text(0), L1("broken page.php:4"));
    EXPECT_EQ(row->data(0, TpnOutput::FileLinkRole).toString(), script);
    EXPECT_EQ(row->data(0, TQmListView::ImageIndexRole).toInt(), int(TpnOutput::imgError));
    EXPECT_TRUE(row->text(1).startsWith(L1("PHP Fatal error:"))) << row->text(1).toStdString();

    QTreeWidget* list = output->lvOutput();
    list->setCurrentItem(row);
    list->scrollToItem(row);
    const QPoint at = list->visualItemRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(WaitUntil([&] {
        TChildForm* active = ChildFormManager->ActiveChild();
        return active && QFileInfo(active->FName).canonicalFilePath() == script;
    }));
    TCustomEasyEdit* editor = GetActiveEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CurrentPosition().y(), 3);
}

// The default port held by another program: a PHP page previewed in split view is served on the
// next free port, taken without a question or an error box; the window shows that port while it
// runs and the default again once stopped.
TEST_F(WebServerScenario, TheDefaultPortTakenServesThePreviewOnTheNextFreePort) {
    QStringList messages;
    SetErrorMessageHandler([&](TMessageKind, const QString& Caption, const QString& Text) {
        messages << Caption + L1(": ") + Text;
    });
    EnsureWebServer(false, &TestProgram().Window());
    TfmWebServer* w = WebServerWindow();
    ASSERT_NE(w, nullptr);
    w->edPort->setText(QString::number(DefaultWebServerPort));
    // Held here, unless another program holds it already: taken either way.
    QTcpServer other;
    other.listen(QHostAddress::LocalHost, DefaultWebServerPort);
    QTcpServer probe;
    ASSERT_FALSE(probe.listen(QHostAddress::LocalHost, DefaultWebServerPort));

    const QString file = TestHome() + L1("/taken port/page.php");
    WriteBytes(file, "<?php echo \"Served \".(6*7); ?>\n");
    TChildFormPreview* preview = PreviewInMode(file, tabVSplitPreview);
    ASSERT_NE(preview, nullptr);
    SetErrorMessageHandler(nullptr);

    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_TRUE(w->Running());
    EXPECT_NE(w->Port(), DefaultWebServerPort);
    EXPECT_EQ(w->edPort->text(), QString::number(w->Port()));
    const QUrl location(preview->GetPreviewLocation());
    EXPECT_EQ(location.port(), w->Port());
    EXPECT_FALSE(location.toString().endsWith(L1("preview.htm")));
    int status = 0;
    EXPECT_EQ(FetchBody(location.toString(QUrl::FullyEncoded), &status).trimmed(),
              QByteArray("Served 42"));
    EXPECT_EQ(status, 200);
    w->StartStop();
    EXPECT_EQ(w->edPort->text(), QString::number(DefaultWebServerPort));
}

// A port the person chose, held by another program: Start in the window asks in words whether
// to use the next free port; Yes starts it there, No leaves it stopped, and no raw error shows.
TEST_F(WebServerScenario, AChosenPortTakenOffersTheNextFreePortInWords) {
    QStringList messages;
    SetErrorMessageHandler([&](TMessageKind, const QString& Caption, const QString& Text) {
        messages << Caption + L1(": ") + Text;
    });
    EnsureWebServer(false, &TestProgram().Window());
    TfmWebServer* w = WebServerWindow();
    ASSERT_NE(w, nullptr);
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const quint16 port = other.serverPort();
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        w->edPort->setText(QString::number(port));
        QString asked;
        AnswerQuestion(yes ? QMessageBox::Yes : QMessageBox::No, &asked);
        QTest::mouseClick(w->btnStartStop, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }));
        EXPECT_TRUE(asked.startsWith(
            QStringLiteral("Port %1 is in use by another program.\n\nStart the web server on port ")
                .arg(port)))
            << asked.toStdString();
        EXPECT_EQ(w->Running(), yes);
        EXPECT_EQ(w->windowTitle(),
                  yes ? L1("Built-in Web Server - Running") : L1("Built-in Web Server - Stopped"));
        if (yes) {
            EXPECT_GT(w->Port(), port);
            EXPECT_TRUE(asked.contains(QString::number(w->Port())));
            int status = 0;
            FetchBody(QStringLiteral("http://localhost:%1/sessions").arg(w->Port()), &status);
            EXPECT_EQ(status, 200);
            w->StartStop();
        }
    }
    SetErrorMessageHandler(nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// A page elsewhere reaching the server through a name of its own that resolves to 127.0.0.1 is
// refused; the same page asked for by this machine's names is served, and so by a name the
// person added in the window.
TEST_F(WebServerScenario, AForeignHostIsRefusedAndLoopbackNamesAreServed) {
    const QString file = TestHome() + L1("/hosts/page.php");
    WriteBytes(file, "<?php echo 'page';\n");
    TLarkwell& window = TestProgram().Window();
    ASSERT_TRUE(window.OnEnsureWebServer && window.OnEnsureWebServer(true));
    TfmWebServer* w = WebServerWindow();
    const QUrl address(window.OnGetWebServerUrl(file));
    const auto askAs = [&](const QByteArray& Host) {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(address);
        request.setRawHeader("Host", Host);
        QNetworkReply* reply = manager.get(request);
        WaitUntil([&] { return reply->isFinished(); }, 30000);
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    const QByteArray port = ":" + QByteArray::number(w->Port());
    EXPECT_EQ(askAs("localhost" + port), 200);
    EXPECT_EQ(askAs("127.0.0.1" + port), 200);
    EXPECT_EQ(askAs("[::1]" + port), 200);
    EXPECT_EQ(askAs("rebound.example" + port), 421);
    // Added in the window (while stopped), and saved with its settings.
    w->StartStop();
    w->edHosts->setText(L1("shop.test, rebound.example"));
    w->StartStop();
    ASSERT_TRUE(w->Running());
    EXPECT_EQ(askAs("rebound.example" + port), 200);
    EXPECT_EQ(askAs("other.example" + port), 421);
    w->StartStop();
    w->edHosts->clear();
}
