// File > Exit with the SQL Browser open on a real MariaDB server the test starts, in the
// assembled program: the connection is added in the SQL Explorer's dialog with no database
// named, the SQL Browser opened from its toolbar is named after the connection, and a statement
// that sleeps for 60 seconds runs in it. The exit asks before stopping that run; No keeps the
// window and its run, Yes closes the window, ends the program's event loop and the window's
// connection, as the server's own list of connections shows. A program of its own, since the
// row ends it (label slow: a real server runs).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "database/dbprompts.h"
#include "database/sqlbrowser.h"
#include "database/sqlpanel.h"
#include "database/sqlsitedialog.h"
#include "database/tests/support/dbservers.h"
#include "database/tests/support/serverskip.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace dbservers;

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// A sleep of 60 seconds that is gone well within this was ended.
constexpr int EndWaitMs = 30000;

TEST(ProgramExit, ExitAsksThenClosesTheSqlBrowserAndEndsItsConnection) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty());
    const std::unique_ptr<TDbServer> server = MakeDbServer(TDbEngine::MySql);
    CORVEL_START_SERVER_OR_SKIP(*server);
    TDirectConnection direct(server->Site());
    ASSERT_TRUE(direct.Open()) << direct.Error().toStdString();
    const auto count = [&](const QString& Sql) {
        const QStringList column = direct.Column(Sql);
        return column.size() == 1 ? column[0].toInt() : -1;
    };
    QStringList messages;
    DbPrompts().Message = [&](QWidget*, QMessageBox::Icon, const QString& Text) {
        messages << Text;
    };
    QStringList asked;
    bool answer = false;
    DbPrompts().Confirm = [&](QWidget*, const QString& Text) {
        asked << Text;
        return answer;
    };

    // View > SQL Explorer; Add Connection, a MariaDB login that names no database.
    TestProgram().Actions().Action(S("ActSqlExplorer"))->trigger();
    TpnSql* panel = TpnSql::Instance();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return panel->isVisible(); }));
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmSqlSite*>(Modal);
        ASSERT_NE(dialog, nullptr);
        dialog->edLabel->setText(S("Shop server"));
        dialog->cbxType->setCurrentText(S("MySQL"));
        dialog->edHost->setText(server->Site().Host);
        dialog->edPort->setText(server->Site().Port);
        dialog->edUser->setText(server->Site().Username);
        dialog->edPassword->setText(server->Site().Password);
        dialog->edDatabase->clear();
        dialog->edDatabase->setFocus();
        PressKey(dialog->edDatabase, Qt::Key_Return, Qt::NoModifier, S("\r"));
    });
    QTest::mouseClick(panel->ToolBar()->widgetForAction(panel->CmdAdd), Qt::LeftButton);
    ASSERT_EQ(panel->Model()->rowCount(), 1);
    panel->Tree()->setCurrentIndex(panel->Model()->index(0, 0));

    // SQL Browser on the toolbar: a window of its own, named after the connection.
    QTest::mouseClick(panel->ToolBar()->widgetForAction(panel->CmdBrowser), Qt::LeftButton);
    QPointer<TfmSqlBrowser> browser;
    ASSERT_TRUE(WaitUntil([&] {
        browser = panel->findChild<TfmSqlBrowser*>();
        return browser && browser->isVisible();
    }));
    EXPECT_TRUE(browser->isWindow());
    EXPECT_EQ(browser->windowTitle(), S("SQL Browser - Shop server"));

    // The window's connection, by its id; then a statement that sleeps.
    const auto run = [&](const char* Sql) {
        browser->SetQueryText(S(Sql));
        QTest::mouseClick(browser->findChild<QToolBar*>()->widgetForAction(browser->CmdExecute),
                          Qt::LeftButton);
    };
    run("SELECT CONNECTION_ID()");
    ASSERT_TRUE(WaitUntil([&] { return !browser->Running() && !browser->Results()->Fetching(); },
                          EndWaitMs));
    const QString id = browser->Results()->Value(0, 0);
    ASSERT_FALSE(id.isEmpty()) << messages.join(u'|').toStdString();
    const QString withId =
        S("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ") + id;
    const QString sleeping = S(
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(60)%'");
    run("SELECT SLEEP(60)");
    ASSERT_TRUE(WaitUntil([&] { return count(sleeping) == 1; }, EndWaitMs));
    ASSERT_TRUE(browser->Running());

    // File > Exit, answered No: nothing stops, nothing closes.
    TestProgram().Actions().Action(S("ActExit"))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], S("The SQL Browser is still running a query.\n\nStop it and exit?"));
    EXPECT_TRUE(TestProgram().Window().isVisible());
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_TRUE(browser->Running());
    EXPECT_EQ(count(sleeping), 1);

    // Exit again, answered Yes, from inside the program's own event loop: the loop ends.
    answer = true;
    EXPECT_TRUE(ExitFromTheProgramsLoop([&] {
        if (browser)
            browser->hide();
    })) << "the program went on running after File > Exit";
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(TestProgram().Window().isVisible());
    EXPECT_TRUE(!browser || !browser->isVisible());
    // The statement and the connection are gone from the server.
    EXPECT_TRUE(WaitUntil([&] { return count(sleeping) == 0 && count(withId) == 0; }, EndWaitMs))
        << "sleeping " << count(sleeping) << ", connection " << count(withId);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    DbPrompts() = TDbPrompts();
}

} // namespace
