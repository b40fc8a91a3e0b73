#include "database/sqlsites.h"

#include "foundation/registryapi.h"
#include "foundation/secretstore.h"

#include <algorithm>

namespace {

const QString DbSystemValue = QStringLiteral("DbSystem");
const QString OldDbTypeValue = QStringLiteral("DbType");
const QString HostValue = QStringLiteral("Host");
const QString PortValue = QStringLiteral("Port");
const QString UsernameValue = QStringLiteral("Username");
const QString PasswordValue = QStringLiteral("Password");
const QString DatabaseValue = QStringLiteral("Database");

QString ConnectionsKey() {
    return QString::fromLatin1(SqlConnectionsKey);
}

QString SiteKey(const QString& Name) {
    return ConnectionsKey() + u'\\' + Name;
}

bool NameTaken(const TSqlSites& Sites, const QString& Name, qsizetype Count, int IgnoreIndex) {
    for (qsizetype i = 0; i < Count; ++i)
        if (i != IgnoreIndex && Sites[i].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The unique name among the first Count sites.
QString UniqueAmong(const TSqlSites& Sites, const QString& Label, qsizetype Count,
                    int IgnoreIndex) {
    QString base = Label.isEmpty() ? QStringLiteral("Untitled") : Label;
    // A "\" would make the name a path of keys in the store.
    base.replace(u'\\', u'_');
    QString name = base;
    // Every change is tested against all the others again, so a suffixed name made before the
    // plain one ("a (1)" before "a") pushes the counter on.
    for (int counter = 1; NameTaken(Sites, name, Count, IgnoreIndex); ++counter)
        name = base + QStringLiteral(" (") + QString::number(counter) + u')';
    return name;
}

// An identifier between Open and Close, a Close inside it doubled as the engines read it.
QString Quoted(const QString& Name, QChar Open, QChar Close) {
    QString inner = Name;
    inner.replace(Close, QString(2, Close));
    return Open + inner + Close;
}

} // namespace

TDbEngine DbEngine(TDbType Type) {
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
    default:
        return TDbEngine::MySql;
    }
}

TDbType DbTypeFromSystemName(const QString& Name) {
    struct TNamed {
        const char16_t* Name;
        TDbType Type;
    };
    static const TNamed Names[] = {
        {u"MySQL", dbtMySql},
        {u"MySQL 4", dbtMySql},
        {u"MySQL 5", dbtMySql},
        {u"MySQL 8", dbtMySql},
        {u"PostgreSQL", dbtPostgreSql},
        {u"PostgreSQL 7", dbtPostgreSql},
        {u"PostgreSQL 8", dbtPostgreSql},
        {u"PostgreSQL 9", dbtPostgreSql},
        {u"Firebird", dbtFirebird},
        {u"Firebird 1.5", dbtFirebird},
        {u"Firebird 2.0", dbtFirebird},
        {u"Firebird 2.1", dbtFirebird},
        {u"Firebird 2.5", dbtFirebird},
        {u"MSSQL", dbtMSSQL},
        {u"SQLite", dbtSQLite3},
        {u"SQLite 3", dbtSQLite3},
    };
    for (const TNamed& named : Names)
        if (Name == QStringView(named.Name))
            return named.Type;
    return dbtMySql;
}

QString DbSystemName(TDbType Type) {
    switch (DbEngine(Type)) {
    case TDbEngine::PostgreSql:
        return QStringLiteral("PostgreSQL");
    case TDbEngine::Firebird:
        return QStringLiteral("Firebird");
    case TDbEngine::MSSql:
        return QStringLiteral("MSSQL");
    case TDbEngine::SQLite:
        return QStringLiteral("SQLite");
    case TDbEngine::MySql:
        break;
    }
    return QStringLiteral("MySQL");
}

TDbType DbTypeFromOldNumber(int Number) {
    // The numbers of a still older list of kinds, not those of TDbType.
    switch (Number) {
    case 3:
    case 4:
        return dbtPostgreSql;
    case 5:
    case 6:
    case 7:
        return dbtFirebird;
    default:
        return dbtMySql;
    }
}

bool ReadSqlSites(TRegistryAPI& Registry, TSqlSites& Sites) {
    if (Registry.ReadFailed())
        return false;
    TSqlSites read;
    if (Registry.OpenKey(ConnectionsKey(), false)) {
        QStringList names;
        Registry.GetKeyNames(names);
        for (const QString& name : names) {
            TSqlSite site;
            site.Name = name;
            if (Registry.OpenKey(SiteKey(name), false)) {
                // The settings file keeps a deleted value as an empty one: both read as missing.
                const QString system = Registry.ReadString(DbSystemValue);
                site.DbType = system.isEmpty()
                                  ? DbTypeFromOldNumber(Registry.ReadInteger(OldDbTypeValue))
                                  : DbTypeFromSystemName(system);
                site.Host = Registry.ReadString(HostValue);
                site.Port = Registry.ReadString(PortValue);
                site.Username = Registry.ReadString(UsernameValue);
                site.Password = ReadSecret(Registry, SiteKey(name), PasswordValue);
                site.Database = Registry.ReadString(DatabaseValue);
            }
            read.append(site);
        }
    }
    Sites = read;
    return true;
}

bool WriteSqlSites(TRegistryAPI& Registry, const TSqlSites& Sites) {
    // Whatever stands in a file that could not be read is not ours to replace.
    if (Registry.ReadFailed())
        return false;
    QStringList stale;
    if (Registry.OpenKey(ConnectionsKey(), false))
        Registry.GetKeyNames(stale);
    // One by one: the settings file keeps the sub-keys of a deleted key.
    for (const QString& name : stale)
        Registry.DeleteKey(SiteKey(name));
    Registry.OpenKey(ConnectionsKey(), true);

    // Two names that differ only in letter case would be one key of the store, and one of the
    // connections would be lost: such a name is written with a suffix.
    TSqlSites written;
    for (const TSqlSite& site : Sites) {
        TSqlSite stored = site;
        stored.Name = UniqueAmong(written, site.Name, written.size(), -1);
        written.append(stored);
        if (!Registry.OpenKey(SiteKey(stored.Name), true))
            continue;
        Registry.WriteString(DbSystemValue, DbSystemName(stored.DbType));
        Registry.WriteString(HostValue, stored.Host);
        Registry.WriteString(PortValue, stored.Port);
        Registry.WriteString(UsernameValue, stored.Username);
        WriteSecret(Registry, SiteKey(stored.Name), PasswordValue, stored.Password,
                    QStringLiteral("password of the database connection %1").arg(stored.Name));
        Registry.WriteString(DatabaseValue, stored.Database);
    }
    // The keyring entries of connections that are gone go with them.
    for (const QString& name : stale)
        if (std::none_of(written.cbegin(), written.cend(),
                         [&](const TSqlSite& Site) { return Site.Name == name; }))
            ForgetSecrets(Registry, SiteKey(name));
    Registry.CloseKey();
    return Registry.Save();
}

QString UniqueSqlSiteName(const TSqlSites& Sites, const QString& Label, int IgnoreIndex) {
    return UniqueAmong(Sites, Label, Sites.size(), IgnoreIndex);
}

QString SelectRowsStatement(TDbType Type, const QString& Table) {
    const QString limit = QString::number(SelectRowsLimit);
    switch (DbEngine(Type)) {
    case TDbEngine::MySql:
        return QStringLiteral("SELECT * FROM ") + Quoted(Table, u'`', u'`') +
               QStringLiteral(" LIMIT ") + limit + u';';
    case TDbEngine::MSSql:
        return QStringLiteral("SELECT TOP ") + limit + QStringLiteral(" * FROM ") +
               Quoted(Table, u'[', u']') + u';';
    case TDbEngine::Firebird:
        return QStringLiteral("SELECT FIRST ") + limit + QStringLiteral(" * FROM ") +
               Quoted(Table, u'"', u'"') + u';';
    case TDbEngine::PostgreSql: {
        // Tables outside the default schema are listed as "schema.table".
        const qsizetype dot = Table.indexOf(u'.');
        const QString name = dot > 0 ? Quoted(Table.left(dot), u'"', u'"') + u'.' +
                                           Quoted(Table.mid(dot + 1), u'"', u'"')
                                     : Quoted(Table, u'"', u'"');
        return QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" LIMIT ") + limit + u';';
    }
    case TDbEngine::SQLite:
        break;
    }
    return QStringLiteral("SELECT * FROM ") + Quoted(Table, u'"', u'"') +
           QStringLiteral(" LIMIT ") + limit + u';';
}
