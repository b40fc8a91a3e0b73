// The stored connections: both kinds of store keep the list, its order and the passwords; the
// kinds written by older versions read as today's; a store file that could not be read is
// neither read nor overwritten; unique names and the "Select Rows" statements.
#include "database/sqlsites.h"
#include "foundation/registryapi.h"
#include "foundation/stringsu.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Failures show the connection's values.
void PrintTo(const TSqlSite& Site, std::ostream* Out);
// GoogleTest finds this function through the namespace of its argument, so it has to stay outside
// the unnamed namespace below, beside TSqlSite. The kind is printed as its number.
void PrintTo(const TSqlSite& Site, std::ostream* Out) {
    *Out << '{' << Site.Name.toStdString() << ", " << int(Site.DbType) << ", "
         << Site.Host.toStdString() << ", " << Site.Port.toStdString() << ", "
         << Site.Username.toStdString() << ", " << Site.Password.toStdString() << ", "
         << Site.Database.toStdString() << '}';
}

namespace {

// Opened without text mode, so line ends arrive as they are stored. A missing file gives an empty
// array and no failure.
QByteArray FileBytes(const QString& Name) {
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both store files in a temporary folder for each test.
class SqlSitesStore : public ::testing::TestWithParam<bool> {
protected:
    // The paths of both stores are global variables, so they are saved here and put back in
    // TearDown; otherwise later tests would work in a folder that has been deleted.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SavedRegistry = RegistryFileName;
        SavedFolder = SettingsFileFolder;
        RegistryFileName = Dir.filePath(QStringLiteral("registry.dat"));
        SettingsFileFolder = Dir.path() + u'/';
    }
    void TearDown() override {
        RegistryFileName = SavedRegistry;
        SettingsFileFolder = SavedFolder;
    }

    // The test parameter chooses the store: true for the settings file, false for the user store.
    // The same value goes to each TRegistryAPI in the fixture, so this is the file they work on.
    QString StoreFile() const { return GetParam() ? SettingsFilePath() : RegistryFilePath(); }

    // The store object ends with the call. A later Read or FileBytes therefore sees what reached
    // the file, not what this object held.
    bool Write(const TSqlSites& Sites) {
        TRegistryAPI store(GetParam());
        return WriteSqlSites(store, Sites);
    }

    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failed
    // read the list is still returned, so callers check its size before indexing.
    TSqlSites Read() {
        TRegistryAPI store(GetParam());
        TSqlSites sites;
        EXPECT_TRUE(ReadSqlSites(store, sites));
        return sites;
    }

    // One stored connection written value by value, as an older version left it.
    void WriteRaw(const QString& Name, const QList<QPair<QString, QString>>& Values) {
        // Goes around WriteSqlSites, which writes only today's values, so that old kinds and
        // missing values can be put into the store.
        TRegistryAPI store(GetParam());
        ASSERT_TRUE(store.OpenKey(QString::fromLatin1(SqlConnectionsKey) + u'\\' + Name, true));
        for (const auto& value : Values)
            store.WriteString(value.first, value.second);
    }

    // Deletes the folder when the fixture is destroyed, which is after TearDown has restored the
    // paths.
    QTemporaryDir Dir;
    QString SavedRegistry;
    QString SavedFolder;
};

// Returns five connections, one for each kind of engine, in an order that is not alphabetical, so
// a store that sorted them would be noticed. The first password holds separators, brackets and
// characters outside ASCII, which a text file could garble. Tests rely on the positions, such as
// "reports" at index 2.
TSqlSites ThreeSites() {
    return {
        {QStringLiteral("zeta shop"), dbtMySql, QStringLiteral("db.example"),
         QStringLiteral("3307"), QStringLiteral("shop"), QStringLiteral("/p=ss;wörd [x] 😀/"),
         QStringLiteral("shop")},
        {QStringLiteral("Alpha files"), dbtSQLite3, QString(), QString(), QString(), QString(),
         QStringLiteral("/home/me/data/files.sqlite")},
        {QStringLiteral("reports"), dbtPostgreSql, QStringLiteral("10.0.0.5"),
         QStringLiteral("5432"), QStringLiteral("report"), QStringLiteral("secret"),
         QStringLiteral("reports")},
        {QStringLiteral("ledger"), dbtFirebird, QStringLiteral("fb.local"), QString(),
         QStringLiteral("SYSDBA"), QStringLiteral("masterkey"),
         QStringLiteral("/var/lib/firebird/ledger.fdb")},
        {QStringLiteral("crm"), dbtMSSQL, QStringLiteral("mssql.local"), QStringLiteral("1433"),
         QStringLiteral("sa"), QStringLiteral("Str0ng!"), QStringLiteral("crm")},
    };
}

TEST_P(SqlSitesStore, ListComesBackInItsOrderWithPasswordsScrambledInTheFile) {
    const TSqlSites sites = ThreeSites();
    ASSERT_TRUE(Write(sites));
    EXPECT_EQ(Read(), sites);

    const QString text = QString::fromUtf8(FileBytes(StoreFile()));
    EXPECT_TRUE(text.contains(QStringLiteral("DbSystem=PostgreSQL")));
    EXPECT_TRUE(text.contains(QStringLiteral("DbSystem=MSSQL")));
    // The kind is written by name under DbSystem; the number under DbType is read from old stores
    // but not written.
    EXPECT_FALSE(text.contains(QStringLiteral("DbType")));
    EXPECT_FALSE(text.contains(QStringLiteral("masterkey")));
    // Looking for the scrambled form as well makes the test fail if the password was simply left
    // out, which the check before would let pass.
    EXPECT_TRUE(text.contains(QStringLiteral("Password=") + ScrambleText("masterkey")));

    // Removing the middle one keeps the order of the others, and its key goes.
    TSqlSites fewer = sites;
    fewer.removeAt(2);
    ASSERT_TRUE(Write(fewer));
    EXPECT_EQ(Read(), fewer);
    // The word stands both in the key and in the database value of the removed connection, so a
    // remainder of either would be found.
    EXPECT_FALSE(QString::fromUtf8(FileBytes(StoreFile())).contains(QStringLiteral("reports")));

    // An empty list leaves no connection behind.
    ASSERT_TRUE(Write({}));
    EXPECT_TRUE(Read().isEmpty());
}

TEST_P(SqlSitesStore, NamesThatDifferOnlyInCaseAreBothKept) {
    TSqlSites sites = ThreeSites();
    sites[1].Name = QStringLiteral("ZETA SHOP");
    sites[2].Name = QStringLiteral("a\\b");
    ASSERT_TRUE(Write(sites));
    // The names are made unique while writing. Keys ignore case, so without a suffix the second
    // connection would land in the key of the first. The earlier entry keeps its name, and the
    // databases are compared to show that each renamed entry kept its own values.
    const TSqlSites read = Read();
    ASSERT_EQ(read.size(), sites.size());
    EXPECT_EQ(read[0].Name, QStringLiteral("zeta shop"));
    EXPECT_EQ(read[1].Name, QStringLiteral("ZETA SHOP (1)"));
    EXPECT_EQ(read[1].Database, sites[1].Database);
    EXPECT_EQ(read[2].Name, QStringLiteral("a_b"));
    EXPECT_EQ(read[2].Database, sites[2].Database);
}

TEST_P(SqlSitesStore, KindsOfOlderVersionsReadAsTodaysAndAreWrittenAsTodays) {
    struct TCase {
        QString DbSystem;  // empty: none stored
        QString OldDbType; // empty: none stored
        TDbType Expected;
    };
    const TCase cases[] = {
        {QStringLiteral("MySQL"), {}, dbtMySql},
        {QStringLiteral("MySQL 8"), {}, dbtMySql},
        {QStringLiteral("PostgreSQL 9"), {}, dbtPostgreSql},
        {QStringLiteral("PostgreSQL 7"), {}, dbtPostgreSql},
        {QStringLiteral("Firebird 2.5"), {}, dbtFirebird},
        {QStringLiteral("Firebird 1.5"), {}, dbtFirebird},
        {QStringLiteral("MSSQL"), {}, dbtMSSQL},
        {QStringLiteral("SQLite 3"), {}, dbtSQLite3},
        // Exact names only; anything else is MySQL, and "DbType" counts only without them.
        {QStringLiteral("postgresql"), QStringLiteral("3"), dbtMySql},
        {QStringLiteral("Oracle"), {}, dbtMySql},
        {{}, QStringLiteral("3"), dbtPostgreSql},
        {{}, QStringLiteral("4"), dbtPostgreSql},
        {{}, QStringLiteral("5"), dbtFirebird},
        {{}, QStringLiteral("7"), dbtFirebird},
        {{}, QStringLiteral("10"), dbtMySql},
        {{}, QStringLiteral("2"), dbtMySql},
        {{}, {}, dbtMySql},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The host is stored in each case, so the key holds a value even where no kind is given at
        // all.
        QList<QPair<QString, QString>> values{{QStringLiteral("Host"), QStringLiteral("h")}};
        if (!cases[i].DbSystem.isEmpty())
            values.append({QStringLiteral("DbSystem"), cases[i].DbSystem});
        if (!cases[i].OldDbType.isEmpty())
            values.append({QStringLiteral("DbType"), cases[i].OldDbType});
        // Two digits, "site 00" to "site 16", make the order by name equal to the order of
        // writing. With "site 2" and "site 10" a sort by name would break the match between
        // read[i] and cases[i].
        WriteRaw(QStringLiteral("site %1").arg(i, 2, 10, QChar(u'0')), values);
    }
    const TSqlSites read = Read();
    // Must stop the test on a mismatch, because the loop below indexes the list by the number of
    // cases.
    ASSERT_EQ(read.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(read[i].DbType, cases[i].Expected)
            << cases[i].DbSystem.toStdString() << " / " << cases[i].OldDbType.toStdString();
        EXPECT_EQ(read[i].Host, QStringLiteral("h"));
    }

    ASSERT_TRUE(Write(read));
    const QString text = QString::fromUtf8(FileBytes(StoreFile()));
    EXPECT_FALSE(text.contains(QStringLiteral("PostgreSQL 9")));
    EXPECT_FALSE(text.contains(QStringLiteral("DbType")));
    // Four cases read as PostgreSQL: the names with 9 and 7 and the old numbers 3 and 4. The line
    // end belongs to the search, so "PostgreSQL 9" would not count, and either form of line end is
    // accepted.
    EXPECT_EQ(text.count(QStringLiteral("DbSystem=PostgreSQL\n")) +
                  text.count(QStringLiteral("DbSystem=PostgreSQL\r\n")),
              4);
}

TEST_P(SqlSitesStore, WithoutTheKeyThereAreNoConnections) {
    TRegistryAPI store(GetParam());
    // Starts filled, so an empty list afterwards shows that the read cleared it. A missing key is
    // a successful read, unlike a damaged file.
    TSqlSites sites = ThreeSites();
    EXPECT_TRUE(ReadSqlSites(store, sites));
    EXPECT_TRUE(sites.isEmpty());
}

TEST_P(SqlSitesStore, AFileThatCouldNotBeReadIsNeitherReadNorOverwritten) {
    ASSERT_TRUE(Write(ThreeSites()));
    // A damaged file: its bytes are no longer a store's.
    QByteArray damaged = FileBytes(StoreFile());
    // The length is given because the bytes begin with zeros; without it the array would be taken
    // as a C string and be empty, leaving the file undamaged.
    damaged.insert(damaged.size() / 2, QByteArray("\0\0\0\xff", 4));
    {
        QFile file(StoreFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }

    TRegistryAPI store(GetParam());
    // One entry is put in beforehand to show that a failed read leaves the caller's list alone,
    // where a read without the key empties it.
    TSqlSites sites{ThreeSites().front()};
    EXPECT_FALSE(ReadSqlSites(store, sites));
    ASSERT_EQ(sites.size(), 1);
    EXPECT_EQ(sites.front(), ThreeSites().front());
    // The write goes through the same store object whose read failed. It must refuse even though
    // the list it is given is valid, or the damaged file and what could be rescued from it would
    // be lost.
    EXPECT_FALSE(WriteSqlSites(store, sites));
    EXPECT_EQ(FileBytes(StoreFile()), damaged);
}

// Runs each TEST_P of the fixture once for either store.
INSTANTIATE_TEST_SUITE_P(BothStores, SqlSitesStore, ::testing::Values(false, true),
                         [](const auto& Info) {
                             // GoogleTest allows no blanks or punctuation in these names, as they
                             // become part of the test's name.
                             return std::string(Info.param ? "SettingsFile" : "UserStore");
                         });

TEST(SqlSiteNames, AreUniqueWithoutRegardToCase) {
    struct TCase {
        QStringList Names;
        QString Label;
        // Index in Names of the connection being edited, whose own name does not count as taken;
        // -1 for a new one.
        int Editing;
        QString Expected;
    };
    // Suffixes are tried from 1 upwards until one is free: with "shop" and "shop (1)" taken,
    // "shop" gives "shop (2)". The comparison ignores case but the label keeps its letters, and
    // backslashes are replaced before comparing, so "a\b" meets "a_b".
    const TCase cases[] = {
        {{}, QString(), -1, QStringLiteral("Untitled")},
        {{QStringLiteral("Untitled")}, QString(), -1, QStringLiteral("Untitled (1)")},
        {{QStringLiteral("shop")}, QStringLiteral("shop"), -1, QStringLiteral("shop (1)")},
        {{QStringLiteral("shop")}, QStringLiteral("SHOP"), -1, QStringLiteral("SHOP (1)")},
        {{QStringLiteral("shop"), QStringLiteral("shop (1)")},
         QStringLiteral("shop"),
         -1,
         QStringLiteral("shop (2)")},
        // The suffixed name made first: the plain one is still free, the next is "(2)".
        {{QStringLiteral("shop (1)")}, QStringLiteral("shop"), -1, QStringLiteral("shop")},
        {{QStringLiteral("shop (1)"), QStringLiteral("shop")},
         QStringLiteral("shop"),
         -1,
         QStringLiteral("shop (2)")},
        {{QStringLiteral("a_b")}, QStringLiteral("a\\b"), -1, QStringLiteral("a_b (1)")},
        {{}, QStringLiteral("c:\\data\\x"), -1, QStringLiteral("c:_data_x")},
        // Editing keeps the connection's own name, and a rename onto another's gets a suffix.
        {{QStringLiteral("shop"), QStringLiteral("crm")},
         QStringLiteral("shop"),
         0,
         QStringLiteral("shop")},
        {{QStringLiteral("shop"), QStringLiteral("crm")},
         QStringLiteral("Crm"),
         0,
         QStringLiteral("Crm (1)")},
        {{QStringLiteral("shop"), QStringLiteral("shop (1)")},
         QStringLiteral("Shop"),
         1,
         QStringLiteral("Shop (1)")},
    };
    for (const TCase& c : cases) {
        TSqlSites sites;
        for (const QString& name : c.Names)
            sites.append({name, dbtMySql, {}, {}, {}, {}, {}});
        // In the last case entry 1, "shop (1)", is renamed to "Shop". That meets entry 0, and
        // "Shop (1)" is free because only the edited entry itself holds it.
        EXPECT_EQ(UniqueSqlSiteName(sites, c.Label, c.Editing), c.Expected)
            << c.Names.join(u'|').toStdString() << " + " << c.Label.toStdString();
    }
}

TEST(SelectRowsStatement, QuotesTheTableAsItsEngineDoesAndLimitsTheRows) {
    struct TCase {
        TDbType Type;
        QString Table;
        QString Expected;
    };
    // A closing quote character inside a name is doubled, so "a]b" becomes [a]]b]. For PostgreSQL
    // a dot separates schema and table, which are quoted apart. The limit stands where the engine
    // wants it: TOP or FIRST after SELECT, LIMIT at the end. Kinds with a version follow their
    // family.
    const TCase cases[] = {
        {dbtMySql, QStringLiteral("users"), QStringLiteral("SELECT * FROM `users` LIMIT 1000;")},
        {dbtMySql5, QStringLiteral("we`ird"),
         QStringLiteral("SELECT * FROM `we``ird` LIMIT 1000;")},
        {dbtMSSQL, QStringLiteral("Order Details"),
         QStringLiteral("SELECT TOP 1000 * FROM [Order Details];")},
        {dbtMSSQL, QStringLiteral("a]b"), QStringLiteral("SELECT TOP 1000 * FROM [a]]b];")},
        {dbtSQLite3, QStringLiteral("say \"hi\""),
         QStringLiteral("SELECT * FROM \"say \"\"hi\"\"\" LIMIT 1000;")},
        {dbtPostgreSql, QStringLiteral("Users"),
         QStringLiteral("SELECT * FROM \"Users\" LIMIT 1000;")},
        {dbtPostgreSql9, QStringLiteral("sales.Orders"),
         QStringLiteral("SELECT * FROM \"sales\".\"Orders\" LIMIT 1000;")},
        {dbtFirebird, QStringLiteral("CUSTOMERS"),
         QStringLiteral("SELECT FIRST 1000 * FROM \"CUSTOMERS\";")},
        {dbtFirebird25, QStringLiteral("a\"b"),
         QStringLiteral("SELECT FIRST 1000 * FROM \"a\"\"b\";")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SelectRowsStatement(c.Type, c.Table), c.Expected) << c.Table.toStdString();
}

} // namespace
