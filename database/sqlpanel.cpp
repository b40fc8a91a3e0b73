/*
 * Shows the stored SQL connections as a tree whose levels are filled by requests to a database
 * worker, and offers the commands that act on the selected node. FSites holds the connection
 * records and the model's top rows mirror it in the same order, so both change together. A load
 * goes out from LoadNode, which notes its request number in FLoads; the answer comes back to
 * NamesLoaded or LoadFailed, which take the entry out again and find the node through it. Adding,
 * editing and removing end in SaveSites, which first reads the stored list if that has not
 * succeeded yet.
 */
#include "database/sqlpanel.h"

#include "database/dbprompts.h"
#include "database/dbworker.h"
#include "database/sqlbrowser.h"
#include "database/sqlsitedialog.h"
#include "documents/activeeditor.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "platform/desktopprocs.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The panel made last; its destructor sets this back to null.
TpnSql* PanelInstance = nullptr;

QIcon NodeIcon(int Level) {
    static const char* const names[] = {"network-server", "drive-harddisk", "x-office-spreadsheet",
                                        "text-x-generic"};
    // A level outside 0 to 3 is clamped, so it gets the nearest level's icon instead of reading
    // past the array.
    return QIcon::fromTheme(QString::fromLatin1(names[qBound(0, Level, 3)]));
}

} // namespace

// ---- TSqlNodeMimeData ----------------------------------------------------------------------

QString TSqlNodeMimeData::DropText(bool Shift) const {
    // Only a field gets the prefix: table "orders" and field "id" give "orders.id" with Shift and
    // "id" without; a table node gives "orders" either way.
    if (Level == 3 && Shift && !Table.isEmpty())
        return Table + u'.' + Text;
    return Text;
}

QStringList TSqlNodeMimeData::formats() const {
    return {QString::fromLatin1(Format), QStringLiteral("text/plain")};
}

bool TSqlNodeMimeData::hasFormat(const QString& MimeType) const {
    return formats().contains(MimeType);
}

QVariant TSqlNodeMimeData::retrieveData(const QString& MimeType, QMetaType Type) const {
    // The text is built at each request from the Shift state of that moment, so nothing is stored
    // in the base class. The panel's own format ignores Shift and carries the plain name as UTF-8.
    if (MimeType == QLatin1String("text/plain"))
        return DropText(IsShiftDown());
    if (MimeType == QLatin1String(Format))
        return DropText(false).toUtf8();
    return QMimeData::retrieveData(MimeType, Type);
}

// ---- TSqlTreeModel -------------------------------------------------------------------------

int TSqlTreeModel::Level(const QModelIndex& Index) {
    if (!Index.isValid())
        return -1;
    int level = 0;
    // Counts the ancestors: a field has a table, a database and a connection above it, which gives
    // 3.
    for (QModelIndex p = Index.parent(); p.isValid(); p = p.parent())
        ++level;
    return level;
}

bool TSqlTreeModel::hasChildren(const QModelIndex& Parent) const {
    if (!Parent.isValid())
        return QStandardItemModel::hasChildren(Parent);
    if (rowCount(Parent) > 0)
        return true;
    const int level = Level(Parent);
    // An unloaded database or table claims children it does not have yet. Without that the view
    // would offer no way to expand it, and the load that hangs on expanding would never start.
    // LoadedRole is unset on a new node and reads as false.
    if (level == 1 || level == 2)
        return !Parent.data(LoadedRole).toBool();
    return false;
}

QStringList TSqlTreeModel::mimeTypes() const {
    return {QString::fromLatin1(TSqlNodeMimeData::Format), QStringLiteral("text/plain")};
}

QMimeData* TSqlTreeModel::mimeData(const QModelIndexList& Indexes) const {
    if (Indexes.isEmpty() || !Indexes.first().isValid())
        return nullptr;
    // One node is carried per drag, which fits the tree's single selection. The caller takes
    // ownership of the returned object.
    const QModelIndex index = Indexes.first();
    auto* data = new TSqlNodeMimeData;
    data->Level = Level(index);
    data->Text = index.data().toString();
    if (data->Level == 3)
        data->Table = index.parent().data().toString();
    return data;
}

// ---- TSqlTreeView --------------------------------------------------------------------------

void TSqlTreeView::mouseMoveEvent(QMouseEvent* Event) {
    // When the helper reports true, the view's own handling is skipped, so that the same move is
    // not also treated as a selection or a second drag.
    if (BeginDragIfSelected(this, Event->buttons(), Event->position().toPoint()))
        return;
    QTreeView::mouseMoveEvent(Event);
}

// ---- TpnSql --------------------------------------------------------------------------------

TpnSql::TpnSql(QWidget* AParent) : QWidget(AParent) {
    PanelInstance = this;
    setObjectName(QStringLiteral("pnSql"));
    setWindowTitle(QStringLiteral("SQL"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto command = [this](const char* Name, const char* Caption, const char* Icon) {
        auto* a = new QAction(QIcon::fromTheme(QString::fromLatin1(Icon)),
                              QString::fromLatin1(Caption), this);
        a->setObjectName(QString::fromLatin1(Name));
        return a;
    };
    CmdAdd = command("CmdAdd", "&Add Connection", "list-add");
    CmdRemove = command("CmdRemove", "&Remove Connection", "list-remove");
    CmdEdit = command("CmdEdit", "&Edit Connection", "document-properties");
    CmdInsert = command("CmdInsert", "&Copy to Editor", "edit-paste");
    CmdRefreshSel = command("CmdRefreshSel", "&Reload", "view-refresh");
    CmdBrowser = command("CmdBrowser", "&SQL Browser", "utilities-terminal");
    CmdSelectRows = command("CmdSelectRows", "Select Rows", "system-search");
    connect(CmdAdd, &QAction::triggered, this, &TpnSql::AddConnection);
    connect(CmdRemove, &QAction::triggered, this, &TpnSql::RemoveConnection);
    connect(CmdEdit, &QAction::triggered, this, &TpnSql::EditConnection);
    connect(CmdInsert, &QAction::triggered, this, &TpnSql::CopyToEditor);
    connect(CmdRefreshSel, &QAction::triggered, this, [this] { LoadNode(FTree->currentIndex()); });
    connect(CmdBrowser, &QAction::triggered, this, [this] { OpenBrowser(false); });
    connect(CmdSelectRows, &QAction::triggered, this, [this] { OpenBrowser(true); });

    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("tbSql"));
    FToolBar->setIconSize(QSize(16, 16));
    FToolBar->addActions({CmdAdd, CmdRemove, CmdBrowser, CmdRefreshSel});
    layout->addWidget(FToolBar);

    FModel = new TSqlTreeModel(this);
    FTree = new TSqlTreeView(this);
    FTree->setObjectName(QStringLiteral("Tree"));
    // The model has to be set before the selection model is connected below, because setModel
    // gives the view a new selection model.
    FTree->setModel(FModel);
    FTree->setHeaderHidden(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setIndentation(int(20 * ScreenScaleFactor));
    FTree->setAcceptDrops(false);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(FTree, 1);

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("pmSql"));
    FPopup->addAction(CmdSelectRows);
    FPopup->addAction(CmdInsert);
    FPopup->addSeparator();
    FPopup->addAction(CmdRefreshSel);
    FPopup->addAction(CmdBrowser);
    FPopup->addSeparator();
    FPopup->addActions({CmdAdd, CmdRemove, CmdEdit});

    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TpnSql::RefreshCommands);
    connect(FTree, &QWidget::customContextMenuRequested, this, &TpnSql::ShowPopup);
    // A node opened for the first time loads its children; one a load found empty stays so.
    connect(FTree, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
        // The three conditions keep a node from being loaded twice: it has no rows, no load has
        // completed for it, and none is under way. NamesLoaded expands nodes itself, and the row
        // count stops that from starting another load.
        if (FModel->rowCount(Index) == 0 && !Index.data(TSqlTreeModel::LoadedRole).toBool() &&
            !NodeLoading(Index))
            LoadNode(Index);
    });
    connect(FTree, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
        // A connection without rows has no expand button, so a double click is what loads it.
        // LoadedRole is not asked here: a connection whose load brought no databases is asked
        // again on the next double click.
        if (TSqlTreeModel::Level(Index) == 0 && FModel->rowCount(Index) == 0 && !NodeLoading(Index))
            LoadNode(Index);
    });

    FWorker = new TDbWorker(this);
    connect(FWorker, &TDbWorker::NamesLoaded, this, &TpnSql::NamesLoaded);
    connect(FWorker, &TDbWorker::Failed, this, &TpnSql::LoadFailed);

    // A failed read is not reported; the tree starts empty and showEvent tries again.
    ReadSites();
    FillTree();
    RefreshCommands();
}

TpnSql::~TpnSql() {
    // The child widgets still exist at this point, which matters because SaveSites may refill the
    // tree.
    SaveSites();
    if (PanelInstance == this)
        PanelInstance = nullptr;
}

TpnSql* TpnSql::Instance() {
    return PanelInstance;
}

bool TpnSql::ReadSites() {
    TRegistryAPI store(PortableMode || ForceSettingsFile);
    TSqlSites stored;
    if (!ReadSqlSites(store, stored))
        return false;
    // Merges what the panel holds into the list just read. Names are compared without regard to
    // case: with "Main" stored and "MAIN" held here, the stored record stands and no second one is
    // appended. On a failed read FSites is left untouched.
    for (const TSqlSite& s : FSites) {
        const bool known = std::any_of(stored.cbegin(), stored.cend(), [&s](const TSqlSite& t) {
            return t.Name.compare(s.Name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            stored.append(s);
    }
    FSites = stored;
    FSitesRead = true;
    return true;
}

bool TpnSql::SaveSites() {
    if (!FSitesRead) {
        // The store could not be read: connections added since go in beside the stored ones,
        // which stay as they are, once it can.
        if (!ReadSites())
            return false;
        FillTree();
    }
    TRegistryAPI store(PortableMode);
    return WriteSqlSites(store, FSites);
}

void TpnSql::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (FSitesRead || !ReadSites())
        return;
    FillTree();
    RefreshCommands();
}

QStandardItem* TpnSql::NewNode(const QString& Text, int Level) const {
    auto* item = new QStandardItem(NodeIcon(Level), Text);
    item->setEditable(false);
    item->setDragEnabled(true);
    item->setDropEnabled(false);
    return item;
}

void TpnSql::FillTree() {
    // Clearing the model invalidates the nodes these loads were meant for. With the entries gone,
    // a late answer finds no node and is dropped.
    FLoads.clear();
    FModel->clear();
    for (const TSqlSite& site : FSites)
        FModel->appendRow(NewNode(site.Name, 0));
}

int TpnSql::SelectedLevel() const {
    return TSqlTreeModel::Level(FTree->currentIndex());
}

int TpnSql::SelectedSiteIndex() const {
    QModelIndex index = FTree->currentIndex();
    if (!index.isValid())
        return -1;
    while (index.parent().isValid())
        index = index.parent();
    // The top row's number serves as the index into FSites, which holds only while rows and
    // records are added, removed and reordered together.
    return index.row() < FSites.size() ? index.row() : -1;
}

TSqlSite TpnSql::SiteOfNode(const QModelIndex& Index) const {
    if (!Index.isValid())
        return {};
    QModelIndex top = Index;
    while (top.parent().isValid())
        top = top.parent();
    const QString name = top.data().toString();
    for (const TSqlSite& site : FSites) {
        // Matches by the exact name shown in the tree, so a rename has to reach both the record
        // and the node's text. An empty record tells the caller that nothing matched.
        if (site.Name == name)
            return site;
    }
    return {};
}

void TpnSql::RefreshCommands() {
    const int level = SelectedLevel();
    CmdRemove->setEnabled(level == 0);
    CmdEdit->setEnabled(level == 0);
    CmdInsert->setEnabled(level >= 1);
    // Fields are left out because they have no level below them to load.
    CmdRefreshSel->setEnabled(level >= 0 && level <= 2);
    CmdBrowser->setEnabled(level >= 0);
    CmdSelectRows->setVisible(level == 2);
    CmdSelectRows->setEnabled(level == 2);
}

void TpnSql::ShowPopup(const QPoint& Pos) {
    const QModelIndex under = FTree->indexAt(Pos);
    // The commands act on the current node, so the node under the mouse is made current first. A
    // click on empty space leaves the selection as it was.
    if (under.isValid())
        FTree->setCurrentIndex(under);
    RefreshCommands();
    FPopup->popup(FTree->viewport()->mapToGlobal(Pos));
}

bool TpnSql::NodeLoading(const QModelIndex& Index) const {
    // FLoads is keyed by request number, so finding a node means looking through the values.
    for (auto it = FLoads.cbegin(); it != FLoads.cend(); ++it) {
        if (it.value() == Index)
            return true;
    }
    return false;
}

void TpnSql::LoadNode(const QModelIndex& Index) {
    const int level = TSqlTreeModel::Level(Index);
    if (level < 0 || level > 2)
        return;
    const TSqlSite site = SiteOfNode(Index);
    if (site.Name.isEmpty())
        return;
    // A load under way for the node is superseded by this one.
    for (auto it = FLoads.begin(); it != FLoads.end();) {
        // Dropping the entry does not cancel the worker's request; its answer merely finds no node
        // any more. Erasing returns the next position, so the iterator advances only in the other
        // branch.
        if (it.value() == Index)
            it = FLoads.erase(it);
        else
            ++it;
    }
    // Loads under way for nodes below this one lose their target here: their persistent indexes
    // turn invalid, and NamesLoaded ignores them.
    FModel->removeRows(0, FModel->rowCount(Index), Index);
    FModel->setData(Index, false, TSqlTreeModel::LoadedRole);
    int request = 0;
    if (level == 0) {
        request = FWorker->LoadDatabases(site);
    } else if (level == 1) {
        request = FWorker->LoadTables(site, Index.data().toString());
    } else {
        request =
            FWorker->LoadFields(site, Index.parent().data().toString(), Index.data().toString());
    }
    // The entry can be made only once the worker has returned the number, so the answer must not
    // arrive inside the Load call, or it would find no node. The persistent index follows the node
    // when rows above it are added or removed.
    FLoads.insert(request, QPersistentModelIndex(Index));
}

void TpnSql::NamesLoaded(int Request, const QStringList& Names) {
    const QPersistentModelIndex node = FLoads.take(Request);
    // Invalid when the load was superseded, the tree was refilled or the node was removed in the
    // meantime.
    if (!node.isValid())
        return;
    const int level = TSqlTreeModel::Level(node);
    QStandardItem* item = FModel->itemFromIndex(node);
    if (!item)
        return;
    item->removeRows(0, item->rowCount());
    QList<QStandardItem*> children;
    children.reserve(Names.size());
    // A node's text is also the name that later loads and statements use, so surrounding blanks
    // are cut off here.
    for (const QString& name : Names)
        children.append(NewNode(name.trimmed(), level + 1));
    item->appendRows(children);
    // Set for an empty result too, which is what takes the expand button away from an empty
    // database or table.
    item->setData(true, TSqlTreeModel::LoadedRole);
    if (item->rowCount() > 0)
        FTree->expand(node);
    else
        FTree->collapse(node);
    RefreshCommands();
}

void TpnSql::LoadFailed(int Request, const QString& Message, bool) {
    const QPersistentModelIndex node = FLoads.take(Request);
    if (node.isValid()) {
        // Nothing was loaded: the node can be opened again to try again.
        FModel->setData(node, false, TSqlTreeModel::LoadedRole);
        // The view signals expanded only when a closed node opens, so a node left open would not
        // start another load.
        FTree->collapse(node);
    }
    // A kind that needs a database name and has none fails without a word.
    if (!Message.isEmpty())
        DbError(this, Message);
}

void TpnSql::AddConnection() {
    TfmSqlSite dialog(window());
    if (DbExec(dialog) != QDialog::Accepted)
        return;
    TSqlSite site = dialog.Site();
    site.Name = UniqueSqlSiteName(FSites, site.Name);
    // Record and row go in before SaveSites, which may merge the stored list and rebuild the tree
    // from FSites; a row appended afterwards would then appear twice.
    FSites.append(site);
    FModel->appendRow(NewNode(site.Name, 0));
    SaveSites();
    RefreshCommands();
}

void TpnSql::EditConnection() {
    const int index = SelectedSiteIndex();
    // SelectedSiteIndex also gives an index for a database, table or field below the connection,
    // so the level is checked separately.
    if (index < 0 || SelectedLevel() != 0)
        return;
    TfmSqlSite dialog(window());
    dialog.SetEditMode();
    dialog.SetSite(FSites[index]);
    if (DbExec(dialog) != QDialog::Accepted)
        return;
    TSqlSite site = dialog.Site();
    site.Name = UniqueSqlSiteName(FSites, site.Name, index);
    FSites[index] = site;
    FModel->item(index)->setText(site.Name);
    SaveSites();
    RefreshCommands();
}

void TpnSql::RemoveConnection() {
    const int index = SelectedSiteIndex();
    if (index < 0 || SelectedLevel() != 0)
        return;
    if (!DbConfirm(this, QStringLiteral("Are you sure you want to delete the selected SQL "
                                        "connection?")))
        return;
    FSites.removeAt(index);
    // Removing the row takes its subtree along and invalidates any load still filling it.
    FModel->removeRow(index);
    SaveSites();
    RefreshCommands();
}

void TpnSql::CopyToEditor() {
    const QModelIndex index = FTree->currentIndex();
    const int level = TSqlTreeModel::Level(index);
    if (level < 1)
        return;
    // OnTargetEditor, when set, decides alone: if it returns null, the active editor is not tried
    // instead.
    TCustomEasyEdit* edit = OnTargetEditor ? OnTargetEditor() : GetActiveEditor();
    if (!edit)
        return;
    QString text = index.data().toString();
    if (level == 3 && IsShiftDown())
        text = index.parent().data().toString() + u'.' + text;
    InsertTextAtCaret(*edit, text);
    edit->setFocus();
}

TfmSqlBrowser* TpnSql::OpenBrowser(bool Run) {
    const QModelIndex index = FTree->currentIndex();
    const int level = TSqlTreeModel::Level(index);
    if (level < 0)
        return nullptr;
    // A copy, so the database chosen below applies to the new window and leaves the stored
    // connection alone.
    TSqlSite site = SiteOfNode(index);
    QString database, table;
    if (level >= 1) {
        QModelIndex db = index;
        // Climbs to the database. For field "id" of table "orders" in database "sales" this takes
        // two steps, and the loop for the table takes one; the window then works on "sales" with a
        // select statement for "orders".
        while (TSqlTreeModel::Level(db) > 1)
            db = db.parent();
        database = db.data().toString();
    }
    if (level >= 2) {
        QModelIndex t = index;
        while (TSqlTreeModel::Level(t) > 2)
            t = t.parent();
        table = t.data().toString();
    }
    // A name that differs only in case keeps the connection's own spelling.
    if (!database.isEmpty() && database.compare(site.Database, Qt::CaseInsensitive) != 0)
        site.Database = database;
    const QString statement = table.isEmpty() ? QString() : SelectRowsStatement(site.DbType, table);
    auto* browser = new TfmSqlBrowser(this);
    browser->SetSite(site);
    browser->SetQueryText(statement);
    // The database the window works on, the selected one or the connection's own; a connection
    // that names none (a MySQL login sees them all) by its name, so the window says whose it is.
    browser->setWindowTitle(QStringLiteral("SQL Browser - ") +
                            (site.Database.isEmpty() ? site.Name : site.Database));
    browser->show();
    // The site and text are set by now; ExecuteQuery does nothing on blank text. Without a table
    // there is no statement, so Run has no effect for a connection or database.
    if (Run && !statement.isEmpty())
        browser->ExecuteQuery();
    // The window frees itself when closed, so the caller must not keep this pointer beyond that.
    return browser;
}
