#include "language/phpsource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TOptions {
    bool AllVariables = false;
    bool Group = false;
    bool FindVarClass = false;
    bool IncludeLocals = false;
    bool InferTypes = false;
    int CaretPos = -1;
    const char* VarName = "";
    int ParamMode = 0;
};

const char* KindName(TPhpItemType T) {
    switch (T) {
    case pitInclude:
        return "include";
    case pitRequire:
        return "require";
    case pitClass:
        return "class";
    case pitFunction:
        return "function";
    case pitVariable:
        return "var";
    case pitProperty:
        return "property";
    case pitConstant:
        return "const";
    case pitFunctionAlias:
        return "function-alias";
    case pitNamespaceOrClassAlias:
        return "alias";
    default:
        return "?";
    }
}

// One item on a line: its kind and name, then whatever else it carries.
std::string Brief(const TPhpItem& It) {
    std::string s = KindName(It.ItemType) + std::string(" ") + It.Name.toStdString();
    auto add = [&s](const char* Label, const QString& V) {
        if (!V.isEmpty())
            s += std::string(" ") + Label + "=" + V.toStdString();
    };
    add("class", It.ClassName);
    add("extends", It.ClassExtends);
    add("returns", It.Returns);
    add("contents", It.Contents);
    add("desc", It.Description);
    if (It.ItemScope != pscUnknown)
        s += " scope=" + std::to_string(int(It.ItemScope));
    if (It.isStatic)
        s += " static";
    if (!It.Occurrs.empty())
        s += " x" + std::to_string(It.Occurrs.size());
    return s;
}

TPhpItems Parse(const QString& Text, const TOptions& O, QString* VarClass = nullptr) {
    TPhpItems items;
    QString varClass;
    ParsePhpSource(Text, O.AllVariables, O.Group, O.FindVarClass, O.IncludeLocals, O.InferTypes,
                   O.CaretPos, QString::fromLatin1(O.VarName), varClass, O.ParamMode, items);
    if (VarClass)
        *VarClass = varClass;
    return items;
}

std::vector<std::string> Briefs(const TPhpItems& Items) {
    std::vector<std::string> out;
    for (const TPhpItem& it : Items)
        out.push_back(Brief(it));
    return out;
}

// The caret at the "|" of Text, which is taken out.
QString AtCaret(const char* Text, int& Caret) {
    QString t = QString::fromUtf8(Text);
    Caret = int(t.indexOf(u'|')) + 1;
    t.remove(Caret - 1, 1);
    return t;
}

struct TCase {
    const char* Text;
    std::vector<std::string> Expected;
    TOptions Options = {};
};

void RunCases(const std::vector<TCase>& Cases) {
    for (const TCase& c : Cases) {
        TOptions o = c.Options;
        QString text = QString::fromUtf8(c.Text);
        if (text.contains(u'|') && o.CaretPos == 0)
            text = AtCaret(c.Text, o.CaretPos);
        EXPECT_EQ(Briefs(Parse(text, o)), c.Expected) << c.Text;
    }
}

constexpr TOptions Outline{false, false, false, true, false, -1, "", 3};
constexpr TOptions AllVars{true, false, false, false, false, -1, "", 0};
constexpr TOptions Locals{true, false, false, true, false, -1, "", 0};
// What the code index asks for (the class of no variable is looked for).
constexpr TOptions Index{true, false, true, false, false, 1, "", 0};

TEST(PhpSource, DeclarationsOfEachKind) {
    RunCases({
        {"no php here <b>function f() {}</b>", {}},
        {"", {}},
        {"<p><?php function a() {} ?> function b() {} <?= $x ?>",
         {"function a contents=a ()", "var $x"},
         AllVars},
        {"<?php\nclass A extends B { public $p; const C = 1; function m($x) {} }\n$v = 1;",
         {"class A extends=B", "const C class=A", "property $p class=A scope=2",
          "function m class=A contents=m ($x)", "var $v"},
         AllVars},
        {"<?php interface I {} trait T {} abstract class A {} final class F {} enum E {}",
         {"class I scope=7", "class T scope=6", "class A scope=4", "class F scope=5",
          "class E scope=8"}},
        // A backed enum gives the type of its cases' values.
        {"<?php enum E: string { case A = 'a'; case B; }",
         {"class E returns=string scope=8", "const A class=E returns=E",
          "const B class=E returns=E"}},
        {"<?php class A { function f($x) { switch ($x) { case 1: return; } } }",
         {"class A", "function f class=A contents=f ($x)"}},
        {"<?php define('X', 1); if (!defined('Y')) { define( \"Y\" , 2); }",
         {"const X", "const Y"}},
        {"<?php include 'a.php'; require_once( 'b.php' ); include_once __DIR__ . '/c.php';\n"
         "require ABSPATH . WPINC . \"/d.php\"; $includes = 1;",
         {"include a.php", "require b.php", "include __DIR__ . '/c.php'",
          "require ABSPATH . WPINC . \"/d.php\""}},
        {"<?php namespace N\\M;\nfunction f() {}\nconst K = 1;\nclass C { const D = 2; function "
         "g() {} }",
         {"function N\\M\\f contents=f ()", "const N\\M\\K", "class N\\M\\C",
          "const D class=N\\M\\C", "function g class=N\\M\\C contents=g ()"}},
        {"<?php namespace A { class X {} } namespace { class Y {} }", {"class A\\X", "class Y"}},
        // Words that only contain keywords make nothing and do not stop the scan.
        {"<?php myfunction($class); $subclass = fnmatch('x', 'y'); function z() {}",
         {"var $class", "var $subclass", "function z contents=z ()"},
         AllVars},
    });
}

TEST(PhpSource, ImportsAndClassNames) {
    RunCases({
        {"<?php use A\\B\\C;\nuse A\\D as E, F;\nuse function A\\f;\nuse const A\\K;\n",
         {"alias C contents=A\\B\\C", "alias E contents=A\\D", "alias F contents=F",
          "function-alias f contents=A\\f", "const K contents=A\\K"},
         Outline},
        // Names on lines of their own after a comma.
        {"<?php use A\\B,\n    C\\D;", {"alias B contents=A\\B", "alias D contents=C\\D"}, Outline},
        {"<?php namespace N; class A extends B {}", {"class N\\A extends=N\\B"}},
        {"<?php namespace N; class A extends \\B {}", {"class N\\A extends=B"}},
        {"<?php namespace N; use X\\Y as B; class A extends B {}",
         {"alias B contents=X\\Y", "class N\\A extends=X\\Y"},
         Outline},
        {"<?php namespace N; use X\\Y; class A extends Y\\Z {}",
         {"alias Y contents=X\\Y", "class N\\A extends=X\\Y\\Z"},
         Outline},
        {"<?php class A { use T1, T2; }", {"class A extends=,T1,T2"}},
        // "implements" lists interfaces, not a parent.
        {"<?php class A implements I {} enum E implements J {}", {"class A", "class E scope=8"}},
        {"<?php class A extends P implements I { use T; }", {"class A extends=P,T"}},
        // Traits are qualified as parents are, and both through the imports whether or not the
        // imports are listed; each namespace has imports of its own.
        {"<?php namespace N; use X\\T1; use X\\P as Q;\nclass A extends Q { use T1, T2, \\G\\T3; }",
         {"class N\\A extends=X\\P,X\\T1,N\\T2,G\\T3"}},
        {"<?php namespace N; use X\\T1;\nnamespace M; class A { use T1; }",
         {"class M\\A extends=,M\\T1"}},
        {"<?php namespace N; use X\\T1 as T; class A { use T; }",
         {"alias T contents=X\\T1", "class N\\A extends=,X\\T1"},
         Outline},
    });
    struct Case {
        const char* Name;
        const char* Namespace;
        const char* Expected;
    };
    TPhpItems aliases(1);
    aliases[0].ItemType = pitNamespaceOrClassAlias;
    aliases[0].Name = QStringLiteral("C");
    aliases[0].Contents = QStringLiteral("A\\B\\C");
    for (const Case& c :
         {Case{"\\B", "N", "B"}, Case{"C", "N", "A\\B\\C"}, Case{"C\\D", "N", "A\\B\\C\\D"},
          Case{"CD", "N", "N\\CD"}, Case{"X", "", "X"}, Case{"", "N", ""}}) {
        QString name = QString::fromLatin1(c.Name);
        ResolvePhpClassName(name, QString::fromLatin1(c.Namespace), aliases);
        EXPECT_EQ(name, QString::fromLatin1(c.Expected)) << c.Name;
    }
}

TEST(PhpSource, FunctionsModifiersAndDocComments) {
    RunCases({
        // A nullable return type keeps its "?".
        {"<?php function f(): ?int {} function g(int $a = 1): array|Foo {}",
         {"function f returns=?int contents=f ()",
          "function g returns=array|Foo contents=g (int $a = 1)"}},
        {"<?php\n/**\n * Says hello.\n * More text.\n * @return Greeting\n */\nfunction h(): "
         "string {}",
         {"function h returns=Greeting contents=h () desc=Says hello."}},
        {"<?php\n/** @var Foo */\nfunction i() {}", {"function i contents=i ()"}},
        {"<?php\n/**\n\t*\t@return\tT\n */\nfunction j() {}",
         {"function j returns=T contents=j ()"}},
        {"<?php class A { public static function f() {} }",
         {"class A static", "function f class=A contents=f () scope=2 static"}},
        {"<?php class A { static public function f() {} private function g() {} }",
         {"class A static", "function f class=A contents=f () scope=2 static",
          "function g class=A contents=g () scope=1"}},
        {"<?php class A {\n/**\n * @var Bar\n */\nprotected ?Bar $b; var $c; "
         "public readonly int $e; }",
         {"class A", "property $b class=A returns=Bar scope=3", "property $c class=A",
          "property $e class=A returns=int scope=2"}},
        // "static $d;" alone is read where variables are.
        {"<?php class A { static $d; public static $e; }",
         {"class A static", "property $d class=A scope=2 static",
          "property $e class=A scope=2 static"},
         AllVars},
        // A closure with no blank before its parameters is one as much.
        {"<?php function &ref() {} $f = function ($x) {}; $g = function() {};",
         {"function ref contents=ref ()", "function  contents= ($x)", "function  contents= ()"}},
        // A property's declared type is its type unless a doc comment names one; a doc comment
        // on one line counts as a block does.
        {"<?php class A { public ?B $b; private static \\X\\Y|null $c; var $d;\n"
         "/** @var E */ public F $e; /** Says hi. */ function g() {} }",
         {"class A", "property $b class=A returns=?B scope=2",
          "property $c class=A returns=\\X\\Y|null scope=1 static", "property $d class=A",
          "property $e class=A returns=E scope=2",
          "function g class=A contents=g () desc=Says hi."}},
    });
}

TEST(PhpSource, PositionsAndLengths) {
    const QString text =
        QStringLiteral("<?php class A { function f() { if (1) { } } abstract function g(); "
                       "function h() {} }");
    const TPhpItems items = Parse(text, TOptions{});
    ASSERT_EQ(items.size(), 4u);
    const auto span = [&text](const TPhpItem& It) { return text.mid(It.Start - 1, It.Length); };
    EXPECT_EQ(span(items[0]), text.mid(6));
    EXPECT_EQ(span(items[1]), QStringLiteral("function f() { if (1) { } }"));
    // A method without a body ends at its ";"; the next one is unaffected.
    EXPECT_EQ(span(items[2]), QStringLiteral("function g();"));
    EXPECT_EQ(span(items[3]), QStringLiteral("function h() {}"));

    // Letters outside ASCII (some lower-case to two characters) move no position.
    const QString wide = QStringLiteral("<?php $s = 'İSTANBUL ǅ ẞ'; FUNCTION F() {}");
    const TPhpItems w = Parse(wide, TOptions{});
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].Start, wide.indexOf(QLatin1String("FUNCTION")) + 1);
    EXPECT_EQ(w[0].Name, QStringLiteral("F"));

    const QString vars = QStringLiteral("<?php $abc = $d;");
    const TPhpItems v = Parse(vars, AllVars);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].Start, 7);
    EXPECT_EQ(v[0].Length, 4);
    EXPECT_EQ(v[1].Start, 14);
}

// What the member resolution and the completion ask for: types, the class of a variable, the
// parameters around the caret.
TEST(PhpSource, TypesAndTheClassOfAVariable) {
    RunCases({
        // Types from "new" are read while a class is looked for.
        {"<?php $a = new Foo;", {"var $a returns=Foo"}, {true, false, true, true, true}},
        {"<?php $a = new Foo;", {"var $a"}, {true, false, false, true, true}},
        {"<?php $a = $b->c()->d; $e = Foo::bar();",
         {"var $a contents=$b->c()->d", "var $b", "var $e contents=Foo::bar()"},
         {true, false, false, true, true}},
        // The chain of $a: $b was made by new, so $a is a member of Foo. (The plain-assignment
        // check steps over the "$b" after "=".)
        {"<?php $b = new Foo(); $a = $b->c;",
         {"var $b returns=Foo", "var $a contents=Foo::c"},
         {true, false, true, true, true, -1, "a"}},
        {"<?php $b = $a;", {"var $b class=$a"}, {true, false, true}},
        {"<?php $b = $a->c;", {"var $b"}, {true, false, true}},
    });
    struct Case {
        const char* Text;
        const char* VarName;
        const char* Expected;
    };
    const Case cases[] = {
        {"<?php namespace N; $a = new Foo;", "a", "N\\Foo"},
        {"<?php use X\\Foo; $a = new Foo();", "a", "X\\Foo"},
        {"<?php $a = newsletter(); $a = new Bar;", "a", "Bar"},
        {"<?php $x['k'] = new Foo; $a = new Bar;", "a", "Bar"},
        {"<?php class A { function f() { | } } class B {}", "this", "A"},
        {"<?php class A { } class B { function f() { $x = 1; | }", "this", "B"},
        {"<?php function f(Foo $a) { | }", "a", "Foo"},
        // Qualified as the class names of the text are: the class of $this, declared types.
        {"<?php namespace N; class A { function f() { | } }", "this", "N\\A"},
        {"<?php namespace N; use X\\Foo; function f(?Foo $a) { | }", "a", "X\\Foo"},
        {"<?php namespace N; function f(Foo $a) { | }", "a", "N\\Foo"},
        {"<?php namespace N; function f(?int $a, A&B $b) { | }", "a", "int"},
        {"<?php namespace N; function f(?int $a, A&B $b) { | }", "b", "A&B"},
    };
    for (const Case& c : cases) {
        TOptions o{true, false, true, true, false, -1, c.VarName, 1};
        QString text = QString::fromUtf8(c.Text);
        if (text.contains(u'|'))
            text = AtCaret(c.Text, o.CaretPos);
        QString varClass;
        Parse(text, o, &varClass);
        EXPECT_EQ(varClass, QString::fromLatin1(c.Expected)) << c.Text;
    }
    // Once found, no later assignment replaces it.
    QString varClass;
    Parse(QStringLiteral("<?php $a = new A; $a = new B;"),
          {true, false, true, true, false, -1, "a"}, &varClass);
    EXPECT_EQ(varClass, QStringLiteral("A"));
}

TEST(PhpSource, Parameters) {
    RunCases({
        {"<?php function f(?Foo $a, array &$b, string ...$c, $d = array(1, 2)) {}",
         {"var $a returns=Foo", "var $b returns=array", "var $c returns=string", "var $d",
          "function f contents=f (?Foo $a, array &$b, string ...$c, $d = array(1, 2))"},
         {false, false, false, false, false, -1, "", 1}},
        // Promoted constructor parameters are properties; the others are not listed.
        {"<?php class A { function __construct(private readonly Foo $x, int $y, public $z) {} }",
         {"class A", "property $x class=A returns=Foo scope=1", "property $z class=A scope=2",
          "function __construct class=A contents=__construct (private readonly Foo $x, int $y, "
          "public $z)"},
         Outline},
        // A type whose name begins with "Function" does not end the list.
        {"<?php class A { public function t(FunctionNode $function, $b) {} }",
         {"class A", "function t class=A contents=t (FunctionNode $function, $b) scope=2"}},
        {"<?php $f = function ($a) use ($b) {}; $g = fn(int $c) => $c;",
         {"var $f", "var $a", "function  contents= ($a)", "var $g", "var $c returns=int"},
         {true, false, false, false, false, -1, "", 1}},
    });
    // The parameters of the function around the caret come after its closing brace.
    RunCases({
        {"<?php function f($a) {} function g($b) { if (1) { } $x = 1; | } function h($c) {}",
         {"function f contents=f ($a)", "function g contents=g ($b)", "var $x", "var $b",
          "function h contents=h ($c)"},
         {true, false, false, true, false, 0, "", 2}},
        // A closure's body closing before the caret takes only its own parameters away.
        {"<?php function g($b) { $c = function ($d) { }; | }",
         {"function g contents=g ($b)", "var $c", "function  contents= ($d)", "var $b"},
         {true, false, false, true, false, 0, "", 2}},
        // A method without a body keeps nothing for the caret.
        {"<?php abstract class A { abstract function a($x); function b($y) { | } }",
         {"class A scope=4", "var $y class=A", "function a class=A contents=a ($x)",
          "function b class=A contents=b ($y)"},
         {true, false, false, true, false, 0, "", 2}},
        // The caret outside any function: no parameters.
        {"<?php function g($b) { } | $z = 1;",
         {"function g contents=g ($b)", "var $z"},
         {true, false, false, true, false, 0, "", 2}},
        // A text that ends inside the caret's function (being typed) still gives them.
        {"<?php function g($b) { if (1) { $c = 1; | ",
         {"function g contents=g ($b)", "var $c", "var $b"},
         {true, false, false, true, false, 0, "", 2}},
    });
}

TEST(PhpSource, GroupedOccurrences) {
    const QString text = QStringLiteral(
        "<?php $a = 1; $b = $a; $a++;\nclass C { public $p; function f() { $q = $this->p; $q; } "
        "}\n$a;");
    const TPhpItems items = Parse(text, {true, true, false, true});
    EXPECT_EQ(Briefs(items),
              (std::vector<std::string>{"var $a x4", "var $b x1", "class C",
                                        "property $p class=C scope=2 x1",
                                        "function f class=C contents=f ()", "var $q class=C x2"}));
    ASSERT_EQ(items[0].Occurrs.size(), 4u);
    // Every occurrence, the first one included, at its own place.
    for (const TPhpItem& o : items[0].Occurrs)
        EXPECT_EQ(text.mid(o.Start - 1, 2), QStringLiteral("$a"));
    EXPECT_EQ(items[0].Occurrs[0].Start, items[0].Start);
}

// Texts a plainer scan gets wrong, each a row with what is right.
TEST(PhpSource, MendedFaults) {
    RunCases({
        // "#[" opens an attribute, not a comment.
        {"<?php #[Attr] function f() {}\n# comment function g() {}\n",
         {"function f contents=f ()"}},
        {"<?php class A { #[Pure, Other('}')] public function m() {} }",
         {"class A", "function m class=A contents=m () scope=2"}},
        // Blanks between "<<<" and the label.
        {"<?php $s = <<< EOT\nfunction no() {}\nEOT;\nfunction yes() {}",
         {"function yes contents=yes ()"}},
        {"<?php $s = <<<  \"EOT\"\n{\nEOT;\nclass A {}", {"class A"}},
        // "<<<" without a label ends nothing and hangs nowhere.
        {"<?php $s = '<<<'; $t = <<<\nfunction yes() {}", {"function yes contents=yes ()"}},
        // The closing label stands first on its line.
        {"<?php $q = <<<SQL\nSELECT 1 -- SQL, not the end; class No {}\n  SQL;\nclass Yes {}",
         {"class Yes"}},
        // "namespace" and "use" as member or variable names.
        {"<?php namespace N; $o->namespace = 1; $o?->use (1); class A {}", {"class N\\A"}},
        {"<?php namespace N; $fuse = 1; $namespace = 2; class A {}", {"class N\\A"}, Outline},
        // A class in a braced namespace, and one below a "{" that is never closed, get their
        // members.
        {"<?php namespace N { class A { public $p; function f() {} } }",
         {"class N\\A", "property $p class=N\\A scope=2", "function f class=N\\A contents=f ()"}},
        {"<?php if (1) { class A { function f() {} }\nclass B { function g() {} }",
         {"class A", "function f class=A contents=f ()", "class B",
          "function g class=B contents=g ()"}},
        {"<?php class A { function f() { if (1) {",
         {"class A", "function f class=A contents=f ()"}},
        // A closure inside a method: the method is still open after it.
        {"<?php class A { function f() { $g = function() use ($y) { }; static $s; switch (1) "
         "{ case X: } } }",
         {"class A", "function f class=A contents=f ()", "function  class=A contents= ()"}},
        // A block of trait conflict rules keeps the class open.
        {"<?php class A { use M { __call as mc; } function f() {} }",
         {"class A extends=,M", "function f class=A contents=f ()"}},
        // An anonymous class: its members are its own; the class around it goes on.
        {"<?php class A { function f() { return new class($x) extends B { function g() {} "
         "}; } function h() {} }",
         {"class A", "class class@anonymous extends=B",
          "function g class=class@anonymous contents=g ()", "function f class=A contents=f ()",
          "function h class=A contents=h ()"}},
        {"<?php $o = new class\n{ public $p; };",
         {"class class@anonymous", "property $p class=class@anonymous scope=2"}},
        // /*/ does not close the comment it opens.
        {"<?php /*/ function no() {} */ function yes() {}", {"function yes contents=yes ()"}},
    });
    // Top-level variables after a function, a function_exists() check, an imported function
    // or an arrow function are still top-level (the index keeps no locals).
    RunCases({
        {"<?php function a() { $local = 1; }\n$x = 1;",
         {"function a contents=a ()", "var $x"},
         Index},
        {"<?php if (!function_exists('b')) { $y = 1; }", {"var $y"}, AllVars},
        {"<?php use function A\\c; $z = 1;", {"var $z"}, AllVars},
        {"<?php $f = fn($a) => $a + $b; $w = 1;", {"var $f", "var $w"}, AllVars},
        {"<?php $f = function ($a) { $in = 1; }; $w = 1;",
         {"var $f", "function  contents= ($a)", "var $w"},
         AllVars},
    });
}

// What PHP 8 code declares every day, as the code index, the outline and member resolution
// read it.
TEST(PhpSource, DeclarationsOfPhp8) {
    constexpr TOptions members{false, false, false, true, true, -1, "", 1};
    RunCases({
        // A type whose name holds a keyword's letters keeps its property.
        {"<?php class A { private LoggerInterface $logger; private Foo $foo;\n"
         "protected UseCase $uc; public PublicKey $key; private ?IncludeResolver $r;\n"
         "private Classes\\ConstBag $c; var Enum $e; private RequireX|ClassY $u; }",
         {"class A", "property $logger class=A returns=LoggerInterface scope=1",
          "property $foo class=A returns=Foo scope=1",
          "property $uc class=A returns=UseCase scope=3",
          "property $key class=A returns=PublicKey scope=2",
          "property $r class=A returns=?IncludeResolver scope=1",
          "property $c class=A returns=Classes\\ConstBag scope=1",
          "property $e class=A returns=Enum",
          "property $u class=A returns=RequireX|ClassY scope=1"},
         Index},
        // An anonymous class's members are its own, never global functions.
        {"<?php namespace App;\nreturn new class extends Migration {\n"
         "    public function up(): void {}\n    public function down() {}\n};\nfunction real() {}",
         {"class class@anonymous extends=App\\Migration",
          "function up class=class@anonymous returns=void contents=up () scope=2",
          "function down class=class@anonymous contents=down () scope=2",
          "function App\\real contents=real ()"},
         Index},
        {"<?php $o = new readonly class(1) extends B { const C = 1; };",
         {"var $o", "class class@anonymous extends=B", "const C class=class@anonymous"},
         Index},
        // A constant list may start on the line after "const", with comments between names.
        {"<?php class Img {\n  public const\n    JPEG = 2, // the first\n    /* two */ PNG = 3,\n"
         "    # three\n    GIF = 1;\n}",
         {"class Img", "const JPEG class=Img", "const PNG class=Img", "const GIF class=Img"},
         Index},
        // Promoted constructor parameters are properties in every mode, "readonly" alone too.
        {"<?php class P { public function __construct(private Money $price,\n"
         "    public readonly int $n = 0, readonly string $s = '', $plain = 1) {} }",
         {"class P", "property $price class=P returns=Money scope=1",
          "property $n class=P returns=int scope=2", "property $s class=P returns=string scope=2",
          "function __construct class=P contents=__construct (private Money $price,\n"
          "    public readonly int $n = 0, readonly string $s = '', $plain = 1) scope=2"},
         Index},
        {"<?php class P { function __construct(protected (A&B)|null $x, $y) {} }",
         {"class P", "var $x class=P returns=(A&B)|null", "var $y class=P",
          "property $x class=P returns=(A&B)|null scope=3",
          "function __construct class=P contents=__construct (protected (A&B)|null $x, $y)"},
         members},
        // Class modifiers before and after "readonly".
        {"<?php final readonly class F {} abstract readonly class G {} readonly final class H {}\n"
         "readonly class R {}",
         {"class F scope=5", "class G scope=4", "class H scope=5", "class R"},
         Index},
        // Group imports are the imports they stand for.
        {"<?php use App\\Contracts\\{Repository, Cache as CacheContract};\n"
         "use function A\\{a, b}; use const A\\{X};\nuse B\\{C\\D, function e, const F,};\n"
         "use \\G\\H; class K extends CacheContract {}",
         {"alias Repository contents=App\\Contracts\\Repository",
          "alias CacheContract contents=App\\Contracts\\Cache", "function-alias a contents=A\\a",
          "function-alias b contents=A\\b", "const X contents=A\\X", "alias D contents=B\\C\\D",
          "function-alias e contents=B\\e", "const F contents=B\\F", "alias H contents=G\\H",
          "class K extends=App\\Contracts\\Cache"},
         Outline},
        // Enums: cases of a backed enum, constants, methods.
        {"<?php enum Suit: string implements HasLabel {\n    case Hearts = 'H';\n"
         "    const Wild = self::Hearts;\n"
         "    public function label(): string { return ucfirst($this->name); }\n"
         "    public static function of(string $c): self { return self::Hearts; }\n}",
         {"class Suit returns=string scope=8 static", "const Hearts class=Suit returns=Suit",
          "const Wild class=Suit",
          "function label class=Suit returns=string contents=label () scope=2",
          "function of class=Suit returns=self contents=of (string $c) scope=2 static"},
         Index},
        // Attributes are code, never comments, and declare nothing.
        {"<?php #[ORM\\Entity(repositoryClass: UserRepository::class)]\n"
         "#[ORM\\Table(name: 'users')]\nfinal class User {\n"
         "    #[ORM\\Id, ORM\\Column(type: 'integer')] private int $id;\n"
         "    #[Deprecated('use # here // and /* here')]\n"
         "    public function show(#[CurrentUser] User $user): Response {}\n}",
         {"class User scope=5", "property $id class=User returns=int scope=1",
          "function show class=User returns=Response contents=show (#[CurrentUser] User $user) "
          "scope=2"},
         Index},
        // Readonly and static properties without a visibility, and statements of several names.
        {"<?php class R { public readonly int $a; readonly ?Foo $b; static int $n = 0;\n"
         "    public $x = 1, $y, $z = [1, 2]; private static ?Foo $p = null, $q;\n"
         "    const K = 1, L = 'x,y', M = [1, 2]; }\nconst TOP1 = 1, TOP2 = 2;",
         {"class R static", "const K class=R", "const L class=R", "const M class=R",
          "property $a class=R returns=int scope=2", "property $b class=R returns=?Foo scope=2",
          "property $n class=R returns=int scope=2 static", "property $x class=R scope=2",
          "property $y class=R scope=2", "property $z class=R scope=2",
          "property $p class=R returns=?Foo scope=1 static",
          "property $q class=R returns=?Foo scope=1 static", "const TOP1", "const TOP2"},
         Index},
        // Union, intersection and DNF types; never, mixed and static.
        {"<?php class T { private (A&B)|null $dnf; public int|string $u; public A&B $i;\n"
         "    public function f((A&B)|null $p, int|false $q): (A&B)|null {}\n"
         "    public function g(mixed $m): never {}\n    public function h(): static {}\n"
         "    public function k(): ?static { return (string) $x; } }",
         {"class T", "property $dnf class=T returns=(A&B)|null scope=1",
          "property $u class=T returns=int|string scope=2",
          "property $i class=T returns=A&B scope=2",
          "function f class=T returns=(A&B)|null contents=f ((A&B)|null $p, int|false $q) scope=2",
          "function g class=T returns=never contents=g (mixed $m) scope=2",
          "function h class=T returns=static contents=h () scope=2",
          "function k class=T returns=?static contents=k () scope=2"},
         Index},
        {"<?php function f((A&B)|null $p, int|false $q, mixed $m) { g((string) $x); }",
         {"var $p returns=(A&B)|null", "var $q returns=int|false", "var $m returns=mixed",
          "function f contents=f ((A&B)|null $p, int|false $q, mixed $m)"},
         {false, false, false, false, false, -1, "", 1}},
        // First-class callables declare nothing.
        {"<?php $f = strlen(...); $g = $obj->method(...); $h = Foo::bar(...);\n"
         "class C { public function m() { return $this->n(...); } }",
         {"var $f", "var $g", "var $h", "class C", "function m class=C contents=m () scope=2"},
         Index},
    });
}

TEST(PhpSource, LocalsAndStaticProperties) {
    RunCases({
        {"<?php class A { static $s; function f() { static $t; $u = 1; } }",
         {"class A static", "property $s class=A scope=2 static",
          "function f class=A contents=f ()", "var $t class=A", "var $u class=A"},
         Locals},
        {"<?php function f() { $u = 1; } $v = 2;", {"function f contents=f ()", "var $v"}, AllVars},
        {"<?php function f() { $u = 1; } $v = 2;",
         {"function f contents=f ()", "var $u", "var $v"},
         Locals},
        {"<?php $this->x = 1; $this?->y = 2; $this;", {"var $this"}, AllVars},
    });
}

// What the scan keeps track of without walking back over the text: the end of arrow functions
// inside arrow functions (also where a quote in a comment misleads the walk of a body), the
// imports (the later of two imports of a name wins; a name that merely begins with an alias's
// letters is not aliased), the types "new" gives a name assigned again and again, and the
// parameters of top-level arrow functions kept for the caret while the blocks of a class close.
TEST(PhpSource, NestingImportsAndRepeatedNames) {
    constexpr TOptions types{true, false, true, true, true, -1, "", 1};
    RunCases({
        {"<?php $f = fn($a) => fn($b) => $a + $b + $c; $w = 1;", {"var $f", "var $w"}, AllVars},
        {"<?php $f = fn($a) => g(fn($b) => $b, $x); $w = 1;", {"var $f", "var $w"}, AllVars},
        // The walk of the outer body reads "'s */ fn($b) => [$b, '" as a string and ends after
        // the ")" string; the inner body's walk does not shorten that.
        {"<?php $f = fn($a) => /* it's */ fn($b) => [$b, '(']; $w = 1; $v = ')'; $u = 2;",
         {"var $f"},
         AllVars},
        {"<?php namespace N; use X\\A; use Y\\A; class C extends A {} class D extends AB {}\n"
         "class E extends A\\F {}",
         {"alias A contents=X\\A", "alias A contents=Y\\A", "class N\\C extends=Y\\A",
          "class N\\D extends=N\\AB", "class N\\E extends=Y\\A\\F"},
         Outline},
        {"<?php $x = new A; $y = $x; $x = new B; $x = new $cls; $x = new C;",
         {"var $x returns=A", "var $y class=$x contents=$x", "var $x returns=B", "var $x returns=C",
          "var $cls", "var $x returns=C"},
         types},
        {"<?php class K { public $p; function f() { $this->p = new A; $p = new B; } }",
         {"class K", "property $p class=K returns=A scope=2", "function f class=K contents=f ()",
          "var $p class=K returns=B"},
         types},
        {"<?php $m = fn($v) => $v; class A { function f($p) { if ($p) { } } function g($q) {\n"
         "if ($q) { } | } }",
         {"var $m", "var $v", "class A", "var $v", "var $q class=A",
          "function f class=A contents=f ($p)", "function g class=A contents=g ($q)",
          "var $p class=A", "var $q class=A"},
         {true, false, false, true, false, 0, "", 2}},
    });
    // Callers resolve through the same rule: the later import of a name wins.
    TPhpItems aliases(2);
    for (TPhpItem& alias : aliases) {
        alias.ItemType = pitNamespaceOrClassAlias;
        alias.Name = QStringLiteral("A");
    }
    aliases[0].Contents = QStringLiteral("X\\A");
    aliases[1].Contents = QStringLiteral("Y\\A");
    for (const auto& [name, expected] :
         {std::pair{"A", "Y\\A"}, std::pair{"A\\F", "Y\\A\\F"}, std::pair{"AB", "N\\AB"}}) {
        QString resolved = QString::fromLatin1(name);
        ResolvePhpClassName(resolved, QStringLiteral("N"), aliases);
        EXPECT_EQ(resolved, QString::fromLatin1(expected)) << name;
    }
}

// With types inferred, the arguments of a call assigned to a variable are read ahead as a
// parameter list, and a variable there is listed as a parameter. A call nested in those
// arguments, or one that follows a call left open, lists none of them again: they were
// listed once for every call around them, so a text of nested or open calls gave items
// growing with the square of its length (16 KB of them, 300,000 items).
TEST(PhpSource, ArgumentsOfNestedCallsListedOnce) {
    constexpr TOptions types{true, false, true, true, true, -1, "", 1};
    RunCases({
        {"<?php $a = f($b, $c = g($d, $e = h($k)));",
         {"var $b", "var $c", "var $d", "var $e", "var $k", "var $a contents=f()", "var $b",
          "var $c contents=g()", "var $d", "var $e contents=h()", "var $k"},
         types},
        {"<?php $a = f($b;\n$c = g($d;\n$e = 1;",
         {"var $b", "var $c", "var $d", "var $e", "var $a contents=f()", "var $b",
          "var $c contents=g()", "var $d", "var $e contents=1"},
         types},
        // Calls side by side are each read.
        {"<?php $a = f($b)->g($c); $d = h($b);",
         {"var $b", "var $c", "var $a contents=f()->g()", "var $b", "var $c", "var $b",
          "var $d contents=h()", "var $b"},
         types},
    });
}

} // namespace
