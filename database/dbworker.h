#pragma once
// Database work off the UI thread. A TDbWorker owns one thread with its own QSqlDatabase
// connections (each under a name of its own): connecting, the explorer's tree loads and queries
// run there one after the other, each request answered by a signal on the main thread, where
// workers are made. Rows of a result arrive in batches, each batch asked for by the caller (the
// grid asks as the user scrolls), every value already turned into the text the grid shows (binary
// values as UTF-8 text when they are valid UTF-8, else byte by byte with control bytes as ".").
//
// Connecting: a kind other than MySQL without a database fails silently (Failed with an empty
// message); a driver that is not installed fails with MissingDriverMessage; MySQL without a
// database connects without a default database. A tree load never creates a SQLite file that
// is not there (it opens the file read-only); a query may, as SQLite does.
#include "database/sqlsites.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// The Qt SQL driver a kind needs ("QMYSQL", "QPSQL", "QIBASE", "QODBC", "QSQLITE").
QString QtSqlDriverName(TDbType Type);
// The message for a driver that is not installed, naming the Debian package that brings it.
QString MissingDriverMessage(TDbType Type);
// The ODBC connection string of a Microsoft SQL Server connection through FreeTDS, with the user
// name and password in it; a value holding ";", "{", "}", "=" or blanks at its ends is put in
// braces (a "}" in it doubled), as ODBC reads such values.
QString MSSqlConnectionString(const TSqlSite& Site);
// How long connecting may take before it fails, in seconds (Firebird's client has no such
// setting: there the system's own TCP time-outs apply).
inline constexpr int DbConnectTimeoutSeconds = 10;
// Text and binary large objects are shown cut to this many characters, followed by "...". Large
// objects are every binary value, and the text of columns whose type the driver names as one
// (MySQL's BLOB, TEXT and JSON types, PostgreSQL's text, bytea, json and xml, Firebird's BLOB,
// ODBC's long types); SQLite declares no lengths, so there every text counts. A cut never
// splits a surrogate pair (the text then ends one character earlier).
inline constexpr int DbBlobDisplayChars = 150;
// How a NULL value is shown, so that it differs from an empty text.
inline constexpr const char* DbNullText = "(null)";
// How long the destructor waits for the thread to end. A thread still in a driver call then (a
// connect to a host that does not answer) is left to end on its own: it drops the request,
// closes its connection and frees what it holds when the call comes back. When the application
// object goes, such threads get twice this time before they are left to the end of the process
// (and stopped, should their call come back after that, before they touch Qt's SQL data).
inline constexpr int DbWorkerStopWaitMs = 1000;
// Put after the driver's message when a statement found the connection lost.
inline constexpr const char* LostConnectionNote =
    "The connection to the database was lost; the next query opens a new one.";

class TDbWorker : public QObject {
    Q_OBJECT
public:
    explicit TDbWorker(QObject* Parent = nullptr);
    // Stops the thread; a request under way is abandoned (its connection closed).
    ~TDbWorker() override;

    // Tree loads, each on a connection of its own opened and closed for it. The names come
    // trimmed; databases and tables sorted (without regard to case), fields in the table's
    // order. Answered by NamesLoaded or Failed.
    int LoadDatabases(const TSqlSite& Site);
    int LoadTables(const TSqlSite& Site, const QString& Database);
    int LoadFields(const TSqlSite& Site, const QString& Database, const QString& Table);

    // Runs Sql on the worker's connection of the queries, which stays open from one query to
    // the next, so that variables, settings and transactions carry over. It is opened for the
    // first query, again when Site differs from the one it was opened for, and again after a
    // statement found it lost (the server closed it or went away): that statement fails with
    // the driver's message and LostConnectionNote after it, and the query after it opens a new
    // connection. Answered by QueryDone (then, for a statement that returned rows,
    // RowsArrived as FetchRows asks), Failed or Stopped.
    int RunQuery(const TSqlSite& Site, const QString& Sql);
    // The next Count rows of the current result.
    void FetchRows(int Request, int Count);
    // Stops the statement of Request, whether it still runs or its rows are being read; the
    // connection stays open. MySQL and MariaDB are sent KILL QUERY and PostgreSQL a cancel,
    // both through a second connection of their own (the first is busy), SQLite is
    // interrupted. A statement that ends because of it is answered by Stopped; one that ended
    // before, as it would have been. Nothing happens for a request that is not running.
    void Stop(int Request);
    // Whether Stop works on connections of this kind (Firebird and SQL Server: not).
    static bool CanStop(TDbType Type);
    // Closes the connection of the queries.
    void Disconnect();

signals:
    void NamesLoaded(int Request, const QStringList& Names);
    // Connection: true when the request failed while connecting.
    void Failed(int Request, const QString& Message, bool Connection);
    // HasRows: the statement produced a result set with these Columns (whatever its words);
    // else RowsAffected (-1 when the driver cannot tell).
    void QueryDone(int Request, bool HasRows, const QStringList& Columns, qint64 RowsAffected);
    // Values as the grid shows them (large objects cut, NULL as DbNullText); AtEnd when no row
    // follows. A FetchRows for a request that is no longer the current query gets no answer.
    void RowsArrived(int Request, const QList<QStringList>& Rows, bool AtEnd);
    // The statement of Request (or the reading of its rows) was stopped by Stop.
    void Stopped(int Request);
    // The server could not be asked to stop the statement of Request (the second connection
    // failed); the statement runs on.
    void StopFailed(int Request, const QString& Message);

private:
    struct TImpl;
    std::unique_ptr<TImpl> D;
};
