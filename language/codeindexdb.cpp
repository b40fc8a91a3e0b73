/*
 * Keeps PHP, CSS and JavaScript items, with the files they come from, in a SQLite database and
 * loads them back into memory. A connection has a transaction open from Connect until Close, so
 * whatever was not committed is rolled back. The plain writers go through WriteOperation and the
 * loaders through ReadOperation, where SQLite errors arrive as ECodeIndexError. Errors that mean
 * damage put the path in a shared set of bad indexes, and CreateLibraryTablesAt moves such a file
 * aside and builds a new one. Rows of the files table must exist before the items that belong to
 * them are stored, because items refer to files by id.
 */
#include "language/codeindexdb.h"

#include "foundation/proclib.h"
#include "language/codeindexproject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QSet>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

// The order matters: the four CREATE TABLE statements come first, and UpgradeLibraryDatabase runs
// the list from index 4 on. A new table placed among them shifts that start. The index statements
// carry IF NOT EXISTS, so they can be run again on a database that has them.
const char* const LibrarySchemaStatements[] = {
    "CREATE TABLE phpitems (id INTEGER PRIMARY KEY, itemtype INTEGER, name TEXT, description "
    "TEXT, inheritance TEXT, scope INTEGER, static INTEGER, start INTEGER, contents TEXT, "
    "classname TEXT, classextends TEXT, filepath INTEGER, returns TEXT, libname TEXT)",
    "CREATE TABLE cssitems (id INTEGER PRIMARY KEY, itemtype INTEGER, name, contextelement, "
    "filepath INTEGER, start INTEGER)",
    "CREATE TABLE jsitems (id INTEGER PRIMARY KEY, itemtype INTEGER, name, text, objclass, start "
    "INTEGER, codelevel INTEGER, filepath INTEGER, level INTEGER, isref INTEGER)",
    "CREATE TABLE files (id INTEGER PRIMARY KEY, filename TEXT, fileage NUMERIC, filesize "
    "NUMERIC)",
    "CREATE INDEX IF NOT EXISTS `FILES_ID_IDX` ON `files` ( `id` ASC)",
    "CREATE INDEX IF NOT EXISTS `CSSITEMS_NAME_IDX` ON `cssitems` (\t`name` COLLATE NOCASE ASC)",
    "CREATE INDEX IF NOT EXISTS `FILES_FILENAME_IDX` ON `files` (`filename`)",
    "CREATE INDEX IF NOT EXISTS `PHPITEMS_FILEPATH_IDX` ON `phpitems` (`filepath`)",
    "CREATE INDEX IF NOT EXISTS `CSSITEMS_FILEPATH_IDX` ON `cssitems` (`filepath`)",
    "CREATE INDEX IF NOT EXISTS `JSITEMS_FILEPATH_IDX` ON `jsitems` (`filepath`)",
};
const int LibrarySchemaStatementCount = int(std::size(LibrarySchemaStatements));

namespace {

// The layout's columns; those an older version lacked are added by the upgrade.
struct TTableLayout {
    const char* Table;
    // Columns that must be present for LooksLikeIndex to accept the file; further columns do no
    // harm.
    std::vector<const char*> Columns;
    const char* AddedLater;
};
// The start column of cssitems and isref of jsitems stay out of the required lists. A jsitems
// table without isref therefore passes and can be upgraded, while one without level fails the
// check and the whole index is rebuilt.
const TTableLayout TableLayouts[] = {
    {"phpitems",
     {"id", "itemtype", "name", "description", "inheritance", "scope", "static", "start",
      "contents", "classname", "classextends", "filepath", "returns", "libname"},
     nullptr},
    {"cssitems", {"id", "itemtype", "name", "contextelement", "filepath"}, "start"},
    {"jsitems",
     {"id", "itemtype", "name", "text", "objclass", "start", "codelevel", "filepath", "level"},
     "isref"},
    {"files", {"id", "filename", "fileage", "filesize"}, nullptr},
};

// Caps the space reserved ahead of a load. The SELECT statements repeat the same number as a
// literal LIMIT, so both have to change together.
constexpr int MaxRowsPerQuery = 200000;

// An open connection holds this lock shared; moving a damaged index aside holds it alone, so
// that no connection of this program has the file (or its WAL) open while it is renamed.
QReadWriteLock& IndexFilesLock() {
    // Recursive, so that a thread with one connection open can open another even while a writer is
    // waiting for the lock. A thread that holds it shared still cannot take it alone: it would
    // wait for itself.
    static QReadWriteLock lock(QReadWriteLock::Recursive);
    return lock;
}

// Guards both the set of bad paths and the handler below.
QMutex BadLock;
QSet<QString>& BadIndexes() {
    static QSet<QString> paths;
    return paths;
}
TBadIndexHandler& BadHandler() {
    static TBadIndexHandler handler;
    return handler;
}

// Without a handle there is no message of the connection to read, so the general text for the code
// is used.
QString ErrorText(sqlite3* Db, int Rc) {
    return Db ? QString::fromUtf8(sqlite3_errmsg(Db)) : QString::fromUtf8(sqlite3_errstr(Rc));
}

// SQLITE_ROW and SQLITE_DONE are results of a step, not errors. The text comes from the
// connection's last error, so this has to run before another call on the same connection replaces
// it.
void ThrowOn(sqlite3* Db, int Rc) {
    if (Rc != SQLITE_OK && Rc != SQLITE_ROW && Rc != SQLITE_DONE)
        throw ECodeIndexError(Rc, ErrorText(Db, Rc));
}

// Marks the connection's file bad when the error says it is damaged.
void NoteError(const TIndexConnection& Connection, const ECodeIndexError& Error) {
    if (Error.IsDamage())
        MarkIndexBad(Connection.Path());
}

// An empty path is not converted, so it stays empty in the database too.
QString PortableFilePath(const QString& Path) {
    return Path.isEmpty() ? Path : IndexPathToPortable(Path);
}

// Looks up files rows by the portable form of a path, remembering each answer.
class TFileIdCache {
public:
    // The lookup is prepared once and runs on the caller's connection, so it also sees files rows
    // inserted there and not yet committed.
    explicit TFileIdCache(TIndexConnection& Connection)
        : FStmt(Connection.Prepare("SELECT id FROM files WHERE filename = :filename")) {}
    // Gives 0 for a path without a files row. SQLite numbers the rows of this table from 1 when it
    // assigns the ids, so an item stored with 0 belongs to no file and is loaded with an empty
    // path.
    qint64 IdOf(const QString& FilePath) {
        // Items of one file usually follow each other, and this comparison spares them the
        // conversion and the hash lookup. On a fresh cache an empty path matches here as well and
        // gives 0.
        if (FilePath == FLastPath)
            return FLastId;
        const QString portable = PortableFilePath(FilePath);
        auto found = FIds.constFind(portable);
        qint64 id = 0;
        if (found != FIds.constEnd()) {
            id = *found;
        } else {
            FStmt->Bind(":filename", portable);
            if (FStmt->Next())
                id = FStmt->Int(0);
            // After a found row the statement is still active, and SQLite refuses to bind a new
            // value to it until it is reset.
            FStmt->Reset();
            // A miss is remembered as 0 too. A files row inserted after that is not noticed by
            // this cache, so the files have to be inserted first.
            FIds.insert(portable, id);
        }
        FLastPath = FilePath;
        FLastId = id;
        return id;
    }

private:
    std::unique_ptr<TIndexStatement> FStmt;
    QHash<QString, qint64> FIds;
    // The path as the caller gave it, not its portable form.
    QString FLastPath;
    qint64 FLastId = 0;
};

// Opens the project index for a writer: nothing when it does not exist.
std::unique_ptr<TIndexConnection> ConnectExisting(const QString& Path,
                                                  TIndexConnection::TMode Mode) {
    // With the modes used here a missing file would make Connect throw. Checking first turns it
    // into a null result, which callers treat as nothing to do.
    if (!QFileInfo(Path).isFile())
        return nullptr;
    auto connection = OpenLibraryDatabase(Path);
    connection->Connect(Mode);
    return connection;
}

// Runs a writing operation in its own transaction; false, rolled back, on an error.
bool WriteOperation(const QString& Project, const std::function<void(TIndexConnection&)>& Work) {
    const QString path = GetProjectIndexPath(Project);
    // Declared outside the try block so the handler can tell where the error arose: still null
    // means that opening failed. On an error the destructor rolls the work back on the way out.
    std::unique_ptr<TIndexConnection> connection;
    try {
        connection = ConnectExisting(path, TIndexConnection::cmReadWrite);
        if (!connection)
            return false;
        Work(*connection);
        // Commit also begins a new transaction; it is empty and is rolled back when the connection
        // closes.
        connection->Commit();
        return true;
    } catch (const ECodeIndexError& e) {
        if (connection)
            NoteError(*connection, e);
        else if (e.IsDamage())
            MarkIndexBad(path);
        return false;
    }
}

// Runs a reader; errors end it with what was read.
void ReadOperation(const QString& Path, const std::function<void(TIndexConnection&)>& Work,
                   TIndexConnection::TMode Mode = TIndexConnection::cmReadWrite) {
    std::unique_ptr<TIndexConnection> connection;
    try {
        // Null when there is no index; Work is then not run and the caller's list stays as it was.
        connection = ConnectExisting(Path, Mode);
        if (connection)
            Work(*connection);
    } catch (const ECodeIndexError& e) {
        if (e.IsDamage())
            MarkIndexBad(Path);
    }
}

// The table's column names; empty when there is no such table.
QSet<QString> TableColumns(TIndexConnection& Connection, const char* Table) {
    QSet<QString> columns;
    const QByteArray sql = QByteArray("PRAGMA table_info(") + Table + ")";
    auto stmt = Connection.Prepare(sql.constData());
    // Column 1 of table_info is the column's name. A missing table gives no rows rather than an
    // error, hence the empty set.
    while (stmt->Next())
        columns.insert(stmt->Text(1));
    return columns;
}

// Whether an existing file is a sound index (of this layout or an older one). Throws on errors
// of the database itself.
bool LooksLikeIndex(TIndexConnection& Connection, bool Thorough) {
    for (const TTableLayout& layout : TableLayouts) {
        const QSet<QString> columns = TableColumns(Connection, layout.Table);
        for (const char* column : layout.Columns)
            if (!columns.contains(QLatin1String(column)))
                return false;
    }
    // quick_check reads through the database, which takes time on a large index, so it is run only
    // on request and after the cheap column test. A sound file answers with the single row "ok";
    // otherwise the rows describe the problems.
    if (Thorough) {
        auto check = Connection.Prepare("PRAGMA quick_check");
        if (!check->Next() || check->Text(0) != QLatin1String("ok"))
            return false;
    }
    return true;
}

// The empty suffix stands for the database itself. Files that are not there are simply passed
// over, as the results are ignored.
void RemoveIndexFiles(const QString& Path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(Path + QLatin1String(suffix));
}

// Makes a new index at Path: built under a temporary name, then renamed into place.
bool MakeNewIndex(const QString& Path) {
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // does not turn into a copy.
    const QString temporary = Path + QStringLiteral(".new");
    // Leftovers of an interrupted attempt would make the CREATE TABLE statements fail.
    RemoveIndexFiles(temporary);
    try {
        TIndexConnection connection(temporary);
        connection.Connect(TIndexConnection::cmCreate);
        for (const char* statement : LibrarySchemaStatements)
            connection.Exec(statement);
        connection.Commit();
        connection.Close();
    } catch (const ECodeIndexError&) {
        // The connection was destroyed when the exception left the try block, so the files are
        // closed by the time they are removed.
        RemoveIndexFiles(temporary);
        return false;
    }
    // The temporary database was closed cleanly: its WAL is checkpointed and gone.
    QFile::remove(temporary + QStringLiteral("-shm"));
    QFile::remove(temporary + QStringLiteral("-wal"));
    // The rename puts the complete file in place in one step, so others find either no index or a
    // finished one, not one with half its tables.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(Path).constData()) !=
        0) {
        RemoveIndexFiles(temporary);
        return false;
    }
    return true;
}

} // namespace

// ---- files and stamps ----

TIndexFileStamp IndexFileStamp(const QString& Path) {
    // An empty path, a missing file and anything that is not a regular file, such as a folder, all
    // give the default stamp.
    struct stat st;
    if (Path.isEmpty() || ::stat(QFile::encodeName(Path).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return {};
    // The modification time in nanoseconds: 1700000000 seconds and 5 nanoseconds give
    // 1700000000000000005. The seconds are widened to 64 bits before the multiplication so that it
    // cannot overflow a narrower type.
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

// ---- errors, statements, connections ----

bool ECodeIndexError::IsDamage() const {
    // Connections report extended codes, which hold the primary code in their low byte.
    // SQLITE_CORRUPT_VTAB, for instance, is 267, and 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = FCode & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return true;
    // A foreign database: the tables of the layout are missing.
    return primary == SQLITE_ERROR && Message().startsWith(QLatin1String("no such table"));
}

// Only the first statement in Sql is compiled. If that fails, SQLite leaves FStmt null, so nothing
// is lost although the destructor does not run for an object whose constructor threw.
TIndexStatement::TIndexStatement(sqlite3* Db, const char* Sql) : FDb(Db) {
    Check(sqlite3_prepare_v2(Db, Sql, -1, &FStmt, nullptr));
}

TIndexStatement::~TIndexStatement() {
    sqlite3_finalize(FStmt);
}

void TIndexStatement::Check(int Rc) const {
    ThrowOn(FDb, Rc);
}

namespace {
// Names are given with their colon, as in ":id". SQLite reports an unknown name as index 0, and
// throwing here puts the misspelt name into the message.
int ParameterIndex(sqlite3_stmt* Stmt, const char* Name) {
    const int index = sqlite3_bind_parameter_index(Stmt, Name);
    if (index == 0)
        throw ECodeIndexError(SQLITE_RANGE,
                              QStringLiteral("no parameter %1").arg(QLatin1String(Name)));
    return index;
}
} // namespace

void TIndexStatement::Bind(const char* Name, const QString& Value) {
    const QByteArray utf8 = Value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes now. The buffer is gone when this method
    // returns, long before the statement is stepped.
    Check(sqlite3_bind_text(FStmt, ParameterIndex(FStmt, Name), utf8.constData(), int(utf8.size()),
                            SQLITE_TRANSIENT));
}

void TIndexStatement::Bind(const char* Name, qint64 Value) {
    Check(sqlite3_bind_int64(FStmt, ParameterIndex(FStmt, Name), Value));
}

// Runs the statement once and resets it, ready for the next row. A reset keeps the bound values,
// so a loop has to bind every parameter again for each row or the value of the row before is
// stored once more. A result row, if there is one, is dropped.
void TIndexStatement::Exec() {
    const int rc = sqlite3_step(FStmt);
    sqlite3_reset(FStmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        Check(rc);
}

bool TIndexStatement::Next() {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    // At the end of the rows, or on an error, the statement is reset. Calling Next again after
    // false would start the query over from its first row, so loops must stop there.
    sqlite3_reset(FStmt);
    if (rc != SQLITE_DONE)
        Check(rc);
    return false;
}

// The text is fetched before its length, because sqlite3_column_bytes then counts the bytes of
// that UTF-8 form. NULL gives a null string.
QString TIndexStatement::Text(int Column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, Column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(FStmt, Column)) : QString();
}

// Returns a view into SQLite's own memory. It ends with the next step, reset or destruction of the
// statement, so whatever is kept longer must be copied.
QByteArrayView TIndexStatement::Utf8(int Column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, Column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(FStmt, Column)) : QByteArrayView();
}

// To be asked before the column is read as another type: once a conversion has taken place,
// sqlite3_column_type has no defined answer.
bool TIndexStatement::IsNull(int Column) const {
    return sqlite3_column_type(FStmt, Column) == SQLITE_NULL;
}

// NULL reads as 0, as does text that is not a number; IsNull tells NULL from a stored 0.
qint64 TIndexStatement::Int(int Column) const {
    return sqlite3_column_int64(FStmt, Column);
}

// Unlike Exec, this also sets all parameters back to NULL.
void TIndexStatement::Reset() {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
}

TIndexConnection::TIndexConnection(const QString& Path) : FPath(Path) {}

TIndexConnection::~TIndexConnection() {
    Close();
}

// On return the file is open, the index lock is held shared and a transaction has begun; when it
// throws, none of this is left. A connection that was already open is closed first, and its
// uncommitted work is lost.
void TIndexConnection::Connect(TMode Mode) {
    Close();
    // SQLite does no locking of its own on such a handle, so two threads must not use one
    // connection at the same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (Mode == cmReadOnly)
        flags |= SQLITE_OPEN_READONLY;
    else if (Mode == cmReadWrite)
        flags |= SQLITE_OPEN_READWRITE;
    else
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Taken before the file is opened, so that it cannot be renamed between opening and locking.
    IndexFilesLock().lockForRead();
    const int rc = sqlite3_open_v2(QFile::encodeName(FPath).constData(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message is read while the handle still exists. A failed open usually leaves a handle
        // behind that has to be closed like a working one.
        const ECodeIndexError error(rc, ErrorText(FDb, rc));
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        IndexFilesLock().unlock();
        throw error;
    }
    try {
        // A statement that meets another connection's lock is tried for up to 5000 ms before it
        // fails as busy.
        sqlite3_busy_timeout(FDb, 5000);
        sqlite3_extended_result_codes(FDb, 1);
        // A new index keeps its log beside it, so that readers never wait for the scanner.
        if (Mode == cmCreate)
            Exec("PRAGMA journal_mode=WAL");
        Begin();
    } catch (...) {
        Close();
        throw;
    }
}

// FDb also stands for the shared lock: it is set exactly while the lock is held, so a second Close
// does nothing and the lock is released once. The lock counts its readers by thread, so the thread
// that connected must be the one to close.
void TIndexConnection::Close() {
    if (!FDb)
        return;
    // Called directly and with its result ignored, because Close runs in the destructor and must
    // not throw.
    if (FInTransaction)
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    FInTransaction = false;
    // With statements still alive, sqlite3_close_v2 puts off the real closing until the last of
    // them is finalized. They should be destroyed before Close, or the file stays open after the
    // lock is given up.
    sqlite3_close_v2(FDb);
    FDb = nullptr;
    IndexFilesLock().unlock();
}

// A plain BEGIN takes no lock on the database yet; that happens with the first statement that
// reads or writes.
void TIndexConnection::Begin() {
    Exec("BEGIN");
    FInTransaction = true;
}

// Ends the transaction and begins the next, so a connection can go on working after it. If COMMIT
// fails, as when the database is busy, the flag stays set, and Close still rolls the work back.
void TIndexConnection::Commit() {
    if (!FInTransaction)
        return;
    Exec("COMMIT");
    FInTransaction = false;
    Begin();
}

void TIndexConnection::Rollback() {
    if (!FInTransaction)
        return;
    Exec("ROLLBACK");
    FInTransaction = false;
    Begin();
}

// Uncommitted work is dropped here, because the journal mode cannot change to WAL within a
// transaction; commit first if it matters.
void TIndexConnection::SwitchToWal() {
    if (!FDb)
        return;
    if (FInTransaction)
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    FInTransaction = false;
    // With no waiting time the switch is tried once and given up when others use the database. The
    // result is ignored: the index works in its old mode too, and a later call can try again.
    sqlite3_busy_timeout(FDb, 0);
    sqlite3_exec(FDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(FDb, 5000);
    Begin();
}

void TIndexConnection::Exec(const char* Sql) {
    if (!FDb)
        throw ECodeIndexError(SQLITE_MISUSE, QStringLiteral("not connected"));
    ThrowOn(FDb, sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr));
}

std::unique_ptr<TIndexStatement> TIndexConnection::Prepare(const char* Sql) {
    if (!FDb)
        throw ECodeIndexError(SQLITE_MISUSE, QStringLiteral("not connected"));
    return std::make_unique<TIndexStatement>(FDb, Sql);
}

// ---- paths ----

QString GetProjectIndexPath(const QString& Project) {
    // The parts are joined without a separator, so UserDataFolder has to end with one.
    return CodeIndexSettings().UserDataFolder + QStringLiteral("library_data/lib_") +
           SanitizeFileName(Project) + QStringLiteral(".sqlite");
}

QString GetLibraryDatabasePath(bool IsProject, const QString& Project) {
    if (IsProject)
        return GetProjectIndexPath(Project);
    const TCodeIndexSettings settings = CodeIndexSettings();
    // A library database in the user's folder takes precedence over the one in the program's
    // folder. The latter path is returned without checking that the file exists.
    const QString user = settings.UserDataFolder + QStringLiteral("library_data/libraries.sqlite");
    if (QFileInfo(user).isFile())
        return user;
    return settings.ProgramFolder + QStringLiteral("data/libraries/libraries.sqlite");
}

// The object comes back unconnected: the file is opened and the lock taken in Connect.
std::unique_ptr<TIndexConnection> OpenLibraryDatabase(const QString& Path) {
    return std::make_unique<TIndexConnection>(Path);
}

// ---- damage ----

void MarkIndexBad(const QString& Path) {
    // Reports a path once: further errors on the same file find it in the set and return, until a
    // rebuild takes it out.
    TBadIndexHandler handler;
    {
        QMutexLocker lock(&BadLock);
        if (BadIndexes().contains(Path))
            return;
        BadIndexes().insert(Path);
        handler = BadHandler();
    }
    // Called with BadLock released, so the handler can use IndexMarkedBad without blocking itself.
    // It runs on the thread that met the error, whose connection may still be open; rebuilding the
    // index directly from it would then wait for that thread's own shared lock.
    if (handler)
        handler(Path);
}

bool IndexMarkedBad(const QString& Path) {
    QMutexLocker lock(&BadLock);
    return BadIndexes().contains(Path);
}

// Paths marked before this call are not reported to the new handler.
void SetBadIndexHandler(TBadIndexHandler Handler) {
    QMutexLocker lock(&BadLock);
    BadHandler() = std::move(Handler);
}

// ---- creation and upgrade ----

TCreateIndexResult CreateLibraryTables(const QString& Project, bool Thorough) {
    return CreateLibraryTablesAt(GetProjectIndexPath(Project), Thorough);
}

// Makes sure a usable index stands at Path: a missing one is made, a sound one kept, a damaged or
// foreign one moved aside and replaced. The calling thread must have no connection open, since the
// replacement takes the index lock alone and would wait for itself.
TCreateIndexResult CreateLibraryTablesAt(const QString& Path, bool Thorough) {
    if (!QDir().mkpath(QFileInfo(Path).absolutePath()))
        return ciFailed;
    const QFileInfo info(Path);
    if (!info.exists())
        return MakeNewIndex(Path) ? ciCreated : ciFailed;
    // A path already marked bad skips the checks and goes straight to the rebuild.
    bool sound = info.isFile() && !IndexMarkedBad(Path);
    if (sound) {
        try {
            // Lives inside the try block so that it is closed, and its shared lock released,
            // before the write lock is asked for below.
            TIndexConnection connection(Path);
            connection.Connect(TIndexConnection::cmReadWrite);
            sound = LooksLikeIndex(connection, Thorough);
            // An index made before the log moved beside the file is switched once.
            if (sound)
                connection.SwitchToWal();
        } catch (const ECodeIndexError& e) {
            // Busy or unwritable is no damage: the file is left as it is.
            if (!e.IsDamage() && (e.Code() & 0xff) != SQLITE_CANTOPEN)
                return ciExisting;
            // Reached for damage and for a file that cannot be opened. SQLITE_NOTADB, for
            // instance, comes here, while SQLITE_BUSY has already returned above.
            sound = false;
        }
    }
    if (sound)
        return ciExisting;
    // Moved aside with its log, while no connection of this program has it open. Until the
    // new index is in place the readers and writers find no file and do nothing.
    bool moved = false;
    {
        QWriteLocker lock(&IndexFilesLock());
        const QString aside = Path + QStringLiteral(".bad");
        // Makes room for the file about to be moved, so a single earlier copy is kept at most.
        RemoveIndexFiles(aside);
        moved = ::rename(QFile::encodeName(Path).constData(),
                         QFile::encodeName(aside).constData()) == 0;
        if (moved) {
            // The log may hold committed pages that are not yet in the database, so it moves along
            // with it. Left under the old name, a log or journal would be taken as belonging to
            // the new index; the -shm file can be made again from the log.
            QFile::rename(Path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
            QFile::remove(Path + QStringLiteral("-shm"));
            QFile::remove(Path + QStringLiteral("-journal"));
        }
    }
    // Runs after the write lock is released: MakeNewIndex opens a connection, which takes the same
    // lock shared, and a thread that holds it for writing cannot do that.
    if (!moved || !MakeNewIndex(Path))
        return ciFailed;
    {
        QMutexLocker badLock(&BadLock);
        // The mark goes once the new index is in place; later damage to it will then be reported
        // again.
        BadIndexes().remove(Path);
    }
    return ciRebuilt;
}

// True when a column was added or, with nothing to add, when the files table has fewer than 10000
// rows. An error after a committed step keeps the true already set.
bool UpgradeLibraryDatabase(const QString& Project) {
    const QString path = GetProjectIndexPath(Project);
    bool result = false;
    std::unique_ptr<TIndexConnection> connection;
    try {
        connection = ConnectExisting(path, TIndexConnection::cmReadWrite);
        if (!connection)
            return false;
        bool added = false;
        if (!TableColumns(*connection, "jsitems").contains(QLatin1String("isref"))) {
            // The default fills the rows already there, so they load with IsRef false.
            connection->Exec("ALTER TABLE jsitems ADD COLUMN isref INTEGER DEFAULT 0;");
            connection->Commit();
            added = result = true;
        }
        if (!TableColumns(*connection, "cssitems").contains(QLatin1String("start"))) {
            connection->Exec("ALTER TABLE cssitems ADD COLUMN start INTEGER DEFAULT 0;");
            // Every file counts as changed at the next scan, so the new column gets filled.
            connection->Exec("UPDATE files SET filesize = 0;");
            // The new column and the cleared sizes are committed together. Otherwise an
            // interruption could leave the column in place with nothing to make the next scan fill
            // it.
            connection->Commit();
            added = result = true;
        }
        // Skips the four CREATE TABLE statements, which would fail on existing tables.
        for (int i = 4; i < LibrarySchemaStatementCount; ++i)
            connection->Exec(LibrarySchemaStatements[i]);
        connection->Commit();
        // With 9999 files rows the result is true, with 10000 it is false.
        if (!added) {
            auto count = connection->Prepare("SELECT COUNT(*) AS c FROM files;");
            result = count->Next() && count->Int(0) < 10000;
        }
    } catch (const ECodeIndexError& e) {
        if (connection)
            NoteError(*connection, e);
    }
    return result;
}

// ---- readers ----

namespace {

// Texts that many rows repeat (class names, types, file names) read once and shared by every
// item that has them: a load then makes one string where it would make thousands, and the
// cache holds them once.
class TSharedTexts {
public:
    QString Get(QByteArrayView Utf8) {
        if (Utf8.isEmpty())
            return QString();
        // Rows of one class or file tend to follow each other, so the last answer is compared
        // before anything is hashed.
        if (Utf8 == QByteArrayView(FLastKey))
            return FLastText;
        // The key is looked up over the row's own bytes, copied only when it is new.
        const QByteArray probe = QByteArray::fromRawData(Utf8.data(), Utf8.size());
        // The probe borrows SQLite's memory, which the next step overwrites. It serves for the
        // search alone; the insert below makes a key with bytes of its own.
        auto found = FTexts.constFind(probe);
        if (found == FTexts.cend())
            found = FTexts.insert(Utf8.toByteArray(), QString::fromUtf8(Utf8));
        FLastKey = found.key();
        FLastText = found.value();
        return FLastText;
    }

private:
    QHash<QByteArray, QString> FTexts;
    QByteArray FLastKey;
    QString FLastText;
};

// NULL and empty text both give a null string.
QString Utf8Text(QByteArrayView Utf8) {
    return Utf8.isEmpty() ? QString() : QString::fromUtf8(Utf8);
}

} // namespace

void LoadPhpItemsFromIndex(TPhpItems& Items, bool IsProject, const QString& Name) {
    const QString path = GetLibraryDatabasePath(IsProject, Name);
    // The shipped library database may lie in a folder the user cannot write.
    const auto mode = IsProject ? TIndexConnection::cmReadWrite : TIndexConnection::cmReadOnly;
    ReadOperation(
        path,
        [&](TIndexConnection& Connection) {
            // The rows are counted first, so the list is made once at its size and each item
            // is filled where it stays.
            std::unique_ptr<TIndexStatement> count;
            std::unique_ptr<TIndexStatement> stmt;
            // A project's items name their file by its id: the names of the files that hold
            // items are read once, in place of a join that copies one into every row.
            QHash<qint64, QString> fileNames;
            // Both SELECT statements below list their columns in the same order, because one loop
            // reads them by number. For a library the file is NULL and the start -1.
            if (IsProject) {
                count = Connection.Prepare("SELECT COUNT(*) FROM phpitems");
                auto files = Connection.Prepare("SELECT id, filename FROM files WHERE id IN "
                                                "(SELECT DISTINCT filepath FROM phpitems)");
                while (files->Next())
                    fileNames.insert(files->Int(0), files->Text(1));
                stmt = Connection.Prepare(
                    "SELECT itemtype, name, description, inheritance, scope, static, contents, "
                    "classname, classextends, returns, filepath, start FROM phpitems "
                    "LIMIT 200000");
            } else {
                count = Connection.Prepare("SELECT COUNT(*) FROM phpitems WHERE libname = "
                                           ":libname");
                count->Bind(":libname", Name);
                stmt = Connection.Prepare(
                    "SELECT itemtype, name, description, inheritance, scope, static, contents, "
                    "classname, classextends, returns, NULL AS filepath, -1 AS start FROM "
                    "phpitems WHERE libname = :libname LIMIT 200000");
                stmt->Bind(":libname", Name);
            }
            // Items may already hold entries, and the new ones are added after them. A count of
            // 250000 reserves room for 200000 more, as the query returns no more than that.
            if (count->Next())
                Items.reserve(Items.size() +
                              size_t(std::clamp<qint64>(count->Int(0), 0, MaxRowsPerQuery)));
            count.reset();
            // A library's items carry its name in brackets: "demo" becomes "[demo]". A project's
            // items get none.
            const QString libName = IsProject ? QString() : QLatin1Char('[') + Name + u']';
            TSharedTexts classes, types, inheritance;
            while (stmt->Next()) {
                // Added only after a row was read, so an error in Next leaves no half-filled item
                // behind. The reference holds until the next emplace_back.
                TPhpItem& item = Items.emplace_back();
                item.ItemType = TPhpItemType(stmt->Int(0));
                item.Name = Utf8Text(stmt->Utf8(1));
                item.Description = Utf8Text(stmt->Utf8(2));
                item.inheritanceInfo = inheritance.Get(stmt->Utf8(3));
                // A scope from a later version's index reads as none.
                const qint64 scope = stmt->Int(4);
                item.ItemScope = TPhpItemScope(scope <= pscEnum ? scope : 0);
                item.isStatic = stmt->Int(5) != 0;
                item.Contents = Utf8Text(stmt->Utf8(6));
                item.ClassName = classes.Get(stmt->Utf8(7));
                item.ClassExtends = inheritance.Get(stmt->Utf8(8));
                item.Returns = types.Get(stmt->Utf8(9));
                // A file the files table does not list reads as none, as the join read it.
                if (IsProject && !stmt->IsNull(10))
                    item.FilePath = fileNames.value(stmt->Int(10));
                item.Start = int(stmt->Int(11));
                item.LibName = libName;
            }
        },
        mode);
}

void LoadCssItemsFromIndex(TCSSItems& Items, const QString& Project) {
    // The LEFT JOIN keeps items whose file is not listed, with an empty path. The order ignores
    // the case of ASCII letters, as the index on the name column does.
    ReadOperation(GetProjectIndexPath(Project), [&](TIndexConnection& Connection) {
        auto stmt = Connection.Prepare(
            "SELECT itemtype, name, contextelement, files.filename AS filepath, start FROM "
            "cssitems LEFT JOIN files ON cssitems.filepath = files.id ORDER BY name COLLATE "
            "NOCASE LIMIT 200000");
        while (stmt->Next()) {
            TCSSItem item;
            item.ItemType = TCSSItemType(stmt->Int(0));
            item.Name = stmt->Text(1);
            item.ContextElement = stmt->Text(2);
            item.FilePath = stmt->Text(3);
            item.Start = int(stmt->Int(4));
            Items.push_back(std::move(item));
        }
    });
}

// Rebuilds the tree from flat rows. It relies on the order by id, in which StoreJsItemsOn has
// written a parent before its children.
void LoadJsItemsFromIndex(TPArrJsItems& Items, const QString& Project) {
    ReadOperation(GetProjectIndexPath(Project), [&](TIndexConnection& Connection) {
        auto stmt = Connection.Prepare(
            "SELECT itemtype, name, text, objclass, start, codelevel, level, isref, "
            "files.filename AS filepath FROM jsitems LEFT JOIN files ON jsitems.filepath = "
            "files.id ORDER BY jsitems.id LIMIT 200000");
        // Each entry: a target list and the level its items were stored at. A row goes one
        // list deeper only when it is deeper than the top list and that list has an item to
        // hold it; it goes back up only as far as the root. Rows the scanner never writes
        // (a first row below level 1, a level that falls further than it rose) thus land
        // somewhere in the tree instead of outside it.
        struct TTarget {
            TPArrJsItems* List;
            qint64 Level;
        };
        // The pointers stay valid while the lists grow, because a list holds pointers to its items
        // and the items themselves do not move.
        std::vector<TTarget> stack{{&Items, 1}};
        while (stmt->Next()) {
            // Levels 1, 2, 2, 3, 1 give A at the root, B and C as children of A, D as a child of
            // C, and E at the root again: the last row pops the lists of levels 3 and 2.
            const qint64 level = stmt->Int(6);
            while (stack.size() > 1 && stack.back().Level > level)
                stack.pop_back();
            if (level > stack.back().Level && !stack.back().List->empty())
                stack.push_back({&stack.back().List->back()->Childs, level});
            auto item = std::make_unique<TJsItem>();
            item->ItemType = TJsItemType(stmt->Int(0));
            item->Name = stmt->Text(1);
            item->Text = stmt->Text(2);
            item->ObjClass = stmt->Text(3);
            item->Start = int(stmt->Int(4));
            item->CodeLevel = int(stmt->Int(5));
            item->IsRef = stmt->Int(7) == 1;
            item->FilePath = stmt->Text(8);
            stack.back().List->push_back(std::move(item));
        }
    });
}

// ---- writers ----

void InsertIndexedFilesOn(TIndexConnection& Connection, const std::vector<TIndexedFile>& Files) {
    // Like the other functions that take a connection, it leaves the commit to the caller. The
    // table accepts a second row for the same name without an error, so a path that is already
    // listed has to be deleted first.
    auto stmt = Connection.Prepare("INSERT INTO files (filename, fileage, filesize) VALUES "
                                   "(:filename, :fileage, :filesize)");
    for (const TIndexedFile& file : Files) {
        stmt->Bind(":filename", PortableFilePath(file.Path));
        stmt->Bind(":fileage", file.Stamp.Age);
        stmt->Bind(":filesize", file.Stamp.Size);
        stmt->Exec();
    }
}

void StorePhpItemsOn(TIndexConnection& Connection, const TPhpItems& Items) {
    auto stmt = Connection.Prepare(
        "INSERT INTO phpitems (itemtype, name, description, inheritance, scope, static, start, "
        "contents, classname, classextends, filepath, returns, libname) VALUES (:itemtype, "
        ":name, :description, :inheritance, :scope, :static, :start, :contents, :classname, "
        ":classextends, :filepath, :returns, :libname)");
    // Looks up files rows as the items come, so they must have been inserted before this call, on
    // this connection or committed by another.
    TFileIdCache ids(Connection);
    for (const TPhpItem& item : Items) {
        stmt->Bind(":itemtype", qint64(item.ItemType));
        stmt->Bind(":name", item.Name);
        stmt->Bind(":description", item.Description);
        stmt->Bind(":inheritance", item.inheritanceInfo);
        stmt->Bind(":scope", qint64(item.ItemScope));
        stmt->Bind(":static", qint64(item.isStatic ? 1 : 0));
        stmt->Bind(":start", qint64(item.Start));
        stmt->Bind(":contents", item.Contents);
        stmt->Bind(":classname", item.ClassName);
        stmt->Bind(":classextends", item.ClassExtends);
        stmt->Bind(":filepath", ids.IdOf(item.FilePath));
        stmt->Bind(":returns", item.Returns);
        stmt->Bind(":libname", item.LibName);
        stmt->Exec();
    }
}

void StoreCssItemsOn(TIndexConnection& Connection, const TCSSItems& Items) {
    auto stmt = Connection.Prepare("INSERT INTO cssitems (itemtype, name, contextelement, "
                                   "filepath, start) VALUES (:itemtype, :name, :contextelement, "
                                   ":filepath, :start)");
    TFileIdCache ids(Connection);
    for (const TCSSItem& item : Items) {
        stmt->Bind(":itemtype", qint64(item.ItemType));
        stmt->Bind(":name", item.Name);
        // Stored in lower case and so loaded that way: "DIV" comes back as "div". The name keeps
        // its case.
        stmt->Bind(":contextelement", item.ContextElement.toLower());
        stmt->Bind(":filepath", ids.IdOf(item.FilePath));
        stmt->Bind(":start", qint64(item.Start));
        stmt->Exec();
    }
}

// Writes the tree as flat rows with their depth, the top level being 1. A parent's row precedes
// those of its children, which LoadJsItemsFromIndex needs to put them back in place.
void StoreJsItemsOn(TIndexConnection& Connection, const TPArrJsItems& Items) {
    auto stmt = Connection.Prepare(
        "INSERT INTO jsitems (itemtype, name, text, objclass, start, codelevel, filepath, level, "
        "isref) VALUES (:itemtype, :name, :text, :objclass, :start, :codelevel, :filepath, "
        ":level, :isref)");
    TFileIdCache ids(Connection);
    // Depth first without recursion: object literals nest as deep as the text does.
    struct TFrame {
        const TPArrJsItems* List;
        size_t Next;
        qint64 Level;
    };
    std::vector<TFrame> stack{{&Items, 0, 1}};
    while (!stack.empty()) {
        // Refers into the stack and is invalid once something is pushed, which is why the item and
        // the level are copied out before that.
        TFrame& frame = stack.back();
        if (frame.Next >= frame.List->size()) {
            stack.pop_back();
            continue;
        }
        // The position moves on before the item is handled, so the list continues with the next
        // item when the children are done.
        const TJsItem* item = (*frame.List)[frame.Next++].get();
        const qint64 level = frame.Level;
        // An item left out here or below takes its whole subtree with it, since its children are
        // pushed only after its own row is written.
        if (!item || item->ItemType == jitLocalVariable || item->Name == QLatin1String("function"))
            continue;
        // Below the top level only properties and methods are kept.
        if (level > 1 && item->ItemType != jitProperty && item->ItemType != jitMethod)
            continue;
        stmt->Bind(":itemtype", qint64(item->ItemType));
        stmt->Bind(":name", item->Name);
        stmt->Bind(":text", item->Text);
        stmt->Bind(":objclass", item->ObjClass);
        stmt->Bind(":start", qint64(item->Start));
        stmt->Bind(":codelevel", qint64(item->CodeLevel));
        stmt->Bind(":filepath", ids.IdOf(item->FilePath));
        stmt->Bind(":level", level);
        stmt->Bind(":isref", qint64(item->IsRef ? 1 : 0));
        stmt->Exec();
        if (!item->Childs.empty())
            stack.push_back({&item->Childs, 0, level + 1});
    }
}

bool InsertIndexedFiles(const QStringList& Files, const QString& Project) {
    return WriteOperation(Project, [&](TIndexConnection& Connection) {
        std::vector<TIndexedFile> files;
        files.reserve(Files.size());
        // The stamp is taken now, not when the file was scanned. A file that has vanished
        // meanwhile is still listed, with the default stamp.
        for (const QString& f : Files)
            files.push_back({f, IndexFileStamp(f)});
        InsertIndexedFilesOn(Connection, files);
    });
}

// Runs in a transaction of its own, as do the next two, so the files rows must have been committed
// by InsertIndexedFiles before; otherwise the items are stored with file id 0.
bool StorePhpItems(const TPhpItems& Items, const QString& Project) {
    return WriteOperation(
        Project, [&](TIndexConnection& Connection) { StorePhpItemsOn(Connection, Items); });
}

bool StoreCssItems(const TCSSItems& Items, const QString& Project) {
    return WriteOperation(
        Project, [&](TIndexConnection& Connection) { StoreCssItemsOn(Connection, Items); });
}

bool StoreJsItems(const TPArrJsItems& Items, const QString& Project) {
    return WriteOperation(Project,
                          [&](TIndexConnection& Connection) { StoreJsItemsOn(Connection, Items); });
}

// Takes out of Files the paths the index already lists, whatever their age or size, and so leaves
// the new ones. Without a readable index the list stays as it is.
void RemoveIndexedFiles(QStringList& Files, const QString& Project) {
    QSet<QString> indexed;
    ReadOperation(GetProjectIndexPath(Project), [&](TIndexConnection& Connection) {
        auto stmt = Connection.Prepare("SELECT id, filename, fileage, filesize FROM files");
        // Names are stored in portable form and turned back here, because they are compared with
        // the caller's paths as exact text.
        while (stmt->Next())
            indexed.insert(IndexPathFromPortable(stmt->Text(1)));
    });
    if (indexed.isEmpty())
        return;
    Files.removeIf([&indexed](const QString& f) { return indexed.contains(f); });
}

// Empties the tables but keeps the file and its layout. If one table fails, the error reaches
// WriteOperation and the deletions in the others are rolled back too.
bool ClearProjectIndex(const QString& Project) {
    return WriteOperation(Project,
                          [](TIndexConnection& Connection) { EmptyIndexTables(Connection); });
}

void DeleteIndexedFiles(const QList<qint64>& Ids, TIndexConnection& Connection) {
    if (Ids.isEmpty())
        return;
    // All or nothing: the caller commits only when every row went, so no item outlives the
    // file row it belongs to.
    for (const char* sql :
         {"DELETE FROM phpitems WHERE filepath = :id", "DELETE FROM jsitems WHERE filepath = :id",
          "DELETE FROM cssitems WHERE filepath = :id", "DELETE FROM files WHERE id = :id"}) {
        // Prepared once for each table and run for every id; Exec resets it in between, so the
        // next id can be bound.
        auto stmt = Connection.Prepare(sql);
        for (const qint64 id : Ids) {
            stmt->Bind(":id", id);
            stmt->Exec();
        }
    }
}

// Goes on to the remaining tables after an error and throws the first one at the end. What was
// deleted up to then is still uncommitted, so the caller decides whether to keep it.
void EmptyIndexTables(TIndexConnection& Connection) {
    std::optional<ECodeIndexError> first;
    for (const char* sql : {"DELETE FROM phpitems", "DELETE FROM jsitems", "DELETE FROM cssitems",
                            "DELETE FROM files"}) {
        try {
            Connection.Prepare(sql)->Exec();
        } catch (const ECodeIndexError& e) {
            if (!first)
                first = e;
        }
    }
    if (first)
        throw *first;
}
