#pragma once
// Private database servers for the database explorer's slow tests and benchmarks. Each one is
// started by the test itself in a temporary folder, listens on 127.0.0.1 only, on a port that
// was free a moment before, and has a user that logs in with a password and an empty UTF-8 test
// database:
//   MariaDB     mariadb-install-db makes the data folder, mariadbd runs as root; the test user
//               and database are made over the server's socket as root.
//   PostgreSQL  initdb (the test user is its superuser, scram-sha-256 for every login) and
//               postgres in the foreground, both as the system user "postgres", which they need.
//   Firebird 3  a root folder of its own (FIREBIRD, FIREBIRD_LOCK) with our firebird.conf and a
//               copy of the security database; SYSDBA's password is set and the database made by
//               embedded isql-fb, then the server binary runs in the foreground as root.
//   SQLite      a database file in the folder; nothing runs.
// Every server runs in a process group of its own, asked to die with the test program (parent
// death signal); Stop() and the destructor end that group and remove the folder, and a later
// start removes the folders of test programs that are gone.
//
// Start() returns false with Error(); Missing() says beforehand what this machine lacks (a
// program, the system user "postgres", root, Qt's driver), so a test can skip with that reason.
#include "database/sqlsites.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

namespace dbservers {

// The login and database every server is made with. Firebird's login is SYSDBA with this
// password; its database is a file in the server's folder.
inline constexpr const char* TestUser = "corvel";
inline constexpr const char* TestPassword = "Pw-db-2718";
inline constexpr const char* TestDatabase = "corvel_test";

// A port nobody listens on now on 127.0.0.1 (bound to port 0, then released).
int FreePort();
// Removes the server folders of test programs that are gone (they died before they could; their
// servers died with them). Every start does it first.
void RemoveStaleFolders();

class TDbServer {
public:
    virtual ~TDbServer();
    TDbServer(const TDbServer&) = delete;
    TDbServer& operator=(const TDbServer&) = delete;

    TDbEngine Engine() const { return FEngine; }
    // The engine's name as the tests print it: "SQLite", "MariaDB", "PostgreSQL", "Firebird".
    QString EngineName() const;
    // Empty when this machine can run the server; otherwise what is missing.
    QString Missing() const;
    // Makes the folder, starts the server and waits until the test user can log in to the
    // test database (a port taken meanwhile by someone else is tried again with another).
    bool Start();
    // Ends the server's process group and removes the folder. Safe to call twice.
    void Stop();
    bool IsRunning() const;
    QString Error() const { return FError; }

    // The connection to the test database as the test user (the Name is the engine's name).
    TSqlSite Site() const;
    int Port() const { return FPort; }
    QString Folder() const;
    // The process id of the server (0 when it is not running); its process group has the same.
    qint64 ProcessId() const;
    // The end of what the server wrote to its log, for failure messages.
    QString LogTail() const;

protected:
    explicit TDbServer(TDbEngine Engine);
    struct TImpl;
    std::unique_ptr<TImpl> D;
    TDbEngine FEngine;
    int FPort = 0;
    QString FError;

    virtual QStringList Programs() const = 0;
    // One attempt on Port: the folder is empty and fresh.
    virtual bool StartOn(int Port) = 0;
    QString File(const QString& Name) const;
    // Starts the server program in its group; output goes to the log file.
    bool Launch(const QString& Program, const QStringList& Args,
                const QStringList& Environment = {}, bool AsPostgres = false);
    // Runs a helper program to its end; false with its output in FError.
    bool Run(const QString& Program, const QStringList& Args, const QStringList& Environment = {},
             bool AsPostgres = false);
    // Waits until Site (or the given login) opens, or the server has ended.
    bool WaitForLogin(const TSqlSite& Login, const QString& Options = {});
};

// A server of the engine (TDbEngine::MSSql has none and gives nullptr), not yet started.
std::unique_ptr<TDbServer> MakeDbServer(TDbEngine Engine);

// A Qt SQL connection of its own (a unique connection name) to a site, closed and removed with
// this object. The tests' way to the servers beside the program's worker.
class TDirectConnection {
public:
    explicit TDirectConnection(const TSqlSite& Site, const QString& Options = {});
    ~TDirectConnection();
    TDirectConnection(const TDirectConnection&) = delete;
    TDirectConnection& operator=(const TDirectConnection&) = delete;

    bool Open();
    QSqlDatabase& Db() { return FDb; }
    // Runs the statements in order; false at the first failure, with Error().
    bool Exec(const QStringList& Statements);
    // The first column of every row of Sql; empty with Error() on failure.
    QStringList Column(const QString& Sql);
    QString Error() const { return FError; }

private:
    QString FName;
    QSqlDatabase FDb;
    QString FError;
};

// The Qt SQL driver of an engine ("QMYSQL", "QPSQL", "QIBASE", "QSQLITE", "QODBC").
QString DriverOf(TDbEngine Engine);
// A name quoted as the engine quotes identifiers.
QString QuoteName(TDbEngine Engine, const QString& Name);

// Makes Table (its name kept as given, in any case) with five columns "id" (integer key),
// "name" (up to 40 characters), "amount" (double), "created" (date) and "note" (up to 100
// characters), and fills it with Rows rows that the server makes itself (a sequence, a series,
// a recursive query or a loop), so that a million rows take seconds. Row i has id i and name
// "name i". False with Error on failure.
bool FillTable(QSqlDatabase& Db, TDbEngine Engine, const QString& Table, qint64 Rows,
               QString* Error = nullptr);

} // namespace dbservers
