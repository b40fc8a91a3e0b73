/*
 * Shows a remote folder listing in a flat list and the folders met so far in a tree.
 * TFileListViewHelper ties the parts together: PopulateList filters a listing into the list model,
 * whose rows reach the view through a proxy that sorts by one shared compare rule, while
 * PopulateTree adds the path to the tree and merges the listing's folders below it. The helper
 * owns the models and the tree delegate, but works on views given to it, either of which may be
 * null. Item pointers handed out point into the list model's rows and end when those are replaced
 * or cleared.
 */
#include "remote/filelistview.h"

#include "foundation/proclib.h"
#include "platform/userinterface.h"
#include "shell/datamain.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

const QString ParentName = QStringLiteral("..");
// A listing may contain this entry; neither the list nor the tree takes it in.
const QString SelfName = QStringLiteral(".");

// Links count as folders here, even when the item type says file. This one test decides the sort
// group, whether a size is shown, whether the entry gets a tree node and which selection list it
// joins.
bool IsFolderOrLink(const TRemoteFileItem& Item) {
    return Item.ItemType != ritFile || Item.IsLink;
}

bool IsLinkItem(const TRemoteFileItem& Item) {
    return Item.ItemType == ritLink || Item.IsLink;
}

// Cuts a 64-bit difference down to -1, 0 or 1. A plain conversion to int could lose the sign: a
// difference of 4294967296 would become 0.
int Sign(qint64 Value) {
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

// The extension from the last "." on, the dot included; empty without a dot.
QStringView ExtensionOf(const QString& Name) {
    // "site.tar.gz" gives ".gz", and ".profile" is an extension as a whole. The result is a view
    // into Name, so Name must outlive it.
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : QStringView(Name).mid(dot);
}

// The icon is made on the first call, not at program start, because icons and the style need a
// running QApplication.
QIcon FolderIcon() {
    static const QIcon icon = QIcon::fromTheme(
        QStringLiteral("folder"), QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    return icon;
}

QIcon FileIcon() {
    static const QIcon icon = QIcon::fromTheme(
        QStringLiteral("text-x-generic"), QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    return icon;
}

// Indexed by the flc column numbers, as ColumnWidths is: a new column needs its entry in both
// arrays at the same position.
const char* const ColumnTitles[flcCount] = {"Name",       "Size",  "Type", "Modified",
                                            "Attributes", "Owner", "Group"};
// Widths before scaling, so they go through ScaleToDpi on use. The one for the size column is a
// minimum that FitSizeColumn may exceed.
const int ColumnWidths[flcCount] = {170, 70, 120, 120, 80, 80, 80};

} // namespace

// The one place that pairs columns with sort keys. A column without a case of its own sorts by
// name.
TFileSortBase SortBaseOfColumn(int Column) {
    switch (Column) {
    case flcSize:
        return fsbSize;
    case flcType:
        return fsbType;
    case flcModified:
        return fsbModified;
    case flcAttribs:
        return fsbAttribs;
    case flcOwner:
        return fsbOwner;
    case flcGroup:
        return fsbGroup;
    default:
        return fsbName;
    }
}

// Finds the column by trying SortBaseOfColumn on each one, so the two directions cannot drift
// apart. A key that no column has gives the name column.
int ColumnOfSortBase(TFileSortBase Base) {
    for (int column = 0; column < flcCount; ++column)
        if (SortBaseOfColumn(column) == Base)
            return column;
    return flcName;
}

// Units step by 1024: 1023 gives "1023 b", 1536 gives "1.50 KB". Just below a step, rounding can
// show four digits: 1048575 bytes become "1024.00 KB", which RemoteSizeColumnWidth allows for.
QString FormatRemoteSize(qint64 Size) {
    if (Size < 1024)
        return QString::number(Size) + QStringLiteral(" b");
    if (Size < 1048576)
        return QString::asprintf("%4.2f KB", double(Size) / 1024);
    if (Size < 1073741824)
        return QString::asprintf("%4.2f MB", double(Size) / 1048576);
    return QString::asprintf("%4.2f GB", double(Size) / 1073741824);
}

// One row: the entry and the keys the sort compares, lower-cased once when the row is made so
// that sorting 20,000 rows allocates nothing; the shown texts are made when first painted.
struct TRemoteFileListModel::TRow {
    TRemoteFileItem Item;
    QString LowerName;
    QString LowerAttrib;
    QString LowerOwner;
    QString LowerGroup;
    qint64 Time = 0;
    bool FolderOrLink = false;
    bool IsParent = false;
    // Mutable because the model's const data() fills them. The optional tells "not made yet" from
    // a text that is empty, such as the date of an entry without one.
    mutable std::optional<QString> TypeText;
    mutable std::optional<QString> ModifiedText;
    // Set together with TypeText and for plain files only; it stays empty for folders and links.
    mutable QString MimeName;
};

// Ranks in steps: ".." first, then folders and links, then files, and within a group by the chosen
// key. The first steps return before the direction is applied at the end, so a descending sort
// turns the keys around but leaves ".." and the folders on top. The lower-cased keys allow an
// exact compare, which ignores case without converting anything per call.
int TRemoteFileListModel::CompareRows(const TRow& A, const TRow& B, TFileSortBase Base,
                                      bool Ascending) {
    if (A.IsParent)
        return B.IsParent ? 0 : -1;
    if (B.IsParent)
        return 1;
    if (A.FolderOrLink != B.FolderOrLink)
        return A.FolderOrLink ? -1 : 1;
    // Folders keep their names' order under the type sort, whichever way the files go.
    if (Base == fsbType && A.FolderOrLink)
        return Sign(A.LowerName.compare(B.LowerName, Qt::CaseSensitive));
    int result = 0;
    switch (Base) {
    case fsbName:
        result = Sign(A.LowerName.compare(B.LowerName, Qt::CaseSensitive));
        break;
    case fsbType:
        result = Sign(ExtensionOf(A.Item.Name).compare(ExtensionOf(B.Item.Name)));
        break;
    case fsbSize:
        result = Sign(A.Item.Size - B.Item.Size);
        break;
    case fsbModified:
        // To the millisecond: whole days would leave a morning's edits in listing order.
        result = Sign(A.Time - B.Time);
        // Entries with equal times are ordered by name. The direction is applied after this, so a
        // descending sort reverses these names too.
        if (result == 0)
            result = Sign(A.LowerName.compare(B.LowerName, Qt::CaseSensitive));
        break;
    case fsbAttribs:
        result = Sign(A.LowerAttrib.compare(B.LowerAttrib, Qt::CaseSensitive));
        break;
    case fsbOwner:
        result = Sign(A.LowerOwner.compare(B.LowerOwner, Qt::CaseSensitive));
        break;
    case fsbGroup:
        result = Sign(A.LowerGroup.compare(B.LowerGroup, Qt::CaseSensitive));
        break;
    }
    return Ascending ? result : -result;
}

// Applies the list's own rule to two loose items. Each call copies both items and builds their
// keys, so it suits single comparisons better than sorting a long list.
int CompareRemoteItems(const TRemoteFileItem& A, const TRemoteFileItem& B, TFileSortBase Base,
                       bool Ascending) {
    return TRemoteFileListModel::CompareRows(*TRemoteFileListModel::MakeRow(A),
                                             *TRemoteFileListModel::MakeRow(B), Base, Ascending);
}

// ---------------------------------------------------------------------------------------------

TRemoteFileListModel::TRemoteFileListModel(QObject* AParent) : QAbstractTableModel(AParent) {}

TRemoteFileListModel::~TRemoteFileListModel() = default;

std::unique_ptr<TRemoteFileListModel::TRow> TRemoteFileListModel::MakeRow(TRemoteFileItem Item) {
    auto row = std::make_unique<TRow>();
    row->LowerName = Item.Name.toLower();
    row->LowerAttrib = Item.ItemAttrib.toLower();
    row->LowerOwner = Item.OwnerName.toLower();
    row->LowerGroup = Item.GroupName.toLower();
    row->Time = Item.ModifiedDate.isValid() ? Item.ModifiedDate.toMSecsSinceEpoch()
                                            : std::numeric_limits<qint64>::min();
    // Both flags are worked out while Item still holds its strings; the move below leaves it with
    // unspecified contents, so it has to stay the last use.
    row->FolderOrLink = IsFolderOrLink(Item);
    row->IsParent = Item.Name == ParentName;
    row->Item = std::move(Item);
    return row;
}

// The table is flat: a valid parent is a row, and rows have no children. Without this test a tree
// view would find the whole list again below each row.
int TRemoteFileListModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FRows.size());
}

int TRemoteFileListModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : flcCount;
}

// The pointer leads into a row that is allocated by itself, so it stays good when Append makes
// FRows grow. SetItems and Clear end it. A row out of range gives null.
const TRemoteFileItem* TRemoteFileListModel::Item(int Row) const {
    if (Row < 0 || Row >= int(FRows.size()))
        return nullptr;
    return &FRows[size_t(Row)]->Item;
}

QString TRemoteFileListModel::TypeText(const TRow& Row) const {
    if (!Row.TypeText) {
        // Links are tested first because FolderOrLink is true for them as well and would label
        // them as directories.
        if (IsLinkItem(Row.Item)) {
            Row.TypeText = QStringLiteral("Link");
        } else if (Row.FolderOrLink) {
            Row.TypeText = QStringLiteral("Directory");
        } else {
            // By the name alone: the file is on the server, and a local file of the same name
            // must not be read.
            const QMimeType type =
                QMimeDatabase().mimeTypeForFile(Row.Item.Name, QMimeDatabase::MatchExtension);
            Row.MimeName = type.name();
            Row.TypeText = type.comment();
        }
    }
    return *Row.TypeText;
}

QIcon TRemoteFileListModel::IconOf(const TRow& Row) const {
    if (Row.FolderOrLink)
        return FolderIcon();
    // Called for its side effect: it fills MimeName, which the lookup below uses as its key.
    TypeText(Row);
    // Shared by every list and keyed by MIME type, so a folder of a thousand text files searches
    // the icon theme once. The search goes from the type's own icon to its generic one and ends
    // with the plain file icon, and whichever was found is remembered.
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(Row.MimeName);
    if (found != icons.constEnd())
        return *found;
    const QMimeType type = QMimeDatabase().mimeTypeForName(Row.MimeName);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = FileIcon();
    icons.insert(Row.MimeName, icon);
    return icon;
}

QVariant TRemoteFileListModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= int(FRows.size()))
        return {};
    const TRow& row = RowAt(Index.row());
    const TRemoteFileItem& item = row.Item;
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (Index.column()) {
        case flcName:
            return item.Name;
        case flcSize:
            // Folders and links leave the cell empty instead of showing a size.
            return row.FolderOrLink ? QString() : FormatRemoteSize(item.Size);
        case flcType:
            return TypeText(row);
        case flcModified:
            // Made once per row and then kept, so a change of locale or time zone shows only in
            // rows made afterwards.
            if (!row.ModifiedText)
                row.ModifiedText = item.ModifiedDate.isValid()
                                       ? QLocale::system().toString(item.ModifiedDate.toLocalTime(),
                                                                    QLocale::ShortFormat)
                                       : QString();
            return *row.ModifiedText;
        case flcAttribs:
            return item.ItemAttrib;
        case flcOwner:
            return item.OwnerName;
        case flcGroup:
            return item.GroupName;
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (Index.column() == flcName)
            return IconOf(row);
        return {};
    case Qt::TextAlignmentRole:
        if (Index.column() == flcSize)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case ItemRole:
        // Hands out the address of the row's item, not a copy. The receiver must not keep it
        // beyond the next SetItems or Clear.
        return QVariant::fromValue(&item);
    default:
        return {};
    }
}

QVariant TRemoteFileListModel::headerData(int Section, Qt::Orientation Orientation,
                                          int Role) const {
    // The range test also guards the index into ColumnTitles below.
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= flcCount)
        return {};
    if (Role == Qt::DisplayRole)
        return QString::fromLatin1(ColumnTitles[Section]);
    if (Role == Qt::TextAlignmentRole && Section == flcSize)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TRemoteFileListModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    // Rows can be dragged but are no drop targets of their own; files from the desktop are caught
    // by TFileListViewHelper::eventFilter at the viewport.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Takes the list by value so that a caller who moves it in pays for no copy, and moves each item
// on into its row. The reset drops selection and indexes, which is why PopulateList notes the
// selected row beforehand.
void TRemoteFileListModel::SetItems(TRemoteFileList Items) {
    beginResetModel();
    FRows.clear();
    FRows.reserve(size_t(Items.size()));
    for (TRemoteFileItem& item : Items)
        FRows.push_back(MakeRow(std::move(item)));
    endResetModel();
}

void TRemoteFileListModel::Append(const TRemoteFileItem& Item) {
    // The new row goes to the end, so its number is the size before the insertion, and it must be
    // announced before FRows changes. The sort proxy then finds its shown place.
    const int row = int(FRows.size());
    beginInsertRows({}, row, row);
    FRows.push_back(MakeRow(Item));
    endInsertRows();
}

void TRemoteFileListModel::Clear() {
    beginResetModel();
    FRows.clear();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------

TRemoteFileSortProxy::TRemoteFileSortProxy(QObject* AParent) : QSortFilterProxyModel(AParent) {
    // Rows that arrive later through Append are put in their sorted place without another call to
    // sort.
    setDynamicSortFilter(true);
    // The direction lives in the compare rule (".." and folders stay on top both ways), so the
    // proxy itself always sorts ascending on one column.
    sort(0, Qt::AscendingOrder);
}

void TRemoteFileSortProxy::SetSort(TFileSortBase Base, bool Ascending) {
    FSortBase = Base;
    FSortAscending = Ascending;
    // The proxy's own column and order never change, so it cannot notice that lessThan now answers
    // differently; this makes it sort again.
    invalidate();
}

// The source must be a TRemoteFileListModel, since the cast does not check it. The columns of the
// indexes play no part: the key comes from FSortBase. Equal rows give false both ways, as a sort
// requires.
bool TRemoteFileSortProxy::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
    const auto* model = static_cast<const TRemoteFileListModel*>(sourceModel());
    return TRemoteFileListModel::CompareRows(model->RowAt(Left.row()), model->RowAt(Right.row()),
                                             FSortBase, FSortAscending) < 0;
}

// ---------------------------------------------------------------------------------------------

struct TRemoteFolderTreeModel::TNode {
    // Empty for the server's root folder, which data() shows as "/".
    QString Name;
    // The full remote path, ending with "/".
    QString Path;
    bool Explored = false;
    // Not owning: each node is owned by its parent's Children. It is null for FRoot alone.
    TNode* Parent = nullptr;
    // The node's position in its parent's Children, kept so that IndexOf needs no search. Every
    // insertion, removal or sort of Children must be followed by Renumber, or indexes would point
    // at the wrong rows.
    int Row = 0;
    std::vector<std::unique_ptr<TNode>> Children;

    void Renumber() {
        for (size_t i = 0; i < Children.size(); ++i)
            Children[i]->Row = int(i);
    }
};

namespace {

// Orders names without regard to case, while FindChild compares them exactly. "Www" and "www" are
// therefore two nodes that tie in the order.
bool NodeNameLess(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) < 0;
}

} // namespace

// FRoot is never shown. It holds the top-level nodes as its children and stands for the invalid
// index, so the methods need no special case for the top level.
TRemoteFolderTreeModel::TRemoteFolderTreeModel(QObject* AParent)
    : QAbstractItemModel(AParent), FRoot(std::make_unique<TNode>()) {}

TRemoteFolderTreeModel::~TRemoteFolderTreeModel() = default;

// The counterpart of IndexOf: an invalid index gives FRoot and any other the node stored in it.
// Only indexes of this model may come in, because the pointer is cast unchecked.
TRemoteFolderTreeModel::TNode* TRemoteFolderTreeModel::NodeOf(const QModelIndex& Index) const {
    return Index.isValid() ? static_cast<TNode*>(Index.internalPointer()) : FRoot.get();
}

QModelIndex TRemoteFolderTreeModel::IndexOf(TNode* Node) const {
    if (!Node || Node == FRoot.get())
        return {};
    return createIndex(Node->Row, 0, Node);
}

QModelIndex TRemoteFolderTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TNode* node = NodeOf(Parent);
    if (Column != 0 || Row < 0 || Row >= int(node->Children.size()))
        return {};
    return createIndex(Row, 0, node->Children[size_t(Row)].get());
}

QModelIndex TRemoteFolderTreeModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid())
        return {};
    // The parent of a top-level node is FRoot, which IndexOf turns into the invalid index that Qt
    // expects there.
    return IndexOf(NodeOf(Child)->Parent);
}

int TRemoteFolderTreeModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.column() > 0)
        return 0;
    return int(NodeOf(Parent)->Children.size());
}

int TRemoteFolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TRemoteFolderTreeModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid())
        return {};
    const TNode* node = NodeOf(Index);
    switch (Role) {
    case Qt::DisplayRole:
        return node->Name.isEmpty() ? QStringLiteral("/") : node->Name;
    case Qt::DecorationRole:
        return FolderIcon();
    case PathRole:
        return node->Path;
    case ExploredRole:
        return node->Explored;
    case NameRole:
        return node->Name;
    default:
        return {};
    }
}

void TRemoteFolderTreeModel::Clear() {
    beginResetModel();
    // FRoot itself has to stay, since NodeOf returns it for every invalid index.
    FRoot->Children.clear();
    endResetModel();
}

QModelIndex TRemoteFolderTreeModel::FindChild(const QModelIndex& Parent,
                                              const QString& Name) const {
    for (const auto& child : NodeOf(Parent)->Children)
        if (child->Name == Name)
            return IndexOf(child.get());
    return {};
}

// Path is used only for a new node; one that is found keeps the path it has. The new node goes
// straight to its sorted place, which relies on Children being in NodeNameLess order: with "bin"
// and "www" present, "Site" lands in row 1.
QModelIndex TRemoteFolderTreeModel::FindOrAddChild(const QModelIndex& Parent, const QString& Name,
                                                   const QString& Path) {
    const QModelIndex found = FindChild(Parent, Name);
    if (found.isValid())
        return found;
    TNode* node = NodeOf(Parent);
    const auto place =
        std::upper_bound(node->Children.begin(), node->Children.end(), Name,
                         [](const QString& name, const std::unique_ptr<TNode>& child) {
                             return NodeNameLess(name, child->Name);
                         });
    const int row = int(place - node->Children.begin());
    beginInsertRows(Parent, row, row);
    auto child = std::make_unique<TNode>();
    child->Name = Name;
    child->Path = Path;
    child->Parent = node;
    node->Children.insert(place, std::move(child));
    node->Renumber();
    endInsertRows();
    // The node is fetched by its row because child was emptied by the move.
    return IndexOf(node->Children[size_t(row)].get());
}

// Brings the children of Parent in line with a fresh listing. Nodes named in Keep are left
// untouched, so they hold on to their subtrees and explored flags; the others go with all that is
// below them. Names in Add that have no node yet get one. ParentPath must end with "/", as it is
// put directly before the name: "/www/" and "site" give "/www/site/".
void TRemoteFolderTreeModel::MergeChildren(const QModelIndex& Parent, const QSet<QString>& Keep,
                                           const QStringList& Add, const QString& ParentPath) {
    TNode* node = NodeOf(Parent);
    auto& children = node->Children;

    // Removed from the end, one run of vanished folders at a time.
    for (int last = int(children.size()) - 1; last >= 0;) {
        if (Keep.contains(children[size_t(last)]->Name)) {
            --last;
            continue;
        }
        // Widens the run downwards. With a, b, c, d and only a and d kept, d is passed over, then
        // rows 1 to 2 go in one step and the search goes on at row 0. Working from the end leaves
        // the rows still to be checked at their old numbers.
        int first = last;
        while (first > 0 && !Keep.contains(children[size_t(first - 1)]->Name))
            --first;
        beginRemoveRows(Parent, first, last);
        children.erase(children.begin() + first, children.begin() + last + 1);
        // Must come before endRemoveRows, because views may ask for indexes as soon as that signal
        // is sent.
        node->Renumber();
        endRemoveRows();
        last = first - 1;
    }

    QSet<QString> present;
    present.reserve(qsizetype(children.size()) + Add.size());
    for (const auto& child : children)
        present.insert(child->Name);
    QStringList fresh;
    for (const QString& name : Add) {
        if (name == SelfName || name == ParentName || present.contains(name))
            continue;
        // Noting the name at once makes a duplicate in Add count as present, so it gets a single
        // node.
        present.insert(name);
        fresh.append(name);
    }
    // Without new names there is nothing to announce: the last row would come before the first.
    // New nodes are appended as one block with one signal, and sorted afterwards.
    if (!fresh.isEmpty()) {
        const int first = int(children.size());
        beginInsertRows(Parent, first, first + int(fresh.size()) - 1);
        children.reserve(children.size() + size_t(fresh.size()));
        for (const QString& name : fresh) {
            auto child = std::make_unique<TNode>();
            child->Name = name;
            child->Path = ParentPath + name + u'/';
            child->Parent = node;
            children.push_back(std::move(child));
        }
        node->Renumber();
        endInsertRows();
        // Sorting sends layout signals of its own, so it has to wait until the insertion is
        // closed.
        SortChildren(node);
    }
}

void TRemoteFolderTreeModel::SortChildren(TNode* Node) {
    auto& children = Node->Children;
    const auto less = [](const std::unique_ptr<TNode>& A, const std::unique_ptr<TNode>& B) {
        return NodeNameLess(A->Name, B->Name);
    };
    // Returning here when the order is right already spares the views a full new layout.
    if (std::is_sorted(children.begin(), children.end(), less))
        return;
    const QModelIndex parentIndex = IndexOf(Node);
    const QList<QPersistentModelIndex> parents{QPersistentModelIndex(parentIndex)};
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    // Stable, so names that differ only in case keep their present order.
    std::stable_sort(children.begin(), children.end(), less);
    Node->Renumber();
    // The nodes are the indexes' pointers: each persistent index under Node follows its node.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList from;
    QModelIndexList to;
    for (const QModelIndex& index : persistent) {
        TNode* node = NodeOf(index);
        // After Renumber, node->Row is the new row while index.row() is still the old one. Nodes
        // below other parents and nodes that did not move need no change.
        if (node->Parent != Node || node->Row == index.row())
            continue;
        from.append(index);
        to.append(createIndex(node->Row, index.column(), node));
    }
    // This belongs between the two layout signals. Without it, selection and expansion would stay
    // with the row numbers and pass to other folders.
    changePersistentIndexList(from, to);
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

void TRemoteFolderTreeModel::SetExplored(const QModelIndex& Index, bool Explored) {
    if (!Index.isValid())
        return;
    TNode* node = NodeOf(Index);
    if (node->Explored == Explored)
        return;
    node->Explored = Explored;
    // Makes the view repaint the node, whereupon the delegate leaves out or draws its mark.
    emit dataChanged(Index, Index, {ExploredRole});
}

// ---------------------------------------------------------------------------------------------

TRemoteFolderDelegate::TRemoteFolderDelegate(const QIcon& Mark, QObject* AParent)
    : QStyledItemDelegate(AParent), FMark(Mark) {}

void TRemoteFolderDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                  const QModelIndex& Index) const {
    // The normal item is painted first, so that the mark lies over its icon.
    QStyledItemDelegate::paint(Painter, Option, Index);
    if (FMark.isNull() || Index.data(TRemoteFolderTreeModel::ExploredRole).toBool())
        return;
    QStyleOptionViewItem option = Option;
    // Fills in the icon and text of this index, which the style needs to work out where the icon
    // sits.
    initStyleOption(&option, Index);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const QRect icon =
        style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, option.widget);
    if (icon.isValid())
        FMark.paint(Painter, icon);
}

// ---------------------------------------------------------------------------------------------

TFileListViewHelper::TFileListViewHelper(QTreeView* ListView, QTreeView* Tree,
                                         const QIcon& UnexploredMark, QObject* AParent)
    : QObject(AParent), FListView(ListView), FTree(Tree),
      FListModel(std::make_unique<TRemoteFileListModel>()),
      FSortProxy(std::make_unique<TRemoteFileSortProxy>()),
      FTreeModel(std::make_unique<TRemoteFolderTreeModel>()) {
    // The chain from model to proxy must stand before SetupList, which sizes header sections that
    // exist only once the view has columns.
    FSortProxy->setSourceModel(FListModel.get());
    if (FListView)
        SetupList();
    if (FTree)
        SetupTree(UnexploredMark);
}

TFileListViewHelper::~TFileListViewHelper() {
    // The views outlive the helper in most windows: they must not keep models about to go.
    if (FListView) {
        FListView->viewport()->removeEventFilter(this);
        FListView->setModel(nullptr);
    }
    if (FTree) {
        FTree->setItemDelegate(nullptr);
        FTree->setModel(nullptr);
    }
}

QIcon TFileListViewHelper::DefaultUnexploredMark() {
    // A small dot in the icon's lower right corner, where it does not hide the folder.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0x30, 0x70, 0xd0));
    painter.drawEllipse(QRectF(9.5, 9.5, 6, 6));
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

void TFileListViewHelper::SetupList() {
    QTreeView* view = FListView;
    view->setModel(FSortProxy.get());
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    // The view's own sorting would call sort() on the proxy with a column and order, turning ".."
    // and the folders around with the rest. Header clicks go through SetSortBase instead.
    view->setSortingEnabled(false);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAcceptDrops(true);
    // Drag and drop events arrive at the viewport, whereas the font change arrives at the view, so
    // the filter is installed on both.
    view->viewport()->installEventFilter(this);

    QHeaderView* header = view->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    for (int column = 0; column < flcCount; ++column)
        header->resizeSection(column, ScaleToDpi(ColumnWidths[column]));
    FitSizeColumn();
    view->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int Column) { SetSortBase(SortBaseOfColumn(Column)); });
    ApplySort();
}

int RemoteSizeColumnWidth(const QFontMetrics& Metrics, int Margin) {
    // FormatRemoteSize writes at most four digits before the point ("1024.00 MB" just below a
    // gigabyte); the widest digit stands for every one of them, as proportional fonts differ.
    QChar widest = u'0';
    for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
        if (Metrics.horizontalAdvance(digit) > Metrics.horizontalAdvance(widest))
            widest = digit;
    int text = 0;
    // Measures text such as "0000.00 MB" with each unit and keeps the widest. Plain byte counts
    // have no decimals and so always fit.
    for (const char* unit : {" b", " KB", " MB", " GB"})
        text = qMax(text, Metrics.horizontalAdvance(QString(4, widest) + u'.' + QString(2, widest) +
                                                    QLatin1String(unit)));
    return text + 2 * Margin;
}

// Only ever widens the column: a width the user has made larger stays, and a hidden column is left
// alone. It runs at setup and again when the view's font changes.
void TFileListViewHelper::FitSizeColumn() {
    // The text of a cell sits between the style's focus margins; the rest is a little air.
    QStyle* style = FListView->style();
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FListView) + 1 + ScaleToDpi(3);
    QHeaderView* header = FListView->header();
    const int wanted = qMax(ScaleToDpi(ColumnWidths[flcSize]),
                            RemoteSizeColumnWidth(FListView->fontMetrics(), margin));
    if (header->sectionSize(flcSize) < wanted && !header->isSectionHidden(flcSize))
        header->resizeSection(flcSize, wanted);
}

void TFileListViewHelper::SetupTree(const QIcon& UnexploredMark) {
    // The view does not take ownership of a delegate, so the helper keeps it and detaches it in
    // its destructor.
    FTreeDelegate = std::make_unique<TRemoteFolderDelegate>(UnexploredMark);
    FTree->setModel(FTreeModel.get());
    FTree->setItemDelegate(FTreeDelegate.get());
    FTree->setHeaderHidden(true);
    FTree->setUniformRowHeights(true);
}

TFileSortBase TFileListViewHelper::SortBase() const {
    return FSortProxy->SortBase();
}

bool TFileListViewHelper::SortAscending() const {
    return FSortProxy->SortAscending();
}

// What a click on a header does: the current key turns its direction around, another key keeps the
// direction. From name ascending, a click on Size gives size ascending, and a second click size
// descending.
void TFileListViewHelper::SetSortBase(TFileSortBase Base) {
    if (Base == SortBase())
        SetSort(Base, !SortAscending());
    else
        SetSort(Base, SortAscending());
}

void TFileListViewHelper::SetSort(TFileSortBase Base, bool Ascending) {
    FSortProxy->SetSort(Base, Ascending);
    ApplySort();
}

// Only moves the arrow in the header. The rows are sorted by the proxy, and with the view's
// sorting off the indicator triggers nothing.
void TFileListViewHelper::ApplySort() {
    if (FListView)
        FListView->header()->setSortIndicator(ColumnOfSortBase(SortBase()),
                                              SortAscending() ? Qt::AscendingOrder
                                                              : Qt::DescendingOrder);
}

void TFileListViewHelper::SetCompactDetails(bool Value) {
    FCompactDetails = Value;
    if (!FListView)
        return;
    QHeaderView* header = FListView->header();
    if (Value) {
        header->setSectionHidden(flcType, true);
        header->setSectionHidden(flcGroup, true);
        return;
    }
    const std::pair<int, int> widths[] = {{flcType, 70}, {flcGroup, 80}};
    for (const auto& [column, width] : widths) {
        // Only a column that is hidden or has no width gets the default; one that is visible keeps
        // the width the user gave it.
        if (header->isSectionHidden(column) || header->sectionSize(column) == 0) {
            header->setSectionHidden(column, false);
            header->resizeSection(column, ScaleToDpi(width));
        }
    }
}

// Accepts an index of the list model or of the sort proxy and maps the latter back to its source
// row. An index of any other model, the tree's for example, gives null.
const TRemoteFileItem* TFileListViewHelper::ItemAt(const QModelIndex& Index) const {
    if (!Index.isValid())
        return nullptr;
    if (Index.model() == FListModel.get())
        return FListModel->Item(Index.row());
    if (Index.model() == FSortProxy.get())
        return FListModel->Item(FSortProxy->mapToSource(Index).row());
    return nullptr;
}

// Row counts in the shown order, not in listing order. A row out of range makes an invalid index
// and so gives null.
const TRemoteFileItem* TFileListViewHelper::ItemAtRow(int Row) const {
    return ItemAt(FSortProxy->index(Row, 0));
}

int TFileListViewHelper::RowCount() const {
    return FSortProxy->rowCount();
}

// Searches the unsorted source by exact name, then maps the hit to a proxy index that the view can
// use directly.
QModelIndex TFileListViewHelper::IndexOfName(const QString& Name) const {
    for (int row = 0; row < FListModel->rowCount(); ++row)
        if (FListModel->Item(row)->Name == Name)
            return FSortProxy->mapFromSource(FListModel->index(row, 0));
    return {};
}

QList<const TRemoteFileItem*> TFileListViewHelper::SelectedItems() const {
    QList<const TRemoteFileItem*> items;
    if (!FListView || !FListView->selectionModel())
        return items;
    // One index per selected row, in no promised order; the sort below puts them in the order
    // shown.
    QModelIndexList rows = FListView->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
    for (const QModelIndex& index : rows)
        if (const TRemoteFileItem* item = ItemAt(index))
            items.append(item);
    return items;
}

void TFileListViewHelper::ClearItems() {
    FListModel->Clear();
}

void TFileListViewHelper::ClearTree() {
    if (FTree)
        FTreeModel->Clear();
}

void TFileListViewHelper::PopulateList(const TRemoteFileList& FileList) {
    // The topmost selected row, noted before the reset drops the selection. It is only scrolled to
    // afterwards, not selected again.
    int selected = -1;
    if (FListView && FListView->selectionModel()) {
        for (const QModelIndex& index : FListView->selectionModel()->selectedRows(0))
            if (selected < 0 || index.row() < selected)
                selected = index.row();
    }
    TRemoteFileList shown;
    shown.reserve(FileList.size());
    for (const TRemoteFileItem& item : FileList)
        if (item.Name != SelfName && (!DirectoriesOnly || item.IsDirectory()))
            shown.append(item);
    // One reset for the whole listing: the proxy sorts once and the view lays out once.
    FListModel->SetItems(std::move(shown));
    // The new list may be shorter: with row 9 noted and 5 rows left, it scrolls to row 4. Nothing
    // selected (-1) or the top row (0) needs no scrolling.
    if (selected > 0 && RowCount() > 0)
        ScrollToRow(std::min(selected, RowCount() - 1));
}

void TFileListViewHelper::ScrollToRow(int Row) {
    if (FListView)
        FListView->scrollTo(FSortProxy->index(Row, 0));
}

// Applies the same filter as PopulateList to a single entry. Each call inserts and sorts one row,
// so whole listings are better given to PopulateList.
void TFileListViewHelper::AddFileItem(const TRemoteFileItem& FileItem) {
    if (FileItem.Name == SelfName || (DirectoriesOnly && !FileItem.IsDirectory()))
        return;
    FListModel->Append(FileItem);
}

// Walks CurrentDir from the top, adding and expanding a node for each part, then selects the last
// one, marks it explored and merges the listing below it. An empty CurrentDir leaves node invalid,
// and the listing is then merged into the top level.
void TFileListViewHelper::PopulateTree(const TRemoteFileList& FileList, const QString& CurrentDir) {
    if (!FTree || CurrentDir == SelfName)
        return;
    QModelIndex node;
    QString path;
    if (!CurrentDir.isEmpty()) {
        // "/www/site" gives "", "www", "site": the empty first part is the root "/".
        const QStringList parts = ExcludeTrailingSlash(CurrentDir).split(u'/');
        for (const QString& part : parts) {
            // For "/www/site" this grows through "/", "/www/" and "/www/site/", the full path each
            // node stores. After the loop it is the prefix for the listed folders.
            path += part + u'/';
            if (part == SelfName || part == ParentName)
                continue;
            node = FTreeModel->FindOrAddChild(node, part, path);
            FTree->expand(node);
        }
    }
    if (node.isValid()) {
        FTree->scrollTo(node);
        FTree->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
        FTreeModel->SetExplored(node, true);
    }
    // A name listed as a file now is no folder any more: its node goes with the vanished ones.
    QSet<QString> names;
    names.reserve(FileList.size());
    QStringList folders;
    for (const TRemoteFileItem& item : FileList) {
        if (IsFolderOrLink(item)) {
            // The dot entries may be in here too; MergeChildren passes over them when it adds
            // nodes.
            names.insert(item.Name);
            folders.append(item.Name);
        }
    }
    // A plain index must not be kept across changes of the model, so a persistent one carries the
    // node over the merge.
    const QPersistentModelIndex current(node);
    FTreeModel->MergeChildren(node, names, folders, path);
    if (current.isValid())
        FTree->expand(current);
}

// Splits the selection by name, in shown order, with links among the folders. The lists are a
// snapshot: they change only when one of the two refresh methods runs again.
void TFileListViewHelper::RefreshSelectedLists() {
    SelectedFiles.clear();
    SelectedDirs.clear();
    for (const TRemoteFileItem* item : SelectedItems()) {
        if (IsFolderOrLink(*item))
            SelectedDirs.append(item->Name);
        else
            SelectedFiles.append(item->Name);
    }
}

namespace {

// The rows from the top level down to Index: sorting by it gives the tree's shown order.
QList<int> RowPath(QModelIndex Index) {
    // A node in row 1 below row 2 of the first top-level node gives 0, 2, 1. Lists compare element
    // by element, so a parent's 0, 2 comes before its child.
    QList<int> rows;
    for (; Index.isValid(); Index = Index.parent())
        rows.prepend(Index.row());
    return rows;
}

} // namespace

// Fills SelectedDirs in tree order, with full paths ending in "/" or bare names as NeedAbsPath
// asks. The old results are cleared before the early return, so nothing stale remains without a
// tree. SafeParentDir stays "/" for top-level nodes; with several nodes selected, the last one
// that has a parent sets it.
void TFileListViewHelper::RefreshSelectedTreeDir(bool NeedAbsPath) {
    SafeParentDir = QStringLiteral("/");
    SelectedFiles.clear();
    SelectedDirs.clear();
    if (!FTree || !FTree->selectionModel())
        return;
    QModelIndexList nodes = FTree->selectionModel()->selectedRows(0);
    std::sort(nodes.begin(), nodes.end(),
              [](const QModelIndex& A, const QModelIndex& B) { return RowPath(A) < RowPath(B); });
    for (const QModelIndex& node : nodes) {
        SelectedDirs.append(node.data(NeedAbsPath ? TRemoteFolderTreeModel::PathRole
                                                  : TRemoteFolderTreeModel::NameRole)
                                .toString());
        const QModelIndex parent = node.parent();
        if (parent.isValid())
            SafeParentDir = parent.data(TRemoteFolderTreeModel::PathRole).toString();
    }
}

bool TFileListViewHelper::ProcessDrop(const QMimeData* Data) {
    const QStringList files = LocalFilesOf(Data);
    if (files.isEmpty())
        return false;
    // Set before the call, because OnFilesDropped takes no arguments and its handler can find the
    // names here.
    FilesDropped = files;
    if (OnFilesDropped)
        OnFilesDropped();
    return true;
}

bool TFileListViewHelper::eventFilter(QObject* Watched, QEvent* Event) {
    // Only drops from outside the program: drags between our own views are the window's.
    const auto fromDesktop = [](const QDropEvent* Drop) {
        // The source is null when a drag began in another application. One local file among the
        // URLs is enough to accept it.
        if (Drop->source() || !Drop->mimeData()->hasUrls())
            return false;
        const QList<QUrl> urls = Drop->mimeData()->urls();
        return std::any_of(urls.begin(), urls.end(),
                           [](const QUrl& Url) { return Url.isLocalFile(); });
    };
    // A larger font (the desktop's, or one set on the window) would cut "200.00 MB" off.
    if (FListView && Watched == FListView && Event->type() == QEvent::FontChange)
        FitSizeColumn();
    if (FListView && Watched == FListView->viewport()) {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter events derive from move events, and those from drop events, so this cast fits
            // both cases and fromDesktop can take either.
            auto* drag = static_cast<QDragMoveEvent*>(Event);
            if (!fromDesktop(drag))
                return false;
            // Asks for a copy, so that the program the files come from does not take the drop for
            // a move and delete its originals.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            // True ends the event here, before the view's own drag handling could refuse it. The
            // false returned for other drags lets the view deal with them.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(Event);
            if (!fromDesktop(drop))
                return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            ProcessDrop(drop->mimeData());
            return true;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(Watched, Event);
}
