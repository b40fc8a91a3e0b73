// The Plugins dialog's gallery page on the real engine, the gallery a loopback page served by
// php -S: the page gets the installed plug-ins in its query, a ".zip" download is installed only
// after the question, a ".ZIP" download is deleted and not installed, and a pop-up window goes
// to the desktop's browser.
#include "commands/userprompts.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginsdialog.h"
#include "shell/appfolders.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVariant>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

quint16 FreeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// An archive built with Python's zipfile: Files name=content, at the archive's top level.
bool MakeZip(const QString& Zip, const QStringList& Files) {
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                    "    for f in sys.argv[2:]:\n"
                                    "        n, c = f.split('=', 1)\n"
                                    "        z.writestr(n, c.replace('\\\\n', '\\n'))\n"),
                     Zip};
    args += Files;
    QProcess python;
    python.start(QStringLiteral("python3"), args);
    return python.waitForFinished(30000) && python.exitCode() == 0 && QFileInfo::exists(Zip);
}

// The gallery: the page shows its query in its title and links the archives for download.
class PluginGalleryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Root = new QTemporaryDir;
        const QString root = Root->path() + QLatin1Char('/');
        // The private temporary folder, where the downloads go, of this program alone.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("runtime")));
        QDir().mkpath(root + QStringLiteral("runtime"));
        // The per-user folders, where the gallery's archives are installed, in it too.
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(var, QFile::encodeName(root + QStringLiteral("user/") + QLatin1String(var)));
        PortableMode = false;
        InitAppFolders();
        QFile::setPermissions(root + QStringLiteral("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteFile(root + QStringLiteral("site/gallery.php"),
                  "<?php $i = $_GET['installed'] ?? ''; ?><!DOCTYPE html>\n"
                  "<html><head><title>installed=<?= htmlspecialchars($i) ?></title></head>\n"
                  "<body><a id=\"zip\" href=\"Gallery.zip\" download>zip</a>\n"
                  "<a id=\"upper\" href=\"Upper.ZIP\" download>ZIP</a></body></html>\n");
        const QStringList files{
            QStringLiteral("plugin.ini=[Quillmere Larkwell Plugin]\\nname=From Gallery\\n"
                           "version=1.0\\nauthor=Gallery Maker\\nenabled=1\\n"),
            QStringLiteral("init.js=var loaded = true;\\n")};
        ZipsMade = MakeZip(root + QStringLiteral("site/Gallery.zip"), files) &&
                   MakeZip(root + QStringLiteral("site/Upper.ZIP"), files);
        Port = FreeLoopbackPort();
        Server = new QProcess;
        Server->setProgram(QStringLiteral("php"));
        Server->setArguments({QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(Port),
                              QStringLiteral("-t"), root + QStringLiteral("site")});
        Server->start();
        if (!Server->waitForStarted())
            return;
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, Port);
            if (probe.waitForConnected(100)) {
                ServerUp = true;
                break;
            }
            if (Server->waitForFinished(50))
                break;
        }
    }
    static void TearDownTestSuite() {
        if (Server) {
            Server->terminate();
            Server->waitForFinished(5000);
        }
        delete Server;
        Server = nullptr;
        delete Root;
        Root = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(ZipsMade) << "python3 could not build the archives";
        ASSERT_TRUE(ServerUp) << "php -S did not start";
        strURLPluginGallery = QStringLiteral("http://127.0.0.1:%1/gallery.php").arg(Port);
        FOldAsk = UserPrompts().Ask;
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Asked << Caption + QStringLiteral(" | ") + Text;
            return Answer;
        };
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
    }
    void TearDown() override {
        UserPrompts().Ask = FOldAsk;
        SetDesktopUrlOpener(nullptr);
        strURLPluginGallery.clear();
        UnloadAllPlugins();
    }

    // The dialog on its gallery page, the page loaded; false when it did not load.
    bool OpenGallery(TfmPlugins& Dialog) {
        Dialog.show();
        Dialog.PageControl->setCurrentWidget(Dialog.tsBrowser);
        if (!Dialog.WebkitBrowser)
            return false;
        return QTest::qWaitFor(
            [&Dialog] {
                return Dialog.WebkitBrowser->title().startsWith(QLatin1String("installed="));
            },
            60000);
    }

    // Script's answer in the dialog's page, polled until true; false when it never was.
    static bool PageSays(TfmPlugins& Dialog, const QString& Script) {
        return QTest::qWaitFor(
            [&] {
                // Shared: an answer later than the wait still has somewhere to go.
                const auto answer = std::make_shared<int>(-1);
                Dialog.WebkitBrowser->page()->runJavaScript(
                    Script, [answer](const QVariant& V) { *answer = V.toBool() ? 1 : 0; });
                (void)QTest::qWaitFor([&answer] { return *answer >= 0; }, 5000);
                return *answer == 1;
            },
            30000);
    }

    // Clicks the link Id and waits until the dialog is done with the download; the path the
    // file was saved under. A ".zip" download loads the gallery again: with Reloads, this also
    // waits for the new page, so that the next click meets a whole document.
    static QString DownloadLink(TfmPlugins& Dialog, const char* Id, bool Reloads = false) {
        const QString link = QStringLiteral("document.getElementById('%1')").arg(QLatin1String(Id));
        EXPECT_TRUE(PageSays(Dialog, QStringLiteral("!!") + link)) << Id;
        // Marks this document; the reloaded one has no mark.
        Dialog.WebkitBrowser->page()->runJavaScript(QStringLiteral("window.galleryOld = true"));
        QString saved;
        QWebEngineDownloadRequest* download = nullptr;
        const auto connection = QObject::connect(
            Dialog.WebkitBrowser->page()->profile(), &QWebEngineProfile::downloadRequested,
            [&](QWebEngineDownloadRequest* D) {
                download = D;
                saved = QDir(D->downloadDirectory()).filePath(D->downloadFileName());
            });
        Dialog.WebkitBrowser->page()->runJavaScript(link + QStringLiteral(".click()"));
        const bool finished =
            QTest::qWaitFor([&] { return download && download->isFinished(); }, 60000);
        QObject::disconnect(connection);
        EXPECT_TRUE(finished) << Id;
        if (finished) {
            EXPECT_EQ(download->state(), QWebEngineDownloadRequest::DownloadCompleted) << Id;
        }
        // The installing runs queued after the engine's notice, and deletes the download.
        EXPECT_TRUE(QTest::qWaitFor([&saved] { return !QFileInfo::exists(saved); }, 10000)) << Id;
        if (Reloads) {
            EXPECT_TRUE(PageSays(Dialog, QStringLiteral("!window.galleryOld && !!") + link)) << Id;
        }
        return saved;
    }

    static QTemporaryDir* Root;
    static QProcess* Server;
    static quint16 Port;
    static bool ServerUp;
    static bool ZipsMade;
    QStringList Asked;
    QStringList Opened;
    QMessageBox::StandardButton Answer = QMessageBox::No;
    decltype(UserPrompts().Ask) FOldAsk;
};

QTemporaryDir* PluginGalleryTest::Root = nullptr;
QProcess* PluginGalleryTest::Server = nullptr;
quint16 PluginGalleryTest::Port = 0;
bool PluginGalleryTest::ServerUp = false;
bool PluginGalleryTest::ZipsMade = false;

// The page is asked for with the installed plug-ins, as the query the server received shows.
TEST_F(PluginGalleryTest, ThePageGetsTheInstalledPlugins) {
    const QString plugins = Root->path() + QStringLiteral("/installed/");
    WriteFile(plugins + QStringLiteral("a/plugin.ini"),
              "[Quillmere Larkwell Plugin]\nname=Name\nversion=1.2\nenabled=0\n");
    WriteFile(plugins + QStringLiteral("a/init.js"), "");
    WriteFile(plugins + QStringLiteral("b/plugin.ini"),
              "[Quillmere Larkwell Plugin]\nname=Plain\nenabled=0\n");
    WriteFile(plugins + QStringLiteral("b/init.js"), "");
    LoadPlugin(plugins + QStringLiteral("a/"), false, true);
    LoadPlugin(plugins + QStringLiteral("b/"), false, true);
    TfmPlugins dialog;
    ASSERT_TRUE(OpenGallery(dialog));
    EXPECT_EQ(dialog.WebkitBrowser->title(), QStringLiteral("installed=Name[1.2],Plain"));
    // The browser is made once; a later visit loads the address again.
    QWebEngineView* browser = dialog.WebkitBrowser;
    dialog.PageControl->setCurrentWidget(dialog.tsInstalled);
    dialog.PageControl->setCurrentWidget(dialog.tsBrowser);
    EXPECT_EQ(dialog.WebkitBrowser, browser);
}

// An archive whose name ends in upper-case ".ZIP" is deleted unopened: no question, nothing
// installed, nothing left in the temporary folder.
TEST_F(PluginGalleryTest, AnUpperCaseZipDownloadIsDeletedNotInstalled) {
    TfmPlugins dialog;
    ASSERT_TRUE(OpenGallery(dialog));
    const QString saved = DownloadLink(dialog, "upper");
    EXPECT_TRUE(saved.startsWith(GetTempDir())) << saved.toStdString();
    EXPECT_TRUE(saved.endsWith(QLatin1String("/Upper.ZIP"))) << saved.toStdString();
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(saved).absolutePath()));
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'\n').toStdString();
    EXPECT_TRUE(PluginInfos().empty());
}

// A ".zip" download asks with the plug-in's name, version and author; No leaves nothing, Yes
// installs it, lists it and shows the gallery again with it among the installed. The download
// is deleted either way.
TEST_F(PluginGalleryTest, AZipDownloadIsInstalledAfterTheQuestion) {
    ASSERT_TRUE(PluginsFolder().startsWith(Root->path()));
    TfmPlugins dialog;
    ASSERT_TRUE(OpenGallery(dialog));
    Answer = QMessageBox::No;
    const QString refused = DownloadLink(dialog, "zip", true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Asked.isEmpty(); }, 10000));
    EXPECT_TRUE(Asked[0].contains(QLatin1String("From Gallery"))) << Asked[0].toStdString();
    EXPECT_TRUE(Asked[0].contains(QLatin1String("1.0"))) << Asked[0].toStdString();
    EXPECT_TRUE(Asked[0].contains(QLatin1String("Gallery Maker"))) << Asked[0].toStdString();
    EXPECT_TRUE(PluginInfos().empty());
    EXPECT_FALSE(QFileInfo::exists(PluginsFolder() + QStringLiteral("Gallery")));
    EXPECT_FALSE(QFileInfo::exists(refused));

    Asked.clear();
    Answer = QMessageBox::Yes;
    const QString taken = DownloadLink(dialog, "zip", true);
    ASSERT_TRUE(QTest::qWaitFor([] { return !PluginInfos().empty(); }, 10000));
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(PluginInfos()[0].Name, QStringLiteral("From Gallery"));
    EXPECT_NE(PluginInfos()[0].PS, nullptr);
    EXPECT_TRUE(QFileInfo::exists(PluginsFolder() + QStringLiteral("Gallery/init.js")));
    ASSERT_EQ(dialog.PluginList->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.PluginList->topLevelItem(0)->text(0), QStringLiteral("From Gallery"));
    EXPECT_FALSE(QFileInfo::exists(taken));
    EXPECT_TRUE(QTest::qWaitFor(
        [&dialog] {
            return dialog.WebkitBrowser->title() == QLatin1String("installed=From Gallery[1.0]");
        },
        30000))
        << dialog.WebkitBrowser->title().toStdString();
}

// A page's new window opens in the desktop's browser, not in the dialog.
TEST_F(PluginGalleryTest, APopupGoesToTheDesktopBrowser) {
    TfmPlugins dialog;
    ASSERT_TRUE(OpenGallery(dialog));
    const QString target = QStringLiteral("http://127.0.0.1:%1/elsewhere.html").arg(Port);
    dialog.WebkitBrowser->page()->runJavaScript(
        QStringLiteral("window.open('%1', '_blank')").arg(target));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Opened.isEmpty(); }, 30000));
    EXPECT_EQ(Opened, QStringList{target});
    EXPECT_TRUE(dialog.WebkitBrowser->url().toString().contains(QLatin1String("gallery.php")));
}

} // namespace
