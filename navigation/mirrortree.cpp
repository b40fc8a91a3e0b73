/*
 * Keeps an owned tree of nodes and shows it to Qt views as a one-column item model. Each node
 * stores its parent and its row, and model indexes carry the node pointer, so NodeOf and IndexOf
 * translate between the two sides without searching. The model's structural operations wrap a
 * matching node operation in Qt's begin and end notices and raise a change counter. Calling the
 * node operations directly on a tree that is shown would leave the views with stale rows, except
 * inside Rebuild.
 */
#include "navigation/mirrortree.h"

#include "platform/imagelist.h"

#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <algorithm>

// ---- TMirrorNode ------------------------------------------------------------------------------

TMirrorNode::~TMirrorNode() {
    // Deep trees (a text nesting thousands of blocks) are taken apart without recursion.
    std::vector<std::unique_ptr<TMirrorNode>> pending;
    pending.swap(FChildren);
    while (!pending.empty()) {
        std::unique_ptr<TMirrorNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->FChildren)
            pending.push_back(std::move(child));
        // The moved-from pointers must go before the node dies: its own destructor would otherwise
        // collect them and dereference null.
        node->FChildren.clear();
    }
}

TMirrorNode* TMirrorNode::NextSibling() const {
    if (!FParent || FIndex + 1 >= FParent->ChildCount())
        return nullptr;
    return FParent->Child(FIndex + 1);
}

int TMirrorNode::Level() const {
    int level = 0;
    for (const TMirrorNode* n = FParent; n; n = n->FParent)
        ++level;
    return level;
}

// Keeps the rule that FIndex equals the position in the parent's list. Every change to the list
// calls it from the first place that shifted; earlier children keep their numbers.
void TMirrorNode::Renumber(int From) {
    for (int i = std::max(From, 0); i < ChildCount(); ++i)
        FChildren[size_t(i)]->FIndex = i;
}

// A place out of range is clamped: a negative one puts the node first, one past the end appends
// it. The parent takes ownership, and the pointer returned stays good for as long as the node
// lives.
TMirrorNode* TMirrorNode::InsertChild(int At, std::unique_ptr<TMirrorNode> Node) {
    At = std::clamp(At, 0, ChildCount());
    Node->FParent = this;
    TMirrorNode* raw = Node.get();
    FChildren.insert(FChildren.begin() + At, std::move(Node));
    Renumber(At);
    return raw;
}

TMirrorNode* TMirrorNode::AddChild(const QString& Text, int Image) {
    TTreeNodeInfo info;
    info.Text = Text;
    info.ImageIndex = Image;
    return AddChild(std::make_unique<TMirrorNode>(std::move(info)));
}

// At must be an existing place, as nothing is clamped here. The caller becomes the owner of a
// detached node that looks like a root: no parent, index 0.
std::unique_ptr<TMirrorNode> TMirrorNode::TakeChild(int At) {
    std::unique_ptr<TMirrorNode> node = std::move(FChildren[size_t(At)]);
    FChildren.erase(FChildren.begin() + At);
    Renumber(At);
    node->FParent = nullptr;
    node->FIndex = 0;
    return node;
}

// The range must lie within the list. The nodes and everything below them are destroyed, so
// pointers to them die here.
void TMirrorNode::DeleteChildren(int First, int Count) {
    if (Count <= 0)
        return;
    FChildren.erase(FChildren.begin() + First, FChildren.begin() + First + Count);
    Renumber(First);
}

// With children A B C D, From 0 and To 2, the erase leaves B C D and the insert gives B C A D.
// Only places from the smaller index on can have changed, hence the partial renumbering.
void TMirrorNode::MoveChild(int From, int To) {
    if (From == To)
        return;
    std::unique_ptr<TMirrorNode> node = std::move(FChildren[size_t(From)]);
    FChildren.erase(FChildren.begin() + From);
    FChildren.insert(FChildren.begin() + To, std::move(node));
    Renumber(std::min(From, To));
}

// Order must name each current index exactly once. With A B C, the order 2, 0, 1 gives C A B. A
// repeated index would put a null child in the list, and one left out would be destroyed with the
// old list.
void TMirrorNode::PermuteChildren(const std::vector<int>& Order) {
    std::vector<std::unique_ptr<TMirrorNode>> next;
    next.reserve(Order.size());
    for (int i : Order)
        next.push_back(std::move(FChildren[size_t(i)]));
    FChildren.swap(next);
    Renumber(0);
}

void TMirrorNode::ForEachDescendant(const std::function<bool(TMirrorNode*)>& Visit) {
    // Depth first without recursion: (node, next child to visit).
    std::vector<std::pair<TMirrorNode*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= node->ChildCount()) {
            stack.pop_back();
            continue;
        }
        // The step to the next child is stored before Visit runs and before the push below, which
        // may move the stack's storage and leave both references dangling.
        TMirrorNode* child = node->Child(next++);
        if (!Visit(child))
            return;
        if (child->ChildCount() > 0)
            stack.emplace_back(child, 0);
    }
}

int TMirrorNode::DescendantCount() const {
    int n = 0;
    // The cast only reaches the non-const walk; the lambda changes no node.
    const_cast<TMirrorNode*>(this)->ForEachDescendant([&n](TMirrorNode*) {
        ++n;
        return true;
    });
    return n;
}

// ---- TMirrorTreeModel -------------------------------------------------------------------------

TMirrorTreeModel::TMirrorTreeModel(QObject* AParent)
    : QAbstractItemModel(AParent), FRoot(std::make_unique<TMirrorNode>()) {}

TMirrorTreeModel::~TMirrorTreeModel() = default;

// An invalid index stands for the root, following Qt's convention for the parent of top-level
// rows.
TMirrorNode* TMirrorTreeModel::NodeOf(const QModelIndex& Index) const {
    return Index.isValid() ? static_cast<TMirrorNode*>(Index.internalPointer()) : FRoot.get();
}

// The inverse of NodeOf. The root, null and a detached node have no row in the model and give an
// invalid index.
QModelIndex TMirrorTreeModel::IndexOf(const TMirrorNode* Node) const {
    if (!Node || Node == FRoot.get() || !Node->Parent())
        return QModelIndex();
    return createIndex(Node->Index(), 0, const_cast<TMirrorNode*>(Node));
}

void TMirrorTreeModel::SetImages(TCustomImageList* Images) {
    if (FImages == Images)
        return;
    disconnect(FImagesChanged);
    FImages = Images;
    FPictures.clear();
    if (Images)
        FImagesChanged = connect(Images, &TCustomImageList::Changed, this, [this] {
            // The cache goes first, because a view may ask for pictures as soon as it hears the
            // signal.
            FPictures.clear();
            if (FRoot->ChildCount() > 0)
                emit dataChanged(index(0, 0), index(FRoot->ChildCount() - 1, 0));
        });
}

void TMirrorTreeModel::InsertNodes(TMirrorNode* Parent, int Row,
                                   std::vector<std::unique_ptr<TMirrorNode>> Nodes) {
    if (Nodes.empty())
        return;
    ++FChangeCount;
    // Qt takes the last row inclusively: three nodes at row 2 announce rows 2 to 4. Row must lie
    // between 0 and the child count, since InsertChild would clamp another value and the rows
    // announced would be wrong.
    beginInsertRows(IndexOf(Parent), Row, Row + int(Nodes.size()) - 1);
    for (auto& node : Nodes)
        Parent->InsertChild(Row++, std::move(node));
    endInsertRows();
}

void TMirrorTreeModel::RemoveNodes(TMirrorNode* Parent, int First, int Count) {
    if (Count <= 0)
        return;
    ++FChangeCount;
    beginRemoveRows(IndexOf(Parent), First, First + Count - 1);
    Parent->DeleteChildren(First, Count);
    endRemoveRows();
}

void TMirrorTreeModel::MoveNode(TMirrorNode* Parent, int From, int To) {
    if (From == To)
        return;
    ++FChangeCount;
    // Moving row 0 to 1 therefore announces destination 2; destination 1 would mean the row's own
    // place, which Qt refuses. Moving row 3 to 1 announces 1 unchanged.
    const QModelIndex p = IndexOf(Parent);
    // Qt counts the destination before the move: one further on when moving down.
    beginMoveRows(p, From, From, p, To > From ? To + 1 : To);
    Parent->MoveChild(From, To);
    endMoveRows();
}

// Names only the decoration role, so a changed text or hint is not announced by it. The root has
// no index and is passed over.
void TMirrorTreeModel::NodeDataChanged(TMirrorNode* Node) {
    const QModelIndex i = IndexOf(Node);
    if (!i.isValid())
        return;
    ++FChangeCount;
    emit dataChanged(i, i, {Qt::DecorationRole});
}

void TMirrorTreeModel::PermuteChildren(TMirrorNode* Parent, const std::vector<int>& Order) {
    // An order of 0, 1, 2 and so on leaves everything in place, so it sends no notice and is not
    // counted.
    bool same = true;
    for (size_t i = 0; i < Order.size() && same; ++i)
        same = Order[i] == int(i);
    if (same)
        return;
    ++FChangeCount;
    const QPersistentModelIndex p(IndexOf(Parent));
    emit layoutAboutToBeChanged({p}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRow(Order.size());
    for (size_t i = 0; i < Order.size(); ++i)
        newRow[size_t(Order[i])] = int(i);
    const QModelIndexList persistent = persistentIndexList();
    Parent->PermuteChildren(Order);
    for (const QModelIndex& old : persistent) {
        auto* node = static_cast<TMirrorNode*>(old.internalPointer());
        // Nodes survive the reordering, so the pointer in an old index still holds and Index()
        // already gives the new row. Only direct children of Parent need a new index; deeper nodes
        // keep their row under their own parent.
        if (node && node->Parent() == Parent)
            changePersistentIndex(old, createIndex(node->Index(), 0, node));
    }
    emit layoutChanged({p}, QAbstractItemModel::VerticalSortHint);
}

void TMirrorTreeModel::Clear() {
    if (FRoot->ChildCount() == 0)
        return;
    Rebuild([](TMirrorNode*) {});
}

// Fill works on the root between the reset notices, so it adds nodes directly and must not call
// the model's notifying operations. All earlier nodes are gone by then. It counts as one change
// even when the new tree equals the old.
void TMirrorTreeModel::Rebuild(const std::function<void(TMirrorNode* Root)>& Fill) {
    ++FChangeCount;
    beginResetModel();
    FRoot->DeleteAllChildren();
    Fill(FRoot.get());
    endResetModel();
}

QModelIndex TMirrorTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TMirrorNode* p = NodeOf(Parent);
    if (Column != 0 || Row < 0 || !p || Row >= p->ChildCount())
        return QModelIndex();
    return createIndex(Row, 0, p->Child(Row));
}

// A top-level node's parent is the root, for which IndexOf gives the invalid index Qt expects.
QModelIndex TMirrorTreeModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid())
        return QModelIndex();
    return IndexOf(static_cast<TMirrorNode*>(Child.internalPointer())->Parent());
}

int TMirrorTreeModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.column() > 0)
        return 0;
    const TMirrorNode* p = NodeOf(Parent);
    return p ? p->ChildCount() : 0;
}

int TMirrorTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TMirrorTreeModel::hasChildren(const QModelIndex& Parent) const {
    return rowCount(Parent) > 0;
}

QPixmap TMirrorTreeModel::Picture(int Image, int Overlay) const {
    if (!FImages || Image < 0)
        return QPixmap();
    // The image fills the high half and the overlay the low half. Going through quint32 keeps an
    // overlay of -1 from spreading its sign bits over the image: image 3 without overlay gives
    // 0x00000003FFFFFFFF.
    const qint64 key = (qint64(Image) << 32) | quint32(Overlay);
    const auto found = FPictures.constFind(key);
    if (found != FPictures.constEnd())
        return *found;
    QPixmap picture = FImages->Image(Image);
    if (!picture.isNull() && Overlay >= 0) {
        const QPixmap over = FImages->Image(Overlay);
        if (!over.isNull()) {
            // The overlay is painted on a copy, which keeps it off the pixmap the list handed out.
            picture = picture.copy();
            QPainter p(&picture);
            p.drawPixmap(0, 0, over);
        }
    }
    // Null pictures are stored too, so a missing image is not asked for again until the cache is
    // cleared.
    FPictures.insert(key, picture);
    return picture;
}

QVariant TMirrorTreeModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid())
        return QVariant();
    const TMirrorNode* node = NodeOf(Index);
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->Info.Text;
    case Qt::DecorationRole: {
        const QPixmap p = Picture(node->Info.ImageIndex, node->Info.OverlayIndex);
        return p.isNull() ? QVariant() : QVariant(p);
    }
    case Qt::ToolTipRole:
        return node->Info.Hint.isEmpty() ? QVariant() : QVariant(WrappedHint(node->Info.Hint));
    default:
        return QVariant();
    }
}

Qt::ItemFlags TMirrorTreeModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TMirrorTreeModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

// The caller owns the result. Two entries "a" and "b" travel as two lines; without a valid index
// it returns null and the view starts no drag.
QMimeData* TMirrorTreeModel::mimeData(const QModelIndexList& Indexes) const {
    // The editor takes a drop as the text it carries.
    QStringList texts;
    for (const QModelIndex& i : Indexes)
        if (i.isValid())
            texts << NodeOf(i)->Info.Text;
    if (texts.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setText(texts.join(u'\n'));
    return data;
}

// ---- text forms -------------------------------------------------------------------------------

QString DescribeMirror(const TMirrorNode* Root) {
    QString out;
    if (!Root)
        return out;
    // Indentation counts from Root, wherever it sits: with Root at level 1, its children at level
    // 2 get 4 * (2 - 1 - 1) = 0 blanks and grandchildren get 4.
    const int base = Root->Level();
    const_cast<TMirrorNode*>(Root)->ForEachDescendant([&](TMirrorNode* N) {
        out += QString(4 * (N->Level() - base - 1), u' ') + N->Info.Text;
        if (N->Info.ImageIndex >= 0)
            out += QStringLiteral(" [%1]").arg(N->Info.ImageIndex);
        if (N->Info.OverlayIndex >= 0)
            out += QStringLiteral(" +%1").arg(N->Info.OverlayIndex);
        out += u'\n';
        return true;
    });
    return out;
}

QString WrappedHint(const QString& Hint) {
    // Rich text wraps at the tool tip's width; plain text would run off the screen.
    QString html = Hint.toHtmlEscaped();
    // Escaping came first, so these tags stay tags. The pair is replaced before the single
    // characters, or one CR LF would become two breaks.
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(u'\n', QLatin1String("<br>"));
    html.replace(u'\r', QLatin1String("<br>"));
    return QStringLiteral("<qt>") + html + QStringLiteral("</qt>");
}

namespace {
// Selects the whole text of its edit on the first click after the pointer came in.
class TSelectOnFirstClick : public QObject {
public:
    // The edit is also the parent, so the filter is deleted with it and FEdit does not outlive its
    // target.
    explicit TSelectOnFirstClick(QLineEdit* Edit) : QObject(Edit), FEdit(Edit) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Enter) {
            FArmed = true;
        } else if (Event->type() == QEvent::MouseButtonPress && FArmed) {
            // Disarmed until the pointer enters again, so further clicks place the caret as usual.
            FArmed = false;
            // Runs once the press has been handled; selecting now would be undone when the edit
            // sets its caret.
            QTimer::singleShot(0, FEdit, &QLineEdit::selectAll);
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QLineEdit* FEdit;
    bool FArmed = false;
};
} // namespace

QLineEdit* MakeTreeFilterEdit(QWidget* Parent) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QStringLiteral("edFilter"));
    edit->setPlaceholderText(QStringLiteral("Filter"));
    edit->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    edit->setClearButtonEnabled(true);
    edit->installEventFilter(new TSelectOnFirstClick(edit));
    return edit;
}
