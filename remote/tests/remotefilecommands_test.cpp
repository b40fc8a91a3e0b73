// The remote file commands of the browsing windows, run as a window runs them: a worker logged
// in to a site held in memory, its listing shown in a real list and folder tree, rows selected
// there, and every question, name prompt and dialog answered in the person's place. What is
// checked is what the site holds afterwards and what the person was asked.
#include "remote/remotefilecommands.h"

#include "commands/userprompts.h"
#include "editor/model/tests/qstringprint.h"
#include "remote/chmoddialog.h"
#include "remote/filelistview.h"
#include "remote/ftpsettings.h"
#include "remote/ftptempfiles.h"
#include "remote/movedialog.h"
#include "remote/projectdialogs.h"
#include "remote/remotenames.h"
#include "remote/tests/support/siteworker.h"
#include "shell/constants.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace {

using TAnswer = std::optional<QString>; // nothing: Cancel

void Retype(QLineEdit* Field, const QString& Text) {
    Field->setFocus();
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field, Qt::Key_Backspace);
    QTest::keyClicks(Field, Text);
}

QStringList Items(const QComboBox* Box) {
    QStringList out;
    for (int i = 0; i < Box->count(); ++i)
        out << Box->itemText(i);
    return out;
}

// The site: /www with index.php, a.txt, b.txt and the folders sub (holding x.txt) and other;
// /tmp beside it. The worker is logged in at /www, its listing shown in the window's views.
class RemoteFileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        MoveTargetHistory.clear();
        DuplicateTargetHistory.clear();
        Served->With([](TMemorySession& t) {
            t.AddFile(QStringLiteral("/www/index.php"), "<?php echo 1;");
            t.AddFile(QStringLiteral("/www/a.txt"), "a", QString(), 644);
            t.AddFile(QStringLiteral("/www/b.txt"), "bb", QString(), 640);
            t.AddFolder(QStringLiteral("/www/sub"), QString(), 755);
            t.AddFile(QStringLiteral("/www/sub/x.txt"), "x", QString(), 644);
            t.AddFolder(QStringLiteral("/www/other"), QString(), 750);
            t.AddFolder(QStringLiteral("/tmp"));
            return 0;
        });
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Asked << Text;
            EXPECT_EQ(Caption, AppTitle);
            return Answers.empty() ? QMessageBox::Ok : Answers.takeFirst();
        };
        UserPrompts().Input = [this](const QString& Caption, const QString& Prompt,
                                     QString& Value) {
            Prompted << Caption + u'|' + Prompt + u'|' + Value;
            if (Inputs.empty())
                return false;
            const TAnswer answer = Inputs.front();
            Inputs.pop_front();
            if (!answer)
                return false;
            Value = *answer;
            return true;
        };
        UserPrompts().Exec = [this](QDialog& Dialog) {
            ++Dialogs;
            Dialog.show();
            if (!Steps.empty()) {
                auto step = std::move(Steps.front());
                Steps.pop_front();
                step(Dialog);
            }
            if (Dialog.isVisible())
                Dialog.reject();
            return Dialog.result();
        };
        List.resize(600, 400);
        List.show();
        Connect(fstFTP, 21);
    }
    void TearDown() override {
        UserPrompts() = TUserPrompts();
        ProjectDialogHooks() = TProjectDialogHooks();
        MoveTargetHistory.clear();
        DuplicateTargetHistory.clear();
    }

    void Connect(TFtpServerType Type, int Port) {
        TFtpConnectionData login;
        login.Server = QStringLiteral("example");
        login.Port = Port;
        login.ServerType = Type;
        login.Username = QStringLiteral("u");
        Worker->T.SetConnection(login);
        Worker->T.SetInitialDirectory(QStringLiteral("/www"));
        ASSERT_TRUE(Worker->Run([&] { Worker->T.Connect(); }));
        ASSERT_TRUE(Worker->T.Connected());
        Show();
    }
    // The window's answer to a finished command: the folder listed again and shown.
    void Show() {
        ASSERT_TRUE(Worker->Run([&] { Worker->T.List(); }));
        Lists.PopulateList(Worker->T.FileList());
        Lists.PopulateTree(Worker->T.FileList(), Worker->T.CurrentDirectory());
    }
    void Select(const QStringList& Names) {
        QItemSelectionModel* selection = List.selectionModel();
        selection->clearSelection();
        for (const QString& name : Names) {
            const QModelIndex index = Lists.IndexOfName(name);
            ASSERT_TRUE(index.isValid()) << name.toStdString();
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Runs a command; true when it posted something to the worker (then finished), and the
    // listing is shown afresh.
    bool Run(const std::function<void()>& Command) {
        const bool posted = Worker->Run(Command);
        EXPECT_TRUE(Worker->Errors.isEmpty()) << Worker->Errors.join(u'\n').toStdString();
        Worker->Errors.clear();
        Show();
        return posted;
    }
    QStringList Paths() {
        return Served->With([](TMemorySession& t) { return t.Paths(); });
    }
    int Mode(const char* Path) {
        return Served->With([&](TMemorySession& t) { return t.Mode(QString::fromUtf8(Path)); });
    }
    QByteArray Bytes(const char* Path) {
        return Served->With([&](TMemorySession& t) { return t.Bytes(QString::fromUtf8(Path)); });
    }
    // A step for the Move and Duplicate dialog: checks what it offers, then types Target (or
    // cancels).
    void OnTargetDialog(const QString& Caption, const QString& Label, const QString& Proposed,
                        const QStringList& History, TAnswer Target) {
        Steps.push_back([=](QDialog& Dialog) {
            auto* move = qobject_cast<TfrmMove*>(&Dialog);
            ASSERT_NE(move, nullptr);
            EXPECT_EQ(move->windowTitle(), Caption);
            EXPECT_EQ(move->lbMove()->text(), Label);
            EXPECT_EQ(move->edMoveTo()->currentText(), Proposed);
            EXPECT_EQ(Items(move->edMoveTo()), History);
            if (!Target)
                return;
            // Set whole: typing would be completed from the history as the person types.
            move->edMoveTo()->setEditText(*Target);
            QTest::mouseClick(move->OKbutt(), Qt::LeftButton);
        });
    }

    static QString NewTemp() { return NewFtpTempFileName(); }

    std::shared_ptr<TServedSite> Served = std::make_shared<TServedSite>();
    std::unique_ptr<TSiteWorker> Worker = std::make_unique<TSiteWorker>(Served);
    QTreeView List;
    QTreeView Tree;
    TFileListViewHelper Lists{&List, &Tree};
    QStringList Asked, Prompted;
    QList<QMessageBox::StandardButton> Answers;
    std::deque<TAnswer> Inputs;
    std::deque<std::function<void(QDialog&)>> Steps;
    int Dialogs = 0;
};

} // namespace

// Exactly one selected folder is renamed, whatever files are selected with it; otherwise the
// first file; an empty, unchanged or cancelled name renames nothing.
TEST_F(RemoteFileCommands, RenameTakesTheOneFolderElseTheFirstFile) {
    const QString dirPrompt = AppTitle + QStringLiteral("|Type the name of the directory:|");
    const QString filePrompt = AppTitle + QStringLiteral("|Type the name of the file:|");
    const struct {
        QStringList Selected;
        TAnswer Typed;
        QString Prompt; // empty: no prompt
        const char* Gone;
        const char* Made;
    } rows[] = {
        {{"sub", "a.txt", "b.txt"}, "sub2", dirPrompt + "sub", "/www/sub", "/www/sub2/x.txt"},
        {{"sub", "other"}, "x", "", nullptr, nullptr},
        {{"sub", "other", "b.txt", "a.txt"},
         "c.txt",
         filePrompt + "a.txt",
         "/www/a.txt",
         "/www/c.txt"},
        {{"b.txt"}, "B.txt", filePrompt + "b.txt", "/www/b.txt", "/www/B.txt"},
        {{"b.txt"}, "b.txt", filePrompt + "b.txt", nullptr, nullptr},
        {{"b.txt"}, "", filePrompt + "b.txt", nullptr, nullptr},
        {{"b.txt"}, std::nullopt, filePrompt + "b.txt", nullptr, nullptr},
        {{}, "x", "", nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Selected.join(u',').toStdString() + " -> " +
                     row.Typed.value_or("(cancel)").toStdString());
        const QStringList before = Paths();
        Select(row.Selected);
        Prompted.clear();
        Inputs = {row.Typed};
        const bool posted = Run([&] { RenameInFileList(Worker->T, Lists); });
        EXPECT_EQ(Prompted, row.Prompt.isEmpty() ? QStringList() : QStringList{row.Prompt});
        EXPECT_EQ(posted, row.Made != nullptr);
        if (row.Made) {
            EXPECT_FALSE(Paths().contains(row.Gone));
            EXPECT_TRUE(Paths().contains(row.Made));
            EXPECT_EQ(Paths().size(), before.size());
            // Put back for the next row.
            const QString made = QString::fromUtf8(row.Made);
            const QString from = made.startsWith("/www/sub2") ? "sub2" : RemoteFileName(made);
            Worker->Run([&] { Worker->T.Rename(from, RemoteFileName(row.Gone)); });
            Show();
        }
        EXPECT_EQ(Paths(), before);
    }
}

// A folder chosen in the tree is renamed in its parent folder, also when it is the current one.
TEST_F(RemoteFileCommands, RenameTreeDirRenamesInTheParent) {
    ASSERT_TRUE(Run([&] { Worker->T.ChangeDir(QStringLiteral("/www/sub")); }));
    Inputs = {QStringLiteral("renamed")};
    EXPECT_TRUE(Run([&] { RenameTreeDir(Worker->T, Lists); }));
    EXPECT_EQ(Prompted,
              QStringList({AppTitle + QStringLiteral("|Type the name of the directory:|sub")}));
    EXPECT_TRUE(Paths().contains("/www/renamed/x.txt"));
    EXPECT_FALSE(Paths().contains("/www/sub"));
}

// The Duplicate dialog proposes "copy of" in the current folder; a relative answer lands in that
// folder, an absolute one where it says; each answer is offered again by Duplicate, not by Move.
TEST_F(RemoteFileCommands, DuplicateWithItsHistory) {
    Select({"index.php"});
    OnTargetDialog("Duplicate", "Target file name:", "/www/copy of index.php", {},
                   QStringLiteral("backup.php"));
    EXPECT_TRUE(Run([&] { DuplicateInFileList(Worker->T, Lists, NewTemp()); }));
    EXPECT_EQ(Bytes("/www/backup.php"), "<?php echo 1;");
    EXPECT_EQ(DuplicateTargetHistory, "backup.php");

    Select({"index.php"});
    OnTargetDialog("Duplicate", "Target file name:", "/www/copy of index.php", {"backup.php"},
                   QStringLiteral(" /tmp/x.php "));
    EXPECT_TRUE(Run([&] { DuplicateInFileList(Worker->T, Lists, NewTemp()); }));
    EXPECT_EQ(Bytes("/tmp/x.php"), "<?php echo 1;");
    EXPECT_EQ(DuplicateTargetHistory, "backup.php\n/tmp/x.php");

    // Cancel, and the Move dialog's own history.
    Select({"index.php"});
    OnTargetDialog("Duplicate", "Target file name:", "/www/copy of index.php",
                   {"backup.php", "/tmp/x.php"}, std::nullopt);
    EXPECT_FALSE(Run([&] { DuplicateInFileList(Worker->T, Lists, NewTemp()); }));
    Select({"a.txt"});
    OnTargetDialog("Move", "Target remote path:", "/www/", {}, std::nullopt);
    EXPECT_FALSE(Run([&] { MoveInFileList(Worker->T, Lists); }));
    EXPECT_EQ(Dialogs, 4);

    // Not exactly one file: told so, nothing asked.
    for (const QStringList& selected : {QStringList{"a.txt", "b.txt"}, QStringList{"sub"}}) {
        Select(selected);
        Asked.clear();
        EXPECT_FALSE(Run([&] { DuplicateInFileList(Worker->T, Lists, NewTemp()); }));
        EXPECT_EQ(Asked, QStringList({"Please select a file to duplicate."}));
    }
    EXPECT_EQ(Dialogs, 4);
}

// A move into the folder the selection is in does nothing, however the folder is written; into
// another folder the files and folders go there.
TEST_F(RemoteFileCommands, MoveIntoTheSameFolderDoesNothing) {
    const QStringList before = Paths();
    const struct {
        TAnswer Typed;
        bool Posted;
    } same[] = {
        {"/www/", false}, {"/www", false}, {" /www/ ", false}, {"", false}, {std::nullopt, false}};
    for (const auto& row : same) {
        SCOPED_TRACE(row.Typed.value_or("(cancel)").toStdString());
        Select({"a.txt", "sub"});
        Steps.clear();
        Steps.push_back([&](QDialog& Dialog) {
            auto* move = qobject_cast<TfrmMove*>(&Dialog);
            ASSERT_NE(move, nullptr);
            EXPECT_EQ(move->edMoveTo()->currentText(), "/www/");
            if (!row.Typed)
                return;
            move->edMoveTo()->setEditText(*row.Typed);
            QTest::mouseClick(move->OKbutt(), Qt::LeftButton);
        });
        EXPECT_EQ(Run([&] { MoveInFileList(Worker->T, Lists); }), row.Posted);
        EXPECT_EQ(Paths(), before);
    }
    EXPECT_EQ(MoveTargetHistory, "/www/\n/www");

    Select({"a.txt", "sub"});
    OnTargetDialog("Move", "Target remote path:", "/www/", {"/www/", "/www"},
                   QStringLiteral("/www/other"));
    EXPECT_TRUE(Run([&] { MoveInFileList(Worker->T, Lists); }));
    EXPECT_TRUE(Paths().contains("/www/other/a.txt"));
    EXPECT_TRUE(Paths().contains("/www/other/sub/x.txt"));
    EXPECT_FALSE(Paths().contains("/www/a.txt"));
    EXPECT_FALSE(Paths().contains("/www/sub"));
    EXPECT_TRUE(Paths().contains("/www/b.txt"));

    Select({});
    Asked.clear();
    EXPECT_FALSE(Run([&] { MoveInFileList(Worker->T, Lists); }));
    EXPECT_EQ(Asked, QStringList({"Please select a file or directory."}));
}

// Files and folders are asked about separately; each answer decides for its own kind only.
TEST_F(RemoteFileCommands, DeleteAsksTwice) {
    const QString dirWarning =
        QStringLiteral("\n\nWarning: All the contents of the selected directory will be deleted.");
    const struct {
        QStringList Selected;
        QList<QMessageBox::StandardButton> Answers;
        QStringList Questions;
        QStringList Gone;
    } rows[] = {
        {{"a.txt", "b.txt", "sub"},
         {QMessageBox::No, QMessageBox::Yes},
         {"Are you sure you want to delete selected 2 files?",
          "Are you sure you want to delete the selected directory \"sub\"?" + dirWarning},
         {"/www/sub", "/www/sub/x.txt"}},
        {{"a.txt", "b.txt", "sub"},
         {QMessageBox::Yes, QMessageBox::No},
         {"Are you sure you want to delete selected 2 files?",
          "Are you sure you want to delete the selected directory \"sub\"?" + dirWarning},
         {"/www/a.txt", "/www/b.txt"}},
        {{"a.txt", "sub", "other"},
         {QMessageBox::No, QMessageBox::No},
         {"Are you sure you want to delete the selected file \"a.txt\"?",
          "Are you sure you want to delete selected 2 directories?\n\nWarning: All the contents "
          "of the selected directories will be deleted."},
         {}},
        {{"a.txt"},
         {QMessageBox::Yes},
         {"Are you sure you want to delete the selected file \"a.txt\"?"},
         {"/www/a.txt"}},
        {{}, {}, {"Please select a file or directory to delete."}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Selected.join(u',').toStdString());
        Served->With([](TMemorySession& t) {
            t.AddFile(QStringLiteral("/www/a.txt"), "a");
            t.AddFile(QStringLiteral("/www/b.txt"), "bb");
            t.AddFile(QStringLiteral("/www/sub/x.txt"), "x");
            return 0;
        });
        Show();
        QStringList expected = Paths();
        for (const QString& gone : row.Gone)
            expected.removeAll(gone);
        Select(row.Selected);
        Asked.clear();
        Answers = row.Answers;
        EXPECT_EQ(Run([&] { DeleteInFileList(Worker->T, Lists); }), !row.Gone.isEmpty());
        EXPECT_EQ(Asked, row.Questions);
        EXPECT_EQ(Paths(), expected);
    }
}

// The folder chosen in the tree is the current one: its parent becomes the current folder
// before it goes, so the window lists a folder that still exists.
TEST_F(RemoteFileCommands, DeletingTheCurrentFolderFromTheTreeLeavesTheWorkerInItsParent) {
    ASSERT_TRUE(Run([&] { Worker->T.ChangeDir(QStringLiteral("/www/sub")); }));
    Answers = {QMessageBox::Yes};
    EXPECT_TRUE(Run([&] { DeleteTreeDir(Worker->T, Lists); }));
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.value(0).startsWith(
        "Are you sure you want to delete the selected directory \"/www/sub/\"?"));
    EXPECT_FALSE(Paths().contains("/www/sub"));
    EXPECT_FALSE(Paths().contains("/www/sub/x.txt"));
    EXPECT_EQ(Worker->T.CurrentDirectory(), "/www");
    EXPECT_TRUE(Lists.IndexOfName(QStringLiteral("other")).isValid());
}

TEST(ListedPermissions, TextsGiveTheNumberOfTheirNineLetters) {
    const struct {
        const char* Text;
        int Number;
    } rows[] = {
        {"-rwxr-xr-x", 755},
        {"drwxr-x---", 750},
        {"-rw-r--r--+", 644},
        {"-rwsr-xr-T", 754},
        {"----------", 0},
        {"rwxr-xr-x", 0},
        {"", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ListedPermissionNumber(QString::fromUtf8(row.Text)), row.Number) << row.Text;
}

// The dialog starts at the first selected row's listed permissions, offers "recursively" only
// with folders, and what is typed goes to every selected entry.
TEST_F(RemoteFileCommands, ChmodFromTheListedPermissions) {
    const struct {
        QStringList Selected;
        const char* Shown;
        bool RecursiveOffered;
        const char* Typed; // nullptr: Cancel
        bool Recursive;
        QList<std::pair<const char*, int>> Modes;
    } rows[] = {
        {{"b.txt"}, "640", false, "600", false, {{"/www/b.txt", 600}, {"/www/a.txt", 644}}},
        {{"a.txt", "sub"},
         "755",
         true,
         "700",
         true,
         {{"/www/sub", 700}, {"/www/sub/x.txt", 700}, {"/www/a.txt", 700}, {"/www/b.txt", 600}}},
        {{"other", "b.txt"},
         "750",
         true,
         "711",
         false,
         {{"/www/other", 711}, {"/www/b.txt", 711}, {"/www/sub/x.txt", 700}}},
        {{"a.txt"}, "700", false, nullptr, false, {{"/www/a.txt", 700}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Selected.join(u',').toStdString());
        Select(row.Selected);
        Steps = {[&](QDialog& Dialog) {
            auto* chmod = qobject_cast<TfrmChmod*>(&Dialog);
            ASSERT_NE(chmod, nullptr);
            EXPECT_EQ(chmod->edChmod()->text(), row.Shown);
            EXPECT_EQ(chmod->cbSetRecursively()->isVisible(), row.RecursiveOffered);
            if (!row.Typed)
                return;
            Retype(chmod->edChmod(), QString::fromUtf8(row.Typed));
            if (row.Recursive)
                chmod->cbSetRecursively()->setChecked(true);
            QTest::mouseClick(chmod->btnOK(), Qt::LeftButton);
        }};
        EXPECT_EQ(Run([&] { ChmodFileListSelection(Worker->T, Lists); }), row.Typed != nullptr);
        for (const auto& [path, mode] : row.Modes)
            EXPECT_EQ(Mode(path), mode) << path;
    }
    const int dialogs = Dialogs;

    // Nothing selected, and the tree command in a listing without a "." entry: no dialog.
    Select({});
    EXPECT_FALSE(Run([&] { ChmodFileListSelection(Worker->T, Lists); }));
    EXPECT_FALSE(Run([&] { ChmodTreeDir(Worker->T, Lists); }));
    EXPECT_EQ(Dialogs, dialogs);
}

// The location of a folder ends in "/"; an SFTP site's begins with "sftp://", a port that is not
// the type's own is written.
TEST_F(RemoteFileCommands, CopyLocationOfFoldersAndFiles) {
    const struct {
        TFtpServerType Type;
        int Port;
        QStringList Selected;
        const char* Location;
    } rows[] = {
        {fstSFTP, 22, {"sub"}, "sftp://example/www/sub/"},
        {fstSFTP, 22, {"sub", "a.txt"}, "sftp://example/www/sub/"},
        {fstSFTP, 2222, {"a.txt", "b.txt"}, "sftp://example:2222/www/a.txt"},
        {fstFTP, 21, {"sub", "other", "b.txt"}, "ftp://example/www/b.txt"},
        {fstFTP, 2121, {"other"}, "ftp://example:2121/www/other/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Location);
        Worker = std::make_unique<TSiteWorker>(Served);
        Connect(row.Type, row.Port);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Select(row.Selected);
        EXPECT_FALSE(Run([&] { CopyRemoteUrl(Worker->T, Lists); }));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), row.Location);
    }
    Select({});
    EXPECT_FALSE(Run([&] { CopyRemoteUrl(Worker->T, Lists); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ftp://example:2121/www/other/");
}

// A new file is empty but for its encoding's byte-order mark; a new folder is asked for under
// the caption "FTP".
TEST_F(RemoteFileCommands, NewFileAndNewFolder) {
    Inputs = {QStringLiteral("bom.php"), QStringLiteral("plain.php"), std::nullopt,
              QStringLiteral("made"), std::nullopt};
    EXPECT_TRUE(Run([&] { NewRemoteFile(Worker->T, TEncoding::UTF8()); }));
    EXPECT_TRUE(Run([&] { NewRemoteFile(Worker->T, nullptr); }));
    EXPECT_FALSE(Run([&] { NewRemoteFile(Worker->T, nullptr); }));
    EXPECT_TRUE(Run([&] { MakeRemoteDir(Worker->T); }));
    EXPECT_FALSE(Run([&] { MakeRemoteDir(Worker->T); }));
    EXPECT_EQ(Bytes("/www/bom.php"), QByteArray("\xEF\xBB\xBF"));
    EXPECT_TRUE(Paths().contains("/www/plain.php"));
    EXPECT_EQ(Bytes("/www/plain.php"), QByteArray());
    EXPECT_TRUE(Served->With([](TMemorySession& t) { return t.IsFolder("/www/made"); }));
    const QString file = AppTitle + QStringLiteral("|Type the name of the file:|");
    const QString dir = QStringLiteral("FTP|Type the name of the directory:|");
    EXPECT_EQ(Prompted, QStringList({file, file, file, dir, dir}));
}

// Uploads land in the current folder under their own names; downloads of files alone and of
// files with folders land in the chosen folder, asked for unless the window says where.
TEST_F(RemoteFileCommands, UploadAndDownload) {
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString one = local.filePath("one.css");
    const QString two = local.filePath("two.js");
    for (const QString& path : {one, two}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(LastPathPart(path).toUtf8());
    }
    QString started;
    ProjectDialogHooks().ChooseFiles = [&](const QString& Start) {
        started = Start;
        return QStringList{one, two};
    };
    EXPECT_TRUE(Run([&] { UploadWithDialog(Worker->T, nullptr, local.path()); }));
    EXPECT_EQ(started, local.path());
    EXPECT_EQ(Bytes("/www/one.css"), "one.css");
    EXPECT_EQ(Bytes("/www/two.js"), "two.js");

    QStringList titles;
    QString chosen = local.filePath("asked");
    ASSERT_TRUE(QDir().mkpath(chosen));
    ProjectDialogHooks().BrowseFolder = [&](QString& Folder, const QString& Title, bool) {
        titles << Title + u'|' + Folder;
        Folder = chosen;
        return true;
    };
    Select({"a.txt", "b.txt"});
    EXPECT_TRUE(Run([&] { DownloadFileListSelection(Worker->T, Lists, local.path(), false); }));
    EXPECT_EQ(titles, QStringList({"Select folder where to download files.|" + local.path()}));
    EXPECT_TRUE(QFile::exists(chosen + "/a.txt"));
    EXPECT_TRUE(QFile::exists(chosen + "/b.txt"));

    Select({"sub", "index.php"});
    EXPECT_TRUE(Run([&] { DownloadFileListSelection(Worker->T, Lists, local.path(), true); }));
    EXPECT_EQ(titles.size(), 1);
    EXPECT_TRUE(QFile::exists(local.filePath("index.php")));
    EXPECT_TRUE(QFile::exists(local.filePath("sub/x.txt")));

    // A folder chosen in the tree that is not the current one: found in its own parent.
    ASSERT_TRUE(Run([&] { Worker->T.ChangeDir(QStringLiteral("/www/other")); }));
    TRemoteFolderTreeModel* model = Lists.TreeModel();
    const QModelIndex sub =
        model->FindChild(model->FindChild(model->FindChild({}, QString()), "www"), "sub");
    ASSERT_TRUE(sub.isValid());
    Tree.selectionModel()->select(sub, QItemSelectionModel::ClearAndSelect);
    const QString tree = local.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(tree));
    EXPECT_TRUE(Run([&] { DownloadTreeSelection(Worker->T, Lists, tree, true); }));
    EXPECT_TRUE(QFile::exists(tree + "/sub/x.txt"));
    EXPECT_EQ(Worker->T.CurrentDirectory(), "/www/other");

    Select({});
    Asked.clear();
    EXPECT_FALSE(Run([&] { DownloadFileListSelection(Worker->T, Lists, local.path(), true); }));
    EXPECT_EQ(Asked, QStringList({"Please select a file or folder to download."}));
}

// The commands that act on what the server holds now ask nothing once the connection is gone.
TEST_F(RemoteFileCommands, ConnectedOnlyCommandsAskNothingWhenDisconnected) {
    Select({"a.txt", "sub"});
    ASSERT_TRUE(Worker->Run([&] { Worker->T.Disconnect(); }));
    ASSERT_FALSE(Worker->T.Connected());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Inputs = {QStringLiteral("x")};
    const std::function<void()> commands[] = {
        [&] { RenameInFileList(Worker->T, Lists); },
        [&] { RenameTreeDir(Worker->T, Lists); },
        [&] { DuplicateInFileList(Worker->T, Lists, NewTemp()); },
        [&] { MoveInFileList(Worker->T, Lists); },
        [&] { MoveTreeDir(Worker->T, Lists); },
        [&] { DownloadTreeSelection(Worker->T, Lists, QDir::tempPath(), false); },
        [&] { CopyRemoteUrl(Worker->T, Lists); },
        [&] { ChmodFileListSelection(Worker->T, Lists); },
        [&] { ChmodTreeDir(Worker->T, Lists); },
    };
    for (const auto& command : commands)
        EXPECT_FALSE(Worker->Run(command));
    EXPECT_TRUE(Prompted.isEmpty());
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(Dialogs, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}
