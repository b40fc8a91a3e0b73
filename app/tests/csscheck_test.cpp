// CSS > CSS Check in the assembled program with the shipped definitions: a sheet with a
// misspelt property and a bad value lists both in the Messages panel, each with its rule and
// its editor line and column; a clean sheet (prefixed values of the definitions' hand fixes
// among its declarations) lists the one "0 errors, 0 warnings" line; a sheet of today's CSS
// (a statement "@layer", a nested rule, a value with var()) is checked past them.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "platform/qmlistview.h"
#include "search/outputpanel.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"

#include <gtest/gtest.h>

namespace {

class CssCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = ScenarioSkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        };
    }
    void TearDown() override {
        UserPrompts() = {};
        CloseAllTestDocuments();
    }
    static TpnOutput* Output() {
        return qobject_cast<TpnOutput*>(
            TestProgram().Window().ToolPanels()->PanelForm(QStringLiteral("dockPanelOutput")));
    }
    // The panel's rows as "caption|message|line;column|image".
    static QStringList Rows() {
        QStringList rows;
        QTreeWidget* list = Output()->lvOutput();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            rows << row->text(0) + u'|' + row->text(1) + u'|' +
                        row->data(0, TpnOutput::DataTextRole).toString() + u'|' +
                        QString::number(row->data(0, TQmListView::ImageIndexRole).toInt());
        }
        return rows;
    }
    QStringList Boxes;
};

TEST_F(CssCheck, FaultyRulesAreListedInTheMessagesPanel) {
    TChildForm* sheet = OpenMarked("check.css", "h1 { color: red; }\n"
                                                "p {\n"
                                                "  colr: blue;\n"
                                                "  width: 10pz;\n"
                                                "}|\n");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActCSSValidate"));
    ASSERT_TRUE(WaitUntil([] {
        return Output() && Output()->lvOutput()->topLevelItemCount() > 0 &&
               Output()->lvOutput()->headerItem()->text(0) == QStringLiteral("Selector");
    }));
    EXPECT_EQ(Output()->lvOutput()->headerItem()->text(1), QStringLiteral("Message"));
    EXPECT_EQ(Rows(), (QStringList{
                          "  p|CSS Actual does not support property \"colr\"|3;3|1",
                          "  p|\"10pz\" is not a valid value for \"width\"|4;10|2",
                      }));
    EXPECT_EQ(Output()->ValidationSource, 1);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(CssCheck, TodaysSheetIsCheckedToItsEnd) {
    ASSERT_NE(OpenMarked("modern.css", "@layer base, components;\n"
                                       ".card {\n"
                                       "  &:hover { colr: red; }\n"
                                       "  height: 100dvh; transition: var(--t);\n"
                                       "}|\n"),
              nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActCSSValidate"));
    ASSERT_TRUE(WaitUntil([] {
        return Output() && Output()->lvOutput()->topLevelItemCount() > 0 &&
               Output()->lvOutput()->headerItem()->text(0) == QStringLiteral("Selector");
    }));
    EXPECT_EQ(Rows(),
              (QStringList{"  &:hover|CSS Actual does not support property \"colr\"|3;13|1"}));
}

TEST_F(CssCheck, CleanSheetSaysNothingWasFound) {
    // With the prefixed values real sheets write, taken through the definitions' hand fixes.
    ASSERT_NE(OpenMarked("clean.css",
                         "@media only screen and (prefers-color-scheme: dark) {\n"
                         "  h1 { color: #ffffff80; margin: 0 auto; }\n"
                         "}\n"
                         ".bar { position: -webkit-sticky; width: -moz-fit-content; }\n"
                         ".icon { background: url(i.svg) center/1em auto no-repeat;\n"
                         "  -webkit-font-smoothing: antialiased; }|\n"),
              nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActCSSValidate"));
    ASSERT_TRUE(WaitUntil([] {
        return Output() && Output()->lvOutput()->topLevelItemCount() > 0 &&
               Output()->lvOutput()->headerItem()->text(0) == QStringLiteral("Selector");
    }));
    EXPECT_EQ(Rows(), (QStringList{"  |0 errors, 0 warnings|1;1|-1"}));
}

} // namespace
