/*
 * Parses a document's text into flat record lists and builds the explorer's tree from them, one
 * language at a time. Both steps share a TExplorerItems: a reload function replaces the records of
 * its language, then the matching load function adds the nodes. A node refers to its record by an
 * index kept as custom data, so a list that changes after the load leaves the nodes pointing at
 * the wrong records until the tree is loaded again. Sorting comes last and moves nodes without
 * touching records or indexes. The caret searches at the end work on the records alone and return
 * an index, or -1.
 */
#include "navigation/explorerloaders.h"

#include "language/jsparser.h"
#include "language/markuptags.h"
#include "navigation/explorertree.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace {

// The document types whose text is searched for embedded blocks. Type 9, the one that also gets a
// PHP outline, is among them, so such a document can fill the CSS, script and HTML trees as well.
bool IsMarkupType(int DocType) {
    return DocType == 1 || DocType == 9 || DocType == 10 || DocType == 21 || DocType == 22;
}

// These types are parsed as one style sheet from the first character, without looking for style
// blocks.
bool IsStyleSheetType(int DocType) {
    return DocType == 3 || DocType == 19 || DocType == 20;
}

} // namespace

// A code outside the six cases gives a null string, which a caller can tell from a real key with
// isEmpty().
QString ExplorerLangKey(int Lang) {
    switch (Lang) {
    case elHTML:
        return QStringLiteral("HTML");
    case elCSS:
        return QStringLiteral("CSS");
    case elJavaScript:
        return QStringLiteral("JS");
    case elPHP:
        return QStringLiteral("PHP");
    case elRuby:
        return QStringLiteral("Ruby");
    case elMarkdown:
        return QStringLiteral("Markdown");
    default:
        return QString();
    }
}

// ---- CSS ----------------------------------------------------------------------------------------

void ParseStyleBlocksInDocument(const QString& Text, bool SplitGroups, TStyleSelectors& Selectors) {
    // Cleared once, before the blocks are visited: the rules of successive blocks are then
    // appended in document order.
    Selectors.clear();
    ForEachTagBlock(Text, QStringLiteral("style"), [&](const TMarkupBlock& Block) {
        TStyleSelectors rules;
        ParseStyleSheet(Block.Contents, SplitGroups, rules);
        // The parser counts from the start of the block, so its positions must be moved to count
        // from the start of the document. Block.Position counts from 1: a rule at 5 in a block at
        // Position 101 moves by 100 and ends at 105.
        const int shift = Block.Position - 1;
        const auto move = [shift](int& P) {
            // Zero or a negative value marks a position that was not set. Shifting it would turn
            // it into a plausible place in the text.
            if (P > 0)
                P += shift;
        };
        for (TStyleSelector& r : rules) {
            move(r.BlankStart);
            move(r.Start);
            move(r.StyleStart);
            move(r.StyleEnd);
            for (TCSSProperty& p : r.Properties) {
                move(p.PropertyNameStart);
                move(p.PropertyNameEnd);
                move(p.PropertyValueStart);
                move(p.PropertyValueEnd);
                move(p.PropertyValueAndSeparatorEnd);
            }
            // Every stored position has to be moved here, those of the properties and variables
            // included. A position field added to these records needs its own call, or it will be
            // wrong in documents with style blocks.
            for (TCSSVariable& v : r.Variables) {
                move(v.VarStart);
                move(v.VarEnd);
            }
            Selectors.push_back(std::move(r));
        }
    });
}

// Fills two parallel lists, CSSEntries and CSSKinds: first the rules, CSSRuleCount of them, then
// each variable followed directly by its uses. LoadCSSTree depends on that order. For a type that
// is neither markup nor a style sheet the lists stay empty.
void CSSReloadItems(const QString& Text, int DocType, bool SeparateGroups, bool ListReferences,
                    TExplorerItems& Items) {
    Items.CSSEntries.clear();
    Items.CSSKinds.clear();
    Items.CSSRuleCount = 0;
    TStyleSelectors rules;
    if (IsMarkupType(DocType))
        ParseStyleBlocksInDocument(Text, SeparateGroups, rules);
    else if (IsStyleSheetType(DocType))
        ParseStyleSheet(Text, SeparateGroups, rules);
    else
        return;
    TStyleSelectors variables;
    // The variables are gathered from the rules, so this must run before the rules are moved into
    // Items.
    GroupCssVariables(rules, ListReferences, variables);
    Items.CSSRuleCount = int(rules.size());
    Items.CSSEntries = std::move(rules);
    Items.CSSKinds.assign(Items.CSSEntries.size(), cekRule);
    for (TStyleSelector& v : variables) {
        // Variables and uses begin one position earlier than parsed, so the caret test of
        // LoadCSSTree also accepts a caret just before the entry. The rules keep their start.
        v.StyleStart -= 1;
        // The uses are taken out before the variable itself is moved into the list. They become
        // entries of their own, and the cleared SubStyles keeps them from being held twice.
        std::vector<TStyleSelector> uses = std::move(v.SubStyles);
        v.SubStyles.clear();
        Items.CSSEntries.push_back(std::move(v));
        Items.CSSKinds.push_back(cekVariable);
        for (TStyleSelector& u : uses) {
            u.StyleStart -= 1;
            u.SubStyles.clear();
            Items.CSSEntries.push_back(std::move(u));
            Items.CSSKinds.push_back(cekUse);
        }
    }
}

// Adds one node per entry with the entry's index as its custom data, and returns the node at the
// caret, or null if no entry holds it. Without Categorize the groups stay null, which puts rules
// and variables at the top level.
TMirrorNode* LoadCSSTree(TExplorerTreeBuilder& Builder, const TExplorerItems& Items,
                         bool Categorize, int Caret) {
    std::array<TMirrorNode*, 4> groups{};
    if (Categorize) {
        const char* const names[] = {"Elements", "Classes", "Identifiers", "Variables"};
        for (int i = 0; i < 4; ++i)
            groups[size_t(i)] = Builder.AddOrReuseNode(nullptr, QString::fromLatin1(names[i]), 0);
    }
    TMirrorNode* focused = nullptr;
    const auto atCaret = [Caret](const TStyleSelector& S) {
        // The end is exclusive: with StyleStart 10 and StyleEnd 20, carets 10 to 19 match and 20
        // does not.
        return Caret >= S.StyleStart && Caret < S.StyleEnd;
    };
    TMirrorNode* variable = nullptr;
    for (size_t i = 0; i < Items.CSSEntries.size(); ++i) {
        const TStyleSelector& s = Items.CSSEntries[i];
        const int image = s.SType + 2;
        TMirrorNode* node;
        const TCssEntryKind kind = Items.CSSKinds[i];
        if (kind == cekRule) {
            // SType picks one of the first three groups. The clamp keeps a value outside 0 to 2
            // from indexing the variables' group or running past the array; the image still
            // follows the unclamped value.
            TMirrorNode* parent = Categorize ? groups[size_t(std::clamp(s.SType, 0, 2))] : nullptr;
            node = Builder.AddOrReuseNode(parent, s.Name, image, -1, int(i));
        } else if (kind == cekUse) {
            // A use belongs under the variable that precedes it in the list. Without one there is
            // no parent to give it, so it is left out.
            if (!variable)
                continue;
            node = Builder.AddOrReuseNode(variable, s.Name, image, -1, int(i));
        } else {
            node =
                Builder.AddOrReuseNode(Categorize ? groups[3] : nullptr, s.Name, image, -1, int(i));
            variable = node;
        }
        // Later entries override earlier ones, so where ranges overlap the last match wins, for
        // instance a use of a variable over the rule that contains it.
        if (atCaret(s))
            focused = node;
    }
    return focused;
}

// ---- PHP ----------------------------------------------------------------------------------------

void PHPReloadItems(const QString& Text, int DocType, bool ListVariables, bool GroupVariables,
                    TExplorerItems& Items) {
    Items.PHPItems.clear();
    Items.PHPOccurrences.clear();
    if (DocType == 9)
        ParsePhpOutline(Text, ListVariables, GroupVariables, Items.PHPItems);
    // The records stay as long as the tree: without the room the list grew by (up to as much
    // again), which in a file of millions of lines is tens of megabytes.
    Items.PHPItems.shrink_to_fit();
    // Built even when the list is empty, and after the last change to it: the reach arrays are
    // parallel to PHPItems and must have the same length.
    Items.PHPReach.Build(Items.PHPItems);
}

// Resolves a node's custom data to its record. Numbers below the size of PHPItems index that list
// and the following ones index PHPOccurrences: with 10 items, 12 is occurrence 2. A negative or
// too large number gives null. The pointer goes into a vector, so it must not be kept across a
// reload or a new tree load.
const TPhpItem* PhpRecordOf(const TExplorerItems& Items, int CustomData) {
    if (CustomData < 0)
        return nullptr;
    if (size_t(CustomData) < Items.PHPItems.size())
        return &Items.PHPItems[size_t(CustomData)];
    const size_t k = size_t(CustomData) - Items.PHPItems.size();
    return k < Items.PHPOccurrences.size() ? &Items.PHPOccurrences[k] : nullptr;
}

void LoadPHPTree(TExplorerTreeBuilder& Builder, TExplorerItems& Items) {
    const char* const names[] = {"Includes",  "Requires",  "Classes",
                                 "Functions", "Variables", "Constants"};
    std::array<TMirrorNode*, 6> groups{};
    for (int i = 0; i < 6; ++i)
        groups[size_t(i)] = Builder.AddOrReuseNode(nullptr, QString::fromLatin1(names[i]), 0);
    // The occurrences are rebuilt along with the nodes that number them, so loading twice from the
    // same items does not pile them up.
    Items.PHPOccurrences.clear();
    TMirrorNode* lastClass = nullptr;
    // The class entries by name, with the extent of each: a member goes under the class it
    // names and whose body holds it (a class declared inside a method of another, such as an
    // anonymous one, lists its members before the rest of the outer class's).
    struct TClassEntry {
        TMirrorNode* Node;
        int Start, End;
    };
    QHash<QString, std::vector<TClassEntry>> classEntries;
    const auto classOf = [&classEntries, &lastClass](const TPhpItem& Member) {
        const auto found = classEntries.constFind(Member.ClassName);
        // A member naming a class not yet entered goes to the latest class. That is null before
        // the first class, and the caller then falls back to a group.
        if (found == classEntries.cend())
            return lastClass;
        // Searched from the newest entry back, so of two nested classes of the same name the inner
        // one, listed later, is tried first. If no body holds the member, the last class of that
        // name takes it.
        for (auto it = found->rbegin(); it != found->rend(); ++it)
            if (Member.Start >= it->Start && Member.Start < it->End)
                return it->Node;
        return found->back().Node;
    };
    const auto groupOf = [&groups](TPhpItemType Type) -> TMirrorNode* {
        switch (Type) {
        case pitInclude:
        case pitRequire:
        case pitClass:
        case pitFunction:
        case pitVariable:
            // The enumerator itself is the index, so these five values must keep the order of the
            // first five group names.
            return groups[size_t(Type)];
        case pitProperty:
        case pitConstant:
            return groups[5];
        default:
            // Words of the text have no group of their own: the top level.
            return nullptr;
        }
    };
    const int itemCount = int(Items.PHPItems.size());
    for (int i = 0; i < itemCount; ++i) {
        const TPhpItem& item = Items.PHPItems[size_t(i)];
        // Skipped records still use up their index. The nodes keep i, not a count of nodes, and so
        // keep pointing at the right record.
        if (item.Name.isEmpty() || item.ItemType == pitNamespaceDeclaration ||
            item.ItemType == pitFunctionAlias || item.ItemType == pitNamespaceOrClassAlias)
            continue;
        TMirrorNode* parent;
        if (item.ItemType == pitConstant && item.ClassName.isEmpty())
            parent = groups[5];
        else if (item.ClassName.isEmpty() || item.ItemType == pitClass)
            parent = groupOf(item.ItemType);
        else if (TMirrorNode* owner = classOf(item))
            parent = owner;
        else
            parent = groupOf(item.ItemType);
        // The image follows the item type, except that private and protected functions and
        // properties get images of their own.
        int image = int(item.ItemType) + 2;
        const bool hidden = item.ItemScope == pscPrivate || item.ItemScope == pscProtected;
        if (hidden && item.ItemType == pitFunction)
            image = 10;
        else if (hidden && item.ItemType == pitProperty)
            image = 11;
        TMirrorNode* node =
            Builder.AddOrReuseNode(parent, item.Name, image, item.isStatic ? 9 : -1, i);
        // A single occurrence would only repeat the variable's own entry. With two or more, each
        // gets a child numbered from 1, such as "$a (1)" and "$a (2)".
        if (item.ItemType == pitVariable && item.Occurrs.size() > 1) {
            for (size_t k = 0; k < item.Occurrs.size(); ++k) {
                const TPhpItem& o = item.Occurrs[k];
                // Pushed before the node is added, because the node's number is taken from the new
                // size. With 10 items the first occurrence gets 10 + 1 - 1 = 10, which PhpRecordOf
                // reads as occurrence 0.
                Items.PHPOccurrences.push_back(o);
                Builder.AddOrReuseNode(node, o.Name + QStringLiteral(" (%1)").arg(k + 1), 6, -1,
                                       itemCount + int(Items.PHPOccurrences.size()) - 1);
            }
        }
        if (item.ItemType == pitClass) {
            lastClass = node;
            // Entered after the class's own node exists, so classOf can find it for the members
            // that follow in the list. A class without a length counts as open to the end of the
            // text.
            classEntries[item.Name].push_back(
                {node, item.Start, item.Length > 0 ? item.Start + item.Length : INT_MAX});
        }
    }
}

// ---- JavaScript ---------------------------------------------------------------------------------

void JSReloadItems(const QString& Text, int DocType, const QString& FileName,
                   TExplorerItems& Items) {
    // Done before the type check, so a document without script leaves no records of the previous
    // one behind.
    DisposeJsItems(Items.JSItems);
    const bool markup = IsMarkupType(DocType);
    if (!markup && DocType != 4)
        return;
    int caret = 0;
    // With inference the functions carry their extent, which following the caret needs.
    ParseJsSource(Text, markup, caret, true, FileName, false, Items.JSItems);
}

namespace {

bool IsJsVariable(TJsItemType T) {
    return T == jitLocalVariable || T == jitGlobalVariable;
}

// Ancestors runs from the outermost item to the direct parent and is read backwards. The nearest
// function, method, class or variable decides; other types are passed over. A variable of a
// function that sits inside an object literal therefore gets 5, not 6.
int JsImage(const TJsItem& Item, const std::vector<const TJsItem*>& Ancestors) {
    switch (Item.ItemType) {
    case jitFunction:
    case jitMethod:
        return 3;
    case jitClass:
        return 4;
    case jitProperty:
        return 6;
    case jitLocalVariable:
    case jitGlobalVariable:
        // A variable inside a variable (an object literal's member) shows as a property.
        for (auto it = Ancestors.rbegin(); it != Ancestors.rend(); ++it) {
            const TJsItemType t = (*it)->ItemType;
            if (t == jitFunction || t == jitMethod || t == jitClass)
                return 5;
            if (IsJsVariable(t))
                return 6;
        }
        return 5;
    default:
        return int(Item.ItemType) + 2;
    }
}

} // namespace

// Flattens the nested JSItems into JSTreeItems in the order of the walk and numbers the nodes by
// that list. JSItems is disposed of at the end, so another load needs JSReloadItems first.
void LoadJSTree(TExplorerTreeBuilder& Builder, TExplorerItems& Items, bool Categorize,
                bool ListLocals) {
    DisposeJsItems(Items.JSTreeItems);
    std::array<TMirrorNode*, 5> groups{};
    if (Categorize) {
        const char* const names[] = {"Imports", "Classes", "Functions", "Variables", "Constants"};
        for (int i = 0; i < 5; ++i)
            groups[size_t(i)] = Builder.AddOrReuseNode(nullptr, QString::fromLatin1(names[i]), 0);
    }
    // Depth first, without recursion: (item list, next index, its entry, the items above).
    struct TFrame {
        const TPArrJsItems* List;
        size_t Next;
        TMirrorNode* Entry;
    };
    std::vector<TFrame> stack{{&Items.JSItems, 0, nullptr}};
    // Holds one item for each frame except the root's, namely the item whose children that frame
    // walks. This is why it may be empty when the last frame is popped.
    std::vector<const TJsItem*> ancestors;
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        if (frame.Next >= frame.List->size()) {
            stack.pop_back();
            if (!ancestors.empty())
                ancestors.pop_back();
            continue;
        }
        // Next is advanced before any child frame is pushed, so the walk resumes at the following
        // sibling. The push may also reallocate the stack, so frame must not be used after it.
        const TJsItem& item = *(*frame.List)[frame.Next++];
        // The children of a skipped item are skipped with it, since they are never pushed.
        if (item.ItemType == jitParameter || (item.ItemType == jitLocalVariable && !ListLocals))
            continue;
        TMirrorNode* parent = frame.Entry;
        // Grouping applies at any depth: a function nested in another goes to the functions' group
        // and not under the outer one. Items matching no test, such as methods and properties,
        // stay under their parent's entry.
        if (Categorize) {
            if (item.ItemType == jitExternal)
                parent = groups[0];
            else if (item.ItemType == jitClass)
                parent = groups[1];
            else if (item.ItemType == jitFunction)
                parent = groups[2];
            else if (item.ItemType == jitGlobalVariable && !item.IsConst)
                parent = groups[3];
            else if (IsJsVariable(item.ItemType) && item.IsConst)
                parent = groups[4];
        }
        // An item whose name is just the keyword shows its text instead, which tells several such
        // entries apart.
        const QString text = item.Name == QLatin1String("function") ? item.Text : item.Name;
        AppendJsItem(Items.JSTreeItems, item);
        TMirrorNode* node = Builder.AddOrReuseNode(parent, text, JsImage(item, ancestors), -1,
                                                   int(Items.JSTreeItems.size()) - 1);
        if (!item.Childs.empty()) {
            ancestors.push_back(&item);
            stack.push_back({&item.Childs, 0, node});
        }
    }
    DisposeJsItems(Items.JSItems);
}

// ---- HTML ---------------------------------------------------------------------------------------

void HTMLReloadItems(const QString& Text, int DocType, TExplorerItems& Items) {
    Items.HtmlItems.clear();
    // Type 21 is a markup type too, so it has to be tested first or the template-skipping parser
    // would never run for it.
    if (DocType == 21)
        ParseHtmlItemsSkipTemplates(Text, Items.HtmlItems);
    else if (IsMarkupType(DocType))
        ParseHtmlItems(Text, false, Items.HtmlItems);
}

// Adds nodes straight to Root instead of through a builder, so no earlier entry is reused here.
// Group nodes are given no custom data.
void LoadHTMLTree(TMirrorNode* Root, const TExplorerItems& Items) {
    const char* const names[] = {"Images", "Hyperlinks", "Style Sheets", "Scripts",
                                 "IDs",    "Classes",    "Form Elements"};
    std::array<TMirrorNode*, 7> groups{};
    for (int i = 0; i < 7; ++i)
        groups[size_t(i)] = Root->AddChild(QString::fromLatin1(names[i]), 0);
    TMirrorNode* form = nullptr;
    for (size_t i = 0; i < Items.HtmlItems.size(); ++i) {
        const THtmlItem& item = Items.HtmlItems[i];
        const int type = int(item.ItemType);
        TMirrorNode* parent;
        // Types up to hltForm index the groups directly and must stay within the seven names.
        // Types from there to hltFormImage are form controls, which go under the latest form in
        // the list, or under Root if no form came before. Higher types get no node.
        if (type <= int(hltForm))
            parent = groups[size_t(type)];
        else if (type <= int(hltFormImage))
            parent = form ? form : Root;
        else
            continue;
        TMirrorNode* node = parent->AddChild(item.Text, type + 2);
        node->Info.CustomData = int(i);
        if (item.ItemType == hltForm)
            form = node;
    }
}

// ---- Markdown -----------------------------------------------------------------------------------

void MarkdownReloadItems(const QString& Text, TExplorerItems& Items) {
    ParseMarkdownHeadings(Text, Items.MdItems);
}

TMirrorNode* LoadMarkdownTree(TExplorerTreeBuilder& Builder, const TExplorerItems& Items,
                              int Caret) {
    // Slot l - 1 holds the latest heading of level l that can still take children.
    std::array<TMirrorNode*, 6> chain{};
    TMirrorNode* focused = nullptr;
    const TMdHeadings& headings = Items.MdItems;
    for (size_t i = 0; i < headings.size(); ++i) {
        const TMdHeading& h = headings[i];
        const int level = std::clamp(h.Level, 1, 6);
        TMirrorNode* parent = nullptr;
        // The nearest shallower heading is the parent, so skipped levels do no harm: in the
        // sequence 1, 3, 2 both the level 3 and the level 2 heading go under the level 1 heading.
        for (int l = level - 1; l >= 1 && !parent; --l)
            parent = chain[size_t(l - 1)];
        TMirrorNode* node = Builder.AddOrReuseNode(parent, h.Text, 2, -1, int(i));
        chain[size_t(level - 1)] = node;
        // A new heading ends the deeper sections before it. Without this a later level 4 heading
        // could land under a level 3 heading of the previous section.
        for (int l = level; l < 6; ++l)
            chain[size_t(l)] = nullptr;
        // A section runs up to the start of the next heading, the last one to the end of the text.
        // With headings at 0, 40 and 90 a caret at 50 selects the second; a caret before the first
        // heading selects none.
        if (h.Start <= Caret && (i + 1 == headings.size() || headings[i + 1].Start > Caret))
            focused = node;
    }
    return focused;
}

// ---- sorting and following the caret ------------------------------------------------------------

void SortMirrorTree(TMirrorNode* Root, bool Php) {
    // An explicit stack replaces recursion, so the depth of the tree does not matter. The order in
    // which nodes are visited is irrelevant, as each child list is sorted on its own.
    std::vector<TMirrorNode*> stack{Root};
    while (!stack.empty()) {
        TMirrorNode* n = stack.back();
        stack.pop_back();
        if (n->ChildCount() > 1) {
            std::vector<TMirrorNode*> children;
            for (int i = 0; i < n->ChildCount(); ++i)
                children.push_back(n->Child(i));
            MergeSortNodes(children, [n, Root, Php](const TMirrorNode* A, const TMirrorNode* B) {
                return CompareExplorerNodes(n->Info, n == Root, A->Info, B->Info, Php);
            });
            // Index() still gives the old place here, so order lists old places in their new
            // sequence: C, A, B sorted to A, B, C gives 1, 2, 0. It must be complete before
            // PermuteChildren changes the indexes.
            std::vector<int> order;
            for (const TMirrorNode* c : children)
                order.push_back(c->Index());
            n->PermuteChildren(order);
        }
        for (int i = 0; i < n->ChildCount(); ++i)
            stack.push_back(n->Child(i));
    }
}

// Stores running maxima for each item: the furthest start of the functions up to it and the
// furthest end of the named ones. Neither array ever decreases, which is what permits the binary
// search and the early stop in FindPhpFunctionAt. Items before the first function hold INT_MIN.
void TPhpFunctionReach::Build(const TPhpItems& Items) {
    Start.resize(Items.size());
    End.resize(Items.size());
    int start = INT_MIN;
    int end = INT_MIN;
    for (size_t i = 0; i < Items.size(); ++i) {
        const TPhpItem& item = Items[i];
        if (item.ItemType == pitFunction) {
            start = std::max(start, item.Start);
            // A closure has no entry of its own: the named function around it is the one shown.
            if (!item.Name.isEmpty())
                end = std::max(end, item.Start + item.Length);
        }
        Start[i] = start;
        End[i] = end;
    }
}

// Reach must have been built from these same Items. For functions at 10 to 100 and 30 to 50,
// position 60 starts at the second, rejects it because it ends at 50, and returns the first.
// Position 150 stops at once, as the furthest end is 100.
int FindPhpFunctionAt(const TPhpItems& Items, const TPhpFunctionReach& Reach, int APos) {
    // The items looked at end before the first function that starts past APos + 1: the first
    // whose furthest function start so far is past it.
    const auto past = std::upper_bound(Reach.Start.begin(), Reach.Start.end(), APos + 1);
    // The last of them that is a named function reaching APos; none is left once no function
    // so far reaches it.
    for (auto i = past - Reach.Start.begin() - 1; i >= 0 && Reach.End[size_t(i)] >= APos; --i) {
        const TPhpItem& item = Items[size_t(i)];
        if (item.ItemType == pitFunction && !item.Name.isEmpty() &&
            item.Start + item.Length >= APos)
            return int(i);
    }
    return -1;
}

// Builds the reach anew on every call, a pass over all the items. For repeated searches in an
// unchanged list the overload taking a prepared reach is cheaper.
int FindPhpFunctionAt(const TPhpItems& Items, int APos) {
    TPhpFunctionReach reach;
    reach.Build(Items);
    return FindPhpFunctionAt(Items, reach, APos);
}

// Returns the index of the innermost function, method or class around APos, or -1. A single pass
// keeps, per code level, the index of the latest item that seems to contain the position;
// references and levels outside 0 to 20 are ignored.
int FindJsFunctionAt(const TPArrJsItems& Items, int APos) {
    constexpr int Levels = 21;
    std::array<int, Levels> chain;
    chain.fill(-1);
    int deepest = -1;
    int lastStart = 0;
    for (size_t i = 0; i < Items.size(); ++i) {
        const TJsItem& item = *Items[i];
        if (item.IsRef || item.CodeLevel < 0 || item.CodeLevel >= Levels)
            continue;
        const bool function =
            item.ItemType == jitFunction || item.ItemType == jitMethod || item.ItemType == jitClass;
        // A length of 0 means the end is unknown, so the item counts as reaching the caret until a
        // later item shows that it has ended.
        const bool contains =
            item.Start <= APos + 1 && (item.Length == 0 || item.Start + item.Length >= APos);
        // Only items that start after the last recorded one can change the result. Of two with the
        // same start the first recorded stays.
        if (item.Start <= lastStart)
            continue;
        const int level = item.CodeLevel;
        if (function && contains) {
            chain[size_t(level)] = int(i);
            // What was recorded deeper started before this item and is not around it.
            for (int l = level + 1; l <= deepest; ++l)
                chain[size_t(l)] = -1;
            deepest = level;
            lastStart = item.Start;
            continue;
        }
        // An item that starts beyond the caret says nothing about what surrounds it.
        if (item.Start > APos + 1)
            continue;
        // An item that starts between the caret and what is recorded: the recorded items at its
        // level and deeper that started before it have ended.
        int lowest = -1;
        // For example, a function of unknown length at level 1 starting at 10 is dropped when a
        // variable at level 1 starts at 50 and the caret is at 80. What is recorded at level 0
        // stays.
        for (int l = deepest; l >= level && l >= 0; --l) {
            if (chain[size_t(l)] >= 0 && Items[size_t(chain[size_t(l)])]->Start < item.Start) {
                chain[size_t(l)] = -1;
                lowest = l;
            }
        }
        if (lowest >= 0)
            deepest = lowest - 1;
    }
    // Levels may have gaps, so the search goes outwards from the deepest to the first one filled.
    for (int l = deepest; l >= 0; --l)
        if (chain[size_t(l)] >= 0)
            return chain[size_t(l)];
    return -1;
}
