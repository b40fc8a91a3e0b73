// The code index's completion queries: the de-duplications the scanner and the PHP code insight
// use, and the refresh flags that tell a query to load a cache again.
#include "language/codeindexqueries.h"

#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/extlibraries.h"
#include "language/tests/codeindextesting.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

// Only type, name and class are set; the other fields keep what a default TPhpItem holds. That is
// enough here, because the duplicate checks below are told apart by these three.
TPhpItem Php(TPhpItemType Type, const char* Name, const char* ClassName = "") {
    TPhpItem item;
    item.ItemType = Type;
    item.Name = QString::fromUtf8(Name);
    item.ClassName = QString::fromUtf8(ClassName);
    return item;
}

TCSSItem Css(TCSSItemType Type, const char* Context, const char* Name) {
    TCSSItem item;
    item.ItemType = Type;
    item.ContextElement = QString::fromUtf8(Context);
    item.Name = QString::fromUtf8(Name);
    return item;
}

// "type name class" per item, joined with "|".
QString Shown(const TPhpItems& Items) {
    // The type is printed as its enum number, so the expected strings depend on the numeric values
    // of TPhpItemType. An item of no class ends in a space: function "f" gives "3 f ", and its
    // method in class C gives "3 f C".
    QStringList parts;
    for (const TPhpItem& item : Items)
        parts << QString::number(int(item.ItemType)) + u' ' + item.Name + u' ' + item.ClassName;
    return parts.join(u'|');
}

QString Shown(const TCSSItems& Items) {
    // The kind becomes the character between context and name, as in "div#btn" for an id in div. A
    // kind that is neither id nor variable prints as a dot, so the text can't tell a class from a
    // further kind.
    QStringList parts;
    for (const TCSSItem& item : Items)
        parts << item.ContextElement +
                     (item.ItemType == citCSSId    ? u'#'
                      : item.ItemType == citCssVar ? u'$'
                                                   : u'.') +
                     item.Name;
    return parts.join(u'|');
}

// Each case goes through two routes that must agree: merging Src into Dest, and appending Src to
// Dest before removing duplicates. The cases where "set"+"Up" meets "setUp", and type 1 with "0x"
// meets type 10 with "x", would fail if a key simply glued its parts together.
TEST(CodeIndexQueries, MergePhpItemsKeepsOneItemPerTypeNameAndClass) {
    struct Case {
        const char* What;
        TPhpItems Dest;
        TPhpItems Src;
        const char* Expected;
    } cases[] = {
        {"a function of no class in both lists is kept once; a method of that name stays",
         {Php(pitFunction, "f")},
         {Php(pitFunction, "f"), Php(pitFunction, "f", "C")},
         "3 f |3 f C"},
        {"the same name as a class and as a function is two items",
         {Php(pitClass, "Foo")},
         {Php(pitFunction, "Foo")},
         "2 Foo |3 Foo "},
        {"name and class are not run together: set of Up and setUp of no class",
         {Php(pitFunction, "set", "Up")},
         {Php(pitFunction, "setUp")},
         "3 set Up|3 setUp "},
        {"type and name are not run together either",
         {Php(pitRequire, "0x")},
         {Php(pitNamespaceOrClassAlias, "x")},
         "1 0x |10 x "},
        {"repeats inside the first list go too, the first one stays",
         {Php(pitFunction, "a"), Php(pitFunction, "b"), Php(pitFunction, "a")},
         {},
         "3 a |3 b "},
        {"names compare with letter case",
         {Php(pitFunction, "run")},
         {Php(pitFunction, "Run")},
         "3 run |3 Run "},
    };
    for (Case& c : cases) {
        // Both routes change their list in place, so each starts from its own copy of Dest.
        TPhpItems dest = c.Dest;
        MergePhpItems(dest, c.Src);
        EXPECT_EQ(Shown(dest), QString::fromUtf8(c.Expected)) << c.What;
        TPhpItems joined = c.Dest;
        joined.insert(joined.end(), c.Src.begin(), c.Src.end());
        RemoveDuplicatePhpItems(joined);
        EXPECT_EQ(Shown(joined), QString::fromUtf8(c.Expected)) << c.What;
    }
}

// The list starts with 50001 distinct names, f0 to f50000, so the bound is already reached when
// the two extra f0 arrive. Both stay although f0 is the first item, which gives 50001 + 2 = 50003.
// The bound limits the checking, not the length of the list.
TEST(CodeIndexQueries, PhpDeduplicationChecksTheFirst50000KeptItemsOnly) {
    TPhpItems items;
    for (int i = 0; i < 50001; ++i)
        items.push_back(Php(pitFunction, ("f" + std::to_string(i)).c_str()));
    items.push_back(Php(pitFunction, "f0")); // a repeat after the bound: kept unchecked
    items.push_back(Php(pitFunction, "f0"));
    RemoveDuplicatePhpItems(items);
    EXPECT_EQ(items.size(), 50003u);

    // The control for the count above: the same repeat in a short list is removed.
    TPhpItems few{Php(pitFunction, "f0"), Php(pitFunction, "f0")};
    RemoveDuplicatePhpItems(few);
    EXPECT_EQ(few.size(), 1u);
}

TEST(CodeIndexQueries, FilterPhpItemsByTypeKeepsOrder) {
    const TPhpItems all{Php(pitClass, "A"), Php(pitFunction, "f"), Php(pitVariable, "$v"),
                        Php(pitProperty, "$p", "A"), Php(pitConstant, "K")};
    TPhpItems items = all;
    // A mask of 0 means no filter, not "no types", so all five items stay.
    FilterPhpItemsByType(0, items);
    EXPECT_EQ(items.size(), all.size());
    items = all;
    // A type is selected by the bit at its enum number: function is 3 and property is 5, so the
    // mask is 8 + 32 = 40.
    FilterPhpItemsByType((1 << pitFunction) | (1 << pitProperty), items);
    EXPECT_EQ(Shown(items), QStringLiteral("3 f |5 $p A"));
}

TEST(CodeIndexQueries, RemoveDuplicateCssItemsKeysContextKindAndNameWithoutCase) {
    TCSSItems items{Css(citCSSClass, "div", "btn"),   Css(citCSSClass, "span", "btn"),
                    Css(citCSSClass, "DIV", "btn"),   Css(citCSSClass, "div", "Btn"),
                    Css(citCSSId, "div", "btn"),      Css(citCSSClass, "", "btn"),
                    Css(citCssVar, "", "--gap"),      Css(citCssVar, "p", "--GAP"),
                    Css(citCSSClass, "", "card-body")};
    // Six of nine items stay. "DIV.btn" and "div.Btn" repeat "div.btn" once case is ignored, while
    // span, the id and the empty context each make a separate key. The variable "--GAP" goes
    // although its context is "p" and that of "--gap" is empty: for variables the context doesn't
    // count.
    RemoveDuplicateCssItems(items);
    EXPECT_EQ(Shown(items), QStringLiteral("div.btn|span.btn|div#btn|.btn|$--gap|.card-body"));
}

// Unlike the PHP version, this one cuts the list at its bound. "late" is unique and still dropped,
// so the last item left is c49999.
TEST(CodeIndexQueries, CssDeduplicationLooksAtTheFirst50000ItemsOnly) {
    TCSSItems items;
    for (int i = 0; i < 50000; ++i)
        items.push_back(Css(citCSSClass, "", ("c" + std::to_string(i)).c_str()));
    items.push_back(Css(citCSSClass, "", "late"));
    RemoveDuplicateCssItems(items);
    ASSERT_EQ(items.size(), 50000u);
    EXPECT_EQ(items.back().Name, QStringLiteral("c49999"));
}

} // namespace

namespace {

// A project "demo" with an index, a library database with one PHP library and an item file
// with one CSS library, both switched on.
class CodeIndexQueriesProject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sandbox.Valid());
        Project = std::make_shared<TFixedProjectSource>();
        TCodeIndexProject demo;
        demo.Name = QStringLiteral("demo");
        Project->SetProject(demo);
        SetCurrentProjectSource(Project);
        // The index of "demo" has to exist before a test stores items in it. Any result other than
        // ciFailed is accepted.
        ASSERT_NE(CreateLibraryTables(QStringLiteral("demo")), ciFailed);

        const QString data = Sandbox.Path() + QStringLiteral("/program/data/libraries/");
        // Opening a QFile for writing doesn't create missing folders, so the path is made first.
        QDir().mkpath(data);
        // The first section lists the library names separated by "#", and each name has its own
        // "[%name]" section. Kit takes its items from kit.ini; Lib names no entries file, and its
        // items come from the database that WriteLibrary fills.
        WriteFile(data + QStringLiteral("libraries.ini"),
                  "[%ext_libraries]\n1=Lib#Kit\n[%Lib]\nfiletype=PHP\n"
                  "[%Kit]\nentries=kit.ini\nfiletype=HTML\n");
        // The names include both "btn" and "BTN" so that the CSS tests can see whether a merge
        // respects letter case. The tag and the attribute serve the HTML test.
        WriteFile(data + QStringLiteral("kit.ini"),
                  "[c]\nittype=css-class\ndescription=Kit\nnames=btn,card,BTN,btn-lg\n"
                  "[i]\nittype=css-id\ndescription=Kit\nnames=side,main\n"
                  "[t]\nittype=html-tag\nname=x-card\n[a]\nittype=html-attribute\nname=x-on\n");
        TExtLibraryHooks hooks;
        // Answering true for every name switches both libraries on without any project settings.
        hooks.IsFrameworkEnabled = [](const QString&) { return true; };
        // The names returned here have to match the filetype values in libraries.ini, "PHP" and
        // "HTML".
        hooks.DocTypeName = [](int Code) {
            return Code == ldtHTML         ? QStringLiteral("HTML")
                   : Code == ldtPHP        ? QStringLiteral("PHP")
                   : Code == ldtJavaScript ? QStringLiteral("JavaScript")
                                           : QStringLiteral("default");
        };
        SetExtLibraryHooks(hooks);
        LoadExternalLibraries();
        // The caches outlive a single test, so each one starts by emptying them; otherwise items
        // of an earlier test could show up.
        EmptyProjectItemCaches();
    }

    // The project source, the library list, the hooks and the caches belong to the process and not
    // to the fixture. Whatever SetUp installs has to be taken back here, or it would leak into the
    // next test.
    void TearDown() override {
        SetCurrentProjectSource(nullptr);
        FreeLibraryItems();
        ExternalLibraries().clear();
        SetExtLibraryHooks({});
        EmptyProjectItemCaches();
    }

    // The ASSERT macros need a function returning void. A failure here leaves only this helper, so
    // the calling test goes on. Truncate lets a test write the same file again with new content.
    static void WriteFile(const QString& Path, const char* Text) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
    }

    // The library database of the program, holding Items as the library "Lib".
    void WriteLibrary(TPhpItems Items) {
        // The name must be that of the PHP library in libraries.ini. Items is taken by value, so
        // the caller's list isn't stamped.
        for (TPhpItem& item : Items)
            item.LibName = QStringLiteral("Lib");
        const QString path =
            Sandbox.Path() + QStringLiteral("/program/data/libraries/libraries.sqlite");
        // The tables are created before the connection is opened, and the commit at the end
        // completes the write before a test runs its queries.
        ASSERT_NE(CreateLibraryTablesAt(path), ciFailed);
        auto connection = OpenLibraryDatabase(path);
        connection->Connect();
        StorePhpItemsOn(*connection, Items);
        connection->Commit();
    }

    // Inheritance is written as "Parent: member,member", for example "A: f,g", and may be left
    // empty. Extends is a comma-separated list of class names, for example "U,Tr".
    static TPhpItem Class(const char* Name, const char* Inheritance = "",
                          const char* Extends = "") {
        TPhpItem item = Php(pitClass, Name);
        item.inheritanceInfo = QString::fromUtf8(Inheritance);
        item.ClassExtends = QString::fromUtf8(Extends);
        return item;
    }

    static TCSSItem CssAt(TCSSItemType Type, const char* Context, const char* Name) {
        return Css(Type, Context, Name);
    }

    TCodeIndexSandbox Sandbox;
    std::shared_ptr<TFixedProjectSource> Project;
};

// "name/class" of each item.
QString Members(const TPhpItems& Items) {
    // An item of no class ends in a slash, as in "helper/". If several classes were asked for, the
    // class part holds slashes itself: "v/V/Tr" is the item "v" with the class text "V/Tr".
    QStringList parts;
    for (const TPhpItem& item : Items)
        parts << item.Name + u'/' + item.ClassName;
    return parts.join(u' ');
}

TEST_F(CodeIndexQueriesProject, MembersOfAClassAndItsAncestors) {
    WriteLibrary({Class("B", "A: f,g"), Php(pitFunction, "own", "B"), Class("A"),
                  Php(pitFunction, "run", "A"), Php(pitFunction, "other", "C"),
                  Php(pitFunction, "global")});
    ASSERT_TRUE(StorePhpItems({Php(pitFunction, "projectOwn", "B"), Php(pitFunction, "helper")},
                              QStringLiteral("demo")));
    TPhpItems items;
    // The last two arguments switch the project and the libraries on. The class rows of A and B
    // are not members and stay out, as do "other" of C and "global". "run" is stored under A but
    // comes back with class B, the one asked for.
    ASSERT_TRUE(GetLibItemsPHP(0, items, false, QStringLiteral("B"), true, true));
    // The project's members first, then the library's class and its parent, all shown as
    // members of B.
    EXPECT_EQ(Members(items), QStringLiteral("projectOwn/B own/B run/B"));
    EXPECT_EQ(items[1].LibName, QStringLiteral("[Lib]"));

    // With no class: every item of the project and the library, or those of the mask.
    GetLibItemsPHP(0, items, false, QString(), true, true);
    EXPECT_EQ(items.size(), 2u + 6u);
    // The same list is passed again and afterwards holds just the two classes: a query replaces
    // the content and doesn't append to it.
    GetLibItemsPHP(1 << pitClass, items, false, QString(), true, true);
    EXPECT_EQ(Members(items), QStringLiteral("B/ A/"));
    // With true as the third argument and no class given, only items outside a class are left.
    // "projectOwn", "own", "run" and "other" go, so 8 items become 4.
    GetLibItemsPHP(0, items, true, QString(), true, true);
    EXPECT_EQ(Members(items), QStringLiteral("helper/ B/ A/ global/"));
    GetLibItemsPHP(0, items, false, QString(), false, true);
    EXPECT_EQ(items.size(), 6u);
    // With both sources off there is nothing to search, and the result is false.
    EXPECT_FALSE(GetLibItemsPHP(0, items, false, QString(), false, false));
}

TEST_F(CodeIndexQueriesProject, ParentWalksEndAtAClassWalkedBefore) {
    // Self is its own parent, and X, Y and Z form a ring: X to Y, Y to Z, Z to X. Y's entry "Z: "
    // has no members after the colon, yet the walk still goes on to Z.
    WriteLibrary({Class("Self", "Self: s"), Php(pitFunction, "s", "Self"), Class("X", "Y: y1"),
                  Php(pitFunction, "x1", "X"), Class("Y", "Z: "), Php(pitFunction, "y1", "Y"),
                  Class("Z", "X: x1"), Php(pitProperty, "$z", "Z")});
    TPhpItems items;
    GetLibItemsPHP(0, items, false, QStringLiteral("Self"), true, true);
    EXPECT_EQ(Members(items), QStringLiteral("s/Self"));
    GetLibItemsPHP(0, items, false, QStringLiteral("X"), true, true);
    EXPECT_EQ(Members(items), QStringLiteral("x1/X y1/X $z/X"));
    // Entering the same ring at Z gives Z, X, Y: the order follows the walk from the class asked
    // for, not the order of storage.
    GetLibItemsPHP(0, items, false, QStringLiteral("Z"), true, true);
    EXPECT_EQ(Members(items), QStringLiteral("$z/Z x1/Z y1/Z"));
}

TEST_F(CodeIndexQueriesProject, ClassesWithoutARecordedParentFollowTheirExtends) {
    // T records no parent: its members, then those of what it extends and uses, each once;
    // a cycle of extends ends too.
    WriteLibrary({Class("T", "", "U,Tr"), Php(pitFunction, "t", "T"), Class("U", "", "T"),
                  Php(pitFunction, "u", "U"), Class("Tr"), Php(pitFunction, "tr", "Tr"), Class("V"),
                  Php(pitFunction, "v", "V")});
    TPhpItems items;
    // T has no inheritance text, so the walk uses "U,Tr". U extends T again, but T has been
    // visited, so "t" appears once and the walk continues with Tr.
    GetLibItemsPHP(0, items, false, QStringLiteral("T"), true, true);
    EXPECT_EQ(Members(items), QStringLiteral("t/T u/T tr/T"));
    // Several classes at once, separated by "/".
    GetLibItemsPHP(0, items, false, QStringLiteral("V/Tr"), true, true);
    EXPECT_EQ(Members(items), QStringLiteral("v/V/Tr tr/V/Tr"));
}

TEST_F(CodeIndexQueriesProject, CssItemsMergeInOneOrder) {
    ASSERT_TRUE(StoreCssItems({CssAt(citCSSClass, "", "btn"), CssAt(citCSSClass, "", "Btn"),
                               CssAt(citCSSClass, "span", "only"), CssAt(citCSSId, "", "main")},
                              QStringLiteral("demo")));
    TCSSItems items;
    // Context "DIV" takes the items without a context and leaves out "span.only". The library
    // lists btn, card, BTN, btn-lg, but the result is sorted by character code, capitals first.
    ASSERT_TRUE(GetLibItemsCSS(QStringLiteral("DIV"), CssKind(citCSSClass), items, true, true));
    // Names that differ in case are kept apart; the library's "btn" is the project's.
    EXPECT_EQ(Shown(items), QStringLiteral(".BTN|.Btn|.btn|.btn-lg|.card"));
    // A library item carries the library's name in FilePath, while a project item leaves it empty.
    // That shows which side supplied the single "btn".
    EXPECT_EQ(items[0].FilePath, QStringLiteral("Kit"));
    EXPECT_EQ(items[2].FilePath, QString()); // the project's
    GetLibItemsCSS(QStringLiteral("span"), CssKind(citCSSClass), items, true, true);
    EXPECT_EQ(Shown(items), QStringLiteral(".BTN|.Btn|.btn|.btn-lg|.card|span.only"));
    GetLibItemsCSS(QString(), CssKind(citCSSId), items, true, true);
    EXPECT_EQ(Shown(items), QStringLiteral("#main|#side"));
    GetLibItemsCSS(QString(), CssKind(citCSSId) | CssKind(citCSSClass), items, false, true);
    EXPECT_EQ(Shown(items), QStringLiteral(".BTN|.btn|.btn-lg|.card|#main|#side"));
    // An empty context selects only items that have none themselves; it doesn't mean "any
    // context", so "span.only" is missing here.
    GetLibItemsCSS(QString(), CssKind(citCSSClass), items, true, false);
    EXPECT_EQ(Shown(items), QStringLiteral(".Btn|.btn"));
}

TEST_F(CodeIndexQueriesProject, HtmlItemsOfTheLibraries) {
    THtmlItems items;
    ASSERT_TRUE(GetLibItemsHTML(hlkTags, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Text, QStringLiteral("x-card"));
    EXPECT_EQ(items[0].ItemType, htTag);
    GetLibItemsHTML(hlkAttributes, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ItemType, htAttribute);
    // An HTML request after that HTML and JavaScript one is merged for HTML alone.
    TCSSItems css;
    // The four are btn, card, BTN and btn-lg; the project is switched off.
    GetLibItemsCSS(QString(), CssKind(citCSSClass), css, false, true);
    EXPECT_EQ(css.size(), 4u);
}

TEST_F(CodeIndexQueriesProject, CachesLoadAgainWhenFlaggedEmptiedOrSwitched) {
    ASSERT_TRUE(StorePhpItems({Php(pitFunction, "first")}, QStringLiteral("demo")));
    TPhpItems items;
    GetLibItemsPHP(0, items, false, QString(), true, false);
    EXPECT_EQ(Members(items), QStringLiteral("first/"));
    // Loading the cache clears its flag, which is why the next query doesn't see the row stored
    // below.
    EXPECT_FALSE(IndexRefreshFlag(rfPhpItems));

    // New rows reach completion only when the scanner reports them.
    ASSERT_TRUE(StorePhpItems({Php(pitFunction, "second")}, QStringLiteral("demo")));
    GetLibItemsPHP(0, items, false, QString(), true, false);
    EXPECT_EQ(Members(items), QStringLiteral("first/"));
    // Raising the flags makes the next query read the index again. Both rows come back, so the
    // second store added to the first and didn't replace it.
    SetAllIndexRefreshFlags();
    GetLibItemsPHP(0, items, false, QString(), true, false);
    EXPECT_EQ(Members(items), QStringLiteral("first/ second/"));

    // A saved file empties the caches: the project's items stay in completion meanwhile.
    EmptyProjectItemCaches();
    GetLibItemsPHP(0, items, false, QString(), true, false);
    EXPECT_EQ(Members(items), QStringLiteral("first/ second/"));

    // Another project: its own index, even before the switch is reported.
    TCodeIndexProject other;
    other.Name = QStringLiteral("other");
    // No index was created for "other", so the query returns false and does not fall back on the
    // cached items of "demo".
    Project->SetProject(other);
    EXPECT_FALSE(GetLibItemsPHP(0, items, false, QString(), true, false));
    Project->Clear();
    EXPECT_FALSE(GetLibItemsPHP(0, items, false, QString(), true, false));
}

TEST_F(CodeIndexQueriesProject, JavaScriptItemsOfTheProject) {
    TPArrJsItems tree;
    auto f = std::make_unique<TJsItem>();
    f->Name = QStringLiteral("App");
    f->ItemType = jitClass;
    auto m = std::make_unique<TJsItem>();
    m->Name = QStringLiteral("run");
    m->ItemType = jitMethod;
    // The children are owned through unique_ptr, so the tree is built from the inside out: the
    // method moves into the class before the class moves into the tree.
    f->Childs.push_back(std::move(m));
    tree.push_back(std::move(f));
    ASSERT_TRUE(StoreJsItems(tree, QStringLiteral("demo")));
    TPArrJsItems items;
    GetProjectJsItems(items);
    ASSERT_EQ(items.size(), 1u);
    // The count is asserted before indexing, so a lost child ends the test here and isn't read out
    // of range.
    ASSERT_EQ(items[0]->Childs.size(), 1u);
    EXPECT_EQ(items[0]->Childs[0]->Name, QStringLiteral("run"));
    // A copy: the caller's tree is its own.
    items.clear();
    GetProjectJsItems(items);
    EXPECT_EQ(items.size(), 1u);
}

TEST_F(CodeIndexQueriesProject, LegacyCacheFilesFollowTheProject) {
    const QString folder = Sandbox.Path() + QStringLiteral("/user/library_data/");
    QDir().mkpath(folder);
    // The colon in a project name becomes an underscore in the file name: "a:b" gives
    // "phplib_a_b.xml".
    EXPECT_EQ(GetLegacyPhpCachePath(QStringLiteral("a:b")),
              folder + QStringLiteral("phplib_a_b.xml"));
    WriteFile(folder + QStringLiteral("phplib_old.xml"), "x");
    RenameProjectLibraryFile(QStringLiteral("old"), QStringLiteral("new"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("phplib_old.xml")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("phplib_new.xml")));
    // This time the target "phplib_new.xml" is still there from the first rename. The expected
    // outcome is that neither file remains, so no cache survives under either name.
    WriteFile(folder + QStringLiteral("phplib_old.xml"), "x");
    RenameProjectLibraryFile(QStringLiteral("old"), QStringLiteral("new"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("phplib_old.xml")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("phplib_new.xml")));
    // The index stays under its old name.
    EXPECT_TRUE(QFile::exists(GetProjectIndexPath(QStringLiteral("demo"))));
    WriteFile(folder + QStringLiteral("phplib_demo.xml"), "x");
    // Deleting removes the XML cache file only; the project's index must still exist afterwards.
    DeleteProjectLibraryFile(QStringLiteral("demo"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("phplib_demo.xml")));
    EXPECT_TRUE(QFile::exists(GetProjectIndexPath(QStringLiteral("demo"))));
    EXPECT_TRUE(IndexRefreshFlag(rfPhpItems));
}

} // namespace
