#include "language/paramhints.h"

#include "language/tests/rtfreadback.h"
#include "tests/support/corpus.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString U(const char* Text) {
    return QString::fromUtf8(Text);
}

const char* const Grey = "{\\colortbl\\red128\\green128\\blue128}{\\cf0 ";

struct TParamCase {
    const char* Signature;
    int Index;
    const char* Named;
    const char* Expected; // the RTF fragment
    const char* Bold;     // what a reader shows in bold
};

const TParamCase ParamCases[] = {
    {"foo($a, $b)", 0, "", "foo({\\b $a,} $b)", "$a,"},
    // The blank after the comma lies inside the group.
    {"foo($a, $b)", 1, "", "foo($a,{\\b  $b})", " $b"},
    {"foo($a, $b)", 2, "", "foo($a, $b)", ""},
    {"foo($a, $b)", -1, "", "foo($a, $b)", ""},
    // Commas inside strings and nested parentheses do not count.
    {"f('a,b', $c)", 1, "", "f('a,b',{\\b  $c})", " $c"},
    {"f(\"a\\\",b\", $c)", 1, "", "f(\"a\\\\\",b\",{\\b  $c})", " $c"},
    {"f(g(1, 2), 3)", 1, "", "f(g(1, 2),{\\b  3})", " 3"},
    // Optional parameters: the brackets stay outside the group.
    {"f($a [, $b])", 1, "", "f($a [,{\\b  $b}])", " $b"},
    {"f($a [, $b])", 0, "", "f({\\b $a [,} $b])", "$a [,"},
    // Line breaks at the ends stay outside.
    {"foo(\n$a,\n$b)", 1, "", "foo(\n$a,\n{\\b $b})", "$b"},
    {"foo(\n$a,\n$b)", 0, "", "foo(\n{\\b $a,}\n$b)", "$a,"},
    // Nothing to mark.
    {"foo()", 0, "", "foo()", ""},
    {"foo", 0, "", "foo", ""},
    {"foo('a, b", 1, "", "foo('a, b", ""},
    {"foo($a, 'b", 1, "", "foo($a, 'b", ""},
    // A named argument marks its declaration whatever the index.
    {"foo(int $a, int $b)", 0, " $b", "foo(int $a,{\\b  int $b})", " int $b"},
    {"foo(int $a, int $b)", 7, " $b", "foo(int $a,{\\b  int $b})", " int $b"},
    {"foo(int $a, int $b)", 1, " $a", "foo({\\b int $a,} int $b)", "int $a,"},
    {"foo(int $ab, int $a)", 0, " $a", "foo(int $ab,{\\b  int $a})", " int $a"},
    {"foo(int $a, int $b)", 0, " $c", "foo(int $a, int $b)", ""},
    // The name is text, not a pattern: "." matches only a dot, "(" compiles.
    {"foo(int $axb, int $a.b)", 0, " $a.b", "foo(int $axb,{\\b  int $a.b})", " int $a.b"},
    {"foo(int $a, int $b)", 0, " $(", "foo(int $a, int $b)", ""},
    // Backslashes and braces of the signature are escaped, inside the group and outside it.
    {"f($sep = \"\\n\", $b)", 0, "", "f({\\b $sep = \"\\\\n\",} $b)", "$sep = \"\\n\","},
    {"f($sep = \"\\n\", $b)", 1, "", "f($sep = \"\\\\n\",{\\b  $b})", " $b"},
    {"f(\\Foo\\Bar $x)", 0, "", "f({\\b \\\\Foo\\\\Bar $x})", "\\Foo\\Bar $x"},
    {"f(o = {a: 1}, cb)", 1, "", "f(o = \\{a: 1\\},{\\b  cb})", " cb"},
    {"\\Foo\\make", 0, "", "\\\\Foo\\\\make", ""},
};

TEST(ParamHints, MarksTheActiveParameter) {
    for (const TParamCase& c : ParamCases) {
        const QString signature = U(c.Signature);
        const QString rtf = FormatParamHintRtf(signature, c.Index, U(c.Named));
        EXPECT_EQ(rtf, U(c.Expected)) << c.Signature << " index " << c.Index;
        // Read back, the hint shows the signature as written with the parameter in bold.
        const TRtfReadback shown = ReadRtfFragment(rtf);
        EXPECT_EQ(shown.Text, QString(signature).remove(u'\n')) << c.Signature;
        EXPECT_EQ(shown.Bold, U(c.Bold)) << c.Signature << " index " << c.Index;
    }
}

TEST(ParamHints, JsHintEntriesWithGreyDescriptions) {
    const QString grey = U(Grey);
    const struct {
        const char* Hint;
        int Index;
        QString Expected;
        const char* Shown;
        const char* Bold;
        const char* GreyText;
    } cases[] = {
        {"f(a, b)\r\nFirst.\r\ng(c)\r\nSecond.", 1,
         U("f(a,{\\b  b})\r\n") + grey + U("First.}\r\n \r\ng(c)\r\n") + grey + U("Second.}"),
         "f(a, b)First. g(c)Second.", " b", "First.Second."},
        // A trailing line break adds no entry; a missing description gives an empty group.
        {"f(a)\r\nOne.\r\n", 0, U("f({\\b a})\r\n") + grey + U("One.}"), "f(a)One.", "a", "One."},
        {"f(a)", 0, U("f({\\b a})\r\n") + grey + U("}"), "f(a)", "a", ""},
        {"x", 0, U("x\r\n") + grey + U("}"), "x", "", ""},
        {"", 0, QString(), "", "", ""},
        // Descriptions are text too.
        {"f(a)\r\nReturns {x} from C:\\dir\\.", 0,
         U("f({\\b a})\r\n") + grey + U("Returns \\{x\\} from C:\\\\dir\\\\.}"),
         "f(a)Returns {x} from C:\\dir\\.", "a", "Returns {x} from C:\\dir\\."},
    };
    for (const auto& c : cases) {
        const QString rtf = FormatJsHintRtf(U(c.Hint), c.Index, QString());
        EXPECT_EQ(rtf, c.Expected) << c.Hint;
        const TRtfReadback shown = ReadRtfFragment(rtf);
        EXPECT_EQ(shown.Text, U(c.Shown)) << c.Hint;
        EXPECT_EQ(shown.Bold, U(c.Bold)) << c.Hint;
        EXPECT_EQ(shown.Grey, U(c.GreyText)) << c.Hint;
    }
}

TEST(ParamHints, JsHintPassesTheNamedArgumentOn) {
    EXPECT_EQ(FormatJsHintRtf(U("f(int $a, int $b)\r\nd"), 0, U(" $b")),
              U("f(int $a,{\\b  int $b})\r\n") + U(Grey) + U("d}"));
}

// Every line of real PHP and JavaScript as a signature: whatever it holds, the hint reads back
// as the line itself, with a part of it in bold.
TEST(ParamHints, RealLinesReadBackUnchanged) {
    const QStringList files = {CorpusPath("wordpress/wp-includes/formatting.php"),
                               CorpusPath("javascript/jquery/jquery.js")};
    int checked = 0;
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (const QString& line : lines.mid(0, 4000)) {
            if (!line.contains(u'('))
                continue;
            for (const int index : {0, 1, 2}) {
                const TRtfReadback shown = ReadRtfFragment(FormatParamHintRtf(line, index, {}));
                ASSERT_EQ(shown.Text, line) << name.toStdString() << " index " << index;
                ASSERT_TRUE(line.contains(shown.Bold)) << line.toStdString();
            }
            ++checked;
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "packages wordpress and libjs-jquery not installed";
}

} // namespace
