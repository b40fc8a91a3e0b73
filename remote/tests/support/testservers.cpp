/*
 * Runs real FTP, FTPS, SFTP and SOCKS servers on the loopback address for the tests, most of them
 * serving one temporary folder to a throwaway system user. SkipReason has to come first: it checks
 * for root and the needed programs and makes that user, whose ids the served files are given.
 * TServerFolder holds the served tree and makes certificates and keys when they are first asked
 * for. The server classes pick ports, build a configuration or an argument list and hand the
 * program to TServerProcess, which waits until its own child answers on the port. TSharedServers
 * puts these together and starts each server at its first use.
 */
#include "remote/tests/support/testservers.h"

#include "tests/support/loopbackports.h"
#include "tests/support/sharedtemp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testservers {

namespace {

const QString LocalHost = QStringLiteral("127.0.0.1");

// An absolute path is taken only when it is executable. A bare name is looked up in PATH and then
// in the system folders, because daemons such as sshd often live in an sbin folder that PATH
// leaves out. An empty result means not found.
QString FindProgram(const QString& Name) {
    if (Name.startsWith(QLatin1Char('/')))
        return QFileInfo(Name).isExecutable() ? Name : QString();
    QString found = QStandardPaths::findExecutable(Name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            Name,
            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
    return found;
}

// Returns false and leaves both ids untouched when the user does not exist yet.
bool UserIds(uid_t& Uid, gid_t& Gid) {
    const passwd* pw = getpwnam(TestUser);
    if (!pw)
        return false;
    Uid = pw->pw_uid;
    Gid = pw->pw_gid;
    return true;
}

// Gives a served entry to the throwaway user, so the servers (running as it) may change it.
bool GiveToUser(const QString& Path) {
    uid_t uid;
    gid_t gid;
    if (!UserIds(uid, gid))
        return false;
    // lchown changes a symbolic link itself and not what it points to, so this also works for
    // links whose target is missing or lies outside the served folder.
    return lchown(QFile::encodeName(Path).constData(), uid, gid) == 0;
}

// Makes the throwaway user once per run: no home of its own (vsftpd changes into the home
// before the configured root, so "/" stands in), a shell from /etc/shells (PAM's check for
// FTP), and our password.
QString EnsureTestUser() {
    // The static result makes the work run once per process. An empty text means success; a
    // failure text is kept too and returned to each later caller without another try.
    static QString result = [] {
        const QString user = QString::fromLatin1(TestUser);
        QByteArray out;
        // Test programs may run side by side (ctest -j): another one may be making the user or
        // writing the password files right now.
        if (!getpwnam(TestUser)) {
            // A failing useradd still counts as success when the user exists afterwards, since
            // then a test program running alongside made it first.
            if (RunProgram(FindProgram(QStringLiteral("useradd")),
                           {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/"),
                            QStringLiteral("-s"), QStringLiteral("/bin/sh"), user},
                           &out) != 0 &&
                !getpwnam(TestUser))
                return QStringLiteral("useradd %1 failed: %2").arg(user, QString::fromUtf8(out));
        } else if (!QFileInfo(QFile::decodeName(getpwnam(TestUser)->pw_dir)).isDir()) {
            // A user that already exists is changed only when its home folder is missing; it then
            // gets "/" like a newly made one.
            RunProgram(FindProgram(QStringLiteral("usermod")),
                       {QStringLiteral("-d"), QStringLiteral("/"), user}, &out);
        }
        QString failure;
        // The password is set in each process, even for a user that was already there, so that it
        // matches TestPassword. A failed try is followed by a pause of 100 ms, so 50 tries give
        // another program about five seconds to release its lock.
        for (int attempt = 0; attempt < 50; ++attempt) {
            QProcess chpasswd;
            chpasswd.setProcessChannelMode(QProcess::MergedChannels);
            chpasswd.start(FindProgram(QStringLiteral("chpasswd")), {});
            if (!chpasswd.waitForStarted(30000))
                return QStringLiteral("chpasswd did not start");
            chpasswd.write(
                QStringLiteral("%1:%2\n").arg(user, QString::fromLatin1(TestPassword)).toUtf8());
            // chpasswd reads "name:password" lines until its input ends. Without closing the
            // channel it would go on waiting and waitForFinished would run into its time-out.
            chpasswd.closeWriteChannel();
            if (chpasswd.waitForFinished(30000) && chpasswd.exitStatus() == QProcess::NormalExit &&
                chpasswd.exitCode() == 0)
                return QString();
            // "cannot lock /etc/shadow": another program is at it.
            failure = QString::fromUtf8(chpasswd.readAll());
            QThread::msleep(100);
        }
        return QStringLiteral("chpasswd failed: %1").arg(failure);
    }();
    return result;
}

// Replaces what the file held before. The QFile closes when it goes out of scope, so a program
// started after the call can read the file.
bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(Bytes) == Bytes.size();
}

// Reads the file as a stream. One that cannot be opened gives a fixed word instead of an error, so
// FolderSnapshot still has a line for it.
QString Md5(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// An empty text means the tests can run. The order matters: making the user needs root, and
// nothing is changed on the system while a program is missing. Call this before making a
// TServerFolder, because GiveToUser finds no ids until the user exists.
QString SkipReason(const QStringList& Programs) {
    if (geteuid() != 0)
        return QStringLiteral("the test servers need root (a system user, PAM logins)");
    for (const QString& program : Programs)
        if (FindProgram(program).isEmpty())
            return QStringLiteral("%1 is not installed").arg(program);
    return EnsureTestUser();
}

// The port is probed but not kept, so another program can take it before the server binds it. The
// Start methods try again for that reason.
int FreePort() {
    return BindableLoopbackPort(0);
}

// Finds Count neighbouring ports by taking one free port and probing those after it. With Count 20
// and base 40000 it probes 40001 to 40019; one taken port discards the whole range and a new base
// is drawn. Returns -1 after 50 tries.
int FreePortRange(int Count) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int base = FreePort();
        // Keeps the range inside the port numbers: with Count 20 the highest base accepted is
        // 65515, whose last port is 65534.
        if (base <= 0 || base + Count > 65535)
            continue;
        bool all = true;
        for (int i = 1; i < Count && all; ++i)
            all = BindableLoopbackPort(base + i) == base + i;
        if (all)
            return base;
    }
    return -1;
}

// Sleeps 25 ms after each failed try, so 40 tries take about a second plus the connecting itself.
// True tells only that something answers on the port, not which process does.
bool WaitForPort(int Port, int Tries) {
    for (int i = 0; i < Tries; ++i) {
        if (CanConnectLoopback(Port))
            return true;
        QThread::msleep(25);
    }
    return false;
}

// Runs a program to its end and returns its exit code. Failing to start, running longer than five
// minutes and crashing all give -1. Output receives standard output and standard error mixed, also
// after a failure.
int RunProgram(const QString& Program, const QStringList& Args, QByteArray* Output,
               const QStringList& ExtraEnvironment) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!ExtraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Splits at the first "=" only: "A=b=c" sets A to "b=c".
        for (const QString& pair : ExtraEnvironment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
    }
    // A program that asks for input gets an end of file at once instead of waiting for an answer
    // until the time-out.
    process.setStandardInputFile(QProcess::nullDevice());
    // A name that is not found is passed on as it stands, so the start fails in the usual way and
    // the caller gets -1.
    process.start(FindProgram(Program).isEmpty() ? Program : FindProgram(Program), Args);
    const bool finished = process.waitForStarted(30000) && process.waitForFinished(300000);
    if (Output)
        *Output = process.readAll();
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// ---- TServerFolder

TServerFolder::TServerFolder() : FDir(SharedTempRoot() + QStringLiteral("/corvel-servers-XXXXXX")) {
    // Without a temporary folder nothing else is made; the owner of the object has to ask IsValid
    // before using it.
    if (!FDir.isValid())
        return;
    // The servers run as the throwaway user: it must pass through to the served folder.
    QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    // "srv" is what the servers serve, "empty" is the folder vsftpd locks itself into when it
    // needs no file access, and "home" is the HOME of the ssh client.
    QDir root(FDir.path());
    root.mkdir(QStringLiteral("srv"));
    root.mkdir(QStringLiteral("empty"));
    root.mkdir(QStringLiteral("home"));
    // Only the served folder goes to the throwaway user. "empty" stays with root, as vsftpd wants
    // a folder there that its user cannot write to. The modes are set by chmod afterwards because
    // those given by mkdir pass through the umask.
    GiveToUser(Served());
    ::chmod(QFile::encodeName(Served()).constData(), 0755);
    ::chmod(QFile::encodeName(File(QStringLiteral("empty"))).constData(), 0755);
    ::chmod(QFile::encodeName(ClientHome()).constData(), 0700);
}

QString TServerFolder::Served() const {
    return File(QStringLiteral("srv"));
}

// An empty Relative gives the served folder itself, without a slash at the end.
QString TServerFolder::ServedPath(const QString& Relative) const {
    return Relative.isEmpty() ? Served() : Served() + QLatin1Char('/') + Relative;
}

QString TServerFolder::File(const QString& Name) const {
    return FDir.filePath(Name);
}

QString TServerFolder::ClientHome() const {
    return File(QStringLiteral("home"));
}

// Mode is used as the permission bits themselves, so callers write it in octal: 0644 is right,
// while a decimal 644 would be the bits 01204. The file is written as root and then handed to the
// throwaway user, so that the servers may change it.
bool TServerFolder::WriteServed(const QString& Relative, const QByteArray& Bytes, int Mode) const {
    const QString path = ServedPath(Relative);
    const QString parent = QFileInfo(path).path();
    // Missing parents are made first. For "a/b/c.txt" the parent is "a/b" below the served folder,
    // and relativeFilePath turns it back into the relative form that MakeServedDir takes.
    if (!QFileInfo(parent).isDir() && !MakeServedDir(QDir(Served()).relativeFilePath(parent)))
        return false;
    if (!WriteFile(path, Bytes))
        return false;
    ::chmod(QFile::encodeName(path).constData(), mode_t(Mode));
    return GiveToUser(path);
}

// Goes down one level at a time instead of making the path in one call, because each new folder
// needs its own mode and owner. Folders that exist keep theirs, and an empty Relative succeeds
// without doing anything. On a failure the levels already made stay.
bool TServerFolder::MakeServedDir(const QString& Relative) const {
    const QStringList parts = Relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = Served();
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        if (!QFileInfo(path).isDir()) {
            if (!QDir().mkdir(path))
                return false;
            ::chmod(QFile::encodeName(path).constData(), 0755);
            if (!GiveToUser(path))
                return false;
        }
    }
    return true;
}

// Target is stored as given and need not exist. The parent folder must be there already, and an
// entry of the same name makes the call fail instead of being replaced.
bool TServerFolder::MakeServedLink(const QString& Relative, const QString& Target) const {
    const QString path = ServedPath(Relative);
    if (::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    return GiveToUser(path);
}

// A missing file and an empty one both give empty bytes; a test that has to tell them apart must
// check for the file itself.
QByteArray TServerFolder::ReadServed(const QString& Relative) const {
    QFile file(ServedPath(Relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empties the served folder but keeps the folder itself, so servers that are running do not lose
// their root. Hidden entries and broken links are listed and removed as well.
void TServerFolder::ClearServed() const {
    QDir dir(Served());
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir follows links, so the link test has to come first: a link to a folder is removed
        // as a link, and the folder behind it keeps its content.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.filePath());
        else
            QDir(entry.filePath()).removeRecursively();
    }
}

// A certificate that exists is used again, so its fingerprint stays the same for as long as the
// folder lives.
bool TServerFolder::MakeCertificate(int Which) {
    const QString cert = File(QStringLiteral("cert%1.pem").arg(Which));
    if (QFileInfo::exists(cert))
        return true;
    // Certificate 3 is certificate 1 renewed: its key and subject, a longer validity.
    const bool renewal = Which == 3;
    // A renewal needs the first certificate's key, so certificate 1 is made here if no test has
    // asked for it yet. The call goes only one level deep, as 1 is not a renewal.
    if (renewal && !MakeCertificate(1))
        return false;
    const QString key = File(QStringLiteral("cert%1.key").arg(Which));
    // The key is copied under the renewal's own name so that CertKeyFile(3) finds it like the
    // others.
    if (renewal && !QFile::copy(File(QStringLiteral("cert1.key")), key))
        return false;
    QStringList args = {QStringLiteral("req"), QStringLiteral("-x509")};
    if (renewal)
        args << QStringLiteral("-key") << key;
    else
        args << QStringLiteral("-newkey") << QStringLiteral("rsa:2048") << QStringLiteral("-nodes")
             << QStringLiteral("-keyout") << key;
    args << QStringLiteral("-days") << QString::number(renewal ? 30 : 2) << QStringLiteral("-subj")
         << QStringLiteral("/CN=localhost/O=Corvel test %1").arg(renewal ? 1 : Which)
         << QStringLiteral("-addext") << QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")
         << QStringLiteral("-out") << cert;
    QByteArray out;
    const int rc = RunProgram(QStringLiteral("openssl"), args, &out);
    return rc == 0 && QFileInfo::exists(cert);
}

// Makes the certificate at the first request; an empty path means that openssl failed.
QString TServerFolder::CertFile(int Which) {
    return MakeCertificate(Which) ? File(QStringLiteral("cert%1.pem").arg(Which)) : QString();
}

QString TServerFolder::CertKeyFile(int Which) {
    return MakeCertificate(Which) ? File(QStringLiteral("cert%1.key").arg(Which)) : QString();
}

// Converts the PEM file again on each call. A failure in any step, the making of the certificate
// included, ends in empty bytes.
QByteArray TServerFolder::CertDer(int Which) {
    const QString der = File(QStringLiteral("cert%1.der").arg(Which));
    if (RunProgram(QStringLiteral("openssl"),
                   {QStringLiteral("x509"), QStringLiteral("-outform"), QStringLiteral("der"),
                    QStringLiteral("-in"), CertFile(Which), QStringLiteral("-out"), der}) != 0)
        return QByteArray();
    QFile file(der);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the hash as openssl prints it, in upper-case hex pairs with colons: "sha256
// Fingerprint=AB:CD" becomes "AB:CD", without the line break at the end. Connection hands it out
// in this form.
QString TServerFolder::CertSha256(int Which) {
    QByteArray out;
    if (RunProgram(QStringLiteral("openssl"),
                   {QStringLiteral("x509"), QStringLiteral("-noout"),
                    QStringLiteral("-fingerprint"), QStringLiteral("-sha256"),
                    QStringLiteral("-in"), CertFile(Which)},
                   &out) != 0)
        return QString();
    // "sha256 Fingerprint=AB:CD:..."
    return QString::fromLatin1(out).section(QLatin1Char('='), 1).trimmed().toUpper();
}

// ssh-keygen writes the private key to Name and the public one to Name with ".pub" added, which
// HostKeySha256 and AuthorizedKeys rely on. An existing key is used as it is, whatever Passphrase
// says. Without that check ssh-keygen would ask whether to overwrite it, with nobody there to
// answer.
bool TServerFolder::MakeSshKey(const QString& Name, const QString& Passphrase) {
    const QString key = File(Name);
    if (QFileInfo::exists(key))
        return true;
    return RunProgram(QStringLiteral("ssh-keygen"),
                      {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                       QStringLiteral("-N"), Passphrase, QStringLiteral("-C"),
                       QStringLiteral("corvel-") + Name, QStringLiteral("-f"), key}) == 0;
}

// Each number stands for a different server identity, so a test can restart sshd with a changed
// host key. The key has no passphrase because sshd loads it unattended.
QString TServerFolder::HostKey(int Which) {
    const QString name = QStringLiteral("host%1_ed25519").arg(Which);
    return MakeSshKey(name, QString()) ? File(name) : QString();
}

// Takes the second field of the line, the hash with its "SHA256:" prefix. Empty when the key could
// not be made or read.
QString TServerFolder::HostKeySha256(int Which) {
    QByteArray out;
    if (RunProgram(QStringLiteral("ssh-keygen"),
                   {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                    QStringLiteral("-f"), HostKey(Which) + QStringLiteral(".pub")},
                   &out) != 0)
        return QString();
    // "256 SHA256:xxxx comment (ED25519)"
    return QString::fromLatin1(out).section(QLatin1Char(' '), 1, 1);
}

// Drops the seven characters of "SHA256:"; an empty fingerprint stays empty.
QString TServerFolder::HostKeySha256Base64(int Which) {
    return HostKeySha256(Which).mid(QStringLiteral("SHA256:").size());
}

// The keys with and without a passphrase have different names, so both can exist in one folder and
// a test can use either.
QString TServerFolder::UserKey(bool WithPassphrase) {
    const QString name =
        WithPassphrase ? QStringLiteral("user_ed25519_pp") : QStringLiteral("user_ed25519");
    return MakeSshKey(name, WithPassphrase ? QString::fromLatin1(TestKeyPassphrase) : QString())
               ? File(name)
               : QString();
}

// Holds the public halves of both user keys, so sshd accepts either of them. Built once per
// folder, and it makes the keys if they are not there yet.
QString TServerFolder::AuthorizedKeys() {
    const QString path = File(QStringLiteral("authorized_keys"));
    if (QFileInfo::exists(path))
        return path;
    QByteArray keys;
    for (bool pp : {false, true}) {
        QFile pub(UserKey(pp) + QStringLiteral(".pub"));
        if (!pub.open(QIODevice::ReadOnly))
            return QString();
        keys += pub.readAll();
    }
    if (!WriteFile(path, keys))
        return QString();
    // sshd reads it as the user.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    return path;
}

// ---- FolderSnapshot

std::vector<std::string> FolderSnapshot(const QString& Dir, bool WithModes) {
    // Describes a tree as sorted text lines, so two trees can be compared as plain lists. A file
    // reads "a.txt f 644 5 " followed by its MD5, a folder "sub d 755" and a link "x l -> target".
    // Without modes a "-" takes their place. Owners and times are left out.
    std::vector<std::string> lines;
    // Hidden entries and broken links are included. The iterator goes into real folders but not
    // through links, so a link to a parent folder cannot make it run in circles.
    QDirIterator it(Dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        // lstat looks at a link itself rather than at its target. An entry that vanished since it
        // was listed is left out.
        if (::lstat(native.constData(), &st) != 0)
            continue;
        const QString relative = QDir(Dir).relativeFilePath(path);
        const QString mode =
            WithModes ? QString::number(st.st_mode & 07777, 8) : QStringLiteral("-");
        QString line;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink adds no terminating zero, so its return value is the only length there is.
            // A failure gives -1, which is turned into 0 and so into an empty target.
            const ssize_t n = ::readlink(native.constData(), target, sizeof(target) - 1);
            line = relative + QStringLiteral(" l -> ") +
                   QFile::decodeName(QByteArray(target, int(std::max<ssize_t>(n, 0))));
        } else if (S_ISDIR(st.st_mode)) {
            line = relative + QStringLiteral(" d ") + mode;
        } else {
            line = relative + QStringLiteral(" f ") + mode + QLatin1Char(' ') +
                   QString::number(qint64(st.st_size)) + QLatin1Char(' ') + Md5(path);
        }
        lines.push_back(line.toStdString());
    }
    // The iterator returns entries in no fixed order; without sorting, two equal trees could give
    // different lists.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// ---- TServerProcess

TServerProcess::~TServerProcess() {
    Stop();
}

bool TServerProcess::Start(const QString& Program, const QStringList& Args, int Port,
                           const QStringList& ExtraEnvironment) {
    // One object runs one server at a time. The old one is stopped before the texts are cleared,
    // because Stop adds its last output to FOutput.
    Stop();
    FError.clear();
    FOutput.clear();
    FPort = Port;
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    if (!ExtraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : ExtraEnvironment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        FProcess->setProcessEnvironment(env);
    }
    // This runs in the child between fork and exec, where only plain system calls like these two
    // are allowed: no Qt calls and no memory allocation.
    FProcess->setChildProcessModifier([] {
        // vsftpd reports a bad configuration on descriptor 0: point it at our output pipe.
        ::dup2(1, 0);
        // A test program that dies (a crash, a time-out's kill) takes its servers with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    const QString program = FindProgram(Program);
    FProcess->start(program.isEmpty() ? Program : program, Args);
    if (!FProcess->waitForStarted(30000)) {
        FError = QStringLiteral("%1 did not start: %2").arg(Program, FProcess->errorString());
        FProcess.reset();
        return false;
    }
    // Waits up to 400 rounds of 25 ms, about ten seconds plus the probes. Connecting alone is not
    // enough, since another program may have taken the port first, so the listener must also
    // belong to this process. waitForFinished is used as the pause because it returns early when
    // the server gives up.
    for (int i = 0; i < 400; ++i) {
        if (CanConnectLoopback(Port) &&
            LoopbackListenerIsOurs(static_cast<pid_t>(FProcess->processId()), Port))
            return true;
        if (FProcess->state() == QProcess::NotRunning)
            break;
        FProcess->waitForFinished(25);
    }
    // The message is put together before Stop, while the process can still be read, so that it
    // carries what the server printed about its failure.
    FError = QStringLiteral("%1 is not listening on port %2: %3")
                 .arg(Program)
                 .arg(Port)
                 .arg(QString::fromUtf8(Output()));
    Stop();
    return false;
}

bool TServerProcess::IsRunning() const {
    return FProcess && FProcess->state() != QProcess::NotRunning;
}

QByteArray TServerProcess::Output() {
    // Returns all output since Start, not only what is new, as the pieces are gathered in FOutput.
    // Reading ends at the first 50 ms of silence or after 40 pieces, so a server that keeps
    // printing holds the caller for two seconds at most. It also works after Stop.
    if (FProcess) {
        // Nothing runs an event loop for the pipe: collect what is there, briefly.
        for (int i = 0; i < 40 && FProcess->waitForReadyRead(50); ++i)
            FOutput += FProcess->readAll();
        FOutput += FProcess->readAll();
    }
    return FOutput;
}

// Asks the server to end, gives it ten seconds and then kills it. Without a process it does
// nothing, so calling it twice or from the destructor is fine.
void TServerProcess::Stop() {
    if (!FProcess)
        return;
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->terminate();
        if (!FProcess->waitForFinished(10000)) {
            FProcess->kill();
            FProcess->waitForFinished(10000);
        }
    }
    // The last output is saved before the process object goes, so a test can still read it from
    // Output.
    FOutput += FProcess->readAll();
    FProcess.reset();
}

// ---- TVsftpd

bool TVsftpd::Start(TServerFolder& Folder, TFtpTls Tls, int CertWhich, qint64 MaxRate) {
    QString certLines;
    if (MaxRate > 0)
        certLines += QStringLiteral("local_max_rate=%1\n").arg(MaxRate);
    if (Tls != TFtpTls::None) {
        const QString cert = Folder.CertFile(CertWhich);
        if (cert.isEmpty())
            return false;
        // With these lines vsftpd refuses logins and transfers without TLS, and each data
        // connection has to resume the TLS session of its control connection. Implicit mode adds
        // that the handshake comes right after connecting, without an AUTH command.
        certLines += QStringLiteral("ssl_enable=YES\nrsa_cert_file=%1\nrsa_private_key_file=%2\n"
                                    "ssl_tlsv1=YES\nforce_local_logins_ssl=YES\n"
                                    "force_local_data_ssl=YES\nrequire_ssl_reuse=YES\n"
                                    "ssl_ciphers=HIGH\n")
                         .arg(cert, Folder.CertKeyFile(CertWhich));
        if (Tls == TFtpTls::Implicit)
            certLines += QStringLiteral("implicit_ssl=YES\n");
    }
    // A port taken between the probe and the start: try again with others.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreePort();
        const int passive = FreePortRange(PassivePorts);
        if (port <= 0 || passive <= 0)
            continue;
        FPassive = passive;
        // The port is part of the log and configuration names, so several servers and repeated
        // tries can share one folder without writing to each other's files.
        FLogFile = Folder.File(QStringLiteral("vsftpd-%1.log").arg(port));
        // The values go in by marker number and not by place: %7 stands before %6 in the text but
        // takes the last argument. The passive range includes both ends, hence the minus one.
        // ExtraConfig comes last, after all the lines made here.
        const QString config =
            QStringLiteral(
                "listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=127.0.0.1\n"
                "listen_port=%1\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                "local_umask=022\nlocal_root=%2\npasv_enable=YES\npasv_min_port=%3\n"
                "pasv_max_port=%4\npasv_address=127.0.0.1\nport_enable=YES\n"
                "connect_from_port_20=NO\nsecure_chroot_dir=%5\npam_service_name=vsftpd\n"
                "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\ntcp_wrappers=NO\n"
                "hide_ids=NO\ntext_userdb_names=%7\nuse_localtime=NO\nutf8_filesystem=YES\n"
                "ascii_upload_enable=YES\nascii_download_enable=YES\nvsftpd_log_file=%6\n"
                "log_ftp_protocol=YES\nxferlog_enable=YES\nxferlog_std_format=NO\n"
                "delay_failed_login=0\nmax_per_ip=0\nmax_clients=0\n")
                .arg(port)
                .arg(Folder.Served())
                .arg(passive)
                .arg(passive + PassivePorts - 1)
                .arg(Folder.File(QStringLiteral("empty")), FLogFile,
                     NumericOwners ? QStringLiteral("NO") : QStringLiteral("YES")) +
            certLines + ExtraConfig;
        const QString configFile = Folder.File(QStringLiteral("vsftpd-%1.conf").arg(port));
        if (!WriteFile(configFile, config.toUtf8()))
            return false;
        if (FProcess.Start(QStringLiteral("vsftpd"), {configFile}, port))
            return true;
    }
    return false;
}

QByteArray TVsftpd::Log() const {
    QFile log(FLogFile);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// Reads the commands the clients sent back from the protocol log, in the order they were logged.
// Lines of any other form are passed over.
QStringList TVsftpd::Commands() const {
    QStringList commands;
    // ... FTP command: Client "127.0.0.1", "LIST"
    const QByteArray marker = "FTP command: Client \"";
    for (const QByteArray& line : Log().split('\n')) {
        const int at = line.indexOf(marker);
        if (at < 0)
            continue;
        const int open = line.indexOf("\", \"", at);
        if (open < 0 || !line.endsWith('"'))
            continue;
        // The separator found above is four characters long, and one closing quote ends the line.
        // With the separator at 50 in a line of 59 characters, the text starts at 54 and has 59 -
        // 50 - 5 = 4 characters, as in "LIST".
        commands << QString::fromUtf8(line.mid(open + 4, line.size() - open - 5));
    }
    return commands;
}

// ---- TSshd

bool TSshd::Start(TServerFolder& Folder, int HostKeyWhich, int Port) {
    const QString hostKey = Folder.HostKey(HostKeyWhich);
    const QString keys = Folder.AuthorizedKeys();
    FError.clear();
    if (hostKey.isEmpty() || keys.isEmpty()) {
        FError = QStringLiteral("ssh-keygen could not make the keys");
        return false;
    }
    // The privilege separation folder sshd insists on; missing where no sshd ever ran.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A port given by the caller is used as it is, for instance to bring a server back at the
        // same address. Trying again would only meet the same port, so the loop then ends after
        // one try.
        const int port = Port > 0 ? Port : FreePort();
        // "StrictModes no" is there because the key file lies in a temporary folder, whose owners
        // and modes sshd would otherwise check. The "-d" only sets where an SFTP session starts
        // and does not confine it: paths are the real ones of the file system, so tests use the
        // full path of the served folder. The raised limits allow many connections at once.
        const QString config =
            QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile none\n"
                           "UsePAM no\nPasswordAuthentication yes\n"
                           "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                           "AuthorizedKeysFile %3\nStrictModes no\nAllowUsers %4\n"
                           "AllowTcpForwarding yes\nPermitTTY no\nX11Forwarding no\n"
                           "MaxStartups 100\nMaxSessions 100\n"
                           "Subsystem sftp internal-sftp -d %5\n")
                .arg(port)
                .arg(hostKey, keys, QString::fromLatin1(TestUser), Folder.Served()) +
            (LogKeyExchange ? QStringLiteral("LogLevel DEBUG1\n") : QString());
        const QString configFile = Folder.File(QStringLiteral("sshd-%1.conf").arg(port));
        if (!WriteFile(configFile, config.toUtf8()))
            return false;
        const QString sshd = FindProgram(QStringLiteral("sshd"));
        QByteArray out;
        // "-t" only checks the configuration and the keys. A refusal ends the start at once, since
        // another port would not cure it, and its text says more than a server that never listens.
        if (RunProgram(sshd, {QStringLiteral("-t"), QStringLiteral("-f"), configFile}, &out) != 0) {
            FError = QStringLiteral("sshd -t refused the configuration: ") + QString::fromUtf8(out);
            return false;
        }
        // sshd re-executes itself: it needs its own absolute path and the config's.
        if (FProcess.Start(
                sshd,
                {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), configFile},
                port))
            return true;
        if (Port > 0)
            break;
    }
    return false;
}

// ---- TPyFtp

QString TPyFtp::ScriptPath() {
    // The path comes from the source folder set when the tests were built, so that folder has to
    // be present when they run.
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR))
        .absoluteFilePath(QStringLiteral("remote/tests/support/scriptedftp.py"));
}

QString TPyFtp::SkipReason() {
    const QString python = QStringLiteral("/usr/bin/python3");
    // The namespace has to be written out: inside the class the plain name finds this method,
    // which takes no arguments.
    const QString why = testservers::SkipReason({python});
    if (!why.isEmpty())
        return why;
    QByteArray out;
    // Importing both modules in the same interpreter that later runs the script shows whether they
    // are installed for it.
    if (RunProgram(python, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib, OpenSSL")},
                   &out) != 0)
        return QStringLiteral("python3-pyftpdlib or python3-openssl is not installed");
    return QString();
}

bool TPyFtp::Start(TServerFolder& Folder, const TPyFtpOptions& Options) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreePort();
        const int passive = FreePortRange(20);
        if (port <= 0 || passive <= 0)
            continue;
        // The script writes its journal to this file, one per port, and Journal reads it back.
        FJournal = Folder.File(QStringLiteral("pyftp-%1.journal").arg(port));
        QStringList args = {ScriptPath(),
                            QStringLiteral("--port"),
                            QString::number(port),
                            QStringLiteral("--root"),
                            Folder.Served(),
                            QStringLiteral("--user"),
                            QString::fromLatin1(TestUser),
                            QStringLiteral("--password"),
                            QString::fromLatin1(TestPassword),
                            QStringLiteral("--journal"),
                            FJournal,
                            QStringLiteral("--passive"),
                            QStringLiteral("%1-%2").arg(passive).arg(passive + 19)};
        // Options are passed only when they differ from the plain case; without them the script
        // runs on its own defaults.
        if (Options.Listing == TPyFtpOptions::Dos)
            args << QStringLiteral("--listing") << QStringLiteral("dos");
        if (Options.Listing == TPyFtpOptions::Hostile)
            args << QStringLiteral("--listing") << QStringLiteral("hostile");
        if (Options.FeatWithMlsd)
            args << QStringLiteral("--feat-mlsd");
        if (Options.Fallback)
            args << QStringLiteral("--fallback");
        if (Options.AnyLogin)
            args << QStringLiteral("--any-login");
        if (Options.RefuseOptsUtf8)
            args << QStringLiteral("--refuse-opts-utf8");
        if (Options.Tls)
            args << QStringLiteral("--cert") << Folder.CertFile(1) << QStringLiteral("--key")
                 << Folder.CertKeyFile(1);
        // Debian's interpreter: the python3-pyftpdlib package is installed for it.
        if (FProcess.Start(QStringLiteral("/usr/bin/python3"), args, port))
            return true;
    }
    return false;
}

// Splitting "a\nb\n" gives "a", "b" and an empty piece after the last line break, which is
// dropped. An empty file gives an empty list.
QStringList TPyFtp::Journal() const {
    QFile file(FJournal);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// ---- TSocks

bool TSocks::StartSshTunnel(TServerFolder& Folder, const TSshd& Sshd) {
    // Opens a SOCKS proxy through ssh's dynamic forwarding. The given sshd must be running
    // already, as its port goes into the arguments.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreePort();
        // The run does not depend on the machine's ssh setup: no configuration file is read, and
        // the host key is neither compared with a known one nor remembered. Nobody can answer a
        // prompt, hence BatchMode and the key without a passphrase. ExitOnForwardFailure makes ssh
        // quit when the proxy port is taken, so Start notices early and the next try uses another
        // port.
        const QStringList args = {
            QStringLiteral("-N"),
            QStringLiteral("-n"),
            QStringLiteral("-F"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-D"),
            QStringLiteral("127.0.0.1:%1").arg(port),
            QStringLiteral("-p"),
            QString::number(Sshd.Port()),
            QStringLiteral("-i"),
            Folder.UserKey(false),
            QStringLiteral("-o"),
            QStringLiteral("StrictHostKeyChecking=no"),
            QStringLiteral("-o"),
            QStringLiteral("UserKnownHostsFile=/dev/null"),
            QStringLiteral("-o"),
            QStringLiteral("GlobalKnownHostsFile=/dev/null"),
            QStringLiteral("-o"),
            QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"),
            QStringLiteral("ExitOnForwardFailure=yes"),
            QStringLiteral("-o"),
            QStringLiteral("LogLevel=ERROR"),
            QStringLiteral("%1@127.0.0.1").arg(QString::fromLatin1(TestUser))};
        if (FProcess.Start(QStringLiteral("ssh"), args, port,
                           {QStringLiteral("HOME=") + Folder.ClientHome()}))
            return true;
    }
    return false;
}

bool TSocks::StartMicrosocks(const QString& User, const QString& Password) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreePort();
        if (FProcess.Start(QStringLiteral("microsocks"),
                           {QStringLiteral("-i"), LocalHost, QStringLiteral("-p"),
                            QString::number(port), QStringLiteral("-u"), User, QStringLiteral("-P"),
                            Password},
                           port))
            return true;
    }
    return false;
}

// ---- TSharedServers

TSharedServers::TSharedServers(qint64 MaxRate) : FMaxRate(MaxRate) {
    // An empty Reason means the servers can be used. Otherwise Folder stays null and the server
    // methods return objects that were never started, so tests check Reason first and skip.
    Reason = SkipReason({QStringLiteral("vsftpd"), QStringLiteral("sshd"),
                         QStringLiteral("ssh-keygen"), QStringLiteral("openssl")});
    if (!Reason.isEmpty())
        return;
    // Files and folders the tests make beside the servers' own get the servers' modes.
    ::umask(022);
    // The umask set above holds for the whole process and is inherited by each server started from
    // here on.
    Folder = std::make_unique<TServerFolder>();
    if (!Folder->IsValid())
        Reason = QStringLiteral("no temporary folder");
}

// Starts the server at the first call and returns the same one afterwards. Started is set before
// the attempt, so a server that fails is reported once and not tried again by each later test; the
// caller then gets one that is not running.
TVsftpd& TSharedServers::Vsftpd(TVsftpd& Server, bool& Started, TFtpTls Tls) {
    if (!Started && Folder) {
        Started = true;
        if (!Server.Start(*Folder, Tls, 1, FMaxRate))
            std::fprintf(stderr, "vsftpd did not start: %s\n", qPrintable(Server.Error()));
    }
    return Server;
}

// Asking for the port is what starts the matching server, so the data can be used to connect right
// away. Call it only when Reason is empty, as the FTPS types use Folder directly.
TFtpConnectionData TSharedServers::Connection(TFtpServerType Type) {
    TFtpConnectionData data;
    data.Server = QStringLiteral("127.0.0.1");
    data.Username = QString::fromLatin1(TestUser);
    data.Password = QString::fromLatin1(TestPassword);
    data.ServerType = Type;
    data.Port = Type == fstSFTP           ? Sshd().Port()
                : Type == fstFTPSExplicit ? Explicit().Port()
                : Type == fstFTPSImplicit ? Implicit().Port()
                                          : Plain().Port();
    // This has to be the certificate number that Vsftpd passes to Start, or the fingerprint would
    // not match the one the server shows.
    if (Type == fstFTPSExplicit || Type == fstFTPSImplicit)
        data.CertSha256 = Folder->CertSha256(1);
    return data;
}

// Returns the permission bits as a number, to be compared with octal values: 0644 comes back as
// 0644, which prints as 420 in decimal. A link is not followed, and a missing entry gives -1.
int ModeOf(const QString& Path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TVsftpd& TSharedServers::Plain() {
    return Vsftpd(FPlain, FPlainStarted, TFtpTls::None);
}

TVsftpd& TSharedServers::Explicit() {
    return Vsftpd(FExplicit, FExplicitStarted, TFtpTls::Explicit);
}

TVsftpd& TSharedServers::Implicit() {
    return Vsftpd(FImplicit, FImplicitStarted, TFtpTls::Implicit);
}

TSshd& TSharedServers::Sshd() {
    // Follows the same rule as Vsftpd: one attempt, reported on failure, and the same object each
    // time.
    if (!FSshdStarted && Folder) {
        FSshdStarted = true;
        if (!FSshd.Start(*Folder))
            std::fprintf(stderr, "sshd did not start: %s\n", qPrintable(FSshd.Error()));
    }
    return FSshd;
}

// Turns a login, such as one from Connection, into a site entry for the same server, in passive
// mode and with InitialDir as its starting folder.
TFtpSite ServedSite(const TFtpConnectionData& Login, const QString& InitialDir) {
    TFtpSite site;
    site.Name = QStringLiteral("Served");
    site.Host = Login.Server;
    site.Port = Login.Port;
    site.Username = Login.Username;
    site.Password = Login.Password;
    site.ServerType = Login.ServerType;
    site.Passive = true;
    site.InitialDir = InitialDir;
    return site;
}

} // namespace testservers
