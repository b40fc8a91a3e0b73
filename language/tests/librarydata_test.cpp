// The shipped library definitions: how the generator records a PHP framework's inherited
// members and a CSS framework's names, and what completion reads back from data/libraries.
#include "language/tools/librarydata.h"

#include "foundation/proclib.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/extlibraries.h"
#include "language/tests/codeindextesting.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds one index item by hand. ClassName names the class that owns a member and stays empty for
// the class items themselves; FillInheritanceInfo needs it to tie a function or property to its
// class.
TPhpItem Declared(TPhpItemType Type, const char* Name, const char* ClassName = "",
                  TPhpItemScope Scope = pscPublic) {
    TPhpItem item;
    item.ItemType = Type;
    item.Name = QString::fromUtf8(Name);
    item.ClassName = QString::fromUtf8(ClassName);
    item.ItemScope = Scope;
    return item;
}

// Extends is a comma-separated list with the parent in the first place and the traits after it. A
// leading comma, as in ",N\\T", means traits but no parent.
TPhpItem ClassItem(const char* Name, const char* Extends) {
    TPhpItem item = Declared(pitClass, Name);
    item.ClassExtends = QString::fromUtf8(Extends);
    return item;
}

// Returns "(none)" for a class that is not in the list, so a missing class cannot pass for one
// whose inheritance text is empty.
QString InfoOf(const TPhpItems& Items, const char* Class) {
    for (const TPhpItem& item : Items)
        if (item.ItemType == pitClass && item.Name == QString::fromUtf8(Class))
            return item.inheritanceInfo;
    return QStringLiteral("(none)");
}

// The recorded text is "ancestor: members" per ancestor, nearest first, joined by ";". Functions
// get "()" and properties keep their "$". N\\B declares its own f, so of N\\A only g() and $p are
// left.
TEST(LibraryData, InheritedMembersPerAncestor) {
    TPhpItems items{
        ClassItem("N\\B", "N\\A,N\\T"),
        Declared(pitFunction, "f", "N\\B"),
        ClassItem("N\\A", "\\Out\\Base"),
        Declared(pitFunction, "f", "N\\A"),
        Declared(pitFunction, "g", "N\\A", pscProtected),
        Declared(pitFunction, "h", "N\\A", pscPrivate),
        Declared(pitProperty, "$p", "N\\A"),
        Declared(pitConstant, "K", "N\\A"),
        ClassItem("X", "Y"),
        Declared(pitFunction, "x", "X"),
        ClassItem("Y", "X"),
        Declared(pitFunction, "y", "Y"),
        ClassItem("S", "S"),
        ClassItem("Lone", ",N\\T"),
    };
    // Fills the items in place. N\\B stands before its parent N\\A here, so the result must not
    // depend on parents coming first.
    FillInheritanceInfo(items);
    // The parent first, even one the items do not declare; overridden, private and constant
    // members left out; the traits are not ancestors.
    EXPECT_EQ(InfoOf(items, "N\\B"), QStringLiteral("N\\A: g(),$p;Out\\Base: "));
    // An ancestor without an item still gets its entry, with nothing after the colon and without
    // the leading backslash it was declared with.
    EXPECT_EQ(InfoOf(items, "N\\A"), QStringLiteral("Out\\Base: "));
    // X and Y extend each other. The walk from X takes in Y and ends before it gets back to X, so
    // x() is not listed as inherited by its own class.
    EXPECT_EQ(InfoOf(items, "X"), QStringLiteral("Y: y()"));
    EXPECT_EQ(InfoOf(items, "Y"), QStringLiteral("X: x()"));
    // A class that extends itself has no ancestors, and neither has one with only traits.
    EXPECT_EQ(InfoOf(items, "S"), QString());
    EXPECT_EQ(InfoOf(items, "Lone"), QString());
}

TEST(LibraryData, ParsedFilesQualifyTraitsAndDropFilePaths) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.php"));
    const QString b = dir.filePath(QStringLiteral("b.php"));
    // The first file names its trait through the alias H and the second by a bare name, which
    // covers both ways of resolving a name: through a "use" line and through the current
    // namespace.
    for (const auto& [path, text] :
         {std::pair{a, "<?php\nnamespace Lib;\nuse Other\\Helpers as H;\n"
                       "class Base { use H; public function run() {} }\n"},
          std::pair{b, "<?php\nnamespace Lib;\ninclude 'x.php';\n"
                       "class Child extends Base { use Local; protected $x; }\n"}}) {
        // The file object lives for one pass of the loop, and its destructor flushes and closes
        // it, so both files are complete on disk before LibraryPhpItems reads them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const TPhpItems items = LibraryPhpItems({a, b}, QStringLiteral("Kit"));
    QStringList shown;
    for (const TPhpItem& item : items) {
        // The type is shown as its enum number: 2 for a class, 3 for a function, 5 for a property.
        // Renumbering TPhpItemType changes the expected text below.
        shown << QString::number(int(item.ItemType)) + u' ' + item.Name;
        EXPECT_EQ(item.LibName, QStringLiteral("Kit"));
        EXPECT_TRUE(item.FilePath.isEmpty());
    }
    // Files keep the order they were passed in and a class comes before its members. The include
    // and the "use" lines leave no items.
    EXPECT_EQ(shown.join(u'|'), QStringLiteral("2 Lib\\Base|3 run|2 Lib\\Child|5 $x"));
    EXPECT_EQ(items[0].ClassExtends, QStringLiteral(",Other\\Helpers"));
    EXPECT_EQ(items[2].ClassExtends, QStringLiteral("Lib\\Base,Lib\\Local"));
    // Base is declared in the other file, so the ancestors are worked out over all the files
    // together.
    EXPECT_EQ(items[2].inheritanceInfo, QStringLiteral("Lib\\Base: run()"));
}

// Classes are grouped by the part before the first hyphen, so btn and btn-lg share [class btn],
// while ids and custom properties get one section each. The second btn is dropped and the names
// come out sorted. The names= value is separated by commas, and the name with an escaped comma
// appears in no section.
TEST(LibraryData, CssItemFileListsEachNameOnce) {
    TCSSItems items;
    for (const auto& [type, name] : {std::pair{citCSSClass, "btn-lg"},
                                     {citCSSClass, "btn"},
                                     {citCSSClass, "card"},
                                     {citCSSClass, "btn"},
                                     {citCSSId, "top"},
                                     {citCssVar, "--gap"},
                                     {citCSSClass, "a\\,b"}}) {
        TCSSItem item;
        item.ItemType = type;
        item.Name = QString::fromUtf8(name);
        items.push_back(item);
    }
    EXPECT_EQ(CssLibraryItemFile(items, QStringLiteral("Kit")),
              QStringLiteral("[class btn]\nittype=css-class\ndescription=Kit\nnames=btn,btn-lg\n\n"
                             "[class card]\nittype=css-class\ndescription=Kit\nnames=card\n\n"
                             "[ids]\nittype=css-id\ndescription=Kit\nnames=top\n\n"
                             "[custom properties]\nittype=css-var\ndescription=Kit\n"
                             "names=--gap\n\n"));
}

// What completion offers from the shipped data/libraries (laid out beside the test program).
class ShippedLibraries : public ::testing::Test {
protected:
    // The program folder and the hooks are set before LoadExternalLibraries, so that loading
    // already works with them.
    void SetUp() override {
        ASSERT_TRUE(Sandbox.Valid());
        TCodeIndexSettings settings = CodeIndexSettings();
        settings.ProgramFolder = GetExeDir();
        SetCodeIndexSettings(settings);
        TExtLibraryHooks hooks;
        // Reports each framework as enabled, so no library is held back by a user's choice.
        hooks.IsFrameworkEnabled = [](const QString&) { return true; };
        hooks.DocTypeName = [](int Code) {
            return Code == ldtHTML  ? QStringLiteral("HTML")
                   : Code == ldtPHP ? QStringLiteral("PHP")
                                    : QStringLiteral("default");
        };
        SetExtLibraryHooks(hooks);
        LoadExternalLibraries();
    }
    // The libraries and hooks are global state, so they are cleared for the next test. GoogleTest
    // calls this even when an assertion in SetUp has failed.
    void TearDown() override {
        FreeLibraryItems();
        ExternalLibraries().clear();
        SetExtLibraryHooks({});
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // test.
    TCodeIndexSandbox Sandbox;
};

TEST_F(ShippedLibraries, LaravelClassesWithTheirAncestors) {
    ASSERT_GE(IndexOfExternalLibrary(QStringLiteral("Laravel")), 0);
    const QString morph = QStringLiteral("Illuminate\\Database\\Eloquent\\Relations\\MorphToMany");
    TPhpItems items;
    ASSERT_TRUE(GetLibItemsPHP(0, items, false, morph, false, true));
    // Its own members, BelongsToMany's and Relation's, all as members of MorphToMany.
    QSet<QString> names;
    for (const TPhpItem& item : items) {
        names.insert(item.Name);
        // Inherited members are handed out under the class that was asked for, not the one that
        // declares them.
        EXPECT_EQ(item.ClassName, morph);
    }
    for (const char* name : {"getMorphType", "wherePivot", "getQuery", "$parent"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    EXPECT_EQ(items.front().LibName, QStringLiteral("[Laravel]"));
}

TEST_F(ShippedLibraries, BootstrapClassesAndCustomProperties) {
    TCSSItems items;
    ASSERT_TRUE(GetLibItemsCSS(QStringLiteral("div"), CssKind(citCSSClass), items, false, true));
    QStringList names;
    for (const TCSSItem& item : items)
        names << item.Name;
    for (const char* name : {"btn", "btn-primary", "container-fluid", "d-flex", "col-md-6"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    // For a library item FilePath holds the library's name instead of a path.
    EXPECT_EQ(items.front().FilePath, QStringLiteral("Bootstrap 5"));
    // The same list is passed again. The check below holds only if the class names from the first
    // call are gone.
    GetLibItemsCSS(QString(), CssKind(citCssVar), items, false, true);
    // std::all_of is true for an empty range, so without this check the next one would pass with
    // no items at all.
    ASSERT_FALSE(items.empty());
    EXPECT_TRUE(std::all_of(items.begin(), items.end(),
                            [](const TCSSItem& Item) { return Item.Name.startsWith(u"--"); }));
}

} // namespace
