#pragma once
// The trees of the navigation panels: a tree of nodes that the panel owns (the mirror), and the
// Qt model that shows it in a QTreeView. A node keeps its identity for as long as it lives, so
// the view's expansion, selection and scroll position stay with it; the model changes the
// structure only through its own operations, each of which tells the views exactly what changed
// (and counts it), so a rebuild that changes nothing tells them nothing.
#include "platform/imagelist.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The payload of one entry.
struct TTreeNodeInfo {
    QString Text;
    int ImageIndex = -1;   // -1: none
    int OverlayIndex = -1; // -1: none
    // The analysis record the entry stands for, as an index into the panel's list of records of
    // the language shown; -1 for group entries.
    int CustomData = -1;
    // The tool tip, shown wrapped; empty for none.
    QString Hint;
};

class TMirrorNode {
public:
    TMirrorNode() = default;
    explicit TMirrorNode(TTreeNodeInfo AInfo) : Info(std::move(AInfo)) {}
    TMirrorNode(const TMirrorNode&) = delete;
    TMirrorNode& operator=(const TMirrorNode&) = delete;
    ~TMirrorNode();

    TTreeNodeInfo Info;

    TMirrorNode* Parent() const { return FParent; }
    // The place among the siblings; 0 for the root.
    int Index() const { return FIndex; }
    int ChildCount() const { return int(FChildren.size()); }
    TMirrorNode* Child(int I) const { return FChildren[size_t(I)].get(); }
    TMirrorNode* FirstChild() const { return FChildren.empty() ? nullptr : Child(0); }
    TMirrorNode* NextSibling() const;
    // The number of levels above it (a top-level entry: 1; the root: 0).
    int Level() const;

    // Structure, for the model and for nodes not shown yet. The node at At and after move on.
    TMirrorNode* InsertChild(int At, std::unique_ptr<TMirrorNode> Node);
    TMirrorNode* AddChild(std::unique_ptr<TMirrorNode> Node) {
        return InsertChild(ChildCount(), std::move(Node));
    }
    TMirrorNode* AddChild(const QString& Text, int Image = -1);
    std::unique_ptr<TMirrorNode> TakeChild(int At);
    void DeleteChildren(int First, int Count);
    void DeleteAllChildren() { DeleteChildren(0, ChildCount()); }
    // The child at From goes to To (an index of the list as it is after the child left it).
    void MoveChild(int From, int To);
    // Replaces the order of the children: Order lists the current indexes in their new order.
    void PermuteChildren(const std::vector<int>& Order);

    // Every node below this one, depth first in tree order (not the node itself). Visit
    // returns false to stop.
    void ForEachDescendant(const std::function<bool(TMirrorNode*)>& Visit);
    int DescendantCount() const;

private:
    void Renumber(int From);
    TMirrorNode* FParent = nullptr;
    int FIndex = 0;
    std::vector<std::unique_ptr<TMirrorNode>> FChildren;
};

// The model over one mirror. Column 0 only. Texts, images and overlays come from the nodes; the
// images from the image list set (none: no images), overlays drawn over the image. Entries drag
// as their text.
class TMirrorTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TMirrorTreeModel(QObject* AParent = nullptr);
    ~TMirrorTreeModel() override;

    TMirrorNode* Root() const { return FRoot.get(); }
    TMirrorNode* NodeOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TMirrorNode* Node) const;

    void SetImages(TCustomImageList* Images);
    TCustomImageList* Images() const { return FImages; }

    // ---- changes, each told to the views ----
    // Inserts the nodes (each possibly with children of its own) at Row under Parent.
    void InsertNodes(TMirrorNode* Parent, int Row, std::vector<std::unique_ptr<TMirrorNode>> Nodes);
    void RemoveNodes(TMirrorNode* Parent, int First, int Count);
    void MoveNode(TMirrorNode* Parent, int From, int To);
    // Image or overlay of a node shown.
    void NodeDataChanged(TMirrorNode* Node);
    // Puts the children of Parent in the order given (current indexes in their new order).
    void PermuteChildren(TMirrorNode* Parent, const std::vector<int>& Order);
    // Empties the tree (one reset).
    void Clear();
    // Builds a new tree in one go: Fill gets the emptied root; the views hear of one reset.
    void Rebuild(const std::function<void(TMirrorNode* Root)>& Fill);

    // The number of change notices sent since the model was made.
    qint64 ChangeCount() const { return FChangeCount; }

    // QAbstractItemModel
    QModelIndex index(int Row, int Column,
                      const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    QPixmap Picture(int Image, int Overlay) const;

    std::unique_ptr<TMirrorNode> FRoot;
    QPointer<TCustomImageList> FImages;
    QMetaObject::Connection FImagesChanged;
    mutable QHash<qint64, QPixmap> FPictures;
    qint64 FChangeCount = 0;
};

// The tree below Root as indented text: one line per entry, four blanks per level, the text,
// then " [image]" and " +overlay" when set. For tests and reports.
QString DescribeMirror(const TMirrorNode* Root);

// A hint shown as a tool tip: escaped, its line breaks kept and long lines wrapped.
QString WrappedHint(const QString& Hint);

class QLineEdit;
class QWidget;

// The "Filter" box above a navigation panel's tree ("edFilter"), with a search picture and a
// clear button. The first click after the pointer came in selects the whole filter.
QLineEdit* MakeTreeFilterEdit(QWidget* Parent);
