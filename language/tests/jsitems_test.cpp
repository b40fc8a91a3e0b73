// The JavaScript item tree: sorted insertion without duplicates, copies, removal of marked and
// reference items at any depth, disposal, and the member words harvested from a document.
#include "language/jsitems.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easytextaccess.h"
#include "language/textscan.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

TJsItem Item(const char* Name, TJsItemType Kind = jitGlobalVariable, bool IsRef = false) {
    TJsItem item;
    item.Name = QString::fromUtf8(Name);
    item.ItemType = Kind;
    item.IsRef = IsRef;
    return item;
}

PTJsItem Node(const char* Name, std::vector<PTJsItem> Childs = {}, bool IsRef = false) {
    auto item = std::make_unique<TJsItem>(Item(Name, jitFunction, IsRef));
    for (PTJsItem& child : Childs)
        item->Childs.push_back(std::move(child));
    return item;
}

std::vector<PTJsItem> List(PTJsItem A = nullptr, PTJsItem B = nullptr, PTJsItem C = nullptr) {
    std::vector<PTJsItem> list;
    for (PTJsItem* p : {&A, &B, &C})
        if (*p)
            list.push_back(std::move(*p));
    return list;
}

// The tree as text: "a(b(c),d)".
QString Shape(const TPArrJsItems& Items) {
    QStringList parts;
    for (const PTJsItem& item : Items)
        parts.append(item->Childs.empty() ? item->Name
                                          : item->Name + u'(' + Shape(item->Childs) + u')');
    return parts.join(u',');
}

QString Names(const TPArrJsItems& Items) {
    QStringList names;
    for (const PTJsItem& item : Items)
        names.append(item->Name);
    return names.join(u' ');
}

// Three levels with references and marked items among them:
// f( ref(decl, x), g( removed__, y ), z )  and a top-level marked item and reference.
TPArrJsItems ThreeLevels() {
    TPArrJsItems items;
    auto marked = Node("removed__");
    marked->Text = QString::fromUtf16(JsRemovedText);
    auto markedTop = Node("removed__", List(Node("lost")));
    markedTop->Text = QString::fromUtf16(JsRemovedText);
    auto keptName = Node("removed__");
    keptName->Text = QStringLiteral("kept");
    items.push_back(Node(
        "f", List(Node("ref", List(Node("decl"), Node("x")), true),
                  Node("g", List(std::move(marked), Node("y"), std::move(keptName))), Node("z"))));
    items.push_back(std::move(markedTop));
    items.push_back(Node("topref", List(Node("inner")), true));
    return items;
}

TEST(JsItems, SortedInsertionKeepsOrderAndRefusesTakenKeys) {
    const struct {
        std::vector<const char*> Inserted;
        const char* Expected;
    } cases[] = {
        {{"b", "a", "c"}, "a b c"},
        {{"b", "a", "c", "a"}, "a b c"},
        // A name whose key (the part before "(") is taken stays out; the other way round it
        // goes in before the longer name.
        {{"x", "x()"}, "x"},
        {{"x()", "x"}, "x x()"},
        // Ordinal and case-sensitive: capitals first.
        {{"b", "B", "a"}, "B a b"},
        {{"$el", "_p", "9n", "a-b"}, "$el 9n _p a-b"},
        {{"obj.a", "obj", "obj.b"}, "obj obj.a obj.b"},
    };
    for (const auto& c : cases) {
        TPArrJsItems items;
        for (const char* name : c.Inserted)
            InsertJsItemSorted(items, Item(name));
        EXPECT_EQ(Names(items).toStdString(), c.Expected);
    }
}

TEST(JsItems, CopiesIntoListsCarryNoChildrenAndDeepCopiesAreIndependent) {
    TPArrJsItems tree = ThreeLevels();
    TPArrJsItems flat;
    AppendJsItem(flat, *tree[0]);
    AppendJsItemCopy(flat, *tree[0]->Childs[1]);
    InsertJsItemSorted(flat, *tree[0]->Childs[0]);
    InsertJsItemsSorted(flat, tree[0]->Childs);
    for (const PTJsItem& item : flat)
        EXPECT_TRUE(item->Childs.empty()) << item->Name.toStdString();
    EXPECT_EQ(Names(flat), QStringLiteral("f g ref z"));

    // A copy that keeps the children owns copies of them: freeing either tree leaves the
    // other whole.
    PTJsItem copy = CopyJsItem(*tree[0]);
    EXPECT_EQ(Shape(List(CopyJsItem(*copy))), Shape(List(CopyJsItem(*tree[0]))));
    DisposeJsItems(tree);
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(Shape(List(std::move(copy))),
              QStringLiteral("f(ref(decl,x),g(removed__,y,removed__),z)"));
    TJsItem assigned;
    {
        TPArrJsItems other = ThreeLevels();
        assigned = *other[0];
    }
    EXPECT_EQ(assigned.Childs.size(), 3u);
    EXPECT_EQ(assigned.Childs[1]->Childs[1]->Name, QStringLiteral("y"));
}

TEST(JsItems, RemovalOfMarkedAndReferenceItemsAtAnyDepth) {
    TPArrJsItems items = ThreeLevels();
    RemoveMarkedJsItems(items);
    // Only a record named "removed__" whose text is "removed!" is dead.
    EXPECT_EQ(Shape(items), QStringLiteral("f(ref(decl,x),g(y,removed__),z),topref(inner)"));
    RemoveRefJsItems(items);
    // A reference goes with its subtree, declarations below it included.
    EXPECT_EQ(Shape(items), QStringLiteral("f(g(y,removed__),z)"));
    EXPECT_EQ(CountDeclaredJsItems(items), 1);

    TPArrJsItems empty;
    DisposeJsItems(empty);
    RemoveMarkedJsItems(empty);
    RemoveRefJsItems(empty);
    EXPECT_TRUE(empty.empty());
    PTJsItem none;
    DisposeJsItem(none);
    EXPECT_EQ(none, nullptr);
    PTJsItem one = Node("one", List(Node("two", List(Node("three")))));
    DisposeJsItem(one);
    EXPECT_EQ(one, nullptr);
}

TEST(JsItems, CountsAndFunctionTexts) {
    TPArrJsItems items;
    for (auto [name, kind, text, ref] : {std::tuple{"v", jitGlobalVariable, "", false},
                                         {"f", jitFunction, "f(a)", true},
                                         {"f", jitMethod, "f(b)", false},
                                         {"C", jitClass, "C(x)", false},
                                         {"p", jitProperty, "p()", false}}) {
        TJsItem item = Item(name, kind, ref);
        item.Text = QString::fromUtf8(text);
        AppendJsItem(items, item);
    }
    EXPECT_EQ(CountDeclaredJsItems(items), 4);
    QString text;
    EXPECT_TRUE(FindJsFunctionText(QStringLiteral("f"), items, text));
    EXPECT_EQ(text, QStringLiteral("f(a)"));
    EXPECT_TRUE(FindJsFunctionText(QStringLiteral("C"), items, text));
    EXPECT_EQ(text, QStringLiteral("C(x)"));
    EXPECT_FALSE(FindJsFunctionText(QStringLiteral("p"), items, text));
    EXPECT_FALSE(FindJsFunctionText(QStringLiteral("v"), items, text));
}

// A degenerate tree, one item per level, a million levels deep: copied, walked and freed
// without recursion.
TEST(JsItems, DeepTreesAreCopiedWalkedAndFreed) {
    auto depthOf = [](const TJsItem& Item) {
        int depth = 0;
        for (const TJsItem* p = &Item; !p->Childs.empty(); p = p->Childs[0].get())
            ++depth;
        return depth;
    };
    TPArrJsItems items;
    items.push_back(Node("root"));
    TJsItem* last = items.back().get();
    for (int i = 0; i < 1000000; ++i) {
        last->Childs.push_back(Node(i % 2 ? "r" : "d", {}, i == 500000));
        last = last->Childs.back().get();
    }
    PTJsItem copy = CopyJsItem(*items[0]);
    EXPECT_EQ(depthOf(*copy), 1000000);
    RemoveMarkedJsItems(items);
    RemoveRefJsItems(items);
    EXPECT_EQ(depthOf(*items[0]), 500000);
    DisposeJsItems(items);
    DisposeJsItem(copy);
}

// The shipped JavaScript highlighter names the tokens the harvest compares.
class JsMemberWords : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Js = std::make_unique<TEasyEditorParser>();
        QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/JSParser.dat"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Js->SetRulesText(QString::fromUtf8(f.readAll()));
        ASSERT_TRUE(Js->CompileError().isEmpty()) << Js->CompileError().toStdString();
    }
    static void TearDownTestSuite() { Js.reset(); }
    static std::unique_ptr<TEasyEditorParser> Js;
};

std::unique_ptr<TEasyEditorParser> JsMemberWords::Js;

TEST_F(JsMemberWords, WordsAfterThePrefixOnce) {
    const struct {
        const char* Text;
        const char* Prefix;
        int Caret; // offset of the occurrence being typed; -1 none
        const char* Expected;
    } cases[] = {
        {"obj.a; obj.b(); xobj.c; obj.a", "obj", -1, "a b("},
        // Inside a string or a comment the token differs from the caret's.
        {"var s = 'obj.q'; // obj.r\nobj.a", "obj", -1, "a"},
        // The occurrence the caret stands in is passed over.
        {"obj.a; obj.b", "obj", 7, "a"},
        // Several separators, and a prefix with no separator after it.
        {"obj..deep; obj; obj.$x", "obj", -1, "deep $x"},
        {"obj.a\r\nobj.b(x)\r\nobj.c", "obj", -1, "a b( c"},
    };
    for (const auto& c : cases) {
        TEasyEditSource doc;
        doc.SetParser(Js.get());
        doc.Strings().SetText(QString::fromUtf8(c.Text));
        const TEasySourceTextAccess editor(doc);
        QStringList words;
        const TTextCharSet wordChars =
            TTextCharSet("$-_").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
        CollectMemberWords(editor, QString::fromUtf8(c.Prefix), c.Caret, wordChars,
                           TTextCharSet("."), TTextCharSet("("), words, QStringLiteral("tjsident"));
        EXPECT_EQ(words.join(u' ').toStdString(), c.Expected) << c.Text;
    }
}

TEST_F(JsMemberWords, SourceMemberItemsAreSortedItems) {
    TEasyEditSource doc;
    doc.SetParser(Js.get());
    doc.Strings().SetText(QStringLiteral("obj.zeta; obj.call(); obj.alpha; obj.zeta"));
    const TEasySourceTextAccess editor(doc);
    TPArrJsItems items;
    AppendJsItem(items, Item("alpha")); // already there: the harvested one stays out
    ASSERT_TRUE(AddSourceMemberItems(editor, QStringLiteral("obj"), -1, QStringLiteral("/p/a.js"),
                                     QStringLiteral("tjsident"), items));
    EXPECT_EQ(Names(items), QStringLiteral("alpha call() zeta"));
    EXPECT_EQ(items[1]->ItemType, jitFunction2);
    EXPECT_EQ(items[2]->ItemType, jitSourceTextItem);
    EXPECT_EQ(items[2]->Text, QStringLiteral("%source text item%"));
    EXPECT_EQ(items[2]->FilePath, QStringLiteral("/p/a.js"));
    TPArrJsItems none;
    EXPECT_FALSE(AddSourceMemberItems(editor, QStringLiteral("nothing"), -1, QString(),
                                      QStringLiteral("tjsident"), none));
    EXPECT_TRUE(none.empty());
}

} // namespace
