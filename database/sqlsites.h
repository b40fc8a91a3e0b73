#pragma once
// The database explorer's connections: the kinds of database, one connection's record, the
// stored list under "Common\SqlExplorer\Connections", unique names and the statements the
// explorer builds for a table.
#include <QList>
#include <QString>

class TRegistryAPI;

// The kind of database of a connection. Stored connections use dbtMySql, dbtMSSQL, dbtSQLite3,
// dbtPostgreSql and dbtFirebird; the others come from older settings and are still understood.
enum TDbType {
    dbtMySql = 0,
    dbtMySql4 = 1,
    dbtMySql5 = 2,
    dbtPostgreSql7 = 3,
    dbtPostgreSql8 = 4,
    dbtPostgreSql9 = 5,
    dbtFirebird15 = 6,
    dbtFirebird20 = 7,
    dbtFirebird21 = 8,
    dbtFirebird25 = 9,
    dbtMSSQL = 10,
    dbtSQLite3 = 11,
    dbtPostgreSql = 12,
    dbtFirebird = 13,
};

// The engine a kind belongs to.
enum class TDbEngine { MySql, PostgreSql, Firebird, MSSql, SQLite };
TDbEngine DbEngine(TDbType Type);

// One connection. The port is kept as text, as it is stored.
struct TSqlSite {
    QString Name;
    TDbType DbType = dbtMySql;
    QString Host;
    QString Port;
    QString Username;
    QString Password;
    QString Database;

    friend bool operator==(const TSqlSite&, const TSqlSite&) = default;
};
using TSqlSites = QList<TSqlSite>;

// The key of the stored connections, one sub-key per connection named by its Name.
inline constexpr const char* SqlConnectionsKey =
    "\\Software\\Quillmere Works\\Common\\SqlExplorer\\Connections";

// "DbSystem" read ("PostgreSQL 9" gives dbtPostgreSql, anything unknown dbtMySql) and written
// ("MySQL", "PostgreSQL", "Firebird", "MSSQL" or "SQLite").
TDbType DbTypeFromSystemName(const QString& Name);
QString DbSystemName(TDbType Type);
// The older integer "DbType", read when "DbSystem" is missing.
TDbType DbTypeFromOldNumber(int Number);

// Reads the stored connections into Sites in their stored order; a store without the key holds
// no connections (true, Sites emptied). False, with Sites left alone, when the store's file could
// not be read: the caller then must not write its list back (it was not read).
bool ReadSqlSites(TRegistryAPI& Registry, TSqlSites& Sites);
// Replaces the stored connections by Sites, in their order (passwords scrambled), and saves the
// store. A name that is empty, holds "\" or clashes (without regard to case) with an earlier
// one is written as UniqueSqlSiteName makes it. False when the store's file could not be read
// (nothing is written then) or could not be saved.
bool WriteSqlSites(TRegistryAPI& Registry, const TSqlSites& Sites);

// A name for Label that differs from every other connection's name without regard to letter
// case: empty becomes "Untitled", "\" becomes "_", clashes get " (1)", " (2)" ... The site at
// IgnoreIndex (the one being edited) is not compared with.
QString UniqueSqlSiteName(const TSqlSites& Sites, const QString& Label, int IgnoreIndex = -1);

// "Select Rows" on a table: at most SelectRowsLimit rows on every engine, the table's name quoted
// as the engine quotes identifiers (a quote character inside it doubled; PostgreSQL's
// "schema.table" quoted part by part).
inline constexpr int SelectRowsLimit = 1000;
QString SelectRowsStatement(TDbType Type, const QString& Table);
