// The JavaScript outline parser: the item tree of small scripts and pages (its rules' edge
// cases as a table), the caret's brace level, inferred types and body lengths, module
// resolution beside the file, template literals, script types, CR LF against LF, and deep
// nesting in linear time.
#include "language/jsparser.h"
#include "language/tests/jscorpus.h"
#include "language/tests/seededrandom.h"
#include "tests/support/threadcpu.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <limits>

namespace {

const char* KindName(TJsItemType Kind) {
    switch (Kind) {
    case jitExternal:
        return "ext";
    case jitFunction:
        return "fn";
    case jitLocalVariable:
        return "local";
    case jitGlobalVariable:
        return "global";
    case jitParameter:
        return "param";
    case jitProperty:
        return "prop";
    case jitMethod:
        return "method";
    case jitClass:
        return "class";
    default:
        return "other";
    }
}

// The tree as text: "kind name" per item, children in parentheses, items separated by "; ";
// a reference is marked "&", and Text or ObjClass follow in brackets when asked for.
QString Shape(const TPArrJsItems& Items, bool WithText = false, bool WithClass = false) {
    QStringList parts;
    for (const PTJsItem& item : Items) {
        QString s = QString::fromLatin1(KindName(item->ItemType)) + u' ' + item->Name;
        if (item->IsRef)
            s += u'&';
        if (WithText && !item->Text.isEmpty())
            s += QStringLiteral(" [") + item->Text + u']';
        if (WithClass && !item->ObjClass.isEmpty())
            s += QStringLiteral(" {") + item->ObjClass + u'}';
        if (!item->Childs.empty())
            s += QStringLiteral(" (") + Shape(item->Childs, WithText, WithClass) + u')';
        parts.append(s);
    }
    return parts.join(QLatin1String("; "));
}

struct TParsed {
    TPArrJsItems Items;
    int Caret = 0;
};

TParsed Parse(const QString& Source, bool KeepRefs = false, bool IsHtml = false,
              bool InferTypes = false, int Caret = 0, const QString& FileName = QString(),
              const TJsScanHooks& Hooks = TJsScanHooks()) {
    TParsed parsed;
    parsed.Caret = Caret;
    ParseJsSource(Source, IsHtml, parsed.Caret, InferTypes, FileName, KeepRefs, parsed.Items,
                  Hooks);
    return parsed;
}

std::string ShapeOf(const char* Source, bool KeepRefs = false, bool IsHtml = false,
                    bool WithText = false) {
    return Shape(Parse(QString::fromUtf8(Source), KeepRefs, IsHtml).Items, WithText).toStdString();
}

TEST(JsParser, StatementRules) {
    const struct {
        const char* Source;
        const char* Expected;
        bool KeepRefs = false;
        bool WithText = false;
    } cases[] = {
        {"", ""},
        {"function f(a, b) {}", "fn f [f(a, b)] (param a; param b)", false, true},
        {"function f() { var o = { a: 1, b: 2 }; }", "fn f (local o (prop a; prop b))"},
        // Members after a call, a function body or an inner literal are still read.
        {"var o = { a: function() { g(1); }, b: 2, c: { d: 1 }, e: 3 }, p, q;",
         "global o (method a; prop b; prop c; prop e); global p; global q"},
        {"function Foo() {} Foo.prototype.bar = function() {};", "fn Foo (method bar)"},
        {"class A { constructor(p, q) {} m() {} }",
         "class A [A(p, q)] (method constructor [constructor(p, q)] (param p; param q); "
         "method m [m()])",
         false, true},
        {"var C = class extends B { run(x) { var y; } };",
         "class C [C()] (method run [run(x)] (param x; local y))", false, true},
        {"var x = function() {};", "fn x"},
        {"setTimeout(function() {}, 5);", "fn function [function()]", false, true},
        {"import x from 'mod'; import 'mod2'; import {a, b as c} from \"m3\";",
         "ext mod [import]; ext mod2 [import]; ext m3 [import]", false, true},
        {"import('dyn');", "ext dyn"},
        // this.x belongs to the function; one brace deeper it is not added.
        {"function Foo() { this.x = 1; if (y) { this.z = 2; } }", "fn Foo (prop x)"},
        // References: calls and values, kept or dropped; a declaration replaces one.
        {"x = foo();", "global x; fn foo&", true},
        {"x = foo();", "global x"},
        {"x = foo(); function foo() { var a; }", "global x; fn foo (local a)", true},
        {"window.onload = function() {};", ""},
        {"typeof.a = 1; document.x = 2; 9a = 3;", ""},
        // Compound assignments name no target.
        {"a += 1; a.b -= 1;", ""},
        // Methods of a class, with a getter and a static one; this.x in a method is the
        // class's property.
        {"class K { static make() {} get v() { return 1; } m() { this.x = 1; } }",
         "class K (method make; method v; method m; prop x)"},
        // A function after "return" or "async" is anonymous, not named after the word.
        {"function outer() { return function(p) { var q; }; }",
         "fn outer (fn function (param p; local q))"},
        {"var h = async function(e) {};", "fn h (param e)"},
        // Parameters are names: no default values, no rest dots.
        {"function f(a = 1, ...rest) {}", "fn f (param a; param rest)"},
        // Declarations of a nested function stay there even when the enclosing function or
        // a sibling declares the same names.
        {"function a(i) { var x; function b(i) { var x; } function c() { var x; } }",
         "fn a (param i; local x; fn b (param i; local x); fn c (local x))"},
        // Comments between the names of a list.
        {"var a, // one\n  b, /* two */ c = 1;", "global a; global b; global c"},
        // A division is no regular expression; after "(" or "=" one is, and its contents
        // are not scanned.
        {"var r = a / b; var s = (/function x() {}/); var t = /var u/;",
         "global r; global s; global t"},
        // A global assigned in two functions is one item.
        {"function f() { g = 1; } function h() { g = 2; }", "fn f; global g; fn h"},
        // A function assigned to a variable declared before is that variable's item, with
        // its parameters and locals.
        {"function g() { var x; x = function(p) { var y; }; }", "fn g (fn x (param p; local y))"},
        // "import" that starts no import statement: the scan goes on after it; a minified
        // import is read.
        {"obj.import = 1; var a; // from 'x'\nimport{b}from\"m\";",
         "global obj (prop import); global a; ext m"},
        // Strings with escaped quotes and comments hide their words.
        {"var s = 'it\\'s function z() {}'; // var c;\n/* var d; */ var e;", "global s; global e"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeOf(c.Source, c.KeepRefs, false, c.WithText), c.Expected) << c.Source;
}

// Class bodies as they are written today: fields (public, private, static, with a value or
// without) and private methods belong to their class with their "#"; getters and setters,
// generators and arrow-function fields are members; a static block, a call in a field's value
// or in the heritage clause declares no method and leaves the class whole.
TEST(JsParser, ClassFieldsAndPrivateMembers) {
    const struct {
        const char* Source;
        const char* Expected;
        bool KeepRefs = false;
        bool WithText = false;
    } cases[] = {
        {"class Cart { #items = []; static count = 0; total = 0; #secret() { return 1; } }",
         "class Cart (prop #items; prop count; prop total; method #secret)"},
        {"class A { x; #y; static z; static #w; m() {} }",
         "class A (prop x; prop #y; prop z; prop #w; method m)"},
        {"class G { get #x() { return 1; } set #x(v) {} static async *gen(n) {} "
         "async run() {} }",
         "class G [G()] (method #x [#x()] (param v); method gen [gen(n)] (param n); "
         "method run [run()])",
         false, true},
        {"class H { handle = (e, f) => { this.go(e); }; click = async e => {}; "
         "plain = 1; }",
         "class H [H()] (method handle [handle(e, f)]; method click [click(e)]; prop plain)", false,
         true},
        // Fields and methods in a class without semicolons, after a static block (whose
        // declarations are the class's, as a method's are the method's).
        {"class S {\n  static {\n    S.ready = init();\n    let t = 1;\n  }\n"
         "  a = 1\n  b() {}\n}\nfunction after() {}",
         "class S (prop ready; local t; prop a; method b); fn after"},
        // A call in a field's value, a static block or the heritage clause is a reference.
        {"class C extends mix(A, B) { #map = new Map(); size = count(); static { boot(); } "
         "m() {} }",
         "class C (fn mix&; prop #map; fn Map&; prop size; fn count&; fn boot&; method m)", true},
        // this.#x in a method is the class's private property; its value and its calls are
        // no globals.
        {"class P { #n = 0; inc() { this.#n = this.#n + 1; this.#log(); } #log() {} }",
         "class P (prop #n; method inc; method #log)"},
        // A destructured or defaulted parameter list is still a method's; its default values
        // declare nothing.
        {"class D { m({a, b} = {}, [c] = [], d = 1) { return a; } n(x = () => { y(); }) {} }",
         "class D (method m (param d); method n (param x))"},
        {"function f({a, b}, [c, d] = [], e = {x: 1, y: 2}) {}", "fn f (param e)"},
        // A computed field or method name names no member and no global.
        {"class K { [Symbol.iterator] = 1; ['x' + y]() {} z = 2; }", "class K (prop z)"},
        // Outside a class "#" names nothing.
        {"var o = { a: 1 }; #x in o;", "global o (prop a)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeOf(c.Source, c.KeepRefs, false, c.WithText), c.Expected) << c.Source;
}

// Template literals are text: a quote inside one opens no string; only their "${...}" parts
// are code, nested templates included.
TEST(JsParser, TemplateLiteralsAreSkippedButTheirSubstitutionsAreCode) {
    const struct {
        const char* Source;
        const char* Expected;
    } cases[] = {
        {"var a = `it's ${x}`; var b = 1; // '", "global a; global b"},
        {"var a = `var no; ${ (function f() { var inner; })() } don't`; var b;",
         "global a; fn f (local inner); global b"},
        {"var a = `${ `it's ${ `deep ${ {k: 1}.k }` }` }'`; var b;", "global a; global b"},
        {"var a = `\\` var no; \\${ var no2 }`; var b;", "global a; global b"},
        {"var a = `${ {x: 1} } }`; var b;", "global a; global b"},
        // Unclosed: the rest is template text.
        {"var a = `open ${x} var no;", "global a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeOf(c.Source), c.Expected) << c.Source;
}

TEST(JsParser, HtmlPagesScripts) {
    const struct {
        const char* Source;
        const char* Expected;
    } cases[] = {
        {"<p>var no;</p><script>var yes;</script><p>var no2;</p>", "global yes"},
        {"<script type=\"text/template\">var no;</script><script>var yes;</script>", "global yes"},
        // Modules and every JavaScript MIME type are scripts, in any letter case.
        {"<script type=\"module\">import x from './m.js'; var m;</script>", "ext ./m.js; global m"},
        {"<script type='TEXT/JavaScript'>var a;</script><script type=application/javascript>"
         "var b;</script><script type=\"text/ecmascript\">var c;</script>",
         "global a; global b; global c"},
        {"<script src=\"lib/A.js\"></script><script src='b.js'>var c;</script>",
         "ext lib/A.js; ext b.js; global c"},
        // Comments and code islands of the page are stepped over.
        {"<!-- <script>var no;</script> --><?php echo '<script>var no2;</script>'; ?>"
         "<script>var yes;</script>",
         "global yes"},
        // A closing script tag inside a template or an unclosed string ends the script.
        {"<script>var a = `x </script><p>var no;</p><script>var b;</script>", "global a; global b"},
        // In a script, a code island is stepped over whole: its "//" ends at an LF.
        {"<script>var a = <?php // c\n echo 1; ?>; var b;</script>", "global a; global b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeOf(c.Source, false, true), c.Expected) << c.Source;

    // The external item's position is the value's, also for a value with capitals.
    const QString page = QStringLiteral("<p></p><script src=\"Lib/App.js\"></script>");
    const TParsed parsed = Parse(page, false, true);
    ASSERT_EQ(parsed.Items.size(), 1u);
    EXPECT_EQ(parsed.Items[0]->Start, page.indexOf(QLatin1String("Lib")) + 1);
}

TEST(JsParser, ScriptTypes) {
    for (const char* type :
         {"", "module", " Module ", "text/javascript", "text/JavaScript1.5",
          "application/x-javascript", "text/jscript", "text/javascript; charset=utf-8"})
        EXPECT_TRUE(IsJavaScriptType(QString::fromUtf8(type))) << type;
    for (const char* type :
         {"text/template", "text/babel", "importmap", "application/json", "text/javascript2"})
        EXPECT_FALSE(IsJavaScriptType(QString::fromUtf8(type))) << type;
}

TEST(JsParser, CaretLevelPositionsAndLengths) {
    // The brace level where the scan first passes the caret, or the final one.
    const QString source = QStringLiteral("function f() {\n  if (a) {\n    x;\n  }\n}\n");
    const struct {
        int Caret;
        int Level;
    } cases[] = {
        {1, 0},
        {int(source.indexOf(u'{')) + 2, 1},
        {int(source.indexOf(u'x')) + 1, 2},
        {int(source.lastIndexOf(u'}')) + 1, 1},
        {int(source.size()) + 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(source, false, false, false, c.Caret).Caret, c.Level) << c.Caret;
    EXPECT_EQ(Parse(QStringLiteral("{ { x"), false, false, false, 500).Caret, 2);
    EXPECT_EQ(Parse(QString(), false, false, false, 7).Caret, 7) << "empty text: unchanged";

    // Positions are the names', 1-based; with type inference a function's and an object's
    // length reaches its closing brace, and so do their members'.
    const QString text = QStringLiteral("var o = {\n a: 1 };\nfunction g(p) {\n var v; }\n");
    const TParsed plain = Parse(text);
    const TParsed inferred = Parse(text, false, false, true);
    ASSERT_EQ(inferred.Items.size(), 2u);
    const TJsItem& o = *inferred.Items[0];
    const TJsItem& g = *inferred.Items[1];
    EXPECT_EQ(o.Start, text.indexOf(u'o') + 1);
    EXPECT_EQ(g.Start, text.indexOf(u'g') + 1);
    EXPECT_EQ(o.Start + o.Length - 1, text.indexOf(u'}') + 1);
    EXPECT_EQ(g.Start + g.Length - 1, text.lastIndexOf(u'}') + 1);
    ASSERT_EQ(g.Childs.size(), 2u);
    EXPECT_EQ(g.Childs[1]->Start + g.Childs[1]->Length - 1, text.lastIndexOf(u'}') + 1);
    EXPECT_EQ(plain.Items[1]->Length, 0);
    // A function still open at the end of the text (being typed) reaches to the end.
    const QString open = QStringLiteral("function h(p) {\n  if (p) { q(); }\n  var w = p.");
    const TParsed typed = Parse(open, false, false, true);
    ASSERT_EQ(typed.Items.size(), 1u);
    EXPECT_EQ(typed.Items[0]->Start + typed.Items[0]->Length - 1, open.size());
    EXPECT_EQ(g.Childs[0]->FilePath, QString());
}

TEST(JsParser, InferredTypes) {
    const struct {
        const char* Source;
        const char* Expected;
    } cases[] = {
        {"var s = 'x';", "global s {String}"},
        {"var n = 42, m = 1.5;", "global n {Number}; global m {Number}"},
        {"var d = new Date();", "global d {Date()}"},
        {"var a = [1, 2], b = foo(1, 2).bar, c = x;",
         "global a {Array}; global b {foo(1, 2).bar}; global c {x}"},
        {"t = \"q\"; u = [0]; w = new Foo(1, 'a');",
         "global t {String}; global u {Array}; global w {Foo(1, 'a')}"},
        {"var o = { k: 1 };", "global o {Array} (prop k)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shape(Parse(QString::fromUtf8(c.Source), false, false, true).Items, false, true)
                      .toStdString(),
                  c.Expected)
            << c.Source;
}

TEST(JsParser, RequiredModulesAreFoundBesideTheFile) {
    QTemporaryDir project, elsewhere;
    ASSERT_TRUE(project.isValid() && elsewhere.isValid());
    const QString dir = project.path();
    auto touch = [](const QString& Path) {
        QDir().mkpath(QFileInfo(Path).path());
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(dir + QLatin1String("/lib.js"));
    touch(dir + QLatin1String("/node_modules/pkg/index.js"));
    touch(dir + QLatin1String("/sub/index.js"));
    const QString file = dir + QLatin1String("/app.js");

    // A lib.js in the process's working folder does not shadow the one beside the file.
    const QString oldCwd = QDir::currentPath();
    touch(elsewhere.path() + QLatin1String("/lib.js"));
    touch(elsewhere.path() + QLatin1String("/other.js"));
    QDir::setCurrent(elsewhere.path());
    const struct {
        const char* Name;
        QString Expected;
    } cases[] = {
        {"./lib", dir + QLatin1String("/./lib.js")},
        {"lib.js", dir + QLatin1String("/lib.js")},
        {"pkg", dir + QLatin1String("/node_modules/pkg/index.js")},
        {"sub", dir + QLatin1String("/sub/index.js")},
        {"./other", QStringLiteral("./other")},
        {"missing/x", QStringLiteral("missing/x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveJsModule(QString::fromUtf8(c.Name), file), c.Expected) << c.Name;
    EXPECT_EQ(ResolveJsModule(QStringLiteral("lib"), QString()), QStringLiteral("lib"))
        << "without a file there is no folder to look in";

    const TParsed parsed =
        Parse(QStringLiteral("const m = require('./lib'); const n = require(\"./none\");"), false,
              false, false, 0, file);
    QDir::setCurrent(oldCwd);
    ASSERT_EQ(parsed.Items.size(), 4u) << Shape(parsed.Items).toStdString();
    EXPECT_EQ(parsed.Items[1]->ItemType, jitExternal);
    EXPECT_EQ(parsed.Items[1]->Name, dir + QLatin1String("/./lib.js"));
    EXPECT_EQ(parsed.Items[3]->Name, QStringLiteral("./none"));
    EXPECT_EQ(parsed.Items[0]->FilePath, file);
}

// The JSX rule hands a "<" where an expression may start (after "return", "(", "=", ...) to
// the JSX scanner.
TEST(JsParser, JsxElementsGoToTheScanner) {
    TJsScanHooks hooks;
    static int calls = 0;
    hooks.CheckJsxFullTagString = [](const QString& Text, int& Pos) {
        ++calls;
        // A stand-in scanner: "<div>" up to its "</div>".
        if (QStringView(Text).mid(Pos - 1, 5) != u"<div>")
            return false;
        const qsizetype end = Text.indexOf(QLatin1String("</div>"), Pos);
        if (end < 0)
            return false;
        Pos = int(end) + 7;
        return true;
    };
    const TParsed jsx =
        Parse(QStringLiteral("function C() { return <div>{function no() {}} var no2;</div>; }\n"
                             "var el = <div>var no3;</div>, after = a < b;"),
              false, false, false, 0, QString(), hooks);
    EXPECT_EQ(Shape(jsx.Items), QStringLiteral("fn C; global el; global after"));
    EXPECT_EQ(calls, 2) << "a < b is no element and is not asked about";
    // By default the JSX scanner reads the elements: nothing inside them is a declaration.
    EXPECT_EQ(ShapeOf("var x = <div>{y}</div>;"), "global x");
    EXPECT_EQ(ShapeOf("var el = <p>var no3; <b>function no() {}</b></p>, after = 1;"),
              "global el; global after");
    // After ")" or "]" a "<" compares, however much of an element follows it.
    EXPECT_EQ(ShapeOf("if (f(n) <p> 0) { var x = 1; } // </p>"), "global x");
    EXPECT_EQ(ShapeOf("if (a[0] <p> 0) { var x = 1; } // </p>"), "global x");
    EXPECT_EQ(ShapeOf("function C() { return (\n  <p>var no;</p>); }"), "fn C");
}

TEST(JsParser, LimitsOfTheTree) {
    QString top;
    for (int i = 0; i < 650; ++i)
        top += QStringLiteral("var v%1;\n").arg(i);
    const TParsed many = Parse(top);
    ASSERT_EQ(many.Items.size(), 600u);
    EXPECT_EQ(many.Items.back()->Name, QStringLiteral("v599"));

    QString members = QStringLiteral("var o = {");
    for (int i = 0; i < 320; ++i)
        members += QStringLiteral(" m%1: %1,").arg(i);
    members += QStringLiteral(" last: 0 };");
    const TParsed object = Parse(members);
    ASSERT_EQ(object.Items.size(), 1u);
    EXPECT_EQ(object.Items[0]->Childs.size(), 300u);
    EXPECT_EQ(object.Items[0]->Childs.back()->Name, QStringLiteral("m299"));

    // References hold places while the parse runs; a declaration that replaces one takes its
    // place, also in a full list.
    QString calls = QStringLiteral("function f() {");
    for (int i = 0; i < 300; ++i)
        calls += QStringLiteral(" a%1();").arg(i);
    const TParsed full = Parse(calls + QStringLiteral(" var lost; }"));
    ASSERT_EQ(full.Items.size(), 1u);
    EXPECT_TRUE(full.Items[0]->Childs.empty());
    const TParsed freed = Parse(calls + QStringLiteral(" function a7() {} }"), true);
    ASSERT_EQ(freed.Items.size(), 1u);
    EXPECT_EQ(freed.Items[0]->Childs.size(), 300u);
    EXPECT_EQ(freed.Items[0]->Childs.back()->Name, QStringLiteral("a7"));
    EXPECT_FALSE(freed.Items[0]->Childs.back()->IsRef);

    // More than ten braces below its function, a variable is not added.
    EXPECT_EQ(ShapeOf("function f() {{{{{{{{{{ var ten; }}}}}}}}}}"), "fn f (local ten)");
    EXPECT_EQ(ShapeOf("function f() {{{{{{{{{{{ var eleven; }}}}}}}}}}}"), "fn f");
}

// Line breaks are blanks: a CR LF copy of a script gives the tree of the LF one, the positions
// moved by the CRs before them; so for the fixture of modern syntax and for jQuery.
TEST(JsParser, CrLfEqualsLf) {
    const QString small = QStringLiteral(
        "var a,\n  // c\n  b = 1;\nfunction f(p) {\n  this.x = 1;\n  var o = {\n    k: "
        "function() { return `t\n${p}` }\n  };\n}\nclass K {\n  m() { var z = /re/; }\n}\n");
    QFile modern(QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/js_modern.js"));
    ASSERT_TRUE(modern.open(QIODevice::ReadOnly));
    QFile jquery(JqueryScript());
    ASSERT_TRUE(jquery.open(QIODevice::ReadOnly)) << "libjs-jquery";
    for (const QString& lf :
         {small, QString::fromUtf8(modern.readAll()), QString::fromUtf8(jquery.readAll())}) {
        ASSERT_FALSE(lf.contains(u'\r'));
        QString crlf = lf;
        crlf.replace(u'\n', QLatin1String("\r\n"));
        for (bool infer : {false, true}) {
            const TParsed a = Parse(lf, true, false, infer);
            const TParsed b = Parse(crlf, true, false, infer);
            EXPECT_EQ(Shape(a.Items, true, true), Shape(b.Items, true, true))
                << lf.left(40).toStdString();
            EXPECT_FALSE(a.Items.empty());
        }
    }
}

// A hundred thousand nested braces, parentheses or template substitutions: no crash, and the
// time grows with the text, not with its square.
TEST(JsParser, DeepNestingInLinearTime) {
    // The best of three runs in this thread's processor time.
    auto timed = [](const QString& Text, qint64& Ms) {
        TParsed p;
        Ms = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            const qint64 start = ThreadCpuMs();
            p = Parse(Text, true, false, true, int(Text.size() / 2));
            Ms = std::min(Ms, ThreadCpuMs() - start);
        }
        return p;
    };
    const struct {
        const char* Open;
        const char* Inner;
        const char* Close;
    } shapes[] = {
        {"{", "var x; this.y = 1; f(a);", "}"},
        {"(", "x = 1;", ")"},
        {"function f() {", "var x;", "}"},
        {"`${", "var x;", "}`"},
        {"var a = {b: ", "c", "}"},
    };
    constexpr int N = 100000;
    for (const auto& s : shapes) {
        // The nested text beside the same pieces one after another: as long, as many items.
        // Only the nesting differs, and both are timed alike, so their ratio holds however
        // busy the machine is. Deep trees walk memory less kindly (nested functions take about
        // eight times as long here); a walk over the open levels at every step would take
        // hundreds of times as long.
        QString nested, flat;
        for (int i = 0; i < N; ++i)
            nested += QLatin1String(s.Open);
        nested += QLatin1String(s.Inner);
        for (int i = 0; i < N; ++i)
            nested += QLatin1String(s.Close);
        for (int i = 0; i < N; ++i)
            flat += QLatin1String(s.Open) + QLatin1String(i + 1 == N ? s.Inner : "") +
                    QLatin1String(s.Close);
        qint64 flatMs = 0, nestedMs = 0;
        timed(flat, flatMs);
        const TParsed deep = timed(nested, nestedMs);
        EXPECT_LT(nestedMs, std::max<qint64>(flatMs, 20) * 40)
            << s.Open << " " << flatMs << " ms flat, " << nestedMs << " ms nested";
        EXPECT_GE(deep.Caret, 0);
    }
}

// Real scripts cut anywhere and sprinkled with stray punctuation, parsed in every mode: every
// parse ends quickly, and every item lies inside the text, with no dead item left over.
TEST(JsParser, RandomCutsOfRealScriptsEndWithSaneTrees) {
    QStringList texts;
    for (const QString& file : JsTestScripts())
        texts << ReadJsScript(file);
    texts << ReadJsScript(
        QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/js_modern.js"));
    for (const QString& t : std::as_const(texts))
        ASSERT_FALSE(t.isEmpty());
    const QString stray = QStringLiteral("{}()[]'\"`/\\*=,;<>?%$:\n");
    TSeededRandom random(20261212);
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < 120; ++round) {
        const QString& whole = texts[random(int(texts.size()))];
        const int from = random(int(whole.size()));
        QString piece = whole.mid(from, 1 + random(20000));
        for (int k = random(8); k > 0; --k)
            piece.insert(random(int(piece.size()) + 1), stray[random(int(stray.size()))]);
        if (round % 3 == 0)
            piece = QStringLiteral("<p><?php echo '<script>'; // x\n?><script>") + piece;
        for (int mode = 0; mode < 8; ++mode) {
            QElapsedTimer one;
            one.start();
            const TParsed parsed =
                Parse(piece, mode & 1, mode & 2, mode & 4, random(int(piece.size()) + 1));
            EXPECT_LT(one.elapsed(), 2000) << "round " << round << " mode " << mode;
            std::vector<const TJsItem*> todo;
            for (const PTJsItem& item : parsed.Items)
                todo.push_back(item.get());
            while (!todo.empty()) {
                const TJsItem* item = todo.back();
                todo.pop_back();
                ASSERT_GE(item->Start, 0) << "round " << round;
                ASSERT_LE(item->Start, piece.size() + 1) << "round " << round;
                ASSERT_NE(item->Name, QString::fromUtf16(JsRemovedName)) << "round " << round;
                ASSERT_TRUE(!item->IsRef || (mode & 1)) << "round " << round;
                for (const PTJsItem& child : item->Childs)
                    todo.push_back(child.get());
            }
        }
    }
    std::cout << "  960 parses in " << total.elapsed() << " ms" << std::endl;
}

} // namespace
