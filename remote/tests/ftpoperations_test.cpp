// The remote operations over a server held in memory: what each command sends, in which order,
// what it leaves on the server and on the local disk, and what the owner is told.
#include "remote/ftpoperations.h"
#include "remote/tests/support/memorysession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// The worker as the operations see it: records what they raise and report, and answers the
// overwrite question from a script (cancel once the script is used up, as an owner that is gone).
class TFakeOperationHost : public TFtpOperationHost {
public:
    // The host keeps a reference to the server and does not own it, so the server must outlive the
    // host. Type stays fixed for the life of the host and decides in ReportError whether a failure
    // carries the SFTP wording.
    TFakeOperationHost(TMemorySession& Server, TFtpServerType Type) : FServer(Server), Type(Type) {}

    TRemoteSession& Session() override { return FServer; }
    TFtpServerType ServerType() const override { return Type; }
    QString CurrentDir() const override { return Dir; }
    void SetCurrentDir(const QString& Value) override { Dir = Value; }
    void SetFileList(const TRemoteFileList& List) override { Listing = List; }
    bool AutoList() const override { return Auto; }
    bool VeryBusy() const override { return Busy; }
    void SetVeryBusy(bool Value) override { Busy = Value; }
    const std::atomic<bool>& AbortFlag() const override { return Abort; }
    void ClearAbort() override {
        Abort = false;
        ++AbortClears;
    }
    // Kind is used as an index, so the names must stand in the order of the TFtpEventKind values,
    // and a kind added to the enum needs its name here too. Without it the cast would read past
    // the six entries, or label one event as another.
    void Raise(TFtpEventKind Kind) override {
        static const char* const names[] = {
            "List", "NeedRefresh", "FileReceived", "FileNotReceived", "FileSent", "FileDeleted"};
        Events.append(QString::fromLatin1(names[static_cast<int>(Kind)]));
    }
    // The text is built as info type, done/total for the work, done/total for the items, then the
    // name, so done comes before total although the parameters arrive the other way round. Making
    // the first of three folders reads "3 1/3 0/0 a/". The name is filled in last, so a percent
    // sign in it is not taken for a placeholder.
    void RaiseProgress(qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal, qint64 ItemsDone,
                       const QString& ItemName, TFtpInfoType InfoType) override {
        Progress.append(QStringLiteral("%1 %2/%3 %4/%5 %6")
                            .arg(InfoType)
                            .arg(WorkDone)
                            .arg(WorkTotal)
                            .arg(ItemsDone)
                            .arg(ItemsTotal)
                            .arg(ItemName));
    }
    // Goes into the same list as the raised events, so a test can check where it falls among them,
    // as in "FileSent", "NeedRefresh", "Altered index.php".
    void RaiseFileAltered(const QString& FileName) override {
        Events.append(QStringLiteral("Altered ") + FileName);
    }
    // Takes the next scripted answer and keeps both the name and the two dates. The dates are
    // joined as "local | remote", so a missing local date leaves a text that starts with a space
    // and a missing remote one a text that ends with a space; OverwriteAnswersHoldForAll looks for
    // just that.
    TOverwriteAnswer AskOverwrite(const QString& FileName, const QString& LocalDate,
                                  const QString& RemoteDate) override {
        Questions.append(FileName);
        Dates.append(LocalDate + QStringLiteral(" | ") + RemoteDate);
        return Answers.isEmpty() ? TOverwriteAnswer{foaCancel, false} : Answers.takeFirst();
    }
    // The prefix names the operation and is put in front for SFTP alone, with one space between it
    // and the error's own text. For FTP the text is passed on as it is, and an empty prefix adds
    // nothing for either type.
    void ReportError(const ERemote& Error, const QString& SftpPrefix) override {
        Report(Type == fstSFTP && !SftpPrefix.isEmpty() ? SftpPrefix + u' ' + Error.Text()
                                                        : Error.Text());
    }
    void ReportMessage(TFtpError, const QString& Text) override { Report(Text); }
    // Forgetting the last text matters as much as the switch: otherwise the first failure of a new
    // batch would be dropped when it reads like the last failure of the batch before.
    void SetSkipEqualErrors(bool Skip) override {
        SkipEqual = Skip;
        LastError.clear();
    }
    QString AsciiExts() const override { return Ascii; }
    TFtpTransferMode TransferMode() const override { return Mode; }
    QString Username() const override { return QStringLiteral("user"); }

    // The fields are public because the tests set them before a run and read them after it. The
    // lists are not emptied between two runs on one host, so a test that runs twice has to clear
    // them or expect the sum.
    TMemorySession& FServer;
    TFtpServerType Type;
    QString Dir = QStringLiteral("/www");
    bool Auto = false;
    bool Busy = false;
    // Atomic because AbortFlag hands out a reference to an atomic. Tests raise it from the
    // server's OnCommand hook, that is, in the middle of a running operation.
    std::atomic<bool> Abort{false};
    int AbortClears = 0;
    QString Ascii = DefaultAsciiExts;
    TFtpTransferMode Mode = fmodeBinary;
    TRemoteFileList Listing;
    QStringList Events;
    QStringList Progress;
    QStringList Errors;
    QStringList Questions;
    QStringList Dates;
    QList<TOverwriteAnswer> Answers;

private:
    // With skipping on, a text is dropped only when it equals the one just before it: A, A, B, A
    // is recorded as A, B, A. LastError is updated with skipping off as well.
    void Report(const QString& Text) {
        if (SkipEqual && Text == LastError)
            return;
        LastError = Text;
        Errors.append(Text);
    }
    bool SkipEqual = false;
    QString LastError;
};

// A server, the worker around it and the operations, with a local folder for transfers.
struct TWorld {
    // ServerUser: the owner the server lists for the login's own files ("1001" where it shows
    // numbers); the login name is "user".
    explicit TWorld(TFtpServerType Type = fstFTP,
                    const QString& ServerUser = QStringLiteral("user"))
        : Server(Type == fstSFTP, ServerUser), Host(Server, Type), Ops(Host) {
        // This is the host's starting folder, so it has to exist before a command with a relative
        // name can work.
        Server.AddFolder(QStringLiteral("/www"));
        // One level below the temporary folder, so that a download that climbs out of its target
        // is still caught: "../../.bashrc" taken from local/site would land directly in Tmp, where
        // listing Tmp shows it and where it is deleted with the rest.
        Local = Tmp.path() + QStringLiteral("/local");
        QDir().mkpath(Local);
    }
    void Run(TFtpCommand Command, const TFtpCommandArgs& Args = {}) { Ops.Run(Command, Args); }
    QString L(const QString& Name) const { return Local + u'/' + Name; }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse: Host refers to Server and Ops refers to Host, so each must be there before the one
    // that uses it and go after it.
    QTemporaryDir Tmp;
    QString Local;
    TMemorySession Server;
    TFakeOperationHost Host;
    TFtpOperations Ops;
};

// A file that cannot be opened gives "<missing>", so a comparison tells it apart from a file that
// is there but empty.
QByteArray ReadLocal(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first, so a name such as "a/b/c.txt" can be written at once. The ASSERT
// leaves this function and not the test that called it: the failure is recorded, but the test goes
// on without the file.
void WriteLocal(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// Every file and folder below Folder, relative, sorted; links shown as "name -> target".
QStringList LocalTree(const QString& Folder) {
    QStringList result;
    // A std::function held in a named variable, because the lambda has to call itself. Each folder
    // is entered right after its own entry, so "site/" is followed by "site/ok.txt" before the
    // next name on the upper level.
    const std::function<void(const QString&, const QString&)> walk = [&](const QString& Dir,
                                                                         const QString& Rel) {
        // Hidden entries are asked for so that a stray dot file shows up in a comparison, and
        // System so that links with no target are listed as well.
        for (const QFileInfo& info : QDir(Dir).entryInfoList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                 QDir::Name)) {
            const QString rel = Rel.isEmpty() ? info.fileName() : Rel + u'/' + info.fileName();
            // This test must come before isDir, which follows links. The other way round, a link
            // to a folder would be shown as a folder and its target walked as if it were part of
            // the tree.
            if (info.isSymLink())
                result.append(rel + QStringLiteral(" -> ") + info.symLinkTarget());
            else if (info.isDir()) {
                result.append(rel + u'/');
                walk(info.filePath(), rel);
            } else
                result.append(rel);
        }
    };
    walk(Folder, QString());
    return result;
}

// Tests that loop over this run the same checks against both kinds of server, where the outcome is
// meant to be equal.
const TFtpServerType Families[] = {fstFTP, fstSFTP};

const char* FamilyName(TFtpServerType Type) {
    return Type == fstSFTP ? "SFTP" : "FTP";
}

} // namespace

TEST(FtpOperations, ChangingFolders) {
    // Start is the host's folder before the command and Dir the one expected after it. When a
    // change fails the two are equal, since the host must not be moved to a folder the server did
    // not accept.
    struct Row {
        TFtpServerType Type;
        bool AutoList;
        QString Start;
        QString Target;
        QString Dir;
        QStringList Events;
        int Errors;
    };
    const QStringList refresh{QStringLiteral("NeedRefresh")};
    // The rows also settle how paths are put together: ".." at "/" stays at "/", a relative name
    // is added to the current folder, and the slash at the end of "/www/site/" is dropped. With
    // AutoList on, the listing is fetched at once and "List" takes the place of "NeedRefresh".
    const Row rows[] = {
        {fstFTP, false, "/www/site", "..", "/www", refresh, 0},
        {fstFTP, false, "/www", "..", "/", refresh, 0},
        {fstFTP, false, "/", "..", "/", refresh, 0},
        {fstFTP, false, "/www", "site", "/www/site", refresh, 0},
        {fstSFTP, false, "/", "/www/site/", "/www/site", refresh, 0},
        {fstFTP, true, "/www", "site", "/www/site", {QStringLiteral("List")}, 0},
        // A folder that is not there: FTP raises nothing more, SFTP asks for a refresh.
        {fstFTP, false, "/www", "missing", "/www", {}, 1},
        {fstSFTP, false, "/www", "missing", "/www", refresh, 1},
        {fstFTP, false, "/www", "a\r\nDELE x", "/www", {}, 1},
    };
    for (const Row& row : rows) {
        TWorld w(row.Type);
        // Adding a file also makes the folders above it, so /www/site exists for the rows that go
        // there.
        w.Server.AddFile(QStringLiteral("/www/site/a.php"), "a");
        w.Host.Dir = row.Start;
        w.Host.Auto = row.AutoList;
        TFtpCommandArgs args;
        args.ChangeDir = row.Target;
        w.Run(fcChangeDir, args);
        const std::string what = row.Start.toStdString() + " + " + row.Target.toStdString();
        EXPECT_EQ(w.Host.Dir, row.Dir) << what;
        EXPECT_EQ(w.Host.Events, row.Events) << what;
        EXPECT_EQ(w.Host.Errors.size(), row.Errors) << what;
        if (row.AutoList) {
            EXPECT_EQ(w.Host.Listing.size(), 1);
        }
        // FTP commands end at a line break, so a name holding "\r\nDELE x" would be read by a
        // server as a second command. The name has to be turned down before anything is sent. The
        // lines are joined with "|", so a line feed found here can only have come from a command.
        EXPECT_FALSE(w.Server.Journal().join(u'|').contains(u'\n')) << what;
    }

    // Inside a batch a listing holds its event back but still replaces the owner's list.
    TWorld w;
    w.Server.AddFile(QStringLiteral("/www/a.php"), "a");
    // Busy is the state a batch puts the host in while it works through its items.
    w.Host.Busy = true;
    w.Run(fcList);
    EXPECT_TRUE(w.Host.Events.isEmpty());
    ASSERT_EQ(w.Host.Listing.size(), 1);
    EXPECT_EQ(w.Host.Listing[0].Name, QStringLiteral("a.php"));
}

// Links of both sorts are used, to a folder and to a file, inside the tree and at its top. Each
// has to go by DELE on its own path; listing one or entering it would lead the removal into /data.
TEST(FtpOperations, RemovingATreeRemovesLinksAsThemselves) {
    for (TFtpServerType type : Families) {
        TWorld w(type);
        w.Server.AddFile(QStringLiteral("/data/keep.txt"), "precious");
        w.Server.AddFile(QStringLiteral("/www/site/a.php"), "a");
        w.Server.AddFile(QStringLiteral("/www/site/sub/b.txt"), "b");
        w.Server.AddLink(QStringLiteral("/www/site/lnk"), QStringLiteral("/data"));
        w.Server.AddLink(QStringLiteral("/www/site/sub/flink"), QStringLiteral("/data/keep.txt"));
        w.Server.AddLink(QStringLiteral("/www/top"), QStringLiteral("/data"));

        TFtpCommandArgs args;
        // For this command FilesLocal carries the names of remote folders, relative to the current
        // one, and nothing on the local disk is touched.
        args.FilesLocal = QStringList{QStringLiteral("site"), QStringLiteral("top")};
        w.Run(fcRemoveDirs, args);

        const char* family = FamilyName(type);
        EXPECT_TRUE(w.Host.Errors.isEmpty()) << family << w.Host.Errors.join(u'\n').toStdString();
        // Only /data with its file and the now empty /www are left. Everything below site is gone,
        // and so are the links, while what they pointed to is still there.
        EXPECT_EQ(w.Server.Paths(),
                  (QStringList{QStringLiteral("/data"), QStringLiteral("/data/keep.txt"),
                               QStringLiteral("/www")}))
            << family;
        EXPECT_EQ(w.Server.Bytes(QStringLiteral("/data/keep.txt")), "precious");
        const QStringList removals =
            w.Server.JournalOf({QStringLiteral("DELE"), QStringLiteral("RMD")});
        EXPECT_TRUE(removals.contains(QStringLiteral("DELE /www/site/lnk"))) << family;
        EXPECT_TRUE(removals.contains(QStringLiteral("DELE /www/top"))) << family;
        // "lnk/" would show that something inside the linked folder was addressed, "/data" that
        // the link was resolved, and the LIST that it was opened as a folder.
        for (const QString& line : w.Server.Journal())
            EXPECT_FALSE(line.contains(QStringLiteral("lnk/")) ||
                         line.contains(QStringLiteral("/data")) ||
                         line == QStringLiteral("LIST /www/site/lnk"))
                << family << ": " << line.toStdString();
        // The whole batch of two names raises a single refresh, and the busy mark set for its
        // duration has to be off again at the end.
        EXPECT_EQ(w.Host.Events, QStringList{QStringLiteral("NeedRefresh")}) << family;
        EXPECT_FALSE(w.Host.Busy);
    }
}

// A listing comes from the server, so a name in it can hold anything. Three commands that walk a
// tree get the same four bad names next to one good file, and none of the names may reach a
// command or a local path.
TEST(FtpOperations, WalksSkipNamesThatAreNotPlainNames) {
    const QStringList hostile{QStringLiteral("../../.bashrc"), QStringLiteral("a/b"),
                              QStringLiteral(".."), QStringLiteral("x\r\nDELE /www/keep")};
    struct Row {
        TFtpCommand Command;
        const char* What;
    };
    const Row rows[] = {{fcRemoveDir, "delete"}, {fcChmod, "chmod"}, {fcGetFilesAndDirs, "get"}};
    for (const Row& row : rows) {
        TWorld w;
        // The name with the line break tries to delete this file, so its bytes are checked at the
        // end of each row.
        w.Server.AddFile(QStringLiteral("/www/keep"), "keep");
        w.Server.AddFile(QStringLiteral("/www/site/ok.txt"), "ok");
        for (const QString& name : hostile) {
            TRemoteFileItem item;
            item.Name = name;
            // "a/b" is listed as a folder, so the walk has a reason to enter it, and the name
            // check has to come before the descent.
            item.ItemType = name == QLatin1String("a/b") ? ritDirectory : ritFile;
            // Puts the entry in the folder's listing without there being such a file on the
            // server.
            w.Server.AddListedOnly(QStringLiteral("/www/site"), item);
        }
        // All three commands share one set of arguments and each reads its own fields from it.
        // FilesRemote and FilesLocal are matched by position, so entry 0 of one is saved as entry
        // 0 of the other.
        TFtpCommandArgs args;
        args.RemoveDir = QStringLiteral("site");
        args.ChmodFile = QStringLiteral("site");
        // Permission values are octal digits written as a plain decimal number: 700 stands for
        // rwx------ and is not converted.
        args.ChmodValue = 700;
        args.ChmodRecursively = true;
        args.FilesRemote = QStringList{QStringLiteral("site")};
        args.FilesLocal = QStringList{w.L(QStringLiteral("site"))};
        w.Run(row.Command, args);

        for (const QString& line : w.Server.Journal())
            EXPECT_TRUE(!line.contains(QStringLiteral("..")) && !line.contains(u'\n') &&
                        !line.contains(QStringLiteral("a/b")) &&
                        !line.contains(QStringLiteral("/www/keep")))
                << row.What << ": " << line.toStdString();
        // ".." is passed over silently; the three others are named in one summary, after the
        // rest was done.
        ASSERT_EQ(w.Host.Errors.size(), 1) << row.What << w.Host.Errors.join(u'\n').toStdString();
        // Of the four names one is passed over in silence, which leaves the 3 in the text. The
        // line break in the last name appears as the visible characters \r\n, so the message
        // cannot be broken up by a name.
        const QString summary = w.Host.Errors.first();
        EXPECT_TRUE(summary.contains(QStringLiteral("3 files skipped: "))) << summary.toStdString();
        for (const char* shown : {"../../.bashrc", "a/b", "x\\r\\nDELE /www/keep"})
            EXPECT_TRUE(summary.contains(QLatin1String(shown))) << row.What << ": " << shown;
        EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/keep")), "keep");
        if (row.Command == fcGetFilesAndDirs) {
            // Starts at Tmp, one level above the download folder, so a file written outside the
            // target would be in the list too.
            EXPECT_EQ(LocalTree(w.Tmp.path()),
                      (QStringList{"local/", "local/site/", "local/site/ok.txt"}));
            EXPECT_EQ(ReadLocal(w.L(QStringLiteral("site/ok.txt"))), "ok");
        }
    }
}

// CHMOD on a link acts on what it points to, so a recursive run has to pass links over. The
// targets start at 640 and 755, both different from the 750 being set, so a change through a link
// would be seen.
TEST(FtpOperations, RecursivePermissionsLeaveLinkTargetsAlone) {
    TWorld w;
    w.Server.AddFile(QStringLiteral("/data/keep.txt"), "k", QString(), 640);
    w.Server.AddFile(QStringLiteral("/www/site/f.php"), "f");
    w.Server.AddFile(QStringLiteral("/www/site/d/g.php"), "g");
    w.Server.AddLink(QStringLiteral("/www/site/flink"), QStringLiteral("/data/keep.txt"));
    w.Server.AddLink(QStringLiteral("/www/site/dlink"), QStringLiteral("/data"));
    TFtpCommandArgs args;
    // The trailing slash is removed for the command, as the mode of /www/site shows, but the owner
    // is told the name as it was given: "Altered site/".
    args.ChmodFile = QStringLiteral("site/");
    args.ChmodValue = 750;
    args.ChmodRecursively = true;
    w.Run(fcChmod, args);

    EXPECT_TRUE(w.Host.Errors.isEmpty());
    for (const char* path : {"/www/site", "/www/site/f.php", "/www/site/d", "/www/site/d/g.php"})
        EXPECT_EQ(w.Server.Mode(QString::fromLatin1(path)), 750) << path;
    EXPECT_EQ(w.Server.Mode(QStringLiteral("/data/keep.txt")), 640);
    EXPECT_EQ(w.Server.Mode(QStringLiteral("/data")), 755);
    // Four commands for site, f.php, d and g.php; the two links get none.
    EXPECT_EQ(w.Server.CommandCount(QStringLiteral("CHMOD")), 4);
    EXPECT_EQ(w.Host.Events,
              (QStringList{QStringLiteral("NeedRefresh"), QStringLiteral("Altered site/")}));
}

// The limit ends a walk that would otherwise follow a server's folders without bound. The tree
// goes five levels further than the limit, so the walk cannot reach bottom.txt.
TEST(FtpOperations, AWalkStopsAtTheDepthLimit) {
    TWorld w;
    QString path = QStringLiteral("/www/deep");
    for (int i = 0; i < TFtpOperations::MaxTreeDepth + 5; ++i)
        path += QStringLiteral("/d");
    w.Server.AddFile(path + QStringLiteral("/bottom.txt"), "b");
    TFtpCommandArgs args;
    args.RemoveDir = QStringLiteral("deep");
    w.Run(fcRemoveDir, args);
    ASSERT_EQ(w.Host.Errors.size(), 1);
    // The number is written out here, so changing MaxTreeDepth means changing this text as well.
    EXPECT_TRUE(w.Host.Errors[0].contains(QStringLiteral("more than 64 folders")));
    EXPECT_TRUE(w.Server.Exists(path + QStringLiteral("/bottom.txt")));
    // Shows that the walk really stopped: with the limit at 64 at most 66 listings are allowed,
    // while deep and the 69 folders under it would take 70.
    EXPECT_LE(w.Server.CommandCount(QStringLiteral("LIST")), TFtpOperations::MaxTreeDepth + 2);
}

// In this mode new contents go to a copy beside the target first, so a failed upload cannot spoil
// the original; the copy then takes the target's name. Each row makes one step fail or be
// impossible and fixes three things: the commands sent, what is left under both names, and the
// words that tell the person where their data is.
TEST(FtpOperations, SafeReplacementOfARemoteFile) {
    const QString target = QStringLiteral("/www/index.php");
    const QString temp = QStringLiteral("/www/index.php.tmp");
    struct Row {
        const char* What;
        TFtpServerType Type;
        int LocalSize;
        // Runs on the server before the upload and puts the original there, if the row has one,
        // along with the failures to come.
        std::function<void(TMemorySession&)> Setup;
        QStringList Sent;
        // Empty marks the row with the link, where the check reads the link's target,
        // /data/real.php, instead.
        QByteArray TargetAfter; // "new": the local bytes
        // The whole error text: the failure a sentence, each path alone on its line.
        QString Error;
        // "nnnn" stands for a copy cut off after four bytes: the local file is filled with the
        // letter n, so the first four bytes look like that.
        QByteArray TempAfter; // "new", "" = gone
        // Decides whether the original belongs to the login. A renamed copy belongs to the login,
        // so replacing another account's file that way would change its owner; writing in place
        // keeps it. With numbers in the listing, "1001" against "1002" can only be judged after
        // the copy has been uploaded and its owner seen.
        QString ServerUser = QStringLiteral("user");
    };
    const auto existing = [&](const QString& Owner, int Mode) {
        // The inner function copies Owner and Mode because it runs after existing() has returned,
        // when references to its parameters would no longer be valid.
        return [=](TMemorySession& s) { s.AddFile(target, "old", Owner, Mode); };
    };
    const Row rows[] = {
        {"replaced by a rename, permissions kept",
         fstFTP,
         10,
         existing({}, 640),
         {"STOR /www/index.php.tmp", "CHMOD 640 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNTO /www/index.php"},
         "new",
         {},
         {}},
        {"rename over refused: the original aside until the copy is in its place",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // RNTO onto a name in use is refused, so the first pair of commands fails. The
             // original is then moved to .old, the copy takes the free name, and .old is deleted
             // last; until that point one complete version is on the server at every step.
             s.SetRefuseRenameOverFile(true);
         },
         {"STOR /www/index.php.tmp", "CHMOD 644 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNTO /www/index.php", "RNFR /www/index.php", "RNTO /www/index.php.old",
          "RNFR /www/index.php.tmp", "RNTO /www/index.php", "DELE /www/index.php.old"},
         "new",
         {},
         {}},
        {"renames refused altogether: written in place, the copy goes",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // An empty path makes the failure apply to RNFR on any name, so neither the copy can
             // be renamed nor the original moved aside. What is left is a direct STOR on the
             // target, after which the copy is no longer needed and is deleted.
             s.FailOn("RNFR", {}, TRemoteFailureKind::Protocol, "550 Permission denied.", 550);
         },
         {"STOR /www/index.php.tmp", "CHMOD 644 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNFR /www/index.php", "STOR /www/index.php", "DELE /www/index.php.tmp"},
         "new",
         {},
         {}},
        {"renames refused, the file not writable: the original stays, both are named",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             s.FailOn("RNFR", {}, TRemoteFailureKind::Protocol, "550 Permission denied.", 550);
             // Only STOR on the target itself is refused, so the upload of the copy still works.
             // The copy must then not be deleted, since it is the one place on the server with the
             // new contents, and no DELE is expected.
             s.FailOn("STOR", target, TRemoteFailureKind::Protocol, "553 Could not create file.",
                      553);
         },
         {"STOR /www/index.php.tmp", "CHMOD 644 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNFR /www/index.php", "STOR /www/index.php"},
         "old",
         "553 Could not create file.\nThe file on the server is unchanged:\n/www/index.php\nThe "
         "new contents are kept in:\n/www/index.php.tmp",
         "new"},
        {"a new file, renames refused: written under its name",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             // There is no original here, so there is no mode to carry over and nothing to move
             // aside: the CHMOD and the second RNFR of the rows above are missing.
             s.FailOn("RNFR", {}, TRemoteFailureKind::Protocol, "550 Permission denied.", 550);
         },
         {"STOR /www/index.php.tmp", "RNFR /www/index.php.tmp", "STOR /www/index.php",
          "DELE /www/index.php.tmp"},
         "new",
         {},
         {}},
        {"rename broken: the original stays, the copy is kept and named",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // A dropped connection is not a refusal, so none of the fallbacks are tried and
             // nothing is deleted. The reply to the rename is lost, and with it whether the rename
             // took place; the message therefore names the copy and makes no statement about the
             // original.
             s.FailOn("RNTO", {}, TRemoteFailureKind::SocketDropped,
                      "Recv failure: Connection reset by peer (errno: 104)");
         },
         {"STOR /www/index.php.tmp", "CHMOD 644 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNTO /www/index.php"},
         "old",
         "Recv failure: Connection reset by peer (errno: 104).\n"
         "The new contents are kept in:\n/www/index.php.tmp",
         "new"},
        {"the previous version cannot be removed: the new file in place, the old one named",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             s.SetRefuseRenameOverFile(true);
             // By now the new file is already under its name, so the upload has worked and only
             // the clean-up fails. It still counts as an error, because a file named .old stays
             // behind and the person has to learn of it.
             s.FailOn("DELE", {}, TRemoteFailureKind::Protocol, "550 Permission denied.");
         },
         {"STOR /www/index.php.tmp", "CHMOD 644 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNTO /www/index.php", "RNFR /www/index.php", "RNTO /www/index.php.old",
          "RNFR /www/index.php.tmp", "RNTO /www/index.php", "DELE /www/index.php.old"},
         "new",
         "550 Permission denied.\nThe new file is in place on the server:\n/www/index.php\nIts "
         "previous version could not be removed and is left as:\n/www/index.php.old",
         {}},
        {"a file of the person's named .tmp is left alone",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // The usual name for the copy is taken, so the next one, index.php.1.tmp, is used.
             // TempAfter checks that the person's file still reads "mine".
             s.AddFile(temp, "mine");
         },
         {"STOR /www/index.php.1.tmp", "CHMOD 644 /www/index.php.1.tmp",
          "RNFR /www/index.php.1.tmp", "RNTO /www/index.php"},
         "new",
         {},
         "mine"},
        {"no permission text: none set",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // Without permission text the original's mode is unknown. Sending a guessed one could
             // open or close the file to others, so no CHMOD is expected.
             s.SetUnixListing(false);
         },
         {"STOR /www/index.php.tmp", "RNFR /www/index.php.tmp", "RNTO /www/index.php"},
         "new",
         {},
         {}},
        {"owned by another account: found so by the copy, then written in place",
         fstFTP,
         10,
         existing("www-data", 664),
         {"STOR /www/index.php.tmp", "STOR /www/index.php", "DELE /www/index.php.tmp"},
         "new",
         {},
         {}},
        {"the owner a number, the login's own: replaced by a rename",
         fstFTP,
         10,
         existing({}, 640),
         {"STOR /www/index.php.tmp", "CHMOD 640 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNTO /www/index.php"},
         "new",
         {},
         {},
         QStringLiteral("1001")},
        {"the owner a number, another account's: written in place",
         fstFTP,
         10,
         existing(QStringLiteral("1002"), 664),
         {"STOR /www/index.php.tmp", "STOR /www/index.php", "DELE /www/index.php.tmp"},
         "new",
         {},
         {},
         QStringLiteral("1001")},
        {"SFTP, the owner a number, the login's own: replaced by a rename",
         fstSFTP,
         10,
         existing({}, 600),
         {"STOR /www/index.php.tmp", "CHMOD 600 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNTO /www/index.php"},
         "new",
         {},
         {},
         QStringLiteral("1001")},
        {"the connection breaks during the copy: the original stays, the copy is named",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // The last argument lets four bytes through before the break. With the connection
             // gone no DELE can follow, so the text says the copy may be left rather than that it
             // is.
             s.FailOn("STOR", temp, TRemoteFailureKind::SocketDropped, "Connection reset.", 0, 4);
         },
         {"STOR /www/index.php.tmp"},
         "old",
         "Connection reset by peer.\n"
         "The file on the server is unchanged:\n/www/index.php\n"
         "The incomplete copy may be left as:\n/www/index.php.tmp",
         "nnnn"},
        {"the library's words end without a full stop: the text gets one",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // The words end with ")", so a full stop is added before the next sentence begins.
             // The 553 rows already end with one and get no second. No bytes arrived, so there is
             // no copy on the server.
             s.FailOn("STOR", temp, TRemoteFailureKind::SocketDropped,
                      "Connection lost. Details: response reading failed (errno: 115)", 0);
         },
         {"STOR /www/index.php.tmp"},
         "old",
         "Connection lost. Details: response reading failed (errno: 115).\n"
         "The file on the server is unchanged:\n/www/index.php\n"
         "The incomplete copy may be left as:\n/www/index.php.tmp",
         {}},
        {"SFTP, a small file, the connection breaks: the original stays",
         fstSFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // The same break as for FTP, but the text starts with the SFTP words for the
             // operation.
             s.FailOn("STOR", temp, TRemoteFailureKind::SocketDropped, "Connection reset.", 0, 4);
         },
         {"STOR /www/index.php.tmp"},
         "old",
         "Failed to upload file. Connection reset by peer.\n"
         "The file on the server is unchanged:\n/www/index.php\n"
         "The incomplete copy may be left as:\n/www/index.php.tmp",
         "nnnn"},
        {"a full disk during the copy: the copy goes, the original stays",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // Reply 452 means there is no room, so writing straight over the original would risk
             // losing it for nothing, and the target is not touched. The session still answers, so
             // removing the copy is tried, unlike after a dropped connection.
             s.FailOn("STOR", temp, TRemoteFailureKind::Protocol, "452 Insufficient storage.", 452);
         },
         {"STOR /www/index.php.tmp", "DELE /www/index.php.tmp"},
         "old",
         // The refused copy was never made: its removal cannot be told from a failed one.
         "452 Insufficient storage.\nThe file on the server is unchanged:\n/www/index.php\n"
         "The incomplete copy may be left as:\n/www/index.php.tmp",
         {}},
        {"a link: written through, never replaced",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(QStringLiteral("/data/real.php"), "old");
             // Renaming a copy onto this name would put a plain file where the link was and leave
             // real.php with its old contents. A direct STOR follows the link and keeps it.
             s.AddLink(target, QStringLiteral("/data/real.php"));
         },
         {"STOR /www/index.php"},
         {},
         {},
         {}},
        {"a new file still arrives under its name whole",
         fstFTP,
         10,
         [](TMemorySession&) {},
         {"STOR /www/index.php.tmp", "RNFR /www/index.php.tmp", "RNTO /www/index.php"},
         "new",
         {},
         {}},
        {"the folder refuses new files: straight to the target",
         fstFTP,
         10,
         [&](TMemorySession& s) {
             s.AddFile(target, "old");
             // Compare the 452 row: here the refusal concerns the new name, not the space, so the
             // original can still be written in place. The DELE for the copy is sent afterwards
             // all the same.
             s.FailOn("STOR", temp, TRemoteFailureKind::Protocol, "553 Not allowed.", 553);
         },
         {"STOR /www/index.php.tmp", "STOR /www/index.php", "DELE /www/index.php.tmp"},
         "new",
         {},
         {}},
        {"SFTP, a small file: through a copy as well",
         fstSFTP,
         100,
         existing({}, 600),
         {"STOR /www/index.php.tmp", "CHMOD 600 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNTO /www/index.php"},
         "new",
         {},
         {}},
        {"SFTP, 65536 bytes: through a copy",
         fstSFTP,
         65536,
         existing({}, 600),
         {"STOR /www/index.php.tmp", "CHMOD 600 /www/index.php.tmp", "RNFR /www/index.php.tmp",
          "RNTO /www/index.php"},
         "new",
         {},
         {}},
        {"SFTP, a new file: direct",
         fstSFTP,
         65536,
         [](TMemorySession&) {},
         {"STOR /www/index.php"},
         "new",
         {},
         {}},
    };
    for (const Row& row : rows) {
        TWorld w(row.Type, row.ServerUser);
        row.Setup(w.Server);
        // All bytes are the same, so the size alone tells a whole file from a part of it. The rows
        // with 65536 bytes differ from the small ones in nothing else.
        const QByteArray bytes(row.LocalSize, 'n');
        WriteLocal(w.L(QStringLiteral("index.php")), bytes);
        // Used where the target exists. The rows with a new file ask nothing and leave this answer
        // in the list.
        w.Host.Answers = {{foaOverwrite, false}};
        TFtpCommandArgs args;
        args.PutFileLocal = w.L(QStringLiteral("index.php"));
        args.PutFileRemote = QStringLiteral("index.php");
        args.PutSafeMode = true;
        w.Run(fcPutFile, args);

        // Only commands that write, rename, delete or set a mode are compared, in their exact
        // order. Listings and other questions to the server are left out, so they may change
        // without touching the rows.
        EXPECT_EQ(w.Server.JournalOf({"STOR", "APPE", "CHMOD", "RNFR", "RNTO", "DELE"}), row.Sent)
            << row.What;
        if (!row.TargetAfter.isEmpty())
            EXPECT_EQ(w.Server.Bytes(target), row.TargetAfter == "new" ? bytes : row.TargetAfter)
                << row.What;
        else
            EXPECT_EQ(w.Server.Bytes(QStringLiteral("/data/real.php")), bytes) << row.What;
        if (row.Error.isEmpty()) {
            EXPECT_TRUE(w.Host.Errors.isEmpty()) << row.What;
            // The refresh comes after the file is reported as sent, and the altered name last.
            EXPECT_EQ(w.Host.Events, (QStringList{"FileSent", "NeedRefresh", "Altered index.php"}))
                << row.What;
            EXPECT_FALSE(w.Server.Exists(QStringLiteral("/www/index.php.old"))) << row.What;
        } else {
            // An ASSERT, since the next line reads the first error. When it fails, the rows after
            // this one are not run.
            ASSERT_EQ(w.Host.Errors.size(), 1) << row.What;
            EXPECT_EQ(w.Host.Errors[0], row.Error) << row.What;
        }
        if (row.TempAfter.isEmpty())
            EXPECT_FALSE(w.Server.Exists(temp)) << row.What;
        else
            EXPECT_EQ(w.Server.Bytes(temp), row.TempAfter == "new" ? bytes : row.TempAfter)
                << row.What;
        // The mode is set on the copy and travels with it through the rename, so the target has to
        // show 640 at the end although no CHMOD was sent to it.
        if (row.Sent.contains("CHMOD 640 /www/index.php.tmp")) {
            EXPECT_EQ(w.Server.Mode(target), 640);
        }
    }
}

// Whose files the listing's owner numbers are is learned from the first copy the login makes
// and kept for the session: later uploads cost no second look, and the next login starts afresh.
TEST(FtpOperations, TheLoginsOwnerIsLearnedOnceForASession) {
    // The server lists the login's files under the number 1001, which cannot be compared with the
    // login name "user".
    TWorld w(fstFTP, QStringLiteral("1001"));
    w.Server.AddFile(QStringLiteral("/www/a.php"), "old");
    w.Server.AddFile(QStringLiteral("/www/b.php"), "old");
    w.Server.AddFile(QStringLiteral("/www/theirs.php"), "old", QStringLiteral("33"));
    for (const char* name : {"a.php", "b.php", "theirs.php"})
        WriteLocal(w.L(QString::fromLatin1(name)), "new");
    // Uploads one file through the given operations object and returns the commands that matter.
    // The answer is laid in again for each call because the previous one was used up, and the
    // journal is emptied so that the result holds this upload alone.
    const auto put = [&](TFtpOperations& Ops, const char* Name) {
        w.Host.Answers = {{foaOverwrite, false}};
        TFtpCommandArgs args;
        args.PutFileLocal = w.L(QString::fromLatin1(Name));
        args.PutFileRemote = QString::fromLatin1(Name);
        args.PutSafeMode = true;
        w.Server.ClearJournal();
        Ops.Run(fcPutFile, args);
        return w.Server.JournalOf({"STOR", "RNFR", "RNTO", "DELE", "LIST"});
    };
    // The first LIST finds the original and its owner. The second looks at the copy just made and
    // finds 1001 there as well, so the original is the login's own and may be replaced by a
    // rename.
    EXPECT_EQ(put(w.Ops, "a.php"), (QStringList{"LIST /www", "STOR /www/a.php.tmp", "LIST /www",
                                                "RNFR /www/a.php.tmp", "RNTO /www/a.php"}));
    // Now 1001 is known to be the login, so 33 is seen to be someone else at once and no copy is
    // uploaded in vain.
    EXPECT_EQ(put(w.Ops, "theirs.php"), (QStringList{"LIST /www", "STOR /www/theirs.php"}));
    EXPECT_EQ(put(w.Ops, "b.php"), (QStringList{"LIST /www", "STOR /www/b.php.tmp",
                                                "RNFR /www/b.php.tmp", "RNTO /www/b.php"}));
    // What was learned is kept in the operations object, not in the host. A new object on the same
    // host starts without it, so the same file takes the longer way: copy, second look, write in
    // place, remove the copy.
    TFtpOperations nextLogin(w.Host);
    EXPECT_EQ(put(nextLogin, "theirs.php"),
              (QStringList{"LIST /www", "STOR /www/theirs.php.tmp", "LIST /www",
                           "STOR /www/theirs.php", "DELE /www/theirs.php.tmp"}));
    for (const char* name : {"a.php", "b.php", "theirs.php"})
        EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/") + QString::fromLatin1(name)), "new");
    EXPECT_EQ(w.Server.Paths().filter(QStringLiteral(".tmp")), QStringList());
    EXPECT_TRUE(w.Host.Errors.isEmpty()) << w.Host.Errors.join(u'|').toStdString();
}

// The second value of an answer means that it holds for the rest of the batch. Three existing
// files therefore take one question with it and three without it, for uploads and downloads on
// both kinds of server.
TEST(FtpOperations, OverwriteAnswersHoldForAll) {
    struct Row {
        const char* What;
        QList<TOverwriteAnswer> Answers;
        int Questions;
        QList<bool> Replaced;
    };
    // An answer of foaNone is treated as a refusal: the third file in "one by one" and all three
    // in "nobody answers" keep their contents.
    const Row rows[] = {
        {"overwrite all", {{foaOverwrite, true}}, 1, {true, true, true}},
        {"one by one",
         {{foaCancel, false}, {foaOverwrite, false}, {foaNone, false}},
         3,
         {false, true, false}},
        {"skip all", {{foaCancel, true}}, 1, {false, false, false}},
        {"nobody answers", {{foaNone, true}}, 1, {false, false, false}},
    };
    for (TFtpServerType type : Families)
        for (bool upload : {true, false})
            for (const Row& row : rows) {
                TWorld w(type);
                TFtpCommandArgs args;
                for (int i = 1; i <= 3; ++i) {
                    const QString name = QStringLiteral("f%1.txt").arg(i);
                    // The side that sends holds "new" with the number of the file and the side
                    // that receives holds "old", whichever direction the row runs in.
                    w.Server.AddFile(QStringLiteral("/www/") + name,
                                     upload ? "old" : "new" + QByteArray::number(i));
                    WriteLocal(w.L(name), upload ? "new" + QByteArray::number(i) : "old");
                    args.FilesRemote.append(name);
                    args.FilesLocal.append(w.L(name));
                }
                // A file that is not there yet is sent whatever the answers were.
                args.FilesRemote.append(QStringLiteral("fresh.txt"));
                args.FilesLocal.append(w.L(QStringLiteral("fresh.txt")));
                if (upload)
                    WriteLocal(w.L(QStringLiteral("fresh.txt")), "fresh");
                else
                    w.Server.AddFile(QStringLiteral("/www/fresh.txt"), "fresh");
                w.Host.Answers = row.Answers;
                w.Run(upload ? fcPutFiles : fcGetFiles, args);

                const std::string what =
                    std::string(FamilyName(type)) + (upload ? " up, " : " down, ") + row.What;
                EXPECT_EQ(w.Host.Questions.size(), row.Questions) << what;
                // Both dates are shown: the local file's and the remote one's.
                for (const QString& dates : w.Host.Dates)
                    EXPECT_TRUE(!dates.startsWith(u' ') && !dates.endsWith(u' ')) << what;
                for (int i = 1; i <= 3; ++i) {
                    const QString name = QStringLiteral("f%1.txt").arg(i);
                    const QByteArray now = upload ? w.Server.Bytes(QStringLiteral("/www/") + name)
                                                  : ReadLocal(w.L(name));
                    // For "one by one" this expects old, new2, old: the number shows that a file
                    // got its own bytes and not those of its neighbour.
                    EXPECT_EQ(now, row.Replaced[i - 1] ? "new" + QByteArray::number(i) : "old")
                        << what << " " << i;
                }
                EXPECT_EQ(upload ? w.Server.Bytes(QStringLiteral("/www/fresh.txt"))
                                 : ReadLocal(w.L(QStringLiteral("fresh.txt"))),
                          "fresh")
                    << what;
                EXPECT_TRUE(w.Host.Errors.isEmpty()) << what;
                // The events come once for the batch, even where every question was refused. A
                // download raises no refresh, since nothing on the server has changed.
                EXPECT_EQ(w.Host.Events, (upload ? QStringList{"FileSent", "NeedRefresh"}
                                                 : QStringList{"FileReceived"}))
                    << what;
                EXPECT_EQ(LocalTree(w.Local).size(), 4) << what; // no temporary files left
            }
}

// Files fetched to be opened are reported only when all of them arrived: a batch cut short by a
// failure reports none, so nothing opens a file that is missing or cut short.
TEST(FtpOperations, ABatchThatFailedReportsNoFilesReceived) {
    for (TFtpServerType type : Families) {
        TWorld w(type);
        w.Server.AddFile(QStringLiteral("/www/a.txt"), "a");
        w.Server.AddFile(QStringLiteral("/www/b.txt"), "b");
        // b.txt is to land in a folder that cannot be made: a file holds its name.
        WriteLocal(w.L(QStringLiteral("blocker")), "x");
        TFtpCommandArgs args;
        args.FilesRemote = QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
        args.FilesLocal =
            QStringList{w.L(QStringLiteral("a.txt")), w.L(QStringLiteral("blocker/b.txt"))};
        // a.txt can be fetched, but the folder "blocker" for b.txt cannot be made, so the batch
        // ends with one file there and one not.
        w.Run(fcGetFiles, args);
        EXPECT_FALSE(w.Host.Errors.isEmpty()) << FamilyName(type);
        EXPECT_FALSE(w.Host.Events.contains(QStringLiteral("FileReceived"))) << FamilyName(type);

        // The same batch whole reports its files.
        args.FilesLocal[1] = w.L(QStringLiteral("b.txt"));
        // The host keeps adding to its lists, so the failure of the first run has to be cleared
        // before the second is judged.
        w.Host.Events.clear();
        w.Host.Errors.clear();
        w.Run(fcGetFiles, args);
        EXPECT_TRUE(w.Host.Errors.isEmpty()) << FamilyName(type);
        EXPECT_EQ(w.Host.Events, QStringList{"FileReceived"}) << FamilyName(type);
    }
}

TEST(FtpOperations, ResumeSendsOrFetchesTheRest) {
    for (TFtpServerType type : Families) {
        TWorld w(type);
        w.Server.AddFile(QStringLiteral("/www/up.bin"), "0123");
        WriteLocal(w.L(QStringLiteral("up.bin")), "0123456789");
        w.Server.AddFile(QStringLiteral("/www/down.bin"), "abcdefghij");
        WriteLocal(w.L(QStringLiteral("down.bin")), "abcd");
        // One answer serves both transfers because it holds for all. Without that the upload would
        // ask again, find the script empty and be cancelled.
        w.Host.Answers = {{foaResume, true}};
        TFtpCommandArgs args;
        args.GetFileRemote = QStringLiteral("down.bin");
        args.GetFileLocal = w.L(QStringLiteral("down.bin"));
        args.PutFileLocal = w.L(QStringLiteral("up.bin"));
        args.PutFileRemote = QStringLiteral("up.bin");
        w.Run(fcGetAndPutFile, args);
        EXPECT_EQ(ReadLocal(w.L(QStringLiteral("down.bin"))), "abcdefghij");
        EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/up.bin")), "0123456789");
        // The download comes first: four local bytes are there, so REST 4 skips them and RETR
        // brings "efghij". For the upload the server holds four bytes, and APPE adds "456789"
        // behind them; a STOR would have replaced the file.
        EXPECT_EQ(w.Server.JournalOf({"REST", "RETR", "STOR", "APPE"}),
                  (QStringList{"REST 4", "RETR /www/down.bin", "APPE /www/up.bin"}))
            << FamilyName(type);
    }
}

TEST(FtpOperations, BatchesStopOnAbortAndOnAFailedTransfer) {
    struct Row {
        const char* What;
        std::function<void(TWorld&)> Setup;
        TFtpCommand Command;
        QStringList Left; // remote files still there / not sent
        int Errors;
    };
    const Row rows[] = {
        {"abort after the first upload",
         [](TWorld& w) {
             // The flag goes up while the first STOR is sent. The session was not given the flag
             // here, so f1 still arrives whole and it is the batch that stops before f2. The hook
             // refers to the world that contains it, so it cannot outlive it.
             w.Server.OnCommand = [&w](const QString& line) {
                 if (line == QLatin1String("STOR /www/f1"))
                     w.Host.Abort = true;
             };
         },
         fcPutFiles,
         {"/www/f2", "/www/f3"},
         0},
        {"a failed upload ends the batch",
         [](TWorld& w) {
             // f2 is refused, and f3 is not even tried, so both are missing.
             w.Server.FailOn("STOR", "/www/f2", TRemoteFailureKind::Protocol, "552 Quota.", 552);
         },
         fcPutFiles,
         {"/www/f2", "/www/f3"},
         1},
        {"a failed delete does not",
         [](TWorld& w) {
             // One file that cannot be deleted says nothing about the others, so f3 is still
             // removed and only f2 stays.
             w.Server.FailOn("DELE", "/www/f2", TRemoteFailureKind::Protocol, "550 Denied.");
         },
         fcDeleteFiles,
         {"/www/f2"},
         1},
        {"equal failures are reported once",
         [](TWorld& w) {
             // All three deletes are tried and fail with the same words, and the host drops a text
             // equal to the last, so one error is left of three.
             w.Server.FailOn("DELE", {}, TRemoteFailureKind::Protocol, "550 Denied.");
         },
         fcDeleteFiles,
         {"/www/f1", "/www/f2", "/www/f3"},
         1},
        {"abort between deletes",
         [](TWorld& w) {
             w.Server.OnCommand = [&w](const QString& line) {
                 // The delete during which the flag goes up is still carried out, and f3 alone
                 // remains.
                 if (line == QLatin1String("DELE /www/f2"))
                     w.Host.Abort = true;
             };
         },
         fcDeleteFiles,
         {"/www/f3"},
         0},
    };
    for (const Row& row : rows) {
        TWorld w;
        TFtpCommandArgs args;
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("f%1").arg(i);
            if (row.Command == fcPutFiles)
                WriteLocal(w.L(name), "x");
            else
                w.Server.AddFile(QStringLiteral("/www/") + name, "x");
            args.FilesRemote.append(name);
            args.FilesLocal.append(w.L(name));
        }
        row.Setup(w);
        w.Run(row.Command, args);
        QStringList left;
        for (int i = 1; i <= 3; ++i) {
            const QString path = QStringLiteral("/www/f%1").arg(i);
            // One test for both directions. In an upload batch a missing file is collected (false
            // differs from true); in a delete batch a file still there is collected (true differs
            // from false).
            if (w.Server.Exists(path) != (row.Command == fcPutFiles))
                left.append(path);
        }
        EXPECT_EQ(left, row.Left) << row.What;
        EXPECT_EQ(w.Host.Errors.size(), row.Errors) << row.What;
        EXPECT_FALSE(w.Host.Busy) << row.What;
        // The flag has to be down again after the run, or the next command would stop before it
        // began.
        EXPECT_FALSE(w.Host.Abort.load()) << row.What;
        // One summary at the end, none per item.
        EXPECT_EQ(w.Host.Events, (row.Command == fcPutFiles ? QStringList{"FileSent", "NeedRefresh"}
                                                            : QStringList{"NeedRefresh"}))
            << row.What;
    }
}

TEST(FtpOperations, AFailedDownloadLeavesTheLocalFile) {
    struct Row {
        const char* What;
        std::function<void(TWorld&)> Setup;
    };
    const Row rows[] = {
        {"connection lost halfway",
         [](TWorld& w) {
             // The connection breaks after 5000 of the 20000 bytes, when a download writing
             // straight to big.bin would already have overwritten the old contents.
             w.Server.FailOn("RETR", "/www/big.bin", TRemoteFailureKind::SocketDropped,
                             "Connection reset.", 0, 5000);
         }},
        {"aborted",
         [](TWorld& w) {
             // Here the session itself watches the flag, so the transfer is cut off while it runs
             // and not just before the next file.
             w.Server.SetAbortFlag(&w.Host.Abort);
             w.Server.OnCommand = [&w](const QString& line) {
                 if (line.startsWith(QLatin1String("RETR")))
                     w.Host.Abort = true;
             };
         }},
    };
    for (const Row& row : rows) {
        TWorld w;
        w.Server.AddFile(QStringLiteral("/www/big.bin"), QByteArray(20000, 'r'));
        w.Server.AddFile(QStringLiteral("/www/next.bin"), "next");
        WriteLocal(w.L(QStringLiteral("big.bin")), "old contents");
        row.Setup(w);
        // The person has agreed to overwrite, yet the old file must survive: it may be given up
        // only once the new one is complete.
        w.Host.Answers = {{foaOverwrite, true}};
        TFtpCommandArgs args;
        args.FilesRemote = QStringList{"big.bin", "next.bin"};
        args.FilesLocal = QStringList{w.L("big.bin"), w.L("next.bin")};
        w.Run(fcGetFiles, args);
        EXPECT_EQ(ReadLocal(w.L(QStringLiteral("big.bin"))), "old contents") << row.What;
        // Neither a partial file under another name nor next.bin may be there; the first failure
        // ends the batch.
        EXPECT_EQ(LocalTree(w.Local), QStringList{"big.bin"}) << row.What;
        EXPECT_EQ(w.Host.Errors.size(), 1) << row.What;
        EXPECT_EQ(w.Server.CommandCount(QStringLiteral("RETR")), 1) << row.What;
    }
}

TEST(FtpOperations, ManyUploadsOverExistingFilesListEachFolderOnce) {
    for (bool safe : {false, true}) {
        TWorld w;
        TFtpCommandArgs args;
        for (int i = 0; i < 1000; ++i) {
            // Even numbers go to b and odd ones to a, 500 each, so the folder changes with every
            // file. A listing remembered only for the last folder would be fetched again each
            // time.
            const QString name = QStringLiteral("%1/f%2.txt").arg(i % 2 ? "a" : "b").arg(i);
            w.Server.AddFile(QStringLiteral("/www/") + name, "old");
            WriteLocal(w.L(QStringLiteral("f%1.txt").arg(i)), "new");
            args.FilesRemote.append(name);
            args.FilesLocal.append(w.L(QStringLiteral("f%1.txt").arg(i)));
        }
        args.PutSafeMode = safe;
        w.Host.Answers = {{foaOverwrite, true}};
        w.Run(fcPutFilesAndDirs, args);
        EXPECT_EQ(w.Host.Questions.size(), 1);
        // The count holds in safe mode too, since the owner is listed by name here and needs no
        // second look at the copy.
        EXPECT_EQ(w.Server.CommandCount(QStringLiteral("LIST")), 3) << safe; // www, a, b
        EXPECT_EQ(w.Server.CommandCount(QStringLiteral("STOR")), 1000);
        // Both folders exist already because the files were added to them.
        EXPECT_EQ(w.Server.CommandCount(QStringLiteral("MKD")), 0);
        EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/a/f999.txt")), "new");
        EXPECT_FALSE(w.Server.Exists(QStringLiteral("/www/a/f999.txt.tmp")));
        EXPECT_TRUE(w.Host.Errors.isEmpty());
    }
}

TEST(FtpOperations, UploadingFoldersMakesEachOnceInOrder) {
    // Where the current folder cannot be listed, a folder that CWD does not find (550) is made.
    for (bool listable : {true, false}) {
        TWorld w;
        w.Server.AddFolder(QStringLiteral("/www/x"));
        if (!listable)
            w.Server.FailOn("LIST", "/www", TRemoteFailureKind::Protocol, "550 Not allowed.");
        TFtpCommandArgs args;
        for (const char* name : {"a/b/c.txt", "a/d.txt", "x/e.txt", "top.txt"}) {
            // Each file holds its own name, so a file that ends up in the wrong place is noticed
            // by its contents.
            WriteLocal(w.L(QString::fromLatin1(name)), name);
            args.FilesRemote.append(QString::fromLatin1(name));
            args.FilesLocal.append(w.L(QString::fromLatin1(name)));
        }
        w.Run(fcPutFilesAndDirs, args);
        // The listing of /www shows that x exists and a does not, so no CWD is needed. Without it
        // both are tried: CWD to a fails and a is made, CWD to x works. a/b needs no try either
        // way, since its parent was just made and must be empty.
        const QStringList made =
            listable ? QStringList{"MKD /www/a", "MKD /www/a/b"}
                     : QStringList{"CWD /www/a", "MKD /www/a", "MKD /www/a/b", "CWD /www/x"};
        EXPECT_EQ(w.Server.JournalOf({"MKD", "CWD"}), made);
        QStringList making;
        for (const QString& p : w.Host.Progress)
            if (p.startsWith(QString::number(fitMakingDirs) + u' '))
                making.append(p);
        // The count covers the folders the files need, three here, and goes on for x although it
        // exists and is not made.
        EXPECT_EQ(making, (QStringList{"3 1/3 0/0 a/", "3 2/3 0/0 a/b/", "3 3/3 0/0 x/"}));
        for (const char* name : {"a/b/c.txt", "a/d.txt", "x/e.txt", "top.txt"})
            EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/") + QString::fromLatin1(name)), name)
                << listable << name;
        EXPECT_TRUE(w.Host.Errors.isEmpty()) << w.Host.Errors.join(u'\n').toStdString();
        EXPECT_EQ(w.Host.Events, (QStringList{"FileSent", "NeedRefresh"}));
        // Trying a folder with CWD must not move the owner's current folder.
        EXPECT_EQ(w.Host.Dir, QStringLiteral("/www"));
    }
}

TEST(FtpOperations, DownloadingFoldersServesTheExactNameAndStaysInTheTarget) {
    TWorld w;
    // Two names that differ in case alone: the exact one has to win. For Readme.TXT there is no
    // exact match for "readme.txt", so the one differing in case is served, and it is saved under
    // the name that was asked for.
    w.Server.AddFile(QStringLiteral("/www/Index.php"), "upper");
    w.Server.AddFile(QStringLiteral("/www/index.php"), "lower");
    w.Server.AddFile(QStringLiteral("/www/Readme.TXT"), "readme");
    w.Server.AddFile(QStringLiteral("/www/site/sub/x.txt"), "x");
    w.Server.AddFile(QStringLiteral("/www/site/top.txt"), "top");
    w.Server.AddFile(QStringLiteral("/data/secret.txt"), "secret");
    w.Server.AddLink(QStringLiteral("/www/site/lnk"), QStringLiteral("/data"));
    // An old local link where the tree would put a folder: nothing goes through it.
    const QString elsewhere = w.Tmp.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    QDir().mkpath(w.L(QStringLiteral("site")));
    // The tree has a folder named sub, and here that name is a local link to elsewhere. Following
    // it would write x.txt outside the chosen target.
    ASSERT_TRUE(QFile::link(elsewhere, w.L(QStringLiteral("site/sub"))));

    TFtpCommandArgs args;
    for (const char* name : {"index.php", "readme.txt", "site", "missing"}) {
        args.FilesRemote.append(QString::fromLatin1(name));
        args.FilesLocal.append(w.L(QString::fromLatin1(name)));
    }
    w.Run(fcGetFilesAndDirs, args);

    EXPECT_EQ(ReadLocal(w.L(QStringLiteral("index.php"))), "lower");
    EXPECT_EQ(ReadLocal(w.L(QStringLiteral("readme.txt"))), "readme");
    EXPECT_EQ(ReadLocal(w.L(QStringLiteral("site/top.txt"))), "top");
    // elsewhere is still empty, the link is untouched, and top.txt beside it arrived all the same.
    EXPECT_EQ(LocalTree(w.Tmp.path()),
              (QStringList{"elsewhere/", "local/", "local/index.php", "local/readme.txt",
                           "local/site/", "local/site/sub -> " + elsewhere, "local/site/top.txt"}));
    // The blocked folder is the one error reported; the name "missing" causes none.
    ASSERT_EQ(w.Host.Errors.size(), 1) << w.Host.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(w.Host.Errors[0].contains(QStringLiteral("symbolic link")));
    // The link on the server is not followed either, so nothing below /data is asked for.
    for (const QString& line : w.Server.Journal())
        EXPECT_FALSE(line.contains(QStringLiteral("lnk")) || line.contains(QStringLiteral("data")))
            << line.toStdString();
    EXPECT_EQ(w.Host.Events, QStringList{"FileReceived"});
    // Four entries: Index.php, index.php, Readme.TXT and the folder site.
    EXPECT_EQ(w.Host.Listing.size(), 4); // the current folder's listing, published
}

// Bytes travel unchanged unless the person listed a file's type as text: then a download gets
// LF line ends and an upload goes as text, except for a file holding a NUL byte (a phar archive
// named .php), which is never text.
TEST(FtpOperations, TextFilesByExtension) {
    struct Row {
        QString Exts;
        TFtpTransferMode Mode;
        const char* Name;
        QByteArray Bytes;
        bool Text;
    };
    // Shows that just the pair CR LF is changed, in a single pass: the first line becomes "a\n",
    // and of the second line's two CRs the one not followed by LF stays, giving "b\r\n".
    const QByteArray crlf = "a\r\nb\r\r\n";
    // The NUL is added as a single character, since a literal passed to QByteArray would end at
    // it.
    const QByteArray nul = QByteArray("<?php __halt_compiler();\r\n") + '\0' + "\r\n";
    // A list that is not empty decides by itself: with "PHP,TXT" a.php is text even in binary
    // mode, in spite of the case, and .htaccess is not, even in text mode. With an empty list the
    // transfer mode decides, so b.png becomes text. A NUL byte overrules both.
    const Row rows[] = {
        {DefaultAsciiExts, fmodeBinary, "a.php", crlf, false},
        {QStringLiteral("PHP,TXT"), fmodeBinary, "a.php", crlf, true},
        {QStringLiteral("PHP,TXT"), fmodeBinary, "b.png", crlf, false},
        {QStringLiteral("PHP,TXT"), fmodeAscii, ".htaccess", crlf, false},
        {QStringLiteral("PHP,TXT"), fmodeBinary, "stub.php", nul, false},
        {QString(), fmodeAscii, "b.png", crlf, true},
        {QString(), fmodeAscii, "stub.phar", nul, false},
        {QString(), fmodeBinary, "a.php", crlf, false},
    };
    for (const Row& row : rows) {
        TWorld w;
        w.Host.Ascii = row.Exts;
        w.Host.Mode = row.Mode;
        const QString name = QString::fromLatin1(row.Name);
        w.Server.AddFile(QStringLiteral("/www/") + name, row.Bytes);
        TFtpCommandArgs args;
        args.GetFileRemote = name;
        args.GetFileLocal = w.L(name);
        w.Run(fcGetFile, args);
        // The download itself is always binary; text gets its line ends here.
        EXPECT_FALSE(w.Server.JournalOf({"TYPE"}).contains(QStringLiteral("TYPE A"))) << row.Name;
        EXPECT_EQ(ReadLocal(w.L(name)), row.Text ? QByteArray("a\nb\r\n") : row.Bytes) << row.Name;
        EXPECT_EQ(w.Host.Events, QStringList{"FileReceived"}) << row.Name;

        // Up again under another name: as text only where the download was.
        w.Server.ClearJournal();
        // Starts from empty arguments so that nothing of the download remains. The new name does
        // not exist on the server, so no question comes up; with no answer scripted it would
        // cancel the upload.
        args = TFtpCommandArgs();
        args.PutFileLocal = w.L(name);
        args.PutFileRemote = QStringLiteral("up-") + name;
        args.PutSafeMode = true;
        w.Run(fcPutFile, args);
        EXPECT_EQ(w.Server.JournalOf({"TYPE"}).contains(QStringLiteral("TYPE A")), row.Text)
            << row.Name;
        // Compared with the local file as it is after the download, so for text the expected bytes
        // already have their LF line ends.
        EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/up-") + name), ReadLocal(w.L(name)))
            << row.Name;
    }
}

TEST(FtpOperations, CommandsThatDoNothingOrAreRefused) {
    struct Row {
        const char* What;
        TFtpCommand Command;
        std::function<void(TFtpCommandArgs&, TWorld&)> Fill;
        QStringList Events;
        int Errors;
    };
    const Row rows[] = {
        {"lists of different lengths",
         fcGetFiles,
         [](TFtpCommandArgs& a, TWorld&) {
             a.FilesRemote = QStringList{"a.php", "b.php"};
             // The second remote file has no local name to go with it. The whole command is
             // dropped without a word instead of guessing which file belongs where.
             a.FilesLocal = QStringList{"/tmp/a.php"};
         },
         {},
         0},
        {"moving into the folder the items are in",
         fcMoveFilesAndDirs,
         [](TFtpCommandArgs& a, TWorld&) {
             a.FilesRemote = QStringList{"a.php"};
             a.MoveParentDir = "/www/";
             // Source and destination are the same folder, so there is nothing to do, and not even
             // a refresh is raised.
             a.MoveDest = "/www/";
         },
         {},
         0},
        {"a download whose size is unknown",
         fcGetFile,
         [](TFtpCommandArgs& a, TWorld& w) {
             // The file does not exist, so no size can be found for it. The owner hears
             // FileNotReceived rather than an error, and no RETR is sent.
             a.GetFileRemote = "gone.php";
             a.GetFileLocal = w.L("gone.php");
         },
         {"FileNotReceived"},
         0},
        {"a name with a line break",
         fcDeleteFile,
         [](TFtpCommandArgs& a, TWorld&) { a.Delete = "a.php\r\nDELE b.php"; },
         {},
         1},
        {"a bad permission value",
         fcChmod,
         [](TFtpCommandArgs& a, TWorld&) {
             a.ChmodFile = "a.php";
             // The digit 8 is not an octal one, so the value is refused before any CHMOD is sent.
             a.ChmodValue = 648;
         },
         {},
         1},
        {"removing the root",
         fcRemoveDir,
         [](TFtpCommandArgs& a, TWorld&) { a.RemoveDir = "/"; },
         {"NeedRefresh"},
         1},
    };
    for (const Row& row : rows) {
        TWorld w;
        w.Server.AddFile(QStringLiteral("/www/a.php"), "a");
        w.Server.AddFile(QStringLiteral("/www/b.php"), "b");
        // Taken before the command so that any change on the server shows as a difference,
        // whichever file it concerns.
        const QStringList before = w.Server.Paths();
        TFtpCommandArgs args;
        row.Fill(args, w);
        w.Run(row.Command, args);
        EXPECT_EQ(w.Host.Events, row.Events) << row.What;
        EXPECT_EQ(w.Host.Errors.size(), row.Errors) << row.What;
        EXPECT_EQ(w.Server.Paths(), before) << row.What;
        EXPECT_TRUE(w.Server.JournalOf({"DELE", "RNFR", "RETR", "CHMOD", "RMD"}).isEmpty())
            << row.What;
        EXPECT_TRUE(LocalTree(w.Local).isEmpty()) << row.What;
    }
}

TEST(FtpOperations, MovingAndRenaming) {
    for (TFtpServerType type : Families) {
        TWorld w(type);
        w.Server.AddFile(QStringLiteral("/www/a.php"), "a");
        w.Server.AddFile(QStringLiteral("/www/old/x.txt"), "x");
        w.Server.AddFolder(QStringLiteral("/www/sub"));
        // The current folder differs from the one the items are in, so the command has to go to
        // MoveParentDir first, and the host stays there.
        w.Host.Dir = QStringLiteral("/");
        TFtpCommandArgs args;
        args.FilesRemote = QStringList{"a.php", "missing.php"};
        // As with the removal of folders, FilesLocal holds remote folder names here, while
        // FilesRemote holds the files.
        args.FilesLocal = QStringList{"old"};
        args.MoveParentDir = QStringLiteral("/www");
        args.MoveDest = QStringLiteral("/www/sub/");
        w.Run(fcMoveFilesAndDirs, args);
        EXPECT_EQ(w.Host.Dir, QStringLiteral("/www"));
        // missing.php fails and is reported, yet the folder that comes after it is still moved
        // with its contents.
        EXPECT_EQ(w.Server.Paths(), (QStringList{"/www", "/www/sub", "/www/sub/a.php",
                                                 "/www/sub/old", "/www/sub/old/x.txt"}))
            << FamilyName(type);
        EXPECT_EQ(w.Host.Errors.size(), 1) << FamilyName(type);
        // Two refreshes are expected here, where the command also leaves the current folder for
        // /www; the folder removal above, which stays in its folder, raises one.
        EXPECT_EQ(w.Host.Events, (QStringList{"NeedRefresh", "NeedRefresh"}));

        TFtpCommandArgs rename;
        rename.RenameParentDir = QStringLiteral("/www/sub");
        rename.RenameSource = QStringLiteral("a.php");
        rename.RenameDest = QStringLiteral("b.php");
        w.Run(fcRenameCustomDir, rename);
        EXPECT_TRUE(w.Server.Exists(QStringLiteral("/www/sub/b.php")));
        EXPECT_EQ(w.Host.Dir, QStringLiteral("/www/sub"));
    }
}

TEST(FtpOperations, SftpFailuresNameTheOperation) {
    struct Row {
        TFtpCommand Command;
        std::function<void(TFtpCommandArgs&, TWorld&)> Fill;
        const char* Prefix;
    };
    // Each row makes its command fail once, mostly by naming something that is not there.
    // fcMakeDir uses a name already held by a file. fcRename has an empty prefix, as its failures
    // carry no such words on either kind of server.
    const Row rows[] = {
        {fcList, [](TFtpCommandArgs&, TWorld& w) { w.Host.Dir = "/gone"; },
         "Failed to retrieve file list."},
        {fcChangeDir, [](TFtpCommandArgs& a, TWorld&) { a.ChangeDir = "gone"; },
         "Unable to change directory."},
        {fcMakeDir, [](TFtpCommandArgs& a, TWorld&) { a.MakeDir = "a.php"; },
         "Failed to create directory."},
        {fcDeleteFile, [](TFtpCommandArgs& a, TWorld&) { a.Delete = "gone"; },
         "Failed to delete file."},
        {fcRemoveDir, [](TFtpCommandArgs& a, TWorld&) { a.RemoveDir = "gone"; },
         "Failed to delete directory."},
        {fcChmod, [](TFtpCommandArgs& a, TWorld&) { a.ChmodFile = "gone"; },
         "Failed to set attributes."},
        {fcGetFile,
         [](TFtpCommandArgs& a, TWorld& w) {
             a.GetFileRemote = "a.php";
             a.GetFileLocal = w.L("a.php");
             // The file itself is there and listed, so the command gets as far as the transfer and
             // fails in it; a missing file would end in FileNotReceived without an error.
             w.Server.FailOn("RETR", {}, TRemoteFailureKind::Protocol, "550 Denied.");
         },
         "Failed to download file."},
        {fcPutFile,
         [](TFtpCommandArgs& a, TWorld& w) {
             WriteLocal(w.L("b.php"), "b");
             a.PutFileLocal = w.L("b.php");
             a.PutFileRemote = "b.php";
             w.Server.FailOn("STOR", {}, TRemoteFailureKind::Protocol, "553 Denied.", 553);
         },
         "Failed to upload file."},
        {fcGetFilesAndDirsFromFolder, [](TFtpCommandArgs& a, TWorld&) { a.DownloadDir = "gone"; },
         "Failed to download files."},
        {fcRename,
         [](TFtpCommandArgs& a, TWorld&) {
             a.RenameSource = "gone";
             a.RenameDest = "b";
         },
         ""},
    };
    for (TFtpServerType type : Families)
        for (const Row& row : rows) {
            TWorld w(type);
            w.Server.AddFile(QStringLiteral("/www/a.php"), "a");
            TFtpCommandArgs args;
            row.Fill(args, w);
            w.Run(row.Command, args);
            ASSERT_EQ(w.Host.Errors.size(), 1) << FamilyName(type) << " " << row.Prefix;
            // For the empty prefix the text looked for is a single space, which must not be found,
            // so an error that begins with a stray blank fails the row too.
            const QString prefix = QString::fromLatin1(row.Prefix);
            // Only SFTP failures carry the operation's words; FTP ones are the server's reply.
            EXPECT_EQ(w.Host.Errors[0].startsWith(prefix + u' '),
                      type == fstSFTP && !prefix.isEmpty())
                << FamilyName(type) << ": " << w.Host.Errors[0].toStdString();
        }
}

TEST(FtpOperations, FilesAListingHidesAreStillAskedAbout) {
    TWorld w;
    // Some FTP servers leave names with a leading dot out of their listings. A file absent from
    // the listing may therefore still exist, and taking it for new would overwrite it without a
    // question.
    w.Server.SetHideDotFiles(true);
    w.Server.AddFile(QStringLiteral("/www/.htaccess"), "remote rules");
    // Hidden in the same way, and it holds the name the copy would normally get. It has to be
    // found before the copy is uploaded, or it would be lost.
    w.Server.AddFile(QStringLiteral("/www/.htaccess.tmp"), "the person's own");
    WriteLocal(w.L(QStringLiteral(".htaccess")), "local rules");
    TFtpCommandArgs args;
    args.PutFileLocal = w.L(QStringLiteral(".htaccess"));
    args.PutFileRemote = QStringLiteral(".htaccess");
    args.PutSafeMode = true;
    w.Host.Answers = {{foaCancel, false}};
    w.Run(fcPutFile, args);
    // Asked about although the listing did not show it; the cancel then leaves the remote file as
    // it was.
    EXPECT_EQ(w.Host.Questions, QStringList{".htaccess"});
    EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/.htaccess")), "remote rules");

    w.Host.Answers = {{foaOverwrite, false}};
    w.Run(fcPutFile, args);
    EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/.htaccess")), "local rules");
    EXPECT_EQ(w.Server.Bytes(QStringLiteral("/www/.htaccess.tmp")), "the person's own");

    // Downloaded although the listing does not show it: its size is asked for.
    QFile::remove(w.L(QStringLiteral(".htaccess")));
    // The local file was removed first, so the download meets nothing to ask about; a question
    // would find the script used up and count as a cancel.
    w.Server.AddFile(QStringLiteral("/www/.htaccess"), "newer rules");
    TFtpCommandArgs get;
    get.GetFileRemote = QStringLiteral(".htaccess");
    get.GetFileLocal = w.L(QStringLiteral(".htaccess"));
    w.Run(fcGetFile, get);
    EXPECT_EQ(ReadLocal(w.L(QStringLiteral(".htaccess"))), "newer rules");
    EXPECT_TRUE(w.Host.Errors.isEmpty());
}

TEST(FtpOperations, QuestionDates) {
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 30, 15));
    // Midnight stands for a date without a time, which is how older files come out of a Unix style
    // listing. Such a date is shown without its time, so no hour is claimed that nobody knows.
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    // The expected texts are built with the system's own locale, so the test does not depend on
    // the language of the machine it runs on.
    const QLocale locale = QLocale::system();
    EXPECT_EQ(OverwriteDateText(noon), locale.toString(noon.date(), QLocale::ShortFormat) + u' ' +
                                           locale.toString(noon.time(), QLocale::LongFormat));
    EXPECT_EQ(OverwriteDateText(midnight), locale.toString(midnight.date(), QLocale::ShortFormat));
    // A date that is not valid gives an empty text, not a placeholder.
    EXPECT_EQ(OverwriteDateText(QDateTime()), QString());
}
