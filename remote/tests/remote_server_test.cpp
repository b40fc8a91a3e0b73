// The remote worker against real servers: vsftpd for FTP and both kinds of FTPS, sshd for
// SFTP, our scripted FTP server for the listings and replies no ordinary server gives, and
// SOCKS proxies. Each row drives the assembled worker (TFtpThread with the real sessions) only
// through what its owner uses, posting commands and receiving the events on this thread, and
// then compares the served folder on disk with a mirror folder that got the same changes by
// hand. Waits are bounded by generous counts; nothing here measures speed.
#include "remote/ftpsettings.h"
#include "remote/ftpthread.h"
#include "remote/hostchecks.h"
#include "remote/remotesession.h"
#include "remote/remotetypes.h"
#include "remote/tests/support/testservers.h"
#include "remote/tests/support/workerprobe.h"
#include "shell/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>

using namespace testservers;

namespace {

// The scripted-server rows fill their connection data from these two. The rows on real servers get
// the login with ConnectionTo instead.
const QString User = QString::fromLatin1(TestUser);
const QString Password = QString::fromLatin1(TestPassword);

// Puts exactly one slash between the parts: "/srv" and "/srv/" with "a" both give "/srv/a". An
// empty Dir gives "/a", an absolute path, so a relative base must not be empty.
QString Join(const QString& Dir, const QString& Name) {
    return Dir.endsWith(QLatin1Char('/')) ? Dir + Name : Dir + QLatin1Char('/') + Name;
}

// Makes missing parent folders first, so rows can name deep paths directly. The mode is set with
// chmod after the write, because the mode of a new file is cut by the umask and truncating an
// existing file keeps its old mode. False on a failed open, a short write or a failed chmod.
bool WriteLocal(const QString& Path, const QByteArray& Bytes, int Mode = 0644) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Bytes) != Bytes.size())
        return false;
    // Flushes QFile's buffer, so that the bytes are in the file before a server or the worker
    // opens it.
    file.close();
    return ::chmod(QFile::encodeName(Path).constData(), mode_t(Mode)) == 0;
}

// A missing or unreadable file gives the same empty array as an empty one. Comparing with known,
// non-empty bytes therefore also proves that the file exists; where a missing file is acceptable,
// the row asks for its existence separately.
QByteArray ReadLocal(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses lstat, so a link gives its own number and not that of its target; 0 stands for a missing
// entry. It works on remote paths too, because the served folder lies on this machine.
ino_t InodeOf(const QString& Path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Repeatable bytes in which a lost, doubled or displaced block shows. The i * 7 part alone would
// repeat every 256 bytes; i / 251 adds one more every 251 bytes, so byte 0 is 0 but byte 256 is
// (1792 + 1) & 0xff = 1. The whole pattern repeats after 251 * 128 = 32128 bytes, which matches no
// power-of-two block size. Size 0 gives an empty array.
QByteArray Pattern(qint64 Size) {
    QByteArray bytes(Size, '\0');
    for (qint64 i = 0; i < Size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// ---- the servers every row shares, started once

struct TServers : TSharedServers {
    // 20 MB/s: the 50 MB download runs long enough to be aborted in its middle.
    TServers() : TSharedServers(20 * 1024 * 1024) {
        // Without a folder the path stays empty. The rows look at Reason and skip before they
        // touch Folder or this path.
        if (Folder)
            KnownHosts = Folder->File(QStringLiteral("known_hosts"));
    }
    // Shared by the probes that do not test the remembering of host keys, so a key stored by one
    // row is already known to the rows after it. Rows about remembering use files of their own.
    QString KnownHosts;
};

// Holds the one pointer that both Servers and the exit routine need. Being a function static, it
// is made at first use, independent of the order in which globals are initialized.
std::unique_ptr<TServers>& ServersSlot() {
    static std::unique_ptr<TServers> slot;
    return slot;
}

// The first call starts the servers and later calls return the same object. An object whose start
// failed stays in the slot too, with its Reason, so a missing server program costs one attempt and
// not one per row. After the exit routine has emptied the slot, another call would start a new
// set.
TServers& Servers() {
    std::unique_ptr<TServers>& slot = ServersSlot();
    if (slot)
        return *slot;
    // Stopped when the application object goes, while Qt still runs (at exit without one).
    qAddPostRoutine([] { ServersSlot().reset(); });
    slot = std::make_unique<TServers>();
    return *slot;
}

// Returned by value: rows change the password, port, key or pin in their own copy and leave the
// next row's data alone.
TFtpConnectionData ConnectionTo(TFtpServerType Type) {
    return Servers().Connection(Type);
}

// Rows over every server type. Each starts with an empty served folder and a mirror folder that
// the row changes by hand the way the command should change the served one.
class TRemoteTable : public ::testing::TestWithParam<TKind> {
protected:
    // The skip comes first, because the folder may not exist when the servers did not start. The
    // served folder is shared by all rows and has to be emptied here, while Local and Mirror are
    // new with each fixture object; without that, leftovers of the row before would show up as
    // differences from the mirror.
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        Folder = Servers().Folder.get();
        Folder->ClearServed();
        ASSERT_TRUE(Local.isValid() && Mirror.isValid());
        Worker = std::make_unique<TWorkerProbe>(Servers().KnownHosts);
    }
    // Ends the worker while its local folders still exist. On a skipped row the pointer is null
    // and nothing happens.
    void TearDown() override { Worker.reset(); }

    TFtpServerType Type() const { return GetParam().Type; }
    bool IsSftp() const { return Type() == fstSFTP; }

    // The same file in the served folder and in the mirror.
    void Both(const QString& Relative, const QByteArray& Bytes, int Mode = 0644) {
        // A failed ASSERT in a helper returns from the helper alone: the row runs on and is
        // reported as failed at the end. The same holds for the other helpers here.
        ASSERT_TRUE(Folder->WriteServed(Relative, Bytes, Mode));
        ASSERT_TRUE(WriteLocal(Join(Mirror.path(), Relative), Bytes, Mode));
    }
    void BothDir(const QString& Relative) {
        ASSERT_TRUE(Folder->MakeServedDir(Relative));
        ASSERT_TRUE(QDir().mkpath(Join(Mirror.path(), Relative)));
    }
    // The target text is stored as given, so both links read the same and a relative target
    // resolves inside its own tree. The parent folder must exist already, as symlink makes none,
    // and an existing entry of that name makes it fail.
    void BothLink(const QString& Relative, const QString& Target) {
        ASSERT_TRUE(Folder->MakeServedLink(Relative, Target));
        ASSERT_EQ(::symlink(QFile::encodeName(Target).constData(),
                            QFile::encodeName(Join(Mirror.path(), Relative)).constData()),
                  0);
    }
    QString MirrorPath(const QString& Relative) const { return Join(Mirror.path(), Relative); }
    QString LocalPath(const QString& Relative) const { return Join(Local.path(), Relative); }
    // The remote path of a served entry: vsftpd (not chrooted) and sshd both show the real one.
    QString Remote(const QString& Relative = QString()) const {
        // Without an argument this is the served root with no slash at its end, the form
        // CurrentDirectory is compared with.
        return Relative.isEmpty() ? Folder->Served() : Join(Folder->Served(), Relative);
    }

    // On failure the worker's own messages are printed, since the bare false of Connect would not
    // say whether network, login or certificate was the cause.
    void ConnectOrFail() {
        ASSERT_TRUE(Worker->Connect(ConnectionTo(Type())))
            << Worker->Errors.join(QStringLiteral(" | ")).toStdString();
    }

    // Not owned: it points into the shared servers, which outlive the fixture.
    TServerFolder* Folder = nullptr;
    // The near side of the transfers: sources for uploads, targets for downloads.
    QTemporaryDir Local;
    // The expected state of the served folder, built by plain file calls that never pass through
    // the worker.
    QTemporaryDir Mirror;
    // Made last in SetUp and, as the last member, destroyed before the two temporary folders.
    std::unique_ptr<TWorkerProbe> Worker;
};

// A macro, so that a failure carries the line of the row that used it. It relies on Folder, Mirror
// and Worker of the fixture, and adds the worker's messages because a differing tree is often the
// result of a refused command.
#define EXPECT_SERVED_AS_MIRROR()                                                                  \
    EXPECT_EQ(FolderSnapshot(Folder->Served()), FolderSnapshot(Mirror.path()))                     \
        << Worker->Errors.join(QStringLiteral(" | ")).toStdString()

// After the login the row asks for the listing itself, but after each ChangeDir it posts no List:
// the entries of the new folder have to arrive with the change.
TEST_P(TRemoteTable, ConnectsListsAndChangesFolders) {
    Both(QStringLiteral("a.txt"), "alpha\n");
    Both(QStringLiteral("dir/inner.txt"), "inner\n");
    ConnectOrFail();
    EXPECT_EQ(Worker->ConnectedOnce, 1);
    EXPECT_EQ(Worker->T.CurrentDirectory(), Remote());
    EXPECT_TRUE(Worker->Run([&] { Worker->T.List(); }));
    ASSERT_TRUE(Worker->Item(QStringLiteral("a.txt")).has_value());
    // "alpha" and its line feed make 6 bytes.
    EXPECT_EQ(Worker->Item(QStringLiteral("a.txt"))->Size, 6);
    ASSERT_TRUE(Worker->Item(QStringLiteral("dir")).has_value());
    EXPECT_TRUE(Worker->Item(QStringLiteral("dir"))->IsDirectory());

    EXPECT_TRUE(Worker->Run([&] { Worker->T.ChangeDir(QStringLiteral("dir")); }));
    EXPECT_EQ(Worker->T.CurrentDirectory(), Remote(QStringLiteral("dir")));
    EXPECT_TRUE(Worker->Listed(QStringLiteral("inner.txt")));
    // FTPS in its explicit form begins as an ordinary FTP connection and switches to TLS by
    // command, so it keeps the ftp scheme; only the implicit form, encrypted from the first byte,
    // is ftps.
    const QString scheme = Type() == fstSFTP           ? QStringLiteral("sftp://")
                           : Type() == fstFTPSImplicit ? QStringLiteral("ftps://")
                                                       : QStringLiteral("ftp://");
    EXPECT_EQ(Worker->T.Url(), scheme + QStringLiteral("127.0.0.1:") +
                                   QString::number(ConnectionTo(Type()).Port) +
                                   Remote(QStringLiteral("dir")) + QLatin1Char('/'));

    EXPECT_TRUE(Worker->Run([&] { Worker->T.ChangeDir(QStringLiteral("..")); }));
    EXPECT_EQ(Worker->T.CurrentDirectory(), Remote());
    EXPECT_TRUE(Worker->Listed(QStringLiteral("a.txt")));
    EXPECT_TRUE(Worker->Errors.isEmpty()) << Worker->Errors.join('|').toStdString();
    EXPECT_SERVED_AS_MIRROR();

    // A second login on the same worker is no first login.
    EXPECT_TRUE(Worker->Run([&] { Worker->T.Disconnect(); }) || !Worker->T.Connected());
    ConnectOrFail();
    // Connected counts each login, ConnectedOnce just the first one of the worker's life; after
    // the second login they must stand at 2 and 1.
    EXPECT_EQ(Worker->Connected, 2);
    EXPECT_EQ(Worker->ConnectedOnce, 1);
}

// A refused login must not use up the worker's first-login event, hence the 0. The password tried
// is a whole phrase, so finding it in a message could hardly be chance.
TEST_P(TRemoteTable, WrongPasswordIsRefusedAndReported) {
    TFtpConnectionData data = ConnectionTo(Type());
    data.Password = QStringLiteral("not the password");
    EXPECT_FALSE(Worker->Connect(data));
    EXPECT_FALSE(Worker->T.Connected());
    EXPECT_EQ(Worker->ConnectedOnce, 0);
    EXPECT_FALSE(Worker->Errors.isEmpty());
    EXPECT_FALSE(Worker->Errors.join(' ').contains(data.Password)) << "never the password";
}

// The steps build on one another: the folder made first receives b.txt and old, and both are
// deleted from inside it later. Each command is followed by the same change to the mirror and a
// comparison, so a failure points to the step that caused it.
TEST_P(TRemoteTable, MakesRenamesMovesAndDeletes) {
    Both(QStringLiteral("a.txt"), "alpha\n");
    Both(QStringLiteral("b.txt"), "beta\n");
    BothDir(QStringLiteral("old"));
    Both(QStringLiteral("old/c.txt"), "gamma\n");
    ConnectOrFail();

    EXPECT_TRUE(Worker->Run([&] { Worker->T.MakeDir(QStringLiteral("new dir")); }));
    ASSERT_TRUE(QDir().mkpath(MirrorPath(QStringLiteral("new dir"))));
    EXPECT_SERVED_AS_MIRROR();
    // The owner lists again on the refresh the command asks for.
    EXPECT_GE(Worker->Refreshes, 1);
    EXPECT_TRUE(Worker->Run([&] { Worker->T.List(); }));
    EXPECT_TRUE(Worker->Listed(QStringLiteral("new dir")));

    EXPECT_TRUE(Worker->Run(
        [&] { Worker->T.Rename(QStringLiteral("a.txt"), QStringLiteral("renamed ä.txt")); }));
    // The comparison also checks the encoding of the name: the trees match only if the server
    // stored the same bytes for the umlaut as QFile writes here.
    QFile::rename(MirrorPath(QStringLiteral("a.txt")), MirrorPath(QStringLiteral("renamed ä.txt")));
    EXPECT_SERVED_AS_MIRROR();

    EXPECT_TRUE(Worker->Run([&] {
        // Files and folders travel in separate lists, with names relative to the source folder.
        // The target folder is given with a slash at its end, the source folder without one.
        Worker->T.MoveFilesAndDirs({QStringLiteral("b.txt")}, {QStringLiteral("old")}, Remote(),
                                   Remote(QStringLiteral("new dir")) + QLatin1Char('/'));
    }));
    QFile::rename(MirrorPath(QStringLiteral("b.txt")), MirrorPath(QStringLiteral("new dir/b.txt")));
    QFile::rename(MirrorPath(QStringLiteral("old")), MirrorPath(QStringLiteral("new dir/old")));
    EXPECT_SERVED_AS_MIRROR();

    EXPECT_TRUE(Worker->Run([&] { Worker->T.DeleteFile(QStringLiteral("renamed ä.txt")); }));
    QFile::remove(MirrorPath(QStringLiteral("renamed ä.txt")));
    // Read before the next command, which deletes more and would raise the count.
    EXPECT_EQ(Worker->FilesDeleted, 1);
    EXPECT_SERVED_AS_MIRROR();

    EXPECT_TRUE(Worker->Run([&] {
        // The names carry a path below the current folder. The folder old still holds c.txt, and
        // servers remove only empty folders, so its content has to be deleted before the folder
        // itself.
        Worker->T.DeleteFilesAndDirs({QStringLiteral("new dir/b.txt")},
                                     {QStringLiteral("new dir/old")});
    }));
    QFile::remove(MirrorPath(QStringLiteral("new dir/b.txt")));
    QDir(MirrorPath(QStringLiteral("new dir/old"))).removeRecursively();
    EXPECT_SERVED_AS_MIRROR();
    EXPECT_TRUE(Worker->Errors.isEmpty()) << Worker->Errors.join('|').toStdString();
}

// A tree that holds a link to a folder outside it: a recursive chmod leaves the outside alone,
// and deleting the tree removes the link as itself; the target and its file survive.
TEST_P(TRemoteTable, TreeWalksNeverFollowLinks) {
    Both(QStringLiteral("outside/keep.txt"), "keep\n", 0644);
    ::chmod(QFile::encodeName(Remote(QStringLiteral("outside"))).constData(), 0755);
    Both(QStringLiteral("tree/x.txt"), "x\n");
    Both(QStringLiteral("tree/sub/y.txt"), "y\n");
    // Both links lead back to the served root: from tree/sub, ../../outside is the folder outside,
    // and from tree, ../outside/keep.txt is the file in it. One names a folder and one a file,
    // because a chmod by name follows either kind and would change the target.
    BothLink(QStringLiteral("tree/sub/link"), QStringLiteral("../../outside"));
    BothLink(QStringLiteral("tree/filelink"), QStringLiteral("../outside/keep.txt"));
    ConnectOrFail();

    // The mode is a decimal number whose digits are read as octal: 700 here means what C++ writes
    // as 0700, which is 448. Passing 0700 would hand over the wrong digits.
    EXPECT_TRUE(Worker->Run([&] { Worker->T.Chmod(QStringLiteral("tree"), 700, true); }));
    // The mirror gets the mode entry by entry and without the two links, since this chmod would
    // follow them and change the mirror's outside folder.
    for (const char* path : {"tree", "tree/x.txt", "tree/sub", "tree/sub/y.txt"})
        ::chmod(QFile::encodeName(MirrorPath(QString::fromLatin1(path))).constData(), 0700);
    EXPECT_SERVED_AS_MIRROR();
    // A followed link would have left 0700 here. The starting modes were set explicitly, so the
    // umask of the machine plays no part.
    EXPECT_EQ(ModeOf(Remote(QStringLiteral("outside"))), 0755);
    EXPECT_EQ(ModeOf(Remote(QStringLiteral("outside/keep.txt"))), 0644);

    EXPECT_TRUE(Worker->Run([&] { Worker->T.RemoveDir(QStringLiteral("tree")); }));
    // removeRecursively deletes a link and not its target, so the mirror keeps outside/keep.txt,
    // as the served folder must.
    QDir(MirrorPath(QStringLiteral("tree"))).removeRecursively();
    EXPECT_SERVED_AS_MIRROR();
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("outside/keep.txt")), "keep\n");
}

TEST_P(TRemoteTable, TransfersFilesAndTrees) {
    // 307217 bytes, an odd number, so that the last block of the transfer is a partial one
    // whatever power of two the block size is.
    const QByteArray big = Pattern(300 * 1024 + 17);
    ASSERT_TRUE(WriteLocal(LocalPath(QStringLiteral("up/one.bin")), big));
    ASSERT_TRUE(WriteLocal(LocalPath(QStringLiteral("up/tree/a.txt")), "a\n"));
    ASSERT_TRUE(WriteLocal(LocalPath(QStringLiteral("up/tree/deeper/b.txt")), "b\n"));
    ConnectOrFail();

    EXPECT_TRUE(Worker->Run([&] {
        Worker->T.PutFile(LocalPath(QStringLiteral("up/one.bin")), QStringLiteral("one.bin"),
                          false);
    }));
    Both(QStringLiteral("one.bin"), big);
    EXPECT_EQ(Worker->FilesSent, 1);
    EXPECT_SERVED_AS_MIRROR();
    EXPECT_EQ(Worker->MaxWorkDone, big.size()) << "64-bit progress up to the whole file";

    EXPECT_TRUE(Worker->Run([&] {
        // At this point the server has neither tree nor tree/deeper; the command has to make both,
        // the outer one first, before the files can go in. Local and remote lists pair up by
        // position.
        Worker->T.PutFilesAndDirs(
            {LocalPath(QStringLiteral("up/tree/a.txt")),
             LocalPath(QStringLiteral("up/tree/deeper/b.txt"))},
            {QStringLiteral("tree/a.txt"), QStringLiteral("tree/deeper/b.txt")}, false);
    }));
    Both(QStringLiteral("tree/a.txt"), "a\n");
    Both(QStringLiteral("tree/deeper/b.txt"), "b\n");
    EXPECT_SERVED_AS_MIRROR();

    EXPECT_TRUE(Worker->Run([&] {
        // The local folder down does not exist yet, so the download has to make it.
        Worker->T.GetFile(LocalPath(QStringLiteral("down/one.bin")), QStringLiteral("one.bin"));
    }));
    EXPECT_EQ(ReadLocal(LocalPath(QStringLiteral("down/one.bin"))), big);
    EXPECT_EQ(Worker->FilesReceived, 1);

    EXPECT_TRUE(Worker->Run([&] {
        // One name that is a folder: the worker has to find out its content on the server by
        // itself, including the subfolder deeper.
        Worker->T.GetFilesAndDirs({LocalPath(QStringLiteral("down/tree"))},
                                  {QStringLiteral("tree")});
    }));
    EXPECT_EQ(FolderSnapshot(LocalPath(QStringLiteral("down/tree")), false),
              FolderSnapshot(Remote(QStringLiteral("tree")), false));
    EXPECT_TRUE(Worker->Errors.isEmpty()) << Worker->Errors.join('|').toStdString();
    EXPECT_SERVED_AS_MIRROR();
}

// Safe replacement: the file is replaced whole, keeps its permissions, and no ".tmp" is left.
// Small or large, it goes through a ".tmp" and a rename (a new inode), over SFTP too.
TEST_P(TRemoteTable, SafeReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
    // One pass of the loop: the size of the new contents, and whether the name must end up on
    // another inode.
    struct TSize {
        qint64 Bytes;
        bool Renamed;
    };
    // One small size, one byte less than 64 KiB, and exactly 64 KiB (65536). Each expects the
    // rename, so size makes no difference.
    const std::vector<TSize> sizes = {{1000, true}, {65535, true}, {65536, true}};
    // One connection serves all passes, so state left by one replacement would disturb the next.
    ConnectOrFail();
    for (const TSize& size : sizes) {
        SCOPED_TRACE(size.Bytes);
        Both(QStringLiteral("page.php"), "old contents\n", 0640);
        // Writing into a file keeps its inode, while a rename brings in the inode of the temporary
        // file. The two files exist side by side before the rename, so their numbers cannot be
        // equal.
        const ino_t before = InodeOf(Remote(QStringLiteral("page.php")));
        const QByteArray fresh = Pattern(size.Bytes);
        ASSERT_TRUE(WriteLocal(LocalPath(QStringLiteral("page.php")), fresh));
        EXPECT_TRUE(Worker->Run([&] {
            Worker->T.PutFile(LocalPath(QStringLiteral("page.php")), QStringLiteral("page.php"),
                              true);
        }));
        Both(QStringLiteral("page.php"), fresh, 0640);
        EXPECT_SERVED_AS_MIRROR();
        EXPECT_EQ(ModeOf(Remote(QStringLiteral("page.php"))), 0640);
        EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("page.php.tmp"))));
        EXPECT_EQ(InodeOf(Remote(QStringLiteral("page.php"))) != before, size.Renamed);
    }
}

// The overwrite question: "no" for one file leaves it, "yes for all" answers the rest without
// asking again; downloads the same way.
TEST_P(TRemoteTable, OverwriteAnswersHoldForAll) {
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt"}) {
        Both(QString::fromLatin1(name), "old\n");
        ASSERT_TRUE(WriteLocal(LocalPath(QString::fromLatin1(name)), "new contents\n"));
    }
    ConnectOrFail();
    // The probe has already recorded the current question when it calls this, so a size of 1 means
    // the first one. For f1 the answer is no, for this file; for f2 the size is 2 and the answer
    // is yes for all; f3 then goes through unasked, which makes two questions for three files.
    Worker->Overwrite = [this](const QString&, TFtpOverwriteAction& Action, bool& ForAll) {
        const bool first = Worker->OverwriteQuestions.size() == 1;
        Action = first ? foaCancel : foaOverwrite;
        ForAll = !first;
    };
    EXPECT_TRUE(Worker->Run([&] {
        Worker->T.PutFiles(
            {LocalPath(QStringLiteral("f1.txt")), LocalPath(QStringLiteral("f2.txt")),
             LocalPath(QStringLiteral("f3.txt"))},
            {QStringLiteral("f1.txt"), QStringLiteral("f2.txt"), QStringLiteral("f3.txt")}, true);
    }));
    EXPECT_EQ(Worker->OverwriteQuestions.size(), 2);
    Both(QStringLiteral("f2.txt"), "new contents\n");
    Both(QStringLiteral("f3.txt"), "new contents\n");
    EXPECT_SERVED_AS_MIRROR();

    // Downloads over existing local files: "no, for all" keeps every local file.
    for (const char* name : {"f1.txt", "f2.txt"})
        ASSERT_TRUE(
            WriteLocal(LocalPath(QStringLiteral("d/") + QString::fromLatin1(name)), "mine\n"));
    // Emptied so that the count below belongs to the downloads alone.
    Worker->OverwriteQuestions.clear();
    // The question must come up again although the upload ended with yes for all: such an answer
    // holds for one command. Here the first answer covers both files, so one question is expected.
    Worker->Overwrite = [](const QString&, TFtpOverwriteAction& Action, bool& ForAll) {
        Action = foaCancel;
        ForAll = true;
    };
    EXPECT_TRUE(Worker->Run([&] {
        Worker->T.GetFiles(
            {LocalPath(QStringLiteral("d/f1.txt")), LocalPath(QStringLiteral("d/f2.txt"))},
            {QStringLiteral("f1.txt"), QStringLiteral("f2.txt")});
    }));
    EXPECT_EQ(Worker->OverwriteQuestions.size(), 1);
    EXPECT_EQ(ReadLocal(LocalPath(QStringLiteral("d/f1.txt"))), "mine\n");
    EXPECT_EQ(ReadLocal(LocalPath(QStringLiteral("d/f2.txt"))), "mine\n");
    EXPECT_SERVED_AS_MIRROR();
}

// Abort in the middle of a 50 MB download: the command ends, the partial bytes never stand as
// the local file, and the worker connects again afterwards.
TEST_P(TRemoteTable, AbortInALargeDownloadLeavesNoPartialFile) {
    // 52428800 bytes at 20971520 bytes a second take about 2.5 seconds, which leaves ample time
    // between the first progress report and the end.
    const QByteArray big = Pattern(50 * 1024 * 1024);
    Both(QStringLiteral("big.bin"), big);
    ConnectOrFail();
    bool aborted = false;
    // Waits for a report with bytes done, so that the abort meets a running transfer and not one
    // still being set up. Reports keep coming until the abort takes effect, and the flag makes
    // sure that Abort is called once.
    Worker->OnProgress = [&](qint64, qint64 Done) {
        if (!aborted && Done > 0) {
            aborted = true;
            Worker->T.Abort();
        }
    };
    const QString target = LocalPath(QStringLiteral("dl/big.bin"));
    QDir().mkpath(LocalPath(QStringLiteral("dl")));
    // The result is not looked at, since an aborted command need not succeed; what counts is that
    // Run returns and what is on disk afterwards.
    Worker->Run([&] { Worker->T.GetFile(target, QStringLiteral("big.bin")); });
    // The callback refers to local variables and would be called by later commands too.
    Worker->OnProgress = nullptr;
    EXPECT_TRUE(aborted);
    // Two endings are accepted: no file at all, or the complete file if the transfer finished
    // before the abort got through. A file with other contents fails.
    EXPECT_FALSE(QFileInfo::exists(target) && ReadLocal(target) != big)
        << "a partial download is no local file";
    // Hidden entries are counted as well, so a temporary file under a dotted name is noticed. The
    // folder may hold one file if the target is there, otherwise none.
    EXPECT_TRUE(QDir(LocalPath(QStringLiteral("dl")))
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .size() <= (QFileInfo::exists(target) ? 1 : 0))
        << "no temporary file left behind";
    EXPECT_SERVED_AS_MIRROR();
    // An abort may or may not cost the connection; both are accepted as long as the worker can
    // list again afterwards.
    if (!Worker->T.Connected())
        ConnectOrFail();
    EXPECT_TRUE(Worker->Run([&] { Worker->T.List(); }));
    EXPECT_TRUE(Worker->Listed(QStringLiteral("big.bin")));
}

// An LF text file up and down in ASCII mode is byte-identical, also where the server converts
// line ends (vsftpd with ASCII uploads and downloads on).
TEST_P(TRemoteTable, AsciiModeKeepsAnLfFileByteIdentical) {
    // Holds an empty line and ends with a line feed, two places where a conversion that drops or
    // doubles line ends would show.
    const QByteArray text = "<?php\necho 1;\n\n// end\n";
    ASSERT_TRUE(WriteLocal(LocalPath(QStringLiteral("up/page.php")), text));
    Worker->T.SetTransferMode(fmodeAscii);
    // The list is in capitals while the file ends in .php; the check for TYPE A below holds only
    // if the extension is matched regardless of case.
    Worker->T.SetAsciiExts(QStringLiteral("PHP,TXT"));
    ConnectOrFail();
    EXPECT_TRUE(Worker->Run([&] {
        Worker->T.PutFile(LocalPath(QStringLiteral("up/page.php")), QStringLiteral("page.php"),
                          false);
    }));
    // In ASCII mode FTP sends line ends as CR LF and the receiver turns them back. If just one
    // side converted, the file would gain or lose carriage returns.
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("page.php")), text);
    EXPECT_TRUE(Worker->Run([&] {
        Worker->T.GetFile(LocalPath(QStringLiteral("down/page.php")), QStringLiteral("page.php"));
    }));
    EXPECT_EQ(ReadLocal(LocalPath(QStringLiteral("down/page.php"))), text);
    // Identical bytes alone would also come from a binary transfer, so the server's record has to
    // show that ASCII mode was really asked for. SFTP has no such command.
    if (!IsSftp()) {
        const TVsftpd& server = Type() == fstFTP            ? Servers().Plain()
                                : Type() == fstFTPSExplicit ? Servers().Explicit()
                                                            : Servers().Implicit();
        EXPECT_TRUE(server.Commands().contains(QStringLiteral("TYPE A")));
    }
}

// The last argument turns the kind's Name into the suffix of the test name. GoogleTest accepts
// letters, digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Servers, TRemoteTable,
                         ::testing::Values(TKind{"Ftp", fstFTP},
                                           TKind{"FtpsExplicit", fstFTPSExplicit},
                                           TKind{"FtpsImplicit", fstFTPSImplicit},
                                           TKind{"Sftp", fstSFTP}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- SFTP logins

class TSftpLogins : public ::testing::Test {
protected:
    // No worker is made here, unlike in the table above: these rows need several logins with
    // different settings, so each makes its own probes.
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        Folder = Servers().Folder.get();
        Folder->ClearServed();
        ASSERT_TRUE(Folder->WriteServed(QStringLiteral("a.txt"), "a\n"));
    }
    TServerFolder* Folder = nullptr;
};

TEST_F(TSftpLogins, KeysPassphrasesAndTheHostKeyQuestion) {
    struct TRow {
        const char* Name;
        bool Key;
        bool WithPassphrase;
        QString Passphrase;
        bool Connects;
    };
    // The key without a passphrase and the protected key with the right one must connect. A wrong
    // and a missing passphrase are separate rows, because the first fails at decrypting and the
    // second has nothing to try.
    const TRow rows[] = {
        {"key", true, false, QString(), true},
        {"key with passphrase", true, true, QString::fromLatin1(TestKeyPassphrase), true},
        {"wrong passphrase", true, true, QStringLiteral("wrong"), false},
        {"missing passphrase", true, true, QString(), false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TWorkerProbe worker(Servers().KnownHosts);
        TFtpConnectionData data = ConnectionTo(fstSFTP);
        // Leaves the key as the only way in. With the password still set, a login could succeed
        // although the key was refused.
        data.Password.clear();
        data.KeyFile = Folder->UserKey(row.WithPassphrase);
        data.KeyPassPhrase = row.Passphrase;
        EXPECT_EQ(worker.Connect(data), row.Connects) << worker.Errors.join('|').toStdString();
        if (!row.Connects) {
            EXPECT_FALSE(worker.Errors.isEmpty());
            // The text searched for is the passphrase of the third row. Since it is an ordinary
            // word, no message given for a failed row may use it in any other sense either.
            EXPECT_FALSE(worker.Errors.join(' ').contains(QStringLiteral("wrong")))
                << "never the passphrase";
        }
    }
}

// Compression of the SSH connection is the site's choice, off unless the site asks for it: the
// site goes the way the windows take it (its connection data), and the server's own log of the
// key exchange says what the connection does.
TEST_F(TSftpLogins, CompressionOnlyWhereTheSiteAsksForIt) {
    // A server for this test alone, so that its log holds no key exchanges from other rows.
    TSshd sshd;
    sshd.LogKeyExchange = true;
    ASSERT_TRUE(sshd.Start(*Folder)) << sshd.Error().toStdString();
    // GetSiteConnectionData takes its site from the global settings, so the rows have to fill
    // those; the former content goes back after the last row.
    const TFtpSettings saved = FtpSettings;
    struct TRow {
        const char* Name;
        std::optional<bool> Compression; // none: a site made without touching the option
        // Compared as a beginning, so that "compression: zlib" also covers the longer method names
        // that start with it.
        const char* Chosen;
    };
    const TRow rows[] = {
        {"a new site", std::nullopt, "compression: none"},
        {"switched off", false, "compression: none"},
        {"switched on", true, "compression: zlib"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Fresh settings for each row make the new site number 0, the index asked for below, and
        // give it the default options.
        FtpSettings = TFtpSettings();
        TFtpSite site;
        site.Name = QStringLiteral("sftp site");
        site.Host = QStringLiteral("127.0.0.1");
        site.Port = sshd.Port();
        site.ServerType = fstSFTP;
        site.Username = QString::fromLatin1(TestUser);
        site.Password = QString::fromLatin1(TestPassword);
        // Without a value the member is left untouched, so the first row tests the default of a
        // new site and not a false set by hand.
        if (row.Compression)
            site.Compression = *row.Compression;
        FtpSettings.FtpSites << site;
        std::function<void()> once;
        // Starts as true, so the assertion passes only if the call itself reports that nothing was
        // cancelled.
        bool cancelled = true;
        const TFtpConnectionData data = GetSiteConnectionData(0, nullptr, once, cancelled, {});
        ASSERT_FALSE(cancelled);
        // The log grows over all rows; this offset cuts off what earlier rows wrote.
        const qsizetype before = sshd.Output().size();
        {
            TWorkerProbe worker(Servers().KnownHosts);
            // This server listens on a port of its own, so its host key can be new to the known
            // hosts file, and the question then needs a yes.
            worker.HostKeyAnswer = true;
            ASSERT_TRUE(worker.Connect(data)) << worker.Errors.join('|').toStdString();
            EXPECT_TRUE(worker.Run([&] { worker.T.List(); }));
        }
        // Both directions of each exchange ("kex: client->server cipher: ... compression:
        // none"); a host key met for the first time costs a second connection.
        QStringList chosen;
        // Keeps the tail of each matching line: from one ending in "compression: none" exactly
        // that text remains, without a trailing carriage return.
        for (const QByteArray& line : sshd.Output().mid(before).split('\n'))
            if (line.contains("kex: client->server") || line.contains("kex: server->client"))
                chosen << QString::fromUtf8(line.mid(line.indexOf("compression:")).trimmed());
        // One line for each direction is the least a connection can give. The check also keeps the
        // loop below from passing on an empty list.
        ASSERT_GE(chosen.size(), 2) << sshd.Output().mid(before).toStdString();
        for (const QString& text : chosen)
            EXPECT_TRUE(text.startsWith(QLatin1String(row.Chosen))) << text.toStdString();
    }
    FtpSettings = saved;
}

// The host key: asked once and remembered in our file, refused when the person cancels the
// question, and refused without a question when the server's key changed.
TEST_F(TSftpLogins, HostKeyRememberedCancelledAndChanged) {
    TServerFolder& folder = *Folder;
    // A file of its own, deleted first, so that the first connect really meets an unknown server.
    const QString knownHosts = folder.File(QStringLiteral("known_hosts_row"));
    QFile::remove(knownHosts);
    TSshd sshd;
    ASSERT_TRUE(sshd.Start(folder, 1)) << sshd.Error().toStdString();
    TFtpConnectionData data = ConnectionTo(fstSFTP);
    data.Port = sshd.Port();

    {
        // The first case has to be the cancelled one: once a key is stored, no question would come
        // up.
        TWorkerProbe cancelled(knownHosts);
        cancelled.HostKeyAnswer = false;
        EXPECT_FALSE(cancelled.Connect(data));
        ASSERT_EQ(cancelled.HostKeyQuestions.size(), 1u);
        EXPECT_EQ(cancelled.HostKeyQuestions[0].Sha256, folder.HostKeySha256(1));
        // True as well when the file was never made, because ReadLocal then gives an empty array.
        EXPECT_FALSE(ReadLocal(knownHosts).contains(QString::number(sshd.Port()).toLatin1()));
    }
    {
        TWorkerProbe first(knownHosts);
        EXPECT_TRUE(first.Connect(data)) << first.Errors.join('|').toStdString();
        EXPECT_EQ(first.HostKeyQuestions.size(), 1u);
        // For a port other than 22, known hosts files write the host in brackets followed by the
        // port; the name alone would stand for port 22.
        EXPECT_TRUE(ReadLocal(knownHosts)
                        .contains(QStringLiteral("[127.0.0.1]:%1").arg(sshd.Port()).toLatin1()));
        // Readable and writable by the owner only, as other users need not see which servers are
        // visited.
        EXPECT_EQ(ModeOf(knownHosts), 0600);
    }
    {
        // A new worker each time: what it knows about the key can only come from the file.
        TWorkerProbe again(knownHosts);
        EXPECT_TRUE(again.Connect(data));
        EXPECT_TRUE(again.HostKeyQuestions.empty()) << "remembered";
    }
    const QByteArray remembered = ReadLocal(knownHosts);
    const int port = sshd.Port();
    sshd.Stop();
    // The same port again with host key 2. The port is part of the remembered name, so on another
    // port this would count as an unknown server and not as a changed one.
    ASSERT_TRUE(sshd.Start(folder, 2, port)) << sshd.Error().toStdString();
    {
        TWorkerProbe changed(knownHosts);
        EXPECT_FALSE(changed.Connect(data));
        EXPECT_FALSE(changed.T.Connected());
        // The list may be empty; if a question did come, it has to carry the old fingerprint and
        // so be marked as a change.
        for (const THostKeyQuestion& q : changed.HostKeyQuestions)
            EXPECT_FALSE(q.OldSha256.isEmpty()) << "a changed key is never asked as a new one";
        const QString text = changed.Errors.join(' ');
        // Both fingerprints must be in the message, in the base64 form ssh prints, so that a
        // person can compare them with what the server's owner says.
        EXPECT_TRUE(text.contains(folder.HostKeySha256Base64(1))) << text.toStdString();
        EXPECT_TRUE(text.contains(folder.HostKeySha256Base64(2))) << text.toStdString();
    }
    // A refused connection must leave the stored key as it was, byte for byte; otherwise the next
    // attempt would accept the changed key.
    EXPECT_EQ(ReadLocal(knownHosts), remembered);
}

// A server given a new host key: the question shows the remembered key beside the new one; No
// keeps refusing and leaves our file as it was; Replace connects and puts the new key in place
// of the old one; the next connect asks nothing.
TEST_F(TSftpLogins, ChangedHostKeyShownBesideTheRememberedOneAndReplacedOnPurpose) {
    TServerFolder& folder = *Folder;
    const QString knownHosts = folder.File(QStringLiteral("known_hosts_replaced"));
    QFile::remove(knownHosts);
    TSshd sshd;
    ASSERT_TRUE(sshd.Start(folder, 1)) << sshd.Error().toStdString();
    TFtpConnectionData data = ConnectionTo(fstSFTP);
    data.Port = sshd.Port();
    {
        // Stores host key 1. The probe ends with the block, before its server is stopped.
        TWorkerProbe first(knownHosts);
        ASSERT_TRUE(first.Connect(data)) << first.Errors.join('|').toStdString();
    }
    const QByteArray remembered = ReadLocal(knownHosts);
    const int port = sshd.Port();
    sshd.Stop();
    ASSERT_TRUE(sshd.Start(folder, 2, port)) << sshd.Error().toStdString();
    {
        TWorkerProbe no(knownHosts);
        EXPECT_FALSE(no.Connect(data));
        // Changed keys are reported in HostKeyChanges, apart from first meetings, so that a
        // habitual yes to a new server cannot accept a changed key.
        EXPECT_TRUE(no.HostKeyQuestions.empty()) << "a changed key is never asked as a new one";
        ASSERT_EQ(no.HostKeyChanges.size(), 1u);
        const THostKeyQuestion& q = no.HostKeyChanges[0];
        EXPECT_EQ(q.OldSha256, folder.HostKeySha256(1));
        EXPECT_EQ(q.Sha256, folder.HostKeySha256(2));
        // Both keys are of one type, so the fingerprint is the only thing that tells them apart.
        EXPECT_EQ(q.OldKeyType, QStringLiteral("ssh-ed25519"));
        EXPECT_EQ(q.KeyType, QStringLiteral("ssh-ed25519"));
        EXPECT_EQ(q.Port, port);
        const QString text = no.Errors.join(' ');
        EXPECT_TRUE(text.contains(folder.HostKeySha256Base64(1))) << text.toStdString();
        EXPECT_TRUE(text.contains(folder.HostKeySha256Base64(2))) << text.toStdString();
        EXPECT_EQ(ReadLocal(knownHosts), remembered);
    }
    {
        TWorkerProbe replace(knownHosts);
        // Separate from HostKeyAnswer: replacing a key takes a yes of its own.
        replace.ReplaceAnswer = true;
        EXPECT_TRUE(replace.Connect(data)) << replace.Errors.join('|').toStdString();
        EXPECT_EQ(replace.HostKeyChanges.size(), 1u);
        EXPECT_TRUE(replace.HostKeyQuestions.empty());
        EXPECT_TRUE(replace.Errors.isEmpty()) << replace.Errors.join('|').toStdString();
        // No List was posted, so the listing has to come with the login.
        EXPECT_TRUE(replace.Listed(QStringLiteral("a.txt")));
    }
    const QList<TKnownHostEntry> entries = ParseKnownHosts(ReadLocal(knownHosts));
    // Exactly one entry: the new key took the place of the old one. An entry merely added would
    // leave the old key valid as well.
    ASSERT_EQ(entries.size(), 1) << ReadLocal(knownHosts).toStdString();
    EXPECT_EQ(entries[0].Name, KnownHostName(QStringLiteral("127.0.0.1"), port));
    EXPECT_EQ(SshKeyFingerprint(entries[0].Blob), folder.HostKeySha256(2));
    // Rewriting the file must not loosen the permissions it had.
    EXPECT_EQ(ModeOf(knownHosts), 0600);
    {
        TWorkerProbe again(knownHosts);
        EXPECT_TRUE(again.Connect(data)) << again.Errors.join('|').toStdString();
        EXPECT_TRUE(again.HostKeyQuestions.empty());
        EXPECT_TRUE(again.HostKeyChanges.empty());
    }
}

// ---- certificates

class TCertificates : public ::testing::TestWithParam<TKind> {
protected:
    // The served folder is not cleared, as these rows judge logins and certificates and never look
    // at the files listed.
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
    }
};

// A self-signed certificate: refused when the person says no (and no login was sent), accepted
// and pinned by its fingerprint on yes; a server with another certificate is refused for that
// pin without a question.
TEST_P(TCertificates, SelfSignedRefusedAcceptedByFingerprintAndAnotherRefused) {
    // Each row starts its own server with a numbered certificate, because the shared servers
    // cannot change theirs between steps.
    TServerFolder& folder = *Servers().Folder;
    const TFtpTls tls = GetParam().Type == fstFTPSImplicit ? TFtpTls::Implicit : TFtpTls::Explicit;
    TVsftpd server;
    ASSERT_TRUE(server.Start(folder, tls, 1)) << server.Error().toStdString();
    TFtpConnectionData data = ConnectionTo(GetParam().Type);
    data.Port = server.Port();
    // Drops any pin that came with the shared server's data, so that the certificate is met for
    // the first time.
    data.CertSha256.clear();
    {
        TWorkerProbe no(Servers().KnownHosts);
        no.CertificateAnswer = false;
        EXPECT_FALSE(no.Connect(data));
        ASSERT_EQ(no.CertificateQuestions.size(), 1u);
        EXPECT_EQ(no.CertificateQuestions[0].Sha256, folder.CertSha256(1));
        EXPECT_TRUE(no.Pinned.isEmpty());
        // Has to be checked before the next block, whose successful login puts a PASS into this
        // same server's record.
        EXPECT_FALSE(server.Commands().join('|').contains(QStringLiteral("PASS")))
            << "the password waits for a trusted certificate";
    }
    {
        TWorkerProbe yes(Servers().KnownHosts);
        yes.CertificateAnswer = true;
        EXPECT_TRUE(yes.Connect(data)) << yes.Errors.join('|').toStdString();
        EXPECT_EQ(yes.CertificateQuestions.size(), 1u);
        // The fingerprint is handed to the owner for keeping; the connection data used here still
        // holds no pin.
        EXPECT_EQ(yes.Pinned, QStringList{folder.CertSha256(1)});
        EXPECT_TRUE(yes.Run([&] { yes.T.List(); }));
    }
    TVsftpd other;
    ASSERT_TRUE(other.Start(folder, tls, 2)) << other.Error().toStdString();
    data.Port = other.Port();
    // Server 2 is met with the pin of certificate 1, as when another machine answers at a known
    // address.
    data.CertSha256 = folder.CertSha256(1);
    {
        TWorkerProbe pinned(Servers().KnownHosts);
        // Set to yes on purpose: if the worker did ask, it would get through, so the refusal must
        // come from the pin.
        pinned.CertificateAnswer = true;
        EXPECT_FALSE(pinned.Connect(data));
        EXPECT_TRUE(pinned.CertificateQuestions.empty());
        EXPECT_FALSE(pinned.Errors.isEmpty());
        EXPECT_FALSE(other.Commands().join('|').contains(QStringLiteral("PASS")));
    }
}

// A pinned site whose server renewed its certificate (same key and subject, new validity): the
// question shows the pinned certificate, as the site kept it, beside the new one; No refuses,
// pins nothing and sends no password; Replace connects and pins the new certificate with the
// certificate itself; a connect with that pin asks nothing.
TEST_P(TCertificates, RenewedCertificateShownBesideThePinnedOneAndReplacedOnPurpose) {
    TServerFolder& folder = *Servers().Folder;
    const TFtpTls tls = GetParam().Type == fstFTPSImplicit ? TFtpTls::Implicit : TFtpTls::Explicit;
    TVsftpd renewed;
    ASSERT_TRUE(renewed.Start(folder, tls, 3)) << renewed.Error().toStdString();
    TFtpConnectionData data = ConnectionTo(GetParam().Type);
    data.Port = renewed.Port();
    data.CertSha256 = folder.CertSha256(1);
    // The pin is a hash and cannot be turned back into a certificate. The old subject, issuer and
    // dates can only come from this stored copy, since the server no longer presents that
    // certificate.
    data.Certificate = folder.CertDer(1);
    ASSERT_FALSE(data.Certificate.isEmpty());
    {
        TWorkerProbe no(Servers().KnownHosts);
        // A yes to the question for a new certificate must not help here; the change is a separate
        // question, and that one is not answered with yes.
        no.CertificateAnswer = true;
        EXPECT_FALSE(no.Connect(data));
        EXPECT_TRUE(no.CertificateQuestions.empty()) << "a change is not asked as a first use";
        ASSERT_EQ(no.CertificateChanges.size(), 1u);
        const TCertificateQuestion& q = no.CertificateChanges[0];
        EXPECT_EQ(q.OldSha256, folder.CertSha256(1));
        EXPECT_EQ(q.Sha256, folder.CertSha256(3));
        EXPECT_TRUE(q.Subject.contains(QStringLiteral("Corvel test 1"))) << q.Subject.toStdString();
        EXPECT_EQ(q.OldSubject, q.Subject);
        EXPECT_EQ(q.OldIssuer, q.Issuer);
        EXPECT_TRUE(q.OldValidFrom.isValid());
        EXPECT_TRUE(q.ValidFrom.isValid());
        // Subject and issuer are the same in both certificates, so the dates show that old and new
        // were not mixed up: 2 days of validity for the pinned one, 30 for the renewed one.
        EXPECT_EQ(q.OldValidFrom.daysTo(q.OldValidTo), 2);
        EXPECT_EQ(q.ValidFrom.daysTo(q.ValidTo), 30);
        EXPECT_TRUE(no.Pinned.isEmpty());
        const QString text = no.Errors.join(' ');
        EXPECT_TRUE(text.contains(folder.CertSha256(1))) << text.toStdString();
        EXPECT_TRUE(text.contains(folder.CertSha256(3))) << text.toStdString();
        EXPECT_FALSE(renewed.Commands().join('|').contains(QStringLiteral("PASS")));
    }
    {
        TWorkerProbe replace(Servers().KnownHosts);
        replace.ReplaceAnswer = true;
        EXPECT_TRUE(replace.Connect(data)) << replace.Errors.join('|').toStdString();
        EXPECT_EQ(replace.CertificateChanges.size(), 1u);
        EXPECT_EQ(replace.Pinned, QStringList{folder.CertSha256(3)});
        // The certificate is handed over along with its fingerprint, so that the next change can
        // again show what was there before.
        EXPECT_EQ(replace.PinnedCertificates, QList<QByteArray>{folder.CertDer(3)});
        EXPECT_TRUE(replace.Run([&] { replace.T.List(); }));
    }
    // What the site holds after the replacement. With this pin the renewed certificate is an
    // expected one and raises no question.
    data.CertSha256 = folder.CertSha256(3);
    data.Certificate = folder.CertDer(3);
    {
        TWorkerProbe again(Servers().KnownHosts);
        EXPECT_TRUE(again.Connect(data)) << again.Errors.join('|').toStdString();
        EXPECT_TRUE(again.CertificateQuestions.empty());
        EXPECT_TRUE(again.CertificateChanges.empty());
    }
}

// Just the two FTPS kinds: plain FTP has no certificate and SFTP uses host keys.
INSTANTIATE_TEST_SUITE_P(Tls, TCertificates,
                         ::testing::Values(TKind{"Explicit", fstFTPSExplicit},
                                           TKind{"Implicit", fstFTPSImplicit}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- the scripted server

class TScripted : public ::testing::Test {
protected:
    // Two reasons to skip: the shared servers, whose folder is used here too, and the needs of the
    // scripted server itself.
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        const QString why = TPyFtp::SkipReason();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Folder = Servers().Folder.get();
        Folder->ClearServed();
        ASSERT_TRUE(Sandbox.isValid());
    }
    // Plain FTP without a pin. A row that wants TLS changes the type and adds the fingerprint
    // itself.
    TFtpConnectionData To(const TPyFtp& Server) const {
        TFtpConnectionData data;
        data.Server = QStringLiteral("127.0.0.1");
        data.Port = Server.Port();
        data.Username = User;
        data.Password = Password;
        data.ServerType = fstFTP;
        return data;
    }
    TServerFolder* Folder = nullptr;
    // Wraps the download folder of the hostile names test, so that a file written too high up
    // still lands where the row can see it.
    QTemporaryDir Sandbox;
};

// Names from a listing that would leave the download folder ("../../.bashrc", "a/b", "..") and
// links (to "..") are never written or walked: only the plain files arrive, below the target.
TEST_F(TScripted, HostileNamesWriteNothingOutsideTheDownloadFolder) {
    TPyFtp server;
    TPyFtpOptions options;
    options.Listing = TPyFtpOptions::Hostile;
    ASSERT_TRUE(server.Start(*Folder, options)) << server.Error().toStdString();
    TWorkerProbe worker(Servers().KnownHosts);
    ASSERT_TRUE(worker.Connect(To(server))) << worker.Errors.join('|').toStdString();
    // Deep enough to catch an escape: from a/b/dl the name ../../.bashrc leads to a/.bashrc, still
    // inside the sandbox and so part of the snapshot.
    const QString target = Sandbox.path() + QStringLiteral("/a/b/dl");
    QDir().mkpath(target);
    EXPECT_TRUE(worker.Run([&] {
        // The local paths are joined from the listed names without any cleaning, so the worker has
        // to refuse the bad ones itself.
        worker.T.GetFilesAndDirs(
            {target + QStringLiteral("/sub"), target + QStringLiteral("/../../.bashrc"),
             target + QStringLiteral("/a/b"), target + QStringLiteral("/up"),
             target + QStringLiteral("/good.txt")},
            {QStringLiteral("sub"), QStringLiteral("../../.bashrc"), QStringLiteral("a/b"),
             QStringLiteral("up"), QStringLiteral("good.txt")});
    }));
    // Whatever else happened, nothing exists in the sandbox but the download folder's files.
    const std::vector<std::string> all = FolderSnapshot(Sandbox.path(), false);
    for (const std::string& line : all) {
        const QString entry = QString::fromStdString(line);
        // Allowed are the two parent folders, each followed by a space in the snapshot line, and
        // whatever starts with a/b/dl. A line for a/.bashrc or a/b/x matches none of the three.
        EXPECT_TRUE(entry.startsWith(QStringLiteral("a ")) ||
                    entry.startsWith(QStringLiteral("a/b ")) ||
                    entry.startsWith(QStringLiteral("a/b/dl")))
            << line;
        EXPECT_FALSE(entry.contains(QStringLiteral(".bashrc")) ||
                     entry.contains(QStringLiteral(".profile")) ||
                     entry.contains(QStringLiteral(" l ")))
            << line;
    }
    // The harmless entries must have arrived, otherwise a worker that refused the whole download
    // would pass the checks above.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/good.txt")).isFile());
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/sub/inner.txt")).isFile());
    // A link may arrive as the file it names, but no walk goes through it.
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/sub/loop")).isDir());
    // isDir follows links and is false for a missing entry, so it fails just when a folder, or a
    // link to one, was put there.
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/up")).isDir());
    for (const QString& line : server.Journal())
        EXPECT_FALSE(line.startsWith(QStringLiteral("RETR")) && line.contains(QStringLiteral("..")))
            << line.toStdString();
}

// A name with CR LF would end the command and start another on the control channel: refused
// before anything is sent.
TEST_F(TScripted, ALineBreakInANameIsRefusedBeforeAnyCommand) {
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("victim.txt"), "still here\n"));
    TPyFtp server;
    ASSERT_TRUE(server.Start(*Folder)) << server.Error().toStdString();
    TWorkerProbe worker(Servers().KnownHosts);
    ASSERT_TRUE(worker.Connect(To(server)));
    // Marks the end of the login in the journal, so that only commands sent after it are judged.
    const int before = int(server.Journal().size());
    // Sent unchanged in a MKD, this would reach the server as two lines, "MKD x" and "DELE
    // victim.txt".
    const QString evil = QStringLiteral("x\r\nDELE victim.txt");
    worker.Run([&] { worker.T.MakeDir(evil); });
    // The old name is fine and just the new one is bad. Since RNFR goes out before RNTO, both
    // names have to be checked before the first of the two commands.
    worker.Run([&] { worker.T.Rename(QStringLiteral("victim.txt"), evil); });
    worker.Run([&] { worker.T.DeleteFile(evil); });
    // At least one message for each of the three refused commands.
    EXPECT_GE(worker.Errors.size(), 3);
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("victim.txt")), "still here\n");
    for (const QString& line : server.Journal().mid(before)) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("DELE"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("MKD"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("RNFR"))) << line.toStdString();
    }
}

// DOS listings, machine listings when FEAT offers MLSD and no LIST, and the "fallback to [C]"
// refusal of a protected listing answered by one more listing on a clear data channel.
TEST_F(TScripted, ListingFormsAndTheClearDataChannelFallback) {
    // The 5 bytes are what the machine listing below has to report as the size.
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("x.txt"), "12345"));
    {
        TPyFtp dos;
        TPyFtpOptions options;
        options.Listing = TPyFtpOptions::Dos;
        ASSERT_TRUE(dos.Start(*Folder, options));
        TWorkerProbe worker(Servers().KnownHosts);
        ASSERT_TRUE(worker.Connect(To(dos)));
        EXPECT_TRUE(worker.Run([&] { worker.T.List(); }));
        // These names come from the server's prepared listing, not from the served folder. They
        // contain spaces, so a parser that splits the line at each space would cut them short.
        ASSERT_TRUE(worker.Item(QStringLiteral("folder one")).has_value());
        EXPECT_TRUE(worker.Item(QStringLiteral("folder one"))->IsDirectory());
        ASSERT_TRUE(worker.Item(QStringLiteral("big file.bin")).has_value());
        EXPECT_EQ(worker.Item(QStringLiteral("big file.bin"))->Size, 10485760);
    }
    {
        TPyFtp mlsd;
        TPyFtpOptions options;
        options.FeatWithMlsd = true;
        ASSERT_TRUE(mlsd.Start(*Folder, options));
        TWorkerProbe worker(Servers().KnownHosts);
        ASSERT_TRUE(worker.Connect(To(mlsd)));
        EXPECT_TRUE(worker.Run([&] { worker.T.List(); }));
        ASSERT_TRUE(worker.Item(QStringLiteral("x.txt")).has_value());
        EXPECT_EQ(worker.Item(QStringLiteral("x.txt"))->Size, 5);
        // The right entry could also come from another form of listing; the journal shows that
        // MLSD was really used.
        EXPECT_TRUE(mlsd.Journal().join('|').contains(QStringLiteral("MLSD")));
    }
    {
        TPyFtp fallback;
        TPyFtpOptions options;
        options.Tls = true;
        options.Fallback = true;
        ASSERT_TRUE(fallback.Start(*Folder, options));
        TWorkerProbe worker(Servers().KnownHosts);
        TFtpConnectionData data = To(fallback);
        data.ServerType = fstFTPSExplicit;
        // Pinned in advance, so that no certificate question comes between the login and the
        // listing.
        data.CertSha256 = Folder->CertSha256(1);
        ASSERT_TRUE(worker.Connect(data)) << worker.Errors.join('|').toStdString();
        EXPECT_TRUE(worker.Run([&] { worker.T.List(); }));
        EXPECT_TRUE(worker.Listed(QStringLiteral("x.txt")));
        // The first refusal is part of the normal course here and must not reach the person as an
        // error.
        EXPECT_TRUE(worker.Errors.isEmpty()) << worker.Errors.join('|').toStdString();
        // Compared with whole journal lines, so it needs a command that is exactly PROT C.
        EXPECT_TRUE(fallback.Journal().contains(QStringLiteral("PROT C")));
    }
}

// The FTP proxy login styles, as the commands a proxy receives.
TEST_F(TScripted, FtpProxyLoginStylesSendTheirCommands) {
    struct TStyle {
        TFtpProxyType Type;
        const char* Expected; // a command the proxy must have received
    };
    // The user before the first @ is the test login written out. The styles differ in where the
    // real host goes: behind the user name, or into a command of its own, SITE or OPEN; the last
    // one puts the proxy's user between the two.
    const TStyle styles[] = {
        {proxUserSite, "USER corvel-ftptest@example.org"},
        {proxSite, "SITE example.org"},
        {proxOpen, "OPEN example.org"},
        {proxUserPass, "USER corvel-ftptest@proxyuser@example.org"},
    };
    for (const TStyle& style : styles) {
        SCOPED_TRACE(int(style.Type));
        TPyFtp proxy;
        TPyFtpOptions options;
        options.AnyLogin = true;
        ASSERT_TRUE(proxy.Start(*Folder, options));
        TWorkerProbe worker(Servers().KnownHosts);
        TFtpConnectionData data;
        // Never contacted: the connection goes to the proxy on this machine, and the name merely
        // has to turn up in its commands.
        data.Server = QStringLiteral("example.org");
        data.Port = 21;
        data.Username = User;
        data.Password = Password;
        TFtpConnectionSettings settings;
        settings.ProxyType = style.Type;
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        settings.ProxyPort = proxy.Port();
        settings.ProxyUsername = QStringLiteral("proxyuser");
        settings.ProxyPassword = QStringLiteral("proxypass");
        // The result is ignored, because the scripted proxy passes nothing on to a real server.
        // What it received is the whole test.
        worker.Connect(data, settings);
        const QStringList journal = proxy.Journal();
        EXPECT_TRUE(journal.join('|').contains(QString::fromLatin1(style.Expected)))
            << journal.join('|').toStdString();
    }
}

// ---- SOCKS

// SOCKS 4 and 5 through `ssh -N -D` to the test's sshd, and SOCKS 5 with a login through
// microsocks, for FTP, FTPS and SFTP alike: the proxy says it carried the connection.
TEST(RemoteSocks, Socks4And5CarryEveryServerType) {
    // Stands outside the fixtures, so it checks for the servers and clears the folder itself.
    if (!Servers().Reason.isEmpty())
        GTEST_SKIP() << Servers().Reason.toStdString();
    const QString why = SkipReason({QStringLiteral("ssh"), QStringLiteral("microsocks")});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TServerFolder& folder = *Servers().Folder;
    folder.ClearServed();
    ASSERT_TRUE(folder.WriteServed(QStringLiteral("a.txt"), "a\n"));
    TSocks tunnel;
    ASSERT_TRUE(tunnel.StartSshTunnel(folder, Servers().Sshd())) << tunnel.Error().toStdString();
    TSocks micro;
    ASSERT_TRUE(micro.StartMicrosocks(QStringLiteral("sockuser"), QStringLiteral("sockpass")));
    // Micro chooses the proxy: false for the ssh tunnel, which takes no login, true for
    // microsocks, which asks for one.
    struct TRow {
        const char* Name;
        TFtpServerType Type;
        TFtpProxyType Proxy;
        bool Micro;
    };
    const TRow rows[] = {
        {"ftp socks4", fstFTP, proxSocks4, false},
        {"ftp socks5", fstFTP, proxSocks5, false},
        {"ftps socks5", fstFTPSExplicit, proxSocks5, false},
        {"sftp socks5", fstSFTP, proxSocks5, false},
        {"ftp socks5 login", fstFTP, proxSocks5, true},
        {"ftps implicit socks5 login", fstFTPSImplicit, proxSocks5, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TWorkerProbe worker(Servers().KnownHosts);
        TFtpConnectionSettings settings;
        settings.ProxyType = row.Proxy;
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        settings.ProxyPort = row.Micro ? micro.Port() : tunnel.Port();
        // The name and password are filled in for all rows, but this switch alone says whether
        // they are to be used.
        settings.ProxyAuth = row.Micro;
        settings.ProxyUsername = QStringLiteral("sockuser");
        settings.ProxyPassword = QStringLiteral("sockpass");
        const TFtpConnectionData data = ConnectionTo(row.Type);
        ASSERT_TRUE(worker.Connect(data, settings)) << worker.Errors.join('|').toStdString();
        EXPECT_TRUE(worker.Run([&] { worker.T.List(); }));
        EXPECT_TRUE(worker.Listed(QStringLiteral("a.txt")));
        // The server is on this machine and could be reached directly as well, so a successful
        // listing alone does not prove that the proxy was used. The microsocks output names the
        // target it connected to, which does.
        if (row.Micro) {
            EXPECT_TRUE(micro.Output().contains(
                QStringLiteral("connected to 127.0.0.1:%1").arg(data.Port).toLatin1()))
                << micro.Output().toStdString();
        }
    }
}

// ---- the session log

// "-ftplog": each session's exchange goes to a private file in logs/, never with the password.
TEST(RemoteSessionLog, FtpLogWritesPrivateLogsWithoutThePassword) {
    if (!Servers().Reason.isEmpty())
        GTEST_SKIP() << Servers().Reason.toStdString();
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Must be set before InitAppFolders, so that settings and logs go to the temporary folder and
    // not to the configuration of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    ASSERT_TRUE(InitAppFolders(false, true));
    ASSERT_TRUE(FtpLogEnabled());
    Servers().Folder->ClearServed();
    // Takes in both kinds of session, FTP with and without TLS, and SFTP. Each probe ends with its
    // pass, before the logs are read.
    for (TFtpServerType type : {fstFTP, fstFTPSExplicit, fstSFTP}) {
        TWorkerProbe worker(Servers().KnownHosts);
        ASSERT_TRUE(worker.Connect(ConnectionTo(type))) << worker.Errors.join('|').toStdString();
        EXPECT_TRUE(worker.Run([&] { worker.T.List(); }));
    }
    const QFileInfoList logs =
        QDir(LogsFolder()).entryInfoList({QStringLiteral("ftp*.log")}, QDir::Files);
    // Keeps the loop below from passing without having looked at a file.
    EXPECT_GE(logs.size(), 1) << LogsFolder().toStdString();
    for (const QFileInfo& log : logs) {
        EXPECT_EQ(ModeOf(log.filePath()), 0600) << log.fileName().toStdString();
        const QByteArray text = ReadLocal(log.filePath());
        // An empty log would pass the password check without proving anything.
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(TestPassword)) << log.fileName().toStdString();
    }
}

} // namespace
