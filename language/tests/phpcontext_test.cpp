// The PHP completion context at the caret, highlighted with the shipped PHP scheme, and go to
// declaration.
#include "language/phpcontext.h"

#include "foundation/datafiles.h"
#include "language/codeindexdb.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/editortext.h"
#include "language/tests/codeindextesting.h"
#include "language/tests/contexttesting.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// One source whose members differ in visibility, static or not, constant and trait origin, so a
// list of names shows which of them a context lets through. It ends outside any class, so a row
// can append code in the outer scope. The opening tag and its line break take 6 characters, which
// is why the row with "use" ahead of the classes appends c.mid(6) after writing its own tag.
const char* const Classes =
    "<?php\n"
    "abstract class Shape { }\n"
    "final class Square extends Shape { }\n"
    "trait Named { public function name() {} }\n"
    "class User { use Named; public $email; private $secret; public static $count;\n"
    "  const ADMIN = 1; public function login() {} public static function find() {}\n"
    "  protected function hash() {} }\n";

// The fields after Result have defaults because a row that expects no context stops there: the
// loop does not look at them when the call returns false. A new field belongs at the end with a
// default, or the positional rows below shift.
struct TContextRow {
    const char* What;
    // "|" marks the caret and the pair « » a selection; neither is part of the text the call sees.
    // In "$u->«lo»gin();" the selected "lo" is the range to replace, while the word is still
    // "login()".
    QString Text;
    // Stands for an explicit request by the user. "$us|er" gives a context with it and none
    // without it, since a caret inside a word is otherwise left alone.
    bool UserForced;
    // Lets a plain word open a list without being asked for: "stre|" gives kind 19 with it, and
    // nothing when both this and UserForced are false.
    bool AllowWords;
    bool Result;
    // What the list offers, as the call reports it. The rows expect 18 for variables, 19 for plain
    // words, 20 for members, 22 after "new", 33 for class names after "extends" or before "::",
    // and 34 or 35 for "use" inside or outside a class.
    int Kind = 0;
    // Not always the text before the caret: "$us|er" gives "us", but "str|len();" gives "strlen()"
    // with the call's brackets, and a "$" typed before "us" gives the name that follows the caret.
    // It can therefore differ from Range in both directions.
    const char* Word = "";
    const char* Range = ""; // the text WordStart and WordLength cover
    const char* Items = ""; // the names of the items, joined by blanks
    int Beyond = 0;         // columns the caret stands beyond its mark
    // How far the caret stands past the end of its line. With Beyond 3 after "foo" the offset is 3
    // and the word is empty: "foo" no longer touches the caret, so it is not taken as the word
    // being typed.
    int LineOffset = 0;
};

// Keeps the order of the list, so the comparisons fail on a changed order as well as on a missing
// or extra name. An empty list gives an empty string, which is what a row without names expects.
QString Names(const TPhpItems& Items) {
    QStringList names;
    for (const TPhpItem& item : Items)
        names << item.Name;
    return names.join(u' ');
}

} // namespace

// Runs marked texts through GetPhpCompletionContext and compares what comes back: whether there is
// a context, its kind, the word, the range to replace and the items. Expectations inside the loop
// do not stop it, so one run reports all the rows that differ, each by its What.
TEST(PhpContext, CompletionContexts) {
    // The contexts depend on the highlighter's tokens, for example to tell a \"$\" in a
    // double-quoted string from one in a single-quoted string. Without the scheme the rows would
    // fail for an unrelated reason, so the test ends here.
    ASSERT_NE(ShippedScheme(QStringLiteral("PHPParser")), nullptr);
    const QString c = QString::fromUtf8(Classes);
    // The member rows show the filtering. After "$u->" the list is "$email login find name": the
    // private $secret, protected hash, constant ADMIN and static $count are left out, the static
    // function find stays, and name comes from the trait. Once "na" is typed, ADMIN and $count
    // join the list; it is not narrowed to names starting with "na", and the same holds for
    // "extends Us".
    const TContextRow rows[] = {
        {"a variable being typed", "<?php $user = 1; $us|", false, false, true, 18, "us", "us"},
        {"a variable before a bracket", "<?php $user = 1; foo($us|);", false, false, true, 18, "us",
         "us"},
        {"a \"$\" just typed", "<?php foo($|);", false, false, true, 18, "", ""},
        {"a variable's whole name is replaced", "<?php $us|er = 1;", true, false, true, 18, "us",
         "user"},
        {"inside a word without being asked", "<?php $us|er = 1;", false, false, false},
        {"a variable in a string", "<?php $s = \"a $na|me\";", true, false, true, 18, "na", "name"},
        // A "$" typed before a name: the variables, by that name, which an item replaces.
        {"a \"$\" typed before a name", "<?php $user = 1; $|us;", false, false, true, 18, "us",
         "us"},
        {"a \"$\" typed before a name in a call", "<?php $user = 1; foo($|us, 1);", false, false,
         true, 18, "us", "us"},
        {"a \"$\" typed before a name in a string", "<?php $s = \"a $|name\";", false, false, true,
         18, "name", "name"},
        {"a \"$\" typed before a name in brackets", "<?php $a = [$|_x];", false, false, true, 18,
         "_x", "_x"},
        {"a \"$\" before another \"$\"", "<?php $|$us;", false, false, false},
        // A "$" on its own, whatever follows it.
        {"a \"$\" before \"]\"", "<?php $a = [$|];", false, false, true, 18, "", ""},
        {"a \"$\" before \"]\" after \"=>\"", "<?php $a = [1 => $|];", false, false, true, 18, "",
         ""},
        {"a \"$\" before \"=\"", "<?php $|= 1;", false, false, true, 18, "", ""},
        {"a \"$\" in a double-quoted string", "<?php $s = \"a $|\";", false, false, true, 18, "",
         ""},
        {"a \"$\" in a backquoted string", "<?php $s = `ls $|`;", false, false, true, 18, "", ""},
        {"no variables in a single-quoted string", "<?php $s = 'a $|';", false, false, false},
        {"nor after a double quote inside one", "<?php $s = 'a \"$|';", false, false, false},
        {"nor for an escaped \"$\"", "<?php $s = \"a \\$|\";", false, false, false},
        {"public members after an object's arrow, static functions kept",
         c + "$u = new User; $u->|", false, false, true, 20, "", "", "$email login find name"},
        {"every public member while a name is typed outside the class",
         c + "$u = new User; $u->na|", false, false, true, 20, "na", "na",
         "ADMIN $email $count login find name"},
        {"$this in a subclass: members that are not static, no private ones of the parent",
         c + "class Admin extends User { function f() { $this->| } }", false, false, true, 20, "",
         "", "f ADMIN $email login hash name"},
        {"$this in the class: its private members too",
         c + "class Owner { private $key; protected function lock() {} function f() { $this->| "
             "} }",
         false, false, true, 20, "", "", "$key lock f"},
        {"after \"::\": static members and constants", c + "User::|", false, false, true, 20, "",
         "", "ADMIN $count find"},
        {"a selection is the text replaced", c + "$u = new User; $u->«lo»gin();", false, false,
         true, 20, "login()", "lo", "$email login find name"},
        {"members used on an unknown object elsewhere in the document",
         "<?php $o->save(); $o->name = 1; $o->save(); $o->|", false, false, true, 20, "", "",
         "save() name"},
        {"classes after extends: not final, never the class itself", c + "class B extends |", false,
         false, true, 33, "", "", "Shape Named User"},
        {"a class name being typed after extends", c + "class B extends Us|", false, false, true,
         33, "Us", "Us", "Shape Named User"},
        {"classes after new: none abstract", c + "$x = new |", false, false, true, 22, "", "",
         "Square User"},
        {"the call after the class name is replaced too", c + "$x = new Us|er();", false, false,
         true, 22, "Us", "User()", "Square User"},
        {"a class before \"::\"", c + "$x = Us|er::find();", false, false, true, 33, "Us", "User",
         "Shape Square Named User"},
        {"use outside a class: classes and namespaces, no traits", "<?php use |;\n" + c.mid(6),
         false, false, true, 35, "", "", "Shape Square User"},
        {"use inside a class body: traits", c + "class C { use | }", false, false, true, 34, "", "",
         "Named"},
        {"a plain word", "<?php stre|", false, true, true, 19, "stre", "stre"},
        {"a plain word with its call", "<?php str|len();", true, false, true, 19, "strlen()",
         "strlen"},
        {"words only when allowed or asked for", "<?php stre|", false, false, false},
        {"between blanks: an empty word", "<?php foo( | );", false, true, true, 19, "", ""},
        {"beyond the end of the line", "<?php foo|\n", false, true, true, 19, "", "", "", 3, 3},
        {"the opening tag being typed", "<?ph|", false, true, false},
        {"the opening tag when asked", "<?ph|", true, true, true, 19, "ph", "ph"},
        {"a blank document", "  \n |", true, true, false},
    };
    for (const TContextRow& row : rows) {
        // Each row gets a document of its own, so neither the caret nor a selection of one row can
        // reach the next.
        TMarkedDocument doc(QStringLiteral("PHPParser"), row.Text, row.Beyond);
        // The word starts with a value no row expects, so a call that reports a context but leaves
        // the word untouched fails even where the expected word is empty.
        QString word = QStringLiteral("stale"), docClass, space;
        // No valid result is -1, so an output the call forgets to set shows up; a line offset left
        // at -1, for instance, does not match the usual 0.
        int wordStart = -1, wordLength = -1, lineOffset = -1;
        // Goes in as 18 and comes back as the kind found: the member, class and word rows show
        // that the call replaces the value it was given.
        int kind = 18;
        TPhpItems items;
        // The document goes by the name "*Untitled" and no data file is passed, so the class and
        // member names the rows expect come from the row's own text.
        const bool result = GetPhpCompletionContext(
            doc.Editor(), row.UserForced, row.AllowWords, word, wordStart, wordLength, lineOffset,
            kind, items, QStringLiteral("*Untitled"), nullptr, docClass, space, false);
        EXPECT_EQ(result, row.Result) << row.What;
        // A false result has no kind, word or range to compare, and a result that differs from the
        // expected one has just been reported. Going on would only add failures that follow from
        // the first.
        if (!result || !row.Result)
            continue;
        EXPECT_EQ(kind, row.Kind) << row.What;
        EXPECT_EQ(word, QString::fromUtf8(row.Word)) << row.What;
        // wordStart counts from 1 and QString from 0, hence the -1. In "<?php $us|er = 1;" the "u"
        // has index 7, so a start of 8 and a length of 4 give mid(7, 4), the whole name "user"
        // without its "$".
        EXPECT_EQ(doc.Text().mid(wordStart - 1, wordLength), QString::fromUtf8(row.Range))
            << row.What;
        EXPECT_EQ(lineOffset, row.LineOffset) << row.What;
        // For kinds 18 and 19 the rows expect no items even where the text has a variable such as
        // $user: those contexts are recognised by kind, word and range alone.
        EXPECT_EQ(Names(items), QString::fromUtf8(row.Items)) << row.What;
    }
}

// Two outputs that the table above does not compare: the namespace at the caret and the class
// whose members are listed. The class comes back qualified, "App\Box", although the code writes
// just "new Box()".
TEST(PhpContext, NamespaceAndClassOfTheList) {
    TMarkedDocument doc(
        QStringLiteral("PHPParser"),
        QStringLiteral("<?php namespace App;\nclass Box { public function open() {} }\n"
                       "$b = new Box(); $b->|"));
    QString word, docClass, space;
    int wordStart = 0, wordLength = 0, lineOffset = 0, kind = 18;
    TPhpItems items;
    // An assertion, since the outputs checked after it mean nothing when no context was found.
    ASSERT_TRUE(GetPhpCompletionContext(doc.Editor(), false, false, word, wordStart, wordLength,
                                        lineOffset, kind, items, QStringLiteral("*Untitled"),
                                        nullptr, docClass, space, false));
    EXPECT_EQ(space, QStringLiteral("App"));
    EXPECT_EQ(docClass, QStringLiteral("App\\Box"));
    EXPECT_EQ(Names(items), QStringLiteral("open"));
}

// The position found is that of the declaring keyword or the "$", not of the modifiers before it:
// Square is declared as "final class Square" and login as "public function login", yet the
// expected texts start at "class" and "function".
TEST(PhpContext, GoToDeclarationInTheDocument) {
    const QString c = QString::fromUtf8(Classes);
    const struct {
        const char* What;
        QString Text;
        const char* Declaration; // the text at the position found; empty: none
    } rows[] = {
        {"a method", c + "$u = new User; $u->log|in();", "function login"},
        {"a property", c + "$u = new User; echo $u->em|ail;", "$email"},
        {"a method of a trait", c + "$u = new User; $u->na|me();", "function name"},
        {"a class after new", c + "$x = new Squ|are();", "class Square"},
        {"a variable: its first occurrence", "<?php\n$first = 1;\nfoo($fi|rst);", "$first = 1"},
        {"a function", "<?php\nfunction helper() {}\nhel|per();", "function helper"},
        {"nothing declared", "<?php unknown|();", ""},
        {"a method of a variable's class known step by step",
         "<?php\nclass Cur { function code() {} }\nclass M { function cur(): Cur {} }\n"
         "class S { function price(): M {}\n"
         "  function f() { $a = $this->price(); $c = $a->cur(); $c->co|de(); } }",
         "function code"},
    };
    for (const auto& row : rows) {
        // The caret stands inside the name in these rows, so the lookup has to take in the whole
        // identifier on both sides of it, not just the part before the caret.
        TMarkedDocument doc(QStringLiteral("PHPParser"), row.Text);
        int position = -1;
        // Starts non-empty because an empty file name is an answer here: it means the declaration
        // is in the document itself. The call has to clear it.
        QString file = QStringLiteral("stale");
        const bool found =
            FindDeclarationAt(doc.Editor(), 18, QStringLiteral("*Untitled"), position, file);
        const QString expected = QString::fromUtf8(row.Declaration);
        // Checks both directions: a declaration that is missed, and one that is reported where the
        // row expects none.
        EXPECT_EQ(found, !expected.isEmpty()) << row.What;
        if (!found || expected.isEmpty())
            continue;
        // The position counts from 1. For $first the "$" has index 6, right after the tag and its
        // line break, so position 7 gives mid(6, 10), which is "$first = 1".
        EXPECT_EQ(doc.Text().mid(position - 1, expected.size()), expected) << row.What;
        EXPECT_TRUE(file.isEmpty()) << row.What;
    }
}

// Items of the project index carry the stored form of their file; in portable mode that is not
// a path to open until it is turned back.
TEST(PhpContext, GoToDeclarationInPortableMode) {
    TCodeIndexSandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    // The trailing slash matters: the two functions below cut the root off and put it back as a
    // plain prefix, without adding a separator.
    const QString root = sandbox.Path() + QStringLiteral("/program/");
    TCodeIndexSettings settings = CodeIndexSettings();
    // Turns a path below the root into its stored form: root + "site/lib/Mailer.php" becomes
    // "%SELF%/site/lib/Mailer.php". Other paths pass unchanged. The root is captured by value, so
    // the function stays valid for as long as the settings keep it.
    settings.PathToPortable = [root](const QString& Path) {
        return Path.startsWith(root) ? QStringLiteral("%SELF%/") + Path.mid(root.size()) : Path;
    };
    // The inverse of PathToPortable. The 7 is the length of "%SELF%/", which has to change
    // together with that prefix; a path without the prefix is returned as it is.
    settings.PathFromPortable = [root](const QString& Path) {
        return Path.startsWith(QLatin1String("%SELF%/")) ? root + Path.mid(7) : Path;
    };
    // Has to come before the files and items are stored, so that the conversion is in force both
    // when their paths are written and when they are read back.
    SetCodeIndexSettings(settings);
    const QString lib = root + QStringLiteral("site/lib/Mailer.php");
    QDir().mkpath(root + QStringLiteral("site/lib"));
    const QString libText =
        QStringLiteral("<?php\nclass Mailer {\n    public function send() {}\n}\n");
    {
        // Leaving this block destroys the QFile, which closes it and writes out its buffer, so the
        // library file is complete on disk before the index is used.
        QFile f(lib);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(libText.toUtf8());
    }
    auto project = std::make_shared<TFixedProjectSource>();
    TCodeIndexProject site;
    site.Name = QStringLiteral("site");
    project->SetProject(site);
    // Makes "site" the current project, the same name under which the tables are created and the
    // file and its items are stored below. The lookup has no other hint of where Mailer is
    // declared.
    SetCurrentProjectSource(project);
    ASSERT_NE(CreateLibraryTables(QStringLiteral("site")), ciFailed);
    TPhpItems items;
    QString unused;
    // Parses the text directly instead of running the indexer. No path is passed along with it, so
    // the loop that follows gives each item its file by hand, in the ordinary form and not the
    // portable one.
    ParsePhpSource(libText, true, false, true, false, false, 1, QString(), unused, 0, items);
    for (TPhpItem& item : items)
        item.FilePath = lib;
    ASSERT_TRUE(InsertIndexedFiles({lib}, QStringLiteral("site")));
    ASSERT_TRUE(StorePhpItems(items, QStringLiteral("site")));
    // Drops project items held in memory, so that the lookup works from what has just been stored.
    EmptyProjectItemCaches();

    // Only a name for the document: this page is never written to disk, and its text comes from
    // the marked document. Mailer is not declared in it, so the lookup has to go to the project
    // index.
    const QString page = root + QStringLiteral("site/index.php");
    TMarkedDocument doc(QStringLiteral("PHPParser"),
                        QStringLiteral("<?php\n$m = new Mailer();\n$m->se|nd();\n"));
    int position = 0;
    QString file;
    EXPECT_TRUE(FindDeclarationAt(doc.Editor(), 18, page, position, file));
    // The point of the test: the result is the real path, not "%SELF%/site/lib/Mailer.php", which
    // could not be opened.
    EXPECT_EQ(file, lib);
    // The position refers to the library's text, not the page's. It counts from 1, and 13 is the
    // length of "function send".
    EXPECT_EQ(libText.mid(position - 1, 13), QStringLiteral("function send"));
    // The project source and the item caches outlive this test, so both are reset; otherwise later
    // tests in the same process would look into this project.
    SetCurrentProjectSource(nullptr);
    EmptyProjectItemCaches();
}

// The token of the text a caret follows, and of a character, at line starts and ends.
TEST(PhpContext, TokensAtPlacesAndCharacters) {
    // A line break after the tag, an empty line, an indented line and a caret after the last break
    // put the interesting places into one short text: line starts, line ends, and the very
    // beginning and end.
    TMarkedDocument doc(QStringLiteral("PHPParser"),
                        QStringLiteral("<?php\n$a = foo();\n\n  bar();\n|"));
    const TEditorText ed(doc.Editor());
    const QString& text = ed.Text();
    // Turns the first match into a position that counts from 1. It is used both as the number of a
    // character and as the place just before that character. A needle that is not found would give
    // 0, so the needles must occur in the text.
    const auto at = [&text](const char* Needle) {
        return int(text.indexOf(QLatin1String(Needle))) + 1;
    };
    EXPECT_EQ(ed.TokenOf(at("$a")), QStringLiteral("tphpvar"));
    // TokenOf looks at the character at a position, TokenAtPlace at the one before it. Here the
    // place lies between "$" and "a"; in the next line it lies after "a", still the variable,
    // while TokenOf at the same number sees the blank.
    EXPECT_EQ(ed.TokenAtPlace(at("$a") + 1), QStringLiteral("tphpvar"));
    EXPECT_EQ(ed.TokenAtPlace(at(" = ")), QStringLiteral("tphpvar"));
    EXPECT_EQ(ed.TokenOf(at(" = "), true), QStringLiteral("twhitespace"));
    EXPECT_EQ(ed.TokenAtPlace(at("foo") + 1, true), QStringLiteral("tphpident"));
    // At a line start: back across the empty line and the line break to the ";".
    EXPECT_EQ(ed.TokenAtPlace(at("  bar")), QStringLiteral("tphpsymbol"));
    // At the start of the second line, the place has only a line break before it on the way to the
    // opening tag, so the tag's token is the answer.
    EXPECT_EQ(ed.TokenAtPlace(at("$a")), QStringLiteral("tphptag"));
    // With the second argument true, the empty line's own place gives "tnone", where the calls
    // without it go back over line breaks to an earlier token.
    EXPECT_EQ(ed.TokenAtPlace(at("\n\n") + 1, true), QStringLiteral("tnone"));
    // Nothing comes before the first place, and the answer is then "twhitespace", neither an empty
    // string nor the token of the tag that follows.
    EXPECT_EQ(ed.TokenAtPlace(1), QStringLiteral("twhitespace"));
    // The caret after the text (its last line break).
    EXPECT_EQ(ed.CaretPos(), int(text.size()) + 1);
}

namespace {

// The classes form a chain through their return types: wallet() gives Money, cur() gives Currency,
// rate() gives Rate. Their member names do not overlap, so a list shows at once which type was
// resolved. In "Money¦null" the broken bar stands for the union's "|", which would otherwise be
// taken for the caret mark.
const char* const Billing =
    "<?php\n"
    "namespace App;\n"
    "enum Suit: string {\n"
    "    case Hearts = 'H'; case Spades = 'S';\n"
    "    const Wild = self::Spades;\n"
    "    public function color(): string { return 'Red'; }\n"
    "    public static function fromChar(string $c): self { return self::from($c); }\n"
    "}\n"
    "enum Status { case Active; case Inactive; public function label(): string {} }\n"
    "class Rate { public function value(): float {} public function inverse(): Rate {} }\n"
    "class Currency { public function code(): string {} public function rate(): Rate {} }\n"
    "class Money { public function cur(): Currency {} public function amount(): int {} }\n"
    "class Address { public string $city; public function street(): string {} }\n"
    "class User { public ?Address $address; public function home(): ?Address {}\n"
    "  public function wallet(): Money¦null {} }\n"
    "class Builder { public static function make(): static {} public function where(): static {}\n"
    "  public function get(): array {} }\n";

} // namespace

// The lists of code as PHP 8 writes it: chains through what methods return, one variable after
// another; the parameters of the caret's own function only (a closure's and an arrow
// function's inside them); enums, static return types, nullsafe chains, union and nullable
// types, readonly properties, first-class callables.
TEST(PhpContext, ModernPhpMemberLists) {
    // The closure and enum rows expect names such as bindTo and tryFrom that no text here
    // declares. This test therefore hands the call the shipped data file, where the earlier ones
    // pass null; it is loaded once for all the rows.
    const TMemDataFile phpObj(QStringLiteral(CORVEL_SOURCE_DIR "/data/phpobj.ini"));
    const QString b = QString::fromUtf8(Billing);
    // The class is left open: each row that uses it appends a function f and closes both with "}
    // }". The return type of legacy stands only in its comment, so a chain through it works only
    // if @return is read.
    const QString shop = b + "class Shop { private Money $money; public readonly Money $total;\n"
                             "  private readonly int $id;\n"
                             "  public function price(): Money {}\n"
                             "  /** @return Money */ public function legacy() {}\n";
    const char* const money = "cur amount";
    const char* const currency = "code rate";
    // Holds private members because the caret is inside Shop, and ends with f, the function the
    // row itself adds. A member added to Shop has to be added here too, at its place in the order
    // of declaration.
    const char* const shopThis = "$money $total $id price legacy f";
    const char* const closure = "bind bindTo call fromCallable __invoke";
    // Each row names the members of the type the caret's expression should resolve to. For "three
    // steps", price() makes $a a Money, cur() makes $c a Currency and rate() makes $r a Rate, so
    // the list is "value inverse". An empty list means the variable must stay unknown, as when its
    // type comes only from another function's parameter or catch.
    const struct {
        const char* What;
        QString Text;
        const char* Items;
    } rows[] = {
        {"two steps from $this->call()",
         shop + "function f() { $a = $this->price(); $c = $a->cur(); $c->| } }", currency},
        {"three steps",
         shop + "function f() { $a = $this->price(); $c = $a->cur(); $r = $c->rate(); $r->| } }",
         "value inverse"},
        {"a @return comment on the first step",
         shop + "function f() { $a = $this->legacy(); $c = $a->cur(); $c->| } }", currency},
        {"$this->prop->method()->", shop + "function f() { $this->money->cur()->| } }", currency},
        {"a variable from $this->prop->method()",
         shop + "function f() { $x = $this->money->cur(); $x->| } }", currency},
        {"the variable assigned again", b + "function g(Money $c) { $c = new Currency; $c->| }",
         currency},
        {"a chain from a parameter", b + "function g(Money $m) { $c = $m->cur(); $c->| }",
         currency},
        {"the last assignment, not the variable a first one copied",
         b + "function g(Money $m) { $x = $m; $x = $m->cur(); $x->| }", currency},
        {"a closure", b + "$f = function ($x) { return 1; }; $f->|", closure},
        {"an arrow function", b + "$f = fn($x) => $x; $f->|", closure},
        {"a caught exception", b + "function g() { try {} catch (\\App\\Money $e) { $e->| } }",
         money},
        {"a catch elsewhere",
         b + "function a() { try {} catch (Money $e) {} } function g() { $e->| }", ""},
        // Parameters.
        {"a parameter of another function", b + "function a(Money $x) {} function g() { $x->| }",
         ""},
        {"the caret's function's parameter",
         b + "function a(Money $x) {} function g(Currency $x) { $x->| }", currency},
        {"a new in another function",
         b + "function a() { $x = new Money; } function g(Currency $x) { $x->| }", currency},
        {"a closure's parameter inside it",
         b + "function g(Money $m) { $f = function (Currency $m) { $m->| }; }", currency},
        {"a closure written \"function(\"",
         b + "function g(Money $m) { $f = function(Currency $m) { $m->| }; }", currency},
        {"a closure's parameter after it",
         b + "function g(Money $m) { $f = function (Currency $m) {}; $m->| }", money},
        {"an arrow function's parameter",
         b + "function g(Money $m) { $f = fn(Currency $c) => $c->| ; }", currency},
        {"an arrow function's parameter after it",
         b + "function g(Money $c) { $f = fn(Currency $c) => $c; $c->| }", money},
        {"a parameter named like one of a call read before",
         b + "function g(Currency $c) { $x = strlen(Rate::$unit.$c); $c->| }", currency},
        // Enums: cases, constants and static methods after "::"; a case's name, a backed
        // case's value and the enum's methods after "->".
        {"an enum after \"::\"", b + "Suit::|", "Hearts Spades Wild fromChar from tryFrom cases"},
        {"a case of a backed enum", b + "Suit::Hearts->|",
         "color fromChar $name $value from tryFrom cases"},
        {"a case of a pure enum", b + "Status::Active->|", "label $name cases"},
        {"a static return type", b + "$b = Builder::make(); $b->|", "make where get"},
        {"static along a chain", b + "Builder::make()->where()->|", "make where get"},
        {"a nullsafe property", b + "$u = new User; $u?->address?->|", "$city street"},
        {"a nullsafe call", b + "$u = new User; $u?->home()?->|", "$city street"},
        {"a union with null", b + "$u = new User; $u->wallet()->|", money},
        {"a nullable parameter", b + "function g(?Money $m) { $m->| }", money},
        {"a parameter's union with null", b + "function g(Money¦null $m) { $m->| }", money},
        {"readonly properties after $this->", shop + "function f() { $this->| } }", shopThis},
        {"a first-class callable before", b + "$fn = strlen(...); $m = new Money; $m->|", money},
        {"a first-class callable is a Closure", b + "$m = new Money; $fn = $m->cur(...); $fn->|",
         closure},
        {"a method's first-class callable before",
         shop + "function f() { $g = $this->price(...); $this->| } }", shopThis},
    };
    for (const auto& row : rows) {
        TMarkedDocument doc(QStringLiteral("PHPParser"), row.Text);
        QString word, docClass, space;
        int wordStart = 0, wordLength = 0, lineOffset = 0, kind = 18;
        // Declared inside the loop so that it starts empty: a call that finds nothing then leaves
        // an empty list, not the members of the row before.
        TPhpItems items;
        GetPhpCompletionContext(doc.Editor(), false, false, word, wordStart, wordLength, lineOffset,
                                kind, items, QStringLiteral("*Untitled"), &phpObj, docClass, space,
                                false);
        // Only the names decide here. The call's return value is not looked at, so a row without
        // names passes whether there is no context or a context with nothing to list.
        EXPECT_EQ(Names(items), QString::fromUtf8(row.Items)) << row.What;
    }
}
