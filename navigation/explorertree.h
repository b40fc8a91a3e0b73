#pragma once
// The Code Explorer's incremental rebuild. A loader adds its entries in display order through
// AddOrReuseNode; an entry of the tree as it stood that has the same text under the same parent
// is reused (the first such one, in tree order), everything else is made new, and at the end
// the entries nobody asked for again are deleted and every parent's children are put into the
// order the loader gave (sorted first when sorting is on). Only what differs reaches the model:
// a rebuild that finds the tree as it was tells the view nothing, so expansion, selection and
// scroll position survive typing and nothing flickers.
//
// The leftovers are indexed by parent and text, keeping their tree order, so that choosing the
// entry to reuse costs the same for a tree of ten entries and one of ten thousand.
#include "navigation/mirrortree.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// The Code Explorer's sort order of two entries under Parent: negative, 0 (equal: they keep
// their order) or positive. Occurrence lists and Markdown subheadings (an entry below the top
// level with its parent's image) and group entries (image below 2) compare equal; in the PHP
// tree private and protected functions sort with the functions, such properties with the
// properties, and variables last; equal images compare their texts with the locale's
// case-sensitive comparison.
// Parent is the entry above both; TopLevel when that is the root.
int CompareExplorerNodes(const TTreeNodeInfo& Parent, bool TopLevel, const TTreeNodeInfo& A,
                         const TTreeNodeInfo& B, bool Php);

// Sorts Items stably by Compare (a merge sort: it also stays deterministic for the order above,
// which is not a strict weak order, because groups compare equal with everything).
void MergeSortNodes(std::vector<TMirrorNode*>& Items,
                    const std::function<int(const TMirrorNode*, const TMirrorNode*)>& Compare);

class TExplorerTreeBuilder {
public:
    explicit TExplorerTreeBuilder(TMirrorTreeModel& Model) : FModel(Model) {}

    // Starts a rebuild over the model's tree as it stands.
    void Begin();
    // The entry for Text under Parent (null: the top level), reused or new, with its image and
    // overlay set. The result may be the parent of later calls. CustomData is written as it is
    // (the view never shows it).
    TMirrorNode* AddOrReuseNode(TMirrorNode* Parent, const QString& Text, int Image,
                                int Overlay = -1, int CustomData = -1);
    // Deletes the leftovers and puts the tree into the order given (sorted with Sort: Php picks
    // the PHP tree's order). True when anything reached the model.
    bool Finish(bool Sort, bool Php);

    // Called once, before the first change reaches the model in this rebuild (the panel locks
    // the view's painting there).
    std::function<void()> OnFirstChange;
    // Called before leftovers are deleted.
    std::function<void()> OnBeforeDelete;

    // What the last rebuild did.
    bool Changed() const { return FChanged; }
    int Reused() const { return FReused; }
    int Added() const { return FAdded; }
    int Deleted() const { return FDeleted; }
    int Moved() const { return FMoved; }
    // True between Begin and Finish.
    bool Building() const { return FBuilding; }

private:
    struct TKey {
        const TMirrorNode* Parent;
        QString Text;
        bool operator==(const TKey& O) const { return Parent == O.Parent && Text == O.Text; }
    };
    friend size_t qHash(const TKey& Key, size_t Seed) {
        return qHashMulti(Seed, Key.Parent, Key.Text);
    }
    struct TQueue {
        std::vector<TMirrorNode*> Nodes;
        size_t Head = 0;
    };
    // A parent whose children the rebuild decides: its children in the order asked for.
    struct TPlan {
        std::vector<TMirrorNode*> Children;
    };

    void Touch();
    bool IsShown(const TMirrorNode* Node) const;
    void PlaceChildren(TMirrorNode* Parent, std::vector<TMirrorNode*>& Wanted);
    void SortTree(TMirrorNode* Node, bool Php);

    TMirrorTreeModel& FModel;
    QHash<TKey, TQueue> FLeftovers;
    // The nodes of the tree as it stood that were reused (and the root).
    QHash<const TMirrorNode*, TPlan> FPlans;
    // New nodes directly under a shown parent, owned here until they are inserted.
    std::unordered_map<const TMirrorNode*, std::unique_ptr<TMirrorNode>> FPending;
    std::vector<TMirrorNode*> FDataChanged;
    bool FBuilding = false;
    bool FChanged = false;
    int FReused = 0;
    int FAdded = 0;
    int FDeleted = 0;
    int FMoved = 0;
};

// The key under which the branch memory keeps an entry's expanded or collapsed state: the
// language's key name, then per level from the top: character 1, the text, character 1 and the
// number of earlier siblings with the same text.
QString BranchKey(const QString& Language, const TMirrorNode* Node);
// The entry a key names in the tree below Root, or null when its path no longer exists.
TMirrorNode* NodeOfBranchKey(TMirrorNode* Root, const QString& Language, const QString& Key);

// Absolute indexes: an entry's place counting every entry from the top (0-based), and back.
int AbsoluteIndexOf(TMirrorNode* Root, const TMirrorNode* Node);
TMirrorNode* NodeAtAbsoluteIndex(TMirrorNode* Root, int Index, bool LastWhenBeyond);
