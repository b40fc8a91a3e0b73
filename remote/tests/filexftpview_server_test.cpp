// The File Explorer's FTP view against real servers (vsftpd for FTP, sshd for SFTP), beside real
// document windows: a site of the settings connected through the view's tree, its listing,
// a remote file opened as a document, two files and a folder dropped from the desktop and found
// on the served disk afterwards, and "&Stop" ending a long download.
#include "remote/filexftpview.h"

#include "commands/userprompts.h"
#include "documents/tests/documenttesting.h"
#include "foundation/sysprocs.h"
#include "remote/filelistview.h"
#include "remote/filexpanel.h"
#include "remote/ftpconnections.h"
#include "remote/ftpsettings.h"
#include "remote/ftpthread.h"
#include "remote/publishdialog.h"
#include "remote/tests/support/modalanswers.h"
#include "remote/tests/support/testservers.h"
#include "remote/tests/support/transferwait.h"
#include "remote/tests/support/workerprobe.h"
#include "remote/transferwindow.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace testservers;

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// Transfers are held to 2 MB a second, so a 50 MB download is still running when it is
// stopped; the small files of the other steps are not slowed noticeably.
constexpr qint64 MaxRate = 2 * 1024 * 1024;

std::unique_ptr<TSharedServers>& ServersSlot() {
    static std::unique_ptr<TSharedServers> slot;
    return slot;
}

TSharedServers& Servers() {
    std::unique_ptr<TSharedServers>& slot = ServersSlot();
    if (!slot) {
        qAddPostRoutine([] { ServersSlot().reset(); });
        slot = std::make_unique<TSharedServers>(MaxRate);
    }
    return *slot;
}

class TFtpViewOnServers : public DocumentTest, public ::testing::WithParamInterface<TKind> {
protected:
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        DocumentTest::SetUp();
        Folder = Servers().Folder.get();
        Folder->ClearServed();
        const QString knownHosts = Folder->File(S("known_hosts"));
        const TRemoteSessionFactory factory = [knownHosts](TFtpServerType Type,
                                                           const TRemoteSessionHooks& Hooks) {
            TRemoteSessionHooks hooks = Hooks;
            hooks.KnownHostsFile = knownHosts;
            return MakeRemoteSession(Type, hooks);
        };
        TFilexFtpView::SetSessionFactory(factory);
        SetTransferSessionFactory(factory);
        FSavedSettings = FtpSettings;
        FtpSettings = TFtpSettings();
        const TFtpConnectionData login = Servers().Connection(GetParam().Type);
        FtpSettings.FtpSites << ServedSite(login, Folder->Served());
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::No;
        };
        Panel = std::make_unique<TpnFilex>();
        Panel->resize(400, 700);
        Panel->show();
        // The panel's "FTP" button shows the page.
        Panel->cmdFTP->trigger();
        View = Panel->FtpView();
        ASSERT_TRUE(View->isVisible());
        // The servers' host key is new to the test's own known hosts: trusted once, then
        // remembered for the transfer windows too.
        View->Worker()->OnHostKey = [](const THostKeyQuestion&) { return true; };
    }
    void TearDown() override {
        if (!View)
            return;
        Panel.reset();
        ASSERT_TRUE(TransfersDone());
        TFilexFtpView::SetSessionFactory(nullptr);
        SetTransferSessionFactory({});
        UserPrompts() = TUserPrompts();
        FtpSettings = FSavedSettings;
        DocumentTest::TearDown();
    }
    void Connect() {
        QTreeWidget* tree = View->ConnectionsTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (FtpTreeNodeKind(tree->topLevelItem(i)) == TFtpTreeNode::Connections)
                tree->setCurrentItem(tree->topLevelItem(i)->child(0));
        const int ready = View->ReadyEvents;
        QTest::keyClick(tree, Qt::Key_Return);
        ASSERT_TRUE(
            SpinUntil([&] { return View->ReadyEvents > ready && View->Connected(); }, CommandBound))
            << Messages.join(u'|').toStdString();
    }
    void Go(const std::function<void()>& Step) {
        const int ready = View->ReadyEvents;
        Step();
        ASSERT_TRUE(SpinUntil([&] { return View->ReadyEvents > ready; }, CommandBound));
    }
    bool Listed(const QString& Name) const {
        return View->ListHelper()->IndexOfName(Name).isValid();
    }
    void Select(const QString& Name) {
        const QModelIndex at = View->ListHelper()->IndexOfName(Name);
        ASSERT_TRUE(at.isValid()) << Name.toStdString();
        View->RemoteFileList()->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    }
    static QStringList Documents() {
        QStringList names;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            names << ChildFormManager->GetChild(i)->FName;
        return names;
    }

    TServerFolder* Folder = nullptr;
    TFtpSettings FSavedSettings;
    std::unique_ptr<TpnFilex> Panel;
    TFilexFtpView* View = nullptr;
    QStringList Messages;
};

TEST_P(TFtpViewOnServers, ConnectListOpenAndUploadDroppedFilesAndFolder) {
    ASSERT_TRUE(Folder->WriteServed(S("index.php"), "<?php echo 'served';\n"));
    ASSERT_TRUE(Folder->MakeServedDir(S("img")));
    Connect();
    EXPECT_EQ(View->ConName(), S("Served"));
    EXPECT_EQ(View->Worker()->CurrentDirectory(), Folder->Served());
    EXPECT_TRUE(Listed(S("index.php")));
    EXPECT_TRUE(Listed(S("img")));

    // "&Open Selected": the remote document, named after the site and the folder.
    Select(S("index.php"));
    Go([&] { View->Action(S("CmdFtpOpen"))->trigger(); });
    const QString name = S("FTP::Served\\") + Folder->Served() + S("|index.php");
    ASSERT_TRUE(SpinUntil([&] { return Documents() == QStringList{name}; }));
    EXPECT_EQ(ChildFormManager->GetChild(0)->CrLfText(), S("<?php echo 'served';\r\n"));

    // Two files dropped from the desktop go up at once, into the current folder.
    const QString a = File(S("drop/a.css"), "a { color: red; }\n");
    const QString b = File(S("drop/b.bin"), QByteArray("\x00\x01\xff", 3));
    Go([&] { View->DropLocalPaths({a, b}); });
    ASSERT_TRUE(SpinUntil([&] { return Listed(S("a.css")) && Listed(S("b.bin")); }, CommandBound))
        << Messages.join(u'|').toStdString();
    EXPECT_EQ(Folder->ReadServed(S("a.css")), QByteArray("a { color: red; }\n"));
    EXPECT_EQ(Folder->ReadServed(S("b.bin")), QByteArray("\x00\x01\xff", 3));

    // A dropped folder opens the folder publish dialog with every file ticked; publishing
    // uploads them below the current folder and the view lists the result.
    File(S("site/theme/style.css"), "body {}\n");
    File(S("site/theme/js/app.js"), "run();\n");
    QStringList ticked;
    {
        TModalAnswers answers({[&](QWidget* W) {
            auto* d = qobject_cast<TfmPublishProject*>(W);
            ASSERT_TRUE(d);
            ASSERT_TRUE(SpinUntil([&] { return !d->Listing(); }));
            QStringList bases;
            d->CheckedFiles(ticked, bases);
            QTest::mouseClick(d->PublishButton(), Qt::LeftButton);
        }});
        View->DropLocalPaths({Box.Path(S("docs/site/theme"))});
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(ticked.size(), 2) << ticked.join(u',').toStdString();
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Folder->ReadServed(S("theme/style.css")), QByteArray("body {}\n"));
    EXPECT_EQ(Folder->ReadServed(S("theme/js/app.js")), QByteArray("run();\n"));
    ASSERT_TRUE(SpinUntil([&] { return Listed(S("theme")); }, CommandBound));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

// Only vsftpd holds a transfer to a rate, which keeps the download running until it is stopped.
class TFtpStopOnServer : public TFtpViewOnServers {};

TEST_P(TFtpStopOnServer, StopEndsALongDownload) {
    ASSERT_TRUE(Folder->WriteServed(S("big.bin"), QByteArray(50 * 1024 * 1024, 'z')));
    Connect();
    Select(S("big.bin"));
    const int ready = View->ReadyEvents;
    View->Action(S("CmdFtpOpen"))->trigger();
    ASSERT_TRUE(SpinUntil([&] { return View->Busy(); }, CommandBound));
    EXPECT_TRUE(View->Action(S("CmdFtpStop"))->isEnabled());
    EXPECT_FALSE(View->Action(S("CmdFtpOpen"))->isEnabled());
    View->Action(S("CmdFtpStop"))->trigger();
    ASSERT_TRUE(
        SpinUntil([&] { return View->ReadyEvents > ready || !View->Connected(); }, CommandBound));
    ASSERT_TRUE(SpinUntil([&] { return !View->Busy(); }, CommandBound));
    // Stopped: nothing was opened, no temporary copy is left, and the view can work again.
    EXPECT_TRUE(Documents().isEmpty());
    EXPECT_TRUE(QDir(GetTempDir()).entryList({S("lwftp*")}, QDir::Files).isEmpty());
    EXPECT_FALSE(View->Action(S("CmdFtpStop"))->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Servers, TFtpViewOnServers,
                         ::testing::Values(TKind{"Ftp", fstFTP}, TKind{"Sftp", fstSFTP}),
                         [](const ::testing::TestParamInfo<TKind>& Info) {
                             return std::string(Info.param.Name);
                         });

INSTANTIATE_TEST_SUITE_P(Servers, TFtpStopOnServer, ::testing::Values(TKind{"Ftp", fstFTP}),
                         [](const ::testing::TestParamInfo<TKind>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
