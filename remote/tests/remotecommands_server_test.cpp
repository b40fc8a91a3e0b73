// The remote file commands of the browsing windows against real servers (vsftpd for FTP, sshd
// for SFTP): rows selected in a real list filled from the worker's listing, the questions and
// dialogs answered in the person's place, and the served folder compared on disk after each
// command with a mirror folder that got the same change by hand.
#include "commands/userprompts.h"
#include "remote/chmoddialog.h"
#include "remote/filelistview.h"
#include "remote/ftptempfiles.h"
#include "remote/movedialog.h"
#include "remote/remotefilecommands.h"
#include "remote/tests/support/testservers.h"
#include "remote/tests/support/workerprobe.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>

using namespace testservers;

namespace {

// Adds the slash only where Dir lacks one, so "/srv" and "a" give "/srv/a" while "/" and "a" give
// "/a", not "//a".
QString Join(const QString& Dir, const QString& Name) {
    return Dir.endsWith(u'/') ? Dir + Name : Dir + u'/' + Name;
}

// The slot is a function-local static, so Servers() and the cleanup routine it registers reach the
// same pointer. It stays empty until the first call of Servers().
std::unique_ptr<TSharedServers>& ServersSlot() {
    static std::unique_ptr<TSharedServers> slot;
    return slot;
}

// Starts the servers on first use and hands the same object to each later test, so the FTP and
// SFTP runs share one served folder.
TSharedServers& Servers() {
    std::unique_ptr<TSharedServers>& slot = ServersSlot();
    if (!slot) {
        // The routine runs when the application object is destroyed, so the servers go then and
        // not during the later destruction of statics. qAddPostRoutine takes a plain function
        // pointer, which rules out a capture; the lambda therefore finds the slot through
        // ServersSlot().
        qAddPostRoutine([] { ServersSlot().reset(); });
        slot = std::make_unique<TSharedServers>();
    }
    return *slot;
}

class TCommandsOnServers : public ::testing::TestWithParam<TKind> {
protected:
    void SetUp() override {
        // A skip returns from SetUp at once, with Worker still null and the prompts untouched.
        // TearDown runs all the same and copes with both.
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        Folder = Servers().Folder.get();
        // The served folder outlives a test but Mirror is new for each one, so leftovers of the
        // previous run would show up as differences.
        Folder->ClearServed();
        ASSERT_TRUE(Mirror.isValid());
        Worker = std::make_unique<TWorkerProbe>(Folder->File(QStringLiteral("known_hosts")));
        // Answers are used up from the front; once they run out each question gets Ok, which is
        // neither the Yes nor the No that a delete question is answered with here.
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Asked << Text;
            return Answers.isEmpty() ? QMessageBox::Ok : Answers.takeFirst();
        };
        // With no input queued the prompt counts as cancelled and Value keeps what the command
        // proposed.
        UserPrompts().Input = [this](const QString&, const QString&, QString& Value) {
            if (Inputs.isEmpty())
                return false;
            Value = Inputs.takeFirst();
            return true;
        };
        // Shows the dialog without blocking and runs the next step on it synchronously. The step
        // leaves the queue before it runs, so it may queue another. A dialog that is still open
        // afterwards, because no step was queued or a check in the step failed, is rejected, so
        // the command sees a cancel.
        UserPrompts().Exec = [this](QDialog& Dialog) {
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
        List.show();
    }
    void TearDown() override {
        // The hooks capture this fixture, so they must be replaced before it is destroyed.
        UserPrompts() = TUserPrompts();
        // Ends the worker while the list and its helper still exist; left to member destruction it
        // would outlive them, being declared earlier.
        Worker.reset();
    }

    // Mode reaches the served file only; the mirror copy gets the process's default permissions. A
    // failed ASSERT_ here leaves just this helper, and the test goes on.
    void Both(const QString& Relative, const QByteArray& Bytes, int Mode = 0644) {
        ASSERT_TRUE(Folder->WriteServed(Relative, Bytes, Mode));
        const QString mirror = Join(Mirror.path(), Relative);
        QDir().mkpath(QFileInfo(mirror).path());
        QFile file(mirror);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
    }
    void BothDir(const QString& Relative) {
        ASSERT_TRUE(Folder->MakeServedDir(Relative));
        ASSERT_TRUE(QDir().mkpath(Join(Mirror.path(), Relative)));
    }
    QString MirrorPath(const QString& Relative) const { return Join(Mirror.path(), Relative); }
    QString Remote(const QString& Relative = QString()) const {
        return Relative.isEmpty() ? Folder->Served() : Join(Folder->Served(), Relative);
    }
    // Runs a command that posts one worker command, then shows the folder again as the window
    // does on the worker's refresh.
    void Run(const std::function<void()>& Command) {
        EXPECT_TRUE(Worker->Run(Command));
        Show();
    }
    // Select() looks names up in the list as last filled, so this has to follow each change before
    // new names can be selected.
    void Show() {
        ASSERT_TRUE(Worker->Run([&] { Worker->T.List(); }));
        Lists.PopulateList(Worker->T.FileList());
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
    // Queues the step for the next target dialog, so call it before the command that opens the
    // dialog. The lambda copies both strings because it runs after this function has returned.
    void OnTarget(const QString& Proposed, const QString& Target) {
        Steps.push_back([=](QDialog& Dialog) {
            auto* move = qobject_cast<TfrmMove*>(&Dialog);
            ASSERT_NE(move, nullptr);
            EXPECT_EQ(move->edMoveTo()->currentText(), Proposed);
            move->edMoveTo()->setEditText(Target);
            move->OKbutt()->click();
        });
    }

    // Not owned: it points into the shared servers.
    TServerFolder* Folder = nullptr;
    QTemporaryDir Mirror;
    std::unique_ptr<TWorkerProbe> Worker;
    // Declared before Lists, which keeps a pointer to it, and so destroyed after it.
    QTreeView List;
    TFileListViewHelper Lists{&List};
    QStringList Asked;
    QList<QMessageBox::StandardButton> Answers;
    QStringList Inputs;
    std::deque<std::function<void(QDialog&)>> Steps;
};

// A macro rather than a function, so that a failure is reported at the line of the test that used
// it. It names Folder, Mirror and Worker and therefore works only inside this fixture.
#define EXPECT_SERVED_AS_MIRROR()                                                                  \
    EXPECT_EQ(FolderSnapshot(Folder->Served(), false), FolderSnapshot(Mirror.path(), false))       \
        << Worker->Errors.join(QStringLiteral(" | ")).toStdString()

} // namespace

// The steps build on each other: dir2, copy.txt and other/b.bin come from earlier commands and are
// used or compared later, so a step can't be moved or dropped alone.
TEST_P(TCommandsOnServers, RenameDuplicateMoveChmodCopyLocationAndDelete) {
    Both(QStringLiteral("a.txt"), "alpha\n");
    Both(QStringLiteral("b.bin"), "beta", 0640);
    BothDir(QStringLiteral("dir"));
    Both(QStringLiteral("dir/c.txt"), "gamma\n");
    BothDir(QStringLiteral("other"));
    const TFtpConnectionData login = Servers().Connection(GetParam().Type);
    ASSERT_TRUE(Worker->Connect(login)) << Worker->Errors.join(u'|').toStdString();
    Show();

    // Rename with a folder and files selected: the folder.
    Select({"dir", "a.txt", "b.bin"});
    Inputs = {QStringLiteral("dir2")};
    Run([&] { RenameInFileList(Worker->T, Lists); });
    ASSERT_TRUE(QDir().rename(MirrorPath("dir"), MirrorPath("dir2")));
    EXPECT_SERVED_AS_MIRROR();

    // Duplicate: down and up again under the name typed, in the current folder.
    Select({"a.txt"});
    OnTarget(Remote("copy of a.txt"), QStringLiteral("copy.txt"));
    Run([&] { DuplicateInFileList(Worker->T, Lists, NewFtpTempFileName()); });
    ASSERT_TRUE(QFile::copy(MirrorPath("a.txt"), MirrorPath("copy.txt")));
    EXPECT_SERVED_AS_MIRROR();

    // Move into the folder the selection is in: nothing changes; into another: there.
    Select({"a.txt", "dir2"});
    // The dialog proposes the folder with a final slash and the answer leaves it out; both
    // spellings must count as the same folder.
    OnTarget(Remote() + u'/', Remote());
    MoveInFileList(Worker->T, Lists);
    Show();
    EXPECT_SERVED_AS_MIRROR();
    Select({"b.bin"});
    OnTarget(Remote() + u'/', Remote("other"));
    Run([&] { MoveInFileList(Worker->T, Lists); });
    ASSERT_TRUE(QFile::rename(MirrorPath("b.bin"), MirrorPath("other/b.bin")));
    EXPECT_SERVED_AS_MIRROR();

    // Permissions starting from the listed ones.
    Select({"copy.txt"});
    const int listed = ListedPermissionNumber(Lists.SelectedItems().value(0)->ItemAttrib);
    // The listed number holds octal digits read as decimal. Mode 0644 is 420; written in base 8 it
    // is "644", which toInt() turns into 644.
    EXPECT_EQ(listed, QString::number(ModeOf(Remote("copy.txt")), 8).toInt());
    Steps.push_back([&](QDialog& Dialog) {
        auto* chmod = qobject_cast<TfrmChmod*>(&Dialog);
        ASSERT_NE(chmod, nullptr);
        EXPECT_EQ(chmod->edChmod()->text().toInt(), listed);
        chmod->edChmod()->setText(QStringLiteral("600"));
        chmod->btnOK()->click();
    });
    Run([&] { ChmodFileListSelection(Worker->T, Lists); });
    EXPECT_EQ(ModeOf(Remote("copy.txt")), 0600);

    // The location of a folder.
    Select({"dir2"});
    CopyRemoteUrl(Worker->T, Lists);
    const QString scheme =
        GetParam().Type == fstSFTP ? QStringLiteral("sftp://") : QStringLiteral("ftp://");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), scheme + QStringLiteral("127.0.0.1:") +
                                                        QString::number(login.Port) +
                                                        Remote("dir2") + u'/');

    // Delete asks about the files and the folder apart: only the folder goes.
    Select({"a.txt", "copy.txt", "dir2"});
    // The files are asked about first, so No keeps a.txt and copy.txt and Yes removes dir2. In the
    // other order the snapshots would differ.
    Answers = {QMessageBox::No, QMessageBox::Yes};
    Asked.clear();
    Run([&] { DeleteInFileList(Worker->T, Lists); });
    EXPECT_EQ(Asked.size(), 2);
    ASSERT_TRUE(QDir(MirrorPath("dir2")).removeRecursively());
    EXPECT_SERVED_AS_MIRROR();
    EXPECT_TRUE(Worker->Errors.isEmpty()) << Worker->Errors.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, TCommandsOnServers,
                         ::testing::Values(TKind{"Ftp", fstFTP}, TKind{"Sftp", fstSFTP}),
                         [](const ::testing::TestParamInfo<TKind>& Info) {
                             // Becomes the end of the test's name, as in
                             // "Servers/TCommandsOnServers.<test>/Ftp", so names must be unique
                             // and made of letters, digits or underscores.
                             return std::string(Info.param.Name);
                         });
