// The test servers on their own, driven by the curl program: each one lists, takes and gives
// files, refuses what it should (an untrusted certificate, a wrong key, a changed host key), and
// the scripted FTP server answers as scripted. The end-to-end rows of the remote worker rely on
// exactly these behaviours, so a failure here is a harness fault, not the worker's.
#include "remote/tests/support/testservers.h"
#include "tests/support/sharedtemp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

using namespace testservers;

namespace {

#define REQUIRE_SERVERS(...)                                                                       \
    do {                                                                                           \
        const QString why = SkipReason({__VA_ARGS__});                                             \
        if (!why.isEmpty())                                                                        \
            GTEST_SKIP() << why.toStdString();                                                     \
    } while (0)

const QString User = QString::fromLatin1(TestUser);
const QString Login =
    QString::fromLatin1(TestUser) + QLatin1Char(':') + QString::fromLatin1(TestPassword);

struct TCurlRun {
    int Exit = -1;
    QByteArray Output;
};

// The curl program with a home of the test's own (it reads ~/.ssh/known_hosts otherwise).
TCurlRun Curl(TServerFolder& Folder, QStringList Args) {
    TCurlRun run;
    Args.prepend(QStringLiteral("--max-time"));
    Args.insert(1, QStringLiteral("120"));
    Args.prepend(QStringLiteral("-sS"));
    run.Exit = RunProgram(QStringLiteral("curl"), Args, &run.Output,
                          {QStringLiteral("HOME=") + Folder.ClientHome()});
    return run;
}

QString FtpUrl(int Port, const QString& Path = QStringLiteral("/")) {
    return QStringLiteral("ftp://127.0.0.1:%1%2").arg(Port).arg(Path);
}

QString LocalFile(TServerFolder& Folder, const QString& Name, const QByteArray& Bytes) {
    const QString path = Folder.File(Name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(Bytes);
    return path;
}

uid_t OwnerOf(const QString& Path) {
    struct stat st {};
    ::lstat(QFile::encodeName(Path).constData(), &st);
    return st.st_uid;
}

// How long each server takes to come up, for the report; never compared with anything.
void NoteStart(const char* What, const QElapsedTimer& Clock) {
    std::printf("[ started ] %s in %lld ms\n", What, static_cast<long long>(Clock.elapsed()));
}

// Another test program's server on the port ours was to take: ours cannot bind it and ends, and
// the answer of the other one is not taken for ours; our own server on a free port is.
TEST(TestServers, AServerIsStartedOnlyWhenItIsTheOneListening) {
    REQUIRE_SERVERS(QStringLiteral("python3"));
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const QString bindAndServe = QStringLiteral("import socket, sys, time\n"
                                                "s = socket.socket()\n"
                                                "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                                                "s.listen()\n"
                                                "time.sleep(60)\n");
    TServerProcess taken;
    EXPECT_FALSE(
        taken.Start(QStringLiteral("python3"),
                    {QStringLiteral("-c"), bindAndServe, QString::number(other.serverPort())},
                    other.serverPort()));
    EXPECT_TRUE(taken.Error().contains(QStringLiteral("Address already in use")))
        << taken.Error().toStdString();

    TServerProcess own;
    const int port = FreePort();
    EXPECT_TRUE(own.Start(QStringLiteral("python3"),
                          {QStringLiteral("-c"), bindAndServe, QString::number(port)}, port))
        << own.Error().toStdString();
}

TEST(TestServers, VsftpdListsTakesAndGivesFilesAsTheTestUser) {
    REQUIRE_SERVERS(QStringLiteral("vsftpd"), QStringLiteral("curl"));
    TServerFolder folder;
    ASSERT_TRUE(folder.WriteServed(QStringLiteral("dir one/a.txt"), "hello\n"));
    TVsftpd ftp;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ftp.Start(folder)) << ftp.Error().toStdString();
    NoteStart("vsftpd", clock);

    TCurlRun list = Curl(folder, {QStringLiteral("--user"), Login, FtpUrl(ftp.Port())});
    ASSERT_EQ(list.Exit, 0) << list.Output.toStdString();
    EXPECT_TRUE(list.Output.contains("dir one")) << list.Output.toStdString();
    EXPECT_TRUE(list.Output.contains(TestUser)) << "owner names, not numbers";

    TCurlRun get = Curl(folder, {QStringLiteral("--user"), Login,
                                 FtpUrl(ftp.Port(), QStringLiteral("/dir%20one/a.txt"))});
    EXPECT_EQ(get.Exit, 0);
    EXPECT_EQ(get.Output, "hello\n");

    const QString up = LocalFile(folder, QStringLiteral("up.bin"), QByteArray(70000, '\x7f'));
    TCurlRun put = Curl(folder, {QStringLiteral("--user"), Login, QStringLiteral("-T"), up,
                                 FtpUrl(ftp.Port(), QStringLiteral("/up.bin"))});
    EXPECT_EQ(put.Exit, 0) << put.Output.toStdString();
    EXPECT_EQ(folder.ReadServed(QStringLiteral("up.bin")), QByteArray(70000, '\x7f'));
    EXPECT_EQ(OwnerOf(folder.ServedPath(QStringLiteral("up.bin"))), OwnerOf(folder.Served()));

    const QStringList commands = ftp.Commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("STOR up.bin")))
        << commands.join('|').toStdString();
    EXPECT_TRUE(commands.contains(QStringLiteral("PASS <password>")));

    TCurlRun wrong = Curl(
        folder, {QStringLiteral("--user"), User + QStringLiteral(":nope"), FtpUrl(ftp.Port())});
    EXPECT_EQ(wrong.Exit, 67) << "login denied";
}

// A runner whose TMPDIR is a folder of its own with mode 0700 (the servers' users cannot pass
// through it) still gets servers that take and give files: their folder goes where they can
// reach it. Both kinds of server drop to the throwaway user.
TEST(TestServers, ServeFilesWhenTheTemporaryFolderIsPrivate) {
    REQUIRE_SERVERS(QStringLiteral("vsftpd"), QStringLiteral("sshd"), QStringLiteral("curl"));
    TPrivateTmpdir tmpdir;
    ASSERT_FALSE(tmpdir.Path().isEmpty());
    ASSERT_EQ(QDir::tempPath(), tmpdir.Path());
    TServerFolder folder;
    ASSERT_TRUE(folder.IsValid());
    EXPECT_FALSE(folder.Root().startsWith(tmpdir.Path() + QLatin1Char('/')));
    EXPECT_TRUE(OthersCanPassThrough(folder.Root()));
    ASSERT_TRUE(folder.WriteServed(QStringLiteral("a.txt"), "hello\n"));
    TVsftpd ftp;
    ASSERT_TRUE(ftp.Start(folder)) << ftp.Error().toStdString();
    TSshd sshd;
    ASSERT_TRUE(sshd.Start(folder)) << sshd.Error().toStdString();

    const QString up = LocalFile(folder, QStringLiteral("up.bin"), QByteArray(5000, 'u'));
    TCurlRun get = Curl(
        folder, {QStringLiteral("--user"), Login, FtpUrl(ftp.Port(), QStringLiteral("/a.txt"))});
    EXPECT_EQ(get.Exit, 0) << get.Output.toStdString();
    EXPECT_EQ(get.Output, "hello\n");
    TCurlRun put = Curl(folder, {QStringLiteral("--user"), Login, QStringLiteral("-T"), up,
                                 FtpUrl(ftp.Port(), QStringLiteral("/ftp-up.bin"))});
    EXPECT_EQ(put.Exit, 0) << put.Output.toStdString();
    EXPECT_EQ(folder.ReadServed(QStringLiteral("ftp-up.bin")), QByteArray(5000, 'u'));

    const QString sftp =
        QStringLiteral("sftp://127.0.0.1:%1%2/").arg(sshd.Port()).arg(folder.Served());
    TCurlRun sget =
        Curl(folder, {QStringLiteral("--user"), Login, QStringLiteral("--hostpubsha256"),
                      folder.HostKeySha256Base64(1), sftp + QStringLiteral("a.txt")});
    EXPECT_EQ(sget.Exit, 0) << sget.Output.toStdString();
    EXPECT_EQ(sget.Output, "hello\n");
    TCurlRun sput = Curl(folder, {QStringLiteral("--user"), Login,
                                  QStringLiteral("--hostpubsha256"), folder.HostKeySha256Base64(1),
                                  QStringLiteral("-T"), up, sftp + QStringLiteral("sftp-up.bin")});
    EXPECT_EQ(sput.Exit, 0) << sput.Output.toStdString();
    EXPECT_EQ(folder.ReadServed(QStringLiteral("sftp-up.bin")), QByteArray(5000, 'u'));
}

// The ASCII rows of the worker mean something only if the server really converts: vsftpd puts
// CR LF on the wire for LF in TYPE A (its log counts the bytes sent) and stores LF for CR LF.
// (curl turns LF into CR LF on an ASCII upload and back on a download.)
TEST(TestServers, VsftpdConvertsLineEndsInAsciiMode) {
    REQUIRE_SERVERS(QStringLiteral("vsftpd"), QStringLiteral("curl"));
    TServerFolder folder;
    ASSERT_TRUE(folder.WriteServed(QStringLiteral("lf.txt"), "one\ntwo\n"));
    TVsftpd ftp;
    ASSERT_TRUE(ftp.Start(folder)) << ftp.Error().toStdString();
    TCurlRun get = Curl(folder, {QStringLiteral("--use-ascii"), QStringLiteral("--user"), Login,
                                 FtpUrl(ftp.Port(), QStringLiteral("/lf.txt"))});
    EXPECT_EQ(get.Exit, 0);
    EXPECT_EQ(get.Output, "one\ntwo\n");
    EXPECT_TRUE(ftp.Log().contains("/lf.txt\", 10 bytes")) << ftp.Log().toStdString();

    const QString lf = LocalFile(folder, QStringLiteral("up.txt"), "one\ntwo\n");
    TCurlRun put =
        Curl(folder, {QStringLiteral("--use-ascii"), QStringLiteral("--user"), Login,
                      QStringLiteral("-T"), lf, FtpUrl(ftp.Port(), QStringLiteral("/up.txt"))});
    EXPECT_EQ(put.Exit, 0);
    EXPECT_TRUE(ftp.Log().contains("/up.txt\", 10 bytes")) << ftp.Log().toStdString();
    EXPECT_EQ(folder.ReadServed(QStringLiteral("up.txt")), "one\ntwo\n");
}

struct TTlsCase {
    const char* Name;
    TFtpTls Tls;
};

class TVsftpdTls : public ::testing::TestWithParam<TTlsCase> {};

// Both TLS instances: a self-signed certificate is refused by default and by the other
// certificate, accepted when it is the one trusted; files go both ways under TLS. The explicit
// instance also refuses a login without TLS.
TEST_P(TVsftpdTls, RefusesUntrustedCertificatesAndTransfersUnderTls) {
    REQUIRE_SERVERS(QStringLiteral("vsftpd"), QStringLiteral("curl"), QStringLiteral("openssl"));
    const TTlsCase& c = GetParam();
    TServerFolder folder;
    ASSERT_TRUE(folder.WriteServed(QStringLiteral("a.txt"), "secret\n"));
    TVsftpd ftp;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ftp.Start(folder, c.Tls)) << ftp.Error().toStdString();
    NoteStart(c.Name, clock);
    const bool implicit = c.Tls == TFtpTls::Implicit;
    const QString base = QStringLiteral("%1://127.0.0.1:%2")
                             .arg(implicit ? QStringLiteral("ftps") : QStringLiteral("ftp"))
                             .arg(ftp.Port());
    QStringList tls = {QStringLiteral("--user"), Login};
    if (!implicit)
        tls << QStringLiteral("--ssl-reqd");

    TCurlRun untrusted = Curl(folder, tls + QStringList{base + QStringLiteral("/")});
    EXPECT_EQ(untrusted.Exit, 60) << untrusted.Output.toStdString();
    TCurlRun other = Curl(folder, tls + QStringList{QStringLiteral("--cacert"), folder.CertFile(2),
                                                    base + QStringLiteral("/")});
    EXPECT_EQ(other.Exit, 60) << other.Output.toStdString();

    tls << QStringLiteral("--cacert") << folder.CertFile(1);
    TCurlRun list = Curl(folder, tls + QStringList{base + QStringLiteral("/")});
    EXPECT_EQ(list.Exit, 0) << list.Output.toStdString();
    EXPECT_TRUE(list.Output.contains("a.txt"));
    TCurlRun get = Curl(folder, tls + QStringList{base + QStringLiteral("/a.txt")});
    EXPECT_EQ(get.Output, "secret\n");
    const QString up = LocalFile(folder, QStringLiteral("up.txt"), "up\n");
    TCurlRun put =
        Curl(folder, tls + QStringList{QStringLiteral("-T"), up, base + QStringLiteral("/up.txt")});
    EXPECT_EQ(put.Exit, 0) << put.Output.toStdString();
    EXPECT_EQ(folder.ReadServed(QStringLiteral("up.txt")), "up\n");

    // require_ssl_reuse: each data connection must resume the control connection's TLS
    // session. Over one connection an upload followed by a download passes under TLS 1.2; under
    // TLS 1.3 a client that offers the data connection's own ticket next is refused ("522 SSL
    // connection failed: session reuse required"), so a session kept across commands must stay
    // on TLS 1.2 with this server.
    const QString local = folder.File(QStringLiteral("again.txt"));
    TCurlRun reuse =
        Curl(folder, tls +
                         QStringList{QStringLiteral("--tls-max"), QStringLiteral("1.2"),
                                     QStringLiteral("-T"), up, base + QStringLiteral("/up2.txt"),
                                     QStringLiteral("--next")} +
                         tls +
                         QStringList{QStringLiteral("--tls-max"), QStringLiteral("1.2"),
                                     QStringLiteral("-o"), local, base + QStringLiteral("/a.txt")});
    EXPECT_EQ(reuse.Exit, 0) << reuse.Output.toStdString();
    QFile again(local);
    EXPECT_TRUE(again.open(QIODevice::ReadOnly) && again.readAll() == "secret\n");

    if (!implicit) {
        TCurlRun plain = Curl(folder, {QStringLiteral("--user"), Login, FtpUrl(ftp.Port())});
        EXPECT_EQ(plain.Exit, 67) << "a login without TLS is refused";
    }
    EXPECT_FALSE(folder.CertSha256(1).isEmpty());
    EXPECT_NE(folder.CertSha256(1), folder.CertSha256(2));
}

INSTANTIATE_TEST_SUITE_P(Instances, TVsftpdTls,
                         ::testing::Values(TTlsCase{"explicit", TFtpTls::Explicit},
                                           TTlsCase{"implicit", TFtpTls::Implicit}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Every login the worker's table uses, with the host key pinned the way curl takes it; and the
// same server restarted on its port with the other host key is refused by the old pin.
TEST(TestServers, SshdLogsInByPasswordAndKeysAndItsHostKeyCanChange) {
    REQUIRE_SERVERS(QStringLiteral("sshd"), QStringLiteral("curl"), QStringLiteral("ssh-keygen"));
    TServerFolder folder;
    ASSERT_TRUE(folder.WriteServed(QStringLiteral("a.txt"), "sftp\n"));
    TSshd sshd;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(sshd.Start(folder)) << sshd.Error().toStdString();
    NoteStart("sshd (with key generation)", clock);
    const QString url =
        QStringLiteral("sftp://127.0.0.1:%1%2/").arg(sshd.Port()).arg(folder.Served());
    const QStringList pin1 = {QStringLiteral("--hostpubsha256"), folder.HostKeySha256Base64(1)};

    struct TLogin {
        const char* Name;
        QStringList Args;
        int Exit;
    };
    const QString keyPp = folder.UserKey(true);
    const TLogin logins[] = {
        {"password", {QStringLiteral("--user"), Login}, 0},
        {"wrong password", {QStringLiteral("--user"), User + QStringLiteral(":nope")}, 67},
        {"key",
         {QStringLiteral("--user"), User + QStringLiteral(":"), QStringLiteral("--key"),
          folder.UserKey(false)},
         0},
        {"key with passphrase",
         {QStringLiteral("--user"), User + QStringLiteral(":"), QStringLiteral("--key"), keyPp,
          QStringLiteral("--pass"), QString::fromLatin1(TestKeyPassphrase)},
         0},
        {"wrong passphrase",
         {QStringLiteral("--user"), User + QStringLiteral(":"), QStringLiteral("--key"), keyPp,
          QStringLiteral("--pass"), QStringLiteral("wrong")},
         67},
    };
    for (const TLogin& login : logins) {
        TCurlRun run = Curl(folder, login.Args + pin1 + QStringList{url + QStringLiteral("a.txt")});
        EXPECT_EQ(run.Exit, login.Exit) << login.Name << ": " << run.Output.toStdString();
        if (login.Exit == 0) {
            EXPECT_EQ(run.Output, "sftp\n") << login.Name;
        }
    }

    const QString up = LocalFile(folder, QStringLiteral("up.bin"), QByteArray(65536, 'x'));
    TCurlRun put =
        Curl(folder, QStringList{QStringLiteral("--user"), Login} + pin1 +
                         QStringList{QStringLiteral("-T"), up, url + QStringLiteral("up.bin")});
    EXPECT_EQ(put.Exit, 0) << put.Output.toStdString();
    EXPECT_EQ(folder.ReadServed(QStringLiteral("up.bin")), QByteArray(65536, 'x'));
    TCurlRun list =
        Curl(folder, QStringList{QStringLiteral("--user"), Login} + pin1 + QStringList{url});
    EXPECT_TRUE(list.Output.contains("up.bin")) << list.Output.toStdString();

    const int port = sshd.Port();
    sshd.Stop();
    ASSERT_TRUE(sshd.Start(folder, 2, port)) << sshd.Error().toStdString();
    TCurlRun changed = Curl(folder, QStringList{QStringLiteral("--user"), Login} + pin1 +
                                        QStringList{url + QStringLiteral("a.txt")});
    EXPECT_EQ(changed.Exit, 60) << "the old pin refuses the new key";
    TCurlRun pinned2 =
        Curl(folder, {QStringLiteral("--user"), Login, QStringLiteral("--hostpubsha256"),
                      folder.HostKeySha256Base64(2), url + QStringLiteral("a.txt")});
    EXPECT_EQ(pinned2.Exit, 0) << pinned2.Output.toStdString();
    EXPECT_NE(folder.HostKeySha256(1), folder.HostKeySha256(2));
    EXPECT_TRUE(folder.HostKeySha256(1).startsWith(QStringLiteral("SHA256:")));
}

// The scripted server answers as scripted: DOS and hostile listings, a feature list with MLSD
// and no LIST, "Fallback to [C]" once, files that do not exist served anyway, and a journal.
TEST(TestServers, ScriptedFtpAnswersAsScripted) {
    REQUIRE_SERVERS(QStringLiteral("curl"));
    if (!TPyFtp::SkipReason().isEmpty())
        GTEST_SKIP() << TPyFtp::SkipReason().toStdString();
    ASSERT_TRUE(QFileInfo::exists(TPyFtp::ScriptPath())) << TPyFtp::ScriptPath().toStdString();
    TServerFolder folder;
    const QStringList login = {QStringLiteral("--user"), Login};

    TPyFtp dos;
    QElapsedTimer clock;
    clock.start();
    TPyFtpOptions options;
    options.Listing = TPyFtpOptions::Dos;
    options.FeatWithMlsd = true;
    ASSERT_TRUE(dos.Start(folder, options)) << dos.Error().toStdString();
    NoteStart("scripted FTP", clock);
    TCurlRun list = Curl(folder, login + QStringList{FtpUrl(dos.Port())});
    EXPECT_TRUE(list.Output.contains("<DIR>          folder one")) << list.Output.toStdString();
    TCurlRun feat = Curl(folder, login + QStringList{QStringLiteral("-v"), QStringLiteral("-Q"),
                                                     QStringLiteral("FEAT"), FtpUrl(dos.Port())});
    // curl shows each reply line after "< ", the feature lines start with a blank.
    EXPECT_TRUE(feat.Output.contains("<  MLSD")) << feat.Output.toStdString();
    EXPECT_FALSE(feat.Output.contains("<  LIST"));
    const QStringList journal = dos.Journal();
    EXPECT_TRUE(journal.contains(QStringLiteral("FEAT"))) << journal.join('|').toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("USER ") + User));
    dos.Stop();

    TPyFtp hostile;
    options = {};
    options.Listing = TPyFtpOptions::Hostile;
    ASSERT_TRUE(hostile.Start(folder, options)) << hostile.Error().toStdString();
    TCurlRun top = Curl(folder, login + QStringList{FtpUrl(hostile.Port())});
    EXPECT_TRUE(top.Output.contains(" ../../.bashrc\n")) << top.Output.toStdString();
    EXPECT_TRUE(top.Output.contains(" up -> ..\n"));
    TCurlRun sub =
        Curl(folder, login + QStringList{FtpUrl(hostile.Port(), QStringLiteral("/sub/"))});
    EXPECT_TRUE(sub.Output.contains(" loop -> ..\n")) << sub.Output.toStdString();
    TCurlRun served =
        Curl(folder, login + QStringList{FtpUrl(hostile.Port(), QStringLiteral("/sub/inner.txt"))});
    EXPECT_TRUE(served.Output.startsWith("served:")) << served.Output.toStdString();
    hostile.Stop();

    TPyFtp fallback;
    options = {};
    options.Tls = true;
    options.Fallback = true;
    ASSERT_TRUE(fallback.Start(folder, options)) << fallback.Error().toStdString();
    const QStringList tls =
        login + QStringList{QStringLiteral("--ssl-reqd"), QStringLiteral("--cacert"),
                            folder.CertFile(1), FtpUrl(fallback.Port())};
    TCurlRun first = Curl(folder, tls);
    EXPECT_NE(first.Exit, 0);
    EXPECT_TRUE(first.Output.contains("522")) << first.Output.toStdString();
    TCurlRun second = Curl(folder, tls);
    EXPECT_EQ(second.Exit, 0) << second.Output.toStdString();
    EXPECT_TRUE(fallback.Journal().contains(QStringLiteral("PROT P")));
    fallback.Stop();

    TPyFtp proxy;
    options = {};
    options.AnyLogin = true;
    ASSERT_TRUE(proxy.Start(folder, options)) << proxy.Error().toStdString();
    TCurlRun site = Curl(
        folder, {QStringLiteral("--user"), QStringLiteral("someone@example.org:pass@proxypass"),
                 QStringLiteral("-Q"), QStringLiteral("SITE example.org"), FtpUrl(proxy.Port())});
    EXPECT_EQ(site.Exit, 0) << site.Output.toStdString();
    const QStringList proxyJournal = proxy.Journal();
    EXPECT_GE(proxyJournal.size(), 3);
    EXPECT_EQ(proxyJournal.value(0), QStringLiteral("USER someone@example.org"));
    EXPECT_EQ(proxyJournal.value(1), QStringLiteral("PASS pass@proxypass"));
    EXPECT_TRUE(proxyJournal.contains(QStringLiteral("SITE example.org")));
}

// SOCKS 4 and 5 through an SSH tunnel to the test's sshd, SOCKS 5 with a user name and password
// through microsocks (and refused without them); each reaches vsftpd with passive data.
TEST(TestServers, SocksProxiesReachTheFtpServer) {
    REQUIRE_SERVERS(QStringLiteral("vsftpd"), QStringLiteral("sshd"), QStringLiteral("ssh"),
                    QStringLiteral("microsocks"), QStringLiteral("curl"));
    TServerFolder folder;
    ASSERT_TRUE(folder.WriteServed(QStringLiteral("a.txt"), "via proxy\n"));
    TVsftpd ftp;
    ASSERT_TRUE(ftp.Start(folder)) << ftp.Error().toStdString();
    TSshd sshd;
    ASSERT_TRUE(sshd.Start(folder)) << sshd.Error().toStdString();
    TSocks tunnel;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(tunnel.StartSshTunnel(folder, sshd)) << tunnel.Error().toStdString();
    NoteStart("ssh -D", clock);
    TSocks micro;
    clock.restart();
    ASSERT_TRUE(micro.StartMicrosocks(QStringLiteral("sockuser"), QStringLiteral("sockpass")))
        << micro.Error().toStdString();
    NoteStart("microsocks", clock);

    TVsftpd ftps;
    ASSERT_TRUE(ftps.Start(folder, TFtpTls::Implicit)) << ftps.Error().toStdString();

    const QStringList plainFtp = {FtpUrl(ftp.Port(), QStringLiteral("/a.txt"))};
    const QStringList implicitTls = {QStringLiteral("--cacert"), folder.CertFile(1),
                                     QStringLiteral("ftps://127.0.0.1:%1/a.txt").arg(ftps.Port())};
    const QStringList sftp = {
        QStringLiteral("--hostpubsha256"), folder.HostKeySha256Base64(1),
        QStringLiteral("sftp://127.0.0.1:%1%2/a.txt").arg(sshd.Port()).arg(folder.Served())};
    const QString viaSsh4 = QStringLiteral("socks4://127.0.0.1:%1").arg(tunnel.Port());
    const QString viaSsh5 = QStringLiteral("socks5h://127.0.0.1:%1").arg(tunnel.Port());
    const QString viaMicro =
        QStringLiteral("socks5h://sockuser:sockpass@127.0.0.1:%1").arg(micro.Port());
    struct TProxy {
        const char* Name;
        QString Proxy;
        QStringList Target;
        int Exit;
    };
    const TProxy proxies[] = {
        {"ftp, socks4 over ssh", viaSsh4, plainFtp, 0},
        {"ftp, socks5 over ssh", viaSsh5, plainFtp, 0},
        {"ftps, socks5 over ssh", viaSsh5, implicitTls, 0},
        {"sftp, socks5 over ssh", viaSsh5, sftp, 0},
        {"ftp, socks5 with login", viaMicro, plainFtp, 0},
        {"ftps, socks5 with login", viaMicro, implicitTls, 0},
        {"sftp, socks5 with login", viaMicro, sftp, 0},
        {"ftp, socks5 without login", QStringLiteral("socks5h://127.0.0.1:%1").arg(micro.Port()),
         plainFtp, 97},
    };
    for (const TProxy& proxy : proxies) {
        TCurlRun run = Curl(folder, QStringList{QStringLiteral("-x"), proxy.Proxy,
                                                QStringLiteral("--user"), Login} +
                                        proxy.Target);
        EXPECT_EQ(run.Exit, proxy.Exit) << proxy.Name << ": " << run.Output.toStdString();
        if (proxy.Exit == 0) {
            EXPECT_EQ(run.Output, "via proxy\n") << proxy.Name;
        }
    }
    // microsocks names each connection it carried: the control and the data connections.
    const QByteArray carried = micro.Output();
    EXPECT_TRUE(
        carried.contains(QStringLiteral("connected to 127.0.0.1:%1").arg(ftp.Port()).toLatin1()))
        << carried.toStdString();
    EXPECT_TRUE(
        carried.contains(QStringLiteral("connected to 127.0.0.1:%1").arg(sshd.Port()).toLatin1()));
}

TEST(TestServers, FolderSnapshotShowsKindsModesContentsAndLinkTargets) {
    TServerFolder folder;
    ASSERT_TRUE(folder.IsValid());
    QDir(folder.Served()).mkpath(QStringLiteral("d/e"));
    LocalFile(folder, QStringLiteral("srv/d/f.txt"), "abc");
    ::chmod(QFile::encodeName(folder.ServedPath(QStringLiteral("d/f.txt"))).constData(), 0600);
    ::symlink("../..", QFile::encodeName(folder.ServedPath(QStringLiteral("d/e/up"))).constData());
    ::chmod(QFile::encodeName(folder.ServedPath(QStringLiteral("d"))).constData(), 0755);
    ::chmod(QFile::encodeName(folder.ServedPath(QStringLiteral("d/e"))).constData(), 0700);
    const std::vector<std::string> expected = {"d d 755", "d/e d 700", "d/e/up l -> ../..",
                                               "d/f.txt f 600 3 900150983cd24fb0d6963f7d28e17f72"};
    EXPECT_EQ(FolderSnapshot(folder.Served()), expected);
    folder.ClearServed();
    EXPECT_TRUE(FolderSnapshot(folder.Served()).empty());
    EXPECT_TRUE(QFileInfo(folder.Served()).isDir());
}

} // namespace
