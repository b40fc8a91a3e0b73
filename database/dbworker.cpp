#include "database/dbworker.h"

#include "foundation/sysprocs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

QString QtSqlDriverName(TDbType Type) {
    switch (DbEngine(Type)) {
    case TDbEngine::PostgreSql:
        return QStringLiteral("QPSQL");
    case TDbEngine::Firebird:
        return QStringLiteral("QIBASE");
    case TDbEngine::MSSql:
        return QStringLiteral("QODBC");
    case TDbEngine::SQLite:
        return QStringLiteral("QSQLITE");
    case TDbEngine::MySql:
        break;
    }
    return QStringLiteral("QMYSQL");
}

QString MissingDriverMessage(TDbType Type) {
    QString kind;
    QString packages;
    switch (DbEngine(Type)) {
    case TDbEngine::MySql:
        kind = QStringLiteral("MySQL");
        packages = QStringLiteral("the Debian package libqt6sql6-mysql");
        break;
    case TDbEngine::PostgreSql:
        kind = QStringLiteral("PostgreSQL");
        packages = QStringLiteral("the Debian package libqt6sql6-psql");
        break;
    case TDbEngine::Firebird:
        kind = QStringLiteral("Firebird");
        packages = QStringLiteral("the Debian package libqt6sql6-ibase");
        break;
    case TDbEngine::MSSql:
        kind = QStringLiteral("Microsoft SQL Server");
        packages = QStringLiteral("the Debian packages libqt6sql6-odbc and tdsodbc");
        break;
    case TDbEngine::SQLite:
        kind = QStringLiteral("SQLite");
        packages = QStringLiteral("the Debian package libqt6sql6-sqlite");
        break;
    }
    return QStringLiteral("The database driver %1 for %2 is not installed. Install %3.")
        .arg(QtSqlDriverName(Type), kind, packages);
}

namespace {

QString OdbcValue(const QString& Value) {
    const bool braces = Value.contains(u';') || Value.contains(u'{') || Value.contains(u'}') ||
                        Value.contains(u'=') ||
                        (!Value.isEmpty() && (Value.front().isSpace() || Value.back().isSpace()));
    if (!braces)
        return Value;
    QString inner = Value;
    inner.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

} // namespace

QString MSSqlConnectionString(const TSqlSite& Site) {
    QStringList parts{QStringLiteral("DRIVER={FreeTDS}"),
                      QStringLiteral("SERVER=") + OdbcValue(Site.Host.trimmed())};
    if (!Site.Port.trimmed().isEmpty())
        parts << QStringLiteral("PORT=") + OdbcValue(Site.Port.trimmed());
    parts << QStringLiteral("DATABASE=") + OdbcValue(Site.Database)
          << QStringLiteral("UID=") + OdbcValue(Site.Username)
          << QStringLiteral("PWD=") + OdbcValue(Site.Password) << QStringLiteral("TDS_Version=7.4")
          << QStringLiteral("ClientCharset=UTF-8");
    return parts.join(u';');
}

namespace {

// Each connection of every worker has a name of its own in Qt's list of connections.
std::atomic<int> DbConnectionSerial{0};

QString SqlErrorText(const QSqlError& Error) {
    const QString database = Error.databaseText().trimmed();
    if (!database.isEmpty())
        return database;
    const QString driver = Error.driverText().trimmed();
    return driver.isEmpty() ? QStringLiteral("Unknown database error.") : driver;
}

// Whether a statement's error says that the connection itself is gone, so that the next query
// must open a new one.
bool ConnectionLost(TDbEngine Engine, const QSqlError& Error) {
    const QString code = Error.nativeErrorCode();
    switch (Engine) {
    case TDbEngine::MySql: {
        // The client's "server has gone away", "lost connection" (twice), the server's "shutdown
        // in progress", "connection was killed" and "disconnected for inactivity".
        static const QStringList lost{QStringLiteral("2006"), QStringLiteral("2013"),
                                      QStringLiteral("2055"), QStringLiteral("1053"),
                                      QStringLiteral("1927"), QStringLiteral("4031")};
        return lost.contains(code);
    }
    case TDbEngine::PostgreSql:
        // The server's errors carry a SQLSTATE; the client library's own (no code) come from a
        // connection it lost. Class 08 is the connection's, 57P01 to 57P05 end the session.
        return code.isEmpty() || code.startsWith(QStringLiteral("08")) ||
               code.startsWith(QStringLiteral("57P0"));
    case TDbEngine::Firebird:
    case TDbEngine::MSSql:
        // Their drivers do not tell a lost connection from a failed statement here: after a
        // failure the next query opens a new connection, as it always did.
        return true;
    case TDbEngine::SQLite:
        break;
    }
    return false;
}

void SortNames(QStringList& Names) {
    std::sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
        const int folded = A.compare(B, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : A < B;
    });
}

QString CutLargeText(const QString& Text) {
    if (Text.size() <= DbBlobDisplayChars)
        return Text;
    qsizetype end = DbBlobDisplayChars;
    if (Text.at(end - 1).isHighSurrogate())
        --end;
    return Text.left(end) + QStringLiteral("...");
}

// Binary values: UTF-8 text when they are that, else one character per byte; control bytes
// (other than tab and line breaks) become "." so that the grid shows no garbage.
QString BinaryText(const QByteArray& Bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(Bytes);
    if (decoder.hasError())
        text = QString::fromLatin1(Bytes);
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u < 0xA0))
            c = u'.';
    }
    return text;
}

// Texts handed to the main thread get data of their own: a text the driver still shares (its
// cache, its record) would otherwise be freed by whichever thread lets go of it last, and the
// thread sanitizer cannot follow Qt's reference counts across that hand-over.
QString Unshared(QString Text) {
    if (Text.isDetached())
        return Text;
    return QString(Text.constData(), Text.size());
}

QStringList Unshared(QStringList Texts) {
    for (QString& text : Texts)
        text = Unshared(std::move(text));
    return Texts;
}

// Whether the driver names the column's type as a large object (see DbBlobDisplayChars).
bool IsLargeObjectColumn(TDbEngine Engine, const QSqlField& Field) {
    if (Field.metaType().id() == QMetaType::QByteArray)
        return true;
    const int type = Field.typeID();
    switch (Engine) {
    case TDbEngine::SQLite:
        return true;
    case TDbEngine::MySql:
        // MYSQL_TYPE_JSON, _TINY_BLOB, _MEDIUM_BLOB, _LONG_BLOB, _BLOB (TEXT columns too).
        return type == 245 || (type >= 249 && type <= 252);
    case TDbEngine::PostgreSql:
        // The type oids of bytea, text, json, xml and jsonb.
        return type == 17 || type == 25 || type == 114 || type == 142 || type == 3802;
    case TDbEngine::Firebird:
        // SQL_BLOB, with or without its "may be NULL" bit.
        return (type & ~1) == 520;
    case TDbEngine::MSSql:
        // SQL_LONGVARCHAR, SQL_LONGVARBINARY, SQL_WLONGVARCHAR.
        return type == -1 || type == -4 || type == -10;
    }
    return false;
}

QString DisplayText(const QVariant& Value, bool LargeObject) {
    if (Value.isNull())
        return QString::fromLatin1(DbNullText);
    switch (Value.metaType().id()) {
    case QMetaType::QByteArray:
        return CutLargeText(BinaryText(Value.toByteArray()));
    case QMetaType::QString:
        return LargeObject ? CutLargeText(Value.toString()) : Value.toString();
    case QMetaType::QDateTime: {
        const QDateTime moment = Value.toDateTime();
        return moment.toString(moment.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                    : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return Value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return Value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return Value.toString();
    }
}

} // namespace

// The worker's parts, in a namespace of their own so that the worker's data may hold them.
namespace DbWorkerParts {

// One connection of the thread, closed and taken out of Qt's list when it goes. Queries on it
// must be gone before.
class TConnection {
public:
    TConnection() : Name(QStringLiteral("corvel-db-%1").arg(++DbConnectionSerial)) {}
    ~TConnection() {
        if (!Added)
            return;
        Db.close();
        Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(Name);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // False with an empty Error for a connection without a database (nothing to report).
    bool Open(const TSqlSite& Site, bool TreeLoad, QString& Error) {
        const TDbEngine engine = DbEngine(Site.DbType);
        Error.clear();
        if (engine != TDbEngine::MySql && Site.Database.isEmpty())
            return false;
        const QString driver = QtSqlDriverName(Site.DbType);
        if (!QSqlDatabase::isDriverAvailable(driver)) {
            Error = MissingDriverMessage(Site.DbType);
            return false;
        }
        // Opening a SQLite file that is not there would make an empty one; browsing must not.
        if (engine == TDbEngine::SQLite && TreeLoad && !QFileInfo(Site.Database).isFile()) {
            Error = QStringLiteral("The database file %1 does not exist.").arg(Site.Database);
            return false;
        }
        Db = QSqlDatabase::addDatabase(driver, Name);
        Added = true;
        bool portOk = false;
        const int port = Site.Port.trimmed().toInt(&portOk);
        const QString timeout = QString::number(DbConnectTimeoutSeconds);
        switch (engine) {
        case TDbEngine::MySql:
        case TDbEngine::PostgreSql:
        case TDbEngine::Firebird:
            Db.setHostName(Site.Host.trimmed());
            if (portOk && port > 0)
                Db.setPort(port);
            // MySQL without a database connects without a default one: listing the
            // databases needs none, and a user may have no rights on any particular one.
            if (!Site.Database.isEmpty())
                Db.setDatabaseName(Site.Database);
            Db.setUserName(Site.Username);
            Db.setPassword(Site.Password);
            // The MySQL driver asks for utf8mb4 and the Firebird driver for UTF8 themselves.
            if (engine == TDbEngine::MySql)
                Db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=") + timeout);
            else if (engine == TDbEngine::PostgreSql)
                Db.setConnectOptions(QStringLiteral("connect_timeout=") + timeout +
                                     QStringLiteral(";client_encoding=UTF8"));
            break;
        case TDbEngine::MSSql:
            // The ODBC driver would append user name and password to the string unquoted.
            Db.setDatabaseName(MSSqlConnectionString(Site));
            Db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=") + timeout);
            break;
        case TDbEngine::SQLite:
            Db.setDatabaseName(Site.Database);
            Db.setConnectOptions(TreeLoad ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;"
                                                           "QSQLITE_OPEN_READONLY")
                                          : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            break;
        }
        if (!Db.open()) {
            Error = SqlErrorText(Db.lastError());
            return false;
        }
        return true;
    }

    const QString Name;
    QSqlDatabase Db;

private:
    bool Added = false;
};

class TDbSession;

// What the worker and its thread share. Owner is the worker while it lives; the worker clears
// it before it goes, and an answer that reaches the main thread after that is dropped.
struct TDbShared : std::enable_shared_from_this<TDbShared> {
    std::mutex Mutex;
    // Wakes the thread for a request or to stop, and the worker when the thread has finished.
    std::condition_variable Wake;
    std::deque<std::function<void(TDbSession&)>> Jobs;
    bool Stopping = false;
    bool Finished = false;
    // The worker went without waiting for the thread, which then ends on its own.
    bool Orphaned = false;
    TDbWorker* Owner = nullptr;
    std::atomic<bool> Abandoned{false};

    // Stopping a statement. StopMutex guards what Stop on the main thread reads: the request
    // the thread works on (Active, 0 between statements), the SQLite connection of the
    // queries, or for a server the site and the server's id of that connection; and the
    // stops still on their way over second connections, which the thread waits for before it
    // starts the next statement, so that none of them lands on a later one.
    std::mutex StopMutex;
    std::condition_variable StopsDone;
    std::atomic<int> Active{0};
    std::atomic<int> StopRequest{0};
    sqlite3* Sqlite = nullptr;
    TSqlSite ServerSite;
    QString ServerId;
    int StopsPending = 0;

    // Runs Emit on the main thread (where every worker lives), unless the worker is gone by
    // then.
    void Answer(std::function<void(TDbWorker*)> Emit) {
        {
            std::lock_guard lock(Mutex);
            if (!Owner)
                return;
        }
        RunOnMainThreadLater([self = shared_from_this(), Emit = std::move(Emit)] {
            TDbWorker* owner = nullptr;
            {
                std::lock_guard lock(self->Mutex);
                owner = self->Owner;
            }
            if (owner)
                Emit(owner);
        });
    }
};

// A thread whose worker went while a driver call was under way may come back from that call at
// any time, also while the program's statics are being destroyed. Such a thread holds this gate
// from its return to its end, and the end of the program takes it for good once the threads it
// waited for are done: a thread that comes back later stops at the gate. Never destroyed.
std::mutex& DbExitGate() {
    static auto* gate = new std::mutex;
    return *gate;
}

// The thread's side: the requests in order, the open query and its rows.
class TDbSession {
public:
    explicit TDbSession(TDbShared& Shared) : S(Shared) {}
    ~TDbSession() {
        CloseQuery();
        if (HoldsGate)
            DbExitGate().unlock();
    }

    void LoadDatabases(int Request, const TSqlSite& Site) {
        TConnection connection;
        if (!Open(connection, Request, Site))
            return;
        QStringList names;
        if (DbEngine(Site.DbType) == TDbEngine::MySql) {
            QSqlQuery query(connection.Db);
            query.setForwardOnly(true);
            const bool done = query.exec(QStringLiteral("SHOW DATABASES"));
            if (Gone())
                return;
            if (!done) {
                Fail(Request, SqlErrorText(query.lastError()), false);
                return;
            }
            while (query.next() && !Gone())
                names << query.value(0).toString().trimmed();
            if (Gone())
                return;
            SortNames(names);
        } else {
            names << Site.Database.trimmed();
        }
        Names(Request, std::move(names));
    }

    void LoadTables(int Request, TSqlSite Site, const QString& Database) {
        if (!Database.isEmpty())
            Site.Database = Database;
        TConnection connection;
        if (!Open(connection, Request, Site))
            return;
        const TDbEngine engine = DbEngine(Site.DbType);
        QStringList names;
        if (engine == TDbEngine::SQLite) {
            QSqlQuery query(connection.Db);
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
                Fail(Request, SqlErrorText(query.lastError()), false);
                return;
            }
            while (query.next())
                names << query.value(0).toString();
        } else {
            names = connection.Db.tables(QSql::Tables);
            if (Gone())
                return;
            // The driver already leaves PostgreSQL's own tables out; schema-qualified names of
            // its catalogues are left out here should it list them.
            if (engine == TDbEngine::PostgreSql)
                names.removeIf([](const QString& Name) {
                    return Name.startsWith(QStringLiteral("information_schema.")) ||
                           Name.startsWith(QStringLiteral("pg_catalog."));
                });
        }
        for (QString& name : names)
            name = name.trimmed();
        SortNames(names);
        Names(Request, std::move(names));
    }

    void LoadFields(int Request, TSqlSite Site, const QString& Database, const QString& Table) {
        if (!Database.isEmpty())
            Site.Database = Database;
        TConnection connection;
        if (!Open(connection, Request, Site))
            return;
        QStringList names;
        if (DbEngine(Site.DbType) == TDbEngine::SQLite) {
            // Asked directly: the driver's own lookup takes a "." in a name for a schema.
            QString quoted = Table;
            quoted.replace(u'"', QStringLiteral("\"\""));
            QSqlQuery query(connection.Db);
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("PRAGMA table_info(\"") + quoted +
                            QStringLiteral("\")"))) {
                Fail(Request, SqlErrorText(query.lastError()), false);
                return;
            }
            while (query.next())
                names << query.value(1).toString().trimmed();
        } else {
            // Quoted as the driver quotes names, so that it neither folds the letter case of a
            // mixed-case name nor misses it.
            const QString table =
                connection.Db.driver()->escapeIdentifier(Table, QSqlDriver::TableName);
            const QSqlRecord record = connection.Db.record(table);
            if (Gone())
                return;
            for (int i = 0; i < record.count(); ++i)
                names << record.fieldName(i).trimmed();
        }
        Names(Request, std::move(names));
    }

    void RunQuery(int Request, const TSqlSite& Site, const QString& Sql) {
        CloseResult();
        WaitForStops();
        if (QueryConnection && (QueryLost || !(QuerySite == Site)))
            CloseConnection();
        const TDbEngine engine = DbEngine(Site.DbType);
        if (!QueryConnection) {
            QueryConnection = std::make_unique<TConnection>();
            if (!Open(*QueryConnection, Request, Site, false)) {
                QueryConnection.reset();
                return;
            }
            QuerySite = Site;
            QueryLost = false;
            AttachStop(engine);
            if (Gone())
                return;
        }
        QString text = Sql;
        // Firebird takes one statement without the ";" that ends it in the other engines.
        if (engine == TDbEngine::Firebird) {
            while (!text.isEmpty() && (text.back().isSpace() || text.back() == u';'))
                text.chop(1);
        }
        if (!Begin(Request)) {
            AnswerStopped(Request);
            return;
        }
        Query = std::make_unique<QSqlQuery>(QueryConnection->Db);
        Query->setForwardOnly(true);
        const bool done = Query->exec(text);
        End();
        if (Gone())
            return;
        if (!done) {
            const QSqlError error = Query->lastError();
            Query.reset();
            Failure(Request, engine, error);
            return;
        }
        if (!Query->isSelect()) {
            const qint64 affected = Query->numRowsAffected();
            Query.reset();
            S.Answer([Request, affected](TDbWorker* W) {
                emit W->QueryDone(Request, false, {}, affected);
            });
            return;
        }
        const QSqlRecord record = Query->record();
        QStringList columns;
        LargeObjects.clear();
        for (int i = 0; i < record.count(); ++i) {
            columns << record.fieldName(i);
            LargeObjects.push_back(IsLargeObjectColumn(engine, record.field(i)));
        }
        QueryRequest = Request;
        RowWaiting = false;
        QueryAtEnd = false;
        S.Answer([Request, columns = Unshared(std::move(columns))](TDbWorker* W) {
            emit W->QueryDone(Request, true, columns, -1);
        });
    }

    void FetchRows(int Request, int Count) {
        if (!Query || Request != QueryRequest)
            return;
        WaitForStops();
        if (!Begin(Request)) {
            CloseResult();
            AnswerStopped(Request);
            return;
        }
        QList<QStringList> rows;
        while (!QueryAtEnd && rows.size() < Count) {
            if (!RowWaiting && !Step())
                break;
            if (Gone())
                return;
            RowWaiting = false;
            rows << RowText();
        }
        // One row ahead, so that the caller learns of the end with the last batch.
        if (!QueryAtEnd && !RowWaiting)
            RowWaiting = Step();
        End();
        if (Gone())
            return;
        if (QueryError.type() != QSqlError::NoError) {
            const QSqlError error = QueryError;
            CloseResult();
            Failure(Request, DbEngine(QuerySite.DbType), error);
            return;
        }
        for (QStringList& row : rows)
            row = Unshared(std::move(row));
        const bool atEnd = QueryAtEnd;
        S.Answer([Request, rows = std::move(rows), atEnd](TDbWorker* W) {
            emit W->RowsArrived(Request, rows, atEnd);
        });
    }

    // The current result goes; the connection stays.
    void CloseResult() {
        Query.reset();
        QueryRequest = 0;
        RowWaiting = false;
        QueryAtEnd = false;
        QueryError = QSqlError();
    }

    void CloseQuery() {
        CloseResult();
        CloseConnection();
    }

private:
    bool Open(TConnection& Connection, int Request, const TSqlSite& Site, bool TreeLoad = true) {
        QString error;
        const bool open = Connection.Open(Site, TreeLoad, error);
        if (Gone())
            return false;
        if (!open)
            Fail(Request, std::move(error), true);
        return open;
    }

    // True once the worker is gone: the request is dropped. From then on the thread holds the
    // exit gate until it ends, so that it never works on Qt's SQL data after the program has
    // begun to end (see CloseDbExitGate). Asked after every driver call that may take long.
    bool Gone() {
        if (!S.Abandoned)
            return false;
        if (!HoldsGate) {
            DbExitGate().lock();
            HoldsGate = true;
        }
        return true;
    }

    // The next row; false at the end or on an error (kept in QueryError).
    bool Step() {
        if (Query->next())
            return true;
        QueryAtEnd = true;
        if (Query->lastError().type() != QSqlError::NoError)
            QueryError = Query->lastError();
        return false;
    }

    // A statement of Request failed: stopped when a stop was asked for it, else the driver's
    // message; a connection found lost is opened again by the next query.
    void Failure(int Request, TDbEngine Engine, const QSqlError& Error) {
        if (S.StopRequest.load() == Request) {
            AnswerStopped(Request);
            return;
        }
        QString message = SqlErrorText(Error);
        if (ConnectionLost(Engine, Error)) {
            QueryLost = true;
            if (Engine == TDbEngine::MySql || Engine == TDbEngine::PostgreSql)
                message += QStringLiteral("\n\n") + QString::fromLatin1(LostConnectionNote);
        }
        Fail(Request, std::move(message), false);
    }

    void AnswerStopped(int Request) {
        S.Answer([Request](TDbWorker* W) { emit W->Stopped(Request); });
    }

    // Marks Request as the one under way, unless a stop for it came first.
    bool Begin(int Request) {
        std::lock_guard lock(S.StopMutex);
        if (S.StopRequest.load() == Request)
            return false;
        S.Active = Request;
        return true;
    }

    void End() {
        std::lock_guard lock(S.StopMutex);
        S.Active = 0;
    }

    void WaitForStops() {
        std::unique_lock lock(S.StopMutex);
        S.StopsDone.wait(lock, [this] { return S.StopsPending == 0; });
    }

    // SQLite asks this every thousand steps of a statement: a stop that came just before the
    // statement began (too early for sqlite3_interrupt, which a starting statement forgets)
    // still ends it.
    static int StopProgress(void* Data) {
        const auto* shared = static_cast<const TDbShared*>(Data);
        const int active = shared->Active.load();
        return active != 0 && shared->StopRequest.load() == active ? 1 : 0;
    }

    // What Stop needs of a new connection of the queries: SQLite's handle, or the server's
    // id of the connection, which a second connection names to stop its statement.
    void AttachStop(TDbEngine Engine) {
        QSqlDatabase& db = QueryConnection->Db;
        if (Engine == TDbEngine::SQLite) {
            const QVariant handle = db.driver()->handle();
            if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
                return;
            sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
            if (!connection)
                return;
            sqlite3_progress_handler(connection, 1000, &TDbSession::StopProgress, &S);
            std::lock_guard lock(S.StopMutex);
            S.Sqlite = connection;
            return;
        }
        if (Engine != TDbEngine::MySql && Engine != TDbEngine::PostgreSql)
            return;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const bool done =
            query.exec(Engine == TDbEngine::MySql ? QStringLiteral("SELECT CONNECTION_ID()")
                                                  : QStringLiteral("SELECT pg_backend_pid()"));
        if (!done || !query.next())
            return;
        const qlonglong id = query.value(0).toLongLong();
        if (id <= 0)
            return;
        std::lock_guard lock(S.StopMutex);
        S.ServerSite = QuerySite;
        S.ServerId = QString::number(id);
    }

    void CloseConnection() {
        {
            std::lock_guard lock(S.StopMutex);
            S.Sqlite = nullptr;
            S.ServerId.clear();
        }
        QueryConnection.reset();
        QueryLost = false;
    }

    QStringList RowText() const {
        QStringList row;
        const int count = int(LargeObjects.size());
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << DisplayText(Query->isNull(i) ? QVariant() : Query->value(i), LargeObjects[i]);
        return row;
    }

    // What goes to the main thread is moved there, never shared with the thread's own copies.
    void Names(int Request, QStringList Names) {
        S.Answer([Request, Names = Unshared(std::move(Names))](TDbWorker* W) {
            emit W->NamesLoaded(Request, Names);
        });
    }

    void Fail(int Request, QString Message, bool Connection) {
        S.Answer([Request, Message = Unshared(std::move(Message)), Connection](TDbWorker* W) {
            emit W->Failed(Request, Message, Connection);
        });
    }

    TDbShared& S;
    std::unique_ptr<TConnection> QueryConnection;
    // The site the connection was opened for, and whether a statement found it lost.
    TSqlSite QuerySite;
    bool QueryLost = false;
    std::unique_ptr<QSqlQuery> Query;
    std::vector<bool> LargeObjects;
    bool HoldsGate = false;
    int QueryRequest = 0;
    bool RowWaiting = false;
    bool QueryAtEnd = false;
    QSqlError QueryError;
};

// Threads left running by their workers, until each has ended. Never destroyed: such a thread
// may end while the program's statics go.
struct TDbOrphans {
    std::mutex Mutex;
    std::condition_variable Ended;
    int Running = 0;
    bool GateClosed = false;
};

TDbOrphans& Orphans() {
    static auto* orphans = new TDbOrphans;
    return *orphans;
}

// Run when the application object goes, while Qt's SQL data still lives: waits a while for the
// threads left running, then shuts the exit gate on those still in a driver call. Once only.
void CloseDbExitGate() {
    TDbOrphans& orphans = Orphans();
    std::unique_lock lock(orphans.Mutex);
    if (orphans.GateClosed)
        return;
    orphans.Ended.wait_for(lock, std::chrono::milliseconds(DbWorkerStopWaitMs * 2),
                           [&] { return orphans.Running == 0; });
    orphans.GateClosed = true;
    // Not under the list's lock: a thread holding the gate may still come to the list.
    lock.unlock();
    DbExitGate().lock();
}

// A stop for a server: a connection of its own asks the server to end the statement of the
// connection Id (MySQL's KILL QUERY, PostgreSQL's cancel), since the connection of the query
// is busy with it. Counted with the threads left running, so that the end of the program waits
// for it like for them, and it frees its connection only through the exit gate.
void RunServerStop(std::shared_ptr<TDbShared> S, TSqlSite Site, QString Id, int Request) {
    QString error;
    {
        auto connection = std::make_unique<TConnection>();
        if (connection->Open(Site, false, error)) {
            QSqlQuery query(connection->Db);
            const bool done =
                query.exec(DbEngine(Site.DbType) == TDbEngine::MySql
                               ? QStringLiteral("KILL QUERY ") + Id
                               : QStringLiteral("SELECT pg_cancel_backend(%1)").arg(Id));
            if (!done)
                error = SqlErrorText(query.lastError());
        } else if (error.isEmpty()) {
            error = QStringLiteral("The second connection could not be opened.");
        }
        std::lock_guard gate(DbExitGate());
        connection.reset();
    }
    if (!error.isEmpty())
        S->Answer([Request, Message = Unshared(std::move(error))](TDbWorker* W) {
            emit W->StopFailed(Request, Message);
        });
    {
        std::lock_guard lock(S->StopMutex);
        --S->StopsPending;
    }
    S->StopsDone.notify_all();
    TDbOrphans& orphans = Orphans();
    std::lock_guard lock(orphans.Mutex);
    --orphans.Running;
    orphans.Ended.notify_all();
}

// The thread of one worker: runs the posted requests one after the other until told to stop.
void RunDbThread(std::shared_ptr<TDbShared> S) {
    {
        TDbSession session(*S);
        for (;;) {
            std::function<void(TDbSession&)> job;
            {
                std::unique_lock lock(S->Mutex);
                S->Wake.wait(lock, [&] { return S->Stopping || !S->Jobs.empty(); });
                if (S->Stopping)
                    break;
                job = std::move(S->Jobs.front());
                S->Jobs.pop_front();
            }
            job(session);
        }
    }
    bool orphaned = false;
    {
        std::lock_guard lock(S->Mutex);
        S->Finished = true;
        orphaned = S->Orphaned;
    }
    S->Wake.notify_all();
    if (orphaned) {
        TDbOrphans& orphans = Orphans();
        std::lock_guard lock(orphans.Mutex);
        --orphans.Running;
        orphans.Ended.notify_all();
    }
}

} // namespace DbWorkerParts

using namespace DbWorkerParts;

struct TDbWorker::TImpl {
    std::shared_ptr<TDbShared> Shared = std::make_shared<TDbShared>();
    std::thread Thread;
    int LastRequest = 0;

    void Post(std::function<void(TDbSession&)> Job) {
        {
            std::lock_guard lock(Shared->Mutex);
            Shared->Jobs.push_back(std::move(Job));
        }
        Shared->Wake.notify_all();
    }
};

TDbWorker::TDbWorker(QObject* Parent) : QObject(Parent), D(std::make_unique<TImpl>()) {
    static const bool exitRoutine = [] {
        qAddPostRoutine(CloseDbExitGate);
        return true;
    }();
    Q_UNUSED(exitRoutine);
    D->Shared->Owner = this;
    D->Thread = std::thread(RunDbThread, D->Shared);
}

TDbWorker::~TDbWorker() {
    bool finished = false;
    {
        std::unique_lock lock(D->Shared->Mutex);
        D->Shared->Owner = nullptr;
        D->Shared->Stopping = true;
        D->Shared->Jobs.clear();
        D->Shared->Abandoned = true;
        D->Shared->Wake.notify_all();
        // A connect to a host that does not answer cannot be broken off: closing the window
        // must not wait for it. The thread then ends on its own.
        finished = D->Shared->Wake.wait_for(lock, std::chrono::milliseconds(DbWorkerStopWaitMs),
                                            [&] { return D->Shared->Finished; });
        if (!finished) {
            D->Shared->Orphaned = true;
            std::lock_guard orphansLock(Orphans().Mutex);
            ++Orphans().Running;
        }
    }
    if (finished)
        D->Thread.join();
    else
        D->Thread.detach();
}

int TDbWorker::LoadDatabases(const TSqlSite& Site) {
    const int request = ++D->LastRequest;
    D->Post([request, Site](TDbSession& S) { S.LoadDatabases(request, Site); });
    return request;
}

int TDbWorker::LoadTables(const TSqlSite& Site, const QString& Database) {
    const int request = ++D->LastRequest;
    D->Post([request, Site, Database](TDbSession& S) { S.LoadTables(request, Site, Database); });
    return request;
}

int TDbWorker::LoadFields(const TSqlSite& Site, const QString& Database, const QString& Table) {
    const int request = ++D->LastRequest;
    D->Post([request, Site, Database, Table](TDbSession& S) {
        S.LoadFields(request, Site, Database, Table);
    });
    return request;
}

int TDbWorker::RunQuery(const TSqlSite& Site, const QString& Sql) {
    const int request = ++D->LastRequest;
    D->Post([request, Site, Sql](TDbSession& S) { S.RunQuery(request, Site, Sql); });
    return request;
}

void TDbWorker::FetchRows(int Request, int Count) {
    D->Post([Request, Count](TDbSession& S) { S.FetchRows(Request, Count); });
}

void TDbWorker::Stop(int Request) {
    TDbShared& shared = *D->Shared;
    std::lock_guard lock(shared.StopMutex);
    shared.StopRequest = Request;
    if (Request == 0 || shared.Active.load() != Request)
        return;
    if (shared.Sqlite) {
        sqlite3_interrupt(shared.Sqlite);
        return;
    }
    if (shared.ServerId.isEmpty())
        return;
    // A stop that reaches the server a moment after the statement ended finds the connection
    // idle and does nothing there: the thread waits for it before it starts the next one.
    ++shared.StopsPending;
    {
        std::lock_guard orphansLock(Orphans().Mutex);
        ++Orphans().Running;
    }
    std::thread(RunServerStop, D->Shared, shared.ServerSite, shared.ServerId, Request).detach();
}

bool TDbWorker::CanStop(TDbType Type) {
    const TDbEngine engine = DbEngine(Type);
    return engine == TDbEngine::MySql || engine == TDbEngine::PostgreSql ||
           engine == TDbEngine::SQLite;
}

void TDbWorker::Disconnect() {
    D->Post([](TDbSession& S) { S.CloseQuery(); });
}
