// The SQL Browser on real servers the test starts (MariaDB and PostgreSQL), driven as a person
// drives it: a statement that sleeps for 90 seconds is ended by Stop Query and by closing the
// window, and the server's list of running statements shows it gone while the window runs the
// next statement at once; what a run sets is seen by the next run of the same window; and a
// connection the server ends is reported once, with the error of the run that found it lost,
// and opened again by the run after.
#include "database/dbworker.h"
#include "database/sqlbrowser.h"
#include "database/tests/dbuitesting.h"
#include "database/tests/support/dbservers.h"
#include "database/tests/support/serverskip.h"
#include "editor/view/easyeditor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace dbservers;

namespace {

// A sleep of 90 seconds that ends well within this was stopped.
constexpr int StopWaitMs = 30000;

struct TServerRow {
    const char* Name;
    TDbEngine Engine;
    const char* Sleep;
    // How many statements like Sleep the server runs now, as the server's process list says.
    const char* Running;
    const char* SetVariable;
    const char* ReadVariable;
    const char* Value;
    const char* ConnectionId;
    // Ends the connection %1 from another connection.
    const char* EndConnection;
    // How many connections with the id %1 the server has.
    const char* ConnectionCount;
};

void PrintTo(const TServerRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TServerRow ServerRows[] = {
    {"MariaDB", TDbEngine::MySql, "SELECT SLEEP(90)",
     "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(90)%'",
     "SET @a = 5", "SELECT @a", "5", "SELECT CONNECTION_ID()", "KILL %1",
     "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1"},
    {"PostgreSQL", TDbEngine::PostgreSql, "SELECT pg_sleep(90)",
     "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
     "query LIKE 'SELECT pg_sleep(90)%'",
     "SET application_name = 'corvel five'", "SHOW application_name", "corvel five",
     "SELECT pg_backend_pid()", "SELECT pg_terminate_backend(%1)",
     "SELECT count(*) FROM pg_stat_activity WHERE pid = %1"},
};

std::string ServerRowName(const ::testing::TestParamInfo<TServerRow>& Info) {
    return Info.param.Name;
}

class SqlBrowserOnServer : public ::testing::TestWithParam<TServerRow> {
protected:
    void SetUp() override {
        Server = MakeDbServer(GetParam().Engine);
        CORVEL_START_SERVER_OR_SKIP(*Server);
        Direct = std::make_unique<TDirectConnection>(Server->Site());
        ASSERT_TRUE(Direct->Open()) << Direct->Error().toStdString();
        W = std::make_unique<TfmSqlBrowser>();
        W->setAttribute(Qt::WA_DeleteOnClose, false);
        W->SetSite(Server->Site());
        W->show();
        QApplication::setActiveWindow(W.get());
    }
    void TearDown() override {
        W.reset();
        Direct.reset();
    }

    // The server's answer to Sql from the test's own connection, as a number (-1 on failure).
    int Count(const QString& Sql) {
        const QStringList column = Direct->Column(Sql);
        return column.size() == 1 ? column[0].toInt() : -1;
    }
    int Sleeping() { return Count(QString::fromLatin1(GetParam().Running)); }

    // Runs Sql in the window as a person does (the text, then Execute) and waits for the end
    // of the run; the first value of the result, if any.
    QString Run(const QString& Sql) {
        W->SetQueryText(Sql);
        W->CmdExecute->trigger();
        EXPECT_TRUE(
            WaitUntil([this] { return !W->Running() && !W->Results()->Fetching(); }, StopWaitMs));
        return W->Results()->Value(0, 0);
    }

    void StartSleeping() {
        W->SetQueryText(QString::fromLatin1(GetParam().Sleep));
        W->CmdExecute->trigger();
        ASSERT_TRUE(W->Running());
        ASSERT_TRUE(WaitUntil([this] { return Sleeping() == 1 || !W->Running(); }, StopWaitMs));
        ASSERT_TRUE(W->Running()) << Box.Messages.join(u'|').toStdString();
    }

    TDbUiSandbox Box;
    std::unique_ptr<TDbServer> Server;
    std::unique_ptr<TDirectConnection> Direct;
    std::unique_ptr<TfmSqlBrowser> W;
};

} // namespace

TEST_P(SqlBrowserOnServer, StopEndsASleepingStatementAndTheNextRunsAtOnce) {
    // The window's connection is the one that runs everything, so its id tells the runs apart.
    const QString id = Run(QString::fromLatin1(GetParam().ConnectionId));
    ASSERT_FALSE(id.isEmpty()) << Box.Messages.join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(StartSleeping());
    // Nothing queues behind it: Execute is off, and Enter runs nothing.
    EXPECT_FALSE(W->CmdExecute->isEnabled());
    QTest::keyClick(W->Editor(), Qt::Key_Return);
    W->ExecuteQuery();
    ASSERT_TRUE(W->CmdStop->isEnabled());

    W->CmdStop->trigger();
    ASSERT_TRUE(WaitUntil([this] { return !W->Running(); }, StopWaitMs));
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("SQL query was stopped."));
    EXPECT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();
    EXPECT_EQ(Sleeping(), 0);
    EXPECT_TRUE(W->CmdExecute->isEnabled());
    EXPECT_FALSE(W->CmdStop->isEnabled());

    // The window goes on at once, on the same connection.
    EXPECT_EQ(Run(QStringLiteral("SELECT 1 + 1")), QStringLiteral("2"));
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("SQL query was executed successfully."));
    EXPECT_EQ(Run(QString::fromLatin1(GetParam().ConnectionId)), id);
    EXPECT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();
}

TEST_P(SqlBrowserOnServer, ClosingTheWindowEndsItsSleepingStatement) {
    ASSERT_NO_FATAL_FAILURE(StartSleeping());
    W.reset();
    EXPECT_TRUE(WaitUntil([this] { return Sleeping() == 0; }, StopWaitMs));
}

// Closing ends the run and the connection at once, not when the window is freed: at the
// program's exit that happens only after the event loop has ended.
TEST_P(SqlBrowserOnServer, ClosingTheWindowEndsItsConnectionBeforeItIsFreed) {
    const TServerRow& row = GetParam();
    const QString id = Run(QString::fromLatin1(row.ConnectionId));
    ASSERT_FALSE(id.isEmpty()) << Box.Messages.join(u'|').toStdString();
    const QString connections = QString::fromLatin1(row.ConnectionCount).arg(id);
    ASSERT_EQ(Count(connections), 1);
    ASSERT_NO_FATAL_FAILURE(StartSleeping());
    W->close();
    ASSERT_TRUE(W); // not freed: the test's own window
    EXPECT_TRUE(WaitUntil([&] { return Sleeping() == 0 && Count(connections) == 0; }, StopWaitMs))
        << "sleeping " << Sleeping() << ", connections " << Count(connections);
    EXPECT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();
}

TEST_P(SqlBrowserOnServer, ARunSeesWhatTheLastSetAndALostConnectionIsOpenedAgain) {
    const TServerRow& row = GetParam();
    const QString id = Run(QString::fromLatin1(row.ConnectionId));
    ASSERT_FALSE(id.isEmpty()) << Box.Messages.join(u'|').toStdString();
    Run(QString::fromLatin1(row.SetVariable));
    EXPECT_EQ(Run(QString::fromLatin1(row.ReadVariable)), QString::fromLatin1(row.Value));
    EXPECT_EQ(Run(QString::fromLatin1(row.ConnectionId)), id);
    ASSERT_TRUE(Box.Messages.isEmpty()) << Box.Messages.join(u'|').toStdString();

    // The server ends the window's connection between two runs.
    ASSERT_TRUE(Direct->Exec({QString::fromLatin1(row.EndConnection).arg(id)}))
        << Direct->Error().toStdString();
    ASSERT_TRUE(WaitUntil(
        [&] { return Count(QString::fromLatin1(row.ConnectionCount).arg(id)) == 0; }, StopWaitMs));

    // The run that finds it lost fails with its own error, shown once.
    Run(QString::fromLatin1(row.ReadVariable));
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("There was an error executing SQL query."));
    ASSERT_EQ(Box.Messages.size(), 1);
    EXPECT_TRUE(Box.Messages[0].startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(Box.Messages[0].endsWith(QString::fromLatin1(LostConnectionNote)))
        << Box.Messages[0].toStdString();

    // The next run opens a new connection: nothing of the old one's settings is left.
    const QString again = Run(QString::fromLatin1(row.ReadVariable));
    EXPECT_EQ(Box.Messages.size(), 1) << Box.Messages.join(u'|').toStdString();
    EXPECT_EQ(W->StatusState()->text(), QStringLiteral("SQL query was executed successfully."));
    EXPECT_NE(again, QString::fromLatin1(row.Value));
    const QString newId = Run(QString::fromLatin1(row.ConnectionId));
    EXPECT_FALSE(newId.isEmpty());
    EXPECT_NE(newId, id);
}

INSTANTIATE_TEST_SUITE_P(Servers, SqlBrowserOnServer, ::testing::ValuesIn(ServerRows),
                         ServerRowName);
