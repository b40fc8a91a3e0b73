// The File Explorer's FTP page in the assembled program, against a site held in memory: View >
// File Explorer, the "FTP" button, a site added elsewhere shows in the page's tree, typing part
// of its name and Enter connect it, the remote folder is listed, and a double click on a remote
// file opens it as a remote document whose text the person then sees.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/featureservices.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "remote/filelistview.h"
#include "remote/filexftpview.h"
#include "remote/filexpanel.h"
#include "remote/ftpsettings.h"
#include "remote/tests/support/servedsite.h"
#include "remote/tests/support/transferwait.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<TServedSite>& Served() {
    static auto site = std::make_shared<TServedSite>();
    return site;
}

// The page's worker is made with the panel: its sessions log in to the site in memory.
const bool FactorySet =
    BeforeTestProgram([] { TFilexFtpView::SetSessionFactory(Served()->Factory()); });

} // namespace

TEST(FtpView, TheFtpPageConnectsASiteListsItAndOpensARemoteFile) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    ASSERT_TRUE(FactorySet);
    Served()->With([](TMemorySession& t) {
        t.AddFolder(QStringLiteral("/public_html/img"));
        t.AddFile(QStringLiteral("/public_html/index.php"), "<?php echo 'hello';\n");
        return 0;
    });
    const TFtpSettings saved = FtpSettings;

    ASSERT_TRUE(ClickMenuCommand("ActFileExplorer"));
    TpnFilex* panel = TpnFilex::Instance();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return panel->isVisible(); }));
    panel->cmdFTP->trigger();
    TFilexFtpView* view = panel->FtpView();
    ASSERT_TRUE(SpinUntil([&] { return view->isVisible(); }));
    EXPECT_TRUE(view->FilterBox()->isVisible());
    // Only the page's own toolbar shows: the local folders' one has nothing to act on here.
    const QWidget* localBar = panel->findChild<QWidget*>(QStringLiteral("FilexToolbar"));
    ASSERT_NE(localBar, nullptr);
    EXPECT_FALSE(localBar->isVisible());

    // A site defined elsewhere reaches the page through the program's refresh.
    TFtpSite site;
    site.Name = QStringLiteral("Staging Shop");
    site.Host = QStringLiteral("mem.example");
    site.Username = QStringLiteral("u");
    site.Password = QStringLiteral("secret");
    site.InitialDir = QStringLiteral("/public_html");
    FtpSettings.FtpSites << site;
    RemoteSites().RefreshFtpConnections();

    view->FilterBox()->setFocus();
    TypeText(view->FilterBox(), QStringLiteral("STAGING"));
    QTreeWidget* filtered = view->FilteredConnections();
    ASSERT_TRUE(filtered->isVisible());
    ASSERT_EQ(filtered->topLevelItemCount(), 1);
    EXPECT_EQ(filtered->topLevelItem(0)->text(0), QStringLiteral("Staging Shop"));
    filtered->setFocus();
    filtered->setCurrentItem(filtered->topLevelItem(0));
    PressKey(filtered, Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] {
        return view->Connected() && !view->Busy() &&
               view->ListHelper()->IndexOfName(QStringLiteral("index.php")).isValid();
    }));
    EXPECT_EQ(view->ConName(), QStringLiteral("Staging Shop"));
    EXPECT_TRUE(view->RemoteFileList()->isVisible());
    EXPECT_FALSE(view->FilterBox()->isVisible());

    // A double click on the remote file opens it as a remote document.
    QTreeView* list = view->RemoteFileList();
    const QModelIndex row = view->ListHelper()->IndexOfName(QStringLiteral("index.php"));
    list->scrollTo(row);
    const QPoint at = list->visualRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    const QString name = QStringLiteral("FTP::Staging Shop\\/public_html|index.php");
    ASSERT_TRUE(SpinUntil([&] {
        return ChildFormManager->ActiveChild() && ChildFormManager->ActiveChild()->FName == name;
    }));
    // The file's final line break is kept as it is on a local file, not shown as an empty line.
    EXPECT_EQ(MarkedText(ChildFormManager->ActiveChild()->Editor()).toStdString(),
              "|<?php echo 'hello';");

    view->Action(QStringLiteral("CmdDisconnect"))->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !view->Connected() && view->FilterBox()->isVisible(); }));
    CloseAllTestDocuments();
    FtpSettings = saved;
    RemoteSites().RefreshFtpConnections();
}
