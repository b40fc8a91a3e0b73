/*
 * Tests the search that works backwards from a caret to the call around it, together with its
 * helpers, on plain strings. GetFunctionCallData runs on a table of short texts, on carets outside
 * the text and on whole source files, where just general properties can be checked. The helpers
 * that split a call, read a member chain and skip a bracket pair have tables of their own. Text
 * positions are 1-based, so a test subtracts one before it indexes a QString. Output variables
 * often start with wrong values, so that a result left unwritten fails the comparison.
 */
#include "language/callsignature.h"

#include "editor/model/tests/qstringprint.h"
#include "tests/support/corpus.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString U(const char* Text) {
    return QString::fromUtf8(Text);
}

// One text with its expected result. On a row where Found is false the other results are compared
// too, so they hold the empty values the function must leave behind.
struct TCallCase {
    const char* Lang;
    const char* Text; // "|" marks the caret
    // Tells the function whether the caret sits inside a string literal. The same kind of text
    // depends on it: alert("hello, | with false finds no call, while alert(a, "| with true finds
    // alert and Param 1.
    bool InString;
    bool Found;
    const char* Name;
    // Zero-based argument index, counted from the commas of the call itself. In foo(1, bar(2, 3),
    // | the comma between 2 and 3 belongs to bar, so the result is 2.
    int Param;
    // The receiver, in PHP without its "$". After $this the property takes its place, so
    // $this->db->query( gives db; a Ruby call without a receiver repeats the function's own name.
    const char* ObjName;
    const char* ObjClass;
    // The PHP chain before the name in a normal form: blanks go and "?->" becomes "->", so "$obj
    // -> save (" gives "$obj->". It stays empty for a static access through a variable.
    const char* ObjSignature;
    const char* NamedParam;
};

// The same text can have different answers by language: "x=foo(|" finds nothing as JS and foo as
// PHP. A change made for one language therefore has to hold against the rows of the others.
const TCallCase CallCases[] = {
    // Nesting, strings and comments between the bracket and the caret.
    {"JS", "foo(1, bar(2, 3), |", false, true, "foo", 2, "", "", "", ""},
    {"JS", "foo(1, bar(2, |", false, true, "bar", 1, "", "", "", ""},
    {"JS", "foo(a, \"x, y\", |", false, true, "foo", 2, "", "", "", ""},
    {"JS", "foo(a, 'it\\'s, (', |", false, true, "foo", 2, "", "", "", ""},
    {"JS", "foo([1, 2], {a: 1}, |", false, true, "foo", 2, "", "", "", ""},
    {"JS", "foo(a /* x, ( */, b / 2, |", false, true, "foo", 2, "", "", "", ""},
    {"JS", "foo(\n  a,\n  |", false, true, "foo", 1, "", "", "", ""},
    {"JS", "foo (|", false, true, "foo", 0, "", "", "", ""},
    {"JS", "x = foo(a, |b)", false, true, "foo", 1, "", "", "", ""},
    // A bracket just after the caret is not the call's.
    {"JS", "foo(|)", false, true, "foo", 0, "", "", "", ""},
    {"JS", "foo(a)|", false, false, "", 0, "", "", "", ""},
    // Inside a string the commas of the string do not count.
    {"JS", "alert(\"hello, wor|ld\")", true, true, "alert", 0, "", "", "", ""},
    {"JS", "alert(a, \"|", true, true, "alert", 1, "", "", "", ""},
    {"JS", "alert(\"hello, |", false, false, "", 0, "", "", "", ""},
    // Objects.
    {"JS", "document.getElementById(|", false, true, "getElementById", 0, "document", "", "", ""},
    {"JS", "items[0].push(a, |", false, true, "push", 1, "items", "", "", ""},
    {"JS", "items[i + 1].push(|", false, true, "push", 0, "", "", "", ""},
    // A name glued to something other than a blank gives no hint.
    {"JS", "x=foo(|", false, false, "", 0, "", "", "", ""},
    {"JS", "(foo(|", false, false, "", 0, "", "", "", ""},
    // A ";" between the bracket and the caret: no hint across statements.
    {"JS", "foo(a; |", false, false, "", 0, "", "", "", ""},
    {"JS", "foo(1);\nbar(|", false, true, "bar", 0, "", "", "", ""},
    {"JS", "(1, |", false, false, "", 0, "", "", "", ""},
    {"JS", "|", false, false, "", 0, "", "", "", ""},
    {"JS", "a, b, |", false, false, "", 0, "", "", "", ""},

    // PHP: member chains and named arguments.
    {"PHP", "$obj->save(|", false, true, "save", 0, "obj", "", "$obj->", ""},
    {"PHP", "Foo::create(|", false, true, "create", 0, "", "Foo", "Foo::", ""},
    {"PHP", "$a->b()->c($x, |", false, true, "c", 1, "a", "", "$a->b()->", ""},
    {"PHP", "$this->save(|", false, true, "save", 0, "", "", "$this->", ""},
    {"PHP", "$THIS->save(|", false, true, "save", 0, "", "", "$THIS->", ""},
    {"PHP", "$this->db->query(|", false, true, "query", 0, "db", "", "$this->db->", ""},
    {"PHP", "$a?->b(|", false, true, "b", 0, "a", "", "$a->", ""},
    {"PHP", "$obj -> save (|", false, true, "save", 0, "obj", "", "$obj->", ""},
    {"PHP", "\\App\\User::find(|", false, true, "find", 0, "", "\\App\\User", "\\App\\User::", ""},
    {"PHP", "$obj::create(|", false, true, "create", 0, "obj", "", "", ""},
    {"PHP", "parent::__construct($a, |", false, true, "__construct", 1, "", "parent",
     "parent::", ""},
    {"PHP", "x(\\strlen(|", false, true, "\\strlen", 0, "", "", "", ""},
    {"PHP", "x=foo(|", false, true, "foo", 0, "", "", "", ""},
    {"PHP", "foo(name: |", false, true, "foo", 0, "", "", "", "name"},
    {"PHP", "foo($a,\n  named : |", false, true, "foo", 1, "", "", "", "named"},
    {"PHP", "foo(x: 1, y: |", false, true, "foo", 1, "", "", "", "y"},
    // Only the argument at the caret counts.
    {"PHP", "foo(x: 1, |", false, true, "foo", 1, "", "", "", ""},
    // A static access is not a named argument.
    {"PHP", "foo(Foo::BAR|", false, true, "foo", 0, "", "", "", ""},
    {"PHP", "foo('a;b', $c ? 1 : 2, |", false, true, "foo", 2, "", "", "", ""},
    {"PHP", "foo(1 /* , */, |", false, true, "foo", 1, "", "", "", ""},
    {"PHP", "$x = 1; foo($x; |", false, false, "", 0, "", "", "", ""},

    // Ruby: receivers, and the name itself for a plain call.
    {"RUBY", "puts(|", false, true, "puts", 0, "puts", "", "", ""},
    {"RUBY", "obj.save!(a, |", false, true, "save!", 1, "obj", "", "", ""},
    {"RUBY", "File::open(|", false, true, "open", 0, "File", "", "", ""},
    {"RUBY", "@items.push(|", false, true, "push", 0, "@items", "", "", ""},
    {"RUBY", "Net::HTTP.get(|", false, true, "get", 0, "Net::HTTP", "", "", ""},
    {"RUBY", "x = valid?(a, |", false, true, "valid?", 1, "valid?", "", "", ""},
    {"RUBY", "foo(key: |", false, true, "foo", 0, "foo", "", "", "key"},

    // Another language: plain calls without object rules.
    {"", "a.b(|", false, true, "b", 0, "", "", "", ""},
};

TEST(CallSignature, CallAroundTheCaret) {
    for (const TCallCase& c : CallCases) {
        QString text = U(c.Text);
        // The bar's index equals the number of characters before the caret, and stays right once
        // the bar is removed: "foo(|)" gives caret 4 in "foo()". Each row needs a bar, and the
        // first one counts.
        const int caret = int(text.indexOf(u'|'));
        text.remove(caret, 1);
        TFunctionData data;
        // A leftover name from an earlier call must not survive a failed search; the rows without
        // a call expect an empty name.
        data.Name = QStringLiteral("stale");
        const bool found = GetFunctionCallData(text, caret, c.InString, data, U(c.Lang));
        const std::string where = std::string(c.Lang) + ": " + c.Text;
        ASSERT_EQ(found, c.Found) << where;
        EXPECT_EQ(data.Name, U(c.Name)) << where;
        EXPECT_EQ(data.Param, c.Param) << where;
        EXPECT_EQ(data.ObjName, U(c.ObjName)) << where;
        EXPECT_EQ(data.ObjClass, U(c.ObjClass)) << where;
        EXPECT_EQ(data.ObjSignature, U(c.ObjSignature)) << where;
        EXPECT_EQ(data.NamedParam, U(c.NamedParam)) << where;
        // Start is 1-based and mid() counts from 0. For "x = foo(a, |b)" Start is 5 and mid(4, 3)
        // gives foo. A failed search leaves 0, which is no valid position.
        if (found)
            EXPECT_EQ(text.mid(data.Start - 1, data.Name.size()), data.Name) << where;
        else
            EXPECT_EQ(data.Start, 0) << where;
    }
}

// Both calls are named f, so the name alone would not tell them apart. The inner one starts at 6
// and is passed over as a closed pair, which leaves two commas for the outer call.
TEST(CallSignature, StartIsTheEnclosingCallsName) {
    const QString text = QStringLiteral("f(1, f(2), ");
    TFunctionData data;
    ASSERT_TRUE(GetFunctionCallData(text, int(text.size()), false, data, QStringLiteral("JS")));
    EXPECT_EQ(data.Start, 1);
    EXPECT_EQ(data.Param, 2);
}

// The text has 7 characters. A caret of 1000 must still find foo with Param 1, and a negative
// caret finds no call instead of reading before the text.
TEST(CallSignature, CaretBeyondTheText) {
    const QString text = QStringLiteral("foo(a, ");
    TFunctionData data;
    EXPECT_TRUE(GetFunctionCallData(text, 1000, false, data, QStringLiteral("JS")));
    EXPECT_EQ(data.Param, 1);
    EXPECT_FALSE(GetFunctionCallData(text, -3, false, data, QStringLiteral("JS")));
}

// Real PHP and JavaScript, carets spread over whole files: every search ends, and a call found
// encloses the caret with its name where Start says.
TEST(CallSignature, RealFilesAtManyCarets) {
    const QStringList files = {CorpusPath("wordpress/wp-includes/formatting.php"),
                               CorpusPath("javascript/jquery/jquery.js")};
    // Counts calls over both files and the three languages. It stays 0 when neither file could be
    // opened, and the test is then skipped, not failed.
    int found = 0;
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // Each file is searched under the rules of each language, so the rules also meet text they
        // were not made for and must still end within bounds.
        for (const char* lang : {"JS", "PHP", "RUBY"}) {
            // A fixed step keeps the number of searches down and failures repeatable: carets 1,
            // 38, 75 and so on, or 2,703 searches for a text of 100,000 characters.
            for (int caret = 1; caret <= text.size(); caret += 37) {
                TFunctionData data;
                if (!GetFunctionCallData(text, caret, false, data, U(lang)))
                    continue;
                ++found;
                ASSERT_GE(data.Start, 1) << lang << " " << caret;
                // Start plus the name's length is the position just after the name, which may be
                // at most the caret. For "foo(" with caret 4 that is 1 + 3 = 4.
                ASSERT_LT(data.Start + data.Name.size(), caret + 1) << lang << " " << caret;
                ASSERT_EQ(text.mid(data.Start - 1, data.Name.size()), data.Name);
                ASSERT_GE(data.Param, 0);
            }
        }
    }
    if (found == 0)
        GTEST_SKIP() << "packages wordpress and libjs-jquery not installed";
}

// A text is split only when its bracket is closed: "foo(" goes whole into the name and leaves the
// parameters empty. The parameters keep their brackets.
TEST(CallSignature, SplitCallText) {
    const struct {
        const char* Text;
        const char* Params;
        const char* Name;
    } cases[] = {
        {"foo(a, b)", "(a, b)", "foo"},
        {"(a)", "(a)", ""},
        {"foo(", "", "foo("},
        {"foo", "", "foo"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        QString params = QStringLiteral("x");
        QString name = QStringLiteral("x");
        SplitCallText(U(c.Text), params, name);
        EXPECT_EQ(params, U(c.Params)) << c.Text;
        EXPECT_EQ(name, U(c.Name)) << c.Text;
    }
}

// The chain is read backwards and rebuilt without arguments and blanks. In "f(); $a->b(1, ')',
// g())->" the quoted bracket does not end the argument list; the result is "$a->b()->", starting
// at 6.
TEST(CallSignature, MemberChainBack) {
    const struct {
        const char* Text; // the chain ends at the end of the text
        const char* Chain;
        bool IsThis;
        const char* VarName;
        const char* ClassName;
        // The 1-based start of what was read, or -1 when the text does not end in a chain. For
        // "$a[0]->" the reader stops at the index bracket, so 6 is the place of the arrow.
        int ChainStart;
    } cases[] = {
        {"$a->b->", "$a->b->", false, "a", "", 1},
        {"x = Foo::", "Foo::", false, "", "Foo", 5},
        {"$this->", "$this->", true, "", "", 1},
        {"$this->x->", "$this->x->", false, "x", "", 1},
        {"$THIS->", "$THIS->", true, "", "", 1},
        {"Foo::$", "Foo::", false, "", "Foo", 1},
        {"$obj::", "", false, "obj", "", 1},
        {"Foo::bar()->", "Foo::bar()->", false, "", "Foo", 1},
        {"f(); $a->b(1, ')', g())->", "$a->b()->", false, "a", "", 6},
        {"$a\n  ->b\n  ?->", "$a->b->", false, "a", "", 1},
        {"\\App\\Foo::", "\\App\\Foo::", false, "", "\\App\\Foo", 1},
        {"$a[0]->", "", false, "", "", 6},
        {"abc", "", false, "", "", -1},
        {"", "", false, "", "", -1},
        // Unbalanced or cut off at the start: the reader stops.
        {")->", "()->", false, "", "", 1},
        {"'x')->", "()->", false, "", "", 1},
        {"->", "", false, "", "", 1},
    };
    for (const auto& c : cases) {
        const QString text = U(c.Text);
        QString chain = QStringLiteral("x"), var = QStringLiteral("x"), cls = QStringLiteral("x");
        // The opposite of the expected flag, and below it a start no row expects, show that both
        // are written even when there is no chain.
        bool isThis = !c.IsThis;
        int chainStart = 99;
        // The position passed is one past the last character, unlike in the SkipBalancedBack test,
        // where it is the last character itself.
        ResolveMemberChainBack(text, text.toLower(), int(text.size()) + 1, chain, isThis, var, cls,
                               chainStart);
        EXPECT_EQ(chain, U(c.Chain)) << c.Text;
        EXPECT_EQ(isThis, c.IsThis) << c.Text;
        EXPECT_EQ(var, U(c.VarName)) << c.Text;
        EXPECT_EQ(cls, U(c.ClassName)) << c.Text;
        EXPECT_EQ(chainStart, c.ChainStart) << c.Text;
    }
}

// From a closing bracket the position moves to just before its partner: in "x + (a / b)" the
// partner is at 5 and the result is 4. Brackets in strings and comments do not count, a semicolon
// stops the walk where it stands, and 0 means no partner was found.
TEST(CallSignature, SkipBalancedBack) {
    const struct {
        const char* Text; // Pos starts on the last character
        int Expected;
    } cases[] = {
        {"f(a, (b), \")\")", 1},
        {"f(a, '(', 'it\\'s')", 1},
        {"f(a /* ( */)", 1},
        {"x + (a / b)", 4},
        {"x; y)", 2},
        {")", 0},
        {"a))", 0},
        {"(\")", 0},
    };
    for (const auto& c : cases) {
        const QString text = U(c.Text);
        int pos = int(text.size());
        SkipBalancedBack(text, pos);
        EXPECT_EQ(pos, c.Expected) << c.Text;
    }
}

} // namespace
