// The database worker against every engine the explorer reaches through a real server: SQLite
// (a file), MariaDB, PostgreSQL and Firebird, each started by the test. One table of engines,
// the same checks on each: the tree's loads (databases and tables sorted, fields in the table's
// order), Select Rows on a table whose name mixes letter case, statements that return rows and
// statements that do not (whatever words they hold), values as the grid shows them (large
// objects cut, NULL marked), text beyond the basic plane kept whole, and a wrong password.
#include "database/dbworker.h"
#include "database/sqlsites.h"
#include "database/tests/support/dbservers.h"
#include "database/tests/support/serverskip.h"
#include "editor/model/tests/qstringprint.h"
#include "tests/support/eventwait.h"

#include <QDate>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace dbservers;

namespace {

// A worker's request is answered well within this, or the worker hangs.
constexpr int AnswerWaitMs = 60000;

struct TEngineRow {
    const char* Name;
    TDbEngine Engine;
    const char* TextType;   // a text large object
    const char* BinaryType; // a binary large object
    const char* CharLength; // the function that counts characters
    // Every database the test user sees, as the tree lists them; empty: only the connection's.
    QStringList Databases;
    // Whether a VARCHAR(200) value is shown cut like a large object (SQLite declares no
    // lengths: every text is one).
    bool CutsEveryText;
};

void PrintTo(const TEngineRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TEngineRow EngineRows[] = {
    {"SQLite", TDbEngine::SQLite, "TEXT", "BLOB", "length", {}, true},
    {"MariaDB",
     TDbEngine::MySql,
     "LONGTEXT",
     "LONGBLOB",
     "CHAR_LENGTH",
     // The server lists them in byte order, capitals first; the tree ignores letter case.
     {QStringLiteral("corvel_test"), QStringLiteral("information_schema"), QStringLiteral("mysql"),
      QStringLiteral("performance_schema"), QStringLiteral("sys"), QStringLiteral("Zoo_archive")},
     false},
    {"PostgreSQL", TDbEngine::PostgreSql, "TEXT", "BYTEA", "CHAR_LENGTH", {}, false},
    {"Firebird",
     TDbEngine::Firebird,
     "BLOB SUB_TYPE TEXT",
     "BLOB SUB_TYPE BINARY",
     "CHAR_LENGTH",
     {},
     false},
};

std::string EngineRowName(const ::testing::TestParamInfo<TEngineRow>& Info) {
    return Info.param.Name;
}

// SQL written with double-quoted names, as MariaDB takes it (backticks).
QString Sql(TDbEngine Engine, QString Text) {
    if (Engine == TDbEngine::MySql)
        Text.replace(QLatin1Char('"'), QLatin1Char('`'));
    return Text;
}

// Everything the worker answered to one request.
struct TAnswer {
    bool Answered = false;
    bool Failed = false;
    QString Message;
    bool Connection = false;
    QStringList Names;
    bool HasRows = false;
    QStringList Columns;
    qint64 RowsAffected = -1;
    QList<QStringList> Rows;
    bool AtEnd = false;
    int Batches = 0;
};

void PrintTo(const TAnswer& Answer, std::ostream* Out) {
    if (!Answer.Answered)
        *Out << "no answer";
    else if (Answer.Failed)
        *Out << (Answer.Connection ? "connection failed: " : "failed: ")
             << Answer.Message.toStdString();
    else
        *Out << "answered";
}

// A worker held as the explorer holds it, every answer kept by its request.
class TWorkerProbe {
public:
    TWorkerProbe() {
        QObject::connect(&Worker, &TDbWorker::NamesLoaded, &Worker,
                         [this](int Request, const QStringList& Names) {
                             TAnswer& a = Answers[Request];
                             a.Answered = true;
                             a.Names = Names;
                         });
        QObject::connect(&Worker, &TDbWorker::Failed, &Worker,
                         [this](int Request, const QString& Message, bool Connection) {
                             TAnswer& a = Answers[Request];
                             a.Answered = true;
                             a.Failed = true;
                             a.Message = Message;
                             a.Connection = Connection;
                         });
        QObject::connect(
            &Worker, &TDbWorker::QueryDone, &Worker,
            [this](int Request, bool HasRows, const QStringList& Columns, qint64 Affected) {
                TAnswer& a = Answers[Request];
                a.Answered = true;
                a.HasRows = HasRows;
                a.Columns = Columns;
                a.RowsAffected = Affected;
            });
        QObject::connect(&Worker, &TDbWorker::RowsArrived, &Worker,
                         [this](int Request, const QList<QStringList>& Rows, bool AtEnd) {
                             TAnswer& a = Answers[Request];
                             a.Rows += Rows;
                             a.AtEnd = AtEnd;
                             ++a.Batches;
                         });
    }

    // The first answer to Request (Answered false when none came in time).
    TAnswer Await(int Request) {
        WaitUntil([&] { return Answers[Request].Answered; }, AnswerWaitMs);
        return Answers[Request];
    }

    // Runs Sql and, for a result set, fetches every row in batches as the grid asks for them.
    TAnswer Query(const TSqlSite& Site, const QString& Text) {
        const int request = Worker.RunQuery(Site, Text);
        TAnswer answer = Await(request);
        while (answer.Answered && !answer.Failed && answer.HasRows && !answer.AtEnd) {
            const int before = answer.Batches;
            Worker.FetchRows(request, 256);
            WaitUntil([&] { return Answers[request].Batches > before || Answers[request].Failed; },
                      AnswerWaitMs);
            answer = Answers[request];
            if (answer.Batches == before && !answer.Failed) {
                answer.Failed = true;
                answer.Message = QStringLiteral("no rows came");
            }
        }
        return answer;
    }

    std::map<int, TAnswer> Answers;
    // Destroyed first: no answer reaches the map after it.
    TDbWorker Worker;
};

const QString Emoji = QStringLiteral("\U0001F600 na\u00EFve \u03A9");

// The schema every engine gets: "MixedRows" (1,001 rows of FillTable), "notes" with large
// objects, and "apple_log", which sorts first only when letter case is ignored.
class DbEngineTest : public ::testing::TestWithParam<TEngineRow> {
protected:
    void SetUp() override {
        const TEngineRow& row = GetParam();
        Server = MakeDbServer(row.Engine);
        CORVEL_START_SERVER_OR_SKIP(*Server);
        Site = Server->Site();
        TDirectConnection connection(Site);
        ASSERT_TRUE(connection.Open()) << connection.Error().toStdString();
        QString error;
        ASSERT_TRUE(
            FillTable(connection.Db(), row.Engine, QStringLiteral("MixedRows"), 1001, &error))
            << error.toStdString();
        const TDbEngine e = row.Engine;
        ASSERT_TRUE(connection.Exec(
            {Sql(e,
                 QStringLiteral("CREATE TABLE \"notes\" (\"id\" INTEGER NOT NULL PRIMARY KEY, "
                                "\"title\" VARCHAR(200), \"body\" %1, \"data\" %2)")
                     .arg(QString::fromLatin1(row.TextType), QString::fromLatin1(row.BinaryType))),
             Sql(e, QStringLiteral("CREATE TABLE \"apple_log\" (\"id\" INTEGER)"))}))
            << connection.Error().toStdString();
        if (e == TDbEngine::MySql) {
            ASSERT_TRUE(connection.Exec({QStringLiteral("CREATE DATABASE `Zoo_archive`")}))
                << connection.Error().toStdString();
        }
        QSqlQuery insert(connection.Db());
        ASSERT_TRUE(insert.prepare(
            Sql(e, QStringLiteral("INSERT INTO \"notes\" (\"id\", \"title\", \"body\", \"data\") "
                                  "VALUES (?, ?, ?, ?)"))));
        // Row 1: every value longer than the grid shows; row 2: the body exactly as long.
        insert.addBindValue(1);
        insert.addBindValue(QString(200, QLatin1Char('t')));
        insert.addBindValue(QString(120, QLatin1Char('a')) + QString(80, QLatin1Char('b')));
        insert.addBindValue(QByteArray(200, 'x'));
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        insert.addBindValue(2);
        insert.addBindValue(QStringLiteral("exact"));
        insert.addBindValue(QString(DbBlobDisplayChars, QLatin1Char('e')));
        insert.addBindValue(QVariant(QMetaType::fromType<QByteArray>()));
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }

    std::unique_ptr<TDbServer> Server;
    TSqlSite Site;
};

TEST_P(DbEngineTest, TreeListsDatabasesAndTablesSortedAndFieldsInTableOrder) {
    const TEngineRow& row = GetParam();
    TWorkerProbe probe;
    const TAnswer databases = probe.Await(probe.Worker.LoadDatabases(Site));
    ASSERT_TRUE(databases.Answered && !databases.Failed) << ::testing::PrintToString(databases);
    EXPECT_EQ(databases.Names,
              row.Databases.isEmpty() ? QStringList{Site.Database} : row.Databases);

    // Without a database MySQL lists them all the same; the other kinds load nothing and say
    // nothing.
    TSqlSite bare = Site;
    bare.Database.clear();
    const TAnswer bareDatabases = probe.Await(probe.Worker.LoadDatabases(bare));
    ASSERT_TRUE(bareDatabases.Answered);
    if (row.Engine == TDbEngine::MySql) {
        EXPECT_FALSE(bareDatabases.Failed) << ::testing::PrintToString(bareDatabases);
        EXPECT_EQ(bareDatabases.Names, row.Databases);
    } else {
        EXPECT_TRUE(bareDatabases.Failed);
        EXPECT_EQ(bareDatabases.Message, QString());
    }

    const QString database =
        row.Engine == TDbEngine::MySql ? QString::fromLatin1(TestDatabase) : Site.Database;
    const TAnswer tables = probe.Await(probe.Worker.LoadTables(Site, database));
    ASSERT_TRUE(tables.Answered && !tables.Failed) << ::testing::PrintToString(tables);
    EXPECT_EQ(tables.Names, (QStringList{QStringLiteral("apple_log"), QStringLiteral("MixedRows"),
                                         QStringLiteral("notes")}));

    const struct {
        QString Table;
        QStringList Fields;
    } fieldCases[] = {
        {QStringLiteral("MixedRows"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount"),
          QStringLiteral("created"), QStringLiteral("note")}},
        {QStringLiteral("notes"),
         {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("body"),
          QStringLiteral("data")}},
    };
    for (const auto& c : fieldCases) {
        const TAnswer fields = probe.Await(probe.Worker.LoadFields(Site, database, c.Table));
        ASSERT_TRUE(fields.Answered && !fields.Failed)
            << c.Table.toStdString() << ": " << ::testing::PrintToString(fields);
        EXPECT_EQ(fields.Names, c.Fields) << c.Table.toStdString();
    }
}

TEST_P(DbEngineTest, SelectRowsOnAMixedCaseTableShowsAThousandOfItsRows) {
    const TEngineRow& row = GetParam();
    TWorkerProbe probe;
    const TAnswer answer =
        probe.Query(Site, SelectRowsStatement(Site.DbType, QStringLiteral("MixedRows")));
    ASSERT_TRUE(answer.Answered && !answer.Failed) << ::testing::PrintToString(answer);
    ASSERT_TRUE(answer.HasRows);
    EXPECT_EQ(answer.Columns,
              (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount"),
                           QStringLiteral("created"), QStringLiteral("note")}));
    ASSERT_EQ(answer.Rows.size(), SelectRowsLimit);
    EXPECT_GT(answer.Batches, 1) << "the rows come in the batches the grid asks for";
    QSet<int> ids;
    for (const QStringList& values : answer.Rows) {
        ASSERT_EQ(values.size(), 5);
        const int id = values[0].toInt();
        ASSERT_TRUE(id >= 1 && id <= 1001) << values[0].toStdString();
        ids.insert(id);
        const QStringList expected = {
            QString::number(id), QStringLiteral("name %1").arg(id),
            QString::number(id * 1.5, 'g', QLocale::FloatingPointShortest),
            QDate(2020, 1, 1).addDays(id % 3650).toString(Qt::ISODate),
            QStringLiteral("note %1").arg(id)};
        ASSERT_EQ(values, expected) << row.Name;
    }
    EXPECT_EQ(ids.size(), SelectRowsLimit);
}

TEST_P(DbEngineTest, RunsStatementsByWhatTheyReturnAndShowsValuesAsTheGridDoes) {
    const TEngineRow& row = GetParam();
    const TDbEngine e = row.Engine;
    TWorkerProbe probe;

    // Statements that return no rows, although their text holds "SHOW" and "SELECT".
    const struct {
        const char* Sql;
    } changes[] = {
        {"INSERT INTO \"notes\" (\"id\", \"title\") VALUES (10, 'show')"},
        {"UPDATE \"notes\" SET \"title\" = 'moved' WHERE \"id\" IN "
         "(SELECT \"id\" FROM \"notes\" WHERE \"title\" = 'show')"},
    };
    for (const auto& change : changes) {
        const TAnswer done = probe.Query(Site, Sql(e, QString::fromLatin1(change.Sql)));
        ASSERT_TRUE(done.Answered && !done.Failed)
            << change.Sql << ": " << ::testing::PrintToString(done);
        EXPECT_FALSE(done.HasRows) << change.Sql;
        EXPECT_EQ(done.RowsAffected, 1) << change.Sql;
    }
    {
        TDirectConnection direct(Site);
        EXPECT_EQ(direct.Column(
                      Sql(e, QStringLiteral("SELECT \"title\" FROM \"notes\" WHERE \"id\" = 10"))),
                  QStringList{QStringLiteral("moved")})
            << direct.Error().toStdString();
    }

    // A statement the server refuses fails with its words, after a good connection.
    const TAnswer refused = probe.Query(Site, QStringLiteral("SELEC 1"));
    ASSERT_TRUE(refused.Answered);
    EXPECT_TRUE(refused.Failed);
    EXPECT_FALSE(refused.Connection);
    EXPECT_FALSE(refused.Message.trimmed().isEmpty());

    const QString null = QString::fromLatin1(DbNullText);
    const QString cut =
        QString(120, QLatin1Char('a')) + QString(30, QLatin1Char('b')) + QStringLiteral("...");
    const TAnswer rows = probe.Query(
        Site, Sql(e, QStringLiteral("SELECT \"id\", \"title\", \"body\", \"data\" FROM \"notes\" "
                                    "ORDER BY \"id\"")));
    ASSERT_TRUE(rows.Answered && !rows.Failed) << ::testing::PrintToString(rows);
    ASSERT_TRUE(rows.HasRows);
    const QList<QStringList> expected = {
        {QStringLiteral("1"),
         row.CutsEveryText ? QString(150, QLatin1Char('t')) + QStringLiteral("...")
                           : QString(200, QLatin1Char('t')),
         cut, QString(150, QLatin1Char('x')) + QStringLiteral("...")},
        {QStringLiteral("2"), QStringLiteral("exact"), QString(150, QLatin1Char('e')), null},
        {QStringLiteral("10"), QStringLiteral("moved"), null, null},
    };
    EXPECT_EQ(rows.Rows, expected);

    // Four-byte UTF-8 written through the worker arrives as characters on the server, and
    // comes back whole.
    const TAnswer insert = probe.Query(
        Site, Sql(e, QStringLiteral("INSERT INTO \"notes\" (\"id\", \"title\", \"body\") "
                                    "VALUES (20, '%1', '%1')")
                         .arg(Emoji)));
    ASSERT_TRUE(insert.Answered && !insert.Failed) << ::testing::PrintToString(insert);
    const TAnswer back = probe.Query(
        Site, Sql(e, QStringLiteral("SELECT \"title\", \"body\", %1(\"title\") FROM \"notes\" "
                                    "WHERE \"id\" = 20")
                         .arg(QString::fromLatin1(row.CharLength))));
    ASSERT_TRUE(back.Answered && !back.Failed) << ::testing::PrintToString(back);
    EXPECT_EQ(back.Rows, (QList<QStringList>{{Emoji, Emoji, QStringLiteral("9")}}));
    TDirectConnection direct(Site);
    EXPECT_EQ(
        direct.Column(Sql(e, QStringLiteral("SELECT \"title\" FROM \"notes\" WHERE \"id\" = 20"))),
        QStringList{Emoji})
        << direct.Error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, DbEngineTest, ::testing::ValuesIn(EngineRows), EngineRowName);

struct TLoginRow {
    const char* Name;
    TDbEngine Engine;
    const char* RefusedText; // a piece of the driver's message
};

void PrintTo(const TLoginRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TLoginRow LoginRows[] = {
    {"MariaDB", TDbEngine::MySql, "Access denied for user"},
    {"PostgreSQL", TDbEngine::PostgreSql, "password authentication failed"},
    {"Firebird", TDbEngine::Firebird, "user name and password are not defined"},
};

class DbLoginTest : public ::testing::TestWithParam<TLoginRow> {};

// A wrong password fails at once with the server's own words, for a tree load and a query
// alike, and the worker goes on serving the right login afterwards.
TEST_P(DbLoginTest, WrongPasswordFailsWithTheDriversMessage) {
    const TLoginRow& row = GetParam();
    auto server = MakeDbServer(row.Engine);
    CORVEL_START_SERVER_OR_SKIP(*server);
    TSqlSite wrong = server->Site();
    wrong.Password = QStringLiteral("not-the-password");
    TWorkerProbe probe;
    const TAnswer answers[] = {probe.Await(probe.Worker.LoadDatabases(wrong)),
                               probe.Query(wrong, QStringLiteral("SELECT 1"))};
    for (const TAnswer& answer : answers) {
        ASSERT_TRUE(answer.Answered) << "the worker hangs on a wrong password";
        EXPECT_TRUE(answer.Failed);
        EXPECT_TRUE(answer.Connection);
        EXPECT_TRUE(answer.Message.contains(QString::fromLatin1(row.RefusedText)))
            << answer.Message.toStdString();
    }
    const TAnswer right = probe.Await(probe.Worker.LoadDatabases(server->Site()));
    ASSERT_TRUE(right.Answered && !right.Failed) << ::testing::PrintToString(right);
    EXPECT_TRUE(right.Names.contains(QString::fromLatin1(TestDatabase)) ||
                right.Names.contains(server->Site().Database));
}

INSTANTIATE_TEST_SUITE_P(Servers, DbLoginTest, ::testing::ValuesIn(LoginRows),
                         [](const ::testing::TestParamInfo<TLoginRow>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
