#pragma once
// Real servers for the remote tests, started by the test itself on 127.0.0.1 and stopped at its
// end: vsftpd (plain FTP, explicit and implicit FTPS), sshd with the internal SFTP server, an FTP
// server of our own script (python3-pyftpdlib) whose answers we choose, and SOCKS proxies
// (`ssh -N -D` and microsocks). Each serves the same folder of a temporary directory, so a test
// checks what a command did by looking at the disk. Ports come from binding port 0; a server
// is ready when a connection to it succeeds, tried a bounded number of times.
//
// The FTP and SSH servers log in a throwaway system user made once when missing; that needs
// root, as do the servers themselves. Elsewhere SkipReason() says why the rows cannot run.

#include "remote/ftpsettings.h"
#include "remote/remotetypes.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Test failures show texts as text.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace testservers {

// The throwaway login of every server.
inline constexpr const char* TestUser = "corvel-ftptest";
inline constexpr const char* TestPassword = "Pw-ftp-7391";
// The passphrase of the user key that has one.
inline constexpr const char* TestKeyPassphrase = "Key-pass-42";

// Empty when the rows can run: root, the programs present, the throwaway user there (made now
// when missing). Otherwise the reason, for GTEST_SKIP.
QString SkipReason(const QStringList& Programs);
// A port nobody listens on now (bound to port 0 on 127.0.0.1, then released).
int FreePort();
// A run of Count ports that were all free just now (for passive data connections).
int FreePortRange(int Count);
// True once a connection to 127.0.0.1:Port is accepted; tries at most Tries times.
bool WaitForPort(int Port, int Tries = 400);
// Runs a program to its end (bounded); its exit code, -1 when it did not finish. Output gets
// standard output and error together.
int RunProgram(const QString& Program, const QStringList& Args, QByteArray* Output = nullptr,
               const QStringList& ExtraEnvironment = {});

// The temporary folder every server of a test shares: srv/ is served (owned by the throwaway
// user so the servers write as it), the keys, certificates, configurations and logs lie beside.
class TServerFolder {
public:
    TServerFolder();
    bool IsValid() const { return FDir.isValid(); }
    QString Root() const { return FDir.path(); }
    // The served folder (FTP "/" of vsftpd and pyftpdlib; the start folder of SFTP).
    QString Served() const;
    QString ServedPath(const QString& Relative) const;
    QString File(const QString& Name) const;

    // Writing into the served folder as the throwaway user owns it.
    bool WriteServed(const QString& Relative, const QByteArray& Bytes, int Mode = 0644) const;
    bool MakeServedDir(const QString& Relative) const;
    bool MakeServedLink(const QString& Relative, const QString& Target) const;
    QByteArray ReadServed(const QString& Relative) const;
    // Empties the served folder (keeps the folder itself).
    void ClearServed() const;

    // The TLS certificates (1 or 2; both self-signed for 127.0.0.1 and localhost; 3 is 1
    // renewed: the same key and subject, valid longer), made on first use, the SHA-256
    // fingerprint of each as "AB:CD:...", and each in DER form as a site keeps it.
    QString CertFile(int Which);
    QString CertKeyFile(int Which);
    QString CertSha256(int Which);
    QByteArray CertDer(int Which);
    // The SSH host keys (1 or 2) and their fingerprints as ssh-keygen shows them
    // ("SHA256:..."); HostKeySha256Base64 without the prefix, as curl takes it.
    QString HostKey(int Which);
    QString HostKeySha256(int Which);
    QString HostKeySha256Base64(int Which);
    // The user keys, both listed in the authorized keys file: without a passphrase, and with
    // TestKeyPassphrase.
    QString UserKey(bool WithPassphrase);
    QString AuthorizedKeys();
    // A home folder for client programs (curl, ssh) so they never read the real user's files.
    QString ClientHome() const;

private:
    bool MakeCertificate(int Which);
    bool MakeSshKey(const QString& Name, const QString& Passphrase);
    QTemporaryDir FDir;
};

// What a folder holds, one line per entry, sorted: "path d 755", "path f 644 <size> <md5>",
// "path l -> target" (without the modes when WithModes is false). Compared before and after a
// command to see exactly what it changed.
std::vector<std::string> FolderSnapshot(const QString& Dir, bool WithModes = true);

// A server process of a test: started with a bounded wait for its port, stopped by its pid.
class TServerProcess {
public:
    TServerProcess() = default;
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;
    // Starts Program and waits until Port accepts a connection; false (with Error()) when the
    // program ended or the port never answered.
    bool Start(const QString& Program, const QStringList& Args, int Port,
               const QStringList& ExtraEnvironment = {});
    void Stop();
    bool IsRunning() const;
    int Port() const { return FPort; }
    QString Error() const { return FError; }
    // What the program wrote so far (standard output and error).
    QByteArray Output();

private:
    std::unique_ptr<QProcess> FProcess;
    int FPort = 0;
    QString FError;
    QByteArray FOutput;
};

enum class TFtpTls { None, Explicit, Implicit };

// vsftpd with a configuration of our own: the throwaway user, passive ports on 127.0.0.1, ASCII
// conversion on, every command logged.
class TVsftpd {
public:
    // MaxRate: bytes per second of each transfer, 0 for no limit (a limit keeps a long download
    // running long enough to be aborted in the middle).
    bool Start(TServerFolder& Folder, TFtpTls Tls = TFtpTls::None, int CertWhich = 1,
               qint64 MaxRate = 0);
    void Stop() { FProcess.Stop(); }
    int Port() const { return FProcess.Port(); }
    QString Error() const { return FProcess.Error(); }
    // The commands the server received ("LIST", "STOR x", ...), from its protocol log.
    QStringList Commands() const;
    // The whole log: commands, replies, and a line per transfer with its bytes on the wire.
    QByteArray Log() const;
    // The first of the PassivePorts ports the server offers for data connections.
    int FirstPassivePort() const { return FPassive; }
    static constexpr int PassivePorts = 40;

    // Set before Start: listings show owners and groups as numbers ("1001"), as vsftpd does
    // unless told to look the names up.
    bool NumericOwners = false;
    // Set before Start: lines added to the configuration ("cmds_denied=RNFR,RNTO\n").
    QString ExtraConfig;

private:
    TServerProcess FProcess;
    QString FLogFile;
    int FPassive = 0;
};

// sshd -D with its own configuration: one of the two host keys, password and public key logins
// for the throwaway user, the internal SFTP server starting in the served folder, TCP
// forwarding for the SOCKS tunnel. Port 0 picks a free one; a restart on the same port with
// the other host key is a server whose key changed.
class TSshd {
public:
    bool Start(TServerFolder& Folder, int HostKeyWhich = 1, int Port = 0);
    void Stop() { FProcess.Stop(); }
    int Port() const { return FProcess.Port(); }
    QString Error() const { return FError.isEmpty() ? FProcess.Error() : FError; }
    // Set before Start: the server logs what each key exchange chose, among it the compression
    // of each direction ("compression: none"). Its log is read with Output().
    bool LogKeyExchange = false;
    QByteArray Output() { return FProcess.Output(); }

private:
    TServerProcess FProcess;
    QString FError;
};

// Our scripted FTP server (remote/tests/support/scriptedftp.py).
struct TPyFtpOptions {
    enum TListing { Disk, Dos, Hostile } Listing = Disk;
    bool FeatWithMlsd = false;   // FEAT offers MLSD and has no LIST line
    bool Fallback = false;       // the first listing after PROT P is refused "Fallback to [C]"
    bool Tls = false;            // AUTH TLS offered, with certificate 1
    bool AnyLogin = false;       // any user and password (the FTP proxy login styles)
    bool RefuseOptsUtf8 = false; // "OPTS UTF8 ON" refused (501) although FEAT offers UTF8
};

class TPyFtp {
public:
    bool Start(TServerFolder& Folder, const TPyFtpOptions& Options = {});
    void Stop() { FProcess.Stop(); }
    int Port() const { return FProcess.Port(); }
    QString Error() const { return FProcess.Error(); }
    // Every command line the server received, in order.
    QStringList Journal() const;
    static QString ScriptPath();
    // Empty when the scripted server can run (root, Debian's python3 with pyftpdlib and
    // OpenSSL); otherwise why not, for GTEST_SKIP.
    static QString SkipReason();

private:
    TServerProcess FProcess;
    QString FJournal;
};

// A SOCKS proxy: `ssh -N -D` to the test's sshd (SOCKS 4 and 5 without authentication), or
// microsocks (SOCKS 5 with a user name and password).
class TSocks {
public:
    bool StartSshTunnel(TServerFolder& Folder, const TSshd& Sshd);
    bool StartMicrosocks(const QString& User, const QString& Password);
    void Stop() { FProcess.Stop(); }
    // What the proxy printed; microsocks names every connection it carried.
    QByteArray Output() { return FProcess.Output(); }
    int Port() const { return FProcess.Port(); }
    QString Error() const { return FProcess.Error(); }

private:
    TServerProcess FProcess;
};

// The servers a table of rows shares, each started on its first use: a test program that runs
// one row (as CTest runs them) starts only what that row needs. Stopped with this object.
class TSharedServers {
public:
    // MaxRate: bytes per second of each vsftpd transfer, 0 for no limit.
    explicit TSharedServers(qint64 MaxRate = 0);
    // Empty when the rows can run; otherwise why not, for GTEST_SKIP.
    QString Reason;
    std::unique_ptr<TServerFolder> Folder;
    // A server that fails to start says why on standard error and has port 0.
    TVsftpd& Plain();
    TVsftpd& Explicit();
    TVsftpd& Implicit();
    TSshd& Sshd();
    // The test user's login on the server of Type started here (started on first use), the
    // certificate of the FTPS ones pinned.
    TFtpConnectionData Connection(TFtpServerType Type);

private:
    TVsftpd& Vsftpd(TVsftpd& Server, bool& Started, TFtpTls Tls);
    qint64 FMaxRate;
    TVsftpd FPlain, FExplicit, FImplicit;
    TSshd FSshd;
    bool FPlainStarted = false, FExplicitStarted = false, FImplicitStarted = false,
         FSshdStarted = false;
};

// A server type as the rows of a table name it.
struct TKind {
    const char* Name;
    TFtpServerType Type;
};
inline void PrintTo(const TKind& Kind, std::ostream* Out) {
    *Out << Kind.Name;
}

// The permission bits of a file itself (a link not followed), -1 when it does not exist.
int ModeOf(const QString& Path);

// A stored site named "Served" that logs in as Login does, passive, starting in InitialDir.
TFtpSite ServedSite(const TFtpConnectionData& Login, const QString& InitialDir);

} // namespace testservers
