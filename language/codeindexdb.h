#pragma once
// The code index database: one SQLite file per project that lists the project's PHP, CSS and
// JavaScript files (path, modification time, size) and the items found in them, and the
// shared library database of the same layout that carries the PHP items of the external code
// libraries and is only read.
//
// Every operation opens its own connection, works in one transaction and closes it again, so
// the scanner thread writes while the user-interface thread reads; the index runs in WAL mode,
// so a reader never waits for the scanner's write. Paths are stored in their portable form
// (IndexPathToPortable). Readers and writers report failure by their result and never throw.
//
// A file that is not a sound index (not a database, a foreign or half-made one, corrupt pages)
// is moved aside to "<index>.bad" and made again by CreateLibraryTables; an operation that meets
// such damage marks the index for that (IndexMarkedBad) and tells the handler installed with
// SetBadIndexHandler.
#include "foundation/programerror.h"
#include "language/jsitems.h"
#include "language/phpsource.h"
#include "language/stylesheet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The statements that make a new index, in their order: the four tables and two indexes of the
// layout, then the indexes on the file names and on each item table's file column, without
// which every delete and id look-up would scan a whole table.
extern const char* const LibrarySchemaStatements[];
extern const int LibrarySchemaStatementCount;

// A file's stamp as the index keeps it: modification time in nanoseconds since the epoch and
// size in bytes; both 0 for a file that cannot be found.
struct TIndexFileStamp {
    qint64 Age = 0;
    qint64 Size = 0;
    bool operator==(const TIndexFileStamp&) const = default;
};
TIndexFileStamp IndexFileStamp(const QString& Path);

// An error of the database, with SQLite's result code.
class ECodeIndexError : public EProgramError {
public:
    ECodeIndexError(int Code, const QString& Message) : EProgramError(Message), FCode(Code) {}
    int Code() const { return FCode; }
    // The file is no sound index: not a database, corrupt, or missing its tables.
    bool IsDamage() const;

private:
    int FCode;
};

// A prepared statement of a TIndexConnection. Parameters are named (":name") or numbered.
class TIndexStatement {
public:
    TIndexStatement(sqlite3* Db, const char* Sql);
    ~TIndexStatement();
    TIndexStatement(const TIndexStatement&) = delete;
    TIndexStatement& operator=(const TIndexStatement&) = delete;

    void Bind(const char* Name, const QString& Value);
    void Bind(const char* Name, qint64 Value);
    // Runs a statement that gives no rows, then resets it for the next run.
    void Exec();
    // Steps to the next row: false at the end (the statement is then reset).
    bool Next();
    QString Text(int Column) const; // NULL reads as empty
    // The column's UTF-8 bytes as they lie in the row: valid until the next step.
    QByteArrayView Utf8(int Column) const;
    bool IsNull(int Column) const;
    qint64 Int(int Column) const;
    void Reset();

private:
    void Check(int Rc) const;
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// One connection to an index file: busy time-out 5000 ms, no auto-commit (Connect begins a
// transaction, Commit ends it and begins the next). Closing without Commit rolls back.
class TIndexConnection {
public:
    enum TMode { cmReadOnly, cmReadWrite, cmCreate };
    explicit TIndexConnection(const QString& Path);
    ~TIndexConnection();
    TIndexConnection(const TIndexConnection&) = delete;
    TIndexConnection& operator=(const TIndexConnection&) = delete;

    const QString& Path() const { return FPath; }
    // Opens the file and begins a transaction; throws ECodeIndexError. Only cmCreate makes a
    // missing file.
    void Connect(TMode Mode = cmReadWrite);
    bool Connected() const { return FDb != nullptr; }
    void Close();
    void Commit();
    void Rollback();
    // Ends the transaction, switches the file to WAL when no other connection holds it (else
    // leaves it as it is) and begins again.
    void SwitchToWal();
    // Runs one statement (or several joined by ";") outside the prepared ones.
    void Exec(const char* Sql);
    std::unique_ptr<TIndexStatement> Prepare(const char* Sql);
    sqlite3* Handle() const { return FDb; }

private:
    void Begin();
    QString FPath;
    sqlite3* FDb = nullptr;
    bool FInTransaction = false;
};

// ---- files ----

// UserDataFolder + "library_data/lib_" + the project name (SanitizeFileName) + ".sqlite".
QString GetProjectIndexPath(const QString& Project);
// The project index when IsProject; else the user's "library_data/libraries.sqlite", or the
// program's "data/libraries/libraries.sqlite" when the user has none.
QString GetLibraryDatabasePath(bool IsProject, const QString& Project);
// A connection to Path configured as above, not yet connected.
std::unique_ptr<TIndexConnection> OpenLibraryDatabase(const QString& Path);

// What CreateLibraryTables found and did.
enum TCreateIndexResult {
    ciExisting, // a sound index was there
    ciCreated,  // there was none; a new, empty one was made
    ciRebuilt,  // the file there was no sound index: moved aside, a new empty one made
    ciFailed,   // no index could be made (the folder or the file cannot be written)
};
// Makes the project index (folder included) when there is none. An existing file is checked:
// its tables and columns (an older layout that UpgradeLibraryDatabase brings up to date
// passes), with Thorough also SQLite's page check (quick_check), which reads the whole file.
// A file that fails, or that an operation marked bad, is renamed to its path + ".bad" (an
// earlier such copy is replaced) and a new index made in its place. The new index is made under
// a temporary name and renamed into place, so a crash leaves no half-made index.
TCreateIndexResult CreateLibraryTables(const QString& Project, bool Thorough = false);
// The same on a path instead of a project (tests; the library database's generator).
TCreateIndexResult CreateLibraryTablesAt(const QString& Path, bool Thorough = false);

// Adds the columns an index made by an older version lacks (jsitems.isref; cssitems.start,
// after which every file counts as changed) and the file indexes. True when a rescan of the
// project is due: a column was added, or the index lists fewer than 10000 files.
bool UpgradeLibraryDatabase(const QString& Project);

// ---- damage ----

// Marks an index file as damaged: the next CreateLibraryTables makes it again.
void MarkIndexBad(const QString& Path);
bool IndexMarkedBad(const QString& Path);
// Called (on the thread that met the damage) once for each index newly marked bad.
using TBadIndexHandler = std::function<void(const QString& Path)>;
void SetBadIndexHandler(TBadIndexHandler Handler);

// ---- readers (nothing when the file does not exist; errors give what was read so far) ----

// Appends the PHP items of the project index (IsProject, Name the project), or of the library
// Name in the library database (FilePath empty, LibName "[" + Name + "]", Start -1).
void LoadPhpItemsFromIndex(TPhpItems& Items, bool IsProject, const QString& Name);
// Appends the project's CSS items, ordered by name without regard to case.
void LoadCssItemsFromIndex(TCSSItems& Items, const QString& Project);
// Appends the project's JavaScript tree.
void LoadJsItemsFromIndex(TPArrJsItems& Items, const QString& Project);

// ---- writers (one transaction each; false, with nothing kept, on an error) ----

// One files row per path, in list order, with the file's current stamp.
bool InsertIndexedFiles(const QStringList& Files, const QString& Project);
bool StorePhpItems(const TPhpItems& Items, const QString& Project);
bool StoreCssItems(const TCSSItems& Items, const QString& Project);
// Depth-first, level 1 at the top: local variables and items named "function" are left out
// with their children; below level 1 only properties and methods are kept.
bool StoreJsItems(const TPArrJsItems& Items, const QString& Project);
// Removes from Files every file the index lists (exact paths).
void RemoveIndexedFiles(QStringList& Files, const QString& Project);
// Empties the four tables of the project index.
bool ClearProjectIndex(const QString& Project);

// ---- steps on an open connection (the caller commits) ----

// Deletes those files and their items. Throws ECodeIndexError.
void DeleteIndexedFiles(const QList<qint64>& Ids, TIndexConnection& Connection);
// Deletes every row of the four tables; one failing statement does not keep the next from
// running (the first error is thrown at the end).
void EmptyIndexTables(TIndexConnection& Connection);

// The writing steps as parts of a caller's transaction (the scanner stores a scan in one).
// A file with its stamp taken when it was read.
struct TIndexedFile {
    QString Path;
    TIndexFileStamp Stamp;
};
void InsertIndexedFilesOn(TIndexConnection& Connection, const std::vector<TIndexedFile>& Files);
void StorePhpItemsOn(TIndexConnection& Connection, const TPhpItems& Items);
void StoreCssItemsOn(TIndexConnection& Connection, const TCSSItems& Items);
void StoreJsItemsOn(TIndexConnection& Connection, const TPArrJsItems& Items);
