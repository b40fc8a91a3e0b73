/*
 * Starts private MariaDB, PostgreSQL and Firebird servers, or a SQLite file, for tests, and gives
 * the tests plain Qt SQL connections to them. MakeDbServer() picks the class for an engine;
 * Start() then makes a temporary folder, picks a loopback port and calls the class's StartOn(). A
 * server class there prepares data with Run(), starts the server with Launch() and polls with
 * WaitForLogin() until the account from Site() gets in. Folder, process, port and error text are
 * shared state: Stop() ends the processes first and deletes the folder last. TDirectConnection and
 * FillTable() work on the result.
 */
#include "database/tests/support/dbservers.h"

#include "tests/support/loopbackports.h"
#include "tests/support/sharedtemp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dbservers {

namespace {

// A numeric address, not "localhost", which the MySQL client library takes to mean the Unix socket
// instead of TCP. The servers below bind to this same address.
const QString LocalHost = QStringLiteral("127.0.0.1");
const QString PostgresBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
const QString FirebirdLib = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString FirebirdSecurityDb = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
// Start() builds folder names as this prefix, the process id, a dash and random characters, and
// RemoveStaleFolders() takes the id back out of them. Both must change together.
const QString FolderPrefix = QStringLiteral("corvel-db-");

// How long a server may take to let the test user in, and a helper program to finish, on a
// busy machine.
constexpr int LoginWaitMs = 90000;
constexpr int HelperWaitMs = 180000;

QString FindProgram(const QString& Name) {
    // An absolute path is checked as it stands, with no search.
    if (Name.startsWith(QLatin1Char('/')))
        return QFileInfo(Name).isExecutable() ? Name : QString();
    // PATH comes first; the sbin folders are a second try because the PATH of an ordinary session
    // often leaves them out, and mariadbd may live there. An empty result means not found.
    QString found = QStandardPaths::findExecutable(Name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            Name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    // Succeeds only when the whole array was accepted. An empty array counts as success, 0 bytes
    // of 0, which is how the empty databases.conf gets made.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(Bytes) == Bytes.size();
}

bool PostgresIds(uid_t& Uid, gid_t& Gid) {
    // getpwnam() returns a pointer to static storage that a later call may overwrite, so the two
    // ids are copied out at once. When the user does not exist, both outputs stay untouched.
    const passwd* pw = ::getpwnam("postgres");
    if (!pw)
        return false;
    Uid = pw->pw_uid;
    Gid = pw->pw_gid;
    return true;
}

// The environment of a child: ours with the given "NAME=value" entries.
QProcessEnvironment EnvironmentWith(const QStringList& Entries) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Split at the first "=" only, so a value may hold more of them: "A=b=c" sets A to "b=c". An
    // entry replaces an inherited variable of the same name.
    for (const QString& pair : Entries)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return env;
}

// A child in a process group of its own, as the system user "postgres" when asked, that dies
// with this program's thread that started it.
void PrepareChild(QProcess& Process, bool AsPostgres, int DeathSignal) {
    uid_t uid = 0;
    gid_t gid = 0;
    // Looked up here, in the parent: the modifier below runs between fork and exec, where only
    // async-signal-safe calls are allowed, and getpwnam() is not one of them.
    const bool switchUser = AsPostgres && PostgresIds(uid, gid);
    const pid_t parent = ::getpid();
    // Captures by value, because the lambda runs later, inside start(), when these locals are
    // gone. For the same reason this function must be called before start().
    Process.setChildProcessModifier([=] {
        ::setpgid(0, 0);
        // The order matters: once setuid() has given up root, the process may no longer change its
        // groups. If a step fails, the child exits rather than run the program with root's rights.
        if (switchUser) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        }
        // After the change of user: a change of credentials clears the setting.
        ::prctl(PR_SET_PDEATHSIG, DeathSignal);
        // If the parent died between the fork and prctl(), no death signal will come any more. The
        // child then already has another parent, which this comparison notices.
        if (::getppid() != parent)
            ::_exit(125);
    });
}

// Ends what is left of a process group; waits (bounded) until nothing of it remains.
void KillGroup(qint64 Pgid) {
    // A group id of 0 must not get through: kill() with pid 0 signals the caller's own group,
    // which would be the test program.
    if (Pgid <= 0)
        return;
    // Signal 0 sends nothing and only asks whether the group still has a member that can be
    // signalled.
    if (::kill(-pid_t(Pgid), 0) != 0)
        return;
    ::kill(-pid_t(Pgid), SIGKILL);
    // At most 200 rounds of 25 ms, so about 5 seconds.
    for (int i = 0; i < 200 && ::kill(-pid_t(Pgid), 0) == 0; ++i)
        QThread::msleep(25);
}

// The engine of a kind, for the tests' own connections (independent of the library's mapping,
// which they check).
TDbEngine EngineOfType(TDbType Type) {
    switch (Type) {
    case dbtPostgreSql7:
    case dbtPostgreSql8:
    case dbtPostgreSql9:
    case dbtPostgreSql:
        return TDbEngine::PostgreSql;
    case dbtFirebird15:
    case dbtFirebird20:
    case dbtFirebird21:
    case dbtFirebird25:
    case dbtFirebird:
        return TDbEngine::Firebird;
    case dbtMSSQL:
        return TDbEngine::MSSql;
    case dbtSQLite3:
        return TDbEngine::SQLite;
    // The MySQL types leave the switch and share the last return with a value that no case names.
    case dbtMySql:
    case dbtMySql4:
    case dbtMySql5:
        break;
    }
    return TDbEngine::MySql;
}

QString EngineText(TDbEngine Engine) {
    switch (Engine) {
    case TDbEngine::MySql:
        return QStringLiteral("MariaDB");
    case TDbEngine::PostgreSql:
        return QStringLiteral("PostgreSQL");
    case TDbEngine::Firebird:
        return QStringLiteral("Firebird");
    case TDbEngine::MSSql:
        return QStringLiteral("MSSQL");
    case TDbEngine::SQLite:
        return QStringLiteral("SQLite");
    }
    return {};
}

} // namespace

// Start() takes a negative result to mean that no port is free. The port is only probed, not held,
// so another program can take it before the server binds; Start() retries for that case.
int FreePort() {
    return BindableLoopbackPort(0);
}

// "corvel-db-<pid>-XXXXXX" whose program is gone.
void RemoveStaleFolders() {
    const QDir temp(SharedTempRoot());
    const QStringList names =
        temp.entryList({FolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        // From "corvel-db-4711-AbC123" the prefix goes first, leaving "4711-AbC123", and the part
        // before the dash gives 4711. A name without a number there is left alone, and so are the
        // folders of this very process.
        const qint64 pid =
            name.mid(FolderPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == qint64(::getpid()))
            continue;
        // Only ESRCH proves that the process is gone. EPERM means it exists under another user, so
        // its folder stays. An id that has been reused by a new process also keeps the old folder
        // until that process ends.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(temp.filePath(name)).removeRecursively();
    }
}

// Names of Qt's driver plug-ins, used by Missing() to ask whether a driver is there and by
// TDirectConnection to open it. SQL Server goes through ODBC.
QString DriverOf(TDbEngine Engine) {
    switch (Engine) {
    case TDbEngine::MySql:
        return QStringLiteral("QMYSQL");
    case TDbEngine::PostgreSql:
        return QStringLiteral("QPSQL");
    case TDbEngine::Firebird:
        return QStringLiteral("QIBASE");
    case TDbEngine::MSSql:
        return QStringLiteral("QODBC");
    case TDbEngine::SQLite:
        return QStringLiteral("QSQLITE");
    }
    return {};
}

// The closing quote character is doubled inside the name so that it cannot end the name early: a`b
// becomes `a``b` for MySQL, and a]b becomes [a]]b] for SQL Server. The copy is needed since
// replace() changes the string it is called on.
QString QuoteName(TDbEngine Engine, const QString& Name) {
    switch (Engine) {
    case TDbEngine::MySql:
        return QLatin1Char('`') + QString(Name).replace(QLatin1Char('`'), QStringLiteral("``")) +
               QLatin1Char('`');
    case TDbEngine::MSSql:
        return QLatin1Char('[') + QString(Name).replace(QLatin1Char(']'), QStringLiteral("]]")) +
               QLatin1Char(']');
    // PostgreSQL, Firebird and SQLite use standard double quotes. Quoting also keeps the case in
    // PostgreSQL and Firebird: a column created as "id" in Firebird is not found by an unquoted
    // id, which the server reads as ID.
    default:
        return QLatin1Char('"') + QString(Name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    }
}

// ---- TDbServer

struct TDbServer::TImpl {
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<QProcess> Process;
    // The server's process id, which is its group id too. Kept apart from QProcess, whose
    // processId() is 0 once the process has ended, while Stop() still has to find children left in
    // the group.
    qint64 Pid = 0;
    // The signal that stops the server cleanly (sent to the leader only) and the one it gets
    // when the test program dies.
    int StopSignal = SIGTERM;
    int DeathSignal = SIGKILL;
};

TDbServer::TDbServer(TDbEngine Engine) : D(std::make_unique<TImpl>()), FEngine(Engine) {}

// Stops the server even when a test leaves early. The members still exist while this body runs,
// and Stop() uses nothing that the derived classes override.
TDbServer::~TDbServer() {
    Stop();
}

QString TDbServer::EngineName() const {
    return EngineText(FEngine);
}

// Gives the first reason why this server cannot run here, or an empty string when there is none.
// Start() fails with this text before it creates anything.
QString TDbServer::Missing() const {
    if (!QSqlDatabase::isDriverAvailable(DriverOf(FEngine)))
        return QStringLiteral("Qt's SQL driver %1 is not installed").arg(DriverOf(FEngine));
    // Changing to another user in PrepareChild() and giving the folder away in the PostgreSQL
    // StartOn() take root's rights. SQLite starts no process and is exempt.
    if (FEngine != TDbEngine::SQLite && ::geteuid() != 0)
        return QStringLiteral("the %1 test server needs root").arg(EngineName());
    // An entry may also be a plain data file, such as Firebird's security database, so existing is
    // enough where FindProgram() finds nothing executable.
    for (const QString& program : Programs())
        if (FindProgram(program).isEmpty() && !QFileInfo::exists(program))
            return QStringLiteral("%1 is not installed").arg(program);
    uid_t uid;
    gid_t gid;
    if (FEngine == TDbEngine::PostgreSql && !PostgresIds(uid, gid))
        return QStringLiteral("there is no system user \"postgres\"");
    return {};
}

QString TDbServer::Folder() const {
    return D->Dir ? D->Dir->path() : QString();
}

// Needs the folder that Start() makes: before that, and after Stop(), Folder() is empty and the
// path would begin at the root.
QString TDbServer::File(const QString& Name) const {
    return Folder() + QLatin1Char('/') + Name;
}

// Gives 0 as soon as the server has ended, although the stored id remains until Stop() has cleared
// the group.
qint64 TDbServer::ProcessId() const {
    return IsRunning() ? D->Pid : 0;
}

// QProcess notices an exit only in its wait functions or in an event loop, so this can lag behind.
// It stays false for SQLite even after a successful Start(), as no process belongs to it.
bool TDbServer::IsRunning() const {
    return D->Process && D->Process->state() != QProcess::NotRunning;
}

QString TDbServer::LogTail() const {
    QFile log(File(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = log.readAll();
    // The last 3000 bytes are enough for an error message. The cut may fall inside a UTF-8
    // character, which then shows as a replacement character.
    return QString::fromUtf8(bytes.right(3000));
}

bool TDbServer::Start() {
    // A second Start() therefore begins with a new folder and new data; nothing of the earlier run
    // is kept.
    Stop();
    FError = Missing();
    if (!FError.isEmpty())
        return false;
    RemoveStaleFolders();
    QString errors;
    // A port taken by someone else between the probe and the start: again, on another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // QTemporaryDir replaces the XXXXXX with random characters. The process id in front lets a
        // later run see whether the owner is still alive.
        D->Dir = std::make_unique<QTemporaryDir>(SharedTempRoot() + QLatin1Char('/') +
                                                 FolderPrefix + QString::number(::getpid()) +
                                                 QStringLiteral("-XXXXXX"));
        if (!D->Dir->isValid()) {
            FError = QStringLiteral("no temporary folder: %1").arg(D->Dir->errorString());
            D->Dir.reset();
            return false;
        }
        FError.clear();
        // SQLite has no port; 0 marks that and stays apart from the negative value for no free
        // port.
        FPort = FEngine == TDbEngine::SQLite ? 0 : FreePort();
        if (FPort < 0)
            FError = QStringLiteral("no free port");
        else if (StartOn(FPort))
            return true;
        // Read before Stop(), which deletes the log together with the folder.
        const QString log = LogTail();
        // The two texts go in by one last arg() call, so a "%4" that happens to be in an error
        // message is not taken for a place marker.
        errors += QStringLiteral("attempt %1 on port %2: %3\n%4\n")
                      .arg(attempt + 1)
                      .arg(FPort)
                      .arg(FError, log);
        Stop();
        // With a real port, only a log that says "already in use" earns another attempt; another
        // failure would most likely repeat. Example: port 40001 with a broken option ends the loop
        // after the first attempt. With 0 or a negative port the loop runs its three attempts.
        if (FPort > 0 && !log.contains(QStringLiteral("already in use")))
            break;
    }
    // The caller gets the errors and log ends of all attempts, not just those of the last.
    FError = errors;
    return false;
}

void TDbServer::Stop() {
    // Both parts test their pointer, so a repeated call, or one before Start(), does nothing.
    if (D->Process) {
        const qint64 pid = D->Pid;
        // The leader gets 30 seconds to shut down cleanly, then the whole group is killed and gets
        // 10 more. With the 5 seconds in KillGroup() a stop can take about 45 seconds at worst.
        if (D->Process->state() != QProcess::NotRunning) {
            ::kill(pid_t(pid), D->StopSignal);
            if (!D->Process->waitForFinished(30000)) {
                ::kill(-pid_t(pid), SIGKILL);
                D->Process->waitForFinished(10000);
            }
        }
        // Children the server left behind (PostgreSQL's backends end on their own, slowly).
        KillGroup(pid);
        D->Process.reset();
        D->Pid = 0;
    }
    // The folder goes last: a process still alive could go on writing into it while it is being
    // deleted.
    if (D->Dir) {
        D->Dir->remove();
        D->Dir.reset();
    }
}

bool TDbServer::Launch(const QString& Program, const QStringList& Args,
                       const QStringList& Environment, bool AsPostgres) {
    // Returns once the process has started, not once it serves; that is what WaitForLogin() is
    // for. After a failed start no process object is left, so IsRunning() and Stop() see none.
    D->Process = std::make_unique<QProcess>();
    QProcess& process = *D->Process;
    process.setProcessEnvironment(EnvironmentWith(Environment));
    process.setWorkingDirectory(Folder());
    process.setStandardInputFile(QProcess::nullDevice());
    // A file, not a pipe: nobody reads a pipe while the tests run, and a full one stops the
    // server.
    process.setStandardOutputFile(File(QStringLiteral("server.log")), QIODevice::Append);
    // Append for both channels, since they write to the same file and would otherwise overwrite
    // each other's lines.
    process.setStandardErrorFile(File(QStringLiteral("server.log")), QIODevice::Append);
    PrepareChild(process, AsPostgres, D->DeathSignal);
    const QString program = FindProgram(Program);
    // If nothing was found, the name is tried as given, and the error from QProcess goes into the
    // message.
    process.start(program.isEmpty() ? Program : program, Args);
    if (!process.waitForStarted(30000)) {
        FError = QStringLiteral("%1 did not start: %2").arg(Program, process.errorString());
        D->Process.reset();
        return false;
    }
    // PrepareChild() makes the child the leader of its own group, so this id also addresses the
    // group.
    D->Pid = process.processId();
    return true;
}

bool TDbServer::Run(const QString& Program, const QStringList& Args, const QStringList& Environment,
                    bool AsPostgres) {
    // Runs a helper to its end and succeeds only on a normal exit with code 0. Unlike Launch(), it
    // keeps the process local and collects output in memory, to be quoted in FError.
    QProcess process;
    process.setProcessEnvironment(EnvironmentWith(Environment));
    process.setWorkingDirectory(Folder());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    PrepareChild(process, AsPostgres, SIGKILL);
    const QString program = FindProgram(Program);
    process.start(program.isEmpty() ? Program : program, Args);
    if (!process.waitForStarted(30000)) {
        FError = QStringLiteral("%1 did not start: %2").arg(Program, process.errorString());
        return false;
    }
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // Read as it comes: a helper that writes much would otherwise wait on a full pipe.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < HelperWaitMs) {
        // Waits at most 100 ms, so the loop also checks the time limit while a helper is silent.
        // The wait is what lets QProcess notice the end as well.
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    // Still running after the limit: the whole group is killed, because the helper may have
    // started programs of its own.
    if (process.state() != QProcess::NotRunning) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
        FError = QStringLiteral("%1 did not finish within %2 s: %3")
                     .arg(Program)
                     .arg(HelperWaitMs / 1000)
                     .arg(QString::fromUtf8(output));
        return false;
    }
    // Takes what arrived between the last read and the exit, often the very error message.
    output += process.readAll();
    // The exit status has to be checked too: after a crash the exit code means nothing.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        FError = QStringLiteral("%1 %2 failed (exit %3): %4")
                     .arg(Program, Args.join(QLatin1Char(' ')))
                     .arg(process.exitCode())
                     .arg(QString::fromUtf8(output));
        return false;
    }
    return true;
}

bool TDbServer::WaitForLogin(const TSqlSite& Login, const QString& Options) {
    QElapsedTimer clock;
    clock.start();
    QString last;
    while (clock.elapsed() < LoginWaitMs) {
        // A server that has ended will not come back, so this fails at once, with its log, instead
        // of using up the time limit. The check also guards the uses of the process below.
        if (!IsRunning()) {
            FError = QStringLiteral("the %1 server ended: %2").arg(EngineName(), LogTail());
            return false;
        }
        // No login attempt before our server answers on the port: a refused connection says
        // nothing new, and another test program's server would let the same user in.
        if (FPort <= 0 ||
            (CanConnectLoopback(FPort) &&
             LoopbackListenerIsOurs(static_cast<pid_t>(D->Process->processId()), FPort))) {
            // Each try uses a new connection, which is closed again on return. A caller that wants
            // to work on the server opens its own.
            TDirectConnection connection(Login, Options);
            if (connection.Open())
                return true;
            last = connection.Error();
        }
        // Serves as the pause between tries, but returns early when the server ends and lets
        // IsRunning() learn of it. The limit is checked only between tries, so one slow connection
        // attempt can run past it.
        D->Process->waitForFinished(100);
    }
    FError = QStringLiteral("the %1 server did not let %2 in within %3 s: %4")
                 .arg(EngineName(), Login.Username)
                 .arg(LoginWaitMs / 1000)
                 .arg(last);
    return false;
}

TSqlSite TDbServer::Site() const {
    // Describes the account and database that StartOn() sets up. Port and folder must be known
    // already, so the result is meaningful only from StartOn() until Stop(), and changes with each
    // start.
    TSqlSite site;
    site.Name = EngineName();
    site.Host = LocalHost;
    site.Port = QString::number(FPort);
    site.Username = QString::fromLatin1(TestUser);
    site.Password = QString::fromLatin1(TestPassword);
    site.Database = QString::fromLatin1(TestDatabase);
    switch (FEngine) {
    case TDbEngine::MySql:
        site.DbType = dbtMySql;
        break;
    case TDbEngine::PostgreSql:
        site.DbType = dbtPostgreSql;
        break;
    case TDbEngine::Firebird:
        site.DbType = dbtFirebird;
        // The setup script gives SYSDBA the test password, so the password set above holds here as
        // well. The database is a file path that the server opens.
        site.Username = QStringLiteral("SYSDBA");
        site.Database = File(QStringLiteral("corvel_test.fdb"));
        break;
    case TDbEngine::MSSql:
        site.DbType = dbtMSSQL;
        break;
    case TDbEngine::SQLite:
        site.DbType = dbtSQLite3;
        // SQLite needs just the file; the network and account fields are cleared.
        site.Host.clear();
        site.Port.clear();
        site.Username.clear();
        site.Password.clear();
        site.Database = File(QStringLiteral("corvel_test.sqlite"));
        break;
    }
    return site;
}

namespace {

// ---- SQLite: a file, made by the first connection.

class TSqliteFile : public TDbServer {
public:
    TSqliteFile() : TDbServer(TDbEngine::SQLite) {}

protected:
    QStringList Programs() const override { return {}; }
    bool StartOn(int) override {
        // The connection closes on return, while the file stays in the folder for the tests to
        // open through Site().
        TDirectConnection connection(Site());
        // An empty file is a database SQLite opens; the table makes it a real one.
        if (!connection.Open() ||
            !connection.Exec({QStringLiteral("CREATE TABLE corvel_probe (id INTEGER)"),
                              QStringLiteral("DROP TABLE corvel_probe")})) {
            FError = connection.Error();
            return false;
        }
        return true;
    }
};

// ---- MariaDB

class TMariaDbServer : public TDbServer {
public:
    TMariaDbServer() : TDbServer(TDbEngine::MySql) {}

protected:
    QStringList Programs() const override {
        return {QStringLiteral("mariadb-install-db"), QStringLiteral("mariadbd")};
    }

    bool StartOn(int Port) override {
        const QString data = File(QStringLiteral("data"));
        const QString socket = File(QStringLiteral("mysqld.sock"));
        // Small logs and buffers: the test data is small, and a server starts faster with them.
        // Temporary tables in the server's own folder: the installer's bootstrap server would
        // otherwise share /tmp, and its file names, with other servers starting at once.
        const QStringList common = {
            QStringLiteral("--innodb-log-file-size=4M"),
            QStringLiteral("--innodb-buffer-pool-size=32M"),
            QStringLiteral("--tmpdir=") + Folder(),
        };
        // Creates the system tables in the data folder. With the "normal" method root gets an
        // ordinary account with an empty password, which the login below relies on.
        if (!Run(QStringLiteral("mariadb-install-db"),
                 QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                             QStringLiteral("--user=root"),
                             QStringLiteral("--auth-root-authentication-method=normal"),
                             QStringLiteral("--skip-test-db"),
                             QStringLiteral("--skip-name-resolve")} +
                     common))
            return false;
        // Flushing the log lazily and leaving out the doublewrite buffer give up crash recovery,
        // which costs nothing here as Stop() deletes the data. Without name lookup, clients are
        // matched by address, so a TCP client counts as 127.0.0.1.
        const QStringList args =
            QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--user=root"),
                        QStringLiteral("--datadir=") + data, QStringLiteral("--socket=") + socket,
                        QStringLiteral("--pid-file=") + File(QStringLiteral("mysqld.pid")),
                        QStringLiteral("--bind-address=127.0.0.1"),
                        QStringLiteral("--port=%1").arg(Port),
                        QStringLiteral("--skip-name-resolve"),
                        QStringLiteral("--character-set-server=utf8mb4"),
                        QStringLiteral("--collation-server=utf8mb4_unicode_ci"),
                        QStringLiteral("--skip-log-bin"),
                        // Many servers at once on one machine: the kernel's asynchronous I/O
                        // contexts are few.
                        QStringLiteral("--innodb-use-native-aio=0"),
                        QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
                        QStringLiteral("--innodb-doublewrite=0")} +
            common;
        if (!Launch(QStringLiteral("/usr/sbin/mariadbd"), args))
            return false;
        // Root logs in over the socket without a password; it makes the test user.
        TSqlSite root;
        // Host and port stay empty, so the client library connects through the socket given in the
        // options.
        root.DbType = dbtMySql;
        root.Username = QStringLiteral("root");
        root.Database = QStringLiteral("mysql");
        const QString options = QStringLiteral("UNIX_SOCKET=") + socket;
        if (!WaitForLogin(root, options))
            return false;
        TDirectConnection connection(root, options);
        const QString user = QString::fromLatin1(TestUser);
        // The host '%' lets the user in from every address. In the QString template this percent
        // sign is followed by a quote, not a digit, so arg() leaves it alone.
        if (!connection.Open() ||
            !connection.Exec({QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'")
                                  .arg(user, QString::fromLatin1(TestPassword)),
                              QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO '%1'@'%'").arg(user),
                              QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 "
                                             "COLLATE utf8mb4_unicode_ci")
                                  .arg(QString::fromLatin1(TestDatabase))})) {
            FError = connection.Error();
            return false;
        }
        // Logs in once more, now over TCP as the test user, to prove the account, the port and the
        // database that the tests will use.
        return WaitForLogin(Site());
    }
};

// ---- PostgreSQL

class TPostgreSqlServer : public TDbServer {
public:
    TPostgreSqlServer() : TDbServer(TDbEngine::PostgreSql) {
        // Fast shutdown: the backends are told to end, nothing waits for clients.
        D->StopSignal = SIGINT;
        // Immediate shutdown when the test program dies: still removes the shared memory.
        D->DeathSignal = SIGQUIT;
    }

protected:
    QStringList Programs() const override {
        return {PostgresBin + QStringLiteral("initdb"), PostgresBin + QStringLiteral("postgres")};
    }

    bool StartOn(int Port) override {
        uid_t uid;
        gid_t gid;
        if (!PostgresIds(uid, gid)) {
            FError = QStringLiteral("there is no system user \"postgres\"");
            return false;
        }
        // initdb and postgres refuse root: the folder becomes theirs.
        const QString pwfile = File(QStringLiteral("pwfile"));
        // QTemporaryDir makes the folder accessible to its owner only, so without the change of
        // owner the user postgres could not even enter it. initdb takes the password from the
        // first line of the file.
        if (!WriteFile(pwfile, QByteArray(TestPassword) + '\n') ||
            ::chown(QFile::encodeName(Folder()).constData(), uid, gid) != 0 ||
            ::chown(QFile::encodeName(pwfile).constData(), uid, gid) != 0) {
            FError = QStringLiteral("cannot hand %1 to the user postgres").arg(Folder());
            return false;
        }
        const QString data = File(QStringLiteral("data"));
        // initdb creates the data folder itself, running as postgres, so that folder needs no
        // change of owner. The test user becomes the superuser of the new cluster.
        if (!Run(PostgresBin + QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QString::fromLatin1(TestUser),
                  QStringLiteral("--pwfile=") + pwfile, QStringLiteral("-A"),
                  QStringLiteral("scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync"),
                  QStringLiteral("--no-instructions")},
                 {}, true))
            return false;
        // In the foreground, not through pg_ctl: the server stays our child, in our group.
        if (!Launch(PostgresBin + QStringLiteral("postgres"),
                    {QStringLiteral("-D"), data, QStringLiteral("-p"), QString::number(Port),
                     QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
                     QStringLiteral("-c"), QStringLiteral("unix_socket_directories=") + Folder(),
                     QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                     QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
                     QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
                     QStringLiteral("shared_buffers=16MB"), QStringLiteral("-c"),
                     QStringLiteral("max_connections=20")},
                    {}, true))
            return false;
        // The test database does not exist yet, so the first login goes to "postgres", the
        // database initdb makes.
        TSqlSite admin = Site();
        admin.Database = QStringLiteral("postgres");
        if (!WaitForLogin(admin))
            return false;
        TDirectConnection connection(admin);
        // template0 may be copied with another encoding than the cluster's. The name is not
        // quoted, so PostgreSQL folds it to lower case: TestDatabase must be in lower case, or
        // Site() would name a database that does not exist.
        if (!connection.Open() ||
            !connection.Exec({QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' "
                                             "TEMPLATE template0")
                                  .arg(QString::fromLatin1(TestDatabase))})) {
            FError = connection.Error();
            return false;
        }
        return WaitForLogin(Site());
    }
};

// ---- Firebird 3

class TFirebirdServer : public TDbServer {
public:
    TFirebirdServer() : TDbServer(TDbEngine::Firebird) {}

protected:
    // The last two entries are data files, not programs; Missing() only asks that they exist.
    QStringList Programs() const override {
        return {QStringLiteral("/usr/sbin/firebird"), QStringLiteral("isql-fb"), FirebirdSecurityDb,
                FirebirdLib + QStringLiteral("/firebird.msg")};
    }

    bool StartOn(int Port) override {
        // The root folder the server and embedded isql-fb read through FIREBIRD: our
        // configuration and security database, the package's messages, plug-ins and
        // character sets.
        QDir root(Folder());
        root.mkdir(QStringLiteral("lock"));
        root.mkdir(QStringLiteral("tmp"));
        for (const QString& name :
             {QStringLiteral("firebird.msg"), QStringLiteral("intl"), QStringLiteral("plugins"),
              QStringLiteral("UDF"), QStringLiteral("lib")})
            QFile::link(FirebirdLib + QLatin1Char('/') + name, File(name));
        const QString security = File(QStringLiteral("security3.fdb"));
        // QFile::copy() refuses to overwrite, so a file already at the target has to go first.
        QFile::remove(security);
        if (!QFile::copy(FirebirdSecurityDb, security)) {
            FError = QStringLiteral("cannot copy %1").arg(FirebirdSecurityDb);
            return false;
        }
        // A copy takes over the permissions of the original. Owner write access is set explicitly
        // because the setup script stores SYSDBA's account in this file.
        QFile::setPermissions(security, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray config = QStringLiteral("RemoteServicePort = %1\n"
                                                 "RemoteBindAddress = 127.0.0.1\n"
                                                 "SecurityDatabase = %2\n"
                                                 "UdfAccess = None\n"
                                                 "ServerMode = Super\n")
                                      .arg(Port)
                                      .arg(security)
                                      .toUtf8();
        QFile plugins(QStringLiteral("/etc/firebird/3.0/plugins.conf"));
        // Where the package's plugins.conf cannot be read, an empty one is written in its place.
        const QByteArray pluginsConf =
            plugins.open(QIODevice::ReadOnly) ? plugins.readAll() : QByteArray();
        if (!WriteFile(File(QStringLiteral("firebird.conf")), config) ||
            !WriteFile(File(QStringLiteral("databases.conf")), QByteArray()) ||
            !WriteFile(File(QStringLiteral("plugins.conf")), pluginsConf)) {
            FError = QStringLiteral("cannot write the Firebird configuration");
            return false;
        }
        // isql-fb and the server get the same variables, so both use this folder's configuration
        // and security database instead of the system's.
        const QStringList env = {QStringLiteral("FIREBIRD=") + Folder(),
                                 QStringLiteral("FIREBIRD_LOCK=") + File(QStringLiteral("lock")),
                                 QStringLiteral("FIREBIRD_TMP=") + File(QStringLiteral("tmp")),
                                 QStringLiteral("FIREBIRD_MSG=") + Folder()};
        // Embedded, before the server holds the files: SYSDBA's password, then the database.
        const QString script =
            QStringLiteral("CONNECT '%1' USER 'SYSDBA';\n"
                           "CREATE OR ALTER USER SYSDBA PASSWORD '%2';\n"
                           "COMMIT;\n"
                           "CREATE DATABASE '%3' USER 'SYSDBA' PAGE_SIZE 8192 "
                           "DEFAULT CHARACTER SET UTF8;\n"
                           "COMMIT;\n")
                .arg(security, QString::fromLatin1(TestPassword), Site().Database);
        // With -b isql-fb stops at the first failing statement and reports it by its exit code,
        // which Run() checks. Without it the script would run on past an error.
        if (!WriteFile(File(QStringLiteral("setup.sql")), script.toUtf8()) ||
            !Run(QStringLiteral("isql-fb"),
                 {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"),
                  File(QStringLiteral("setup.sql"))},
                 env))
            return false;
        // No arguments are needed: port, address and security database come from the firebird.conf
        // written above.
        if (!Launch(QStringLiteral("/usr/sbin/firebird"), {}, env))
            return false;
        return WaitForLogin(Site());
    }
};

} // namespace

// The caller owns the result, which is not started yet. MSSQL has no server class here, so callers
// must expect a null pointer.
std::unique_ptr<TDbServer> MakeDbServer(TDbEngine Engine) {
    switch (Engine) {
    case TDbEngine::SQLite:
        return std::make_unique<TSqliteFile>();
    case TDbEngine::MySql:
        return std::make_unique<TMariaDbServer>();
    case TDbEngine::PostgreSql:
        return std::make_unique<TPostgreSqlServer>();
    case TDbEngine::Firebird:
        return std::make_unique<TFirebirdServer>();
    case TDbEngine::MSSql:
        break;
    }
    return nullptr;
}

// ---- TDirectConnection

TDirectConnection::TDirectConnection(const TSqlSite& Site, const QString& Options)
    : FName(QStringLiteral("corvel-direct-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    const TDbEngine engine = EngineOfType(Site.DbType);
    // The random part of the name lets many connections exist side by side; addDatabase() with a
    // name in use would replace that connection. Nothing is opened until Open(), Exec() or
    // Column().
    FDb = QSqlDatabase::addDatabase(DriverOf(engine), FName);
    FDb.setHostName(Site.Host);
    // Without a port the driver uses its own default.
    if (!Site.Port.isEmpty())
        FDb.setPort(Site.Port.toInt());
    FDb.setUserName(Site.Username);
    FDb.setPassword(Site.Password);
    FDb.setDatabaseName(Site.Database);
    QString options = Options;
    // Makes the client talk UTF-8 unless the caller chose a character set: "X=1" becomes
    // "ISC_DPB_LC_CTYPE=UTF8;X=1".
    if (engine == TDbEngine::Firebird && !options.contains(QStringLiteral("ISC_DPB_LC_CTYPE")))
        options = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8") +
                  (options.isEmpty() ? QString() : QLatin1Char(';') + options);
    // Limits a connection attempt to 10 seconds, so that WaitForLogin() gets back to its own
    // checks. "UNIX_SOCKET=/p" becomes "UNIX_SOCKET=/p;MYSQL_OPT_CONNECT_TIMEOUT=10".
    if (engine == TDbEngine::MySql || engine == TDbEngine::PostgreSql) {
        const QString timeout = engine == TDbEngine::MySql
                                    ? QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10")
                                    : QStringLiteral("connect_timeout=10");
        options = options.isEmpty() ? timeout : options + QLatin1Char(';') + timeout;
    }
    FDb.setConnectOptions(options);
}

TDirectConnection::~TDirectConnection() {
    FDb.close();
    // Our handle must let go of the connection before removeDatabase(), which otherwise warns that
    // it is still in use.
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

bool TDirectConnection::Open() {
    // An open connection is reused, so Exec() and Column() can call this every time.
    if (FDb.isOpen())
        return true;
    if (FDb.open())
        return true;
    FError = FDb.lastError().text();
    return false;
}

bool TDirectConnection::Exec(const QStringList& Statements) {
    if (!Open())
        return false;
    // Stops at the first failure. No transaction is started here, so earlier statements of the
    // list are not rolled back.
    for (const QString& statement : Statements) {
        QSqlQuery query(FDb);
        if (!query.exec(statement)) {
            FError = QStringLiteral("%1: %2").arg(statement, query.lastError().text());
            return false;
        }
    }
    return true;
}

QStringList TDirectConnection::Column(const QString& Sql) {
    // Gives the first column of each row as text, with NULL as an empty string. An empty list can
    // mean no rows as well as a failure; a failure sets FError.
    QStringList values;
    if (!Open())
        return values;
    QSqlQuery query(FDb);
    if (!query.exec(Sql)) {
        FError = QStringLiteral("%1: %2").arg(Sql, query.lastError().text());
        return values;
    }
    while (query.next())
        values << query.value(0).toString();
    return values;
}

// ---- FillTable

bool FillTable(QSqlDatabase& Db, TDbEngine Engine, const QString& Table, qint64 Rows,
               QString* Error) {
    // Row i holds i, 'name i', i * 1.5, a date and 'note i', the same on each engine. Row 3 gets
    // 4.5 and 2020-01-04. The date offset is i modulo 3650, so row 3650 is back at 2020-01-01.
    const QString table = QuoteName(Engine, Table);
    QStringList columns;
    for (const char* name : {"id", "name", "amount", "created", "note"})
        columns << QuoteName(Engine, QString::fromLatin1(name));
    const QString doubleType = Engine == TDbEngine::SQLite || Engine == TDbEngine::MySql
                                   ? QStringLiteral("DOUBLE")
                                   : QStringLiteral("DOUBLE PRECISION");
    const QString create =
        QStringLiteral("CREATE TABLE %1 (%2 INTEGER NOT NULL PRIMARY KEY, "
                       "%3 VARCHAR(40), %4 %5, %6 DATE, %7 VARCHAR(100))")
            .arg(table, columns[0], columns[1], columns[2], doubleType, columns[3], columns[4]);
    const QString list = columns.join(QStringLiteral(", "));
    const QString n = QString::number(Rows);
    QString fill;
    // The space in "% 3650" matters: arg() would read "%3650" as a place marker and put a value
    // there.
    switch (Engine) {
    case TDbEngine::SQLite:
        fill = QStringLiteral("INSERT INTO %1 (%2) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                              "SELECT i + 1 FROM n WHERE i < %3) SELECT i, 'name ' || i, "
                              "i * 1.5, date('2020-01-01', '+' || (i % 3650) || ' days'), "
                              "'note ' || i FROM n")
                   .arg(table, list, n);
        break;
    case TDbEngine::MySql:
        // The sequence engine's virtual tables: seq_1_to_N.
        fill = QStringLiteral("INSERT INTO %1 (%2) SELECT seq, CONCAT('name ', seq), seq * 1.5, "
                              "'2020-01-01' + INTERVAL (seq % 3650) DAY, CONCAT('note ', seq) "
                              "FROM seq_1_to_%3")
                   .arg(table, list, n);
        break;
    // The cast is needed because a date takes only an integer in an addition, and
    // generate_series() yields bigint for large limits.
    case TDbEngine::PostgreSql:
        fill = QStringLiteral("INSERT INTO %1 (%2) SELECT g, 'name ' || g, g * 1.5, "
                              "DATE '2020-01-01' + (g % 3650)::int, 'note ' || g "
                              "FROM generate_series(1, %3) AS g")
                   .arg(table, list, n);
        break;
    // The whole block is one statement, semicolons included. It has to go through exec() with the
    // text, as below; prepare() would take :i for a placeholder to bind.
    case TDbEngine::Firebird:
        // Recursive queries stop at a depth of 1,024 here: a loop on the server.
        fill = QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN "
                              "WHILE (i <= %3) DO BEGIN "
                              "INSERT INTO %1 (%2) VALUES (:i, 'name ' || :i, :i * 1.5, "
                              "DATEADD(MOD(:i, 3650) DAY TO DATE '2020-01-01'), 'note ' || :i); "
                              "i = i + 1; END END")
                   .arg(table, list, n);
        break;
    case TDbEngine::MSSql:
        // Leaves before a statement has run, so no table is created.
        if (Error)
            *Error = QStringLiteral("no MSSQL server here");
        return false;
    }
    for (const QString& statement : {create, fill}) {
        // With no rows asked for, the table is created and left empty. The fill must be skipped,
        // as SQLite's recursive query gives its first row, 1, before it looks at the limit.
        if (statement == fill && Rows <= 0)
            break;
        QSqlQuery query(Db);
        if (!query.exec(statement)) {
            // Error may be null when the caller needs only the result. If the fill fails, the
            // table made before it is not dropped here.
            if (Error)
                *Error = QStringLiteral("%1: %2").arg(statement, query.lastError().text());
            return false;
        }
    }
    return true;
}

} // namespace dbservers
