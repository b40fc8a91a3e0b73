// The sessions against real servers started here on loopback: pyftpdlib for FTP and FTPS (a
// small script of our own that can also answer as an odd server would), OpenSSH's sshd for SFTP
// with key logins. Each server lives in a temporary folder and is stopped by its process id.
#include "remote/ftpsession.h"
#include "remote/hostchecks.h"
#include "remote/sftpsession.h"
#include "tests/support/loopbackports.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// Run as a script with five arguments: port, root folder, mode, certificate and journal. "mlsd"
// replaces the FEAT reply, "fallback" switches to the TLS handler and turns down passive data once
// protection is on, and "proxy" adds logins and commands; other words, such as "plain", leave the
// stock behaviour. Each command line is appended to the journal before it is handled, so refused
// commands are in it too. The command table is copied before "proxy" extends it, because the
// original belongs to the library's class. setattr is needed there because a method name holding
// dots and a colon cannot be written as a def.
const char* const FtpScript = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

port = int(sys.argv[1])
root, mode, cert, journal = sys.argv[2:6]
authorizer = DummyAuthorizer()
authorizer.add_user('tester', 'secret pw', root, perm='elradfmwMT')
base = TLS_FTPHandler if mode == 'fallback' else FTPHandler

class Handler(base):
    def pre_process_command(self, line, cmd, arg):
        with open(journal, 'a') as f:
            f.write(line + '\n')
        return super().pre_process_command(line, cmd, arg)
    def ftp_FEAT(self, line):
        if mode == 'mlsd':
            self.push('211-Features:\r\n MLSD\r\n SIZE\r\n UTF8\r\n211 End\r\n')
            return
        return super().ftp_FEAT(line)
    def refuse_private_data(self):
        if mode == 'fallback' and getattr(self, '_prot', False):
            self.respond('522 Fallback to [C]lear data channel, please.')
            return True
        return False
    def ftp_EPSV(self, line):
        if not self.refuse_private_data():
            return super().ftp_EPSV(line)
    def ftp_PASV(self, line):
        if not self.refuse_private_data():
            return super().ftp_PASV(line)

if mode == 'proxy':
    # A stand-in for an FTP proxy: the logins the proxy kinds make, and SITE or OPEN naming the
    # site (the server itself).
    site = '127.0.0.1:%d' % port
    authorizer.add_user('pu', 'pp', root, perm='elr')
    authorizer.add_user('tester@' + site, 'secret pw', root, perm='elr')
    authorizer.add_user('tester@pu@' + site, 'secret pw@pp', root, perm='elr')
    Handler.proto_cmds = dict(FTPHandler.proto_cmds)
    for name in ('OPEN', 'SITE ' + site.upper()):
        Handler.proto_cmds[name] = dict(perm=None, auth=True, arg=None, help='')
    def going_on(self, line=''):
        self.respond('200 Going on to the site.')
    setattr(Handler, 'ftp_OPEN', going_on)
    setattr(Handler, 'ftp_SITE_' + site.upper(), going_on)

if base is TLS_FTPHandler:
    Handler.certfile = cert
    Handler.tls_control_required = True
    Handler.tls_data_required = False
Handler.authorizer = authorizer
Handler.banner = 'test server ready'
server = FTPServer(('127.0.0.1', port), Handler)
server.serve_forever()
)";

// Binding to port 0 makes the system choose a port. The listener closes on return, so the number
// is merely likely to be free when the real server binds it, and callers must cope with losing it.
// 0 means that no port could be had.
int FreePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// Whether Server listens on Port soon; false at once when it has ended (the port was taken by
// the time it bound it, say).
bool WaitForPort(const QProcess& Server, int Port) {
    // The pause alone makes 200 rounds last about 10 seconds. With the full 100 ms wait for a
    // connection in each round, the limit is about 30 seconds.
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(Port));
        // A connection that succeeds proves just that something listens on the port, which may be
        // a server of another test run. The process id ties the listener to the server started
        // here; without that check a test could talk to a stranger and fail in puzzling ways.
        if (socket.waitForConnected(100) &&
            LoopbackListenerIsOurs(static_cast<pid_t>(Server.processId()), Port))
            return true;
        if (Server.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

// A file that cannot be opened reads as empty, the same as a file with no bytes. Comparing the
// result with expected content therefore fails cleanly when the file is missing.
QByteArray ReadAll(const QString& File) {
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates, so a second call replaces the content, which the rewritten sshd
// configuration relies on. The folder must exist already.
bool WriteAll(const QString& File, const QByteArray& Bytes) {
    QFile file(File);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

// Runs a tool to its end, for at most a minute. A program that cannot be started, one that takes
// too long and one with a non-zero exit code all come out as false. Output takes standard output
// alone and is left as it was on failure.
bool RunTool(const QString& Program, const QStringList& Arguments, QByteArray* Output = nullptr) {
    QProcess process;
    process.start(Program, Arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    if (Output)
        *Output = process.readAllStandardOutput();
    return true;
}

// A server process in the background, stopped by its id.
class TServerProcess {
public:
    // A test that ends early, by a failed ASSERT or an exception, still stops its server here.
    ~TServerProcess() { Stop(); }
    // True means that the port is already answering, so a test may connect at once. On false the
    // process may still be running; call Stop before another Start, since QProcess does not start
    // a second program while one is running.
    bool Start(const QString& Program, const QStringList& Arguments, int Port) {
        // Servers report trouble on standard error. Merging the channels lets Output return it,
        // and the classes below put that text into their reason for not starting.
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(Program, Arguments);
        return FProcess.waitForStarted(10000) && WaitForPort(FProcess, Port);
    }
    // Asks politely first (SIGTERM), then kills after five seconds. Waiting for the end matters as
    // much as the signal: the sshd class starts again on the same port, which the old process must
    // have given up by then. Calling this with no running process does nothing, so an explicit
    // stop followed by the destructor is fine.
    void Stop() {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    QByteArray Output() { return FProcess.readAll(); }

private:
    QProcess FProcess;
};

const char* const Python = "/usr/bin/python3";

// The script imports the TLS handler in its first lines whatever the mode, and that class needs
// the OpenSSL module. So even the plain FTP tests depend on both modules, and a trial import of
// the two is the check.
bool HavePyFtpd() {
    return QFileInfo::exists(QString::fromLatin1(Python)) &&
           RunTool(QString::fromLatin1(Python),
                   {QStringLiteral("-c"), QStringLiteral("import pyftpdlib, OpenSSL")});
}

// A self-signed certificate for 127.0.0.1 and its SHA-256 as "AB:CD:...", by openssl itself.
bool MakeCertificate(const QString& Dir, const QString& Name, QString& Pem, QString& Sha256) {
    const QString key = Dir + QLatin1Char('/') + Name + QStringLiteral(".key");
    const QString cert = Dir + QLatin1Char('/') + Name + QStringLiteral(".crt");
    // The certificate names the loopback address the sessions connect to, so its name fits and
    // what remains to object to is that nobody known signed it. -nodes leaves the key without a
    // passphrase, because the servers start unattended.
    if (!RunTool(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                  QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                  QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                  QStringLiteral("-addext"),
                  QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                  QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert}))
        return false;
    // Certificate and key go into one file: the vsftpd configuration names the same path for both,
    // and the Python handler is given a single certfile.
    Pem = Dir + QLatin1Char('/') + Name + QStringLiteral(".pem");
    if (!WriteAll(Pem, ReadAll(cert) + ReadAll(key)))
        return false;
    QByteArray output;
    if (!RunTool(QStringLiteral("openssl"),
                 {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                  QStringLiteral("-sha256"), QStringLiteral("-in"), cert},
                 &output))
        return false;
    // openssl prints a label, "=" and then the colon-separated digest, so the text after the first
    // "=" is the fingerprint. Trimming removes the line end, which would spoil the exact
    // comparisons in the tests.
    Sha256 = QString::fromLatin1(output.mid(output.indexOf('=') + 1).trimmed());
    return !Sha256.isEmpty();
}

// The scripted Python server with its files. Root and Journal are set by Start, so files to be
// served are written after it, while Dir can be used before, which the fallback test needs for its
// certificate.
class TFtpServer {
public:
    bool Start(const QString& Mode, const QString& CertPem = QString()) {
        if (!FDir.isValid())
            return false;
        Root = FDir.filePath(QStringLiteral("srv"));
        Journal = FDir.filePath(QStringLiteral("journal.txt"));
        QDir().mkpath(Root);
        const QString script = FDir.filePath(QStringLiteral("ftpserver.py"));
        if (!WriteAll(script, FtpScript))
            return false;
        // A free port may be taken by another test before the server binds it: another one then.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The port is drawn anew in each round. Trying the same number again would most likely
            // meet the same process that took it.
            Port = FreePort();
            // CertPem is passed even when the caller gave none. The script reads its arguments by
            // position, and leaving one out would move Journal into the certificate's place.
            if (FServer.Start(QString::fromLatin1(Python),
                              {script, QString::number(Port), Root, Mode, CertPem, Journal}, Port))
                return true;
            FServer.Stop();
        }
        return false;
    }
    QString Journal;
    QString Root;
    int Port = 0;
    QString Dir() const { return FDir.path(); }
    // The login data must agree with the user the script adds, and Port is valid once Start has
    // succeeded. Tests change the returned copy to try a wrong password, active mode or a pinned
    // certificate.
    TFtpConnectionData Connection(TFtpServerType Type = fstFTP) const {
        TFtpConnectionData connection;
        connection.Server = QStringLiteral("127.0.0.1");
        connection.Port = Port;
        connection.Username = QStringLiteral("tester");
        connection.Password = QStringLiteral("secret pw");
        connection.ServerType = Type;
        return connection;
    }

private:
    // The order of these two members matters. Members are destroyed in reverse, so the server is
    // stopped first and the folder with its files is removed after that.
    QTemporaryDir FDir;
    TServerProcess FServer;
};

// The throwaway login the system servers (vsftpd through PAM, sshd) know; the same the server
// harness of the end-to-end tests sets, so that both can run on one machine.
const char* const SystemUser = "corvel-ftptest";
const char* const SystemPassword = "Pw-ftp-7391";

// Empty when the user exists (made now when missing) with the known password; else the reason.
QString PrepareSystemUser() {
    // Adding a user and setting a password both need root. Returning a reason instead of failing
    // lets the tests skip on an ordinary account.
    if (geteuid() != 0)
        return QStringLiteral("the system servers need root here");
    // The user is made without a home folder of its own, since the servers are configured with
    // their own start folder. Nothing here removes it again, so later runs find it and pass over
    // this step.
    if (!getpwnam(SystemUser) &&
        !RunTool(QStringLiteral("useradd"),
                 {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/"),
                  QStringLiteral("-s"), QStringLiteral("/bin/sh"),
                  QString::fromLatin1(SystemUser)}))
        return QStringLiteral("cannot make the test user");
    // The password is set on every call, also for a user that was there already, so the logins do
    // not depend on what an earlier run left behind.
    QProcess chpasswd;
    chpasswd.start(QStringLiteral("chpasswd"), QStringList());
    if (!chpasswd.waitForStarted(30000))
        return QStringLiteral("chpasswd did not start");
    chpasswd.write(QByteArray(SystemUser) + ':' + SystemPassword + '\n');
    // chpasswd reads "name:password" lines until its input ends. Without closing the channel it
    // would wait for more lines, and the wait below would run out after 30 seconds.
    chpasswd.closeWriteChannel();
    if (!chpasswd.waitForFinished(30000) || chpasswd.exitCode() != 0)
        return QStringLiteral("chpasswd failed");
    return QString();
}

// vsftpd with TLS on the control and data channels (explicit, or implicit on its own port),
// its passive ports from a range that was free.
class TVsftpd {
public:
    // On false, Why holds the reason and the calling test skips with it. The tool and user checks
    // come first, so a machine that cannot run this server is left before certificates are made.
    bool Start(bool Implicit, QString& Why) {
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/vsftpd"))) {
            Why = QStringLiteral("vsftpd is not installed");
            return false;
        }
        Why = PrepareSystemUser();
        if (!Why.isEmpty())
            return false;
        // QTemporaryDir makes its folder for the owner alone, here root. The server works on files
        // as the throwaway user, who must be able to pass through this folder to reach Root, hence
        // read and enter rights for everyone.
        QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
        Root = FDir.filePath(QStringLiteral("srv"));
        const QString empty = FDir.filePath(QStringLiteral("empty"));
        QDir().mkpath(Root);
        QDir().mkpath(empty);
        // The folder was made by root. Without handing it over, the logged-in user could list it
        // but not upload into it.
        RunTool(QStringLiteral("chown"), {QString::fromLatin1(SystemUser), Root});
        // The server presents the first certificate. The second is never served; its fingerprint
        // is there to be a valid pin that does not match.
        if (!MakeCertificate(FDir.path(), QStringLiteral("server"), FPem, Sha256) ||
            !MakeCertificate(FDir.path(), QStringLiteral("other"), FOtherPem, OtherSha256)) {
            Why = QStringLiteral("openssl could not make certificates");
            return false;
        }
        Port = FreePort();
        // The passive range further down has this one port as both its ends, so the data
        // connections of a session follow each other on the same port.
        const int pasv = FreePort();
        // TLS is demanded for both login and data, so a session that sent either in the clear
        // would be turned away. require_ssl_reuse adds that a data connection must resume the TLS
        // session of its control connection. log_ftp_protocol fills the log that ProtocolLog
        // returns. The ASCII options make the server really convert line ends, which the text
        // transfers in the certificate test depend on.
        QByteArray config =
            "listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=127.0.0.1\n"
            "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
            "pasv_enable=YES\npasv_address=127.0.0.1\nport_enable=YES\n"
            "connect_from_port_20=NO\npam_service_name=vsftpd\nseccomp_sandbox=NO\n"
            "isolate=NO\nisolate_network=NO\ntcp_wrappers=NO\nhide_ids=NO\n"
            "utf8_filesystem=YES\nxferlog_enable=NO\nssl_enable=YES\nssl_tlsv1=YES\n"
            "force_local_logins_ssl=YES\nforce_local_data_ssl=YES\nrequire_ssl_reuse=YES\n"
            "ssl_ciphers=HIGH\nlog_ftp_protocol=YES\nascii_upload_enable=YES\n"
            "ascii_download_enable=YES\n";
        config += "listen_port=" + QByteArray::number(Port) + "\n";
        config += "pasv_min_port=" + QByteArray::number(pasv) + "\n";
        config += "pasv_max_port=" + QByteArray::number(pasv) + "\n";
        config += "local_root=" + Root.toUtf8() + "\n";
        config += "secure_chroot_dir=" + empty.toUtf8() + "\n";
        config +=
            "rsa_cert_file=" + FPem.toUtf8() + "\nrsa_private_key_file=" + FPem.toUtf8() + "\n";
        config += "vsftpd_log_file=" + FDir.filePath(QStringLiteral("vsftpd.log")).toUtf8() + "\n";
        if (Implicit)
            config += "implicit_ssl=YES\n";
        const QString file = FDir.filePath(QStringLiteral("vsftpd.conf"));
        WriteAll(file, config);
        if (!FServer.Start(QStringLiteral("/usr/sbin/vsftpd"), {file}, Port)) {
            Why = QStringLiteral("vsftpd did not start: ") + QString::fromUtf8(FServer.Output());
            return false;
        }
        return true;
    }
    // ServerType has to fit what Start was told: an implicit server expects TLS from the first
    // byte, an explicit one begins in the clear and switches on request.
    TFtpConnectionData Connection(TFtpServerType Type) const {
        TFtpConnectionData connection;
        connection.Server = QStringLiteral("127.0.0.1");
        connection.Port = Port;
        connection.Username = QString::fromLatin1(SystemUser);
        connection.Password = QString::fromLatin1(SystemPassword);
        connection.ServerType = Type;
        return connection;
    }
    // The file is read anew on each call, so it shows what the server has logged up to that
    // moment. The certificate test uses it to see from the server's side that no user name
    // arrived.
    QByteArray ProtocolLog() const { return ReadAll(FDir.filePath(QStringLiteral("vsftpd.log"))); }
    QString Root, Sha256, OtherSha256;
    int Port = 0;

private:
    // Declared before the server process, so the folder outlives it: the process is stopped first,
    // then its configuration, log and certificates go.
    QTemporaryDir FDir;
    QString FPem, FOtherPem;
    TServerProcess FServer;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would leave the helper and the test would run on without its server.
#define REQUIRE_PYFTPD()                                                                           \
    if (!HavePyFtpd())                                                                             \
    GTEST_SKIP() << "python3-pyftpdlib (with python3-openssl) is not installed"

// The kind of the failure Action ends with. An Action that succeeds gives Other, so a comparison
// with any different kind also proves that something was thrown. A test that expects Other itself
// needs its own try block, as the local read test has. Exceptions of other types pass through.
TRemoteFailureKind KindOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const ERemote& error) {
        return error.Kind();
    }
    return TRemoteFailureKind::Other;
}

// The message of the failure, or an empty string when Action succeeds. Looking for a fingerprint
// in the result therefore fails if nothing was thrown.
QString TextOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const ERemote& error) {
        return error.Text();
    }
    return QString();
}

} // namespace

// The commands of a working day over plain FTP, all on the one connection the login made, a
// refused command included; names with blanks, "#", "%" and letters beyond ASCII.
TEST(FtpSessionServer, CommandsOnOneConnection) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("plain")));
    QStringList log;
    TRemoteSessionHooks hooks;
    // The lines are kept for the checks on the password further down, and can also be shown while
    // the test runs by setting the environment variable.
    hooks.Log = [&log](const QString& Line) {
        log << Line;
        if (qEnvironmentVariableIsSet("CORVEL_SESSION_TRACE"))
            fprintf(stderr, "%s\n", Line.toUtf8().constData());
    };
    TFtpSession session(fstFTP, hooks);
    session.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
    ASSERT_TRUE(session.IsOpen());
    // pyftpdlib shows the user's folder as "/". A remote path can thus be appended to server.Root
    // to find the same file on disk, which the checks below do.
    EXPECT_EQ(session.HomeDir(), QStringLiteral("/"));

    const QString dir = QStringLiteral("/a b #1 100%");
    const QString file = dir + QStringLiteral("/caf\u00e9 \u65e5.php");
    session.MakeDir(dir);
    EXPECT_EQ(session.ChangeDir(dir), dir);
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The 14 bytes of the first line, the two odd bytes, the seven of " binary" and the CR LF make
    // 25. The CR LF and the bytes that are not UTF-8 would show up any conversion in a binary
    // transfer.
    const QByteArray bytes("<?php echo 1;\n\x00\xff binary\r\n", 25);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    session.Upload(source, file, false, false);
    EXPECT_EQ(ReadAll(server.Root + dir + QStringLiteral("/caf\u00e9 \u65e5.php")), bytes);
    EXPECT_EQ(session.Size(file), bytes.size());

    TRemoteFileList list = session.List(dir);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Name, QStringLiteral("caf\u00e9 \u65e5.php"));
    EXPECT_EQ(list[0].Size, bytes.size());
    // Stat tells absence from failure: a missing name and a missing parent folder both give no
    // value and do not throw, unlike the refused commands further down.
    const std::optional<TRemoteFileItem> stat = session.Stat(file);
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->ItemType, ritFile);
    EXPECT_TRUE(session.Stat(dir)->IsDirectory());
    EXPECT_FALSE(session.Stat(dir + QStringLiteral("/none")).has_value());
    EXPECT_FALSE(session.Stat(QStringLiteral("/no folder/none")).has_value());

    // The mode is written with the decimal digits of the usual octal notation: 600 here means read
    // and write for the owner alone.
    session.Chmod(file, 600);
    // Qt reports the owner's rights and those of the current user in separate groups of bits. The
    // test made the server process and so runs as the owner, which is why both groups are
    // expected. The mask keeps the permission bits of the four groups.
    EXPECT_EQ(QFileInfo(server.Root + file).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QString renamed = dir + QStringLiteral("/renamed.php");
    session.Rename(file, renamed);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    session.Download(renamed, sink, 0, false);
    EXPECT_EQ(sink.data(), bytes);

    // Refused commands carry the server's reply and leave the connection as it was.
    try {
        // Written out with try because the reply code is checked as well as the kind, and KindOf
        // gives the kind alone.
        session.DeleteFile(dir + QStringLiteral("/missing"));
        ADD_FAILURE() << "deleting a missing file succeeded";
    } catch (const ERemote& error) {
        EXPECT_EQ(error.Kind(), TRemoteFailureKind::Protocol);
        EXPECT_EQ(error.ReplyCode(), 550);
    }
    // Changing into a file and removing a folder that still holds one are both refused by the
    // server. The file is deleted after this, and then the same RemoveDir succeeds.
    EXPECT_EQ(KindOf([&] { session.ChangeDir(renamed); }), TRemoteFailureKind::Protocol);
    EXPECT_EQ(KindOf([&] { session.RemoveDir(dir); }), TRemoteFailureKind::Protocol);
    session.DeleteFile(renamed);
    session.RemoveDir(dir);
    EXPECT_FALSE(QFileInfo::exists(server.Root + dir));
    // Size answers a missing file with -1 and does not throw, so 0 stays free to mean an empty
    // file.
    EXPECT_EQ(session.Size(QStringLiteral("/missing")), -1);

    EXPECT_EQ(session.ConnectCount(), 1);
    EXPECT_EQ(session.CommandCount(QStringLiteral("USER")), 1);
    // One listing and three looks; the look into a missing folder ends at its CWD.
    EXPECT_EQ(session.CommandCount(QStringLiteral("LIST")), 4);
    // Names are UTF-8 and the server was told so; the password never reached the log.
    EXPECT_EQ(session.CommandCount(QStringLiteral("OPTS")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("PASS ***")));
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("secret pw")));

    // The folder of the last request is checked again all the same.
    EXPECT_EQ(session.ChangeDir(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(session.ChangeDir(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(session.CommandCount(QStringLiteral("PWD")), 5); // login, ChangeDir x 4

    session.KeepAlive(0);
    session.KeepAlive(1);
    EXPECT_TRUE(session.IsOpen());
    EXPECT_EQ(session.CommandCount(QStringLiteral("NOOP")), 2);
    EXPECT_EQ(session.CommandCount(QStringLiteral("NLST")), 2);
    EXPECT_EQ(session.ConnectCount(), 1);

    session.Close();
    EXPECT_FALSE(session.IsOpen());
    // A closed session does not connect again by itself; a request on it fails with a kind of its
    // own.
    EXPECT_EQ(KindOf([&] { session.List(QStringLiteral("/")); }), TRemoteFailureKind::Closed);
}

// A text transfer of an LF file, down and up, gives the same bytes, also from a server that
// sends CR LF in text mode; a lone CR stays; binary transfers after it are untouched.
TEST(FtpSessionServer, TextTransfers) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("plain")));
    // Big enough to be cut into several chunks, with pairs across the cuts.
    QByteArray lf = "lone\rCR\n";
    // This comes to 428,898 bytes: 8 for the first line, 240,000 for the fixed parts of the
    // numbered lines and 188,890 for their digits. Because the numbers grow in length, line ends
    // fall at changing distances and not at one regular place in the chunks.
    for (int i = 0; i < 40000; ++i)
        lf += "line " + QByteArray::number(i) + "\n";
    ASSERT_TRUE(WriteAll(server.Root + QStringLiteral("/unix.txt"), lf));
    TFtpSession session(fstFTP, TRemoteSessionHooks());
    session.Open(server.Connection(), TFtpConnectionSettings(), fmodeAscii);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    session.Download(QStringLiteral("/unix.txt"), sink, 0, true);
    EXPECT_EQ(sink.data(), lf);

    // What lands on the server's disk is compared, not just what comes back, so two conversions
    // that cancel each other out would still be noticed.
    QBuffer source;
    source.setData(lf);
    source.open(QIODevice::ReadOnly);
    session.Upload(source, QStringLiteral("/up.txt"), false, true);
    EXPECT_EQ(ReadAll(server.Root + QStringLiteral("/up.txt")), lf);

    // The session was opened in ASCII mode, yet this transfer asks for binary. The flag of the
    // single transfer decides, and the type set for the text transfers before it must not stick.
    QBuffer binary;
    binary.open(QIODevice::WriteOnly);
    session.Download(QStringLiteral("/unix.txt"), binary, 0, false);
    EXPECT_EQ(binary.data(), lf);
}

// Two ways a session ends badly: a refused login, which has to be told apart from other protocol
// failures, and an abort during a download. Both leave the session closed.
TEST(FtpSessionServer, LoginRefusedAndAbort) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("plain")));
    TFtpConnectionData wrong = server.Connection();
    wrong.Password = QStringLiteral("nope");
    TFtpSession refused(fstFTP, TRemoteSessionHooks());
    EXPECT_EQ(KindOf([&] { refused.Open(wrong, TFtpConnectionSettings(), fmodeBinary); }),
              TRemoteFailureKind::LoginDenied);
    EXPECT_FALSE(refused.IsOpen());

    // 4 MiB, 4,194,304 bytes, so that a stop at the first sign of progress leaves a good part of
    // the file untransferred.
    ASSERT_TRUE(WriteAll(server.Root + QStringLiteral("/big.bin"), QByteArray(4 << 20, 'x')));
    // The hooks hold a pointer to this flag, so it is declared before the session and outlives it.
    // It is atomic because an owner may set it from another thread; here the progress hook sets
    // it.
    std::atomic<bool> abort{false};
    TRemoteSessionHooks hooks;
    hooks.Abort = &abort;
    qint64 seen = 0;
    // The owner's Abort arrives while the bytes flow: the transfer stops and the session closes.
    hooks.OnTransfer = [&](qint64, qint64 Done) {
        seen = Done;
        if (Done > 0)
            abort = true;
    };
    TFtpSession session(fstFTP, hooks);
    session.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    EXPECT_EQ(KindOf([&] { session.Download(QStringLiteral("/big.bin"), sink, 0, false); }),
              TRemoteFailureKind::Aborted);
    EXPECT_GT(seen, 0);
    // The smaller size shows that the download really stopped, and did not merely report an abort
    // after everything had arrived.
    EXPECT_LT(sink.data().size(), 4 << 20);
    EXPECT_FALSE(session.IsOpen());
}

// A server that offers MLSD and no LIST gets machine listings.
TEST(FtpSessionServer, MachineListingsWhenOffered) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("mlsd")));
    ASSERT_TRUE(WriteAll(server.Root + QStringLiteral("/one two.txt"), "12345"));
    QDir(server.Root).mkdir(QStringLiteral("sub"));
    TFtpSession session(fstFTP, TRemoteSessionHooks());
    session.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
    TRemoteFileList list = session.List(QStringLiteral("/"));
    // The order of a listing is up to the server. Sorted by name, "one two.txt" comes before
    // "sub", and the checks can go by position.
    std::sort(list.begin(), list.end(),
              [](const TRemoteFileItem& A, const TRemoteFileItem& B) { return A.Name < B.Name; });
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Name, QStringLiteral("one two.txt"));
    EXPECT_EQ(list[0].Size, 5);
    EXPECT_TRUE(list[1].IsDirectory());
    EXPECT_EQ(session.CommandCount(QStringLiteral("MLSD")), 1);
    EXPECT_EQ(session.CommandCount(QStringLiteral("LIST")), 0);
}

// FTPS, explicit and implicit, with a certificate no authority signed: asked once, refused on
// no before the login went out, pinned on yes; the pinned site connects without a question, and
// a pin for another certificate refuses this one by both fingerprints without asking.
TEST(FtpSessionServer, CertificateAskedOncePinnedAndHeldTo) {
    for (const TFtpServerType type : {fstFTPSExplicit, fstFTPSImplicit}) {
        SCOPED_TRACE(type == fstFTPSExplicit ? "explicit" : "implicit");
        TVsftpd server;
        QString why;
        // Skipping leaves the whole test, so when the explicit server cannot start, the implicit
        // one is not tried either.
        if (!server.Start(type == fstFTPSImplicit, why))
            GTEST_SKIP() << why.toStdString();
        int questions = 0;
        bool answer = false;
        TCertificateQuestion asked;
        QString pinned;
        TRemoteSessionHooks hooks;
        // The hook refers to answer, questions and asked, so the blocks below steer and inspect
        // one set of hooks by changing these variables. Each block that opens a session after the
        // first resets the counter.
        hooks.AskCertificate = [&](const TCertificateQuestion& Question) {
            ++questions;
            asked = Question;
            return answer;
        };
        hooks.OnCertificatePinned = [&](const QString& Sha, const QByteArray&) { pinned = Sha; };
        hooks.Log = [](const QString& Line) {
            if (qEnvironmentVariableIsSet("CORVEL_SESSION_TRACE"))
                fprintf(stderr, "%s\n", Line.toUtf8().constData());
        };
        {
            // First round, answer no. The question carries the fingerprint that openssl computed
            // itself, nothing is pinned, and the server's own log has no USER, so the refusal came
            // before any login data was sent.
            TFtpSession session(type, hooks);
            EXPECT_EQ(KindOf([&] {
                          session.Open(server.Connection(type), TFtpConnectionSettings(),
                                       fmodeBinary);
                      }),
                      TRemoteFailureKind::CertificateRejected);
            EXPECT_EQ(questions, 1);
            EXPECT_EQ(asked.Sha256, server.Sha256);
            EXPECT_TRUE(asked.Subject.contains(QStringLiteral("localhost")));
            EXPECT_FALSE(asked.Reason.isEmpty());
            EXPECT_TRUE(pinned.isEmpty());
            EXPECT_FALSE(server.ProtocolLog().contains("USER"));
            EXPECT_FALSE(session.IsOpen());
        }
        {
            // Second round, answer yes. The pin is reported through the hook once and the login
            // goes ahead. Uploads and downloads then use the protected data channel, with the
            // session reuse that the server demands.
            answer = true;
            questions = 0;
            TFtpSession session(type, hooks);
            session.Open(server.Connection(type), TFtpConnectionSettings(), fmodeBinary);
            EXPECT_EQ(questions, 1);
            EXPECT_EQ(pinned, server.Sha256);
            // No chroot: the login folder is the server's folder, paths count from "/".
            EXPECT_EQ(session.HomeDir(), server.Root);
            EXPECT_TRUE(session.List(server.Root).isEmpty());
            QBuffer source;
            source.setData("over TLS");
            source.open(QIODevice::ReadOnly);
            session.Upload(source, server.Root + QStringLiteral("/t.txt"), false, false);
            EXPECT_EQ(ReadAll(server.Root + QStringLiteral("/t.txt")), QByteArray("over TLS"));
            QBuffer sink;
            sink.open(QIODevice::WriteOnly);
            session.Download(server.Root + QStringLiteral("/t.txt"), sink, 0, false);
            EXPECT_EQ(sink.data(), QByteArray("over TLS"));
            // This server converts line ends in text mode both ways: an LF file comes back
            // byte for byte.
            const QByteArray lf("one\ntwo\n\nlone\rcr\n");
            QBuffer textSource;
            textSource.setData(lf);
            textSource.open(QIODevice::ReadOnly);
            session.Upload(textSource, server.Root + QStringLiteral("/lf.txt"), false, true);
            EXPECT_EQ(ReadAll(server.Root + QStringLiteral("/lf.txt")), lf);
            QBuffer textSink;
            textSink.open(QIODevice::WriteOnly);
            session.Download(server.Root + QStringLiteral("/lf.txt"), textSink, 0, true);
            EXPECT_EQ(textSink.data(), lf);
            // This server refuses SIZE in text mode; the session asks in binary.
            EXPECT_EQ(session.Size(server.Root + QStringLiteral("/lf.txt")), lf.size());
        }
        {
            // Third round: the pin is placed in the connection data, as an owner that stored it
            // would do. answer is still true, so a question would go unnoticed but for the
            // counter. The two files listed are those uploaded in the round before.
            questions = 0;
            TFtpConnectionData connection = server.Connection(type);
            connection.CertSha256 = server.Sha256;
            TFtpSession session(type, hooks);
            session.Open(connection, TFtpConnectionSettings(), fmodeBinary);
            EXPECT_EQ(session.List(server.Root).size(), 2);
            EXPECT_EQ(questions, 0);
        }
        {
            // Last round: the pin belongs to the certificate that is never served. The hook would
            // still say yes, so the closed session and the count of zero show that a mismatch is
            // not put to the user. The message must name both the expected and the received
            // fingerprint.
            questions = 0;
            TFtpConnectionData connection = server.Connection(type);
            connection.CertSha256 = server.OtherSha256;
            TFtpSession session(type, hooks);
            const QString text =
                TextOf([&] { session.Open(connection, TFtpConnectionSettings(), fmodeBinary); });
            EXPECT_TRUE(text.contains(server.Sha256)) << text.toStdString();
            EXPECT_TRUE(text.contains(server.OtherSha256)) << text.toStdString();
            EXPECT_EQ(questions, 0);
            EXPECT_FALSE(session.IsOpen());
        }
    }
}

// A server that refuses to protect the data channel: one new connection with a clear one, and
// the listing arrives.
TEST(FtpSessionServer, ClearDataFallback) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    QString pem, sha;
    // The certificate comes before Start because its path is an argument of the script. The folder
    // exists from construction on, so Dir can be used this early.
    ASSERT_TRUE(MakeCertificate(server.Dir(), QStringLiteral("server"), pem, sha));
    ASSERT_TRUE(server.Start(QStringLiteral("fallback"), pem));
    ASSERT_TRUE(WriteAll(server.Root + QStringLiteral("/x.txt"), "x"));
    TFtpConnectionData connection = server.Connection(fstFTPSExplicit);
    // With the certificate pinned no question arises, and the session can do without hooks.
    connection.CertSha256 = sha;
    TFtpSession session(fstFTPSExplicit, TRemoteSessionHooks());
    session.Open(connection, TFtpConnectionSettings(), fmodeBinary);
    const TRemoteFileList list = session.List(QStringLiteral("/"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Name, QStringLiteral("x.txt"));
    // The first connection asks for protected data and gets reply 522 to its passive request; the
    // second asks for a clear channel and gets the listing. The journal covers both, since the
    // script appends to it.
    EXPECT_EQ(session.ConnectCount(), 2);
    EXPECT_TRUE(ReadAll(server.Journal).contains("PROT C"));
    // The clear channel stays for the rest of the session: no new connection for the next one.
    session.List(QStringLiteral("/"));
    EXPECT_EQ(session.ConnectCount(), 2);
}

namespace {

// OpenSSH's sshd on loopback with its own host key, key logins for the throwaway user, and the
// sftp server inside it. Needs root (sshd changes to the user) and the user to exist or be made.
class TSshServer {
public:
    bool Start(QString& Why) {
        const QString sshd = QStringLiteral("/usr/sbin/sshd");
        if (!QFileInfo::exists(sshd)) {
            Why = QStringLiteral("openssh-server is not installed");
            return false;
        }
        Why = PrepareSystemUser();
        if (!Why.isEmpty())
            return false;
        // As with vsftpd, the throwaway user must be able to pass through the temporary folder
        // that root made.
        QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
        Root = FDir.filePath(QStringLiteral("srv"));
        QDir().mkpath(Root);
        RunTool(QStringLiteral("chown"), {QString::fromLatin1(SystemUser), Root});
        HostKey = FDir.filePath(QStringLiteral("host_ed25519"));
        OtherHostKey = FDir.filePath(QStringLiteral("other_ed25519"));
        UserKey = FDir.filePath(QStringLiteral("user_ed25519"));
        // Three keys without a passphrase: the server's first host key, the one it shows after its
        // key "changed", and the key the user logs in with. ssh-keygen puts the public half of
        // each beside it with ".pub" added.
        for (const QString& key : {HostKey, OtherHostKey, UserKey})
            if (!RunTool(QStringLiteral("ssh-keygen"),
                         {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                          QStringLiteral("-N"), QString(), QStringLiteral("-f"), key})) {
                Why = QStringLiteral("ssh-keygen failed");
                return false;
            }
        // ed25519: libssh2 signs RSA keys only with SHA-1, which current servers refuse.
        PassphraseKey = FDir.filePath(QStringLiteral("user_pass_ed25519"));
        if (!RunTool(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                      QStringLiteral("-N"), QStringLiteral("key pass"), QStringLiteral("-f"),
                      PassphraseKey})) {
            Why = QStringLiteral("ssh-keygen failed");
            return false;
        }
        // Both user keys are accepted by the server. When a login with the protected key fails on
        // a wrong passphrase, the cause is thus the passphrase and not an unknown key.
        WriteAll(FDir.filePath(QStringLiteral("authorized_keys")),
                 ReadAll(UserKey + QStringLiteral(".pub")) +
                     ReadAll(PassphraseKey + QStringLiteral(".pub")));
        // sshd does not start without its privilege separation folder. On a machine where the
        // system's ssh service has not run since boot it may be missing.
        QDir().mkpath(QStringLiteral("/run/sshd"));
        return Run(HostKey, Why);
    }
    // Starts again with another host key, as a server whose key changed.
    bool Restart(const QString& Key, QString& Why) {
        // Run keeps the port it chose the first time. The known-hosts entry, which goes by address
        // and port, therefore still applies to the restarted server, and the new key counts as a
        // changed one and not as a new host.
        FServer.Stop();
        return Run(Key, Why);
    }
    // The key file is set and no password. Tests for other logins overwrite both.
    TFtpConnectionData Connection() const {
        TFtpConnectionData connection;
        connection.Server = QStringLiteral("127.0.0.1");
        connection.Port = Port;
        connection.Username = QString::fromLatin1(SystemUser);
        connection.ServerType = fstSFTP;
        connection.KeyFile = UserKey;
        return connection;
    }
    QString Dir() const { return FDir.path(); }
    QString Root, HostKey, OtherHostKey, UserKey, PassphraseKey;
    int Port = 0;
    // A SOCKS proxy (4 and 5) through this server: "ssh -D".
    bool StartSocks(int& SocksPort) {
        SocksPort = FreePort();
        // The ssh client logs in to this same server with the user key and listens on SocksPort.
        // BatchMode keeps it from waiting for an answer at a prompt, and the host key options
        // leave the known hosts of the account running the test alone. Start returns when the
        // proxy port answers, so sessions can use it at once.
        return FSocks.Start(QStringLiteral("ssh"),
                            {QStringLiteral("-N"), QStringLiteral("-D"),
                             QStringLiteral("127.0.0.1:%1").arg(SocksPort), QStringLiteral("-p"),
                             QString::number(Port), QStringLiteral("-i"), UserKey,
                             QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"),
                             QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"),
                             QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                             QString::fromLatin1(SystemUser) + QStringLiteral("@127.0.0.1")},
                            SocksPort);
    }

private:
    bool Run(const QString& Key, QString& Why) {
        // A port is drawn on the first run alone; see Restart for why it has to stay the same.
        if (Port == 0)
            Port = FreePort();
        const QString config = FDir.filePath(QStringLiteral("sshd_config"));
        // StrictModes is off because keys in a temporary folder can fail sshd's checks on owners
        // and rights. The folder given to internal-sftp becomes the start folder, which is why
        // HomeDir is expected to equal Root. AllowTcpForwarding is what lets the SOCKS proxy work.
        const QByteArray text = "Port " + QByteArray::number(Port) +
                                "\nListenAddress 127.0.0.1\nHostKey " + Key.toUtf8() +
                                "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\n"
                                "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                                "AllowTcpForwarding yes\n"
                                "AuthorizedKeysFile " +
                                FDir.filePath(QStringLiteral("authorized_keys")).toUtf8() +
                                "\nStrictModes no\nAllowUsers " + SystemUser +
                                "\nSubsystem sftp internal-sftp -d " + Root.toUtf8() + "\n";
        WriteAll(config, text);
        // -D keeps sshd in the foreground, so that the process started here is the listening one
        // and can be stopped by its id. -e sends its log to standard error, from where Output
        // picks it up.
        if (!FServer.Start(
                QStringLiteral("/usr/sbin/sshd"),
                {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config}, Port)) {
            Why = QStringLiteral("sshd did not start: ") + QString::fromUtf8(FServer.Output());
            return false;
        }
        return true;
    }
    // Destroyed in reverse order: the proxy client, then the server it is connected to, then the
    // folder with their keys.
    QTemporaryDir FDir;
    TServerProcess FServer;
    TServerProcess FSocks;
};

} // namespace

// SFTP from the first connect: the unknown key is asked about once and remembered, the next
// session connects without a question, the commands act on the server's files, and a changed
// key is refused by both fingerprints without asking.
TEST(SftpSessionServer, HostKeysAndCommands) {
    TSshServer server;
    QString why;
    if (!server.Start(why))
        GTEST_SKIP() << why.toStdString();
    const QString knownHosts = server.Dir() + QStringLiteral("/ftp_known_hosts");
    int questions = 0;
    bool answer = false;
    THostKeyQuestion asked;
    QStringList log;
    TRemoteSessionHooks hooks;
    hooks.KnownHostsFile = knownHosts;
    hooks.AskHostKey = [&](const THostKeyQuestion& Question) {
        ++questions;
        asked = Question;
        return answer;
    };
    hooks.Log = [&log](const QString& Line) { log << Line; };
    // A public key file holds the type, the key in base64 and a comment, separated by blanks. The
    // second part decoded is the raw key, from which the fingerprints are computed and which the
    // known-hosts entry has to hold.
    const QByteArray hostBlob =
        QByteArray::fromBase64(ReadAll(server.HostKey + QStringLiteral(".pub")).split(' ')[1]);

    {
        TSftpSession session(hooks);
        EXPECT_EQ(KindOf([&] {
                      session.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
                  }),
                  TRemoteFailureKind::HostKeyRejected);
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(asked.Sha256, SshKeyFingerprint(hostBlob));
        EXPECT_EQ(asked.Port, server.Port);
        // After a no, nothing may be written: the next connect has to ask again.
        EXPECT_TRUE(ParseKnownHosts(ReadAll(knownHosts)).isEmpty());
    }
    answer = true;
    questions = 0;
    {
        TSftpSession session(hooks);
        session.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
        EXPECT_EQ(questions, 1);
        const QList<TKnownHostEntry> entries = ParseKnownHosts(ReadAll(knownHosts));
        ASSERT_EQ(entries.size(), 1);
        // Known-hosts files write a host on a port other than 22 as "[address]:port". The rights
        // checked below are read and write for the owner alone.
        EXPECT_EQ(entries[0].Name, QStringLiteral("[127.0.0.1]:%1").arg(server.Port));
        EXPECT_EQ(entries[0].Blob, hostBlob);
        EXPECT_EQ(QFileInfo(knownHosts).permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    questions = 0;
    // The answer is still yes, so the counter is what proves that the remembered key was enough.
    TSftpSession session(hooks);
    session.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
    EXPECT_EQ(questions, 0);
    // Here paths are those of the real file system, in contrast to the Python FTP server, so local
    // and remote names are the same from here on.
    EXPECT_EQ(session.HomeDir(), server.Root);

    const QString dir = server.Root + QStringLiteral("/a b \"q\" #%");
    session.MakeDir(dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(session.ChangeDir(dir), dir);
    const QString file = dir + QStringLiteral("/caf\u00e9.txt");
    const QByteArray bytes("one\r\ntwo\r\n\x00\xff", 12);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    session.Upload(source, file, false, false);
    EXPECT_EQ(ReadAll(file), bytes);
    EXPECT_EQ(session.Size(file), bytes.size());
    EXPECT_EQ(KindOf([&] { session.ChangeDir(file); }), TRemoteFailureKind::Protocol);
    // The link is made directly on disk and points at a folder. Stat has to describe the link
    // itself: IsLink is true and IsDirectory false, although following it would lead to a folder.
    ASSERT_TRUE(QFile::link(dir, server.Root + QStringLiteral("/link")));

    TRemoteFileList list = session.List(dir);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Name, QStringLiteral("caf\u00e9.txt"));
    EXPECT_EQ(list[0].Size, bytes.size());
    const std::optional<TRemoteFileItem> link = session.Stat(server.Root + QStringLiteral("/link"));
    ASSERT_TRUE(link.has_value());
    EXPECT_TRUE(link->IsLink);
    EXPECT_FALSE(link->IsDirectory());

    session.Chmod(file, 600);
    EXPECT_EQ(QFileInfo(file).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QString renamed = dir + QStringLiteral("/renamed.txt");
    session.Rename(file, renamed);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    session.Download(renamed, sink, 0, false);
    EXPECT_EQ(sink.data(), bytes);
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    session.Download(renamed, text, 0, true);
    // The text download turns both CR LF pairs into LF, so 12 bytes become 10. The zero byte and
    // the one after it pass unchanged. The binary download before it returned all 12.
    EXPECT_EQ(text.data(), QByteArray("one\ntwo\n\x00\xff", 10));

    EXPECT_EQ(KindOf([&] { session.RemoveDir(dir); }), TRemoteFailureKind::Protocol);
    EXPECT_EQ(KindOf([&] { session.DeleteFile(dir + QStringLiteral("/none")); }),
              TRemoteFailureKind::Protocol);
    // Deleting the link must take away the link alone; the next check makes sure that the folder
    // behind it is still there.
    session.DeleteFile(server.Root + QStringLiteral("/link"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    session.DeleteFile(renamed);
    session.RemoveDir(dir);
    EXPECT_FALSE(QFileInfo::exists(dir));
    // Everything on the one connection, refused commands included.
    EXPECT_EQ(session.ConnectCount(), 1);
    session.KeepAlive(0);
    EXPECT_TRUE(session.IsOpen());
    session.Close();

    {
        // The owner's Abort in the middle of a download stops it and closes the session.
        ASSERT_TRUE(WriteAll(server.Root + QStringLiteral("/big.bin"), QByteArray(8 << 20, 'b')));
        std::atomic<bool> abort{false};
        // A copy, so that the known-hosts file and the question hook stay in force while the abort
        // parts are added for this session alone.
        TRemoteSessionHooks aborting = hooks;
        aborting.Abort = &abort;
        aborting.OnTransfer = [&](qint64, qint64 Done) {
            if (Done > 0)
                abort = true;
        };
        TSftpSession big(aborting);
        big.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
        QBuffer part;
        part.open(QIODevice::WriteOnly);
        const QString text =
            TextOf([&] { big.Download(server.Root + QStringLiteral("/big.bin"), part, 0, false); });
        EXPECT_EQ(text, QStringLiteral("Operation aborted."));
        EXPECT_LT(part.data().size(), 8 << 20);
        EXPECT_FALSE(big.IsOpen());
    }

    QString why2;
    // Same address and port, different host key. The answer of the question hook is still yes, so
    // the count of zero below shows that the user was not asked to wave the change through.
    ASSERT_TRUE(server.Restart(server.OtherHostKey, why2)) << why2.toStdString();
    questions = 0;
    TSftpSession changed(hooks);
    const QString message =
        TextOf([&] { changed.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary); });
    const QByteArray otherBlob =
        QByteArray::fromBase64(ReadAll(server.OtherHostKey + QStringLiteral(".pub")).split(' ')[1]);
    EXPECT_TRUE(message.contains(SshKeyFingerprint(otherBlob))) << message.toStdString();
    EXPECT_TRUE(message.contains(SshKeyFingerprint(hostBlob))) << message.toStdString();
    EXPECT_EQ(questions, 0);
    // The refused key has not been added, and the old entry has not been dropped.
    EXPECT_EQ(ParseKnownHosts(ReadAll(knownHosts)).size(), 1);
}

// Logins by password and by a key with a passphrase, each refused when wrong; then SFTP and FTP
// through SOCKS 5 and 4 proxies.
TEST(SftpSessionServer, LoginsAndSocksProxies) {
    TSshServer server;
    QString why;
    if (!server.Start(why))
        GTEST_SKIP() << why.toStdString();
    TRemoteSessionHooks hooks;
    hooks.KnownHostsFile = server.Dir() + QStringLiteral("/ftp_known_hosts");
    const QByteArray hostBlob =
        QByteArray::fromBase64(ReadAll(server.HostKey + QStringLiteral(".pub")).split(' ')[1]);
    QString error;
    // With the host key remembered beforehand, no session in this test has to ask about it, and
    // the hooks need no question handler.
    ASSERT_TRUE(RememberHostKey(hooks.KnownHostsFile, QStringLiteral("127.0.0.1"), server.Port,
                                hostBlob, error));

    struct Row {
        const char* What;
        QString KeyFile;
        QString Passphrase;
        QString Password;
        bool Opens;
    };
    const Row rows[] = {
        {"password", QString(), QString(), QString::fromLatin1(SystemPassword), true},
        {"wrong password", QString(), QString(), QStringLiteral("wrong"), false},
        {"key with passphrase", server.PassphraseKey, QStringLiteral("key pass"), QString(), true},
        {"wrong passphrase", server.PassphraseKey, QStringLiteral("nope"), QString(), false},
    };
    for (const Row& row : rows) {
        TFtpConnectionData connection = server.Connection();
        // Connection sets the plain user key. Overwriting it, with nothing in the password rows,
        // keeps a wrong password from being hidden by a key login that works.
        connection.KeyFile = row.KeyFile;
        connection.KeyPassPhrase = row.Passphrase;
        connection.Password = row.Password;
        SCOPED_TRACE(row.What);
        TSftpSession session(hooks);
        if (row.Opens) {
            session.Open(connection, TFtpConnectionSettings(), fmodeBinary);
            EXPECT_TRUE(session.IsOpen()) << row.What;
            EXPECT_EQ(session.HomeDir(), server.Root) << row.What;
        } else {
            // Both the kind and the text are checked. A wrong password and a wrong passphrase must
            // look the same to the user.
            try {
                session.Open(connection, TFtpConnectionSettings(), fmodeBinary);
                ADD_FAILURE() << row.What << " logged in";
            } catch (const ERemote& failure) {
                EXPECT_EQ(failure.Kind(), TRemoteFailureKind::LoginDenied) << row.What;
                EXPECT_EQ(failure.Text(), QStringLiteral("Access Denied.")) << row.What;
            }
        }
    }

    int socksPort = 0;
    ASSERT_TRUE(server.StartSocks(socksPort));
    ASSERT_TRUE(WriteAll(server.Root + QStringLiteral("/via.txt"), "through the proxy"));
    for (const TFtpProxyType type : {proxSocks5, proxSocks4}) {
        TFtpConnectionSettings settings;
        settings.ProxyType = type;
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        settings.ProxyPort = socksPort;
        TSftpSession session(hooks);
        session.Open(server.Connection(), settings, fmodeBinary);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        session.Download(server.Root + QStringLiteral("/via.txt"), sink, 0, false);
        EXPECT_EQ(sink.data(), QByteArray("through the proxy")) << type;
    }
    // A plain return and not a skip: the SFTP part has already run, and its result should count
    // even where the Python server is missing.
    if (!HavePyFtpd())
        return;
    TFtpServer ftp;
    ASSERT_TRUE(ftp.Start(QStringLiteral("plain")));
    ASSERT_TRUE(WriteAll(ftp.Root + QStringLiteral("/f.txt"), "ftp via socks"));
    for (const TFtpProxyType type : {proxSocks5, proxSocks4}) {
        TFtpConnectionSettings settings;
        settings.ProxyType = type;
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        settings.ProxyPort = socksPort;
        TFtpSession session(fstFTP, TRemoteSessionHooks());
        // Active mode cannot work through the proxy: the session goes passive by itself.
        TFtpConnectionData connection = ftp.Connection();
        // sshd opens the onward connections for the proxy, so an FTP server connecting back to the
        // client would have no way through it. A listing and a download that arrive show that the
        // setting was overruled.
        connection.Passive = false;
        session.Open(connection, settings, fmodeBinary);
        EXPECT_EQ(session.List(QStringLiteral("/")).size(), 1) << type;
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        session.Download(QStringLiteral("/f.txt"), sink, 0, false);
        EXPECT_EQ(sink.data(), QByteArray("ftp via socks")) << type;
    }
}

// The FTP proxy kinds as the commands the proxy receives, each ending in a working session.
TEST(FtpSessionServer, ProxyLoginsAsCommands) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("proxy")));
    // The proxy and the site are the same server. The script builds the same text from its port,
    // so the names of its extra logins and commands fit what the session sends.
    const QString site = QStringLiteral("127.0.0.1:%1").arg(server.Port);
    struct Row {
        TFtpProxyType Type;
        QStringList Commands;
    };
    const Row rows[] = {
        {proxUserSite, {QStringLiteral("USER tester@") + site, QStringLiteral("PASS")}},
        {proxSite,
         {QStringLiteral("USER pu"), QStringLiteral("PASS"), QStringLiteral("SITE ") + site,
          QStringLiteral("USER tester"), QStringLiteral("PASS")}},
        {proxOpen,
         {QStringLiteral("USER pu"), QStringLiteral("PASS"), QStringLiteral("OPEN ") + site,
          QStringLiteral("USER tester"), QStringLiteral("PASS")}},
        {proxUserPass, {QStringLiteral("USER tester@pu@") + site, QStringLiteral("PASS")}},
        {proxTransparent,
         {QStringLiteral("USER pu"), QStringLiteral("PASS"), QStringLiteral("USER tester"),
          QStringLiteral("PASS")}},
    };
    for (const Row& row : rows) {
        // Each row starts with no journal, so that its commands are not mixed with those of the
        // row before. The script opens the file for every command and makes it again.
        QFile::remove(server.Journal);
        TFtpConnectionSettings settings;
        settings.ProxyType = row.Type;
        settings.ProxyServer = QStringLiteral("127.0.0.1");
        settings.ProxyPort = server.Port;
        settings.ProxyUsername = QStringLiteral("pu");
        settings.ProxyPassword = QStringLiteral("pp");
        TFtpSession session(fstFTP, TRemoteSessionHooks());
        session.Open(server.Connection(), settings, fmodeBinary);
        EXPECT_TRUE(session.List(QStringLiteral("/")).isEmpty()) << row.Type;
        QStringList login;
        // Only login commands and those naming the site are kept; the requests of the listing and
        // whatever else was sent fall out. PASS is recorded without its argument. The order is
        // kept, and it is part of the comparison.
        for (const QByteArray& line : ReadAll(server.Journal).split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.startsWith(QLatin1String("USER")) || text.startsWith(QLatin1String("SITE")) ||
                text.startsWith(QLatin1String("OPEN")))
                login << text;
            else if (text.startsWith(QLatin1String("PASS")))
                login << QStringLiteral("PASS");
        }
        EXPECT_EQ(login, row.Commands) << row.Type;
        EXPECT_EQ(session.HomeDir(), QStringLiteral("/")) << row.Type;
    }
}

// A folder of 10,000 files is one listing request on the session's one connection.
TEST(FtpSessionServer, LargeFolderIsOneRequest) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("plain")));
    const QString dir = server.Root + QStringLiteral("/many");
    QDir().mkpath(dir);
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(WriteAll(dir + QStringLiteral("/file %1.php").arg(i), QByteArray()));
    TFtpSession session(fstFTP, TRemoteSessionHooks());
    session.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
    const TRemoteFileList list = session.List(QStringLiteral("/many"));
    EXPECT_EQ(list.size(), 10000);
    // One LIST for 10,000 names shows that the details come from the listing itself, with no
    // further look at single files.
    EXPECT_EQ(session.CommandCount(QStringLiteral("LIST")), 1);
    EXPECT_EQ(session.ConnectCount(), 1);
}

// Active mode: the server connects back for the data; no passive request goes out.
TEST(FtpSessionServer, ActiveMode) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("plain")));
    ASSERT_TRUE(WriteAll(server.Root + QStringLiteral("/a.txt"), "active"));
    TFtpConnectionData connection = server.Connection();
    connection.Passive = false;
    TFtpSession session(fstFTP, TRemoteSessionHooks());
    session.Open(connection, TFtpConnectionSettings(), fmodeBinary);
    EXPECT_EQ(session.List(QStringLiteral("/")).size(), 1);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    session.Download(QStringLiteral("/a.txt"), sink, 0, false);
    EXPECT_EQ(sink.data(), QByteArray("active"));
    // Sums are used because the session may choose either form of a request, the extended or the
    // older one.
    EXPECT_EQ(session.CommandCount(QStringLiteral("EPSV")) +
                  session.CommandCount(QStringLiteral("PASV")),
              0);
    // One request for the listing and one for the download: each transfer needs a data connection
    // of its own.
    EXPECT_EQ(session.CommandCount(QStringLiteral("EPRT")) +
                  session.CommandCount(QStringLiteral("PORT")),
              2);
}

namespace {

// A local file that fails to read after its first bytes.
class TFailingSource : public QIODevice {
protected:
    // The first call hands out at most four bytes, so the upload gets under way. Every later call
    // reports an error with -1; returning 0 would not stand for a failure.
    qint64 readData(char* Data, qint64 MaxSize) override {
        if (FServed)
            return -1;
        FServed = true;
        const qint64 n = qMin<qint64>(MaxSize, 4);
        memcpy(Data, "part", size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    // A sequential device has no size or position to offer. The reader has to find out by reading,
    // and so comes upon the error.
    bool isSequential() const override { return true; }

private:
    // Never reset, so an object of this class is good for one upload.
    bool FServed = false;
};

} // namespace

// A local read that fails stops the upload with its own message, not as an abort.
TEST(FtpSessionServer, LocalReadFailure) {
    REQUIRE_PYFTPD();
    TFtpServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("plain")));
    TFtpSession session(fstFTP, TRemoteSessionHooks());
    session.Open(server.Connection(), TFtpConnectionSettings(), fmodeBinary);
    TFailingSource source;
    source.open(QIODevice::ReadOnly);
    // KindOf would not do here, because Other is also what it returns when nothing is thrown. The
    // ADD_FAILURE after the upload closes that gap.
    try {
        session.Upload(source, QStringLiteral("/up.txt"), false, false);
        ADD_FAILURE() << "the upload went through";
    } catch (const ERemote& error) {
        EXPECT_EQ(error.Kind(), TRemoteFailureKind::Other);
        EXPECT_EQ(error.Text(), QStringLiteral("The local file could not be read."));
    }
    // The server has been sent part of a file by then, and the session does not stay open after
    // the broken transfer.
    EXPECT_FALSE(session.IsOpen());
}
