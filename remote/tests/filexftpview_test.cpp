// The File Explorer's FTP view against a site held in memory, beside real document windows: the
// site filter and Enter, what a running command enables (Stop among it), opening remote files
// as documents (the revert question, a legacy-encoded file), remote items dragged onto
// documents, dropped local files, and the local folder that matches a remote one.
#include "remote/filexftpview.h"

#include "commands/userprompts.h"
#include "documents/tests/documenttesting.h"
#include "editor/model/tests/qstringprint.h"
#include "foundation/sysprocs.h"
#include "remote/filelistview.h"
#include "remote/filexpanel.h"
#include "remote/ftpconnections.h"
#include "remote/ftpsettings.h"
#include "remote/ftpthread.h"
#include "remote/tests/support/servedsite.h"
#include "remote/tests/support/transferwait.h"

#include <QAction>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TEST(LocalFolderForRemoteDir, OnlyTheProjectsOwnSiteMapsIntoTheProject) {
    const struct {
        const char* Root;
        const char* FtpFolder;
        const char* ConName;
        const char* Remote;
        const char* Local;
    } Rows[] = {
        {"/srv/p", "FTP::Shop\\/www|", "Shop", "/www", "/srv/p/"},
        {"/srv/p", "FTP::Shop\\/www|", "Shop", "/www/css/img", "/srv/p/css/img/"},
        {"/srv/p", "FTP::Shop\\/www|", "shop", "/www/css", "/srv/p/css/"}, // names ignore case
        {"/srv/p", "FTP::Shop\\/www|", "Shop", "/www2", "/srv/p/"},        // not below /www
        {"/srv/p", "FTP::Shop\\/www|", "Shop", "/", "/srv/p/"},
        // another site, even with the same folders, never lands in the project
        {"/srv/p", "FTP::Shop\\/www|", "Blog", "/www/css", ""},
        {"/srv/p", "FTP::Shop\\/www|", "mem.example:21", "/www", ""},
        {"/srv/p", "FTP::Shop\\/www|", "", "/www", ""},
        // no project, or one without a remote folder
        {"", "FTP::Shop\\/www|", "Shop", "/www", ""},
        {"/srv/p", "", "Shop", "/www", ""},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(std::string(Row.ConName) + " " + Row.Remote);
        EXPECT_EQ(
            LocalFolderForRemoteDir(S(Row.Root), S(Row.FtpFolder), S(Row.ConName), S(Row.Remote)),
            S(Row.Local));
    }
}

TFtpSite SiteNamed(const QString& Name) {
    TFtpSite s;
    s.Name = Name;
    s.Host = S("mem.example");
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

class FilexFtpView : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        FSavedSettings = FtpSettings;
        FtpSettings = TFtpSettings();
        for (const char* name : {"Blog", "Shop", "a=\"b\" SHOP", "<?Shop", "Wiki"})
            FtpSettings.FtpSites << SiteNamed(S(name));
        Served->With([](TMemorySession& t) {
            t.AddFolder(S("/public_html/img"));
            t.AddFile(S("/public_html/index.php"), "<?php echo 1;\n");
            t.AddFile(S("/public_html/photo.jpg"), QByteArray("\xff\xd8\xff\xe0", 4));
            t.AddFile(S("/public_html/latin.txt"), "caf\xe9\n");
            t.AddFile(S("/public_html/big.bin"), QByteArray(64 * 1024, 'x'));
            return 0;
        });
        TFilexFtpView::SetSessionFactory(Served->Factory());
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return Replies.isEmpty() ? QMessageBox::No : Replies.takeFirst();
        };
        Panel = std::make_unique<TpnFilex>();
        Panel->resize(400, 700);
        Panel->show();
        // The panel's "FTP" button shows the page.
        Panel->cmdFTP->trigger();
        View = Panel->FtpView();
        ASSERT_TRUE(View->isVisible());
    }
    void TearDown() override {
        Served->Hold(false);
        Panel.reset();
        TFilexFtpView::SetSessionFactory(nullptr);
        UserPrompts() = TUserPrompts();
        FtpSettings = FSavedSettings;
        AppSettings.AnsiUtf8 = false;
        DocumentTest::TearDown();
    }
    // Connects to the site with this index through the tree, as Enter on its node does.
    void ConnectTo(int SiteIndex) {
        QTreeWidget* tree = View->ConnectionsTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (FtpTreeNodeKind(tree->topLevelItem(i)) == TFtpTreeNode::Connections)
                tree->setCurrentItem(tree->topLevelItem(i)->child(SiteIndex));
        const int ready = View->ReadyEvents;
        QTest::keyClick(tree, Qt::Key_Return);
        ASSERT_TRUE(SpinUntil([&] { return View->ReadyEvents > ready && View->Connected(); }));
    }
    void Go(const std::function<void()>& Step) {
        const int ready = View->ReadyEvents;
        Step();
        ASSERT_TRUE(SpinUntil([&] { return View->ReadyEvents > ready; }));
    }
    void GoTo(const QString& Dir) {
        Go([&] { View->Worker()->ChangeDir(Dir); });
        ASSERT_EQ(View->Worker()->CurrentDirectory(), Dir);
    }
    void SelectNames(const QStringList& Names) {
        QTreeView* list = View->RemoteFileList();
        list->clearSelection();
        for (const QString& Name : Names) {
            const QModelIndex at = View->ListHelper()->IndexOfName(Name);
            ASSERT_TRUE(at.isValid()) << Name.toStdString();
            list->selectionModel()->select(at,
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // The documents open, by name.
    static QStringList Documents() {
        QStringList names;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            names << ChildFormManager->GetChild(i)->FName;
        return names;
    }
    static TChildForm* Document(const QString& Name) {
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            if (ChildFormManager->GetChild(i)->FName == Name)
                return ChildFormManager->GetChild(i);
        return nullptr;
    }
    // Opens the selected remote files with "&Open Selected" and waits for the documents.
    void OpenSelectedNames(const QStringList& Names) {
        SelectNames(Names);
        Go([&] { View->Action(S("CmdFtpOpen"))->trigger(); });
    }
    // Drops a panel item on the editor of Form as a drag from the view does.
    static void DropOn(TChildForm* Form, const QString& Panel, const QString& Item) {
        TEasyEdit& e = *Form->Editor();
        const QPoint px = e.TextToPixelPoint(QPoint(0, 0)) + QPoint(2, 3);
        std::unique_ptr<QMimeData> data(MakePanelDragData(Panel, Item));
        QDragEnterEvent enter(px, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(px), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &drop);
    }

    TFtpSettings FSavedSettings;
    std::shared_ptr<TServedSite> Served = std::make_shared<TServedSite>();
    std::unique_ptr<TpnFilex> Panel;
    TFilexFtpView* View = nullptr;
    QStringList Messages;
    QList<QMessageBox::StandardButton> Replies;
};

// Typing part of a name lists the sites holding it in any letter case, markup-like names
// included; Enter on the one picked connects that site and swaps the panes.
TEST_F(FilexFtpView, FilterListsMatchingSitesAndEnterConnectsThePickedOne) {
    const struct {
        const char* Typed;
        const char* Shown;
    } Rows[] = {
        {"shop", "Shop,a=\"b\" SHOP,<?Shop"},
        {"=\"B\" s", "a=\"b\" SHOP"},
        {"<?SH", "<?Shop"},
        {"WIKI", "Wiki"},
        {"nothing", ""},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Typed);
        View->FilterBox()->clear();
        QTest::keyClicks(View->FilterBox(), S(Row.Typed));
        EXPECT_TRUE(View->FilteredConnections()->isVisible());
        EXPECT_FALSE(View->ConnectionsTree()->isVisible());
        EXPECT_EQ(Texts(*View->FilteredConnections()).join(u','), S(Row.Shown));
    }
    View->FilterBox()->clear();
    EXPECT_FALSE(View->FilteredConnections()->isVisible());
    EXPECT_TRUE(View->ConnectionsTree()->isVisible());

    QTest::keyClicks(View->FilterBox(), S("shop"));
    QTreeWidget* filtered = View->FilteredConnections();
    filtered->setFocus();
    filtered->setCurrentItem(filtered->topLevelItem(2));
    EXPECT_EQ(View->ConnectionsTree()->currentItem()->text(0), S("<?Shop"));
    EXPECT_TRUE(View->Action(S("CmdConnect"))->isEnabled());
    const int ready = View->ReadyEvents;
    QTest::keyClick(filtered, Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return View->ReadyEvents > ready && View->Connected(); }));
    EXPECT_EQ(View->ConName(), S("<?Shop"));
    EXPECT_TRUE(View->RemoteFileList()->isVisible());
    EXPECT_FALSE(View->FilterBox()->isVisible());
    EXPECT_TRUE(View->Action(S("CmdFtpUp"))->isVisible());
    EXPECT_FALSE(View->Action(S("CmdSiteAdd"))->isVisible());
    EXPECT_TRUE(View->ListHelper()->IndexOfName(S("public_html")).isValid());

    // Disconnected, the sites come back with the filter as it was.
    View->Action(S("CmdDisconnect"))->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !View->Connected() && View->FilterBox()->isVisible(); }));
    EXPECT_EQ(Texts(*filtered).join(u','), S("Shop,a=\"b\" SHOP,<?Shop"));
    EXPECT_FALSE(View->Action(S("CmdFtpUp"))->isVisible());
    EXPECT_FALSE(View->Action(S("CmdFtpOpen"))->isEnabled());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// While the worker runs a command the remote commands wait and "&Stop" is the one that works:
// it ends a held download; ready again, everything comes back and Stop goes off.
TEST_F(FilexFtpView, StopIsEnabledWhileBusyAndEndsTheRunningCommand) {
    ConnectTo(1);
    GoTo(S("/public_html"));
    const QStringList waiting = {S("CmdFtpDelete"), S("CmdFtpRename"),  S("CmdFtpRefresh"),
                                 S("CmdFtpPut"),    S("CmdFtpGet"),     S("CmdFtpUp"),
                                 S("CmdFtpOpen"),   S("CmdFtpNewFile"), S("CmdFtpCatDownload")};
    for (const QString& name : waiting)
        EXPECT_TRUE(View->Action(name)->isEnabled()) << name.toStdString();
    EXPECT_FALSE(View->Action(S("CmdFtpStop"))->isEnabled());

    Served->Hold(true);
    SelectNames({S("big.bin")});
    const int ready = View->ReadyEvents;
    View->Action(S("CmdFtpOpen"))->trigger();
    ASSERT_TRUE(SpinUntil([&] { return Served->HeldNow() == 1 && View->Busy(); }));
    EXPECT_TRUE(View->Action(S("CmdFtpStop"))->isEnabled());
    for (const QString& name : waiting)
        EXPECT_FALSE(View->Action(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(View->findChild<QWidget*>(S("StatusPanel"))->isVisible());

    View->Action(S("CmdFtpStop"))->trigger();
    // Stopped: ready again, or (the transfer's connection cut) disconnected.
    ASSERT_TRUE(SpinUntil([&] { return !View->Busy(); }));
    EXPECT_TRUE(View->ReadyEvents > ready || !View->Connected());
    Served->Hold(false);
    // The stopped download opened nothing and left no temporary copy behind.
    EXPECT_TRUE(Documents().isEmpty()) << Documents().join(u',').toStdString();
    EXPECT_TRUE(QDir(GetTempDir()).entryList({S("lwftp*")}, QDir::Files).isEmpty())
        << QDir(GetTempDir()).entryList({S("lwftp*")}, QDir::Files).join(u',').toStdString();
    if (!View->Connected())
        ConnectTo(1);
    EXPECT_FALSE(View->Busy());
    EXPECT_FALSE(View->Action(S("CmdFtpStop"))->isEnabled());
    EXPECT_TRUE(View->Action(S("CmdFtpRefresh"))->isEnabled());
}

// "&Open Selected" opens remote documents under their remote names; one already open asks
// whether to revert: No only brings it forward, Yes gives it the server's text.
TEST_F(FilexFtpView, OpenSelectedOpensRemoteDocumentsAndAsksBeforeReverting) {
    ConnectTo(1);
    GoTo(S("/public_html"));
    const QString name = S("FTP::Shop\\/public_html|index.php");
    OpenSelectedNames({S("index.php")});
    ASSERT_TRUE(SpinUntil([&] { return Documents() == QStringList{name}; }));
    // The file's one final break, as a local file with these bytes reads.
    EXPECT_EQ(Document(name)->CrLfText(), S("<?php echo 1;\r\n"));
    EXPECT_TRUE(Messages.isEmpty());

    Served->With([](TMemorySession& t) {
        t.AddFile(S("/public_html/index.php"), "<?php echo 2;\n");
        return 0;
    });
    Open(Box.Path(S("docs/other.php")));
    const struct {
        QMessageBox::StandardButton Reply;
        const char* Text;
        bool Front;
    } Rows[] = {
        {QMessageBox::No, "<?php echo 1;\r\n", true},
        {QMessageBox::Yes, "<?php echo 2;\r\n", false},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(int(Row.Reply));
        Messages.clear();
        Replies = {Row.Reply};
        ChildFormManager->SetActiveChild(Document(Box.Path(S("docs/other.php"))));
        OpenSelectedNames({S("index.php")});
        ASSERT_TRUE(SpinUntil([&] { return !Messages.isEmpty(); }));
        EXPECT_TRUE(Messages[0].contains(S("is already open"))) << Messages[0].toStdString();
        EXPECT_EQ(Documents().size(), 2);
        EXPECT_EQ(Document(name)->CrLfText(), S(Row.Text));
        if (Row.Front) {
            EXPECT_EQ(ChildFormManager->ActiveChild()->FName, name);
        }
    }
}

// A file that is not UTF-8 opens in the legacy code page, or as UTF-8 without a byte-order mark
// when "AnsiUtf8" is on.
TEST_F(FilexFtpView, LegacyEncodedFileOpensAsUtf8WithAnsiUtf8) {
    ConnectTo(1);
    GoTo(S("/public_html"));
    const QString name = S("FTP::Shop\\/public_html|latin.txt");
    for (const bool ansiUtf8 : {false, true}) {
        SCOPED_TRACE(ansiUtf8);
        AppSettings.AnsiUtf8 = ansiUtf8;
        OpenSelectedNames({S("latin.txt")});
        ASSERT_TRUE(SpinUntil([&] { return Document(name) != nullptr; }));
        TChildForm* f = Document(name);
        EXPECT_EQ(f->CrLfText(), S("caf\u00e9\r\n"));
        ASSERT_TRUE(f->TextEncoding);
        EXPECT_EQ(f->TextEncoding->IsSingleByte(), !ansiUtf8);
        if (ansiUtf8) {
            EXPECT_EQ(f->TextEncoding->EncodingName(), NoBOMUtf8Encoding()->EncodingName());
        }
        CloseAll();
    }
}

// A remote image dropped on a page becomes an img tag without a size (the file is not here),
// on a script its bare name; a folder from the tree its absolute path.
TEST_F(FilexFtpView, RemoteItemsDroppedOnDocuments) {
    ConnectTo(1);
    GoTo(S("/public_html/img"));
    GoTo(S("/public_html"));
    const struct {
        const char* Document;
        const char* Panel;
        const char* Selected; // a list name, or a tree folder
        const char* Inserted;
    } Rows[] = {
        {"page.html", "FileExplorerFtp", "photo.jpg", "<img src=\"photo.jpg\" alt=\"\">"},
        {"code.js", "FileExplorerFtp", "photo.jpg", "photo.jpg"},
        {"page2.html", "FileExplorerFtp", "index.php", "index.php"},
        {"tree.html", "FileExplorerFtpTree", "/public_html/img/", "/public_html/img"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Document);
        TChildForm* f = Open(Box.Path(S("docs/") + S(Row.Document)), QString());
        ChildFormManager->SetActiveChild(f);
        if (S(Row.Panel) == QLatin1String("FileExplorerFtp")) {
            SelectNames({S(Row.Selected)});
        } else {
            // The tree node of that folder, found by its path.
            QTreeView* tree = View->RemoteFolderTree();
            QModelIndex at;
            std::function<void(const QModelIndex&)> find = [&](const QModelIndex& Parent) {
                for (int r = 0; r < tree->model()->rowCount(Parent); ++r) {
                    const QModelIndex i = tree->model()->index(r, 0, Parent);
                    if (i.data(TRemoteFolderTreeModel::PathRole).toString() == S(Row.Selected))
                        at = i;
                    find(i);
                }
            };
            find(QModelIndex());
            ASSERT_TRUE(at.isValid());
            tree->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        }
        DropOn(f, S(Row.Panel), S(Row.Selected));
        // An empty document still ends in its line breaks.
        EXPECT_EQ(f->CrLfText().trimmed(), S(Row.Inserted));
    }
}

// Two files dropped from the desktop go up at once; a dropped folder while disconnected does
// nothing.
TEST_F(FilexFtpView, DroppedFilesAreUploadedIntoTheCurrentFolder) {
    const QString a = File(S("drop/a.css"), "a{}");
    const QString b = File(S("drop/b.js"), "b();");
    View->DropLocalPaths({Box.Path(S("docs/drop"))});
    EXPECT_TRUE(Messages.isEmpty());
    ConnectTo(1);
    GoTo(S("/public_html"));
    Go([&] { View->DropLocalPaths({a, b}); });
    ASSERT_TRUE(SpinUntil([&] { return View->ListHelper()->IndexOfName(S("b.js")).isValid(); }));
    EXPECT_EQ(Served->With([](TMemorySession& t) { return t.Bytes(S("/public_html/a.css")); }),
              QByteArray("a{}"));
    EXPECT_EQ(Served->With([](TMemorySession& t) { return t.Bytes(S("/public_html/b.js")); }),
              QByteArray("b();"));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

} // namespace
