/*
 * Keeps the snippet library as nested folder and snippet collections, loads and saves it as XML
 * with a backup, and shows it in a drag-and-drop tree. Tree nodes hold no pointer to their items:
 * the two are matched by the path of titles from the root, so a change to one side must be made on
 * the other too. LoadTree builds the nodes from the folders, SaveExpand carries the expanded state
 * back, and SaveToFile then writes it. The tree decides nothing about drops itself but asks
 * OnCanDrop and leaves the work to OnDrop. One global instance serves the program between
 * CreateSnippetLibrary and FreeSnippetLibrary.
 */
#include "commands/snippetlibrary.h"

#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/datamain.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QStyledItemDelegate>

Q_LOGGING_CATEGORY(lcLibrary, "corvel.library")

namespace {

// Takes one dot off each end: ".  x ." gives "  x " with its blanks intact, and ".." gives an
// empty text. A value without both dots, including a lone ".", leaves Part as it was, so a text
// set through the plain property stands.
void Unframe(const QString& Value, QString& Part) {
    if (Value.size() >= 2 && Value.startsWith(u'.') && Value.endsWith(u'.'))
        Part = Value.mid(1, Value.size() - 2);
}

// Rows of a fixed height, 20 pixels at 96 dpi.
class TLibraryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the height is overridden. Being the same for each row, it meets the condition that
    // setUniformRowHeights puts on the tree.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(ScaleToDpi(20));
        return size;
    }
};

// Adds a folder with all that is below it, subfolders before snippets. Folders to be opened are
// only noted in Expanded, inner ones before outer ones; the caller opens them when the whole tree
// stands.
void AddFolderNodes(TLibraryTree& Tree, QStandardItem* Parent, const TFolderCollectionItem& F,
                    QList<QStandardItem*>& Expanded) {
    QStandardItem* node = Tree.AddNode(Parent, F.Title, liFolder);
    for (int i = 0; i < F.SubFolders->Count(); ++i)
        AddFolderNodes(Tree, node, *F.SubFolders->Folder(i), Expanded);
    for (int i = 0; i < F.Snippets->Count(); ++i)
        Tree.AddNode(node, F.Snippets->Snippet(i)->Title, liSnippet);
    if (F.Expanded)
        Expanded << node;
}

// Gathers the snippets that have a call word, those of subfolders before the folder's own. The
// pointers still belong to the library and are good only while their items exist.
void CollectTemplateSnippets(const TFolderCollection& Folders, TSnippetArray& Snippets) {
    for (int i = 0; i < Folders.Count(); ++i) {
        const TFolderCollectionItem* f = Folders.Folder(i);
        CollectTemplateSnippets(*f->SubFolders, Snippets);
        for (int j = 0; j < f->Snippets->Count(); ++j)
            if (!f->Snippets->Snippet(j)->CallWord.isEmpty())
                Snippets.push_back(f->Snippets->Snippet(j));
    }
}

std::unique_ptr<TSnippetLibrary> GLibrary;

} // namespace

// ---- Items --------------------------------------------------------------------------------------

const TXMLPropertyList& TSnippetCollectionItem::XMLProperties() const {
    using C = TSnippetCollectionItem;
    using K = TXMLPropertyKind;
    // Built at the first call and shared by all snippets, since it holds member pointers and no
    // values.
    static const TXMLPropertyList list = SortXMLProperties({
        XMLFieldProperty("Title", K::String, &C::Title),
        XMLFieldProperty("Contents1", K::String, &C::Contents1),
        XMLAccessorProperty("Contents1Ex", K::String, &C::Contents1Ex, &C::SetContents1Ex),
        XMLFieldProperty("Contents2", K::String, &C::Contents2),
        XMLAccessorProperty("Contents2Ex", K::String, &C::Contents2Ex, &C::SetContents2Ex),
        XMLFieldProperty("ShCut", K::Integer, &C::ShCut),
        XMLFieldProperty("CallWord", K::String, &C::CallWord),
    });
    return list;
}

void TSnippetCollectionItem::SetContents1Ex(const QString& Value) {
    Unframe(Value, Contents1);
}

void TSnippetCollectionItem::SetContents2Ex(const QString& Value) {
    Unframe(Value, Contents2);
}

bool TSnippetCollection::SnippetExists(const QString& Title) const {
    return FindLibrarySnippet(*this, Title) != nullptr;
}

bool TSnippetCollection::AddSnippet(const QString& Title, const QString& Before, int ShortCut,
                                    const QString& CallWord, const QString& After) {
    // A title already present refuses the call before anything is added, because snippets are
    // found by title within their folder.
    if (SnippetExists(Title))
        return false;
    auto* s = static_cast<TSnippetCollectionItem*>(Add());
    s->Title = WithoutBackslashes(Title);
    s->Contents1 = Before;
    s->Contents2 = After;
    s->ShCut = ShortCut;
    s->CallWord = CallWord;
    return true;
}

// Both collections exist from construction on, which is why the recursive walks use them without a
// null check.
TFolderCollectionItem::TFolderCollectionItem()
    : SubFolders(std::make_unique<TFolderCollection>()),
      Snippets(std::make_unique<TSnippetCollection>()) {}

TFolderCollectionItem::~TFolderCollectionItem() = default;

const TXMLPropertyList& TFolderCollectionItem::XMLProperties() const {
    using C = TFolderCollectionItem;
    static const TXMLPropertyList list = SortXMLProperties({
        XMLFieldProperty("Title", TXMLPropertyKind::String, &C::Title),
        XMLObjectProperty("SubFolders", &C::SubFolders),
        XMLObjectProperty("Snippets", &C::Snippets),
        XMLBooleanProperty("Expanded", &C::Expanded),
    });
    return list;
}

bool TFolderCollection::FolderExists(const QString& Title) const {
    return FindLibraryFolder(*this, Title) != nullptr;
}

bool TFolderCollection::AddFolder(const QString& Title) {
    // A title made only of backslashes comes out empty here and is refused like an empty one.
    const QString title = WithoutBackslashes(Title);
    if (FolderExists(Title) || title.isEmpty())
        return false;
    static_cast<TFolderCollectionItem*>(Add())->Title = title;
    return true;
}

// The backslash separates titles in node paths, so one inside a title would split it into two
// levels. "a\b" becomes "ab".
QString WithoutBackslashes(QString Title) {
    Title.remove(u'\\');
    return Title;
}

// The comparison is exact, case included, and the first match wins: a second folder of the same
// title on one level cannot be reached by title.
TFolderCollectionItem* FindLibraryFolder(const TFolderCollection& Folders, const QString& Title) {
    for (int i = 0; i < Folders.Count(); ++i)
        if (Folders.Folder(i)->Title == Title)
            return Folders.Folder(i);
    return nullptr;
}

TSnippetCollectionItem* FindLibrarySnippet(const TSnippetCollection& Snippets,
                                           const QString& Title) {
    for (int i = 0; i < Snippets.Count(); ++i)
        if (Snippets.Snippet(i)->Title == Title)
            return Snippets.Snippet(i);
    return nullptr;
}

// Walks one level for each title. "A\B\" loses its last backslash, splits into "A" and "B", and
// gives the folder B inside A. An empty path, a lone backslash or a title missing on its level
// gives null.
TFolderCollectionItem* FindFolderByPath(const TFolderCollection& Root, QString Path) {
    if (Path.endsWith(u'\\'))
        Path.chop(1);
    if (Path.isEmpty())
        return nullptr;
    const QStringList titles = Path.split(u'\\');
    const TFolderCollection* level = &Root;
    TFolderCollectionItem* found = nullptr;
    for (const QString& title : titles) {
        found = FindLibraryFolder(*level, title);
        if (!found)
            return nullptr;
        level = found->SubFolders.get();
    }
    return found;
}

// ---- Trees --------------------------------------------------------------------------------------

bool IsFolderNode(const QStandardItem* Node) {
    // Relies on both folder images being numbered below liSnippet, so an open and a closed folder
    // pass alike. A null node is not a folder.
    return Node && Node->data(LibraryImageRole).toInt() < liSnippet;
}

// Climbs from the node to the top, putting each title in front: node B under A gives "A\B\". A
// null node gives an empty path, which FindFolderByPath answers with null.
QString GetNodePath(const QStandardItem* Node) {
    QString path;
    for (const QStandardItem* n = Node; n; n = TLibraryTree::ParentNode(n))
        path.prepend(n->text() + u'\\');
    return path;
}

TFolderCollectionItem* FolderOfNode(const TFolderCollection& Root, const QStandardItem* Node) {
    return IsFolderNode(Node) ? FindFolderByPath(Root, GetNodePath(Node)) : nullptr;
}

// A snippet is looked up in its parent node's folder. A snippet node at the top level has no such
// folder and gives null.
TSnippetCollectionItem* SnippetOfNode(const TFolderCollection& Root, const QStandardItem* Node) {
    if (!Node || IsFolderNode(Node))
        return nullptr;
    const TFolderCollectionItem* folder = FolderOfNode(Root, TLibraryTree::ParentNode(Node));
    return folder ? FindLibrarySnippet(*folder->Snippets, Node->text()) : nullptr;
}

TLibraryTree::TLibraryTree(QWidget* AParent) : QTreeView(AParent) {
    FModel = new QStandardItemModel(this);
    setModel(FModel);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TLibraryRowDelegate(this));
    setUniformRowHeights(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragEnabled(true);
    // Folder pictures follow the expanded state.
    const auto picture = [this](const QModelIndex& Index, int Image) {
        // Snippets keep their picture. The role is changed along with the icon, and since both
        // folder images count as folders, IsFolderNode still holds afterwards.
        if (QStandardItem* node = NodeFromIndex(Index); IsFolderNode(node)) {
            node->setData(Image, LibraryImageRole);
            node->setIcon(ImageIcon(Image));
        }
    };
    connect(this, &QTreeView::expanded, this,
            [picture](const QModelIndex& I) { picture(I, liFolderOpen); });
    connect(this, &QTreeView::collapsed, this,
            [picture](const QModelIndex& I) { picture(I, liFolder); });
}

QIcon TLibraryTree::ImageIcon(int Image) {
    static const char* const names[] = {"folder", "folder-open", "text-x-generic"};
    // The names stand in the order of the image numbers; the bound keeps a number outside 0 to 2
    // from reading past the table.
    return QIcon::fromTheme(QString::fromLatin1(names[qBound(0, Image, 2)]));
}

QStandardItem* TLibraryTree::AddNode(QStandardItem* Parent, const QString& Text, int Image) {
    auto* node = new QStandardItem(ImageIcon(Image), Text);
    node->setData(Image, LibraryImageRole);
    // Snippet nodes take drops too, so that OnCanDrop gets to judge them as targets.
    node->setDropEnabled(true);
    (Parent ? Parent : FModel->invisibleRootItem())->appendRow(node);
    return node;
}

QStandardItem* TLibraryTree::SelectedNode() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? nullptr : FModel->itemFromIndex(rows.first());
}

// Null clears the selection. Otherwise the node becomes both current and selected, and is scrolled
// into view.
void TLibraryTree::SelectNode(QStandardItem* Node) {
    if (!Node) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = Node->index();
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

QStandardItem* TLibraryTree::NodeFromIndex(const QModelIndex& Index) const {
    return Index.isValid() ? FModel->itemFromIndex(Index) : nullptr;
}

// Lists each parent before its children, top to bottom. The pointers go stale when nodes are
// deleted or the tree is loaded again.
QList<QStandardItem*> TLibraryTree::AllNodes() const {
    QList<QStandardItem*> nodes;
    const std::function<void(QStandardItem*)> walk = [&](QStandardItem* Parent) {
        for (int i = 0; i < Parent->rowCount(); ++i) {
            nodes << Parent->child(i);
            walk(Parent->child(i));
        }
    };
    walk(FModel->invisibleRootItem());
    return nodes;
}

// QStandardItem gives null for a top-level node, not the invisible root, so code that inserts or
// removes rows must put the root in itself.
QStandardItem* TLibraryTree::ParentNode(const QStandardItem* Node) {
    return Node ? Node->parent() : nullptr;
}

// Moves a node with its subtree and returns the same item. Row is the position wanted as counted
// before the move. Node must not be null, and NewParent must not lie inside it. Taking the row out
// makes the view forget what was open below it, hence the notes made first.
QStandardItem* TLibraryTree::MoveNode(QStandardItem* Node, QStandardItem* NewParent, int Row) {
    // The expanded folders inside the node, by their path below it, to open again.
    QStringList open;
    const std::function<void(QStandardItem*, const QString&)> note = [&](QStandardItem* N,
                                                                         const QString& Path) {
        if (IsFolderNode(N) && isExpanded(N->index()))
            open << Path;
        // Paths are made of row numbers, not titles, so equal titles cannot be confused: the third
        // child of the first child is "\0\2".
        for (int i = 0; i < N->rowCount(); ++i)
            note(N->child(i), Path + u'\\' + QString::number(i));
    };
    note(Node, QString());
    // Asked before the row is taken out, because the removal changes the selection.
    const bool selected = SelectedNode() == Node;
    QStandardItem* oldParent = Node->parent() ? Node->parent() : FModel->invisibleRootItem();
    QStandardItem* target = NewParent ? NewParent : FModel->invisibleRootItem();
    const int from = Node->row();
    QList<QStandardItem*> row = oldParent->takeRow(from);
    // Taking the node out moves later siblings up by one. In A B C D, moving B to row 3 (before D)
    // leaves A C D, so row 2 is used and the result is A C B D.
    if (target == oldParent && Row > from)
        --Row;
    // A negative row inserts first and one past the end appends.
    target->insertRow(qBound(0, Row, target->rowCount()), row);
    QStandardItem* moved = row.first();
    for (const QString& path : std::as_const(open)) {
        QStandardItem* n = moved;
        // The moved node's own path is empty and yields no steps, so it is opened itself; "\0\2"
        // goes to child 0 and then to its child 2.
        for (const QString& step : path.split(u'\\', Qt::SkipEmptyParts))
            n = n->child(step.toInt());
        if (n)
            setExpanded(n->index(), true);
    }
    if (selected)
        SelectNode(moved);
    return moved;
}

void TLibraryTree::startDrag(Qt::DropActions SupportedActions) {
    // The base call returns only when the drag is over, so FDragged is set exactly while the drag
    // events of this tree arrive. Without OnCanDrop no drag is started.
    FDragged = SelectedNode();
    if (FDragged && OnCanDrop)
        QTreeView::startDrag(SupportedActions);
    FDragged = nullptr;
}

// The one test shared by moving and dropping. Drags from other widgets are refused. Target is null
// over the empty area, and OnCanDrop is asked about that as well.
bool TLibraryTree::Accepts(QDropEvent* Event, QStandardItem*& Target) const {
    Target = nullptr;
    if (Event->source() != this || !FDragged || !OnCanDrop)
        return false;
    Target = NodeFromIndex(indexAt(Event->position().toPoint()));
    return OnCanDrop(FDragged, Target);
}

void TLibraryTree::dragEnterEvent(QDragEnterEvent* Event) {
    // Entering checks only where the drag comes from; the target is judged at each move, so a bad
    // first position does not end the drag.
    if (Event->source() == this && FDragged && OnCanDrop)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TLibraryTree::dragMoveEvent(QDragMoveEvent* Event) {
    // The view's own handling scrolls near the edges and places the drop indicator; whether
    // the drop is taken is ours.
    QTreeView::dragMoveEvent(Event);
    QStandardItem* target = nullptr;
    if (Accepts(Event, target)) {
        // Forced to a move, whatever modifier keys are held.
        Event->setDropAction(Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TLibraryTree::dropEvent(QDropEvent* Event) {
    QStandardItem* target = nullptr;
    QStandardItem* dragged = FDragged;
    if (!Accepts(Event, target)) {
        Event->ignore();
        return;
    }
    // Carried out here, item and node together; reported as a copy so that the view does not
    // remove the dragged rows afterwards.
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    // The base dropEvent is not called, so its tidying is done here: the dragging state ends and
    // the repaint removes the drop indicator.
    setState(NoState);
    viewport()->update();
    // Called last, since the handler may rearrange the nodes that were tested above.
    if (OnDrop)
        OnDrop(dragged, target);
}

// ---- The library --------------------------------------------------------------------------------

TSnippetLibrary::TSnippetLibrary(const QString& FileName)
    : FFileName(FileName), Folders(std::make_unique<TFolderCollection>()) {
    // True when Name held a folder list, even an empty one.
    const auto load = [this](const QString& Name) {
        QString text;
        try {
            text = LoadUtf8File(Name);
            Folders->SetXML(text);
        } catch (const EXMLException& e) {
            qCWarning(lcLibrary) << Name << e.Message();
            // What could be read of a damaged file is kept unless the backup stands in.
            return false;
        }
        // A file that parses but has no folder list counts as not loaded, which lets the backup
        // stand in.
        return text.contains(QLatin1String("<Folder-list"), Qt::CaseInsensitive);
    };
    // The backup is read only when the main file failed and yielded no folder. A valid but empty
    // library stays empty, and a damaged file that gave even one folder is kept.
    if (!load(FFileName) && Folders->Count() == 0 && QFileInfo::exists(BackupFileName())) {
        Folders->Clear();
        load(BackupFileName());
        FLoadedFromBackup = true;
    }
}

TSnippetLibrary::~TSnippetLibrary() = default;

void TSnippetLibrary::SaveToFile() {
    // The old file becomes the backup by a copy, not a rename: a failed write below leaves the
    // file as it was, and a copy keeps its links, mode and owner.
    if (Folders->Count() > 0 && QFileInfo::exists(FFileName)) {
        // An empty library skips this step, leaving the previous backup in place. A failed backup
        // is logged and does not stop the save.
        QByteArray old;
        QString error;
        if (ReadRegularFile(FFileName, old, error) != TFileStatus::Regular ||
            !WriteFileAtomic(BackupFileName(), old, false, error))
            qCWarning(lcLibrary) << "no library backup:" << error;
    }
    // A failure here is not caught; SaveSnippetLibrary turns it into a message.
    Folders->SaveToFile(FFileName);
}

void TSnippetLibrary::LoadTree(TLibraryTree& Tree) const {
    Tree.setUpdatesEnabled(false);
    // Deletes the old nodes, so node pointers held from before the call must not be used again.
    Tree.Model()->clear();
    QList<QStandardItem*> expanded;
    for (int i = 0; i < Folders->Count(); ++i)
        AddFolderNodes(Tree, nullptr, *Folders->Folder(i), expanded);
    // Opening a node fires the expanded signal, which also gives the folder its open picture.
    for (QStandardItem* node : std::as_const(expanded))
        Tree.setExpanded(node->index(), true);
    Tree.setUpdatesEnabled(true);
}

// Changes only the items in memory; SaveToFile must follow for the state to last. Snippet nodes
// find no folder and are passed over, as is a folder whose path no longer matches the library.
void TSnippetLibrary::SaveExpand(const TLibraryTree& Tree) {
    for (QStandardItem* node : Tree.AllNodes())
        if (TFolderCollectionItem* f = FolderOfNode(*Folders, node))
            f->Expanded = Tree.isExpanded(node->index());
}

void TSnippetLibrary::GetTemplateSnippets(TSnippetArray& Snippets) const {
    Snippets.clear();
    CollectTemplateSnippets(*Folders, Snippets);
}

// Null before CreateSnippetLibrary and after FreeSnippetLibrary, so callers have to check.
TSnippetLibrary* SnippetLibrary() {
    return GLibrary.get();
}

void CreateSnippetLibrary(const QString& FileName) {
    // A library already present is destroyed once the new one has been loaded, and pointers to its
    // items die with it.
    GLibrary = std::make_unique<TSnippetLibrary>(FileName);
}

void FreeSnippetLibrary() {
    GLibrary.reset();
}

void SaveSnippetLibrary() {
    // Nothing to save is not an error. A failed save is shown to the user instead of thrown, so a
    // shutdown goes on to its remaining steps.
    if (!GLibrary)
        return;
    try {
        GLibrary->SaveToFile();
    } catch (const EProgramError& e) {
        ShowErrorMessage(QStringLiteral("The library could not be saved.\n") + e.Message());
    }
}
