// The code index's completion queries: the de-duplications the scanner and the PHP code insight
// use, and the refresh flags that tell a query to load a cache again.
#include "language/codeindexqueries.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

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
    QStringList parts;
    for (const TPhpItem& item : Items)
        parts << QString::number(int(item.ItemType)) + u' ' + item.Name + u' ' + item.ClassName;
    return parts.join(u'|');
}

QString Shown(const TCSSItems& Items) {
    QStringList parts;
    for (const TCSSItem& item : Items)
        parts << item.ContextElement +
                     (item.ItemType == citCSSId    ? u'#'
                      : item.ItemType == citCssVar ? u'$'
                                                   : u'.') +
                     item.Name;
    return parts.join(u'|');
}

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
        TPhpItems dest = c.Dest;
        MergePhpItems(dest, c.Src);
        EXPECT_EQ(Shown(dest), QString::fromUtf8(c.Expected)) << c.What;
        TPhpItems joined = c.Dest;
        joined.insert(joined.end(), c.Src.begin(), c.Src.end());
        RemoveDuplicatePhpItems(joined);
        EXPECT_EQ(Shown(joined), QString::fromUtf8(c.Expected)) << c.What;
    }
}

TEST(CodeIndexQueries, PhpDeduplicationChecksTheFirst50000KeptItemsOnly) {
    TPhpItems items;
    for (int i = 0; i < 50001; ++i)
        items.push_back(Php(pitFunction, ("f" + std::to_string(i)).c_str()));
    items.push_back(Php(pitFunction, "f0")); // a repeat after the bound: kept unchecked
    items.push_back(Php(pitFunction, "f0"));
    RemoveDuplicatePhpItems(items);
    EXPECT_EQ(items.size(), 50003u);

    TPhpItems few{Php(pitFunction, "f0"), Php(pitFunction, "f0")};
    RemoveDuplicatePhpItems(few);
    EXPECT_EQ(few.size(), 1u);
}

TEST(CodeIndexQueries, FilterPhpItemsByTypeKeepsOrder) {
    const TPhpItems all{Php(pitClass, "A"), Php(pitFunction, "f"), Php(pitVariable, "$v"),
                        Php(pitProperty, "$p", "A"), Php(pitConstant, "K")};
    TPhpItems items = all;
    FilterPhpItemsByType(0, items);
    EXPECT_EQ(items.size(), all.size());
    items = all;
    FilterPhpItemsByType((1 << pitFunction) | (1 << pitProperty), items);
    EXPECT_EQ(Shown(items), QStringLiteral("3 f |5 $p A"));
}

TEST(CodeIndexQueries, RemoveDuplicateCssItemsKeysContextKindAndNameWithoutCase) {
    TCSSItems items{Css(citCSSClass, "div", "btn"),   Css(citCSSClass, "span", "btn"),
                    Css(citCSSClass, "DIV", "btn"),   Css(citCSSClass, "div", "Btn"),
                    Css(citCSSId, "div", "btn"),      Css(citCSSClass, "", "btn"),
                    Css(citCssVar, "", "--gap"),      Css(citCssVar, "p", "--GAP"),
                    Css(citCSSClass, "", "card-body")};
    RemoveDuplicateCssItems(items);
    EXPECT_EQ(Shown(items), QStringLiteral("div.btn|span.btn|div#btn|.btn|$--gap|.card-body"));
}

TEST(CodeIndexQueries, CssDeduplicationLooksAtTheFirst50000ItemsOnly) {
    TCSSItems items;
    for (int i = 0; i < 50000; ++i)
        items.push_back(Css(citCSSClass, "", ("c" + std::to_string(i)).c_str()));
    items.push_back(Css(citCSSClass, "", "late"));
    RemoveDuplicateCssItems(items);
    ASSERT_EQ(items.size(), 50000u);
    EXPECT_EQ(items.back().Name, QStringLiteral("c49999"));
}

TEST(CodeIndexQueries, EmptyingTheCachesSetsEveryRefreshFlag) {
    EmptyProjectItemCaches();
    EXPECT_TRUE(IsRefreshPhpItemsFromFiles());
    EXPECT_TRUE(IsRefreshCSSItemsFromFiles());
    EXPECT_TRUE(IsRefreshJsItemsFromFiles());
}

} // namespace
