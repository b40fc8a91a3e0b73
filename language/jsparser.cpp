/*
 * Turns JavaScript text, or the script elements of an HTML page, into a tree of TJsItem records in
 * one forward scan. ParseJsSource sets up a TParser, whose Run chooses HtmlScan or ScriptScan;
 * ScriptScan jumps from token to token and hands each to a rule or event that pushes to or cuts
 * the construct stack. AddItem reads that stack to settle the scope of a name, and uses the node
 * table with its two name indexes to find an item that is there already. Positions are 1-based, so
 * the character at FPos is FSrc[FPos - 1], and node or stack indexes of -1 mean the top level or
 * none. References stay in the tree during the scan and are taken out at its end unless the caller
 * keeps them.
 */
#include "language/jsparser.h"

#include "language/codeislands.h"
#include "language/jsparserstate.h"
#include "language/jsxparser.h"
#include "language/markuptags.h"

#include <QFileInfo>

// The scan, the construct stack and the insertion of items; the statement rules are in
// jsparserrules.cpp.

namespace {

bool ScanJsxElement(const QString& Text, int& Pos) {
    return TJsxParser::CheckJsxFullTagString(Text, Pos);
}

} // namespace

TJsScanHooks::TJsScanHooks()
    : SkipCodeIsland(&::SkipCodeIsland), CheckJsxFullTagString(&ScanJsxElement) {}

namespace JsParse {

// Has neither "$" nor "-", so SkipWord stops before them; "function$" gives a word of 8
// characters, and the delimiter test in ScriptScan then refuses it as a keyword.
const TTextCharSet& WordChars() {
    static const TTextCharSet set =
        TTextCharSet("_").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    return set;
}

const TTextCharSet& DelimiterChars() {
    static const TTextCharSet set("\t\n\r \"#'()*+,./:;=[]`{|}");
    return set;
}

const TTextCharSet& NameChars() {
    static const TTextCharSet set =
        TTextCharSet("$-_").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    return set;
}

const TTextCharSet& DottedNameChars() {
    static const TTextCharSet set =
        TTextCharSet("#$-_.").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    return set;
}

const TTextCharSet& BlankChars() {
    static const TTextCharSet set("\t\n\r ");
    return set;
}

namespace {

bool IsReservedWord(const QString& Lower) {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        const QString list = QStringLiteral(
            "abstract#boolean#break#byte#case#catch#char#class#const#continue#debugger#default#"
            "delete#do#double#else#enum#export#extends#false#final#finally#float#for#function#"
            "goto#if#implements#import#in#instanceof#int#interface#long#native#new#null#package#"
            "private#protected#public#return#short#static#super#switch#synchronized#this#throw#"
            "throws#transient#true#try#typeof#var#void#volatile#while#with");
        for (const QString& w : list.split(u'#'))
            set.insert(w);
        return set;
    }();
    return words.contains(Lower);
}

// As the first part of a name these are refused by AddItem unless AllowReserved is set. The
// comparison is made in lower case, so "Date" is refused as well as "date".
bool IsBuiltInObjectName(const QString& Lower) {
    static const QSet<QString> names{
        QStringLiteral("array"),    QStringLiteral("body"),      QStringLiteral("boolean"),
        QStringLiteral("date"),     QStringLiteral("document"),  QStringLiteral("event"),
        QStringLiteral("function"), QStringLiteral("history"),   QStringLiteral("location"),
        QStringLiteral("math"),     QStringLiteral("navigator"), QStringLiteral("number"),
        QStringLiteral("object"),   QStringLiteral("option"),    QStringLiteral("regexp"),
        QStringLiteral("screen"),   QStringLiteral("string"),    QStringLiteral("style"),
        QStringLiteral("text"),     QStringLiteral("window")};
    return names.contains(Lower);
}

// Every part of a name must balance its quotes, parentheses and brackets.
bool IsBalancedPart(QStringView Part) {
    // Only the totals count. AddItem splits names at dots, so "f('a.b')" arrives as "f('a" and
    // "b')", each with one quote, and the name is refused.
    int dq = 0, sq = 0, paren = 0, bracket = 0;
    for (QChar c : Part) {
        switch (c.unicode()) {
        case u'"':
            ++dq;
            break;
        case u'\'':
            ++sq;
            break;
        case u'(':
            ++paren;
            break;
        case u')':
            --paren;
            break;
        case u'[':
            ++bracket;
            break;
        case u']':
            --bracket;
            break;
        default:
            break;
        }
    }
    return dq % 2 == 0 && sq % 2 == 0 && paren == 0 && bracket == 0;
}

bool IsAsciiLetter(QChar C) {
    const char16_t c = C.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsVariableKind(TJsItemType Kind) {
    return Kind == jitLocalVariable || Kind == jitGlobalVariable;
}

// Whether an existing item of kind Existing stands for a new part of kind New.
bool IsCompatible(TJsItemType New, TJsItemType Existing) {
    if (New == Existing)
        return true;
    switch (New) {
    case jitGlobalVariable:
        if (Existing == jitLocalVariable || Existing == jitParameter)
            return true;
        break;
    case jitLocalVariable:
        if (Existing == jitGlobalVariable)
            return true;
        break;
    case jitMethod:
        return Existing == jitProperty;
    case jitProperty:
        return Existing == jitMethod;
    default:
        break;
    }
    if (IsVariableKind(New) || New == jitParameter)
        return Existing == jitFunction || Existing == jitMethod || Existing == jitClass;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The construct stack.

void TParser::Push(TConstruct Kind, int Node) {
    // Each entry carries summaries of the stack up to itself, so the queries below read one entry
    // instead of searching. They depend only on the entry and those under it, which is why
    // CutStack can drop the top without repairing the rest. For function, brace, context the last
    // entry gets Braces 1, TopConstruct 1, Context 2, FuncOrClass 0 and Brace 1.
    const int i = int(FStack.size());
    TStackEntry e;
    e.Kind = Kind;
    e.Node = Node;
    const TStackEntry* below = i > 0 ? &FStack.back() : nullptr;
    e.Braces = (below ? below->Braces : 0) + (Kind == csBrace ? 1 : 0);
    e.TopConstruct = Kind != csContext ? i : (below ? below->TopConstruct : -1);
    e.Context = Kind == csContext ? i : (below ? below->Context : -1);
    e.FuncOrClass = (Kind == csFunction || Kind == csClass) ? i : (below ? below->FuncOrClass : -1);
    e.Brace = Kind == csBrace ? i : (below ? below->Brace : -1);
    // Where a ")" looks for its "(": contexts, declaration lists and object literals are looked
    // through, everything else is a barrier.
    e.ParenStop = (Kind != csContext && Kind != csDeclList && Kind != csObjectLiteral)
                      ? i
                      : (below ? below->ParenStop : -1);
    // The pointer below refers into FStack and is invalid from here on, as the array may move.
    FStack.push_back(std::move(e));
    SyncCommaToken();
    if (Kind == csBrace) {
        ++FCodeLevel;
        // The innermost template substitution counts the braces opened in it, so that the "}"
        // ending it can be told from theirs.
        if (!FTemplates.empty())
            ++FTemplates.back();
    }
}

void TParser::CutStack(int NewSize) {
    // A NewSize beyond the stack cuts nothing, which EventComma relies on; a negative one empties
    // it.
    if (NewSize < int(FStack.size()))
        FStack.resize(std::max(NewSize, 0));
    SyncCommaToken();
}

// "," is a token of the scan exactly while the innermost open construct is a declaration list
// or an object literal, also when one comes back on top after a call, a function body or an
// inner object literal closed inside it.
void TParser::SyncCommaToken() {
    const TConstruct top = TopConstructKind();
    FCommaToken = top == csDeclList || top == csObjectLiteral;
}

int TParser::TopConstruct() const {
    return FStack.empty() ? -1 : FStack.back().TopConstruct;
}

TConstruct TParser::TopConstructKind() const {
    const int t = TopConstruct();
    return t < 0 ? csNone : FStack[t].Kind;
}

int TParser::InnermostFuncOrClass() const {
    return FStack.empty() ? -1 : FStack.back().FuncOrClass;
}

bool TParser::InClassBody() const {
    const int f = InnermostFuncOrClass();
    return f >= 0 && FStack[f].Kind == csClass;
}

// Directly in the braces of a class body, where its fields and methods are declared: not in a
// method, a static block or a field's value.
bool TParser::AtClassBodyLevel() const {
    if (FStack.empty())
        return false;
    const TStackEntry& top = FStack.back();
    const int f = top.FuncOrClass;
    // The class entry counts the braces below it, so its body has exactly one more, and a static
    // block inside has two more. A context on top fails the csBrace test.
    return f >= 0 && FStack[f].Kind == csClass && top.Kind == csBrace &&
           top.Braces == FStack[f].Braces + 1;
}

// A statement end closes a declaration list, and a function or class that has no open body on top;
// a brace or parenthesis stays and loses only the contexts above it. Brace, list, context is cut
// to the brace; function, brace, context to function, brace.
void TParser::EventSemicolon() {
    const int t = TopConstruct();
    if (t < 0) {
        CutStack(0);
        return;
    }
    const TConstruct kind = FStack[t].Kind;
    if (kind == csFunction || kind == csClass || kind == csDeclList)
        CutStack(t);
    else
        CutStack(t + 1);
}

void TParser::EventComma() {
    const int t = TopConstruct();
    if (t < 0)
        return;
    // In an object literal the entry directly above it outlives the comma; whatever lies higher
    // goes.
    CutStack(FStack[t].Kind == csObjectLiteral ? t + 2 : t + 1);
}

void TParser::EventCloseBrace() {
    if (!FTemplates.empty())
        --FTemplates.back();
    // A "}" closes the innermost open brace and all that was left open above it; a stray one
    // empties the stack. Below, e is the construct around that brace. With function, context,
    // brace the cut takes the function too, since its body is its end; with a plain block only the
    // block goes and the entries up to e stay.
    const int b = FStack.empty() ? -1 : FStack.back().Brace;
    if (b < 0) {
        CutStack(0);
    } else {
        if (FInObjectLiteral && b + 1 < int(FStack.size()) && FStack[b + 1].Kind == csObjectLiteral)
            FInObjectLiteral = false;
        const int e = b > 0 ? FStack[b - 1].TopConstruct : -1;
        // The context entries between e and the brace are the items whose body this brace
        // closes.
        if (FInferTypes)
            for (int i = e + 1; i < b; ++i)
                if (FStack[i].Kind == csContext && FStack[i].Node >= 0)
                    ExtendLength(FStack[i].Node, FPos);
        if (e >= 0 && (FStack[e].Kind == csFunction || FStack[e].Kind == csClass))
            CutStack(e);
        else
            CutStack(e + 1);
    }
    if (FCodeLevel > 0)
        --FCodeLevel;
}

void TParser::EventCloseParen() {
    if (!FStack.empty()) {
        // A declaration list left open above the parenthesis goes with it. With an unclosed brace
        // in between, ParenStop is that brace and the ")" is ignored.
        const int j = FStack.back().ParenStop;
        if (j >= 0 && FStack[j].Kind == csParen)
            CutStack(j);
    }
}

// The item whose body ends at Pos reaches to it, and so do the items below it (parameters,
// locals, members) that have no extent of their own yet. An item that has one (a nested
// function, closed before) keeps it, and so do the items below it: each item is measured once,
// however deep the nesting.
void TParser::ExtendLength(int Node, int Pos) {
    TJsItem* root = FNodes[Node].Item;
    // An extent that reaches Pos already is kept: with Start 10 and Length 20 the last position is
    // 29. For Pos 40 the Length becomes 31.
    if (root->Start + root->Length - 1 >= Pos)
        return;
    root->Length = Pos - root->Start + 1;
    std::vector<TJsItem*> todo;
    for (const PTJsItem& child : root->Childs)
        todo.push_back(child.get());
    while (!todo.empty()) {
        TJsItem* item = todo.back();
        todo.pop_back();
        if (item->Length > 0 || item->Start > Pos)
            continue;
        item->Length = Pos - item->Start + 1;
        for (const PTJsItem& child : item->Childs)
            todo.push_back(child.get());
    }
}

// A function or object still open where its script ends (a document being typed) reaches to
// that end, innermost first, so completion sees the caret inside it.
void TParser::ExtendOpenContexts(int Pos) {
    if (!FInferTypes)
        return;
    for (auto it = FStack.rbegin(); it != FStack.rend(); ++it)
        if (it->Kind == csContext && it->Node >= 0)
            ExtendLength(it->Node, Pos);
}

// ---------------------------------------------------------------------------------------------
// Items: the node table behind the tree, and the name indexes of the lookups.

TJsItem* TParser::NodeItem(int Node) const {
    return Node >= 0 ? FNodes[Node].Item : nullptr;
}

TPArrJsItems& TParser::ChildList(int Node) {
    return Node >= 0 ? FNodes[Node].Item->Childs : *FItems;
}

// The keys are built from the current name and parents, so a node must be unindexed before its
// Name or a parent link changes and indexed again after; otherwise UnindexNode looks under the
// wrong key and a stale entry remains.
void TParser::IndexNode(int Node) {
    const TNode& n = FNodes[Node];
    FByParent[TNameKey{n.Parent, n.Item->Name}].push_back(Node);
    if (n.Parent >= 0)
        FByGrandParent[TNameKey{FNodes[n.Parent].Parent, n.Item->Name}].push_back(Node);
}

void TParser::UnindexNode(int Node) {
    const TNode& n = FNodes[Node];
    auto drop = [Node](std::unordered_map<TNameKey, std::vector<int>, TNameKeyHash>& Map,
                       const TNameKey& Key) {
        auto it = Map.find(Key);
        if (it == Map.end())
            return;
        std::vector<int>& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), Node), v.end());
        if (v.empty())
            Map.erase(it);
    };
    drop(FByParent, TNameKey{n.Parent, n.Item->Name});
    if (n.Parent >= 0)
        drop(FByGrandParent, TNameKey{FNodes[n.Parent].Parent, n.Item->Name});
}

int TParser::NewNode(TJsItem* Item, int Parent) {
    // Seq rises with each node and new items are appended to their lists, so comparing Seq gives
    // list order.
    FNodes.push_back(TNode{Item, Parent, FNextSeq++});
    const int node = int(FNodes.size()) - 1;
    IndexNode(node);
    return node;
}

// The best match for Name among the children of Owner (level 0) or, with Below, their children
// (level 1), in list order: the first child that matches, else the first grandchild under the
// first child that has one.
int TParser::FindInList(int Owner, const QString& Name, TJsItemType Kind, bool Below) const {
    int best = -1;
    if (auto it = FByParent.find(TNameKey{Owner, Name}); it != FByParent.end())
        for (int node : it->second)
            if (IsCompatible(Kind, FNodes[node].Item->ItemType) &&
                (best < 0 || FNodes[node].Seq < FNodes[best].Seq))
                best = node;
    if (best >= 0 || !Below)
        return best;
    if (auto it = FByGrandParent.find(TNameKey{Owner, Name}); it != FByGrandParent.end())
        for (int node : it->second) {
            if (!IsCompatible(Kind, FNodes[node].Item->ItemType))
                continue;
            if (best < 0)
                best = node;
            else {
                // Grandchildren are ranked by their parent first: one with Seq 9 under a parent
                // with Seq 3 comes before one with Seq 6 under a parent with Seq 5.
                const int pa = FNodes[FNodes[node].Parent].Seq;
                const int pb = FNodes[FNodes[best].Parent].Seq;
                if (pa < pb || (pa == pb && FNodes[node].Seq < FNodes[best].Seq))
                    best = node;
            }
        }
    return best;
}

// Moves the children of From (a reference being replaced) to To.
void TParser::TakeOverChildren(int From, int To) {
    TJsItem* from = FNodes[From].Item;
    TJsItem* to = FNodes[To].Item;
    for (const PTJsItem& child : from->Childs) {
        const int c = FNodeOf.at(child.get());
        // The second index files a grandchild under its parent's parent, which changes here, so it
        // has to leave before the child is moved. Deeper levels are untouched because no key
        // reaches further up than two steps. The records do not move in memory, so FNodeOf stays
        // right.
        for (const PTJsItem& grand : child->Childs)
            UnindexNode(FNodeOf.at(grand.get()));
        UnindexNode(c);
        FNodes[c].Parent = To;
        IndexNode(c);
        for (const PTJsItem& grand : child->Childs)
            IndexNode(FNodeOf.at(grand.get()));
    }
    for (PTJsItem& child : from->Childs)
        to->Childs.push_back(std::move(child));
    from->Childs.clear();
}

// A reference replaced by its declaration is marked dead and leaves its list at once, so it
// holds no place under the limits of the list; it is kept alive until the parse ends.
void TParser::MarkRemoved(int Node) {
    // Comes first, since the index key is made from the name overwritten next.
    UnindexNode(Node);
    TJsItem* item = FNodes[Node].Item;
    item->Name = QString::fromUtf16(JsRemovedName);
    item->Text = QString::fromUtf16(JsRemovedText);
    TPArrJsItems& list = ChildList(FNodes[Node].Parent);
    const auto it = std::find_if(list.begin(), list.end(),
                                 [item](const PTJsItem& p) { return p.get() == item; });
    if (it != list.end()) {
        // The node table and open context entries can still point at the record, so it must not be
        // freed here.
        FRemoved.push_back(std::move(*it));
        list.erase(it);
    }
}

// The scope rule: the context item a first part belongs to (-1: the top level), or false when
// the declaration lies deeper below it than the rule allows.
bool TParser::ScopeParent(TJsItemType Kind, int& Parent) const {
    Parent = -1;
    const bool member = Kind == jitProperty || Kind == jitMethod;
    const int limit = member ? 1 : 10;
    if (FStack.empty())
        return true;
    const TStackEntry& top = FStack.back();
    const int c = top.Context;
    // Counts the braces opened since the innermost context. With function, context, brace a
    // "this.x" in the body crosses 1 and passes; inside a further block it crosses 2 and, as a
    // member, is refused, while other kinds may cross up to 10.
    const int crossed = top.Braces - (c >= 0 ? FStack[c].Braces : 0);
    if (crossed > limit)
        return false;
    if (c < 0)
        return true;
    Parent = FStack[c].Node;
    if (!member)
        return true;
    // A member declared in a function may belong to the object or class around it: the walk
    // goes on below the context, counting. Beyond a handful of entries nothing can match.
    int braces = 0, functions = 0, literals = 0, lists = 0;
    int seenContext = -1;
    // For "this.x" in a class method the walk starts under the method's context, passes the
    // method's function and the class body brace, notes the class context and reaches csClass with
    // functions 1 and braces 1, so the class becomes the parent. A method in an object literal
    // ends at the object's context, with one function, one literal and one brace passed.
    for (int i = c - 1, steps = 0; i >= 0 && steps < 64; --i, ++steps) {
        const TStackEntry& e = FStack[i];
        switch (e.Kind) {
        case csBrace:
            ++braces;
            break;
        case csFunction:
            ++functions;
            break;
        case csDeclList:
            ++lists;
            break;
        case csObjectLiteral:
            ++literals;
            break;
        case csClass:
            if (functions == 0 && braces < 3)
                return true;
            if (functions == 1 && braces < 3 && lists == 0 && seenContext >= 0)
                Parent = FStack[seenContext].Node;
            return true;
        case csContext:
            if (functions == 1) {
                if (literals == 1 && braces == 1 && lists == 0) {
                    Parent = e.Node;
                    return true;
                }
                seenContext = i;
            }
            break;
        default:
            break;
        }
        if (functions > 1 || braces >= 3)
            break;
    }
    return true;
}

// The variable-kind rule.
TJsItemType TParser::VariableKind(const QString& Name, bool Declaration) const {
    const int f = InnermostFuncOrClass();
    const TConstruct top = TopConstructKind();
    if (f >= 0) {
        if (top == csDeclList)
            return jitLocalVariable;
        // Locals belongs to the innermost function or class only, so a name declared in an outer
        // function and merely used here comes out as jitGlobalVariable; AddItem can still find the
        // outer symbol by walking up the owners.
        const std::vector<QString>& locals = FStack[f].Locals;
        if (std::find(locals.begin(), locals.end(), Name) != locals.end())
            return jitLocalVariable;
    }
    // Members of an object literal are its properties, also at the top level.
    if (Declaration && top == csObjectLiteral)
        return jitProperty;
    return jitGlobalVariable;
}

void TParser::ResetItem() {
    // FItem is the draft that is filled in before AddItem; resetting it keeps the text or type of
    // the previous symbol out of the next.
    FItem = TJsItem();
    FItem.ItemType = jitGlobalVariable;
    FItem.Start = 1;
}

// Adds the symbol described by FItem, one item per dotted part, and returns the item of the last
// part, or null when the name is refused or a list is full. Parts made before a refusal stay in
// the tree. "a.b.c" of kind jitFunction gives a global variable a, a property b and a method c.
TJsItem* TParser::AddItem(const TAddOptions& Options) {
    if (FItem.ItemType == jitExternal) {
        if (!FItems->empty()) {
            const TJsItem& last = *FItems->back();
            if (last.ItemType == jitExternal && last.Name == FItem.Name && last.Text == FItem.Text)
                return FItems->back().get();
        }
        if (FItems->size() >= MaxTopLevelItems)
            return nullptr;
        auto item = std::make_unique<TJsItem>(FItem.WithoutChilds());
        item->FilePath = FFileName;
        item->CodeLevel = FCodeLevel;
        TJsItem* raw = item.get();
        FItems->push_back(std::move(item));
        FNodeOf.emplace(raw, NewNode(raw, -1));
        return raw;
    }

    // The name without leading and trailing dots, split into its parts.
    const QString& full = FItem.Name;
    qsizetype first = 0, last = full.size();
    while (first < last && full[first] == u'.')
        ++first;
    while (last > first && full[last - 1] == u'.')
        --last;
    if (first == last)
        return nullptr;
    const QStringView name = QStringView(full).mid(first, last - first);
    // A class's private member keeps its "#".
    if (!(name[0] == u'$' || name[0] == u'_' || name[0] == u'#' || IsAsciiLetter(name[0])))
        return nullptr;
    QList<QStringView> parts = name.split(u'.');
    // "Foo.prototype" alone speaks of Foo; in the middle of a name the word is kept and handled in
    // the loop.
    if (parts.size() > 1 && parts.back() == u"prototype")
        parts.removeLast();
    for (QStringView part : parts)
        if (part.isEmpty() || !IsBalancedPart(part))
            return nullptr;
    // Only the first part is checked: "x.default" is allowed, "default.x" is not. "this" is a
    // reserved word too and needs its exception.
    if (!Options.AllowReserved && parts.front() != u"this") {
        const QString lower = parts.front().toString().toLower();
        if (IsReservedWord(lower) || lower[0].isDigit() || IsBuiltInObjectName(lower))
            return nullptr;
    }

    TJsItemType kind = FItem.ItemType;
    const int n = int(parts.size());
    int offset = int(first);
    bool scoped = false;
    int parent = -1;
    int result = -1;
    for (int i = 0; i < n; ++i) {
        const QStringView part = parts[i];
        const int partStart = FItem.Start + offset;
        // Advanced before any part is skipped, so positions stay right after "this". For ".a.bc"
        // starting at 10, first is 1: a gets 11, offset becomes 3 and bc gets 13.
        offset += int(part.size()) + 1;
        // Neither word becomes an item; it changes the kind of what follows. In
        // "Foo.prototype.bar" of kind jitFunction, bar is thereby a method of Foo.
        if ((i == 0 && part == u"this") || part == u"prototype") {
            if (IsVariableKind(kind))
                kind = jitProperty;
            else if (kind == jitFunction)
                kind = jitMethod;
            continue;
        }
        const bool isLast = i == n - 1;
        TJsItemType partKind = kind;
        if (n > 1) {
            if (i == 0) {
                if (kind == jitFunction || kind == jitClass || kind == jitProperty ||
                    kind == jitMethod)
                    partKind = jitGlobalVariable;
            } else if (!isLast) {
                if (kind == jitFunction || kind == jitMethod || kind == jitClass ||
                    kind == jitGlobalVariable)
                    partKind = jitProperty;
            } else {
                if (kind == jitGlobalVariable)
                    partKind = jitProperty;
                else if (kind == jitFunction)
                    partKind = jitMethod;
            }
        }
        const QString partName = part.toString();
        const bool firstPart = !scoped;
        if (firstPart) {
            scoped = true;
            // Asked once, for the first real part; nothing has been added yet, so a refusal leaves
            // the tree unchanged.
            if (!ScopeParent(partKind, parent))
                return nullptr;
            // A class takes its parameter list from its constructor.
            if (isLast && partKind == jitMethod && partName == u"constructor" &&
                !FItem.Text.endsWith(u"()") && parent >= 0) {
                TJsItem* cls = FNodes[parent].Item;
                if (cls->ItemType == jitClass && cls->Text.endsWith(u"()")) {
                    QString params, clsName;
                    SplitCallText(cls->Text, params, clsName);
                    // The 11 characters cut off are "constructor": with "constructor(a, b)" and a
                    // class text "Foo()" the class shows "Foo(a, b)".
                    cls->Text = (clsName + FItem.Text.mid(11)).trimmed();
                }
            }
        }

        // Is the part there already?
        int found = -1;
        // A part called "function" of these kinds is not looked up, so each one gets its own item
        // instead of merging with another.
        const bool anonymous =
            partName == u"function" &&
            (partKind == jitFunction || partKind == jitGlobalVariable || partKind == jitMethod);
        // Global variables are kept at the top level even when first seen deep inside a function.
        const int placeParent = partKind == jitGlobalVariable ? -1 : parent;
        if (!anonymous) {
            if (!firstPart) {
                found = FindInList(parent, partName, partKind, true);
            } else if (Options.Declares) {
                // A declaration names a new symbol of its own scope; an enclosing scope's
                // symbol of the same name is another one.
                found = FindInList(placeParent, partName, partKind, false);
            } else {
                // A use looks outwards, from the context through the items around it. For a member
                // with a context the search ends there; a global variable, or a name with no
                // context, goes on to the top level.
                for (int owner = parent; found < 0 && owner >= 0; owner = FNodes[owner].Parent)
                    found = FindInList(owner, partName, partKind, true);
                if (found < 0 && (parent < 0 || partKind == jitGlobalVariable))
                    found = FindInList(-1, partName, partKind, true);
            }
        }
        // An item found is reused, with its first text and position kept, unless a declaration
        // meets a mere reference; in that case the reference is replaced below.
        if (found >= 0 && (FItem.IsRef || !FNodes[found].Item->IsRef)) {
            TJsItem* item = FNodes[found].Item;
            if (item->IsRef && item->ItemType == jitMethod)
                item->ItemType = jitGlobalVariable;
            parent = found;
            result = found;
            if (isLast && Options.WithContext && Options.ExistingAsContext)
                Push(csContext, found);
            continue;
        }

        // A new item. A reference it replaces in the same list gives its place up.
        const std::size_t freed = found >= 0 && FNodes[found].Parent == placeParent ? 1 : 0;
        // The leaving reference counts as gone already, so a full list still accepts its
        // declaration. freed is 1 only if that same list holds the reference, so the subtraction
        // cannot go below zero. A property needs an owner and is not placed at the top level.
        if (placeParent < 0) {
            if (partKind == jitProperty || FItems->size() - freed >= MaxTopLevelItems)
                return nullptr;
        } else if (FNodes[placeParent].Item->Childs.size() - freed >= MaxChildItems) {
            return nullptr;
        }
        auto item = std::make_unique<TJsItem>();
        item->Name = partName;
        item->ItemType = partKind;
        item->Start = partStart;
        item->CodeLevel = FCodeLevel;
        item->FilePath = FFileName;
        item->IsRef = FItem.IsRef;
        // Text, type and extent describe the whole name and so go to its last part; the parts
        // before it keep the defaults.
        if (isLast) {
            item->Text = FItem.Text;
            item->ObjClass = FItem.ObjClass;
            item->IsConst = FItem.IsConst;
            item->Length = FItem.Length;
        }
        TJsItem* raw = item.get();
        ChildList(placeParent).push_back(std::move(item));
        const int node = NewNode(raw, placeParent);
        FNodeOf.emplace(raw, node);
        if (found >= 0) {
            // The new node must exist before it can take the children, and the reference must have
            // lost them before it is set aside.
            TakeOverChildren(found, node);
            MarkRemoved(found);
        }
        if (isLast && Options.WithContext)
            Push(csContext, node);
        if (partKind == jitLocalVariable) {
            // Remembered for VariableKind, which then sees later uses of the name as local.
            const int f = InnermostFuncOrClass();
            if (f >= 0)
                FStack[f].Locals.push_back(partName);
        }
        parent = node;
        result = node;
    }
    return NodeItem(result);
}

// ---------------------------------------------------------------------------------------------
// The scan.

TParser::TParser(const QString& Source, bool IsHtml, bool InferTypes, const QString& FileName,
                 const TJsScanHooks& Hooks, TPArrJsItems& Items)
    : FSrc(Source), FLower(Source.toLower()), FN(int(Source.size())), FIsHtml(IsHtml),
      FInferTypes(InferTypes), FFileName(FileName), FHooks(Hooks), FItems(&Items) {
    // Lower-casing keeps the length of text in the BMP; a text where it does not (a few
    // characters outside it) is compared through a copy that keeps them as they are.
    if (FLower.size() != FSrc.size()) {
        FLower = FSrc;
        for (QChar& c : FLower)
            if (c.unicode() < 128)
                c = c.toLower();
    }
    FStack.reserve(64);
    ResetItem();
}

// CaretPos comes in as a text position and goes out as the brace level there. A caret behind the
// last token gets the level at the end of the text. Open items are extended before the stack is
// emptied, as only the stack knows them.
void TParser::Run(int& CaretPos) {
    FCaretPos = CaretPos;
    FPos = 1;
    if (FIsHtml)
        HtmlScan();
    else
        ScriptScan();
    ExtendOpenContexts(FN);
    CutStack(0);
    if (!FCaretDone)
        FCaretPos = FCodeLevel;
    CaretPos = FCaretPos;
}

bool TParser::LowerAt(int Pos, QStringView What) const {
    return Pos >= 1 && Pos - 1 + What.size() <= FN &&
           QStringView(FLower).mid(Pos - 1, What.size()) == What;
}

// The next place from Pos where a token of the scan starts; FN + 1 when none.
int TParser::NextToken(int Pos) const {
    // Keywords are matched wherever their letters occur, so "myvar" stops at its "v"; ScriptScan
    // decides whether the word stands alone.
    const QChar* s = FLower.constData();
    for (int p = std::max(Pos, 1); p <= FN; ++p) {
        switch (s[p - 1].unicode()) {
        case u'{':
        case u'}':
        case u'(':
        case u')':
        case u'\'':
        case u'"':
        case u'/':
        case u'?':
        case u'%':
        case u';':
        case u'=':
        case u'<':
        case u'`':
            return p;
        case u',':
            if (FCommaToken)
                return p;
            break;
        case u'f':
            if (LowerAt(p, u"function"))
                return p;
            break;
        case u'c':
            if (LowerAt(p, u"class") || LowerAt(p, u"const"))
                return p;
            break;
        case u'i':
            if (LowerAt(p, u"import"))
                return p;
            break;
        case u'v':
            if (LowerAt(p, u"var"))
                return p;
            break;
        case u'l':
            if (LowerAt(p, u"let"))
                return p;
            break;
        default:
            break;
        }
    }
    return FN + 1;
}

bool TParser::IsDelimiterAt(int Pos) const {
    if (Pos < 1 || Pos > FN)
        return false;
    return DelimiterChars().Contains(FSrc[Pos - 1]);
}

// Looks only at what can hold or hide a script: server code islands and comments are jumped over,
// and a JavaScript element's contents go to ScriptScan, which comes back behind "</script>" or at
// the end of the text.
void TParser::HtmlScan() {
    while (FPos <= FN) {
        // The next "<script", "<!--", "<?" or "<%".
        int p = FPos;
        const QChar* s = FLower.constData();
        for (; p <= FN; ++p) {
            if (s[p - 1] != u'<')
                continue;
            const QChar next = p < FN ? s[p] : QChar();
            if (next == u'?' || next == u'%' || LowerAt(p, u"<!--") || LowerAt(p, u"<script"))
                break;
        }
        if (p > FN)
            return;
        FPos = p;
        const QChar next = CharAt(FSrc, p + 1);
        if (next == u'?' || next == u'%') {
            FHooks.SkipCodeIsland(FSrc, FPos, next);
        } else if (next == u'!') {
            SkipHtmlComment(FPos);
        } else {
            TTagData tag;
            tag.TagStart = p;
            tag.SearchParam = QStringLiteral("type");
            if (!ParseTagData(FSrc, tag)) {
                ++FPos;
                continue;
            }
            const bool hasType = tag.SearchValueStart > 0;
            if (hasType && !IsJavaScriptType(tag.SearchValue)) {
                // An element of another type is left right after its start tag; its contents are
                // searched like page text.
                FPos = tag.TagEnd + 1;
                continue;
            }
            TTagData src;
            src.TagStart = p;
            src.SearchParam = QStringLiteral("src");
            ParseTagData(FSrc, src);
            if (src.SearchValueStart > 0 && !src.SearchValue.isEmpty()) {
                ResetItem();
                FItem.ItemType = jitExternal;
                FItem.Name = src.SearchValue;
                // The value's first character, past an opening quote.
                int start = src.SearchValueStart;
                const QChar q = CharAt(FSrc, start);
                if (q == u'"' || q == u'\'')
                    ++start;
                FItem.Start = start;
                AddItem(TAddOptions());
            }
            FPos = tag.TagEnd + 1;
            // The word test in ScriptScan needs this: ">" is no delimiter, so the "var" in
            // "<script>var x" would otherwise not count as a word of its own.
            FScriptStart = FPos;
            ScriptScan();
        }
        // Guarantees progress when a skipping routine left FPos where it was.
        if (FPos <= p)
            FPos = p + 1;
    }
}

// Each round takes one token, lets its rule move FPos and goes on from there. lastStart forces the
// next search past the token just handled. again skips both that check and NextToken, so the token
// where AssignmentRule stopped is handled as it is; the rule must have moved on by itself.
void TParser::ScriptScan() {
    int lastStart = 0;
    bool again = false;
    while (FPos <= FN) {
        if (!again) {
            if (FPos <= lastStart)
                FPos = lastStart + 1;
            FPos = NextToken(FPos);
            if (FPos > FN)
                break;
        }
        again = false;
        lastStart = FPos;
        const int tokenStart = FPos;
        const QChar prev = CharAt(FSrc, FPos - 1);
        const QChar ch = FSrc[FPos - 1];
        const QChar next = CharAt(FSrc, FPos + 1);
        const int wordEnd = SkipWord(FPos);
        const int wordLength = wordEnd - tokenStart;
        FPos = wordEnd;
        // Taken before the token acts: a "{" right at the caret does not count yet.
        if (!FCaretDone && FPos >= FCaretPos) {
            FCaretDone = true;
            FCaretPos = FCodeLevel;
        }
        // A token word stands alone between delimiters.
        // The start of a script element counts as the start of a text.
        auto wholeWord = [&](int TokenLength) {
            return (tokenStart == 1 || tokenStart == FScriptStart ||
                    IsDelimiterAt(tokenStart - 1)) &&
                   (tokenStart + TokenLength > FN || IsDelimiterAt(tokenStart + TokenLength));
        };
        auto wordIs = [&](QStringView Word) {
            return wordLength == Word.size() && LowerAt(tokenStart, Word) &&
                   wholeWord(int(Word.size()));
        };
        const char16_t c = ch.unicode();
        if (c == u'<' && (next == u'?' || next == u'%')) {
            FPos = tokenStart;
            FHooks.SkipCodeIsland(FSrc, FPos, next);
        } else if (FIsHtml && c == u'<' && LowerAt(tokenStart, u"</script>")) {
            // Contexts reach to the character before the tag and must be extended while still on
            // the stack. Stack, templates and literal flag are then cleared so that the next
            // script element starts without open constructs.
            ExtendOpenContexts(tokenStart - 1);
            FPos = tokenStart + 9;
            CutStack(0);
            FTemplates.clear();
            FInObjectLiteral = false;
            return;
        } else if (c == u'/' && next == u'/') {
            FPos = tokenStart;
            SkipLine(FPos);
        } else if (c == u'/' && next == u'*') {
            FPos = tokenStart;
            SkipBlockComment(FPos);
        } else if (c == u'/') {
            FPos = tokenStart;
            RegexRule();
        } else if (c == u'\'' || c == u'"') {
            FPos = tokenStart;
            SkipQuotedEscaped(FPos, ch);
        } else if (c == u'`') {
            FPos = tokenStart + 1;
            SkipTemplateText();
        } else if (c == u'(') {
            // A result above 0 means the rule has read the parentheses itself and no csParen is
            // pushed.
            if (const int after = CallRule(); after > 0) {
                FPos = after; // a method's parameter list, read by the function rule
            } else {
                Push(csParen);
                FPos = tokenStart + 1;
            }
        } else if (c == u')') {
            EventCloseParen();
            FPos = tokenStart + 1;
        } else if (c == u'}') {
            // In "${ {a: 1}.a }" the inner "{" raises the count to 1 and its "}" lowers it to 0;
            // the next "}" finds 0 and so ends the substitution rather than a block.
            if (!FTemplates.empty() && FTemplates.back() == 0) {
                // The end of a substitution: the template literal goes on.
                FTemplates.pop_back();
                FPos = tokenStart + 1;
                SkipTemplateText();
            } else {
                FPos = tokenStart;
                EventCloseBrace();
                FPos = tokenStart + 1;
            }
        } else if (c == u'{') {
            Push(csBrace);
            FPos = tokenStart + 1;
        } else if (c == u';') {
            // The body level has to be asked before the semicolon event cuts the stack.
            if (AtClassBodyLevel())
                FieldRule(tokenStart);
            EventSemicolon();
            FPos = tokenStart + 1;
        } else if (wordIs(u"function")) {
            FunctionRule(tokenStart, tokenStart + 8, tokenStart);
        } else if (wordIs(u"class")) {
            ClassRule(tokenStart);
        } else if (wordIs(u"import")) {
            ImportRule(tokenStart);
        } else if (c == u'=') {
            // Comparisons and arrows are stepped over one character at a time; in "===" each "="
            // has another beside it.
            if (prev == u'<' || prev == u'=' || prev == u'>' || next == u'<' || next == u'=' ||
                next == u'>') {
                FPos = tokenStart + 1;
            } else {
                ResetItem();
                if (AssignmentRule(tokenStart))
                    again = true;
            }
        } else if (c == u',' &&
                   (TopConstructKind() == csDeclList || TopConstructKind() == csObjectLiteral)) {
            DeclarationRule(tokenStart, false, true);
        } else if (c == u'<') {
            JsxRule(tokenStart);
        } else if (wordIs(u"var") || wordIs(u"let")) {
            DeclarationRule(tokenStart + 3, false, false);
        } else if (wordIs(u"const")) {
            DeclarationRule(tokenStart + 5, true, false);
        } else if (wordLength > 2 && !wholeWord(wordLength)) {
            // A keyword's letters inside a longer word, as in "myvar", are left after one
            // character; a word that merely begins like one, such as "variable", is passed whole
            // in the last branch.
            FPos = tokenStart + 1;
        } else {
            FPos = std::max(FPos, tokenStart + 1);
        }
    }
}

int TParser::SkipWord(int Pos) const {
    while (Pos <= FN && WordChars().Contains(FSrc[Pos - 1]))
        ++Pos;
    return Pos;
}

} // namespace JsParse

void ParseJsSource(const QString& Source, bool IsHtml, int& CaretPos, bool InferTypes,
                   const QString& FileName, bool KeepRefs, TPArrJsItems& Items,
                   const TJsScanHooks& Hooks) {
    // Items is emptied even for an empty source, in which case CaretPos stays as it came in.
    DisposeJsItems(Items);
    if (Source.isEmpty())
        return;
    TJsScanHooks hooks = Hooks;
    if (!hooks.SkipCodeIsland)
        hooks.SkipCodeIsland = &::SkipCodeIsland;
    JsParse::TParser parser(Source, IsHtml, InferTypes, FileName, hooks, Items);
    parser.Run(CaretPos);
    RemoveMarkedJsItems(Items);
    // References are taken out only now, because during the scan later uses are matched against
    // them and a declaration can inherit their children.
    if (!KeepRefs)
        RemoveRefJsItems(Items);
}

bool IsJavaScriptType(const QString& Type) {
    // The MIME type's essence: parameters (";charset=...") do not count.
    const QString t = Type.section(u';', 0, 0).trimmed().toLower();
    // An empty type counts as JavaScript, and "text/javascript; charset=utf-8" is looked up below
    // as "text/javascript".
    if (t.isEmpty() || t == u"module")
        return true;
    static const QSet<QString> types{QStringLiteral("application/ecmascript"),
                                     QStringLiteral("application/javascript"),
                                     QStringLiteral("application/x-ecmascript"),
                                     QStringLiteral("application/x-javascript"),
                                     QStringLiteral("text/ecmascript"),
                                     QStringLiteral("text/javascript"),
                                     QStringLiteral("text/javascript1.0"),
                                     QStringLiteral("text/javascript1.1"),
                                     QStringLiteral("text/javascript1.2"),
                                     QStringLiteral("text/javascript1.3"),
                                     QStringLiteral("text/javascript1.4"),
                                     QStringLiteral("text/javascript1.5"),
                                     QStringLiteral("text/jscript"),
                                     QStringLiteral("text/livescript"),
                                     QStringLiteral("text/x-ecmascript"),
                                     QStringLiteral("text/x-javascript")};
    return types.contains(t);
}

QString ResolveJsModule(const QString& Name, const QString& FileName) {
    if (Name.isEmpty())
        return Name;
    auto isFile = [](const QString& Path) { return QFileInfo(Path).isFile(); };
    if (Name.startsWith(u'/')) {
        if (isFile(Name))
            return Name;
        if (isFile(Name + QLatin1String(".js")))
            return Name + QLatin1String(".js");
        return Name;
    }
    // Without a file there is no folder to look in: the working folder of the process is not
    // the script's.
    if (FileName.isEmpty())
        return Name;
    QString dir = QFileInfo(FileName).path();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    // The first existing file wins. For "util" in "/web/app.js" these are tried: /web/util,
    // /web/util.js, /web/node_modules/util.js, /web/util/index.js,
    // /web/node_modules/util/index.js. A folder is no file, so /web/util as a folder can still
    // lead to its index.js. If none exists the name comes back unchanged.
    const QString candidates[] = {
        dir + Name,
        dir + Name + QLatin1String(".js"),
        dir + QLatin1String("node_modules/") + Name + QLatin1String(".js"),
        dir + Name + QLatin1String("/index.js"),
        dir + QLatin1String("node_modules/") + Name + QLatin1String("/index.js"),
    };
    for (const QString& candidate : candidates)
        if (isFile(candidate))
            return candidate;
    return Name;
}
