// HTML Tidy in the assembled program with the real tidy: HTML > HTML Tidy > Execute Tidy Task
// runs the default task on the page, a clean page stays as it was and Tidy's report is listed
// in the Messages panel; a task from the Tidy Tasks list runs the same way (label slow).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "platform/qmlistview.h"
#include "search/outputpanel.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"
#include "tools/tidy.h"

#include <QStandardPaths>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QByteArray CleanPage = "|<!DOCTYPE html>\n"
                             "<html>\n"
                             "<head>\n"
                             "<title>t</title>\n"
                             "</head>\n"
                             "<body>\n"
                             "<p>x</p>\n"
                             "</body>\n"
                             "</html>";

TpnOutput* OutputPanel() {
    return qobject_cast<TpnOutput*>(
        TestProgram().Window().ToolPanels()->PanelForm(QStringLiteral("dockPanelOutput")));
}

QStringList OutputRows() {
    QStringList rows;
    if (TpnOutput* out = OutputPanel())
        for (int i = 0; i < out->lvOutput()->topLevelItemCount(); ++i)
            rows << out->lvOutput()->topLevelItem(i)->text(0);
    return rows;
}

class TidyScenario : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = ScenarioSkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty());
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Caption + QStringLiteral(" | ") + Text;
            return QMessageBox::No;
        };
        TMemDataFile tasks(TidyProfileFile());
        tasks.Clear();
        tasks.WriteString(QStringLiteral("tidy up"), QStringLiteral("write-back"),
                          QStringLiteral("yes"));
        tasks.WriteString(QStringLiteral("tidy up"), QStringLiteral("tidy-mark"),
                          QStringLiteral("no"));
        tasks.WriteString(QStringLiteral("tidy up"), QStringLiteral("default"),
                          QStringLiteral("1"));
        tasks.UpdateFile();
    }
    void TearDown() override {
        UserPrompts() = {};
        CloseAllTestDocuments();
        TMemDataFile tasks(TidyProfileFile());
        tasks.Clear();
        tasks.UpdateFile();
    }
    QStringList Boxes;
};

TEST_F(TidyScenario, ExecuteTidyTaskLeavesACleanPageAndListsTheReport) {
    TChildForm* f = OpenMarked("clean.html", CleanPage);
    ASSERT_NE(f, nullptr);
    const QString before = f->Editor()->Lines().ToStringList().join(u'\n');
    const bool modified = f->Editor()->Modified();
    if (TpnOutput* out = OutputPanel())
        out->lvOutput()->clear();
    ASSERT_TRUE(ClickMenuCommand("ActTidyRun"));
    ASSERT_TRUE(WaitUntil([] { return !TidyRunning(); }, 60000));
    ASSERT_TRUE(WaitUntil([] { return !OutputRows().isEmpty(); }));
    EXPECT_EQ(f->Editor()->Lines().ToStringList().join(u'\n'), before);
    // Tidy's text was the page's own: it was not written again.
    EXPECT_EQ(f->Editor()->Modified(), modified);
    EXPECT_EQ(OutputRows().last(), QStringLiteral("No warnings or errors were found."))
        << OutputRows().join(u'\n').toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();

    // The Tidy Tasks list offers the task and runs it too.
    OutputPanel()->lvOutput()->clear();
    ASSERT_TRUE(ChooseFromMenuList("TidyTasksList", QStringLiteral("tidy up")));
    ASSERT_TRUE(WaitUntil([] { return !TidyRunning() && !OutputRows().isEmpty(); }, 60000));
    EXPECT_EQ(f->Editor()->Lines().ToStringList().join(u'\n'), before);
}

} // namespace
