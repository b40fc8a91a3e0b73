// The database explorer in the assembled program: View > SQL Explorer opens the panel, a SQLite
// connection is added through its dialog with keys, the tree opens down to the tables, Select
// Rows opens the SQL Browser with the table's rows, a query typed there and Enter fill the grid,
// and the connection is in the settings store. Pictures of the panel and of the browser are
// saved beside the tests (sqlpanel.png, sqlbrowser.png).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "database/sqlbrowser.h"
#include "database/sqlpanel.h"
#include "database/sqlsitedialog.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

QString ShopDatabase() {
    const QString file = TestHome() + QStringLiteral("/shop.db");
    QFile::remove(file);
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scenario"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(
            q.exec(QStringLiteral("CREATE TABLE products (sku TEXT, title TEXT, price REAL)")));
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE orders (id INTEGER, sku TEXT)")));
        EXPECT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO products VALUES ('A-1', 'Kettle', 19.5), ('B-2', 'Teapot', 24), "
            "('C-3', 'Mug', 6.25)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scenario"));
    return file;
}

QModelIndex Child(QTreeView* Tree, const QModelIndex& Parent, const QString& Text) {
    for (int i = 0; i < Tree->model()->rowCount(Parent); ++i) {
        const QModelIndex index = Tree->model()->index(i, 0, Parent);
        if (index.data().toString() == Text)
            return index;
    }
    return {};
}

// A double-click of the left button as the window system delivers one.
void DoubleClick(QWidget* Target, QPoint At) {
    const QPointF global = Target->mapToGlobal(QPointF(At));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(type, QPointF(At), global, Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &e);
    }
    QCoreApplication::processEvents();
}

} // namespace

TEST(DatabaseExplorer, AConnectionAddedWithKeysBrowsesATablesRows) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty());
    const QString shop = ShopDatabase();
    TLarkwell& window = TestProgram().Window();
    QAction* show = TestProgram().Actions().Action(QStringLiteral("ActSqlExplorer"));
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(show->isEnabled()) << show->toolTip().toStdString();
    show->trigger();
    TpnSql* panel = TpnSql::Instance();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return panel->isVisible(); }));
    EXPECT_TRUE(window.ToolPanels()->IsPanelOpen(QStringLiteral("dockPanelSQL")));

    // Add Connection on the panel's toolbar; the dialog filled in with keys.
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmSqlSite*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Database Connection"));
        dialog->edLabel->setFocus();
        TypeText(dialog->edLabel, QStringLiteral("Shop"));
        dialog->cbxType->setFocus();
        PressKey(dialog->cbxType, Qt::Key_End);
        EXPECT_EQ(dialog->cbxType->currentText(), QStringLiteral("SQLite"));
        EXPECT_TRUE(dialog->edPort->text().isEmpty());
        dialog->edDatabase->setFocus();
        TypeText(dialog->edDatabase, shop);
        PressKey(dialog->edDatabase, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    });
    QWidget* addButton = panel->ToolBar()->widgetForAction(panel->CmdAdd);
    ASSERT_NE(addButton, nullptr);
    QTest::mouseClick(addButton, Qt::LeftButton);
    QTreeView* tree = panel->Tree();
    const QModelIndex connection = Child(tree, QModelIndex(), QStringLiteral("Shop"));
    ASSERT_TRUE(connection.isValid());

    // A double-click on the connection loads its database; Right opens it to its tables.
    tree->scrollTo(connection);
    DoubleClick(tree->viewport(), tree->visualRect(connection).center());
    ASSERT_TRUE(WaitUntil([&] { return tree->model()->rowCount(connection) == 1; }));
    const QModelIndex database = tree->model()->index(0, 0, connection);
    EXPECT_EQ(database.data().toString(), shop);
    tree->setFocus();
    tree->setCurrentIndex(database);
    PressKey(tree, Qt::Key_Right);
    ASSERT_TRUE(WaitUntil([&] { return tree->model()->rowCount(database) == 2; }));
    const QModelIndex products = Child(tree, database, QStringLiteral("products"));
    ASSERT_TRUE(products.isValid());
    EXPECT_EQ(tree->model()->index(0, 0, database).data().toString(), QStringLiteral("orders"));

    // The table's fields, in its order; a picture of the window with the panel beside the tests.
    tree->setCurrentIndex(products);
    PressKey(tree, Qt::Key_Right);
    ASSERT_TRUE(WaitUntil([&] { return tree->model()->rowCount(products) == 3; }));
    EXPECT_EQ(tree->model()->index(2, 0, products).data().toString(), QStringLiteral("price"));
    EXPECT_TRUE(window.grab().save(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/sqlpanel.png")));

    // The popup of the table: Select Rows.
    tree->scrollTo(products);
    const QPoint at = tree->visualRect(products).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &menuEvent);
    QMenu* popup = panel->Popup();
    ASSERT_TRUE(WaitUntil([popup] { return popup->isVisible(); }));
    EXPECT_EQ(tree->currentIndex(), products);
    ASSERT_TRUE(panel->CmdSelectRows->isVisible());
    QTest::mouseClick(popup, Qt::LeftButton, {},
                      popup->actionGeometry(panel->CmdSelectRows).center());
    TfmSqlBrowser* browser = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        browser = panel->findChild<TfmSqlBrowser*>();
        return browser && browser->isVisible();
    }));
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("SQL Browser - ") + shop);
    ASSERT_TRUE(WaitUntil([browser] { return browser->Results()->rowCount() == 3; }));
    EXPECT_EQ(browser->Results()->Value(1, 1), QStringLiteral("Teapot"));
    EXPECT_EQ(browser->Grid()->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("price"));

    EXPECT_TRUE(browser->grab().save(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/sqlbrowser.png")));

    // A query typed over the statement; Enter behind its ";" runs it.
    TCustomEasyEdit* editor = browser->Editor();
    QApplication::setActiveWindow(browser);
    editor->setFocus();
    PressKey(editor, Qt::Key_A, Qt::ControlModifier);
    TypeText(editor, QStringLiteral("SELECT title FROM products WHERE price > 10 ORDER BY title;"));
    PressKey(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    ASSERT_TRUE(WaitUntil([browser] {
        return !browser->Running() && browser->Results()->columnCount() == 1 &&
               browser->Results()->rowCount() == 2;
    }));
    EXPECT_EQ(browser->Results()->Value(0, 0), QStringLiteral("Kettle"));
    EXPECT_EQ(browser->Results()->Value(1, 0), QStringLiteral("Teapot"));
    EXPECT_EQ(browser->Editor()->Lines().Count(), 1);
    browser->close();
    QApplication::setActiveWindow(&window);

    // The connection is in the store (scrambled password, kind as text).
    QFile store(RegistryFilePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray bytes = store.readAll();
    EXPECT_TRUE(bytes.contains(
        "[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Common\\SqlExplorer\\Connections\\Shop]"))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("DbSystem=SQLite"));
    EXPECT_TRUE(bytes.contains("Database=" + shop.toUtf8()));
    // The panel closes for the scenarios that follow.
    show->trigger();
    EXPECT_FALSE(window.ToolPanels()->IsPanelOpen(QStringLiteral("dockPanelSQL")));
}
