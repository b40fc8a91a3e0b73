// The style sheets of a document: "@import" statements, the link of a sheet, the classes and
// ids of a sheet, the names usable on an element and the rules that match it, and the custom
// properties of a sheet and its imports.
#include "language/docstylesheets.h"

#include "language/codeindexqueries.h"
#include "language/tests/codeindextesting.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// "ctx.name", "ctx#name", "$--var" per item, joined with " ".
QString Shown(const TCSSItems& Items) {
    // Context and name are joined without a gap, so an item with no element shows as ".x" or
    // "#top". A custom property's name has its own "--", hence "$--gap".
    QStringList parts;
    for (const TCSSItem& item : Items)
        parts << (item.ItemType == citCssVar
                      ? u'$' + item.Name
                      : item.ContextElement + (item.ItemType == citCSSId ? u'#' : u'.') +
                            item.Name);
    return parts.join(u' ');
}

QString Rules(const TStyleSelectors& Selectors) {
    QStringList parts;
    for (const TStyleSelector& s : Selectors)
        parts << s.Name;
    return parts.join(u'|');
}

TEST(DocStyleSheets, FindCssImport) {
    struct Case {
        const char* Text;
        // Limits the search to the content of "<style>" elements, whose tag may be in capitals.
        // Text before, between or after them is passed over, and "<styles>" does not count.
        bool InStyleOnly;
        const char* File;  // nullptr: none found
        // The statement ends with its ";". Without one it runs through the line break, as in the
        // "@IMPORT" row, or to the end of the text.
        const char* Taken; // the statement Start and Length cover
    } cases[] = {
        {"@import url('b.css');", false, "b.css", "@import url('b.css');"},
        {"@import url(\"b.css\");", false, "b.css", "@import url(\"b.css\");"},
        {"@import url( b.css ) screen;\nx", false, "b.css", "@import url( b.css ) screen;"},
        {"@import \"b.css\";", false, "b.css", "@import \"b.css\";"},
        {"@import 'b.css';", false, "b.css", "@import 'b.css';"},
        {"x { }\n@IMPORT\t'dir/b.css'\n.a{}", false, "dir/b.css", "@IMPORT\t'dir/b.css'\n"},
        {"@import 'b.css'", false, "b.css", "@import 'b.css'"},
        {"@import;", false, nullptr, ""},
        {"@imports 'x.css'; @import 'y.css';", false, "y.css", "@import 'y.css';"},
        {"<style>@import 'a.css';</style>", true, "a.css", "@import 'a.css';"},
        {"@import 'a.css'; <style></style>", true, nullptr, ""},
        {"<style></style> @import 'a.css';", true, nullptr, ""},
        {"<style></style><p>@import 'x.css';</p><STYLE type='text/css'>@import 'b.css';</style>",
         true, "b.css", "@import 'b.css';"},
        {"<styles>@import 'a.css';</style>", true, nullptr, ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        // Neither value is a possible result, so a call that finds nothing has to set start to 0
        // itself.
        int start = -1, length = -1;
        QString file;
        FindCssImport(text, start, length, file, 1, c.InStyleOnly);
        if (!c.File) {
            EXPECT_EQ(start, 0) << c.Text;
            continue;
        }
        EXPECT_EQ(file, QString::fromUtf8(c.File)) << c.Text;
        ASSERT_GT(start, 0) << c.Text;
        EXPECT_EQ(text.mid(start - 1, length), QString::fromUtf8(c.Taken)) << c.Text;
    }
    // From an offset: the next one.
    const QString two = QStringLiteral("@import 'a.css';\n@import 'b.css';");
    int start = 0, length = 0;
    QString file;
    // Searching from 2 misses the "@" of the first statement at 1. That statement takes 16
    // characters and the line break is the 17th, so the second starts at 18.
    FindCssImport(two, start, length, file, 2, false);
    EXPECT_EQ(file, QStringLiteral("b.css"));
    EXPECT_EQ(start, 18);
}

TEST(DocStyleSheets, CollectCssItemsFromSelectors) {
    struct Case {
        const char* Sheet;
        // Items come in the order of the sheet, one for each class or id with the element it
        // stands on: "div.a.b#c" gives three, all with "div". Escapes stay in the name, names that
        // differ only in case are kept apart, and a dot before a digit, as in "37.5em", starts no
        // class.
        const char* Expected;
    } cases[] = {
        {"ul.menu li:hover, #top { color: red }", "ul.menu #top"},
        {"a[href$='.pdf'] .doc {}", ".doc"},
        {"div.a.b#c {}", "div.a div.b div#c"},
        {"*.x, p > .y + .z ~ .w {}", ".x .y .z .w"},
        {":not(.hidden) .shown::before, .x:nth-child(2n+1) {}", ".shown .x"},
        {"@media (min-width: 37.5em) { .col-md { } }", ".col-md"},
        {"@keyframes k { 12.5% { top: 0 } to { top: 1px } }", ""},
        {".Btn, .btn, .BTN {}", ".Btn .btn .BTN"},
        {".sm\\:flex:hover {}", ".sm\\:flex"},
        {".a\\.b {}", ".a\\.b"},
        {"input[type=\"text\"].big, [data-x='.no'] {}", "input.big"},
        {"li.über {}", "li.über"},
        {".-1x, .--tight {}", ".--tight"},
        {"/* .commented */ .real {}", ".real"},
        // Modern sheets: layers (the statement form too), container queries, scopes and
        // nesting. A nested rule gives the names of its own selector, each once, with the
        // element "&" stands for.
        {"@layer reset, base; @layer base { .btn {} } .next {}", ".btn .next"},
        {"@container card (min-width: 400px) { .card-title {} }", ".card-title"},
        {"@supports (display: grid) { .x {} } @scope (.card) { .in {} }", ".x .in"},
        {".parent { color: red; & .child {} .other & {} &:hover {} .deep { & .er {} } "
         "@media (min-width: 1px) { .wide {} } width: 1px; } .parent {}",
         ".parent .child .other .deep .er .wide .parent"},
        {"div { &.x {} } .a, .b { .c {} }", "div.x .a .b .c"},
    };
    for (const Case& c : cases) {
        TCSSItems items;
        CollectCssItemsFromText(QString::fromUtf8(c.Sheet), QStringLiteral("/s/a.css"), items,
                                false);
        EXPECT_EQ(Shown(items), QString::fromUtf8(c.Expected)) << c.Sheet;
        for (const TCSSItem& item : items)
            EXPECT_EQ(item.FilePath, QStringLiteral("/s/a.css"));
    }
    // Custom properties, defined or used, once per rule even when its selector is a list.
    TCSSItems items;
    CollectCssItemsFromText(
        QStringLiteral(":root, .dark { --gap: 1px; margin: var(--gap) var(--Other); }"), QString(),
        items, true);
    // One --gap comes from the definition and one from var(), so a use is listed even beside its
    // definition. ":root" has neither class nor id and gives no item.
    EXPECT_EQ(Shown(items), QStringLiteral("$--gap $--gap $--Other .dark"));
    // The rule's start.
    CollectCssItemsFromText(QStringLiteral("\n\n  .x {}"), QString(), items, false);
    EXPECT_EQ(items.back().Start, 5);
}

// Each test gets a fresh object, and so its own sandbox with the same small site: a page that
// links one sheet, imports another and links a third that does not exist. SetUp has to fill Site
// before Write can build a path.
class DocStyleSheetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sandbox.Valid());
        Site = Sandbox.Path() + QStringLiteral("/Site/");
        // Holds class x four ways, on "div", bare, with "*" and on "p", to tell matching rules
        // from those for another element, and "Btn" to stand against "btn" in the imported sheet.
        Write(QStringLiteral("css/Main.css"), ".p-main {}\np {}\ndiv.x {}\n.x {} *.x {}\n"
                                              "p.x {}\n.y {}\n#top {}\n.Btn {}\n"
                                              ":root { --brand: red; }\n");
        Write(QStringLiteral("imported.css"), ".btn {} p.imp:hover {} span.no {}\n"
                                              "x { --gap: 2px; }\n");
        Write(QStringLiteral("deep.css"), "x { --deep: 1; }\n");
        // The icon link names a file that is also imported, so a test can tell whether rel is
        // looked at. The page repeats .p-main and p from the linked sheet, which shows where
        // repeats are dropped and where they are kept.
        Doc = Write(QStringLiteral("page.html"),
                    "<html><head><LINK REL='STYLESHEET' href='css/Main.css'>\n"
                    "<link rel=\"icon\" href=\"imported.css\">\n"
                    "<link rel=stylesheet href='missing.css'>\n"
                    "<style>@import 'imported.css';\np.local { } .p-main {} p {}</style>\n"
                    "</head></html>\n");
        EmptyProjectItemCaches();
    }

    QString Write(const QString& Name, const char* Text) {
        const QString path = Site + Name;
        QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        QFile f(path);
        // ASSERT_TRUE returns without a value, so a function with a result, like this one and
        // Text, has to use EXPECT_TRUE.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
        return path;
    }

    QString Text() const {
        QFile f(Doc);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }

    TCodeIndexSandbox Sandbox;
    QString Site;
    QString Doc;
};

TEST_F(DocStyleSheetFiles, FindStylesheetLinkKeepsTheLetterCase) {
    const QString text = Text();
    // FindStylesheetLink takes length before start, the reverse of FindCssImport.
    int start = 0, length = 0;
    ASSERT_TRUE(
        FindStylesheetLink(text, Doc, Site + QStringLiteral("css/Main.css"), length, start));
    EXPECT_EQ(text.mid(start - 1, length),
              QStringLiteral("<LINK REL='STYLESHEET' href='css/Main.css'>"));
    // Another letter case names another file.
    EXPECT_FALSE(
        FindStylesheetLink(text, Doc, Site + QStringLiteral("css/main.css"), length, start));
    // A sheet pulled in by "@import": that statement.
    ASSERT_TRUE(
        FindStylesheetLink(text, Doc, Site + QStringLiteral("imported.css"), length, start));
    // The icon link comes earlier and names the same file, but its rel is not "stylesheet", so it
    // is not taken.
    EXPECT_EQ(text.mid(start - 1, length), QStringLiteral("@import 'imported.css';"));
    EXPECT_FALSE(FindStylesheetLink(text, Doc, Site + QStringLiteral("other.css"), length, start));
}

TEST_F(DocStyleSheetFiles, CollectCssItemsReadsTheFile) {
    TCSSItems items;
    CollectCssItems(Site + QStringLiteral("imported.css"), items, true);
    EXPECT_EQ(Shown(items), QStringLiteral(".btn p.imp span.no $--gap"));
    EXPECT_EQ(items[0].FilePath, Site + QStringLiteral("imported.css"));
    CollectCssItems(Site + QStringLiteral("missing.css"), items, true);
    CollectCssItems(QString(), items, true);
    // The missing file and the empty path add nothing and leave the four earlier items in place.
    EXPECT_EQ(items.size(), 4u);
}

TEST_F(DocStyleSheetFiles, NamesUsableOnAnElement) {
    TStyleSelectors rules;
    TCSSItems items;
    // The element is given in capitals yet shows as "p". The 1 asks for classes and the 2 further
    // down for ids; 3 gives nothing.
    GetDocumentStyleSelectors(Text(), QStringLiteral("P"), Doc, rules, TStyleSearch(), 1, items,
                              true);
    // The linked sheet, the imported one, then the document's own; each name once, names that
    // differ in case apart.
    EXPECT_EQ(Shown(items), QStringLiteral("p.p-main p.x p.y p.Btn p.btn p.imp p.local"));
    // The page's own style has p-main too; the entry kept is the first one met, from the linked
    // sheet.
    EXPECT_EQ(items[0].FilePath, Site + QStringLiteral("css/Main.css"));
    EXPECT_EQ(items.back().FilePath, QString());

    GetDocumentStyleSelectors(Text(), QStringLiteral("p"), Doc, rules, TStyleSearch(), 2, items,
                              true);
    // The sheet's "#top" names no element, so the item takes the element asked for as its context.
    EXPECT_EQ(Shown(items), QStringLiteral("p#top"));
    GetDocumentStyleSelectors(Text(), QStringLiteral("p"), Doc, rules, TStyleSearch(), 3, items,
                              true);
    EXPECT_TRUE(items.empty());
}

TEST_F(DocStyleSheetFiles, RulesThatMatchAnElement) {
    TStyleSelectors rules;
    TCSSItems items;
    TStyleSearch search;
    // With this set, and false as the last argument, the calls below fill rules and leave items
    // empty.
    search.DoSearch = true;
    search.sClass = QStringLiteral("x");
    GetDocumentStyleSelectors(Text(), QStringLiteral("p"), Doc, rules, search, 1, items, false);
    EXPECT_TRUE(items.empty());
    // Repeated rules are kept: the first p is from the linked sheet, the last from the page. The
    // rule div.x is left out because it is for another element.
    EXPECT_EQ(Rules(rules), QStringLiteral("p|.x|*.x|p.x|p"));
    EXPECT_EQ(rules[0].FileName, Site + QStringLiteral("css/Main.css"));
    EXPECT_EQ(rules.back().FileName, QString());

    // An element with two classes matches the rules of either.
    search.sClass = QStringLiteral("y x");
    GetDocumentStyleSelectors(Text(), QStringLiteral("div"), Doc, rules, search, 1, items, false);
    // The order is the sheet's, not that of the class list: .y is last though y was given first.
    EXPECT_EQ(Rules(rules), QStringLiteral("div.x|.x|*.x|.y"));
    // Left as it was, the class would add .x and *.x to the result for h1.
    search.sClass.clear();
    search.sID = QStringLiteral("top");
    GetDocumentStyleSelectors(Text(), QStringLiteral("h1"), Doc, rules, search, 1, items, false);
    EXPECT_EQ(Rules(rules), QStringLiteral("#top"));
}

TEST_F(DocStyleSheetFiles, CustomPropertiesOfASheetAndItsImports) {
    const QString sheet = QStringLiteral("@import url(deep.css);\n@import 'imported.css';\n"
                                         ":root { --gap: 1px; --x: var(--gap); }");
    // The file is empty, so the sheet's own items can only come from the text passed in; the path
    // tells where its relative imports are.
    const QString file = Write(QStringLiteral("sheet.css"), "");
    TCSSItems items;
    GetDocumentCssItems(sheet, file, true, items);
    // The sheet's own names come first although the imports stand above them. With true each name
    // is kept once, so the --gap of imported.css is dropped.
    EXPECT_EQ(Shown(items), QStringLiteral("$--gap $--x $--deep"));
    EXPECT_EQ(items[2].FilePath, Site + QStringLiteral("deep.css"));
    GetDocumentCssItems(sheet, file, false, items);
    // With false repeats stay: the first two are the definition and the var() of the sheet, the
    // last is from imported.css.
    EXPECT_EQ(Shown(items), QStringLiteral("$--gap $--gap $--x $--deep $--gap"));
    // An untitled sheet reads no imports.
    GetDocumentCssItems(sheet, QStringLiteral("Untitled1.css"), true, items);
    EXPECT_EQ(Shown(items), QStringLiteral("$--gap $--x"));
}

} // namespace
