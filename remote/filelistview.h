#pragma once
// The remote side of an FTP browsing window: a report list of the current remote folder and,
// optionally, a folder tree that grows as the user browses. TFileListViewHelper fills both from
// the worker's listings, keeps the list sorted by the column the user clicked, shows icons and
// type names found from the names alone (never the disk: the files are on the server), keeps a
// copy of each listed entry with its row, and tells its owner which files and folders are
// selected and which local files the desktop dropped on the window.

#include "remote/remotetypes.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class QFontMetrics;
class QMimeData;

// The sort column of the list. The numbers are kept: owners store them in their settings.
enum TFileSortBase : int {
    fsbName = 0,
    fsbType,
    fsbSize,
    fsbModified,
    fsbAttribs,
    fsbOwner,
    fsbGroup
};

// The list's columns in their order (the "Size" column sorts by fsbSize, and so on).
enum TFileListColumn : int {
    flcName = 0,
    flcSize,
    flcType,
    flcModified,
    flcAttribs,
    flcOwner,
    flcGroup,
    flcCount
};

TFileSortBase SortBaseOfColumn(int Column);
int ColumnOfSortBase(TFileSortBase Base);

// "1023 b", "1.00 KB", "1.50 MB", "2.00 GB"; a negative size in bytes.
QString FormatRemoteSize(qint64 Size);
// The width of the widest text FormatRemoteSize gives below ten thousand gigabytes, with Margin
// on either side.
int RemoteSizeColumnWidth(const QFontMetrics& Metrics, int Margin);

// Below 0 when A is listed before B: ".." first, folders and links above files in both
// directions, then the sort base in the direction; under fsbType folders keep ascending names.
// Modification times are compared to the millisecond, equal times by name.
int CompareRemoteItems(const TRemoteFileItem& A, const TRemoteFileItem& B, TFileSortBase Base,
                       bool Ascending);

// The rows of the list: one copy of each shown entry, with the texts of its columns.
class TRemoteFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The row's entry (const TRemoteFileItem*, as a pointer in a QVariant) for owners that only
    // hold an index.
    static constexpr int ItemRole = Qt::UserRole + 1;

    explicit TRemoteFileListModel(QObject* AParent = nullptr);
    ~TRemoteFileListModel() override;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    // The entry of a row of this model (not of the sort proxy); null when out of range.
    const TRemoteFileItem* Item(int Row) const;
    // Replaces every row at once: one reset, no signal per row.
    void SetItems(TRemoteFileList Items);
    void Append(const TRemoteFileItem& Item);
    void Clear();

private:
    struct TRow;
    friend class TRemoteFileSortProxy;
    friend int CompareRemoteItems(const TRemoteFileItem& A, const TRemoteFileItem& B,
                                  TFileSortBase Base, bool Ascending);
    static int CompareRows(const TRow& A, const TRow& B, TFileSortBase Base, bool Ascending);
    const TRow& RowAt(int Row) const { return *FRows[size_t(Row)]; }
    static std::unique_ptr<TRow> MakeRow(TRemoteFileItem Item);
    QString TypeText(const TRow& Row) const;
    QIcon IconOf(const TRow& Row) const;

    std::vector<std::unique_ptr<TRow>> FRows;
};

// Orders the list's rows with CompareRemoteItems; the view itself never sorts.
class TRemoteFileSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TRemoteFileSortProxy(QObject* AParent = nullptr);
    TFileSortBase SortBase() const { return FSortBase; }
    bool SortAscending() const { return FSortAscending; }
    // Sorts the rows afresh.
    void SetSort(TFileSortBase Base, bool Ascending);

protected:
    bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
    TFileSortBase FSortBase = fsbName;
    bool FSortAscending = true;
};

// The folder tree: one node per folder seen, its full remote path ending with "/" and whether
// its own listing has been shown. Children are kept sorted by name, letter case ignored.
class TRemoteFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The node's full remote path ("/www/site/") and its explored flag.
    static constexpr int PathRole = Qt::UserRole + 1;
    static constexpr int ExploredRole = Qt::UserRole + 2;
    // The node's own name ("" for the root "/", which shows as "/").
    static constexpr int NameRole = Qt::UserRole + 3;

    explicit TRemoteFolderTreeModel(QObject* AParent = nullptr);
    ~TRemoteFolderTreeModel() override;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

    void Clear();
    // The child of Parent named exactly Name (an invalid Parent is the top level); invalid when
    // there is none.
    QModelIndex FindChild(const QModelIndex& Parent, const QString& Name) const;
    // FindChild, adding the child with Path when missing.
    QModelIndex FindOrAddChild(const QModelIndex& Parent, const QString& Name, const QString& Path);
    // Deletes the children of Parent whose names are not in Keep, adds a child for each name of
    // Add that is missing (Path of each: ParentPath + name + "/"), and sorts them: one removal
    // per run of deleted rows, one insertion and one layout change.
    void MergeChildren(const QModelIndex& Parent, const QSet<QString>& Keep, const QStringList& Add,
                       const QString& ParentPath);
    void SetExplored(const QModelIndex& Index, bool Explored);

private:
    struct TNode;
    TNode* NodeOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(TNode* Node) const;
    void SortChildren(TNode* Node);

    std::unique_ptr<TNode> FRoot;
};

// Draws the unexplored-folder mark over the icon of tree nodes whose listing was never shown.
class TRemoteFolderDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TRemoteFolderDelegate(const QIcon& Mark, QObject* AParent = nullptr);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;

private:
    QIcon FMark;
};

class TFileListViewHelper : public QObject {
    Q_OBJECT
public:
    // Binds ListView (required) and, when given, the folder tree. UnexploredMark is drawn over
    // folders not listed yet; a null icon draws nothing. The views stay owned by their window.
    explicit TFileListViewHelper(QTreeView* ListView, QTreeView* Tree = nullptr,
                                 const QIcon& UnexploredMark = DefaultUnexploredMark(),
                                 QObject* AParent = nullptr);
    ~TFileListViewHelper() override;

    // A small mark drawn by the program, for owners without an icon of their own.
    static QIcon DefaultUnexploredMark();

    // Filled by RefreshSelectedLists and RefreshSelectedTreeDir.
    QStringList SelectedFiles;
    QStringList SelectedDirs;
    // The local paths of the last drop from the desktop.
    QStringList FilesDropped;
    // The list shows folders only (owners that browse for a folder).
    bool DirectoriesOnly = false;
    // After RefreshSelectedTreeDir: the path of the selected folder's parent, "/" when none.
    QString SafeParentDir = QStringLiteral("/");

    // Called after a drop from the desktop filled FilesDropped.
    std::function<void()> OnFilesDropped;

    QTreeView* ListView() const { return FListView; }
    QTreeView* Tree() const { return FTree; }
    TRemoteFileListModel* ListModel() const { return FListModel.get(); }
    TRemoteFileSortProxy* SortProxy() const { return FSortProxy.get(); }
    TRemoteFolderTreeModel* TreeModel() const { return FTreeModel.get(); }

    TFileSortBase SortBase() const;
    bool SortAscending() const;
    // As a click on that column: the same base flips the direction, another keeps it.
    void SetSortBase(TFileSortBase Base);
    // Sets both at once (restoring a stored sort) without the flip of a click.
    void SetSort(TFileSortBase Base, bool Ascending);

    bool CompactDetails() const { return FCompactDetails; }
    // Hides the "Type" and "Group" columns; off shows them again at their usual width.
    void SetCompactDetails(bool Value);

    // The entry of a list row (an index of ListView()'s model or of any of its columns); null
    // for an invalid index. Valid until the list changes.
    const TRemoteFileItem* ItemAt(const QModelIndex& Index) const;
    // The entry shown on row Row of the list, in the shown order.
    const TRemoteFileItem* ItemAtRow(int Row) const;
    int RowCount() const;
    // The shown row of the entry named exactly Name (ListView()'s model, column 0); invalid
    // when there is none.
    QModelIndex IndexOfName(const QString& Name) const;
    // The selected rows' entries in the shown order.
    QList<const TRemoteFileItem*> SelectedItems() const;

    void ClearItems();
    void ClearTree();
    // Refills the list; the selected row's place is scrolled into view again.
    void PopulateList(const TRemoteFileList& FileList);
    // Merges a listing of CurrentDir into the tree: the path's nodes are found or added, the
    // current node selected and marked explored, sub-folders that vanished are deleted.
    void PopulateTree(const TRemoteFileList& FileList, const QString& CurrentDir);
    // Adds one row, at its sorted place.
    void AddFileItem(const TRemoteFileItem& FileItem);

    // SelectedFiles and SelectedDirs from the list's selection, in the shown order.
    void RefreshSelectedLists();
    // SelectedDirs from the tree's selection (paths when NeedAbsPath, else names), SafeParentDir
    // the parent path of the last selected node.
    void RefreshSelectedTreeDir(bool NeedAbsPath);

    // Takes a drop: the local files among Data's URLs go to FilesDropped. False (FilesDropped
    // untouched) when it holds no local file.
    bool ProcessDrop(const QMimeData* Data);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetupList();
    // Widens the size column to its widest text in the list's font; never narrows it.
    void FitSizeColumn();
    void SetupTree(const QIcon& UnexploredMark);
    void ApplySort();
    void ScrollToRow(int Row);

    QPointer<QTreeView> FListView;
    QPointer<QTreeView> FTree;
    std::unique_ptr<TRemoteFileListModel> FListModel;
    std::unique_ptr<TRemoteFileSortProxy> FSortProxy;
    std::unique_ptr<TRemoteFolderTreeModel> FTreeModel;
    std::unique_ptr<TRemoteFolderDelegate> FTreeDelegate;
    bool FCompactDetails = false;
};
