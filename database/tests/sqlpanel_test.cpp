// The explorer panel: connections added, edited and removed through the dialog with names kept
// apart, the list written and read back, the tree loaded level by level from a SQLite file,
// Copy to Editor with and without Shift on a field, a failed connection reported once, and the
// SQL Browser opened on a table.
#include "database/sqlbrowser.h"
#include "database/sqlpanel.h"
#include "database/sqlsitedialog.h"
#include "database/tests/dbuitesting.h"
#include "editor/view/easyeditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads the rows from the model, so a test compares the connections and their order as the tree
// presents them and not the site list behind it.
QStringList TopTexts(const TpnSql& Panel) {
    QStringList texts;
    for (int i = 0; i < Panel.Model()->rowCount(); ++i)
        texts << Panel.Model()->index(i, 0).data().toString();
    return texts;
}

// Lists the rows the model holds now and waits for nothing. A node that has not been through Open
// gives an empty list here, even where the tree shows an expand button for it.
QStringList ChildTexts(const TpnSql& Panel, const QModelIndex& Node) {
    QStringList texts;
    for (int i = 0; i < Panel.Model()->rowCount(Node); ++i)
        texts << Panel.Model()->index(i, 0, Node).data().toString();
    return texts;
}

// Opens a store of its own, so the names are those a fresh reader finds and not those a panel
// holds in memory. A failed read gives one odd entry instead of an empty list, so "unreadable" and
// "no connections" cannot be mixed up in a comparison.
QStringList StoredNames() {
    TRegistryAPI store;
    TSqlSites sites;
    if (!ReadSqlSites(store, sites))
        return {QStringLiteral("(unreadable)")};
    QStringList names;
    for (const TSqlSite& s : sites)
        names << s.Name;
    return names;
}

// The dialog filled in as a person would and confirmed.
std::function<void(QDialog&)> Fill(const QString& Label, const QString& Kind,
                                   const QString& Database) {
    // Captures by copy, because the function runs later, when a command opens the dialog, and the
    // strings passed to Fill may be temporaries that are gone by then.
    return [=](QDialog& D) {
        auto& dialog = static_cast<TfmSqlSite&>(D);
        dialog.edLabel->setText(Label);
        // Choosing a kind also sets the port. Nothing here touches the port box, so it stays at
        // what the kind gave: 3306 for MySQL, empty for SQLite.
        dialog.cbxType->setCurrentText(Kind);
        // Host and user are filled in for each kind, because accept() checks the entries and MySQL
        // is refused without these two. The database may be empty for MySQL but not for SQLite.
        dialog.edHost->setText(QStringLiteral("localhost"));
        dialog.edUser->setText(QStringLiteral("root"));
        dialog.edDatabase->setText(Database);
        dialog.accept();
    };
}

// Selects a node and opens it, waiting until its load has come back.
bool Open(TpnSql& Panel, const QModelIndex& Node) {
    // The node has to be current first, since the reload command works on the selected node and
    // takes no argument.
    Panel.Tree()->setCurrentIndex(Node);
    // A connection has no expand button before its databases are loaded, so level 0 goes through
    // the reload command. Databases and tables show a button at once and load by being expanded.
    if (TSqlTreeModel::Level(Node) == 0)
        Panel.CmdRefreshSel->trigger();
    else
        Panel.Tree()->expand(Node);
    // True means that loading has ended, not that it brought anything: a connection that fails
    // returns true here as well. Tests that need rows must check them separately.
    return WaitUntil([&] { return !Panel.NodeLoading(Node); }, 20000);
}

// The tests drive a panel through its commands. A handler goes into Box.OnDialog before the
// command that opens a dialog, because trigger() returns only after the dialog was answered. Open
// then loads connection, database and table in that order, since a child's index exists only once
// its parent is loaded.
class SqlPanel : public ::testing::Test {
protected:
    // As a member it outlives the panels, which are locals of the test bodies. A panel that writes
    // its list while being destroyed therefore still does so inside the sandbox.
    TDbUiSandbox Box;
    // Path of the SQLite file. The same string is the text of the database node and the tail of
    // the browser's title, so tests compare against it directly.
    QString Shop;
    void SetUp() override {
        // The tables are created in another order than the tree lists them: audit, Customers,
        // orders, sorted without regard to case. Tests address them by these positions, 1 for
        // Customers and 2 for orders, so a new table here can shift the rows they use.
        Shop = Box.MakeDatabase(
            QStringLiteral("shop.db"),
            {QStringLiteral("CREATE TABLE orders (id INTEGER PRIMARY KEY, customer TEXT, total "
                            "REAL, placed TEXT)"),
             QStringLiteral("CREATE TABLE Customers (zip TEXT, name TEXT)"),
             QStringLiteral("CREATE TABLE audit (at TEXT)"),
             QStringLiteral("INSERT INTO orders (customer, total, placed) VALUES ('Ann', 9.5, "
                            "'2024-01-02'), ('Bob', 20, '2024-02-03')")});
    }
    // A panel with one SQLite connection to the shop.
    std::unique_ptr<TpnSql> ShopPanel() {
        auto panel = std::make_unique<TpnSql>();
        // The connection becomes row 0 and is not loaded yet; a test must Open it before asking
        // for its database.
        Box.OnDialog = Fill(QStringLiteral("Shop"), QStringLiteral("SQLite"), Shop);
        panel->CmdAdd->trigger();
        return panel;
    }
};

} // namespace

// Checks the tree and the store after the changes while the panel is still alive, so each command
// has to write the list itself and cannot leave that to the panel's destruction.
TEST_F(SqlPanel, AddEditAndRemoveKeepNamesApartAndTheStoreInStep) {
    auto panel = std::make_unique<TpnSql>();
    // The list must count as read before anything is added: a panel that could not read its list
    // declines to write one, and the store checks below would fail.
    EXPECT_TRUE(panel->SitesRead());
    // Names differ without regard to letter case, as the store's keys do.
    for (const char* label : {"Live", "live", "", "Live (1)", "a\\b"}) {
        Box.OnDialog = Fill(QString::fromLatin1(label), QStringLiteral("MySQL"), QString());
        panel->CmdAdd->trigger();
    }
    // Each label is compared with those added before it. "live" meets "Live" and becomes "live
    // (1)", the empty one becomes "Untitled", "Live (1)" meets "live (1)" and gets a suffix of its
    // own, and the backslash, which separates the parts of a store key, turns into an underscore.
    const QStringList added = {QStringLiteral("Live"), QStringLiteral("live (1)"),
                               QStringLiteral("Untitled"), QStringLiteral("Live (1) (1)"),
                               QStringLiteral("a_b")};
    EXPECT_EQ(TopTexts(*panel), added);
    EXPECT_EQ(StoredNames(), added);

    // Cancelled: nothing changes.
    Box.OnDialog = [](QDialog& D) { D.reject(); };
    panel->CmdAdd->trigger();
    EXPECT_EQ(TopTexts(*panel), added);

    // Editing keeps its own name, and takes a suffix against another's.
    panel->Tree()->setCurrentIndex(panel->Model()->index(2, 0));
    // Row 2 is "Untitled". Saved back under the same label, it must not count its own name as
    // taken, or it would come out as "Untitled (1)".
    ASSERT_TRUE(panel->CmdEdit->isEnabled());
    QString caption;
    // The caption is captured by reference; trigger() runs the dialog to its end, so the title is
    // there when it is compared below.
    Box.OnDialog = [&caption](QDialog& D) {
        caption = D.windowTitle();
        auto& dialog = static_cast<TfmSqlSite&>(D);
        EXPECT_EQ(dialog.edLabel->text(), QStringLiteral("Untitled"));
        dialog.edHost->setText(QStringLiteral("db.example.org"));
        dialog.accept();
    };
    panel->CmdEdit->trigger();
    EXPECT_EQ(caption, QStringLiteral("Connection Settings"));
    EXPECT_EQ(panel->Sites()[2].Name, QStringLiteral("Untitled"));
    EXPECT_EQ(panel->Sites()[2].Host, QStringLiteral("db.example.org"));
    {
        // A second store reads the list while the panel still lives, which shows that the edit was
        // written during the command.
        TRegistryAPI store;
        TSqlSites stored;
        ASSERT_TRUE(ReadSqlSites(store, stored));
        EXPECT_EQ(stored[2].Host, QStringLiteral("db.example.org"));
    }
    Box.OnDialog = Fill(QStringLiteral("LIVE"), QStringLiteral("MySQL"), QString());
    panel->CmdEdit->trigger();
    // "LIVE" meets "Live" in row 0 and "LIVE (1)" meets "live (1)" in row 1, so the first free
    // suffix is 2.
    EXPECT_EQ(TopTexts(*panel)[2], QStringLiteral("LIVE (2)"));

    // Removing asks; No keeps it, Yes removes it and the others keep their order.
    panel->Tree()->setCurrentIndex(panel->Model()->index(1, 0));
    Box.Answer = false;
    panel->CmdRemove->trigger();
    EXPECT_EQ(TopTexts(*panel).size(), 5);
    // Row 1 is still selected after the No, so the same command asks about the same connection
    // again. That is why the question is expected twice.
    Box.Answer = true;
    panel->CmdRemove->trigger();
    EXPECT_EQ(Box.Questions,
              QStringList(2, QStringLiteral(
                                 "Are you sure you want to delete the selected SQL connection?")));
    const QStringList left = {QStringLiteral("Live"), QStringLiteral("LIVE (2)"),
                              QStringLiteral("Live (1) (1)"), QStringLiteral("a_b")};
    EXPECT_EQ(TopTexts(*panel), left);
    EXPECT_EQ(StoredNames(), left);

    // A panel made later reads the same list.
    panel.reset();
    // The first panel is gone before this one is made, so the list can come only from the store.
    TpnSql again;
    EXPECT_EQ(TopTexts(again), left);
}

TEST_F(SqlPanel, CommandsFollowTheLevelOfTheSelectedNode) {
    auto panel = ShopPanel();
    // These are plain model indexes kept across several loads. That works because each load only
    // adds rows below the node it belongs to; reloading a parent would make the indexes beneath it
    // unusable.
    const QModelIndex shop = panel->Model()->index(0, 0);
    ASSERT_TRUE(Open(*panel, shop));
    const QModelIndex db = panel->Model()->index(0, 0, shop);
    ASSERT_TRUE(Open(*panel, db));
    const QModelIndex orders = panel->Model()->index(2, 0, db);
    ASSERT_TRUE(Open(*panel, orders));
    const QModelIndex field = panel->Model()->index(0, 0, orders);
    // What one selection should give. SelectRows is judged by visibility, the other commands by
    // being enabled.
    struct TState {
        bool Remove, Edit, Insert, Reload, Browser, SelectRows;
    };
    // One node for each level, from no selection down to a field. Only a connection can be removed
    // or edited, inserting needs a node below the connection, a field has nothing to reload, and
    // Select Rows shows for a table alone.
    const struct {
        QModelIndex Node;
        TState Want;
    } cases[] = {
        {QModelIndex(), {false, false, false, false, false, false}},
        {shop, {true, true, false, true, true, false}},
        {db, {false, false, true, true, true, false}},
        {orders, {false, false, true, true, true, true}},
        {field, {false, false, true, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TSqlTreeModel::Level(c.Node));
        // In the first case the index is invalid, which leaves the tree without a current node; of
        // the commands checked, only adding stays enabled.
        panel->Tree()->setCurrentIndex(c.Node);
        EXPECT_TRUE(panel->CmdAdd->isEnabled());
        EXPECT_EQ(panel->CmdRemove->isEnabled(), c.Want.Remove);
        EXPECT_EQ(panel->CmdEdit->isEnabled(), c.Want.Edit);
        EXPECT_EQ(panel->CmdInsert->isEnabled(), c.Want.Insert);
        EXPECT_EQ(panel->CmdRefreshSel->isEnabled(), c.Want.Reload);
        EXPECT_EQ(panel->CmdBrowser->isEnabled(), c.Want.Browser);
        EXPECT_EQ(panel->CmdSelectRows->isVisible(), c.Want.SelectRows);
    }
}

TEST_F(SqlPanel, TheTreeLoadsLevelByLevelWithExpandButtonsWhereChildrenMayBe) {
    auto panel = ShopPanel();
    TSqlTreeModel& model = *panel->Model();
    const QModelIndex shop = model.index(0, 0);
    // A connection shows no expand button until its databases were loaded.
    EXPECT_FALSE(model.hasChildren(shop));
    ASSERT_TRUE(Open(*panel, shop));
    // A SQLite connection has a single database, and its text is the path of the file.
    ASSERT_EQ(ChildTexts(*panel, shop), QStringList(Shop));
    const QModelIndex db = model.index(0, 0, shop);
    // The model promises children before it holds any. The view needs the button so that the node
    // can be expanded, and expanding is what starts the load.
    EXPECT_TRUE(model.hasChildren(db));
    EXPECT_EQ(model.rowCount(db), 0);
    ASSERT_TRUE(Open(*panel, db));
    EXPECT_EQ(ChildTexts(*panel, db),
              QStringList({QStringLiteral("audit"), QStringLiteral("Customers"),
                           QStringLiteral("orders")}));
    const QModelIndex orders = model.index(2, 0, db);
    ASSERT_TRUE(Open(*panel, orders));
    // Fields in the table's order, never with an expand button.
    EXPECT_EQ(ChildTexts(*panel, orders),
              QStringList({QStringLiteral("id"), QStringLiteral("customer"),
                           QStringLiteral("total"), QStringLiteral("placed")}));
    EXPECT_FALSE(model.hasChildren(model.index(0, 0, orders)));
    // The table was expanded while it had no rows yet; it must still be open once its fields have
    // arrived.
    EXPECT_TRUE(panel->Tree()->isExpanded(orders));
    // Reload empties the node and fills it again.
    panel->Tree()->setCurrentIndex(db);
    panel->CmdRefreshSel->trigger();
    EXPECT_TRUE(WaitUntil([&] { return !panel->NodeLoading(db); }));
    EXPECT_EQ(model.rowCount(db), 3);
    // The reload replaced the rows below db, so the old index of orders must not be used again.
    // Row 2 is asked for afresh and, being new, has no fields loaded.
    EXPECT_EQ(model.rowCount(model.index(2, 0, db)), 0);
}

TEST_F(SqlPanel, CopyToEditorWritesTheFieldOrTableDotFieldWithShift) {
    auto panel = ShopPanel();
    TEasyEdit editor;
    // The panel gets its target through this callback. The editor is declared after the panel and
    // so is destroyed before it; nothing may call the callback once the test body ends.
    panel->OnTargetEditor = [&editor] { return &editor; };
    const QModelIndex shop = panel->Model()->index(0, 0);
    ASSERT_TRUE(Open(*panel, shop));
    const QModelIndex db = panel->Model()->index(0, 0, shop);
    ASSERT_TRUE(Open(*panel, db));
    const QModelIndex customers = panel->Model()->index(1, 0, db);
    ASSERT_TRUE(Open(*panel, customers));
    panel->show();
    // A widget has a window handle only after its native window was created, so the panel is shown
    // first. The key events below need this handle.
    QWindow* window = panel->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // Shift puts the table in front of a field and changes nothing for a table: row 1 of Customers
    // gives "name" or "Customers.name", while the table itself stays "Customers". A database is
    // inserted as its text, here the file path.
    const struct {
        QModelIndex Node;
        bool Shift;
        QString Inserted;
    } cases[] = {
        {panel->Model()->index(1, 0, customers), false, QStringLiteral("name")},
        {panel->Model()->index(1, 0, customers), true, QStringLiteral("Customers.name")},
        {customers, true, QStringLiteral("Customers")},
        {db, false, Shop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Inserted.toStdString());
        editor.Lines().SetText(QStringLiteral("SELECT  FROM x"));
        // Column 7 lies between the two blanks after SELECT, so inserting "name" gives "SELECT
        // name FROM x". The text is set anew for each case, or the insertions would add up.
        editor.SetCurrentPosition(QPoint(7, 0));
        panel->Tree()->setCurrentIndex(c.Node);
        // trigger() carries no key state, so Shift has to be held in the application itself. The
        // key goes to the window and not to a widget, because that route updates Qt's keyboard
        // modifiers.
        if (c.Shift)
            QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
        panel->CmdInsert->trigger();
        // Shift is released again before the next case, which would otherwise run with it still
        // held.
        if (c.Shift)
            QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
        EXPECT_EQ(editor.Lines().Get(0), QStringLiteral("SELECT %1 FROM x").arg(c.Inserted));
    }
}

TEST_F(SqlPanel, NodesDragOutAsTheirTextAndFieldsAsTableDotFieldWithShift) {
    auto panel = ShopPanel();
    const QModelIndex shop = panel->Model()->index(0, 0);
    ASSERT_TRUE(Open(*panel, shop));
    const QModelIndex db = panel->Model()->index(0, 0, shop);
    ASSERT_TRUE(Open(*panel, db));
    const QModelIndex orders = panel->Model()->index(2, 0, db);
    ASSERT_TRUE(Open(*panel, orders));
    // mimeData() hands a new object to its caller, which must free it.
    std::unique_ptr<QMimeData> field(
        panel->Model()->mimeData({panel->Model()->index(3, 0, orders)}));
    // The data needs its own type because Shift is known only at the drop: text() is the plain
    // form, and DropText takes the key state as its argument.
    auto* node = qobject_cast<TSqlNodeMimeData*>(field.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(), QStringLiteral("placed"));
    EXPECT_EQ(node->DropText(true), QStringLiteral("orders.placed"));
    std::unique_ptr<QMimeData> table(panel->Model()->mimeData({orders}));
    EXPECT_EQ(static_cast<TSqlNodeMimeData*>(table.get())->DropText(true),
              QStringLiteral("orders"));
}

TEST_F(SqlPanel, AFailedConnectionIsReportedOnceAndTheNodeCanBeLoadedAgain) {
    auto panel = std::make_unique<TpnSql>();
    // The folder is not created here either, so opening the file has to fail.
    const QString missing = Box.Dir.filePath(QStringLiteral("missing/none.db"));
    Box.OnDialog = Fill(QStringLiteral("Gone"), QStringLiteral("SQLite"), missing);
    panel->CmdAdd->trigger();
    const QModelIndex gone = panel->Model()->index(0, 0);
    // The second round shows that a failure leaves the node loadable. Each attempt adds exactly
    // one message, so the number of messages equals the attempt.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(Open(*panel, gone));
        ASSERT_EQ(Box.Messages.size(), attempt) << Box.Messages.join(u'|').toStdString();
        EXPECT_TRUE(Box.Messages.last().startsWith(QStringLiteral("error: ")));
        EXPECT_TRUE(Box.Messages.last().contains(missing)) << Box.Messages.last().toStdString();
        EXPECT_EQ(panel->Model()->rowCount(gone), 0);
        EXPECT_FALSE(panel->Model()->hasChildren(gone));
    }
    // Browsing did not make the file.
    EXPECT_FALSE(QFile::exists(missing));
    // A kind that needs a database name and has none loads nothing and says nothing.
    Box.OnDialog = [](QDialog& D) {
        auto& dialog = static_cast<TfmSqlSite&>(D);
        dialog.edLabel->setText(QStringLiteral("NoDb"));
        dialog.cbxType->setCurrentText(QStringLiteral("PostgreSQL"));
        dialog.done(QDialog::Accepted); // past the dialog's own check
    };
    panel->CmdAdd->trigger();
    const QModelIndex noDb = panel->Model()->index(1, 0);
    ASSERT_TRUE(Open(*panel, noDb));
    // Still the two messages of the failed attempts above; Open returned because there was nothing
    // to wait for.
    EXPECT_EQ(Box.Messages.size(), 2);
    EXPECT_EQ(panel->Model()->rowCount(noDb), 0);
}

TEST_F(SqlPanel, SelectRowsOpensTheBrowserOnTheTableAndShowsItsRows) {
    auto panel = ShopPanel();
    const QModelIndex shop = panel->Model()->index(0, 0);
    ASSERT_TRUE(Open(*panel, shop));
    const QModelIndex db = panel->Model()->index(0, 0, shop);
    ASSERT_TRUE(Open(*panel, db));
    panel->Tree()->setCurrentIndex(panel->Model()->index(2, 0, db));
    ASSERT_TRUE(panel->CmdSelectRows->isVisible());
    panel->CmdSelectRows->trigger();
    // The browser is a child object of the panel, so it is found through the panel and would be
    // destroyed with it.
    auto* browser = panel->findChild<TfmSqlBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("SQL Browser - ") + Shop);
    EXPECT_TRUE(browser->windowFlags() & Qt::WindowStaysOnTopHint);
    // Compared with the function that builds the statement; the exact quoting is covered by that
    // function's own test.
    EXPECT_EQ(browser->QueryText(), SelectRowsStatement(dbtSQLite3, QStringLiteral("orders")));
    EXPECT_EQ(browser->StatusName()->text(), QStringLiteral("Shop"));
    // The rows arrive after the command has returned. Only when both orders from SetUp are there
    // may a value be read; positions count from 0, so (1, 1) is the customer of the second order.
    ASSERT_TRUE(WaitUntil([&] { return browser->Results()->rowCount() == 2; }));
    EXPECT_EQ(browser->Results()->Value(1, 1), QStringLiteral("Bob"));
    EXPECT_EQ(browser->StatusState()->text(),
              QStringLiteral("SQL query was executed successfully."));
    // The SQL Browser on the connection alone: no statement, nothing run; the title names the
    // connection's own database.
    panel->Tree()->setCurrentIndex(shop);
    // The first browser is still open, so findChild could not tell the two apart; the returned
    // pointer is used instead.
    TfmSqlBrowser* plain = panel->OpenBrowser(false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->windowTitle(), QStringLiteral("SQL Browser - ") + Shop);
    EXPECT_TRUE(plain->QueryText().isEmpty());
    EXPECT_FALSE(plain->Running());
    // A connection that names no database is named itself, never left blank after the dash.
    Box.OnDialog = Fill(QStringLiteral("Live"), QStringLiteral("MySQL"), QString());
    panel->CmdAdd->trigger();
    panel->Tree()->setCurrentIndex(panel->Model()->index(1, 0));
    TfmSqlBrowser* live = panel->OpenBrowser(false);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->windowTitle(), QStringLiteral("SQL Browser - Live"));
    // The connection's name goes into the title only. The database stays empty and must not be
    // filled with that name.
    EXPECT_TRUE(live->CurrentSite().Database.isEmpty());
    live->close();
    plain->close();
    browser->close();
}

TEST_F(SqlPanel, TheListGoesToTheStoreWhenThePanelGoesButNeverOverAListNotRead) {
    // A file that cannot be opened gives the same empty array as an empty file, so this is useful
    // only against contents that are not empty.
    const auto storeBytes = [] {
        QFile f(RegistryFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto putStore = [](const QByteArray& Bytes) {
        QFile f(RegistryFileName);
        // An ASSERT inside a lambda leaves only the lambda: a failed open marks the test as
        // failed, but the test body goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
    };
    // A store file that is not one: nothing is read, and nothing written over it.
    const QByteArray garbage = "this is not a settings file\n";
    putStore(garbage);
    auto panel = std::make_unique<TpnSql>();
    // From here the panel works in memory alone. Adding a connection still shows it in the tree,
    // while SaveSites returns false and the file keeps its bytes.
    EXPECT_FALSE(panel->SitesRead());
    Box.OnDialog = Fill(QStringLiteral("New"), QStringLiteral("MySQL"), QString());
    panel->CmdAdd->trigger();
    EXPECT_EQ(TopTexts(*panel), QStringList(QStringLiteral("New")));
    EXPECT_FALSE(panel->SaveSites());
    EXPECT_EQ(storeBytes(), garbage);

    // Readable again (an earlier run's list): shown, the panel reads it and keeps what was
    // added meanwhile after it.
    QFile::remove(RegistryFileName);
    {
        // The block ends this store before the panel is shown and reads the file.
        TRegistryAPI store;
        ASSERT_TRUE(WriteSqlSites(store, {TSqlSite{QStringLiteral("Old"),
                                                   dbtSQLite3,
                                                   {},
                                                   {},
                                                   {},
                                                   {},
                                                   QStringLiteral("/srv/old.db")}}));
    }
    panel->show();
    EXPECT_TRUE(panel->SitesRead());
    EXPECT_EQ(TopTexts(*panel), QStringList({QStringLiteral("Old"), QStringLiteral("New")}));
    panel.reset();
    // Read after the panel is gone. "New" was refused by SaveSites earlier, so finding it here
    // shows that it was written once the list could be read.
    EXPECT_EQ(StoredNames(), QStringList({QStringLiteral("Old"), QStringLiteral("New")}));
    // Made afresh over a garbage store and freed: the file stays as it was.
    putStore(garbage);
    { TpnSql untouched; }
    // Destroying a panel also saves its list, so it has to obey the same rule as SaveSites.
    EXPECT_EQ(storeBytes(), garbage);
}
