#pragma once
// The database explorer panel ("SQL"): the stored connections as a tree of connections,
// databases, tables and fields, each level loaded from the server when it is first opened (on
// the panel's database worker, never on the UI thread), the commands that add, edit and remove
// connections, put a name into the active document, reload a level and open the SQL Browser on
// a connection, database or table. Nodes drag out as their text ("table.field" for a field
// while Shift is held).
//
// The list is read when the panel is made (again when it is shown, if the store could not be
// read then) and written after every change and when the panel goes; a list that was never read
// is not written over the stored one.
#include "database/sqlsites.h"

#include <QHash>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class TDbWorker;
class TfmSqlBrowser;

// A node of the tree as a drag carries it. Its text is asked for when a drop takes it, so Shift
// held at the drop makes a field "table.field".
class TSqlNodeMimeData : public QMimeData {
    Q_OBJECT
public:
    static constexpr const char* Format = "application/x-corvel-sql-node";

    int Level = 0;
    QString Text;
    QString Table; // the field's table, for a field node

    // The text a drop inserts: the node's, or "table.field" for a field with Shift held.
    QString DropText(bool Shift) const;
    QStringList formats() const override;
    bool hasFormat(const QString& MimeType) const override;

protected:
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;
};

// The tree's model: connections show no expand button until their databases were loaded,
// databases and tables show one until a load found them empty, fields never.
class TSqlTreeModel : public QStandardItemModel {
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    static constexpr int LoadedRole = Qt::UserRole + 1;

    static int Level(const QModelIndex& Index);
    bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    QStringList mimeTypes() const override;
};

// The tree view: a drag starts on the third move with the left button held; nothing is dropped
// into it.
class TSqlTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

protected:
    void mouseMoveEvent(QMouseEvent* Event) override;
};

class TpnSql : public QWidget {
    Q_OBJECT
public:
    explicit TpnSql(QWidget* AParent = nullptr);
    ~TpnSql() override;

    // The program's one panel while it exists.
    static TpnSql* Instance();

    // The connections in display order.
    const TSqlSites& Sites() const { return FSites; }
    // Whether the stored list was read (only then is it written back).
    bool SitesRead() const { return FSitesRead; }
    // Writes the list when it was read; true when written.
    bool SaveSites();

    // The node's level: 0 connection, 1 database, 2 table, 3 field; -1 for none.
    int SelectedLevel() const;
    // The connection record of the node's level-0 ancestor (an empty record when none).
    TSqlSite SiteOfNode(const QModelIndex& Index) const;
    // Loads the node's children from the server (its children are removed first).
    void LoadNode(const QModelIndex& Index);
    // True while a load of the node is under way.
    bool NodeLoading(const QModelIndex& Index) const;

    // Opens the SQL Browser on the selected node; with Run the table's select statement runs
    // at once. The window, or null when nothing is selected.
    TfmSqlBrowser* OpenBrowser(bool Run);

    QTreeView* Tree() const { return FTree; }
    TSqlTreeModel* Model() const { return FModel; }
    QToolBar* ToolBar() const { return FToolBar; }
    QMenu* Popup() const { return FPopup; }
    QAction* CmdAdd = nullptr;
    QAction* CmdRemove = nullptr;
    QAction* CmdEdit = nullptr;
    QAction* CmdInsert = nullptr;
    QAction* CmdRefreshSel = nullptr;
    QAction* CmdBrowser = nullptr;
    QAction* CmdSelectRows = nullptr;

    // The commands' enabled states (and Select Rows' visibility) follow the selection.
    void RefreshCommands();

    // The editor that Copy to Editor writes into; the active document's by default.
    std::function<class TCustomEasyEdit*()> OnTargetEditor;

    void AddConnection();
    void EditConnection();
    void RemoveConnection();
    void CopyToEditor();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // Reads the stored connections; connections added while the store could not be read go in
    // after them. False when the store cannot be read now.
    bool ReadSites();
    void FillTree();
    QStandardItem* NewNode(const QString& Text, int Level) const;
    void NamesLoaded(int Request, const QStringList& Names);
    void LoadFailed(int Request, const QString& Message, bool Connection);
    void ShowPopup(const QPoint& Pos);
    int SelectedSiteIndex() const;

    TSqlSites FSites;
    bool FSitesRead = false;
    TSqlTreeView* FTree = nullptr;
    TSqlTreeModel* FModel = nullptr;
    QToolBar* FToolBar = nullptr;
    QMenu* FPopup = nullptr;
    TDbWorker* FWorker = nullptr;
    // Loads under way: request -> the node being filled.
    QHash<int, QPersistentModelIndex> FLoads;
};
