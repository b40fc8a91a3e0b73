// The database worker on SQLite files and on the paths that need no server: tree loads, queries
// with their rows in batches and as the grid shows them, failures with the driver's message,
// drivers that are not installed, the SQL Server connection string, refused and hanging
// connections.
#include "database/dbworker.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Everything one worker answered, by request.
class TAnswers {
public:
    // The lambdas keep this object's address and are connected without a context object, so it
    // must stay where it is for as long as the worker can emit.
    explicit TAnswers(TDbWorker& Worker) {
        QObject::connect(&Worker, &TDbWorker::NamesLoaded, [this](int R, const QStringList& N) {
            Names[R] = N;
            ++Count;
        });
        QObject::connect(&Worker, &TDbWorker::Failed,
                         [this](int R, const QString& Message, bool Connection) {
                             // A later signal for the same request replaces the earlier one, as
                             // with names and finished queries; only batches pile up.
                             Failures[R] = {Message, Connection};
                             ++Count;
                         });
        QObject::connect(&Worker, &TDbWorker::QueryDone,
                         [this](int R, bool HasRows, const QStringList& Columns, qint64 Rows) {
                             Done[R] = {HasRows, Columns, Rows};
                             ++Count;
                         });
        QObject::connect(&Worker, &TDbWorker::RowsArrived,
                         [this](int R, const QList<QStringList>& Rows, bool AtEnd) {
                             // Batches are kept in the order they arrive, and Fetch relies on that
                             // to find its own batch by index.
                             Batches[R].append({Rows, AtEnd});
                             ++Count;
                         });
    }

    // A failure counts as an answer too, so a caller has to look in Failures to tell how the
    // request ended. Row batches do not count: a query is answered once its outcome is known,
    // before a row has been fetched.
    bool Answered(int Request) const {
        return Names.contains(Request) || Failures.contains(Request) || Done.contains(Request);
    }
    // Looks at what has been recorded, not at the next signal, so several requests may be sent
    // first and then awaited one by one, even if their answers are already in. The result is false
    // when the time runs out.
    bool WaitFor(int Request) {
        return WaitUntil([&] { return Answered(Request); }, 60000);
    }

    struct TFailure {
        QString Message;
        // True when the failure lies in reaching the database, as with a missing file or a refused
        // port; false when the open connection turned the statement down.
        bool Connection = false;
    };
    struct TDone {
        bool HasRows = false;
        QStringList Columns;
        // The tests compare this only for statements without a result set.
        qint64 RowsAffected = 0;
    };
    struct TBatch {
        QList<QStringList> Rows;
        // Set on the batch that carries the last rows, and again on the empty batch that answers a
        // fetch past the end.
        bool AtEnd = false;
    };
    QHash<int, QStringList> Names;
    QHash<int, TFailure> Failures;
    QHash<int, TDone> Done;
    QHash<int, QList<TBatch>> Batches;
    int Count = 0;
};

// A SQLite file made for the test with its own connection.
class DbWorkerSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that could not be made.
        ASSERT_TRUE(Dir.isValid());
        Site.Name = QStringLiteral("local");
        Site.DbType = dbtSQLite3;
        // Only the path is set here. The file comes into being when Prepare opens it, so a test
        // that skips Prepare starts without one.
        Site.Database = Dir.filePath(QStringLiteral("shop.sqlite"));
    }

    // Runs the statements on the file with a connection of the test's own.
    void Prepare(const QStringList& Statements,
                 const std::function<void(QSqlDatabase&)>& More = {}) {
        {
            // The inner block ends the life of the query and of this handle before removeDatabase
            // is called, because Qt warns that a connection is still in use while any handle to it
            // exists. The fixed name can be used again by the next call for the same reason.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fixture");
            db.setDatabaseName(Site.Database);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            for (const QString& statement : Statements)
                ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
            // Runs after the statements and on the same connection, for work that plain SQL text
            // cannot do, such as binding blobs. The default is an empty function, which tests as
            // false.
            if (More)
                More(db);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }

    // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. After a failure or a time-out the result is an empty list, so the
    // caller's comparison with the expected names fails as well.
    QStringList LoadNames(int Request) {
        EXPECT_TRUE(Answers.WaitFor(Request));
        EXPECT_FALSE(Answers.Failures.contains(Request))
            << Answers.Failures.value(Request).Message.toStdString();
        return Answers.Names.value(Request);
    }

    // Sends the query and waits for its outcome, but fetches no rows. A test that expects a
    // failure calls RunQuery itself, since a failure here fails the test.
    TAnswers::TDone Run(const QString& Sql) {
        const int request = Worker.RunQuery(Site, Sql);
        EXPECT_TRUE(Answers.WaitFor(request));
        EXPECT_FALSE(Answers.Failures.contains(request))
            << Answers.Failures.value(request).Message.toStdString();
        // From here on Fetch reads from this query, and rows of an earlier one can no longer be
        // fetched through it.
        LastQuery = request;
        return Answers.Done.value(request);
    }

    // The next batch of the last query's rows.
    TAnswers::TBatch Fetch(int Count) {
        // The number of batches so far is also the index of the one about to come: with two
        // batches recorded, the wait ends when there are more than two, and value(2) is the new
        // one. If none comes in time, value gives an empty batch with AtEnd false.
        const qsizetype before = Answers.Batches.value(LastQuery).size();
        Worker.FetchRows(LastQuery, Count);
        EXPECT_TRUE(
            WaitUntil([&] { return Answers.Batches.value(LastQuery).size() > before; }, 60000));
        return Answers.Batches.value(LastQuery).value(before);
    }

    // Declared ahead of Worker and therefore destroyed after it, so the folder with the database
    // file is removed only when the worker is gone.
    QTemporaryDir Dir;
    TSqlSite Site;
    TDbWorker Worker;
    // Has to stay below Worker: members are initialised in the order of their declaration, and
    // this one connects to the worker's signals at once.
    TAnswers Answers{Worker};
    // Set by Run, so a test calls Run before its first Fetch.
    int LastQuery = 0;
};

// The tables are created out of order so that the sorting shows, and the view and the index must
// not appear among them. The fields id, Zed, alpha would change places under any alphabetical
// sort, with or without regard to case, so only the table's own order passes.
TEST_F(DbWorkerSqlite, TreeListsTheFileTablesSortedAndFieldsInTheTablesOrder) {
    Prepare({QStringLiteral("CREATE TABLE zeta (id INTEGER PRIMARY KEY, Zed TEXT, alpha REAL)"),
             QStringLiteral("CREATE TABLE Alpha (x)"), QStringLiteral("CREATE TABLE beta (y)"),
             QStringLiteral("CREATE TABLE \"odd.na\"\"me\" (first, second)"),
             QStringLiteral("CREATE VIEW aview AS SELECT x FROM Alpha"),
             QStringLiteral("CREATE INDEX zix ON zeta (Zed)")});

    // A SQLite site has a single database, and its name is the path of the file.
    EXPECT_EQ(LoadNames(Worker.LoadDatabases(Site)), QStringList{Site.Database});
    EXPECT_EQ(LoadNames(Worker.LoadTables(Site, Site.Database)),
              (QStringList{"Alpha", "beta", "odd.na\"me", "zeta"}));
    EXPECT_EQ(LoadNames(Worker.LoadFields(Site, Site.Database, "zeta")),
              (QStringList{"id", "Zed", "alpha"}));
    // A "." and a quote inside a table's name.
    EXPECT_EQ(LoadNames(Worker.LoadFields(Site, Site.Database, "odd.na\"me")),
              (QStringList{"first", "second"}));
}

TEST_F(DbWorkerSqlite, BrowsingAFileThatIsNotThereFailsAndMakesNone) {
    // SQLite by default creates a missing file when it opens one, so a mistyped path would
    // otherwise leave an empty database behind and look like a success.
    Site.Database = Dir.filePath(QStringLiteral("typo.sqlite"));
    // All three requests are sent while the list is being built, before the first wait, and their
    // answers are told apart by request number.
    for (const int request : {Worker.LoadDatabases(Site), Worker.LoadTables(Site, Site.Database),
                              Worker.LoadFields(Site, Site.Database, "t")}) {
        ASSERT_TRUE(Answers.WaitFor(request));
        ASSERT_TRUE(Answers.Failures.contains(request));
        EXPECT_TRUE(Answers.Failures[request].Connection);
        EXPECT_TRUE(Answers.Failures[request].Message.contains(Site.Database));
    }
    // Checked after all three answers, when every kind of browsing request has had its chance to
    // create the file.
    EXPECT_FALSE(QFileInfo::exists(Site.Database));
}

TEST_F(DbWorkerSqlite, SelectRowsDeliversAThousandRowsInTheBatchesAskedFor) {
    // The table gets 1001 rows, one more than SelectRowsLimit, so that the limit has something to
    // cut off. The quotes in its name are doubled here, while SelectRowsStatement below is given
    // the plain name and has to quote it itself.
    Prepare({QStringLiteral("CREATE TABLE \"big \"\"one\"\"\" (n INTEGER, label TEXT)"),
             QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                            "WHERE n < 1001) INSERT INTO \"big \"\"one\"\"\" "
                            "SELECT n, 'row ' || n FROM c")});
    const TAnswers::TDone done = Run(SelectRowsStatement(dbtSQLite3, "big \"one\""));
    EXPECT_TRUE(done.HasRows);
    EXPECT_EQ(done.Columns, (QStringList{"n", "label"}));

    QList<QStringList> rows;
    // Each fetch asks for 300 rows: three full batches make 900, and the fourth gets the 100 that
    // remain up to the limit of 1000. Row 1001 never arrives.
    const int sizes[] = {300, 300, 300, 100};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const TAnswers::TBatch batch = Fetch(300);
        EXPECT_EQ(batch.Rows.size(), sizes[i]);
        // The end is told with the last rows, not by one more empty batch.
        EXPECT_EQ(batch.AtEnd, i == std::size(sizes) - 1);
        rows += batch.Rows;
    }
    // The size is asserted before first and last are called, which must not be used on an empty
    // list.
    ASSERT_EQ(rows.size(), SelectRowsLimit);
    EXPECT_EQ(rows.first(), (QStringList{"1", "row 1"}));
    EXPECT_EQ(rows.last(), (QStringList{"1000", "row 1000"}));

    // A fetch past the end still has to be answered, with an empty batch, or whoever asked would
    // wait for nothing.
    const TAnswers::TBatch after = Fetch(10);
    EXPECT_TRUE(after.Rows.isEmpty());
    EXPECT_TRUE(after.AtEnd);
}

TEST_F(DbWorkerSqlite, ResultSetsAreToldFromWhatTheStatementProducedNotFromItsWords) {
    Prepare({QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"),
             QStringLiteral("INSERT INTO notes (body) VALUES ('a'), ('b')")});
    struct TCase {
        QString Sql;
        bool HasRows;
        qint64 RowsAffected;
    };
    const TCase cases[] = {
        {QStringLiteral("INSERT INTO notes (body) VALUES ('show')"), false, 1},
        {QStringLiteral("insert into notes (body) values ('Select * from x; explain describe')"),
         false, 1},
        {QStringLiteral("UPDATE notes SET body = (SELECT 'x') WHERE id <= 2"), false, 2},
        {QStringLiteral("PRAGMA table_info(notes)"), true, -1},
        {QStringLiteral("VALUES (1, 2)"), true, -1},
        {QStringLiteral("  select count(*) from notes"), true, -1},
        {QStringLiteral("DELETE FROM notes WHERE body = 'nothing'"), false, 0},
    };
    for (const TCase& c : cases) {
        const TAnswers::TDone done = Run(c.Sql);
        EXPECT_EQ(done.HasRows, c.HasRows) << c.Sql.toStdString();
        // The -1 in the cases with rows is a filler that is not compared.
        if (!c.HasRows) {
            EXPECT_EQ(done.RowsAffected, c.RowsAffected) << c.Sql.toStdString();
        }
    }
    // The table starts with ids 1 and 2, so the two inserts above became 3 and 4. Reading them
    // back shows that their text was stored whole and not cut at the semicolon.
    Run(QStringLiteral("SELECT body FROM notes WHERE id > 2 ORDER BY id"));
    const TAnswers::TBatch batch = Fetch(10);
    EXPECT_EQ(batch.Rows, (QList<QStringList>{{"show"}, {"Select * from x; explain describe"}}));
}

TEST_F(DbWorkerSqlite, ValuesAreShownAsTheGridShowsThem) {
    // One character, but two UTF-16 code units in a QString, which is what makes a cut between
    // them possible.
    const QString emoji = QStringLiteral("😀");
    const QString longText = QString(200, u'x');
    // A pair of surrogates where the cut falls: it is not split.
    const QString emojiAtCut = QString(149, u'a') + emoji + QString(10, u'b');
    Prepare({QStringLiteral("CREATE TABLE t (id INTEGER, body TEXT, data BLOB, n INTEGER)"),
             QStringLiteral("INSERT INTO t VALUES (4, '', NULL, NULL)")},
            [&](QSqlDatabase& Db) {
                QSqlQuery insert(Db);
                insert.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?)"));
                // The rows sit on the edges of the display rules: text and blob of 200 are cut,
                // while text of exactly 150 is not. The four-byte blob is given its length because
                // it starts with a zero byte, and its literal is split so that the A is not read
                // as another hex digit of \x01.
                const QList<QVariantList> rows{
                    {1, longText, QByteArray(200, 'y'), 7},
                    {2, QString(150, u'z'),
                     QByteArray("\x00\x01"
                                "A\xff",
                                4),
                     QVariant()},
                    {3, emojiAtCut, QByteArray("caf\xc3\xa9"), 0},
                };
                for (const QVariantList& row : rows) {
                    for (int i = 0; i < row.size(); ++i)
                        insert.bindValue(i, row[i]);
                    // ASSERT returns from this lambda only, which it can do because the lambda
                    // returns nothing.
                    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
                }
            });
    Run(QStringLiteral("SELECT id, body, data, n FROM t ORDER BY id"));
    const TAnswers::TBatch batch = Fetch(10);
    // Asserted first, because the checks below index the rows directly.
    ASSERT_EQ(batch.Rows.size(), 4);
    EXPECT_EQ(batch.Rows[0],
              (QStringList{"1", QString(150, u'x') + "...", QString(150, u'y') + "...", "7"}));
    // The bytes 0 and 1 show as dots and 0xFF as the character with that code, since these bytes
    // are not valid UTF-8. The blob in the next row is valid UTF-8 and shows as text.
    EXPECT_EQ(batch.Rows[1], (QStringList{"2", QString(150, u'z'), "..A\u00ff", "(null)"}));
    // The text is 149 + 2 + 10 = 161 units long, and a cut after 150 would keep half of the emoji.
    // The whole pair is dropped instead, leaving 149 letters and the dots.
    EXPECT_EQ(batch.Rows[2], (QStringList{"3", QString(149, u'a') + "...", "café", "0"}));
    // An empty text stays empty and only NULL becomes "(null)", so the two can be told apart in
    // the grid.
    EXPECT_EQ(batch.Rows[3], (QStringList{"4", "", "(null)", "(null)"}));

    // Text beyond the basic plane goes in and comes back unchanged.
    const QString text = emoji + QStringLiteral(" ünï 中文 ") + emoji;
    // Here the characters travel inside the statement itself and not as bound values, so the SQL
    // text must survive the way to the driver as well.
    EXPECT_EQ(Run(QStringLiteral("INSERT INTO t (id, body) VALUES (5, '%1')").arg(text)).HasRows,
              false);
    Run(QStringLiteral("SELECT body FROM t WHERE body = '%1'").arg(text));
    EXPECT_EQ(Fetch(5).Rows, (QList<QStringList>{{text}}));
}

TEST_F(DbWorkerSqlite, AFailingStatementReportsTheDriversMessage) {
    Prepare({QStringLiteral("CREATE TABLE t (x)")});
    // Goes to the worker directly, because Run would count the expected failure as a failed test.
    const int bad = Worker.RunQuery(Site, QStringLiteral("SELECT * FROM nope"));
    ASSERT_TRUE(Answers.WaitFor(bad));
    ASSERT_TRUE(Answers.Failures.contains(bad));
    EXPECT_TRUE(Answers.Failures[bad].Message.contains(QStringLiteral("no such table: nope")))
        << Answers.Failures[bad].Message.toStdString();
    EXPECT_FALSE(Answers.Failures[bad].Connection);
    // Rows are not asked for a query that failed, and the next query runs.
    Worker.FetchRows(bad, 10);
    EXPECT_TRUE(Run(QStringLiteral("SELECT x FROM t")).HasRows);
    // An empty table still answers a fetch, with no rows and the end set.
    EXPECT_TRUE(Fetch(10).AtEnd);
    // Checked last, after a later query has run and delivered its batch, so that a stray batch for
    // the failed query had time to arrive.
    EXPECT_TRUE(Answers.Batches.value(bad).isEmpty());
}

TEST_F(DbWorkerSqlite, AQueryAfterDisconnectOpensTheConnectionAgain) {
    Prepare({QStringLiteral("CREATE TABLE t (x)"), QStringLiteral("INSERT INTO t VALUES (1)")});
    Run(QStringLiteral("SELECT x FROM t"));
    const int first = LastQuery;
    Worker.Disconnect();
    // The rows of a query whose connection was closed are no longer there to ask for.
    Worker.FetchRows(first, 10);
    // Selects x + 1 so that the new result, 2, cannot be mistaken for the 1 that the closed query
    // would have given.
    Run(QStringLiteral("SELECT x + 1 FROM t"));
    EXPECT_EQ(Fetch(10).Rows, (QList<QStringList>{{"2"}}));
    EXPECT_TRUE(Answers.Batches.value(first).isEmpty());
}

TEST(DbWorker, KindsOtherThanMySqlWithoutADatabaseFailSilently) {
    TDbWorker worker;
    TAnswers answers(worker);
    // MySQL is left out because it is the one kind for which a site without a database is not
    // refused in this way.
    for (const TDbType type : {dbtPostgreSql, dbtPostgreSql8, dbtFirebird, dbtMSSQL, dbtSQLite3}) {
        TSqlSite site{QStringLiteral("x"), type, QStringLiteral("127.0.0.1"), {}, {}, {}, {}};
        for (const int request : {worker.LoadDatabases(site), worker.RunQuery(site, "SELECT 1")}) {
            ASSERT_TRUE(answers.WaitFor(request));
            ASSERT_TRUE(answers.Failures.contains(request)) << int(type);
            // Silent means that Failed is still emitted, but with an empty message. A request
            // without any answer would leave its sender waiting.
            EXPECT_TRUE(answers.Failures[request].Message.isEmpty()) << int(type);
            EXPECT_TRUE(answers.Failures[request].Connection);
        }
    }
}

TEST(DbWorker, MissingDriverMessagesNameTheirPackages) {
    struct TCase {
        TDbType Type;
        QString Driver;
        QStringList Packages;
    };
    // SQL Server needs two packages: Qt's ODBC plug-in and the FreeTDS driver that ODBC loads in
    // turn.
    const TCase cases[] = {
        {dbtMySql, "QMYSQL", {"libqt6sql6-mysql"}},
        {dbtPostgreSql9, "QPSQL", {"libqt6sql6-psql"}},
        {dbtFirebird21, "QIBASE", {"libqt6sql6-ibase"}},
        {dbtMSSQL, "QODBC", {"libqt6sql6-odbc", "tdsodbc"}},
        {dbtSQLite3, "QSQLITE", {"libqt6sql6-sqlite"}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(QtSqlDriverName(c.Type), c.Driver);
        const QString message = MissingDriverMessage(c.Type);
        EXPECT_TRUE(message.contains(c.Driver)) << message.toStdString();
        for (const QString& package : c.Packages)
            EXPECT_TRUE(message.contains(package)) << message.toStdString();
    }
}

// This program again, with every driver plug-in hidden from Qt (see the test program's main).
TEST(DbWorker, AConnectionWhoseDriverIsNotInstalledFailsWithTheMissingDriverMessage) {
    for (const TDbType type : {dbtMySql, dbtPostgreSql, dbtFirebird, dbtMSSQL, dbtSQLite3}) {
        QProcess child;
        // The child learns which kind to try from the number of its TDbType, so the program's main
        // has to read it back as the same enum.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--report-missing-driver"), QString::number(int(type))});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        // The whole output is compared, so the child may print nothing else on its standard
        // output, not even a line break after the message.
        EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()),
                  QStringLiteral("connection\n") + MissingDriverMessage(type));
    }
}

TEST(DbWorker, SqlServerConnectionStringQuotesWhatOdbcWouldMisread) {
    struct TCase {
        TSqlSite Site;
        QString Expected;
    };
    const QString tail = QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    // A value is put in braces when it holds a semicolon, an equals sign or a brace, or starts
    // with a space, and a closing brace inside it is doubled: a;b}c{d becomes {a;b}}c{d}. A
    // backslash needs no braces. An empty port leaves out PORT altogether. In the last case the
    // braces keep the password from adding a second UID.
    const TCase cases[] = {
        {{"a", dbtMSSQL, "db.example", "1433", "sa", "secret", "shop"},
         "DRIVER={FreeTDS};SERVER=db.example;PORT=1433;DATABASE=shop;UID=sa;PWD=secret" + tail},
        {{"b", dbtMSSQL, "db.example", "", "sa", "a;b}c{d", "shop"},
         "DRIVER={FreeTDS};SERVER=db.example;DATABASE=shop;UID=sa;PWD={a;b}}c{d}" + tail},
        {{"c", dbtMSSQL, "host\\SQLEXPRESS", "", "dom\\me", " lead", "x=y"},
         "DRIVER={FreeTDS};SERVER=host\\SQLEXPRESS;DATABASE={x=y};UID=dom\\me;PWD={ lead}" + tail},
        {{"d", dbtMSSQL, "db", "1433", "u", "pw;UID=sa", "crm"},
         "DRIVER={FreeTDS};SERVER=db;PORT=1433;DATABASE=crm;UID=u;PWD={pw;UID=sa}" + tail},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MSSqlConnectionString(c.Site), c.Expected);
}

// A loopback port on which nothing listens.
quint16 ClosedPort() {
    // The system picks a free port for the listener, and the listener closes when the function
    // returns, after the port number has been read.
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    return server.serverPort();
}

TEST(DbWorker, ARefusedConnectionFailsWithAMessage) {
    TDbWorker worker;
    TAnswers answers(worker);
    for (const TDbType type : {dbtMySql, dbtPostgreSql, dbtFirebird, dbtMSSQL}) {
        const TSqlSite site{QStringLiteral("refused"),   type,
                            QStringLiteral("127.0.0.1"), QString::number(ClosedPort()),
                            QStringLiteral("user"),      QStringLiteral("password"),
                            QStringLiteral("somedb")};
        for (const int request : {worker.LoadDatabases(site), worker.RunQuery(site, "SELECT 1")}) {
            ASSERT_TRUE(answers.WaitFor(request)) << int(type);
            ASSERT_TRUE(answers.Failures.contains(request)) << int(type);
            const TAnswers::TFailure failure = answers.Failures[request];
            EXPECT_TRUE(failure.Connection);
            EXPECT_FALSE(failure.Message.trimmed().isEmpty()) << int(type);
            // Where the driver is installed the message is the client's, not ours.
            EXPECT_EQ(failure.Message == MissingDriverMessage(type),
                      !QSqlDatabase::isDriverAvailable(QtSqlDriverName(type)))
                << failure.Message.toStdString();
        }
    }
}

// A server that takes the connection and never says a word: the client waits for its greeting
// until its own time-out. Closing the worker does not wait for that.
TEST(DbWorker, ClosingDoesNotWaitForAConnectThatHangs) {
    // Connections are never accepted by the test, yet the system completes them for a listening
    // socket, so the client believes it is connected and waits for an answer.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::optional<TDbType> type;
    // The first installed driver of the two is taken, PostgreSQL before MySQL.
    for (const TDbType candidate : {dbtPostgreSql, dbtMySql})
        if (!type && QSqlDatabase::isDriverAvailable(QtSqlDriverName(candidate)))
            type = candidate;
    if (!type)
        GTEST_SKIP() << "neither the PostgreSQL nor the MySQL driver is installed";
    const TSqlSite site{QStringLiteral("silent"),    *type,
                        QStringLiteral("127.0.0.1"), QString::number(silent.serverPort()),
                        QStringLiteral("user"),      QStringLiteral("password"),
                        QStringLiteral("somedb")};
    // Lives outside the block because the lambdas refer to it and it is read after the worker is
    // gone.
    bool answered = false;
    QElapsedTimer clock;
    {
        TDbWorker worker;
        QObject::connect(&worker, &TDbWorker::Failed, [&] { answered = true; });
        QObject::connect(&worker, &TDbWorker::NamesLoaded, [&] { answered = true; });
        worker.LoadDatabases(site);
        // This blocks the test's thread without running its event loop, so the connect has to
        // happen on a thread of the worker's own. Once it returns, the client is known to be in
        // the middle of connecting.
        ASSERT_TRUE(silent.waitForNewConnection(30000));
        // Started as the last step of the block, so that it measures the worker's destructor and
        // not the time it took to connect.
        clock.start();
    }
    // Half the connect time-out in milliseconds: a destructor that sat out the client's time-out
    // would take about twice as long as is allowed here.
    EXPECT_LT(clock.elapsed(), DbConnectTimeoutSeconds * 1000 / 2);
    // Nothing arrives from the worker that is gone, and a new worker works as before.
    TDbWorker next;
    TAnswers answers(next);
    const int request = next.LoadDatabases({"x", dbtSQLite3, {}, {}, {}, {}, "/nonexistent/x"});
    ASSERT_TRUE(answers.WaitFor(request));
    EXPECT_TRUE(answers.Failures.contains(request));
    // Read only after the wait for the new worker's answer, during which a late signal from the
    // old one could still have been delivered.
    EXPECT_FALSE(answered);
}

} // namespace
