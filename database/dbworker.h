#pragma once
// Database work off the UI thread. A TDbWorker owns one thread with its own QSqlDatabase:
// connecting, the explorer's tree loads and queries run there, each request answered by a
// signal on the thread that made the worker. Rows of a result arrive in batches, each batch
// asked for by the caller (the grid asks as the user scrolls).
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
// How long connecting may take before it fails, in seconds.
inline constexpr int DbConnectTimeoutSeconds = 10;
// Text and binary large objects are shown cut to this many characters, followed by "...".
inline constexpr int DbBlobDisplayChars = 150;

class TDbWorker : public QObject {
    Q_OBJECT
public:
    explicit TDbWorker(QObject* Parent = nullptr);
    // Stops the thread; a request under way is abandoned (its connection closed).
    ~TDbWorker() override;

    // Tree loads, each on a connection of its own opened and closed for it. The names come
    // trimmed; databases and tables sorted, fields in the table's order. Answered by
    // NamesLoaded or Failed.
    int LoadDatabases(const TSqlSite& Site);
    int LoadTables(const TSqlSite& Site, const QString& Database);
    int LoadFields(const TSqlSite& Site, const QString& Database, const QString& Table);

    // Runs Sql on a connection opened again for Site (an earlier one is closed). Answered by
    // QueryDone (then, for a statement that returned rows, RowsArrived as FetchRows asks) or
    // Failed.
    int RunQuery(const TSqlSite& Site, const QString& Sql);
    // The next Count rows of the current result.
    void FetchRows(int Request, int Count);
    // Closes the connection of the queries.
    void Disconnect();

signals:
    void NamesLoaded(int Request, const QStringList& Names);
    // Connection: true when the request failed while connecting.
    void Failed(int Request, const QString& Message, bool Connection);
    // HasRows: the statement returned a result set with these Columns; else RowsAffected.
    void QueryDone(int Request, bool HasRows, const QStringList& Columns, qint64 RowsAffected);
    // Values as the grid shows them (blobs cut); AtEnd when no row follows.
    void RowsArrived(int Request, const QList<QStringList>& Rows, bool AtEnd);

private:
    struct TImpl;
    std::unique_ptr<TImpl> D;
};
