// HTML Tidy in the assembled program with the real tidy: HTML > HTML Tidy > Execute Tidy Task
// runs the default task on the page, a clean page stays as it was and Tidy's report is listed
// in the Messages panel; a task from the Tidy Tasks list runs the same way; HTML > HTML Tidy >
// Configure Tidy... edits a task in its option grid and its Help buttons open the guide and
// Tidy's option reference (label slow).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "platform/propertygrid.h"
#include "platform/qmlistview.h"
#include "platform/userinterface.h"
#include "search/outputpanel.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"
#include "tools/tidy.h"
#include "tools/tidydialogs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The leading bar marks the caret for OpenMarked and is not part of the page. The rest has to be
// laid out just as Tidy writes it, since the test expects a run to change nothing.
const QByteArray CleanPage = "|<!DOCTYPE html>\n"
                             "<html>\n"
                             "<head>\n"
                             "<title>t</title>\n"
                             "</head>\n"
                             "<body>\n"
                             "<p>x</p>\n"
                             "</body>\n"
                             "</html>";

// Null when the panel's form does not exist or is of another type, because qobject_cast passes
// both on as null.
TpnOutput* OutputPanel() {
    return qobject_cast<TpnOutput*>(
        TestProgram().Window().ToolPanels()->PanelForm(QStringLiteral("dockPanelOutput")));
}

// Takes the first column of the top-level items only. A missing panel gives an empty list just as
// an empty panel does, so a wait for rows covers both.
QStringList OutputRows() {
    QStringList rows;
    if (TpnOutput* out = OutputPanel())
        for (int i = 0; i < out->lvOutput()->topLevelItemCount(); ++i)
            rows << out->lvOutput()->topLevelItem(i)->text(0);
    return rows;
}

// The text must match exactly, case included. The search goes through nested children too, and the
// result is null when no button has that text.
QPushButton* Button(QWidget& Dialog, const char* Text) {
    for (QPushButton* b : Dialog.findChildren<QPushButton*>())
        if (b->text() == QLatin1String(Text))
            return b;
    return nullptr;
}

class TidyScenario : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from here and the test body does not run, but TearDown still does.
        if (const QString why = ScenarioSkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // A missing tidy executable fails the test instead of skipping it.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty());
        // Each prompt is recorded and answered No, so no message box waits for a person.
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Caption + QStringLiteral(" | ") + Text;
            return QMessageBox::No;
        };
        WriteTidyTask(QStringLiteral("tidy up"), true);
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture, so it must be gone before the fixture is.
        UserPrompts() = {};
        CloseAllTestDocuments();
        // A task left in the file would reach the next test, and the configure test counts on
        // exactly one in the list.
        TMemDataFile tasks(TidyProfileFile());
        tasks.Clear();
        tasks.UpdateFile();
    }
    QStringList Boxes;
};

TEST_F(TidyScenario, ExecuteTidyTaskLeavesACleanPageAndListsTheReport) {
    TChildForm* f = OpenMarked("clean.html", CleanPage);
    ASSERT_NE(f, nullptr);
    // Joining the lines with a plain line feed keeps the kind of line break out of the comparison.
    const QString before = f->Editor()->Lines().ToStringList().join(u'\n');
    const bool modified = f->Editor()->Modified();
    // Rows left from earlier would satisfy the wait for the report below.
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

TEST_F(TidyScenario, ConfigureTidyEditsATaskInItsGridAndOpensHelp) {
    QStringList opened;
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url.toString(QUrl::FullyEncoded);
        return true;
    });
    // Runs on a failed assertion's early return too. The opener refers to the local list, so it
    // must not outlive this test.
    const auto restoreOpener = qScopeGuard([] { SetDesktopUrlOpener({}); });
    // Set only at the end of the inner handler. If a dialog never came up, its assertions would
    // not run and nothing else here would say so.
    bool edited = false;
    // A modal dialog holds up whoever opens it, so each answer is set before the click that opens
    // its dialog: this one before the menu command, the nested one before the Edit button.
    AnswerNextModal([&](QWidget* Modal) {
        auto* list = dynamic_cast<TfmTidy*>(Modal);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->lvTaskName->topLevelItemCount(), 1);
        QTest::mouseClick(list->btnHelp, Qt::LeftButton);
        AnswerNextModal([&](QWidget* Shown) {
            auto* task = dynamic_cast<TfmTidyConfig*>(Shown);
            ASSERT_NE(task, nullptr);
            EXPECT_FALSE(task->edTaskName->isEnabled());
            QTreeView* view = task->Inspector->View();
            EXPECT_EQ(view->header()->sectionSize(0), 164);
            // "wrap" in its group, reached by a click on the group's arrow and one on the value.
            const QAbstractItemModel* model = view->model();
            QModelIndex wrap;
            for (int g = 0; g < model->rowCount() && !wrap.isValid(); ++g)
                for (int r = 0; r < model->rowCount(model->index(g, 0)); ++r)
                    if (model->index(r, 0, model->index(g, 0)).data() == QStringLiteral("wrap"))
                        wrap = model->index(r, 0, model->index(g, 0));
            ASSERT_TRUE(wrap.isValid());
            const QRect group = view->visualRect(wrap.parent());
            // The arrow is drawn in the indentation left of the item's rectangle. With an
            // indentation of 20 and a left edge at 20, the click lands at x = 10.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              QPoint(group.left() - view->indentation() / 2, group.center().y()));
            ASSERT_TRUE(view->isExpanded(wrap.parent()));
            view->scrollTo(wrap);
            // Lets pending layout and scroll events run before the cell's position is read.
            QTest::qWait(1);
            const QRect cell = view->visualRect(wrap.siblingAtColumn(1));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              QPoint(cell.left() + 10, cell.center().y()));
            ASSERT_EQ(task->Inspector->Caption(task->Inspector->FocusedRow()),
                      QStringLiteral("wrap"));
            auto* spin = view->indexWidget(wrap.siblingAtColumn(1))->findChild<QSpinBox*>();
            ASSERT_NE(spin, nullptr);
            EXPECT_EQ(spin->value(), 68);
            // One step up takes 68 to 69, the value looked for in the task file at the end.
            QTest::keyClick(spin, Qt::Key_Up);
            // Pressed while "wrap" has the focus, which is why the address expected below ends in
            // "#wrap".
            QTest::mouseClick(task->btnHelp, Qt::LeftButton);
            QTest::mouseClick(task->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
            edited = true;
        });
        QTest::mouseClick(list->btnEdit, Qt::LeftButton);
        // Reached once the task dialog has closed, since the click on Edit returns only then.
        QTest::mouseClick(Button(*list, "Close"), Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActTidyConfig"));
    ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }, 20000));
    EXPECT_TRUE(edited);
    // Reads the file afresh, so the new value must have been saved and not just shown in the grid.
    EXPECT_EQ(TMemDataFile(TidyProfileFile())
                  .ReadString(QStringLiteral("tidy up"), QStringLiteral("wrap")),
              QStringLiteral("69"));
    // The order is that of the clicks: the list's Help button first, then the task dialog's.
    EXPECT_EQ(opened, QStringList({ProductHelpPage(TGuidePage::MenuHtml).toString(),
                                   AppSettings.TidyOptionHelp + QStringLiteral("#wrap")}));
}

} // namespace
