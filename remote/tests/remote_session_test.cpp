// The sessions the worker holds (MakeRemoteSession) against the real servers, one level below
// the worker's table: what each verb does to the served folder, what a listing of it shows,
// byte-exact transfers in both modes, the questions about certificates and host keys, abort,
// and names that would break the control channel. The worker's rows build on exactly these.
#include "remote/remotesession.h"
#include "remote/remotetypes.h"
#include "remote/tests/support/testservers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>

using namespace testservers;

namespace {

struct TSessionServers : TSharedServers {
    // 20 MB/s: a long download is still running when it is aborted.
    TSessionServers() : TSharedServers(20 * 1024 * 1024) {}
};

// The slot sits behind a function so that the lambda given to qAddPostRoutine can reach it: that
// call takes a plain function pointer, which allows no captures. Servers() and the clean-up
// routine both get the same static object from here.
std::unique_ptr<TSessionServers>& ServersSlot() {
    static std::unique_ptr<TSessionServers> slot;
    return slot;
}

// The servers start on the first call and are then shared by the tests of this process, so
// whatever one test leaves in the served folder is there for the next unless it is cleared. The
// reference stays valid until the post routine empties the slot.
TSessionServers& Servers() {
    std::unique_ptr<TSessionServers>& slot = ServersSlot();
    if (slot)
        return *slot;
    // Stopped when the application object goes, while Qt still runs (at exit without one).
    qAddPostRoutine([] { ServersSlot().reset(); });
    slot = std::make_unique<TSessionServers>();
    return *slot;
}

// Fixture for the tests that run once per server type. gtest builds a new object for each test and
// parameter, so the abort flag, the recorded questions and the log lines start out empty every
// time, while the servers behind Folder live on.
class TSessionTable : public ::testing::TestWithParam<TKind> {
protected:
    // If the servers have a reason not to run, the skip returns from here and gtest does not run
    // the test body, so no body sees Folder while it is still null.
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        Folder = Servers().Folder.get();
        // Listings are compared by their exact number of entries, so nothing of an earlier test
        // may remain in the served folder.
        Folder->ClearServed();
        // The session gets a pointer to the flag, not its value: a test can raise it while a
        // transfer runs. The flag is a member of the fixture and so outlives the sessions, which
        // are locals of the test bodies.
        Hooks.Abort = &AbortFlag;
        // SftpKeyLogins and SocksCarriesEveryServerType use this same file, so whether the host
        // key is still unknown here depends on which tests ran before. A test that counts host key
        // questions needs a file of its own, as HostKeysRememberedAndAChangedOneRefused has.
        Hooks.KnownHostsFile = Folder->File(QStringLiteral("session_known_hosts"));
        Hooks.AskHostKey = [this](const THostKeyQuestion& Q) {
            HostKeyQuestions.push_back(Q);
            return true;
        };
        // The answer is no, so an FTPS row cannot open on the strength of this hook: its
        // certificate has to pass without a question.
        Hooks.AskCertificate = [this](const TCertificateQuestion& Q) {
            CertificateQuestions.push_back(Q);
            return false;
        };
        Hooks.Log = [this](const QString& Line) { LogLines << Line; };
    }

    TFtpServerType Type() const { return GetParam().Type; }

    TFtpConnectionData Connection() const { return Servers().Connection(Type()); }

    // Hooks goes to the session here, so a test that adds a hook, as the abort test does with
    // OnTransfer, must set it before this call. A failed login leaves as an ERemote, which the
    // callers turn into a fatal failure, since the rest of a test has no use for a closed session.
    std::unique_ptr<TRemoteSession> Open(TFtpTransferMode Mode = fmodeBinary) {
        auto session = MakeRemoteSession(Type(), Hooks);
        session->Open(Connection(), TFtpConnectionSettings(), Mode);
        return session;
    }

    // The servers show the folder under its real path, so the string built here serves both as the
    // remote name in a command and as the local path that QFileInfo and ModeOf look at. With a
    // served folder /srv, "dir" gives /srv/dir and an empty name gives /srv itself.
    QString Remote(const QString& Relative = QString()) const {
        return Relative.isEmpty() ? Folder->Served()
                                  : Folder->Served() + QLatin1Char('/') + Relative;
    }

    // Looks an entry up by name because the order of a listing is up to the server. It returns a
    // copy or nothing, so callers assert the result before they dereference it.
    static std::optional<TRemoteFileItem> Find(const TRemoteFileList& List, const QString& Name) {
        for (const TRemoteFileItem& item : List)
            if (item.Name == Name)
                return item;
        return std::nullopt;
    }

    TServerFolder* Folder = nullptr;
    std::atomic<bool> AbortFlag{false};
    TRemoteSessionHooks Hooks;
    std::vector<THostKeyQuestion> HostKeyQuestions;
    std::vector<TCertificateQuestion> CertificateQuestions;
    QStringList LogLines;
};

// Turns an ERemote into a non-fatal failure that quotes the statement, and the test goes on with
// its next line. Without it the first refused command would end the test and hide what the later
// ones do. The statement runs inside a try block, so a variable needed afterwards must be declared
// before the macro. Other exception types pass through.
#define OR_REPORT(Statement)                                                                       \
    try {                                                                                          \
        Statement;                                                                                 \
    } catch (const ERemote& e) {                                                                   \
        ADD_FAILURE() << #Statement << ": " << e.Text().toStdString();                             \
    }

TEST_P(TSessionTable, VerbsChangeTheServedFolderAsTheySay) {
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("a.txt"), "alpha\n"));
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("dir/inner.txt"), "inner\n"));
    ASSERT_TRUE(Folder->MakeServedLink(QStringLiteral("link"), QStringLiteral("dir")));
    std::unique_ptr<TRemoteSession> session;
    try {
        session = Open();
    } catch (const ERemote& e) {
        FAIL() << "open: " << e.Text().toStdString();
    }
    EXPECT_TRUE(session->IsOpen());
    EXPECT_EQ(session->IsSftp(), Type() == fstSFTP);
    OR_REPORT(EXPECT_EQ(session->HomeDir(), Remote()));
    OR_REPORT(EXPECT_EQ(session->ChangeDir(Remote(QStringLiteral("dir"))),
                        Remote(QStringLiteral("dir"))));
    EXPECT_THROW(session->ChangeDir(Remote(QStringLiteral("missing"))), ERemote);
    EXPECT_TRUE(session->IsOpen()) << "a refused command leaves the session open";

    TRemoteFileList list;
    OR_REPORT(list = session->List(Remote()));
    // Three entries are a.txt, dir and link: "." and ".." must not show up, and neither must
    // dir/inner.txt, which lies one level deeper.
    EXPECT_EQ(list.size(), 3);
    ASSERT_TRUE(Find(list, QStringLiteral("a.txt")));
    EXPECT_EQ(Find(list, QStringLiteral("a.txt"))->Size, 6);
    // The same text is expected from all four server types, so the SFTP row too must deliver its
    // attributes in the form of an FTP listing.
    EXPECT_EQ(Find(list, QStringLiteral("a.txt"))->ItemAttrib, QStringLiteral("-rw-r--r--"));
    EXPECT_EQ(Find(list, QStringLiteral("a.txt"))->OwnerName, QString::fromLatin1(TestUser));
    ASSERT_TRUE(Find(list, QStringLiteral("dir")));
    EXPECT_TRUE(Find(list, QStringLiteral("dir"))->IsDirectory());
    ASSERT_TRUE(Find(list, QStringLiteral("link")));
    EXPECT_TRUE(Find(list, QStringLiteral("link"))->IsLink);
    // The link points to a directory, yet the listing must not follow it. It counts as a link
    // alone, which fits its removal with DeleteFile further down, where the target has to survive.
    EXPECT_FALSE(Find(list, QStringLiteral("link"))->IsDirectory());

    OR_REPORT(EXPECT_EQ(session->Size(Remote(QStringLiteral("a.txt"))), 6));
    std::optional<TRemoteFileItem> stat;
    OR_REPORT(stat = session->Stat(Remote(QStringLiteral("a.txt"))));
    EXPECT_TRUE(stat.has_value() && stat->Size == 6);
    // A missing name is an ordinary answer for Stat, an empty optional, whereas ChangeDir and
    // DeleteFile throw for one.
    OR_REPORT(EXPECT_FALSE(session->Stat(Remote(QStringLiteral("missing"))).has_value()));

    OR_REPORT(session->MakeDir(Remote(QStringLiteral("new dir"))));
    EXPECT_TRUE(QFileInfo(Remote(QStringLiteral("new dir"))).isDir());
    // The new name holds a space, a letter outside ASCII, "#" and "%". In a URL "#" starts a
    // fragment and "%" an escape, so a name put into one without quoting would arrive cut or
    // changed. Reading the file back under the same name shows that it arrived whole.
    OR_REPORT(session->Rename(Remote(QStringLiteral("a.txt")),
                              Remote(QStringLiteral("new dir/ä #%.txt"))));
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("new dir/ä #%.txt")), "alpha\n");
    // Chmod takes the mode as the decimal number whose digits are the octal mode: 600 here means
    // 0600, which is 384 in decimal. Passing the C++ literal 0600 would hand over 384 instead.
    OR_REPORT(session->Chmod(Remote(QStringLiteral("new dir/ä #%.txt")), 600));
    EXPECT_EQ(ModeOf(Remote(QStringLiteral("new dir/ä #%.txt"))), 0600);
    OR_REPORT(session->DeleteFile(Remote(QStringLiteral("link"))));
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("link"))));
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("dir/inner.txt")), "inner\n") << "target kept";
    // The renamed file lies in "new dir" and has to go first, because a directory must be empty
    // before RemoveDir can remove it.
    OR_REPORT(session->DeleteFile(Remote(QStringLiteral("new dir/ä #%.txt"))));
    OR_REPORT(session->RemoveDir(Remote(QStringLiteral("new dir"))));
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("new dir"))));
    EXPECT_THROW(session->DeleteFile(Remote(QStringLiteral("missing"))), ERemote);
    EXPECT_TRUE(session->IsOpen());
    // LogLines has collected everything logged since the login, so this covers the login itself as
    // well as the verbs above.
    for (const QString& line : LogLines)
        EXPECT_FALSE(line.contains(QString::fromLatin1(TestPassword))) << line.toStdString();
    session->Close();
    EXPECT_FALSE(session->IsOpen());
}

// Binary transfers are byte-exact around the 64 KiB mark; an ASCII download of an LF file gives
// LF, also from vsftpd, which puts CR LF on the wire; an ASCII upload sends the bytes as they are.
TEST_P(TSessionTable, TransfersAreByteExactInBothModes) {
    std::unique_ptr<TRemoteSession> session;
    try {
        // The session is opened in ASCII mode on purpose, while the transfers in the loop ask for
        // binary with their last argument. The bytes stay exact only if that argument outweighs
        // the mode given at opening.
        session = Open(fmodeAscii);
    } catch (const ERemote& e) {
        FAIL() << "open: " << e.Text().toStdString();
    }
    // 65535 and 65536 lie just below and exactly on the 64 KiB mark. 1000003 is 15 blocks of 65536
    // and a rest of 16963, so a long transfer ends in a partly filled block.
    for (qint64 size : {qint64(1), qint64(65535), qint64(65536), qint64(1000003)}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, '\0');
        // i * 13 alone would repeat every 256 bytes, and a lost or doubled block could go
        // unnoticed. Adding i / 509 shifts the pattern: byte 0 is 0, while byte 65536 is 128. The
        // values also include CR (byte 1 is 13) and LF, so a line end conversion would show up.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 13 + i / 509) & 0xff);
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        OR_REPORT(session->Upload(source, Remote(QStringLiteral("b.bin")), false, false));
        EXPECT_EQ(Folder->ReadServed(QStringLiteral("b.bin")), bytes);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        OR_REPORT(session->Download(Remote(QStringLiteral("b.bin")), sink, 0, false));
        EXPECT_EQ(sink.data(), bytes);
    }
    const QByteArray text = "one\ntwo\n\nthree\n";
    QByteArray copy = text;
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    OR_REPORT(session->Upload(source, Remote(QStringLiteral("t.txt")), false, true));
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("t.txt")), text);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    OR_REPORT(session->Download(Remote(QStringLiteral("t.txt")), sink, 0, true));
    EXPECT_EQ(sink.data(), text);
    // Resume and append.
    QByteArray tail = "four\n";
    QBuffer more(&tail);
    more.open(QIODevice::ReadOnly);
    // The third argument appends: the 5 bytes of tail go behind the 15 already in t.txt, which
    // then holds 20. Without it the upload would replace the file, as the earlier ones do.
    OR_REPORT(session->Upload(more, Remote(QStringLiteral("t.txt")), true, false));
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("t.txt")), text + tail);
    QBuffer rest;
    rest.open(QIODevice::WriteOnly);
    // The start offset is 15, the length of text, so the sink receives just the 5 appended bytes.
    // It counts bytes of the stored file, hence the binary transfer.
    OR_REPORT(session->Download(Remote(QStringLiteral("t.txt")), rest, text.size(), false));
    EXPECT_EQ(rest.data(), tail);
}

// Empty files are files too (an empty "index.html", a ".gitkeep"): one goes up and comes back, and
// the session goes on with the next command.
TEST_P(TSessionTable, EmptyFilesGoUpAndDownAndTheSessionGoesOn) {
    std::unique_ptr<TRemoteSession> session;
    try {
        session = Open();
    } catch (const ERemote& e) {
        FAIL() << "open: " << e.Text().toStdString();
    }
    QByteArray nothing;
    QBuffer source(&nothing);
    source.open(QIODevice::ReadOnly);
    OR_REPORT(session->Upload(source, Remote(QStringLiteral("empty.html")), false, false));
    // Both checks are needed: QFileInfo::size() is 0 for a missing file too, so the size alone
    // would not prove that the empty upload created anything.
    EXPECT_TRUE(QFileInfo(Remote(QStringLiteral("empty.html"))).isFile());
    EXPECT_EQ(QFileInfo(Remote(QStringLiteral("empty.html"))).size(), 0);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    OR_REPORT(session->Download(Remote(QStringLiteral("empty.html")), sink, 0, false));
    EXPECT_TRUE(sink.data().isEmpty());
    EXPECT_TRUE(session->IsOpen());
    TRemoteFileList list;
    // A listing is a command with a reply and a data transfer of its own, so it works only if the
    // empty transfers before it were completed and left no reply unread.
    OR_REPORT(list = session->List(Remote()));
    EXPECT_TRUE(Find(list, QStringLiteral("empty.html")).has_value());
}

// The server is in the type each file needs when its transfer starts, whatever came before it
// (a listing, a size asked, a transfer of the other kind): the TYPE sent last before each RETR
// or STOR, by curl or by us, is the one wanted. A wrong one goes unseen in the bytes of servers
// that store LF either way, so the commands themselves are read.
TEST_P(TSessionTable, EachTransferRunsInTheTypeItsFileNeeds) {
    if (Type() == fstSFTP)
        GTEST_SKIP() << "SFTP has no transfer types";
    std::unique_ptr<TRemoteSession> session;
    try {
        session = Open();
    } catch (const ERemote& e) {
        FAIL() << "open: " << e.Text().toStdString();
    }
    const QByteArray text = "a\nb\n";
    // Ascii matters for "up" and "down" alone; the steps "list" and "size" ignore it.
    struct Step {
        const char* What;
        bool Ascii;
    };
    const Step steps[] = {{"up", true},    {"down", true},  {"list", false}, {"down", true},
                          {"down", false}, {"size", false}, {"up", true},    {"list", false},
                          {"down", false}, {"up", false},   {"down", true},  {"down", true}};
    QList<bool> wanted;
    for (const Step& step : steps) {
        const QString what = QLatin1String(step.What);
        if (what == QLatin1String("list")) {
            OR_REPORT(session->List(Remote()));
        } else if (what == QLatin1String("size")) {
            OR_REPORT(session->Size(Remote(QStringLiteral("t.txt"))));
        } else if (what == QLatin1String("up")) {
            QByteArray copy = text;
            QBuffer source(&copy);
            source.open(QIODevice::ReadOnly);
            OR_REPORT(session->Upload(source, Remote(QStringLiteral("t.txt")), false, step.Ascii));
            wanted << step.Ascii;
        } else {
            QBuffer sink;
            sink.open(QIODevice::WriteOnly);
            OR_REPORT(session->Download(Remote(QStringLiteral("t.txt")), sink, 0, step.Ascii));
            // The number printed is the index of the transfer among the uploads and downloads,
            // which is also its position in wanted and seen.
            EXPECT_EQ(sink.data(), text) << wanted.size();
            wanted << step.Ascii;
        }
    }
    // Replays the logged commands: type keeps the last TYPE line, and each RETR or STOR records
    // whether that was "TYPE A". A TYPE sent for a listing is simply replaced by the next one, and
    // a transfer without a new TYPE counts with the one still in force. For TYPE A, STOR, TYPE I,
    // RETR the result is true, false. This relies on the log giving a command at the very start of
    // its line.
    QList<bool> seen;
    QString type;
    for (const QString& line : LogLines) {
        if (line.startsWith(QLatin1String("TYPE ")))
            type = line;
        else if (line.startsWith(QLatin1String("RETR ")) || line.startsWith(QLatin1String("STOR ")))
            seen << (type == QLatin1String("TYPE A"));
    }
    EXPECT_EQ(seen, wanted) << LogLines.join(QLatin1Char('\n')).toStdString();
}

// The abort flag stops a long download in its middle with an Aborted failure.
TEST_P(TSessionTable, AbortStopsALongDownload) {
    // At 20 MiB a second 50 MiB take about 2.5 seconds, while the flag is raised soon after the
    // first MiB. That leaves ample time for the abort to strike in mid-transfer.
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("big.bin"), QByteArray(50 * 1024 * 1024, 'b')));
    qint64 seen = 0;
    // Set before Open(), which passes the hooks on. The lambda refers to seen, declared ahead of
    // the session so that it is still alive for as long as the session may call back.
    Hooks.OnTransfer = [&](qint64, qint64 Done) {
        seen = Done;
        if (Done > 1024 * 1024)
            AbortFlag = true;
    };
    std::unique_ptr<TRemoteSession> session;
    try {
        session = Open();
    } catch (const ERemote& e) {
        FAIL() << "open: " << e.Text().toStdString();
    }
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    try {
        session->Download(Remote(QStringLiteral("big.bin")), sink, 0, false);
        ADD_FAILURE() << "the download ran to its end";
    } catch (const ERemote& e) {
        EXPECT_EQ(e.Kind(), TRemoteFailureKind::Aborted) << e.Text().toStdString();
    }
    // The sink keeps what arrived before the abort, so it must be shorter than the file. A seen
    // above 0 shows that progress was really reported and the transfer did not fail before it
    // began.
    EXPECT_LT(sink.data().size(), 50 * 1024 * 1024);
    EXPECT_GT(seen, 0);
}

// Names with CR or LF never reach the control channel.
TEST_P(TSessionTable, LineBreaksInNamesAreRefused) {
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("victim.txt"), "here\n"));
    std::unique_ptr<TRemoteSession> session;
    try {
        session = Open();
    } catch (const ERemote& e) {
        FAIL() << "open: " << e.Text().toStdString();
    }
    // An FTP command ends at CR LF. Sent as it stands, this name would turn one MKD into two
    // commands, the second being "DELE victim.txt".
    const QString evil = Remote(QStringLiteral("x\r\nDELE victim.txt"));
    EXPECT_THROW(session->MakeDir(evil), ERemote);
    EXPECT_THROW(session->DeleteFile(evil), ERemote);
    EXPECT_THROW(session->Rename(Remote(QStringLiteral("victim.txt")), evil), ERemote);
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("victim.txt")), "here\n");
    // DeleteFile was called, yet no DELE may be counted: the name has to be refused before
    // anything is sent, not by the server's reply.
    EXPECT_EQ(session->CommandCount(QStringLiteral("DELE")), 0);
    EXPECT_EQ(session->CommandCount(QStringLiteral("MKD")), 0);
}

// The last argument supplies the end of each test's name, as in
// Servers/TSessionTable.AbortStopsALongDownload/Sftp. gtest wants these names unique and made of
// letters, digits and underscores, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Servers, TSessionTable,
                         ::testing::Values(TKind{"Ftp", fstFTP},
                                           TKind{"FtpsExplicit", fstFTPSExplicit},
                                           TKind{"FtpsImplicit", fstFTPSImplicit},
                                           TKind{"Sftp", fstSFTP}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- the questions

class TSessionQuestions : public ::testing::Test {
protected:
    // Unlike the table's fixture this one neither clears the served folder nor prepares hooks.
    // Each test builds its own hooks, and those that check a listing clear and fill the folder
    // themselves.
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        Folder = Servers().Folder.get();
    }
    TServerFolder* Folder = nullptr;
};

// Without a pin the certificate is asked about once, with its fingerprint; no refuses, yes pins
// it; a pin refuses another certificate without asking.
TEST_F(TSessionQuestions, CertificatesAskedPinnedAndRefused) {
    for (TFtpServerType type : {fstFTPSExplicit, fstFTPSImplicit}) {
        SCOPED_TRACE(int(type));
        TFtpConnectionData data;
        data.Server = QStringLiteral("127.0.0.1");
        data.Username = QString::fromLatin1(TestUser);
        data.Password = QString::fromLatin1(TestPassword);
        data.ServerType = type;
        data.Port =
            type == fstFTPSExplicit ? Servers().Explicit().Port() : Servers().Implicit().Port();
        // Each answer gets a new session and data still without a pin, so the refusal of the first
        // round cannot spare the second its question. The count of one after both branches also
        // means that a single opening must not ask twice.
        for (bool answer : {false, true}) {
            std::vector<TCertificateQuestion> asked;
            QStringList pinned;
            TRemoteSessionHooks hooks;
            hooks.AskCertificate = [&](const TCertificateQuestion& Q) {
                asked.push_back(Q);
                return answer;
            };
            hooks.OnCertificatePinned = [&](const QString& Sha, const QByteArray&) {
                pinned << Sha;
            };
            auto session = MakeRemoteSession(type, hooks);
            if (answer) {
                OR_REPORT(session->Open(data, TFtpConnectionSettings(), fmodeBinary));
                EXPECT_TRUE(session->IsOpen());
                EXPECT_EQ(pinned, QStringList{Folder->CertSha256(1)});
            } else {
                try {
                    session->Open(data, TFtpConnectionSettings(), fmodeBinary);
                    ADD_FAILURE() << "an untrusted certificate was accepted";
                } catch (const ERemote& e) {
                    EXPECT_EQ(e.Kind(), TRemoteFailureKind::CertificateRejected)
                        << e.Text().toStdString();
                }
                EXPECT_TRUE(pinned.isEmpty());
            }
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].Sha256, Folder->CertSha256(1));
        }
        // A second server presents certificate 2 while the data pins certificate 1. The hook
        // answers yes, so if the session asked at all, the opening would succeed and the test
        // would fail.
        TVsftpd other;
        ASSERT_TRUE(other.Start(*Folder,
                                type == fstFTPSImplicit ? TFtpTls::Implicit : TFtpTls::Explicit, 2))
            << other.Error().toStdString();
        data.Port = other.Port();
        data.CertSha256 = Folder->CertSha256(1);
        int asked = 0;
        TRemoteSessionHooks hooks;
        hooks.AskCertificate = [&](const TCertificateQuestion&) {
            ++asked;
            return true;
        };
        auto session = MakeRemoteSession(type, hooks);
        try {
            session->Open(data, TFtpConnectionSettings(), fmodeBinary);
            ADD_FAILURE() << "another certificate passed the pin";
        } catch (const ERemote& e) {
            EXPECT_EQ(e.Kind(), TRemoteFailureKind::CertificateRejected) << e.Text().toStdString();
            EXPECT_TRUE(e.Text().contains(Folder->CertSha256(2))) << e.Text().toStdString();
        }
        EXPECT_EQ(asked, 0);
        // The server's own record of commands shows the order of steps: the pin is compared before
        // the login, so the password does not go to a server with another certificate.
        EXPECT_FALSE(other.Commands().join('|').contains(QStringLiteral("PASS")))
            << "no password before the certificate passed";
    }
}

// An unknown host key is asked about once and written to our file; the next session asks
// nothing; a changed key is refused without a question, naming both fingerprints.
TEST_F(TSessionQuestions, HostKeysRememberedAndAChangedOneRefused) {
    // A file of its own, removed first, so that the first connection really meets an unknown key
    // whatever other tests have stored.
    const QString knownHosts = Folder->File(QStringLiteral("session_hostkeys_row"));
    QFile::remove(knownHosts);
    // The test changes this server's key later, so it cannot use the shared one, on which other
    // tests rely.
    TSshd sshd;
    ASSERT_TRUE(sshd.Start(*Folder, 1)) << sshd.Error().toStdString();
    TFtpConnectionData data;
    data.Server = QStringLiteral("127.0.0.1");
    data.Username = QString::fromLatin1(TestUser);
    data.Password = QString::fromLatin1(TestPassword);
    data.ServerType = fstSFTP;
    data.Port = sshd.Port();
    // Opens a new session on each call and gives back its failure, or nothing if it opened. As no
    // session survives the call, a key can be remembered from one call to the next through the
    // known hosts file alone.
    auto connect = [&](bool Answer,
                       std::vector<THostKeyQuestion>& Asked) -> std::optional<ERemote> {
        TRemoteSessionHooks hooks;
        hooks.KnownHostsFile = knownHosts;
        hooks.AskHostKey = [&](const THostKeyQuestion& Q) {
            Asked.push_back(Q);
            return Answer;
        };
        auto session = MakeRemoteSession(fstSFTP, hooks);
        try {
            session->Open(data, TFtpConnectionSettings(), fmodeBinary);
            return std::nullopt;
        } catch (const ERemote& e) {
            return e;
        }
    };
    std::vector<THostKeyQuestion> asked;
    std::optional<ERemote> failure = connect(false, asked);
    EXPECT_TRUE(failure.has_value());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Sha256, Folder->HostKeySha256(1));
    EXPECT_EQ(asked[0].Port, sshd.Port());
    asked.clear();
    failure = connect(true, asked);
    EXPECT_FALSE(failure.has_value()) << failure->Text().toStdString();
    // Being asked again shows that the refusal before it stored nothing; otherwise the key would
    // already be known here.
    EXPECT_EQ(asked.size(), 1u);
    QFile file(knownHosts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        file.readAll().contains(QStringLiteral("[127.0.0.1]:%1").arg(sshd.Port()).toLatin1()));
    EXPECT_EQ(ModeOf(knownHosts), 0600);
    asked.clear();
    failure = connect(true, asked);
    EXPECT_FALSE(failure.has_value());
    EXPECT_TRUE(asked.empty());

    // The port is saved before the stop and used again for the start with key 2. On another port
    // the server would count as an unknown host, and the test would see an ordinary first question
    // instead of a changed key.
    const int port = sshd.Port();
    sshd.Stop();
    ASSERT_TRUE(sshd.Start(*Folder, 2, port)) << sshd.Error().toStdString();
    asked.clear();
    failure = connect(true, asked);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Kind(), TRemoteFailureKind::HostKeyRejected)
        << failure->Text().toStdString();
    // The list may be empty here. If a question was recorded, it must carry the old fingerprint,
    // which marks the key as changed and not as new.
    for (const THostKeyQuestion& q : asked)
        EXPECT_FALSE(q.OldSha256.isEmpty());
    EXPECT_TRUE(failure->Text().contains(Folder->HostKeySha256Base64(1)))
        << failure->Text().toStdString();
    EXPECT_TRUE(failure->Text().contains(Folder->HostKeySha256Base64(2)))
        << failure->Text().toStdString();
}

// Key logins: with and without a passphrase; a wrong passphrase fails as a denied login.
TEST_F(TSessionQuestions, SftpKeyLogins) {
    struct TRow {
        const char* Name;
        bool WithPassphrase;
        QString Passphrase;
        bool Opens;
    };
    const TRow rows[] = {
        {"key", false, QString(), true},
        {"key with passphrase", true, QString::fromLatin1(TestKeyPassphrase), true},
        {"wrong passphrase", true, QStringLiteral("wrong"), false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TRemoteSessionHooks hooks;
        hooks.KnownHostsFile = Folder->File(QStringLiteral("session_known_hosts"));
        // The host key is accepted without conditions, so a row that fails does so because of the
        // login. Password stays unset below for the same reason: the key has to do the work alone.
        hooks.AskHostKey = [](const THostKeyQuestion&) { return true; };
        TFtpConnectionData data;
        data.Server = QStringLiteral("127.0.0.1");
        data.Username = QString::fromLatin1(TestUser);
        data.ServerType = fstSFTP;
        data.Port = Servers().Sshd().Port();
        data.KeyFile = Folder->UserKey(row.WithPassphrase);
        data.KeyPassPhrase = row.Passphrase;
        auto session = MakeRemoteSession(fstSFTP, hooks);
        try {
            session->Open(data, TFtpConnectionSettings(), fmodeBinary);
            // Both ways out are checked against the row: reaching this line is right only for rows
            // that should open, and the catch block only for the one that should not.
            EXPECT_TRUE(row.Opens);
        } catch (const ERemote& e) {
            EXPECT_FALSE(row.Opens) << e.Text().toStdString();
            EXPECT_EQ(e.Kind(), TRemoteFailureKind::LoginDenied) << e.Text().toStdString();
        }
    }
}

// ---- proxies

TFtpConnectionData LoginTo(TFtpServerType Type, int Port) {
    TFtpConnectionData data;
    data.Server = QStringLiteral("127.0.0.1");
    data.Username = QString::fromLatin1(TestUser);
    data.Password = QString::fromLatin1(TestPassword);
    data.ServerType = Type;
    data.Port = Port;
    return data;
}

// The FTP proxy login styles, as the commands the proxy (our scripted server) receives, in order.
TEST_F(TSessionQuestions, FtpProxyLoginStyles) {
    const QString why = TPyFtp::SkipReason();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString user = QString::fromLatin1(TestUser);
    const QString pass = QString::fromLatin1(TestPassword);
    struct TStyle {
        TFtpProxyType Type;
        QStringList Expected; // the login part of the journal
    };
    // proxUserSite sends no proxy login even though the settings below contain one. proxSite and
    // proxOpen log in to the proxy first and differ only in the verb that names the target.
    // proxUserPass folds both logins into one USER and one PASS, joined by "@", with the user's
    // part first and the target host last.
    const TStyle styles[] = {
        {proxUserSite,
         {QStringLiteral("USER %1@example.org").arg(user), QStringLiteral("PASS ") + pass}},
        {proxSite,
         {QStringLiteral("USER proxyuser"), QStringLiteral("PASS proxypass"),
          QStringLiteral("SITE example.org"), QStringLiteral("USER ") + user,
          QStringLiteral("PASS ") + pass}},
        {proxOpen,
         {QStringLiteral("USER proxyuser"), QStringLiteral("PASS proxypass"),
          QStringLiteral("OPEN example.org"), QStringLiteral("USER ") + user,
          QStringLiteral("PASS ") + pass}},
        {proxUserPass,
         {QStringLiteral("USER %1@proxyuser@example.org").arg(user),
          QStringLiteral("PASS %1@proxypass").arg(pass)}},
    };
    for (const TStyle& style : styles) {
        SCOPED_TRACE(int(style.Type));
        TPyFtp proxy;
        TPyFtpOptions options;
        options.AnyLogin = true;
        ASSERT_TRUE(proxy.Start(*Folder, options)) << proxy.Error().toStdString();
        // example.org is the target and appears as text in the commands; the connection itself
        // goes to the scripted server named as the proxy. Port 21 shows up in none of the expected
        // lines.
        TFtpConnectionData data = LoginTo(fstFTP, 21);
        data.Server = QStringLiteral("example.org");
        TFtpConnectionSettings settings;
        settings.ProxyType = style.Type;
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        settings.ProxyPort = proxy.Port();
        settings.ProxyUsername = QStringLiteral("proxyuser");
        settings.ProxyPassword = QStringLiteral("proxypass");
        auto session = MakeRemoteSession(fstFTP, TRemoteSessionHooks());
        OR_REPORT(session->Open(data, settings, fmodeBinary));
        // Keeps the login commands in the order received and drops the rest of the journal, so the
        // comparison does not depend on what else the session sends while opening.
        QStringList login;
        for (const QString& line : proxy.Journal())
            if (line.startsWith(QStringLiteral("USER")) ||
                line.startsWith(QStringLiteral("PASS")) ||
                line.startsWith(QStringLiteral("SITE")) || line.startsWith(QStringLiteral("OPEN")))
                login << line;
        EXPECT_EQ(login, style.Expected);
    }
}

// SOCKS 4 and 5 through `ssh -N -D`, and SOCKS 5 with a login through microsocks, carry FTP,
// both kinds of FTPS and SFTP; microsocks names what it carried.
TEST_F(TSessionQuestions, SocksCarriesEveryServerType) {
    const QString why = SkipReason({QStringLiteral("ssh"), QStringLiteral("microsocks")});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    Folder->ClearServed();
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("a.txt"), "a\n"));
    TSocks tunnel;
    ASSERT_TRUE(tunnel.StartSshTunnel(*Folder, Servers().Sshd())) << tunnel.Error().toStdString();
    TSocks micro;
    ASSERT_TRUE(micro.StartMicrosocks(QStringLiteral("sockuser"), QStringLiteral("sockpass")));
    struct TRow {
        const char* Name;
        TFtpServerType Type;
        int Port;
        TFtpProxyType Proxy;
        bool Micro;
    };
    TSessionServers& s = Servers();
    const TRow rows[] = {
        {"ftp socks4", fstFTP, s.Plain().Port(), proxSocks4, false},
        {"ftp socks5", fstFTP, s.Plain().Port(), proxSocks5, false},
        {"ftps socks5", fstFTPSExplicit, s.Explicit().Port(), proxSocks5, false},
        {"sftp socks5", fstSFTP, s.Sshd().Port(), proxSocks5, false},
        {"ftp socks5 login", fstFTP, s.Plain().Port(), proxSocks5, true},
        {"ftps implicit socks5 login", fstFTPSImplicit, s.Implicit().Port(), proxSocks5, true},
        {"sftp socks5 login", fstSFTP, s.Sshd().Port(), proxSocks5, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TFtpConnectionData data = LoginTo(row.Type, row.Port);
        // The hooks below have no AskCertificate, so the FTPS rows need the pin to be accepted.
        // FTP and SFTP have no certificate to pin.
        if (row.Type != fstFTP && row.Type != fstSFTP)
            data.CertSha256 = Folder->CertSha256(1);
        TFtpConnectionSettings settings;
        settings.ProxyType = row.Proxy;
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        // Micro selects the proxy and also whether to log in to it. User name and password are
        // filled in for all rows; ProxyAuth is what differs, off for the ssh tunnel and on for
        // microsocks.
        settings.ProxyPort = row.Micro ? micro.Port() : tunnel.Port();
        settings.ProxyAuth = row.Micro;
        settings.ProxyUsername = QStringLiteral("sockuser");
        settings.ProxyPassword = QStringLiteral("sockpass");
        TRemoteSessionHooks hooks;
        hooks.KnownHostsFile = Folder->File(QStringLiteral("session_known_hosts"));
        hooks.AskHostKey = [](const THostKeyQuestion&) { return true; };
        auto session = MakeRemoteSession(row.Type, hooks);
        OR_REPORT(session->Open(data, settings, fmodeBinary));
        TRemoteFileList list;
        // An FTP listing travels over a second connection, so finding the one file shows that the
        // data connection works with the proxy as well, not just the login.
        OR_REPORT(list = session->List(Folder->Served()));
        EXPECT_EQ(list.size(), 1);
        if (row.Micro) {
            EXPECT_TRUE(micro.Output().contains(
                QStringLiteral("connected to 127.0.0.1:%1").arg(row.Port).toLatin1()))
                << micro.Output().toStdString();
        }
    }
}

// ---- listings and replies of the scripted server

TEST_F(TSessionQuestions, ScriptedListingsAndReplies) {
    const QString why = TPyFtp::SkipReason();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    Folder->ClearServed();
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("x.txt"), "12345"));
    // The session is returned even when opening failed, since OR_REPORT merely records that. Each
    // case below has its own block with its own server, declared before the session so that it
    // outlives it, and with a journal that holds nothing from the other cases.
    auto open = [&](TPyFtp& Server, TFtpServerType Type) {
        TFtpConnectionData data = LoginTo(Type, Server.Port());
        if (Type != fstFTP)
            data.CertSha256 = Folder->CertSha256(1);
        auto session = MakeRemoteSession(Type, TRemoteSessionHooks());
        OR_REPORT(session->Open(data, TFtpConnectionSettings(), fmodeBinary));
        return session;
    };
    {
        SCOPED_TRACE("DOS listing");
        TPyFtp server;
        TPyFtpOptions options;
        options.Listing = TPyFtpOptions::Dos;
        ASSERT_TRUE(server.Start(*Folder, options));
        auto session = open(server, fstFTP);
        TRemoteFileList list;
        OR_REPORT(list = session->List(QStringLiteral("/")));
        // The served folder holds x.txt alone, so these three entries come from the server's
        // script and not from the disk. Two of the names contain a space, which the parser must
        // not take for the end of the name. The size check guards the indexing that follows.
        EXPECT_EQ(list.size(), 3);
        if (list.size() == 3) {
            EXPECT_EQ(list[0].Name, QStringLiteral("folder one"));
            EXPECT_TRUE(list[0].IsDirectory());
            EXPECT_EQ(list[1].Name, QStringLiteral("readme.txt"));
            EXPECT_EQ(list[1].Size, 1234);
            EXPECT_EQ(list[2].Name, QStringLiteral("big file.bin"));
            EXPECT_EQ(list[2].Size, 10485760);
        }
    }
    {
        SCOPED_TRACE("MLSD offered, LIST not");
        TPyFtp server;
        TPyFtpOptions options;
        options.FeatWithMlsd = true;
        ASSERT_TRUE(server.Start(*Folder, options));
        auto session = open(server, fstFTP);
        TRemoteFileList list;
        OR_REPORT(list = session->List(QStringLiteral("/")));
        EXPECT_EQ(list.size(), 1);
        if (!list.isEmpty()) {
            EXPECT_EQ(list[0].Name, QStringLiteral("x.txt"));
            EXPECT_EQ(list[0].Size, 5);
        }
        // Either form will do: the directory may be given as an argument or be the current one
        // when the command is sent.
        EXPECT_TRUE(server.Journal().contains(QStringLiteral("MLSD /")) ||
                    server.Journal().contains(QStringLiteral("MLSD")))
            << server.Journal().join('|').toStdString();
    }
    {
        SCOPED_TRACE("fallback to [C]");
        TPyFtp server;
        TPyFtpOptions options;
        options.Tls = true;
        options.Fallback = true;
        ASSERT_TRUE(server.Start(*Folder, options));
        auto session = open(server, fstFTPSExplicit);
        TRemoteFileList list;
        OR_REPORT(list = session->List(QStringLiteral("/")));
        EXPECT_EQ(list.size(), 1);
        // PROT C asks for a data channel without TLS, while the control connection keeps its own.
        // The listing above must have arrived, and the journal shows that it took this command to
        // get there.
        EXPECT_TRUE(server.Journal().contains(QStringLiteral("PROT C")))
            << server.Journal().join('|').toStdString();
    }
    {
        SCOPED_TRACE("OPTS UTF8 ON refused");
        TPyFtp server;
        TPyFtpOptions options;
        options.RefuseOptsUtf8 = true;
        ASSERT_TRUE(server.Start(*Folder, options));
        auto session = open(server, fstFTP);
        EXPECT_TRUE(session->IsOpen()) << "a refused OPTS UTF8 ON is no failed login";
    }
}

} // namespace
