// The Browse FTP window against real servers (vsftpd for FTP, sshd for SFTP, our scripted FTP
// server for hostile listings): a folder uploaded from the local pane and found on the served
// disk, a login stopped half-way that leaves the window idle again, and a hostile listing whose
// skipped names are told once, in one summary, while the rest of the download goes on.
#include "remote/browseftpwindow.h"

#include "commands/userprompts.h"
#include "foundation/sysprocs.h"
#include "remote/filelistview.h"
#include "remote/ftpconnections.h"
#include "remote/ftplocalpane.h"
#include "remote/ftpsettings.h"
#include "remote/ftpthread.h"
#include "remote/projectdialogs.h"
#include "remote/publishdialog.h"
#include "remote/tests/support/modalanswers.h"
#include "remote/tests/support/testservers.h"
#include "remote/tests/support/transferwait.h"
#include "remote/transferwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace testservers;

// Named: the table's files are compiled together.
namespace browseftpservers {

QString Sv(const char* Text) {
    return QString::fromUtf8(Text);
}

std::unique_ptr<TSharedServers>& WindowServersSlot() {
    static std::unique_ptr<TSharedServers> slot;
    return slot;
}

TSharedServers& WindowServers() {
    std::unique_ptr<TSharedServers>& slot = WindowServersSlot();
    if (!slot) {
        qAddPostRoutine([] { WindowServersSlot().reset(); });
        slot = std::make_unique<TSharedServers>();
    }
    return *slot;
}

void WriteLocal(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// The manager window with the site "Served" (the server of the row's kind, starting in the
// served folder) in the settings; every message the person would see is kept.
class TBrowseFtpOnServers : public ::testing::TestWithParam<TKind> {
protected:
    void SetUp() override {
        if (!WindowServers().Reason.isEmpty())
            GTEST_SKIP() << WindowServers().Reason.toStdString();
        ASSERT_TRUE(Local.isValid());
        Folder = WindowServers().Folder.get();
        Folder->ClearServed();
        const QString knownHosts = Folder->File(Sv("known_hosts"));
        const TRemoteSessionFactory factory = [knownHosts](TFtpServerType Type,
                                                           const TRemoteSessionHooks& Hooks) {
            TRemoteSessionHooks hooks = Hooks;
            hooks.KnownHostsFile = knownHosts;
            return MakeRemoteSession(Type, hooks);
        };
        TfrmBrowseFtp::SetSessionFactory(factory);
        SetTransferSessionFactory(factory);
        FSavedSettings = FtpSettings;
        FtpSettings = TFtpSettings();
        FtpSettings.OverwritePrompt = false;
        const TFtpConnectionData login = WindowServers().Connection(GetParam().Type);
        FtpSettings.FtpSites << ServedSite(login, Folder->Served());
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::Ok;
        };
        W = std::make_unique<TfrmBrowseFtp>(fdoManage);
        W->setAttribute(Qt::WA_DeleteOnClose, false);
        W->Worker()->OnHostKey = [](const THostKeyQuestion&) { return true; };
        W->resize(1000, 600);
        W->show();
    }
    void TearDown() override {
        if (!W)
            return;
        W.reset();
        EXPECT_TRUE(TransfersDone());
        TfrmBrowseFtp::SetSessionFactory(nullptr);
        SetTransferSessionFactory({});
        UserPrompts() = TUserPrompts();
        FtpSettings = FSavedSettings;
    }
    // Enter on the site's node, as a person connects.
    void Connect() {
        QTreeWidget* tree = W->ConnectionsTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (FtpTreeNodeKind(tree->topLevelItem(i)) == TFtpTreeNode::Connections)
                tree->setCurrentItem(tree->topLevelItem(i)->child(0));
        const int ready = W->ReadyEvents;
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Return);
        ASSERT_TRUE(SpinUntil([&] { return W->ReadyEvents > ready && W->Connected(); }))
            << Messages.join(u'|').toStdString();
    }
    bool Listed(const QString& Name) const { return W->ListHelper()->IndexOfName(Name).isValid(); }

    TServerFolder* Folder = nullptr;
    QTemporaryDir Local;
    TFtpSettings FSavedSettings;
    std::unique_ptr<TfrmBrowseFtp> W;
    QStringList Messages;
};

// A folder and a file beside it, selected in the local pane and uploaded with "Upload Selected
// Here": the folder publish dialog lists every file ticked, Publish sends them, the served
// folder holds the same tree and bytes, and the window lists the new folder.
TEST_P(TBrowseFtpOnServers, AFolderFromTheLocalPaneGoesUpWithItsTree) {
    const QString base = Local.path() + Sv("/site");
    WriteLocal(base + Sv("/theme/style.css"), "body { margin: 0 }\n");
    WriteLocal(base + Sv("/theme/js/app.js"), QByteArray("run();\r\n\x00\xff", 10));
    WriteLocal(base + Sv("/index.php"), "<?php echo 1;\n");
    Connect();
    ASSERT_TRUE(W->LocalPane()->BrowseTo(base));
    QTreeView* list = W->LocalPane()->FileList();
    list->selectionModel()->clearSelection();
    for (const char* name : {"theme", "index.php"}) {
        const QModelIndex at = W->LocalPane()->Model()->index(base + u'/' + Sv(name));
        ASSERT_TRUE(at.isValid()) << name;
        list->selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList ticked;
    {
        TModalAnswers answers({[&](QWidget* Dialog) {
            auto* d = qobject_cast<TfmPublishProject*>(Dialog);
            ASSERT_TRUE(d);
            ASSERT_TRUE(SpinUntil([&] { return !d->Listing(); }));
            QStringList bases;
            d->CheckedFiles(ticked, bases);
            QTest::mouseClick(d->PublishButton(), Qt::LeftButton);
        }});
        W->Action(Sv("CmdUploadSelectedHere"))->trigger();
        EXPECT_TRUE(answers.Done());
    }
    ticked.sort();
    EXPECT_EQ(ticked, (QStringList{Sv("index.php"), Sv("theme/js/app.js"), Sv("theme/style.css")}));
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Folder->ReadServed(Sv("theme/style.css")), QByteArray("body { margin: 0 }\n"));
    EXPECT_EQ(Folder->ReadServed(Sv("theme/js/app.js")), QByteArray("run();\r\n\x00\xff", 10));
    EXPECT_EQ(Folder->ReadServed(Sv("index.php")), QByteArray("<?php echo 1;\n"));
    ASSERT_TRUE(SpinUntil([&] { return Listed(Sv("theme")); }));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

// Connected, then Quick Connect to a server that never greets: the window is busy with the
// login; Escape stops it, and the window is idle and disconnected, not "Busy..." for good. The
// site connects again afterwards.
TEST_P(TBrowseFtpOnServers, StopDuringALoginThatReplacedAConnectionLeavesTheWindowIdle) {
    Connect();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    {
        TModalAnswers answers({[&](QWidget* Dialog) {
            auto set = [&](const char* Name, const QString& Text) {
                auto* box = Dialog->findChild<QLineEdit*>(Sv(Name));
                ASSERT_TRUE(box) << Name;
                box->setText(Text);
            };
            auto* type = Dialog->findChild<QComboBox*>(Sv("cbxServerType"));
            ASSERT_TRUE(type);
            type->setCurrentIndex(0); // FTP
            set("edHost", Sv("127.0.0.1"));
            set("edPort", QString::number(silent.serverPort()));
            set("edUser", Sv("nobody"));
            set("edPassword", Sv("none"));
            QTest::mouseClick(Dialog->findChild<QPushButton*>(Sv("btnOK")), Qt::LeftButton);
        }});
        W->Action(Sv("CmdQuick"))->trigger();
        ASSERT_TRUE(answers.Done());
    }
    // The old connection's end passes through first ("Disconnected", nothing to stop); the
    // login shows as busy with Stop on.
    ASSERT_TRUE(SpinUntil([&] {
        return W->Busy() && !W->Connected() && W->StatusText() == Sv("Busy...") &&
               W->Action(Sv("CmdStop"))->isEnabled();
    })) << W->StatusText().toStdString();
    W->RemoteList()->setFocus();
    QTest::keyClick(W->RemoteList(), Qt::Key_Escape);
    ASSERT_TRUE(SpinUntil([&] { return !W->Busy(); })) << W->StatusText().toStdString();
    EXPECT_NE(W->StatusText(), Sv("Busy..."));
    EXPECT_FALSE(W->Action(Sv("CmdStop"))->isEnabled());
    EXPECT_FALSE(W->Connected());
    EXPECT_TRUE(W->isVisible());
    EXPECT_TRUE(W->ConnectionsTree()->isVisible());
    Connect();
    EXPECT_EQ(W->CurrentDir(), Folder->Served());
}

INSTANTIATE_TEST_SUITE_P(Servers, TBrowseFtpOnServers,
                         ::testing::Values(TKind{"Ftp", fstFTP}, TKind{"Sftp", fstSFTP}),
                         [](const ::testing::TestParamInfo<TKind>& Info) {
                             return std::string(Info.param.Name);
                         });

// The scripted server's hostile listing, downloaded from the window into the local pane's
// folder: the names that cannot be local files (paths, "..", a CR inside, a name of 4,004
// characters) are skipped and named in one message; the plain files all arrive, none under a
// shortened name.
TEST(BrowseFtpHostileListing, SkippedNamesAreToldOnceAndTheRestArrives) {
    if (!WindowServers().Reason.isEmpty())
        GTEST_SKIP() << WindowServers().Reason.toStdString();
    if (const QString why = TPyFtp::SkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TServerFolder* folder = WindowServers().Folder.get();
    folder->ClearServed();
    TPyFtp server;
    TPyFtpOptions options;
    options.Listing = TPyFtpOptions::Hostile;
    ASSERT_TRUE(server.Start(*folder, options)) << server.Error().toStdString();
    const TFtpSettings saved = FtpSettings;
    FtpSettings = TFtpSettings();
    FtpSettings.OverwritePrompt = false;
    TFtpSite site;
    site.Name = Sv("Hostile");
    site.Host = Sv("127.0.0.1");
    site.Port = server.Port();
    site.Username = QString::fromLatin1(TestUser);
    site.Password = QString::fromLatin1(TestPassword);
    site.ServerType = fstFTP;
    site.Passive = true;
    FtpSettings.FtpSites << site;
    QStringList messages;
    UserPrompts().Ask = [&](const QString&, const QString& Text, QMessageBox::Icon,
                            QMessageBox::StandardButtons) {
        messages << Text;
        return QMessageBox::Ok;
    };
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    {
        TfrmBrowseFtp w(fdoManage);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QTreeWidget* tree = w.ConnectionsTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (FtpTreeNodeKind(tree->topLevelItem(i)) == TFtpTreeNode::Connections)
                tree->setCurrentItem(tree->topLevelItem(i)->child(0));
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Return);
        ASSERT_TRUE(SpinUntil([&] { return w.ReadyEvents > 0 && w.Connected(); }))
            << messages.join(u'|').toStdString();
        ASSERT_TRUE(w.LocalPane()->BrowseTo(local.path()));
        // Everything listed, selected as Ctrl+A does, downloaded into the pane's folder.
        w.RemoteList()->setFocus();
        w.RemoteList()->selectAll();
        const int ready = w.ReadyEvents;
        w.Action(Sv("CmdGet"))->trigger();
        ASSERT_TRUE(SpinUntil([&] { return w.ReadyEvents > ready && !w.Busy(); }));
        QApplication::processEvents();
    }
    FtpSettings = saved;
    UserPrompts() = TUserPrompts();
    // One message for the selected names that cannot be sent at all (the one with a line
    // break), one summary for the rest, found as the worker went through them.
    ASSERT_LE(messages.size(), 2) << messages.join(u'\n').toStdString();
    const QString all = messages.join(u'\n');
    // The CR reaches us as a line break (the server sends listings in text mode): the name is
    // listed with it, whole.
    for (const char* part : {"skipped", "\"cr\\n", "name.txt", "/sub/cr\\n", "(4004 characters)"})
        EXPECT_TRUE(all.contains(Sv(part))) << part << " in " << all.toStdString();
    for (const QString& m : messages)
        EXPECT_TRUE(m.contains(Sv(" skipped: "))) << m.toStdString();
    EXPECT_TRUE(QFileInfo(local.path() + Sv("/good.txt")).isFile());
    EXPECT_TRUE(QFileInfo(local.path() + Sv("/sub/inner.txt")).isFile());
    EXPECT_TRUE(QFileInfo(local.path() + Sv("/sub/after.txt")).isFile());
    // No file under a name cut at its CR, and nothing outside the folder.
    EXPECT_FALSE(QFileInfo::exists(local.path() + Sv("/cr")));
    EXPECT_FALSE(QFileInfo::exists(local.path() + Sv("/sub/cr")));
    for (const std::string& line : FolderSnapshot(local.path(), false))
        EXPECT_EQ(QString::fromStdString(line).indexOf(Sv("..")), -1) << line;
}

} // namespace browseftpservers
