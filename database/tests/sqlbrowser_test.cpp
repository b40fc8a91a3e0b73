// The SQL Browser on SQLite files: Enter runs the text only behind its last ";" (Ctrl+Enter
// never), statements that return rows fill the grid batch by batch as it asks, statements
// that return none leave it empty, a failure is reported once, names dropped from the
// explorer's tree land at the mouse, Stop and closing the window end a statement that would
// never end by itself, and one connection keeps temporary tables and transactions from run to
// run.
#include "database/sqlbrowser.h"
#include "database/sqlpanel.h"
#include "database/tests/dbuitesting.h"
#include "editor/view/easyeditor.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

class SqlBrowser : public ::testing::Test {
protected:
    TDbUiSandbox Box;
    TSqlSite Site;
    std::unique_ptr<TfmSqlBrowser> W;

    void SetUp() override {
        QStringList fill = {QStringLiteral("CREATE TABLE t (n INTEGER, word TEXT, note TEXT)")};
        // 1,234 rows: several batches.
        fill << QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                               "WHERE i < 1234) INSERT INTO t SELECT i, 'w' || i, "
                               "printf('%.400c', 'x') FROM c");
        Site.Name = QStringLiteral("Numbers");
        Site.DbType = dbtSQLite3;
        Site.Database = Box.MakeDatabase(QStringLiteral("numbers.db"), fill);
        W = std::make_unique<TfmSqlBrowser>();
        W->setAttribute(Qt::WA_DeleteOnClose, false);
        W->SetSite(Site);
        W->show();
        QApplication::setActiveWindow(W.get());
    }
    bool Settled() {
        return WaitUntil([this] { return !W->Running() && !W->Results()->Fetching(); }, 20000);
    }
};

} // namespace

TEST_F(SqlBrowser, EnterRunsOnlyBehindTheLastSemicolonAndCtrlEnterNever) {
    const struct {
        const char* Text; // "|" marks the caret
        Qt::KeyboardModifiers Mods;
        bool Runs;
        const char* After; // the text afterwards, when it breaks the line
    } cases[] = {
        {"select 1|", Qt::NoModifier, true, "select 1"},
        {"sel|ect 1", Qt::NoModifier, true, "select 1"},
        {"select 1;|", Qt::NoModifier, true, "select 1;"},
        {"select 1;\nselect 2;|", Qt::NoModifier, true, "select 1;\nselect 2;"},
        {"select 1;|\nselect 2;", Qt::NoModifier, false, "select 1;\n\nselect 2;"},
        {"select 1;\nselect| 2;", Qt::NoModifier, false, "select 1;\nselect\n 2;"},
        {"select 1; |", Qt::NoModifier, true, "select 1; "},
        {"select 1;|", Qt::ShiftModifier, true, "select 1;"},
        {"select 1|", Qt::ControlModifier, false, "select 1\n"},
        {"select 1;|", Qt::ControlModifier, false, "select 1;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString marked = QString::fromLatin1(c.Text);
        const int bar = int(marked.indexOf(u'|'));
        QString text = marked;
        text.remove(bar, 1);
        W->SetQueryText(text);
        const QString before = text.left(bar);
        const int line = int(before.count(u'\n'));
        const int column = int(before.size() - before.lastIndexOf(u'\n') - 1);
        W->Editor()->SetCurrentPosition(QPoint(column, line));
        W->StatusState()->clear();
        QTest::keyClick(W->Editor(), Qt::Key_Return, c.Mods);
        EXPECT_EQ(W->Running() || !W->StatusState()->text().isEmpty(), c.Runs);
        EXPECT_EQ(W->QueryText(), QString::fromLatin1(c.After));
        ASSERT_TRUE(Settled());
    }
    EXPECT_TRUE(TfmSqlBrowser::EnterRunsQuery(QStringLiteral("a"), 0));
}

TEST_F(SqlBrowser, RowsComeInBatchesAsTheGridAsksForThem) {
    W->SetQueryText(QStringLiteral("SELECT n, word, note FROM t ORDER BY n"));
    W->CmdExecute->trigger();
    ASSERT_TRUE(Settled());
    TSqlResultModel& rows = *W->Results();
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("SQL query was executed successfully."));
    ASSERT_EQ(rows.columnCount(), 3);
    EXPECT_EQ(rows.headerData(1, Qt::Horizontal).toString(), QStringLiteral("word"));
    // Only what the grid asked for so far: far fewer than all.
    EXPECT_GE(rows.rowCount(), TSqlResultModel::FirstBatch);
    EXPECT_LT(rows.rowCount(), 1234);
    EXPECT_FALSE(rows.AtEnd());
    // Scrolling to the bottom asks for more until the end.
    for (int turn = 0; turn < 100 && !rows.AtEnd(); ++turn) {
        W->Grid()->scrollToBottom();
        ASSERT_TRUE(Settled());
    }
    ASSERT_TRUE(rows.AtEnd());
    ASSERT_EQ(rows.rowCount(), 1234);
    EXPECT_FALSE(rows.canFetchMore(QModelIndex()));
    for (int r : {0, 199, 200, 777, 1233}) {
        EXPECT_EQ(rows.Value(r, 0), QString::number(r + 1));
        EXPECT_EQ(rows.Value(r, 1), QStringLiteral("w%1").arg(r + 1));
    }
    // Long texts cut, columns never wider than 300 pixels.
    EXPECT_TRUE(rows.Value(5, 2).endsWith(QStringLiteral("...")));
    EXPECT_LE(W->Grid()->horizontalHeader()->sectionSize(2), TfmSqlBrowser::MaxColumnWidth);
    EXPECT_GT(W->Grid()->horizontalHeader()->sectionSize(2), 100);
}

TEST_F(SqlBrowser, StatementsWithoutRowsRunAndWordsLikeSelectDoNotDecide) {
    const struct {
        const char* Sql;
        bool Grid;
        int Rows;
    } cases[] = {
        {"INSERT INTO t (n, word) VALUES (-1, 'select show describe')", false, 0},
        {"UPDATE t SET word = (SELECT 'x') WHERE n = -1", false, 0},
        {"  \n  ", false, 0},
        {"PRAGMA table_info(t)", true, 3},
        {"SELECT word FROM t WHERE n = -1", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        W->SetQueryText(QString::fromLatin1(c.Sql));
        W->StatusState()->clear();
        W->ExecuteQuery();
        ASSERT_TRUE(Settled());
        EXPECT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();
        EXPECT_EQ(W->Results()->columnCount() > 0, c.Grid);
        EXPECT_EQ(W->Results()->rowCount(), c.Rows);
    }
    EXPECT_EQ(W->Results()->Value(0, 0), QStringLiteral("x"));
}

TEST_F(SqlBrowser, AFailureIsShownOnceWithTheDriversMessage) {
    W->SetQueryText(QStringLiteral("SELECT * FROM no_such_table"));
    W->ExecuteQuery();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Box.Messages.size(), 1);
    EXPECT_TRUE(Box.Messages[0].contains(QStringLiteral("no_such_table")))
        << Box.Messages[0].toStdString();
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("There was an error executing SQL query."));
    // A connection that cannot be opened: one box too.
    TSqlSite gone = Site;
    gone.Database = Box.Dir.filePath(QStringLiteral("none/gone.db"));
    W->SetSite(gone);
    W->SetQueryText(QStringLiteral("SELECT 1"));
    W->ExecuteQuery();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Box.Messages.size(), 2);
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("There was an error executing SQL query."));
}

TEST_F(SqlBrowser, AResultThatFailsPartWayKeepsItsRowsAndStopsAsking) {
    // Row 600 overflows as it is read, long after the first rows came.
    W->SetQueryText(QStringLiteral(
        "SELECT CASE WHEN n < 600 THEN n ELSE abs(-9223372036854775807 - 1) END FROM t"));
    W->ExecuteQuery();
    ASSERT_TRUE(Settled());
    EXPECT_GT(W->Results()->rowCount(), 0);
    for (int turn = 0; turn < 100 && !W->Results()->AtEnd(); ++turn) {
        W->Grid()->scrollToBottom();
        ASSERT_TRUE(Settled());
    }
    EXPECT_TRUE(W->Results()->AtEnd());
    EXPECT_FALSE(W->Results()->canFetchMore(QModelIndex()));
    EXPECT_LT(W->Results()->rowCount(), 600);
    ASSERT_EQ(Box.Messages.size(), 1);
    EXPECT_TRUE(Box.Messages[0].contains(QStringLiteral("overflow")))
        << Box.Messages[0].toStdString();
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("There was an error executing SQL query."));
}

TEST_F(SqlBrowser, TreeNodesDropAtTheMouseAndConnectionsNot) {
    QWindow* window = W->windowHandle();
    ASSERT_NE(window, nullptr);
    const struct {
        int Level;
        bool Shift;
        const char* After;
    } cases[] = {
        {3, false, "SELECT word FROM t"},
        {3, true, "SELECT t.word FROM t"},
        {2, true, "SELECT t FROM t"},
        {0, false, "SELECT  FROM t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.After);
        W->SetQueryText(QStringLiteral("SELECT  FROM t"));
        TSqlNodeMimeData data;
        data.Level = c.Level;
        data.Text = c.Level == 3 ? QStringLiteral("word") : QStringLiteral("t");
        data.Table = QStringLiteral("t");
        const QPoint at = W->Editor()->PosFromChar(QPoint(7, 0)) + QPoint(1, 2);
        if (c.Shift)
            QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W->Editor()->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W->Editor()->viewport(), &drop);
        if (c.Shift)
            QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
        EXPECT_EQ(W->QueryText(), QString::fromLatin1(c.After));
        EXPECT_EQ(enter.isAccepted(), c.Level > 0);
    }
}

// A statement that never ends by itself: only a stop ends it. It reads t all the while, so the
// file stays locked for writers until it is over.
const char* const EndlessQuery = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) "
                                 "SELECT count(*) FROM c, t";

// Whether another connection can write the file now (no statement of the window holds it).
bool FileWritable(const QString& File) {
    bool written = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(File);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open())
            written = QSqlQuery(db).exec(QStringLiteral("UPDATE t SET n = n WHERE n = 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    return written;
}

TEST_F(SqlBrowser, StopEndsARunningQueryAndTheWindowRunsTheNextAtOnce) {
    EXPECT_FALSE(W->CmdStop->isEnabled());
    W->SetQueryText(QString::fromLatin1(EndlessQuery));
    W->CmdExecute->trigger();
    ASSERT_TRUE(W->Running());
    // Execute is off while it runs: Enter neither queues a second run nor starts one.
    EXPECT_FALSE(W->CmdExecute->isEnabled());
    EXPECT_TRUE(W->CmdStop->isEnabled());
    QTest::keyClick(W->Editor(), Qt::Key_Return);
    EXPECT_EQ(W->QueryText(), QString::fromLatin1(EndlessQuery));
    // The file is held by the statement: another writer is refused while it runs.
    ASSERT_TRUE(WaitUntil([this] { return !FileWritable(Site.Database) || !W->Running(); }));
    ASSERT_TRUE(W->Running());

    W->CmdStop->trigger();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("SQL query was stopped."));
    EXPECT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();
    EXPECT_TRUE(W->CmdExecute->isEnabled());
    EXPECT_FALSE(W->CmdStop->isEnabled());
    EXPECT_TRUE(FileWritable(Site.Database));

    W->SetQueryText(QStringLiteral("SELECT count(*) FROM t"));
    W->CmdExecute->trigger();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("SQL query was executed successfully."));
    EXPECT_EQ(W->Results()->Value(0, 0), QStringLiteral("1234"));
    EXPECT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();
}

TEST_F(SqlBrowser, ClosingTheWindowEndsItsRunningQuery) {
    W->SetQueryText(QString::fromLatin1(EndlessQuery));
    W->CmdExecute->trigger();
    ASSERT_TRUE(WaitUntil([this] { return !FileWritable(Site.Database); }));
    ASSERT_TRUE(W->Running());
    W.reset();
    // The statement ended with the window: the file is free again for writers.
    EXPECT_TRUE(WaitUntil([this] { return FileWritable(Site.Database); }, 20000));
}

// The program's exit: one question while any window runs a statement, none while none does;
// closing them all ends the run at once, before any window is freed.
TEST_F(SqlBrowser, TheExitAsksOnceWhileAWindowRunsAndClosesEveryWindow) {
    auto idle = std::make_unique<TfmSqlBrowser>();
    idle->setAttribute(Qt::WA_DeleteOnClose, false);
    idle->SetSite(Site);
    idle->show();
    EXPECT_TRUE(MayCloseSqlBrowsers());
    EXPECT_TRUE(Box.Questions.isEmpty());

    W->SetQueryText(QString::fromLatin1(EndlessQuery));
    W->CmdExecute->trigger();
    ASSERT_TRUE(WaitUntil([this] { return !FileWritable(Site.Database); }));
    ASSERT_TRUE(W->Running());
    Box.Answer = false;
    EXPECT_FALSE(MayCloseSqlBrowsers());
    Box.Answer = true;
    EXPECT_TRUE(MayCloseSqlBrowsers());
    EXPECT_EQ(Box.Questions, QStringList(2, QStringLiteral("The SQL Browser is still running a "
                                                           "query.\n\nStop it and exit?")));
    EXPECT_TRUE(W->isVisible());
    EXPECT_TRUE(W->Running());

    CloseSqlBrowsers();
    EXPECT_FALSE(W->isVisible());
    EXPECT_FALSE(idle->isVisible());
    EXPECT_TRUE(WaitUntil([this] { return FileWritable(Site.Database); }, 20000));
    EXPECT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();
}

TEST_F(SqlBrowser, OneConnectionCarriesTemporaryTablesAndTransactionsFromRunToRun) {
    const struct {
        const char* Sql;
        const char* First; // the first value shown, or "" for a statement without rows
    } runs[] = {
        {"CREATE TEMP TABLE scratch (v TEXT)", ""},
        {"INSERT INTO scratch VALUES ('kept')", ""},
        {"SELECT v FROM scratch", "kept"},
        {"BEGIN", ""},
        {"DELETE FROM t WHERE n > 1000", ""},
        {"SELECT count(*) FROM t", "1000"},
        {"ROLLBACK", ""},
        {"SELECT count(*) FROM t", "1234"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Sql);
        W->SetQueryText(QString::fromLatin1(r.Sql));
        W->ExecuteQuery();
        ASSERT_TRUE(Settled());
        ASSERT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();
        EXPECT_EQ(W->Results()->Value(0, 0), QString::fromLatin1(r.First));
    }
    // Another database is another connection: the temporary table stays with the first.
    TSqlSite other = Site;
    other.Database = Box.MakeDatabase(QStringLiteral("other.db"),
                                      {QStringLiteral("CREATE TABLE t (n INTEGER)")});
    W->SetSite(other);
    W->SetQueryText(QStringLiteral("SELECT v FROM scratch"));
    W->ExecuteQuery();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Box.Messages.size(), 1);
    EXPECT_TRUE(Box.Messages[0].contains(QStringLiteral("scratch")))
        << Box.Messages[0].toStdString();
}
