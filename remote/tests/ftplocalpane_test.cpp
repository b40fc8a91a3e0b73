// The Browse FTP window's local pane and what moves between its two halves, run as the window
// runs them: a real pane over a temporary folder, a worker logged in to a site held in memory
// with its listing shown in a real list, and every question answered in the person's place.
// What is checked is what lies on disk and on the site afterwards, and what the person saw.
#include "remote/ftplocalpane.h"
#include "remote/ftppanetransfers.h"

#include "commands/userprompts.h"
#include "editor/model/tests/qstringprint.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "remote/bookmarkeditor.h"
#include "remote/filelistview.h"
#include "remote/ftpsettings.h"
#include "remote/projectdialogs.h"
#include "remote/remotetypes.h"
#include "remote/tests/support/siteworker.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

QByteArray ReadAll(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Path.toStdString();
    file.write(Bytes);
}

// Every file below Root with its bytes, "name=bytes", sorted.
QStringList FilesBelow(const QString& Root) {
    QStringList out;
    QDirIterator it(Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << QDir(Root).relativeFilePath(path) + u'=' + QString::fromUtf8(ReadAll(path));
    }
    out.sort();
    return out;
}

// A site held in memory and a local folder that mirrors part of it:
//   site:  /www (index.php, a.txt, b.txt, css/, js/, img/, sub/x.txt), /www2/
//   local: <root>/www (css/, js/, up1.txt, up2.txt, folder/inner.txt), <root>/www2/
// The worker is logged in at /www with its listing shown; the pane shows <root>/www. The
// settings store, the FTP settings and the pane's settings are the test's own.
class FtpLocalPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        FOldRegistry = RegistryFileName;
        FOldFolder = SettingsFileFolder;
        RegistryFileName = Root.filePath(S(".settings/registry.dat"));
        SettingsFileFolder = Root.filePath(S(".settings")) + u'/';
        FOldSettings = AppSettings;
        FtpSettings = TFtpSettings();

        Served->With([](TMemorySession& t) {
            t.AddFile(S("/www/index.php"), "<?php echo 1;");
            t.AddFile(S("/www/a.txt"), "a");
            t.AddFile(S("/www/b.txt"), "bb");
            t.AddFolder(S("/www/css"));
            t.AddFolder(S("/www/js"));
            t.AddFolder(S("/www/img"));
            t.AddFolder(S("/www/sub"));
            t.AddFile(S("/www/sub/x.txt"), "x");
            t.AddFolder(S("/www2"));
            return 0;
        });
        for (const char* folder : {"www/css", "www/js", "www2"})
            ASSERT_TRUE(QDir(Root.path()).mkpath(S(folder)));
        WriteFile(Local(S("www/up1.txt")), "one");
        WriteFile(Local(S("www/up2.txt")), "two\n");
        WriteFile(Local(S("www/folder/inner.txt")), "in");

        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Asked << Text;
            EXPECT_EQ(Caption, AppTitle);
            return Answers.empty() ? QMessageBox::Ok : Answers.takeFirst();
        };
        UserPrompts().Input = [this](const QString& Caption, const QString& Prompt,
                                     QString& Value) {
            Prompted << Caption + u'|' + Prompt;
            if (Inputs.empty() || !Inputs.front()) {
                if (!Inputs.empty())
                    Inputs.pop_front();
                return false;
            }
            Value = *Inputs.front();
            Inputs.pop_front();
            return true;
        };
        UserPrompts().Exec = [this](QDialog& Dialog) {
            Dialog.show();
            if (DialogStep)
                DialogStep(Dialog);
            if (Dialog.isVisible())
                Dialog.reject();
            return Dialog.result();
        };
        // A folder question would stop the test: downloads into the shown pane never ask.
        ProjectDialogHooks().BrowseFolder = [this](QString&, const QString& Title, bool) {
            Asked << S("folder question: ") + Title;
            return false;
        };

        Pane.resize(500, 600);
        Pane.show();
        ASSERT_TRUE(Pane.BrowseTo(Local(S("www"))));

        TFtpConnectionData login;
        login.Server = S("example");
        login.Port = 21;
        login.ServerType = fstFTP;
        login.Username = S("u");
        Worker->T.SetConnection(login);
        Worker->T.SetInitialDirectory(S("/www"));
        ASSERT_TRUE(Worker->Run([&] { Worker->T.Connect(); }));
        ASSERT_TRUE(Worker->T.Connected());
        List.resize(600, 400);
        List.show();
        ShowListing();
    }
    void TearDown() override {
        UserPrompts() = TUserPrompts();
        ProjectDialogHooks() = TProjectDialogHooks();
        AppSettings = FOldSettings;
        FtpSettings = TFtpSettings();
        RegistryFileName = FOldRegistry;
        SettingsFileFolder = FOldFolder;
    }

    QString Local(const QString& Relative) const { return Root.filePath(Relative); }

    // The window's answer to a finished command: the folder listed again and shown.
    void ShowListing() {
        ASSERT_TRUE(Worker->Run([&] { Worker->T.List(); }));
        Lists.PopulateList(Worker->T.FileList());
    }
    void SelectRemote(const QStringList& Names) {
        QItemSelectionModel* selection = List.selectionModel();
        selection->clearSelection();
        for (const QString& name : Names) {
            const QModelIndex index = Lists.IndexOfName(name);
            ASSERT_TRUE(index.isValid()) << name.toStdString();
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    void SelectLocal(const QStringList& Names) {
        Pane.FileList()->selectionModel()->clearSelection();
        for (const QString& name : Names) {
            const QModelIndex index = Pane.Model()->index(Local(S("www/") + name));
            ASSERT_TRUE(index.isValid()) << name.toStdString();
            Pane.FileList()->selectionModel()->select(index, QItemSelectionModel::Select |
                                                                 QItemSelectionModel::Rows);
        }
    }
    QStringList SitePaths() {
        return Served->With([](TMemorySession& t) { return t.Paths(); });
    }
    QByteArray SiteBytes(const QString& Path) {
        return Served->With([&](TMemorySession& t) { return t.Bytes(Path); });
    }

    QTemporaryDir Root;
    TFtpLocalPane Pane;
    std::shared_ptr<TServedSite> Served = std::make_shared<TServedSite>();
    std::unique_ptr<TSiteWorker> Worker = std::make_unique<TSiteWorker>(Served);
    QTreeView List;
    TFileListViewHelper Lists{&List};
    QStringList Asked, Prompted;
    QList<QMessageBox::StandardButton> Answers;
    std::deque<std::optional<QString>> Inputs;
    std::function<void(QDialog&)> DialogStep;

private:
    QString FOldRegistry, FOldFolder;
    TAppSettings FOldSettings;
};

} // namespace

// ---- the pane's share of the window ---------------------------------------------------------

TEST(FtpPaneShare, StoredShareIsClampedAndTheSplitterWritesItBack) {
    const struct {
        int Setting;
        double Share;
        int Width; // of a window 1004 wide with a 4-pixel splitter
    } cases[] = {
        {2, 0.05, 50},   {5, 0.05, 50},   {50, 0.5, 500},    {95, 0.95, 950},
        {99, 0.95, 950}, {-10, 0.05, 50}, {1000, 0.95, 950},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        EXPECT_DOUBLE_EQ(LocalPaneShareOfSetting(c.Setting), c.Share);
        EXPECT_EQ(LocalPaneWidth(LocalPaneShareOfSetting(c.Setting), 1004, 4), c.Width);
        // Moving the splitter back to that width gives the clamped setting.
        EXPECT_EQ(LocalPaneSharePercent(c.Width, 1004, 4), int(c.Share * 100 + 0.5));
    }
    EXPECT_EQ(LocalPaneSharePercent(333, 1004, 4), 33);
}

// ---- folders --------------------------------------------------------------------------------

TEST(FtpPaneFolders, WithinComparesWholePathPieces) {
    const struct {
        const char* Folder;
        const char* Base;
        bool Within;
    } cases[] = {
        {"/www", "/www", true},      {"/www/", "/www", true},
        {"/www/css", "/www", true},  {"/www/css", "/www/", true},
        {"/www2", "/www", false},    {"/www2/css", "/www", false},
        {"/ww", "/www", false},      {"/www", "/www/css", false},
        {"/anything", "/", true},    {"/", "/", true},
        {"/WWW/css", "/www", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderIsWithin(S(c.Folder), S(c.Base)), c.Within) << c.Folder << " in " << c.Base;
}

TEST(FtpPaneFolders, DefaultLocalFolderFollowsThePaneElseTheProject) {
    const struct {
        bool PaneShown;
        const char* Pane;
        const char* ProjectRoot;
        const char* ProjectFtp;
        const char* Remote;
        const char* Expected;
    } cases[] = {
        {true, "/home/me/site/css", "/home/me/site", "FTP::Shop\\/www|", "/www/img",
         "/home/me/site/css/"},
        {false, "/home/me/site/css", "/home/me/site", "FTP::Shop\\/www|", "/www/img",
         "/home/me/site/img/"},
        {false, "", "/home/me/site/", "FTP::Shop\\/www/|", "/www/img/big/",
         "/home/me/site/img/big/"},
        {false, "", "/home/me/site", "FTP::Shop\\/www|", "/www", "/home/me/site/"},
        // "/www2" does not lie in "/www": the project's root alone.
        {false, "", "/home/me/site", "FTP::Shop\\/www|", "/www2/img", "/home/me/site/"},
        {false, "", "/home/me/site", "", "/www/img", "/home/me/site/"},
        {false, "/home/me/site/css", "", "FTP::Shop\\/www|", "/www/img", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultLocalFolder(c.PaneShown, S(c.Pane), S(c.ProjectRoot), S(c.ProjectFtp),
                                     S(c.Remote)),
                  S(c.Expected))
            << c.Remote;
    }
}

// ---- the pane -------------------------------------------------------------------------------

// The stored view and sort come back on show; the details view's first column keeps its own
// width through a switch to the list and back, and goes back to the settings on close.
TEST_F(FtpLocalPaneTest, ViewAndSortSettingsAreAppliedAndKept) {
    const struct {
        int View;
        int Sort;
        int Column; // the list's sort column: name 0, size 1, type 2, modified 3
        TLocalPaneAction SortAction;
    } cases[] = {
        {1, 0, 0, TLocalPaneAction::SortName}, {1, 1, 3, TLocalPaneAction::SortDate},
        {0, 2, 2, TLocalPaneAction::SortType}, {0, 3, 1, TLocalPaneAction::SortSize},
        {1, 7, 0, TLocalPaneAction::SortName},
    };
    QTreeView* list = Pane.FileList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sort);
        AppSettings.ftpMainLocalView = c.View;
        AppSettings.ftpMainLocalSort = c.Sort;
        AppSettings.ftpMainLocalFirstColWidth = 250;
        Pane.ApplySettings();
        EXPECT_EQ(Pane.View(), c.View == 1 ? lpvDetails : lpvList);
        EXPECT_EQ(list->isHeaderHidden(), c.View == 0);
        EXPECT_EQ(list->header()->sortIndicatorSection(), c.Column);
        EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_TRUE(Pane.Action(c.SortAction)->isChecked());
        EXPECT_EQ(AppSettings.ftpMainLocalSort, c.Sort <= 3 ? c.Sort : 0);
        if (c.View == 1) {
            EXPECT_EQ(list->columnWidth(0), 250);
            EXPECT_FALSE(list->isColumnHidden(1)); // Size
            EXPECT_TRUE(list->isColumnHidden(2));  // Type
            EXPECT_FALSE(list->isColumnHidden(3)); // Modified
        } else {
            for (int column : {1, 2, 3})
                EXPECT_TRUE(list->isColumnHidden(column));
        }
    }

    // Details at 250, widened by the person to 310, then the list and back.
    Pane.SetView(lpvDetails);
    list->setColumnWidth(0, 310);
    Pane.Action(TLocalPaneAction::ViewList)->trigger();
    EXPECT_EQ(AppSettings.ftpMainLocalView, 0);
    EXPECT_EQ(AppSettings.ftpMainLocalFirstColWidth, 310);
    EXPECT_NE(list->columnWidth(0), 310);
    Pane.Action(TLocalPaneAction::ViewDetails)->trigger();
    EXPECT_EQ(AppSettings.ftpMainLocalView, 1);
    EXPECT_EQ(list->columnWidth(0), 310);
    list->setColumnWidth(0, 222);
    Pane.SaveSettings();
    EXPECT_EQ(AppSettings.ftpMainLocalFirstColWidth, 222);

    // A stored width of 0 means the usual first column.
    AppSettings.ftpMainLocalView = 1;
    AppSettings.ftpMainLocalFirstColWidth = 0;
    Pane.ApplySettings();
    EXPECT_EQ(list->columnWidth(0), 180);
    // Closed again untouched, the pane leaves it unset.
    Pane.SaveSettings();
    EXPECT_EQ(AppSettings.ftpMainLocalFirstColWidth, 0);
}

// A pane made for a window that is about to show leaves the stored view alone: the window
// applies it as it shows, and Cancel there must not have switched details to the list.
TEST_F(FtpLocalPaneTest, ANewPaneKeepsTheStoredView) {
    AppSettings.ftpMainLocalView = 1;
    TFtpLocalPane pane;
    EXPECT_EQ(AppSettings.ftpMainLocalView, 1);
    pane.ApplySettings();
    EXPECT_EQ(pane.View(), lpvDetails);
}

TEST_F(FtpLocalPaneTest, TreeRootAndHiddenFiles) {
    AppSettings.FilexTreeRoot = QString();
    Pane.ApplySettings();
    EXPECT_EQ(Pane.TreeRoot(), S("/"));
    AppSettings.FilexTreeRoot = Local(S("www/"));
    Pane.ApplySettings();
    EXPECT_EQ(Pane.TreeRoot(), Local(S("www")));
    qputenv("XDG_DESKTOP_DIR", Local(S("www2")).toUtf8());
    AppSettings.FilexTreeRoot = S("Desktop");
    Pane.ApplySettings();
    EXPECT_FALSE(Pane.TreeRoot().isEmpty());
    EXPECT_NE(Pane.TreeRoot(), S("Desktop"));

    for (bool hidden : {true, false}) {
        AppSettings.ShowHiddenFiles = hidden;
        Pane.ApplySettings();
        EXPECT_EQ(bool(Pane.Model()->filter() & QDir::Hidden), hidden);
    }
}

// A new file is written empty in the default document encoding, listed and selected; a name
// that is taken or not a plain name writes nothing.
TEST_F(FtpLocalPaneTest, NewFileIsWrittenInTheDefaultEncodingAndSelected) {
    const struct {
        std::optional<QString> Typed;
        int Encoding;
        const char* Bytes; // nullptr: no file made
        bool Refused;
    } cases[] = {
        {S("new.php"), 2, "", false},
        {S("bom.php"), 1, "\xEF\xBB\xBF", false},
        {S("  spaced.html  "), 2, "", false},
        {S("up1.txt"), 2, nullptr, true},  // taken: the old bytes stay
        {S("a/b.php"), 2, nullptr, true},  // not a plain name
        {std::nullopt, 2, nullptr, false}, // cancelled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed.value_or(S("<cancel>")).toStdString());
        Asked.clear();
        Prompted.clear();
        AppSettings.DefaultEncoding = c.Encoding;
        Inputs.push_back(c.Typed);
        const QString made = Pane.CreateNewFile();
        EXPECT_EQ(Prompted, QStringList{S("Create File|Enter file name with extension.")});
        EXPECT_EQ(!Asked.isEmpty(), c.Refused) << Asked.join(u'\n').toStdString();
        if (!c.Bytes) {
            EXPECT_TRUE(made.isEmpty());
            continue;
        }
        const QString path = Local(S("www/") + c.Typed->trimmed());
        EXPECT_EQ(made, path);
        EXPECT_EQ(ReadAll(path), QByteArray(c.Bytes));
        EXPECT_EQ(Pane.SelectedPaths(), QStringList{path});
    }
    EXPECT_EQ(ReadAll(Local(S("www/up1.txt"))), "one");
    EXPECT_FALSE(QFileInfo::exists(Local(S("www/a"))));
}

// Delete moves the selection into the desktop's trash only after a Yes; a new folder gets a
// free name and its name edited in place; renaming in place renames on disk.
TEST_F(FtpLocalPaneTest, DeleteToTrashNewFolderAndRenameInPlace) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", Local(S("share")).toUtf8());
    const struct {
        QMessageBox::StandardButton Answer;
        bool Gone;
    } answers[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const auto& c : answers) {
        Asked.clear();
        Answers = {c.Answer};
        SelectLocal({S("up1.txt"), S("folder")});
        Pane.Action(TLocalPaneAction::Delete)->trigger();
        EXPECT_EQ(Asked, QStringList{S("Move these 2 items to the trash?")});
        EXPECT_EQ(QFileInfo::exists(Local(S("www/up1.txt"))), !c.Gone);
        EXPECT_EQ(QFileInfo::exists(Local(S("www/folder/inner.txt"))), !c.Gone);
    }
    EXPECT_EQ(ReadAll(Local(S("share/Trash/files/up1.txt"))), "one");
    EXPECT_EQ(ReadAll(Local(S("share/Trash/files/folder/inner.txt"))), "in");
    qputenv("XDG_DATA_HOME", oldData);

    QDir().mkpath(Local(S("www/New Folder")));
    // The model reads a folder's entries on its own thread; a person renames what is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex folder = Pane.Model()->index(Local(S("www")));
        return Pane.Model()->rowCount(folder) == 4; // css, js, up2.txt and New Folder
    }));
    const QString made = Pane.CreateDir();
    EXPECT_EQ(made, Local(S("www/New Folder (2)")));
    EXPECT_TRUE(QFileInfo(made).isDir());
    // The name's editor in the list (the list has no keyboard focus in an offscreen test).
    auto nameEditor = [&] { return Pane.FileList()->viewport()->findChild<QLineEdit*>(); };
    auto* editor = nameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), S("New Folder (2)"));
    editor->setText(S("images"));
    // The view commits an edit on Return through a queued call.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(Local(S("www/images"))).isDir(); }));
    EXPECT_FALSE(QFileInfo::exists(made));

    SelectLocal({S("up2.txt")});
    Pane.Action(TLocalPaneAction::Rename)->trigger();
    editor = nameEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(S("renamed.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Local(S("www/renamed.txt"))); }));
    EXPECT_EQ(ReadAll(Local(S("www/renamed.txt"))), "two\n");
    EXPECT_FALSE(QFileInfo::exists(Local(S("www/up2.txt"))));
}

// Bookmarks are the FTP settings' "LocalBookmarks": one already listed keeps its place, they
// are stored at once, a missing folder is not browsed to, and the editor's result is kept.
TEST_F(FtpLocalPaneTest, BookmarksAreKeptInTheFtpSettings) {
    FtpSettings.LocalBookmarks = S("|") + Local(S("www2")) + S("||");
    Pane.LoadBookmarks();
    EXPECT_EQ(Pane.Bookmarks(), QStringList{Local(S("www2"))});

    Pane.Action(TLocalPaneAction::BookmarkAdd)->trigger(); // <root>/www
    ASSERT_TRUE(Pane.BrowseTo(Local(S("www2"))));
    Pane.Action(TLocalPaneAction::BookmarkAdd)->trigger(); // listed already
    const QStringList both{Local(S("www2")), Local(S("www"))};
    EXPECT_EQ(Pane.Bookmarks(), both);
    EXPECT_EQ(FtpSettings.LocalBookmarks, both.join(u'|'));
    TFtpSettings stored;
    LoadFtpSettings(stored, false);
    EXPECT_EQ(stored.LocalBookmarks, both.join(u'|'));

    EXPECT_TRUE(Pane.OpenBookmark(Local(S("www"))));
    EXPECT_EQ(Pane.CurrentFolder(), Local(S("www")));
    EXPECT_FALSE(Pane.OpenBookmark(Local(S("gone"))));
    EXPECT_EQ(Pane.CurrentFolder(), Local(S("www")));

    // The editor deletes the first entry.
    DialogStep = [](QDialog& Dialog) {
        auto* list = Dialog.findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        list->setCurrentRow(0);
        auto* bookmarks = qobject_cast<TfrmBookmarks*>(&Dialog);
        ASSERT_NE(bookmarks, nullptr);
        bookmarks->btnDelete()->click();
        bookmarks->btnClose()->click();
    };
    Pane.Action(TLocalPaneAction::BookmarksEdit)->trigger();
    EXPECT_EQ(Pane.Bookmarks(), QStringList{Local(S("www"))});
    EXPECT_EQ(FtpSettings.LocalBookmarks, Local(S("www")));
}

TEST_F(FtpLocalPaneTest, HistoryAndPathBar) {
    ASSERT_TRUE(Pane.BrowseTo(Local(S("www/css"))));
    ASSERT_TRUE(Pane.BrowseTo(Local(S("www/js"))));
    EXPECT_FALSE(Pane.BrowseTo(Local(S("www/none"))));
    Pane.GoBack();
    EXPECT_EQ(Pane.CurrentFolder(), Local(S("www/css")));
    EXPECT_TRUE(Pane.CanGoForward());
    ASSERT_TRUE(Pane.BrowseTo(Local(S("www2"))));
    EXPECT_EQ(Pane.History(),
              (QStringList{Local(S("www")), Local(S("www/css")), Local(S("www2"))}));
    EXPECT_FALSE(Pane.CanGoForward());
    const auto bar = Pane.PathBarItems();
    ASSERT_GE(bar.size(), 2);
    EXPECT_EQ(bar.first(), qMakePair(S("/"), S("/")));
    EXPECT_EQ(bar.last(), qMakePair(S("www2"), Local(S("www2"))));
    for (const auto& item : bar)
        EXPECT_FALSE(item.second.startsWith(S("//"))) << item.second.toStdString();
}

// ---- transfers between the panes -----------------------------------------------------------

// "Upload Selected Here" puts the pane's selected files into the current remote folder in one
// go; with nothing selected the person is told and nothing is sent; with a folder among them,
// the whole selection goes to the folder upload (the folder publish dialog) instead.
TEST_F(FtpLocalPaneTest, UploadSelectedHere) {
    const struct {
        QStringList Selected;
        TUploadOutcome Outcome;
        QStringList Told;
    } cases[] = {
        {{}, TUploadOutcome::NothingSelected, {S("Please select a file or folder to upload.")}},
        {{S("folder"), S("up1.txt")}, TUploadOutcome::Folders, {}},
        {{S("up1.txt"), S("up2.txt")}, TUploadOutcome::Posted, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Selected.join(u',').toStdString());
        Asked.clear();
        SelectLocal(c.Selected);
        const QStringList before = SitePaths();
        TUploadOutcome outcome{};
        QStringList folderUpload;
        const bool posted = Worker->Run([&] {
            outcome = UploadSelectedHere(Worker->T, Lists, Pane,
                                         [&](const QStringList& Paths) { folderUpload = Paths; });
        });
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_EQ(posted, c.Outcome == TUploadOutcome::Posted);
        EXPECT_EQ(Asked.isEmpty(), c.Told.isEmpty());
        if (!c.Told.isEmpty()) {
            EXPECT_EQ(Asked, c.Told);
        }
        // The folder upload gets every selected path, the plain file beside the folder too.
        QStringList wanted;
        if (c.Outcome == TUploadOutcome::Folders)
            for (const QString& name : c.Selected)
                wanted << Local(S("www/") + name);
        folderUpload.sort();
        wanted.sort();
        EXPECT_EQ(folderUpload, wanted);
        if (c.Outcome != TUploadOutcome::Posted) {
            EXPECT_EQ(SitePaths(), before);
        }
    }
    EXPECT_TRUE(Worker->Errors.isEmpty()) << Worker->Errors.join(u'\n').toStdString();
    EXPECT_EQ(SiteBytes(S("/www/up1.txt")), "one");
    EXPECT_TRUE(SiteBytes(S("/www/up2.txt")).startsWith("two"));
    EXPECT_FALSE(SitePaths().contains(S("/www/folder")));
}

// Downloads with the pane shown land in the pane's folder without a question; from the tree
// with the pane hidden the question starts one folder up.
TEST_F(FtpLocalPaneTest, DownloadsLandInThePanesFolder) {
    ASSERT_TRUE(Pane.BrowseTo(Local(S("www/js"))));
    SelectRemote({S("a.txt"), S("b.txt"), S("sub")});
    const QString target = DefaultLocalFolder(true, Pane.CurrentFolder(), QString(), QString(),
                                              Worker->T.CurrentDirectory());
    EXPECT_EQ(target, Local(S("www/js/")));
    ASSERT_TRUE(Worker->Run([&] { DownloadListIntoPane(Worker->T, Lists, target, true); }));
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'\n').toStdString();
    EXPECT_EQ(FilesBelow(Local(S("www/js"))),
              (QStringList{S("a.txt=a"), S("b.txt=bb"), S("sub/x.txt=x")}));

    // Pane hidden: the folder question, starting in the parent, cancelled: nothing sent.
    QString asked;
    ProjectDialogHooks().BrowseFolder = [&](QString& Folder, const QString&, bool) {
        asked = Folder;
        return false;
    };
    QTreeView tree;
    TFileListViewHelper treeLists(&List, &tree);
    treeLists.PopulateTree(Worker->T.FileList(), Worker->T.CurrentDirectory());
    EXPECT_FALSE(Worker->Run(
        [&] { DownloadTreeIntoPane(Worker->T, treeLists, Local(S("www/js/")), false); }));
    EXPECT_EQ(asked, Local(S("www/")));
}

// ---- synchronized browsing ------------------------------------------------------------------

// Remote folder changes move the local list by the same way; the remote change happens in
// every case, also when the local folder is missing (which switches synchronized browsing off
// with the message).
TEST_F(FtpLocalPaneTest, RemoteChangesMoveTheLocalList) {
    const struct {
        const char* RemoteFrom;
        const char* LocalFrom;
        const char* Target;
        const char* LocalTo; // nullptr: missing, switched off
    } cases[] = {
        {"/www/css", "www/css", "/www/js", "www/js"},
        {"/www", "www", "/www2", "www2"}, // "/www2" is not inside "/www"
        {"/www2", "www2", "/www/css", "www/css"},
        {"/www/css", "www/css", "/www", "www"},
        {"/www", "www", "css", "www/css"},
        {"/www/js", "www/js", "..", "www"},
        {"/www", "www", "/www/img", nullptr},
    };
    TSynchroBrowsing synchro;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        Asked.clear();
        synchro.SetEnabled(true);
        ASSERT_TRUE(Worker->Run([&] { Worker->T.ChangeDir(S(c.RemoteFrom)); }));
        ASSERT_TRUE(Pane.BrowseTo(Local(S(c.LocalFrom))));
        // The window's remote change: the local side follows first, then the worker changes.
        ASSERT_TRUE(Worker->Run([&] {
            FollowRemoteChange(synchro, Pane, Worker->T.CurrentDirectory(), S(c.Target));
            Worker->T.ChangeDir(S(c.Target));
        }));
        EXPECT_TRUE(Worker->Errors.isEmpty()) << Worker->Errors.join(u'\n').toStdString();
        EXPECT_EQ(Worker->T.CurrentDirectory(),
                  QDir::cleanPath(AbsoluteRemotePath(S(c.RemoteFrom), S(c.Target))));
        if (c.LocalTo) {
            EXPECT_EQ(Pane.CurrentFolder(), Local(S(c.LocalTo)));
            EXPECT_TRUE(synchro.Enabled());
            EXPECT_TRUE(Asked.isEmpty());
        } else {
            EXPECT_EQ(Pane.CurrentFolder(), Local(S(c.LocalFrom)));
            EXPECT_FALSE(synchro.Enabled());
            EXPECT_EQ(Asked, QStringList{S("Could not change local directory.\nDisabling "
                                           "Synchronized Browsing.\n\nDirectory ") +
                                         Local(S("www/img")) + S(" not found.")});
        }
    }
    // Switched off, nothing follows.
    ASSERT_TRUE(Pane.BrowseTo(Local(S("www"))));
    FollowRemoteChange(synchro, Pane, S("/www"), S("/www/css"));
    EXPECT_EQ(Pane.CurrentFolder(), Local(S("www")));
}

// Local folder changes move the remote folder; the remote change's own end clears the wait,
// so a later unrelated error is reported plainly and leaves synchronized browsing on. A
// synchronized change that fails is reported as such and switches it off.
TEST_F(FtpLocalPaneTest, LocalChangesMoveTheRemoteFolderAndErrorsAreToldApart) {
    // Both halves at css, then synchronized browsing switched on.
    ASSERT_TRUE(Pane.BrowseTo(Local(S("www/css"))));
    ASSERT_TRUE(Worker->Run([&] { Worker->T.ChangeDir(S("/www/css")); }));
    TSynchroBrowsing synchro;
    synchro.SetEnabled(true);
    Pane.OnFolderChanging = [&](const QString& Old, const QString& New) {
        FollowLocalChange(synchro, Worker->T, Old, New);
    };
    // The window's handlers of the worker's events.
    auto finished = [&] {
        if (Worker->Errors.isEmpty()) {
            synchro.RemoteChangeEnded();
            return QString();
        }
        const QString text = synchro.RemoteError(Worker->Errors.takeLast());
        Worker->Errors.clear();
        return text;
    };

    ASSERT_TRUE(Worker->Run([&] { ASSERT_TRUE(Pane.BrowseTo(Local(S("www/js")))); }));
    EXPECT_TRUE(synchro.WaitingForFolderChange());
    EXPECT_EQ(finished(), QString());
    EXPECT_EQ(Worker->T.CurrentDirectory(), S("/www/js"));
    EXPECT_FALSE(synchro.WaitingForFolderChange());

    // The local list is moved by a remote change: it does not send one back.
    const int busy = Worker->Busy;
    FollowRemoteChange(synchro, Pane, S("/www/js"), S("/www2"));
    EXPECT_EQ(Pane.CurrentFolder(), Local(S("www2")));
    EXPECT_FALSE(synchro.WaitingForFolderChange());
    EXPECT_EQ(Worker->Busy, busy);
    ASSERT_TRUE(Worker->Run([&] { Worker->T.ChangeDir(S("/www2")); }));
    EXPECT_EQ(finished(), QString());

    // A later unrelated error: told plainly, synchronized browsing stays on.
    ASSERT_TRUE(Worker->Run([&] { Worker->T.ChangeDir(S("/nowhere")); }));
    const QString plain = finished();
    EXPECT_TRUE(plain.startsWith(S("FTP Error: "))) << plain.toStdString();
    EXPECT_TRUE(synchro.Enabled());

    // A synchronized change the server refuses: <root>/www/folder has no remote twin.
    ASSERT_TRUE(Worker->Run([&] { ASSERT_TRUE(Pane.BrowseTo(Local(S("www")))); }));
    EXPECT_EQ(finished(), QString());
    EXPECT_EQ(Worker->T.CurrentDirectory(), S("/www"));
    ASSERT_TRUE(Worker->Run([&] { ASSERT_TRUE(Pane.BrowseTo(Local(S("www/folder")))); }));
    const QString refused = finished();
    EXPECT_TRUE(refused.startsWith(S("Could not remote change directory.\nDisabling "
                                     "Synchronized Browsing.\n\nFTP Error: ")))
        << refused.toStdString();
    EXPECT_FALSE(synchro.Enabled());
    EXPECT_FALSE(synchro.WaitingForFolderChange());
    // And the next error is a plain one again.
    EXPECT_EQ(synchro.RemoteError(S("x")), S("FTP Error: x"));
}

// ---- the desktop ----------------------------------------------------------------------------

namespace {

// A drop site of another program: it takes the files a drag carries as file URLs and copies
// them (folders with what they hold) into its own folder, as a file manager does.
class TFakeDropSite : public QWidget {
public:
    explicit TFakeDropSite(const QString& Folder) : FFolder(Folder) { setAcceptDrops(true); }
    QStringList Received;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override {
        if (Event->mimeData()->hasUrls())
            Event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* Event) override {
        for (const QUrl& url : Event->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            Received << QFileInfo(url.toLocalFile()).fileName();
            Copy(url.toLocalFile(), FFolder + u'/' + QFileInfo(url.toLocalFile()).fileName());
        }
        Event->acceptProposedAction();
    }

private:
    static void Copy(const QString& From, const QString& To) {
        if (QFileInfo(From).isDir()) {
            QDir().mkpath(To);
            for (const QString& name :
                 QDir(From).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                Copy(From + u'/' + name, To + u'/' + name);
        } else {
            QFile::copy(From, To);
        }
    }
    QString FFolder;
};

// Delivers Data to Site as the desktop delivers a drop.
void DropOn(QWidget& Site, const QMimeData& Data) {
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Site, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Site, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

} // namespace

// Dragging remote files out: the selection is downloaded into a folder of its own in the
// private temporary folder, and the drag carries those files, which arrive at the drop site
// with their bytes. Each drag gets a fresh folder.
TEST_F(FtpLocalPaneTest, DraggedRemoteFilesArriveAsFilesAtTheDropSite) {
    QTemporaryDir target;
    TFakeDropSite site(target.path());
    int drags = 0;
    auto oldHook = TRemoteDragOut::DragHook();
    TRemoteDragOut::DragHook() = [&](QWidget* Source, std::unique_ptr<QMimeData> Data) {
        ++drags;
        EXPECT_EQ(Source, &List);
        DropOn(site, *Data);
    };
    TRemoteDragOut drag;
    SelectRemote({S("a.txt"), S("sub")});
    bool begun = false;
    ASSERT_TRUE(Worker->Run([&] { begun = drag.Begin(Worker->T, Lists); }));
    ASSERT_TRUE(begun);
    EXPECT_TRUE(drag.Pending());
    EXPECT_TRUE(drag.Folder().startsWith(GetTempDir() + S("ftp_drag_1-")))
        << drag.Folder().toStdString();
    EXPECT_TRUE(drag.Finish(&List));
    EXPECT_FALSE(drag.Pending());
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(site.Received, (QStringList{S("a.txt"), S("sub")}));
    EXPECT_EQ(FilesBelow(target.path()), (QStringList{S("a.txt=a"), S("sub/x.txt=x")}));
    const QString first = drag.Folder();

    // A second drag: its own folder; nothing selected: no drag.
    SelectRemote({S("b.txt")});
    ASSERT_TRUE(Worker->Run([&] { begun = drag.Begin(Worker->T, Lists); }));
    EXPECT_TRUE(drag.Folder().startsWith(GetTempDir() + S("ftp_drag_2-")));
    EXPECT_NE(drag.Folder(), first);
    EXPECT_TRUE(drag.Finish(&List));
    EXPECT_EQ(ReadAll(target.filePath(S("b.txt"))), "bb");
    const QString second = drag.Folder();
    SelectRemote({});
    EXPECT_FALSE(drag.Begin(Worker->T, Lists));
    EXPECT_FALSE(drag.Finish(&List));
    EXPECT_EQ(drags, 2);
    TRemoteDragOut::DragHook() = oldHook;
    for (const QString& folder : {first, second}) {
        ASSERT_TRUE(folder.startsWith(GetTempDir())) << folder.toStdString();
        QDir(folder).removeRecursively();
    }
}

// Files dropped from the desktop upload at once into the current remote folder, without a
// question; a dropped folder goes to the folder upload, and nothing is posted to the worker.
TEST_F(FtpLocalPaneTest, DesktopDropsUploadTwoFilesAtOnce) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Local(S("www/up1.txt"))),
                  QUrl::fromLocalFile(Local(S("www/up2.txt")))});
    ASSERT_TRUE(Lists.ProcessDrop(&data));
    const int busy = Worker->Busy;
    TUploadOutcome outcome{};
    QStringList folderUpload;
    const TFolderUpload upload = [&](const QStringList& Paths) { folderUpload = Paths; };
    ASSERT_TRUE(Worker->Run([&] { outcome = UploadDroppedPaths(Worker->T, Lists, upload); }));
    EXPECT_EQ(outcome, TUploadOutcome::Posted);
    EXPECT_EQ(Worker->Busy, busy + 1); // one command for both
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(folderUpload.isEmpty());
    EXPECT_EQ(SiteBytes(S("/www/up1.txt")), "one");
    EXPECT_TRUE(SiteBytes(S("/www/up2.txt")).startsWith("two"));

    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(Local(S("www/folder")))});
    ASSERT_TRUE(Lists.ProcessDrop(&folder));
    EXPECT_FALSE(Worker->Run([&] { outcome = UploadDroppedPaths(Worker->T, Lists, upload); }));
    EXPECT_EQ(outcome, TUploadOutcome::Folders);
    EXPECT_EQ(folderUpload, QStringList{Local(S("www/folder"))});
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_FALSE(SitePaths().contains(S("/www/folder/inner.txt")));
}
