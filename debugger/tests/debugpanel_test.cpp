// The debug panel as the debugger's handlers fill it and as a person uses it: the names its
// variable rows get, the watches refreshed from a break's variables and from evaluations, the
// rows that stay open across breaks, the watch commands, the copy commands, the bottom bar's
// place; and the Debugger Settings dialog.
#include "debugger/dbgsettings.h"
#include "debugger/debugpanel.h"
#include "documents/debuggerglue.h"
#include "documents/tests/fakedebugserver.h"
#include "editor/model/tests/qstringprint.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDockWidget>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TXDContextItem Var(const char* Full, const char* Short, const char* Type, const char* Data,
                   QList<TXDContextItem> Children = {}) {
    return {S(Full), S(Short), S(Type), S(Data), std::move(Children)};
}

// The rows of a tree, one line each: indent by depth, then "name|type|data", "+" in front of
// an expanded row.
QString Dump(const QTreeView* Tree, const QModelIndex& Parent = {}, int Depth = 0) {
    const auto* model = static_cast<const TDebugTreeModel*>(Tree->model());
    QString out;
    for (int i = 0; i < model->rowCount(Parent); ++i) {
        const QModelIndex row = model->index(i, 0, Parent);
        out += QString(Depth * 2, u' ') + (Tree->isExpanded(row) ? S("+") : QString()) +
               model->Text(row, 0) + u'|' + model->Text(row, 1) + u'|' + model->Text(row, 2) +
               u'\n';
        out += Dump(Tree, row, Depth + 1);
    }
    return out;
}

QModelIndex FindRow(const QTreeView* Tree, const QString& Name, const QModelIndex& Parent = {}) {
    const auto* model = static_cast<const TDebugTreeModel*>(Tree->model());
    for (int i = 0; i < model->rowCount(Parent); ++i) {
        const QModelIndex row = model->index(i, 0, Parent);
        if (model->Text(row, 0) == Name)
            return row;
        if (const QModelIndex inner = FindRow(Tree, Name, row); inner.isValid())
            return inner;
    }
    return {};
}

// Types Text into the next input box that comes up and confirms it with Enter.
void AnswerNextInput(const QString& Text) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, Text] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        auto* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, Text);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    timer->start();
}

class DebugPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.Active = true;
        DebuggerGlue().SetServer(&Server);
        Panel = std::make_unique<TpnDebug>();
        Panel->resize(600, 400);
        Panel->show();
        // The panel opened during a session asks for the break's data again; that request is
        // not what the tests look at.
        QCoreApplication::processEvents();
        Server.Sent.clear();
    }
    void TearDown() override {
        Panel.reset();
        DebuggerGlue().SetServer(nullptr);
    }
    TFakeDebugServer Server;
    std::unique_ptr<TpnDebug> Panel;
};

} // namespace

// The names of variable rows: full names where the engine sends them; an evaluated
// expression names its result, and a plain variable's members are named after it.
TEST_F(DebugPanelTest, RowNamesOfContextAndEvaluation) {
    const struct {
        const char* Case;
        const char* Expression; // empty: the item comes as a context variable
        TXDContextItem Item;
        const char* Expected;
    } cases[] = {
        {"context: full names throughout", "",
         Var("$a", "a", "array", "",
             {Var("$a[0]", "0", "int", "1"), Var("$a['k']", "k", "string", "v")}),
         "$a|array|\n  $a[0]|int|1\n  $a['k']|string|v\n"},
        {"context: no full name falls back to the short name", "", Var("", "x", "int", "3"),
         "x|int|3\n"},
        {"evaluate: numeric and text keys of a plain variable", "$arr",
         Var("", "", "array", "",
             {Var("", "0", "int", "5"), Var("", "key", "string", "v"), Var("", "007", "int", "7"),
              Var("", "-1", "int", "8")}),
         "$arr|array|\n  $arr[0]|int|5\n  $arr['key']|string|v\n  $arr[007]|int|7\n"
         "  $arr['-1']|int|8\n"},
        {"evaluate: an object's properties", "$obj",
         Var("", "", "object", "", {Var("", "name", "string", "n")}),
         "$obj|object|\n  $obj->name|string|n\n"},
        {"evaluate: nested members carry the whole path", "$cfg",
         Var("", "", "array", "",
             {Var("", "db", "object", "", {Var("", "host", "string", "h")}),
              Var("", "ids", "array", "", {Var("", "2", "int", "9")})}),
         "$cfg|array|\n  $cfg['db']|object|\n    $cfg['db']->host|string|h\n"
         "  $cfg['ids']|array|\n    $cfg['ids'][2]|int|9\n"},
        {"evaluate: an expression that is no plain variable names only its result", "$a['x']",
         Var("", "", "array", "", {Var("", "1", "int", "2")}), "$a['x']|array|\n  1|int|2\n"},
        {"evaluate: a scalar", "1 + 2", Var("", "", "int", "3"), "1 + 2|int|3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        if (*c.Expression) {
            Panel->edDbgEval->setText(S(c.Expression));
            Panel->ActDbgExecute->trigger();
            Panel->OnEvalDataReceived(c.Item);
            EXPECT_EQ(Dump(Panel->vstEval), S(c.Expected));
        } else {
            Panel->OnContextDataReceived({c.Item});
            EXPECT_EQ(Dump(Panel->vstContext), S(c.Expected));
        }
    }
}

// Each break's variables refresh every watch: a watch of a member is found inside its
// variable, one the break does not hold is left blank, and a watch added during a session is
// asked for at once.
TEST_F(DebugPanelTest, WatchesFollowTheBreaksVariables) {
    for (const char* name : {"$n", "$user->name", "$gone"})
        Panel->AddWatchByName(S(name));
    EXPECT_EQ(Server.Sent, QStringList({S("property_get -n $n -d 0 -i 777"),
                                        S("property_get -n $user->name -d 0 -i 777"),
                                        S("property_get -n $gone -d 0 -i 777")}));
    const QList<TXDContextItem> first = {
        Var("$n", "n", "int", "1"),
        Var("$user", "user", "object", "", {Var("$user->name", "name", "string", "ann")})};
    Panel->OnContextDataReceived(first);
    EXPECT_EQ(Dump(Panel->vstWatches), S("$n|int|1\n$user->name|string|ann\n$gone||\n"));

    // A property answer touches only its own watch.
    Panel->UpdateWatchValue(Var("$gone", "gone", "string", "back"));
    EXPECT_EQ(Dump(Panel->vstWatches), S("$n|int|1\n$user->name|string|ann\n$gone|string|back\n"));

    // The next break without $user: its watch goes blank.
    Panel->OnContextDataReceived({Var("$n", "n", "int", "2")});
    EXPECT_EQ(Dump(Panel->vstWatches), S("$n|int|2\n$user->name||\n$gone||\n"));

    // A watch added while no session runs asks for nothing.
    Server.Active = false;
    Server.Sent.clear();
    Panel->AddWatchByName(S("$later"));
    EXPECT_TRUE(Server.Sent.isEmpty());
}

// An evaluation's answer that comes after the Evaluate box was edited has no place in the
// Evaluate tree, yet a watch of the evaluated text still takes it; Reevaluate Watch evaluates
// the watch's text.
TEST_F(DebugPanelTest, LateEvaluationAnswerStillReachesTheWatch) {
    Panel->AddWatchByName(S("$total"));
    Panel->edDbgEval->setText(S("$total"));
    QTest::keyClick(Panel->edDbgEval, Qt::Key_Return);
    EXPECT_EQ(Server.Sent.last(), S("eval -i 777 -- $total"));
    EXPECT_EQ(Panel->FEvalExpression, S("$total"));
    Panel->edDbgEval->setText(S("$other"));

    Panel->OnEvalDataReceived(Var("", "", "int", "42"));
    EXPECT_EQ(Dump(Panel->vstEval), QString());
    EXPECT_EQ(Dump(Panel->vstWatches), S("$total|int|42\n"));

    // Reevaluate Watch on the focused watch.
    Panel->SetActivePage(TpnDebug::pgWatches);
    Panel->vstWatches->setCurrentIndex(FindRow(Panel->vstWatches, S("$total")));
    Panel->ActDbgRevaluateWatch->trigger();
    EXPECT_EQ(Server.Sent.last(), S("eval -i 777 -- $total"));
    EXPECT_EQ(Panel->FEvalExpression, S("$total"));
    Panel->OnEvalDataReceived(Var("", "", "array", "", {Var("", "0", "int", "1")}));
    // A watch is filled as the variables are: its members by their own names.
    EXPECT_EQ(Dump(Panel->vstWatches), S("$total|array|\n  0|int|1\n"));
}

// Rows the user opened stay open when the next break fills the trees again; a row closed
// again stays closed.
TEST_F(DebugPanelTest, ExpandedRowsSurviveEveryRefresh) {
    const auto context = [](const char* Value) {
        return QList<TXDContextItem>{
            Var("$a", "a", "array", "",
                {Var("$a['in']", "in", "array", "", {Var("$a['in'][0]", "0", "int", Value)})}),
            Var("$b", "b", "array", "", {Var("$b[0]", "0", "int", Value)})};
    };
    Panel->AddWatchByName(S("$b"));
    Panel->OnContextDataReceived(context("1"));
    Panel->vstContext->expand(FindRow(Panel->vstContext, S("$a")));
    Panel->vstContext->expand(FindRow(Panel->vstContext, S("$a['in']")));
    Panel->vstWatches->expand(FindRow(Panel->vstWatches, S("$b")));

    Panel->OnContextDataReceived(context("2"));
    EXPECT_EQ(Dump(Panel->vstContext), S("+$a|array|\n  +$a['in']|array|\n    $a['in'][0]|int|2\n"
                                         "+$b|array|\n  $b[0]|int|2\n"));
    EXPECT_EQ(Dump(Panel->vstWatches), S("+$b|array|\n  $b[0]|int|2\n"));

    Panel->vstContext->collapse(FindRow(Panel->vstContext, S("$a")));
    Panel->OnContextDataReceived(context("3"));
    EXPECT_EQ(Dump(Panel->vstContext), S("$a|array|\n  +$a['in']|array|\n    $a['in'][0]|int|3\n"
                                         "+$b|array|\n  $b[0]|int|3\n"));
    EXPECT_EQ(Panel->slNodeStates, QStringList({S("$a['in']"), S("$b")}));
}

// Add Watch and Edit Watch ask for a name; renaming changes the name only and asks the
// engine for nothing. Delete Watch and Delete All Watches remove watches only.
TEST_F(DebugPanelTest, WatchCommands) {
    AnswerNextInput(S("$first"));
    Panel->ActDbgAddWatch->trigger();
    EXPECT_EQ(Server.Sent, QStringList(S("property_get -n $first -d 0 -i 777")));
    Panel->UpdateWatchValue(Var("$first", "first", "int", "1"));

    Server.Sent.clear();
    Panel->vstWatches->setCurrentIndex(FindRow(Panel->vstWatches, S("$first")));
    AnswerNextInput(S("$renamed"));
    Panel->ActDbgEditWatch->trigger();
    EXPECT_EQ(Dump(Panel->vstWatches), S("$renamed|int|1\n"));
    EXPECT_TRUE(Server.Sent.isEmpty()) << Server.Sent.join(u'\n').toStdString();

    Panel->AddWatchByName(S("$two"));
    Panel->AddWatchByName(S("$three"));
    Panel->OnContextDataReceived({Var("$a", "a", "int", "1")});
    Panel->vstWatches->selectionModel()->select(FindRow(Panel->vstWatches, S("$two")),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    Panel->ActDbgDelWatch->trigger();
    EXPECT_EQ(Dump(Panel->vstWatches), S("$renamed||\n$three||\n"));
    Panel->ActDbgDelAllWatches->trigger();
    EXPECT_EQ(Dump(Panel->vstWatches), QString());
    EXPECT_EQ(Dump(Panel->vstContext), S("$a|int|1\n"));

    // The session's end empties the break's trees, never the watches.
    Panel->AddWatchByName(S("$kept"));
    Panel->OnStackDataReceived({{S("/w/a.php"), 3, S("{main}"), 0}});
    Panel->ClearAllData();
    EXPECT_EQ(Dump(Panel->vstContext) + Dump(Panel->vstStack), QString());
    EXPECT_EQ(Dump(Panel->vstWatches), S("$kept||\n"));
}

// Copy Value puts the whole value on the clipboard however long it is (the row shows it
// elided on one line); Copy Name the row's name; Add Watch makes the row a watch.
TEST_F(DebugPanelTest, CopyCommandsTakeWholeTexts) {
    QString longValue;
    for (int i = 0; longValue.size() < 20000; ++i)
        longValue += QStringLiteral("line %1\n").arg(i);
    longValue.truncate(20000);
    longValue[19999] = u'Z';
    Panel->OnContextDataReceived(
        {Var("$short", "short", "int", "1"), {S("$long"), S("long"), S("string"), longValue, {}}});
    Panel->SetActivePage(TpnDebug::pgContext);
    QApplication::setActiveWindow(Panel.get());
    Panel->vstContext->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Panel->vstContext->hasFocus(); }));
    const QModelIndex row = FindRow(Panel->vstContext, S("$long"));
    Panel->vstContext->setCurrentIndex(row);

    Panel->ActDbgCopyValue->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.size(), 20000);
    EXPECT_EQ(copied, longValue);
    const QString shown = row.siblingAtColumn(2).data().toString();
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_LT(shown.size(), 20000);

    Panel->ActDbgCopyName->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), S("$long"));
    Panel->ActDbgAddToWatches->trigger();
    EXPECT_EQ(Dump(Panel->vstWatches), S("$long||\n"));

    // Without a current row in the focused tree nothing is copied.
    QGuiApplication::clipboard()->setText(S("before"));
    Panel->OnContextDataReceived({});
    Panel->ActDbgCopyValue->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), S("before"));
}

// The bottom bar moves to the left below 180 pixels and back above; exactly 180 moves it
// neither way. Its buttons show their text only at the bottom of a panel 300 pixels wide.
TEST_F(DebugPanelTest, BottomBarPlaceFollowsThePanelsSize) {
    const struct {
        int Width, Height;
        bool AtBottom, Text;
    } steps[] = {
        {600, 400, true, true},   {600, 180, true, true}, {600, 179, false, false},
        {600, 180, false, false}, {600, 181, true, true}, {299, 400, true, false},
        {300, 400, true, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(s.Width).arg(s.Height).toStdString());
        Panel->resize(s.Width, s.Height);
        QCoreApplication::processEvents();
        EXPECT_EQ(Panel->BottomBarAtBottom(), s.AtBottom);
        EXPECT_EQ(Panel->BottomBar->orientation(), s.AtBottom ? Qt::Horizontal : Qt::Vertical);
        if (s.AtBottom)
            EXPECT_GT(Panel->BottomBar->y(), Panel->Pages->y());
        else
            EXPECT_LT(Panel->BottomBar->x(), Panel->Pages->x());
        EXPECT_EQ(Panel->BottomBar->toolButtonStyle(),
                  s.Text ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
}

// The page buttons choose the page, and the panel's frame names it.
TEST_F(DebugPanelTest, PageButtonsNameThePageInTheFrame) {
    QMainWindow window;
    auto* dock = new QDockWidget(S("Debug Tools"), &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    auto* panel = new TpnDebug;
    dock->setWidget(panel);
    window.show();
    EXPECT_EQ(dock->windowTitle(), S("PHP Debugger - Call Stack"));
    const struct {
        int Page;
        const char* Title;
    } pages[] = {{TpnDebug::pgWatches, "PHP Debugger - Watches"},
                 {TpnDebug::pgContext, "PHP Debugger - Context Variables"},
                 {TpnDebug::pgEval, "PHP Debugger - Evaluate"}};
    for (const auto& p : pages) {
        panel->PageButton(p.Page)->trigger();
        EXPECT_EQ(panel->ActivePage(), p.Page);
        EXPECT_TRUE(panel->PageButton(p.Page)->isChecked());
        EXPECT_EQ(dock->windowTitle(), S(p.Title));
    }
    EXPECT_EQ(TpnDebug::Instance(), panel);
}

// ---- the Debugger Settings dialog --------------------------------------------------------------

namespace {
class DbgSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = AppSettings;
        AppSettings.DbgPHPOutput = 0;
        AppSettings.DbgPHPParams.clear();
        AppSettings.DbgPHPSession = S("larkwell");
        AppSettings.DbgPHPPort = 9000;
        AppSettings.DbgPHPListen = false;
    }
    void TearDown() override { AppSettings = Saved; }
    TAppSettings Saved;
};
} // namespace

// The port box: a number from 1 to 65535 is the new port; anything else keeps the old one.
TEST_F(DbgSettingsTest, PortBoxKeepsTheOldPortUnlessItHoldsAPort) {
    const struct {
        const char* Typed;
        int Expected;
    } cases[] = {{"9003", 9003}, {" 9100 ", 9100}, {"abc", 9000},   {"", 9000},  {"90x", 9000},
                 {"0", 9000},    {"65535", 65535}, {"65536", 9000}, {"-1", 9000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        AppSettings.DbgPHPPort = 9000;
        TfmDbgSettings dialog;
        EXPECT_EQ(dialog.edPort->text(), S("9000"));
        dialog.edPort->setText(S(c.Typed));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(AppSettings.DbgPHPPort, c.Expected);
    }
}

// OK writes the five settings as the controls hold them, Run the same and its flag, Cancel
// nothing.
TEST_F(DbgSettingsTest, ButtonsWriteTheSettings) {
    {
        TfmDbgSettings dialog;
        EXPECT_TRUE(dialog.rbOpenInEditor->isChecked());
        dialog.rbNoOutput->setChecked(true);
        dialog.edParams->setText(S("a=1&b=2"));
        dialog.edSession->setText(S("mine"));
        dialog.edPort->setText(S("9009"));
        dialog.cbListenExternal->setChecked(true);
        QTest::mouseClick(dialog.btnRun, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.FlagRun);
    }
    EXPECT_EQ(AppSettings.DbgPHPOutput, 2);
    EXPECT_EQ(AppSettings.DbgPHPParams, S("a=1&b=2"));
    EXPECT_EQ(AppSettings.DbgPHPSession, S("mine"));
    EXPECT_EQ(AppSettings.DbgPHPPort, 9009);
    EXPECT_TRUE(AppSettings.DbgPHPListen);

    TfmDbgSettings again;
    EXPECT_TRUE(again.rbNoOutput->isChecked());
    EXPECT_EQ(again.edSession->text(), S("mine"));
    EXPECT_TRUE(again.cbListenExternal->isChecked());
    again.rbShowInBrowser->setChecked(true);
    again.edPort->setText(S("1234"));
    QTest::mouseClick(again.btnCancel, Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_FALSE(again.FlagRun);
    EXPECT_EQ(AppSettings.DbgPHPOutput, 2);
    EXPECT_EQ(AppSettings.DbgPHPPort, 9009);
}

// The help button opens the guide's page on the debugger in the browser.
TEST_F(DbgSettingsTest, HelpButtonOpensTheDebuggerHelpPage) {
    const QString savedHelp = strURLHelp;
    strURLHelp = S("https://help.example/corvel");
    QList<QUrl> opened;
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url;
        return true;
    });
    TfmDbgSettings dialog;
    QTest::mouseClick(dialog.btnHelp, Qt::LeftButton);
    SetDesktopUrlOpener(nullptr);
    strURLHelp = savedHelp;
    EXPECT_EQ(opened, QList<QUrl>({QUrl(S("https://help.example/corvel/debugger.html"))}));
    EXPECT_EQ(dialog.btnHelp->toolTip(), S("Help"));
}
