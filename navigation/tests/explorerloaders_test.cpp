// What each language of the Code Explorer puts into its tree, as indented text: reviewed dumps of
// one sample per language with its options (CORVEL_REGENERATE=1 writes them again; look at the
// diff), and the edge cases as tables.
#include "navigation/explorerloaders.h"
#include "navigation/explorertree.h"
#include "navigation/tests/navigationtesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Every flag starts as off, so an empty {} in a table means the plainest tree. Load hands each
// flag only to the language that reads it: Separate, Categorize and References to CSS, the Php
// pair to PHP, the Js pair to JavaScript. Sort reaches all of them except Markdown.
struct TOptions {
    bool Separate = false;
    bool Categorize = false;
    bool References = false;
    bool PhpVars = false;
    bool PhpGroup = false;
    bool JsLocals = false;
    bool JsCategorize = false;
    bool Sort = false;
};

// The tree a language's loader makes of Text from nothing (Builder: over the tree it made
// before, when given). Focused receives the text of the entry the loader focuses.
QString Load(int Lang, const QString& Text, int DocType, const TOptions& O, int Caret = -1,
             QString* Focused = nullptr, TMirrorTreeModel* Model = nullptr,
             TExplorerItems* Items = nullptr) {
    // Without a model or items from the caller, the local ones are used and die with the call, so
    // only the returned text survives. A test that looks into the items afterwards has to pass its
    // own.
    TMirrorTreeModel own;
    TMirrorTreeModel& model = Model ? *Model : own;
    TExplorerItems ownItems;
    TExplorerItems& items = Items ? *Items : ownItems;
    TExplorerTreeBuilder builder(model);
    // Only the CSS and Markdown loaders take the caret and return a node. For the other languages
    // this stays null and Focused receives an empty string.
    TMirrorNode* focused = nullptr;
    // The steps keep one order: the text is parsed into items, the builder begins, the loader adds
    // entries from those items, and Finish closes the tree with the sort choice. The tree is
    // described only after that.
    switch (Lang) {
    case elCSS:
        CSSReloadItems(Text, DocType, O.Separate, O.References, items);
        builder.Begin();
        focused = LoadCSSTree(builder, items, O.Categorize, Caret);
        builder.Finish(O.Sort, false);
        break;
    case elPHP:
        PHPReloadItems(Text, DocType, O.PhpVars, O.PhpGroup, items);
        builder.Begin();
        LoadPHPTree(builder, items);
        builder.Finish(O.Sort, true);
        break;
    case elJavaScript:
        JSReloadItems(Text, DocType, QString(), items);
        builder.Begin();
        LoadJSTree(builder, items, O.JsCategorize, O.JsLocals);
        builder.Finish(O.Sort, false);
        break;
    case elHTML:
        HTMLReloadItems(Text, DocType, items);
        // HTML goes round the builder: its loader fills the root inside Rebuild, so the sorting
        // that Finish does for the others has to happen here, in the same callback and after the
        // loading.
        model.Rebuild([&](TMirrorNode* Root) {
            LoadHTMLTree(Root, items);
            if (O.Sort)
                SortMirrorTree(Root, false);
        });
        break;
    // No option is read in this case, so the sorted set used for markdown.txt gives the same tree
    // as the default one would.
    case elMarkdown:
        MarkdownReloadItems(Text, items);
        builder.Begin();
        focused = LoadMarkdownTree(builder, items, Caret);
        builder.Finish(false, false);
        break;
    }
    if (Focused)
        *Focused = focused ? focused->Info.Text : QString();
    return DescribeMirror(model.Root());
}

// A file that can't be opened gives an empty string and no failure of its own, so the caller has
// to check for that.
QString Fixture(const QString& Name) {
    QFile f(QStringLiteral(CORVEL_TEST_DATA "/explorer/") + Name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The dump against its reviewed file; CORVEL_REGENERATE=1 writes the file instead.
void ExpectDump(const QString& Dump, const QString& Name) {
    const QString path = QStringLiteral(CORVEL_TEST_DATA "/explorer/expected/") + Name;
    // Only the exact value 1 switches to writing. That branch returns before the comparison, so a
    // regenerating run says nothing about whether the dumps still match.
    if (qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1")) {
        // Opening a QFile for writing doesn't create missing directories, so the folder is made
        // first.
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        // A failed ASSERT leaves only this helper, which must return void for it; the loop in the
        // calling test goes on to its next case.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(Dump.toUtf8());
        return;
    }
    // Opened without text mode, so line endings are compared as they are: an expected file saved
    // with CRLF would differ from a dump that uses plain \n.
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly))
        << "missing " << path.toStdString() << " (CORVEL_REGENERATE=1 makes it; review it)";
    EXPECT_EQ(Dump, QString::fromUtf8(in.readAll())) << Name.toStdString();
}

} // namespace

// One sample per language, with the options that change its tree.
TEST(ExplorerLoaders, ReviewedDumps) {
    TOptions plain;
    TOptions categorized;
    categorized.Categorize = categorized.JsCategorize = true;
    TOptions all;
    all.Separate = all.Categorize = all.References = true;
    all.PhpVars = all.PhpGroup = all.JsLocals = all.JsCategorize = true;
    // Copied after all flags of the full set are on, so the sorted dumps differ from their
    // unsorted partners by Sort alone.
    TOptions sorted = all;
    sorted.Sort = true;
    TOptions phpVars;
    phpVars.PhpVars = true;
    // Language and document type vary separately: the one HTML sample is read for its styles, its
    // scripts and its own structure, and the PHP sample is also loaded under the document type of
    // an HTML page. The rows point at the option sets above, which must outlive the table.
    const struct {
        const char* File;
        int DocType;
        int Lang;
        const TOptions* Options;
        const char* Dump;
    } cases[] = {
        {"sample.css", 3, elCSS, &plain, "css-plain.txt"},
        {"sample.css", 3, elCSS, &all, "css-separate-categorized-references.txt"},
        {"sample.css", 3, elCSS, &sorted, "css-sorted.txt"},
        {"sample.html", 1, elCSS, &all, "html-styles.txt"},
        {"sample.php", 9, elPHP, &plain, "php-plain.txt"},
        {"sample.php", 9, elPHP, &phpVars, "php-variables.txt"},
        {"sample.php", 9, elPHP, &all, "php-variables-grouped.txt"},
        {"sample.php", 9, elPHP, &sorted, "php-sorted.txt"},
        {"sample.php", 1, elPHP, &all, "php-in-html-document.txt"},
        {"sample.js", 4, elJavaScript, &plain, "js-plain.txt"},
        {"sample.js", 4, elJavaScript, &categorized, "js-categorized.txt"},
        {"sample.js", 4, elJavaScript, &all, "js-categorized-locals.txt"},
        {"sample.js", 4, elJavaScript, &sorted, "js-sorted.txt"},
        {"sample.html", 1, elJavaScript, &all, "html-scripts.txt"},
        {"sample.html", 1, elHTML, &plain, "html-plain.txt"},
        {"sample.html", 21, elHTML, &plain, "html-twig.txt"},
        {"sample.html", 1, elHTML, &sorted, "html-sorted.txt"},
        {"sample.md", 23, elMarkdown, &sorted, "markdown.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dump);
        const QString text = Fixture(QString::fromLatin1(c.File));
        // Stops before a missing sample could be dumped as an empty tree, which a regenerating run
        // would otherwise write over the reviewed file.
        ASSERT_FALSE(text.isEmpty());
        ExpectDump(Load(c.Lang, text, c.DocType, *c.Options), QString::fromLatin1(c.Dump));
    }
}

// The edge cases of the loaders, each a text and the tree it gives.
TEST(ExplorerLoaders, EdgeCases) {
    // With these, ".warn, em" gives em under Elements and .warn under Classes, while the headings
    // without entries still show. With the default options the same list stays one top-level
    // entry, ".warn, em".
    TOptions separateCategorized;
    separateCategorized.Separate = separateCategorized.Categorize = true;
    // Grouping turns a variable with several uses into a parent with numbered children: $v, used
    // three times, gets (1) to (3), while $w, used once, stays a single entry.
    TOptions grouped;
    grouped.PhpVars = grouped.PhpGroup = true;
    // The sorted class mixes visibilities: c is private, b public and a protected. The result is
    // a, b, c although b carries the number 5 and its neighbours 10, so the name decides and not
    // the kind.
    TOptions sorted;
    sorted.Sort = true;
    // Needed for the object literal row, where a and b appear below o but c, one level deeper,
    // doesn't. In the row for f the option is off, and both o and its member deep vanish.
    TOptions locals;
    locals.JsLocals = true;
    const struct {
        const char* Name;
        int Lang;
        int DocType;
        // Held by value and not as a pointer, so that a row can write {} for the defaults.
        const TOptions Options;
        const char* Text;
        // Four spaces stand for each level. In the Markdown row "### three" has no lower level
        // before it and stays at the top, "### three again" goes under "# one" despite the skipped
        // level, and "## two" becomes its sibling because the nearest lower level before it is
        // again "# one".
        const char* Tree;
    } cases[] = {
        {"a selector list split into its kinds", elCSS, 3, separateCategorized,
         ".warn, em { color: red }",
         "Elements [0]\n    em [2]\nClasses [0]\n    .warn [3]\nIdentifiers [0]\nVariables [0]\n"},
        {"a selector list kept whole", elCSS, 3, {}, ".warn, em { color: red }", ".warn, em [3]\n"},
        {"private methods sort with the public one", elPHP, 9, sorted,
         "<?php class K { private function c() {} public function b() {} "
         "protected function a() {} }",
         "Includes [0]\nRequires [0]\nClasses [0]\n    K [4]\n        a [10]\n        b [5]\n"
         "        c [10]\nFunctions [0]\nVariables [0]\nConstants [0]\n"},
        {"a variable used three times", elPHP, 9, grouped, "<?php $v = 1; $v++; echo $v; $w = 2;",
         "Includes [0]\nRequires [0]\nClasses [0]\nFunctions [0]\nVariables [0]\n    $v [6]\n"
         "        $v (1) [6]\n        $v (2) [6]\n        $v (3) [6]\n    $w [6]\nConstants [0]\n"},
        {"a static property and a class constant",
         elPHP,
         9,
         {},
         "<?php class K { const MAX = 1; public static $n; }",
         "Includes [0]\nRequires [0]\nClasses [0]\n    K [4]\n        MAX [8]\n        $n [7] +9\n"
         "Functions [0]\nVariables [0]\nConstants [0]\n"},
        {"an anonymous class in a method: its members under it, the method's class goes on",
         elPHP,
         9,
         {},
         "<?php class K { private LoggerInterface $log;\n"
         "function __construct(private Money $price) {}\n"
         "function make() { return new class { function up() {} }; }\nfunction after() {} }\n"
         "function free() {}",
         "Includes [0]\nRequires [0]\nClasses [0]\n    K [4]\n        $log [11]\n"
         "        $price [11]\n        __construct [5]\n        make [5]\n        after [5]\n"
         "    class@anonymous [4]\n        up [5]\nFunctions [0]\n    free [5]\nVariables [0]\n"
         "Constants [0]\n"},
        {"an anonymous function shows its text",
         elJavaScript,
         4,
         {},
         "setTimeout(function (a) { var t = 1; }, 10);\nvar f = function named() {};\n",
         "function(a) [3]\nnamed [3]\n"},
        {"locals left out, and what is below them",
         elJavaScript,
         4,
         {},
         "function f() { var o = { deep: 1 }; }\n",
         "f [3]\n"},
        {"an object literal's members show as properties", elJavaScript, 4, locals,
         "var o = { a: 1, b: { c: 2 } };\n", "o [5]\n    a [6]\n    b [6]\n"},
        {"form fields under their form",
         elHTML,
         1,
         {},
         "<form name=\"f\"><input name=\"a\"><input type=\"checkbox\" name=\"b\">"
         "<select name=\"c\"></select></form>",
         "Images [0]\nHyperlinks [0]\nStyle Sheets [0]\nScripts [0]\nIDs [0]\nClasses [0]\n"
         "Form Elements [0]\n    f [8]\n        a [9]\n        b [13]\n        c [10]\n"},
        {"markdown levels nest under the nearest lower one",
         elMarkdown,
         23,
         {},
         "### three\n# one\n### three again\n## two\n",
         "three [2]\none [2]\n    three again [2]\n    two [2]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString tree = Load(c.Lang, QString::fromUtf8(c.Text), c.DocType, c.Options);
        EXPECT_EQ(tree, QString::fromUtf8(c.Tree));
    }
}

// A field the page lists before any form stands at the top level.
TEST(ExplorerLoaders, FieldBeforeAnyForm) {
    TExplorerItems items;
    // Made by hand to fix the order the loader sees: "early" comes before the form and names no
    // form, while "a" names "f" and so ends up below it.
    items.HtmlItems = {{QStringLiteral("early"), 10, QString(), hltFormInput},
                       {QStringLiteral("f"), 20, QString(), hltForm},
                       {QStringLiteral("a"), 30, QStringLiteral("f"), hltFormCheck}};
    TMirrorNode root;
    LoadHTMLTree(&root, items);
    // Skips the first six lines, the empty headings from Images to Classes, so the comparison
    // starts at Form Elements. The entry "early" follows that section at the root instead of
    // standing inside it.
    EXPECT_EQ(DescribeMirror(&root).section(u'\n', 6),
              QStringLiteral("Form Elements [0]\n    f [8]\n        a [13]\nearly [9]\n"));
}

namespace {
// Text with one "|" marking the caret: the text without it and the caret's offset.
QString Caret(const char* Marked, int& Offset) {
    QString text = QString::fromUtf8(Marked);
    // The first bar is taken as the marker, so a sample must have one and can't use the character
    // before it. "ab|c" gives "abc" and offset 2, the place of the character that followed the
    // bar.
    Offset = int(text.indexOf(u'|'));
    text.remove(Offset, 1);
    return text;
}
} // namespace

// The PHP function around the caret: the last one whose range holds it.
TEST(ExplorerLoaders, PhpFunctionAtCaret) {
    // An empty name means that no function is expected. The row with the closure expects "outer",
    // since a function without a name is passed over in favour of the named one around it.
    const struct {
        const char* Text;
        const char* Function;
    } cases[] = {
        {"<?php class A { function f() { |return 1; } function g() {} }", "f"},
        {"<?php class A { function f() { return 1; } function g() { | } }", "g"},
        {"<?php class A { function f() { return 1; }  |  function g() {} }", ""},
        {"<?php function outer() { $c = function () { |}; }", "outer"},
        {"<?php | function f() {}", ""},
        {"<?php function f() {}\nfunction g() {\n  echo 1;|\n}\n", "g"},
        // A method of a class made inside a method, ended before the caret.
        {"<?php class A { function f() { $o = new class { function g() {} }; |return $o; } }", "f"},
        {"<?php function f() {}\nfunction g() {}\n$x = 1;\n|echo 1;\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        int caret = 0;
        const QString text = Caret(c.Text, caret);
        TExplorerItems items;
        // The search works on the flat item list, so the parse is enough here and no tree is
        // built.
        PHPReloadItems(text, 9, false, false, items);
        const int found = FindPhpFunctionAt(items.PHPItems, caret);
        // The index is negative when nothing is found, so it is tested before it is used. A null
        // QString compares equal to the empty expected name.
        EXPECT_EQ(found < 0 ? QString() : items.PHPItems[size_t(found)].Name,
                  QString::fromUtf8(c.Function));
    }
}

// The same over hand-made lists: only the items before the first function that starts past the
// caret count, whatever order the rest stand in, and the last function holding the caret wins.
TEST(ExplorerLoaders, PhpFunctionAtOffsetAmongItems) {
    const auto item = [](TPhpItemType Type, const char* Name, int Start, int Length) {
        TPhpItem i;
        i.ItemType = Type;
        i.Name = QString::fromUtf8(Name);
        i.Start = Start;
        i.Length = Length;
        return i;
    };
    // The order matters: e starts at 300 and stands before c, which starts at 40. For offset 60
    // the walk ends at e, so a is found and c is never reached although its range holds 60. For
    // 200 only the unnamed closure would match, and the answer is -1.
    const TPhpItems items = {
        item(pitFunction, "a", 10, 100), // 0: 10-110
        item(pitFunction, "", 20, 200),  // 1: a closure, never shown
        item(pitFunction, "b", 30, 20),  // 2: 30-50, inside a
        item(pitVariable, "v", 250, 3),  // 3: not a function
        item(pitFunction, "e", 300, 3),  // 4: 300-303, starts past what follows
        item(pitFunction, "c", 40, 500), // 5: 40-540, looked at only where 4 is
        item(pitFunction, "d", 400, 50), // 6
    };
    // Both edges of a range are generous. Offset 9 already finds a, which starts at 10, and 110
    // still finds it, while 5 and 111 don't. In the same way 299 gets past e at 300, so c is
    // reached and wins as the later match; 420 lies in c and d and gives d.
    const struct {
        int Offset;
        int Found;
    } cases[] = {{5, -1},   {9, 0},    {35, 2},  {60, 0}, {110, 0},
                 {111, -1}, {200, -1}, {299, 5}, {420, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Offset);
        EXPECT_EQ(FindPhpFunctionAt(items, c.Offset), c.Found);
    }
}

// The innermost script function around the caret, nested functions and methods followed.
TEST(ExplorerLoaders, JsFunctionAtCaret) {
    // The caret doesn't have to be inside the braces: directly before the name stop it already
    // counts as being in that method. After the end of b it falls back to the enclosing a.
    const struct {
        const char* Text;
        const char* Function;
    } cases[] = {
        {"function a() {\n  function b() {\n    |x();\n  }\n}\n", "b"},
        {"function a() {\n  function b() {\n    x();\n  }\n  |y();\n}\n", "a"},
        {"function a() {\n  function b() {}\n}\nfunction c() {\n  |z();\n}\n", "c"},
        {"function a() {}\n\n|var x = 1;\n", ""},
        {"class K {\n  run() {\n    |go();\n  }\n}\n", "run"},
        {"class K {\n  run() {}\n  |stop() {}\n}\n", "stop"},
        {"function a() {\n  var f = function inner() {\n    |q();\n  };\n}\n", "inner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        int caret = 0;
        const QString text = Caret(c.Text, caret);
        // Both are kept here and handed to Load, because the search reads the items after Load has
        // returned.
        TMirrorTreeModel model;
        TExplorerItems items;
        TOptions options;
        // Functions nested in another one, such as b in a, are local to it, so locals are switched
        // on.
        options.JsLocals = true;
        Load(elJavaScript, text, 4, options, -1, nullptr, &model, &items);
        const int found = FindJsFunctionAt(items.JSTreeItems, caret);
        EXPECT_EQ(found < 0 ? QString() : items.JSTreeItems[size_t(found)]->Name,
                  QString::fromUtf8(c.Function));
    }
}

// The rules, variables and variable uses of a page's style elements point into the page, so a
// click on a variable lands on it; the rule around the caret is the one focused.
TEST(ExplorerLoaders, StyleElementPositionsAreDocumentPositions) {
    const QString page = QStringLiteral("<html><head>\n<style>\n:root { --accent: red; }\n"
                                        "h1 { color: var(--accent); }\n</style>\n"
                                        "<style>p { margin: var(--gap); }</style>\n");
    TExplorerItems items;
    // References are requested so that the uses in var() get entries besides the rules and the
    // declared variable.
    CSSReloadItems(page, 1, false, true, items);
    // Each entry's caret offset lands right after the "{" of its rule or the name of its
    // variable.
    const char* const before[] = {":root {",  "h1 {",     "p {",   "--accent",
                                  "--accent", "--accent", "--gap", "--gap"};
    // Must stop the test on a mismatch, since the loop indexes the expected array by the number of
    // entries found. The order is part of the check: the rules of both style elements come first,
    // then the variables.
    ASSERT_EQ(items.CSSEntries.size(), std::size(before));
    for (size_t i = 0; i < items.CSSEntries.size(); ++i) {
        const int at = items.CSSEntries[i].StyleStart;
        // The page is cut at the entry's offset and must end with the expected text. An offset
        // counted from the start of a style element would cut the page too early and fail.
        EXPECT_TRUE(page.left(at).endsWith(QLatin1String(before[i])))
            << i << ": " << page.left(at).right(12).toStdString();
    }
    QString focused;
    TOptions options;
    // The first "color" in the page is the property inside the h1 rule, so the caret lies between
    // that rule's braces.
    Load(elCSS, page, 1, options, int(page.indexOf(QLatin1String("color"))), &focused);
    EXPECT_EQ(focused, QStringLiteral("h1"));
}
