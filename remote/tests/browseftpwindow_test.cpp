// The Browse FTP window against a site held in memory: the remote history, the path bar's
// links, the remote bookmarks and the connections filter, first as tables on their rules, then
// in a connected window where the person moves through folders, adds bookmarks and filters the
// site list; and open mode's results for two picked files.
#include "remote/browseftpwindow.h"

#include "commands/userprompts.h"
#include "editor/model/tests/qstringprint.h"
#include "remote/filelistview.h"
#include "remote/ftpconnections.h"
#include "remote/ftplocalpane.h"
#include "remote/ftpsettings.h"
#include "remote/ftpthread.h"
#include "remote/tests/support/servedsite.h"
#include "remote/tests/support/siteworker.h"
#include "remote/tests/support/transferwait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TEST(RemoteHistory, VisitsBackAndForward) {
    // Each step: an action ("visit <server> <dir>", "back", "forward"), then the list, the
    // index and whether Back and Forward are possible.
    const struct {
        const char* Step;
        const char* Items;
        int Index;
        bool Back, Forward;
    } Rows[] = {
        {"visit s1 /", "/", 0, false, false},
        {"visit s1 /a", "/,/a", 1, true, false},
        {"visit s1 /a", "/,/a", 1, true, false}, // a refresh adds nothing
        {"visit s1 /a/b", "/,/a,/a/b", 2, true, false},
        {"back", "/,/a,/a/b", 1, true, true},
        {"visit s1 /a", "/,/a,/a/b", 1, true, true}, // arriving where Back went keeps Forward
        {"forward", "/,/a,/a/b", 2, true, false},
        {"back", "/,/a,/a/b", 1, true, true},
        {"visit s1 /c", "/,/a,/c", 2, true, false}, // a new folder drops /a/b
        {"back", "/,/a,/c", 1, true, true},
        {"back", "/,/a,/c", 0, false, true},
        {"back", "/,/a,/c", 0, false, true},          // nothing before the first
        {"visit s2 /home", "/home", 0, false, false}, // another server starts afresh
    };
    TRemoteHistory H;
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Step);
        const QStringList step = S(Row.Step).split(u' ');
        if (step[0] == QLatin1String("visit"))
            H.Visit(step[1], step[2]);
        else if (step[0] == QLatin1String("back"))
            H.Back();
        else
            H.Forward();
        EXPECT_EQ(H.Items.join(u','), S(Row.Items));
        EXPECT_EQ(H.Index, Row.Index);
        EXPECT_EQ(H.CanBack(), Row.Back);
        EXPECT_EQ(H.CanForward(), Row.Forward);
    }
}

TEST(RemotePathBar, ItemsAndLinksNeverBeginWithTwoSlashes) {
    const struct {
        const char* Dir;
        const char* Items; // caption=link, comma separated
    } Rows[] = {
        {"/", "srv=/"},
        {"/www", "srv=/,www=/www"},
        {"/www/css", "srv=/,www=/www,css=/www/css"},
        {"/www/css/", "srv=/,www=/www,css=/www/css"},
        {"//www", "srv=/,www=/www"},
        {"", "srv=/"},
        {"home/u", "srv=/home,u=/home/u"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Dir);
        QStringList got;
        for (const auto& [caption, link] : RemotePathBarItems(S("srv"), S(Row.Dir))) {
            EXPECT_FALSE(link.startsWith(QLatin1String("//")));
            got << caption + u'=' + link;
        }
        EXPECT_EQ(got.join(u','), S(Row.Items));
    }
}

TEST(RemoteBookmarks, AddKeepsPlacesAndStoredFormDropsEmptyEntries) {
    const struct {
        const char* Stored;
        const char* Add;
        const char* After;
        const char* Written;
    } Rows[] = {
        {"", "/www", "/www", "/www"},
        {"/a|/b", "/c", "/a,/b,/c", "/a|/b|/c"},
        {"/a|/b|/c", "/a", "/a,/b,/c", "/a|/b|/c"}, // already listed: keeps its place
        {"|/a||/b|", "/b", "/a,/b", "/a|/b"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Stored);
        QStringList list = SplitRemoteBookmarks(S(Row.Stored));
        AddRemoteBookmark(list, S(Row.Add));
        EXPECT_EQ(list.join(u','), S(Row.After));
        EXPECT_EQ(JoinRemoteBookmarks(list), S(Row.Written));
    }
}

TFtpSite Site(const char* Name, const QString& Host = S("mem.example")) {
    TFtpSite s;
    s.Name = S(Name);
    s.Host = Host;
    s.Port = 21;
    s.Username = S("u");
    s.Password = S("secret");
    return s;
}

QStringList Texts(const QTreeWidget& List) {
    QStringList out;
    for (int i = 0; i < List.topLevelItemCount(); ++i)
        out << List.topLevelItem(i)->text(0);
    return out;
}

TEST(FtpConnectionsFilter, SitesWhoseNamesHoldTheTextInAnyCase) {
    TFtpSettings settings;
    for (const char* name : {"Shop", "old shop", "Blog", "SHOPPING", "Wiki"})
        settings.FtpSites << Site(name);
    QTreeWidget tree;
    QTreeWidget filtered;
    FillFtpConnectionsTree(&tree, settings, nullptr);
    const struct {
        const char* Text;
        bool Shown;
        const char* Sites;
        const char* Indexes;
    } Rows[] = {
        {"", false, "", ""},
        {"shop", true, "Shop,old shop,SHOPPING", "0,1,3"},
        {"SHOP", true, "Shop,old shop,SHOPPING", "0,1,3"},
        {"b", true, "Blog", "2"},
        {"Quick", true, "", ""}, // the root nodes are never listed
        {"zzz", true, "", ""},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Text);
        EXPECT_EQ(FilterFtpConnections(&tree, &filtered, S(Row.Text)), Row.Shown);
        EXPECT_EQ(Texts(filtered).join(u','), S(Row.Sites));
        QStringList indexes;
        for (int i = 0; i < filtered.topLevelItemCount(); ++i)
            indexes << QString::number(filtered.topLevelItem(i)->data(0, Qt::UserRole + 7).toInt());
        EXPECT_EQ(indexes.join(u','), S(Row.Indexes));
    }
}

class BrowseFtpWindow : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = FtpSettings;
        FtpSettings = TFtpSettings();
        FtpSettings.FtpSites << Site("Blog") << Site("Shop") << Site("Old Shop");
        FtpSettings.FtpSites[1].RemoteBookmarks = S("/www|");
        Served->With([](TMemorySession& t) {
            t.AddFolder(S("/www/css"));
            t.AddFolder(S("/www2"));
            t.AddFolder(S("/blog"));
            t.AddFile(S("/www/a.php"), "<?php a");
            t.AddFile(S("/www/b.php"), "<?php bb");
            t.AddFile(S("/www/c.php"), "<?php ccc");
            return 0;
        });
        TfrmBrowseFtp::SetSessionFactory(Served->Factory());
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::Yes;
        };
    }
    void TearDown() override {
        Served->Hold(false);
        TfrmBrowseFtp::SetSessionFactory(nullptr);
        UserPrompts() = TUserPrompts();
        FtpSettings = FSaved;
    }
    // Connects the window to the site named Name by the tree, as Enter on its node does.
    static void ConnectTo(TfrmBrowseFtp& W, int SiteIndex) {
        QTreeWidget* tree = W.ConnectionsTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (FtpTreeNodeKind(tree->topLevelItem(i)) == TFtpTreeNode::Connections)
                tree->setCurrentItem(tree->topLevelItem(i)->child(SiteIndex));
        const int ready = W.ReadyEvents;
        W.ConnectSelected();
        ASSERT_TRUE(SpinUntil([&] { return W.ReadyEvents > ready && W.Connected(); }));
    }
    static void Go(TfrmBrowseFtp& W, const std::function<void()>& Step, const QString& Dir) {
        const int ready = W.ReadyEvents;
        Step();
        ASSERT_TRUE(SpinUntil([&] { return W.ReadyEvents > ready; }));
        EXPECT_EQ(W.CurrentDir(), Dir);
    }
    // Selects the listed entries of these names, as a Ctrl+click on each does.
    static void SelectNames(TfrmBrowseFtp& W, const QStringList& Names) {
        W.RemoteList()->clearSelection();
        for (const QString& Name : Names) {
            const QModelIndex at = W.ListHelper()->IndexOfName(Name);
            ASSERT_TRUE(at.isValid()) << Name.toStdString();
            W.RemoteList()->selectionModel()->select(at, QItemSelectionModel::Select |
                                                             QItemSelectionModel::Rows);
        }
    }

    TFtpSettings FSaved;
    std::shared_ptr<TServedSite> Served = std::make_shared<TServedSite>();
    QStringList Messages;
};

TEST_F(BrowseFtpWindow, HistoryPathBarAndBookmarksOfAConnectedManager) {
    TfrmBrowseFtp W(fdoManage);
    W.show();
    // The manager shows the local pane beside the remote side.
    EXPECT_TRUE(W.LocalPane()->isVisible());
    ConnectTo(W, 1);
    EXPECT_EQ(W.FConName, S("Shop"));
    // Without a project the local side lists the home folder, not the file system's root as
    // its one item.
    EXPECT_EQ(W.LocalPane()->CurrentFolder(), QDir::homePath());
    EXPECT_EQ(W.RemoteBookmarks, QStringList{S("/www")});
    EXPECT_TRUE(W.windowTitle().endsWith(S(" - mem.example")));

    Go(
        W, [&] { W.ChangeRemoteDir(S("/www")); }, S("/www"));
    Go(
        W, [&] { W.ChangeRemoteDir(S("css")); }, S("/www/css"));
    EXPECT_EQ(W.PathBarLinks(), (QStringList{S("/"), S("/www"), S("/www/css")}));
    Go(
        W, [&] { W.Action(S("CmdRemoteBack"))->trigger(); }, S("/www"));
    EXPECT_EQ(W.RemoteHistory.Items, (QStringList{S("/"), S("/www"), S("/www/css")}));
    EXPECT_TRUE(W.Action(S("CmdRemoteForward"))->isEnabled());
    Go(
        W, [&] { W.ChangeRemoteDir(S("/blog")); }, S("/blog"));
    EXPECT_EQ(W.RemoteHistory.Items, (QStringList{S("/"), S("/www"), S("/blog")}));
    EXPECT_FALSE(W.Action(S("CmdRemoteForward"))->isEnabled());
    // Backspace in the list goes up.
    W.RemoteList()->setFocus();
    Go(
        W, [&] { QTest::keyClick(W.RemoteList(), Qt::Key_Backspace); }, S("/"));

    // The bookmark of the current folder goes last and is stored with the site; again, it keeps
    // its place.
    W.Action(S("CmdRemoteBookmarkAdd"))->trigger();
    Go(
        W, [&] { W.ChangeRemoteDir(S("/www")); }, S("/www"));
    W.Action(S("CmdRemoteBookmarkAdd"))->trigger();
    EXPECT_EQ(W.RemoteBookmarks, (QStringList{S("/www"), S("/")}));
    EXPECT_EQ(FtpSettings.FtpSites[1].RemoteBookmarks, S("/www|/"));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

TEST_F(BrowseFtpWindow, FilterListsMatchingSitesAndConnectsThroughThem) {
    TfrmBrowseFtp W(fdoManage);
    W.show();
    EXPECT_TRUE(W.FilterBox()->isVisible());
    QTest::keyClicks(W.FilterBox(), S("shop"));
    EXPECT_TRUE(W.FilteredConnections()->isVisible());
    EXPECT_FALSE(W.ConnectionsTree()->isVisible());
    EXPECT_EQ(Texts(*W.FilteredConnections()), (QStringList{S("Shop"), S("Old Shop")}));
    // Picking the second selects its site in the tree, and connecting takes that site's name.
    W.FilteredConnections()->setCurrentItem(W.FilteredConnections()->topLevelItem(1));
    EXPECT_EQ(W.ConnectionsTree()->currentItem()->text(0), S("Old Shop"));
    const int ready = W.ReadyEvents;
    W.Action(S("CmdConnect"))->trigger();
    ASSERT_TRUE(SpinUntil([&] { return W.ReadyEvents > ready; }));
    EXPECT_EQ(W.FConName, S("Old Shop"));
    EXPECT_FALSE(W.FilterBox()->isVisible());
    // Disconnected, the filtered list comes back as it was.
    W.Action(S("CmdDisconnect"))->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !W.Connected() && W.StatusText() == S("Disconnected"); }));
    EXPECT_TRUE(W.FilterBox()->isVisible());
    EXPECT_EQ(Texts(*W.FilteredConnections()), (QStringList{S("Shop"), S("Old Shop")}));
    W.FilterBox()->clear();
    EXPECT_FALSE(W.FilteredConnections()->isVisible());
}

TEST_F(BrowseFtpWindow, OpenModeGivesRemoteNamesAndCopiesInOrder) {
    TfrmBrowseFtp W(fdoOpen);
    W.show();
    EXPECT_FALSE(W.LocalPane()->isVisible());
    ConnectTo(W, 1);
    Go(
        W, [&] { W.ChangeRemoteDir(S("/www")); }, S("/www"));
    // Nothing picked: only a beep, the window stays.
    W.OpenOk();
    EXPECT_EQ(W.result(), 0);
    EXPECT_FALSE(W.FWaiting);
    SelectNames(W, {S("c.php"), S("a.php")});
    W.FileNameBox()->setText(S("a.php"));
    QTest::mouseClick(W.OkButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return W.result() == QDialog::Accepted; }));
    // Listed order (by name), not the order of the clicks.
    EXPECT_EQ(W.FGetFiles, (QStringList{S("FTP::Shop\\/www|a.php"), S("FTP::Shop\\/www|c.php")}));
    ASSERT_EQ(W.FTempFiles.size(), 2);
    const QByteArray want[] = {"<?php a", "<?php ccc"};
    for (int i = 0; i < 2; ++i) {
        QFile f(W.FTempFiles[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), want[i]);
    }
}

TEST_F(BrowseFtpWindow, SaveModeRefusesNamesWithASlashAndFolderModeAsksForTheCurrentOne) {
    {
        TfrmBrowseFtp W(fdoSave);
        W.FText = S("<?php saved");
        W.show();
        ConnectTo(W, 1);
        Go(
            W, [&] { W.ChangeRemoteDir(S("/www")); }, S("/www"));
        W.FileNameBox()->setText(S("sub/x.php"));
        W.OpenOk();
        EXPECT_EQ(Messages, QStringList{S("Please specify a valid filename.")});
        EXPECT_FALSE(W.FWaiting);
        W.FileNameBox()->setText(S("x.php"));
        W.OpenOk();
        ASSERT_TRUE(SpinUntil([&] { return W.result() == QDialog::Accepted; }));
        EXPECT_EQ(W.FName, S("FTP::Shop\\/www|x.php"));
        EXPECT_EQ(Served->With([](TMemorySession& t) { return t.Bytes(S("/www/x.php")); }),
                  QByteArray("<?php saved"));
        EXPECT_EQ(Served->With([](TMemorySession& t) { return t.Bytes(S("/sub/x.php")); }),
                  QByteArray());
    }
    Messages.clear();
    const struct {
        const char* Typed;
        QMessageBox::StandardButton Answer;
        const char* Name; // empty: the window stays open
        int Questions;
    } Rows[] = {
        {"", QMessageBox::No, "", 1},
        {"", QMessageBox::Yes, "FTP::Shop\\/www|", 1},
        {"css", QMessageBox::Yes, "FTP::Shop\\/www/css|", 0},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Typed);
        int questions = 0;
        UserPrompts().Ask = [&](const QString&, const QString& Text, QMessageBox::Icon,
                                QMessageBox::StandardButtons) {
            ++questions;
            EXPECT_EQ(Text, S("Nothing is selected. Would you like to use the current "
                              "directory /www?"));
            return Row.Answer;
        };
        TfrmBrowseFtp W(fdoFolders);
        W.show();
        ConnectTo(W, 1);
        Go(
            W, [&] { W.ChangeRemoteDir(S("/www")); }, S("/www"));
        // The list shows folders only.
        for (int i = 0; i < W.ListHelper()->RowCount(); ++i)
            EXPECT_TRUE(W.ListHelper()->ItemAtRow(i)->IsDirectory() ||
                        W.ListHelper()->ItemAtRow(i)->Name == QLatin1String(".."));
        W.FileNameBox()->setText(S(Row.Typed));
        QTest::mouseClick(W.OkButton(), Qt::LeftButton);
        EXPECT_EQ(questions, Row.Questions);
        EXPECT_EQ(W.result() == QDialog::Accepted, *Row.Name != 0);
        EXPECT_EQ(W.FName, S(Row.Name));
    }
}

// Escape is "&Stop" while a command runs; in the idle manager window it does nothing at all (the
// window stays, and so does its connection); in a modal window it is Cancel, and the window's
// place is kept for the next one, as after any other way of closing it.
TEST_F(BrowseFtpWindow, EscapeStopsACommandKeepsTheManagerAndCancelsADialogInItsPlace) {
    {
        TfrmBrowseFtp W(fdoManage);
        W.show();
        ConnectTo(W, 1);
        Go(
            W, [&] { W.ChangeRemoteDir(S("/www")); }, S("/www"));
        W.RemoteList()->setFocus();
        QTest::keyClick(W.RemoteList(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(W.isVisible());
        EXPECT_TRUE(W.Connected());
        EXPECT_EQ(W.CurrentDir(), S("/www"));

        // A download held at its start: Escape stops it, and the window is idle again.
        Served->Hold(true);
        SelectNames(W, {S("a.php")});
        W.Action(S("OpenSelectedModless"))->trigger();
        ASSERT_TRUE(SpinUntil([&] { return Served->HeldNow() == 1 && W.Busy(); }));
        QTest::keyClick(W.RemoteList(), Qt::Key_Escape);
        ASSERT_TRUE(SpinUntil([&] { return !W.Busy(); }));
        EXPECT_TRUE(W.isVisible());
        EXPECT_FALSE(W.Action(S("CmdStop"))->isEnabled());
        EXPECT_NE(W.StatusText(), S("Busy..."));
        Served->Hold(false);
    }
    const QRect placed(40, 30, 700, 480);
    {
        TfrmBrowseFtp W(fdoOpen);
        W.show();
        ConnectTo(W, 1);
        W.setGeometry(placed);
        QApplication::processEvents();
        QTest::keyClick(W.RemoteList(), Qt::Key_Escape);
        EXPECT_EQ(W.result(), QDialog::Rejected);
        EXPECT_FALSE(W.isVisible());
    }
    TfrmBrowseFtp next(fdoOpen);
    next.show();
    QApplication::processEvents();
    EXPECT_EQ(next.size(), placed.size());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// A server message far wider than the screen: the status line shows what fits, with the whole
// text in its tool tip, and the window does not grow.
TEST_F(BrowseFtpWindow, ALongStatusTextIsCutAndTheWindowKeepsItsWidth) {
    TfrmBrowseFtp W(fdoManage);
    W.resize(800, 500);
    W.show();
    ConnectTo(W, 1);
    const int width = W.width();
    const QString missing = S("/") + QString(3000, u'x');
    // What the window shows while the error box is up.
    QString status, tip, shown;
    int widthThen = 0;
    int hintThen = 0;
    UserPrompts().Ask = [&](const QString&, const QString& Text, QMessageBox::Icon,
                            QMessageBox::StandardButtons) {
        Messages << Text;
        status = W.StatusText();
        tip = W.StatusLine()->toolTip();
        shown = W.StatusLine()->text();
        widthThen = W.width();
        hintThen = W.minimumSizeHint().width();
        return QMessageBox::Ok;
    };
    Go(
        W, [&] { W.ChangeRemoteDir(missing); }, S("/"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(status.contains(missing)) << status.size();
    EXPECT_EQ(tip, status);
    EXPECT_LT(shown.size(), 500);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(widthThen, width);
    EXPECT_LT(hintThen, W.screen()->availableGeometry().width());
}

// The text of the size column in the row of Name; empty when the window does not list it.
QString SizeShown(TfrmBrowseFtp& W, const QString& Name) {
    const QModelIndex at = W.ListHelper()->IndexOfName(Name);
    return at.isValid() ? at.siblingAtColumn(flcSize).data().toString() : QString();
}

// A file saved over the one the window lists, through another worker of the program (as the
// editor's save or the File Explorer's upload does): the window lists its folder again and
// shows the new size; a folder inside an uploaded one is listed again too.
TEST_F(BrowseFtpWindow, AFileSavedThroughAnotherWorkerShowsItsNewSize) {
    TfrmBrowseFtp W(fdoManage);
    W.show();
    ConnectTo(W, 1);
    Go(
        W, [&] { W.ChangeRemoteDir(S("/www")); }, S("/www"));
    ASSERT_EQ(SizeShown(W, S("a.php")), S("7 b"));

    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString saved = local.filePath(S("a.php"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();
    TSiteWorker other(Served);
    // The person answers the overwrite question of the save with Yes.
    other.T.OnOverwrite = [](const QString&, TFtpOverwriteAction& Action, bool& ForAll,
                             const QString&, const QString&) {
        Action = foaOverwrite;
        ForAll = true;
    };
    ConnectLikeThread(other.T, *W.Worker());
    ASSERT_TRUE(other.Run([&] { other.T.Connect(); }));
    ASSERT_TRUE(other.Run([&] { other.T.PutFile(saved, S("/www/a.php"), true); }));
    ASSERT_TRUE(other.Errors.isEmpty()) << other.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(SpinUntil([&] { return SizeShown(W, S("a.php")) == S("2.93 KB"); }))
        << SizeShown(W, S("a.php")).toStdString();

    // A folder uploaded from the parent of the one the window shows: its files' sizes are new
    // too.
    Served->With([](TMemorySession& t) {
        t.AddFile(S("/www/css/site.css"), "b{}");
        return 0;
    });
    Go(
        W, [&] { W.ChangeRemoteDir(S("css")); }, S("/www/css"));
    ASSERT_EQ(SizeShown(W, S("site.css")), S("3 b"));
    ASSERT_TRUE(QDir(local.path()).mkdir(S("css")));
    QFile css(local.filePath(S("css/site.css")));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write(QByteArray(1500, 'y'));
    css.close();
    ASSERT_TRUE(other.Run([&] {
        other.T.PutFilesAndDirs({local.filePath(S("css/site.css"))}, {S("css/site.css")}, true);
    }));
    ASSERT_TRUE(other.Errors.isEmpty()) << other.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(SpinUntil([&] { return SizeShown(W, S("site.css")) == S("1.46 KB"); }))
        << SizeShown(W, S("site.css")).toStdString();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Which windows a write concerns: the same login's folder that holds a written path, or a
// folder inside a written one; never a neighbour whose name only starts the same, nor another
// login, port or protocol.
TEST(RemoteWriteNotice, TouchesTheFoldersOfTheSameLogin) {
    TRemoteWriteNotice notice;
    notice.Server = S("Host.example");
    notice.Port = 21;
    notice.Username = S("u");
    notice.ServerType = fstFTPSExplicit;
    notice.Paths = {S("/www/a.php"), S("/site")};
    TFtpConnectionData same;
    same.Server = S("host.example");
    same.Port = 21;
    same.Username = S("u");
    same.ServerType = fstFTP;
    struct Row {
        const char* Folder;
        bool Touched;
    };
    const Row rows[] = {{"/www", true},   {"/www/", true},     {"/", true},
                        {"/site", true},  {"/site/css", true}, {"/site/a/b", true},
                        {"/www2", false}, {"/sitemap", false}, {"/www/css", false},
                        {"", false}};
    for (const Row& row : rows)
        EXPECT_EQ(notice.Touches(same, S(row.Folder)), row.Touched) << row.Folder;
    TFtpConnectionData other = same;
    other.Username = S("v");
    EXPECT_FALSE(notice.Touches(other, S("/www")));
    other = same;
    other.Port = 2121;
    EXPECT_FALSE(notice.Touches(other, S("/www")));
    other = same;
    other.ServerType = fstSFTP;
    EXPECT_FALSE(notice.Touches(other, S("/www")));
}

// "200.00 MB" and the widest sizes fit their column, in the window's font and in a larger one
// set later: the text between the cell's margins is no wider than the column.
TEST_F(BrowseFtpWindow, TheSizeColumnFitsItsWidestText) {
    Served->With([](TMemorySession& t) {
        TRemoteFileItem big;
        big.Name = S("backup.zip");
        big.Size = 200LL * 1048576;
        t.AddListedOnly(S("/www"), big);
        TRemoteFileItem widest;
        widest.Name = S("dump.sql");
        widest.Size = 1073741823; // "1024.00 MB"
        t.AddListedOnly(S("/www"), widest);
        return 0;
    });
    TfrmBrowseFtp W(fdoManage);
    W.show();
    ConnectTo(W, 1);
    Go(
        W, [&] { W.ChangeRemoteDir(S("/www")); }, S("/www"));
    ASSERT_EQ(SizeShown(W, S("backup.zip")), S("200.00 MB"));
    ASSERT_EQ(SizeShown(W, S("dump.sql")), S("1024.00 MB"));
    QTreeView* list = W.RemoteList();
    const auto fits = [&](const QString& Name) {
        const int margins =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        const int text = QFontMetrics(list->font()).horizontalAdvance(SizeShown(W, Name));
        const int column = list->header()->sectionSize(flcSize);
        EXPECT_LE(text + margins, column)
            << Name.toStdString() << " at " << list->font().pointSizeF();
    };
    fits(S("backup.zip"));
    fits(S("dump.sql"));
    QFont larger = W.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    W.setFont(larger);
    QApplication::processEvents();
    ASSERT_EQ(list->font().pointSizeF(), larger.pointSizeF());
    fits(S("backup.zip"));
    fits(S("dump.sql"));
}

} // namespace
