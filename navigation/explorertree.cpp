/*
 * Rebuilds a tree in place so that entries which persist keep their nodes. Begin indexes the
 * present entries by parent and text, AddOrReuseNode then claims or creates one entry at a time
 * and records the wanted child order in FPlans, and Finish deletes, sorts, places and announces.
 * The model's structure is left alone until Finish, where every step calls Touch before its first
 * edit. The free functions supply the sort order, and turn a node into a textual key or a
 * depth-first number and back.
 */
#include "navigation/explorertree.h"

#include <QSet>

#include <algorithm>

int CompareExplorerNodes(const TTreeNodeInfo& Parent, bool TopLevel, const TTreeNodeInfo& A,
                         const TTreeNodeInfo& B, bool Php) {
    // Equal here means "keep the order of insertion", because the merge sort is stable.
    if (!TopLevel && A.ImageIndex == Parent.ImageIndex)
        return 0;
    // An image below 2 ties with everything, so this is not a strict weak ordering as std::sort
    // would demand; MergeSortNodes stays in bounds whatever the answers are.
    if (A.ImageIndex < 2 || B.ImageIndex < 2)
        return 0;
    int a = A.ImageIndex;
    int b = B.ImageIndex;
    // PHP ranks some images differently: 6 counts as 9 and so comes after 7, while 10 shares rank
    // 5 and 11 shares rank 7, each pair being interleaved by text.
    if (Php) {
        const auto map = [](int I) {
            switch (I) {
            case 10:
                return 5;
            case 11:
                return 7;
            case 6:
                return 9;
            default:
                return I;
            }
        };
        a = map(a);
        b = map(b);
    }
    if (a == b)
        return QString::localeAwareCompare(A.Text, B.Text);
    return a < b ? -1 : 1;
}

void MergeSortNodes(std::vector<TMirrorNode*>& Items,
                    const std::function<int(const TMirrorNode*, const TMirrorNode*)>& Compare) {
    const size_t n = Items.size();
    if (n < 2)
        return;
    // Bottom-up: runs of width 1, 2, 4 ... merged, the left run winning ties.
    std::vector<TMirrorNode*> buffer(n);
    // With 5 items the widths are 1, 2 and 4. In the last pass lo is 0, mid 4 and hi 5; a run
    // without a partner has mid equal to hi and is just copied.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = Compare(Items[i], Items[j]) <= 0 ? Items[i++] : Items[j++];
            while (i < mid)
                buffer[k++] = Items[i++];
            while (j < hi)
                buffer[k++] = Items[j++];
        }
        Items.swap(buffer);
    }
}

// ---- TExplorerTreeBuilder ---------------------------------------------------------------------

void TExplorerTreeBuilder::Begin() {
    FLeftovers.clear();
    FPlans.clear();
    FPending.clear();
    FDataChanged.clear();
    FChanged = false;
    FReused = FAdded = FDeleted = FMoved = 0;
    FBuilding = true;
    TMirrorNode* root = FModel.Root();
    // Every entry below the root, depth first in tree order, under its parent and text.
    root->ForEachDescendant([this](TMirrorNode* N) {
        FLeftovers[TKey{N->Parent(), N->Info.Text}].Nodes.push_back(N);
        return true;
    });
    // The root always has a plan, so top-level entries that are not claimed again are deleted even
    // when nothing is added.
    FPlans.insert(root, TPlan());
}

// Walking up the parents is needed because only the topmost node of a new subtree is in FPending;
// those below it were added to it directly.
bool TExplorerTreeBuilder::IsShown(const TMirrorNode* Node) const {
    // A node made in this rebuild is not shown until Finish; the root and every node the tree
    // had are.
    for (const TMirrorNode* n = Node; n; n = n->Parent())
        if (FPending.count(n))
            return false;
    return true;
}

TMirrorNode* TExplorerTreeBuilder::AddOrReuseNode(TMirrorNode* Parent, const QString& Text,
                                                  int Image, int Overlay, int CustomData) {
    TMirrorNode* parent = Parent ? Parent : FModel.Root();
    TTreeNodeInfo info;
    info.Text = Text;
    info.ImageIndex = Image;
    info.OverlayIndex = Overlay;
    info.CustomData = CustomData;
    if (!IsShown(parent)) {
        // Under a new entry everything is new, and goes straight into it.
        ++FAdded;
        return parent->AddChild(std::make_unique<TMirrorNode>(std::move(info)));
    }
    auto found = FLeftovers.find(TKey{parent, Text});
    // Head moves past each claimed node, so namesakes under one parent are reused in their old
    // order and none is handed out twice.
    if (found != FLeftovers.end() && found->Head < found->Nodes.size()) {
        TMirrorNode* node = found->Nodes[found->Head++];
        ++FReused;
        if (node->Info.ImageIndex != Image || node->Info.OverlayIndex != Overlay) {
            node->Info.ImageIndex = Image;
            node->Info.OverlayIndex = Overlay;
            FDataChanged.push_back(node);
        }
        // A changed CustomData alone is stored without being queued in FDataChanged, so it does
        // not count as a change of the tree.
        node->Info.CustomData = CustomData;
        // The empty plan marks the node as kept, and also condemns its old children unless they
        // are asked for in turn.
        FPlans.insert(node, TPlan());
        FPlans[parent].Children.push_back(node);
        return node;
    }
    ++FAdded;
    auto node = std::make_unique<TMirrorNode>(std::move(info));
    TMirrorNode* raw = node.get();
    // FPending owns the node until PlaceChildren hands it to the model; the plan holds only the
    // raw pointer.
    FPending.emplace(raw, std::move(node));
    FPlans[parent].Children.push_back(raw);
    return raw;
}

void TExplorerTreeBuilder::Touch() {
    if (FChanged)
        return;
    // Set before the callback, so that a nested call cannot announce the change twice.
    FChanged = true;
    if (OnFirstChange)
        OnFirstChange();
}

void TExplorerTreeBuilder::SortTree(TMirrorNode* Node, bool Php) {
    // A new subtree, not shown yet: sorted in place, level by level.
    std::vector<TMirrorNode*> stack{Node};
    while (!stack.empty()) {
        TMirrorNode* n = stack.back();
        stack.pop_back();
        if (n->ChildCount() < 1)
            continue;
        std::vector<TMirrorNode*> children;
        for (int i = 0; i < n->ChildCount(); ++i)
            children.push_back(n->Child(i));
        // A new subtree hangs below a shown entry or the root: none of its levels is the top.
        MergeSortNodes(children, [n, Php](const TMirrorNode* A, const TMirrorNode* B) {
            return CompareExplorerNodes(n->Info, false, A->Info, B->Info, Php);
        });
        // Holds the old index for each new position: children b, a sorted to a, b give 1, 0. The
        // indexes must be read before the permutation changes them.
        std::vector<int> order;
        order.reserve(children.size());
        for (const TMirrorNode* c : children)
            order.push_back(c->Index());
        n->PermuteChildren(order);
        for (int i = 0; i < n->ChildCount(); ++i)
            stack.push_back(n->Child(i));
    }
}

// Keeps positions 0 to i - 1 equal to Wanted. With children A, B, C and wanted C, N, A, B, where N
// is new, C moves from 2 to 0, N is inserted at 1, and A and B already fit.
void TExplorerTreeBuilder::PlaceChildren(TMirrorNode* Parent, std::vector<TMirrorNode*>& Wanted) {
    // After the leftovers went, Parent's children are exactly the reused ones among Wanted.
    size_t i = 0;
    while (i < Wanted.size()) {
        TMirrorNode* want = Wanted[i];
        if (FPending.count(want)) {
            // Neighbouring new nodes go in with a single InsertNodes call.
            std::vector<std::unique_ptr<TMirrorNode>> run;
            size_t j = i;
            while (j < Wanted.size()) {
                const auto found = FPending.find(Wanted[j]);
                if (found == FPending.end())
                    break;
                run.push_back(std::move(found->second));
                FPending.erase(found);
                ++j;
            }
            Touch();
            FModel.InsertNodes(Parent, int(i), std::move(run));
            i = j;
            continue;
        }
        // Everything left of i is settled, so the wanted node can only be further right and the
        // move always goes left.
        if (Parent->Child(int(i)) != want) {
            Touch();
            ++FMoved;
            FModel.MoveNode(Parent, want->Index(), int(i));
        }
        ++i;
    }
}

bool TExplorerTreeBuilder::Finish(bool Sort, bool Php) {
    // The leftovers: every child of a decided parent that nobody asked for again, in runs.
    bool warned = false;
    // Deletion comes first, since PlaceChildren relies on finding no unclaimed child.
    for (auto it = FPlans.begin(); it != FPlans.end(); ++it) {
        auto* parent = const_cast<TMirrorNode*>(it.key());
        // Going from right to left keeps the remaining indexes valid. If only children 0 and 3 of
        // five are kept, 4 is removed first, then 1 and 2 as one run.
        int i = parent->ChildCount() - 1;
        while (i >= 0) {
            if (FPlans.contains(parent->Child(i))) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !FPlans.contains(parent->Child(first - 1)))
                --first;
            Touch();
            if (!warned) {
                warned = true;
                if (OnBeforeDelete)
                    OnBeforeDelete();
            }
            FDeleted += i - first + 1;
            FModel.RemoveNodes(parent, first, i - first + 1);
            i = first - 1;
        }
    }
    // Sorting the plans before placing means that nodes move straight to their final positions,
    // and new subtrees are ordered before the model holds them.
    if (Sort) {
        const TMirrorNode* root = FModel.Root();
        for (auto it = FPlans.begin(); it != FPlans.end(); ++it) {
            const TMirrorNode* parent = it.key();
            MergeSortNodes(it->Children, [parent, root, Php](const TMirrorNode* A,
                                                             const TMirrorNode* B) {
                return CompareExplorerNodes(parent->Info, parent == root, A->Info, B->Info, Php);
            });
        }
        for (auto& [key, node] : FPending)
            SortTree(node.get(), Php);
    }
    for (auto it = FPlans.begin(); it != FPlans.end(); ++it)
        PlaceChildren(const_cast<TMirrorNode*>(it.key()), it->Children);
    // The new images were already stored by AddOrReuseNode; this only announces them, once the
    // nodes are in place.
    for (TMirrorNode* node : FDataChanged) {
        Touch();
        FModel.NodeDataChanged(node);
    }
    FLeftovers.clear();
    FPlans.clear();
    FPending.clear();
    FDataChanged.clear();
    FBuilding = false;
    return FChanged;
}

// ---- branch keys and absolute indexes ---------------------------------------------------------

namespace {
// Entry texts must not contain this character, because NodeOfBranchKey splits the key on it.
const QChar KeySeparator(1);

// Tells siblings of equal text apart by their position; Node must have a parent.
int EarlierNamesakes(const TMirrorNode* Node) {
    int n = 0;
    const TMirrorNode* parent = Node->Parent();
    for (int i = 0; i < Node->Index(); ++i)
        if (parent->Child(i)->Info.Text == Node->Info.Text)
            ++n;
    return n;
}
} // namespace

// The path runs from the outermost level inwards and leaves out the root. The second "a" under the
// first "Elements" gives the language followed by Elements, 0, a, 1, with a separator before each
// part.
QString BranchKey(const QString& Language, const TMirrorNode* Node) {
    QStringList levels;
    for (const TMirrorNode* n = Node; n && n->Parent(); n = n->Parent())
        levels.prepend(KeySeparator + n->Info.Text + KeySeparator +
                       QString::number(EarlierNamesakes(n)));
    return Language + levels.join(QString());
}

TMirrorNode* NodeOfBranchKey(TMirrorNode* Root, const QString& Language, const QString& Key) {
    if (!Root || !Key.startsWith(Language))
        return nullptr;
    const QStringList parts = Key.mid(Language.size()).split(KeySeparator);
    // "", text, count, text, count ...
    if (parts.size() < 3 || (parts.size() - 1) % 2 != 0 || !parts[0].isEmpty())
        return nullptr;
    TMirrorNode* level = Root;
    TMirrorNode* found = nullptr;
    for (qsizetype p = 1; p + 1 < parts.size(); p += 2) {
        bool ok = false;
        int wanted = parts[p + 1].toInt(&ok);
        if (!ok || !level)
            return nullptr;
        found = nullptr;
        for (int i = 0; i < level->ChildCount(); ++i) {
            if (level->Child(i)->Info.Text != parts[p])
                continue;
            // Counts down over the namesakes: a stored 1 passes the first match and takes the
            // second. If a level has too few, the result is null rather than the nearest ancestor.
            if (wanted-- == 0) {
                found = level->Child(i);
                break;
            }
        }
        if (!found)
            return nullptr;
        level = found;
    }
    return found;
}

// Numbers the entries depth first from 0 without counting Root, and gives -1 when Node is not
// below it.
int AbsoluteIndexOf(TMirrorNode* Root, const TMirrorNode* Node) {
    int index = -1;
    int n = 0;
    Root->ForEachDescendant([&](TMirrorNode* N) {
        if (N == Node) {
            index = n;
            return false;
        }
        ++n;
        return true;
    });
    return index;
}

TMirrorNode* NodeAtAbsoluteIndex(TMirrorNode* Root, int Index, bool LastWhenBeyond) {
    TMirrorNode* found = nullptr;
    TMirrorNode* last = nullptr;
    int n = 0;
    Root->ForEachDescendant([&](TMirrorNode* N) {
        last = N;
        // With Index 0 or less this takes the first entry. When Index is 5 and there are three
        // entries, nothing is found and last is the third; in an empty tree both stay null.
        if (n++ >= Index) {
            found = N;
            return false;
        }
        return true;
    });
    return found ? found : (LastWhenBeyond ? last : nullptr);
}
