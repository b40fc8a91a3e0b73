// The SQL Browser on SQLite files: Enter runs the text only behind its last ";" (Ctrl+Enter
// never), statements that return rows fill the grid batch by batch as it asks, statements
// that return none leave it empty, a failure is reported once, and names dropped from the
// explorer's tree land at the mouse.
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
